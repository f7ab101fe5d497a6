// Bad input where it enters the engine: folder names, the configuration, integer fields.
#include <coursedb/folders.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "db/db.h"
#include "paradox/table.h"

namespace fs = std::filesystem;

namespace {

// The folder name carries the process id, and it is cleared both on creation and on destruction,
// so a leftover from an earlier run never holds old files.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("edge_" + std::to_string(::getpid()));
    TempFolder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// The file is truncated and rewritten before loading, so each call sees only the given content;
// load is where a bad configuration throws.
db::Config configWith(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::trunc) << content;
    return db::Config::load(file);
}

}  // namespace

// Every case must throw an error beginning with its expected text, and none may leave a trace: the
// table stays empty and no mapped folder appears.
TEST(EdgeInput, RefusedWithTheEngineErrorBeforeAnythingHappens) {
    TempFolder tmp;
    const std::string base = "D:\\zerna.win\\kurs\\";
    const fs::path ini = tmp.path / "coursetools.ini";
    const fs::path db = tmp.path / "EDGE.DB";
    paradox::Table::create(
        db, {{"S", paradox::FieldType::Short, 0}, {"N", paradox::FieldType::Long, 0}}, 0);
    // Each call opens the table read-write on its own and appends one record straight through the
    // Paradox layer.
    auto appendRow = [&](paradox::Value s, paradox::Value n) {
        paradox::Record r{std::move(s), std::move(n)};
        paradox::Table::open(db, paradox::OpenMode::ReadWrite)->append(r);
    };
    // Goes through the engine instead, opening the folder as the database, so the value is checked
    // when the field is set.
    auto setField = [&](const char* field, double v) {
        db::Table t;
        t.setDatabaseName(tmp.path.string());
        t.setTableName("EDGE.DB");
        t.open();
        t.append();
        t.fieldByName(field).setAsFloat(v);
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string error;  // what() must start with it
    };
    // A NUL ends the path the message shows, so "MER\0KEZ" reports only base plus "MER". An empty
    // school leaves base followed by "\2005". 2147483648 is one past the largest Long, 2147483647,
    // and the Long limits print with six significant digits.
    const std::vector<Case> cases = {
        {"school name holding a NUL",
         [&] { coursedb::schoolYearFolder(base, std::string("MER\0KEZ", 7), "2005"); },
         "Path not found.\r\nFile: " + base + "MER"},
        {"year holding a NUL",
         [&] { coursedb::schoolYearFolder(base, "MERKEZ", std::string("2005\0", 5)); },
         "Path not found.\r\nFile: " + base + "MERKEZ\\2005"},
        {"school holding a tab", [&] { coursedb::schoolYearFolder(base, "MER\tKEZ", "2005"); },
         "Path not found.\r\nFile: "},
        {"year holding a line break", [&] { coursedb::schoolYearFolder(base, "MERKEZ", "20\r\n"); },
         "Path not found.\r\nFile: "},
        {"school holding DEL", [&] { coursedb::schoolYearFolder(base, "MER\x7f", "2005"); },
         "Path not found.\r\nFile: "},
        {"empty school", [&] { coursedb::schoolYearFolder(base, "", "2005"); },
         "Path not found.\r\nFile: " + base + "\\2005"},
        {"empty year", [&] { coursedb::schoolYearFolder(base, "MERKEZ", ""); },
         "Path not found.\r\nFile: " + base + "MERKEZ\\"},
        {"school of one dot", [&] { coursedb::schoolYearFolder(base, ".", "2005"); },
         "Path not found.\r\nFile: "},
        {"school of dots and blanks", [&] { coursedb::schoolYearFolder(base, " . ", "2005"); },
         "Path not found.\r\nFile: "},
        {"year of blanks", [&] { coursedb::schoolYearFolder(base, "MERKEZ", "    "); },
         "Path not found.\r\nFile: "},
        {"drive map to a relative folder", [&] { configWith(ini, "[DriveMap]\nD=data/d\n"); },
         "Configuration file " + ini.string() +
             ": [DriveMap] D is not an absolute folder: 'data/d'"},
        {"drive map to nothing", [&] { configWith(ini, "[DriveMap]\nE:=\n"); },
         "Configuration file " + ini.string() + ": [DriveMap] E is not an absolute folder: ''"},
        {"drive map to a Windows folder", [&] { configWith(ini, "[DriveMap]\nD=C:\\data\n"); },
         "Configuration file " + ini.string() +
             ": [DriveMap] D is not an absolute folder: 'C:\\data'"},
        {"drive set to a relative folder", [&] { db::Config(ini).setDrive('d', "data"); },
         "[DriveMap] D is not an absolute folder: 'data'"},
        {"Short beyond its range", [&] { appendRow(1e300, paradox::Value()); },
         "Value 1e+300 is out of range for field 'S' of EDGE.DB."},
        {"Long beyond its range", [&] { appendRow(paradox::Value(), -1e19); },
         "Value -1e+19 is out of range for field 'N' of EDGE.DB."},
        {"Long given infinity",
         [&] { appendRow(paradox::Value(), std::numeric_limits<double>::infinity()); },
         "Value inf is out of range for field 'N' of EDGE.DB."},
        {"Long one past its range", [&] { appendRow(paradox::Value(), 2147483648.0); },
         "Value 2147483648 is out of range for field 'N' of EDGE.DB."},
        {"Short field set beyond its range", [&] { setField("S", 1e300); },
         "1e+300 is not a valid value for field 'S'. The allowed range is -32768 to 32767"},
        {"Long field set beyond its range", [&] { setField("N", -1e19); },
         "-1e+19 is not a valid value for field 'N'. The allowed range is -2.14748e+09 to "
         "2.14748e+09"},
    };
    // A case whose action returns normally fails as accepted; otherwise only the first
    // error.size() characters of the message are compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.act();
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
        }
    }
    // None of the refused appends reached the file.
    EXPECT_EQ(paradox::Table::open(db)->recordCount(), 0u);
    // The relative drive map "data/d" must not have made a folder.
    EXPECT_FALSE(fs::exists(tmp.path / "d"));
}

// A key written twice in the file: removing it removes every copy, so an older one is not
// read back (an old table password kept after its removal).
TEST(EdgeInput, RemovingAKeyRemovesEveryCopy) {
    TempFolder tmp;
    const fs::path ini = tmp.path / "coursetools.ini";
    // Paradox appears twice under different letter cases, with another password key between them
    // and a second section after.
    db::Config c = configWith(
        ini, "[Passwords]\nParadox=old\nOther=x\nparadox=new\n[Locale]\nDateSeparator=.\n");
    // Keys match without regard to case, and the later copy's value is the one read.
    EXPECT_EQ(c.tablePassword("Paradox"), "new");
    // Removal also ignores case and takes out both copies, so "old" cannot resurface.
    c.remove("Passwords", "PARADOX");
    EXPECT_EQ(c.tablePassword("Paradox"), std::nullopt);
    // Reloading from disk shows the removal was saved while the other password and the Locale
    // section were kept.
    c.save();
    const db::Config again = db::Config::load(ini);
    EXPECT_EQ(again.tablePassword("Paradox"), std::nullopt);
    EXPECT_EQ(again.tablePassword("Other"), "x");
    EXPECT_EQ(again.get("Locale", "DateSeparator"), ".");
}
