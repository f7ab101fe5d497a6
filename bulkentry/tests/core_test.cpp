// The group list query and its name filter, the programme search with bound parameters, the
// new programme rows committed together (and what a failed commit leaves), and the grade
// search, on a small fixture database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "coursedb/demo.h"
#include "db/session.h"
#include "fixture.h"
#include "grades.h"
#include "grouplist.h"
#include "program.h"

namespace {

using namespace betest;

// Every test in the groups below gets its own fixture database: the member is built from the plan
// before the constructor body runs, and install() puts it in place before any query opens.
struct Fixture : ::testing::Test {
    Fixture() { fx.install(); }
    coursedb::CourseFixture fx{plan()};
};

// Reads one field from every row by walking first() to eof(). The cursor is left at the end, so
// callers that read a field afterwards must move back first, as the group list test does with
// q.first().
std::vector<std::string> column(db::Dataset& d, const char* field) {
    std::vector<std::string> out;
    for (d.first(); !d.eof(); d.next()) out.push_back(d.fieldByName(field).asString());
    return out;
}

using GroupList = Fixture;

// The expected order puts the lower-case "abc grubu" after every upper-case name. That shows the
// sort compares case. Only groups whose staff member exists are kept.
TEST_F(GroupList, ListsGroupsWithTheirFirstStaffMemberSortedByName) {
    db::Query q("Query1");
    bulkentry::setUpGroupQuery(q);
    q.open();
    // The group of a missing staff member and the one without any are not listed.
    EXPECT_EQ(column(q, "GRUP_ADI"),
              (std::vector<std::string>{"A2 GRUBU", kQuoted, "ARA*", "B GRUBU", "B GRUBU EK",
                                        "abc grubu"}));
    EXPECT_EQ(column(q, "SOY"), (std::vector<std::string>{tr("Ünal"), "Aksoy", tr("Ünal"), "Aksoy",
                                                          "Aksoy", tr("Ünal")}));
    q.first();
    EXPECT_EQ(q.fieldByName("ULAS").asInteger(), 2);    // the group's key
    EXPECT_EQ(q.fieldByName("ULAS_1").asInteger(), 2);  // its staff member's key
    // The joined group query is read-only; the list only picks from it.
    EXPECT_FALSE(q.canModify());
}

TEST_F(GroupList, NameFilterIsACaseSensitivePrefixOfPlainText) {
    db::Query q("Query1");
    bulkentry::setUpGroupQuery(q);
    q.open();
    const struct {
        std::string typed;
        std::vector<std::string> kept;
    } cases[] = {
        {"A", {"A2 GRUBU", kQuoted, "ARA*"}},
        {"a", {"abc grubu"}},
        {"B GRUBU", {"B GRUBU", "B GRUBU EK"}},
        {"ALFA O'", {kQuoted}},         // an apostrophe is data
        {"ALFA O'NEIL \"", {kQuoted}},  // so is a double quote
        {"ARA*", {"ARA*"}},             // a star is a star, not a wildcard
        {"A*", {}},
        {"*", {}},
        {"x", {}},
        {"", {"A2 GRUBU", kQuoted, "ARA*", "B GRUBU", "B GRUBU EK", "abc grubu"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The cursor is moved to the last row before each filter. That proves applyNameFilter
        // makes the first remaining row current rather than keeping the old position.
        q.last();
        bulkentry::applyNameFilter(q, c.typed);
        // The first remaining group is current.
        EXPECT_EQ(bulkentry::currentGroup(q).name, c.kept.empty() ? "" : c.kept.front());
        EXPECT_EQ(column(q, "GRUP_ADI"), c.kept);
    }
}

// currentGroup reports no start date for a group stored without one. On an empty result it gives
// an empty name and no date, which is what the window writes on Enter over an empty list.
TEST_F(GroupList, PickGivesTheStartDateOnlyWhenTheGroupHasOne) {
    db::Query q("Query1");
    bulkentry::setUpGroupQuery(q);
    q.open();
    ASSERT_TRUE(q.locate("GRUP_ADI", std::string("B GRUBU")));
    auto pick = bulkentry::currentGroup(q);
    EXPECT_EQ(pick.name, "B GRUBU");
    EXPECT_EQ(pick.startDate, day(2008, 1, 5));
    ASSERT_TRUE(q.locate("GRUP_ADI", kQuoted));
    EXPECT_FALSE(bulkentry::currentGroup(q).startDate.has_value());
    bulkentry::applyNameFilter(q, "nothing");
    pick = bulkentry::currentGroup(q);
    EXPECT_EQ(pick.name, "");
    EXPECT_FALSE(pick.startDate.has_value());
}

using Programme = Fixture;

// The group name must match whole and in the same case: "B GRU" and "b grubu" find nothing. The
// quoted injection text is bound as a plain value and matches nothing. Only the day counts:
// day(2008,1,5)+0.75, six in the evening, finds the same four rows.
TEST_F(Programme, SearchFindsTheRowsOfTheWholeGroupNameOnTheDay) {
    db::Query q("QKURSIYER");
    const struct {
        std::string group;
        double date;
        std::vector<std::string> names;
    } cases[] = {
        // Trainee 1 has two rows that day and is listed twice; trainee 8's own group differs.
        {"B GRUBU",
         day(2008, 1, 5),
         {"Ahmet " + tr("Yılmaz"), "Ahmet " + tr("Yılmaz"), tr("Ayşe Kaya"), "Deniz Ak"}},
        {"B GRUBU",
         day(2008, 1, 5) + 0.75,
         {"Ahmet " + tr("Yılmaz"), "Ahmet " + tr("Yılmaz"), tr("Ayşe Kaya"), "Deniz Ak"}},
        {"B GRUBU", day(2008, 1, 6), {"Mehmet Demir", tr("Ali Çelik")}},
        {"B GRUBU EK", day(2008, 1, 5), {tr("Zeynep Şahin")}},
        {kQuoted, day(2008, 1, 5), {"Can Ok"}},
        {"B GRU", day(2008, 1, 5), {}},
        {"b grubu", day(2008, 1, 5), {}},
        {"B GRUBU' OR 'x'='x", day(2008, 1, 5), {}},
        {"", day(2008, 1, 5), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        std::vector<std::string> names = bulkentry::search(q, c.group, c.date);
        std::sort(names.begin(), names.end());
        std::vector<std::string> want = c.names;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
        // The count equals the number of names, duplicates included, so trainee 1 appears twice as
        // two rows, not as a repeated name.
        EXPECT_EQ(q.recordCount(), int(c.names.size()));
    }
}

// Opens the status list, the code list and the programme table under the names the window uses.
// found stays closed until search() opens it.
struct Lists {
    Lists() {
        bulkentry::setUpStatusQuery(statuses);
        bulkentry::setUpCodeQuery(codes);
        bulkentry::setUpProgrammeTable(programme);
        statuses.open();
        codes.open();
        programme.open();
    }
    db::Query found{"QKURSIYER"}, statuses{"Qprogram"}, codes{"Qprgkod"};
    db::Table programme{"TPROGRAM"};
};

// transfer takes the status and code from the current row of each list. first() gives D and B-TEO;
// last() gives T and B-DIR, as the checks below confirm.
TEST_F(Programme, TransferAppendsOneRowPerTickedItemWithTheChosenValues) {
    Lists l;
    EXPECT_EQ(column(l.statuses, "KODU"), (std::vector<std::string>{"D", "T"}));
    EXPECT_EQ(column(l.codes, "KODU"), (std::vector<std::string>{"B-TEO", "B-DIR"}));
    const std::vector<std::string> names = bulkentry::search(l.found, "B GRUBU", day(2008, 1, 5));
    ASSERT_EQ(names.size(), 4u);
    std::vector<std::int64_t> keys;
    for (l.found.first(); !l.found.eof(); l.found.next())
        keys.push_back(l.found.fieldByName("ULAS").asInteger());

    // Nothing chosen: the first row of each list. Then the second status and code.
    l.statuses.first();
    l.codes.first();
    // The ticked indices are positions in found's row order, the same order keys was collected in.
    // So {0, 1} appends rows for keys[0] and keys[1], and {3} for keys[3].
    auto r = bulkentry::transfer(l.found, {0, 1}, l.programme, l.codes, l.statuses,
                                 {kLong, day(2008, 3, 24) + 0.5});
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.appended, 2);
    l.statuses.last();
    l.codes.last();
    r = bulkentry::transfer(l.found, {3}, l.programme, l.codes, l.statuses, {"", day(2008, 4, 1)});
    EXPECT_EQ(r.appended, 1);
    // Nothing ticked: nothing appended, and no error.
    r = bulkentry::transfer(l.found, {}, l.programme, l.codes, l.statuses, {"X", day(2008, 4, 1)});
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.appended, 0);
    // After a transfer nothing is left held in the cached table: the appended rows are already
    // committed.
    EXPECT_FALSE(l.programme.updatesPending());

    const std::vector<Prg> rows = programmeRows();
    ASSERT_EQ(rows.size(), kSeededProgrammeRows + 3);
    const Prg* added = &rows[kSeededProgrammeRows];
    EXPECT_EQ(added[0].trainee, keys[0]);
    EXPECT_EQ(added[1].trainee, keys[1]);
    EXPECT_EQ(added[2].trainee, keys[3]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(added[i].kodu, "B-TEO");
        EXPECT_EQ(added[i].durum, "D");
        EXPECT_EQ(added[i].grubu, std::string(100, 'U'));  // cut to the declared width
        EXPECT_EQ(added[i].tarih, day(2008, 3, 24));       // the day only
        EXPECT_TRUE(added[i].puanNull);
    }
    EXPECT_EQ(added[2].kodu, "B-DIR");
    EXPECT_EQ(added[2].durum, "T");
    EXPECT_EQ(added[2].grubu, "");
    EXPECT_EQ(added[2].tarih, day(2008, 4, 1));
}

// allow(0) lets no append through, so all four held rows are refused together. They are reported
// as dropped, with none appended. Neither the table nor the cache keeps any of them.
TEST_F(Programme, AFailedCommitDropsWhatItHeldAndSaysHowManyRowsWentIn) {
    RefuseProgrammeAppends refuse;
    Lists l;
    ASSERT_EQ(bulkentry::search(l.found, "B GRUBU", day(2008, 1, 5)).size(), 4u);

    // The held rows are committed together: a refused commit leaves the table as it was.
    refuse.allow(0);
    auto r = bulkentry::transfer(l.found, {0, 1, 2, 3}, l.programme, l.codes, l.statuses,
                                 {"YENI", day(2008, 3, 24)});
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.appended, 0);
    EXPECT_EQ(r.dropped, 4);
    EXPECT_FALSE(l.programme.updatesPending());
    EXPECT_EQ(l.programme.recordCount(), int(kSeededProgrammeRows));
    EXPECT_EQ(programmeRows().size(), kSeededProgrammeRows);

    // A later press commits only its own rows, nothing left from the failed one.
    refuse.allowAll();
    r = bulkentry::transfer(l.found, {3}, l.programme, l.codes, l.statuses,
                            {"YENI", day(2008, 3, 24)});
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.appended, 1);
    EXPECT_EQ(programmeRows().size(), kSeededProgrammeRows + 1);
}

