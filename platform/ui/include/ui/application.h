#pragma once
// The application object: title, message loop, and the last-resort handler that shows an
// exception leaving an event handler in the framework's error box and keeps the window usable.
#include <QApplication>
#include <QString>
#include <exception>

namespace ui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Caption of the plain and error boxes; the executable's name until a tool sets one.
    static QString title();
    static void setTitle(const QString& title);

    // Runs the message loop until the main window closes.
    int run();

    // Lets pending window messages run inside a long loop.
    static void processMessages();

    // Shows an exception in the framework's error box (what the handler does).
    static void showException(std::exception_ptr error);
    // Delivers an event with the handler around it; what notify() does, callable where the
    // running QApplication is not ours (tests).
    static bool deliverGuarded(QObject* receiver, QEvent* event);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Converts texts between the engine (code page 1254 bytes) and the windows.
QString fromEngine(const std::string& cp1254);
std::string toEngine(const QString& text);

}  // namespace ui
