#include "ui/numericedit.h"

#include <QFocusEvent>
#include <QValidator>
#include <algorithm>
#include <cmath>

#include "os/locale.h"

namespace ui {
namespace {

struct Section {
    QString prefix, suffix;
    int intMin = 0;   // '0's before the point
    int fracMin = 0;  // '0's after the point
    int fracMax = 0;  // '0's and '#'s after the point
    bool group = false;
};

QStringList splitSections(const QString& format) {
    QStringList out{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            out.append(QString());
            continue;
        }
        out.last().append(c);
    }
    return out;
}

Section parseSection(const QString& text) {
    Section s;
    bool seenDigit = false, afterPoint = false;
    QString literal;
    QChar quote;
    for (QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal.append(c);
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#') {
            if (!seenDigit) s.prefix = literal;
            literal.clear();
            seenDigit = true;
            if (afterPoint) {
                ++s.fracMax;
                if (c == '0') s.fracMin = s.fracMax;
            } else if (c == '0') {
                ++s.intMin;
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (c == ',') {
            s.group = true;
        } else {
            literal.append(c);
        }
    }
    if (seenDigit)
        s.suffix = literal;
    else
        s.prefix = literal;
    return s;
}

QString digits(double magnitude, const Section& s, const os::Locale& locale) {
    QString fixed = QString::number(magnitude, 'f', s.fracMax);
    QString intPart = fixed.section('.', 0, 0);
    QString frac = s.fracMax > 0 ? fixed.section('.', 1, 1) : QString();
    while (frac.size() > s.fracMin && frac.endsWith('0')) frac.chop(1);
    if (intPart == "0" && s.intMin == 0) intPart.clear();
    while (intPart.size() < s.intMin) intPart.prepend('0');
    if (s.group) {
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QChar(locale.thousandSeparator));
    }
    if (!frac.isEmpty()) intPart += QChar(locale.decimalSeparator) + frac;
    return intPart;
}

// Plain typing form: no separators but the decimal one, no trailing zeros.
QString plainText(double value, int decimals, const os::Locale& locale) {
    QString text = QString::number(value, 'f', decimals);
    if (text.contains('.')) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith('.')) text.chop(1);
        text.replace('.', QChar(locale.decimalSeparator));
    }
    if (text == "-0") text = "0";
    return text;
}

// Reads typed text: thousands separators are skipped, the decimal separator is the locale's.
double parseTyped(const QString& text, const os::Locale& locale) {
    QString plain;
    for (QChar c : text) {
        if (c.isDigit() || c == '-')
            plain.append(c);
        else if (c == QChar(locale.decimalSeparator))
            plain.append('.');
    }
    if (plain.isEmpty() || plain == "-") return 0;
    bool ok = false;
    double v = plain.toDouble(&ok);
    return ok ? v : 0;
}

// Accepts what can become a number: a leading minus, digits, thousands separators and one
// decimal separator followed by at most `decimals` digits.
class TypedNumberValidator : public QValidator {
public:
    explicit TypedNumberValidator(NumericEdit* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int&) const override {
        const os::Locale& locale = os::currentLocale();
        bool point = false;
        int fraction = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            QChar c = input[i];
            if (c == '-' && i == 0) continue;
            if (c.isDigit()) {
                if (point && ++fraction > edit_->decimals()) return Invalid;
                continue;
            }
            if (c == QChar(locale.decimalSeparator) && !point && edit_->decimals() > 0) {
                point = true;
                continue;
            }
            if (c == QChar(locale.thousandSeparator) && !point) continue;
            return Invalid;
        }
        return Acceptable;
    }

private:
    const NumericEdit* edit_;
};

}  // namespace

QString formatDisplay(double value, const QString& format, const os::Locale& locale) {
    if (format.isEmpty()) return QString::fromStdString(os::formatFloat(value, locale));
    const QStringList sections = splitSections(format);
    const Section pos = parseSection(sections.value(0));
    // A value that rounds to zero in the positive section is zero, without a sign.
    const QString shown = digits(std::fabs(value), pos, locale);
    const bool zero =
        std::none_of(shown.begin(), shown.end(), [](QChar c) { return c >= '1' && c <= '9'; });
    if (zero && sections.size() > 2 && !sections[2].isEmpty()) {
        const Section z = parseSection(sections[2]);
        return z.prefix + digits(0, z, locale) + z.suffix;
    }
    if (value < 0 && !zero) {
        if (sections.size() > 1 && !sections[1].isEmpty()) {
            const Section neg = parseSection(sections[1]);
            return neg.prefix + digits(-value, neg, locale) + neg.suffix;
        }
        return pos.prefix + '-' + digits(-value, pos, locale) + pos.suffix;
    }
    return pos.prefix + shown + pos.suffix;
}

NumericEdit::NumericEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new TypedNumberValidator(this));
    connect(this, &QLineEdit::textChanged, this, &NumericEdit::onTextChanged);
    showValue();
}

void NumericEdit::setValue(double value) {
    store(value);
    showValue();
}

void NumericEdit::setDisplayFormat(const QString& format) {
    displayFormat_ = format;
    showValue();
}

void NumericEdit::setDecimals(int decimals) {
    decimals_ = std::max(0, decimals);
    showValue();
}

void NumericEdit::setZeroEmpty(bool on) {
    zeroEmpty_ = on;
    showValue();
}

void NumericEdit::focusInEvent(QFocusEvent* event) {
    showValue();
    QLineEdit::focusInEvent(event);
}

void NumericEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup (a context menu) takes the focus only for a moment: keep the typing form.
    if (event->reason() != Qt::PopupFocusReason) showValue();
}

void NumericEdit::onTextChanged(const QString& text) {
    if (!showing_) store(parseTyped(text, os::currentLocale()));
}

void NumericEdit::showValue() {
    const os::Locale& locale = os::currentLocale();
    QString text;
    if (!(zeroEmpty_ && value_ == 0))
        text = hasFocus() ? plainText(value_, decimals_, locale)
                          : formatDisplay(value_, displayFormat_, locale);
    showing_ = true;
    setText(text);
    showing_ = false;
}

void NumericEdit::store(double value) {
    if (value == value_) return;
    value_ = value;
    emit valueChanged(value);
}

}  // namespace ui
