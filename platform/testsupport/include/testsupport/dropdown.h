#pragma once
// A person's use of a combo box's drop-down list in window tests: a click on the box opens the
// list, a click on an entry (or Escape) closes it, and Qt orders the events that follow.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace testsupport {

// Opens the list with a click on the box; false when it did not appear.
inline bool openList(QComboBox& box) {
    QTest::mouseClick(&box, Qt::LeftButton);
    QAbstractItemView* view = box.view();
    if (!QTest::qWaitFor([&] { return view->isVisible(); }, 2000)) return false;
    // The list takes a release soon after the opening press as the end of that press.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    return true;
}

// Clicks the entry at `row` of the open list; true once the list has closed and the events
// the click caused have been handled.
inline bool clickEntry(QComboBox& box, int row) {
    QAbstractItemView* view = box.view();
    const QPoint at = view->visualRect(view->model()->index(row, box.modelColumn())).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    const bool closed = QTest::qWaitFor([&] { return !view->isVisible(); }, 2000);
    QApplication::processEvents();
    return closed;
}

// Opens the list and clicks the entry at `row`.
inline bool pickEntry(QComboBox& box, int row) { return openList(box) && clickEntry(box, row); }

// Opens the list and leaves it with Escape, choosing nothing.
inline bool openAndEscape(QComboBox& box) {
    if (!openList(box)) return false;
    QTest::keyClick(box.view(), Qt::Key_Escape);
    const bool closed = QTest::qWaitFor([&] { return !box.view()->isVisible(); }, 2000);
    QApplication::processEvents();
    return closed;
}

}  // namespace testsupport
