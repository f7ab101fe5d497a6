#include "transfer/folders.h"

#include "coursedb/folders.h"
#include "db/dataset.h"

namespace studentmover {

std::string baseFolder(std::string_view path) {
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

std::string folderOf(std::string_view tablePath) {
    const auto slash = tablePath.rfind('\\');
    return std::string(slash == std::string_view::npos ? std::string_view()
                                                       : tablePath.substr(0, slash));
}

void applyPrefixFilter(db::Dataset& dataset, std::string_view field, std::string_view text) {
    dataset.setFiltered(true);
    dataset.setFilterConditions(
        {{std::string(field), db::FilterOp::StartsWith, std::string(text)}});
    if (text.empty()) dataset.setFiltered(false);
}

}  // namespace studentmover
