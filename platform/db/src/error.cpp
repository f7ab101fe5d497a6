/*
 * Builds the database errors the engine raises, each with a fixed English message and a kind. Most
 * factories go through engineError, which puts the offending alias, file, table or index on a
 * second line under a label. The rest carry only the message. The `text` functions return bare
 * message strings that the field code formats with the field name and the rejected value.
 */
#include "db/error.h"

namespace db {
namespace {

// "<message>\r\n<label>: <subject>[, <where>]"
DatabaseError engineError(const char* message, const char* label, const std::string& subject,
                          DatabaseError::Kind kind, const std::string& where = {}) {
    // The message and its context are split by the line break, so unknownDatabase("Main") yields
    // "Unknown database." then "Alias: Main" on the next line.
    std::string text = std::string(message) + text::kLineBreak + label + ": " + subject;
    // An empty `where` adds nothing; with where "open table" the second line becomes "Alias: Main,
    // open table".
    if (!where.empty()) text += ", " + where;
    return DatabaseError(text, kind);
}

}  // namespace

DatabaseError DatabaseError::unknownDatabase(const std::string& alias, const std::string& where) {
    return engineError("Unknown database.", "Alias", alias, Kind::UnknownAlias, where);
}
DatabaseError DatabaseError::pathNotFound(const std::string& file, const std::string& where) {
    return engineError("Path not found.", "File", file, Kind::PathNotFound, where);
}
DatabaseError DatabaseError::tableDoesNotExist(const std::string& file, const std::string& where) {
    return engineError("Table does not exist.", "File", file, Kind::TableNotFound, where);
}
// The busy, password and index errors take no `where`, so their second line is only the label and
// the subject.
DatabaseError DatabaseError::tableBusy(const std::string& table) {
    return engineError("Table is busy.", "Table", table, Kind::Locked);
}
DatabaseError DatabaseError::invalidPassword(const std::string& table) {
    return engineError("Invalid password.", "Table", table, Kind::InvalidPassword);
}
// Only the message: no line break and no context line follow it.
DatabaseError DatabaseError::keyViolation() {
    return DatabaseError("Key violation.", Kind::KeyViolation);
}
DatabaseError DatabaseError::indexDoesNotExist(const std::string& index) {
    return engineError("Index does not exist.", "Index", index, Kind::IndexNotFound);
}
// Reported with the General kind, not a dedicated one.
DatabaseError DatabaseError::fileExists(const std::string& file) {
    return engineError("File already exists.", "File", file, Kind::General);
}
DatabaseError DatabaseError::recordChanged() {
    return DatabaseError("Couldn't perform the edit because another user changed the record.",
                         Kind::RecordChanged);
}
DatabaseError DatabaseError::recordDeleted() {
    return DatabaseError("Record/Key deleted.", Kind::RecordDeleted);
}
// Built without an explicit kind, unlike the factories above, so it gets whatever kind the
// two-argument-less constructor assigns.
DatabaseError DatabaseError::transactionActive() {
    return DatabaseError("A transaction is already active.");
}
DatabaseError DatabaseError::transactionRolledBack() {
    return DatabaseError(
        "The transaction was rolled back after an error; nothing of it was written.");
}

namespace text {

// Quotes the field name: fieldNotFound("Price") gives "Field 'Price' not found".
std::string fieldNotFound(const std::string& f) { return "Field '" + f + "' not found"; }
std::string typeMismatch(const std::string& f, const std::string& expected,
                         const std::string& actual) {
    return "Type mismatch for field '" + f + "', expecting: " + expected + " actual: " + actual;
}
std::string fieldReadOnly(const std::string& f) { return "Field '" + f + "' cannot be modified"; }
std::string accessError(const std::string& f, const std::string& type) {
    return "Cannot access field '" + f + "' as type " + type;
}
// The value comes first, then the field: invalidInteger("12a", "Qty") gives "'12a' is not a valid
// integer value for field 'Qty'".
std::string invalidInteger(const std::string& v, const std::string& f) {
    return "'" + v + "' is not a valid integer value for field '" + f + "'";
}
std::string invalidFloat(const std::string& v, const std::string& f) {
    return "'" + v + "' is not a valid floating point value for field '" + f + "'";
}
std::string invalidBool(const std::string& v, const std::string& f) {
    return "'" + v + "' is not a valid boolean value for field '" + f + "'";
}
std::string invalidDate(const std::string& v) { return "'" + v + "' is not a valid date"; }
std::string invalidDateTime(const std::string& v) {
    return "'" + v + "' is not a valid date and time";
}

}  // namespace text
}  // namespace db