using Grades = Fixture;

// rows is a detail of trainees through the data source, so its record count always describes the
// current trainee. At start that is trainee 1 with two rows.
TEST_F(Grades, SearchKeepsTheGroupsTraineesAndTheirRowsOfTheDay) {
    db::Table trainees("tkursiyer"), rows("tprg");
    db::DataSource master(&trainees);
    bulkentry::setUpTrainees(trainees);
    bulkentry::setUpGrades(rows, &master);
    trainees.open();
    rows.open();
    EXPECT_EQ(trainees.recordCount(), 8);  // unfiltered at start
    EXPECT_EQ(rows.recordCount(), 2);      // trainee 1's rows

    bulkentry::searchGroup(trainees, rows, "B GRUBU", day(2008, 1, 5));
    // Trainee 8's rows carry the group but its own group differs: not listed.
    EXPECT_EQ(column(trainees, "AD"),
              (std::vector<std::string>{"Ahmet", tr("Ayşe"), "Mehmet", "Ali", "Elif"}));
    std::vector<int> perTrainee;
    for (trainees.first(); !trainees.eof(); trainees.next())
        perTrainee.push_back(rows.recordCount());
    // Walking the trainees moves the detail along, giving each trainee's rows on that day: Ahmet
    // has 2, Ayşe 1, the rest 0.
    EXPECT_EQ(perTrainee, (std::vector<int>{2, 1, 0, 0, 0}));

    bulkentry::searchGroup(trainees, rows, kQuoted, day(2008, 1, 5));
    EXPECT_EQ(column(trainees, "AD"), (std::vector<std::string>{"Can"}));
    EXPECT_EQ(rows.recordCount(), 1);
    // The star is compared literally, so no trainee's group matches.
    bulkentry::searchGroup(trainees, rows, "B GRUBU*", day(2008, 1, 5));
    EXPECT_TRUE(trainees.isEmpty());

    // Pending changes are written before the filters change.
    bulkentry::searchGroup(trainees, rows, "B GRUBU", day(2008, 1, 5));
    // An edit is left open on trainee 1's last row. The next search must post it before
    // refiltering, and the 88 then shows in the second stored row.
    trainees.first();
    rows.last();
    rows.edit();
    rows.fieldByName("PUAN").setAsInteger(88);
    bulkentry::searchGroup(trainees, rows, "B GRUBU", day(2008, 1, 6));
    const std::vector<Prg> stored = programmeRows();
    EXPECT_EQ(stored[1].puan, 88);
}

