#include "unit1.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "coursedb/bind.h"
#include "coursedb/schema.h"
#include "db/session.h"
#include "os/cp1254.h"
#include "score.h"
#include "srcweb/page.h"
#include "srcweb/screen_fit.h"
#include "ui/application.h"
#include "ui/messages.h"

using coursedb::TableId;
using ui::fromEngine;
using ui::toEngine;

namespace {

constexpr int kTickMs = 3000;

// Texts of the run log and the status line, in the engine's code page like the page text.
std::string engine(const char* utf8) { return os::cp1254::fromUtf8(utf8); }

QLabel* caption(const QString& text, QWidget* parent, QRect at) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(at);
    return label;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window),
      site(srcweb::siteSettingsFrom(db::Session::instance().config())),
      gate(site.requestLimit) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zerna - Src Not Aktarma"));

    Query1.setDatabaseName(std::string(coursedb::kAliasCourse));
    Query1.setSql({"select a.ulas,a.ad,a.soy,a.tckimlik,b.* from kursiyer a, mebsinav b",
                   "where a.ulas=b.ulaskursiyer", "and b.tarih= :tarih1 and sinavkodu= :snvkodu"});
    Query1.addField("ulas", db::ftInteger);
    Query1.addField("ad", db::ftString, 25);
    Query1.addField("soy", db::ftString, 25);
    Query1.addField("tckimlik", db::ftString, 11);
    Query1.addField("ULAS_1", db::ftInteger);
    Query1.addField("ULASKURSIYER", db::ftInteger);
    Query1.addField("SINAVKODU", db::ftString, 5);
    Query1.addField("SINAVTIPI", db::ftString, 1);
    Query1.addField("TARIH", db::ftDate);
    Query1.addField("PUAN", db::ftSmallint);
    Query1.addField("DURUM", db::ftSmallint);
    Query1.addField("HAK", db::ftSmallint);
    Query1.afterScroll = [this](db::Dataset&) { Query1AfterScroll(); };

    tbmebsinav.setDatabaseName(std::string(coursedb::kAliasCourse));
    tbmebsinav.setTableName("MEBSINAV.DB");
    coursedb::declareFields(tbmebsinav, coursedb::fullLayout(TableId::Mebsinav));

    Table1.setDatabaseName(std::string(coursedb::kAliasCodes));
    Table1.setTableName("KodAlt.DB");
    coursedb::declareFields(
        Table1, coursedb::declare(TableId::KodAlt, {{"KODU"}, {"ACIKLAMA"}, {"ULASKODTOP"}}));
    // The design's own filter text, a constant.
    Table1.setFilter("ulaskodtop=28");
    Table1.setFiltered(true);

    // Stored as active: they open while the window is loaded.
    tbmebsinav.open();
    Table1.open();

    cxGroupBox1 = new QGroupBox(this);
    cxGroupBox1->setGeometry(0, 0, 620, 112);
    Label3 = caption(QStringLiteral("Sınav Tarihi"), cxGroupBox1, {10, 10, 120, 18});
    cxtarih = new ui::DatePicker(cxGroupBox1);
    cxtarih->setAllowEmpty(true);
    cxtarih->clear();
    cxtarih->setGeometry(10, 30, 120, 24);
    Label2 = caption(QStringLiteral("Sınav Tipi"), cxGroupBox1, {140, 10, 200, 18});
    snvtip = new QComboBox(cxGroupBox1);
    snvtip->setEditable(false);
    snvtip->setGeometry(140, 30, 200, 24);
    cxButton1 = new QPushButton(QStringLiteral("Tamam"), cxGroupBox1);
    cxButton1->setGeometry(350, 28, 90, 28);
    cxButton2 = new QPushButton(QStringLiteral("Aktar"), cxGroupBox1);
    cxButton2->setGeometry(350, 60, 90, 28);
    cxButton2->setEnabled(false);
    aktturu = new QGroupBox(QStringLiteral("Aktarım Türü"), cxGroupBox1);
    aktturu->setGeometry(450, 4, 162, 66);
    aktturuTumu = new QRadioButton(QStringLiteral("Tümü"), aktturu);
    aktturuTumu->setGeometry(8, 20, 150, 20);
    aktturuTumu->setChecked(true);
    aktturuSecili = new QRadioButton(QStringLiteral("Seçili Kursiyeri"), aktturu);
    aktturuSecili->setGeometry(8, 42, 150, 20);
    Label4 = new QLabel(cxGroupBox1);
    Label4->setGeometry(10, 90, 430, 18);
    Label4->setAlignment(Qt::AlignCenter);

    DBGrid1 = new ui::DbGrid(this);
    DBGrid1->setGeometry(0, 114, 620, 211);
    DBGrid1->setDataSource(&DataSource2);
    DBGrid1->setColumns({{QStringLiteral("ad"), QStringLiteral("Adı"), 200},
                         {QStringLiteral("soy"), QStringLiteral("Soyadı"), 200},
                         {QStringLiteral("tckimlik"), QStringLiteral("Tc Kimlik"), 150}});
    DBGrid1->setRowSelect(true);
    DBGrid1->setGridReadOnly(true);

    gosterge = new ui::ProgressBar(this);
    gosterge->setGeometry(0, 327, 620, 22);
    gosterge->setRange(0, 0);

    // A small pane over the group box and the grid.
    websayfa = new browser::WebBrowser(this);
    websayfa->setGeometry(450, 74, 162, 120);

    Edit1 = new QLineEdit(QStringLiteral("Edit1"), this);
    Edit1->hide();
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->hide();
    DBGrid2 = new ui::DbGrid(this);
    DBGrid2->setDataSource(&dsmebsinav);
    DBGrid2->setColumns({{QStringLiteral("ULASKURSIYER"), {}},
                         {QStringLiteral("PUAN"), {}},
                         {QStringLiteral("DURUM"), {}}});
    DBGrid2->hide();

    Timer1 = new QTimer(this);
    Timer1->setInterval(kTickMs);

    resize(620, 349);

    connect(cxButton1, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { cxButton1Click(); }); });
    connect(cxButton2, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { cxButton2Click(); }); });
    connect(Timer1, &QTimer::timeout, this,
            [this] { ui::Application::guarded([this] { Timer1Timer(); }); });
    connect(websayfa, &browser::WebBrowser::DocumentComplete, this,
            [this] { ui::Application::guarded([this] { websayfaDocumentComplete(); }); });

    ui::Application::guarded([this] { FormCreate(); });
    srcweb::fixAndCentre(*this);  // once the screen fit has run
}

