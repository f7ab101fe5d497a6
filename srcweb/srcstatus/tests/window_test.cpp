// The real window of both builds offscreen against the fake results site: the list by date
// range and group, bulk and single runs, and what odd answers and moved lists leave.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "coursedb/bind.h"
#include "coursedb/fixture.h"
#include "db/session.h"
#include "db/table.h"
#include "os/cp1254.h"
#include "srcweb/record.h"
#include "srcweb/testing/answer_pages.h"
#include "srcweb/testing/fake_site.h"
#include "testsupport/clicks.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unit1.h"

namespace {

using namespace std::chrono_literals;
using coursedb::TableId;
using srcstatus::Build;
using namespace srcweb::testing;

// An 11-digit number for trainees 1 to 9, for example tc(4) = "20000000004". listed() depends on
// that length and on the last digit.
std::string tc(int trainee) { return "2000000000" + std::to_string(trainee); }
paradox::Value day(int y, int m, int d) {
    return paradox::Value(paradox::Date{paradox::dateFromYmd(y, m, d)});
}
std::string cp(const char* utf8) { return os::cp1254::fromUtf8(utf8); }

// A group name holding a double quote, the case that shows the group is handed to the query as a
// bound value.
const char* const kGroupC = "GRUP \"C\"";

// Exempt trainees 1, 2, 3 (no number), 4, 7 (blanks) registered from 01.03.2008 to 20.03.2008;
// trainee 5 is not exempt, trainee 6 registered the day before the range.
coursedb::CoursePlan plan() {
    // The tests treat trainee n of this list as the record with ULAS n.
    coursedb::CoursePlan p;
    struct T {
        const char* type;
        std::string tc;
        const char* group;
        int d, m;
    };
    // 2008 is a leap year, so trainee 6 on 29.02 falls one day before the 01.03 start. Trainee 5
    // has type "001" and is not listed, although his date is in range.
    const T trainees[] = {{"002", tc(1), "GRUP A", 1, 3},  {"002", tc(2), "GRUP B", 5, 3},
                          {"002", "", "GRUP A", 10, 3},    {"002", tc(4), kGroupC, 15, 3},
                          {"001", tc(5), "GRUP A", 10, 3}, {"002", tc(6), "GRUP A", 29, 2},
                          {"002", "   ", "GRUP B", 20, 3}};
    for (const T& t : trainees) {
        coursedb::Row r = {{"AD", "AD"},
                           {"SOY", "SOY"},
                           {"KAYIT_TURU", t.type},
                           {"GRUBU", t.group},
                           {"KAYIT_TARIHI", day(2008, t.m, t.d)},
                           {"OZEL1", "X"},
                           {"NOTLAR1", "ESKI1"},
                           {"NOTLAR2", "ESKI2"},
                           {"NOTLAR3", "ESKI3"},
                           {"NOTLAR4", "ESKI4"}};
        // Trainee 3 gets no TCKIMLIK field at all; trainee 7 gets one with only blanks.
        if (!t.tc.empty()) r.push_back({"TCKIMLIK", t.tc});
        p.rows.push_back({"MERKEZ", "2008", TableId::Kursiyer, r});
    }
    // These three groups and the empty item make the four combo entries.
    for (const char* g : {"GRUP A", "GRUP B", kGroupC})
        p.rows.push_back({"MERKEZ", "2008", TableId::Gruptop, {{"GRUP_ADI", g}}});
    return p;
}

// Points the session's configuration at the fake site before the window is built, since the window
// takes its site from that configuration.
struct StatusRun {
    explicit StatusRun(Build build, const char* requestLimitSeconds = "5") {
        db::Config config = fx.config();
        config.setResultsSiteBaseAddress(site.BaseAddress());
        // The request limit can be set per test; the page wait stays at 5 seconds.
        config.set("ResultsSite", "RequestTimeoutSeconds", requestLimitSeconds);
        config.set("ResultsSite", "PageWaitSeconds", "5");
        db::Session::instance().setConfig(config);
        os::setCurrentLocale(config.locale());
        // The window title is expected to start with this title.
        ui::Application::setTitle(QStringLiteral("Zerna"));
        form = std::make_unique<TForm1>(build);
        // The test timer only shortens the wait between ticks; the tick logic stays the same.
        form->Timer1->setInterval(60);  // the design's 4 seconds, shortened for the test
        form->show();
        // The query page loaded at start.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return form->websayfa->ReadyState() == browser::Complete; }, 20000));
    }
    // Clicks, selects everything and types, then presses Return so that the picker takes the typed
    // date.
    void typeDate(ui::DatePicker* picker, const QString& date) {
        QTest::mouseClick(picker->lineEdit(), Qt::LeftButton);
        picker->lineEdit()->selectAll();
        QTest::keyClicks(picker->lineEdit(), date);
        QTest::keyClick(picker->lineEdit(), Qt::Key_Return);
    }
    // Types the range, picks the group by keys (0: the empty item), presses "Tamam".
    void list(int groupIndex = 0, const QString& from = "01.03.2008",
              const QString& to = "20.03.2008") {
        typeDate(form->cxtarih1, from);
        typeDate(form->cxtarih2, to);
        form->cxComboBox1->setFocus();
        QTest::keyClick(form->cxComboBox1, Qt::Key_Home);
        // Home goes to the empty item, and each Down moves one group further in the combo's order.
        for (int i = 0; i < groupIndex; ++i) QTest::keyClick(form->cxComboBox1, Qt::Key_Down);
        QTest::mouseClick(form->cxButton1, Qt::LeftButton);
    }
    void clickRow(int row) { testsupport::clickRow(form->DBGrid1, row); }
    // Turns each listed row into its trainee digit, or 0 when the number is not 11 characters
    // long, which covers the missing number of trainee 3 and the blanks of trainee 7.
    std::vector<int> listed() {
        std::vector<int> out;
        for (int r = 0; r < form->DBGrid1->rowCount(); ++r) {
            const std::string t = form->DBGrid1->cellText(r, 0).toStdString();
            out.push_back(t.size() == 11 ? t.back() - '0' : 0);
        }
        return out;
    }
    // A run has ended once Timer1 stops; a timeout reports how far sayac got.
    bool runEnded(int timeoutMs = 30000) {
        const bool ended = QTest::qWaitFor([this] { return !form->Timer1->isActive(); }, timeoutMs);
        if (!ended) ADD_FAILURE() << "run still going; sayac " << form->sayac();
        return ended;
    }
    // Returns an empty list when the record no longer exists, which the removal test relies on.
    std::vector<std::string> stored(int key) {
        db::Table t;
        t.setDatabaseName("ZRNKURS001");
        t.setTableName("KURSIYER.DB");
        coursedb::declareFields(t, coursedb::fullLayout(TableId::Kursiyer));
        t.open();
        if (!t.locate("ULAS", std::int64_t{key})) return {};
        std::vector<std::string> out;
        for (const char* f : {"OZEL1", "NOTLAR1", "NOTLAR2", "NOTLAR3", "NOTLAR4"})
            out.push_back(t.fieldByName(f).asString());
        return out;
    }
    // Only POSTs carry a number; GETs are loads of the query page.
    std::vector<std::string> asked() {
        std::vector<std::string> out;
        for (const auto& r : site.Requests())
            if (r.method == "POST") out.push_back(r.textBox);
        return out;
    }
    int messages(const QString& text) {
        int n = 0;
        for (const QString& t : script.texts()) n += t == text;
        return n;
    }

