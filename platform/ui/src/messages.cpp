#include "ui/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <stdexcept>

#include "ui/application.h"

namespace ui {
namespace {

DialogLanguage g_language = DialogLanguage::English;
MessageScript* g_script = nullptr;

struct ButtonTexts {
    const char* yes;
    const char* no;
    const char* ok;
    const char* cancel;
};

// Windows boxes use the system's texts; the framework's dialog uses its own (English or Turkish).
constexpr ButtonTexts kWindowsTexts{"&Yes", "&No", "OK", "Cancel"};
constexpr ButtonTexts kEnglishTexts{"&Yes", "&No", "OK", "Cancel"};
constexpr ButtonTexts kTurkishTexts{"&Evet", "&Hayır", "Tamam", "Vazgeç"};

QString dialogCaption(DialogType type) {
    const bool tr = g_language == DialogLanguage::Turkish;
    switch (type) {
        case DialogType::Information:
            return tr ? QStringLiteral("Bilgi") : QStringLiteral("Information");
        case DialogType::Error:
            return tr ? QStringLiteral("Hata") : QStringLiteral("Error");
        case DialogType::Confirmation:
            return tr ? QStringLiteral("Onay") : QStringLiteral("Confirm");
    }
    return {};
}

Icon dialogIcon(DialogType type) {
    switch (type) {
        case DialogType::Information:
            return Icon::Information;
        case DialogType::Error:
            return Icon::Error;
        case DialogType::Confirmation:
            return Icon::Question;
    }
    return Icon::None;
}

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
        case Icon::None:
            return QMessageBox::NoIcon;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Error:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

Answer showOnScreen(const Box& box) {
    QMessageBox mb(qtIcon(box.icon), box.caption, box.text, QMessageBox::NoButton,
                   QApplication::activeWindow());
    std::vector<std::pair<QAbstractButton*, Answer>> made;
    for (std::size_t i = 0; i < box.answers.size(); ++i) {
        QPushButton* b = mb.addButton(box.buttons[int(i)], QMessageBox::ActionRole);
        made.emplace_back(b, box.answers[i]);
        if (box.answers[i] == box.defaultAnswer) mb.setDefaultButton(b);
        if (box.answers[i] == box.escapeAnswer) mb.setEscapeButton(b);
    }
    // Without an escape button Qt ignores Esc and the close button, so the box is answered.
    do {
        mb.exec();
        for (auto& [button, answer] : made)
            if (mb.clickedButton() == button) return answer;
    } while (box.escapeAnswer == Answer::None);
    return box.escapeAnswer;
}

}  // namespace

void setDialogLanguage(DialogLanguage language) { g_language = language; }
DialogLanguage dialogLanguage() { return g_language; }

Box makeBox(BoxKind kind, const QString& text, const QString& caption, Buttons buttons, Icon icon) {
    Box box;
    box.kind = kind;
    box.text = text;
    box.caption = caption;
    box.icon = icon;
    const ButtonTexts& t =
        kind == BoxKind::Dialog
            ? (g_language == DialogLanguage::Turkish ? kTurkishTexts : kEnglishTexts)
            : kWindowsTexts;
    auto add = [&](const char* label, Answer a) {
        box.buttons << QString::fromUtf8(label);
        box.answers.push_back(a);
    };
    switch (buttons) {
        case Buttons::Ok:
            add(t.ok, Answer::Ok);
            box.defaultAnswer = box.escapeAnswer = Answer::Ok;
            break;
        case Buttons::OkCancel:
            add(t.ok, Answer::Ok);
            add(t.cancel, Answer::Cancel);
            box.defaultAnswer = Answer::Ok;
            box.escapeAnswer = Answer::Cancel;
            break;
        case Buttons::YesNo:
            add(t.yes, Answer::Yes);
            add(t.no, Answer::No);
            box.defaultAnswer = Answer::Yes;
            // A Windows Yes/No box has no way out but its two buttons; the framework's
            // dialog takes Esc as No.
            box.escapeAnswer = kind == BoxKind::WindowsBox ? Answer::None : Answer::No;
            break;
        case Buttons::YesNoCancel:
            add(t.yes, Answer::Yes);
            add(t.no, Answer::No);
            add(t.cancel, Answer::Cancel);
            box.defaultAnswer = Answer::Yes;
            box.escapeAnswer = Answer::Cancel;
            break;
    }
    return box;
}

Answer show(const Box& box) {
    if (g_script) {
        Answer a = box.defaultAnswer;
        if (!g_script->queued_.empty()) {
            a = g_script->queued_.front();
            g_script->queued_.pop_front();
        }
        g_script->shown_.push_back({box, a});
        return a;
    }
    return showOnScreen(box);
}

void showMessage(const QString& text) {
    show(makeBox(BoxKind::Plain, text, Application::title(), Buttons::Ok, Icon::None));
}

Answer messageDlg(const QString& text, DialogType type, Buttons buttons) {
    return show(makeBox(BoxKind::Dialog, text, dialogCaption(type), buttons, dialogIcon(type)));
}

Answer messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon) {
    return show(makeBox(BoxKind::WindowsBox, text, caption, buttons, icon));
}

void showError(const QString& text) {
    // The framework ends a message with a full stop unless it already ends in one
    // or in a character sorting before it ('!', ')', ...).
    QString shown = text;
    if (!shown.isEmpty() && shown.back() > QChar(u'.')) shown += u'.';
    show(makeBox(BoxKind::Error, shown, Application::title(), Buttons::Ok, Icon::Error));
}

MessageScript::MessageScript() {
    if (g_script) throw std::logic_error("a message script is already active");
    g_script = this;
}

MessageScript::~MessageScript() { g_script = nullptr; }

std::vector<QString> MessageScript::texts() const {
    std::vector<QString> out;
    for (const Shown& s : shown_) out.push_back(s.box.text);
    return out;
}

}  // namespace ui
