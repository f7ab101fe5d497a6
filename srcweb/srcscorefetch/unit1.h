// The exam-score transfer window: exam date and type, the list of trainees with an exam record
// of that type on that date, and the run that asks the exam-result page for each of them.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <string>

#include "browser/web_browser.h"
#include "db/datasource.h"
#include "db/table.h"
#include "sql/query.h"
#include "srcweb/record.h"
#include "srcweb/request_run.h"
#include "srcweb/site.h"
#include "ui/data/dbgrid.h"
#include "ui/datepicker.h"
#include "ui/progressbar.h"

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Opens tbmebsinav and Table1 (an engine error leaves the constructor), builds the window
    // and runs FormCreate. The results site comes from the session's configuration.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void FormCreate();
    void cxButton1Click();
    void cxButton2Click();
    void Query1AfterScroll();
    void Timer1Timer();
    void websayfaDocumentComplete();

    db::Query Query1{"Query1"};
    db::Table tbmebsinav{"tbmebsinav"};
    db::Table Table1{"Table1"};
    db::DataSource DataSource2{&Query1};
    db::DataSource dsmebsinav{&tbmebsinav};
    db::DataSource DataSource1{&Table1};

    QGroupBox* cxGroupBox1;
    QLabel* Label3;
    ui::DatePicker* cxtarih;
    QLabel* Label2;
    QComboBox* snvtip;
    QPushButton* cxButton1;
    QPushButton* cxButton2;
    QGroupBox* aktturu;
    QRadioButton* aktturuTumu;
    QRadioButton* aktturuSecili;
    QLabel* Label4;
    ui::DbGrid* DBGrid1;
    ui::ProgressBar* gosterge;
    browser::WebBrowser* websayfa;
    QLineEdit* Edit1;
    QPlainTextEdit* Memo1;
    ui::DbGrid* DBGrid2;
    QTimer* Timer1;

    // Trainees handled in the current run of kind "Tümü": answered, left out, or passed over.
    int sayac() const { return requests.count(); }
    std::string tarihno;
    std::string sayfakaynak;

    srcweb::SiteSettings site;
    srcweb::RequestRun requests;

private:
    srcweb::RequestRun::Hooks hooks();
    srcweb::Trainee trainee() const;  // the list's current row
    void ended(const srcweb::RunReport& report);
    srcweb::Reply answer(const srcweb::Trainee& trainee, const std::string& page);
    void log(const std::string& line);
};
