// Index orders and master/detail ranges served from the shared sorted orders, kept in step
// with writes from other datasets and other processes.
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "fixture.h"
#include "os/cp1254.h"

namespace {

void openPrg(db::Table& t) {
    t.setDatabaseName("TESTDB");
    t.setTableName("KURSIYERPRG.DB");
    t.open();
}

}  // namespace

// The rebuild's last pass: walk the trainees in key order and, through a detail linked on
// "SOY;AD" over an index on SOY, AD, delete all but the last row of each name.
TEST_F(DbTest, KeepOnePerNameThroughTwoFieldLink) {
    const auto keys = addTrainees({{"ALI", "VELI"},
                                   {"AYSE", "KAYA"},
                                   {"ALI", "VELI"},
                                   {"ALI", "DEMIR"},
                                   {"AYSE", "KAYA"},
                                   {"ALI", "VELI"},
                                   {"MEHMET", "VELI"},
                                   {"ali", "VELI"}});
    {
        db::Table t;
        t.setDatabaseName("TESTDB");
        t.setTableName("KURSIYER.DB");
        t.addIndex("ISOY_AD", "SOY;AD");
    }
    db::Table table3("Table3"), table5("Table5");
    db::DataSource ds(&table3);
    openTrainees(table3);
    table5.setDatabaseName("TESTDB");
    table5.setTableName("KURSIYER.DB");
    table5.setIndexName("ISOY_AD");
    table5.setMasterSource(&ds);
    table5.setMasterFields("SOY;AD");
    table5.open();
    const int n = table3.recordCount();
    table3.first();
    for (int i = 0; i < n; ++i) {
        const int g = table5.recordCount();
        table5.first();
        for (int k = 0; k < g - 1; ++k) table5.remove();
        table3.next();
    }
    std::vector<std::tuple<std::string, std::string, std::int64_t>> left;
    for (table3.first(); !table3.eof(); table3.next())
        left.emplace_back(table3.fieldByName("SOY").asString(), table3.fieldByName("AD").asString(),
                          table3.fieldByName("ULAS").asInteger());
    // Each name keeps its last row; names differing in letter case are different names.
    const std::vector<std::tuple<std::string, std::string, std::int64_t>> expected{
        {"DEMIR", "ALI", keys[3]},
        {"KAYA", "AYSE", keys[4]},
        {"VELI", "ALI", keys[5]},
        {"VELI", "MEHMET", keys[6]},
        {"VELI", "ali", keys[7]}};
    EXPECT_EQ(left, expected);
}

