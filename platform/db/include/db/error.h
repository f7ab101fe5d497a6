#pragma once
// The errors of the engine and of the dataset layer, and the texts they carry.
//
// what() is the exact English text the tools show (code page 1254 where it quotes a name).
// An engine error is its message, then on a line of its own the thing it concerns; errors
// about where a database lies add to that line where it was looked for (the configuration
// file read and the host folder a Windows path resolved to). Framework errors of a named
// dataset start with "<name>: " (Dataset::error adds it).
#include <stdexcept>
#include <string>

namespace db {

class DatabaseError : public std::runtime_error {
public:
    enum class Kind {
        General,
        Closed,      // Cannot perform this operation on a closed dataset
        Open,        // ... on an open dataset
        NotEditing,  // Dataset not in edit or insert mode
        ReadOnly,    // Cannot modify a read-only dataset / Field '%s' cannot be modified
        FieldNotFound,
        TypeMismatch,
        Conversion,  // a value a field cannot take
        UnknownAlias,
        PathNotFound,
        TableNotFound,
        Locked,
        InvalidPassword,
        KeyViolation,
        RecordChanged,  // another program changed the row since it was read
        RecordDeleted,  // another program deleted it
        IndexNotFound,
        Corrupt,
        Io,
    };
    explicit DatabaseError(const std::string& text, Kind kind = Kind::General)
        : std::runtime_error(text), kind_(kind) {}
    Kind kind() const { return kind_; }

    // The engine's errors. `where`, when not empty, is appended to the second line after ", ".
    static DatabaseError unknownDatabase(const std::string& alias, const std::string& where = {});
    static DatabaseError pathNotFound(const std::string& file, const std::string& where = {});
    static DatabaseError tableDoesNotExist(const std::string& file, const std::string& where = {});
    static DatabaseError tableBusy(const std::string& table);
    static DatabaseError invalidPassword(const std::string& table);
    static DatabaseError keyViolation();
    static DatabaseError indexDoesNotExist(const std::string& index);
    static DatabaseError fileExists(const std::string& file);
    static DatabaseError recordChanged();
    static DatabaseError recordDeleted();
    // Session transactions.
    static DatabaseError transactionActive();
    static DatabaseError transactionRolledBack();

private:
    Kind kind_;
};

// Texts of the dataset framework, for errors a dataset raises under its own name.
namespace text {

inline constexpr const char* kClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* kOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* kNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* kReadOnlyDataset = "Cannot modify a read-only dataset";
inline constexpr const char* kEmptyDataset = "Cannot perform this operation on an empty dataset";
inline constexpr const char* kRecordNotFound = "Record not found";
inline constexpr const char* kCircular = "Circular datalinks are not allowed";
inline constexpr const char* kFieldIndex = "Field index out of range";
// Between an engine error's message and its context.
inline constexpr const char* kLineBreak = "\r\n";

std::string fieldNotFound(const std::string& field);
std::string typeMismatch(const std::string& field, const std::string& expected,
                         const std::string& actual);
std::string fieldReadOnly(const std::string& field);
std::string accessError(const std::string& field, const std::string& type);
std::string invalidInteger(const std::string& value, const std::string& field);
std::string invalidFloat(const std::string& value, const std::string& field);
std::string invalidBool(const std::string& value, const std::string& field);
std::string invalidDate(const std::string& value);
std::string invalidDateTime(const std::string& value);

}  // namespace text
}  // namespace db
