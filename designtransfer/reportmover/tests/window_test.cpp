/*
 * Drives the TfrmTransfer window with mouse and key clicks over the fixture's folders. It checks
 * grid contents, button captions, the progress bar, message boxes captured by ui::MessageScript,
 * and the saved window position. Program repeats main's start-up and tear-down order, so each test
 * works on a shown window with its data module attached.
 */
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>
#include <fstream>

#include "dmtransfer.h"
#include "fixture.h"
#include "paradox/validate.h"
#include "testsupport/clicks.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unttransfer.h"

namespace {

using testsupport::click;
// A check box takes clicks on its box and caption, not on the empty room beside them.
void clickBox(QCheckBox* box) { click(box, QPointF(8, box->height() / 2.0)); }

// Each shown box becomes "caption: text", so a whole dialogue can be compared as one vector.
std::vector<std::string> texts(const ui::MessageScript& s) {
    std::vector<std::string> out;
    for (const auto& shown : s.shown())
        out.push_back(shown.box.caption.toStdString() + ": " + shown.box.text.toStdString());
    return out;
}

}  // namespace

class WindowTest : public ReportFolders {
protected:
    void SetUp() override {
        ReportFolders::SetUp();
        // The settings folder lies inside the test folder, so the INI file is written there and
        // removed by TearDown.
        qputenv("COURSETOOLS_SETTINGS_DIR", QByteArray::fromStdString((dir / "settings").string()));
        ui::setDialogLanguage(ui::DialogLanguage::Turkish);
    }
    // Start-up as the program does it: the window, then the data module, then show.
    struct Program {
        explicit Program(const fs::path& dir)
            : window(std::make_unique<TfrmTransfer>(dir.string() + "/")),
              dm(std::make_unique<TDMT>()),
              form(*window) {
            form.setDataModule(dm.get());
            form.show();
        }
        // The Yes answer lets the close confirmation pass. The explicit reset is needed because
        // dm, declared after window, would otherwise be destroyed first.
        ~Program() {
            ui::MessageScript quiet;
            quiet.answer(ui::Answer::Yes);
            form.close();
            window.reset();  // the grid goes before the data source it shows
        }
        std::unique_ptr<TfrmTransfer> window;
        std::unique_ptr<TDMT> dm;
        // This is bound to *window, which is built first because it is declared first.
        TfrmTransfer& form;
    };
};

// One heading with its two reports; column 2 shows the report type as text.
TEST_F(WindowTest, SourceViewListsHeadingsAndDrawsTheTypeColumn) {
    Program p(dir);
    EXPECT_EQ(p.form.edRapTop->count(), 1);
    EXPECT_EQ(p.form.edRapTop->currentText(), "Muhasebe");
    ASSERT_EQ(p.form.dbgr1->rowCount(), 2);
    EXPECT_EQ(p.form.dbgr1->cellText(0, 2), "Grafik");
    EXPECT_EQ(p.form.dbgr1->cellText(1, 2), "Text");
    EXPECT_EQ(p.form.bt_1->text(), "Hepsini Transfer Et");
    EXPECT_TRUE(p.form.bt_2->isEnabled());
    EXPECT_FALSE(p.form.pnWarn->isVisible());
}

TEST_F(WindowTest, AClickOnAColumnTitleSortsTheReports) {
    // A third report under the same heading with another printer and type. It is appended last, so
    // it starts at the bottom.
    reportdemo::addRow(PrgPaths.ReportDir, "RAP_ALT.db",
                       "ULASRAPORTOP=1|REPORTNAME=Bilanço|PRINTER_NAME=Xerox|DEFAULT_RAPORTIPI=1");
    Program p(dir);
    const auto column = [&](int c) {
        std::vector<std::string> out;
        for (int r = 0; r < p.form.dbgr1->rowCount(); ++r)
            out.push_back(p.form.dbgr1->cellText(r, c).toStdString());
        return out;
    };
    ASSERT_EQ(column(0),
              (std::vector<std::string>{"Muhasebe rapor 1", "Muhasebe rapor 2", "Bilanço"}));
    struct Case {
        int title;
        std::vector<std::string> names;
    } cases[] = {
        {0, {"Bilanço", "Muhasebe rapor 1", "Muhasebe rapor 2"}},
        {1, {"Muhasebe rapor 1", "Muhasebe rapor 2", "Bilanço"}},  // HP, HP, Xerox
        {2, {"Muhasebe rapor 1", "Bilanço", "Muhasebe rapor 2"}},  // Grafik, Grafik, Text
    };
    QHeaderView* titles = p.form.dbgr1->horizontalHeader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The click lands in the middle of the column's title section.
        const QPoint at(titles->sectionViewportPosition(c.title) + titles->sectionSize(c.title) / 2,
                        titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(column(0), c.names);
        // Sorting reorders only the reports; the current heading stays the same.
        EXPECT_EQ(p.dm->TblRapTop.fieldByName("ADI").asString(), "Muhasebe");
    }
    // Still the heading's reports only, in the order chosen, after the staging view and back.
    clickBox(p.form.cbShowTransfer);
    clickBox(p.form.cbShowTransfer);
    EXPECT_EQ(column(0), cases[2].names);
}

