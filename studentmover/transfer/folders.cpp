/*
 * Builds the folder and table paths the mover opens, and the source list's text filter. baseFolder
 * cuts the course alias path down to a base. tablePath and sideTablePath add school, year and file
 * to that base. folderOf turns a table path back into the folder the copy check compares, and
 * applyPrefixFilter sets a dataset's structured filter.
 */
#include "transfer/folders.h"

#include "coursedb/folders.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/session.h"
#include "os/cp1254.h"
#include "os/path.h"

namespace studentmover {

std::string baseFolder(std::string_view path) {
    // Example: "C:\Kurs\data" matches at i = 3 and returns its first 8 characters, "C:\Kurs\".
    for (std::size_t i = 0; i + 4 <= path.size(); ++i) {
        const std::string_view word = path.substr(i, 4);
        if (word == "Kurs" || word == "KURS") return std::string(path.substr(0, i + 5));
    }
    return std::string(path);
}

std::string tablePath(std::string_view base, std::string_view school, std::string_view year,
                      std::string_view file) {
    return coursedb::schoolYearFolder(base, school, year) + std::string(file);
}

std::string sideTablePath(std::string_view base, std::string_view school, std::string_view year,
                          std::string_view file, std::string_view side) {
    // With both boxes chosen this is the usual path; every other case below ends in a throw.
    if (!school.empty() && !year.empty()) return tablePath(base, school, year, file);
    // The folder as far as the choices reach: the base alone when there is no school, or base,
    // school and '\' when there is no year.
    const std::string folder =
        std::string(base) + std::string(school) + (school.empty() ? "" : "\\");
    db::Session& session = db::Session::instance();
    std::string where;
    // If resolving through the session's drive map fails, the resolver's message stands where the
    // host folder would be named.
    try {
        where = "host folder " +
                os::cp1254::fromUtf8(os::resolvePath(folder, session.config().driveMap()).string());
    } catch (const os::PathError& e) {
        where = e.what();
    }
    // Names the box that lacks a choice: the school box when the school is empty, otherwise the
    // year box, such as "Hedef Yıl".
    const std::string box = std::string(side) + (school.empty() ? " Kurs Adı" : " Yıl");
    const std::string missing =
        "\"" + box + "\" seçilmedi: " + (school.empty() ? "bir kurs ve yıl" : "bir yıl") +
        " seçip \"Dosyaları Aç\" düğmesine yeniden basın.";
    throw db::DatabaseError(std::string(db::DatabaseError::pathNotFound(
                                            folder, where + ", " + session.configurationNote())
                                            .what()) +
                                db::text::kLineBreak + os::cp1254::fromUtf8(missing),
                            db::DatabaseError::Kind::PathNotFound);
}

std::string folderOf(std::string_view tablePath) {
    const auto slash = tablePath.rfind('\\');
    return std::string(slash == std::string_view::npos ? std::string_view()
                                                       : tablePath.substr(0, slash));
}

void applyPrefixFilter(db::Dataset& dataset, std::string_view field, std::string_view text) {
    dataset.setFiltered(true);
    dataset.setFilterConditions(
        {{std::string(field), db::FilterOp::StartsWith, std::string(text)}});
    // The filter is switched on before the condition is set and off again only for empty text, so
    // an empty box shows every row.
    if (text.empty()) dataset.setFiltered(false);
}

}  // namespace studentmover
