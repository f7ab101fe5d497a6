// The application-status transfer window, shared by srcstatusfetch and its earlier build
// srcstatusbasic: registration-date range and group, the list of SRC-exempt trainees, and the
// runs that ask the application-query page about each of them.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
#include "status.h"
#include "ui/data/dbgrid.h"
#include "ui/datepicker.h"
#include "ui/progressbar.h"

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Opens Table1 and Table2 (an engine error leaves the constructor), builds the window of
    // the build and runs FormCreate. The results site comes from the session's configuration.
    explicit TForm1(srcstatus::Build build, QWidget* parent = nullptr);
    ~TForm1() override;

    void FormCreate();
    void cxButton1Click();
    void cxButton3Click();
    void cxButton2Click();
    void Query1AfterScroll();
    void Timer1Timer();
    void websayfaDocumentComplete();

    const srcstatus::Build build;

    db::Query Query1{"Query1"};
    db::Table Table1{"Table1"};
    db::Table Table2{"Table2"};
    db::DataSource DataSource1{&Query1};
    db::DataSource DataSource2{&Table1};

    QGroupBox* cxGroupBox1;
    QLabel* Label3;
    ui::DatePicker* cxtarih1;
    ui::DatePicker* cxtarih2;
    QLabel* Label1;
    QComboBox* cxComboBox1;
    QPushButton* cxButton1;
    QPushButton* cxButton3;
    QPushButton* cxButton2;
    QLabel* Label4;
    ui::ProgressBar* gosterge;
    ui::DbGrid* DBGrid1;
    browser::WebBrowser* websayfa;
    QLineEdit* edit2;
    ui::DbGrid* DBGrid2;
    QTimer* Timer1;

    // Trainees handled since the last "Tamam": marked, written, left out or passed over.
    int sayac() const { return requests.count(); }
    // The design keeps these in the Tag of cxButton1 (bulk) and cxButton2 (single).
    int bulkFlag = 0;
    int singleFlag = 0;
    std::string sayfakaynak;

    srcweb::SiteSettings site;
    srcweb::RequestRun requests;

private:
    bool listed() const { return Query1.active() && !Query1.isEmpty(); }
    srcweb::Trainee trainee() const;  // the list's current row
    srcweb::RequestRun::Hooks hooks();
    // Types the current trainee's number into the page and presses its button.
    void submit(srcweb::RequestKind kind);
    void ended(const srcweb::RunReport& report);
    // "Tek Aktar" on a trainee without a number: said, nothing asked or written.
    void noNumberShown();
    srcweb::Reply answer(const srcweb::Trainee& trainee, const std::string& page);
};
