#include <coursedb/demo.h>

#include <coursedb/writer.h>

#include <chrono>
#include <string>

#include "os/cp1254.h"

namespace coursedb {

namespace fs = std::filesystem;

namespace {

paradox::Value dateValue(int y, unsigned m, unsigned d) {
    return paradox::Value(paradox::Date{paradox::dateFromYmd(y, int(m), int(d))});
}

// For the SRC tools against the demo results site, which answers by a TC number's last digit
// (srcweb/testsupport/tools/demo_site.cpp): exam records of type SRC1 on 15 January for the
// first ten trainees of the current folder (their numbers end in every digit), and SRC-exempt
// trainees registered today with numbers ending 0 to 9, one without a number and one with
// blanks.
void addSrcDemoRows(CoursePlan& plan, const std::chrono::year_month_day& today) {
    const int y = int(today.year());
    const std::string year = std::to_string(y);
    for (int key = 1; key <= 10; ++key)
        plan.rows.push_back({plan.currentSchool, plan.currentYear, TableId::Mebsinav,
                             {{"ULASKURSIYER", key}, {"SINAVKODU", "SRC1"}, {"SINAVTIPI", "1"},
                              {"TARIH", dateValue(y, 1, 15)}, {"HAK", 1}}});
    const char* const names[][2] = {{"Kemal", "Sürücü"}, {"Hasan", "Taşıyıcı"}, {"Ayten", "Yolcu"},
                                    {"Recep", "Kargo"},  {"Sevda", "Direksiyon"}, {"Cengiz", "Otoban"},
                                    {"Nuri", "Şoför"},   {"Gül", "Kamyon"},     {"Oktay", "Römork"},
                                    {"İsmet", "Çekici"}, {"Yusuf", "Numarasız"}, {"Leyla", "Boşluk"}};
    const std::string groups[] = {year + "-MART SRC GRUBU", year + "-NİSAN A2 MOTOSİKLET"};
    for (int n = 0; n < 12; ++n) {
        Row r = {{"DERSHANE_NO", year + "-S" + std::to_string(n + 1)}, {"KAYIT_TARIHI", dateValue(y, unsigned(today.month()), unsigned(today.day()))},
                 {"AD", os::cp1254::fromUtf8(names[n][0])}, {"SOY", os::cp1254::fromUtf8(names[n][1])},
                 {"KAYIT_TURU", std::string(codes::kSrcExempt)}, {"GRUBU", os::cp1254::fromUtf8(groups[n % 2].c_str())}};
        if (n < 10) r.push_back({"TCKIMLIK", "3010000000" + std::to_string(n)});
        if (n == 11) r.push_back({"TCKIMLIK", "   "});
        plan.rows.push_back({plan.currentSchool, plan.currentYear, TableId::Kursiyer, std::move(r)});
    }
}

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
    addSrcDemoRows(plan, today);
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
