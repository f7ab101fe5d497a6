// The two reads of the application-query answer, over page text in code page 1254 as the
// browser writes it, and the write into the trainee record.
#include "status.h"

#include <gtest/gtest.h>

#include "coursedb/bind.h"
#include "coursedb/fixture.h"
#include "db/table.h"
#include "os/cp1254.h"

namespace {

using srcstatus::StatusAnswer;
using Notes = std::array<const char*, 4>;  // nullptr: the field is left alone

// Test pages are written in UTF-8 and turned into code page 1254 before reading, since the reads
// search 1254 bytes; expected notes go through the same conversion so Turkish letters compare byte
// for byte.
std::string cp(const std::string& utf8) { return os::cp1254::fromUtf8(utf8); }

// The four SRC lines exactly as readStatus looks for them. Each is longer than 30 characters, so
// only its first 30 are stored: kSrc[0] has 36, and its note is "SRC1 ULUSLARARASI YOLCU TASIMA".
const std::string kSrc[] = {
    "SRC1 ULUSLARARASI YOLCU TASIMACILIGI", "SRC2 YURTICI YOLCU TASIMACILIGI",
    "SRC3 ULUSLARARASI ESYA-KARGO TASIMACILIGI", "SRC4 YURTICI ESYA-KARGO TASIMACILIGI"};

// Wraps a phrase in a table row. The reads match phrases anywhere, so the tags only surround them
// the way a page would.
std::string row(const std::string& text) { return "<TR><TD>" + text + "</TD></TR>"; }

// One page and the answer expected from it, shared by the tables for both reads.
struct Case {
    const char* name;
    std::string page;  // UTF-8, searched as code page 1254
    bool understood;
    // Also used for OZEL1: the answer must leave it unset, so the stored value stays as it was.
    const char* ozel1;  // nullptr: unchanged
    Notes notes;
};

// Checks presence first and values only when both sides hold one, so an unexpected or missing
// value is one failure and never a dereference of an empty optional.
void check(const Case& c, const StatusAnswer& a) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(a.understood, c.understood);
    EXPECT_EQ(a.ozel1.has_value(), c.ozel1 != nullptr);
    if (a.ozel1 && c.ozel1) {
        EXPECT_EQ(*a.ozel1, c.ozel1);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.notlar[i].has_value(), c.notes[i] != nullptr) << "NOTLAR" << i + 1;
        if (a.notlar[i] && c.notes[i]) {
            // The answer holds 1254 bytes, so the expected UTF-8 note is converted before
            // comparing.
            EXPECT_EQ(*a.notlar[i], cp(c.notes[i])) << "NOTLAR" << i + 1;
        }
    }
}

// Each row covers one rule of readStatus: the not-examined phrase decides alone, SRC lines fill
// only their own NOTLAR slot, posted overrides printing whatever their order, and card phrases
// count only once an SRC line was found.
TEST(ReadStatus, TableOfAnswers) {
    // The match needs "red>" in lower case; the "capital R" row shows that the same sentence after
    // "Red>" is not understood.
    const std::string notExamined =
        "<P><FONT color=red>Yapmış olduğunuz başvuru incelenmemiştir.</FONT></P>";
    // n1..n4 are the first 30 characters of each SRC line, the width readStatus stores.
    const char* n1 = "SRC1 ULUSLARARASI YOLCU TASIMA";
    const char* n2 = "SRC2 YURTICI YOLCU TASIMACILIG";
    const char* n3 = "SRC3 ULUSLARARASI ESYA-KARGO T";
    const char* n4 = "SRC4 YURTICI ESYA-KARGO TASIMA";
    // "posted in other letters" stays without OZEL1 because the search is case sensitive and only
    // "Postalanmıştır" is matched.
    const Case cases[] = {
        {"not examined",
         notExamined,
         true,
         "001",
         {"Başvuru incelenmemiştir.", nullptr, nullptr, nullptr}},
        {"not examined, capital R",
         "<FONT color=Red>Yapmış olduğunuz başvuru incelenmemiştir.</FONT>",
         false,
         nullptr,
         {}},
        {"not examined decides alone",
         notExamined + row(kSrc[0]) + row("KARTINIZ BASIMDADIR"),
         true,
         "001",
         {"Başvuru incelenmemiştir.", nullptr, nullptr, nullptr}},
        {"SRC1 and SRC3, printing",
         row(kSrc[0]) + row(kSrc[2]) + row("KARTINIZ BASIMDADIR"),
         true,
         "003",
         {n1, nullptr, n3, nullptr}},
        {"posted wins over printing",
         row(kSrc[1]) + row("KARTINIZ BASIMDADIR") + row("Kartınız Postalanmıştır"),
         true,
         "004",
         {nullptr, n2, nullptr, nullptr}},
        {"posted alone",
         row(kSrc[3]) + row("Postalanmıştır"),
         true,
         "004",
         {nullptr, nullptr, nullptr, n4}},
        {"SRC2 only", row(kSrc[1]), true, nullptr, {nullptr, n2, nullptr, nullptr}},
        {"all four",
         row(kSrc[0]) + row(kSrc[1]) + row(kSrc[2]) + row(kSrc[3]),
         true,
         nullptr,
         {n1, n2, n3, n4}},
        {"card phrase without an SRC line",
         row("KARTINIZ BASIMDADIR") + row("Postalanmıştır"),
         false,
         nullptr,
         {}},
        {"posted in other letters",
         row(kSrc[0]) + row("POSTALANMIŞTIR"),
         true,
         nullptr,
         {n1, nullptr, nullptr, nullptr}},
        {"no phrase", "<P>Kayıt bulunamadı.</P>", false, nullptr, {}},
    };
    // Pages are converted to 1254 before reading, as the browser hands them over.
    for (const Case& c : cases) check(c, srcstatus::readStatus(cp(c.page)));
}

