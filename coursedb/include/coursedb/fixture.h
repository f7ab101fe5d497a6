// A temporary course database for tests, made with our own writer.
#pragma once

#include <filesystem>

#include "coursedb/writer.h"
#include "db/config.h"

namespace coursedb {

class CourseFixture {
public:
    // Builds the database and its configuration file in a new temporary folder.
    explicit CourseFixture(const CoursePlan& plan = {});
    ~CourseFixture();  // removes the folder
    CourseFixture(const CourseFixture&) = delete;
    CourseFixture& operator=(const CourseFixture&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    const CourseTree& tree() const { return tree_; }
    const std::filesystem::path& configPath() const { return configPath_; }
    db::Config config() const;
    // Makes the fixture's configuration the session's (aliases, drive map, locale).
    void install() const;

    // Host folder of the current school/year folder (ZRNKURS001).
    std::filesystem::path courseFolder() const { return tree_.hostFolder(tree_.courseFolder); }
    std::filesystem::path fileOf(TableId id) const;  // in the folder of its alias

private:
    std::filesystem::path folder_, configPath_;
    CourseTree tree_;
};

}  // namespace coursedb
