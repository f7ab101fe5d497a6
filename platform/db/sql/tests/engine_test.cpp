/*
 * Runs SQL statements against the in-memory course tables from fixture.h and checks results, exact
 * error texts, live-result mappings and CREATE TABLE parsing. Each Statements test gets a fresh
 * MemoryCatalog filled in SetUp, so rows one test sees are never those another test touched. The
 * shared cases() list drives both the known-answer test and the Turkish-locale test. The Turkish
 * test compares against answers computed first under the starting locale. Error tests compare
 * whole messages, token and line number included, so any change in wording breaks them.
 */
#include "sql/engine.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "cases.h"
#include "fixture.h"

namespace {

using namespace sqltest;

class Statements : public ::testing::Test {
protected:
    void SetUp() override { fillCourse(cat); }
    MemoryCatalog cat;
};

TEST_F(Statements, GiveTheKnownAnswers) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        sql::ResultSet rs;
        try {
            // An engine error is recorded as a failure and the case is skipped with continue, so
            // one broken case does not hide the results of the rest.
            rs = sql::Statement(c.sql).select(cat, c.params, os::currentLocale());
        } catch (const db::DatabaseError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // An empty columns list means the case checks only its rows, not column names or types.
        if (!c.columns.empty()) {
            EXPECT_EQ(columnsOf(rs), c.columns);
        }
        EXPECT_EQ(rowsOf(rs, c.pick), c.rows);
    }
}

