#include <coursedb/folders.h>
#include <gtest/gtest.h>

#include "db/error.h"

using namespace coursedb;

TEST(YearCodes, GroupsOfFourInStoredOrderOrTheConversionError) {
    struct Case {
        std::string yil;
        char separator;
        std::vector<std::string> years;
        std::string error;  // empty: no error
    } cases[] = {
        {"", ',', {}, ""},
        {"2005", ',', {"2005"}, ""},
        {"200420052006", ',', {"2004", "2005", "2006"}, ""},
        {"0405", ',', {"0405"}, ""},
        {"2004200520", ',', {}, "'2,5' is not a valid integer value"},
        {"2004200520", '.', {}, "'2.5' is not a valid integer value"},
        {"200420052", ',', {}, "'2,25' is not a valid integer value"},
        {"20042005200", ',', {}, "'2,75' is not a valid integer value"},
        {"2", ',', {}, "'0,25' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yil + " / " + c.separator);
        os::Locale locale;
        locale.decimalSeparator = c.separator;
        if (c.error.empty()) {
            EXPECT_EQ(yearCodes(c.yil, locale), c.years);
        } else {
            try {
                yearCodes(c.yil, locale);
                ADD_FAILURE() << "no error";
            } catch (const os::ConvertError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        }
    }
}

TEST(SchoolYearFolder, BaseSchoolAndYear) {
    EXPECT_EQ(schoolYearFolder("D:\\zerna.win\\kurs\\", "MERKEZ", "2005"),
              "D:\\zerna.win\\kurs\\MERKEZ\\2005");
    EXPECT_EQ(schoolYearFolder("D:\\k\\", "\xdeUBE .1", "2005"),
              "D:\\k\\\xdeUBE .1\\2005");  // letters of cp1254, a dot, a blank
    EXPECT_EQ(tableInFolder("D:\\zerna.win\\kurs\\MERKEZ\\2005", "KURSIYER.DB"),
              "D:\\zerna.win\\kurs\\MERKEZ\\2005\\KURSIYER.DB");
    EXPECT_EQ(tableInFolder("D:\\k\\M\\2005", "\\kursiyer.db"), "D:\\k\\M\\2005\\kursiyer.db");
}

TEST(SchoolYearFolder, NamesThatLeaveTheBaseFolderAreNotFound) {
    struct Case {
        const char* school;
        const char* year;
    } cases[] = {
        {"..", "2005"}, {"MERKEZ", ".."},    {"A\\..", "2005"},  {"MER/KEZ", "2005"},
        {"C:", "2005"}, {"MERKEZ", "20\\5"}, {"MERKEZ", "2:05"}, {"..\\..\\x", "2005"},
    };
    for (const Case& c : cases) {
        try {
            schoolYearFolder("D:\\zerna.win\\kurs\\", c.school, c.year);
            ADD_FAILURE() << c.school << " " << c.year;
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.kind(), db::DatabaseError::Kind::PathNotFound) << c.school << " " << c.year;
            EXPECT_EQ(
                std::string(e.what()).rfind("Path not found.\r\nFile: D:\\zerna.win\\kurs\\", 0),
                0u)
                << e.what();
        }
    }
}
