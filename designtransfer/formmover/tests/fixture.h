#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "db/db.h"
#include "formside.h"
#include "tools/demo_tables.h"

namespace fs = std::filesystem;

// Drive C: is a temp folder; C:\yeni holds form BORDRO with a variant of three field rows and
// two formula rows, C:\param holds form HEDEF and no variant.
class FormFolders : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("formmover_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "yeni");
        fs::create_directories(dir / "param");
        fs::create_directories(dir / "bos");
        db::Config c(dir / "coursetools.ini");
        c.setDrive('C', dir);
        db::Session::instance().setConfig(c);
        formdemo::createTables(yeni);
        formdemo::createTables(param);
        sourceForm = formdemo::addForm(yeni, "BORDRO", "RAPOR");
        sourceVariant = formdemo::addVariant(yeni, sourceForm, "Bordro A4", 3, 2);
        targetForm = formdemo::addForm(param, "HEDEF", "FORM");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Rows of a table of a folder as "FIELD=value" texts of the named fields, in key order.
    std::vector<std::string> rows(const std::string& folder, const char* table,
                                  std::vector<const char*> fields) {
        db::Table t;
        t.setDatabaseName(folder);
        t.setTableName(table);
        t.open();
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) {
            std::string row;
            for (const char* f : fields)
                row += std::string(row.empty() ? "" : " ") + f + "=" +
                       (t.fieldByName(f).isNull() ? "-" : t.fieldByName(f).asString());
            out.push_back(row);
        }
        return out;
    }

    fs::path dir;
    const std::string yeni = "C:\\yeni", param = "C:\\param";
    std::int64_t sourceForm = 0, sourceVariant = 0, targetForm = 0;
};