    coursedb::CourseFixture fx{plan()};
    FakeResultsSite site;
    ui::MessageScript script;
    std::unique_ptr<TForm1> form;
};

const std::vector<std::string> kUnchanged = {"X", "ESKI1", "ESKI2", "ESKI3", "ESKI4"};

// Trainee 1 is answered not examined, trainee 2 with SRC1 and SRC3 and printing, and trainee 4
// with SRC2, printing and posted, which gives "004".
void answerAll(FakeResultsSite& site, std::chrono::milliseconds delay = 150ms) {
    site.SetQueryAnswer(tc(1), {200, queryPage(notExaminedAnswer()), delay});
    site.SetQueryAnswer(tc(2), {200, queryPage(srcLinesAnswer(Src1 | Src3, true, false)), delay});
    site.SetQueryAnswer(tc(4), {200, queryPage(srcLinesAnswer(Src2, true, true)), delay});
}

// At start nothing is listed and exactly one request, the GET of the query page, has been made.
TEST(StatusWindow, StartsWithTodayTheGroupsAndTheQueryPage) {
    StatusRun run(Build::Full);
    TForm1& f = *run.form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Zerna - Src Muaf Kursiyer Bilgi Aktarma"));
    EXPECT_EQ(f.cxtarih1->date(), QDate::currentDate());
    EXPECT_EQ(f.cxtarih2->date(), QDate::currentDate());
    ASSERT_EQ(f.cxComboBox1->count(), 4);
    EXPECT_EQ(f.cxComboBox1->itemText(0), QString());
    EXPECT_EQ(f.cxComboBox1->itemText(3), QString::fromUtf8(kGroupC));
    EXPECT_FALSE(f.Query1.active());
    ASSERT_EQ(run.site.Requests().size(), 1u);
    EXPECT_EQ(run.site.Requests()[0].method, "GET");
    EXPECT_EQ(run.site.Requests()[0].path, "/src.aspx");
}

TEST(StatusWindow, DateRangeIsInclusiveAndTheGroupIsABoundValue) {
    StatusRun run(Build::Full);
    run.list(0);
    EXPECT_EQ(run.listed(), (std::vector<int>{1, 2, 0, 4, 0}));
    EXPECT_EQ(run.form->gosterge->maximum(), 5);
    run.list(1);  // GRUP A
    EXPECT_EQ(run.listed(), (std::vector<int>{1, 0}));
    run.list(2);  // GRUP B
    EXPECT_EQ(run.listed(), (std::vector<int>{2, 0}));
    run.list(3);  // a name holding a double quote
    EXPECT_EQ(run.listed(), (std::vector<int>{4}));
    run.list(0);
    EXPECT_EQ(run.listed().size(), 5u);
    run.list(0, "02.03.2008", "19.03.2008");
    EXPECT_EQ(run.listed(), (std::vector<int>{2, 0, 4}));
}

// Only trainees 1, 2 and 4 are asked, one at a time. Trainees 3 and 7 are marked as having no
// number without any request, and sayac counts all 5.
TEST(StatusWindow, BulkRunMarksAsksAndWritesEachTraineeThenEnds) {
    StatusRun run(Build::Full);
    answerAll(run.site);
    run.list(0);
    TForm1& f = *run.form;
    QTest::mouseClick(f.cxButton3, Qt::LeftButton);
    EXPECT_EQ(f.Label4->text(), QStringLiteral("Aktarım Yapılıyor Lütfen Bekleyiniz."));
    ASSERT_TRUE(run.runEnded());
    EXPECT_EQ(run.asked(), (std::vector<std::string>{tc(1), tc(2), tc(4)}));
    EXPECT_EQ(run.site.MaxInFlight(), 1);
    EXPECT_EQ(run.stored(1), (std::vector<std::string>{"001", cp("Başvuru incelenmemiştir."),
                                                       "ESKI2", "ESKI3", "ESKI4"}));
    EXPECT_EQ(run.stored(2),
              (std::vector<std::string>{"003", "SRC1 ULUSLARARASI YOLCU TASIMA", "ESKI2",
                                        "SRC3 ULUSLARARASI ESYA-KARGO T", "ESKI4"}));
    EXPECT_EQ(run.stored(3),
              (std::vector<std::string>{"000", "TC NO YOK", "ESKI2", "ESKI3", "ESKI4"}));
    EXPECT_EQ(run.stored(4),
              (std::vector<std::string>{"004", "ESKI1", "SRC2 YURTICI YOLCU TASIMACILIG", "ESKI3",
                                        "ESKI4"}));
    EXPECT_EQ(run.stored(5), kUnchanged);
    // The last trainee has only blanks for a number: marked, and the same tick ends the run.
    EXPECT_EQ(run.stored(7),
              (std::vector<std::string>{"000", "TC NO YOK", "ESKI2", "ESKI3", "ESKI4"}));
    EXPECT_EQ(f.sayac(), 5);
    EXPECT_EQ(f.Label4->text(), QStringLiteral("Aktarım Tamamlandı."));
    EXPECT_EQ(run.messages(QStringLiteral("Aktarım Tamamlandı")), 1);
    EXPECT_EQ(f.bulkFlag, 1);
}

// With no rows the first tick ends the run and reports completion without a request.
TEST(StatusWindow, EmptyListEndsAtTheFirstTickWithoutARequest) {
    StatusRun run(Build::Full);
    run.list(0, "01.01.2009", "31.01.2009");
    ASSERT_TRUE(run.listed().empty());
    QTest::mouseClick(run.form->cxButton3, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    EXPECT_EQ(run.messages(QStringLiteral("Aktarım Tamamlandı")), 1);
    EXPECT_TRUE(run.asked().empty());
}

// Row 1 is trainee 2. After the answer is written the list still stands on ULAS 2.
TEST(StatusWindow, SingleQueryWritesTheCurrentTraineeAndLeavesTheListWhereItIs) {
    StatusRun run(Build::Full);
    answerAll(run.site, 0ms);
    run.list(0);
    run.clickRow(1);
    TForm1& f = *run.form;
    QTest::mouseClick(f.cxButton2, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.stored(2)[0] == "003"; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.Label4->text() == QStringLiteral("Aktarım Tamamlandı."); }, 5000));
    EXPECT_EQ(f.Query1.fieldByName("ulas").asInteger(), 2);
    EXPECT_EQ(f.sayac(), 1);
    EXPECT_EQ(f.singleFlag, 1);
    EXPECT_EQ(run.asked(), std::vector<std::string>{tc(2)});

