/*
 * Runs WebBrowser against a LocalServer to check when a navigation completes and how often, which
 * ready state it leaves, whether the load counts as failed, and how form filling and clicks
 * behave. Each test gets a fresh server and browser from the fixture. A QSignalSpy on
 * DocumentComplete is armed before the action that should fire it; the test waits for it, then
 * pauses a little longer to prove the signal came exactly once. server.log() shows which requests
 * actually reached the site, which is how refused or unsent requests are checked.
 */
#include "browser/web_browser.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "local_server.h"

namespace {

using browser::WebBrowser;

// A form that posts to /answer, with a text box "box" and a submit button "go"; two tests share
// it.
const char* const kForm =
    "<html><head><title>q</title></head><body>"
    "<form method=\"post\" action=\"/answer\">"
    "<input type=\"text\" name=\"box\" id=\"box\">"
    "<input type=\"submit\" name=\"go\" value=\"Sorgula\" id=\"go\">"
    "</form></body></html>";

// The server is declared before the browser, so it is built first and destroyed last, after the
// browser is gone.
class WebBrowserTest : public ::testing::Test {
protected:
    // Loads `path` and waits for its one completion.
    void load(const std::string& path) {
        // An ASSERT inside this void helper ends only the helper, not the calling test; the test
        // goes on after a failed load, and the message names the path.
        QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
        browser.Navigate(QString::fromStdString(server.url(path)));
        ASSERT_TRUE(done.wait(10000)) << path;
    }
    // Counts the completions that arrive within `ms`.
    int completionsWithin(QSignalSpy& spy, int ms) {
        // qWait keeps the event loop running, so signals that arrive late are recorded; the count
        // also includes what the spy caught before, e.g. one from done.wait plus any second
        // completion.
        QTest::qWait(ms);
        return spy.count();
    }

    LocalServer server;
    WebBrowser browser;
};

TEST_F(WebBrowserTest, EmptyBrowserHasNoDocument) {
    // With no navigation yet, every element operation returns false rather than throwing.
    EXPECT_EQ(browser.ReadyState(), browser::Uninitialized);
    EXPECT_FALSE(browser.HasDocument());
    EXPECT_FALSE(browser.DocumentHtml().has_value());
    EXPECT_FALSE(browser.HasElement("x"));
    EXPECT_FALSE(browser.SetElementValue("x", "1"));
    EXPECT_FALSE(browser.ClickElement("x"));
}

TEST_F(WebBrowserTest, LoadCompletesOnceAndFetchesNothingElse) {
    server.set("/p", {200,
                      "<html><head><title>t</title></head><body><p>hi</p>"
                      "<iframe src=\"/inner\"></iframe></body></html>"});
    server.set("/inner", {200, "<html><body>inner</body></html>"});
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    browser.Navigate(QString::fromStdString(server.url("/p")));
    // Navigate returns while still Loading; completion comes later, from the event loop.
    EXPECT_EQ(browser.ReadyState(), browser::Loading);
    ASSERT_TRUE(done.wait(10000));
    // The extra 500 ms gives the iframe's load time to produce a second completion, which must not
    // happen.
    EXPECT_EQ(completionsWithin(done, 500), 1);
    EXPECT_EQ(browser.ReadyState(), browser::Complete);
    EXPECT_TRUE(browser.HasDocument());
    EXPECT_FALSE(browser.LastLoadFailed());
    // No icon or other background request reached the site.
    EXPECT_EQ(server.log(), (std::vector<std::string>{"GET /p", "GET /inner"}));
}

TEST_F(WebBrowserTest, CompletionComesAfterTheFramesInsideThePage) {
    server.set("/framed", {200, "<html><body><iframe src=\"/late\"></iframe></body></html>"});
    server.set("/late", {200, "<html><body>late</body></html>"});
    // /late answers after 600 ms; completion has to wait for the frame, so the check allows 50 ms
    // of timer slack (550).
    server.slow("/late", std::chrono::milliseconds(600));
    QElapsedTimer clock;
    clock.start();
    load("/framed");
    EXPECT_GE(clock.elapsed(), 550);
    EXPECT_EQ(browser.ReadyState(), browser::Complete);
}

TEST_F(WebBrowserTest, ErrorStatusCompletesWithTheServersBody) {
    // An error status still completes and shows the server's body, but LastLoadFailed is true; the
    // 500 and then the 200 below show that the flag follows each load.
    server.set("/gone", {404, "<html><body><b>yok</b></body></html>"});
    load("/gone");
    EXPECT_EQ(browser.ReadyState(), browser::Complete);
    auto html = browser.DocumentHtml();
    ASSERT_TRUE(html.has_value());
    EXPECT_TRUE(html->contains("<B>yok</B>")) << html->toStdString();
    EXPECT_TRUE(browser.LastLoadFailed());
    server.set("/error", {500, "<html><body>hata</body></html>"});
    load("/error");
    EXPECT_TRUE(browser.LastLoadFailed());
    server.set("/ok", {200, "<html><body>tamam</body></html>"});
    load("/ok");
    EXPECT_FALSE(browser.LastLoadFailed());
}

TEST_F(WebBrowserTest, UnreachableSiteCompletesOnce) {
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    // Port 1 on the loopback address is expected to have no listener, so the connection fails, yet
    // completion still comes exactly once.
    browser.Navigate("http://127.0.0.1:1/nothing-listens");
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(completionsWithin(done, 500), 1);
    EXPECT_EQ(browser.ReadyState(), browser::Complete);
    EXPECT_TRUE(browser.LastLoadFailed());
}

TEST_F(WebBrowserTest, NewNavigationSupersedesAHangingOne) {
    // hang keeps /slow open without an answer; after 300 ms the browser is still Loading with no
    // completion, and the second Navigate must yield one completion, for /fast only.
    server.hang("/slow");
    server.set("/fast", {200, "<html><body>fast</body></html>"});
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    browser.Navigate(QString::fromStdString(server.url("/slow")));
    QTest::qWait(300);
    EXPECT_EQ(browser.ReadyState(), browser::Loading);
    EXPECT_EQ(done.count(), 0);
    browser.Navigate(QString::fromStdString(server.url("/fast")));
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(completionsWithin(done, 500), 1);
    EXPECT_TRUE(browser.DocumentHtml()->contains("fast"));
}

TEST_F(WebBrowserTest, NewNavigationSupersedesAShownPageStillLoadingItsFrame) {
    // Here the page itself arrives but its frame hangs, so a page is shown while the state stays
    // Loading.
    server.set("/shown", {200, "<html><body>shown<iframe src=\"/stuck\"></iframe></body></html>"});
    server.hang("/stuck");
    server.set("/next", {200, "<html><body>next</body></html>"});
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    browser.Navigate(QString::fromStdString(server.url("/shown")));
    QTest::qWait(400);
    EXPECT_EQ(browser.ReadyState(), browser::Loading);
    EXPECT_EQ(done.count(), 0);
    browser.Navigate(QString::fromStdString(server.url("/next")));
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(completionsWithin(done, 500), 1);
    EXPECT_TRUE(browser.DocumentHtml()->contains("next"));
}

TEST_F(WebBrowserTest, StopEndsALoadAndThePageBeforeStays) {
    server.set("/before", {200, "<html><body>before</body></html>"});
    server.hang("/never");
    load("/before");
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    QSignalSpy state(&browser, &WebBrowser::ReadyStateChanged);
    browser.Navigate(QString::fromStdString(server.url("/never")));
    QTest::qWait(200);
    browser.Stop();
    // Stop may switch to Complete at once or later; the || checks the state first, so a change
    // that has already happened is not waited for. No DocumentComplete follows a stopped load.
    ASSERT_TRUE(browser.ReadyState() == browser::Complete || state.wait(5000));
    EXPECT_EQ(browser.ReadyState(), browser::Complete);
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(browser.DocumentHtml()->contains("before"));
}

TEST_F(WebBrowserTest, FormValueGoesInAsDataAndClickPostsTheForm) {
    server.set("/form", {200, kForm});
    server.set("/answer", {200, "<html><body>answer</body></html>"});
    load("/form");
    // Quotes, backslashes, script text and placeholders must arrive as typed.
    const QString value = QStringLiteral("1'\"\\);alert(1)//</script>%1\u2028ş");
    ASSERT_TRUE(browser.SetElementValue("box", value));
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);  // armed before the click
    ASSERT_TRUE(browser.ClickElement("go"));
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(browser.DocumentHtml()->contains("answer"));
    auto form = server.lastForm();
    // The count makes sure the field arrived exactly once before its UTF-8 text is compared with
    // what was typed.
    ASSERT_EQ(form.count("box"), 1u);
    EXPECT_EQ(QString::fromStdString(form.find("box")->second), value);
}

