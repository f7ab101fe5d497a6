#pragma once
// Locale settings used for every date and number the tools write or parse. Never the host locale.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace os {

// Conversion failure with the run-time library's text ("'x' is not a valid date", ...).
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Locale {
    std::string shortDateFormat = "dd.MM.yyyy";  // d, dd, M, MM, yy, yyyy and separators
    char dateSeparator = '.';
    char decimalSeparator = ',';
    char thousandSeparator = '.';
    std::string currencyString = "TL";
    // 0 "TL1", 1 "1TL", 2 "TL 1", 3 "1 TL" (the old system setting's numbering)
    int currencyFormat = 3;
    int currencyDecimals = 2;
};

// The process-wide locale (defaults until the configuration sets it).
const Locale& currentLocale();
void setCurrentLocale(const Locale& locale);

// Day numbers: 0 = 30.12.1899, the fraction is the time of day.
double encodeDate(int year, int month, int day);  // throws ConvertError for an invalid date
bool tryEncodeDate(int year, int month, int day, double& out);
void decodeDate(double dateTime, int& year, int& month, int& day);
double encodeTime(int hour, int minute, int second, int msec);
void decodeTime(double dateTime, int& hour, int& minute, int& second, int& msec);

std::string formatDate(double dateTime, const Locale& locale = currentLocale());
// "date time" with the time as hh:mm:ss; the time is left out when it is midnight.
std::string formatDateTime(double dateTime, const Locale& locale = currentLocale());
// Reads a date in the short date format's order (day.month.year); two-digit years pivot at 50.
// Throws ConvertError "'%s' is not a valid date".
double parseDate(std::string_view text, const Locale& locale = currentLocale());
bool tryParseDate(std::string_view text, double& out, const Locale& locale = currentLocale());

// Up to 15 significant digits, no thousands separators ("2,5", "100", "1E20").
std::string formatFloat(double value, const Locale& locale = currentLocale());
// Fixed decimals with thousands separators ("1.234,50").
std::string formatNumber(double value, int decimals, const Locale& locale = currentLocale());
std::string formatCurrency(double value, const Locale& locale = currentLocale());
// Throws ConvertError "'%s' is not a valid floating point value".
double parseFloat(std::string_view text, const Locale& locale = currentLocale());
bool tryParseFloat(std::string_view text, double& out, const Locale& locale = currentLocale());
// Throws ConvertError "'%s' is not a valid integer value".
std::int64_t parseInt(std::string_view text);
bool tryParseInt(std::string_view text, std::int64_t& out);

}  // namespace os
