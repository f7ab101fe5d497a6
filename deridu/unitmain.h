#pragma once
// TFrmMain: shows the six command-line parameters, writes the alias "Deridu", refuses a data
// folder that is already in the log, and runs the conversion after the user confirms.
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "conversion.h"

class TDm;

class TFrmMain : public QWidget, private deridu::RunUi {
    Q_OBJECT
public:
    // `arguments`: the program's parameters without the program itself; a missing one is empty.
    explicit TFrmMain(const QStringList& arguments, QWidget* parent = nullptr);

    // The data module, created after this form (its connection needs the alias written here).
    void setDataModule(TDm* dm) { dm_ = dm; }

    QLabel* lblprgismi;
    QLabel* lblverikalsoru;
    QLabel* lblveritipi;
    QLabel* lblfirmaismi;
    QLabel* lblyil;
    QLabel* lblmesaj;
    QPushButton* btncevir;
    QPushButton* btniptal;

    void FormCreate();
    void FormShow();
    void btncevirClick();
    void btniptalClick();
    static void SetupAlias(const std::string& alias, const std::string& folder);
    bool ConfirmAndConvert();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStatus(const std::string& text) override;
    void message(const std::string& text, const std::string& caption) override;
    void requestEnd() override;
    void setBusy(bool busy) override;
    bool folderInLog();
    deridu::RunInputs inputs() const;

    QString param_[6];
    TDm* dm_ = nullptr;
    bool shown_ = false;
};
