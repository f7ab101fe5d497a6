#include "ui/datepicker.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <cmath>
#include <vector>

#include "os/locale.h"
#include "ui/application.h"

namespace ui {
namespace {
const QDate kDayZero(1899, 12, 30);

// Digits of each part of the short date format as a masked field takes them: day and month
// two, the year two or four.
std::vector<int> partWidths(const std::string& format) {
    std::vector<int> widths;
    char run = 0;
    int count = 0;
    auto flush = [&] {
        if (run) widths.push_back(run == 'y' && count > 2 ? 4 : 2);
        run = 0;
        count = 0;
    };
    for (char c : format) {
        const char lc = static_cast<char>(c | 0x20);
        if (lc != 'd' && lc != 'm' && lc != 'y') {
            flush();
            continue;
        }
        if (lc != run) flush();
        run = lc;
        ++count;
    }
    flush();
    return widths;
}

// Keeps a line edit's typing as a masked date field takes it: digits and the separator only, no
// longer than a whole date, with the separators filled in as the digits of each part arrive.
class DateTyping : public QObject {
public:
    explicit DateTyping(QLineEdit* edit) : QObject(edit), edit_(edit) {
        applyMask();
        connect(edit, &QLineEdit::textEdited, this, &DateTyping::fillSeparators);
        // The length is read from the box: a change made while it is being edited must count.
        connect(edit, &QLineEdit::textChanged, this,
                [this] { shownLength_ = edit_->text().size(); });
    }

private:
    void applyMask() {
        const os::Locale& locale = os::currentLocale();
        const std::vector<int> widths = partWidths(locale.shortDateFormat);
        int digits = 0;
        for (int w : widths) digits += w;
        edit_->setMaxLength(digits + int(widths.size()) - 1);
        const QRegularExpression accepted(
            QStringLiteral("[0-9%1]*")
                .arg(QRegularExpression::escape(QString(QChar::fromLatin1(locale.dateSeparator)))));
        auto* v = qobject_cast<const QRegularExpressionValidator*>(edit_->validator());
        if (!v || v->regularExpression() != accepted) {
            delete edit_->validator();
            edit_->setValidator(new QRegularExpressionValidator(accepted, edit_));
        }
    }

    void fillSeparators() {
        applyMask();
        const os::Locale& locale = os::currentLocale();
        const QChar sep = QChar::fromLatin1(locale.dateSeparator);
        const std::vector<int> widths = partWidths(locale.shortDateFormat);
        int digits = 0;
        for (int w : widths) digits += w;

        const QString t = edit_->text();
        const qsizetype before = shownLength_;
        shownLength_ = t.size();
        // A whole date of digits at once (pasted): every separator goes in.
        if (t.size() == digits && t.size() > 1 && t.count(sep) == 0 && before + 1 != t.size()) {
            QString out;
            int at = 0;
            for (std::size_t i = 0; i < widths.size(); ++i) {
                if (i) out += sep;
                out += t.mid(at, widths[i]);
                at += widths[i];
            }
            edit_->setText(out);
            return;
        }
        // Otherwise only a key typed at the end: deleting or typing inside changes nothing else.
        if (t.size() != before + 1 || edit_->cursorPosition() != t.size()) return;
        const qsizetype lastSep = t.lastIndexOf(sep, t.size() - 2);
        if (t.back() == sep) {
            // The separator typed where one was just filled in counts once.
            if (t.size() >= 2 && t[t.size() - 2] == sep) edit_->setText(t.chopped(1));
            return;
        }
        const std::size_t part = std::size_t(t.left(t.size() - 1).count(sep));
        const qsizetype run = t.size() - (lastSep + 1);
        if (part + 1 < widths.size() && run == widths[part]) edit_->setText(t + sep);
    }

    QLineEdit* edit_;
    qsizetype shownLength_ = 0;  // the box's text length before the last change
};
}  // namespace

void takeDatesAsTyped(QLineEdit* edit) {
    if (edit->property("ui_dateTyping").toBool()) return;
    edit->setProperty("ui_dateTyping", true);
    new DateTyping(edit);
}

QDate dateFromDayNumber(double day) {
    return kDayZero.addDays(static_cast<qint64>(std::floor(day)));
}

double dayNumberFromDate(const QDate& date) {
    return date.isValid() ? static_cast<double>(kDayZero.daysTo(date)) : 0.0;
}

DatePicker::DatePicker(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      button_(new QToolButton(this)),
      popup_(new QWidget(this, Qt::Popup)),
      calendar_(new QCalendarWidget(popup_)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_);
    layout->addWidget(button_);
    button_->setArrowType(Qt::DownArrow);
    button_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    auto* popupLayout = new QHBoxLayout(popup_);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    popupLayout->addWidget(calendar_);

    connect(button_, &QToolButton::clicked, this, &DatePicker::showCalendar);
    connect(edit_, &QLineEdit::editingFinished, this, &DatePicker::commitText);
    takeDatesAsTyped(edit_);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) {
        popup_->hide();
        setDate(d);
    });
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate d) {
        popup_->hide();
        setDate(d);
    });
    setDate(QDate::currentDate());
}

void DatePicker::setAllowEmpty(bool allow) {
    allowEmpty_ = allow;
    if (!allow && isEmpty()) setDate(QDate::currentDate());
}

void DatePicker::setDate(const QDate& date) {
    if (!date.isValid() && !allowEmpty_) {
        refreshText();
        return;
    }
    const bool differs = date != date_;
    date_ = date;
    refreshText();
    if (differs) emit changed();
}

double DatePicker::dayNumber() const { return dayNumberFromDate(date_); }

void DatePicker::setDayNumber(double day) { setDate(dateFromDayNumber(day)); }

void DatePicker::clear() { setDate(QDate()); }

QString DatePicker::text() const {
    return isEmpty() ? QString() : fromEngine(os::formatDate(dayNumber()));
}

void DatePicker::refreshText() {
    const QString t = text();
    if (edit_->text() != t) edit_->setText(t);
}

void DatePicker::commitText() {
    const QString typed = edit_->text().trimmed();
    if (typed.isEmpty()) {
        if (allowEmpty_)
            setDate(QDate());
        else
            refreshText();
        return;
    }
    double day = 0;
    // Text the short date format cannot read goes back to the date held.
    if (os::tryParseDate(toEngine(typed), day))
        setDate(dateFromDayNumber(day));
    else
        refreshText();
}

void DatePicker::showCalendar() {
    if (!isEmpty()) calendar_->setSelectedDate(date_);
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    calendar_->setFocus();
}

}  // namespace ui