TEST_F(WindowTest, TransferAllThenDeleteEverythingFromTheStagingView) {
    Program p(dir);
    {
        ui::MessageScript script;
        script.answer(ui::Answer::Yes);
        // In the source view bt_1 transfers every report once the question is answered Yes. The
        // bar is back at 0 afterwards.
        click(p.form.bt_1);
        EXPECT_EQ(texts(script).back(), "Bilgi: Muhasebe  raporlarının tamamı transfer edildi.");
        EXPECT_EQ(p.form.pb1->position(), 0);
    }
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir),
              (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));

    // In the staging view the same button deletes instead of transferring, and the grid shows the
    // staged reports.
    clickBox(p.form.cbShowTransfer);  // the staging view
    EXPECT_EQ(p.form.bt_1->text(), "Tüm Transferleri Sil");
    EXPECT_EQ(p.form.dbgr1->rowCount(), 2);
    {
        ui::MessageScript script;
        script.answer(ui::Answer::Yes);
        click(p.form.bt_1);
        // Two boxes appear: the confirmation, then the notice that the tables were emptied.
        EXPECT_EQ(texts(script),
                  (std::vector<std::string>{"Onay: Dikkat !... \"Muhasebe\" isimli rapor ana "
                                            "başlığı ve buna bağlı *tüm alt raporlar* "
                                            "silinecektir.\r\rDEVAM EDEYİM Mİ ?",
                                            "Bilgi: Tüm geçici veriler silindi. İlgili tablolarda "
                                            "genel düzenleme yapılacak."}));
    }
    EXPECT_EQ(treeCounts(PrgPaths.TransferDir), (std::vector<int>(12, 0)));
    EXPECT_EQ(count(PrgPaths.TransferDir, "RAPSAVE.DB"), 1);
    for (const auto& e : fs::directory_iterator(dir / "RAP_TRANSFER")) {
        if (e.path().extension() == ".DB" || e.path().extension() == ".db") {
            EXPECT_TRUE(paradox::validateTable(e.path()).empty()) << e.path();
        }
    }
    // Once nothing is left in staging, the warning panel is shown and bt_1 is disabled.
    EXPECT_TRUE(p.form.pnWarn->isVisible());
    EXPECT_FALSE(p.form.bt_1->isEnabled());

    // Escape in the staging view only switches back to the source view, without asking.
    QTest::keyClick(p.form.dbgr1, Qt::Key_Escape);  // back to the source view, no question
    EXPECT_FALSE(p.form.cbShowTransfer->isChecked());
    EXPECT_EQ(p.form.bt_1->text(), "Hepsini Transfer Et");
}

TEST_F(WindowTest, ErrorDuringTransferReturnsToIdleAndSaysWhatWasCopied) {
    // The first report cannot be filed whole: its version rows are refused by a staging table
    // that another program holds locked.
    Program p(dir);
    // The lock is made after the window opens, so only the transfer is affected.
    std::ofstream(dir / "RAP_TRANSFER" / "RAP_VERS.LCK") << "";
    {
        ui::MessageScript script;
        script.answer(ui::Answer::Yes);
        click(p.form.bt_1);
        fs::remove(dir / "RAP_TRANSFER" / "RAP_VERS.LCK");
        // The first box is the confirmation and the second is the error listing done, stopped and
        // not-begun reports.
        ASSERT_EQ(script.shown().size(), 2u);
        const QString text = script.shown()[1].box.text;
        EXPECT_EQ(script.shown()[1].box.caption, "Hata");
        EXPECT_TRUE(text.contains("Transfer edilen raporlar: yok")) << text.toStdString();
        EXPECT_TRUE(text.contains("\"Muhasebe rapor 1\"")) << text.toStdString();
        EXPECT_TRUE(text.contains("Transfer edilmeyen raporlar: Muhasebe rapor 2"))
            << text.toStdString();
        EXPECT_TRUE(p.form.bt_2->isEnabled());
        EXPECT_EQ(p.form.pb1->position(), 0);
        for (db::Table* t : p.dm->targetSet()) EXPECT_FALSE(t->active()) << t->name();
    }
    // The window goes on: the next transfer works once the lock is gone.
    ui::MessageScript again;
    // bt_2 copies only the current report. Once the lock is removed it succeeds in the same
    // window.
    click(p.form.bt_2);
    EXPECT_EQ(texts(again).back(), "Bilgi: \"Muhasebe rapor 1\" raporu transfer edildi.");
}

TEST_F(WindowTest, ClosingAsksAndThePositionIsKept) {
    {
        Program p(dir);
        // The position is saved when the window closes and read back by the next window.
        p.form.move(150, 90);
        ui::MessageScript script;
        script.answer(ui::Answer::No);
        // Escape in the source view asks before closing; No keeps the window open.
        QTest::keyClick(p.form.dbgr1, Qt::Key_Escape);
        EXPECT_TRUE(p.form.isVisible());
        EXPECT_EQ(texts(script),
                  (std::vector<std::string>{
                      "Onay: Rapor transfer programı kapatılacaktır.\r\rDEVAM EDEYİM Mİ ?"}));
        script.answer(ui::Answer::Yes);
        click(p.form.bt_3);
        EXPECT_FALSE(p.form.isVisible());
    }
    // The INI file is written to the settings folder set in SetUp, with a [GENEL] section.
    std::ifstream in(dir / "settings" / "RAPTRANSFER.INI");
    std::string ini((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(ini.find("[GENEL]"), std::string::npos) << ini;
    Program again(dir);
    // A new window opens at the position saved by the one before.
    EXPECT_EQ(again.form.pos(), QPoint(150, 90));
}
