/*
 * Shared test support. errorOf turns a thrown DatabaseError into its text, and column walks a
 * dataset from first to eof collecting one field as strings. DbTest gives each test its own folder
 * and installs a Config in the Session singleton, with drive D mapped to that folder and alias
 * TESTDB pointing at D:\data. It also creates empty KURSIYER.DB and KURSIYERPRG.DB tables there,
 * which tests open through openTrainees and fill through addTrainees.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "db/db.h"
#include "paradox/table.h"

namespace fs = std::filesystem;

// The text of the DatabaseError that `f` throws, "no error" when it throws none.
inline std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::DatabaseError& e) {
        // Only DatabaseError is caught; any other exception reaches the test.
        return e.what();
    }
    return "no error";
}

inline std::vector<std::string> column(db::Dataset& d, const char* field) {
    std::vector<std::string> out;
    // This moves the dataset and leaves it at eof, not on the row it was on.
    for (d.first(); !d.eof(); d.next()) out.push_back(d.fieldByName(field).asString());
    return out;
}

// A temp folder per test, an alias "TESTDB" on it and a small keyed trainee table and detail.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name joins the process id, so each test of a run gets its own folder.
        dir = fs::temp_directory_path() /
              ("dbtest_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        db::Config c(dir / "coursetools.ini");
        // With D mapped to dir, the alias path D:\data resolves to dir/data, where the tables
        // below are created.
        c.setDrive('D', dir);
        c.addAlias("TESTDB", "STANDARD", {{"PATH", "D:\\data"}, {"DEFAULT DRIVER", "PARADOX"}});
        // The config is installed before any table opens, since opening through TESTDB needs the
        // alias.
        db::Session::instance().setConfig(c);
        using P = paradox::FieldType;
        paradox::Table::create(dir / "data" / "KURSIYER.DB",
                               {{"ULAS", P::AutoInc, 0},
                                {"AD", P::Alpha, 25},
                                {"SOY", P::Alpha, 25},
                                {"KAYIT_TARIHI", P::Date, 0},
                                {"GRUBU", P::Alpha, 100}},
                               1);
        paradox::Table::create(dir / "data" / "KURSIYERPRG.DB",
                               {{"ULAS", P::AutoInc, 0},
                                {"ULASKURSIYER", P::Long, 0},
                                {"KODU", P::Alpha, 8},
                                {"GRUBU", P::Alpha, 16}},
                               1);
    }
    void TearDown() override { fs::remove_all(dir); }

    void openTrainees(db::Table& t) {
        t.setDatabaseName("TESTDB");
        // The lowercase name still opens the KURSIYER.DB created in SetUp.
        t.setTableName("kursiyer.db");
        t.open();
    }
    // Appends trainees (AD, SOY); returns their keys.
    std::vector<std::int64_t> addTrainees(
        std::initializer_list<std::pair<const char*, const char*>> rows) {
        db::Table t;
        openTrainees(t);
        std::vector<std::int64_t> keys;
        for (auto& [ad, soy] : rows) {
            t.append();
            t.fieldByName("AD").setAsString(ad);
            t.fieldByName("SOY").setAsString(soy);
            t.post();
            // Read after post, ULAS holds the AutoInc key the table assigned to the row.
            keys.push_back(t.fieldByName("ULAS").asInteger());
        }
        return keys;
    }
    fs::path dir;
};
