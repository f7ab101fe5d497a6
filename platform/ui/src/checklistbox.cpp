#include "ui/checklistbox.h"

#include <QKeyEvent>

namespace ui {

CheckListBox::CheckListBox(QWidget* parent) : QListWidget(parent) {
    setSortingEnabled(false);
    connect(this, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { emit clickCheck(row(item)); });
}

void CheckListBox::addItem(const QString& text) {
    auto* item = new QListWidgetItem(text, this);
    // Room above the letters, so the dots of a capital Ö or İ are not cut off.
    item->setSizeHint(QSize(-1, fontMetrics().height() + 6));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

bool CheckListBox::checked(int index) const {
    const QListWidgetItem* it = item(index);
    return it && it->checkState() == Qt::Checked;
}

void CheckListBox::setChecked(int index, bool value) {
    if (QListWidgetItem* it = item(index)) it->setCheckState(value ? Qt::Checked : Qt::Unchecked);
}

QString CheckListBox::itemText(int index) const {
    const QListWidgetItem* it = item(index);
    return it ? it->text() : QString();
}

void CheckListBox::keyPressEvent(QKeyEvent* event) {
    // Space ticks the current item, as the old check list did.
    if (event->key() == Qt::Key_Space && currentRow() >= 0) {
        setChecked(currentRow(), !checked(currentRow()));
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace ui
