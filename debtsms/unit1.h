// Main window: the due-payment list, the due-date range, the template with its character count,
// the choice of recipient, and the two ways of queueing reminders.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <string>

#include "datasets.h"
#include "reminder.h"
#include "ui/data/dbgrid.h"
#include "ui/datepicker.h"

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Opens Query1 and Table1 (an engine error leaves the constructor), then runs FormCreate.
    explicit TForm1(QWidget* parent = nullptr);

    void FormCreate();
    void SpeedButton1Click();
    void RadioGroup1Click();
    void Memo1Change();
    void SpeedButton2Click();
    void DBGrid1DblClick();

    // The template as the engine holds it: code page 1254, lines ending in CR LF.
    std::string templateText() const;
    debtsms::Recipient recipient() const;

    debtsms::Datasets data;
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QLabel* Label1;
    QLabel* Label2;
    ui::DatePicker* tar1;
    ui::DatePicker* tar2;
    QToolButton* SpeedButton1;
    QPlainTextEdit* Memo1;
    QGroupBox* RadioGroup1;
    QRadioButton* RadioGroup1Items[2];
    QToolButton* SpeedButton2;
    QGroupBox* GroupBox2;
    QLabel* Label4;
    ui::DbGrid* DBGrid1;

private:
    QButtonGroup* radioItems_;
};
