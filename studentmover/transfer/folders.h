// Folders of the student mover: the base folder found from the course alias, the table paths
// of a school/year folder, and the prefix filter of the source list.
#pragma once

#include <string>
#include <string_view>

namespace db {
class Dataset;
}

namespace studentmover {

// The base folder from the PATH of the course alias: everything up to and including the first
// "Kurs" or "KURS" (letter case significant) and the one character after it; the path whole
// when neither word occurs.
std::string baseFolder(std::string_view aliasPath);

// base + school + "\" + year + file ("\kursiyer.db"). A school or year that would lead out of
// the base folder is refused with the engine's path-not-found error.
std::string tablePath(std::string_view base, std::string_view school, std::string_view year,
                      std::string_view file);

// The path "Dosyaları Aç" opens for one side's table. A side whose school or year box shows no
// choice is refused, before any table of it is touched, with the engine's path-not-found error
// for the folder that far, naming the host folder it resolves to and the configuration in use,
// and a line saying which box (`side`: "Kaynak" or "Hedef", UTF-8) lacks its choice.
std::string sideTablePath(std::string_view base, std::string_view school, std::string_view year,
                          std::string_view file, std::string_view side);

// The folder part of a table path (everything before its last '\').
std::string folderOf(std::string_view tablePath);

// What a filter box does on each change: filtering on, keeping the rows whose field begins
// with the typed text (letter case significant), off again when the box is empty. The box
// changed last replaces the whole filter. The text is a structured condition, never filter
// expression text.
void applyPrefixFilter(db::Dataset& dataset, std::string_view field, std::string_view text);

}  // namespace studentmover
