// The group list window of both bulk entry programs: one design, with bulkprogram's additions
// (caption, name filter, Enter pick, whole-row selection, banner) in its Program variant.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "db/datasource.h"
#include "sql/query.h"
#include "ui/data/dbgrid.h"
#include "ui/datepicker.h"
#include "ui/picture.h"

// A "?" button with the mark (Tag) that tells the list which field it was opened for.
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
    int Tag = 0;
};

// What bulkprogram's list fills: the search group, the new group with its training date, and
// the two buttons whose marks choose between them.
struct GroupListTargets {
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    ui::DatePicker* DateTimePicker1 = nullptr;
    SpeedButton* SpeedButton1 = nullptr;
    SpeedButton* SpeedButton2 = nullptr;
};

class TForm2 : public QDialog {
    Q_OBJECT
public:
    enum class Variant { Program, Grades };
    // Opens the group query (an engine error leaves the constructor).
    explicit TForm2(Variant variant, GroupListTargets targets = {}, QWidget* parent = nullptr);

    // Shows the list modally; the caller does nothing after it.
    void ShowModal();

    void Edit1Change();
    void DBGrid1DblClick();
    // True when the key was Enter (a pick); other keys go on as usual.
    bool DBGrid1KeyDown(int key);

    Variant variant() const { return variant_; }

    db::Query Query1{"Query1"};
    db::DataSource DataSource1;
    ui::DbGrid* DBGrid1;
    QLineEdit* Edit1 = nullptr;     // Program variant only
    ui::Picture* Image2 = nullptr;  // Program variant only
    QLabel* Label6 = nullptr;       // Program variant only

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fills the fields of the button that opened the list; the date only on a double click.
    void pick(bool withDate);

    Variant variant_;
    GroupListTargets targets_;
};
