// The copy of a trainee card and its ticked detail kinds, on a small fixture database.
#include "transfer/copy.h"

#include <gtest/gtest.h>

#include <map>

#include "fixture.h"

namespace {

using coursedb::TableId;
using smtest::column;
using smtest::rowsOf;
using studentmover::CopyChoice;
using studentmover::Kind;
using studentmover::Refusal;

constexpr TableId kTargetTables[] = {
    TableId::Kursiyer,   TableId::Carialt,     TableId::KursiyerPrg,
    TableId::SinavKurs1, TableId::SinavKurs21, TableId::Mebsinav,
    TableId::Kurharc,    TableId::Kurislem,    TableId::KursiyerNot};

CopyChoice allDetails(bool card) {
    CopyChoice c;
    c.card = card;
    c.payment = c.programme = c.exams = c.charges = c.tasks = c.notes = true;
    return c;
}

// One run of the program on a fresh fixture database: its tables and its last card.
class Mover {
public:
    Mover() { fx.install(); }

    void openSides(const std::string& tgtSchool = "KADIKOY", const std::string& tgtYear = "2008",
                   const std::string& srcSchool = "MERKEZ", const std::string& srcYear = "2007") {
        pairs.open(fx.tree().baseFolder, srcSchool, srcYear, tgtSchool, tgtYear);
    }
    void pick(const std::string& no) {
        ASSERT_TRUE(pairs.source(Kind::Trainee).locate("DERSHANE_NO", no));
    }
    void filterSource(const std::string& filter) {
        pairs.source(Kind::Trainee).setFilter(filter);
        pairs.source(Kind::Trainee).setFiltered(true);
    }
    Refusal copy(const CopyChoice& choice, bool carryGroup = true) {
        return studentmover::copyStudent(pairs.tables(), choice, pairs.sides(), last, [&] {
            ++questions;
            return carryGroup;
        });
    }
    std::vector<db::Record> rows(TableId id, const std::string& school = "KADIKOY",
                                 const std::string& year = "2008") {
        return rowsOf(fx, school, year, id);
    }
    std::map<TableId, std::vector<db::Record>> snapshot(const std::string& school = "KADIKOY",
                                                        const std::string& year = "2008") {
        std::map<TableId, std::vector<db::Record>> out;
        for (TableId id : kTargetTables) out[id] = rows(id, school, year);
        return out;
    }

