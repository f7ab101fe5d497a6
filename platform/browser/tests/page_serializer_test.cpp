// Page text as the old browser wrote it, from pages in ordinary lower-case markup.
#include "page_serializer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string_view>

#include "browser/web_browser.h"
#include "local_server.h"

namespace {

using browser::WebBrowser;

// One row of the parameterized test: a label for readers, the markup the server sends, and the
// exact text DocumentHtml must return for it.
struct Case {
    const char* name;
    const char* source;    // body markup, or a whole document when it starts with "<!DOCTYPE"
    const char* expected;  // page text of the body's content, or of the whole document
};

// Taken together the rows show the expected writing: tag names in capitals, quotes dropped from a
// value without spaces, "=" or quotes, an empty value as the bare name, a TBODY added inside
// TABLE, whitespace between elements removed, and style properties reordered with upper-case
// names.
const Case kCases[] = {
    {"whole document, head and body inside the root",
     "<!DOCTYPE html>\n<html>\n<head>\n<title>T</title>\n</head>\n<body><p>a b</p></body></html>",
     "<HTML><HEAD><TITLE>T</TITLE></HEAD><BODY><P>a b</P></BODY></HTML>"},
    {"tag names in capitals, void elements without end tag",
     "<div><b>x</b><br /><br><img src=\"i\"></div>", "<DIV><B>x</B><BR><BR><IMG src=i></DIV>"},
    {"quotes only where a value needs them",
     "<span id=\"ctl00_X\" class=\"a b\" title=\"\" data-x=\"1=2\" data-q='say \"hi\" &amp; "
     "bye'>s</span>",
     "<SPAN id=ctl00_X class=\"a b\" title data-x=\"1=2\" data-q=\"say &quot;hi&quot; &amp; "
     "bye\">s</SPAN>"},
    {"style rebuilt in the old order",
     "<span id=\"ctl00_ContentPlaceHolder1_Label6\" "
     "style=\"display:inline-block;color:Blue;font-weight:bold;height:16px;width:674px;\"></span>",
     "<SPAN id=ctl00_ContentPlaceHolder1_Label6 style=\"DISPLAY: inline-block; FONT-WEIGHT: bold; "
     "WIDTH: 674px; COLOR: blue; HEIGHT: 16px\"></SPAN>"},
    {"other style properties follow in their own order",
     "<p style=\"text-align:center;height:2px;margin-left:3px\">p</p>",
     "<P style=\"HEIGHT: 2px; TEXT-ALIGN: center; MARGIN-LEFT: 3px\">p</P>"},
    {"table end tags kept, layout whitespace gone",
     "<table>\n  <tr>\n    <td class=\"sonuc-4\">&nbsp;75</td>\n    <td> a </td>\n  "
     "</tr>\n</table>",
     "<TABLE><TBODY><TR><TD class=sonuc-4>&nbsp;75</TD><TD> a </TD></TR></TBODY></TABLE>"},
    {"text escaped, non-breaking space named", "<p>a &amp; b &lt;c&gt; \"q\"&nbsp;&#160;</p>",
     "<P>a &amp; b &lt;c&gt; \"q\"&nbsp;&nbsp;</P>"},
    {"script text as is, comments kept, page scripts cannot change the writer",
     "<div><!-- c --></div><script>String.prototype.toUpperCase = function () { return 'x'; };"
     "Array.prototype.join = function () { return 'y'; }; if (1 < 2) {}</script><i>i</i>",
     "<DIV><!-- c --></DIV><SCRIPT>String.prototype.toUpperCase = function () { return 'x'; };"
     "Array.prototype.join = function () { return 'y'; }; if (1 < 2) {}</SCRIPT><I>i</I>"},
    {"Turkish letters pass through", "<font color=\"red\">Yapmış olduğunuz başvuru</font>",
     "<FONT color=red>Yapmış olduğunuz başvuru</FONT>"},
};

// One server and one browser serve every case of the suite, so each case navigates the browser the
// previous case left behind; they are freed in reverse order of creation.
class PageSerializerTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        server = new LocalServer;
        browser = new WebBrowser;
    }
    static void TearDownTestSuite() {
        delete browser;
        delete server;
    }
    static inline LocalServer* server = nullptr;
    static inline WebBrowser* browser = nullptr;
};

TEST_P(PageSerializerTest, WritesThePageAsTheOldBrowserDid) {
    const Case& c = GetParam();
    // A body fragment is wrapped in a fixed skeleton on both sides, e.g. "<p>x</p>" is served as
    // "<html><head></head><body><p>x</p></body></html>" and must come back as
    // "<HTML><HEAD></HEAD><BODY><P>x</P></BODY></HTML>"; a source starting with "<!DOCTYPE" is
    // used as written.
    const bool whole = std::string_view(c.source).starts_with("<!DOCTYPE");
    std::string source =
        whole ? c.source : std::string("<html><head></head><body>") + c.source + "</body></html>";
    std::string expected =
        whole ? std::string(c.expected)
              : std::string("<HTML><HEAD></HEAD><BODY>") + c.expected + "</BODY></HTML>";
    server->set("/page", {200, source});
    // The spy exists before Navigate is called, so a completion signalled at any point after the
    // call is counted; wait gives up after 10 s and fails the case.
    QSignalSpy done(browser, &WebBrowser::DocumentComplete);
    browser->Navigate(QString::fromStdString(server->url("/page")));
    ASSERT_TRUE(done.wait(10000));
    auto html = browser->DocumentHtml();
    ASSERT_TRUE(html.has_value());
    EXPECT_EQ(html->toStdString(), expected);
}

// Names each instantiation "case" plus its index in kCases (case0 to case8), because the readable
// labels hold spaces, which gtest parameter names cannot contain.
INSTANTIATE_TEST_SUITE_P(Pages, PageSerializerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(JsStringLiteral, EscapesWhatWouldEndOrBreakTheString) {
    using browser::detail::jsStringLiteral;
    EXPECT_EQ(jsStringLiteral("12345678901"), "\"12345678901\"");
    EXPECT_EQ(jsStringLiteral("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
    EXPECT_EQ(jsStringLiteral(QStringLiteral("x\u2028y\u2029")), "\"x\\u2028y\\u2029\"");
}

}  // namespace
