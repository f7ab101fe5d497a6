/*
 * Runs the same statements through db::Query on Paradox files, covering parameters, declared
 * fields, errors, live results that write back to the table, and CREATE TABLE through execSQL.
 * SetUp makes a fresh directory per process and test and writes every fixture table there as a .DB
 * file. It then points the alias ZRNKURS001 at it through the Session singleton's config, which
 * stays set for later tests in the process. Queries open that alias, and checks read the files
 * back through db::Table. TearDown removes the directory, so each test starts from the fixture
 * rows.
 */
#include "sql/query.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cases.h"
#include "db/session.h"
#include "db/table.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace sqltest;

// The fixture tables written as Paradox files behind an alias.
class QueryOnFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel processes and successive tests apart;
        // remove_all clears whatever an earlier crashed run left.
        dir = fs::temp_directory_path() /
              ("sqlq_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        db::Config cfg;
        cfg.addAlias("ZRNKURS001", "STANDARD", {{"PATH", dir.string()}});
        db::Session::instance().setConfig(cfg);
        MemoryCatalog cat;
        fillCourse(cat);
        for (auto& [name, mem] : cat.tables) {
            db::Table t;
            t.setDatabaseName(dir.string());
            t.setTableName(name + ".DB");
            for (const sql::Column& c : mem->columns()) t.addField(c.name, c.type, c.size);
            t.createTable(0);
            t.clearFields();
            t.open();
            for (const db::Record& r : mem->rows) {
                t.append();
                // AutoInc columns and null cells are left unset; the later tests still find ULAS 1
                // to 4, matching the fixture order.
                for (std::size_t i = 0; i < r.size(); ++i)
                    if (mem->columns()[i].type != db::ftAutoInc && !db::isNull(r[i]))
                        t.field(static_cast<int>(i)).setValue(r[i]);
                t.post();
            }
            t.close();
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    // Walks the result from first to eof and joins the picked fields' rendered values with |, one
    // string per row.
    static std::vector<std::string> rowsOf(db::Query& q, const std::vector<int>& pick) {
        std::vector<std::string> rows;
        for (q.first(); !q.eof(); q.next()) {
            std::string line;
            for (std::size_t i = 0; i < pick.size(); ++i) {
                db::Field& f = q.field(pick[i]);
                line += (i ? "|" : "") + render(f.value(), f.dataType());
            }
            rows.push_back(line);
        }
        return rows;
    }

    fs::path dir;
};

TEST_F(QueryOnFiles, ToolStatementsGiveTheKnownAnswers) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        db::Query q("Query1");
        q.setDatabaseName("ZRNKURS001");
        q.setSqlText(c.sql);
        // Binds each parameter by its declared type; std::get throws bad_variant_access if a case
        // stores another alternative, for example a date held as a string.
        for (const sql::ParamValue& p : c.params) {
            db::Param& param = q.paramByName(p.name);
            if (p.type == db::ftDate)
                param.setAsDate(std::get<double>(p.value));
            else if (p.type == db::ftInteger)
                param.setAsInteger(std::get<std::int64_t>(p.value));
            else
                param.setAsString(std::get<std::string>(p.value));
        }
        try {
            q.open();
        } catch (const db::DatabaseError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        if (!c.columns.empty()) {
            std::string cols;
            // Columns are compared as name:type pairs joined by commas.
            for (int i = 0; i < q.fieldCount(); ++i)
                cols +=
                    (i ? "," : "") + q.field(i).fieldName() + ":" + typeName(q.field(i).dataType());
            EXPECT_EQ(cols, c.columns);
        }
        EXPECT_EQ(rowsOf(q, c.pick), c.rows);
        // RequestLive is never set here, so each result must be read-only.
        EXPECT_FALSE(q.canModify());
    }
}