    coursedb::CourseFixture fx{smtest::moverPlan()};
    smtest::Pairs pairs;
    studentmover::LastCard last;
    int questions = 0;
};

// Source rows of one trainee in a table, in key order.
std::vector<db::Record> rowsOfTrainee(const std::vector<db::Record>& rows, TableId id,
                                      std::int64_t key) {
    std::vector<db::Record> out;
    const int link = column(id, "ULASKURSIYER");
    for (const auto& r : rows)
        if (r[link] == db::Value(key)) out.push_back(r);
    return out;
}

struct KindCase {
    const char* name;
    CopyChoice choice;
    const char* trainee;  // DERSHANE_NO of the source trainee
    std::int64_t sourceKey;
    std::map<TableId, int> added;  // rows appended per target table
};

TEST(Copy, EachKindCopiesTheTraineesRowsLinkedToTheNewCard) {
    const auto card = [](auto setter) {
        CopyChoice c;
        c.card = true;
        setter(c);
        return c;
    };
    const KindCase cases[] = {
        {"nothing ticked", CopyChoice{}, "2007-001", 1, {}},
        {"card only", card([](CopyChoice&) {}), "2007-001", 1, {{TableId::Kursiyer, 1}}},
        {"payment plan",
         card([](CopyChoice& c) { c.payment = true; }),
         "2007-001",
         1,
         {{TableId::Kursiyer, 1}, {TableId::Carialt, 2}}},
        {"programme rows",
         card([](CopyChoice& c) { c.programme = true; }),
         "2007-001",
         1,
         {{TableId::Kursiyer, 1}, {TableId::KursiyerPrg, 2}}},
        {"exams: three tables",
         card([](CopyChoice& c) { c.exams = true; }),
         "2007-001",
         1,
         {{TableId::Kursiyer, 1},
          {TableId::SinavKurs1, 1},
          {TableId::SinavKurs21, 1},
          {TableId::Mebsinav, 1}}},
        {"other charges",
         card([](CopyChoice& c) { c.charges = true; }),
         "2007-001",
         1,
         {{TableId::Kursiyer, 1}, {TableId::Kurharc, 1}}},
        {"follow-up tasks",
         card([](CopyChoice& c) { c.tasks = true; }),
         "2007-001",
         1,
         {{TableId::Kursiyer, 1}, {TableId::Kurislem, 1}}},
        {"private notes",
         card([](CopyChoice& c) { c.notes = true; }),
         "2007-001",
         1,
         {{TableId::Kursiyer, 1}, {TableId::KursiyerNot, 1}}},
        {"everything, second trainee",
         allDetails(true),
         "2007-002",
         2,
         {{TableId::Kursiyer, 1}, {TableId::Carialt, 1}, {TableId::Kurislem, 1}}},
        {"everything, trainee without detail rows",
         allDetails(true),
         "2007-003",
         3,
         {{TableId::Kursiyer, 1}}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mover m;
        m.openSides();
        m.pick(c.trainee);
        auto before = m.snapshot();
        auto source = m.snapshot("MERKEZ", "2007");
        EXPECT_EQ(m.copy(c.choice), Refusal::None);
        EXPECT_EQ(m.questions, c.choice.card ? 1 : 0);
        const auto& lc = m.last;
        for (TableId id : kTargetTables) {
            SCOPED_TRACE(std::string(coursedb::table(id).fileName));
            const auto after = m.rows(id);
            const auto it = c.added.find(id);
            const int expected = it == c.added.end() ? 0 : it->second;
            ASSERT_EQ(after.size(), before[id].size() + expected);
            ASSERT_TRUE(std::equal(before[id].begin(), before[id].end(), after.begin()));
            if (id == TableId::Kursiyer || expected == 0) continue;
            // Each new row is its source row with a new key and the new card's key as link;
            // programme rows keep their long group name whole.
            const auto from = rowsOfTrainee(source[id], id, c.sourceKey);
            ASSERT_EQ(int(from.size()), expected);
            for (int i = 0; i < expected; ++i) {
                db::Record want = from[i];
                const db::Record& got = after[before[id].size() + i];
                want[0] = got[0];
                want[column(id, "ULASKURSIYER")] = db::Value(lc.newKey);
                EXPECT_EQ(got, want) << "row " << i;
                EXPECT_GT(std::get<std::int64_t>(got[0]), 0);
            }
        }
        if (c.choice.card) {
            EXPECT_EQ(lc.newKey, 2);  // the target held one trainee
            EXPECT_EQ(lc.sourceKey, c.sourceKey);
        }
    }
}

TEST(Copy, CardCarriesEveryFieldButTheEmptiedOnesAndTheGroupOnNo) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "group carried" : "group emptied");
        Mover m;
        m.openSides();
        CopyChoice c;
        c.card = true;
        ASSERT_EQ(m.copy(c, yes), Refusal::None);
        const db::Record from = m.rows(TableId::Kursiyer, "MERKEZ", "2007").at(0);
        const auto target = m.rows(TableId::Kursiyer);
        ASSERT_EQ(target.size(), 2u);
        const db::Record& got = target[1];
        db::Record want = from;
        want[0] = db::Value(std::int64_t(2));
        for (const char* f : {"NOTLAR1", "NOTLAR2", "NOTLAR3", "NOTLAR4", "NOTLAR5", "ACILERISIM",
                              "ACILERISIMYAKINLIK", "ACILEVTEL", "ACILISTEL"})
            want[column(TableId::Kursiyer, f)] = db::Value();
        if (!yes) want[column(TableId::Kursiyer, "GRUBU")] = db::Value();
        EXPECT_EQ(got, want);
        // Spelled out: the picture, the memo and the emergency mobile number arrive whole,
        // and fields the source left empty stay null.
        EXPECT_EQ(got[column(TableId::Kursiyer, "RESIM")], db::Value(smtest::kPicture));
        EXPECT_EQ(got[column(TableId::Kursiyer, "NOTLAR_OZEL")], db::Value(smtest::kLongMemo));
        EXPECT_EQ(got[column(TableId::Kursiyer, "ACILCEPTEL")], db::Value(std::string("0533 3")));
        EXPECT_TRUE(db::isNull(got[column(TableId::Kursiyer, "OZEL2")]));
        EXPECT_TRUE(db::isNull(got[column(TableId::Kursiyer, "KANGRUBU")]));
        if (yes) {
            EXPECT_EQ(got[column(TableId::Kursiyer, "GRUBU")], db::Value(smtest::kLongGroup));
        }
    }
}

