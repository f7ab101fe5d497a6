#include <coursedb/folders.h>
#include <coursedb/schema.h>

#include <algorithm>

#include "db/dataset.h"
#include "db/error.h"
#include "os/path.h"

namespace coursedb {

std::vector<std::string> yearCodes(std::string_view yil, const os::Locale& locale) {
    // The count goes through text as the tools compute it; a fraction fails the integer read.
    const std::string quotient = os::formatFloat(double(yil.size()) / 4.0, locale);
    const auto n = os::parseInt(quotient);
    std::vector<std::string> out;
    out.reserve(size_t(n));
    for (std::int64_t i = 0; i < n; ++i) out.emplace_back(yil.substr(size_t(i) * 4, 4));
    return out;
}

namespace {

// A name that is no folder of its own under the base: one leading out of it, an empty one, one
// of dots and blanks only (the host reads it as the base or its parent), or one holding a
// control character (a NUL cuts the host path short, into another school's folder).
bool leavesFolder(std::string_view name) {
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    return control || name.find_first_not_of(". ") == std::string_view::npos ||
           name.find_first_of("\\/:") != std::string_view::npos ||
           name.find("..") != std::string_view::npos;
}

}  // namespace

std::string schoolYearFolder(std::string_view baseFolder, std::string_view schoolName,
                             std::string_view yearCode) {
    std::string folder =
        std::string(baseFolder) + std::string(schoolName) + "\\" + std::string(yearCode);
    if (leavesFolder(schoolName) || leavesFolder(yearCode))
        // The engine's error for a folder that does not exist.
        throw db::DatabaseError::pathNotFound(folder);
    return folder;
}

std::string tableInFolder(std::string_view folder, std::string_view fileName) {
    if (!fileName.empty() && fileName.front() == '\\') fileName.remove_prefix(1);
    return std::string(folder) + "\\" + std::string(fileName);
}

std::string activeSchool(db::Dataset& paramalt) {
    db::Field& title = paramalt.fieldByName("BASLIK");
    db::Field& value = paramalt.fieldByName("DEGER1");
    std::string found;
    for (paramalt.first(); !paramalt.eof(); paramalt.next()) {
        if (title.asString() == codes::kActiveSchoolTitle) {
            found = value.asString();
            break;
        }
    }
    paramalt.first();
    return found;
}

}  // namespace coursedb
