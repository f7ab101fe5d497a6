// The real window offscreen against the fake results site: the list, the run of kind "Tümü"
// one request per tick, "Seçili Kursiyeri", and what failed loads and odd answers leave.
#include <gtest/gtest.h>

#include <QTest>

#include "coursedb/bind.h"
#include "coursedb/fixture.h"
#include "db/session.h"
#include "db/table.h"
#include "os/cp1254.h"
#include "srcweb/testing/answer_pages.h"
#include "srcweb/testing/fake_site.h"
#include "testsupport/clicks.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unit1.h"

namespace {

using namespace std::chrono_literals;
using coursedb::TableId;
using srcweb::testing::Answer;
using srcweb::testing::examResultPage;
using srcweb::testing::FakeResultsSite;

// The TC number is "1000000000" followed by the trainee number, so trainee 1 gets the
// eleven-character "10000000001".
std::string tc(int trainee) { return "1000000000" + std::to_string(trainee); }

// Wraps a calendar day as a date value for a fixture row.
paradox::Value day(int y, int m, int d) {
    return paradox::Value(paradox::Date{paradox::dateFromYmd(y, m, d)});
}

// Trainees 1 to 5 sat "SRC1" on 05.01.2010, trainee 6 sat "E" that day, trainee 1 sat "SRC1"
// again later. Exam record keys equal the trainee's key for 1 to 6. Scores start at 33.
coursedb::CoursePlan plan() {
    coursedb::CoursePlan p;
    auto add = [&p](TableId t, coursedb::Row row) {
        p.rows.push_back({"MERKEZ", "2008", t, std::move(row)});
    };
    for (int i = 1; i <= 6; ++i)
        add(TableId::Kursiyer, {{"AD", "AD" + std::to_string(i)},
                                {"SOY", "SOY" + std::to_string(i)},
                                {"TCKIMLIK", tc(i)}});
    for (int i = 1; i <= 6; ++i)
        add(TableId::Mebsinav, {{"ULASKURSIYER", i},
                                {"SINAVKODU", i == 6 ? "E" : "SRC1"},
                                {"SINAVTIPI", "1"},
                                {"TARIH", day(2010, 1, 5)},
                                {"PUAN", 33},
                                {"DURUM", 2},
                                {"HAK", 1}});
    // A seventh exam record on another date that must never be listed; it sets no DURUM, so
    // stored(7) expects (33, 0).
    add(TableId::Mebsinav,
        {{"ULASKURSIYER", 1}, {"SINAVKODU", "SRC1"}, {"TARIH", day(2010, 2, 9)}, {"PUAN", 33}});
    // KodAlt rows: the window lists only the group 28 rows as exam types, so the group 13 row must
    // not show up.
    auto code = [&p](int group, const char* kodu, const char* text) {
        p.rows.push_back(
            {"",
             "",
             TableId::KodAlt,
             {{"ULASKODTOP", group}, {"KODU", kodu}, {"ACIKLAMA", os::cp1254::fromUtf8(text)}}});
    };
    code(28, "SRC1", "SRC Yolcu Taşımacılığı");
    code(13, "D", "Devam Ediyor");
    code(28, "E-1", "Teorik");
    return p;
}

struct ScoreRun {
    // Points the session at the fake site, or at `base` (for example the address of a closed
    // site), and sets the request time limit in seconds. The config must be in place before TForm1
    // is built, because the window's constructor reads the site settings from the session.
    explicit ScoreRun(const std::string& base = {}, const char* requestLimitSeconds = "5") {
        db::Config config = fx.config();
        config.setResultsSiteBaseAddress(base.empty() ? site.BaseAddress() : base);
        config.set("ResultsSite", "RequestTimeoutSeconds", requestLimitSeconds);
        db::Session::instance().setConfig(config);
        os::setCurrentLocale(config.locale());
        ui::Application::setTitle(QStringLiteral("Zerna"));
        form = std::make_unique<TForm1>();
        form->Timer1->setInterval(60);  // the design's 3 seconds, shortened for the test
        form->show();
    }

