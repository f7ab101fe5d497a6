// Rows named by what they are: another program's writes move no dataset onto a different row,
// and an edit or delete of a row another program changed or deleted fails and changes nothing.
// Session transactions, and the row cache kept between opens.
#include <os/fileio.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <map>

#include "fixture.h"

namespace {

using P = paradox::Value;

// Runs `body` in a child process (its own open of the files, as another program), waits for it.
void inOtherProcess(const std::function<void()>& body) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int rc = 0;
        try {
            body();
        } catch (...) {
            rc = 1;
        }
        ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The stored rows as key -> AD, read straight from the file.
std::map<std::int64_t, std::string> storedNames(const fs::path& file) {
    std::map<std::int64_t, std::string> out;
    auto t = paradox::Table::open(file, paradox::OpenMode::ReadOnly);
    t->scan([&](std::uint32_t, const paradox::Record& r) {
        out[r[0].asInt()] = r[1].isNull() ? std::string() : r[1].asString();
    });
    return out;
}

// Another program deletes, or renames, the trainee with key `key`.
void otherWrites(const fs::path& file, std::int64_t key, const char* newName) {
    inOtherProcess([&] {
        auto t = paradox::Table::open(file, paradox::OpenMode::ReadWrite);
        const auto at = t->findKey({P(key)});
        if (!at) throw std::runtime_error("no such key");
        const paradox::Record before = t->read(*at);
        if (!newName) {
            t->remove(*at, before);
            return;
        }
        paradox::Record after = before;
        after[1] = P(newName);
        t->update(*at, before, after);
    });
}

}  // namespace

TEST_F(DbTest, AnotherProgramsWritesLeaveTheCurrentRowItself) {
    struct Case {
        const char* what;
        std::int64_t otherKey;  // the row another program writes
        const char* otherName;  // its new name; nullptr: it deletes the row
        bool weDelete;          // we delete the current row (else we rename it "X")
        const char* error;
        std::map<std::int64_t, std::string> changes;  // against A1..A10; "" = gone
    };
    const Case cases[] = {
        {"other deletes an earlier row, we delete",
         3,
         nullptr,
         true,
         "no error",
         {{3, ""}, {8, ""}}},
        {"other deletes an earlier row, we edit",
         3,
         nullptr,
         false,
         "no error",
         {{3, ""}, {8, "X"}}},
        {"other renames our row, we edit",
         8,
         "Y",
         false,
         "Couldn't perform the edit because another user changed the record.",
         {{8, "Y"}}},
        {"other renames our row, we delete",
         8,
         "Y",
         true,
         "Couldn't perform the edit because another user changed the record.",
         {{8, "Y"}}},
        {"other deletes our row, we edit", 8, nullptr, false, "Record/Key deleted.", {{8, ""}}},
        {"other deletes our row, we delete", 8, nullptr, true, "Record/Key deleted.", {{8, ""}}},
    };
    const fs::path file = dir / "data" / "KURSIYER.DB";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            db::Table t;
            openTrainees(t);
            t.emptyTable();
        }
        std::map<std::int64_t, std::string> expected;
        for (int i = 1; i <= 10; ++i) {
            const auto key = addTrainees({{("A" + std::to_string(i)).c_str(), ""}})[0];
            expected[key] = "A" + std::to_string(i);
        }
        const std::int64_t first = expected.begin()->first;
        db::Table t;
        openTrainees(t);
        ASSERT_TRUE(t.locate("AD", std::string("A8")));
        otherWrites(file, first + c.otherKey - 1, c.otherName);
        EXPECT_EQ(errorOf([&] {
                      if (c.weDelete) {
                          t.remove();
                      } else {
                          t.edit();
                          t.fieldByName("AD").setAsString("X");
                          t.post();
                      }
                  }),
                  c.error);
        if (t.state() != db::dsBrowse) t.cancel();
        for (const auto& [k, v] : c.changes) {
            if (v.empty())
                expected.erase(first + k - 1);
            else
                expected[first + k - 1] = v;
        }
        EXPECT_EQ(storedNames(file), expected);
        // The dataset shows the file as it now is.
        t.refresh();
        std::vector<std::string> names;
        for (const auto& [k, v] : expected) names.push_back(v);
        EXPECT_EQ(column(t, "AD"), names);
    }
}

// An unkeyed table names a row by its place and its bytes.
TEST_F(DbTest, UnkeyedRowsKeepTheirIdentity) {
    const fs::path file = dir / "data" / "NOTES.DB";
    paradox::Table::create(file, {{"AD", paradox::FieldType::Alpha, 10}}, 0);
    db::Table t;
    t.setDatabaseName("TESTDB");
    t.setTableName("NOTES.DB");
    t.open();
    for (const char* n : {"A", "B", "C", "D", "E"}) {
        t.append();
        t.fieldByName("AD").setAsString(n);
        t.post();
    }
    ASSERT_TRUE(t.locate("AD", std::string("D")));
    inOtherProcess([&] {
        auto o = paradox::Table::open(file, paradox::OpenMode::ReadWrite);
        o->remove(1, o->read(1));  // B
    });
    t.remove();
    t.refresh();
    EXPECT_EQ(column(t, "AD"), (std::vector<std::string>{"A", "C", "E"}));
}

