/*
 * Shows the kursiyer rows with kayit_turu '002' in a registration-date range and optional group,
 * and asks the embedded browser's query page about each row's tckimlik, writing the status it
 * reads into Table1. "Tamam" builds the list and resets the RequestRun count, "Toplu Aktar" starts
 * Timer1 so that each tick lets RequestRun send the next trainee, and "Tek Aktar" sends the
 * current row once. RequestRun calls back through the hooks built in hooks(): current and
 * moveOnFrom walk Query1, send calls submit, read calls answer, and ended stops the timer.
 * Query1AfterScroll keeps Table1 filtered to the current row's ULAS, so writes and DBGrid2 follow
 * the list.
 */
#include "unit1.h"

#include <QDate>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "coursedb/bind.h"
#include "coursedb/schema.h"
#include "db/session.h"
#include "os/cp1254.h"
#include "srcweb/page.h"
#include "srcweb/screen_fit.h"
#include "ui/application.h"
#include "ui/messages.h"

using coursedb::TableId;
using srcstatus::Build;
using ui::fromEngine;
using ui::toEngine;

namespace {

// Interval between bulk-run ticks; a tick that beginTick refuses sends nothing and waits for the
// next one.
constexpr int kTickMs = 4000;

// Turns UTF-8 literals into the engine's cp1254 text so they can be joined to tcNumber strings
// read from the engine before fromEngine converts the whole message back.
std::string engine(const char* utf8) { return os::cp1254::fromUtf8(utf8); }

// The label is created with a parent, so Qt deletes it along with that parent.
QLabel* caption(const QString& text, QWidget* parent, QRect at) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(at);
    return label;
}

// kWorking is shown when a bulk run or a single send starts; kDone is shown when a run completes
// or a single answer is written.
const QString kWorking = QStringLiteral("Aktarım Yapılıyor Lütfen Bekleyiniz.");
const QString kDone = QStringLiteral("Aktarım Tamamlandı.");

}  // namespace

