#pragma once
// Report tables made by our own writer, for the demo folders and the tests: the thirteen tables
// of one folder with the indexes the tool links them by, and rows added through a small tree
// builder.
#include <cstdint>
#include <string>

namespace reportdemo {

// Creates the thirteen tables in `folder`. `varValueIsNumber`: RAP_VAR.DB's DEGER is a Number
// instead of a text (a staging folder whose field cannot take every source value).
void createTables(const std::string& folder, bool varValueIsNumber = false);

// Appends one row; `values` are "FIELD=value" pairs split by '|', texts in UTF-8. Returns ULAS.
std::int64_t addRow(const std::string& folder, const std::string& table, const std::string& values);

// A heading with `reports` reports, each with a full tree below it (every table of the tree);
// returns the heading's ULAS.
std::int64_t addHeading(const std::string& folder, const std::string& name, int reports);

}  // namespace reportdemo
