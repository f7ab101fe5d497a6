/*
 * Window that lists the trainees who sat one exam type on one date and fetches each trainee's
 * score from the results site into the exam table. Tamam opens Query1 for the chosen date and type
 * and works out the date number. Aktar resets the request run and starts the timer; each tick asks
 * the run to send the next trainee, or only the current one. The browser's completion goes back to
 * the run, which calls answer to read the page and write PUAN and DURUM through tbmebsinav. The
 * run reports its end through the ended hook, which stops the timer.
 */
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

// Three seconds between ticks.
constexpr int kTickMs = 3000;

// Texts of the run log and the status line, in the engine's code page like the page text.
std::string engine(const char* utf8) { return os::cp1254::fromUtf8(utf8); }

QLabel* caption(const QString& text, QWidget* parent, QRect at) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(at);
    return label;
}

}  // namespace

// requests is built from site.requestLimit, so site has to be set up from the session config
// before it.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window),
      site(srcweb::siteSettingsFrom(db::Session::instance().config())),
      requests(site.requestLimit, hooks(), {.singleCounts = false, .singleMoves = true}) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zerna - Src Not Aktarma"));

    Query1.setDatabaseName(std::string(coursedb::kAliasCourse));
    // Joins each trainee with the exam records for the date and type; the exam record's own ULAS
    // comes out as ULAS_1, the key that the run and the filter use.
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
    // Every move of the list refilters tbmebsinav to the current exam record.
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
    // The range stays 0..0 until a run sets its maximum to the row count.
    gosterge->setRange(0, 0);

    // A small pane over the group box and the grid.
    websayfa = new browser::WebBrowser(this);
    websayfa->setGeometry(450, 74, 162, 120);

    // Hidden helpers: Edit1 shows the last TC number sent, Memo1 holds the run log, and DBGrid2
    // shows the filtered exam record.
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

    // Each handler runs inside ui::Application::guarded, and so does FormCreate below.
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
    // Stops ticks and scroll callbacks before the members are destroyed, so neither reaches a
    // window that is being torn down.
    Timer1->stop();
    Query1.afterScroll = nullptr;
}

void TForm1::FormCreate() {
    srcweb::fitToScreen(*this);
    // Table1 is filtered to group 28, so each of those codes becomes an item "KODU-ACIKLAMA", and
    // no item is chosen at first.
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
    // An empty date goes in as a date without a value: no exam record matches it, so the
    // list opens empty.
    date.setAsDate(cxtarih->isEmpty() ? 0 : cxtarih->dayNumber());
    if (cxtarih->isEmpty()) date.clear();
    Query1.paramByName("snvkodu").setAsString(code);
    Query1.open();
    cxButton2->setEnabled(true);
    // From the date itself, whatever the short date format shows.
    const QDate d = cxtarih->date();
    // An invalid date leaves tarihno empty; 05.01.2010 gives "050110".
    tarihno =
        d.isValid() ? srcscorefetch::examDateNumber(d.year(), d.month(), d.day()) : std::string();
}

void TForm1::Query1AfterScroll() {
    // With an empty list the exam table filter stays where it was.
    if (Query1.isEmpty()) return;
    srcweb::filterToKey(tbmebsinav, "ULAS", Query1.fieldByName("ULAS_1").asInteger());
}

void TForm1::cxButton2Click() {
    Label4->setText(QStringLiteral("Aktarım Yapılıyor, Lütfen Bekleyiniz..."));
    // Without an open list the bar's range stays 0..0.
    gosterge->setRange(0, Query1.active() ? Query1.recordCount() : 0);
    requests.resetCount();
    requests.start();
    Timer1->start();
}

// Builds the current row's key, TC number and "ad soy" name for the run.
srcweb::Trainee TForm1::trainee() const {
    return {Query1.fieldByName("ULAS_1").asInteger(), Query1.fieldByName("tckimlik").asString(),
            Query1.fieldByName("ad").asString() + " " + Query1.fieldByName("soy").asString()};
}

