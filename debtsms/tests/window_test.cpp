// The whole window offscreen: start-up, the template and its count, "Tamam", "Sms Gönder", the
// double click with its question, and the failures.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>

#include "db/error.h"
#include "fixtures.h"
#include "os/cp1254.h"
#include "testsupport/clicks.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unit1.h"

namespace {

using dstest::date;

// Set as the application title in SetUp; plain message boxes are expected to carry it as their
// caption.
const QString kTitle = QStringLiteral("Zerna Sms");
// The report both send paths show when queueing finishes without an error.
const QString kDone = QStringLiteral("Gönderim Tamamlandı!");

// The grid test expects only two rows from these three trainees. The first trainee's two
// instalments, 100 and 150.5, sum to the "250,50 TL" of row 0. Ömer has an empty guardian phone,
// which appears in the outbox as "Ömer||Veliye".
std::vector<dstest::Trainee> trainees() {
    return {
        {"Çağrı",
         "Şimşek",
         "Gülşen Şimşek",
         "0532 111 22 33",
         "0542 444 55 66",
         {{date(2008, 1, 5), 100}, {date(2008, 2, 5), 150.5}}},
        {"Ömer", "Işık", "İbrahim Işık", "0533 000 00 01", "", {{date(2008, 3, 5), 300}}},
        {"Ayşe",
         "Kaya",
         "Ali Kaya",
         "0534 000 00 02",
         "0544 000 00 02",
         {{date(2008, 4, 5), 50, 1}}},
    };
}

// The outbox as the sender sees it: Ad, Telefon and Yakinlik of each record in key order.
std::vector<std::string> outbox() {
    // A separate table on the same database, opened on each call, so it reads whatever the window
    // has posted so far.
    db::Table t("check");
    t.setDatabaseName("ZRNSMS001");
    t.setTableName("Mesajlar.DB");
    t.open();
    std::vector<std::string> out;
    // Fields are converted from code page 1254 to UTF-8 so that they compare with the UTF-8
    // literals in the tests.
    for (t.first(); !t.eof(); t.next())
        out.push_back(os::cp1254::toUtf8(t.fieldByName("Ad").asString() + "|" +
                                         t.fieldByName("Telefon").asString() + "|" +
                                         t.fieldByName("Yakinlik").asString()));
    return out;
}

// selectAll makes the typed text replace the whole date, and Return commits it. The list itself
// changes only when a test then clicks SpeedButton1.
void typeDate(ui::DatePicker* picker, const QString& text) {
    QLineEdit* edit = picker->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A click whose handler fails, delivered as the running application delivers it: the error
// reaches the framework's error box.
void guardedClick(QWidget* w) { testsupport::click(w); }

// Each test installs a fresh fixture before the form is built, because the form's constructor
// opens Query1 and Table1.
class Window : public ::testing::Test {
protected:
    // The title is set before the form is created, so message boxes shown from then on carry
    // kTitle.
    void SetUp() override {
        ui::Application::setTitle(kTitle);
        fixture.install();
        form = std::make_unique<TForm1>();
        form->show();
    }
    // Double-clicks the grid row (0-based).
    void doubleClickRow(int row) {
        // The single click first makes the row current, so the double-click handler reads the
        // clicked row through dueRow.
        const QRect r = form->DBGrid1->visualRect(form->DBGrid1->model()->index(row, 1));
        QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(form->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
    }
    coursedb::CourseFixture fixture{dstest::plan(trainees())};
    std::unique_ptr<TForm1> form;
};

// Label4 shows 133, the byte length of the student template in engine form. The grid lists every
// due date, because FormCreate sets the pickers without applying a range.
TEST_F(Window, StartsWithEveryUnpaidInstalmentAndTheStudentTemplate) {
    TForm1& f = *form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ödemesi Olanlara Sms Gönderme"));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_EQ(f.tar1->date(), QDate::currentDate());
    EXPECT_EQ(f.tar2->date(), QDate::currentDate());
    EXPECT_EQ(f.Label4->text(), "133");
    EXPECT_TRUE(f.RadioGroup1Items[0]->isChecked());
    EXPECT_EQ(f.DBGrid1->rowCount(), 2) << "every due date, although the pickers show today";
    const QStringList titles = {"Adı",         "Soyadı",       "Veli Adı",
                                "Toplam Borç", "Cep Telefonu", "Veli Cep Telefonu"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(f.DBGrid1->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(f.DBGrid1->cellText(0, 3), QStringLiteral("250,50 TL"));
}

// Ctrl+End puts the cursor at the end. The Return becomes CR LF in templateText, so the count goes
// from 133 to 135. Ş and ş are one byte each in code page 1254, which gives 137. Choosing the
// guardian replaces the typed text, so the count becomes 130.
TEST_F(Window, TheTemplateCountFollowsTypingAndTheRecipientReplacesTheText) {
    TForm1& f = *form;
    f.Memo1->setFocus();
    QTest::keyClick(f.Memo1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    EXPECT_EQ(f.Label4->text(), "135") << "a line break counts two";
    for (const QString& letter : {QStringLiteral("Ş"), QStringLiteral("ş")})
        QTest::sendKeyEvent(QTest::Click, f.Memo1, Qt::Key_unknown, letter, Qt::NoModifier);
    EXPECT_EQ(f.Label4->text(), "137");

    QTest::mouseClick(f.RadioGroup1Items[1], Qt::LeftButton);
    EXPECT_EQ(f.Label4->text(), "130");
    EXPECT_EQ(f.templateText(), debtsms::guardianTemplate());
    QTest::mouseClick(f.RadioGroup1Items[0], Qt::LeftButton);
    EXPECT_EQ(f.templateText(), debtsms::studentTemplate()) << "the typed text is gone";
}

// With "Veliye" checked, each click queues both rows with the guardian phone, so 2 clicks × 2 rows
// give 4 records. Sorting makes the comparison independent of key order.
TEST_F(Window, SmsGonderQueuesTheWholeListEachTime) {
    TForm1& f = *form;
    ui::MessageScript script;
    QTest::mouseClick(f.RadioGroup1Items[1], Qt::LeftButton);
    QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
    QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[0].box.kind, ui::BoxKind::Plain);
    EXPECT_EQ(script.shown()[0].box.caption, kTitle);
    EXPECT_EQ(script.texts(), (std::vector<QString>{kDone, kDone}));
    std::vector<std::string> got = outbox();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(
        got, (std::vector<std::string>{"Çağrı|0542 444 55 66|Veliye", "Çağrı|0542 444 55 66|Veliye",
                                       "Ömer||Veliye", "Ömer||Veliye"}));
    EXPECT_EQ(f.data.Query1.recNo(), 2) << "the loop ends on the last row";

    // An empty list queues nothing and still reports.
    typeDate(f.tar1, "01.01.2009");
    typeDate(f.tar2, "31.12.2009");
    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(f.DBGrid1->rowCount(), 0);
    QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(script.texts().back(), kDone);
    EXPECT_EQ(outbox().size(), 4u);
}

// Both ends count. 05.02–05.03.2008 takes Çağrı's 150.5 instalment and Ömer's 5 March one, so row
// 0 totals only 150,50. Moving the end to 04.03 drops Ömer and leaves 1 row.
TEST_F(Window, TamamBoundsTheListByDueDateWithBothEnds) {
    TForm1& f = *form;
    typeDate(f.tar1, "05.02.2008");
    typeDate(f.tar2, "05.03.2008");
    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(f.DBGrid1->rowCount(), 2);
    EXPECT_EQ(f.DBGrid1->cellText(0, 3), QStringLiteral("150,50 TL"));
    typeDate(f.tar2, "04.03.2008");
    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(f.DBGrid1->rowCount(), 1);
}

TEST_F(Window, ADoubleClickAsksAndQueuesTheRowClicked) {
    TForm1& f = *form;
    ui::MessageScript script;
    // Answers are queued in the script before the dialog opens. "No" leaves the outbox empty,
    // while "Yes" adds the report as a third box.
    script.answer(ui::Answer::No);
    doubleClickRow(1);
    ASSERT_EQ(script.shown().size(), 1u);
    const ui::Box& question = script.shown()[0].box;
    EXPECT_EQ(question.kind, ui::BoxKind::Dialog);
    EXPECT_EQ(question.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(question.text, QStringLiteral("Mesaj Gönderilsin mi?"));
    EXPECT_EQ(question.icon, ui::Icon::Question);
    EXPECT_EQ(question.buttons, (QStringList{"&Yes", "&No"}));
    EXPECT_TRUE(outbox().empty());

    script.answer(ui::Answer::Yes);
    doubleClickRow(1);
    ASSERT_EQ(script.shown().size(), 3u);
    EXPECT_EQ(script.shown()[2].box.text, kDone);
    // After doubleClickRow(1), Query1's current row is the row clicked. The outbox record's Ad
    // must start with its name.
    const std::string clicked = os::cp1254::toUtf8(f.data.Query1.fieldByName("ad").asString());
    ASSERT_EQ(outbox().size(), 1u);
    EXPECT_EQ(outbox()[0].substr(0, clicked.size()), clicked);

    // On the column titles or below the last row it acts on the current row.
    script.answer(ui::Answer::No);
    script.answer(ui::Answer::No);
    QHeaderView* titles = f.DBGrid1->horizontalHeader();
    // 20 px into the first title section, at a height of 8 px inside the header.
    QTest::mouseDClick(titles->viewport(), Qt::LeftButton, {},
                       QPoint(titles->sectionViewportPosition(0) + 20, 8));
    // 5 px above the bottom of the viewport, which is below the two rows.
    QTest::mouseDClick(f.DBGrid1->viewport(), Qt::LeftButton, {},
                       QPoint(20, f.DBGrid1->viewport()->height() - 5));
    ASSERT_EQ(script.shown().size(), 5u);
    EXPECT_EQ(script.shown()[3].box.text, QStringLiteral("Mesaj Gönderilsin mi?"));
    EXPECT_EQ(script.shown()[4].box.text, QStringLiteral("Mesaj Gönderilsin mi?"));

    // With no list the double click does nothing at all.
    typeDate(f.tar1, "01.01.2009");
    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    // Cleared so that only boxes from the next double click are counted.
    script.clear();
    QTest::mouseDClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(Window, AFailurePartWaySaysHowManyWereQueued) {
    TForm1& f = *form;
    int posts = 0;
    // The hook runs before every post to Table1 and throws on the second one. The first reminder
    // stays posted, and the partial report says 1.
    f.data.Table1.beforePost = [&](db::Dataset&) {
        if (++posts == 2) throw db::DatabaseError("Disk full.");
    };
    ui::MessageScript script;
    QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[0].box.kind, ui::BoxKind::Error);
    EXPECT_EQ(script.shown()[0].box.text, QStringLiteral("Disk full."));
    EXPECT_EQ(script.shown()[1].box.text,
              QStringLiteral("Gönderim yarıda kaldı! Kuyruğa alınan mesaj sayısı: 1"));
    EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(Window, AListThatCannotReopenStaysClosed) {
    TForm1& f = *form;
    // Without the Carialt table file, Tamam's requery fails and Query1 stays closed.
    std::filesystem::remove(fixture.fileOf(coursedb::TableId::Carialt));
    ui::MessageScript script;
    // SpeedButton1Click catches nothing, so the error must reach the error box the way the running
    // application delivers it.
    guardedClick(f.SpeedButton1);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].box.kind, ui::BoxKind::Error);
    EXPECT_TRUE(script.shown()[0].box.text.startsWith(QStringLiteral("Table does not exist.")));
    EXPECT_FALSE(f.data.Query1.active());
    // Sms Gönder stops at checkActive on the closed Query1, shows only that error, and queues
    // nothing.
    guardedClick(f.SpeedButton2);
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].box.text.toStdString(),
              "Query1: Cannot perform this operation on a closed dataset.");
    EXPECT_TRUE(outbox().empty());
}

}  // namespace
