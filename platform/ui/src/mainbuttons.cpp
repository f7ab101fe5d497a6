#include "ui/mainbuttons.h"

#include <QKeyEvent>

namespace ui {
namespace {

bool press(QPushButton* button) {
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    button->click();
    return true;
}

}  // namespace

MainButtons::MainButtons(QWidget* window) : QObject(window), window_(window) {
    // Keys that the focused control does not use travel up to the window, where they are
    // caught; a control that uses Enter or Escape itself keeps it.
    window->installEventFilter(this);
}

void MainButtons::setDefaultButton(QPushButton* button) {
    if (default_) default_->setDefault(false);
    default_ = button;
    if (button) button->setDefault(true);  // drawn as the default
}

bool MainButtons::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(window_->focusWidget());
        return press(focused ? focused : default_.data());
    }
    if (key->key() == Qt::Key_Escape) return press(cancel_);
    return false;
}

}  // namespace ui
