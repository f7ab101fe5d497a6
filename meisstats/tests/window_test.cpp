// The whole window offscreen: start-up, the programme list, "Filtrele", "İstatistik", re-arming,
// Ctrl+Delete on the list and a refused table password.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "db/session.h"
#include "fixtures.h"
#include "testsupport/clicks.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unit1.h"

namespace {

using mstest::date;
using mstest::Trainee;

const QString kTitle = QStringLiteral("Meis İstatistik Raporu");

int thisYear() { return QDate::currentDate().year(); }

QString cell(TForm1& f, const char* name) {
    const QLabel* label = f.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// Registered this year, so that the default range (1 January to today) takes them in.
std::vector<Trainee> trainees() {
    const int y = thisYear();
    const paradox::Value jan1 = date(y, 1, 1);
    return {
        {"m20", jan1, date(y - 20, 6, 1), "E", "001"},       // 18-22, man, İlkokul
        {"w20", jan1, date(y - 22, 1, 1), "K", "003"},       // 18-22, woman, Lise
        {"w30", jan1, date(y - 30, 3, 3), "K", "005"},       // 23-44, woman, Fakülte
        {"m30", jan1, date(y - 44, 1, 1), "E", "008"},       // 23-44, man, no education box
        {"m50", jan1, {}, "E", "000"},                       // no birth date: 45+, Diğer
        {"k17", jan1, date(y - 17, 1, 1), "K", "002"},       // too young: no cell
        {"x40", jan1, date(y - 40, 1, 1), "", "001"},        // no sex: no cell
        {"c30", jan1, date(y - 30, 1, 1), "E", "001", "C"},  // another programme
    };
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ui::Application::setTitle(kTitle);
        db::Session::instance().removeAllPasswords();
        fixture.install();
    }
    void TearDown() override { db::Session::instance().removeAllPasswords(); }
    coursedb::CourseFixture fixture{mstest::plan(trainees(), thisYear())};
};

TEST_F(Window, FromStartToTheFilledTable) {
    TForm1 f;
    f.show();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Meis İstatistik Raporu - Zede Dudaririre"));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(f.DBGrid1->rowCount(), 8) << "at start the list holds every trainee";
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Kursiyer Sayısı : "));
    EXPECT_EQ(cell(f, "Label44"), "E");
    EXPECT_EQ(cell(f, "Label42"), "K");
    EXPECT_EQ(cell(f, "Label82"), "K");
    EXPECT_EQ(f.tar1->date(), QDate(thisYear(), 1, 1));
    EXPECT_EQ(f.tar2->date(), QDate::currentDate());
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    EXPECT_FALSE(f.BitBtn2->isEnabled());
    // The box shows the programme "Filtrele" will use: the first row of the programme table.
    EXPECT_EQ(f.DBLookupComboBox1->text(), QStringLiteral("B Sinifi"));

    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Kursiyer Sayısı : 7"));
    EXPECT_EQ(f.DBGrid1->rowCount(), 7);
    for (auto& row : f.cells)
        for (QLabel* c : row) ASSERT_EQ(c->text(), "0") << c->objectName().toStdString();
    EXPECT_FALSE(f.BitBtn1->isEnabled());
    EXPECT_TRUE(f.BitBtn2->isEnabled());

    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    const std::vector<std::pair<const char*, const char*>> expected = {
        // Genel Toplam: T, E, K per band, then the "Toplam" row.
        {"Label44", "2"},
        {"Label41", "1"},
        {"Label42", "1"},
        {"Label47", "2"},
        {"Label45", "1"},
        {"Label46", "1"},
        {"Label61", "1"},
        {"Label59", "1"},
        {"Label60", "0"},
        {"Label11", "5"},
        {"Label14", "3"},
        {"Label17", "2"},
        // İlkokul, Lise, Fakülte, Diğer...
        {"Label20", "1"},
        {"Label21", "0"},
        {"Label62", "1"},
        {"Label25", "1"},
        {"Label67", "1"},
        {"Label66", "0"},
        {"Label40", "1"},
        {"Label71", "1"},
        {"Label39", "0"},
        {"Label79", "1"},
        {"Label81", "1"},
        {"Label82", "0"},
        // İlköğretim has nobody: the too young woman counts nowhere.
        {"Label23", "0"},
        {"Label65", "0"},
    };
    for (const auto& [name, text] : expected) EXPECT_EQ(cell(f, name), text) << name;
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    EXPECT_FALSE(f.BitBtn2->isEnabled());
    EXPECT_EQ(f.data.Query1.recNo(), 7) << "the count leaves the list on its last row";

    // "Filtrele" again puts every cell back to "0".
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(cell(f, "Label11"), "0");
}

TEST_F(Window, AChangedInputReArmsTheFilterAndKeepsTheResults) {
    TForm1 f;
    f.show();
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(f.BitBtn2->isEnabled());

    // Another programme chosen from the list: the results stay until "Filtrele".
    f.DBLookupComboBox1->setFocus();
    QTest::keyClick(f.DBLookupComboBox1, Qt::Key_F4);
    QAbstractItemView* list = f.DBLookupComboBox1->view();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QCoreApplication::processEvents();  // the box reports its close once the choice is made
    EXPECT_EQ(f.DBLookupComboBox1->text(), QStringLiteral("C Sinifi"));
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    EXPECT_FALSE(f.BitBtn2->isEnabled());
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Kursiyer Sayısı : 7"));
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Kursiyer Sayısı : 1"));
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(cell(f, "Label45"), "1");
    EXPECT_EQ(cell(f, "Label31"), "1");

    // A start date typed after the end date lists nobody; the edit alone re-arms.
    QLineEdit* start = f.tar1->lineEdit();
    start->selectAll();
    QTest::keyClicks(start, QStringLiteral("31.12.%1").arg(thisYear()));
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    EXPECT_EQ(cell(f, "Label45"), "1");
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Kursiyer Sayısı : 0"));
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    for (auto& row : f.cells)
        for (QLabel* c : row) ASSERT_EQ(c->text(), "0") << c->objectName().toStdString();
}

TEST_F(Window, CtrlDeleteAsksAndDeletesTheTraineeRow) {
    TForm1 f;
    f.show();
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    ASSERT_EQ(f.DBGrid1->rowCount(), 7);
    const QRect second = f.DBGrid1->visualRect(f.DBGrid1->model()->index(1, 0));
    QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, second.center());
    const std::string chosen = f.data.Query1.fieldByName("SOY").asString();