TEST_F(QueryOnFiles, DeclaredFieldsBindToTheResultByName) {
    db::Query q("Query1");
    q.setDatabaseName("ZRNKURS001");
    // setSql joins the lines with CR LF, as the next check shows, and finds both parameters before
    // opening.
    q.setSql({"select a.ulas,a.ad,a.soy,a.tckimlik,b.* from kursiyer a, mebsinav b",
              "where a.ulas=b.ulaskursiyer", "and b.tarih= :tarih1 and sinavkodu= :snvkodu"});
    EXPECT_EQ(q.sqlText(),
              "select a.ulas,a.ad,a.soy,a.tckimlik,b.* from kursiyer a, mebsinav b\r\nwhere "
              "a.ulas=b.ulaskursiyer\r\n"
              "and b.tarih= :tarih1 and sinavkodu= :snvkodu");
    ASSERT_EQ(q.paramCount(), 2);
    // Declared fields bind by name: ULAS_1 is the second ULAS column, the one b.* brings from
    // mebsinav, and PUAN also comes from mebsinav.
    q.addField("ulas", db::ftInteger);
    q.addField("ad", db::ftString, 25);
    q.addField("ULAS_1", db::ftInteger);
    q.addField("PUAN", db::ftSmallint);
    // The 0.75 time part does not stop rows dated 5 January 2010 from matching. MEBSINAV rows 1, 2
    // and 5 have that date and code E; row 5's kursiyer does not exist, leaving two rows. On the
    // first ULAS_1 is 1; the second is kursiyer 2 with PUAN 70.
    q.paramByName("tarih1").setAsDate(os::encodeDate(2010, 1, 5) + 0.75);
    q.paramByName("snvkodu").setAsString("E");
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName("ULAS_1").asInteger(), 1);
    q.next();
    EXPECT_EQ(q.fieldByName("ad").asString(), "Ayse");
    EXPECT_EQ(q.fieldByName("PUAN").asInteger(), 70);
}

TEST_F(QueryOnFiles, ParametersKeepTheirValuesWhenTheTextChanges) {
    db::Query q("Query1");
    q.setDatabaseName("ZRNKURS001");
    q.setSqlText("select ulas from kursiyer where ulas >= :u");
    // ulas >= 3 keeps kursiyer 3 and 4.
    q.paramByName("u").setAsInteger(3);
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    // :U is the same parameter as :u, compared without case, so it keeps the value 3 and only :a
    // is new; excluding Mehmet leaves kursiyer 4.
    q.setSqlText("select ulas from kursiyer where ulas >= :U and ad <> :a");
    EXPECT_FALSE(q.active());  // a new text closes the query
    q.paramByName("a").setAsString("Mehmet");
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("ulas").asInteger(), 4);
}

TEST_F(QueryOnFiles, ErrorsOnOpen) {
    db::Query q("Query1");
    q.setDatabaseName("ZRNKURS001");
    q.setSqlText("select * from nosuch");
    try {
        q.open();
        ADD_FAILURE();
    } catch (const db::DatabaseError& e) {
        // Through Query the message's line breaks are CR LF, so its first 22 characters end in the
        // CR.
        EXPECT_EQ(std::string(e.what()).substr(0, 22), "Table does not exist.\r");
    }
    EXPECT_FALSE(q.active());
    q.setSqlText("select * from kursiyer where ulas = :u");
    try {
        q.open();
        ADD_FAILURE();
    } catch (const db::DatabaseError& e) {
        // Query puts its own name before the engine message.
        EXPECT_STREQ(e.what(), "Query1: No value for parameter 'u'");
    }
    // Asking for a parameter the text lacks throws rather than adding one.
    EXPECT_THROW(q.paramByName("v"), db::DatabaseError);
}