    // A trainee without a number: the box, nothing written, nothing asked.
    run.clickRow(2);
    QTest::mouseClick(f.cxButton2, Qt::LeftButton);
    EXPECT_EQ(run.messages(QStringLiteral("Tc No Kayıtlı Değil.")), 1);
    EXPECT_EQ(f.edit2->text(), QStringLiteral("TC No Yok"));
    EXPECT_EQ(f.Label4->text(), QStringLiteral("Aktarım Tamamlandı"));
    QTest::qWait(300);
    EXPECT_EQ(run.stored(3), kUnchanged);
    EXPECT_EQ(run.asked().size(), 1u);
}

// An open but empty list has no current number either, so it gets the same box as a trainee
// without one.
TEST(StatusWindow, SingleQueryOnAnOpenButEmptyListSaysThereIsNoNumber) {
    StatusRun run(Build::Full);
    run.list(0, "01.01.2009", "31.01.2009");
    ASSERT_TRUE(run.listed().empty());
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    EXPECT_EQ(run.messages(QStringLiteral("Tc No Kayıtlı Değil.")), 1);
    EXPECT_EQ(run.form->Label4->text(), QStringLiteral("Aktarım Tamamlandı"));
    EXPECT_TRUE(run.asked().empty());
}

// If a blank or empty number were ever posted, these answers would write "001" into trainee 3; the
// stored values at the end would catch that.
TEST(StatusWindow, ListMovedToATraineeWithoutANumberDuringTheWaitSendsAndWritesNothing) {
    StatusRun run(Build::Full);
    answerAll(run.site, 0ms);
    // Whatever an empty number would be answered with must not reach trainee 3.
    run.site.SetQueryAnswer("", {200, queryPage(notExaminedAnswer())});
    run.site.SetQueryAnswer("   ", {200, queryPage(notExaminedAnswer())});
    // The first query fails to load; the query page then loads slowly, and the next tick
    // waits for it while the user moves the list to trainee 3, who has no number.
    run.site.SetQueryAnswer(tc(1), {500, errorPage()});
    run.site.SetQueryPage({200, queryPage(), 1500ms});
    run.list(0);
    TForm1& f = *run.form;
    QTest::mouseClick(f.cxButton3, Qt::LeftButton);
    // The click lands while the tick after the reload waits for the page.
    QTimer poll;
    bool clicked = false;
    QObject::connect(&poll, &QTimer::timeout, &f, [&] {
        int loads = 0;
        for (const auto& r : run.site.Requests()) loads += r.method == "GET";
        // Clicks once only, after the second GET (the reload) and while a tick is running.
        if (clicked || loads < 2 || !f.requests.gate().TickRunning()) return;
        clicked = true;
        run.clickRow(2);
    });
    poll.start(20);
    ASSERT_TRUE(run.runEnded());
    EXPECT_TRUE(clicked);
    // No number sent may be blank after trimming.
    for (const std::string& number : run.asked()) EXPECT_FALSE(srcweb::trimmed(number).empty());
    // Trainee 3 was marked by the bulk run as having no number, never written from an answer.
    EXPECT_EQ(run.stored(3),
              (std::vector<std::string>{"000", "TC NO YOK", "ESKI2", "ESKI3", "ESKI4"}));
}

