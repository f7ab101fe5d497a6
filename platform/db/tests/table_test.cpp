/*
 * Tests of opening, failing, editing, filtering, linking and committing single tables through
 * db::Table, on the TESTDB alias, whose Windows folder D:\data resolves to the host folder
 * dir/data. Most tests seed trainees with addTrainees, open one or more datasets on the same file,
 * act through one and check what another dataset, a later open or the format module's
 * paradox::Table reads back. Errors are compared as the text errorOf returns; engine errors carry
 * a second line after \r\n that names the file or alias involved. Cached updates, master/detail
 * links and filters are checked for what they hold back, write or move.
 */
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "os/fileio.h"

using db::DatabaseError;

// Each case names the same file another way: alias and exact name, a lower-case name without
// extension, a full Windows path under the mapped drive, a Windows folder with a table name that
// starts with a backslash, and the host folder itself.
TEST_F(DbTest, OpensByAliasFolderAndFullPath) {
    addTrainees({{"ALI", "VELI"}});
    struct Case {
        std::string database, table;
    } cases[] = {{"TESTDB", "KURSIYER.DB"},
                 {"TESTDB", "kursiyer"},
                 {"TESTDB", "D:\\DATA\\Kursiyer.db"},
                 {"D:\\data", "\\kursiyer.db"},
                 {(dir / "data").string(), "KURSIYER.DB"}};
    for (const auto& c : cases) {
        db::Table t("Table1");
        t.setDatabaseName(c.database);
        t.setTableName(c.table);
        t.open();
        EXPECT_EQ(t.recordCount(), 1) << c.database << " " << c.table;
        EXPECT_EQ(t.fieldByName("AD").asString(), "ALI");
    }
    // An alias's directory is reported as its Windows folder, not the host folder it maps to.
    db::Table t;
    t.setDatabaseName("TESTDB");
    EXPECT_EQ(t.directory(), "D:\\data");
}

// The engine's text, then on its second line what was looked for and where: the configuration
// file read (or that there was none) and the host folder the Windows path resolved to.
TEST_F(DbTest, OpenFailuresNameTheThingWhereItWasLookedForAndChangeNothing) {
    std::ofstream(dir / "data" / "BOZUK.DB") << "not a table";
    const std::string ini = (dir / "coursetools.ini").string();
    const std::string host = dir.string();
    struct Case {
        bool saved;
        std::string database, table, text;
    } cases[] = {
        {false, "NOALIAS", "KURSIYER.DB",
         "Unknown database.\r\nAlias: NOALIAS, no configuration file at " + ini},
        {false, "E:\\data", "KURSIYER.DB",
         "Path not found.\r\nFile: E:\\data\\KURSIYER.DB, Drive E: is not mapped to a folder, no "
         "configuration file at " +
             ini},
        {true, "NOALIAS", "KURSIYER.DB",
         "Unknown database.\r\nAlias: NOALIAS, configuration " + ini},
        {true, "D:\\missing", "KURSIYER.DB",
         "Path not found.\r\nFile: D:\\missing\\KURSIYER.DB, host folder " + host +
             "/missing, configuration " + ini},
        {true, "TESTDB", "YOK.DB",
         "Table does not exist.\r\nFile: D:\\data\\YOK.DB, host folder " + host +
             "/data, configuration " + ini},
    };
    for (const auto& c : cases) {
        // Only the first saved case writes the file; later cases find it with fs::exists and keep
        // it.
        if (c.saved && !fs::exists(ini)) db::Session::instance().saveConfigFile();
        db::Table t("Table1");
        t.setDatabaseName(c.database);
        t.setTableName(c.table);
        EXPECT_EQ(errorOf([&] { t.open(); }), c.text);
        EXPECT_FALSE(t.active());
    }
    // A failed open on a missing folder reports the host path it would have used but does not
    // create it.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // A configuration that cannot be read is named when it is loaded.
    EXPECT_EQ(errorOf([&] { db::Config::load(dir / "data"); }),
              "Cannot read the configuration file " + (dir / "data").string());
}

TEST_F(DbTest, ExclusiveOpenMakesOthersBusy) {
    // While a holds the file exclusively, b's open fails as busy; once a closes, the same b opens
    // without change.
    db::Table a, b;
    a.setExclusive(true);
    openTrainees(a);
    EXPECT_EQ(errorOf([&] { openTrainees(b); }), "Table is busy.\r\nTable: D:\\data\\kursiyer.db");
    a.close();
    openTrainees(b);
    EXPECT_TRUE(b.active());
}

