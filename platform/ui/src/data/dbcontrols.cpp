/*
 * DbText and DbEdit show one named field of the linked dataset's current record, and reread it on
 * every data event and whenever the source or field name is set. DbEdit also writes back: string
 * fields on each keystroke, other types once editing finishes with modified text; writing_ keeps
 * the echo of its own write from resetting the text being typed.
 */
#include "ui/data/dbcontrols.h"

#include "ui/application.h"
#include "ui/messages.h"

namespace ui {

namespace {
// Null while the link is inactive or no field name is set, so callers treat both as no field.
db::Field* findField(const DataLink& link, const QString& name) {
    if (!link.active() || name.isEmpty()) return nullptr;
    return link.dataSet()->findField(toEngine(name));
}
}  // namespace

DbText::DbText(QWidget* parent)
    : QLabel(parent), link_(this, [this](db::DataEvent, const db::Field*) { refresh(); }) {}

void DbText::setDataSource(db::DataSource* source) {
    link_.setDataSource(source);
    refresh();
}

void DbText::setDataField(const QString& fieldName) {
    fieldName_ = fieldName;
    refresh();
}

void DbText::refresh() {
    const db::Field* f = findField(link_, fieldName_);
    setText(f ? fromEngine(f->displayText()) : QString());
}

DbEdit::DbEdit(QWidget* parent)
    : QLineEdit(parent), link_(this, [this](db::DataEvent, const db::Field*) {
          if (!writing_) refresh();
      }) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        const db::Field* f = field();
        if (f && f->dataType() == db::ftString) write(t);
    });
    connect(this, &QLineEdit::editingFinished, this, [this] {
        const db::Field* f = field();
        if (f && f->dataType() != db::ftString && isModified()) write(text());
        setModified(false);
    });
}

void DbEdit::setDataSource(db::DataSource* source) {
    link_.setDataSource(source);
    refresh();
}

void DbEdit::setDataField(const QString& fieldName) {
    fieldName_ = fieldName;
    refresh();
}

db::Field* DbEdit::field() const { return findField(link_, fieldName_); }

void DbEdit::refresh() {
    const db::Field* f = field();
    const db::Dataset* ds = link_.dataSet();
    // ds is dereferenced only once a field was found, which implies an active dataset.
    setReadOnly(!f || f->readOnly() || !ds->canModify());
    const QString t = f ? fromEngine(f->displayText()) : QString();
    if (text() != t) setText(t);
}

void DbEdit::write(const QString& text) {
    db::Field* f = field();
    if (!f) return;
    writing_ = true;
    try {
        db::Dataset* ds = link_.dataSet();
        if (ds->state() == db::dsBrowse) ds->edit();
        f->setAsString(toEngine(text));
    } catch (const std::exception& e) {
        // On refusal the error is shown and the field's stored text replaces what was typed.
        writing_ = false;
        showError(fromEngine(e.what()));
        refresh();
        return;
    }
    writing_ = false;
}

}  // namespace ui