// site must stay declared before requests in the class, because requests' initializer reads
// site.requestLimit; the hooks capture this but are only called after construction.
TForm1::TForm1(Build build, QWidget* parent)
    : QWidget(parent, Qt::Window),
      build(build),
      site(srcweb::siteSettingsFrom(db::Session::instance().config())),
      requests(site.requestLimit, hooks(),
               // "Tek Aktar" counts and leaves the list; sayac counts since "Tamam".
               {.singleCounts = true, .singleMoves = false, .countAcrossRuns = true}) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zerna - Src Muaf Kursiyer Bilgi Aktarma"));

    // The select in cxButton1Click must return exactly these five columns under these names, since
    // trainee() and Query1AfterScroll read them by name.
    Query1.setDatabaseName(std::string(coursedb::kAliasCourse));
    Query1.addField("tckimlik", db::ftString, 11);
    Query1.addField("notlar1", db::ftString, 31);
    Query1.addField("ad", db::ftString, 25);
    Query1.addField("soy", db::ftString, 25);
    Query1.addField("ulas", db::ftInteger);
    // Each move in the list refilters Table1; the destructor clears this so no later scroll calls
    // back into the form.
    Query1.afterScroll = [this](db::Dataset&) { Query1AfterScroll(); };

    Table1.setDatabaseName(std::string(coursedb::kAliasCourse));
    Table1.setTableName("KURSIYER.DB");
    // The Full build also declares NOTLAR3 and NOTLAR4; the other build declares only the first
    // six fields.
    if (build == Build::Full)
        coursedb::declareFields(Table1, coursedb::declare(TableId::Kursiyer, {{"ULAS"},
                                                                              {"NOTLAR1"},
                                                                              {"TCKIMLIK"},
                                                                              {"OZEL1"},
                                                                              {"NOTLAR2"},
                                                                              {"KAYIT_TURU"},
                                                                              {"NOTLAR3"},
                                                                              {"NOTLAR4"}}));
    else
        coursedb::declareFields(
            Table1,
            coursedb::declare(
                TableId::Kursiyer,
                {{"ULAS"}, {"NOTLAR1"}, {"TCKIMLIK"}, {"OZEL1"}, {"NOTLAR2"}, {"KAYIT_TURU"}}));
    Table2.setDatabaseName(std::string(coursedb::kAliasCourse));
    Table2.setTableName("GRUPTOP.DB");
    coursedb::declareFields(Table2, coursedb::declare(TableId::Gruptop, {{"GRUP_ADI"}}));

    // Stored as active: they open while the window is loaded.
    Table1.open();
    Table2.open();

    const bool full = build == Build::Full;
    // Full puts the buttons beside the combo box in a 100-high box; the narrower build needs 124
    // for a second row at y 60.
    const int width = full ? 897 : 591;
    const int boxHeight = full ? 100 : 124;
    cxGroupBox1 = new QGroupBox(this);
    cxGroupBox1->setGeometry(0, 0, width, boxHeight);
    Label3 = caption(QStringLiteral("Kayıt Tarihi"), cxGroupBox1, {10, 8, 250, 18});
    cxtarih1 = new ui::DatePicker(cxGroupBox1);
    cxtarih1->setGeometry(10, 28, 120, 24);
    cxtarih2 = new ui::DatePicker(cxGroupBox1);
    cxtarih2->setGeometry(140, 28, 120, 24);
    Label1 = caption(QStringLiteral("Grubu"), cxGroupBox1, {270, 8, 250, 18});
    cxComboBox1 = new QComboBox(cxGroupBox1);
    cxComboBox1->setEditable(false);
    cxComboBox1->setGeometry(270, 28, full ? 250 : 310, 24);
    cxButton1 = new QPushButton(QStringLiteral("Tamam"), cxGroupBox1);
    cxButton2 = new QPushButton(QStringLiteral("Tek Aktar"), cxGroupBox1);
    cxButton3 = new QPushButton(QStringLiteral("Toplu Aktar"), cxGroupBox1);
    Label4 = new QLabel(cxGroupBox1);
    Label4->setAlignment(Qt::AlignCenter);
    if (full) {
        cxButton1->setGeometry(530, 26, 100, 28);
        cxButton2->setGeometry(640, 26, 110, 28);
        cxButton3->setGeometry(760, 26, 120, 28);
        Label4->setGeometry(10, 68, width - 20, 20);
    } else {
        cxButton1->setGeometry(10, 60, 100, 28);
        cxButton2->setGeometry(120, 60, 100, 28);
        cxButton3->setGeometry(230, 60, 110, 28);
        Label4->setGeometry(10, 96, width - 20, 20);
    }
    // The design's focus order in the group box.
    if (full) {
        QWidget* order[] = {cxtarih1, cxtarih2, cxComboBox1, cxButton1, cxButton2, cxButton3};
        // Links the five consecutive pairs of the six widgets, so Tab walks them in array order.
        for (int i = 0; i + 1 < 6; ++i) setTabOrder(order[i], order[i + 1]);
    } else {
        QWidget* order[] = {cxtarih1, cxButton1, cxtarih2, cxButton2, cxButton3, cxComboBox1};
        for (int i = 0; i + 1 < 6; ++i) setTabOrder(order[i], order[i + 1]);
    }

    gosterge = new ui::ProgressBar(this);
    gosterge->setGeometry(0, boxHeight + 2, width, 20);
    // Empty range until a list is loaded; cxButton1Click sets the maximum to the record count and
    // Timer1Timer moves the position.
    gosterge->setRange(0, 0);
    DBGrid1 = new ui::DbGrid(this);
    // The grid fills the rest of the 337-high window: 337 - 100 - 24 = 213 in Full, 337 - 124 - 24
    // = 189 otherwise.
    DBGrid1->setGeometry(0, boxHeight + 24, width, 337 - boxHeight - 24);
    DBGrid1->setDataSource(&DataSource1);
    DBGrid1->setColumns({{QStringLiteral("tckimlik"), QStringLiteral("Tc Kimlik"), 120},
                         {QStringLiteral("ad"), QStringLiteral("Adı"), 180},
                         {QStringLiteral("soy"), QStringLiteral("Soyadı"), 180}});
    DBGrid1->setRowSelect(true);
    DBGrid1->setGridReadOnly(true);

    // Over the grid; the earlier build has it at its right edge.
    websayfa = new browser::WebBrowser(this);
    if (full)
        websayfa->setGeometry(560, boxHeight + 30, 330, 200);
    else
        websayfa->setGeometry(400, boxHeight + 30, 185, 180);

    // edit2 and DBGrid2 stay hidden; edit2 receives the shown status text or "TC No Yok", and
    // DBGrid2 is bound to the filtered Table1.
    edit2 = new QLineEdit(this);
    edit2->setEnabled(false);
    edit2->hide();
    DBGrid2 = new ui::DbGrid(this);
    DBGrid2->setDataSource(&DataSource2);
    DBGrid2->hide();

    Timer1 = new QTimer(this);
    Timer1->setInterval(kTickMs);

    resize(width, 337);

    connect(cxButton1, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { cxButton1Click(); }); });
    connect(cxButton3, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { cxButton3Click(); }); });
    connect(cxButton2, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { cxButton2Click(); }); });
    connect(Timer1, &QTimer::timeout, this,
            [this] { ui::Application::guarded([this] { Timer1Timer(); }); });
    connect(websayfa, &browser::WebBrowser::DocumentComplete, this,
            [this] { ui::Application::guarded([this] { websayfaDocumentComplete(); }); });

    ui::Application::guarded([this] { FormCreate(); });
    srcweb::fixAndCentre(*this);  // once the screen fit has run
}