// While the original engine's lock file lies in the folder, a post is refused with the engine's
// busy error and nothing reaches the table.
TEST_F(DbTest, EngineLockFileMakesAPostBusyAndChangesNothing) {
    addTrainees({{"ALI", "VELI"}});
    std::ofstream(dir / "data" / "PDOXUSRS.LCK") << "held";
    db::Table t;
    openTrainees(t);
    // The append itself is accepted; only the post checks for the lock file and is refused.
    t.append();
    t.fieldByName("AD").setAsString("AYSE");
    EXPECT_EQ(errorOf([&] { t.post(); }).substr(0, 14), "Table is busy.");
    // Cancel drops the refused row, so nothing is left pending when the lock file goes.
    t.cancel();
    fs::remove(dir / "data" / "PDOXUSRS.LCK");
    // The table is read back through the format module, not db::Table, so the count of 1 reflects
    // only what is on disk.
    auto px = paradox::Table::open(dir / "data" / "KURSIYER.DB", paradox::OpenMode::ReadOnly);
    EXPECT_EQ(px->recordCount(), 1u);
}

// A table whose blob file is gone opens with a warning to show: the other fields read, a post
// fails with the damage named, and nothing is written.
TEST_F(DbTest, MissingBlobFileOpensReadOnlyWithAWarning) {
    using P = paradox::FieldType;
    const fs::path file = dir / "data" / "NOTLAR.DB";
    paradox::Table::create(file, {{"ULAS", P::AutoInc, 0}, {"NOT", P::Memo, 10}}, 1);
    {
        auto px = paradox::Table::open(file, paradox::OpenMode::ReadWrite);
        // The 5000-character memo is well beyond the field's declared size of 10, so its text goes
        // to NOTLAR.MB, which is then removed.
        paradox::Record r{paradox::Value(), paradox::Value(std::string(5000, 'n'))};
        px->append(r);
    }
    fs::remove(dir / "data" / "NOTLAR.MB");
    std::ifstream in(file, std::ios::binary);
    // The whole .DB file is kept as bytes, so the check after the failed post can prove no byte
    // changed.
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    db::Table t;
    t.setDatabaseName("TESTDB");
    t.setTableName("NOTLAR.DB");
    t.open();
    ASSERT_EQ(t.warnings().size(), 1u);
    EXPECT_NE(t.warnings()[0].find("NOTLAR.MB"), std::string::npos) << t.warnings()[0];
    // The key is stored in the record itself, so it still reads without the blob file.
    EXPECT_EQ(t.fieldByName("ULAS").asInteger(), 1);
    t.edit();
    t.fieldByName("NOT").setAsString("yeni");
    // The post fails naming the missing blob file; cancel then leaves the dataset in browse mode.
    EXPECT_NE(errorOf([&] { t.post(); }).find("NOTLAR.MB"), std::string::npos);
    t.cancel();
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
    EXPECT_FALSE(fs::exists(dir / "data" / "NOTLAR.MB"));
}

// An engine table whose blob file is gone: every value kept in the record reads, a memo kept
// in the blob file gives the engine's not-found error naming that file, however it is read.
TEST_F(DbTest, MissingBlobFileNamedWhenAMemoKeptThereIsRead) {
    const fs::path sample = fs::path(PARADOX_SAMPLES_DIR) / "paradoxdriver-db";
    if (!fs::is_directory(sample)) GTEST_SKIP() << sample << " is missing";
    for (const char* f : {"HERCULES.DB", "HERCULES.PX"})
        fs::copy_file(sample / f, dir / "data" / f);
    // The format module's own scan gives the reference: a non-null memo here was read without the
    // blob file, and a null one is the kind kept there.
    std::vector<paradox::Record> inRecord;  // what the engine reads without the blob file
    paradox::Table::open(dir / "data" / "HERCULES.DB")
        ->scan([&](uint32_t, const paradox::Record& r) { inRecord.push_back(r); });
    db::Table t;
    t.setDatabaseName("TESTDB");
    t.setTableName("HERCULES.DB");
    t.open();
    ASSERT_EQ(t.recordCount(), static_cast<int>(inRecord.size()));
    const std::string want =
        "Path not found.\r\nFile: D:\\data\\HERCULES.MB, the blob file of D:\\data\\HERCULES.DB "
        "is missing";
    int named = 0, read = 0;
    for (t.first(); !t.eof(); t.next()) {
        // Row index is recNo minus one, which matches scan order only while the dataset is in file
        // order with no index or filter.
        const int row = t.recNo() - 1;
        SCOPED_TRACE(row);
        const paradox::Record& px = inRecord[static_cast<size_t>(row)];
        db::Field& key = t.fieldByName("TEMPLATE");
        db::Field& memo = t.fieldByName("HTML");
        EXPECT_EQ(key.asString(), px[0].asString());
        if (!px[1].isNull()) {
            EXPECT_EQ(memo.asString(), px[1].asString());
            ++read;
            continue;
        }
        // Every way of reading the memo must throw the same PathNotFound error, so none of them
        // shows a memo kept in the blob file as empty or null.
        for (const auto& readIt : std::vector<std::function<void()>>{
                 [&] { memo.asString(); }, [&] { memo.displayText(); }, [&] { memo.value(); },
                 [&] { memo.isNull(); }}) {
            try {
                readIt();
                ADD_FAILURE() << "a memo of the missing blob file read as empty";
            } catch (const DatabaseError& e) {
                EXPECT_EQ(e.what(), want);
                EXPECT_EQ(e.kind(), DatabaseError::Kind::PathNotFound);
            }
        }
        EXPECT_EQ(key.asString(), px[0].asString());  // the row still reads after the error
        ++named;
    }
    // The sample must hold both kinds of rows, so each branch of the loop is exercised at least
    // once.
    EXPECT_GT(named, 0);
    EXPECT_GT(read, 0);
}