TEST_F(WebBrowserTest, MissingElementsAreReportedAndNothingIsSent) {
    server.set("/form", {200, kForm});
    load("/form");
    EXPECT_TRUE(browser.HasElement("box"));
    EXPECT_FALSE(browser.HasElement("Box"));  // ids compare exactly
    EXPECT_FALSE(browser.SetElementValue("nobox", "1"));
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    // A click on a missing element sends nothing: no completion within 300 ms, and the log holds
    // only the first GET.
    EXPECT_FALSE(browser.ClickElement("nogo"));
    EXPECT_EQ(completionsWithin(done, 300), 0);
    EXPECT_EQ(server.log(), (std::vector<std::string>{"GET /form"}));
}

TEST_F(WebBrowserTest, PopUpsAndDownloadsAreRefused) {
    server.set("/links", {200,
                          "<html><body>"
                          "<a id=\"pop\" href=\"/popup\" target=\"_blank\">p</a>"
                          "<button id=\"open\" onclick=\"window.open('/opened')\">o</button>"
                          "<a id=\"file\" href=\"/file\">f</a>"
                          "</body></html>"});
    server.set("/popup", {200, "<html><body>popup</body></html>"});
    server.set("/opened", {200, "<html><body>opened</body></html>"});
    // Sent as an octet-stream attachment, so following the link is a download, not a page.
    server.set("/file", {200,
                         "data",
                         "application/octet-stream",
                         {{"Content-Disposition", "attachment; filename=x.bin"}}});
    load("/links");
    // The clicks return true because the elements exist; whether anything was refused shows only
    // in the server log.
    ASSERT_TRUE(browser.ClickElement("pop"));
    ASSERT_TRUE(browser.ClickElement("open"));
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    ASSERT_TRUE(browser.ClickElement("file"));
    // One second gives any request that was not refused time to reach the server.
    QTest::qWait(1000);
    EXPECT_EQ(done.count(), 0);  // a download shows no new page
    // Checked line by line, since the log may also hold the GET of /file.
    for (const auto& line : server.log()) {
        EXPECT_NE(line, "GET /popup");
        EXPECT_NE(line, "GET /opened");
    }
    // The page stays as it was.
    EXPECT_TRUE(browser.HasElement("pop"));
    EXPECT_EQ(browser.ReadyState(), browser::Complete);
}

}  // namespace
