#pragma once
// Check list: one column of items, each with a tick box; unsorted, items addressed by index.
#include <QListWidget>

namespace ui {

class CheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CheckListBox(QWidget* parent = nullptr);

    void addItem(const QString& text);  // unticked
    int count() const { return QListWidget::count(); }
    bool checked(int index) const;  // false outside the list
    void setChecked(int index, bool value);
    QString itemText(int index) const;

signals:
    void clickCheck(int index);  // a tick changed

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ui