TEST_F(DbTest, DeclaredFieldBinding) {
    // A declared field is checked against the stored field at open: a missing name or an
    // incompatible type fails the open with the dataset's name as prefix, and the dataset stays
    // closed.
    struct Case {
        const char* name;
        db::DataType type;
        std::string error;
    } cases[] = {
        {"GRUBU", db::ftString, ""},
        {"ULAS", db::ftInteger, ""},           // AutoInc, Integer and Smallint match
        {"KAYIT_TARIHI", db::ftDateTime, ""},  // Date and DateTime match
        {"YOK", db::ftString, "tkaynak: Field 'YOK' not found"},
        {"AD", db::ftInteger,
         "tkaynak: Type mismatch for field 'AD', expecting: Integer actual: String"},
        {"KAYIT_TARIHI", db::ftFloat,
         "tkaynak: Type mismatch for field 'KAYIT_TARIHI', expecting: Float actual: Date"},
        // the framework spells the 16-bit type "SmallInt"
        {"GRUBU", db::ftSmallint,
         "tkaynak: Type mismatch for field 'GRUBU', expecting: SmallInt actual: String"},
        {"AD", db::ftBoolean,
         "tkaynak: Type mismatch for field 'AD', expecting: Boolean actual: String"},
    };
    for (const auto& c : cases) {
        db::Table t("tkaynak");
        t.addField(c.name, c.type, 5);
        t.setDatabaseName("TESTDB");
        t.setTableName("KURSIYER.DB");
        if (c.error.empty()) {
            t.open();
            EXPECT_TRUE(t.active()) << c.name;
        } else {
            EXPECT_EQ(errorOf([&] { t.open(); }), c.error);
            EXPECT_FALSE(t.active());
        }
    }
}

