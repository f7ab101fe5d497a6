#pragma once
// Money arithmetic of the conversion: 80-bit extended precision, halves to even. rintl in the
// default rounding mode is round-half-even; roundl (halves away from zero) and plain double
// give other results for values such as 1,005,000 / 1,000,000 * 100.
#include <cmath>
#include <limits>

namespace deridu {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the conversion's rounding needs the x87 80-bit extended format");

inline long double divideByMillion(double value) {
    return static_cast<long double>(value) / 1000000.0L;
}

inline long double roundTo(long double x, long double scale) {
    return std::rintl(x * scale) / scale;
}

inline long double Round2(long double x) { return roundTo(x, 100.0L); }
inline long double Round5(long double x) { return roundTo(x, 100000.0L); }

}  // namespace deridu
