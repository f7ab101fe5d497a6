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
#include <cstdint>
#include <optional>
#include <string>

#include "browser/web_browser.h"
#include "db/datasource.h"
#include "db/table.h"
#include "sql/query.h"
#include "srcweb/record.h"
#include "srcweb/request_gate.h"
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

    // Trainees handled in the current run of kind "Tümü": answered, or passed over.
    int sayac = 0;
    std::string tarihno;
    std::string sayfakaynak;

    srcweb::SiteSettings site;
    srcweb::RequestGate gate;

private:
    // The request out: the exam record and TC number it was sent for, and the run that sent it.
    struct Request {
        std::int64_t examKey = 0;
        std::string tcNumber;
        bool allKind = false;
        int run = 0;
    };
    void send();
    void endRun();
    void requestTimedOut();
    void failed(const Request& request, const std::string& why);
    void handled(const Request& request);
    void answer(const Request& request, std::optional<std::string> pageText);
    void log(const std::string& line);

    std::optional<Request> request_;
    srcweb::Attempts attempts_;
    int run_ = 0;
    bool firstTick_ = false;
    bool answering_ = false;
};
