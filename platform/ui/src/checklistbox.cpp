#include "ui/checklistbox.h"

#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <algorithm>

namespace ui {
namespace {
// Room above the letters, so the dots of a capital Ö or İ are not cut off: a row is the font's
// full height, accents included, plus the style's margins, in the font the list has when drawn.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        const QRect glyphs = option.fontMetrics.boundingRect(QString::fromUtf8("ÖİĞÂgjy"));
        hint.setHeight(
            std::max({hint.height(), option.fontMetrics.height() + 6, glyphs.height() + 6}));
        return hint;
    }
};
}  // namespace

CheckListBox::CheckListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new RowDelegate(this));
    setSortingEnabled(false);
    connect(this, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { emit clickCheck(row(item)); });
}

void CheckListBox::addItem(const QString& text) {
    auto* item = new QListWidgetItem(text, this);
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
