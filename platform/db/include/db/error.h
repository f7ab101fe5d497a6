#pragma once
#include <stdexcept>
#include <string>

namespace db {

// Every error of the engine and of the dataset layer. what() is the exact English text the
// tools show; framework errors of a named dataset start with "<name>: ".
class DatabaseError : public std::runtime_error {
 public:
  enum class Kind {
    General,
    Closed,          // Cannot perform this operation on a closed dataset
    Open,            // ... on an open dataset
    NotEditing,      // Dataset not in edit or insert mode
    ReadOnly,        // Cannot modify a read-only dataset / Field '%s' cannot be modified
    FieldNotFound,
    TypeMismatch,
    Conversion,      // a value a field cannot take
    UnknownAlias,
    PathNotFound,
    TableNotFound,
    Locked,
    InvalidPassword,
    KeyViolation,
    RecordChanged,   // another program changed the row since it was read
    RecordDeleted,   // another program deleted it
    IndexNotFound,
    Corrupt,
    Io,
  };
  explicit DatabaseError(const std::string& text, Kind kind = Kind::General)
      : std::runtime_error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace db
