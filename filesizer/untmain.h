#pragma once
// The main window: source and new file names, the wanted size, and the copy with its progress.
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "ui/filenameedit.h"
#include "ui/mainbuttons.h"
#include "ui/numericedit.h"
#include "ui/progressbar.h"

class TFrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);

    QLabel* Label1;
    ui::FileNameEdit* Fe1;
    QLabel* Label4;
    ui::FileNameEdit* Fe2;
    QLabel* Label2;
    ui::NumericEdit* CeSize;
    QLabel* Label3;
    QPushButton* BtCancel;
    QPushButton* BtOk;
    QLabel* Lb1;
    ui::ProgressBar* Pb1;

public slots:
    void BtOkClick();
    void BtCancelClick();

private:
    ui::MainButtons* buttons_;
};
