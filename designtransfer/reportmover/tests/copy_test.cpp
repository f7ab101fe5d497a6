/*
 * Tests ReportCopy, TransferReports and DeleteStagedHeading against real table files built by the
 * ReportFolders fixture. They check the row counts of the tree tables, the progress positions, the
 * calls recorded by RecordingUi, and that the staging tables still validate after packs and
 * empties. Error paths are provoked by removing a staging table, leaving a lock file beside one,
 * or holding one open.
 */
#include <fstream>

#include "dmtransfer.h"
#include "fixture.h"
#include "headingactions.h"
#include "paradox/validate.h"
#include "reportcopy.h"

namespace {

// Stores what the copy does to the window: the bar's position and maximum, how many times the
// position was set, the button state, and every field message in order. The maximum starts at 100,
// as the copy sets it.
struct RecordingUi : CopyUi {
    int progress() const override { return position; }
    void setProgress(int p) override {
        position = p;
        ++steps;
    }
    int progressMaximum() const override { return maximum; }
    void setProgressMaximum(int m) override { maximum = m; }
    void setTransferButtonEnabled(bool e) override { buttonEnabled = e; }
    void fieldNotCopied(const std::string& m) override { messages.push_back(m); }
    int position = 0, maximum = 100, steps = 0;
    bool buttonEnabled = true;
    std::vector<std::string> messages;
};

class CopyTest : public ReportFolders {
protected:
    // The data module starts on the program's report folder, so each transfer() writes into the
    // staging folder.
    void SetUp() override {
        ReportFolders::SetUp();
        dm = std::make_unique<TDMT>();
        dm->SetTablesActive(true);
    }
    void transfer() {
        ReportCopy copy(*dm, ui);
        copy.TransferCurrentReport(last);
    }
    // The browse set on a folder, its first heading current.
    void browse(const std::string& folder) {
        // The set is closed before the folder changes and reopened after, so every table opens on
        // the new folder.
        dm->SetTablesActive(false);
        dm->SetDatabaseFolder(folder);
        dm->SetTablesActive(true);
    }
    // Every .DB or .db file in the staging folder is checked, and each problem the validator finds
    // becomes a separate failure.
    void expectValidStagingTables() {
        for (const auto& e : fs::directory_iterator(dir / "RAP_TRANSFER"))
            if (e.path().extension() == ".DB" || e.path().extension() == ".db")
                for (const auto& problem : paradox::validateTable(e.path()))
                    ADD_FAILURE() << e.path() << ": " << problem;
    }
    std::unique_ptr<TDMT> dm;
    RecordingUi ui;
    int last = 0;
};

}  // namespace

