// The page code against the fake results site, through the real browser.
#include "srcweb/page.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "browser/web_browser.h"
#include "os/cp1254.h"
#include "srcweb/request_gate.h"
#include "srcweb/site.h"
#include "srcweb/testing/answer_pages.h"
#include "srcweb/testing/fake_site.h"

namespace {

using namespace std::chrono_literals;
using browser::WebBrowser;
using namespace srcweb;
using namespace srcweb::testing;

std::string cp1254(const std::string& utf8) { return os::cp1254::fromUtf8(utf8); }

bool loadAndWait(WebBrowser& b, const QString& address) {
    QSignalSpy done(&b, &WebBrowser::DocumentComplete);
    b.Navigate(address);
    return done.wait(10000);
}

// The earlier build's read of the labels: the status text from 44 characters after the
// marker's end up to 8 characters before "&nbsp;</TD></TR>" within the next 100.
std::optional<std::string> labelStatus(const std::string& page) {
    const std::string marker =
        "<SPAN id=ctl00_ContentPlaceHolder1_Label6 style=\"DISPLAY: inline-block; FONT-WEIGHT: "
        "bold; WIDTH: 674px; COLOR: blue; HEIGHT: 16px\"></SPAN><BR><BR><SPAN "
        "id=ctl00_ContentPlaceHolder1_Label10 style=\"DISPLAY: inline-block; FONT-WEIGHT: bol";
    EXPECT_EQ(marker.size(), 236u);
    auto p = page.find(marker);
    if (p == std::string::npos) return std::nullopt;
    const std::string w = page.substr(p + 280, 100);
    auto q = w.find("&nbsp;</TD></TR>");
    const long count = q == std::string::npos ? -8 : long(q) + 1 - 8;
    return count > 0 ? page.substr(p + 280, count) : std::string();
}

struct MarkerCase {
    const char* name;
    std::string page;
    std::vector<std::string> present;  // UTF-8; searched as code page 1254 bytes
    std::vector<std::string> absent;
};

std::vector<MarkerCase> markerCases() {
    const std::string notExamined = "red>Yapmış olduğunuz başvuru incelenmemiştir.";
    const std::string src[] = {
        "SRC1 ULUSLARARASI YOLCU TASIMACILIGI", "SRC2 YURTICI YOLCU TASIMACILIGI",
        "SRC3 ULUSLARARASI ESYA-KARGO TASIMACILIGI", "SRC4 YURTICI ESYA-KARGO TASIMACILIGI"};
    return {
        {"score", examResultPage({"75"}), {"-4>&nbsp;75"}, {}},
        {"no score", examResultPage({}), {}, {"-4>&nbsp;"}},
        {"not examined", queryPage(notExaminedAnswer()), {notExamined}, {src[0], "KARTINIZ"}},
        {"not examined, capital R", queryPage(notExaminedCapitalAnswer()), {}, {notExamined}},
        {"SRC1 and SRC3, printing",
         queryPage(srcLinesAnswer(Src1 | Src3, true, false)),
         {src[0], src[2], "KARTINIZ BASIMDADIR"},
         {src[1], src[3], "Postalanmıştır", notExamined}},
        {"all lines, posted",
         queryPage(srcLinesAnswer(Src1 | Src2 | Src3 | Src4, true, true)),
         {src[0], src[1], src[2], src[3], "KARTINIZ BASIMDADIR", "Postalanmıştır"},
         {}},
        {"no phrase",
         queryPage(noPhraseAnswer()),
         {"Kayıt bulunamadı."},
         {notExamined, src[0], src[1], src[2], src[3], "KARTINIZ BASIMDADIR", "Postalanmıştır"}},
    };
}

class PageTextMarkers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site = new FakeResultsSite;
        browser = new WebBrowser;
    }
    static void TearDownTestSuite() {
        delete browser;
        delete site;
    }
    // The page text of `page`, served as an exam-result answer.
    static std::string textOf(const std::string& page) {
        static int n = 0;
        const std::string tc = "p" + std::to_string(++n);
        site->SetExamAnswer(tc, {200, page});
        EXPECT_TRUE(loadAndWait(*browser, examResultAddress({site->BaseAddress()}, tc, "1")));
        return pageText(*browser).value_or("<no document>");
    }
    static inline FakeResultsSite* site = nullptr;
    static inline WebBrowser* browser = nullptr;
};

TEST_F(PageTextMarkers, AnswerPagesHoldTheirMarkers) {
    for (const auto& c : markerCases()) {
        SCOPED_TRACE(c.name);
        const std::string text = textOf(c.page);
        for (const auto& m : c.present)
            EXPECT_NE(text.find(cp1254(m)), std::string::npos) << m << "\n" << text;
        for (const auto& m : c.absent) EXPECT_EQ(text.find(cp1254(m)), std::string::npos) << m;
    }
}

