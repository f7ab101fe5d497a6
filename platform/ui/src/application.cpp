#include "ui/application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>
#include <clocale>

#include "os/cp1254.h"
#include "ui/messages.h"

namespace ui {
namespace {
QString g_title;
bool g_titleSet = false;
}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // QApplication switched the process to the user's locale; numbers in the engine's texts
    // follow the configured separators, never the C library's.
    std::setlocale(LC_NUMERIC, "C");
}

QString Application::title() {
    if (g_titleSet) return g_title;
    QString exe = QCoreApplication::applicationFilePath();
    if (!exe.isEmpty()) return QFileInfo(exe).completeBaseName();
    return QCoreApplication::applicationName();
}

void Application::setTitle(const QString& title) {
    g_title = title;
    g_titleSet = true;
    QCoreApplication::setApplicationName(title);
}

namespace {

// Qt's Turkish texts lack the kinds of entry that the file dialogs' type column shows (Qt asks
// for them under a context the translations do not have yet), so a folder would read "Folder".
class FileKindTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        if (qstrcmp(source, "Folder") == 0) return QStringLiteral("Klasör");
        if (qstrcmp(source, "Drive") == 0) return QStringLiteral("Sürücü");
        return {};
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

bool Application::loadTurkishStandardDialogs() {
    // Lives as long as the application; installed once.
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* t = new QTranslator(qApp);
    if (!t->load(QStringLiteral("qtbase_tr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    QCoreApplication::installTranslator(new FileKindTexts(qApp));
    translator = t;
    return true;
}

int Application::run() { return exec(); }

void Application::processMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Application::showException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Engine and run-time texts are code page 1254 bytes.
        showError(fromEngine(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown exception"));
    }
}

bool Application::deliverGuarded(QObject* receiver, QEvent* event) {
    try {
        return qApp->QApplication::notify(receiver, event);
    } catch (...) {
        // The handler that raised ends here; the loop and the window go on.
        showException(std::current_exception());
        return true;
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    return deliverGuarded(receiver, event);
}

QString fromEngine(const std::string& cp1254) {
    return QString::fromStdString(os::cp1254::toUtf8(cp1254));
}

std::string toEngine(const QString& text) { return os::cp1254::fromUtf8(text.toStdString()); }

}  // namespace ui
