// The course database through the engine: fixtures, the demo, and every declaration the tools
// bind on it.
#include <coursedb/bind.h>
#include <coursedb/demo.h>
#include <coursedb/fixture.h>
#include <coursedb/folders.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "db/db.h"
#include "os/path.h"
#include "sql/query.h"

using namespace coursedb;
namespace fs = std::filesystem;

namespace {

// One table declaration as a tool makes it: database is an alias name or a folder path, layout
// lists the declared fields, and an empty index name or index field list leaves that setting
// unset.
struct Open {
    std::string database, tableName;
    Layout layout;
    std::string indexName = {}, indexFields = {};
};

// Fields are declared before open, so the table opens with exactly the declared layout; the caller
// owns the open table.
std::unique_ptr<db::Table> openTable(const Open& o) {
    auto t = std::make_unique<db::Table>("t");
    t->setDatabaseName(o.database);
    t->setTableName(o.tableName);
    if (!o.indexName.empty()) t->setIndexName(o.indexName);
    if (!o.indexFields.empty()) t->setIndexFieldNames(o.indexFields);
    declareFields(*t, o.layout);
    t->open();
    return t;
}

class TempFolder {
public:
    // mkdtemp replaces the trailing XXXXXX with unique characters and creates the folder in place,
    // so path_ names a fresh, empty folder.
    TempFolder() {
        std::string p = (fs::temp_directory_path() / "coursedb-test-XXXXXX").string();
        path_ = mkdtemp(p.data());
    }
    // Removal errors are swallowed through the error code, so a failed cleanup never throws from
    // the destructor.
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Four characters longer than the 16-character GRUBU that layout B declares.
const std::string kLongGroup = "ABCDEFGHIJKLMNOPQRST";  // 20 characters

}  // namespace

// With two trainees per year the programme table holds two rows. Every spelling here, with or
// without extension, in any letter case or as a full Windows path under the course folder, must
// reach that same file.
TEST(Fixture, FileNamesInAnyLetterCaseOpenOneTable) {
    CoursePlan plan;
    plan.traineesPerYear = 2;
    CourseFixture fx(plan);
    fx.install();
    const Layout a = programmeLayout(ProgrammeLayout::A);
    // The course folder of school MERKEZ, year 2008, that the default plan's fixture sets up.
    const std::string folder = "D:\\zerna.win\\kurs\\merkez\\2008\\";
    for (const std::string name : {"kursiyerprg.db", "KursiyerPrg.DB", "KURSIYERPRG.DB"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(openTable({std::string(kAliasCourse), name, a})->recordCount(), 2);
        EXPECT_EQ(openTable({std::string(kAliasCourse), folder + name, a})->recordCount(), 2);
    }
    EXPECT_EQ(openTable({std::string(kAliasCourse), "KURSIYERPRG", a})->recordCount(), 2);
    // A row posted through one spelling must be counted through another, showing they share one
    // file.
    auto writer = openTable({std::string(kAliasCourse), "kursiyerprg.db", a});
    writer->append();
    writer->fieldByName("ULASKURSIYER").setAsInteger(1);
    writer->post();
    EXPECT_EQ(openTable({std::string(kAliasCourse), "KURSIYERPRG.DB", a})->recordCount(), 3);
}

// The narrow layout declares GRUBU 16 wide yet reads back all 20 stored characters; writing
// through it keeps only the first 16, "ABCDEFGHIJKLMNOP", while the wide layout A stores the whole
// 20.
TEST(Fixture, NarrowDeclarationReadsWholeTextAndWritesItCut) {
    CoursePlan plan;
    plan.rows.push_back(
        {"MERKEZ", "2008", TableId::KursiyerPrg, {{"ULASKURSIYER", 7}, {"GRUBU", kLongGroup}}});
    CourseFixture fx(plan);
    fx.install();
    const std::string alias(kAliasCourse);
    auto narrow = openTable({alias, "KURSIYERPRG.DB", programmeLayout(ProgrammeLayout::B)});
    EXPECT_EQ(narrow->fieldByName("GRUBU").size(), 16);
    EXPECT_EQ(narrow->fieldByName("GRUBU").asString(), kLongGroup);

    narrow->append();
    narrow->fieldByName("GRUBU").setAsString(kLongGroup);
    narrow->post();
    auto wide = openTable({alias, "KURSIYERPRG.DB", programmeLayout(ProgrammeLayout::A)});
    // The row appended through the narrow declaration is the last one.
    wide->last();
    EXPECT_EQ(wide->fieldByName("GRUBU").asString(), kLongGroup.substr(0, 16));
    wide->append();
    wide->fieldByName("GRUBU").setAsString(kLongGroup);
    wide->post();
    wide->last();
    EXPECT_EQ(wide->fieldByName("GRUBU").asString(), kLongGroup);
}

// MERKEZ has one year and SUBE the two codes of "20072008", so three year folders exist. The
// current course folder gets 40 trainees, the seed row lands in SUBE\2007, and the school table
// holds one row per school.
TEST(Fixture, ChosenSizeAndSeedRows) {
    CoursePlan plan;
    plan.schools = {{"MERKEZ", "2008"}, {"SUBE", "20072008"}};
    plan.traineesPerYear = 40;
    plan.rows.push_back(
        {"SUBE", "2007", TableId::Carialt, {{"ULASKURSIYER", 1}, {"TUTARI", 100.0}, {"DURUM", 0}}});
    CourseFixture fx(plan);
    fx.install();
    EXPECT_EQ(openTable({std::string(kAliasCourse), "KURSIYER.DB", fullLayout(TableId::Kursiyer)})
                  ->recordCount(),
              40);
    // An empty database name with a table path relative to nothing but the Windows base folder
    // must still resolve through the configured drive map.
    auto c = openTable(
        {"", fx.tree().baseFolder + "SUBE\\2007\\carialt.db", fullLayout(TableId::Carialt)});
    ASSERT_EQ(c->recordCount(), 1);
    EXPECT_EQ(c->fieldByName("Ulas").asInteger(), 1);
    EXPECT_DOUBLE_EQ(c->fieldByName("TUTARI").asFloat(), 100.0);
    auto dershane =
        openTable({std::string(kAliasRoot), "DERSHANE.DB", fullLayout(TableId::Dershane)});
    EXPECT_EQ(dershane->recordCount(), 2);
}

// createDemo writes the data folder and a configuration file; the loaded configuration is
// installed into the session singleton, so every alias below resolves to this test's folder.
class Demo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createDemo(tmp.path() / "data", tmp.path() / "cfg" / "coursetools.ini"));
        config = db::Config::load(tmp.path() / "cfg" / "coursetools.ini");
        db::Session::instance().setConfig(config);
    }
    TempFolder tmp;
    db::Config config;
};