    // Types the date, picks the exam type by keys, presses "Tamam".
    void list(const QString& date, int typeIndex) {
        // Clicking and then selecting all makes the typed date replace whatever the picker held.
        QTest::mouseClick(form->cxtarih->lineEdit(), Qt::LeftButton);
        form->cxtarih->lineEdit()->selectAll();
        QTest::keyClicks(form->cxtarih->lineEdit(), date);
        QTest::keyClick(form->cxtarih->lineEdit(), Qt::Key_Return);
        form->snvtip->setFocus();
        // Home followed by typeIndex presses of Down lands on the item at that index, since the
        // list starts with nothing chosen.
        QTest::keyClick(form->snvtip, Qt::Key_Home);
        for (int i = 0; i < typeIndex; ++i) QTest::keyClick(form->snvtip, Qt::Key_Down);
        QTest::mouseClick(form->cxButton1, Qt::LeftButton);
    }
    void clickRow(int row) { testsupport::clickRow(form->DBGrid1, row); }
    bool runEnded(int timeoutMs = 20000) {
        // The run is over once the timer stops, which the window does in ended(). On a timeout the
        // failure message shows the counter, the requests sent and the log, to tell where the run
        // got stuck.
        const bool ended = QTest::qWaitFor([this] { return !form->Timer1->isActive(); }, timeoutMs);
        if (!ended) {
            std::string a;
            for (const auto& s : asked()) a += s + " ";
            ADD_FAILURE() << "run still going; sayac " << form->sayac() << "; asked " << a
                          << "; log " << form->Memo1->toPlainText().toStdString();
        }
        return ended;
    }
    // PUAN and DURUM of an exam record as stored.
    std::pair<int, int> stored(int key) {
        db::Table t;
        t.setDatabaseName("ZRNKURS001");
        t.setTableName("MEBSINAV.DB");
        coursedb::declareFields(t, coursedb::fullLayout(TableId::Mebsinav));
        t.open();
        // (-1, -1) means no exam record with that key exists any more.
        if (!t.locate("ULAS", std::int64_t{key})) return {-1, -1};
        return {int(t.fieldByName("PUAN").asInteger()), int(t.fieldByName("DURUM").asInteger())};
    }
    int examRows() {
        db::Table t;
        t.setDatabaseName("ZRNKURS001");
        t.setTableName("MEBSINAV.DB");
        coursedb::declareFields(t, coursedb::fullLayout(TableId::Mebsinav));
        t.open();
        // No filter is set, so every exam row is counted.
        return t.recordCount();
    }
    std::vector<std::string> asked() {
        std::vector<std::string> out;
        // Only requests for the result page count; sorgu holds the TC number that was asked.
        for (const auto& r : site.Requests())
            if (r.path == "/y/SinavSonuc/sonuc.aspx") out.push_back(r.sorgu);
        return out;
    }
    QStringList logLines() { return form->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts); }
    int endMessages() {
        int n = 0;
        // Counts only the success box; an incomplete run shows a different text.
        for (const QString& t : script.texts()) n += t == QStringLiteral("Aktarım Tamamlandı");
        return n;
    }

    // Members are built in this order, so the fixture's database and the fake site exist before
    // the constructor body creates the window, and the window, declared last, is destroyed first.
    coursedb::CourseFixture fx{plan()};
    FakeResultsSite site;
    ui::MessageScript script;
    std::unique_ptr<TForm1> form;
};

void answerScores(FakeResultsSite& site, std::chrono::milliseconds delay = 150ms) {
    // The scores lie around the pass mark: 75, 60 and 100 pass, 59 and 5 fail, and 100 tests the
    // three-digit case.
    const char* scores[] = {"75", "60", "59", "100", "5"};
    for (int i = 1; i <= 5; ++i)
        site.SetExamAnswer(tc(i), {200, examResultPage({scores[i - 1]}), delay});
}

TEST(ScoreWindow, StartsWithTheExamTypesAndNothingListed) {
    ScoreRun run;
    TForm1& f = *run.form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Zerna - Src Not Aktarma"));
    ASSERT_EQ(f.snvtip->count(), 2);
    EXPECT_EQ(f.snvtip->itemText(0), QStringLiteral("SRC1-SRC Yolcu Taşımacılığı"));
    EXPECT_EQ(f.snvtip->itemText(1), QStringLiteral("E-1-Teorik"));
    EXPECT_EQ(f.snvtip->currentIndex(), -1);
    EXPECT_TRUE(f.cxtarih->isEmpty());
    EXPECT_FALSE(f.cxButton2->isEnabled());
    EXPECT_TRUE(f.aktturuTumu->isChecked());
    EXPECT_FALSE(f.Query1.active());
    EXPECT_FALSE(f.websayfa->HasDocument());
    EXPECT_TRUE(run.site.Requests().empty());
}