TEST(Copy, SameFolderOnBothSidesDuplicatesTheRowsThatWereThere) {
    Mover m;
    m.openSides("MERKEZ", "2007");
    const auto before = m.snapshot("MERKEZ", "2007");
    ASSERT_EQ(m.copy(allDetails(true)), Refusal::None);
    const auto after = m.snapshot("MERKEZ", "2007");
    EXPECT_EQ(m.last.newKey, 4);
    const std::map<TableId, int> added = {
        {TableId::Kursiyer, 1},   {TableId::Carialt, 2},     {TableId::KursiyerPrg, 2},
        {TableId::SinavKurs1, 1}, {TableId::SinavKurs21, 1}, {TableId::Mebsinav, 1},
        {TableId::Kurharc, 1},    {TableId::Kurislem, 1},    {TableId::KursiyerNot, 1}};
    for (const auto& [id, n] : added) {
        SCOPED_TRACE(std::string(coursedb::table(id).fileName));
        EXPECT_EQ(after.at(id).size(), before.at(id).size() + n);
        if (id != TableId::Kursiyer) {
            EXPECT_EQ(int(rowsOfTrainee(after.at(id), id, 4).size()), n);
        }
    }
    // The source list still stands on the trainee that was copied.
    EXPECT_EQ(m.pairs.source(Kind::Trainee).fieldByName("ULAS").asInteger(), 1);
}

TEST(Copy, TwiceInARowGivesTwoCardsEachWithItsOwnRows) {
    Mover m;
    m.openSides();
    CopyChoice c;
    c.card = c.payment = true;
    ASSERT_EQ(m.copy(c), Refusal::None);
    ASSERT_EQ(m.copy(c), Refusal::None);
    EXPECT_EQ(m.questions, 2);
    const auto cards = m.rows(TableId::Kursiyer);
    const auto pay = m.rows(TableId::Carialt);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(pay.size(), 5u);
    EXPECT_EQ(rowsOfTrainee(pay, TableId::Carialt, 2).size(), 2u);
    EXPECT_EQ(rowsOfTrainee(pay, TableId::Carialt, 3).size(), 2u);
    // The walk starts at the trainee's first row again after ending on its last.
    EXPECT_EQ(rowsOfTrainee(pay, TableId::Carialt, 2)[0][column(TableId::Carialt, "TUTARI")],
              rowsOfTrainee(pay, TableId::Carialt, 3)[0][column(TableId::Carialt, "TUTARI")]);
}

TEST(Copy, DetailsOfALaterPressJoinTheCardPostedLast) {
    Mover m;
    m.openSides();
    CopyChoice card;
    card.card = true;
    ASSERT_EQ(m.copy(card), Refusal::None);
    CopyChoice notes;
    notes.notes = notes.tasks = true;
    ASSERT_EQ(m.copy(notes), Refusal::None);
    EXPECT_EQ(m.questions, 1);
    EXPECT_EQ(rowsOfTrainee(m.rows(TableId::KursiyerNot), TableId::KursiyerNot, 2).size(), 1u);
    EXPECT_EQ(rowsOfTrainee(m.rows(TableId::Kurislem), TableId::Kurislem, 2).size(), 1u);
}