    ui::MessageScript script;
    script.answer(ui::Answer::Cancel);
    script.answer(ui::Answer::Ok);
    QTest::keyClick(f.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(f.DBGrid1->rowCount(), 7);
    QTest::keyClick(f.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].box.kind, ui::BoxKind::Dialog);
    EXPECT_EQ(script.shown()[1].box.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(script.shown()[1].box.text, QStringLiteral("Delete record?"));
    EXPECT_EQ(f.DBGrid1->rowCount(), 6);

    db::Table stored("check");
    stored.setDatabaseName("ZRNKURS001");
    stored.setTableName("KURSIYER.DB");
    stored.open();
    EXPECT_EQ(stored.recordCount(), 7);
    EXPECT_FALSE(stored.locate("SOY", chosen)) << chosen;
}

TEST_F(Window, ARefusedPasswordIsShownAndTheWindowStaysUsable) {
    mstest::encryptTrainees(fixture, 0x11223344u);
    ui::MessageScript script;
    TForm1 f;
    f.show();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].box.kind, ui::BoxKind::Error);
    EXPECT_TRUE(script.shown()[0].box.text.startsWith(QStringLiteral("Invalid password.")))
        << script.shown()[0].box.text.toStdString();
    EXPECT_FALSE(f.data.Query1.active());
    EXPECT_EQ(f.DBGrid1->rowCount(), 0);
    EXPECT_EQ(f.DBLookupComboBox1->text(), QStringLiteral("B Sinifi"));

    // With the setting in place, "Filtrele" registers it before the list opens.
    db::Config config = fixture.config();
    config.setTablePassword(meisstats::kPasswordSetting, "gizli");
    db::Session::instance().setConfig(config);
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Kursiyer Sayısı : 7"));
    for (const QString& text : script.texts()) EXPECT_FALSE(text.contains(QStringLiteral("gizli")));
}

TEST_F(Window, ARefusedProgrammeListIsTriedAgainByFiltrele) {
    coursedb::encryptTable(fixture.fileOf(coursedb::TableId::Prgtop).parent_path(),
                           coursedb::TableId::Prgtop, 0x55u);
    ui::MessageScript script;
    TForm1 f;
    f.show();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_TRUE(script.shown()[0].box.text.contains(QStringLiteral("Prgtop.db")));
    EXPECT_EQ(f.DBGrid1->rowCount(), 8) << "the trainee list opened";
    EXPECT_EQ(f.DBLookupComboBox1->count(), 0);

    // Without the password "Filtrele" shows the engine's error again and lists nothing.
    testsupport::click(f.BitBtn1);
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_TRUE(script.shown()[1].box.text.startsWith(QStringLiteral("Invalid password.")));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Kursiyer Sayısı : "));

    db::Config config = fixture.config();
    config.setTablePassword(meisstats::kPasswordSetting, "gizli");
    db::Session::instance().setConfig(config);
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(f.DBLookupComboBox1->text(), QStringLiteral("B Sinifi"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Kursiyer Sayısı : 7"));
}

}  // namespace
