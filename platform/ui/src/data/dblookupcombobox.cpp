#include "ui/data/dblookupcombobox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QTimer>

#include "ui/application.h"
#include "ui/messages.h"

namespace ui {

DbLookupComboBox::DbLookupComboBox(QWidget* parent)
    : QComboBox(parent), link_(this, [this](db::DataEvent e, const db::Field*) {
          if (e == db::DataEvent::Opened || e == db::DataEvent::Closed ||
              e == db::DataEvent::DataChanged)
              refill();
      }) {
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_) choose(i);
    });
}

void DbLookupComboBox::setListSource(db::DataSource* source) {
    link_.setDataSource(source);
    refill();
}

void DbLookupComboBox::setKeyField(const QString& name) {
    keyField_ = name;
    refill();
}

void DbLookupComboBox::setListField(const QString& name) {
    listField_ = name;
    refill();
}

QString DbLookupComboBox::keyValue() const {
    const int i = currentIndex();
    return i >= 0 && i < keys_.size() ? keys_[i] : QString();
}

void DbLookupComboBox::refill() {
    const QString chosenKey = keyValue();
    filling_ = true;
    clear();
    keys_.clear();
    db::Dataset* ds = link_.dataSet();
    if (link_.active() && !listField_.isEmpty()) {
        const db::Field* shown = ds->findField(toEngine(listField_));
        const db::Field* key = keyField_.isEmpty() ? shown : ds->findField(toEngine(keyField_));
        if (shown && key) {
            const int n = ds->recordCount();
            for (int i = 0; i < n; ++i) {
                // Both texts before the item goes in: the record is the dataset's decoded copy,
                // which holds only until the dataset reads other rows.
                const db::Record& r = ds->recordAt(i);
                const QString text = fromEngine(shown->displayText(r[shown->storedIndex()]));
                const QString keyText = fromEngine(key->displayText(r[key->storedIndex()]));
                addItem(text);
                keys_ << keyText;
            }
        }
    }
    // The choice stays with its key when the list is read again.
    setCurrentIndex(chosenKey.isEmpty() ? -1 : int(keys_.indexOf(chosenKey)));
    filling_ = false;
}

void DbLookupComboBox::choose(int index) {
    db::Dataset* ds = link_.dataSet();
    if (index < 0 || !link_.active() || index >= ds->recordCount()) return;
    try {
        if (ds->recNo() != index + 1) ds->setRecNo(index + 1);
    } catch (const std::exception& e) {
        showError(fromEngine(e.what()));
    }
}

void DbLookupComboBox::showPopup() {
    indexAtPopup_ = currentIndex();
    popupOpen_ = true;
    listEvent_ = false;
    // Watched ahead of the list's own handling, which hides the list and only then makes the
    // clicked entry current.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    QComboBox::showPopup();
}

bool DbLookupComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (popupOpen_ &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress))
        listEvent_ = true;
    return QComboBox::eventFilter(watched, event);
}

void DbLookupComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (!popupOpen_) return;
    popupOpen_ = false;
    if (!listEvent_) {
        emit closeUp(currentIndex() != indexAtPopup_);
        return;
    }
    // Closed from within the list: the entry becomes current when the event is done.
    listEvent_ = false;
    QTimer::singleShot(0, this, [this] { emit closeUp(currentIndex() != indexAtPopup_); });
}

}  // namespace ui
