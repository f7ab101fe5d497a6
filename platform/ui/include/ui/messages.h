#pragma once
// Every message box of the tools goes through here, so tests can answer questions and read
// what was shown. Three kinds: the plain box captioned with the application title, the
// framework's message dialog captioned by its kind, and Windows-style boxes with a caption
// of the tool's own.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace ui {

enum class BoxKind { Plain, Dialog, WindowsBox, Error };
enum class Answer { None, Ok, Cancel, Yes, No };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Warning, Error, Question };
// Kinds of the framework's message dialog that the tools use.
enum class DialogType { Information, Error, Confirmation };
// Captions and button texts of the framework's dialogs: English, or the Turkish set.
enum class DialogLanguage { English, Turkish };

// One box as it is (or would be) shown.
struct Box {
    BoxKind kind = BoxKind::Plain;
    QString caption;
    QString text;
    QStringList buttons;          // shown texts, in order, with their '&' accelerators
    std::vector<Answer> answers;  // the answer of each button, same order
    Icon icon = Icon::None;
    Answer defaultAnswer = Answer::Ok;  // Enter
    Answer escapeAnswer = Answer::Ok;   // Esc or closing the box; None: the box must be answered
};

// A box that was shown, with the answer it got.
struct Shown {
    Box box;
    Answer answer = Answer::None;
};

void setDialogLanguage(DialogLanguage language);
DialogLanguage dialogLanguage();

// Plain box: caption = application title, one "OK" button.
void showMessage(const QString& text);
// The framework's message dialog, captioned by its kind in the dialog language.
Answer messageDlg(const QString& text, DialogType type, Buttons buttons);
// Windows-style box with the tool's own caption.
Answer messageBox(const QString& text, const QString& caption, Buttons buttons,
                  Icon icon = Icon::None);
// The framework's error box (an exception that left a handler): caption = title, error icon.
void showError(const QString& text);

// The box as it would be shown (captions, buttons, answers); used by the functions above.
Box makeBox(BoxKind kind, const QString& text, const QString& caption, Buttons buttons, Icon icon);
// Shows a box (or hands it to the active script) and returns the answer.
Answer show(const Box& box);

// While one exists, boxes are not shown: each takes the next queued answer (the box's
// default answer when the queue is empty) and is recorded in order. Not nestable.
class MessageScript {
public:
    MessageScript();
    ~MessageScript();
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;

    void answer(Answer a) { queued_.push_back(a); }
    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<QString> texts() const;
    void clear() { shown_.clear(); }
    // Answers queued but never used.
    std::size_t pending() const { return queued_.size(); }

private:
    friend Answer show(const Box& box);
    std::deque<Answer> queued_;
    std::vector<Shown> shown_;
};

}  // namespace ui
