#pragma once
// Reading and driving the results site's pages through the embedded browser.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace browser {
class WebBrowser;
}

namespace srcweb {

class RequestGate;
class RequestRun;

// The current page as the old browser wrote it (browser::WebBrowser::DocumentHtml), in code
// page 1254; characters the code page lacks become "?". Nothing when there is no document.
std::optional<std::string> pageText(browser::WebBrowser& browser);
// The same without waiting, for a completion handler: the page does not answer a wait that
// starts inside the browser's own processing of a load. `done` is called once, later.
void pageTextAsync(browser::WebBrowser& browser,
                   std::function<void(std::optional<std::string>)> done);

// The browser's completion event handed to a request run: when the run asks for the page, its
// text is read without waiting and passed on, an error in it shown as any handler's is.
void passCompletion(browser::WebBrowser& browser, RequestRun& run);

// Waits until the ready state is complete or `limit` has passed, handling other events
// meanwhile (ticks, painting, input, completions). True when the page became complete.
bool waitForPage(browser::WebBrowser& browser, std::chrono::milliseconds limit);

enum class SubmitResult {
    Sent,            // the button was pressed: a request is out
    PageNotReady,    // the wait ran out; nothing sent
    TextBoxMissing,  // the page lacks the text box; nothing sent
    ButtonMissing,   // the page lacks the button; nothing sent
    NoNumber,        // the number read after the wait is empty; nothing typed or sent
};

// On the application-query page: waits with waitForPage, then takes the TC number (code
// page 1254 bytes, as stored) from `tcNumber` (so that it is read after the wait), types it
// into the text box and presses the button, each found afresh by id. An empty number (blanks
// only) is neither typed nor sent. The request is marked
// out in `gate` before the press, as the answer may complete while the press still runs.
// A load left by a request whose time limit has passed is stopped first.
SubmitResult submitQuery(browser::WebBrowser& browser, RequestGate& gate,
                         const std::function<std::string()>& tcNumber,
                         std::chrono::milliseconds pageWait);

}  // namespace srcweb
