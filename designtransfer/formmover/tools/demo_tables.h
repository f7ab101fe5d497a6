#pragma once
// Form-design tables made by our own writer, for the demo folders and the tests.
#include <cstdint>
#include <string>

namespace formdemo {

// FORMTOP.DB, formAlt.DB, FrmAlan.DB and FrmYard.DB with the indexes the tool opens them by.
void createTables(const std::string& folder);
std::int64_t addForm(const std::string& folder, const std::string& name, const std::string& kind);
// A variant with `fields` field rows and `formulas` formula rows; returns the variant key.
std::int64_t addVariant(const std::string& folder, std::int64_t form, const std::string& reportName,
                        int fields, int formulas);

}  // namespace formdemo