TForm1::~TForm1() {
    Timer1->stop();
    Query1.afterScroll = nullptr;
}

void TForm1::FormCreate() {
    srcweb::fitToScreen(*this);
    Table1.first();
    while (!Table1.eof()) {
        snvtip->addItem(fromEngine(Table1.fieldByName("KODU").asString() + "-" +
                                   Table1.fieldByName("ACIKLAMA").asString()));
        Table1.next();
    }
    snvtip->setCurrentIndex(-1);
}

void TForm1::cxButton1Click() {
    Query1.close();
    const std::string code = srcscorefetch::examTypeCode(toEngine(snvtip->currentText()));
    db::Param& date = Query1.paramByName("tarih1");
    if (cxtarih->isEmpty())
        date.clear();
    else
        date.setAsDate(cxtarih->dayNumber());
    Query1.paramByName("snvkodu").setAsString(code);
    Query1.open();
    cxButton2->setEnabled(true);
    // From the date itself, whatever the short date format shows.
    const QDate d = cxtarih->date();
    tarihno =
        d.isValid() ? srcscorefetch::examDateNumber(d.year(), d.month(), d.day()) : std::string();
}

void TForm1::Query1AfterScroll() {
    if (Query1.isEmpty()) return;
    srcweb::filterToKey(tbmebsinav, "ULAS", Query1.fieldByName("ULAS_1").asInteger());
}

void TForm1::cxButton2Click() {
    Label4->setText(QStringLiteral("Aktarım Yapılıyor, Lütfen Bekleyiniz..."));
    gosterge->setRange(0, Query1.active() ? Query1.recordCount() : 0);
    sayac = 0;
    ++run_;
    firstTick_ = true;
    attempts_.reset();
    Timer1->start();
}

