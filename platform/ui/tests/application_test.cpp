#include "ui/application.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <stdexcept>

#include "os/cp1254.h"
#include "ui/messages.h"

namespace {

// A click delivered through the handler the application object puts around every event.
void guardedClick(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    ui::Application::deliverGuarded(w, &press);
    ui::Application::deliverGuarded(w, &release);
}

TEST(Application, ExceptionLeavingAHandlerIsShownAndTheWindowStaysUsable) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* failing = new QPushButton("fail", &window);
    auto* working = new QPushButton("work", &window);
    layout->addWidget(failing);
    layout->addWidget(working);
    int failed = 0, worked = 0;
    QObject::connect(failing, &QPushButton::clicked, [&] {
        ++failed;
        throw std::runtime_error("tkaynak: Cannot perform this operation on a closed dataset");
    });
    QObject::connect(working, &QPushButton::clicked, [&] { ++worked; });
    window.show();

    ui::MessageScript script;
    guardedClick(failing);
    guardedClick(working);
    guardedClick(failing);

    EXPECT_EQ(failed, 2);
    EXPECT_EQ(worked, 1);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(script.shown().size(), 2u);
    const ui::Box& box = script.shown()[0].box;
    EXPECT_EQ(box.kind, ui::BoxKind::Error);
    EXPECT_EQ(box.caption, ui::Application::title());
    EXPECT_EQ(box.text, "tkaynak: Cannot perform this operation on a closed dataset.");
    EXPECT_EQ(box.buttons, QStringList{"OK"});
}

TEST(Application, EngineTextsInCodePage1254AreShownAsUnicode) {
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, [] {
        throw std::runtime_error(
            os::cp1254::fromUtf8("Tablo bulunamad\xc4\xb1: \xc3\x96\xc4\x9eREN"));
    });
    ui::MessageScript script;
    guardedClick(&button);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].box.text, QString::fromUtf8("Tablo bulunamadı: ÖĞREN."));
}

TEST(Application, ProcessMessagesRunsPendingWork) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    ui::Application::processMessages();
    EXPECT_TRUE(ran);
}

TEST(Application, TitleCaptionsPlainAndErrorBoxes) {
    const QString before = ui::Application::title();
    ui::Application::setTitle(QString::fromUtf8("Meis İstatistik Raporu"));
    {
        ui::MessageScript script;
        ui::showMessage("x");
        ui::showError("y");
        EXPECT_EQ(script.shown()[0].box.caption, QString::fromUtf8("Meis İstatistik Raporu"));
        EXPECT_EQ(script.shown()[1].box.caption, QString::fromUtf8("Meis İstatistik Raporu"));
    }
    ui::Application::setTitle(before);
}

}  // namespace

namespace {
struct FormThatCannotOpen {
    FormThatCannotOpen() { throw std::runtime_error("Table does not exist."); }
};
struct FormThatOpens {
    explicit FormThatOpens(int n) : tables(n) {}
    int tables;
};
}  // namespace

TEST(Application, CreateFormShowsAStartErrorAndGivesNoForm) {
    ui::MessageScript script;
    EXPECT_EQ(ui::Application::createForm<FormThatCannotOpen>(), nullptr);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].box.kind, ui::BoxKind::Error);
    EXPECT_EQ(script.shown()[0].box.text, "Table does not exist.");
    auto form = ui::Application::createForm<FormThatOpens>(18);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->tables, 18);
    EXPECT_EQ(script.shown().size(), 1u);
}
