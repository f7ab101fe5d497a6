#pragma once
// TFrmMain: two folders of form-design tables side by side; one design variant with its field
// and formula rows is copied from either side to the other.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "formside.h"
#include "ui/data/dbgrid.h"
#include "ui/filenameedit.h"
#include "ui/formstorage.h"

class TFrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);

    FormSide left{{"TblFormTop", "TblFormAlt", "TblFrmAlan", "TblFrmYard"}};
    FormSide right{{"HTblFormtop", "HTblFormAlt", "HTblFrmAlan", "HTblFrmYard"}};

    QLabel* Label2;
    ui::FolderEdit* Dir1;
    QLabel* Label3;
    ui::FolderEdit* Dir2;
    ui::DbGrid* DBGrid1;
    ui::DbGrid* DBGrid2;
    ui::DbGrid* DBGrid3;
    ui::DbGrid* DBGrid4;
    QPushButton* Button1;
    QToolButton* bthedefaktar;
    QToolButton* kaynakaktar;
    QPushButton* Button4;
    ui::FormStorage* Fs1;

    void Button1Click();
    void bthedefaktarClick();
    void kaynakaktarClick();
    void Button4Click();

private:
    void copyAfterQuestion(FormSide& from, FormSide& to, const QString& question);
};
