#pragma once
// A right-aligned edit for a number. While it is not being edited it shows its value in a
// display format (",0;-,0" and the like, with the configured separators); while it has the
// focus it shows the plain number. value() follows the text as it is typed.
#include <QLineEdit>
#include <QString>

namespace os {
struct Locale;
}

namespace ui {

// Formats `value` by a display format: sections "positive;negative;zero"; in a section '0'
// is a digit always shown, '#' a digit shown when needed, the first '.' the decimal point,
// ',' asks for thousands separators, text in quotes and other characters stand as they are.
// With no negative section a minus sign leads. The separators are the locale's.
QString formatDisplay(double value, const QString& format, const os::Locale& locale);

class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumericEdit(QWidget* parent = nullptr);

    // The value of the text as it stands, also in the middle of typing; an empty text or a
    // lone minus sign is 0.
    double value() const { return value_; }
    void setValue(double value);

    QString displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& format);

    // How many decimals may be typed.
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);

    // 0 shows as an empty box (the default).
    bool zeroEmpty() const { return zeroEmpty_; }
    void setZeroEmpty(bool on);

signals:
    void valueChanged(double value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void showValue();  // display or editing form, as the focus says
    void store(double value);

    double value_ = 0;
    QString displayFormat_;
    int decimals_ = 2;
    bool zeroEmpty_ = true;
    bool showing_ = false;  // the text is being set from the value, not typed
};

}  // namespace ui
