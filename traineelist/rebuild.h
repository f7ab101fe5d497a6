// Rebuild of the working trainee tables of the current course folder from every year folder of
// the active school. Plain datasets and values in, no window: the window passes its tables and
// shows the progress and the messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/locale.h"

namespace db {
class Table;
}

namespace traineelist {

// Texts of the run (UTF-8; the window converts them).
inline constexpr std::string_view kEmptiedMessage = "İşlem-1 Tamam";
inline constexpr std::string_view kCopiedMessage = "İşlem-2 Tamam";
inline constexpr std::string_view kDoneMessage = "Güncelleme Tamamlandı";

// The year codes of YIL from the last 4-character group to the first. A length that is not a
// multiple of 4 fails the count's conversion: os::ConvertError "'2,5' is not a valid integer
// value".
std::vector<std::string> yearList(std::string_view yil,
                                  const os::Locale& locale = os::currentLocale());

// drive + ":\zerna.win\kurs\" + school + "\" + year. A school or year holding a separator, a
// drive colon or ".." is refused with the engine's path-not-found error.
std::string yearFolder(char drive, std::string_view school, std::string_view year);

// The tables of the run, opened and linked as the window holds them.
struct WorkingTables {
    db::Table& trainees;        // TMP_KURSIYER.DB in key order
    db::Table& sameName;        // TMP_KURSIYER.DB by "ISOY_AD", following `trainees` on SOY;AD
    db::Table& yearTrainees;    // KURSIYER.DB of one year folder
    db::Table& yearProgrammes;  // KursiyerPrg.DB by "IULASKURSIYER", following `yearTrainees`
    db::Table& programmes;      // Tmp_KURSIYERPRG.DB
};

// What the run shows while it goes.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void restart(int maximum) = 0;            // bar to 0 with this maximum
    virtual void step() = 0;                          // bar one further
    virtual void message(std::string_view text) = 0;  // a box; returns once it is closed
};

// Phase 1: deletes every row of both working tables, the current row as many times as each
// held rows at the start.
void emptyWorkingTables(WorkingTables& t, Progress& progress);
// Phase 2: copies each year's trainees and their programme rows, in list order, the trainee's
// DEVRE set to its year's 1-based place and each programme row linked to the new trainee key.
void copyYears(WorkingTables& t, const std::vector<std::string>& years, char drive,
               std::string_view school, Progress& progress);
// Phase 3: keeps one working trainee per surname and name: the one copied first.
void keepOnePerName(WorkingTables& t, Progress& progress);

// The three phases, each closed by its message. An engine error ends the run where it happens.
void rebuild(WorkingTables& t, const std::vector<std::string>& years, char drive,
             std::string_view school, Progress& progress);

}  // namespace traineelist
