#include "os/locale.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace os {
namespace {

Locale& globalLocale() {
    static Locale locale;
    return locale;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr std::int64_t kUnixEpoch = 25569;  // 01.01.1970 as a day number

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

std::string pad(int v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

int currentYear() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

}  // namespace

const Locale& currentLocale() { return globalLocale(); }
void setCurrentLocale(const Locale& locale) { globalLocale() = locale; }

bool tryEncodeDate(int year, int month, int day, double& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month))
        return false;
    out = static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpoch);
    return true;
}

double encodeDate(int year, int month, int day) {
    double out = 0;
    if (!tryEncodeDate(year, month, day, out))
        throw ConvertError("Invalid argument to date encode");
    return out;
}

void decodeDate(double dateTime, int& year, int& month, int& day) {
    const auto days = static_cast<std::int64_t>(std::trunc(dateTime));
    civilFromDays(days - kUnixEpoch, year, month, day);
}

double encodeTime(int hour, int minute, int second, int msec) {
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

void decodeTime(double dateTime, int& hour, int& minute, int& second, int& msec) {
    const double frac = std::fabs(dateTime - std::trunc(dateTime));
    auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
    if (ms >= 86400000) ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

std::string formatDate(double dateTime, const Locale& locale) {
    int y, m, d;
    decodeDate(dateTime, y, m, d);
    const std::string& f = locale.shortDateFormat;
    std::string out;
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i];
        std::size_t n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        if (c == 'd' || c == 'D') {
            out += n >= 2 ? pad(d, 2) : std::to_string(d);
        } else if (c == 'M' || c == 'm') {
            out += n >= 2 ? pad(m, 2) : std::to_string(m);
        } else if (c == 'y' || c == 'Y') {
            out += n >= 3 ? pad(y, 4) : pad(y % 100, 2);
        } else if (c == '/') {
            out.append(n, locale.dateSeparator);
        } else {
            out.append(n, c);
        }
        i += n;
    }
    return out;
}

std::string formatDateTime(double dateTime, const Locale& locale) {
    std::string out = formatDate(dateTime, locale);
    int h, mi, s, ms;
    decodeTime(dateTime, h, mi, s, ms);
    if (h || mi || s) out += " " + pad(h, 2) + ":" + pad(mi, 2) + ":" + pad(s, 2);
    return out;
}

bool tryParseDate(std::string_view text, double& out, const Locale& locale) {
    // Order of day, month and year as the short date format gives them.
    int order[3] = {0, 1, 2};  // 0 day, 1 month, 2 year
    int k = 0;
    char last = 0;
    for (char c : locale.shortDateFormat) {
        const char lc = static_cast<char>(c | 0x20);
        if ((lc == 'd' || lc == 'm' || lc == 'y') && lc != last && k < 3)
            order[k++] = lc == 'd' ? 0 : lc == 'm' ? 1 : 2;
        if (lc == 'd' || lc == 'm' || lc == 'y') last = lc;
    }
    std::string_view s = trim(text);
    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (i < s.size() && count < 3) {
        if (s[i] < '0' || s[i] > '9') return false;
        long v = 0;
        int nd = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            v = v * 10 + (s[i] - '0');
            if (++nd > 4) return false;
            ++i;
        }
        values[count] = static_cast<int>(v);
        digits[count] = nd;
        ++count;
        if (i < s.size()) {
            if (s[i] != locale.dateSeparator || count == 3) return false;
            ++i;
            if (i == s.size()) return false;
        }
    }
    if (i != s.size() || count < 2) return false;
    int part[3] = {0, 0, currentYear()};
    bool yearGiven = false;
    for (int n = 0; n < count; ++n) {
        part[order[n]] = values[n];
        if (order[n] == 2) yearGiven = true;
    }
    if (count == 2 && order[0] == 2) return false;  // year first but only two numbers
    if (yearGiven) {
        const int yi = order[0] == 2 ? 0 : order[1] == 2 ? 1 : 2;
        if (digits[yi] <= 2) part[2] += part[2] < 50 ? 2000 : 1900;
    }
    return tryEncodeDate(part[2], part[1], part[0], out);
}

double parseDate(std::string_view text, const Locale& locale) {
    double out = 0;
    if (!tryParseDate(text, out, locale))
        throw ConvertError("'" + std::string(text) + "' is not a valid date");
    return out;
}

std::string formatFloat(double value, const Locale& locale) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // to_chars, not printf: the process locale may use another decimal point.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.') {
            out += locale.decimalSeparator;
        } else if (c == 'e' || c == 'E') {
            out += 'E';
            ++i;
            if (s[i] == '-') out += '-';
            ++i;
            while (i + 1 < s.size() && s[i] == '0') ++i;
            out += s.substr(i);
            break;
        } else {
            out += c;
        }
    }
    return out == "-0" ? "0" : out;
}

std::string formatNumber(double value, int decimals, const Locale& locale) {
    char buf[400];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    const std::size_t dot = s.find('.');
    std::string whole = s.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0 && locale.thousandSeparator)
            grouped += locale.thousandSeparator;
        grouped += whole[i];
    }
    std::string out = (value < 0 && s.find_first_not_of("0.") != std::string::npos) ? "-" : "";
    out += grouped;
    if (!frac.empty()) out += locale.decimalSeparator + frac;
    return out;
}

std::string formatCurrency(double value, const Locale& locale) {
    const std::string n = formatNumber(value, locale.currencyDecimals, locale);
    switch (locale.currencyFormat) {
        case 0:
            return locale.currencyString + n;
        case 1:
            return n + locale.currencyString;
        case 2:
            return locale.currencyString + " " + n;
        default:
            return n + " " + locale.currencyString;
    }
}

bool tryParseFloat(std::string_view text, double& out, const Locale& locale) {
    std::string_view s = trim(text);
    if (s.empty()) return false;
    std::string t;
    for (char c : s) {
        if (c == locale.decimalSeparator)
            t += '.';
        else if (c == '.' || c == ',')
            return false;  // the other separator is not a decimal point
        else
            t += c;
    }
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (*b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

double parseFloat(std::string_view text, const Locale& locale) {
    double out = 0;
    if (!tryParseFloat(text, out, locale))
        throw ConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return out;
}

bool tryParseInt(std::string_view text, std::int64_t& out) {
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    std::int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    // 32 bits, as the run-time library's integer conversion.
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = v;
    return true;
}

std::int64_t parseInt(std::string_view text) {
    std::int64_t out = 0;
    if (!tryParseInt(text, out))
        throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    return out;
}

}  // namespace os