TEST(ScoreWindow, AllKindAsksEachTraineeOncePerTickAndStoresTheScores) {
    ScoreRun run;
    answerScores(run.site);
    run.list("05.01.2010", 0);
    TForm1& f = *run.form;
    ASSERT_EQ(f.Query1.recordCount(), 5);
    EXPECT_TRUE(f.cxButton2->isEnabled());
    EXPECT_EQ(f.tarihno, "050110");
    QTest::mouseClick(f.cxButton2, Qt::LeftButton);
    EXPECT_EQ(f.Label4->text(), QStringLiteral("Aktarım Yapılıyor, Lütfen Bekleyiniz..."));
    ASSERT_TRUE(run.runEnded());

    // Ticks came every 60 ms while each answer took 150 ms: still one request per trainee.
    EXPECT_EQ(run.asked(), (std::vector<std::string>{tc(1), tc(2), tc(3), tc(4), tc(5)}));
    // A maximum of one request in flight shows that no tick sent a second request while an answer
    // was still on its way.
    EXPECT_EQ(run.site.MaxInFlight(), 1);
    for (const auto& r : run.site.Requests()) {
        EXPECT_EQ(r.no, "050110");
        // Every request carries the date number and exactly two query keys.
        EXPECT_EQ(r.queryKeys, 2);
    }
    EXPECT_EQ(run.stored(1), std::make_pair(75, 1));
    EXPECT_EQ(run.stored(2), std::make_pair(60, 1));
    EXPECT_EQ(run.stored(3), std::make_pair(59, 2));
    EXPECT_EQ(run.stored(4), std::make_pair(100, 1));
    EXPECT_EQ(run.stored(5), std::make_pair(5, 2));
    EXPECT_EQ(run.stored(7), std::make_pair(33, 0)) << "another date is not listed";
    EXPECT_EQ(
        run.logLines(),
        QStringList({QString::fromStdString(tc(1) + "-75"), QString::fromStdString(tc(2) + "-60"),
                     QString::fromStdString(tc(3) + "-59"), QString::fromStdString(tc(4) + "-100"),
                     QString::fromStdString(tc(5) + "-5")}));
    EXPECT_EQ(run.endMessages(), 1);
    EXPECT_EQ(f.Label4->text(), QStringLiteral("Notlar Aktarıldı"));
    // sayac counts the trainees dealt with: all five listed ones.
    EXPECT_EQ(f.sayac(), 5);
    EXPECT_EQ(f.gosterge->maximum(), 5);
    EXPECT_EQ(f.gosterge->position(), 5);
}

