#include "browser/web_browser.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>

#include "page_serializer.h"

namespace browser {

namespace {

// A script answers in milliseconds; this only ends a wait on a renderer that hangs.
constexpr int kScriptGuardMs = 10000;

// Pop-ups get no window; permission requests (location, camera, ...) are refused.
class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, Feature feature) {
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                });
    }

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        return {};
    }
};

}  // namespace

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent) {
    // Off the record: nothing on disk, nothing carried over between runs.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    connect(profile_, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });

    auto* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    view_ = new QWebEngineView(this);
    view_->setPage(new Page(profile_, view_));
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    connect(view_->page(), &QWebEnginePage::loadingChanged, this, &WebBrowser::onLoadingChanged);
}

WebBrowser::~WebBrowser() {
    // The page must go before its profile.
    delete view_;
    view_ = nullptr;
}

void WebBrowser::Navigate(const QString& address) {
    setReadyState(Loading);
    view_->load(QUrl(address));
}

void WebBrowser::Stop() {
    if (readyState_ != Loading) return;
    view_->stop();
}

void WebBrowser::setReadyState(int state) {
    if (readyState_ == state) return;
    readyState_ = state;
    emit ReadyStateChanged(state);
}

void WebBrowser::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            setReadyState(Loading);
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // A page with an error status still shows the server's body: it counts as complete.
            hasDocument_ = true;
            lastLoadFailed_ = info.status() == QWebEngineLoadingInfo::LoadFailedStatus ||
                              info.isErrorPage() ||
                              (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
                               info.errorCode() >= 400);
            setReadyState(Complete);
            emit DocumentComplete();
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // Stopped before anything was shown (a download, a stop): the old page stays.
            setReadyState(hasDocument_ ? Complete : Uninitialized);
            return;
    }
}

QVariant WebBrowser::runScript(const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    view_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                 [result, waiting](const QVariant& value) {
                                     *result = value;
                                     if (waiting) waiting->quit();
                                 });
    if (!result->has_value()) {
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(view_->page(), &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
        guard.start(kScriptGuardMs);
        loop.exec();
    }
    return result->value_or(QVariant());
}

std::optional<QString> WebBrowser::DocumentHtml() {
    if (!hasDocument_) return std::nullopt;
    QVariant html = runScript(detail::serializeDocumentScript());
    if (html.typeId() != QMetaType::QString) return std::nullopt;
    return html.toString();
}

void WebBrowser::DocumentHtmlAsync(std::function<void(std::optional<QString>)> done) {
    auto pending = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    auto finish = [pending](std::optional<QString> html) {
        if (!*pending) return;
        auto callback = std::move(*pending);
        *pending = nullptr;
        callback(std::move(html));
    };
    if (!hasDocument_) {
        QTimer::singleShot(0, this, [finish] { finish(std::nullopt); });
        return;
    }
    view_->page()->runJavaScript(detail::serializeDocumentScript(),
                                 QWebEngineScript::ApplicationWorld,
                                 [finish](const QVariant& value) {
                                     if (value.typeId() == QMetaType::QString)
                                         finish(value.toString());
                                     else
                                         finish(std::nullopt);
                                 });
    QTimer::singleShot(kScriptGuardMs, this, [finish] { finish(std::nullopt); });
}

bool WebBrowser::HasElement(const QString& id) {
    if (!hasDocument_) return false;
    return runScript(QStringLiteral("document.getElementById(%1) !== null")
                         .arg(detail::jsStringLiteral(id)))
        .toBool();
}

bool WebBrowser::SetElementValue(const QString& id, const QString& value) {
    if (!hasDocument_) return false;
    return runScript(QStringLiteral("(function (id, value) {"
                                    "  var e = document.getElementById(id);"
                                    "  if (!e) return false;"
                                    "  e.value = value;"
                                    "  return true;"
                                    "})(%1, %2)")
                         .arg(detail::jsStringLiteral(id), detail::jsStringLiteral(value)))
        .toBool();
}

bool WebBrowser::ClickElement(const QString& id) {
    if (!hasDocument_) return false;
    return runScript(QStringLiteral("(function (id) {"
                                    "  var e = document.getElementById(id);"
                                    "  if (!e) return false;"
                                    "  e.click();"
                                    "  return true;"
                                    "})(%1)")
                         .arg(detail::jsStringLiteral(id)))
        .toBool();
}

}  // namespace browser