// Stopping the timer first keeps a tick from sending a request while the form is being torn down.
TForm1::~TForm1() {
    Timer1->stop();
    Query1.afterScroll = nullptr;
}

// The empty first item lets the user return to "no group"; setCurrentIndex(-1) starts with nothing
// chosen, so currentText is empty and the first list is not filtered by group.
void TForm1::FormCreate() {
    srcweb::fitToScreen(*this);
    websayfa->Navigate(srcweb::queryPageAddress(site));
    cxtarih1->setDate(QDate::currentDate());
    cxtarih2->setDate(QDate::currentDate());
    requests.resetCount();
    cxComboBox1->addItem(QString());
    Table2.first();
    while (!Table2.eof()) {
        cxComboBox1->addItem(fromEngine(Table2.fieldByName("GRUP_ADI").asString()));
        Table2.next();
    }
    cxComboBox1->setCurrentIndex(-1);
}

// Both dates are inclusive: with both pickers on today, only today's registrations are listed.
// resetCount runs before the reopen so that sayac counts from this "Tamam".
void TForm1::cxButton1Click() {
    const QString group = cxComboBox1->currentText();
    std::vector<std::string> sql = {
        "select tckimlik,notlar1,ad,soy,ulas from kursiyer",
        "where kayit_tarihi>=:tarih1 and kayit_tarihi<=:tarih2 and kayit_turu='002'"};
    // The group name goes in as a bound value, never into the text.
    if (!group.isEmpty()) sql.push_back("and grubu=:grubu");
    requests.resetCount();
    Query1.close();
    Query1.setSql(sql);
    Query1.paramByName("tarih1").setAsDate(cxtarih1->dayNumber());
    Query1.paramByName("tarih2").setAsDate(cxtarih2->dayNumber());
    if (!group.isEmpty()) Query1.paramByName("grubu").setAsString(toEngine(group));
    Query1.open();
    // recordCount is the progress maximum; for example, 40 rows give a range of 0..40, matched
    // against requests.count().
    gosterge->setRange(0, Query1.recordCount());
}