// Given a configuration file that already exists, createDemo returns false, leaves the file byte
// for byte as it was and creates no data folder.
TEST_F(Demo, NeverTouchesAnExistingConfiguration) {
    const fs::path other = tmp.path() / "other.ini";
    { std::ofstream(other) << "[Alias X]\nPATH=C:\\x\n"; }
    EXPECT_FALSE(createDemo(tmp.path() / "data2", other));
    std::stringstream s;
    s << std::ifstream(other).rdbuf();
    EXPECT_EQ(s.str(), "[Alias X]\nPATH=C:\\x\n");
    EXPECT_FALSE(fs::exists(tmp.path() / "data2"));
    // A demo left behind without its configuration is used again.
    EXPECT_TRUE(createDemo(tmp.path() / "data", tmp.path() / "again.ini"));
}

TEST_F(Demo, BothFolderRulesFindEveryYearOfTheActiveSchool) {
    const os::DriveMap drives = config.driveMap();
    // A year folder counts as present when its trainee table exists once resolved through the
    // configuration's drive map.
    const auto exists = [&](const std::string& folder) {
        return fs::exists(os::resolvePath(tableInFolder(folder, "\\kursiyer.db"), drives));
    };
    // Base folder cut after the first "Kurs" or "KURS" of the course alias's PATH.
    std::string base = config.getAliasParams(std::string(kAliasCourse)).at("PATH");
    // The cut keeps the match plus one character: for "X:\DATA\KURS\MERKEZ\2008" the match is at 8
    // and 13 characters, "X:\DATA\KURS\", remain. Matching is case-sensitive, and without a match
    // the whole PATH stays.
    for (size_t i = 0; i + 4 <= base.size(); ++i)
        if (base.compare(i, 4, "Kurs") == 0 || base.compare(i, 4, "KURS") == 0) {
            base = base.substr(0, i + 5);
            break;
        }
    // Drive of the root folder + ":\zerna.win\kurs\".
    const std::string drive =
        config.getAliasParams(std::string(kAliasRoot)).at("PATH").substr(0, 1);

    // The active school is read from the parameter table and must be the demo's MERKEZ.
    auto param = openTable({std::string(kAliasRoot), "paramalt.DB", fullLayout(TableId::Paramalt)});
    const std::string active = activeSchool(*param);
    EXPECT_EQ(active, "MERKEZ");
    auto schools =
        openTable({std::string(kAliasRoot), "DERSHANE.DB", fullLayout(TableId::Dershane)});
    ASSERT_GE(schools->recordCount(), 2);
    int years = 0;
    // Each year code of each school must exist under the cut base; those of the active school must
    // also exist under the fixed folder on the root folder's drive.
    for (schools->first(); !schools->eof(); schools->next()) {
        const std::string adi = schools->fieldByName("ADI").asString();
        for (const std::string& year : yearCodes(schools->fieldByName("YIL").asString())) {
            EXPECT_TRUE(exists(schoolYearFolder(base, adi, year))) << adi << " " << year;
            if (adi == active) {
                EXPECT_TRUE(exists(schoolYearFolder(drive + ":\\zerna.win\\kurs\\", adi, year)))
                    << year;
            }
            ++years;
        }
    }
    // At least four year folders were checked across all schools.
    EXPECT_GE(years, 4);
}