TEST(ScoreWindow, TraineeWithoutANumberIsNotAskedNorWrittenAndTheEndSaysSo) {
    ScoreRun run;
    answerScores(run.site, 0ms);
    {
        db::Table t;
        t.setDatabaseName("ZRNKURS001");
        t.setTableName("KURSIYER.DB");
        coursedb::declareFields(t, coursedb::declare(TableId::Kursiyer, {{"ULAS"}, {"TCKIMLIK"}}));
        t.open();
        ASSERT_TRUE(t.locate("ULAS", std::int64_t{3}));
        t.edit();
        // A TC number of blanks only, which the window treats as no number at all.
        t.fieldByName("TCKIMLIK").setAsString("   ");
        t.post();
    }
    run.list("05.01.2010", 0);
    TForm1& f = *run.form;
    QTest::mouseClick(f.cxButton2, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    // Trainee 3 is skipped without a request but still counted, so sayac reaches 5.
    EXPECT_EQ(run.asked(), (std::vector<std::string>{tc(1), tc(2), tc(4), tc(5)}));
    EXPECT_EQ(run.stored(3), std::make_pair(33, 2));
    EXPECT_EQ(run.stored(4), std::make_pair(100, 1));
    EXPECT_EQ(f.sayac(), 5);
    ASSERT_EQ(run.script.texts().size(), 1u);
    EXPECT_EQ(run.script.texts()[0].toStdString(),
              "Aktarım eksik kaldı: 4 sonuç yazıldı, 1 kursiyer sorgulanamadı.\n"
              "AD3 SOY3: TC kimlik numarası yok");

    // Asked alone: nothing is sent, and the end says why.
    run.script.clear();
    // Row 2 is the third trainee, the one with the blank number.
    run.clickRow(2);
    QTest::mouseClick(f.aktturuSecili, Qt::LeftButton);
    QTest::mouseClick(f.cxButton2, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    // Waits past the end of the run so that any late request would show up.
    QTest::qWait(200);
    EXPECT_EQ(run.asked().size(), 4u);
    EXPECT_EQ(run.stored(3), std::make_pair(33, 2));
    ASSERT_EQ(run.script.texts().size(), 1u);
    EXPECT_TRUE(run.script.texts()[0].endsWith(QStringLiteral("AD3 SOY3: TC kimlik numarası yok")));
}

TEST(ScoreWindow, TamamWithTheDateLeftEmptyOpensTheEmptyListAndEnablesAktar) {
    ScoreRun run;
    TForm1& f = *run.form;
    ASSERT_TRUE(f.cxtarih->isEmpty());
    f.snvtip->setFocus();
    QTest::keyClick(f.snvtip, Qt::Key_Home);
    QTest::mouseClick(f.cxButton1, Qt::LeftButton);
    EXPECT_TRUE(run.script.texts().empty());
    // An empty date still opens the query; it simply matches no exam record.
    EXPECT_TRUE(f.Query1.active());
    EXPECT_EQ(f.Query1.recordCount(), 0);
    EXPECT_TRUE(f.cxButton2->isEnabled());
    QTest::mouseClick(f.cxButton2, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    EXPECT_EQ(run.endMessages(), 1);
    EXPECT_TRUE(run.site.Requests().empty());
}

TEST(ScoreWindow, ExamTypeCodeIsTheTextBeforeTheFirstHyphen) {
    ScoreRun run;
    run.list("05.01.2010", 1);  // "E-1-Teorik": the code sent is "E"
    ASSERT_EQ(run.form->Query1.recordCount(), 1);
    // ULAS_1 is the key of the exam record, and only trainee 6 sat the type with code "E".
    EXPECT_EQ(run.form->Query1.fieldByName("ULAS_1").asInteger(), 6);
}

TEST(ScoreWindow, EmptyListEndsAtTheFirstTickWithoutARequest) {
    ScoreRun run;
    // No exam was held on 06.01.2010, so the list is empty.
    run.list("06.01.2010", 0);
    ASSERT_EQ(run.form->Query1.recordCount(), 0);
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    EXPECT_EQ(run.endMessages(), 1);
    EXPECT_TRUE(run.site.Requests().empty());
}

TEST(ScoreWindow, SelectedKindOnTheThirdAsksOnceEndsAtOnceAndMovesToTheFourth) {
    ScoreRun run;
    // Answers take 400 ms against 60 ms ticks, so the selected-kind run ends before its answer
    // comes back.
    answerScores(run.site, 400ms);
    run.list("05.01.2010", 0);
    run.clickRow(2);
    TForm1& f = *run.form;
    ASSERT_EQ(f.Query1.fieldByName("ULAS_1").asInteger(), 3);
    QTest::mouseClick(f.aktturuSecili, Qt::LeftButton);
    ASSERT_TRUE(f.aktturuSecili->isChecked());
    QTest::mouseClick(f.cxButton2, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    // The run ended before its answer came.
    EXPECT_EQ(run.endMessages(), 1);
    EXPECT_EQ(run.stored(3), std::make_pair(33, 2));
    // The answer still lands on trainee 3 after the run has ended, and the list then moves on to
    // the fourth row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.stored(3).first == 59; }, 10000));
    EXPECT_EQ(f.Query1.fieldByName("ULAS_1").asInteger(), 4);
    // Waits to show that no further request follows.
    QTest::qWait(300);
    EXPECT_EQ(run.asked(), std::vector<std::string>{tc(3)});
    EXPECT_EQ(run.stored(2), std::make_pair(33, 2));
    EXPECT_EQ(run.stored(4), std::make_pair(33, 2));
}

TEST(ScoreWindow, AktarAgainStartsOverFromTheFirstTrainee) {
    ScoreRun run;
    answerScores(run.site);
    run.list("05.01.2010", 0);
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    // Presses "Aktar" again while the run is at its third trainee.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.form->sayac() == 2; }, 10000));
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    const auto asked = run.asked();
    // The request out when "Aktar" came is answered; then the first trainee comes again.
    ASSERT_GE(asked.size(), 7u);
    const std::vector<std::string> tail(asked.end() - 5, asked.end());
    EXPECT_EQ(tail, (std::vector<std::string>{tc(1), tc(2), tc(3), tc(4), tc(5)}));
    EXPECT_EQ(run.form->sayac(), 5);
    EXPECT_EQ(run.endMessages(), 1);
    EXPECT_EQ(run.site.MaxInFlight(), 1);
}

TEST(ScoreWindow, ShorterNewListDuringARunEndsItAtTheNextTick) {
    ScoreRun run;
    answerScores(run.site);
    run.list("05.01.2010", 0);
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.form->sayac() == 3; }, 10000));
    // Listing type "E" leaves one row, fewer than the count already reached, so current() returns
    // nothing and the run ends.
    run.list("05.01.2010", 1);  // one trainee now
    ASSERT_TRUE(run.runEnded());
    // At most the three requests already sent plus one that was in flight.
    EXPECT_LE(run.asked().size(), 4u);
    // Trainee 6 is never asked, because the count is already past the end of the new list.
    EXPECT_EQ(run.stored(6), std::make_pair(33, 2));
    EXPECT_EQ(run.endMessages(), 1);
}

TEST(ScoreWindow, AnswerGoesToTheTraineeItWasAskedForWhenTheListMovesMeanwhile) {
    ScoreRun run;
    answerScores(run.site, 600ms);
    run.list("05.01.2010", 0);
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.asked().size() == 1; }, 5000));
    run.clickRow(3);  // by hand, to the fourth, while the first one's answer is on its way
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.stored(1).first == 75; }, 5000));
    // The answer for trainee 1 went to record 1, not to the row the list shows now.
    EXPECT_EQ(run.stored(4), std::make_pair(33, 2));
    ASSERT_TRUE(run.runEnded());
    // The row chosen by hand is asked next; the run ends at the list's end.
    EXPECT_EQ(run.asked(), (std::vector<std::string>{tc(1), tc(4), tc(5)}));
    EXPECT_EQ(run.stored(4), std::make_pair(100, 1));
}

