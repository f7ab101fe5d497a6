// The rebuild on fixture databases, through the window's own tables and links, without a window.
#include <gtest/gtest.h>

#include <filesystem>

#include "coursedb/schema.h"
#include "datasets.h"
#include "db/error.h"
#include "fixtures.h"
#include "os/locale.h"

using tltest::Row;
using tltest::Trainee;
using traineelist::yearFolder;
using traineelist::yearList;

namespace {

using Years = std::vector<std::string>;

TEST(YearList, RunsFromTheLastGroupToTheFirst) {
    struct Case {
        std::string yil;
        Years years;
    };
    const Case cases[] = {
        {"", {}},
        {"2005", {"2005"}},
        {"20042005", {"2005", "2004"}},
        {"200420052006", {"2006", "2005", "2004"}},
        {"A1B2C3D4", {"C3D4", "A1B2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(yearList(c.yil), c.years) << c.yil;
}

TEST(YearList, LengthNotMultipleOfFourFailsTheCountConversion) {
    struct Case {
        std::string yil;
        char decimal;
        std::string text;
    };
    const Case cases[] = {
        {"2004200520", ',', "'2,5' is not a valid integer value"},
        {"2004200520", '.', "'2.5' is not a valid integer value"},
        {"200", ',', "'0,75' is not a valid integer value"},
        {"20042", ',', "'1,25' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        os::Locale locale;
        locale.decimalSeparator = c.decimal;
        try {
            yearList(c.yil, locale);
            ADD_FAILURE() << c.yil << " gave a list";
        } catch (const os::ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(YearFolder, BuiltFromTheDriveOfTheRoot) {
    EXPECT_EQ(yearFolder('D', "MERKEZ", "2005"), "D:\\zerna.win\\kurs\\MERKEZ\\2005");
    EXPECT_EQ(yearFolder('C', "KADIKOY", "2004"), "C:\\zerna.win\\kurs\\KADIKOY\\2004");
}

TEST(YearFolder, NameLeadingOutOfTheBaseFolderIsRefusedAsPathNotFound) {
    struct Case {
        std::string school, year;
    };
    const Case cases[] = {{"..", "2005"},     {"A\\B", "2005"}, {"A/B", "2005"},
                          {"C:", "2005"},     {"MERKEZ", ".."}, {"MERKEZ", "2\\5"},
                          {"MERKEZ", "D:05"}, {"..\\..", "etc"}};
    for (const Case& c : cases) {
        try {
            yearFolder('D', c.school, c.year);
            ADD_FAILURE() << c.school << " " << c.year << " was accepted";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.kind(), db::DatabaseError::Kind::PathNotFound) << c.school << " " << c.year;
            EXPECT_EQ(std::string(e.what()).rfind("Path not found.", 0), 0u);
        }
    }
}

// A course database with the window's tables open on it.
struct Course {
    explicit Course(const coursedb::CoursePlan& plan) : fixture(plan) {
        fixture.install();
        data.open();
    }
    void rebuild(const Years& years, const std::string& school = "MERKEZ") {
        auto t = data.working();
        traineelist::rebuild(t, years, 'D', school, progress);
    }
    coursedb::CourseFixture fixture;
    traineelist::Datasets data;
    tltest::Recorder progress;
};

const std::vector<std::string> kThreeMessages = {"İşlem-1 Tamam", "İşlem-2 Tamam",
                                                 "Güncelleme Tamamlandı"};

TEST(Rebuild, KeepsOneTraineePerSurnameAndName) {
    struct Case {
        const char* name;
        std::string yil;
        std::vector<Trainee> trainees;
        std::vector<Row> kept;  // key order
        std::map<std::string, std::string>
            programmes;  // KODU -> kept trainee, "-" for a removed one
    };
    const Case cases[] = {
        {"two years, the last group first",
         "20042005",
         {{"2004", "KAYA", "ALI", "04-1"}, {"2005", "DEMIR", "AYSE", "05-1"}},
         {{"05-1", 1}, {"04-1", 2}},
         {{"04-1/a", "04-1"}, {"05-1/a", "05-1"}}},
        {"duplicate within one year: the first copied stays",
         "2005",
         {{"2005", "KAYA", "ALI", "05-1", 2},
          {"2005", "DEMIR", "AYSE", "05-2"},
          {"2005", "KAYA", "ALI", "05-3"}},
         {{"05-1", 1}, {"05-2", 1}},
         {{"05-1/a", "05-1"}, {"05-1/b", "05-1"}, {"05-2/a", "05-2"}, {"05-3/a", "-"}}},
        {"duplicate across years: the most recent year stays",
         "200320042005",
         {{"2003", "KAYA", "ALI", "03-1"},
          {"2004", "KAYA", "ALI", "04-1"},
          {"2004", "OZ", "CAN", "04-2"},
          {"2005", "KAYA", "ALI", "05-1"},
          {"2003", "OZ", "CAN", "03-2"}},
         {{"05-1", 1}, {"04-2", 2}},
         {{"03-1/a", "-"},
          {"03-2/a", "-"},
          {"04-1/a", "-"},
          {"04-2/a", "04-2"},
          {"05-1/a", "05-1"}}},
        {"names that differ only in the first name are both kept",
         "20042005",
         {{"2005", "KAYA", "ALI", "05-1"},
          {"2004", "KAYA", "ALIM", "04-1"},
          {"2004", "KAYA", "AL", "04-2"}},
         {{"05-1", 1}, {"04-1", 2}, {"04-2", 2}},
         {{"05-1/a", "05-1"}, {"04-1/a", "04-1"}, {"04-2/a", "04-2"}}},
        {"same first name, other surname",
         "2005",
         {{"2005", "KAYA", "ALI", "05-1"}, {"2005", "KAYAN", "ALI", "05-2"}},
         {{"05-1", 1}, {"05-2", 1}},
         {{"05-1/a", "05-1"}, {"05-2/a", "05-2"}}},
        {"letter case counts, byte for byte (cp1254)",
         "2005",
         {{"2005",
           "\xDE"
           "AH\xDDN",
           "ALI", "05-1"},  // ŞAHİN
          {"2005",
           "\xFE"
           "ah\xFDn",
           "ALI", "05-2"},  // şahın
          {"2005",
           "\xDE"
           "AH\xDDN",
           "Ali", "05-3"},
          {"2005",
           "\xDE"
           "AH\xDDN",
           "ALI", "05-4"}},
         {{"05-1", 1}, {"05-2", 1}, {"05-3", 1}},
         {{"05-1/a", "05-1"}, {"05-2/a", "05-2"}, {"05-3/a", "05-3"}, {"05-4/a", "-"}}},
        {"trainees without a name form one group",
         "2005",
         {{"2005", "", "", "05-1"}, {"2005", "", "", "05-2"}, {"2005", "", "ALI", "05-3"}},
         {{"05-1", 1}, {"05-3", 1}},
         {{"05-1/a", "05-1"}, {"05-2/a", "-"}, {"05-3/a", "05-3"}}},
        {"trainee without programme rows",
         "2005",
         {{"2005", "KAYA", "ALI", "05-1", 0}, {"2005", "OZ", "CAN", "05-2", 3}},
         {{"05-1", 1}, {"05-2", 1}},
         {{"05-2/a", "05-2"}, {"05-2/b", "05-2"}, {"05-2/c", "05-2"}}},
        {"empty YIL copies nothing", "", {{"2005", "KAYA", "ALI", "05-1"}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = tltest::plan(c.yil, c.trainees);
        // Rows left by an earlier run go first.
        s.rows.push_back({"MERKEZ",
                          "2005",
                          coursedb::TableId::TmpKursiyer,
                          {{"SOY", "ESKI"}, {"DERSHANE_NO", "old"}}});
        s.rows.push_back({"MERKEZ",
                          "2005",
                          coursedb::TableId::TmpKursiyerPrg,
                          {{"ULASKURSIYER", std::int64_t(1)}, {"KODU", "old"}}});
        Course run(s);
        run.rebuild(yearList(c.yil));
        const auto w = tltest::readWorking();
        EXPECT_EQ(w.trainees, c.kept);
        EXPECT_EQ(w.programmes, c.programmes);
        EXPECT_EQ(run.progress.messages, kThreeMessages);
    }
}

TEST(Rebuild, ProgrammeRowsPointAtTheirNewTraineeRows) {
    // Keys of the year tables collide across years and differ from the new ones.
    Course run(tltest::plan("20042005", {{"2004", "A", "A", "04-1", 2},
                                         {"2004", "B", "B", "04-2", 1},
                                         {"2004", "C", "C", "04-3", 3},
                                         {"2005", "D", "D", "05-1", 1},
                                         {"2005", "E", "E", "05-2", 2}}));
    auto t = run.data.working();
    traineelist::emptyWorkingTables(t, run.progress);
    traineelist::copyYears(t, {"2005", "2004"}, 'D', "MERKEZ", run.progress);
    const auto w = tltest::readWorking();
    const std::map<std::string, std::string> expected = {
        {"04-1/a", "04-1"}, {"04-1/b", "04-1"}, {"04-2/a", "04-2"},
        {"04-3/a", "04-3"}, {"04-3/b", "04-3"}, {"04-3/c", "04-3"},
        {"05-1/a", "05-1"}, {"05-2/a", "05-2"}, {"05-2/b", "05-2"}};
    EXPECT_EQ(w.programmes, expected);
    EXPECT_EQ(w.trainees,
              (std::vector<Row>{{"05-1", 1}, {"05-2", 1}, {"04-1", 2}, {"04-2", 2}, {"04-3", 2}}));
    // The bar: both tables' rows to empty (none), then each year's trainees, one step each.
    EXPECT_EQ(run.progress.maxima, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(run.progress.steps, 5);
}

TEST(Rebuild, CopiesEveryFieldButTheKeyWhole) {
    const std::string group(100, 'G');
    const std::string memo = "uzun not\r\n" + std::string(300, 'x') + "\xF0\xFD";  // ğı
    const std::string blob("\x00\x01\xFF\xD8jpeg", 8);
    auto s = tltest::plan("2005", {});
    s.rows.push_back({"MERKEZ",
                      "2005",
                      coursedb::TableId::Kursiyer,
                      {{"SOY",
                        "\xDE"
                        "AH\xDDN"},
                       {"AD",
                        "\xC7"
                        "A\xD0"
                        "RI"},
                       {"GRUBU", group},
                       {"NOTLAR_OZEL", memo},
                       {"RESIM", blob},
                       {"TOPLAMBORC", 1234.5},
                       {"YDIL", true},
                       {"KAYIT_TARIHI", paradox::Date{732000}},
                       {"ULASREFERANS", std::int64_t(99)},
                       {"DEVRE", std::int64_t(9)},
                       {"KANGRUBU", std::int64_t(-3)}}});
    s.rows.push_back({"MERKEZ",
                      "2005",
                      coursedb::TableId::KursiyerPrg,
                      {{"ULASKURSIYER", std::int64_t(1)},
                       {"KODU", "B-TEO"},
                       {"GRUBU", group},
                       {"TARIH", paradox::Date{732001}},
                       {"DURUM", "01"},
                       {"PUAN", std::int64_t(85)}}});
    Course run(s);
    run.rebuild({"2005"});

    db::Table source("source"), copy("copy");
    source.setDatabaseName("ZRNKURS001");
    source.setTableName("KURSIYER.DB");
    copy.setDatabaseName("ZRNKURS001");
    copy.setTableName("TMP_KURSIYER.DB");
    source.open();
    copy.open();
    ASSERT_EQ(copy.recordCount(), 1);
    ASSERT_EQ(copy.fieldCount(), 118);
    for (int i = 1; i < copy.fieldCount(); ++i) {
        const std::string& name = copy.field(i).fieldName();
        if (name == "DEVRE") continue;
        EXPECT_EQ(copy.field(i).value(), source.fieldByName(name).value()) << name;
    }
    EXPECT_EQ(copy.fieldByName("DEVRE").asInteger(), 1);
    EXPECT_EQ(copy.fieldByName("GRUBU").asString(), group);
    EXPECT_EQ(copy.fieldByName("NOTLAR_OZEL").asString(), memo);
    EXPECT_EQ(copy.fieldByName("RESIM").asString(), blob);

    db::Table prg("prg");
    prg.setDatabaseName("ZRNKURS001");
    prg.setTableName("Tmp_KURSIYERPRG.DB");
    prg.open();
    ASSERT_EQ(prg.recordCount(), 1);
    EXPECT_EQ(prg.fieldByName("GRUBU").asString(), group);
    EXPECT_EQ(prg.fieldByName("DURUM").asString(), "01");
    EXPECT_EQ(prg.fieldByName("PUAN").asInteger(), 85);
    EXPECT_EQ(prg.fieldByName("ULASKURSIYER").asInteger(), copy.fieldByName("ULAS").asInteger());
}

TEST(Rebuild, YearFolderWithoutKursiyerStopsTheRunThere) {
    auto s = tltest::plan("200420052006", {{"2006", "KAYA", "ALI", "06-1"},
                                           {"2006", "KAYA", "ALI", "06-2"},
                                           {"2005", "OZ", "CAN", "05-1"},
                                           {"2004", "AK", "SU", "04-1"}});
    Course run(s);
    std::filesystem::remove(coursedb::tableFile(run.fixture.tree().schoolYear("MERKEZ", "2005"),
                                                coursedb::TableId::Kursiyer));
    try {
        run.rebuild(yearList("200420052006"));
        FAIL() << "the run went through";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.kind(), db::DatabaseError::Kind::TableNotFound);
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Table does not exist.\r\nFile: "
                      "D:\\zerna.win\\kurs\\MERKEZ\\2005\\KURSIYER.DB, host folder ",
                      0),
                  0u)
            << e.what();
    }
    // 2006 was copied, nothing after it, and the duplicates stay: the last phase did not run.
    const auto w = tltest::readWorking();
    EXPECT_EQ(w.trainees, (std::vector<Row>{{"06-1", 1}, {"06-2", 1}}));
    EXPECT_EQ(run.progress.messages, std::vector<std::string>{"İşlem-1 Tamam"});
    // The tables are left as the window holds them: a run over the years there goes through.
    run.rebuild({"2006"});
    EXPECT_EQ(tltest::readWorking().trainees, (std::vector<Row>{{"06-1", 1}}));
}

TEST(Rebuild, MissingYearFolderIsTheEnginesError) {
    Course run(tltest::plan("2005", {{"2005", "KAYA", "ALI", "05-1"}}));
    try {
        run.rebuild({"2005", "1999"});
        FAIL() << "the run went through";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.kind(), db::DatabaseError::Kind::PathNotFound);
    }
    EXPECT_EQ(tltest::readWorking().trainees, (std::vector<Row>{{"05-1", 1}}));
}

TEST(Rebuild, SchoolNameLeadingOutIsRefusedBeforeAnythingIsCopied) {
    Course run(tltest::plan("2005", {{"2005", "KAYA", "ALI", "05-1"}}));
    EXPECT_THROW(run.rebuild({"2005"}, "..\\MERKEZ"), db::DatabaseError);
    EXPECT_TRUE(tltest::readWorking().trainees.empty());
}

TEST(Rebuild, TwoRunsInARowGiveTheSameRowsWithNewKeys) {
    Course run(tltest::plan("20042005", {{"2004", "KAYA", "ALI", "04-1", 2},
                                         {"2004", "OZ", "CAN", "04-2"},
                                         {"2005", "KAYA", "ALI", "05-1"},
                                         {"2005", "AK", "SU", "05-2", 2}}));
    run.rebuild({"2005", "2004"});
    const auto first = tltest::readWorking();
    run.rebuild({"2005", "2004"});
    const auto second = tltest::readWorking();
    EXPECT_EQ(second.trainees, first.trainees);
    EXPECT_EQ(second.programmes, first.programmes);
    EXPECT_EQ(first.trainees, (std::vector<Row>{{"05-1", 1}, {"05-2", 1}, {"04-2", 2}}));
    ASSERT_EQ(second.keys.size(), first.keys.size());
    EXPECT_GT(second.keys.front(), first.keys.back());
    // The second run starts by emptying the 3 trainees and 6 programme rows of the first.
    EXPECT_EQ(run.progress.maxima, (std::vector<int>{0, 2, 2, 4, 9, 2, 2, 4}));
    EXPECT_EQ(run.progress.messages.size(), 6u);
}

TEST(Datasets, ActiveSchoolRowGivesTheYearsAndTheRootGivesTheDrive) {
    struct Case {
        const char* name;
        std::string active;
        std::string yil;
    };
    const Case cases[] = {
        {"active school found", "KADIKOY", "20072008"},
        {"no school row for the active code", "YOK", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coursedb::CoursePlan s;
        s.schools = {{"MERKEZ", "2005"}, {"KADIKOY", "20072008"}};
        s.activeSchool = c.active;
        s.currentYear = "2005";
        coursedb::CourseFixture fixture(s);
        fixture.install();
        traineelist::Datasets data;
        data.open();
        EXPECT_EQ(data.Table2.fieldByName("DEGER1").asString(), c.active);
        EXPECT_EQ(data.Table1.fieldByName("YIL").asString(), c.yil);
        EXPECT_EQ(data.Table1.directory().front(), 'D');
    }
}

}  // namespace