// A missing separator returns the whole text and leaves the rest empty. A leading separator
// returns an empty part.
TEST(SplitFirstTest, Cases) {
    struct Case {
        std::string text, part, rest;
    } cases[] = {{"A@B;", "A", "B;"}, {"AB;", "AB", ""}, {"ABC", "ABC", ""}, {";AB", "", "AB"}};
    for (Case c : cases) {
        std::string text = c.text;
        // Only the first case splits at '@'; the others split at ';'.
        char sep = c.text == "A@B;" ? '@' : ';';
        EXPECT_EQ(SplitFirst(sep, text), c.part) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST_F(CopyTest, ReportTreeIsCopiedWithNewKeysUnderAHeadingOfTheSameName) {
    transfer();
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir),
              (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(ui.buttonEnabled);
    EXPECT_EQ(last, 11);  // the report, its three child tables, and one level below each row
    // Every field of every type arrives by position; the key is the staging table's own.
    db::Table src, dst;
    src.setTableName(PrgPaths.ReportDir + "/RAP_OBJ.DB");
    dst.setTableName(PrgPaths.TransferDir + "/RAP_OBJ.DB");
    src.open();
    dst.open();
    // Fields are compared from index 2 on, by position, between the source and staging RAP_OBJ
    // rows.
    for (int i = 2; i < src.fieldCount(); ++i)
        EXPECT_EQ(dst.field(i).value(), src.field(i).value()) << src.field(i).fieldName();

    // Walking the staging tree through its links finds every copied row: no link holds a source
    // key.
    dm->SetTablesActive(false);
    dm->SetDatabaseFolder(PrgPaths.TransferDir);
    dm->SetTablesActive(true);
    for (db::Table* t : std::initializer_list<db::Table*>{
             &dm->TblRapAlt, &dm->TblRapAlan, &dm->TblQTop, &dm->TblQAlt, &dm->TblTas, &dm->TblGrup,
             &dm->TblPage, &dm->TblVar, &dm->TblBand, &dm->TblObj, &dm->TblVers})
        EXPECT_EQ(t->recordCount(), 1) << t->name();

    // A second copy adds a second tree under the same heading.
    dm->SetTablesActive(false);
    dm->SetDatabaseFolder(PrgPaths.ReportDir);
    dm->SetTablesActive(true);
    transfer();
    // The heading count stays at 1 while every other table doubles, because the heading is found
    // by name.
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir),
              (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
}

TEST_F(CopyTest, ProgressWrapsBeforeTheMaximum) {
    // Starting at 95, the report takes 11 steps: four reach 99, then the bar wraps to 1 and ends
    // at 7.
    last = 95;
    transfer();
    EXPECT_EQ(last, 7);  // 96..99, then 1..7
}

TEST_F(CopyTest, FieldThatCannotTakeItsValueIsReportedAndTheCopyGoesOn) {
    // The folders are rebuilt with the staging RAP_VAR table holding a different type for DEGER,
    // so that one field refuses its value.
    TearDown();
    make(true);
    dm = std::make_unique<TDMT>();
    dm->SetTablesActive(true);
    transfer();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "Veri transfer edilemedi:\rAktarım: RAP_VAR.DB  -->  RAP_VAR.DB\rAlan: DEGER   -->  "
              "DEGER\ralan Türü: 6");
    // The refused field does not stop the copy; every tree table still gets its row.
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir),
              (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST_F(CopyTest, ErrorMidCopyClosesTheTargetSetAndFreesTheButton) {
    // Without this staging table, opening the target set fails before any row is written.
    fs::remove(dir / "RAP_TRANSFER" / "RAP_VERS.DB");
    EXPECT_THROW(transfer(), db::DatabaseError);
    EXPECT_TRUE(ui.buttonEnabled);
    for (db::Table* t : dm->targetSet()) EXPECT_FALSE(t->active()) << t->name();
}

TEST_F(CopyTest, CascadeDeleteTakesTheTreeAndPackAndEmptyLeaveValidTables) {
    transfer();
    // The second report is copied by a separate transfer, giving two trees under one heading.
    dm->TblRapAlt.next();
    transfer();
    dm->SetTablesActive(false);
    dm->SetDatabaseFolder(PrgPaths.TransferDir);
    dm->SetTablesActive(true);
    ASSERT_EQ(dm->TblRapAlt.recordCount(), 2);
    // Removing the report cascades through its tree but leaves the other report's tree alone.
    dm->TblRapAlt.remove();  // the first report with its whole tree; the sibling stays
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir),
              (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    dm->TblRapTop.remove();
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir), (std::vector<int>(12, 0)));
    dm->SetTablesActive(false);
    for (const char* name : {"QTASALT", "RAP_OBJ", "RAP_ALT"}) {
        // The extension's case follows how the fixture created each file.
        const std::string file =
            std::string(name) + (std::string(name) == "RAP_ALT" ? ".db" : ".DB");
        dm->PackTable(name);
        // PackTable leaves its work table closed and not exclusive, so the table can be opened
        // normally afterwards.
        EXPECT_FALSE(dm->TblTmp.active());
        EXPECT_FALSE(dm->TblTmp.exclusive());
        for (const auto& e : paradox::validateTable(dir / "RAP_TRANSFER" / file))
            ADD_FAILURE() << name << ": " << e;
    }
    dm->TblObj.emptyTable();
    EXPECT_TRUE(paradox::validateTable(dir / "RAP_TRANSFER" / "RAP_OBJ.DB").empty());
    db::Table t;
    t.setTableName(PrgPaths.TransferDir + "/QTASALT.DB");
    t.open();  // openable without exclusivity again
    // The RAPSAVE row is untouched by the deletes, packs and empties.
    EXPECT_EQ(count(PrgPaths.TransferDir, "RAPSAVE.DB"), 1);
}

