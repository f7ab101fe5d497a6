// bulkprogram offscreen from start to "Aktarım Tamamlandı": the window as it starts, the group
// list opened from either "?" with its filter and its Enter and double-click picks, the search,
// ticks and the transfer, and a failed transfer.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <memory>

#include "fixture.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unit1.h"
#include "unit2.h"
#include "windows.h"

namespace {

using namespace betest;

// Both windows created as the program creates them, on a fresh fixture database.
struct Session {
    Session() {
        fx.install();
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>(TForm2::Variant::Program, form1->groupListTargets());
        form1->setGroupList(form2.get());
        form1->show();
        form1->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form1.get()));
    }
    ~Session() {
        form2.reset();
        form1.reset();
    }
    // Opens the list with the given "?" button.
    TForm2& open(QAbstractButton* questionMark) {
        QTest::mouseClick(questionMark, Qt::LeftButton);
        EXPECT_TRUE(form2->isVisible());
        EXPECT_TRUE(form2->isModal());
        return *form2;
    }
    coursedb::CourseFixture fx{plan()};
    ui::MessageScript script;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

TEST(BulkProgram, StartsWithTheStoredDatesAndTheFirstListRowsShownAsChosen) {
    Session s;
    TForm1& f = *s.form1;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ÖĞRENCİ TOPLU PROGRAM AKTARMA EKRANI"));
    EXPECT_EQ(f.tarih->text(), QStringLiteral("11.01.2007"));
    EXPECT_EQ(f.DateTimePicker1->text(), QStringLiteral("24.03.2007"));
    EXPECT_TRUE(f.Edit1->text().isEmpty());
    EXPECT_FALSE(f.Edit2->isEnabled());
    EXPECT_EQ(f.SEC->count(), 0);
    EXPECT_FALSE(f.QKURSIYER.active());
    EXPECT_TRUE(f.TPROGRAM.active() && f.TPROGRAM.cachedUpdates());
    // What a transfer without a choice writes is what the boxes show.
    EXPECT_EQ(f.DBLookupComboBox1->text(), QStringLiteral("Devam Ediyor"));
    EXPECT_EQ(f.DBLookupComboBox2->text(), QStringLiteral("B Teorik Eğitim"));
    EXPECT_EQ(f.Label3->text(), QStringLiteral("Kursiyer İsim Listesi"));
    EXPECT_EQ(f.Label4->text(), QStringLiteral("Program Detayı"));
    EXPECT_FALSE(f.Image1->image().isNull());  // decoded from its JPEG bytes
    EXPECT_TRUE(f.BitBtn1->isDefault());

    TForm2& g = *s.form2;
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(g.windowTitle(), QStringLiteral("GRUP LİSTESİ"));
    EXPECT_EQ(g.minimumSize(), g.maximumSize());
    EXPECT_EQ(g.Label6->text(), QStringLiteral("GRUP ADI"));
    EXPECT_FALSE(g.Image2->image().isNull());
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << g.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"GRUP_ADI", "BASLAMA_TARIHI", "AD", "SOY"}));
    // Each title is read whole: no column is narrower than its title needs.
    for (int c = 0; c < 4; ++c)
        EXPECT_GE(g.DBGrid1->columnWidth(c), g.DBGrid1->horizontalHeader()->sectionSizeHint(c))
            << titles[c].toStdString();
    EXPECT_EQ(gridColumn(g.DBGrid1, 0),
              QStringList({"A2 GRUBU", QString::fromStdString(kQuoted), "ARA*", "B GRUBU",
                           "B GRUBU EK", "abc grubu"}));
    EXPECT_TRUE(g.DBGrid1->selectionModel()->isRowSelected(0, {}));  // the whole current row
    EXPECT_TRUE(s.script.shown().empty());
}

