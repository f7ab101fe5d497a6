#include "srcweb/page.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "browser/web_browser.h"
#include "os/cp1254.h"
#include "srcweb/request_gate.h"
#include "srcweb/site.h"

namespace srcweb {

std::optional<std::string> PageText(browser::WebBrowser& browser) {
  auto html = browser.DocumentHtml();
  if (!html) return std::nullopt;
  return os::cp1254::fromUtf8(html->toStdString());
}

bool WaitForPage(browser::WebBrowser& browser, std::chrono::milliseconds limit) {
  if (browser.ReadyState() == browser::Complete) return true;
  QPointer<browser::WebBrowser> alive(&browser);
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&browser, &browser::WebBrowser::ReadyStateChanged, &loop, [&loop](int state) {
    if (state == browser::Complete) loop.quit();
  });
  QObject::connect(&browser, &QObject::destroyed, &loop, &QEventLoop::quit);
  deadline.start(limit);
  loop.exec();
  return alive && alive->ReadyState() == browser::Complete;
}

SubmitResult SubmitQuery(browser::WebBrowser& browser, RequestGate& gate,
                         const std::function<std::string()>& tcNumber,
                         std::chrono::milliseconds pageWait) {
  if (!WaitForPage(browser, pageWait)) return SubmitResult::PageNotReady;
  const QString number = QString::fromStdString(os::cp1254::toUtf8(tcNumber()));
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