// The demo that scripts/start makes: every listed group has its trainees on its start date.
TEST(Demo, FindsEachGroupsTraineesOnItsStartDate) {
    namespace fs = std::filesystem;
    // The folder name carries the process id, so concurrent runs use separate folders. It is
    // removed first in case an earlier run left it.
    const fs::path tmp =
        fs::temp_directory_path() / ("bulkentry_demo_" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    ASSERT_TRUE(coursedb::createDemo(tmp / "data", tmp / "coursetools.ini"));
    // The database session is pointed at the demo's configuration in place of the fixture's.
    db::Session::instance().setConfig(db::Config::load(tmp / "coursetools.ini"));
    {
        db::Query groups("Query1"), found("QKURSIYER");
        bulkentry::setUpGroupQuery(groups);
        groups.open();
        ASSERT_GE(groups.recordCount(), 4);
        db::Table trainees("tkursiyer"), rows("tprg");
        db::DataSource master(&trainees);
        bulkentry::setUpTrainees(trainees);
        bulkentry::setUpGrades(rows, &master);
        trainees.open();
        rows.open();
        for (groups.first(); !groups.eof(); groups.next()) {
            const bulkentry::GroupPick g = bulkentry::currentGroup(groups);
            SCOPED_TRACE(g.name);
            // The demo gives every listed group a start date, so the dereferences below hold.
            ASSERT_TRUE(g.startDate);
            EXPECT_GE(bulkentry::search(found, g.name, *g.startDate).size(), 5u);
            bulkentry::searchGroup(trainees, rows, g.name, *g.startDate);
            EXPECT_GE(trainees.recordCount(), 5);
            // After each search the current trainee, the first one found, has exactly one row on
            // the group's start date.
            EXPECT_EQ(rows.recordCount(), 1);
        }
    }
    fs::remove_all(tmp);
}

}  // namespace
