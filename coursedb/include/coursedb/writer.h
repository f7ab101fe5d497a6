// Course tables written with our own Paradox writer: empty tables with their indexes, rows
// given by field name, and a whole course database (root, schools and years, code lists, SMS
// outbox) with its configuration.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coursedb/schema.h"
#include "db/config.h"
#include "paradox/table.h"

namespace coursedb {

// Field name (any letter case) and value; fields not named stay null. Texts are cp1254 bytes.
using Row = std::vector<std::pair<std::string, paradox::Value>>;

// Host file of a table in a host folder, under the name the course application writes.
std::filesystem::path tableFile(const std::filesystem::path& folder, TableId id);
// Creates the table keyed on its first field; indexes separately, so rows can be loaded first.
void createTable(const std::filesystem::path& folder, TableId id);
void createIndexes(const std::filesystem::path& folder, TableId id);
// Rewrites a table without secondary indexes as an encrypted one holding the same rows, with
// `passwordWord` (nonzero) in its header; does nothing when it is encrypted already.
void encryptTable(const std::filesystem::path& folder, TableId id, std::uint32_t passwordWord);

class RowWriter {
public:
    RowWriter(const std::filesystem::path& folder, TableId id);
    ~RowWriter();
    // Appends and returns the key the table assigned.
    std::int64_t append(const Row& row);

private:
    TableId id_;
    std::unique_ptr<paradox::Table> table_;
};

struct SchoolPlan {
    std::string name;  // ADI
    std::string yil;   // YIL: year codes run together
};

// A row for a chosen folder: a school/year folder, or (school empty) the table's own folder.
struct SeedRow {
    std::string school, year;
    TableId table;
    Row row;
};

struct CoursePlan {
    std::vector<SchoolPlan> schools = {{"MERKEZ", "20072008"}};
    std::string activeSchool = "MERKEZ";      // paramalt.DB "Aktif Dershane Kodu"
    std::string currentSchool = "MERKEZ";     // folder of ZRNKURS001
    std::string currentYear = "2008";
    int traineesPerYear = 0;                  // plain trainees in the current folder, one programme row each
    bool sampleData = false;                  // the demo's Turkish sample data in every table
    std::vector<SeedRow> rows;                // appended in order, so their keys run 1, 2, ...
};

// Folders of a course database, Windows form, on drive D mapped to the host folder.
struct CourseTree {
    std::filesystem::path host;  // what drive D stands for
    std::string rootFolder = "D:\\zerna.win\\KURS";
    std::string baseFolder = "D:\\zerna.win\\KURS\\";
    std::string codesFolder = "D:\\zerna.win\\ORTAK";
    std::string smsFolder = "D:\\zerna.win\\SMS";
    std::string courseFolder;    // ZRNKURS001: base + school + "\" + year

    std::filesystem::path hostFolder(const std::string& windowsFolder) const;
    std::filesystem::path schoolYear(const std::string& school, const std::string& year) const;
    std::string folderOf(TableId id) const;  // for tables outside the school/year folders
};

// Builds every table with its indexes under `host`; refuses a host folder that already holds
// a course database.
CourseTree buildCourseDatabase(const std::filesystem::path& host, const CoursePlan& plan);
// The four aliases, the drive map and the default locale, set in memory.
void configure(db::Config& config, const CourseTree& tree);

}  // namespace coursedb
