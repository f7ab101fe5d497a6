// The bulk grade entry window: the group from the group list, a date, the group's trainees on
// the left and the current trainee's programme rows of that date on the right, both editable.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "db/datasource.h"
#include "db/table.h"
#include "ui/data/dbcontrols.h"
#include "ui/data/dbgrid.h"
#include "ui/datepicker.h"
#include "unit2.h"

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Opens tkursiyer and tprg (an engine error leaves the constructor).
    explicit TForm1(QWidget* parent = nullptr);

    // The group list window, created after this one; dbgrup shows its current group.
    void setGroupList(TForm2* form2);

    void bulClick();
    void SpeedButton1Click();

    // Datasets first: the controls below are linked to them.
    db::Table tkursiyer{"tkursiyer"}, tprg{"tprg"};
    db::DataSource dskursiyer, dsprg;

    QLabel* Label1;
    ui::DbEdit* dbgrup;
    QToolButton* SpeedButton1;
    QLabel* Label2;
    ui::DatePicker* tarih;
    QPushButton* bul;
    ui::DbGrid* DBGrid1;
    ui::DbGrid* DBGrid2;

    TForm2* Form2 = nullptr;

protected:
    // A grade typed and not yet written is written before the window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    // Writes what the grids hold open; false (the error shown) when a value is refused.
    bool writePending();
};