// The label as the browser writes it, the status text, and what follows it.
std::string label(const std::string& status, const std::string& after = "</SPAN>&nbsp;</TD></TR>") {
    // Builds the page around the label marker. The marker ends inside "FONT-WEIGHT: bol", and the
    // 44 characters from "d; WIDTH" to the closing quote and ">" end exactly where the status text
    // begins. The default tail puts "</SPAN>", the 7 characters readBasicStatus skips, before
    // "&nbsp;</TD></TR>".
    return "<TABLE class=sonuc><TBODY><TR><TD><SPAN id=ctl00_ContentPlaceHolder1_Label6 "
           "style=\"DISPLAY: "
           "inline-block; FONT-WEIGHT: bold; WIDTH: 674px; COLOR: blue; HEIGHT: "
           "16px\"></SPAN><BR><BR><SPAN "
           "id=ctl00_ContentPlaceHolder1_Label10 style=\"DISPLAY: inline-block; FONT-WEIGHT: bold; "
           "WIDTH: 674px; "
           "COLOR: blue; HEIGHT: 16px\">" +
           status + after + "</TBODY></TABLE>";
}

// Cycles A to Z so that the cuts at 30 and 60 characters can be seen in the expected notes.
std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('A' + i % 26);
    return s;
}

// The end marker has to lie whole within the 100 characters read from the start of the status. It
// begins at the status length plus 7 and is 16 long, so 77 + 7 + 16 = 100 just fits, while 78 ends
// at 101 and is not understood.
TEST(ReadBasicStatus, TableOfLabels) {
    const std::string s75 = letters(75), s77 = letters(77), s78 = letters(78);
    // Every Turkish letter is one byte in 1254, so 63 characters become 63 bytes. The assert
    // guards that count, which the 30-character cuts below rely on.
    const std::string turkish =
        "Kartınız Postalanmıştır. Başvurunuz onaylanmıştır; şoför ÇĞİÖŞÜ";  // 63 letters
    ASSERT_EQ(cp(turkish).size(), 63u);
    // The first and second 30 characters go to NOTLAR1 and NOTLAR2; of 75 letters, the last 15 are
    // not stored.
    const std::string a75 = s75.substr(0, 30), b75 = s75.substr(30, 30);
    const std::string a77 = s77.substr(0, 30), b77 = s77.substr(30, 30);
    // A short status still sets NOTLAR2, to an empty string. Card phrases are searched only in the
    // status text, so one in a later row sets nothing. An empty label is understood with two empty
    // notes, and a marker in small letters is not found.
    const Case cases[] = {
        {"75 characters", label(s75), true, nullptr, {a75.c_str(), b75.c_str(), nullptr, nullptr}},
        {"77 characters, the longest that fits",
         label(s77),
         true,
         nullptr,
         {a77.c_str(), b77.c_str(), nullptr, nullptr}},
        {"78 characters: not understood", label(s78), false, nullptr, {}},
        {"short text",
         label("KARTINIZ BASIMDADIR"),
         true,
         "003",
         {"KARTINIZ BASIMDADIR", "", nullptr, nullptr}},
        {"Turkish letters, posted",
         label(turkish),
         true,
         "004",
         {"Kartınız Postalanmıştır. Başvu", "runuz onaylanmıştır; şoför ÇĞİ", nullptr, nullptr}},
        {"card phrase outside the text",
         label("Basimda") + row("KARTINIZ BASIMDADIR"),
         true,
         nullptr,
         {"Basimda", "", nullptr, nullptr}},
        {"empty label", label(""), true, nullptr, {"", "", nullptr, nullptr}},
        {"no end marker", label("KARTINIZ BASIMDADIR", "</SPAN></TD></TR>"), false, nullptr, {}},
        {"no label", row(kSrc[0]), false, nullptr, {}},
        {"label in small letters",
         "<span id=ctl00_ContentPlaceHolder1_Label6>" + row("x"),
         false,
         nullptr,
         {}},
    };
    // Same check and conversion as the first table.
    for (const Case& c : cases) check(c, srcstatus::readBasicStatus(cp(c.page)));
}

