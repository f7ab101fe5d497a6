// The bulk programme assignment window: search group and date, the trainees found as a check
// list, and the new group, training date, status and programme code for the ticked ones.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "db/datasource.h"
#include "db/table.h"
#include "sql/query.h"
#include "ui/checklistbox.h"
#include "ui/data/dblookupcombobox.h"
#include "ui/datepicker.h"
#include "ui/picture.h"
#include "unit2.h"

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Opens Qprogram, Qprgkod and TPROGRAM (an engine error leaves the constructor).
    explicit TForm1(QWidget* parent = nullptr);

    // The group list window, created after this one.
    void setGroupList(TForm2* form2) { Form2 = form2; }
    // The fields and buttons the group list fills and reads.
    GroupListTargets groupListTargets();

    void bulClick();
    void BitBtn1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();

    // Datasets first: the controls below are linked to them.
    db::Query QKURSIYER{"QKURSIYER"}, Qprogram{"Qprogram"}, Qprgkod{"Qprgkod"};
    db::Table TPROGRAM{"TPROGRAM"};
    db::DataSource DataSource1, DataSource2;

    QLabel* Label1;
    QLineEdit* Edit1;
    SpeedButton* SpeedButton1;
    QLabel* Label2;
    ui::DatePicker* tarih;
    QPushButton* bul;
    ui::Picture* Image1;
    QLabel* Label3;
    ui::CheckListBox* SEC;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* Edit2;
    SpeedButton* SpeedButton2;
    QLabel* Label6;
    ui::DatePicker* DateTimePicker1;
    QLabel* Label7;
    ui::DbLookupComboBox* DBLookupComboBox1;
    QLabel* Label8;
    ui::DbLookupComboBox* DBLookupComboBox2;
    QPushButton* BitBtn1;

    TForm2* Form2 = nullptr;

protected:
    // Enter in a control that does not take it presses the default button "Aktar".
    void keyPressEvent(QKeyEvent* event) override;
};
