#pragma once
// Clicks and keys in window tests as a person makes them. Header only; the test must link the
// window layer (ui) for the guarded click.
#include <QAbstractItemView>
#include <QMouseEvent>
#include <QTest>

#include "ui/application.h"

namespace testsupport {

// Keys sent to no widget (QTest::keyClicks(kFocus, ...)) go where a keyboard's go: to the focus,
// which may move while they are typed.
inline QWidget* const kFocus = nullptr;

// A click delivered as the running application delivers it, through the application's handler,
// so an error that the click's handler raises reaches the framework's error box.
inline void click(QWidget* w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    ui::Application::deliverGuarded(w, &press);
    ui::Application::deliverGuarded(w, &release);
}
inline void click(QWidget* w) { click(w, w->rect().center()); }

// The centre of a cell of a grid or list, and a click on it.
inline QPoint cellCentre(const QAbstractItemView* view, int row, int column = 0) {
    return view->visualRect(view->model()->index(row, column)).center();
}
inline void clickRow(QAbstractItemView* view, int row, int column = 0) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, row, column));
}

}  // namespace testsupport