TEST_F(PageTextMarkers, FirstScoreMarkerIsFollowedByItsTwoCharacters) {
    const std::string text = textOf(examResultPage({"60", "59"}));
    auto p = text.find("-4>&nbsp;");
    ASSERT_NE(p, std::string::npos);
    EXPECT_EQ(text.substr(p + 9, 2), "60");
}

TEST_F(PageTextMarkers, LabelStatusStandsWhereTheEarlierBuildReadsIt) {
    const std::string status = "KARTINIZ BASIMDADIR - Postalanmıştır";
    EXPECT_EQ(labelStatus(textOf(queryPage(labelStatusAnswer(status)))), cp1254(status));
    EXPECT_EQ(labelStatus(textOf(queryPage(labelStatusWithoutEndAnswer(status)))), "");
}

TEST_F(PageTextMarkers, PageTextIsCodePage1254) {
    const std::string text = textOf(queryPage("<p>ş€Ω</p>"));
    EXPECT_NE(text.find("<P>\xFE\x80?</P>"), std::string::npos);
    EXPECT_EQ(text.rfind("<HTML", 0), 0u) << "the root element written whole";
    EXPECT_NE(text.find("<HEAD>"), std::string::npos);
}

class SiteRoundTrip : public ::testing::Test {
protected:
    SiteSettings settings() const { return {site.BaseAddress(), 5s, 30s}; }
    FakeResultsSite site;
    WebBrowser browser;
    RequestGate gate{30s};
};

TEST_F(SiteRoundTrip, NoDocumentNoPageText) { EXPECT_FALSE(pageText(browser).has_value()); }

TEST_F(SiteRoundTrip, ExamResultAnswerIsRead) {
    site.SetExamAnswer("12345678901", {200, examResultPage({"75"})});
    ASSERT_TRUE(loadAndWait(browser, examResultAddress(settings(), "12345678901", "150309")));
    EXPECT_NE(pageText(browser)->find("-4>&nbsp;75"), std::string::npos);
    const auto log = site.Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].sorgu, "12345678901");
    EXPECT_EQ(log[0].no, "150309");
    EXPECT_EQ(log[0].queryKeys, 2);
}

TEST_F(SiteRoundTrip, TwoQueriesOnTheSameAnswerPage) {
    site.SetQueryAnswer("11111111111", {200, queryPage(notExaminedAnswer())});
    site.SetQueryAnswer("22222222222", {200, queryPage(srcLinesAnswer(Src2, false, false))});
    ASSERT_TRUE(loadAndWait(browser, queryPageAddress(settings())));
    const std::pair<std::string, std::string> asks[] = {
        {"11111111111", "red>Yapmış olduğunuz"}, {"22222222222", "SRC2 YURTICI YOLCU TASIMACILIG"}};
    for (const auto& [tc, marker] : asks) {
        QSignalSpy done(&browser, &WebBrowser::DocumentComplete);  // armed before the press
        {
            auto tick = gate.BeginTick();
            ASSERT_TRUE(tick);
            ASSERT_EQ(submitQuery(
                          browser, gate, [&tc = tc] { return tc; }, 5s),
                      SubmitResult::Sent);
        }
        EXPECT_FALSE(gate.BeginTick()) << "a request is out";
        ASSERT_TRUE(done.wait(10000) || done.count() > 0);
        auto answered = gate.Answering();
        EXPECT_NE(pageText(browser)->find(cp1254(marker)), std::string::npos) << tc;
    }
    const auto log = site.Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[1].textBox, "11111111111");
    EXPECT_EQ(log[2].textBox, "22222222222");
    EXPECT_EQ(site.MaxInFlight(), 1);
}

// A tool's tick and completion handler, driven by a real timer.
struct ToyTool {
    WebBrowser& browser;
    RequestGate& gate;
    std::function<void()> send;  // sends one request
    int ignoredTicks = 0, sent = 0, answers = 0, toSend = 0;

    void tick() {
        auto running = gate.BeginTick();
        if (!running) {
            ++ignoredTicks;
            return;
        }
        if (sent < toSend) send();
    }
    void complete() {
        auto answered = gate.Answering();
        ++answers;
    }
    void run(int requests) {
        toSend = requests;
        QObject::connect(&browser, &WebBrowser::DocumentComplete, [this] { complete(); });
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start(50);
        QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
        for (int i = 0; i < 100 && answers < requests; ++i) done.wait(100);
    }
};

