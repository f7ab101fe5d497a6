// The student transfer window: source and target school and year, the eighteen tables, the
// source list with its filters, and the copy of the current trainee.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <string>

#include "db/datasource.h"
#include "db/table.h"
#include "transfer/copy.h"
#include "ui/data/dbgrid.h"
#include "ui/data/dblookupcombobox.h"
#include "ui/picture.h"

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Opens tdershane and tparametre (an engine error leaves the constructor), builds the
    // window, then runs FormCreate; an error of FormCreate is shown and the window still opens.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void FormCreate();
    void kaynakfirmaCloseUp();
    void hedeffirmaCloseUp();
    void kaynakyilChange();
    void hedefyilChange();
    void dosyaacClick();
    void tkaynakAfterScroll();
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Button2Click();

    // Datasets first: the controls below are linked to them.
    db::Table tdershane{"tdershane"}, tparametre{"tparametre"};
    db::DataSource dsdershane;
    db::Table tkaynak, thedef, tkaynakode, thedefode, tkaynakprg, thedefprg, tkaynaksnv1,
        thedefsnv1, Tkaynaksnv21, thedefsnv21, tkaynakmeb, thedefmeb, tkaynakdiger, thedefdiger,
        tkaynakisler, thedefisler, tkaynaknot, thedefnot;
    db::DataSource DataSource1, DataSource2;

    ui::Picture* Image1;
    QLabel* Label1;
    QGroupBox* GroupBox1;
    ui::DbLookupComboBox* kaynakfirma;
    QComboBox* kaynakyil;
    ui::DbGrid* DBGrid1;
    QGroupBox* GroupBox2;
    ui::DbLookupComboBox* hedeffirma;
    QComboBox* hedefyil;
    ui::DbGrid* DBGrid2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* dosyaac;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox7;
    QPushButton* Button2;

    // Program state: the base folder, the root folder, and the card posted last
    // (yeniulas.newKey is its key; the rest says which trainee it came from and where it went).
    std::string kursyolu, rootyolu;
    studentmover::LastCard yeniulas;

    // The nine pairs as the copy takes them.
    studentmover::PairTables pairTables();
    db::Table& sourceTable(studentmover::Kind kind);
    db::Table& targetTable(studentmover::Kind kind);

private:
    void fillYears(ui::DbLookupComboBox* school, QComboBox* years);
    void closeTables();
};