TEST_F(Demo, CarriesWhatTheToolsLookFor) {
    const std::string course(kAliasCourse), codes(kAliasCodes);
    auto k = openTable({codes, "KodAlt.DB", fullLayout(TableId::KodAlt)});
    int exam = 0, status = 0;
    for (k->first(); !k->eof(); k->next()) {
        // Adding each comparison's bool counts the code rows of the exam type group and of the
        // programme status group.
        exam += k->fieldByName("ULASKODTOP").asInteger() == codes::kExamTypeGroup;
        status += k->fieldByName("ULASKODTOP").asInteger() == codes::kProgrammeStatusGroup;
    }
    EXPECT_GT(exam, 0);
    EXPECT_GT(status, 0);

    auto c = openTable({course, "Carialt.DB", fullLayout(TableId::Carialt)});
    // Today comes from the system clock cut to whole days and encoded with the same date encoding
    // the engine returns, so it compares directly with VADE_TAR.
    const auto now = std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    const double today =
        os::encodeDate(int(now.year()), int(unsigned(now.month())), int(unsigned(now.day())));
    int unpaidPastDue = 0;
    // Counts instalments both unpaid and due before today; the demo must hold at least one.
    for (c->first(); !c->eof(); c->next())
        unpaidPastDue += c->fieldByName("DURUM").asInteger() == codes::kInstalmentUnpaid &&
                         c->fieldByName("VADE_TAR").asDateTime() < today;
    EXPECT_GT(unpaidPastDue, 0);

    auto t = openTable({course, "KURSIYER.DB", fullLayout(TableId::Kursiyer)});
    int exempt = 0, turkish = 0;
    for (t->first(); !t->eof(); t->next()) {
        exempt += t->fieldByName("KAYIT_TURU").asString() == codes::kSrcExempt;
        // Any byte of 0x80 or above counts as a non-ASCII letter in a surname.
        for (unsigned char ch : t->fieldByName("SOY").asString()) turkish += ch >= 0x80;
    }
    EXPECT_GT(exempt, 0);
    EXPECT_GT(turkish, 0);
    for (TableId id :
         {TableId::KursiyerPrg, TableId::Mebsinav, TableId::Gruptop, TableId::Personel})
        EXPECT_GT(
            openTable({course, std::string(table(id).fileName), fullLayout(id)})->recordCount(), 0)
            << table(id).fileName;
    // The SMS message table must be created but left empty.
    EXPECT_EQ(openTable({std::string(kAliasSms), "Mesajlar.DB", fullLayout(TableId::Mesajlar)})
                  ->recordCount(),
              0);
}

