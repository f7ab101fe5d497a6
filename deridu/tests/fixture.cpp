/*
 * Builds each test's setting: a temp folder per test mapped as drive D in a db::Config, whose
 * Deridu alias points at D:\katalog. Into it go the catalogue rows for data type 3 and the CARI.DB
 * and KASA.DB money tables; TearDown deletes the whole folder. column and logRows read tables back
 * in key order. createLogTable runs the statement from createLogTableSql. convertInAnotherProcess
 * starts a second program and waits for its exit status.
 */
#include "fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/db.h"
#include "sql/query.h"

extern char** environ;

using namespace deridu::demo;

void DeriduTest::SetUp() {
    // The pid and the test name keep processes and tests apart, and remove_all clears anything an
    // earlier run left at that path.
    dir = fs::temp_directory_path() /
          ("deridu_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "katalog");
    fs::create_directories(dir / "veri");
    db::Config c(dir / "coursetools.ini");
    c.setDrive('D', dir);
    c.addAlias("Deridu", "STANDARD", {{"PATH", katalog}, {"DEFAULT DRIVER", "PARADOX"}});
    db::Session::instance().setConfig(c);
    db::Session::instance().removeAllPasswords();

    createCatalogue(katalog);
    // CARI covers Round 0, 1 and 2 on its three fields; KASA covers Round 3 and an empty Round.
    addCatalogueEntry(katalog, "CARI.DB", 3, {{"TUTAR", 0}, {"BAKIYE", 1}, {"ORAN", 2}});
    addCatalogueEntry(katalog, "KASA.DB", 3, {{"TUTAR", 3}, {"BAKIYE", std::nullopt}});
    createMoneyTable(veri + "\\CARI.DB", {{"A", 2345678900.0, 125000.0, 1234567891.0},
                                          {"B", 1234567891.0, 375000.0, std::nullopt},
                                          {"C", std::nullopt, 1005000.0, 2345678900.0}});
    createMoneyTable(veri + "\\KASA.DB", {{"K", 5000000.0, 7000000.0, 9.0}});
}

void DeriduTest::TearDown() { fs::remove_all(dir); }

std::vector<std::optional<double>> DeriduTest::column(const std::string& table,
                                                      const std::string& field) {
    db::Table t;
    t.setDatabaseName(veri);
    t.setTableName(table);
    t.open();
    std::vector<std::optional<double>> out;
    for (t.first(); !t.eof(); t.next()) {
        const db::Field& f = t.fieldByName(field);
        // A null field maps to nullopt, so an empty value stays distinct from 0.
        out.push_back(f.isNull() ? std::nullopt : std::optional<double>(f.asFloat()));
    }
    return out;
}

std::vector<DeriduTest::LogRow> DeriduTest::logRows() {
    db::Table t;
    t.setDatabaseName(katalog);
    t.setTableName("DeriduIslemi.db");
    t.open();
    std::vector<LogRow> out;
    for (t.first(); !t.eof(); t.next()) {
        const db::Field& yedek = t.fieldByName("Yedek");
        // finished means only that Bitis holds a value.
        out.push_back({t.fieldByName("Klasor").asString(),
                       yedek.isNull() ? std::nullopt : std::optional<bool>(yedek.asBoolean()),
                       !t.fieldByName("Bitis").isNull()});
    }
    return out;
}

void DeriduTest::createLogTable() {
    db::Query q("Query1");
    // The optional is dereferenced directly, which relies on D:\katalog containing no double quote
    // or control character.
    q.setSqlText(*deridu::createLogTableSql(katalog));
    q.execSQL();
}

int DeriduTest::convertInAnotherProcess() {
    // argv[0] is the program path, followed by the temp folder, the data folder and the catalogue
    // folder.
    const std::string args[] = {DERIDU_SECOND_RUN, dir.string(), veri, katalog};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, DERIDU_SECOND_RUN, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Returns -1 when the spawn or the wait fails or the child did not exit normally; otherwise
    // returns the child's exit status.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
