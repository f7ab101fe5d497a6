#pragma once
// Code page 1254 (Windows Turkish) <-> UTF-8. Every byte 0..255 round-trips: the
// bytes the code page leaves undefined map to the C1 control of the same number.
#include <string>
#include <string_view>

namespace os::cp1254 {

std::string toUtf8(std::string_view cp1254Bytes);
// Characters without a code page 1254 byte become `replacement`; malformed UTF-8 too.
std::string fromUtf8(std::string_view utf8, char replacement = '?');

// Upper-case fold as Windows file names compare (ASCII and the Latin letters of the code page).
unsigned char foldCase(unsigned char c);
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace os::cp1254
