#pragma once
// Lookup box over a list dataset: lists the shown field of every row; choosing an entry makes
// its row the list dataset's current row. Not bound to a data field: the box keeps its own
// choice (no choice at start) while the list dataset moves for other reasons.
#include <QComboBox>
#include <QVariant>

#include "ui/data/datalink.h"

namespace ui {

class DbLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget* parent = nullptr);

    void setListSource(db::DataSource* source);
    void setKeyField(const QString& name);
    void setListField(const QString& name);

    bool hasChoice() const { return currentIndex() >= 0; }
    // The key of the chosen entry as its text ("" without a choice).
    QString keyValue() const;
    QString text() const { return currentText(); }

    void showPopup() override;
    void hidePopup() override;

signals:
    // The drop-down list closed; `chose` tells whether a new entry was chosen. When a click or
    // key in the list closes it, this comes once that entry is the box's (and the list
    // dataset's) current one, although the list hides before it makes the entry current.
    void closeUp(bool chose);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refill();
    void choose(int index);

    DataLink link_;
    QString keyField_, listField_;
    QStringList keys_;
    int indexAtPopup_ = -1;
    bool filling_ = false;
    bool popupOpen_ = false;
    bool listEvent_ = false;  // a click or key in the open list is being handled
};

}  // namespace ui