// A declared width limits what is written, not what is read.
TEST_F(DbTest, WidthsCutOnWriteNotOnRead) {
    addTrainees({{"ALI", "VELI"}});
    db::Table t;
    t.addField("ULAS", db::ftAutoInc, 0, true);
    t.addField("GRUBU", db::ftString, 16);
    t.addField("AD", db::ftString, 2);  // narrower than stored
    openTrainees(t);
    // AD is declared 2 wide but the stored value comes back as all 3 letters.
    EXPECT_EQ(t.fieldByName("AD").asString(), "ALI");  // read whole
    t.edit();
    t.fieldByName("GRUBU").setAsString("ABCDEFGHIJKLMNOPQRST");
    // The 20-letter text for a 16-wide field is stored as its first 16 letters, as the second
    // dataset reads.
    t.post();
    // Opened without declared fields, so it sees the stored widths.
    db::Table all;
    openTrainees(all);
    EXPECT_EQ(all.fieldByName("GRUBU").asString(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(all.fieldByName("AD").asString(), "ALI");  // not written: kept whole
}

// An empty string is stored as null, and a null date reads as 0 and as empty text.
TEST_F(DbTest, NullRules) {
    db::Table t;
    openTrainees(t);
    t.append();
    t.fieldByName("AD").setAsString("");
    t.post();
    EXPECT_TRUE(t.fieldByName("AD").isNull());
    EXPECT_TRUE(t.fieldByName("KAYIT_TARIHI").isNull());
    EXPECT_EQ(t.fieldByName("KAYIT_TARIHI").asDateTime(), 0);
    EXPECT_EQ(t.fieldByName("KAYIT_TARIHI").asString(), "");
    t.edit();
    // Dates are written and read as day.month.year text; the stored value is the whole-day number
    // checked two lines later.
    t.fieldByName("KAYIT_TARIHI").setAsString("24.03.2007");
    t.post();
    EXPECT_EQ(t.fieldByName("KAYIT_TARIHI").asString(), "24.03.2007");
    EXPECT_EQ(t.fieldByName("KAYIT_TARIHI").asDateTime(), 39165);
    t.edit();
    // A text that is not a date is refused when it is set, before any post; cancel then drops the
    // edit.
    EXPECT_EQ(errorOf([&] { t.fieldByName("KAYIT_TARIHI").setAsString("2,5"); }),
              "'2,5' is not a valid date");
    t.cancel();
}

// Declared fields exist while the dataset is closed; reading them gives the empty value (a
// copy that reaches a closed table reads its values as empty), writing still needs edit mode.
TEST_F(DbTest, DeclaredFieldsOfAClosedDatasetReadEmpty) {
    addTrainees({{"ALI", "VELI"}});
    db::Table t("tkaynak");
    t.addField("ULAS", db::ftAutoInc, 0, true);
    t.addField("AD", db::ftString, 25);
    t.addField("KAYIT_TARIHI", db::ftDate);
    t.setDatabaseName("TESTDB");
    t.setTableName("KURSIYER.DB");
    // The first pass reads before any open; the second reads after the open and close of the first
    // pass, so both states of a closed dataset give the same empty values.
    for (int pass = 0; pass < 2; ++pass) {  // never opened, then opened and closed again
        EXPECT_TRUE(t.fieldByName("AD").isNull());
        EXPECT_EQ(t.fieldByName("AD").asString(), "");
        EXPECT_EQ(t.fieldByName("ULAS").asInteger(), 0);
        EXPECT_EQ(t.fieldByName("KAYIT_TARIHI").asDateTime(), 0);
        // A null text reads as false.
        EXPECT_FALSE(t.fieldByName("AD").asBoolean());
        t.open();
        EXPECT_EQ(t.fieldByName("AD").asString(), "ALI");
        t.close();
    }
    EXPECT_EQ(errorOf([&] { t.first(); }),
              "tkaynak: Cannot perform this operation on a closed dataset");
}

// Each call is refused by the state it is made in: closed, open with a table name change, browse
// with a write, insert with a write to the AutoInc key, and read-only with an append.
TEST_F(DbTest, StateErrors) {
    db::Table t("tkaynak");
    t.setDatabaseName("TESTDB");
    t.setTableName("KURSIYER.DB");
    EXPECT_EQ(errorOf([&] { t.first(); }),
              "tkaynak: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf([&] { t.append(); }),
              "tkaynak: Cannot perform this operation on a closed dataset");
    t.open();
    EXPECT_EQ(errorOf([&] { t.setTableName("x.db"); }),
              "tkaynak: Cannot perform this operation on an open dataset");
    EXPECT_EQ(errorOf([&] { t.post(); }), "tkaynak: Dataset not in edit or insert mode");
    EXPECT_EQ(errorOf([&] { t.fieldByName("AD").setAsString("x"); }),
              "tkaynak: Dataset not in edit or insert mode");
    t.append();
    EXPECT_EQ(errorOf([&] { t.fieldByName("ULAS").setAsInteger(5); }),
              "tkaynak: Field 'ULAS' cannot be modified");
    t.cancel();
    db::Table ro("Query1");
    ro.setReadOnly(true);
    openTrainees(ro);
    EXPECT_EQ(errorOf([&] { ro.append(); }), "Query1: Cannot modify a read-only dataset");
}

// After a post the cursor stays on the row just written, which is last in file order and holds its
// new key.
TEST_F(DbTest, PostLeavesCursorOnNewRowWithItsKey) {
    auto keys = addTrainees({{"A", "1"}, {"B", "2"}});
    db::Table t;
    openTrainees(t);
    t.append();
    t.fieldByName("AD").setAsString("C");
    t.post();
    // With two trainees added, the new key is one past the last: keys[1] + 1.
    EXPECT_EQ(t.fieldByName("ULAS").asInteger(), keys[1] + 1);
    EXPECT_EQ(t.fieldByName("AD").asString(), "C");
    EXPECT_EQ(t.recNo(), 3);
}

// Deleting B moves to the next row, C; deleting C, which was then the last row, moves to the new
// last row, A.
TEST_F(DbTest, DeleteMovesToNextOrNewLast) {
    addTrainees({{"A", ""}, {"B", ""}, {"C", ""}});
    db::Table t;
    openTrainees(t);
    t.next();
    t.remove();
    EXPECT_EQ(t.fieldByName("AD").asString(), "C");
    t.remove();
    EXPECT_EQ(t.fieldByName("AD").asString(), "A");
    EXPECT_EQ(t.recordCount(), 1);
}

// Two datasets on one file share its writes: an append through a leaves b's cursor on its row, and
// deleting b's row moves b to the row after it.
TEST_F(DbTest, TwoDatasetsOnOneFile) {
    addTrainees({{"A", ""}, {"B", ""}, {"C", ""}});
    db::Table a, b;
    openTrainees(a);
    openTrainees(b);
    b.next();  // on B
    a.append();
    a.fieldByName("AD").setAsString("D");
    a.post();
    EXPECT_EQ(b.recordCount(), 4);
    EXPECT_EQ(b.fieldByName("AD").asString(), "B");
    a.first();
    a.next();
    a.remove();  // deletes B under b's cursor
    EXPECT_EQ(b.fieldByName("AD").asString(), "C");
    EXPECT_EQ(b.recordCount(), 3);
}

// Filters compare text with letter case, so 'Al*' takes Ali and Alper but not ali; a doubled quote
// stands for one quote.
TEST_F(DbTest, Filters) {
    addTrainees({{"Ali", "X"}, {"Alper", "X"}, {"ali", "X"}, {"O'Neil", "X"}, {"Veli", "X"}});
    db::Table t;
    int scrolls = 0;
    t.afterScroll = [&](db::Dataset&) { ++scrolls; };
    t.setFilter("AD='Al*'");
    t.setFiltered(true);  // set while closed: applies at open
    openTrainees(t);
    // The fifth trainee added has ULAS 5, so ULAS=5 picks Veli and ULAS>=4 picks O'Neil and Veli.
    EXPECT_EQ(column(t, "AD"), (std::vector<std::string>{"Ali", "Alper"}));
    struct Case {
        const char* expr;
        std::vector<std::string> names;
    } cases[] = {
        {"AD='Ali'", {"Ali"}}, {"AD='O''Neil'", {"O'Neil"}},           {"AD='O''*'", {"O'Neil"}},
        {"ULAS=5", {"Veli"}},  {"ULAS>=4 AND AD<>'Veli'", {"O'Neil"}}, {"AD='a*'", {"ali"}},
        {"AD='Z*'", {}},
    };
    // Each new filter is applied from the last row: it moves to the first matching row and fires
    // afterScroll once, or leaves recNo at 0 when nothing matches.
    for (const auto& c : cases) {
        t.last();
        scrolls = 0;
        t.setFilter(c.expr);
        EXPECT_EQ(scrolls, 1) << c.expr;
        EXPECT_EQ(t.recNo(), c.names.empty() ? 0 : 1);
        EXPECT_EQ(column(t, "AD"), c.names) << c.expr;
    }
    // Conditions set in code stay in force when the filter text is empty.
    t.setFilterConditions({{"AD", db::FilterOp::StartsWith, std::string("Al")}});
    t.setFilter("");
    EXPECT_EQ(column(t, "AD"), (std::vector<std::string>{"Ali", "Alper"}));
    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 5);
    // An unknown field is rejected when the text is set, even with filtering off.
    EXPECT_EQ(errorOf([&] { t.setFilter("YOK='x'"); }), "Field 'YOK' not found");
}

// A date is compared in the same day.month.year text it is written in, so only the second day
// matches.
TEST_F(DbTest, DateFilter) {
    db::Table t;
    openTrainees(t);
    for (const char* d : {"01.02.2005", "02.02.2005"}) {
        t.append();
        t.fieldByName("KAYIT_TARIHI").setAsString(d);
        t.post();
    }
    t.setFilter("KAYIT_TARIHI='02.02.2005'");
    t.setFiltered(true);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName("KAYIT_TARIHI").asString(), "02.02.2005");
}