TEST_F(DbTest, SessionTransactionsCommitAndRollBack) {
    auto& session = db::Session::instance();
    const fs::path file = dir / "data" / "KURSIYER.DB";
    const auto keys = addTrainees({{"A", ""}, {"B", ""}, {"C", ""}});
    db::Table t, prg;
    openTrainees(t);
    prg.setDatabaseName("TESTDB");
    prg.setTableName("KURSIYERPRG.DB");
    prg.open();
    auto changeSome = [&] {
        session.startTransaction();
        t.append();
        t.fieldByName("AD").setAsString("D");
        t.post();
        prg.append();
        prg.fieldByName("ULASKURSIYER").setAsInteger(keys[0]);
        prg.post();
        t.first();
        t.edit();
        t.fieldByName("AD").setAsString("A2");
        t.post();
        t.last();
        t.prior();  // C
        t.remove();
        EXPECT_EQ(column(t, "AD"), (std::vector<std::string>{"A2", "B", "D"}));
    };

    changeSome();
    EXPECT_EQ(errorOf([&] { session.startTransaction(); }), "A transaction is already active.");
    t.locate("AD", std::string("B"));
    session.rollback();
    EXPECT_FALSE(session.inTransaction());
    EXPECT_EQ(t.fieldByName("AD").asString(), "B");  // still on its row
    EXPECT_EQ(column(t, "AD"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(prg.recordCount(), 0);
    EXPECT_EQ(storedNames(file).size(), 3u);

    changeSome();
    session.commit();
    EXPECT_EQ(storedNames(file), (std::map<std::int64_t, std::string>{
                                     {keys[0], "A2"}, {keys[1], "B"}, {keys[1] + 2, "D"}}));
    EXPECT_EQ(paradox::Table::open(dir / "data" / "KURSIYERPRG.DB")->recordCount(), 1u);

    // A refused post inside a transaction leaves the others of it; a post after the commit is
    // written at once.
    db::Table other;
    openTrainees(other);
    session.startTransaction();
    t.append();
    t.fieldByName("AD").setAsString("E");
    t.post();
    ASSERT_TRUE(t.locate("AD", std::string("B")));
    ASSERT_TRUE(other.locate("AD", std::string("B")));
    t.edit();
    other.edit();
    other.fieldByName("AD").setAsString("B2");
    other.post();
    t.fieldByName("AD").setAsString("B3");
    EXPECT_EQ(errorOf([&] { t.post(); }),
              "Couldn't perform the edit because another user changed the record.");
    t.cancel();
    session.commit();
    t.append();
    t.fieldByName("AD").setAsString("F");
    t.post();
    auto names = storedNames(file);
    std::vector<std::string> values;
    for (const auto& [k, v] : names) values.push_back(v);
    EXPECT_EQ(values, (std::vector<std::string>{"A2", "B2", "D", "E", "F"}));
}

// A closed table's rows are kept for the next open while its files stay as they were; another
// program's write, even one that keeps the file's size, is seen.
TEST_F(DbTest, RowsKeptBetweenOpensSeeOtherProgramsWrites) {
    const fs::path file = dir / "data" / "KURSIYER.DB";
    const auto keys = addTrainees({{"A", ""}, {"B", ""}});
    for (int round = 0; round < 2; ++round) {
        {
            db::Table t;
            openTrainees(t);
            EXPECT_EQ(t.recordCount(), 2);
        }
        otherWrites(file, keys[1], round == 0 ? "Q" : "R");
        db::Table t;
        openTrainees(t);
        EXPECT_EQ(column(t, "AD"), (std::vector<std::string>{"A", round == 0 ? "Q" : "R"}));
    }
}

// Reopening a closed table whose files stay as they were uses the kept rows without reading the
// file; bytes changed behind the check's back (size, modification time and header kept) are
// seen all the same, as the change time moved.
TEST_F(DbTest, ClosedTableReopensWithoutReadingItsFile) {
    const fs::path file = dir / "data" / "KURSIYER.DB";
    addTrainees({{"Zzqx", ""}});
    {
        db::Table t;
        openTrainees(t);
    }
    os::FaultyFileSystem counting;
    struct Restore {
        ~Restore() { os::useFileSystem(nullptr); }
    } restore;
    os::useFileSystem(&counting);
    auto reopen = [&] {
        counting.arm(os::FaultyFileSystem::Fault::None, 0);
        db::Table t;
        openTrainees(t);
        return std::make_pair(column(t, "AD"), counting.operations());
    };
    const auto [kept, keptOps] = reopen();
    EXPECT_EQ(kept, (std::vector<std::string>{"Zzqx"}));
    const auto time = fs::last_write_time(file);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        const auto at = bytes.find("Zzqx");
        ASSERT_NE(at, std::string::npos);
        f.seekp(static_cast<std::streamoff>(at + 3));
        f.put('y');
    }
    fs::last_write_time(file, time);
    const auto [read, readOps] = reopen();
    EXPECT_EQ(read, (std::vector<std::string>{"Zzqy"}));
    EXPECT_GT(readOps, keptOps);          // this time the file was read
    EXPECT_LT(reopen().second, readOps);  // and not again
}

// Rows are read in place from the table's records. This program's writes (in place, between
// rows so that blocks split and the file grows, most rows at once), another program's, a
// reading of the files again, a pack and an empty leave every row reading its own values (no
// row reads bytes that moved or were freed: run under ASan) and a dataset on its row.
TEST_F(DbTest, RowsReadInPlaceStayRightThroughEveryKindOfWrite) {
    const fs::path file = dir / "data" / "SIRA.DB";
    using F = paradox::FieldType;
    paradox::CreateOptions small;
    small.blockSizeKB = 1;
    paradox::Table::create(file, {{"NO", F::Long, 0}, {"AD", F::Alpha, 20}, {"NOT", F::Memo, 10}},
                           1, small);
    std::map<std::int64_t, std::pair<std::string, std::string>> expected;  // NO -> AD, NOT
    auto memo = [](std::int64_t k) { return k % 3 ? "memo of row " + std::to_string(k) : ""; };
    {
        auto p = paradox::Table::open(file, paradox::OpenMode::ReadWrite);
        p->writeBatch([&] {
            for (std::int64_t k = 2; k <= 600; k += 2) {
                paradox::Record r{P(k), P("A" + std::to_string(k)),
                                  memo(k).empty() ? P() : P(memo(k))};
                p->append(r);
                expected[k] = {"A" + std::to_string(k), memo(k)};
            }
        });
    }
    auto open = [&](db::Table& t) {
        t.setDatabaseName("TESTDB");
        t.setTableName("SIRA.DB");
        t.open();
    };
    db::Table t, u;
    open(t);
    open(u);
    ASSERT_TRUE(u.locate("NO", std::int64_t(300)));
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        std::map<std::int64_t, std::pair<std::string, std::string>> seen;
        for (t.first(); !t.eof(); t.next())
            seen[t.fieldByName("NO").asInteger()] = {t.fieldByName("AD").asString(),
                                                     t.fieldByName("NOT").asString()};
        EXPECT_EQ(seen, expected);
        if (u.active()) {
            EXPECT_EQ(u.fieldByName("NO").asInteger(), 300);
            EXPECT_EQ(u.fieldByName("AD").asString(), expected[300].first);
        }
    };
    auto edit = [&](std::int64_t k, const std::string& ad) {
        ASSERT_TRUE(t.locate("NO", k));
        t.edit();
        t.fieldByName("AD").setAsString(ad);
        t.post();
        expected[k].first = ad;
    };
    check("opened");
    edit(10, "X");
    check("an edit");
    for (std::int64_t k = 1; k <= 399; k += 2) {
        t.append();
        t.fieldByName("NO").setAsInteger(k);
        t.fieldByName("AD").setAsString("O" + std::to_string(k));
        t.fieldByName("NOT").setAsString(memo(k));
        t.post();
        expected[k] = {"O" + std::to_string(k), memo(k)};
    }
    check("appends between rows");
    for (auto& [k, v] : expected)
        if (k % 5 != 0) edit(k, "E" + std::to_string(k));
    check("most rows edited");
    inOtherProcess([&] {
        auto o = paradox::Table::open(file, paradox::OpenMode::ReadWrite);
        auto at = o->findKey({P(std::int64_t(4))});
        paradox::Record before = o->read(*at), after = before;
        after[1] = P("other");
        o->update(*at, before, after);
        at = o->findKey({P(std::int64_t(6))});
        o->remove(*at, o->read(*at));
        paradox::Record r{P(std::int64_t(5000)), P("new"), P("a memo from elsewhere")};
        o->append(r);
    });
    expected[4].first = "other";
    expected.erase(6);
    expected[5000] = {"new", "a memo from elsewhere"};
    t.refresh();
    check("another program's writes");
    edit(8, "after");
    check("an edit after them");
    t.close();
    u.close();
    t.pack();
    open(t);
    check("packed");
    t.emptyTable();
    expected.clear();
    check("emptied");
}
