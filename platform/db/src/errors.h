/*
 * Collects the English message texts as constants and small builders, so callers can use a text
 * without constructing an error. Dataset-state messages are plain constants. The field builders
 * quote the field name and the offending value. The engine builders put the message first, then
 * the line break, then a labelled context such as the file or table.
 */
#pragma once
// English texts of the old engine and framework, in one place.
#include <string>

namespace db::text {

// Raised for any operation that needs an open dataset when it is closed; kOpen is the reverse
// case.
inline constexpr const char* kClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* kOpen = "Cannot perform this operation on an open dataset";
// Used for field writes attempted while the dataset is neither editing nor inserting.
inline constexpr const char* kNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* kReadOnlyDataset = "Cannot modify a read-only dataset";
inline constexpr const char* kEmptyDataset = "Cannot perform this operation on an empty dataset";
inline constexpr const char* kRecordNotFound = "Record not found";
inline constexpr const char* kCircular = "Circular datalinks are not allowed";
inline constexpr const char* kFieldIndex = "Field index out of range";
// Same words as the key, record and transaction errors built in error.cpp, so both sources produce
// identical text.
inline constexpr const char* kKeyViolation = "Key violation.";
inline constexpr const char* kRecordChanged = "Couldn't perform the edit because another user changed the record.";
inline constexpr const char* kRecordDeleted = "Record/Key deleted.";
inline constexpr const char* kTransactionActive = "A transaction is already active.";
inline constexpr const char* kTransactionRolledBack =
    "The transaction was rolled back after an error; nothing of it was written.";
// A carriage return and line feed pair, placing the context of an engine error on its own line.
inline constexpr const char* kLineBreak = "\r\n";

inline std::string fieldNotFound(const std::string& f) { return "Field '" + f + "' not found"; }
// Names both types: typeMismatch("Qty", "Integer", "String") gives "Type mismatch for field 'Qty',
// expecting: Integer actual: String".
inline std::string typeMismatch(const std::string& f, const std::string& expected, const std::string& actual) {
  return "Type mismatch for field '" + f + "', expecting: " + expected + " actual: " + actual;
}
inline std::string fieldReadOnly(const std::string& f) { return "Field '" + f + "' cannot be modified"; }
inline std::string accessError(const std::string& f, const std::string& type) {
  return "Cannot access field '" + f + "' as type " + type;
}
// The rejected text comes first and the field second, matching the order of the parameters.
inline std::string invalidInteger(const std::string& v, const std::string& f) {
  return "'" + v + "' is not a valid integer value for field '" + f + "'";
}
inline std::string invalidFloat(const std::string& v, const std::string& f) {
  return "'" + v + "' is not a valid floating point value for field '" + f + "'";
}
inline std::string invalidBool(const std::string& v, const std::string& f) {
  return "'" + v + "' is not a valid boolean value for field '" + f + "'";
}
// Names no field, only the rejected text.
inline std::string invalidDate(const std::string& v) { return "'" + v + "' is not a valid date"; }
inline std::string invalidDateTime(const std::string& v) { return "'" + v + "' is not a valid date and time"; }

// Engine errors: the message, then its context on a line of its own.
inline std::string unknownAlias(const std::string& alias) {
  // unknownAlias("Main") gives "Unknown database." and, on the next line, "Alias: Main".
  return std::string("Unknown database.") + kLineBreak + "Alias: " + alias;
}
inline std::string pathNotFound(const std::string& file) {
  return std::string("Path not found.") + kLineBreak + "File: " + file;
}
inline std::string tableNotFound(const std::string& file) {
  return std::string("Table does not exist.") + kLineBreak + "File: " + file;
}
// The label is "Table" even though the parameter is named file.
inline std::string tableBusy(const std::string& file) {
  return std::string("Table is busy.") + kLineBreak + "Table: " + file;
}
inline std::string invalidPassword(const std::string& file) {
  return std::string("Invalid password.") + kLineBreak + "Table: " + file;
}
inline std::string indexNotFound(const std::string& index) {
  return std::string("Index does not exist.") + kLineBreak + "Index: " + index;
}
inline std::string fileExists(const std::string& file) {
  return std::string("File already exists.") + kLineBreak + "File: " + file;
}

}  // namespace db::text