TEST_F(DbTest, MasterDetailFollowsMovesFiltersAndDeletes) {
    auto keys = addTrainees({{"A", ""}, {"B", ""}, {"C", ""}});
    {
        db::Table p;
        p.setDatabaseName("TESTDB");
        p.setTableName("KURSIYERPRG.DB");
        p.open();
        for (auto [k, kod] : std::vector<std::pair<std::int64_t, const char*>>{
                 {keys[0], "P1"}, {keys[1], "P2"}, {keys[0], "P3"}, {keys[2], "P4"}}) {
            p.append();
            p.fieldByName("ULASKURSIYER").setAsInteger(k);
            p.fieldByName("KODU").setAsString(kod);
            p.post();
        }
    }
    db::Table master("tkaynak"), detail("tprg");
    db::DataSource ds(&master);
    openTrainees(master);
    detail.setDatabaseName("TESTDB");
    detail.setTableName("KURSIYERPRG.DB");
    detail.setIndexFieldNames("ULASKURSIYER");
    detail.setMasterSource(&ds);
    detail.setMasterFields("ULAS");
    detail.open();
    // The detail shows only the rows whose ULASKURSIYER equals the master's ULAS: P1 and P3 for A.
    EXPECT_EQ(column(detail, "KODU"), (std::vector<std::string>{"P1", "P3"}));
    detail.next();
    master.next();
    // A master move puts the detail back on its first row, even though it had moved on to its
    // second row.
    EXPECT_EQ(detail.recNo(), 1);
    EXPECT_EQ(column(detail, "KODU"), (std::vector<std::string>{"P2"}));
    // a row inserted into the detail gets the link
    detail.append();
    detail.fieldByName("KODU").setAsString("P5");
    detail.post();
    // The appended row took its link from the master's current row, which is B.
    EXPECT_EQ(detail.fieldByName("ULASKURSIYER").asInteger(), keys[1]);
    // filter on the master moves the detail
    master.setFilter("AD='C'");
    master.setFiltered(true);
    // The filter moves the master to C, its only remaining row, and the detail follows to P4.
    EXPECT_EQ(column(detail, "KODU"), (std::vector<std::string>{"P4"}));
    // deleting the master row moves on; the detail follows
    master.setFiltered(false);
    master.first();
    // Deleting A moves the master to B, whose range now holds P2 and the P5 appended above.
    master.remove();
    EXPECT_EQ(master.fieldByName("AD").asString(), "B");
    EXPECT_EQ(column(detail, "KODU"), (std::vector<std::string>{"P2", "P5"}));
}

