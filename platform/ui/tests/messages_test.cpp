#include "ui/messages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "ui/application.h"

namespace {

struct LanguageGuard {
    ~LanguageGuard() { ui::setDialogLanguage(ui::DialogLanguage::English); }
};

TEST(Messages, PlainBoxCarriesTheTitleAndOneOkButton) {
    ui::MessageScript script;
    ui::showMessage(QString::fromUtf8("Bilgiler Aktarıldı!"));
    ASSERT_EQ(script.shown().size(), 1u);
    const ui::Box& b = script.shown()[0].box;
    EXPECT_EQ(b.kind, ui::BoxKind::Plain);
    EXPECT_EQ(b.caption, ui::Application::title());
    EXPECT_EQ(b.text, QString::fromUtf8("Bilgiler Aktarıldı!"));
    EXPECT_EQ(b.buttons, QStringList{"OK"});
    EXPECT_EQ(b.icon, ui::Icon::None);
}

TEST(Messages, TitleIsTheExecutableNameUntilSet) {
    EXPECT_EQ(ui::Application::title(), QStringLiteral("ui_tests"));
}

struct DialogCase {
    ui::DialogLanguage language;
    ui::DialogType type;
    ui::Buttons buttons;
    const char* caption;
    QStringList shownButtons;
};

TEST(Messages, FrameworkDialogCaptionsAndButtonsInBothLanguages) {
    LanguageGuard guard;
    const DialogCase cases[] = {
        {ui::DialogLanguage::English,
         ui::DialogType::Confirmation,
         ui::Buttons::OkCancel,
         "Confirm",
         {"OK", "Cancel"}},
        {ui::DialogLanguage::English,
         ui::DialogType::Confirmation,
         ui::Buttons::YesNo,
         "Confirm",
         {"&Yes", "&No"}},
        {ui::DialogLanguage::English,
         ui::DialogType::Information,
         ui::Buttons::Ok,
         "Information",
         {"OK"}},
        {ui::DialogLanguage::Turkish,
         ui::DialogType::Information,
         ui::Buttons::Ok,
         "Bilgi",
         {"Tamam"}},
        {ui::DialogLanguage::Turkish, ui::DialogType::Error, ui::Buttons::Ok, "Hata", {"Tamam"}},
        {ui::DialogLanguage::Turkish,
         ui::DialogType::Confirmation,
         ui::Buttons::YesNo,
         "Onay",
         {"&Evet", QString::fromUtf8("&Hayır")}},
        {ui::DialogLanguage::Turkish,
         ui::DialogType::Confirmation,
         ui::Buttons::OkCancel,
         "Onay",
         {"Tamam", QString::fromUtf8("Vazgeç")}},
    };
    for (const DialogCase& c : cases) {
        ui::setDialogLanguage(c.language);
        ui::MessageScript script;
        ui::messageDlg("q", c.type, c.buttons);
        const ui::Box& b = script.shown().at(0).box;
        EXPECT_EQ(b.kind, ui::BoxKind::Dialog);
        EXPECT_EQ(b.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(b.buttons, c.shownButtons) << c.caption;
    }
}

TEST(Messages, WindowsBoxesKeepTheirCaptionButtonsAndIcon) {
    ui::MessageScript script;
    script.answer(ui::Answer::Cancel);
    EXPECT_EQ(ui::messageBox("soru", "Soru", ui::Buttons::YesNoCancel, ui::Icon::Question),
              ui::Answer::Cancel);
    ui::messageBox("bilgi", "Bilgi", ui::Buttons::Ok);
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[0].box.caption, "Soru");
    EXPECT_EQ(script.shown()[0].box.buttons, (QStringList{"&Yes", "&No", "Cancel"}));
    EXPECT_EQ(script.shown()[0].box.icon, ui::Icon::Question);
    EXPECT_EQ(script.shown()[0].box.escapeAnswer, ui::Answer::Cancel);
    EXPECT_EQ(script.shown()[1].box.icon, ui::Icon::None);
    EXPECT_EQ(script.shown()[1].answer, ui::Answer::Ok);
}

TEST(Messages, AnswersAreTakenInOrderAndRecorded) {
    ui::MessageScript script;
    script.answer(ui::Answer::No);
    script.answer(ui::Answer::Yes);
    EXPECT_EQ(ui::messageBox("1", "c", ui::Buttons::YesNo), ui::Answer::No);
    EXPECT_EQ(ui::messageBox("2", "c", ui::Buttons::YesNo), ui::Answer::Yes);
    // Nothing queued: the box's default button.
    EXPECT_EQ(ui::messageBox("3", "c", ui::Buttons::YesNo), ui::Answer::Yes);
    EXPECT_EQ(script.texts(), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(script.shown()[0].answer, ui::Answer::No);
    EXPECT_EQ(script.pending(), 0u);
}

TEST(Messages, ErrorBoxAddsTheFrameworkFullStop) {
    const std::pair<const char*, const char*> cases[] = {
        {"Field 'X' not found", "Field 'X' not found."},
        {"Already a stop.", "Already a stop."},
        {"Shout!", "Shout!"},
        {"Key violation (x)", "Key violation (x)"},
    };
    ui::MessageScript script;
    for (auto [in, out] : cases) ui::showError(in);
    ASSERT_EQ(script.shown().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(script.shown()[i].box.text, cases[i].second);
        EXPECT_EQ(script.shown()[i].box.caption, ui::Application::title());
        EXPECT_EQ(script.shown()[i].box.icon, ui::Icon::Error);
    }
}

namespace onscreen {

// Drives the real box: Esc and the close button first, then the button named `press`.
ui::Answer answerOnScreen(ui::Buttons buttons, ui::BoxKind kind, const QString& press,
                          int* stillOpenAfterEscape) {
    QTimer poll;
    int step = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!mb) return;
        if (step == 0) {
            QTest::keyClick(mb, Qt::Key_Escape);
        } else if (step == 1) {
            mb->close();
        } else if (step == 2) {
            ++*stillOpenAfterEscape;
            for (QAbstractButton* b : mb->buttons())
                if (b->text() == press) b->click();
        }
        ++step;
    });
    poll.start(10);
    return kind == ui::BoxKind::WindowsBox
               ? ui::messageBox("soru", "Bilgi", buttons)
               : ui::messageDlg("soru", ui::DialogType::Confirmation, buttons);
}

TEST(MessagesOnScreen, WindowsYesNoBoxMustBeAnsweredWhileTheDialogTakesEscapeAsNo) {
    int stillOpen = 0;
    EXPECT_EQ(answerOnScreen(ui::Buttons::YesNo, ui::BoxKind::WindowsBox, "&Yes", &stillOpen),
              ui::Answer::Yes);
    EXPECT_EQ(stillOpen, 1);
    stillOpen = 0;
    EXPECT_EQ(answerOnScreen(ui::Buttons::YesNo, ui::BoxKind::Dialog, "&Yes", &stillOpen),
              ui::Answer::No);
    EXPECT_EQ(stillOpen, 0);
}

}  // namespace onscreen
}  // namespace
