#pragma once
// Data-aware text and edit: show one field of the current row and follow row and field changes.
#include <QLabel>
#include <QLineEdit>

#include "ui/data/datalink.h"

namespace ui {

class DbText : public QLabel {
    Q_OBJECT
public:
    explicit DbText(QWidget* parent = nullptr);
    void setDataSource(db::DataSource* source);
    void setDataField(const QString& fieldName);

private:
    void refresh();
    DataLink link_;
    QString fieldName_;
};

// Typing puts the dataset into edit and writes the field (texts at once, other types when the
// edit is left); a value the field refuses shows the framework's error and the field's text
// comes back.
class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);
    void setDataSource(db::DataSource* source);
    void setDataField(const QString& fieldName);
    db::Field* field() const;

private:
    void refresh();
    void write(const QString& text);
    DataLink link_;
    QString fieldName_;
    bool writing_ = false;
};

}  // namespace ui