// Random appends, link changes and deletes through one dataset; a detail over each way of
// naming the order, and an ordered view without a master, must match a plain recomputation.
TEST_F(DbTest, RangesAndOrdersFollowWritesOfAnotherDataset) {
    const auto keys = addTrainees({{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}});
    {
        db::Table t;
        t.setDatabaseName("TESTDB");
        t.setTableName("KURSIYERPRG.DB");
        t.addIndex("IULASKURSIYER", "ULASKURSIYER");
        t.addIndex("", "KODU");  // unnamed: goes by the field's name
    }
    struct Case {
        const char* indexName;
        const char* indexFieldNames;
    } cases[] = {{"IULASKURSIYER", ""}, {"", "ULASKURSIYER"}, {"", "ULASKURSIYER;KODU"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.indexName) + c.indexFieldNames);
        db::Table master, detail, byCode, writer, plain;
        db::DataSource ds(&master);
        openTrainees(master);
        detail.setIndexName(c.indexName);
        if (*c.indexFieldNames) detail.setIndexFieldNames(c.indexFieldNames);
        detail.setMasterSource(&ds);
        detail.setMasterFields("ULAS");
        openPrg(detail);
        byCode.setIndexName("KODU");
        openPrg(byCode);
        openPrg(writer);
        openPrg(plain);
        std::mt19937 rng(5);
        for (int step = 0; step < 150; ++step) {
            // Every 30 steps the ordered views close for 10 writes: the rows added, changed and
            // deleted meanwhile, with nobody reading the orders, show in them when they open.
            if (step % 30 == 0) {
                detail.close();
                byCode.close();
            } else if (step % 30 == 10) {
                openPrg(detail);
                openPrg(byCode);
            }
            const unsigned op = rng() % 4;
            if (op <= 1 || writer.isEmpty()) {
                writer.append();
                writer.fieldByName("ULASKURSIYER").setAsInteger(keys[rng() % keys.size()]);
                writer.fieldByName("KODU").setAsString("K" + std::to_string(rng() % 7));
                writer.post();
            } else {
                writer.setRecNo(
                    static_cast<int>(rng() % static_cast<unsigned>(writer.recordCount())) + 1);
                if (op == 2) {
                    writer.edit();
                    writer.fieldByName("ULASKURSIYER").setAsInteger(keys[rng() % keys.size()]);
                    writer.fieldByName("KODU").setAsString("K" + std::to_string(rng() % 7));
                    writer.post();
                } else {
                    writer.remove();
                }
            }
            master.setRecNo(static_cast<int>(rng() % keys.size()) + 1);
            if (!detail.active()) continue;
            // Expected: rows of this master in the order asked, ties in key order.
            const std::int64_t link = master.fieldByName("ULAS").asInteger();
            std::vector<std::pair<std::string, std::string>>
                rows;  // (KODU, ULAS as text) in key order
            std::vector<std::string> want;
            for (plain.first(); !plain.eof(); plain.next()) {
                rows.emplace_back(plain.fieldByName("KODU").asString(),
                                  plain.fieldByName("ULAS").asString());
                if (plain.fieldByName("ULASKURSIYER").asInteger() == link)
                    want.push_back(rows.back().first);
            }
            if (std::string(c.indexFieldNames).find("KODU") != std::string::npos)
                std::stable_sort(want.begin(), want.end());
            ASSERT_EQ(column(detail, "KODU"), want) << "step " << step;
            std::stable_sort(rows.begin(), rows.end(),
                             [](auto& a, auto& b) { return a.first < b.first; });
            std::vector<std::string> wantIds;
            for (auto& r : rows) wantIds.push_back(r.second);
            byCode.refresh();
            ASSERT_EQ(column(byCode, "ULAS"), wantIds) << "step " << step;
        }
    }
}

// A detail linked on a text field: through an index that ignores letter case a master's text
// takes every spelling of it, through one that does not only its own;
// prefixes, longer texts and a null master value take nothing else. Moves go forward, back and
// far, so each range is found from wherever the last one ended.
TEST_F(DbTest, TextLinkFindsItsRangeWithAndWithoutLetterCase) {
    addTrainees({{"ali", ""},
                 {"\xDE"
                  "EN",
                  ""},
                 {"", ""},
                 {"al", ""},
                 {"ALI", ""},
                 {"alis", ""},
                 {"b", ""}});
    const std::vector<std::pair<const char*, const char*>> details = {
        {"ALI", "1"}, {"aLis", "2"}, {"al", "3"}, {"Ali", "4"}, {"alis", "5"},
        {"ali", "6"}, {"", "7"},     {"b", "8"},  {"B", "9"},   {"AL", "10"}};
    {
        db::Table t;
        openPrg(t);
        for (const auto& [grubu, kodu] : details) {
            t.append();
            t.fieldByName("GRUBU").setAsString(grubu);
            t.fieldByName("KODU").setAsString(kodu);
            t.post();
        }
        t.close();
        t.addIndex("IGRUBU_CS", "GRUBU", true);
        t.addIndex("IGRUBU_CI", "GRUBU", false);
    }
    for (const bool cs : {true, false}) {
        SCOPED_TRACE(cs ? "letter case counts" : "letter case ignored");
        db::Table master, detail;
        db::DataSource ds(&master);
        openTrainees(master);
        detail.setIndexName(cs ? "IGRUBU_CS" : "IGRUBU_CI");
        detail.setMasterSource(&ds);
        detail.setMasterFields("AD");
        openPrg(detail);
        for (const int recNo : {1, 2, 3, 4, 5, 6, 7, 6, 2, 7, 1, 5, 3}) {
            master.setRecNo(recNo);
            const std::string ad = master.fieldByName("AD").asString();
            std::vector<std::string> want;
            for (const auto& [grubu, kodu] : details)
                if (cs ? ad == grubu : os::cp1254::equalsNoCase(ad, grubu)) want.push_back(kodu);
            std::vector<std::string> got = column(detail, "KODU");
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << "master " << recNo;
        }
    }
}

