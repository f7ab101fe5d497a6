// The request run without a browser: a list of trainees, a clock the test moves, and page
// answers handed in as text.
#include "srcweb/request_run.h"

#include <gtest/gtest.h>

#include "os/cp1254.h"

namespace {

using namespace std::chrono_literals;
using srcweb::Failure;
using srcweb::Reply;
using srcweb::RequestKind;
using srcweb::RequestRun;
using srcweb::RunReport;
using srcweb::Trainee;
using Completion = RequestRun::Completion;

std::string cp(const char* utf8) { return os::cp1254::fromUtf8(utf8); }

class RunTest : public ::testing::Test {
protected:
    // Answer pages: "W" is written, "G" answers for a record that is gone, anything else holds
    // no answer.
    explicit RunTest(bool marksNoNumber = false) : marksNoNumber_(marksNoNumber) {}

    void list(std::vector<std::string> tcNumbers) {
        for (std::size_t i = 0; i < tcNumbers.size(); ++i)
            trainees.push_back({std::int64_t(i + 1), tcNumbers[i], "AD" + std::to_string(i + 1)});
    }
    // A timer tick; true when it got past the discipline.
    bool tick() {
        auto t = run.beginTick();
        if (!t) return false;
        run.sendNext();
        return true;
    }
    // The browser reports the load of the request out, and its page text.
    void answer(const std::string& page) {
        ASSERT_EQ(run.completed(false), Completion::ReadPage);
        run.pageRead(page);
    }
    // Ticks and answers every request with `page` until the run ends.
    void runWith(const std::string& page) {
        for (int i = 0; i < 100 && !report; ++i) {
            if (!tick()) FAIL() << "tick refused";
            if (!report) answer(page);
        }
    }
    std::vector<std::string> askedNumbers() const {
        std::vector<std::string> out;
        for (const Trainee& t : asked) out.push_back(t.tcNumber);
        return out;
    }

    std::vector<Trainee> trainees;
    std::size_t at = 0;
    std::vector<Trainee> asked;
    std::vector<std::pair<std::int64_t, std::string>> written;
    std::vector<Failure> failures;
    int stops = 0;
    std::optional<RunReport> report;
    RequestRun::Clock::time_point now{};
    bool marksNoNumber_;

    RequestRun run{30s,
                   [this] {
                       RequestRun::Hooks h;
                       h.current = [this]() -> std::optional<Trainee> {
                           if (at >= trainees.size()) return std::nullopt;
                           return trainees[at];
                       };
                       h.moveOnFrom = [this](std::int64_t key) {
                           if (at < trainees.size() && trainees[at].key == key) ++at;
                       };
                       h.noNumber = [this](const Trainee& t) {
                           if (marksNoNumber_) written.push_back({t.key, "000"});
                           return marksNoNumber_;
                       };
                       h.send = [this](const Trainee& t, RequestKind kind) {
                           asked.push_back(t);
                           run.sending(t, kind);
                           run.gate().MarkSent();
                       };
                       h.stopLoad = [this] { ++stops; };
                       h.read = [this](const RequestRun::Request& r, const std::string& page) {
                           if (page == "G") return Reply::RecordMissing;
                           if (page != "W") return Reply::NotUnderstood;
                           written.push_back({r.trainee.key, page});
                           return Reply::Written;
                       };
                       h.failed = [this](const RequestRun::Request&, Failure f) {
                           failures.push_back(f);
                       };
                       h.ended = [this](const RunReport& r) { report = r; };
                       return h;
                   }(),
                   {},
                   [this] { return now; }};
};

TEST_F(RunTest, OneRequestAtATimeEachAnswerWrittenForItsTraineeThenTheRunEnds) {
    list({"1", "2", "3"});
    run.start();
    ASSERT_TRUE(tick());
    EXPECT_EQ(askedNumbers(), std::vector<std::string>{"1"});
    // Ticks while the request is out, and while its page is being read, do nothing.
    EXPECT_FALSE(tick());
    now += 29s;  // a slow answer, within the limit
    EXPECT_FALSE(tick());
    ASSERT_EQ(run.completed(false), Completion::ReadPage);
    now += 10s;  // the limit passes while the page is read: still the same request
    EXPECT_FALSE(tick());
    EXPECT_TRUE(run.busy());
    run.pageRead("W");
    EXPECT_FALSE(run.busy());
    EXPECT_EQ(at, 1u);
    runWith("W");
    EXPECT_EQ(askedNumbers(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(written.size(), 3u);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->complete());
    EXPECT_EQ(report->written, 3);
    EXPECT_EQ(run.count(), 3);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(stops, 0);
}

TEST_F(RunTest, OutagePassesEachTraineeAfterThreeFailedLoadsAndTheEndNamesThem) {
    list({"1", "2"});
    run.start();
    for (int i = 0; i < 20 && !report; ++i) {
        ASSERT_TRUE(tick());
        if (!report) {
            EXPECT_EQ(run.completed(true), Completion::LoadFailed);
        }
    }
    EXPECT_EQ(askedNumbers(), (std::vector<std::string>{"1", "1", "1", "2", "2", "2"}));
    EXPECT_TRUE(written.empty());
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->complete());
    EXPECT_EQ(report->written, 0);
    ASSERT_EQ(report->unanswered.size(), 2u);
    EXPECT_EQ(report->unanswered[1].name, "AD2");
    EXPECT_EQ(run.count(), 2);
    EXPECT_EQ(srcweb::reportSummary(*report),
              cp("Aktarım eksik kaldı: 0 sonuç yazıldı, 2 kursiyer sorgulanamadı."));
    EXPECT_EQ(srcweb::reportBoxText(*report),
              cp("Aktarım eksik kaldı: 0 sonuç yazıldı, 2 kursiyer sorgulanamadı.\n"
                 "AD1 (1): cevap alınamadı\nAD2 (2): cevap alınamadı"));
}

TEST_F(RunTest, ThreeTriesInARowForOneTraineeAnAnswerBetweenStartsAgain) {
    list({"1", "2"});
    run.start();
    // Two pages without an answer, then one: the first is written.
    for (const char* page : {"?", "?", "W"}) {
        ASSERT_TRUE(tick());
        answer(page);
    }
    EXPECT_EQ(at, 1u);
    // The second never answers: passed over at its third page, and the run ends.
    runWith("?");
    EXPECT_EQ(askedNumbers(), (std::vector<std::string>{"1", "1", "1", "2", "2", "2"}));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->written, 1);
    ASSERT_EQ(report->unanswered.size(), 1u);
    EXPECT_EQ(report->unanswered[0].tcNumber, "2");
    EXPECT_EQ(std::count(failures.begin(), failures.end(), Failure::NotUnderstood), 5);
}