TEST(BulkProgram, EachQuestionMarkFillsItsOwnFieldsAndOnlyADoubleClickSetsTheDate) {
    Session s;
    TForm1& f = *s.form1;
    TForm2& g = s.open(f.SpeedButton1);
    EXPECT_EQ(f.SpeedButton1->Tag, 1);
    EXPECT_EQ(g.focusWidget(), g.Edit1);
    // A prefix and Enter in the filter box pick the first matching group.
    QTest::keyClicks(g.Edit1, "B GR");
    EXPECT_EQ(g.DBGrid1->rowCount(), 2);
    QTest::keyClick(g.Edit1, Qt::Key_Return);
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("B GRUBU"));
    EXPECT_EQ(f.SpeedButton1->Tag, 0);

    // Reopened, the list keeps its filter. Enter for the new group leaves the date.
    s.open(f.SpeedButton2);
    EXPECT_EQ(g.Edit1->text(), QStringLiteral("B GR"));
    EXPECT_EQ(g.DBGrid1->rowCount(), 2);
    clickRow(g.DBGrid1, 1);
    QTest::keyClick(g.DBGrid1, Qt::Key_Enter);
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("B GRUBU EK"));
    EXPECT_EQ(f.DateTimePicker1->text(), QStringLiteral("24.03.2007"));
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("B GRUBU"));

    // A double click on the same row also sets the date to the group's start date.
    s.open(f.SpeedButton2);
    doubleClickRow(g.DBGrid1, 1);
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("B GRUBU EK"));
    EXPECT_EQ(f.DateTimePicker1->text(), QStringLiteral("05.07.2008"));
    EXPECT_EQ(f.SpeedButton2->Tag, 0);

    // Closed with the close box (as the window manager closes it), the list picks nothing; then the
    // second "?" changes only its own.
    s.open(f.SpeedButton1);
    g.close();
    EXPECT_EQ(f.SpeedButton1->Tag, 0);
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("B GRUBU"));
    s.open(f.SpeedButton2);
    QTest::keyClick(g.Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(g.Edit1, Qt::Key_Backspace);
    EXPECT_EQ(g.DBGrid1->rowCount(), 6);
    doubleClickRow(g.DBGrid1, 0);
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("B GRUBU"));
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("A2 GRUBU"));
    EXPECT_EQ(f.DateTimePicker1->text(), QStringLiteral("05.02.2008"));

    // A group without a start date leaves the training date as it was (never 30.12.1899).
    s.open(f.SpeedButton2);
    doubleClickRow(g.DBGrid1, 1);
    EXPECT_EQ(f.Edit2->text(), QString::fromStdString(kQuoted));
    EXPECT_EQ(f.DateTimePicker1->text(), QStringLiteral("05.02.2008"));

    // Lower case keeps none of the capital A groups; Enter on an empty list writes an empty name.
    s.open(f.SpeedButton2);
    QTest::keyClicks(g.Edit1, "a");
    EXPECT_EQ(gridColumn(g.DBGrid1, 0), QStringList({"abc grubu"}));
    QTest::keyClicks(g.Edit1, "x");
    EXPECT_EQ(g.DBGrid1->rowCount(), 0);
    QTest::keyClick(g.Edit1, Qt::Key_Return);
    EXPECT_EQ(f.Edit2->text(), QString());
    EXPECT_EQ(f.DateTimePicker1->text(), QStringLiteral("05.02.2008"));
    EXPECT_TRUE(s.script.shown().empty());
}

// Esc is no pick and no close: in the filter box and in the grid the list stays open as it was.
TEST(BulkProgram, EscKeepsTheGroupListOpen) {
    Session s;
    TForm1& f = *s.form1;
    TForm2& g = s.open(f.SpeedButton1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
    QTest::keyClicks(kFocus, "B GR");
    QTest::keyClick(kFocus, Qt::Key_Escape);
    ASSERT_TRUE(g.isVisible());
    EXPECT_EQ(g.Edit1->text(), QStringLiteral("B GR"));
    EXPECT_EQ(g.DBGrid1->rowCount(), 2);
    clickRow(g.DBGrid1, 1);
    QTest::keyClick(kFocus, Qt::Key_Escape);
    ASSERT_TRUE(g.isVisible());
    EXPECT_EQ(f.SpeedButton1->Tag, 1);
    QTest::keyClick(kFocus, Qt::Key_Return);
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("B GRUBU EK"));
}

