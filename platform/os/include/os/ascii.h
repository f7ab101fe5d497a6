// Character classes and letter case of names, keys and numbers, independent of the process
// locale: a window system switches the process to the user's locale, where 'i' upper-cases to
// a dotted capital and the <cctype> functions stop matching "kursiyer" with "KURSIYER".
#pragma once
#include <string>
#include <string_view>

namespace os::ascii {

constexpr bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isAlnum(unsigned char c) { return isDigit(c) || isAlpha(c); }
constexpr bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isXDigit(unsigned char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char toUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr char toLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = toUpper(c);
    return r;
}
inline std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = toLower(c);
    return r;
}
inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (toUpper(a[i]) != toUpper(b[i])) return false;
    return true;
}

}  // namespace os::ascii
