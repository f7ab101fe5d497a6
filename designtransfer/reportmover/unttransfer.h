#pragma once
// TfrmTransfer: the report headings and reports of the report folder or of the staging folder;
// transfers reports into the staging folder, and deletes staged reports and headings there.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "dmtransfer.h"
#include "reportcopy.h"
#include "ui/data/dbgrid.h"
#include "ui/filenameedit.h"
#include "ui/formstorage.h"
#include "ui/gradientpanel.h"
#include "ui/progressbar.h"

class TfrmTransfer : public QWidget, private CopyUi {
    Q_OBJECT
public:
    // `appDir`: the program file's folder with its trailing separator.
    explicit TfrmTransfer(const std::string& appDir, QWidget* parent = nullptr);
    ~TfrmTransfer() override;
    void setDataModule(TDMT* dm);

    ui::FolderEdit* deRapor;
    ui::FolderEdit* deTransfer;
    QComboBox* edRapTop;
    ui::DbGrid* dbgr1;
    ui::GradientPanel* pnWarn;
    ui::ProgressBar* pb1;
    QCheckBox* cbShowTransfer;
    QPushButton* bt_1;
    QPushButton* bt_2;
    QPushButton* bt_3;
    ui::FormStorage* fs1;
    int LastProgress = 0;

    void FormCreate(const std::string& appDir);
    void FormShow();
    void cbShowTransferChange();
    void edRapTopChange();
    void bt_1Click();
    void bt_2Click();
    void bt_3Click();
    bool FormKeyDown(int key);
    void dbgr1DEFAULT_RAPORTIPICustomDrawCell(ui::DrawCell& cell);
    void dbgr1TitleClick(int column);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int view() const { return cbShowTransfer->isChecked() ? 1 : 0; }
    void LockButtons(bool restore);
    void transferReports(bool all);
    void deleteHeading();
    void deleteReport();
    bool stagingGuard(const db::Table& table);
    void afterError(const QString& what);

    // CopyUi
    int progress() const override { return pb1->position(); }
    void setProgress(int position) override { pb1->setPosition(position); }
    int progressMaximum() const override { return pb1->maximum(); }
    void setProgressMaximum(int maximum) override { pb1->setMaximum(maximum); }
    void setTransferButtonEnabled(bool enabled) override { bt_2->setEnabled(enabled); }
    void fieldNotCopied(const std::string& message) override;

    TDMT* dm_ = nullptr;
    bool saved_[3] = {false, false, false};
    bool shown_ = false;
};
