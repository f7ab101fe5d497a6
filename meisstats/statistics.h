// The trainee filter and the count by age band, sex and education level, on datasets only.
#pragma once

#include <array>
#include <string>

#include "os/locale.h"

namespace db {
class Dataset;
class Query;
}  // namespace db

namespace meisstats {

// The table password is registered under this name of the configuration's [Passwords].
inline constexpr const char* kPasswordSetting = "Paradox";

// Registers the configured table password with the session (nothing when none is set).
void registerTablePassword();

// Birth-date bounds of the age bands as day.month.year texts, built once from the year Y.
struct BirthBounds {
    std::string ust18;  // 31.12.(Y-18): latest birth date of "18-22 Yaş Arası"
    std::string alt22;  // 01.01.(Y-22): earliest birth date of "18-22 Yaş Arası"
    std::string ust23;  // 31.12.(Y-23)
    std::string alt44;  // 01.01.(Y-44)
    std::string ust45;  // 31.12.(Y-45): latest birth date of "45 Yaş Üstü"; no earliest
};
BirthBounds birthBounds(int year);

enum class Band { From18To22, From23To44, From45 };
inline constexpr std::array<Band, 3> kBands = {Band::From18To22, Band::From23To44, Band::From45};

enum Sex { Male = 0, Female = 1 };
// Education boxes in the window's order.
enum Education { Ilkokul, Ilkogretim, Lise, Fakulte, Diger, kEducationBoxes };

// Sex of a CINS code: 0 E, 1 K, -1 any other value.
int sexOf(const std::string& cins);
// Box of a TAHSIL code, -1 for a code outside the list (counted only in the totals).
int educationOf(const std::string& tahsil);

// The twelve counters of one band pass.
struct BandCounts {
    int total[2] = {0, 0};
    int education[2][kEducationBoxes] = {};
};

// One pass over the list from its first row: the rows whose D_TARIHI lies in the band, by sex
// and education. Each bound text is read with the short date format at each test (lower bound
// first), so an unreadable bound fails at the first row that reaches it with
// os::ConvertError "'%s' is not a valid date". A row without a birth date counts as born
// before every bound. Leaves the list on its last row.
BandCounts countBand(db::Dataset& list, Band band, const BirthBounds& bounds,
                     const os::Locale& locale = os::currentLocale());

// Replaces the list's statement by the registration-date range (both ends included) and the
// programme code, all three bound as parameters, and opens it.
void filterTrainees(db::Query& list, double fromDay, double toDay, const std::string& programme);

}  // namespace meisstats