TEST(ScoreWindow, ErrorPageAndOddScoreWriteNothingAndThePassedTraineeIsAskedThreeTimes) {
    ScoreRun run;
    answerScores(run.site, 0ms);
    // Trainee 2 gets an HTTP 500 error page, and trainee 4 gets a page whose score is not a
    // number.
    run.site.SetExamAnswer(tc(2), {500, srcweb::testing::errorPage()});
    run.site.SetExamAnswer(tc(4), {200, examResultPage({"ab"})});
    run.list("05.01.2010", 0);
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    // Each of the two is tried three times and then passed over; every other trainee is asked
    // once.
    EXPECT_EQ(run.asked(), (std::vector<std::string>{tc(1), tc(2), tc(2), tc(2), tc(3), tc(4),
                                                     tc(4), tc(4), tc(5)}));
    EXPECT_EQ(run.stored(2), std::make_pair(33, 2));
    EXPECT_EQ(run.stored(4), std::make_pair(33, 2));
    EXPECT_EQ(run.stored(5), std::make_pair(5, 2));
    EXPECT_EQ(run.form->sayac(), 5);
    // The end says that two were not answered, and who.
    EXPECT_EQ(run.endMessages(), 0) << "no box for the odd score, no success at the end";
    ASSERT_EQ(run.script.texts().size(), 1u);
    EXPECT_EQ(run.script.texts()[0].toStdString(),
              "Aktarım eksik kaldı: 3 sonuç yazıldı, 2 kursiyer sorgulanamadı.\n"
              "AD2 SOY2 (10000000002): cevap alınamadı\n"
              "AD4 SOY4 (10000000004): cevap alınamadı");
    EXPECT_EQ(run.form->Label4->text(),
              QStringLiteral("Aktarım eksik kaldı: 3 sonuç yazıldı, 2 kursiyer sorgulanamadı."));
    const QStringList log = run.logLines();
    EXPECT_TRUE(
        log.contains(QString::fromStdString(tc(2)) + QStringLiteral("- Sayfa yüklenemedi")));
    EXPECT_TRUE(
        log.contains(QString::fromStdString(tc(4)) + QStringLiteral("-ab (puan okunamadı)")));
    // One "passed over" line for each of the two trainees.
    EXPECT_EQ(log.filter(QStringLiteral("Üç denemede")).size(), 2);
}

