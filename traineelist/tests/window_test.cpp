// The whole window offscreen: start-up, "Güncelle" with its three boxes answered, failures.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "db/error.h"
#include "fixtures.h"
#include "testsupport/clicks.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unit1.h"
#include "unit2.h"

namespace {

using tltest::Row;

const QString kTitle = QStringLiteral("Zerna Zede Dudaririre");

coursedb::CoursePlan twoYears() {
    return tltest::plan("20042005", {{"2004", "KAYA", "ALI", "04-1"},
                                     {"2004", "OZ", "CAN", "04-2"},
                                     {"2005", "KAYA", "ALI", "05-1", 2}});
}

TEST(Window, StartsWithTheActiveSchoolAndItsYears) {
    ui::Application::setTitle(kTitle);
    coursedb::CourseFixture fixture(twoYears());
    fixture.install();
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kursiyer Aktarma Listesi"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Şuanda İşlem Yapılacak Kurs : "));
    EXPECT_EQ(form.DBText1->text(), QStringLiteral("MERKEZ"));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Güncelle"));
    EXPECT_EQ(form.Label2->text(), QString());
    EXPECT_EQ(form.yillar, (std::vector<std::string>{"2005", "2004"}));
    EXPECT_EQ(form.surucu, 'D');
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

    TForm2 wait;
    EXPECT_EQ(wait.windowTitle(), QStringLiteral("Form2"));
    EXPECT_EQ(wait.Label1->text(), QStringLiteral("Lütfen Bekleyiniz!"));
    EXPECT_FALSE(wait.isVisible());
}

TEST(Window, GuncelleRebuildsWithItsThreeBoxesAndTakesNoInputMeanwhile) {
    ui::Application::setTitle(kTitle);
    coursedb::CourseFixture fixture(twoYears());
    fixture.install();
    TForm1 form;
    form.show();
    ui::MessageScript script;
    for (int i = 0; i < 3; ++i) script.answer(ui::Answer::Ok);

    // While the run paints the window, a click on the button and a close are swallowed.
    QSignalSpy clicks(form.Button1, &QPushButton::clicked);
    QString captionDuring, labelDuring;
    bool closedDuring = false;
    QTimer::singleShot(0, &form, [&] {
        captionDuring = form.Button1->text();
        labelDuring = form.Label2->text();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QTest::keyClick(form.Button1, Qt::Key_Space);
        closedDuring = !form.close();
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    EXPECT_EQ(captionDuring, QStringLiteral("Lütfen Bekleyiniz!"));
    EXPECT_EQ(labelDuring, QStringLiteral("İşlem Yapılıyor..."));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(closedDuring);
    EXPECT_TRUE(form.isVisible());

    ASSERT_EQ(script.shown().size(), 3u);
    const QStringList texts = {QStringLiteral("İşlem-1 Tamam"), QStringLiteral("İşlem-2 Tamam"),
                               QStringLiteral("Güncelleme Tamamlandı")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(script.shown()[i].box.kind, ui::BoxKind::Plain);
        EXPECT_EQ(script.shown()[i].box.caption, kTitle);
        EXPECT_EQ(script.shown()[i].box.text, texts[i]);
    }
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Güncelle"));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("İşlem Tamamlandı..."));
    EXPECT_EQ(form.gosterge->maximum(), 3);
    EXPECT_EQ(form.gosterge->position(), 3);
    const auto w = tltest::readWorking();
    EXPECT_EQ(w.trainees, (std::vector<Row>{{"05-1", 1}, {"04-2", 2}}));
    EXPECT_EQ(w.programmes.size(), 4u);

    // The window takes input again.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(script.shown().size(), 6u);
    EXPECT_EQ(tltest::readWorking().trainees, w.trainees);
}

TEST(Window, EngineErrorEndsTheRunAndTheButtonComesBack) {
    ui::Application::setTitle(kTitle);
    coursedb::CourseFixture fixture(twoYears());
    fixture.install();
    TForm1 form;
    std::filesystem::remove(coursedb::tableFile(fixture.tree().schoolYear("MERKEZ", "2004"),
                                                coursedb::TableId::Kursiyer));
    ui::MessageScript script;
    EXPECT_THROW(form.Button1Click(), db::DatabaseError);
    EXPECT_EQ(script.texts(), std::vector<QString>{QStringLiteral("İşlem-1 Tamam")});
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Güncelle"));
    EXPECT_EQ(form.Label2->text(), QString());
    EXPECT_FALSE(form.running());

    // Through the application's handler the error reaches the error box, and the window goes on.
    script.clear();
    testsupport::click(form.Button1);
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].box.kind, ui::BoxKind::Error);
    EXPECT_TRUE(script.shown()[1].box.text.startsWith(QStringLiteral("Table does not exist.")));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Güncelle"));
    EXPECT_FALSE(form.running());
}

TEST(Window, YilNotMultipleOfFourShowsTheErrorAndTheRunCopiesNothing) {
    ui::Application::setTitle(kTitle);
    auto s = twoYears();
    s.schools = {{"MERKEZ", "2004200520"}};
    s.rows.push_back({"MERKEZ",
                      "2005",
                      coursedb::TableId::TmpKursiyer,
                      {{"SOY", "ESKI"}, {"DERSHANE_NO", "old"}}});
    coursedb::CourseFixture fixture(s);
    fixture.install();
    ui::MessageScript script;
    TForm1 form;
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].box.kind, ui::BoxKind::Error);
    EXPECT_TRUE(script.shown()[0].box.text.startsWith(
        QStringLiteral("'2,5' is not a valid integer value")));
    EXPECT_TRUE(form.yillar.empty());

    script.clear();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(script.shown().size(), 3u);
    EXPECT_EQ(form.Label2->text(), QStringLiteral("İşlem Tamamlandı..."));
    EXPECT_TRUE(tltest::readWorking().trainees.empty());
}

TEST(Window, MissingWorkingTableAtStartIsTheEnginesError) {
    coursedb::CourseFixture fixture(twoYears());
    fixture.install();
    std::filesystem::remove(fixture.fileOf(coursedb::TableId::TmpKursiyerPrg));
    try {
        TForm1 form;
        FAIL() << "the window opened";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.kind(), db::DatabaseError::Kind::TableNotFound);
        EXPECT_NE(std::string(e.what()).find("Tmp_KURSIYERPRG.DB"), std::string::npos);
    }
}

}  // namespace
