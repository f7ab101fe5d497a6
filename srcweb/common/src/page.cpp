#include "srcweb/page.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "browser/web_browser.h"
#include "os/cp1254.h"
#include "srcweb/record.h"
#include "srcweb/request_gate.h"
#include "srcweb/request_run.h"
#include "srcweb/site.h"
#include "ui/application.h"

namespace srcweb {

std::optional<std::string> pageText(browser::WebBrowser& browser) {
    auto html = browser.DocumentHtml();
    if (!html) return std::nullopt;
    return os::cp1254::fromUtf8(html->toStdString());
}

void pageTextAsync(browser::WebBrowser& browser,
                   std::function<void(std::optional<std::string>)> done) {
    browser.DocumentHtmlAsync([done = std::move(done)](std::optional<QString> html) {
        if (!html) return done(std::nullopt);
        done(os::cp1254::fromUtf8(html->toStdString()));
    });
}

void passCompletion(browser::WebBrowser& browser, RequestRun& run) {
    if (run.completed(browser.LastLoadFailed()) != RequestRun::Completion::ReadPage) return;
    pageTextAsync(browser, [&run](std::optional<std::string> text) {
        ui::Application::guarded([&] { run.pageRead(std::move(text)); });
    });
}

bool waitForPage(browser::WebBrowser& browser, std::chrono::milliseconds limit) {
    QPointer<browser::WebBrowser> alive(&browser);
    const QDeadlineTimer deadline(limit);
    // A completion handler may load again before the wait looks: test the state each round.
    for (;;) {
        if (!alive) return false;
        if (alive->ReadyState() == browser::Complete) return true;
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(alive, &browser::WebBrowser::ReadyStateChanged, &loop, [&loop](int state) {
            if (state == browser::Complete) loop.quit();
        });
        QObject::connect(alive, &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(std::max<qint64>(deadline.remainingTime(), 0));
        loop.exec();
    }
}

SubmitResult submitQuery(browser::WebBrowser& browser, RequestGate& gate,
                         const std::function<std::string()>& tcNumber,
                         std::chrono::milliseconds pageWait) {
    if (gate.Expired()) {
        // The time limit ends a load that never completed; the page before it stays.
        browser.Stop();
        gate.MarkAnswered();
    }
    if (!waitForPage(browser, pageWait)) return SubmitResult::PageNotReady;
    const std::string tc = tcNumber();
    if (trimmed(tc).empty()) return SubmitResult::NoNumber;
    const QString number = QString::fromStdString(os::cp1254::toUtf8(tc));
    if (!browser.SetElementValue(kQueryTextBoxId, number)) return SubmitResult::TextBoxMissing;
    if (!browser.HasElement(kQueryButtonId)) return SubmitResult::ButtonMissing;
    gate.MarkSent();
    if (!browser.ClickElement(kQueryButtonId)) {
        // The page changed under us: nothing was pressed.
        gate.MarkAnswered();
        return SubmitResult::ButtonMissing;
    }
    return SubmitResult::Sent;
}

}  // namespace srcweb