TEST(ScoreWindow, OutageLeavesStoredScoresAndTheRunEnds) {
    std::string gone;
    {
        FakeResultsSite closed;
        gone = closed.BaseAddress();
    }
    ScoreRun run(gone);
    run.list("05.01.2010", 0);
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    // A longer wait, because fifteen failed loads have to run out.
    ASSERT_TRUE(run.runEnded(60000));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(run.stored(i), std::make_pair(33, 2)) << i;
    // Five trainees, each tried three times.
    EXPECT_EQ(run.logLines().filter(QStringLiteral("Sayfa yüklenemedi")).size(), 15);
    // Nothing was fetched: the end says so instead of "Aktarım Tamamlandı".
    EXPECT_EQ(run.endMessages(), 0);
    ASSERT_EQ(run.script.texts().size(), 1u);
    EXPECT_TRUE(run.script.texts()[0].startsWith(QStringLiteral(
        "Aktarım eksik kaldı: 0 sonuç yazıldı, 5 kursiyer sorgulanamadı.\nAD1 SOY1")));
    EXPECT_NE(run.form->Label4->text(), QStringLiteral("Notlar Aktarıldı"));
    EXPECT_TRUE(run.form->Label4->toolTip().contains(QStringLiteral("AD5 SOY5")));
}

TEST(ScoreWindow, UnansweredRequestEndsAtItsTimeLimitAndALateAnswerChangesNothing) {
    // A four-second limit for each request.
    ScoreRun run({}, "4");
    answerScores(run.site, 0ms);
    // The fourth field makes the answer to trainee 1 wait until ReleaseHanging is called.
    run.site.SetExamAnswer(tc(1), {200, examResultPage({"90"}), 0ms, true});
    run.list("05.01.2010", 0);
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded(40000));
    // Each request for the first trainee ended at its limit; the third passed it over.
    EXPECT_EQ(run.logLines().filter(QStringLiteral("Zaman aşımı")).size(), 3)
        << run.form->Memo1->toPlainText().toStdString();
    // Three tries for trainee 1 plus one request for each of the other four.
    EXPECT_EQ(run.asked().size(), 7u);
    run.site.ReleaseHanging();
    QTest::qWait(500);
    // Releasing the held answers afterwards must not write 90 into record 1.
    EXPECT_EQ(run.stored(1), std::make_pair(33, 2));
    EXPECT_EQ(run.stored(2), std::make_pair(60, 1));
    EXPECT_EQ(run.form->sayac(), 5);
}

TEST(ScoreWindow, ExamRecordRemovedAfterListingIsCountedAndNothingInserted) {
    ScoreRun run;
    answerScores(run.site, 0ms);
    run.list("05.01.2010", 0);
    {
        db::Table t;
        t.setDatabaseName("ZRNKURS001");
        t.setTableName("MEBSINAV.DB");
        coursedb::declareFields(t, coursedb::fullLayout(TableId::Mebsinav));
        t.open();
        ASSERT_TRUE(t.locate("ULAS", std::int64_t{2}));
        // Record 2 is removed after listing, while the list still shows its row.
        t.remove();
    }
    const int before = run.examRows();
    QTest::mouseClick(run.form->cxButton2, Qt::LeftButton);
    ASSERT_TRUE(run.runEnded());
    // The row count is unchanged: the missing record is not inserted.
    EXPECT_EQ(run.examRows(), before);
    EXPECT_EQ(run.stored(2), std::make_pair(-1, -1));
    EXPECT_EQ(run.stored(3), std::make_pair(59, 2));
    // The trainee whose record was removed is still counted.
    EXPECT_EQ(run.form->sayac(), 5);
}

}  // namespace
