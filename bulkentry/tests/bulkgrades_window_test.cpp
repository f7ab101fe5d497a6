// bulkgrades offscreen: the window as it starts, the group picked in the list, "Bul", grades
// typed and written when the user moves on or closes the window, and the grids' keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>

#include "db/error.h"
#include "fixture.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unit1.h"
#include "unit2.h"
#include "windows.h"

namespace {

using namespace betest;

struct Session {
    Session() {
        fx.install();
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>(TForm2::Variant::Grades);
        form1->setGroupList(form2.get());
        form1->show();
        form1->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form1.get()));
    }
    ~Session() {
        form1.reset();
        form2.reset();
    }
    // Picks a group in the list by double click.
    void pick(const QString& group) {
        QTest::mouseClick(form1->SpeedButton1, Qt::LeftButton);
        ASSERT_TRUE(form2->isVisible());
        const int row = int(gridColumn(form2->DBGrid1, 0).indexOf(group));
        ASSERT_GE(row, 0);
        doubleClickRow(form2->DBGrid1, row);
        EXPECT_FALSE(form2->isVisible());
        // The main window is active again, as the window manager makes it.
        form1->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form1.get()));
    }
    // Types into a cell: a click on it, then the keys (the first opens the editor).
    void typeInCell(ui::DbGrid* grid, int row, int column, const QString& text) {
        clickRow(grid, row, column);
        for (QChar c : text) {
            QWidget* target = grid->cellEditor() ? static_cast<QWidget*>(grid->cellEditor()) : grid;
            QTest::keyClick(target, c.toLatin1());
        }
    }
    coursedb::CourseFixture fx{plan()};
    ui::MessageScript script;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

TEST(BulkGrades, StartsUnfilteredWithTheFirstGroupShown) {
    Session s;
    TForm1& f = *s.form1;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ÖĞRENCİ TOPLU NOT GİRME EKRANI"));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_EQ(f.dbgrup->text(), QStringLiteral("A2 GRUBU"));
    EXPECT_TRUE(f.dbgrup->isReadOnly());
    EXPECT_EQ(f.tarih->text(), QStringLiteral("11.01.2007"));
    EXPECT_EQ(f.DBGrid1->rowCount(), 8);
    EXPECT_EQ(f.DBGrid2->rowCount(), 2);  // the first trainee's rows
    EXPECT_EQ(f.DBGrid1->model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("GRUBU"));
    EXPECT_EQ(f.DBGrid2->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("PUAN"));
    EXPECT_EQ(s.form2->windowTitle(), QStringLiteral("Form2"));
    EXPECT_NE(s.form2->minimumSize(), s.form2->maximumSize());

    // "Bul" without opening the list filters by the first group.
    QTest::mouseClick(f.bul, Qt::LeftButton);
    EXPECT_EQ(gridColumn(f.DBGrid1, 0), QStringList({"Zeynep", "Deniz"}));
    EXPECT_EQ(f.DBGrid2->rowCount(), 0);
    EXPECT_TRUE(s.script.shown().empty());
}

TEST(BulkGrades, GradesAreWrittenWhenTheUserMovesOnOrClosesTheWindow) {
    Session s;
    TForm1& f = *s.form1;
    s.pick(QStringLiteral("B GRUBU"));
    EXPECT_EQ(f.dbgrup->text(), QStringLiteral("B GRUBU"));
    typeDate(f.tarih, QStringLiteral("05.01.2008"));
    QTest::mouseClick(f.bul, Qt::LeftButton);
    EXPECT_EQ(gridColumn(f.DBGrid1, 0), QStringList({"Ahmet", "Ayşe", "Mehmet", "Ali", "Elif"}));
    EXPECT_EQ(gridColumn(f.DBGrid2, 1), QStringList({"70", ""}));

    // Written as soon as the user moves to the next trainee.
    s.typeInCell(f.DBGrid2, 1, 1, QStringLiteral("95"));
    clickRow(f.DBGrid1, 1);
    EXPECT_EQ(programmeRows()[1].puan, 95);
    EXPECT_EQ(gridColumn(f.DBGrid2, 1), QStringList({""}));  // Ayşe's row of the day

    // Typed and not yet written when the window closes: written, not lost.
    s.typeInCell(f.DBGrid2, 0, 1, QStringLiteral("64"));
    ASSERT_TRUE(f.DBGrid2->editorOpen());
    EXPECT_TRUE(f.close());
    EXPECT_EQ(programmeRows()[2].puan, 64);
    EXPECT_TRUE(s.script.shown().empty());
}

// Each trainee's grade cell clicked once to choose it, clicked again, and the grade typed at
// once (keys go to the focus, as a keyboard's do): every key is stored, whatever the timing.
TEST(BulkGrades, GradesTypedRightAfterAClickOnTheChosenCellAreStoredWhole) {
    Session s;
    TForm1& f = *s.form1;
    s.pick(QStringLiteral("B GRUBU"));
    typeDate(f.tarih, QStringLiteral("05.01.2008"));
    QTest::mouseClick(f.bul, Qt::LeftButton);
    const int pause = QApplication::doubleClickInterval() + 100;
    const struct {
        int trainee, row;
        const char* typed;
    } cells[] = {{0, 0, "85"}, {0, 1, "40"}, {1, 0, "12000"}};
    for (const auto& c : cells) {
        clickRow(f.DBGrid1, c.trainee);
        clickRow(f.DBGrid2, c.row, 1);
        QTest::qWait(pause);  // the person looks before clicking again
        clickRow(f.DBGrid2, c.row, 1);
        QTest::keyClicks(kFocus, QString::fromLatin1(c.typed));
    }
    clickRow(f.DBGrid1, 2);  // the last grade is written on moving to the next trainee
    const auto rows = programmeRows();
    EXPECT_EQ(rows[0].puan, 85);
    EXPECT_EQ(rows[1].puan, 40);
    EXPECT_EQ(rows[2].puan, 12000);
    EXPECT_TRUE(s.script.shown().empty());
}

