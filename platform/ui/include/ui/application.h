#pragma once
// The application object: title, message loop, and the last-resort handler that shows an
// exception leaving an event handler in the framework's error box and keeps the window usable.
#include <QApplication>
#include <QString>
#include <exception>
#include <memory>
#include <utility>

namespace ui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Caption of the plain and error boxes; the executable's name until a tool sets one.
    static QString title();
    static void setTitle(const QString& title);

    // For the tools whose standard dialogs are Turkish: Qt's own Turkish texts for its file
    // dialogs and buttons ("Aç", "İptal"), from Qt's translations folder, with the folder kind
    // ("Klasör") those lack. False when they are not installed (the dialogs stay English).
    static bool loadTurkishStandardDialogs();

    // Runs the message loop until the main window closes.
    int run();

    // Lets pending window messages run inside a long loop.
    static void processMessages();

    // Shows an exception in the framework's error box (what the handler does).
    static void showException(std::exception_ptr error);
    // Runs an event handler of a window: an exception leaving it is shown as above and the
    // window stays usable. For handlers reached through a signal, outside notify().
    template <class Handler>
    static void guarded(Handler&& handler) {
        try {
            std::forward<Handler>(handler)();
        } catch (...) {
            showException(std::current_exception());
        }
    }
    // Creates a form at start as the framework did: an error while it is created (a table
    // stored as active that cannot open) is shown, and the caller ends the program (nullptr).
    template <class Form, class... Args>
    static std::unique_ptr<Form> createForm(Args&&... args) {
        try {
            return std::make_unique<Form>(std::forward<Args>(args)...);
        } catch (...) {
            showException(std::current_exception());
            return nullptr;
        }
    }
    // Delivers an event with the handler around it; what notify() does, callable where the
    // running QApplication is not ours (tests).
    static bool deliverGuarded(QObject* receiver, QEvent* event);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Converts texts between the engine (code page 1254 bytes) and the windows.
QString fromEngine(const std::string& cp1254);
std::string toEngine(const QString& text);

}  // namespace ui
