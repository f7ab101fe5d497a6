#include "ui/application.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <clocale>
#include <cstdlib>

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

namespace {

// One line per shown window: its class, its frame, its client size, how far its shown
// controls reach (right and bottom edge, client coordinates) and the screen's available area.
void writeWindowReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QTextStream out(&file);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isWindow()) continue;
        QRect used;
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && !child->isWindow()) used |= child->geometry();
        const QRect frame = w->frameGeometry();
        const QRect area = w->screen() ? w->screen()->availableGeometry() : QRect();
        out << w->metaObject()->className() << ' ' << frame.x() << ' ' << frame.y() << ' '
            << frame.width() << ' ' << frame.height() << ' ' << w->width() << ' ' << w->height()
            << ' ' << used.right() + 1 << ' ' << used.bottom() + 1 << ' ' << area.x() << ' '
            << area.y() << ' ' << area.width() << ' ' << area.height() << '\n';
    }
}

}  // namespace

int Application::run() {
    // For the screen-fit test: with COURSETOOLS_WINDOW_REPORT naming a file, the windows shown
    // once the loop has settled are written there and the program ends (a box left open by
    // the start-up included).
    const QString report = qEnvironmentVariable("COURSETOOLS_WINDOW_REPORT");
    if (!report.isEmpty())
        QTimer::singleShot(2000, this, [report] {
            writeWindowReport(report);
            std::_Exit(0);
        });
    return exec();
}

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
