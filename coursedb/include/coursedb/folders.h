// Folder layout of the course database: year codes of a school, school/year folders and the
// active school.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/locale.h"

namespace db {
class Dataset;
}

namespace coursedb {

// The year codes held in YIL (4 characters each, run together), in stored order; none for an
// empty YIL. The count is the length divided by 4, written as a decimal number with the
// locale's separator and read back as a whole number, so a length that is not a multiple of 4
// throws os::ConvertError "'2,5' is not a valid integer value".
std::vector<std::string> yearCodes(std::string_view yil,
                                   const os::Locale& locale = os::currentLocale());

// base folder + ADI + "\" + year code. A name holding '\', '/', ':' or ".." would lead out of
// the base folder, and an empty one, one of dots and blanks only, or one holding a control
// character (NUL included) names no folder of its own; they are refused with the engine's
// path-not-found error (db::DatabaseError).
std::string schoolYearFolder(std::string_view baseFolder, std::string_view schoolName,
                             std::string_view yearCode);
// folder + "\" + file name.
std::string tableInFolder(std::string_view folder, std::string_view fileName);

// DEGER1 of the first paramalt.DB row whose BASLIK is "Aktif Dershane Kodu"; empty when there
// is none. The dataset must be open and declare BASLIK and DEGER1; it is left on its first row.
std::string activeSchool(db::Dataset& paramalt);

}  // namespace coursedb
