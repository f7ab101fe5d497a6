#include "ui/datepicker.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>

#include "os/locale.h"
#include "ui/application.h"

namespace ui {
namespace {
const QDate kDayZero(1899, 12, 30);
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