// Two trainee records with old values that only their ULAS key tells apart, so a write to the
// wrong record shows.
class WriteStatus : public ::testing::Test {
protected:
    static coursedb::CoursePlan plan() {
        coursedb::CoursePlan p;
        for (int i = 0; i < 2; ++i)
            p.rows.push_back({"MERKEZ",
                              "2008",
                              coursedb::TableId::Kursiyer,
                              {{"AD", "A"},
                               {"OZEL1", "X"},
                               {"NOTLAR1", "ESKI1"},
                               {"NOTLAR2", "ESKI2"},
                               {"NOTLAR3", "ESKI3"},
                               {"NOTLAR4", "ESKI4"}}});
        return p;
    }
    void SetUp() override { fx.install(); }
    // Without withNotes34 only NOTLAR1 and NOTLAR2 are declared, as in the earlier build's table,
    // so writeStatus finds no NOTLAR3 or NOTLAR4 field to set.
    void open(db::Table& t, bool withNotes34) {
        t.setDatabaseName("ZRNKURS001");
        t.setTableName("KURSIYER.DB");
        if (withNotes34)
            coursedb::declareFields(
                t, coursedb::declare(
                       coursedb::TableId::Kursiyer,
                       {{"ULAS"}, {"NOTLAR1"}, {"OZEL1"}, {"NOTLAR2"}, {"NOTLAR3"}, {"NOTLAR4"}}));
        else
            coursedb::declareFields(
                t, coursedb::declare(coursedb::TableId::Kursiyer,
                                     {{"ULAS"}, {"NOTLAR1"}, {"OZEL1"}, {"NOTLAR2"}}));
        t.open();
    }
    // Reads through a fresh table with every field declared, so it shows what was posted and not
    // what remains in the writer's buffer.
    std::vector<std::string> stored(int key) {
        db::Table t;
        open(t, true);
        EXPECT_TRUE(t.locate("ULAS", std::int64_t{key}));
        std::vector<std::string> out;
        for (const char* f : {"OZEL1", "NOTLAR1", "NOTLAR2", "NOTLAR3", "NOTLAR4"})
            out.push_back(t.fieldByName(f).asString());
        return out;
    }
    coursedb::CourseFixture fx{plan()};
};

// Writing key 2 must leave record 1 as it was. Only the SRC3 slot and OZEL1 change, and the unset
// notes keep their ESKI values.
TEST_F(WriteStatus, ChangedFieldsGoToTheRecordOfTheKey) {
    db::Table t;
    open(t, true);
    StatusAnswer a = srcstatus::readStatus(cp(row(kSrc[2]) + row("KARTINIZ BASIMDADIR")));
    EXPECT_EQ(srcstatus::writeStatus(t, 2, a), srcstatus::WriteResult::Written);
    EXPECT_EQ(stored(1), (std::vector<std::string>{"X", "ESKI1", "ESKI2", "ESKI3", "ESKI4"}));
    EXPECT_EQ(stored(2), (std::vector<std::string>{"003", "ESKI1", "ESKI2",
                                                   "SRC3 ULUSLARARASI ESYA-KARGO T", "ESKI4"}));
    // noTcNumber sets OZEL1 to "000" and NOTLAR1 to "TC NO YOK" and leaves the other notes.
    EXPECT_EQ(srcstatus::writeStatus(t, 1, srcstatus::noTcNumber()),
              srcstatus::WriteResult::Written);
    EXPECT_EQ(stored(1), (std::vector<std::string>{"000", "TC NO YOK", "ESKI2", "ESKI3", "ESKI4"}));
}

