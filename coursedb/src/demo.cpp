#include <coursedb/demo.h>

#include <coursedb/writer.h>

namespace coursedb {

namespace fs = std::filesystem;

namespace {

CourseSpec demoSpec() {
    CourseSpec spec;
    spec.schools = {{"MERKEZ", "200620072008"}, {"KADIKOY", "20072008"}, {"BORNOVA", "2008"}};
    spec.activeSchool = "MERKEZ";
    spec.currentSchool = "MERKEZ";
    spec.currentYear = "2008";
    spec.sampleData = true;
    return spec;
}

}  // namespace

bool createDemo(const fs::path& dataFolder, const fs::path& configPath) {
    if (fs::exists(configPath)) return false;
    const CourseSpec spec = demoSpec();
    CourseTree tree;
    tree.host = fs::absolute(dataFolder);
    tree.courseFolder = tree.baseFolder + spec.currentSchool + "\\" + spec.currentYear;
    // A demo left by an earlier run (its configuration since removed) is used again.
    if (!fs::exists(tableFile(tree.hostFolder(tree.rootFolder), TableId::Dershane)))
        tree = buildCourseDatabase(tree.host, spec);
    if (!configPath.parent_path().empty()) fs::create_directories(configPath.parent_path());
    db::Config config(configPath);
    configure(config, tree);
    config.save();
    return true;
}

}  // namespace coursedb