// A table whose blob file is gone: a statement that reads a memo kept there fails naming that
// file; one that reads the other columns gives every row.
TEST_F(QueryOnFiles, MissingBlobFileNamedWhenAStatementReadsAMemo) {
    // Copies only the .DB and .PX files of a sample table, leaving out its .MB blob file.
    const fs::path sample = fs::path(PARADOX_SAMPLES_DIR) / "paradoxdriver-db";
    if (!fs::is_directory(sample)) GTEST_SKIP() << sample << " is missing";
    for (const char* f : {"HERCULES.DB", "HERCULES.PX"}) fs::copy_file(sample / f, dir / f);
    db::Query q("Query1");
    q.setDatabaseName("ZRNKURS001");
    // The HTML memo is read in each of these, whether selected by name, by * or only tested in
    // WHERE; each must fail naming the blob file and leave the query closed.
    for (const char* text : {"select TEMPLATE, HTML from hercules", "select * from hercules",
                             "select TEMPLATE from hercules where HTML is null"}) {
        q.setSqlText(text);
        try {
            q.open();
            ADD_FAILURE() << text;
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, 17), "Path not found.\r\n") << text;
            EXPECT_NE(std::string(e.what()).find("hercules.MB"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(q.active());
    }
    // A statement reading no memo opens, and its row count matches the table's own.
    q.setSqlText("select TEMPLATE from hercules");
    q.open();
    db::Table t;
    t.setDatabaseName("ZRNKURS001");
    t.setTableName("HERCULES.DB");
    t.open();
    EXPECT_EQ(q.recordCount(), t.recordCount());
    EXPECT_FALSE(q.fieldByName("TEMPLATE").asString().empty());
}

TEST_F(QueryOnFiles, ReadOnlyResultSaysSoWhenWritten) {
    db::Query q("Query1");
    q.setDatabaseName("ZRNKURS001");
    q.setRequestLive(true);  // a join cannot be live
    q.setSqlText(
        "SELECT A.*,B.* FROM GRUPTOP A, PERSONEL B WHERE A.ULASPERSONEL1=B.ULAS ORDER BY "
        "A.GRUP_ADI");
    q.open();
    // Edit and remove on a read-only result both throw; the message carries the query name.
    EXPECT_FALSE(q.canModify());
    try {
        q.edit();
        ADD_FAILURE();
    } catch (const db::DatabaseError& e) {
        EXPECT_STREQ(e.what(), "Query1: Cannot modify a read-only dataset");
    }
    EXPECT_THROW(q.remove(), db::DatabaseError);
}

TEST_F(QueryOnFiles, LiveResultWritesThroughToTheTable) {
    db::Query q("Query1");
    q.setDatabaseName("ZRNKURS001");
    q.setRequestLive(true);
    q.setSqlText("select * from kursiyer");
    q.open();
    ASSERT_TRUE(q.canModify());
    // ULAS is AutoInc in the file but shows as Integer and read-only in the live result.
    EXPECT_EQ(q.fieldByName("ULAS").dataType(), db::ftInteger);
    EXPECT_TRUE(q.fieldByName("ULAS").readOnly());
    q.next();  // Ayse
    q.edit();
    q.fieldByName("AD").setAsString("Ayşe Nur");
    // Post writes through to the file, and the result shows the new value.
    q.post();
    EXPECT_EQ(q.fieldByName("AD").asString(), "Ayşe Nur");
    q.first();
    // Removing the first row leaves 3 and moves the current row to the next one, ULAS 2.
    q.remove();  // Ali
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.fieldByName("ULAS").asInteger(), 2);

    // Reads the file directly to confirm both the edit and the delete reached it.
    db::Table t;
    t.setDatabaseName("ZRNKURS001");
    t.setTableName("KURSIYER.DB");
    t.open();
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_TRUE(t.locate("ULAS", db::Value(std::int64_t{2})));
    EXPECT_EQ(t.fieldByName("AD").asString(), "Ayşe Nur");
    EXPECT_EQ(t.fieldByName("SOY").asString(), "Demir");  // the other fields stay
}

TEST_F(QueryOnFiles, LiveResultKeepsItsRowsAfterADeleteAndAReopen) {
    db::Query q("Query1");
    q.setDatabaseName("ZRNKURS001");
    q.setRequestLive(true);
    q.setSqlText("select * from kursiyer");
    // Declared fields bind AD and ULAS by name; writes through them must still reach the table.
    q.addField("AD", db::ftString, 25);
    q.addField("ULAS", db::ftInteger);
    q.open();
    // After the first row is removed the next becomes current, so the edit renames kursiyer 2.
    q.remove();  // Ali; Ayse is current
    q.edit();
    q.fieldByName("AD").setAsString("Ayten");
    q.post();
    q.last();
    q.remove();  // Zeynep
    // Reopening runs the statement on the file again, so the rows must show the deletes of
    // kursiyer 1 and 4 and the edit of kursiyer 2.
    q.close();
    q.open();
    std::string seen;
    for (q.first(); !q.eof(); q.next())
        seen += std::to_string(q.fieldByName("ULAS").asInteger()) + q.fieldByName("AD").asString() +
                " ";
    EXPECT_EQ(seen, "2Ayten 3Mehmet ");
}