// The answer holds SRC4 in NOTLAR4, but this table does not declare that field, so only NOTLAR1
// changes and the write still reports Written.
TEST_F(WriteStatus, TheEarlierBuildsTableHasNoThirdAndFourthNotes) {
    db::Table t;
    open(t, false);
    StatusAnswer a = srcstatus::readStatus(cp(row(kSrc[3]) + row(kSrc[0])));
    EXPECT_EQ(srcstatus::writeStatus(t, 1, a), srcstatus::WriteResult::Written);
    EXPECT_EQ(stored(1), (std::vector<std::string>{"X", "SRC1 ULUSLARARASI YOLCU TASIMA", "ESKI2",
                                                   "ESKI3", "ESKI4"}));
}

// One answer page through both builds, into the record each build's table declares.
TEST_F(WriteStatus, BothBuildsStoreTheSameForTheAnswersTheyShare) {
    using Fields = std::vector<std::string>;  // OZEL1, NOTLAR1 .. NOTLAR4 as stored
    const std::string notExamined =
        "<P><FONT color=red>Yapmış olduğunuz başvuru incelenmemiştir.</FONT></P>";
    // The fixture's values, used to reset record 1 before each read and as the result whenever a
    // build does not understand a page.
    const Fields unchanged = {"X", "ESKI1", "ESKI2", "ESKI3", "ESKI4"};
    const Fields notExaminedStored = {"001", cp("Başvuru incelenmemiştir."), "ESKI2", "ESKI3",
                                      "ESKI4"};
    struct PageCase {
        const char* name;
        std::string page;  // UTF-8, read as code page 1254
        Fields full, basic;
    };
    // "SRC lines and printing, no label" is unchanged for the basic build because it finds no
    // marker. "status label, posted" is unchanged for the full build because it finds no SRC line,
    // and the card phrase alone writes nothing. The 36-character status splits into "KARTINIZ
    // BASIMDADIR - Postalan" and "mıştır".
    const PageCase cases[] = {
        {"not examined", notExamined, notExaminedStored, notExaminedStored},
        {"not examined beside a status label", notExamined + label("KARTINIZ BASIMDADIR"),
         notExaminedStored, notExaminedStored},
        {"not examined, capital R",
         "<FONT color=Red>Yapmış olduğunuz başvuru incelenmemiştir.</FONT>", unchanged, unchanged},
        {"SRC lines and printing, no label",
         row(kSrc[0]) + row("KARTINIZ BASIMDADIR"),
         {"003", "SRC1 ULUSLARARASI YOLCU TASIMA", "ESKI2", "ESKI3", "ESKI4"},
         unchanged},
        {"status label, posted",
         label("KARTINIZ BASIMDADIR - Postalanmıştır"),
         unchanged,
         {"004", cp("KARTINIZ BASIMDADIR - Postalan"), cp("mıştır"), "ESKI3", "ESKI4"}},
        {"no phrase", "<P>Kayıt bulunamadı.</P>", unchanged, unchanged},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const srcstatus::Build build : {srcstatus::Build::Full, srcstatus::Build::Basic}) {
            const bool full = build == srcstatus::Build::Full;
            {
                // The fixture persists across both builds and every case, so record 1 is reset
                // first; otherwise one write would leak into the next check.
                db::Table t;
                open(t, true);
                ASSERT_TRUE(t.locate("ULAS", std::int64_t{1}));
                t.edit();
                for (std::size_t i = 0; i < 5; ++i)
                    t.fieldByName(i == 0 ? "OZEL1" : "NOTLAR" + std::to_string(i))
                        .setAsString(unchanged[i]);
                t.post();
            }
            db::Table t;
            // The full build's table declares NOTLAR3 and NOTLAR4; the basic one does not.
            open(t, full);
            const StatusAnswer a = srcstatus::readAnswer(build, cp(c.page));
            // As in the window, only an understood answer is written.
            if (a.understood) srcstatus::writeStatus(t, 1, a);
            EXPECT_EQ(stored(1), full ? c.full : c.basic) << (full ? "full" : "basic");
        }
    }
}

// Key 7 has no record; the write must report that and not add a row.
TEST_F(WriteStatus, MissingRecordIsNeverInserted) {
    db::Table t;
    open(t, true);
    EXPECT_EQ(srcstatus::writeStatus(t, 7, srcstatus::noTcNumber()),
              srcstatus::WriteResult::RecordMissing);
    // writeStatus leaves the table filtered to the key, so the filter is lifted before counting
    // every row.
    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 2);
}

}  // namespace