// Detail rows are never linked to no card or to another trainee's card, and an empty list
// appends no blank card: each is refused before anything is written.
TEST(Copy, RefusesCopiesThatWouldLinkRowsWrongly) {
    CopyChoice card;
    card.card = true;
    CopyChoice payment;
    payment.payment = true;
    struct Case {
        const char* name;
        std::function<void(Mover&)> before;  // presses and moves before the refused press
        CopyChoice choice;
        Refusal refusal;
    };
    const Case cases[] = {
        {"details before any card of this run", [](Mover&) {}, payment, Refusal::NoCard},
        {"details for another trainee than the last card's",
         [&](Mover& m) { m.copy(card), m.pick("2007-002"); }, payment, Refusal::OtherCard},
        {"details into another target folder than the last card's",
         [&](Mover& m) { m.copy(card), m.openSides("MERKEZ", "2008"); }, payment,
         Refusal::OtherCard},
        {"details from another source folder, same key",
         [&](Mover& m) { m.copy(card), m.openSides("KADIKOY", "2008", "KADIKOY", "2008"); },
         payment, Refusal::OtherCard},
        {"card from an empty list", [](Mover& m) { m.filterSource("AD='Zz*'"); }, card,
         Refusal::NoTrainee},
        {"details from an empty list after a card",
         [&](Mover& m) { m.copy(card), m.filterSource("AD='Zz*'"); }, payment, Refusal::NoTrainee},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mover m;
        m.openSides();
        c.before(m);
        const int asked = m.questions;
        const auto target = m.snapshot(), source = m.snapshot("MERKEZ", "2007");
        const auto merkez2008 = m.snapshot("MERKEZ", "2008");
        EXPECT_EQ(m.copy(c.choice), c.refusal);
        EXPECT_EQ(m.questions, asked);
        EXPECT_EQ(m.snapshot(), target);
        EXPECT_EQ(m.snapshot("MERKEZ", "2007"), source);
        EXPECT_EQ(m.snapshot("MERKEZ", "2008"), merkez2008);
    }
}

// Closed tables fail with the dataset's own error at the first step that touches one; what
// was posted before stays.
TEST(Copy, ClosedTablesStopTheCopyAtTheFirstOneTouched) {
    CopyChoice card;
    card.card = true;
    CopyChoice exams;
    exams.exams = true;
    CopyChoice cardProgrammeExams = card;
    cardProgrammeExams.programme = cardProgrammeExams.exams = true;
    struct Case {
        const char* name;
        int openPairs;   // pairs opened, in order
        bool cardFirst;  // a card posted by an earlier press
        CopyChoice choice;
        const char* error;
        std::map<TableId, int> added;
    };
    const Case cases[] = {
        {"card, never opened",
         0,
         false,
         card,
         "thedef: Cannot perform this operation on a closed dataset",
         {}},
        {"payment only, never opened",
         0,
         false,
         allDetails(false),
         "tkaynakode: Cannot perform this operation on a closed dataset",
         {}},
        {"exams only, never opened",
         0,
         false,
         exams,
         "tkaynaksnv1: Cannot perform this operation on a closed dataset",
         {}},
        {"opening stopped after exam table 1",
         4,
         false,
         cardProgrammeExams,
         "Tkaynaksnv21: Cannot perform this operation on a closed dataset",
         {{TableId::Kursiyer, 1}, {TableId::KursiyerPrg, 2}, {TableId::SinavKurs1, 1}}},
        {"exams after a card, opening stopped after exam table 1",
         4,
         true,
         exams,
         "Tkaynaksnv21: Cannot perform this operation on a closed dataset",
         {{TableId::SinavKurs1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mover m;
        if (c.cardFirst) {
            m.openSides();
            ASSERT_EQ(m.copy(card), Refusal::None);
            for (int i = 0; i < studentmover::kKindCount; ++i)
                m.pairs.source(Kind(i)).close(), m.pairs.target(Kind(i)).close();
        }
        m.pairs.open(m.fx.tree().baseFolder, "MERKEZ", "2007", "KADIKOY", "2008", c.openPairs);
        const auto before = m.snapshot();
        try {
            m.copy(c.choice);
            ADD_FAILURE() << "no error";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        for (TableId id : kTargetTables) {
            const auto it = c.added.find(id);
            EXPECT_EQ(m.rows(id).size(),
                      before.at(id).size() + (it == c.added.end() ? 0 : it->second))
                << coursedb::table(id).fileName;
        }
    }
}

}  // namespace