srcweb::RequestRun::Hooks TForm1::hooks() {
    srcweb::RequestRun::Hooks h;
    h.current = [this]() -> std::optional<srcweb::Trainee> {
        // Also at the list's end: a trainee moved past by hand is not asked, and the run ends.
        if (!Query1.active() || Query1.eof() || requests.count() >= Query1.recordCount())
            return std::nullopt;
        return trainee();
    };
    h.moveOnFrom = [this](std::int64_t key) {
        // The list moves on from the trainee answered; a row chosen by hand meanwhile stays.
        if (Query1.active() && !Query1.isEmpty() && Query1.fieldByName("ULAS_1").asInteger() == key)
            Query1.next();
    };
    h.noNumber = [this](const srcweb::Trainee& t) {
        log(t.name + engine(" - TC kimlik numarası yok, sorgulanmadı"));
        return false;  // nothing is written for someone never asked
    };
    // The run records the request and the gate marks it sent before the page is asked for.
    h.send = [this](const srcweb::Trainee& t, srcweb::RequestKind kind) {
        Edit1->setText(fromEngine(t.tcNumber));
        requests.sending(t, kind);
        requests.gate().MarkSent();
        websayfa->Navigate(srcweb::examResultAddress(site, t.tcNumber, tarihno));
    };
    h.stopLoad = [this] { websayfa->Stop(); };
    h.read = [this](const srcweb::RequestRun::Request& r, const std::string& page) {
        return answer(r.trainee, page);
    };
    h.failed = [this](const srcweb::RequestRun::Request& r, srcweb::Failure why) {
        // NotUnderstood writes no line here, because answer has already logged the odd score.
        if (why == srcweb::Failure::TimedOut)
            log(r.trainee.tcNumber + engine("- Zaman aşımı, sayfa yüklenemedi"));
        else if (why != srcweb::Failure::NotUnderstood)
            log(r.trainee.tcNumber + engine("- Sayfa yüklenemedi"));
    };
    h.passedOver = [this](const srcweb::RequestRun::Request& r) {
        log(r.trainee.tcNumber + engine("- Üç denemede alınamadı, geçildi"));
    };
    h.ended = [this](const srcweb::RunReport& report) { ended(report); };
    return h;
}

void TForm1::Timer1Timer() {
    // beginTick may give no tick, and then nothing happens; on the first tick of an "all" run the
    // list goes back to its first row, so a second Aktar starts over.
    auto tick = requests.beginTick();
    if (!tick) return;
    const bool all = aktturuTumu->isChecked();
    const bool listed = Query1.active();
    if (tick->firstOfRun && all && listed) Query1.first();
    gosterge->setPosition(requests.count());
    if (all) {
        requests.sendNext();
        return;
    }
    // The selected kind sends at most one request, for the current row, and ends the run at once,
    // so its answer may come in after the end.
    if (listed && !Query1.isEmpty()) requests.sendOne(trainee());
    requests.endRun();
}

void TForm1::ended(const srcweb::RunReport& report) {
    Timer1->stop();
    // A complete report shows the success box; any other report is put on Label4 through
    // showLeftOut.
    if (report.complete()) {
        ui::showMessage(QStringLiteral("Aktarım Tamamlandı"));
        Label4->setText(QStringLiteral("Notlar Aktarıldı"));
        Label4->setToolTip({});
        return;
    }
    srcweb::showLeftOut(*Label4, report);
}

void TForm1::websayfaDocumentComplete() {
    // A completion that answers no request (the query page loaded again, a late answer)
    // changes nothing.
    srcweb::passCompletion(*websayfa, requests);
}

srcweb::Reply TForm1::answer(const srcweb::Trainee& trainee, const std::string& page) {
    // sayfakaynak keeps the text of the last page that was read.
    sayfakaynak = page;
    const srcscorefetch::Score score = srcscorefetch::readScore(sayfakaynak);
    // An unreadable score writes nothing and is reported to the run as NotUnderstood.
    if (score.kind == srcscorefetch::Score::NotWholeNumber) {
        Label4->setText(fromEngine(engine("Puan okunamadı: ") + trainee.tcNumber));
        log(trainee.tcNumber + "-" + score.text + engine(" (puan okunamadı)"));
        return srcweb::Reply::NotUnderstood;
    }
    log(srcscorefetch::logLine(trainee.tcNumber, score));
    const auto written = srcscorefetch::writeScore(tbmebsinav, trainee.key, score);
    Query1AfterScroll();  // the exam record filter follows the list again
    if (written == srcscorefetch::WriteResult::RecordMissing) {
        log(trainee.tcNumber + engine("- Sınav kaydı bulunamadı, yazılmadı"));
        return srcweb::Reply::RecordMissing;
    }
    return srcweb::Reply::Written;
}

// Lines come in the engine's code page and are converted for display.
void TForm1::log(const std::string& line) { Memo1->appendPlainText(fromEngine(line)); }
