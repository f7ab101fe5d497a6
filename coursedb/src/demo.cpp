#include <coursedb/demo.h>

#include <coursedb/writer.h>

#include <chrono>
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

}  // namespace

bool createDemo(const fs::path& dataFolder, const fs::path& configPath) {
    if (fs::exists(configPath)) return false;
    const CoursePlan plan = demoPlan();
    CourseTree tree;
    tree.host = fs::absolute(dataFolder);
    tree.courseFolder = tree.baseFolder + plan.currentSchool + "\\" + plan.currentYear;
    // A demo left by an earlier run (its configuration since removed) is used again.
    if (!fs::exists(tableFile(tree.hostFolder(tree.rootFolder), TableId::Dershane)))
        tree = buildCourseDatabase(tree.host, plan);
    if (!configPath.parent_path().empty()) fs::create_directories(configPath.parent_path());
    db::Config config(configPath);
    configure(config, tree);
    config.save();
    return true;
}

}  // namespace coursedb