TEST(BulkGrades, ARefusedGradeKeepsTheWindowOpenUntilCorrectedOrCancelled) {
    Session s;
    TForm1& f = *s.form1;
    s.typeInCell(f.DBGrid2, 0, 1, QStringLiteral("x"));
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(s.script.shown().size(), 1u);
    EXPECT_EQ(s.script.shown()[0].box.text,
              QStringLiteral("'x' is not a valid integer value for field 'PUAN'"));
    QTest::keyClick(f.DBGrid2->cellEditor(), Qt::Key_Escape);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(programmeRows()[0].puan, 70);
}

// A grade the field refuses, then a click on another trainee: the framework's message, and the
// trainee stays with the typed text open for correction (then written) or Esc (nothing written).
TEST(BulkGrades, ARefusedGradeKeepsTheTraineeWhenAnotherIsClicked) {
    const struct {
        const char* typed;
        const char* message;
        const char* correction;  // null: Esc
        std::int64_t stored;
    } cases[] = {
        {"abc", "'abc' is not a valid integer value for field 'PUAN'", "45", 45},
        {"40000",
         "40000 is not a valid value for field 'PUAN'. The allowed range is -32768 to 32767.",
         nullptr, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Session s;
        TForm1& f = *s.form1;
        clickRow(f.DBGrid2, 0, 1);
        QTest::keyClicks(kFocus, QString::fromLatin1(c.typed));
        clickRow(f.DBGrid1, 1);
        ASSERT_EQ(s.script.shown().size(), 1u);
        EXPECT_EQ(s.script.shown()[0].box.text, QString::fromLatin1(c.message));
        EXPECT_EQ(f.tkursiyer.recNo(), 1) << "the move to the other trainee is refused";
        ASSERT_NE(f.DBGrid2->cellEditor(), nullptr);
        EXPECT_EQ(f.DBGrid2->cellEditor()->text(), QString::fromLatin1(c.typed));

        if (c.correction) {
            QTest::keyClick(kFocus, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(kFocus, QString::fromLatin1(c.correction));
        } else {
            QTest::keyClick(kFocus, Qt::Key_Escape);
        }
        clickRow(f.DBGrid1, 1);
        EXPECT_EQ(f.tkursiyer.recNo(), 2);
        EXPECT_EQ(programmeRows()[0].puan, c.stored);
        EXPECT_EQ(s.script.shown().size(), 1u);
    }
}

TEST(BulkGrades, GridKeysAddCancelAndDeleteRows) {
    Session s;
    TForm1& f = *s.form1;
    // Insert in the programme grid starts a row linked to the current trainee; Esc drops it.
    clickRow(f.DBGrid2, 0);
    QTest::keyClick(f.DBGrid2, Qt::Key_Insert);
    EXPECT_EQ(f.tprg.state(), db::dsInsert);
    EXPECT_EQ(f.tprg.fieldByName("ULASKURSIYER").asInteger(), 1);
    QTest::keyClick(f.DBGrid2, Qt::Key_Escape);
    EXPECT_EQ(f.DBGrid2->rowCount(), 2);

    // Down on the last row starts one too; typed and left, it is written.
    clickRow(f.DBGrid2, 1);
    QTest::keyClick(f.DBGrid2, Qt::Key_Down);
    EXPECT_EQ(f.tprg.state(), db::dsInsert);
    s.typeInCell(f.DBGrid2, 2, 1, QStringLiteral("50"));
    QTest::keyClick(f.DBGrid2->cellEditor(), Qt::Key_Return);
    QTest::keyClick(f.DBGrid2, Qt::Key_Up);
    ASSERT_EQ(programmeRows().size(), kSeededProgrammeRows + 1);
    EXPECT_EQ(programmeRows().back().trainee, 1);
    EXPECT_EQ(programmeRows().back().puan, 50);

    // Ctrl+Delete in the programme grid asks; Cancel keeps the row, OK deletes it.
    s.script.answer(ui::Answer::Cancel);
    QTest::keyClick(f.DBGrid2, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(s.script.shown().size(), 1u);
    EXPECT_EQ(s.script.shown()[0].box.text, QStringLiteral("Delete record?"));
    EXPECT_EQ(s.script.shown()[0].box.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(f.DBGrid2->rowCount(), 3);
    s.script.answer(ui::Answer::Ok);
    QTest::keyClick(f.DBGrid2, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(f.DBGrid2->rowCount(), 2);

    // In the trainee grid it deletes at once, without a question.
    s.script.clear();
    clickRow(f.DBGrid1, 5);
    QTest::keyClick(f.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(s.script.shown().empty());
    EXPECT_EQ(f.DBGrid1->rowCount(), 7);
    EXPECT_FALSE(gridColumn(f.DBGrid1, 0).contains(QStringLiteral("Elif")));
}

TEST(BulkGrades, AMissingStaffTableStopsTheGroupListAtStart) {
    coursedb::CourseFixture fx{plan()};
    fx.install();
    std::filesystem::remove(fx.courseFolder() / "PERSONEL.DB");
    EXPECT_THROW(TForm2 list(TForm2::Variant::Grades), db::DatabaseError);
}

}  // namespace