// The single query is ignored while a bulk run goes on; each answer still goes to the trainee it
// was asked for and not to the row the list stands on.
TEST(StatusWindow, SingleQueryDoesNothingDuringABulkRun) {
    StatusRun run(Build::Full);
    answerAll(run.site, 300ms);
    run.list(0);
    QTest::mouseClick(run.form->cxButton3, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.asked().size() == 1; }, 10000));
    run.clickRow(3);
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    EXPECT_EQ(run.form->singleFlag, 0);
    ASSERT_TRUE(run.runEnded());
    EXPECT_EQ(run.messages(QStringLiteral("Aktarım Tamamlandı")), 1);
    // The answer went to the first trainee although the list stood on the fourth meanwhile.
    EXPECT_EQ(run.stored(1)[0], "001");
    EXPECT_EQ(run.stored(4)[0], "004");
}

// A page without the form, a page without a phrase and a failed load each count as no answer.
// Trainees 2 and 4 are asked three times and then passed over.
TEST(StatusWindow, PageWithoutTheFormIsLoadedAgainAndThreeFailuresPassTheTrainee) {
    StatusRun run(Build::Full);
    answerAll(run.site, 0ms);
    run.site.SetQueryAnswer(tc(1), {200, errorPage()});  // a page without the form or a phrase
    run.site.SetQueryAnswer(tc(2), {200, queryPage(noPhraseAnswer())});
    run.site.SetQueryAnswer(tc(4), {500, errorPage()});  // a failed load: no answer
    run.list(0);
    QTest::mouseClick(run.form->cxButton3, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    EXPECT_EQ(run.stored(1), kUnchanged);
    EXPECT_EQ(run.stored(2), kUnchanged);
    EXPECT_EQ(run.stored(4), kUnchanged);
    EXPECT_EQ(run.form->sayac(), 5);
    const auto asked = run.asked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), tc(2)), 3);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), tc(4)), 3);
    // After the error page the query page was loaded again before the next query.
    int reloads = 0;
    for (const auto& r : run.site.Requests()) reloads += r.method == "GET";
    // At least two GETs: the start load and a reload after the error page.
    EXPECT_GE(reloads, 2);
    // Only the two without a number were marked: the end says three were not answered.
    EXPECT_EQ(run.messages(QStringLiteral("Aktarım Tamamlandı")), 0);
    // Two results written are the no-number marks of trainees 3 and 7; trainees 1, 2 and 4 are
    // listed as not answered.
    EXPECT_EQ(run.script.texts().back().toStdString(),
              "Aktarım eksik kaldı: 2 sonuç yazıldı, 3 kursiyer sorgulanamadı.\n"
              "AD SOY (20000000001): cevap alınamadı\n"
              "AD SOY (20000000002): cevap alınamadı\n"
              "AD SOY (20000000004): cevap alınamadı");
    EXPECT_TRUE(run.form->Label4->text().startsWith(QStringLiteral("Aktarım eksik kaldı")));
}

