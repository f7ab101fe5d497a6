// What the window tests share: readable texts, clicks on grid rows and check list items.
#pragma once

#include <QListWidget>
#include <QTest>
#include <ostream>

#include "testsupport/clicks.h"
#include "ui/data/dbgrid.h"
#include "ui/datepicker.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace betest {

using testsupport::cellCentre;
using testsupport::clickRow;
using testsupport::kFocus;

inline void doubleClickRow(ui::DbGrid* grid, int row) {
    clickRow(grid, row);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row));
}

inline QStringList gridColumn(const ui::DbGrid* grid, int column) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) out << grid->cellText(r, column);
    return out;
}

// Ticks an item as a person does: a click on it, then Space.
inline void tick(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
    QTest::keyClick(list, Qt::Key_Space);
}

// Types a date into a picker and leaves it with Tab.
inline void typeDate(ui::DatePicker* picker, const QString& text) {
    QLineEdit* e = picker->lineEdit();
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Tab);
}

}  // namespace betest
