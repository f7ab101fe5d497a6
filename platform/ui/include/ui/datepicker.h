#pragma once
// Date picker that shows and reads the configured short date format (never the host locale),
// with a calendar drop-down and, where a window has one, an empty state. Typed digits get the
// format's separators filled in as a masked date field does.
#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QCalendarWidget;

namespace ui {

// Day numbers of the engine (0 = 30.12.1899) and calendar dates.
QDate dateFromDayNumber(double day);
double dayNumberFromDate(const QDate& date);

// Makes a line edit take a date as a masked date field does in the short date format: digits
// and the separator only, with the separators filled in as the digits are typed.
void takeDatesAsTyped(QLineEdit* edit);

class DatePicker : public QWidget {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    // Whether the picker may hold no date (a date edit that starts empty).
    void setAllowEmpty(bool allow);
    bool allowEmpty() const { return allowEmpty_; }

    bool isEmpty() const { return !date_.isValid(); }
    QDate date() const { return date_; }
    void setDate(const QDate& date);  // an invalid date empties the picker when allowed
    double dayNumber() const;         // 0 when empty
    void setDayNumber(double day);
    void clear();

    // The date as shown, in the short date format ("" when empty).
    QString text() const;

    QLineEdit* lineEdit() const { return edit_; }
    void showCalendar();
    QCalendarWidget* calendar() const { return calendar_; }

signals:
    // The date changed, by typing, by the calendar or by code (OnChange).
    void changed();

private:
    void commitText();
    void refreshText();

    QLineEdit* edit_;
    QToolButton* button_;
    QWidget* popup_;
    QCalendarWidget* calendar_;
    QDate date_;
    bool allowEmpty_ = false;
};

}  // namespace ui