void TForm1::Timer1Timer() {
    // The answer handler waits for the page text with the loop running: no tick meanwhile,
    // even when the request's time limit passes during the wait.
    if (answering_) return;
    auto tick = gate.BeginTick();
    if (!tick) return;
    if (gate.Expired()) requestTimedOut();
    const bool all = aktturuTumu->isChecked();
    const bool listed = Query1.active();
    if (firstTick_) {
        firstTick_ = false;
        if (all && listed) Query1.first();
    }
    gosterge->setPosition(sayac);
    if (all) {
        // Also at the list's end: a trainee moved past by hand is not asked, and the run ends.
        if (listed && sayac < Query1.recordCount() && !Query1.eof())
            send();
        else
            endRun();
        return;
    }
    if (listed && !Query1.isEmpty()) send();
    endRun();
}

void TForm1::send() {
    const std::string tc = Query1.fieldByName("tckimlik").asString();
    Edit1->setText(fromEngine(tc));
    request_ =
        Request{Query1.fieldByName("ULAS_1").asInteger(), tc, aktturuTumu->isChecked(), run_};
    gate.MarkSent();
    websayfa->Navigate(srcweb::examResultAddress(site, tc, tarihno));
}

void TForm1::endRun() {
    Timer1->stop();
    ui::showMessage(QStringLiteral("Aktarım Tamamlandı"));
    Label4->setText(QStringLiteral("Notlar Aktarıldı"));
}

void TForm1::requestTimedOut() {
    // The time limit ends the request: the load is stopped and counts as not answered.
    websayfa->Stop();
    gate.MarkAnswered();
    if (!request_) return;
    const Request request = *request_;
    request_.reset();
    failed(request, engine("- Zaman aşımı, sayfa yüklenemedi"));
}

void TForm1::websayfaDocumentComplete() {
    // A completion that answers no request (a late load, a timed-out one) changes nothing.
    if (!request_ || answering_) return;
    const Request request = *request_;
    request_.reset();
    if (websayfa->LastLoadFailed()) {
        gate.MarkAnswered();
        failed(request, engine("- Sayfa yüklenemedi"));
        return;
    }
    // The request stays out until its page has been read and handled.
    answering_ = true;
    srcweb::pageTextAsync(*websayfa, [this, request](std::optional<std::string> text) {
        auto answered = gate.Answering();
        answering_ = false;
        ui::Application::guarded([&] { answer(request, std::move(text)); });
    });
}

void TForm1::answer(const Request& request, std::optional<std::string> text) {
    if (!text) {
        failed(request, engine("- Sayfa yüklenemedi"));
        return;
    }
    sayfakaynak = std::move(*text);
    const srcscorefetch::Score score = srcscorefetch::readScore(sayfakaynak);
    if (score.kind == srcscorefetch::Score::NotWholeNumber) {
        Label4->setText(fromEngine(engine("Puan okunamadı: ") + request.tcNumber));
        failed(request, "-" + score.text + engine(" (puan okunamadı)"));
        return;
    }
    log(srcscorefetch::logLine(request.tcNumber, score));
    const auto written = srcscorefetch::writeScore(tbmebsinav, request.examKey, score);
    Query1AfterScroll();  // the exam record filter follows the list again
    if (written == srcscorefetch::WriteResult::RecordMissing)
        log(request.tcNumber + engine("- Sınav kaydı bulunamadı, yazılmadı"));
    handled(request);
}

void TForm1::failed(const Request& request, const std::string& why) {
    log(request.tcNumber + why);
    // A run of kind "Tümü" asks again at the next tick; at the third failure in a row the
    // trainee is passed over so that the run comes to its end.
    if (!request.allKind || request.run != run_) return;
    if (!attempts_.fail(request.examKey)) return;
    log(request.tcNumber + engine("- Üç denemede alınamadı, geçildi"));
    handled(request);
}

void TForm1::handled(const Request& request) {
    if (request.run == run_) attempts_.reset();
    if (request.allKind && request.run == run_) ++sayac;
    // The list moves on from the trainee answered; a row chosen by hand meanwhile stays.
    if (Query1.active() && !Query1.isEmpty() &&
        Query1.fieldByName("ULAS_1").asInteger() == request.examKey)
        Query1.next();
}

void TForm1::log(const std::string& line) { Memo1->appendPlainText(fromEngine(line)); }
