/*
 * Tests the conversion, from the rounding helpers and the log-key and CREATE TABLE checks up to
 * whole runs through RunTest on the fixture's D:\veri folder. Each run test checks the divided
 * values, the backup bytes, the log rows and what RecordingUi saw. Failures are forced in three
 * ways: a file-size limit during the copy, a FaultyFileSystem installed from an afterPost hook
 * during the commit, and a second process that converts the folder first. RunTest::SetUp makes the
 * log table before it builds a fresh TDm.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "db/db.h"
#include "fixture.h"
#include "os/fileio.h"
#include "rounding.h"
#include "unitdm.h"

using deridu::Conversion;
using deridu::RunInputs;
using namespace deridu::demo;
using V = std::optional<double>;

namespace {

// Reads the file in binary so that the backup comparisons are byte for byte.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Each case runs divideByMillion, then Round2 for round 1, Round5 for round 2, or nothing for
// round 0. For example, 125000 gives 0.125, times 100 is 12.5, and rintl takes the even 12, so
// 0.12. 375000 gives 37.5 and rounds to 38, so 0.38. -125000 gives -12.5 and rounds to -12, so
// -0.12.
TEST(Rounding, ExtendedPrecisionHalvesToEven) {
    struct Case {
        double stored;
        int round;
        double expected;
    } cases[] = {
        {2345678900.0, 0, 2345.6789},
        {2345678900.0, 1, 2345.68},
        {2345678900.0, 2, 2345.6789},
        {1234567891.0, 0, 1234.567891},
        {1234567891.0, 1, 1234.57},
        {1234567891.0, 2, 1234.56789},
        {125000.0, 1, 0.12},
        {375000.0, 1, 0.38},
        {1005000.0, 1, 1.00},
        {-125000.0, 1, -0.12},
        {0.0, 1, 0.0},
    };
    for (const Case& c : cases) {
        long double q = deridu::divideByMillion(c.stored);
        if (c.round == 1) q = deridu::Round2(q);
        if (c.round == 2) q = deridu::Round5(q);
        // The extended result is narrowed to double before the exact comparison, so each
        // expectation is the double nearest the rounded value.
        EXPECT_EQ(static_cast<double>(q), c.expected) << c.stored << " round " << c.round;
    }
}

// The 255/256 boundary matches the log's Klasor Varchar(255). Turkish letters fit code page 1254
// and Ω does not. The newline case is refused.
TEST(LogKey, FolderTextsTheKeyCannotHoldAreRefused) {
    struct Case {
        std::string folder;
        bool ok;
    } cases[] = {
        {"D:\\Veri\\Şirket Ğüç", true}, {std::string(255, 'a'), true},
        {std::string(256, 'a'), false}, {"D:\\Veri\\Ω", false},
        {"D:\\Veri\n[Alias X]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deridu::folderKeyProblem(c.folder).empty(), c.ok) << c.folder;
}

// The folder text goes inside the quoted table name. A double quote or a CR LF yields nullopt, so
// no statement is built at all.
TEST(LogTable, CreateStatementQuotesTheFolderOrRunsNothing) {
    EXPECT_EQ(*deridu::createLogTableSql("D:\\katalog"),
              "CREATE TABLE \"D:\\katalog\\DeriduIslemi.db\" (Id Autoinc, Tipi Smallint, Klasor "
              "Varchar(255), "
              "Baslangic TimeStamp, Yedek Boolean, Bitis TimeStamp, PRIMARY KEY(Id))");
    EXPECT_FALSE(deridu::createLogTableSql("D:\\a\" (x Smallint) --"));
    EXPECT_FALSE(deridu::createLogTableSql("D:\\a\r\nb"));
}

class RunTest : public DeriduTest {
protected:
    void SetUp() override {
        DeriduTest::SetUp();
        createLogTable();
        dm = std::make_unique<TDm>();
    }
    // The default type "3" selects the fixture's catalogue rows, all of which were added with Tip
    // 3.
    bool run(const std::string& type = "3") {
        Conversion c(*dm, RunInputs{veri, type, katalog}, ui);
        return c.RunConversion();
    }
    std::unique_ptr<TDm> dm;
    RecordingUi ui;
};

// The values trace the fixture rows. In CARI, round 0 keeps 2345.6789, round 1 gives
// 0.12/0.38/1.00, and round 2 gives 1234.56789. In KASA, Round 3 leaves TUTAR at 5000000, an empty
// Round divides BAKIYE to 7, and ORAN is not catalogued and stays 9.
TEST_F(RunTest, ConvertsBacksUpAndLogsOnce) {
    const std::string cariBefore = fileText(dir / "veri" / "CARI.DB");
    ASSERT_TRUE(run());
    EXPECT_EQ(column("CARI.DB", "TUTAR"), (std::vector<V>{2345.6789, 1234.567891, std::nullopt}));
    EXPECT_EQ(column("CARI.DB", "BAKIYE"), (std::vector<V>{0.12, 0.38, 1.00}));
    EXPECT_EQ(column("CARI.DB", "ORAN"), (std::vector<V>{1234.56789, std::nullopt, 2345.6789}));
    // Round 3 leaves the field as stored; an empty Round counts as 0.
    EXPECT_EQ(column("KASA.DB", "TUTAR"), (std::vector<V>{5000000.0}));
    EXPECT_EQ(column("KASA.DB", "BAKIYE"), (std::vector<V>{7.0}));
    EXPECT_EQ(column("KASA.DB", "ORAN"), (std::vector<V>{9.0}));
    // The backup holds the files as they were before the division.
    EXPECT_EQ(fileText(dir / "veri" / "DeriduYedek" / "CARI.DB"), cariBefore);
    EXPECT_TRUE(fs::exists(dir / "veri" / "DeriduYedek" / "KASA.DB"));
    auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].klasor, veri);
    EXPECT_EQ(log[0].yedek, true);
    EXPECT_TRUE(log[0].finished);
    // Exactly two status lines and no message; a busyLevel of 0 means each setBusy(true) was
    // matched by setBusy(false).
    EXPECT_EQ(ui.statuses, (std::vector<std::string>{"Dosyalar kopyalanıyor...",
                                                     "Dosya kopyalama işlemi tamamlandı..."}));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.busyLevel, 0);
}

// Type 4 has no TABLOLAR.DB rows, so the run still backs up and writes a finished log row but
// divides nothing.
TEST_F(RunTest, DataTypeWithoutTablesBacksUpAndFinishes) {
    ASSERT_TRUE(run("4"));
    EXPECT_EQ(column("CARI.DB", "TUTAR"),
              (std::vector<V>{2345678900.0, 1234567891.0, std::nullopt}));
    auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].finished);
}

// "3a" is not a whole number; the run throws before it writes a log row or makes the backup
// folder.
TEST_F(RunTest, DataTypeNotAWholeNumberLogsNothing) {
    EXPECT_THROW(run("3a"), std::exception);
    EXPECT_TRUE(logRows().empty());
    EXPECT_FALSE(fs::exists(dir / "veri" / "DeriduYedek"));
}

// With two more round-0 entries, KASA's ORAN is divided twice: 9 / 1e6 / 1e6 = 9e-12, checked to
// within 1e-24.
TEST_F(RunTest, TableListedTwiceIsDividedTwice) {
    addCatalogueEntry(katalog, "KASA.DB", 3, {{"ORAN", 0}});
    addCatalogueEntry(katalog, "KASA.DB", 3, {{"ORAN", 0}});
    ASSERT_TRUE(run());
    EXPECT_NEAR(*column("KASA.DB", "ORAN")[0], 9e-12, 1e-24);
}

// The added entry names a field KASA lacks. CARI, converted earlier, stays divided, KASA keeps its
// stored ORAN of 9, and the log row has Yedek true but no Bitis.
TEST_F(RunTest, MissingFieldStopsAtThatTableAndKeepsEarlierOnes) {
    addCatalogueEntry(katalog, "KASA.DB", 3, {{"ORAN", 0}, {"YOK_ALAN", 0}});
    EXPECT_FALSE(run());
    EXPECT_EQ(column("CARI.DB", "TUTAR"), (std::vector<V>{2345.6789, 1234.567891, std::nullopt}));
    EXPECT_EQ(column("KASA.DB", "ORAN"), (std::vector<V>{9.0}));  // its first record was not stored
    auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].yedek, true);
    EXPECT_FALSE(log[0].finished);
}

// The catalogued name climbs out of D:\veri into D:\other. The run fails, and DIS.DB keeps its
// stored 1000000.
TEST_F(RunTest, CatalogueNameOutsideTheDataFolderIsNotOpened) {
    fs::create_directories(dir / "other");
    createMoneyTable("D:\\other\\DIS.DB", {{"X", 1000000.0, std::nullopt, std::nullopt}});
    addCatalogueEntry(katalog, "..\\other\\DIS.DB", 3, {{"TUTAR", 0}});
    EXPECT_FALSE(run());
    db::Table t;
    t.setTableName("D:\\other\\DIS.DB");
    t.open();
    EXPECT_EQ(t.fieldByName("TUTAR").asFloat(), 1000000.0);
}

// Each of 3e6, 5e6 and 9e6 must end divided exactly once, at 3, 5 and 9, even though dividing a
// key value moves the record within the walk.
TEST_F(RunTest, KeyFieldConvertedDividesEachRecordOnce) {
    // Keyed on the money field itself: a divided record moves in the order of the walk.
    db::Table t;
    t.setTableName(veri + "\\FIYAT.DB");
    t.addField("FIYAT", db::ftFloat);
    t.addField("ADI", db::ftString, 10);
    t.createTable(1);
    t.clearFields();
    t.open();
    for (double v : {3000000.0, 5000000.0, 9000000.0}) {
        t.append();
        t.fieldByName("FIYAT").setAsFloat(v);
        t.post();
    }
    t.close();
    addCatalogueEntry(katalog, "FIYAT.DB", 3, {{"FIYAT", 0}});
    ASSERT_TRUE(run());
    EXPECT_EQ(column("FIYAT.DB", "FIYAT"), (std::vector<V>{3.0, 5.0, 9.0}));
}

// CopyDataFiles leaves an existing target alone, so the older text survives a successful run.
TEST_F(RunTest, ExistingBackupFileIsKept) {
    fs::create_directories(dir / "veri" / "DeriduYedek");
    std::ofstream(dir / "veri" / "DeriduYedek" / "CARI.DB") << "older copy";
    ASSERT_TRUE(run());
    EXPECT_EQ(fileText(dir / "veri" / "DeriduYedek" / "CARI.DB"), "older copy");
}

// The case loop calls TearDown and SetUp itself to start each case from a fresh folder, and resets
// ui so only that case's messages count. The log row is written, but Yedek stays empty.
TEST_F(RunTest, BackupFailuresDivideNothing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& veri)> arrange;
    } cases[] = {
        // Only folders and hidden files at the top level.
        {"nothing to copy",
         [](const fs::path& v) {
             // Moving the tables into "alt" leaves only a folder and a hidden file at the top
             // level, and the test expects the hidden file not to count as something to copy.
             for (auto name : {"CARI.DB", "KASA.DB", "CARI.PX", "KASA.PX"})
                 fs::rename(v / name, v / "alt" / name);
             std::ofstream(v / ".gizli") << "x";
         }},
        // The backup folder cannot be made.
        {"folder not made",
         [](const fs::path& v) { std::ofstream(v / "DeriduYedek") << "a file"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fs::create_directories(dir / "veri" / "alt");
        c.arrange(dir / "veri");
        ui = RecordingUi();
        EXPECT_FALSE(run());
        EXPECT_EQ(ui.messages,
                  (std::vector<std::string>{
                      "Uyarı: Çevirme işlemine devam edilemiyor!\r\nTekrar deneyiniz ..."}));
        EXPECT_EQ(ui.statuses.back(), "Dosya kopyalama işlemi sırasında hata oluştu...");
        auto log = logRows();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_FALSE(log[0].yedek.has_value());
    }
}

// A copy that fails part-way (the file system refuses to grow a file past a limit): the backup
// failure path, nothing divided.
TEST_F(RunTest, CopyFailingMidBackupDividesNothing) {
    {
        // At 1 MiB this file exceeds the 256 KiB limit set below, so its copy fails part-way.
        std::ofstream big(dir / "veri" / "ZBUYUK.BIN", std::ios::binary);
        big << std::string(1 << 20, 'x');
    }
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, going past RLIMIT_FSIZE makes the write fail instead of ending the
    // test process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = run();
    // The limit and the handler are restored before the checks, so the reads that follow run
    // without them.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ui.statuses.back(), "Dosya kopyalama işlemi sırasında hata oluştu...");
    EXPECT_EQ(column("CARI.DB", "TUTAR"),
              (std::vector<V>{2345678900.0, 1234567891.0, std::nullopt}));
}

// The disk fails while the second table commits: the first table stays divided, the second
// stays as stored (a table commits whole or not at all), the backup is whole, and the log row
// keeps the folder from ever being converted again.
TEST_F(RunTest, WriteFailingMidConversionKeepsStateAndBlocksTheFolder) {
    const std::string cariBefore = fileText(dir / "veri" / "CARI.DB");
    const std::string kasaBefore = fileText(dir / "veri" / "KASA.DB");
    os::FaultyFileSystem faulty;
    int posts = 0;
    // CARI's three records are posts 1 to 3. Only at the fourth post, KASA's record, is the faulty
    // file system armed and installed, so the failure lands in KASA's commit after CARI's has
    // already been written.
    dm->TBAktar.afterPost = [&](db::Dataset&) {
        if (++posts == 4) {  // KASA's only record, held until its table commits
            faulty.arm(os::FaultyFileSystem::Fault::Fail, 1);
            os::useFileSystem(&faulty);
        }
    };
    const bool ok = run();
    // The default file system is restored before the tables are read back.
    os::useFileSystem(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(column("CARI.DB", "TUTAR"), (std::vector<V>{2345.6789, 1234.567891, std::nullopt}));
    EXPECT_EQ(column("CARI.DB", "BAKIYE"), (std::vector<V>{0.12, 0.38, 1.00}));
    EXPECT_EQ(fileText(dir / "veri" / "KASA.DB"), kasaBefore);
    EXPECT_EQ(fileText(dir / "veri" / "DeriduYedek" / "CARI.DB"), cariBefore);
    EXPECT_EQ(fileText(dir / "veri" / "DeriduYedek" / "KASA.DB"), kasaBefore);
    auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].yedek, true);
    EXPECT_FALSE(log[0].finished);
    EXPECT_EQ(ui.busyLevel, 0);
    // The failed commit must leave no transaction open in the session.
    EXPECT_FALSE(db::Session::instance().inTransaction());
}

// Another copy of the program logs and converts the folder after this one looked (while its
// question was open): the run looks again in the log on disk before it logs, and divides nothing.
TEST_F(RunTest, FolderConvertedByAnotherProcessMeanwhileIsRefused) {
    // The test opens TblCeviri and confirms the folder is not logged, as the window would at
    // start. Another process then converts the folder, so the run must re-read the log on disk to
    // refuse.
    dm->TblCeviri.setDatabaseName(katalog);
    dm->TblCeviri.open();  // as the window left it at start
    ASSERT_FALSE(dm->TblCeviri.locate("Klasor", db::Value(veri)));
    ASSERT_EQ(convertInAnotherProcess(), 0);
    EXPECT_FALSE(run());
    EXPECT_EQ(ui.messages, (std::vector<std::string>{
                               "Uyarı: Seçili veri klasorüne  YTL çevirme işlemi daha önce "
                               "uygulanmış !\r\nTekrar uygulanamaz..."}));
    EXPECT_TRUE(ui.endRequested);
    EXPECT_EQ(column("CARI.DB", "TUTAR"), (std::vector<V>{2345.6789, 1234.567891, std::nullopt}));
    EXPECT_EQ(logRows().size(), 1u);
}

// The run makes the backup folder and nothing else: a missing data folder (and its parent) is
// not made, and a backup folder that a failed copy left empty does not stay.
TEST_F(RunTest, FailedBackupLeavesNoFoldersBehind) {
    // A data folder that does not exist: the run fails without creating D:\yok or anything below
    // it.
    Conversion missing(*dm, RunInputs{"D:\\yok\\veri", "3", katalog}, ui);
    EXPECT_FALSE(missing.RunConversion());
    EXPECT_FALSE(fs::exists(dir / "yok"));

    fs::create_directories(dir / "veri" / "alt");
    for (auto name : {"CARI.DB", "KASA.DB", "CARI.PX", "KASA.PX"})
        fs::rename(dir / "veri" / name, dir / "veri" / "alt" / name);
    EXPECT_FALSE(run());
    EXPECT_FALSE(fs::exists(dir / "veri" / "DeriduYedek"));
    EXPECT_TRUE(fs::exists(dir / "veri" / "alt" / "CARI.DB"));
    // There is one row for D:\yok\veri and one for D:\veri, since each run logged its folder
    // before its backup failed.
    EXPECT_EQ(logRows().size(), 2u);  // both folders are refused from now on
}

TEST_F(RunTest, NotEnoughSpaceEndsWithNothingLogged) {
    // For this UNC folder the disk-space test fails, and the run ends before it writes any log
    // row.
    Conversion c(*dm, RunInputs{"\\\\sunucu\\veri", "3", katalog}, ui);
    EXPECT_FALSE(c.RunConversion());
    EXPECT_EQ(
        ui.messages,
        (std::vector<std::string>{
            "Uyarı: YTL çevirme işlemi için yeterli disk alanı yok !\r\nProgram kapatılıyor..."}));
    EXPECT_TRUE(ui.endRequested);
    EXPECT_TRUE(logRows().empty());
}

// A 3 GiB file inside a hidden nested folder; the total must exceed 3 << 30, which requires a
// 64-bit sum and counting hidden subfolders.
TEST_F(DeriduTest, FolderSizeIs64BitAndCountsEverySubfolder) {
    fs::create_directories(dir / "veri" / ".gizli" / "alt");
    { std::ofstream f(dir / "veri" / ".gizli" / "alt" / "buyuk.bin"); }
    fs::resize_file(dir / "veri" / ".gizli" / "alt" / "buyuk.bin", 3ull << 30);  // sparse
    const std::int64_t size = Conversion::FolderSize(dir / "veri");
    EXPECT_GT(size, std::int64_t{3} << 30);
}