// Record 2 is removed after listing. The run still counts it, does not write it back, and goes on
// to trainee 4.
TEST(StatusWindow, TraineeRemovedAfterListingIsCountedAndNothingInserted) {
    StatusRun run(Build::Full);
    answerAll(run.site, 0ms);
    run.list(0);
    {
        db::Table t;
        t.setDatabaseName("ZRNKURS001");
        t.setTableName("KURSIYER.DB");
        coursedb::declareFields(t, coursedb::declare(TableId::Kursiyer, {{"ULAS"}}));
        t.open();
        ASSERT_TRUE(t.locate("ULAS", std::int64_t{2}));
        t.remove();
    }
    QTest::mouseClick(run.form->cxButton3, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    EXPECT_TRUE(run.stored(2).empty());
    EXPECT_EQ(run.stored(4)[0], "004");
    EXPECT_EQ(run.form->sayac(), 5);
}

// The basic build's table has no NOTLAR3. A 78-character status and a label without the end marker
// are not understood, so those trainees are asked three times and left unchanged; the three
// results written are trainee 1 and the no-number marks of trainees 3 and 7.
TEST(StatusBasicWindow, ReadsTheStatusLabelAndRetriesALabelTooLong) {
    StatusRun run(Build::Basic);
    EXPECT_EQ(run.form->cxGroupBox1->width(), run.form->DBGrid1->width());
    EXPECT_EQ(run.form->cxGroupBox1->width(), run.form->gosterge->width());
    EXPECT_EQ(run.form->Table1.findField("NOTLAR3"), nullptr);
    const std::string s78(78, 'Z');
    run.site.SetQueryAnswer(
        tc(1), {200, queryPage(labelStatusAnswer("KARTINIZ BASIMDADIR - Postalanmıştır"))});
    run.site.SetQueryAnswer(tc(2), {200, queryPage(labelStatusAnswer(s78))});
    run.site.SetQueryAnswer(tc(4),
                            {200, queryPage(labelStatusWithoutEndAnswer("KARTINIZ BASIMDADIR"))});
    run.list(0);
    QTest::mouseClick(run.form->cxButton3, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    EXPECT_EQ(run.stored(1), (std::vector<std::string>{"004", cp("KARTINIZ BASIMDADIR - Postalan"),
                                                       cp("mıştır"), "ESKI3", "ESKI4"}));
    EXPECT_EQ(run.stored(2), kUnchanged);
    EXPECT_EQ(run.stored(4), kUnchanged);
    const auto asked = run.asked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), tc(2)), 3);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), tc(4)), 3);
    EXPECT_EQ(run.form->sayac(), 5);
    EXPECT_EQ(run.messages(QStringLiteral("Aktarım Tamamlandı")), 0);
    EXPECT_EQ(run.script.texts().back().section('\n', 0, 0),
              QStringLiteral("Aktarım eksik kaldı: 3 sonuç yazıldı, 2 kursiyer sorgulanamadı."));
}

}  // namespace