// The tools run inside a window system that switches the process to the user's locale; names,
// keywords and number literals must read the same under a Turkish one (where 'i' does not
// upper-case to 'I' and the decimal separator is a comma).
TEST_F(Statements, ReadTheSameUnderATurkishProcessLocale) {
    // Expected results are taken before the locale is switched, so the check below only asks that
    // a Turkish locale gives the same answers.
    std::vector<sql::ResultSet> expected;
    for (const Case& c : cases())
        expected.push_back(sql::Statement(c.sql).select(cat, c.params, os::currentLocale()));
    // setlocale(LC_ALL, nullptr) returns a string the next setlocale call may overwrite, so it is
    // copied before switching.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* turkish = nullptr;
    // Tries the usual spellings of a Turkish locale in order and keeps the first one the C library
    // accepts; setlocale returns null for a name it does not have.
    for (const char* name : {"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR.ISO-8859-9", "tr_TR"})
        if (!turkish && std::setlocale(LC_ALL, name)) turkish = name;
    // Every failed setlocale call leaves the previous locale in place, so skipping here needs no
    // restore.
    if (!turkish) GTEST_SKIP() << "no Turkish locale installed";
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const Case& c = cases()[i];
        SCOPED_TRACE(std::string(turkish) + ": " + c.name);
        try {
            // Errors are caught per case so the loop always reaches the restore at the end.
            sql::ResultSet rs = sql::Statement(c.sql).select(cat, c.params, os::currentLocale());
            EXPECT_EQ(columnsOf(rs), columnsOf(expected[i]));
            EXPECT_EQ(rs.rows, expected[i].rows);
        } catch (const db::DatabaseError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Restores the saved locale so tests run later in the process do not run under a Turkish one.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(Statements, ReportErrorsInTheEngineWords) {
    // Pairs a statement with the exact what() text the engine must throw; parameters are passed
    // empty, so :missing has no value.
    struct Err {
        std::string sql;
        std::string text;
    };
    const std::vector<Err> errs = {
        {"select from kursiyer", "Invalid use of keyword.\nToken: from\nLine Number: 1"},
        {"select ad from kursiyer\r\nwhere", "Unexpected end of command.\nLine Number: 2"},
        {"select ad, from kursiyer", "Invalid use of keyword.\nToken: from\nLine Number: 1"},
        {"select ad from kursiyer where ad = 'x", "Unexpected end of command.\nLine Number: 1"},
        {"select ad from kursiyer where ad # 1", "Invalid token.\nToken: #\nLine Number: 1"},
        {"select a.xyz from kursiyer a", "Invalid field name.\nToken: a.xyz\nLine Number: 1"},
        {"select ad from kursiyer\nwhere b.ulas = 1",
         "Invalid field name.\nToken: b.ulas\nLine Number: 2"},
        {"select * from nosuch", "Table does not exist.\nFile: nosuch"},
        {"select ulas from kursiyer a, mebsinav b",
         "Ambiguous field name.\nToken: ulas\nLine Number: 1"},
        {"select ad from kursiyer where ad = 1", "Type mismatch in expression."},
        {"select ad from kursiyer where kayit_tarihi = 'yesterday'",
         "Type mismatch in expression."},
        {"select ad from kursiyer where kayit_tarihi = 5", "Type mismatch in expression."},
        {"select sum(ad) from kursiyer", "Type mismatch in expression."},
        {"select ad from kursiyer where ulas", "Type mismatch in expression."},
        {"select ad from kursiyer where ad = :missing", "No value for parameter 'missing'"},
        {"select ad, count(*) from kursiyer",
         "Field in select list must be in GROUP BY clause.\nToken: ad\nLine Number: 1"},
        {"select ulas from kursiyer where sum(ulas) > 1",
         "Invalid use of keyword.\nToken: WHERE\nLine Number: 1"},
        {"select ad from kursiyer order by 3", "Invalid field name.\nToken: 3\nLine Number: 1"},
        // A float total would lose the low digits; SQLite refuses it too.
        {"select sum(ulas + 9223372036854775800) from kursiyer", "Integer overflow in SUM."},
        {"select ulaskursiyer, sum(ulas + 9223372036854775800) from carialt group by ulaskursiyer",
         "Integer overflow in SUM."},
    };
    for (const Err& e : errs) {
        SCOPED_TRACE(e.sql);
        try {
            // Reaching the next line means the statement ran without an error, which is itself a
            // failure.
            sql::Statement(e.sql).select(cat, {}, os::currentLocale());
            ADD_FAILURE() << "no error";
        } catch (const db::DatabaseError& ex) {
            EXPECT_EQ(std::string(ex.what()), e.text);
        }
    }
}

TEST_F(Statements, LiveResultMapsRowsToTheTable) {
    sql::ResultSet rs = sql::Statement("select ad, ulas from kursiyer where ulas > 2")
                            .select(cat, {}, os::currentLocale(), true);
    // Only the third and fourth fixture rows have ulas above 2. sourceColumns gives each result
    // column's position in KURSIYER: ad is column 3 and ulas column 0.
    ASSERT_TRUE(rs.live);
    EXPECT_EQ(rs.rowIds, (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(rs.sourceColumns, (std::vector<int>{3, 0}));
    // A join, an aggregate, DISTINCT, a computed column and a column selected twice must each give
    // a result that is not live, even though live is requested.
    for (const char* notLive :
         {"select a.ad from kursiyer a, carialt b where a.ulas = b.ulaskursiyer",
          "select count(*) from kursiyer", "select distinct ad from kursiyer",
          "select ulas + 1 from kursiyer", "select ad, ad from kursiyer"}) {
        SCOPED_TRACE(notLive);
        EXPECT_FALSE(sql::Statement(notLive).select(cat, {}, os::currentLocale(), true).live);
    }
}

TEST(CreateTable, ReadsTheOldTypeNamesAndKey) {
    sql::Statement st(
        "CREATE TABLE \"D:\\katalog\\DeriduIslemi.db\" (Id Autoinc, Tipi Smallint, Klasor "
        "Varchar(255), "
        "Baslangic TimeStamp, Yedek Boolean, Bitis TimeStamp, PRIMARY KEY(Id))");
    // The quoted name keeps its drive letter and backslashes as written; Autoinc maps to AutoInc,
    // Varchar(255) to String of size 255 and TimeStamp to DateTime, and types without a size
    // report 0.
    ASSERT_TRUE(st.isCreateTable());
    sql::CreateTableDef def = st.createTable();
    EXPECT_EQ(def.table, "D:\\katalog\\DeriduIslemi.db");
    EXPECT_EQ(def.keyFieldCount, 1);
    std::string cols;
    for (const sql::Column& c : def.columns)
        cols += c.name + ":" + typeName(c.type) + ":" + std::to_string(c.size) + " ";
    EXPECT_EQ(cols,
              "Id:AutoInc:0 Tipi:Smallint:0 Klasor:String:255 Baslangic:DateTime:0 Yedek:Boolean:0 "
              "Bitis:DateTime:0 ");

    // Covers the remaining type names: Char(3) keeps its size, Money maps to currency, and without
    // PRIMARY KEY the key field count is 0.
    sql::CreateTableDef all = sql::Statement(
                                  "create table t (a Integer, b Char(3), c Float, d Money, e Date, "
                                  "f Blob(10, 2), g Memo(20))")
                                  .createTable();
    ASSERT_EQ(all.columns.size(), 7u);
    EXPECT_EQ(all.columns[1].size, 3);
    EXPECT_EQ(all.columns[3].type, db::ftCurrency);
    EXPECT_EQ(all.columns[5].type, db::ftBlob);
    EXPECT_EQ(all.columns[6].type, db::ftMemo);
    EXPECT_EQ(all.keyFieldCount, 0);
}

TEST(CreateTable, RefusesBadDefinitions) {
    // Refused in turn: a repeated column name, a key on b when it is not the first column, a key
    // naming no column, Varchar sizes 0 and 256 (255 is accepted above), an unknown type and an
    // empty column list.
    for (const char* bad :
         {"create table t (a Integer, a Smallint)",
          "create table t (a Integer, b Integer, primary key(b))",
          "create table t (a Integer, primary key(z))", "create table t (a Varchar(0))",
          "create table t (a Varchar(256))", "create table t (a Widget)", "create table t ()"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sql::Statement(bad).createTable(), db::DatabaseError);
    }
}

TEST(Parameters, AreFoundOutsideStringsInOrder) {
    // :y sits inside a quoted string and is not a parameter; :X repeats :x in another case and is
    // not listed again, so names keep their first spelling and their order of appearance.
    EXPECT_EQ(sql::parameterNames("select * from t where a = :x and b = ':y' and c=:Z and d = :X"),
              (std::vector<std::string>{"x", "Z"}));
}

}  // namespace