TEST_F(DbTest, CurrentRowEditedByAnotherDatasetStaysCurrent) {
    addTrainees({{"A", ""}, {"B", ""}, {"C", ""}});
    db::Table viewer, writer;
    viewer.setIndexFieldNames("AD");
    openTrainees(viewer);
    openTrainees(writer);
    viewer.next();  // on B
    int scrolls = 0;
    db::DataSource ds(&viewer);
    ds.connect([&](db::DataEvent e, const db::Field*) { scrolls += e == db::DataEvent::Scrolled; });
    writer.next();
    writer.edit();
    writer.fieldByName("AD").setAsString("Z");  // moves B to the end of the viewer's order
    writer.post();
    EXPECT_EQ(viewer.fieldByName("AD").asString(), "Z");
    EXPECT_EQ(viewer.recNo(), 3);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(column(viewer, "AD"), (std::vector<std::string>{"A", "C", "Z"}));
}

TEST_F(DbTest, EncryptedTableOpensOnlyWithAPassword) {
    const fs::path sample =
        fs::path(PARADOX_SAMPLES_DIR) / "paradoxdriver-encrypt" / "encrypted.db";
    if (!fs::is_regular_file(sample)) GTEST_SKIP() << "sample table " << sample << " is missing";
    fs::copy_file(sample, dir / "data" / "GIZLI.DB");
    fs::permissions(dir / "data" / "GIZLI.DB", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add);
    db::Session::instance().removeAllPasswords();
    db::Table t("Table1");
    t.setDatabaseName("TESTDB");
    t.setTableName("GIZLI.DB");
    try {
        t.open();
        ADD_FAILURE() << "opened without a password";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid password.\r\nTable: D:\\data\\GIZLI.DB");
        EXPECT_EQ(e.kind(), db::DatabaseError::Kind::InvalidPassword);
    }
    EXPECT_FALSE(t.active());
    db::Session::instance().addPassword("gizli");
    t.open();
    EXPECT_GT(t.recordCount(), 0);
    t.close();
    db::Session::instance().removeAllPasswords();
}

// Another process appends through the format module; the open dataset sees the row after a
// refresh, a dataset opened later sees it at once, and the next post continues the keys.
TEST_F(DbTest, ReadsWhatAnotherProcessWrote) {
    const auto keys = addTrainees({{"A", ""}, {"B", ""}});
    db::Table t;
    t.setIndexFieldNames("AD");
    openTrainees(t);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int rc = 0;
        try {
            auto px =
                paradox::Table::open(dir / "data" / "KURSIYER.DB", paradox::OpenMode::ReadWrite);
            paradox::Record r{paradox::Value(), paradox::Value("AA"), paradox::Value(),
                              paradox::Value(), paradox::Value()};
            px->append(r);
        } catch (...) {
            rc = 1;
        }
        ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    db::Table later;
    openTrainees(later);
    EXPECT_EQ(later.recordCount(), 3);
    t.refresh();
    EXPECT_EQ(column(t, "AD"), (std::vector<std::string>{"A", "AA", "B"}));
    t.append();
    t.fieldByName("AD").setAsString("C");
    t.post();
    EXPECT_EQ(t.fieldByName("ULAS").asInteger(), keys[1] + 2);
    EXPECT_EQ(later.recordCount(), 4);
}
