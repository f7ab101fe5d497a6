#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "tools/report_tables.h"
#include "untglobals.h"

namespace fs = std::filesystem;

// A program folder with RAPORDB (heading "Muhasebe" with two reports, full trees, and a
// RAPSAVE row) and an empty staging folder RAP_TRANSFER.
class ReportFolders : public ::testing::Test {
protected:
    void SetUp() override { make(false); }
    void make(bool stagingVarIsNumber) {
        dir = fs::temp_directory_path() /
              ("reportmover_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "RAPORDB");
        fs::create_directories(dir / "RAP_TRANSFER");
        db::Session::instance().setConfig(db::Config(dir / "coursetools.ini"));
        fillPrgPaths(dir.string() + "/");
        reportdemo::createTables(PrgPaths.ReportDir);
        reportdemo::createTables(PrgPaths.TransferDir, stagingVarIsNumber);
        reportdemo::addHeading(PrgPaths.ReportDir, "Muhasebe", 2);
        reportdemo::addRow(PrgPaths.TransferDir, "RAPSAVE.DB", "RAPORADI=kalır");
    }
    void TearDown() override { fs::remove_all(dir); }

    int count(const std::string& folder, const std::string& table) {
        db::Table t;
        t.setDatabaseName(folder);
        t.setTableName(table);
        t.open();
        return t.recordCount();
    }
    // Row counts of the twelve tree tables of a folder, in a fixed order.
    std::vector<int> treeCounts(const std::string& folder) {
        std::vector<int> out;
        for (const char* t : {"RAP_ANA.db", "RAP_ALT.db", "RAPALAN1.DB", "QTASTOP.DB", "QTASALT.DB",
                              "RAP_TAS.DB", "RAP_GRUP.db", "RAP_PAGE.db", "RAP_VAR.DB",
                              "RAP_BAND.db", "RAP_OBJ.DB", "RAP_VERS.DB"})
            out.push_back(count(folder, t));
        return out;
    }

    fs::path dir;
};
