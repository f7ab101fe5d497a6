#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "ui/mainbuttons.h"

namespace {

enum class Focus { LineEdit, TextEdit, OtherButton, CancelButton };

struct Row {
    const char* name;
    Focus focus;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool okEnabled;
    const char* pressed;  // "" for none
};

TEST(MainButtons, EnterAndEscapeOnAMainWindow) {
    const Row rows[] = {
        {"Enter in an edit presses the default", Focus::LineEdit, Qt::Key_Return, Qt::NoModifier,
         true, "ok"},
        {"keypad Enter too", Focus::LineEdit, Qt::Key_Enter, Qt::KeypadModifier, true, "ok"},
        {"Escape presses cancel", Focus::LineEdit, Qt::Key_Escape, Qt::NoModifier, true, "cancel"},
        {"disabled default is not pressed", Focus::LineEdit, Qt::Key_Return, Qt::NoModifier, false,
         ""},
        {"Escape works while the default is disabled", Focus::LineEdit, Qt::Key_Escape,
         Qt::NoModifier, false, "cancel"},
        {"Ctrl+Enter is not Enter", Focus::LineEdit, Qt::Key_Return, Qt::ControlModifier, true, ""},
        {"a focused button takes Enter", Focus::OtherButton, Qt::Key_Return, Qt::NoModifier, true,
         "other"},
        {"Enter on the focused cancel button", Focus::CancelButton, Qt::Key_Return, Qt::NoModifier,
         true, "cancel"},
        {"a text box keeps Enter", Focus::TextEdit, Qt::Key_Return, Qt::NoModifier, true, ""},
    };
    for (const Row& r : rows) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit;
        auto* text = new QPlainTextEdit;
        auto* other = new QPushButton("other");
        auto* ok = new QPushButton("Tamam");
        auto* cancel = new QPushButton("&Vazgeç");
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(text),
                           static_cast<QWidget*>(other), static_cast<QWidget*>(ok),
                           static_cast<QWidget*>(cancel)})
            layout->addWidget(w);
        auto* buttons = new ui::MainButtons(&window);
        buttons->setDefaultButton(ok);
        buttons->setCancelButton(cancel);
        ok->setEnabled(r.okEnabled);
        QString pressed;
        for (QPushButton* b : {other, ok, cancel})
            QObject::connect(b, &QPushButton::clicked, [&pressed, b, ok, cancel, other] {
                pressed += b == ok ? "ok" : b == cancel ? "cancel" : b == other ? "other" : "?";
            });
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* target = r.focus == Focus::LineEdit      ? static_cast<QWidget*>(edit)
                          : r.focus == Focus::TextEdit    ? static_cast<QWidget*>(text)
                          : r.focus == Focus::OtherButton ? static_cast<QWidget*>(other)
                                                          : static_cast<QWidget*>(cancel);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, r.key, r.mods);
        EXPECT_EQ(pressed, QString(r.pressed)) << r.name;
        EXPECT_TRUE(ok->isDefault());
    }
}

}  // namespace