TEST(BulkProgram, SearchTicksAndTransferUpToTheMessage) {
    Session s;
    TForm1& f = *s.form1;
    // Pressed before any search: nothing appended, the message still comes.
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(s.script.texts(), std::vector<QString>({QStringLiteral("Aktarım Tamamlandı")}));
    s.script.clear();

    QTest::keyClicks(f.Edit1, "B GRUBU");
    typeDate(f.tarih, "05.01.2008");
    QTest::mouseClick(f.bul, Qt::LeftButton);
    EXPECT_TRUE(f.bul->isEnabled());
    ASSERT_EQ(f.SEC->count(), 4);
    QStringList items;
    for (int i = 0; i < f.SEC->count(); ++i) items << f.SEC->itemText(i);
    EXPECT_EQ(items.count(QStringLiteral("Ahmet Yılmaz")), 2);  // two rows that day: listed twice
    EXPECT_TRUE(items.contains(QStringLiteral("Deniz Ak")));
    std::vector<std::int64_t> keys;
    for (f.QKURSIYER.first(); !f.QKURSIYER.eof(); f.QKURSIYER.next())
        keys.push_back(f.QKURSIYER.fieldByName("ULAS").asInteger());

    // New group by double click (its date too), the second status chosen in its box.
    s.open(f.SpeedButton2);
    doubleClickRow(s.form2->DBGrid1, 0);
    f.DBLookupComboBox1->showPopup();
    QTest::keyClick(f.DBLookupComboBox1->view(), Qt::Key_Down);
    QTest::keyClick(f.DBLookupComboBox1->view(), Qt::Key_Return);
    EXPECT_EQ(f.DBLookupComboBox1->text(), QStringLiteral("Tamamlandı"));
    tick(f.SEC, 0);
    tick(f.SEC, 2);
    // Enter in the search field presses "Aktar", not "Bul".
    QTest::keyClick(f.Edit1, Qt::Key_Return);
    EXPECT_EQ(s.script.texts(), std::vector<QString>({QStringLiteral("Aktarım Tamamlandı")}));
    EXPECT_EQ(f.SEC->count(), 4);
    EXPECT_TRUE(f.SEC->checked(0) && f.SEC->checked(2));

    std::vector<Prg> rows = programmeRows();
    ASSERT_EQ(rows.size(), kSeededProgrammeRows + 2);
    for (int i = 0; i < 2; ++i) {
        const Prg& r = rows[kSeededProgrammeRows + std::size_t(i)];
        EXPECT_EQ(r.trainee, keys[i == 0 ? 0 : 2]);
        EXPECT_EQ(r.grubu, "A2 GRUBU");
        EXPECT_EQ(r.tarih, day(2008, 2, 5));
        EXPECT_EQ(r.durum, "T");
        EXPECT_EQ(r.kodu, "B-TEO");
    }
    // Pressed again with the same ticks: every row once more.
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(programmeRows().size(), kSeededProgrammeRows + 4);

    // A search for nothing empties the list.
    QTest::mouseClick(f.Edit1, Qt::LeftButton);
    QTest::keyClicks(f.Edit1, "X");
    QTest::mouseClick(f.bul, Qt::LeftButton);
    EXPECT_EQ(f.SEC->count(), 0);
}

TEST(BulkProgram, AFailedTransferSaysWhatWentInAndLeavesNothingForTheNextPress) {
    RefuseProgrammeAppends refuse;
    Session s;
    TForm1& f = *s.form1;
    QTest::keyClicks(f.Edit1, "B GRUBU");
    typeDate(f.tarih, "05.01.2008");
    QTest::mouseClick(f.bul, Qt::LeftButton);
    for (int i = 0; i < 4; ++i) tick(f.SEC, i);
    refuse.allow(0);
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    const auto& shown = s.script.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].box.kind, ui::BoxKind::Error);
    EXPECT_EQ(shown[1].box.kind, ui::BoxKind::Plain);
    EXPECT_TRUE(shown[1].box.text.contains(QStringLiteral("Aktarılan kayıt: 0")));
    EXPECT_TRUE(shown[1].box.text.contains(QStringLiteral("Aktarılamayan 4 kayıt")));
    EXPECT_EQ(programmeRows().size(), kSeededProgrammeRows);

    // The next press commits its own four rows and nothing left from the failed one.
    refuse.allowAll();
    s.script.clear();
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(s.script.texts(), std::vector<QString>({QStringLiteral("Aktarım Tamamlandı")}));
    EXPECT_EQ(programmeRows().size(), kSeededProgrammeRows + 4);
}

}  // namespace
