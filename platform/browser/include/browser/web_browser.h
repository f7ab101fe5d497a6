#pragma once
// The embedded browser of the tools: a widget on Qt WebEngine that offers what the tools
// ask of a browser control. Loads run asynchronously; the element and page-text calls
// wait for the page's answer while letting other events run (never blocking the loop).
// No pop-up windows, no downloads, no page icons: nothing is fetched but what a page names.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineView;
class QWebEngineProfile;

namespace browser {

// Load state of the document, as the old control numbered it; the tools test for Complete.
enum ReadyState : int {
    Uninitialized = 0,
    Loading = 1,
    Loaded = 2,
    Interactive = 3,
    Complete = 4,
};

class WebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit WebBrowser(QWidget* parent = nullptr);
    ~WebBrowser() override;

    // Starts loading `address` into the main document and returns at once.
    void Navigate(const QString& address);
    // Ends the load under way, if any; the page shown before it stays (Complete), or none.
    void Stop();
    // Uninitialized before the first load, Loading while one runs, Complete once the page
    // shown has finished loading (also when the server answered with an error status).
    int ReadyState() const { return readyState_; }
    // False until a first page has finished loading.
    bool HasDocument() const { return hasDocument_; }
    // Whether the last finished load failed: no connection, no answer, or an HTTP status of
    // 400 or above (the server's body is shown all the same). Such a page is no answer.
    bool LastLoadFailed() const { return lastLoadFailed_; }

    // The root element written out as the old control wrote HTML (see page_serializer.h),
    // or nullopt when there is no document.
    std::optional<QString> DocumentHtml();
    // The same without waiting: `done` gets the text once the page has written it, or nullopt
    // (no document, or no answer from the page within its guard time). Called once, later.
    void DocumentHtmlAsync(std::function<void(std::optional<QString>)> done);
    // Each looks the element up afresh by id; false when there is no document or no such
    // element. The value goes in as data, never as script text.
    bool HasElement(const QString& id);
    bool SetElementValue(const QString& id, const QString& value);
    bool ClickElement(const QString& id);

    QWebEngineView* view() const { return view_; }

signals:
    // Once per finished load of the main document (after its frames), failed loads included.
    void DocumentComplete();
    void ReadyStateChanged(int state);

private:
    // Runs `script` in the isolated world and waits for its result; invalid on failure.
    QVariant runScript(const QString& script);
    void setReadyState(int state);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);

    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    int readyState_ = Uninitialized;
    bool hasDocument_ = false;
    bool lastLoadFailed_ = false;
};

}  // namespace browser
