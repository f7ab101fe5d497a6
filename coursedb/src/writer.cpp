/*
 * Creates a course database under a host folder and fills its Paradox tables. buildCourseDatabase
 * first lists the school/year folders and creates empty tables in the root, codes, SMS and year
 * folders. It then gathers seed rows and appends them through one RowWriter per table file.
 * Indexes are built only after every writer is released. CourseTree keeps folders in Windows form
 * and maps drive D to the host folder; configure registers the same folders as engine aliases.
 */
#include <coursedb/writer.h>

#include <coursedb/bind.h>
#include <coursedb/folders.h>

#include <algorithm>
#include <stdexcept>

#include "os/path.h"

namespace coursedb {

namespace fs = std::filesystem;

fs::path tableFile(const fs::path& folder, TableId id) { return folder / std::string(table(id).fileName); }

void createTable(const fs::path& folder, TableId id) {
    paradox::Table::create(tableFile(folder, id), physicalFields(id), 1);
}

// Index field names become positions in the stored layout, so that layout must hold every field an
// index names; a field standing first in the layout becomes number 0.
void createIndexes(const fs::path& folder, TableId id) {
    const Layout& layout = storedLayout(id);
    for (const Index& index : table(id).indexes) {
        paradox::IndexInfo info;
        info.name = index.name;
        for (const std::string& name : index.fields) {
            auto it = std::find_if(layout.begin(), layout.end(), [&](const Field& f) { return f.name == name; });
            info.fieldNumbers.push_back(int(it - layout.begin()));
        }
        paradox::Table::createIndex(tableFile(folder, id), info);
    }
}

// An already encrypted table is left as it is; otherwise its rows are copied into memory, the
// table file and its .PX file are deleted, and the table is created again with the encryption word
// and refilled.
void encryptTable(const fs::path& folder, TableId id, std::uint32_t passwordWord) {
    const fs::path file = tableFile(folder, id);
    std::vector<paradox::Record> rows;
    {
        // The reading table lives only in this block, so it is closed before its files are removed
        // below.
        auto plain = paradox::Table::open(file);
        if (plain->isEncrypted()) return;
        plain->scan([&](std::uint32_t, const paradox::Record& r) { rows.push_back(r); });
    }
    fs::remove(file);
    fs::remove(fs::path(file).replace_extension(".PX"));
    paradox::CreateOptions options;
    options.encryption = passwordWord;
    paradox::Table::create(file, physicalFields(id), 1, options);
    auto table = paradox::Table::open(file, paradox::OpenMode::ReadWrite);
    // The rows go back in one batch, in the order the scan returned them.
    table->writeBatch([&] {
        for (paradox::Record& r : rows) table->append(r);
    });
}

RowWriter::RowWriter(const fs::path& folder, TableId id)
    : id_(id), table_(paradox::Table::open(tableFile(folder, id), paradox::OpenMode::ReadWrite)) {}

RowWriter::~RowWriter() = default;

// Fields that row does not name keep the record's default value. A name the table lacks throws
// invalid_argument before anything is appended. The result is the first field's value when it
// holds an integer, else 0.
std::int64_t RowWriter::append(const Row& row) {
    paradox::Record record(table_->fields().size());
    for (const auto& [name, value] : row) {
        const int i = table_->fieldIndex(name);
        if (i < 0)
            throw std::invalid_argument("coursedb: " + std::string(table(id_).fileName) + " has no field " + name);
        record[size_t(i)] = value;
    }
    table_->append(record);
    return record[0].isInt() ? record[0].asInt() : 0;
}

fs::path CourseTree::hostFolder(const std::string& windowsFolder) const {
    return os::resolvePath(windowsFolder, os::DriveMap{{'D', host}});
}

fs::path CourseTree::schoolYear(const std::string& school, const std::string& year) const {
    return hostFolder(schoolYearFolder(baseFolder, school, year));
}

// Tables with the root, codes or SMS alias live in those folders; every other alias, the course
// alias included, resolves to the current school/year folder.
std::string CourseTree::folderOf(TableId id) const {
    const std::string_view alias = table(id).alias;
    if (alias == kAliasRoot) return rootFolder;
    if (alias == kAliasCodes) return codesFolder;
    if (alias == kAliasSms) return smsFolder;
    return courseFolder;
}

// Sample rows of the demo (sample.cpp).
void addSampleRows(const CourseTree& tree, const CoursePlan& plan, std::vector<SeedRow>& rows);
// Plain generated trainees of a fixture (sample.cpp).
void addPlainTrainees(const CoursePlan& plan, std::vector<SeedRow>& rows);

namespace {

// Each list names the tables created, and later indexed, in one kind of folder: root, codes, SMS,
// and every school/year folder.
const TableId kRootTables[] = {TableId::Dershane, TableId::Paramalt};
const TableId kCodeTables[] = {TableId::KodAlt, TableId::Prgkod, TableId::Prgtop};
const TableId kSmsTables[] = {TableId::Mesajlar};
const TableId kYearTables[] = {
    TableId::Kursiyer, TableId::KursiyerPrg, TableId::Carialt, TableId::Mebsinav, TableId::SinavKurs1,
    TableId::SinavKurs21, TableId::Kurharc, TableId::Kurislem, TableId::KursiyerNot, TableId::TmpKursiyer,
    TableId::TmpKursiyerPrg, TableId::Gruptop, TableId::Personel,
};

template <size_t N>
void createAll(const fs::path& folder, const TableId (&ids)[N]) {
    fs::create_directories(folder);
    for (TableId id : ids) createTable(folder, id);
}

template <size_t N>
void indexAll(const fs::path& folder, const TableId (&ids)[N]) {
    for (TableId id : ids) createIndexes(folder, id);
}

}  // namespace

CourseTree buildCourseDatabase(const fs::path& host, const CoursePlan& plan) {
    CourseTree tree;
    tree.host = host;
    // The current course folder is base, school, a backslash, then year, with no trailing
    // backslash.
    tree.courseFolder = tree.baseFolder + plan.currentSchool + "\\" + plan.currentYear;
    // An existing school table in the root folder stops the build before any folder or file is
    // made.
    if (fs::exists(tableFile(tree.hostFolder(tree.rootFolder), TableId::Dershane)))
        throw std::runtime_error("coursedb: a course database already exists in " + host.string());

    // School/year folders: every year of every school, and the current one.
    std::vector<std::pair<std::string, std::string>> years;
    // yil holds consecutive four-character year codes: "20072008" gives 2007 and 2008, and
    // leftover characters short of four are dropped.
    for (const SchoolPlan& s : plan.schools)
        for (size_t i = 0; i + 4 <= s.yil.size(); i += 4) years.emplace_back(s.name, s.yil.substr(i, 4));
    // The current school/year is added only when no planned school already lists it, so it is
    // never created twice.
    if (std::find(years.begin(), years.end(), std::pair(plan.currentSchool, plan.currentYear)) == years.end())
        years.emplace_back(plan.currentSchool, plan.currentYear);

    createAll(tree.hostFolder(tree.rootFolder), kRootTables);
    createAll(tree.hostFolder(tree.codesFolder), kCodeTables);
    createAll(tree.hostFolder(tree.smsFolder), kSmsTables);
    for (const auto& [school, year] : years) createAll(tree.schoolYear(school, year), kYearTables);

    std::vector<SeedRow> rows;
    for (const SchoolPlan& s : plan.schools)
        rows.push_back({"", "", TableId::Dershane, {{"ADI", s.name}, {"YIL", s.yil}, {"DURUM", true}}});
    rows.push_back({"", "", TableId::Paramalt,
                    {{"ULASPARAMTOP", 1}, {"KOD", "AKTIF"}, {"BASLIK", std::string(codes::kActiveSchoolTitle)},
                     {"DEGER1", plan.activeSchool}}});
    // Rows keep this order: schools, the active-school parameter, sample rows, generated trainees,
    // then the plan's own rows.
    if (plan.sampleData) addSampleRows(tree, plan, rows);
    addPlainTrainees(plan, rows);
    rows.insert(rows.end(), plan.rows.begin(), plan.rows.end());

    // One writer per table file, kept open while the rows go in.
    std::vector<std::pair<fs::path, std::unique_ptr<RowWriter>>> writers;
    // A row with an empty school goes to its alias folder; any other row goes to its school/year
    // folder, which must be one created above.
    for (const SeedRow& r : rows) {
        const fs::path folder =
            r.school.empty() ? tree.hostFolder(tree.folderOf(r.table)) : tree.schoolYear(r.school, r.year);
        const fs::path file = tableFile(folder, r.table);
        // Writers are keyed by full file path, so one table in two year folders gets two writers.
        auto it = std::find_if(writers.begin(), writers.end(), [&](const auto& w) { return w.first == file; });
        if (it == writers.end()) {
            writers.emplace_back(file, std::make_unique<RowWriter>(folder, r.table));
            it = writers.end() - 1;
        }
        it->second->append(r.row);
    }
    // Releasing every writer here lets the indexes be built on the filled files.
    writers.clear();

    indexAll(tree.hostFolder(tree.rootFolder), kRootTables);
    indexAll(tree.hostFolder(tree.codesFolder), kCodeTables);
    indexAll(tree.hostFolder(tree.smsFolder), kSmsTables);
    for (const auto& [school, year] : years) indexAll(tree.schoolYear(school, year), kYearTables);
    return tree;
}

// Each tree folder becomes a standard Paradox alias, and drive D maps to the host so the
// Windows-form paths resolve.
void configure(db::Config& config, const CourseTree& tree) {
    const auto alias = [&](std::string_view name, const std::string& path) {
        config.addAlias(std::string(name), "STANDARD", {{"PATH", path}, {"DEFAULT DRIVER", "PARADOX"}});
    };
    alias(kAliasRoot, tree.rootFolder);
    alias(kAliasCourse, tree.courseFolder);
    alias(kAliasCodes, tree.codesFolder);
    alias(kAliasSms, tree.smsFolder);
    config.setDrive('D', tree.host);
    config.setLocale(os::Locale{});
}

}  // namespace coursedb
