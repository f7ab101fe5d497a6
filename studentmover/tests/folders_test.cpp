// Base folder rule, table paths and the source list's prefix filters.
#include "transfer/folders.h"

#include <gtest/gtest.h>

#include "db/error.h"
#include "fixture.h"

namespace {

using studentmover::Kind;

TEST(Folders, BaseFolderEndsOneCharacterAfterTheFirstKursOrKURS) {
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"D:\\X\\Kurs\\ABC\\Y", "D:\\X\\Kurs\\"},
        {"D:\\X\\KURS\\ABC\\Y", "D:\\X\\KURS\\"},
        {"D:\\Kurs\\KURS\\ABC\\Y", "D:\\Kurs\\"},  // the first one wins
        {"D:\\zerna.win\\Kurslar\\A\\2005",
         "D:\\zerna.win\\Kursl"},                        // the character after, whatever it is
        {"D:\\X\\kurs\\ABC\\Y", "D:\\X\\kurs\\ABC\\Y"},  // lower case does not match
        {"D:\\X\\KuRS\\ABC", "D:\\X\\KuRS\\ABC"},
        {"D:\\X\\Kurs", "D:\\X\\Kurs"},  // nothing after the word
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(studentmover::baseFolder(c.path), c.base) << c.path;
}

TEST(Folders, TablePathJoinsBaseSchoolYearAndFile) {
    EXPECT_EQ(studentmover::tablePath("D:\\zerna.win\\KURS\\", "MERKEZ", "2007", "\\kursiyer.db"),
              "D:\\zerna.win\\KURS\\MERKEZ\\2007\\kursiyer.db");
    // Lower-case base without a separator: the school's name follows it directly.
    EXPECT_EQ(studentmover::tablePath("D:\\x\\kurs\\A\\2005", "MERKEZ", "2007", "\\carialt.db"),
              "D:\\x\\kurs\\A\\2005MERKEZ\\2007\\carialt.db");
    EXPECT_EQ(studentmover::folderOf("D:\\K\\MERKEZ\\2007\\kursiyer.db"), "D:\\K\\MERKEZ\\2007");
}

TEST(Folders, SchoolOrYearLeadingOutOfTheBaseFolderIsRefused) {
    for (auto [school, year] :
         {std::pair("..\\..\\WINDOWS", "2007"), std::pair("A\\B", "2007"),
          std::pair("MERKEZ", "..\\x"), std::pair("C:", "2007"), std::pair("A/B", "2007")}) {
        try {
            studentmover::tablePath("D:\\K\\", school, year, "\\kursiyer.db");
            ADD_FAILURE() << school << " " << year;
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.kind(), db::DatabaseError::Kind::PathNotFound);
            EXPECT_EQ(std::string(e.what()).rfind("Path not found.", 0), 0u) << e.what();
        }
    }
}

// Typed text per box (0: DERSHANE_NO, 1: AD, 2: SOY) in order, and the trainees then listed.
TEST(Folders, FilterBoxesKeepTheTraineesWhoseFieldBeginsWithTheText) {
    const char* const fields[] = {"DERSHANE_NO", "AD", "SOY"};
    const struct {
        const char* name;
        bool beforeOpen;
        std::vector<std::pair<int, std::string>> typed;
        std::vector<std::string> listed;  // AD, in list order
    } cases[] = {
        {"no filter", false, {}, {"Ali", smtest::tr("Ayşe"), smtest::tr("Ömer")}},
        {"number prefix", false, {{0, "2007-00"}}, {"Ali", smtest::tr("Ayşe"), smtest::tr("Ömer")}},
        {"number prefix, one", false, {{0, "2007-002"}}, {smtest::tr("Ayşe")}},
        {"first-name prefix", false, {{1, "A"}}, {"Ali", smtest::tr("Ayşe")}},
        {"letter case counts", false, {{1, "a"}}, {}},
        {"Turkish letters", false, {{2, smtest::tr("Çe")}}, {smtest::tr("Ömer")}},
        {"surname then first name: first name alone", false, {{2, "Ka"}, {1, "Al"}}, {"Ali"}},
        {"emptying a box shows everyone",
         false,
         {{2, "Ka"}, {1, "Al"}, {1, ""}},
         {"Ali", smtest::tr("Ayşe"), smtest::tr("Ömer")}},
        {"typed before the tables open", true, {{2, "Ve"}}, {"Ali"}},
        {"nobody matches", false, {{2, "Zz"}}, {}},
        {"quotes and stars are plain text", false, {{2, "O'N*"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        coursedb::CourseFixture fx{smtest::moverPlan()};
        fx.install();
        smtest::Pairs p;
        db::Table& t = p.source(Kind::Trainee);
        auto type = [&] {
            for (const auto& [box, text] : c.typed)
                studentmover::applyPrefixFilter(t, fields[box], text);
        };
        if (c.beforeOpen) type();
        p.open(fx.tree().baseFolder, "MERKEZ", "2007", "KADIKOY", "2008", 1);
        if (!c.beforeOpen) type();
        EXPECT_EQ(t.recNo(), c.listed.empty() ? 0 : 1);  // stands on the first row
        std::vector<std::string> listed;
        for (t.first(); !t.eof(); t.next()) listed.push_back(t.fieldByName("AD").asString());
        EXPECT_EQ(listed, c.listed);
    }
}

}  // namespace