TEST_F(QueryOnFiles, LiveFilteredResultWritesOnlyItsColumns) {
    db::Query q("Query1");
    q.setDatabaseName("ZRNKURS001");
    q.setRequestLive(true);
    q.setSqlText(
        "select ulas, soy from kursiyer where kayit_tarihi>=\"01.01.2024\" and "
        "kayitli_program=\"B\"");
    q.open();
    ASSERT_TRUE(q.canModify());
    ASSERT_EQ(q.recordCount(), 2);
    // Rows from 2024 onward with program B are kursiyer 1 and 2, so last() is kursiyer 2.
    q.last();
    q.edit();
    q.fieldByName("SOY").setAsString("Yildiz");
    q.post();
    db::Table t;
    t.setDatabaseName("ZRNKURS001");
    // Opens the table by its lower-case name without extension; SOY must have changed while AD,
    // absent from the result, keeps its value.
    t.setTableName("kursiyer");
    t.open();
    ASSERT_TRUE(t.locate("ULAS", db::Value(std::int64_t{2})));
    EXPECT_EQ(t.fieldByName("SOY").asString(), "Yildiz");
    EXPECT_EQ(t.fieldByName("AD").asString(), "Ayse");
}

TEST_F(QueryOnFiles, CreateTableWithAFullPathAndNoDatabase) {
    // No database name is set, so the quoted full path alone decides where the file goes.
    const std::string path = (dir / "DeriduIslemi.db").string();
    const std::string text =
        "CREATE TABLE \"" + path +
        "\" (Id Autoinc, Tipi Smallint, Klasor Varchar(255), Baslangic TimeStamp, Yedek Boolean, "
        "Bitis TimeStamp, PRIMARY KEY(Id))";
    db::Query q("Query1");
    q.setSqlText(text);
    q.execSQL();
    db::Table t;
    t.setTableName(path);
    t.open();
    std::string cols;
    for (const db::FieldDef& f : t.storedFields())
        cols += f.name + ":" + db::dataTypeName(f.type) + ":" + std::to_string(f.size) + " ";
    EXPECT_EQ(cols,
              "Id:AutoInc:0 Tipi:Smallint:0 Klasor:String:255 Baslangic:DateTime:0 Yedek:Boolean:0 "
              "Bitis:DateTime:0 ");
    EXPECT_EQ(t.keyFieldCount(), 1);
    t.append();
    t.fieldByName("Tipi").setAsInteger(3);
    t.post();
    t.close();

    // Never over an existing table.
    auto before = fs::file_size(path);
    // Running the same statement again must throw and leave the existing file's size and its one
    // record untouched.
    EXPECT_THROW(q.execSQL(), db::DatabaseError);
    EXPECT_EQ(fs::file_size(path), before);
    t.open();
    EXPECT_EQ(t.recordCount(), 1);
}

TEST_F(QueryOnFiles, CreateTableWithAWindowsPathThroughTheDriveMap) {
    db::Config cfg = db::Session::instance().config();
    // Maps drive D to the temp directory so the Windows path in the statement resolves under it.
    cfg.setDrive('D', dir);
    db::Session::instance().setConfig(cfg);
    // The directory is created as Katalog while the statement says katalog; the file must land in
    // the existing directory.
    fs::create_directories(dir / "Katalog");
    db::Query q("Query1");
    q.setSqlText(
        "CREATE TABLE \"D:\\katalog\\DeriduIslemi.db\" (Id Autoinc, Tipi Smallint, Klasor "
        "Varchar(255), "
        "Baslangic TimeStamp, Yedek Boolean, Bitis TimeStamp, PRIMARY KEY(Id))");
    q.execSQL();
    EXPECT_TRUE(fs::exists(dir / "Katalog" / "DeriduIslemi.db"));
}

}  // namespace