TEST_F(CopyTest, TransferAllCopiesEveryReportOfTheHeadingUnderOneStagingHeading) {
    TransferOutcome out = TransferReports(*dm, ui, last, true);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.done, (std::vector<std::string>{"Muhasebe rapor 1", "Muhasebe rapor 2"}));
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir),
              (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    // Each report takes 11 steps, so two reports started at 0 end at 22.
    EXPECT_EQ(last, 22);  // the bar runs on from one report to the next
    out = TransferReports(*dm, ui, last, true);
    EXPECT_EQ(out.done.size(), 2u);
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir),
              (std::vector<int>{1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}));

    // A heading without reports transfers nothing and makes no staging heading.
    reportdemo::addHeading(PrgPaths.ReportDir, "Bos", 0);
    browse(PrgPaths.ReportDir);
    ASSERT_TRUE(dm->TblRapTop.locate("ADI", db::Value("Bos")));
    out = TransferReports(*dm, ui, last, true);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.done.empty());
    EXPECT_EQ(count(PrgPaths.TransferDir, "RAP_ANA.db"), 1);
}

TEST_F(CopyTest, TransferAllStoppedByAnErrorSaysHowFarItCame) {
    // The lock file makes the staging RAP_VERS table refuse the first report's rows, so nothing is
    // done and the second report is not begun.
    std::ofstream(dir / "RAP_TRANSFER" / "RAP_VERS.LCK") << "";  // another program's lock
    const TransferOutcome out = TransferReports(*dm, ui, last, true);
    fs::remove(dir / "RAP_TRANSFER" / "RAP_VERS.LCK");
    EXPECT_NE(out.error, "");
    EXPECT_TRUE(out.done.empty());
    EXPECT_EQ(out.partial, "Muhasebe rapor 1");
    EXPECT_EQ(out.notDone, (std::vector<std::string>{"Muhasebe rapor 2"}));
    EXPECT_TRUE(ui.buttonEnabled);
    for (db::Table* t : dm->targetSet()) EXPECT_FALSE(t->active()) << t->name();
}

TEST_F(CopyTest, DeletingAStagedHeadingPacksAndEmptiesOnlyAfterTheLast) {
    // A second heading with one report, so the staging folder ends with two headings.
    reportdemo::addHeading(PrgPaths.ReportDir, "Bordro", 1);
    browse(PrgPaths.ReportDir);
    TransferReports(*dm, ui, last, true);
    ASSERT_TRUE(dm->TblRapTop.locate("ADI", db::Value("Bordro")));
    TransferReports(*dm, ui, last, true);
    browse(PrgPaths.TransferDir);
    ASSERT_EQ(dm->TblRapTop.recordCount(), 2);
    // Deleting "Muhasebe" first leaves "Bordro", so this deletion packs the tables but does not
    // empty them.
    ASSERT_TRUE(dm->TblRapTop.locate("ADI", db::Value("Muhasebe")));

    int emptyingNotes = 0;
    DeleteOutcome out = DeleteStagedHeading(*dm, ui, [&] { ++emptyingNotes; });
    EXPECT_EQ(out.error, "");
    EXPECT_FALSE(out.emptied);
    EXPECT_EQ(emptyingNotes, 0);
    EXPECT_EQ(ui.maximum, 12);
    EXPECT_EQ(ui.position, 12);  // one step for each packed table
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir),
              (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(dm->TblVers.active()) << "the browse set is open again";
    expectValidStagingTables();

    // Moves onto the one heading left, whose deletion must empty the tables and call the callback
    // once.
    dm->TblRapTop.first();
    out = DeleteStagedHeading(*dm, ui, [&] { ++emptyingNotes; });
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.emptied);
    EXPECT_EQ(emptyingNotes, 1);
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir), (std::vector<int>(12, 0)));
    EXPECT_EQ(count(PrgPaths.TransferDir, "RAPSAVE.DB"), 1);
    EXPECT_TRUE(dm->TblRapTop.active());
    expectValidStagingTables();
}

TEST_F(CopyTest, DeletingAStagedHeadingStoppedByThePackSaysWhichStep) {
    TransferReports(*dm, ui, last, true);
    browse(PrgPaths.TransferDir);
    // The held table cannot be opened exclusively, so the pack phase fails after the cascade has
    // already deleted the rows.
    db::Table held;  // another user has the table open, so it cannot be opened exclusively
    held.setTableName(PrgPaths.TransferDir + "/RAP_OBJ.DB");
    held.open();
    const DeleteOutcome out = DeleteStagedHeading(*dm, ui, [] {});
    held.close();
    EXPECT_EQ(out.step, "paketleme");
    EXPECT_NE(out.error, "");
    EXPECT_FALSE(out.emptied);
    // The cascade ran before the pack: the deleted rows stay deleted.
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir), (std::vector<int>(12, 0)));
}