TEST_F(SiteRoundTrip, TickDuringALoadSendsNothing) {
    for (const char* tc : {"1", "2"}) site.SetExamAnswer(tc, {200, examResultPage({"75"}), 400ms});
    ToyTool tool{browser, gate, {}};
    tool.send = [&] {
        gate.MarkSent();
        browser.Navigate(examResultAddress(settings(), std::to_string(++tool.sent), "1"));
    };
    tool.run(2);
    EXPECT_EQ(tool.answers, 2);
    EXPECT_GT(tool.ignoredTicks, 0);
    EXPECT_EQ(site.Requests().size(), 2u);
    EXPECT_EQ(site.MaxInFlight(), 1);
}

TEST_F(SiteRoundTrip, TickDuringAWaitForThePageDoesNothing) {
    site.SetQueryPage({200, queryPage(), 400ms});
    browser.Navigate(queryPageAddress(settings()));  // still loading when the tick comes
    // Qt runs no timer's slot twice at once: the second tick comes from another event source.
    int ignored = 0;
    QTimer::singleShot(100ms, [&] {
        if (gate.BeginTick())
            ADD_FAILURE() << "a second tick ran";
        else
            ++ignored;
    });
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    {
        auto tick = gate.BeginTick();
        ASSERT_TRUE(tick);
        EXPECT_EQ(submitQuery(
                      browser, gate, [] { return std::string("33333333333"); }, 5s),
                  SubmitResult::Sent);
    }
    EXPECT_EQ(ignored, 1);
    ASSERT_TRUE(done.count() == 2 || (done.wait(10000) && done.count() == 2));
    const auto log = site.Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].textBox, "33333333333");
}

TEST_F(SiteRoundTrip, WaitGoesOnWhileACompletedPageStartsLoadingAgain) {
    site.SetQueryPage({200, queryPage(), 200ms});
    int completions = 0;
    // A completion handler that loads again: the wait must see the second load through.
    QObject::connect(&browser, &WebBrowser::DocumentComplete, &browser, [&] {
        if (++completions == 1) browser.Navigate(queryPageAddress(settings()));
    });
    browser.Navigate(queryPageAddress(settings()));
    EXPECT_TRUE(waitForPage(browser, 5s));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(browser.ReadyState(), browser::Complete);
}

TEST_F(SiteRoundTrip, QueryAfterTheTimeLimitEndsTheLoadThatNeverCompleted) {
    RequestGate shortGate{300ms};
    site.SetQueryAnswer("1", {200, queryPage(), 0ms, true});
    site.SetQueryAnswer("2", {200, queryPage(notExaminedAnswer())});
    ASSERT_TRUE(loadAndWait(browser, queryPageAddress(settings())));
    ASSERT_EQ(submitQuery(
                  browser, shortGate, [] { return std::string("1"); }, 2s),
              SubmitResult::Sent);
    QTest::qWait(400);  // the answer never comes; the request's time limit passes
    ASSERT_FALSE(shortGate.RequestOut());
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    EXPECT_EQ(submitQuery(
                  browser, shortGate, [] { return std::string("2"); }, 2s),
              SubmitResult::Sent);
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    EXPECT_NE(pageText(browser)->find(cp1254("red>Yapmış")), std::string::npos);
    const auto log = site.Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].textBox, "2");
}

TEST_F(SiteRoundTrip, WaitThatRunsOutSendsNothing) {
    site.SetQueryPage({200, queryPage(), 0ms, true});
    browser.Navigate(queryPageAddress(settings()));
    EXPECT_FALSE(waitForPage(browser, 200ms));
    bool numberTaken = false;
    EXPECT_EQ(submitQuery(
                  browser, gate,
                  [&] {
                      numberTaken = true;
                      return std::string("1");
                  },
                  200ms),
              SubmitResult::PageNotReady);
    EXPECT_FALSE(numberTaken);
    EXPECT_FALSE(gate.RequestOut());
}

TEST_F(SiteRoundTrip, PageWithoutTheFormElementsSendsNothing) {
    const std::pair<Answer, SubmitResult> pages[] = {
        {{500, errorPage()}, SubmitResult::TextBoxMissing},
        {{200, "<html><body><input id=\"ctl00_ContentPlaceHolder1_TextBox1\"></body></html>"},
         SubmitResult::ButtonMissing},
    };
    for (const auto& [page, expected] : pages) {
        site.SetQueryPage(page);
        ASSERT_TRUE(loadAndWait(browser, queryPageAddress(settings())));
        EXPECT_EQ(submitQuery(
                      browser, gate, [] { return std::string("1"); }, 1s),
                  expected);
        EXPECT_FALSE(gate.RequestOut());
    }
    for (const auto& r : site.Requests()) EXPECT_EQ(r.method, "GET");
}

}  // namespace
