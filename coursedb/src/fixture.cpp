#include <coursedb/fixture.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "db/session.h"

namespace coursedb {

namespace fs = std::filesystem;

namespace {

fs::path newTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "coursedb-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return pattern;
}

}  // namespace

CourseFixture::CourseFixture(const CoursePlan& plan) : folder_(newTempFolder()) {
    try {
        tree_ = buildCourseDatabase(folder_ / "d", plan);
        configPath_ = folder_ / "coursetools.ini";
        db::Config cfg(configPath_);
        configure(cfg, tree_);
        cfg.save();
    } catch (...) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        throw;
    }
}

CourseFixture::~CourseFixture() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

db::Config CourseFixture::config() const { return db::Config::load(configPath_); }

void CourseFixture::install() const {
    db::Session::instance().setConfig(config());
    os::setCurrentLocale(config().locale());
}

fs::path CourseFixture::fileOf(TableId id) const { return tableFile(tree_.hostFolder(tree_.folderOf(id)), id); }

}  // namespace coursedb
