#include <coursedb/demo.h>

#include <coursedb/writer.h>

#include <chrono>
#include <map>
#include <string>

namespace coursedb {

namespace fs = std::filesystem;

namespace {

// The years run up to the current one, so the tools' default date ranges (this year, today)
// find trainees.
CoursePlan demoPlan() {
    const auto today = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    const int y = int(today.year());
    const auto code = [](int year) { return std::to_string(year); };
    CoursePlan plan;
    plan.schools = {{"MERKEZ", code(y - 2) + code(y - 1) + code(y)}, {"KADIKOY", code(y - 1) + code(y)},
                    {"BORNOVA", code(y)}};
    plan.activeSchool = "MERKEZ";
    plan.currentSchool = "MERKEZ";
    plan.currentYear = code(y);
    plan.sampleData = true;
    return plan;
}

// Every trainee of the current folder whose group is listed gets a programme row on the group's
// start date, so the bulk entry screens find a whole group on one date.
void addGroupStartRows(const CourseTree& tree) {
    const fs::path folder = tree.hostFolder(tree.courseFolder);
    std::map<std::string, paradox::Value> starts;
    {
        auto groups = paradox::Table::open(tableFile(folder, TableId::Gruptop));
        const int name = groups->fieldIndex("GRUP_ADI"), start = groups->fieldIndex("BASLAMA_TARIHI");
        groups->scan([&](uint32_t, const paradox::Record& r) {
            if (r[name].isString() && !r[start].isNull()) starts[r[name].asString()] = r[start];
        });
    }
    auto trainees = paradox::Table::open(tableFile(folder, TableId::Kursiyer));
    const int key = trainees->fieldIndex("ULAS"), group = trainees->fieldIndex("GRUBU");
    RowWriter programmes(folder, TableId::KursiyerPrg);
    trainees->scan([&](uint32_t, const paradox::Record& r) {
        if (!r[group].isString()) return;
        const auto it = starts.find(r[group].asString());
        if (it == starts.end()) return;
        programmes.append({{"ULASKURSIYER", r[key]}, {"KODU", "B-TEO"}, {"TARIH", it->second}, {"DURUM", "D"},
                           {"GRUBU", it->first}});
    });
}

}  // namespace

bool createDemo(const fs::path& dataFolder, const fs::path& configPath) {
    if (fs::exists(configPath)) return false;
    const CoursePlan plan = demoPlan();
    CourseTree tree;
    tree.host = fs::absolute(dataFolder);
    tree.courseFolder = tree.baseFolder + plan.currentSchool + "\\" + plan.currentYear;
    // A demo left by an earlier run (its configuration since removed) is used again.
    if (!fs::exists(tableFile(tree.hostFolder(tree.rootFolder), TableId::Dershane))) {
        tree = buildCourseDatabase(tree.host, plan);
        addGroupStartRows(tree);
    }
    if (!configPath.parent_path().empty()) fs::create_directories(configPath.parent_path());
    db::Config config(configPath);
    configure(config, tree);
    config.save();
    return true;
}

}  // namespace coursedb
