// The exam-score answer read from page text in code page 1254, the exam date number, the exam
// type code, and the write into the exam record.
#include "score.h"

#include <gtest/gtest.h>

#include "coursedb/bind.h"
#include "coursedb/fixture.h"
#include "db/table.h"
#include "os/cp1254.h"

namespace {

using srcscorefetch::Score;

// One row of the readScore table: the page bytes, the expected kind, a value that is compared only
// for Read, and the line logLine must build from the result.
struct ScoreCase {
    const char* name;
    std::string page;  // code page 1254 bytes
    Score::Kind kind;
    int value;
    std::string logged;  // run log line for TC "12345678901"
};

// Puts `after` right behind the marker "-4>&nbsp;" inside a result cell; the Turkish caption is
// converted to code page 1254 so the page holds the same bytes as the page text the window reads.
std::string cell(const std::string& after) {
    return os::cp1254::fromUtf8("<TD class=baslik-3>Sınav Puanı</TD><TD class=deger-4>&nbsp;") +
           after + "</TD></TR>";
}

// The cases cover the pass mark edge (60 and 59), one to three digits, the first of two markers
// winning, a marker that matches only in lower case, what NotWholeNumber keeps for the log, and a
// non-digit byte ending the run so that 8 is read alone.
const ScoreCase kScores[] = {
    {"75 passes", cell("75"), Score::Read, 75, "12345678901-75"},
    {"60 passes", cell("60"), Score::Read, 60, "12345678901-60"},
    {"59 fails", cell("59"), Score::Read, 59, "12345678901-59"},
    {"100 is read whole", cell("100"), Score::Read, 100, "12345678901-100"},
    {"5 is read alone", cell("5"), Score::Read, 5, "12345678901-5"},
    {"0 is a score", cell("0"), Score::Read, 0, "12345678901-0"},
    {"first marker of two", cell("45") + cell("90"), Score::Read, 45, "12345678901-45"},
    {"no marker", os::cp1254::fromUtf8("<P>Kayıt bulunamadı.</P>"), Score::NoMarker, 0,
     "12345678901- 0"},
    {"marker in capitals elsewhere", "<TD class=DEGER-4>&NBSP;75", Score::NoMarker, 0,
     "12345678901- 0"},
    {"no digit after the marker", cell("ab"), Score::NotWholeNumber, 0, "12345678901-ab"},
    {"a blank before the digits", cell(" 75"), Score::NotWholeNumber, 0, "12345678901- 7"},
    {"four digits", cell("1000"), Score::NotWholeNumber, 0, "12345678901-10"},
    {"marker at the very end", "-4>&nbsp;", Score::NotWholeNumber, 0, "12345678901-"},
    {"Turkish letter after the digits", cell("8\xFD"), Score::Read, 8, "12345678901-8"},
};

TEST(ReadScore, TableOfPages) {
    for (const ScoreCase& c : kScores) {
        SCOPED_TRACE(c.name);
        const Score s = srcscorefetch::readScore(c.page);
        EXPECT_EQ(s.kind, c.kind);
        // The other kinds leave value at 0, so it is checked only where a score was read.
        if (c.kind == Score::Read) {
            EXPECT_EQ(s.value, c.value);
        }
        EXPECT_EQ(srcscorefetch::logLine("12345678901", s), c.logged);
    }
}

TEST(ReadScore, PassMarkIsSixty) {
    // resultOf gives 1 for passed and 2 for failed, and the boundary lies between 59 and 60.
    EXPECT_EQ(srcscorefetch::resultOf(100), 1);
    EXPECT_EQ(srcscorefetch::resultOf(60), 1);
    EXPECT_EQ(srcscorefetch::resultOf(59), 2);
    EXPECT_EQ(srcscorefetch::resultOf(0), 2);
}

TEST(ExamKeys, DateNumberAndTypeCode) {
    // The order is day, month, then the last two digits of the year, so the year 2000 gives "00"
    // rather than an empty part.
    EXPECT_EQ(srcscorefetch::examDateNumber(2010, 1, 5), "050110");
    EXPECT_EQ(srcscorefetch::examDateNumber(2009, 3, 15), "150309");
    EXPECT_EQ(srcscorefetch::examDateNumber(2000, 12, 31), "311200");
    EXPECT_EQ(srcscorefetch::examTypeCode("SRC1-SRC Yolcu"), "SRC1");
    // Only the first hyphen counts, so "E-1-Teorik" gives "E"; a leading hyphen or an empty text
    // gives an empty code.
    EXPECT_EQ(srcscorefetch::examTypeCode("E-1-Teorik"), "E");
    EXPECT_EQ(srcscorefetch::examTypeCode("-Bo\xFE"), "");
    EXPECT_EQ(srcscorefetch::examTypeCode(""), "");
}

class WriteScore : public ::testing::Test {
protected:
    // Three exam records, each starting at PUAN 33 and DURUM 2, so a record that was not touched
    // reads back as (33, 2).
    static coursedb::CoursePlan plan() {
        coursedb::CoursePlan p;
        for (int i = 0; i < 3; ++i)
            p.rows.push_back(
                {"MERKEZ",
                 "2008",
                 coursedb::TableId::Mebsinav,
                 {{"ULASKURSIYER", i + 1}, {"SINAVKODU", "SRC1"}, {"PUAN", 33}, {"DURUM", 2}}});
        return p;
    }
    void SetUp() override {
        fx.install();
        table.setDatabaseName("ZRNKURS001");
        table.setTableName("MEBSINAV.DB");
        coursedb::declareFields(table, coursedb::fullLayout(coursedb::TableId::Mebsinav));
        table.open();
    }
    // Reads the record through a second, freshly opened table, so the check sees what was posted
    // and not the filtered cursor that writeScore used.
    std::pair<int, int> stored(int key) {
        db::Table t;
        t.setDatabaseName("ZRNKURS001");
        t.setTableName("MEBSINAV.DB");
        coursedb::declareFields(t, coursedb::fullLayout(coursedb::TableId::Mebsinav));
        t.open();
        EXPECT_TRUE(t.locate("ULAS", std::int64_t{key}));
        return {int(t.fieldByName("PUAN").asInteger()), int(t.fieldByName("DURUM").asInteger())};
    }
    int rows() {
        // writeScore leaves the table filtered to a single key; dropping the filter lets
        // recordCount see every row.
        table.setFiltered(false);
        return table.recordCount();
    }
    coursedb::CourseFixture fx{plan()};
    db::Table table;
};

TEST_F(WriteScore, ScoreAndResultGoToTheRecordOfTheKey) {
    using srcscorefetch::WriteResult;
    EXPECT_EQ(srcscorefetch::writeScore(table, 2, srcscorefetch::readScore(cell("100"))),
              WriteResult::Written);
    // A page without the marker is still written: 0 and failed.
    EXPECT_EQ(srcscorefetch::writeScore(table, 3, srcscorefetch::readScore("<P>yok</P>")),
              WriteResult::Written);
    EXPECT_EQ(stored(1), std::make_pair(33, 2));
    EXPECT_EQ(stored(2), std::make_pair(100, 1));
    EXPECT_EQ(stored(3), std::make_pair(0, 2));
}

TEST_F(WriteScore, MissingRecordIsNeverInserted) {
    // Key 9 has no record, so the result says so and the row count stays at 3.
    EXPECT_EQ(srcscorefetch::writeScore(table, 9, srcscorefetch::readScore(cell("75"))),
              srcscorefetch::WriteResult::RecordMissing);
    EXPECT_EQ(rows(), 3);
}

}  // namespace