TEST_F(RunTest, TimeLimitEndsTheRequestAndALateAnswerChangesNothing) {
    list({"1"});
    run.start();
    ASSERT_TRUE(tick());
    for (int i = 0; i < 3; ++i) {
        now += 31s;
        ASSERT_TRUE(tick());  // the limit ends the request; the same trainee goes again
    }
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(std::count(failures.begin(), failures.end(), Failure::TimedOut), 3);
    EXPECT_EQ(askedNumbers(), (std::vector<std::string>{"1", "1", "1"}));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->unanswered.size(), 1u);
    // The late answer comes after all: it answers no request.
    EXPECT_EQ(run.completed(false), Completion::Ignored);
    EXPECT_TRUE(written.empty());
}

TEST_F(RunTest, TraineesWithoutANumberAreNotAskedAndTheEndSaysSo) {
    list({"", "1", "  ", "2", ""});
    run.start();
    ASSERT_TRUE(tick());  // the first is left out, and the same tick asks the second
    EXPECT_EQ(askedNumbers(), std::vector<std::string>{"1"});
    answer("W");
    runWith("W");
    EXPECT_EQ(askedNumbers(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(written.size(), 2u);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->written, 2);
    EXPECT_EQ(report->noNumber.size(), 3u);
    EXPECT_EQ(run.count(), 5);
    EXPECT_EQ(srcweb::reportLines(*report)[0], cp("AD1: TC kimlik numarası yok"));
    // One asked alone without a number is not asked either.
    run.start();
    EXPECT_FALSE(run.sendOne(trainees[0]));
    EXPECT_EQ(askedNumbers().size(), 2u);
    EXPECT_EQ(run.report().noNumber.size(), 1u);
}

class MarkingRunTest : public RunTest {
protected:
    MarkingRunTest() : RunTest(true) {}
};

TEST_F(MarkingRunTest, AToolThatMarksTraineesWithoutANumberEndsComplete) {
    list({"", "1", ""});
    run.start();
    runWith("W");
    EXPECT_EQ(written, (std::vector<std::pair<std::int64_t, std::string>>{
                           {1, "000"}, {2, "W"}, {3, "000"}}));
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->complete());
    EXPECT_EQ(report->written, 3);
}

TEST_F(RunTest, NothingSentCountsAsAFailureUnlessTheNumberWasEmpty) {
    list({"1"});
    run.start();
    {
        auto t = run.beginTick();
        ASSERT_TRUE(t);
        run.notSent(trainees[0], RequestKind::Bulk, std::nullopt);  // no number after the wait
    }
    EXPECT_TRUE(failures.empty());
    for (int i = 0; i < 3; ++i) {
        auto t = run.beginTick();
        ASSERT_TRUE(t);
        run.notSent(trainees[0], RequestKind::Bulk, Failure::NotSent);
    }
    EXPECT_EQ(at, 1u);  // passed over at the third
    EXPECT_EQ(run.report().unanswered.size(), 1u);
}

TEST_F(RunTest, ARecordGoneIsAnsweredButNotWrittenAndASingleRequestIsNotRetried) {
    list({"1", "2"});
    run.start();
    ASSERT_TRUE(tick());
    answer("G");
    EXPECT_EQ(at, 1u);
    ASSERT_TRUE(run.sendOne(trainees[1]));
    EXPECT_EQ(run.completed(true), Completion::LoadFailed);
    EXPECT_EQ(at, 1u);  // not moved, not passed over
    runWith("W");
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->complete());
    EXPECT_EQ(report->written, 1);
}

TEST(RunReportText, BoxListsAtMostTheLinesAskedAndSaysHowManyMore) {
    RunReport r;
    r.written = 4;
    for (int i = 1; i <= 3; ++i) r.noNumber.push_back({i, "", "AD" + std::to_string(i)});
    EXPECT_EQ(srcweb::reportBoxText(r, 2),
              cp("Aktarım eksik kaldı: 4 sonuç yazıldı, 3 kursiyer sorgulanamadı.\n"
                 "AD1: TC kimlik numarası yok\nAD2: TC kimlik numarası yok\n"
                 "... ve 1 kursiyer daha"));
}

}  // namespace