// On an empty list Table1 keeps whatever filter it had.
void TForm1::Query1AfterScroll() {
    if (Query1.isEmpty()) return;
    srcweb::filterToKey(Table1, "ULAS", Query1.fieldByName("ulas").asInteger());
}

// singleFlag 0 keeps answer() from writing kDone after each bulk trainee; only this button resets
// it after a "Tek Aktar".
void TForm1::cxButton3Click() {
    singleFlag = 0;
    requests.start();
    Timer1->start();
    Label4->setText(kWorking);
}

// Precondition: Query1 is on a row; callers check listed() or eof first. The name is "ad soy"
// joined by one space.
srcweb::Trainee TForm1::trainee() const {
    return {Query1.fieldByName("ulas").asInteger(), Query1.fieldByName("tckimlik").asString(),
            Query1.fieldByName("ad").asString() + " " + Query1.fieldByName("soy").asString()};
}

srcweb::RequestRun::Hooks TForm1::hooks() {
    srcweb::RequestRun::Hooks h;
    h.current = [this]() -> std::optional<srcweb::Trainee> {
        // Past the list's end (or no list): the run ends, also when trainees were moved past
        // by hand, so that it never ticks on with nothing to do.
        if (!listed() || Query1.eof()) return std::nullopt;
        return trainee();
    };
    h.moveOnFrom = [this](std::int64_t key) {
        // The list moves on from the trainee answered; a row chosen by hand meanwhile stays.
        if (listed() && Query1.fieldByName("ulas").asInteger() == key) Query1.next();
    };
    // A trainee without a number gets the noTcNumber status written to its Table1 row, and the
    // filter is refreshed; true reports it as handled.
    h.noNumber = [this](const srcweb::Trainee& t) {
        srcstatus::writeStatus(Table1, t.key, srcstatus::noTcNumber());
        Query1AfterScroll();
        return true;
    };
    h.send = [this](const srcweb::Trainee&, srcweb::RequestKind kind) { submit(kind); };
    h.stopLoad = [this] { websayfa->Stop(); };
    h.read = [this](const srcweb::RequestRun::Request& r, const std::string& page) {
        return answer(r.trainee, page);
    };
    h.failed = [this](const srcweb::RequestRun::Request& r, srcweb::Failure why) {
        // The error page holds no form: the query page is loaded again (a load, not a
        // request), so that the next trainee is not charged with it.
        if (why == srcweb::Failure::LoadFailed) websayfa->Navigate(srcweb::queryPageAddress(site));
        if (r.kind == srcweb::RequestKind::Single)
            Label4->setText(fromEngine(r.trainee.tcNumber + engine(" için cevap alınamadı.")));
    };
    // Each trainee passed over replaces Label4's text, so only the latest one is shown.
    h.passedOver = [this](const srcweb::RequestRun::Request& r) {
        Label4->setText(fromEngine(r.trainee.tcNumber + engine(" için cevap alınamadı, geçildi.")));
    };
    h.ended = [this](const srcweb::RunReport& report) { ended(report); };
    return h;
}

// On the first tick of a run the list rewinds to its first row, so a bulk run starts at the top
// whatever row the grid had selected.
void TForm1::Timer1Timer() {
    auto tick = requests.beginTick();
    if (!tick) return;
    if (tick->firstOfRun && Query1.active()) Query1.first();
    gosterge->setPosition(requests.count());
    bulkFlag = 1;
    requests.sendNext();
}

