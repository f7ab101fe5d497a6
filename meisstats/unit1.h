// Main window: the trainee list, the filter box and the 52 cells of the statistics table.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "datasets.h"
#include "statistics.h"
#include "ui/data/dbgrid.h"
#include "ui/data/dblookupcombobox.h"
#include "ui/datepicker.h"

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Rows of the result table: the three bands, then "Toplam".
    static constexpr int kRows = 4;
    // Columns: T, E, K of "Genel Toplam", then E and K of each education box in window order.
    static constexpr int kColumns = 3 + 2 * meisstats::kEducationBoxes;
    static constexpr int column(int education, int sex) { return 3 + 2 * education + sex; }

    // Opens Query1 (its before-open handler registers the table password) and Table1, then
    // runs FormCreate. A missing alias or table leaves the constructor with the engine's error;
    // a refused table password is shown and the window still opens.
    explicit TForm1(QWidget* parent = nullptr);

    void FormCreate();
    void Query1BeforeOpen();
    void BitBtn1Click();
    void BitBtn2Click();
    void tar1Change();

    meisstats::Datasets data;
    ui::DbGrid* DBGrid1;
    QGroupBox* GroupBox5;
    QLabel* Label5;
    ui::DatePicker* tar1;
    ui::DatePicker* tar2;
    QLabel* Label8;
    ui::DbLookupComboBox* DBLookupComboBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLabel* Label1;
    QLabel* cells[kRows][kColumns] = {};

    // The birth-date bounds, built once by FormCreate.
    meisstats::BirthBounds bounds;

private:
    void buildResultArea();
    void showProgrammeUsed();
    void writeBand(int row, const meisstats::BandCounts& counts);
};