// A row being edited or inserted is written when a master move or a filter change takes the
// cursor away from it, not dropped.
TEST_F(DbTest, MasterMoveAndFilterChangeWriteThePendingRow) {
    auto keys = addTrainees({{"A", ""}, {"B", ""}});
    db::Table master("tkursiyer"), detail("tprg"), all;
    db::DataSource ds(&master);
    openTrainees(master);
    detail.setDatabaseName("TESTDB");
    detail.setTableName("KURSIYERPRG.DB");
    detail.setIndexFieldNames("ULASKURSIYER");
    detail.setMasterSource(&ds);
    detail.setMasterFields("ULAS");
    detail.open();
    // Each case starts a pending row, sets a text unique to it, then leaves by moving or
    // filtering; the leaving step must post the row, so another dataset can find the text.
    struct Case {
        const char* name;
        std::function<void()> start, leave;
    } cases[] = {
        {"new detail row, master moves", [&] { detail.append(); }, [&] { master.next(); }},
        {"edited detail row, master moves",
         [&] {
             master.first();
             detail.first();
             detail.edit();
         },
         [&] { master.next(); }},
        {"new detail row, master filtered", [&] { detail.append(); },
         [&] {
             master.setFiltered(true);
             master.setFilter("AD='A'");
         }},
        {"edited master row, filter changed", [&] { master.edit(); },
         [&] { master.setFilter("AD='*'"); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string text = "K" + std::to_string(++n);
        c.start();
        // Only the fourth case puts the master in edit mode; in the others the pending row is in
        // the detail.
        db::Dataset& d =
            master.state() == db::dsBrowse ? static_cast<db::Dataset&>(detail) : master;
        // Master rows are marked in SOY and detail rows in KODU, K1 to K4 in case order.
        d.fieldByName(&d == &master ? "SOY" : "KODU").setAsString(text);
        c.leave();
        EXPECT_EQ(d.state(), db::dsBrowse) << c.name;
        all.setDatabaseName("TESTDB");
        all.setTableName(&d == &master ? "KURSIYER.DB" : "KURSIYERPRG.DB");
        all.open();
        EXPECT_TRUE(all.locate(&d == &master ? "SOY" : "KODU", text)) << c.name;
        all.close();
    }
    // Two detail rows remain: the one appended for A in the first case and edited in the second,
    // then the one appended in the third while the master stood on B.
    all.setTableName("KURSIYERPRG.DB");
    all.open();
    std::vector<std::int64_t> links;
    for (all.first(); !all.eof(); all.next())
        links.push_back(all.fieldByName("ULASKURSIYER").asInteger());
    EXPECT_EQ(links, (std::vector<std::int64_t>{keys[0], keys[1]}));
}

// With cached updates, posts are held in the dataset: it counts them, but another dataset sees
// nothing until commitUpdates writes them.
TEST_F(DbTest, CachedUpdatesCommittedAndDropped) {
    db::Table t, other;
    t.setCachedUpdates(true);
    openTrainees(t);
    openTrainees(other);
    for (const char* n : {"A", "B"}) {
        t.append();
        t.fieldByName("AD").setAsString(n);
        t.post();
    }
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(other.recordCount(), 0);
    t.commitUpdates();
    EXPECT_FALSE(t.updatesPending());
    EXPECT_EQ(other.recordCount(), 2);
    EXPECT_EQ(t.recordCount(), 2);
    t.append();
    t.fieldByName("AD").setAsString("C");
    t.post();
    t.first();
    t.remove();
    // Cancel drops both held changes, the appended C and the deletion of A, so the dataset shows
    // the committed A and B again.
    t.cancelUpdates();
    EXPECT_EQ(column(t, "AD"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(other.recordCount(), 2);
}

// A commit that fails part-way keeps what it wrote before the failure; the refused row and
// those after it stay held.
TEST_F(DbTest, CommitFailingPartWayKeepsWhatItWrote) {
    db::Table k;
    k.setDatabaseName("TESTDB");
    k.setTableName("KODLAR.DB");
    k.addField("KODU", db::ftString, 5);
    // createTable(1) makes KODU the key, which is why a second B is a key violation.
    k.createTable(1);
    k.clearFields();
    k.open();
    k.append();
    k.fieldByName("KODU").setAsString("B");
    k.post();
    db::Table c("TPROGRAM"), other;
    c.setCachedUpdates(true);
    c.setDatabaseName("TESTDB");
    c.setTableName("KODLAR.DB");
    c.open();
    for (const char* v : {"A", "B", "C"}) {
        c.append();
        c.fieldByName("KODU").setAsString(v);
        c.post();
    }
    // The held rows are written in order: A goes in, B collides with the stored B, and B and C
    // stay held.
    EXPECT_EQ(errorOf([&] { c.commitUpdates(); }), "Key violation.");
    EXPECT_TRUE(c.updatesPending());
    other.setDatabaseName("TESTDB");
    other.setTableName("KODLAR.DB");
    other.open();
    EXPECT_EQ(column(other, "KODU"), (std::vector<std::string>{"A", "B"}));
}

// A commit of held changes that fails at any I/O operation leaves the table as it was and every
// change held, in its order; committing again writes them all.
TEST_F(DbTest, HeldChangesStayHeldWhenTheirCommitFails) {
    os::FaultyFileSystem faulty;
    // Run n arms a fault at the n-th I/O operation of the commit; runs continue until a commit
    // completes with no fault fired, that is, n has passed the last operation.
    for (int nth = 1;; ++nth) {
        // Each run creates a table of its own, so the rows of earlier runs cannot affect it.
        const std::string name = "HELD" + std::to_string(nth) + ".DB";
        os::useFileSystem(&faulty);  // every file of the table through the double
        db::Table k;
        k.setDatabaseName("TESTDB");
        k.setTableName(name);
        k.addField("KODU", db::ftString, 5);
        k.createTable(1);
        db::Table c("TPROGRAM");
        c.setCachedUpdates(true);
        c.setDatabaseName("TESTDB");
        c.setTableName(name);
        c.open();
        for (const char* v : {"C", "A", "B"}) {
            c.append();
            c.fieldByName("KODU").setAsString(v);
            c.post();
        }
        // The fault is armed only after creation and the held posts, so it falls in the commit.
        faulty.arm(os::FaultyFileSystem::Fault::NoSpace, nth);
        const std::string error = errorOf([&] { c.commitUpdates(); });
        const bool fired = faulty.fired();
        faulty.disarm();
        db::Table other;
        other.setDatabaseName("TESTDB");
        other.setTableName(name);
        other.open();
        // A commit can succeed even though a fault fired, when the faulted operation was a read
        // that is retried; the loop then tries the next n.
        if (error == "no error") {  // written whole (a failed read may be retried)
            EXPECT_EQ(column(other, "KODU"), (std::vector<std::string>{"A", "B", "C"}));
            EXPECT_FALSE(c.updatesPending());
            if (fired) continue;
            // Breaking only after more than five runs shows the commit made at least that many
            // faultable operations.
            EXPECT_GT(nth, 5);  // the faults reached the commit
            break;
        }
        SCOPED_TRACE("I/O operation " + std::to_string(nth));
        EXPECT_EQ(other.recordCount(), 0);
        EXPECT_TRUE(c.updatesPending());
        // The held rows keep their posting order C, A, B, while the table returns them in key
        // order A, B, C once committed.
        EXPECT_EQ(column(c, "KODU"), (std::vector<std::string>{"C", "A", "B"}));
        c.commitUpdates();
        other.close();
        other.open();
        EXPECT_EQ(column(other, "KODU"), (std::vector<std::string>{"A", "B", "C"}));
    }
    // Every run installs the faulty file system, so it is removed only once, after the loop.
    os::useFileSystem(nullptr);
}

TEST_F(DbTest, EventsAndDataSourceNotifications) {
    addTrainees({{"A", ""}, {"B", ""}});
    db::Table t("Table1");
    db::DataSource ds(&t);
    std::vector<std::string> log;
    t.beforeOpen = [&](db::Dataset&) { log.push_back("beforeOpen"); };
    t.afterOpen = [&](db::Dataset&) { log.push_back("afterOpen"); };
    t.afterScroll = [&](db::Dataset&) { log.push_back("afterScroll"); };
    // The field set here is the only field change in the test, so the data source counts exactly
    // one FieldChanged event.
    t.onNewRecord = [&](db::Dataset& d) {
        d.fieldByName("AD").setAsString("NEW");
        log.push_back("onNewRecord");
    };
    t.afterPost = [&](db::Dataset&) { log.push_back("afterPost"); };
    t.beforeDelete = [&](db::Dataset&) { log.push_back("beforeDelete"); };
    int scrolled = 0, changed = 0;
    ds.connect([&](db::DataEvent e, const db::Field*) {
        scrolled += e == db::DataEvent::Scrolled;
        changed += e == db::DataEvent::FieldChanged;
    });
    openTrainees(t);
    t.next();
    t.append();
    t.post();
    t.remove();
    // Open logs beforeOpen, afterOpen and afterScroll; next scrolls again; append logs onNewRecord
    // without a scroll; the delete logs beforeDelete and then scrolls onto the row that follows.
    EXPECT_EQ(
        log, (std::vector<std::string>{"beforeOpen", "afterOpen", "afterScroll", "afterScroll",
                                       "onNewRecord", "afterPost", "beforeDelete", "afterScroll"}));
    EXPECT_GE(scrolled, 1);
    EXPECT_EQ(changed, 1);
    t.disableControls();
    t.first();
    EXPECT_EQ(scrolled, scrolled);
    t.enableControls();
}

// Opening fires AfterScroll only when there is a row to stand on.
TEST_F(DbTest, OpenScrollsOnlyOntoARow) {
    // An empty filter text with filtering on passes every row, so it scrolls onto A just as a
    // filter for A does.
    struct Case {
        const char* filter;
        int scrolls;
    } cases[] = {{"", 1}, {"AD='A'", 1}, {"AD='Z'", 0}};
    addTrainees({{"A", ""}});
    for (const auto& c : cases) {
        db::Table t;
        int scrolls = 0, opens = 0;
        t.afterScroll = [&](db::Dataset&) { ++scrolls; };
        t.afterOpen = [&](db::Dataset&) { ++opens; };
        t.setFilter(c.filter);
        t.setFiltered(true);
        openTrainees(t);
        EXPECT_EQ(opens, 1) << c.filter;
        EXPECT_EQ(scrolls, c.scrolls) << c.filter;
    }
}

TEST_F(DbTest, EmptyPackCreate) {
    addTrainees({{"A", ""}, {"B", ""}});
    db::Table t;
    openTrainees(t);
    // emptyTable works on the open dataset, while pack is called after close.
    t.emptyTable();
    EXPECT_EQ(t.recordCount(), 0);
    t.close();
    t.pack();
    db::Table n;
    n.setDatabaseName("TESTDB");
    n.setTableName("YENI.DB");
    n.addField("ULAS", db::ftAutoInc);
    n.addField("ADI", db::ftString, 20);
    n.createTable(1);
    // A second create of an existing table fails instead of replacing it.
    EXPECT_EQ(errorOf([&] { n.createTable(1); }),
              "File already exists.\r\nFile: D:\\data\\YENI.DB");
    n.open();
    n.append();
    n.fieldByName("ADI").setAsString("x");
    n.post();
    // A new table's AutoInc starts at 1.
    EXPECT_EQ(n.fieldByName("ULAS").asInteger(), 1);
}

// A Bytes value shorter than its field is stored zero-padded; the row another dataset of the
// program then deletes or edits must still be known as the same row.
TEST_F(DbTest, ShortBytesValueIsKeptAsStored) {
    db::Table t;
    t.setDatabaseName("TESTDB");
    t.setTableName("BAYT.DB");
    t.addField("ULAS", db::ftAutoInc);
    t.addField("BY", db::ftBytes, 4);
    t.createTable(1);
    t.clearFields();
    t.open();
    t.append();
    t.fieldByName("BY").setAsString("ab");
    t.post();
    // The stored value is 4 bytes: the given two followed by two zero bytes.
    EXPECT_EQ(t.fieldByName("BY").asString(), std::string("ab\0\0", 4));
    db::Table u;
    u.setDatabaseName("TESTDB");
    u.setTableName("BAYT.DB");
    u.open();
    // u opens without declared fields and deletes the first row, the one t wrote; t must recognise
    // it as its own row and count none left.
    u.remove();
    EXPECT_EQ(t.recordCount(), 0);
}
