#include <coursedb/demo.h>

#include <coursedb/writer.h>

#include <chrono>
#include <functional>
#include <random>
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

// meisstats registers the configured table password before it opens its tables. The demo's
// programme list, which only meisstats reads, is encrypted so that the setting matters; the
// password is made here for each demo and kept only in the owner-only configuration file.
std::string newTablePassword() {
    static const char kLetters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::random_device random;
    std::string password;
    for (int i = 0; i < 16; ++i) password += kLetters[random() % (sizeof kLetters - 1)];
    return password;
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
    const std::string password = newTablePassword();
    encryptTable(tree.hostFolder(tree.folderOf(TableId::Prgtop)), TableId::Prgtop,
                 std::uint32_t(std::hash<std::string>{}(password)) | 1u);
    db::Config config(configPath);
    configure(config, tree);
    config.setTablePassword("Paradox", password);
    config.save();
    return true;
}

}  // namespace coursedb