// Every table declaration of every course tool, opened on the demo at once, with the index it
// names; query declarations are checked as the table fields they select.
TEST_F(Demo, OpensEveryDeclarationOfEveryTool) {
    // The same tables are reached by alias, by folder path, by full Windows path and by names in
    // any case, with or without extension.
    const std::string root(kAliasRoot), course(kAliasCourse), codes(kAliasCodes), sms(kAliasSms);
    // The course alias's PATH, used both as a database name and as a prefix for full table paths.
    const std::string folder = config.getAliasParams(course).at("PATH");
    const Layout a = programmeLayout(ProgrammeLayout::A), b = programmeLayout(ProgrammeLayout::B);
    const auto full = [](TableId id) { return fullLayout(id); };
    const std::vector<std::pair<std::string, Open>> opens = {
        // studentmover: root tables by folder, the nine pairs by path on the course alias
        {"studentmover", {root, "DERSHANE.DB", firstFields(TableId::Dershane, 62)}},
        {"studentmover", {root, "PARAMALT.DB", full(TableId::Paramalt)}},
        {"studentmover",
         {config.getAliasParams(root).at("PATH"), "PARAMALT.DB", full(TableId::Paramalt)}},
        {"studentmover", {course, folder + "\\kursiyer.db", full(TableId::Kursiyer)}},
        {"studentmover",
         {course, folder + "\\carialt.db", full(TableId::Carialt), "IULASKURSIYER"}},
        {"studentmover", {course, folder + "\\kursiyerprg.db", b, "IULASKURSIYER"}},
        {"studentmover",
         {course, folder + "\\sinavkurs1.db", full(TableId::SinavKurs1), "IULASOGRENCI"}},
        {"studentmover",
         {course, folder + "\\sinavkurs21.db", full(TableId::SinavKurs21), "IULASOGRENCI"}},
        {"studentmover",
         {course, folder + "\\mebsinav.db", full(TableId::Mebsinav), "IULASKURSIYER"}},
        {"studentmover",
         {course, folder + "\\kurharc.db", full(TableId::Kurharc), "IULASKURSIYER"}},
        {"studentmover",
         {course, folder + "\\kurislem.db", full(TableId::Kurislem), "IULASKURSIYER"}},
        {"studentmover",
         {course, folder + "\\kursiyernot.db", full(TableId::KursiyerNot), "", "ULASKURSIYER"}},
        // traineelist
        {"traineelist", {root, "paramalt.DB", full(TableId::Paramalt)}},
        {"traineelist", {root, "DERSHANE.DB", full(TableId::Dershane), "IAdi"}},
        {"traineelist", {course, "TMP_KURSIYER.DB", full(TableId::TmpKursiyer)}},
        {"traineelist", {course, "TMP_KURSIYER.DB", full(TableId::TmpKursiyer), "ISOY_AD"}},
        {"traineelist", {course, "KURSIYER.DB", full(TableId::Kursiyer)}},
        {"traineelist", {folder, "KURSIYER.DB", full(TableId::Kursiyer)}},
        {"traineelist", {course, "KursiyerPrg.DB", a, "IULASKURSIYER"}},
        {"traineelist", {course, "Tmp_KURSIYERPRG.DB", a}},
        // srcscorefetch
        {"srcscorefetch", {course, "MEBSINAV.DB", full(TableId::Mebsinav)}},
        {"srcscorefetch",
         {codes, "KodAlt.DB", declare(TableId::KodAlt, {{"KODU"}, {"ACIKLAMA"}, {"ULASKODTOP"}})}},
        {"srcscorefetch",
         {course, "kursiyer",
          declare(TableId::Kursiyer, {{"ulas"}, {"ad"}, {"soy"}, {"tckimlik"}})}},
        // srcstatusfetch and srcstatusbasic
        {"srcstatusfetch",
         {course, "KURSIYER.DB",
          declare(TableId::Kursiyer, {{"ULAS"},
                                      {"NOTLAR1"},
                                      {"TCKIMLIK"},
                                      {"OZEL1"},
                                      {"NOTLAR2"},
                                      {"KAYIT_TURU"},
                                      {"NOTLAR3"},
                                      {"NOTLAR4"}})}},
        {"srcstatusfetch", {course, "GRUPTOP.DB", declare(TableId::Gruptop, {{"GRUP_ADI"}})}},
        {"srcstatusfetch",
         {course, "kursiyer",
          declare(TableId::Kursiyer, {{"tckimlik"},
                                      {"notlar1"},
                                      {"ad"},
                                      {"soy"},
                                      {"ulas"},
                                      {"kayit_tarihi"},
                                      {"kayit_turu"},
                                      {"grubu"}})}},
        // bulkprogram and bulkgrades: group list query over both tables
        {"group list", {course, "GRUPTOP", full(TableId::Gruptop)}},
        {"group list", {course, "PERSONEL", full(TableId::Personel)}},
        {"bulkprogram",
         {codes, "kodalt",
          declare(TableId::KodAlt, {{"ULAS"}, {"ULASKODTOP"}, {"KODU"}, {"ACIKLAMA"}})}},
        {"bulkprogram", {codes, "prgkod", full(TableId::Prgkod)}},
        {"bulkprogram", {course, "KursiyerPrg.DB", a}},
        {"bulkprogram",
         {course, "KURSIYER",
          declare(TableId::Kursiyer, {{"DERSHANE_NO"}, {"AD"}, {"SOY"}, {"ULAS"}})}},
        {"bulkprogram",
         {course, "KURSIYERPRG",
          declare(TableId::KursiyerPrg, {{"ULASKURSIYER"}, {"TARIH"}, {"PUAN"}, {"GRUBU"}})}},
        {"bulkgrades", {course, "KURSIYER.DB", full(TableId::Kursiyer)}},
        {"bulkgrades", {course, "KURSIYERPRG.DB", b, "IULASKURSIYER"}},
        // meisstats
        {"meisstats",
         {course, "kursiyer",
          declare(TableId::Kursiyer, {{"KAYITLI_PROGRAM"},
                                      {"KAYIT_TARIHI"},
                                      {"AD"},
                                      {"SOY"},
                                      {"D_TARIHI"},
                                      {"CINS"},
                                      {"TAHSIL"}})}},
        {"meisstats", {codes, "Prgtop.db", full(TableId::Prgtop)}},
        // debtsms
        {"debtsms", {sms, "Mesajlar.DB", full(TableId::Mesajlar)}},
        {"debtsms",
         {course, "kursiyer",
          declare(TableId::Kursiyer,
                  {{"ulas"}, {"ad"}, {"soy"}, {"V_ADSOYAD"}, {"cep_tel"}, {"v_ceptel"}})}},
        {"debtsms",
         {course, "carialt",
          declare(TableId::Carialt, {{"ulaskursiyer"}, {"durum"}, {"vade_tar"}, {"tutari"}})}},
    };
    // Every table stays open until the test ends, so all declarations are held at once.
    std::vector<std::unique_ptr<db::Table>> open;
    // The demo's programme list is encrypted; meisstats registers the configured password first.
    const std::string password = config.tablePassword("Paradox").value_or("");
    EXPECT_FALSE(password.empty());
    for (const auto& [tool, o] : opens) {
        SCOPED_TRACE(tool + ": " + o.tableName);
        // The password is added again before each meisstats declaration, before its encrypted
        // programme list is opened.
        if (tool == "meisstats") db::Session::instance().addPassword(password);
        try {
            open.push_back(openTable(o));
            db::Table& t = *open.back();
            // The open table must show exactly the declared fields, and reading each as text
            // exercises every field conversion.
            EXPECT_EQ(t.fieldCount(), int(o.layout.size()));
            for (int i = 0; i < t.fieldCount(); ++i) (void)t.field(i).asString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Any declaration that threw leaves this count short.
    EXPECT_EQ(open.size(), opens.size());
    // The session is a singleton, so its passwords are removed to keep them out of later tests.
    db::Session::instance().removeAllPasswords();
}

// The tools' queries run on the demo with the result fields they declare, each returning rows.
TEST_F(Demo, RunsTheQueriesOfTheTools) {
    const std::string course(kAliasCourse), codes(kAliasCodes);
    // plus returns a joined copy of two layouts; tail drops the first stored field of a table.
    const auto plus = [](Layout a, const Layout& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto tail = [](TableId id) {
        const Layout& l = storedLayout(id);
        return Layout(l.begin() + 1, l.end());
    };
    // In the joined layouts below, key1 stands where tail dropped the second table's first field.
    const Field key1{"ULAS_1", FieldType::Integer, 0};

    // A programme row and an exam record the searches can find.
    auto prg = openTable({course, "KURSIYERPRG.DB", programmeLayout(ProgrammeLayout::A)});
    const std::string group = prg->fieldByName("GRUBU").asString();
    const double trainingDate = prg->fieldByName("TARIH").asDateTime();
    auto exam = openTable({course, "MEBSINAV.DB", fullLayout(TableId::Mebsinav)});
    const double examDate = exam->fieldByName("TARIH").asDateTime();
    const std::string examType = exam->fieldByName("SINAVKODU").asString();
    const auto now = std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    const double today =
        os::encodeDate(int(now.year()), int(unsigned(now.month())), int(unsigned(now.day())));
    // January 1 of the year two before the current one; today ends the registration date range.
    const double yearStart = os::encodeDate(int(now.year()) - 2, 1, 1);

    // One query as a tool runs it: its SQL lines, the result layout it declares and an optional
    // step that sets its parameters.
    struct Case {
        std::string tool, database;
        std::vector<std::string> sql;
        Layout fields;
        std::function<void(db::Query&)> params = {};
    };
    const std::vector<Case> cases = {
        {"srcscorefetch",
         course,
         {"select a.ulas,a.ad,a.soy,a.tckimlik,b.* from kursiyer a, mebsinav b",
          "where a.ulas=b.ulaskursiyer", "and b.tarih= :tarih1 and sinavkodu= :snvkodu"},
         plus(plus(queryFields(
                       declare(TableId::Kursiyer, {{"ulas"}, {"ad"}, {"soy"}, {"tckimlik"}})),
                   {key1}),
              tail(TableId::Mebsinav)),
         [&](db::Query& q) {
             q.paramByName("tarih1").setAsDate(examDate);
             q.paramByName("snvkodu").setAsString(examType);
         }},
        {"srcstatusfetch",
         course,
         {"select tckimlik,notlar1,ad,soy,ulas from kursiyer",
          "where kayit_tarihi>=:tarih1 and kayit_tarihi<=:tarih2 and kayit_turu=\"002\""},
         queryFields(
             declare(TableId::Kursiyer, {{"tckimlik"}, {"notlar1"}, {"ad"}, {"soy"}, {"ulas"}})),
         [&](db::Query& q) {
             q.paramByName("tarih1").setAsDate(yearStart);
             q.paramByName("tarih2").setAsDate(today);
         }},
        {"group list",
         course,
         {"SELECT A.*,B.* FROM GRUPTOP A, PERSONEL B", "WHERE A.ULASPERSONEL1=B.ULAS",
          "ORDER BY A.GRUP_ADI"},
         plus(plus(queryFields(fullLayout(TableId::Gruptop)), {key1}), tail(TableId::Personel))},
        {"bulkprogram",
         codes,
         {"select * from kodalt ", "where ulaskodtop=13"},
         queryFields(fullLayout(TableId::KodAlt))},
        {"bulkprogram", codes, {"select * from prgkod"}, queryFields(fullLayout(TableId::Prgkod))},
        {"bulkprogram",
         course,
         {"SELECT A.*,B.* FROM KURSIYER A, KURSIYERPRG B",
          "WHERE A.ULAS=B.ULASKURSIYER AND B.GRUBU=:grup AND B.TARIH=:tarih"},
         plus(queryFields(declare(TableId::Kursiyer, {{"DERSHANE_NO"}, {"AD"}, {"SOY"}})),
              plus(declare(TableId::KursiyerPrg, {{"ULASKURSIYER"}, {"TARIH"}, {"PUAN"}}),
                   {{"GRUBU_1", FieldType::String, 100}, {"ULAS", FieldType::Integer, 0}})),
         [&](db::Query& q) {
             q.paramByName("grup").setAsString(group);
             q.paramByName("tarih").setAsDate(trainingDate);
         }},
        {"meisstats",
         course,
         {"select * from kursiyer"},
         queryFields(declare(TableId::Kursiyer, {{"KAYITLI_PROGRAM"},
                                                 {"KAYIT_TARIHI"},
                                                 {"AD"},
                                                 {"SOY"},
                                                 {"D_TARIHI"},
                                                 {"CINS"},
                                                 {"TAHSIL"}}))},
        {"debtsms",
         course,
         {"select a.ulas,a.ad,a.soy,a.V_ADSOYAD,sum(b.tutari)as toplamborc,a.cep_tel,a.v_ceptel "
          "from kursiyer a,carialt b",
          "where a.ulas=b.ulaskursiyer and b.durum=0",
          "group by a.ulas,a.ad,a.soy,a.cep_tel,a.v_ceptel,a.V_ADSOYAD"},
         plus(queryFields(declare(TableId::Kursiyer, {{"ulas"}, {"ad"}, {"soy"}})),
              plus({{"toplamborc", FieldType::Float, 0}},
                   declare(TableId::Kursiyer, {{"cep_tel"}, {"v_ceptel"}, {"V_ADSOYAD"}})))},
    };
    // Parameters are set after the fields are declared and before open; each query must return
    // rows and every result field must read as text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + ": " + c.sql.front());
        db::Query q("Query1");
        q.setDatabaseName(c.database);
        q.setSql(c.sql);
        declareFields(q, c.fields);
        if (c.params) c.params(q);
        try {
            q.open();
            EXPECT_GT(q.recordCount(), 0);
            for (int i = 0; i < q.fieldCount(); ++i) (void)q.field(i).asString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}