// submitQuery waits up to site.pageWait, then calls the lambda for the number; only a non-blank
// number is registered as sending. On Sent, the answer arrives later through DocumentComplete,
// passCompletion and the read hook.
void TForm1::submit(srcweb::RequestKind kind) {
    std::optional<srcweb::Trainee> asked;
    const auto result = srcweb::submitQuery(
        *websayfa, requests.gate(),
        [&] {
            // Read after the wait: the trainee current when the number goes in.
            asked = trainee();
            if (!srcweb::trimmed(asked->tcNumber).empty()) requests.sending(*asked, kind);
            return asked->tcNumber;
        },
        site.pageWait);
    if (result == srcweb::SubmitResult::Sent) return;
    // asked is empty when the lambda never ran, so the current row is read here instead.
    if (!asked) asked = trainee();
    if (result == srcweb::SubmitResult::NoNumber) {
        // The list moved to a trainee without a number during the wait: nothing is sent,
        // read or written; a bulk run takes that trainee at its next tick.
        requests.notSent(*asked, kind, std::nullopt);
        if (kind == srcweb::RequestKind::Single) noNumberShown();
        return;
    }
    // Every failure except PageNotReady reloads the query page; all of them report NotSent to
    // RequestRun.
    if (result != srcweb::SubmitResult::PageNotReady)
        websayfa->Navigate(srcweb::queryPageAddress(site));  // a load, not a request
    requests.notSent(*asked, kind, srcweb::Failure::NotSent);
}

// A complete run clears any tooltip left on Label4; otherwise showLeftOut reports on Label4 what
// the run left out.
void TForm1::ended(const srcweb::RunReport& report) {
    Timer1->stop();
    if (report.complete()) {
        Label4->setText(kDone);
        Label4->setToolTip({});
        ui::showMessage(QStringLiteral("Aktarım Tamamlandı"));
        return;
    }
    srcweb::showLeftOut(*Label4, report);
}

void TForm1::cxButton2Click() {
    // Not while a bulk run is under way (its list must move), nor while a request is out.
    if (Timer1->isActive() || requests.busy() || !Query1.active()) return;
    // Label4 is set before the number check, and noNumberShown then overwrites it.
    Label4->setText(kWorking);
    // An open but empty list has no trainee, and so no number.
    if (Query1.isEmpty() || srcweb::trimmed(Query1.fieldByName("tckimlik").asString()).empty()) {
        noNumberShown();
        return;
    }
    singleFlag = 1;
    submit(srcweb::RequestKind::Single);
}

// Label4 says the transfer is complete even though nothing was sent or written.
void TForm1::noNumberShown() {
    ui::showMessage(QStringLiteral("Tc No Kayıtlı Değil."));
    edit2->setText(QStringLiteral("TC No Yok"));
    Label4->setText(QStringLiteral("Aktarım Tamamlandı"));
}

void TForm1::websayfaDocumentComplete() {
    // A completion that answers no request (the query page loaded again, a late answer)
    // changes nothing.
    srcweb::passCompletion(*websayfa, requests);
}

// The page is kept in sayfakaynak and parsed according to the build. A page it does not understand
// writes nothing; the reply tells RequestRun so.
srcweb::Reply TForm1::answer(const srcweb::Trainee& trainee, const std::string& page) {
    sayfakaynak = page;
    const srcstatus::StatusAnswer status = srcstatus::readAnswer(build, sayfakaynak);
    if (!status.understood) {
        // A page that lacks the form is replaced by the query page before the next query.
        if (sayfakaynak.find(srcweb::kQueryTextBoxId) == std::string::npos)
            websayfa->Navigate(srcweb::queryPageAddress(site));
        return srcweb::Reply::NotUnderstood;
    }
    // Only an answer with shown text updates edit2, so otherwise the previous text remains.
    if (status.shown) edit2->setText(fromEngine(*status.shown));
    const auto written = srcstatus::writeStatus(Table1, trainee.key, status);
    Query1AfterScroll();  // Table1's filter follows the list again
    if (singleFlag == 1) Label4->setText(kDone);
    // A missing Table1 row replaces kDone with a message naming the number, and is reported as
    // RecordMissing rather than Written.
    if (written == srcstatus::WriteResult::RecordMissing) {
        Label4->setText(fromEngine(trainee.tcNumber + engine(" kaydı bulunamadı, yazılmadı.")));
        return srcweb::Reply::RecordMissing;
    }
    return srcweb::Reply::Written;
}
