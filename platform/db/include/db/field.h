#pragma once
// A field of a dataset: the typed view of one stored column of the current record, and the one
// place that turns a value into its text. Reads of a closed dataset give null.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/error.h"
#include "db/value.h"

namespace db {

class Dataset;

enum DataType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftLargeint,
};

// The enumerator's name without the "ft" ("String", "Smallint", "AutoInc", ...).
const char* dataTypeName(DataType type);

// Declaration of a field before a dataset opens (or a stored field's description).
struct FieldDef {
    std::string name;
    DataType type = ftUnknown;
    int size = 0;  // text width in characters; declared size of a memo or blob; 0 otherwise
    bool readOnly = false;
};

// A field of an open dataset, bound by name to a stored column. Reads and writes go to the
// dataset's current record buffer.
class Field {
public:
    Field(Dataset* dataset, FieldDef def, int index);

    const std::string& fieldName() const { return def_.name; }
    DataType dataType() const { return def_.type; }
    int size() const { return def_.size; }
    int index() const { return index_; }  // position among the dataset's fields
    bool readOnly() const { return def_.readOnly; }
    void setReadOnly(bool value) { def_.readOnly = value; }
    Dataset* dataSet() const { return dataset_; }
    // Stored column this field is bound to while the dataset is open (-1 when closed).
    int storedIndex() const { return stored_; }
    DataType storedType() const { return storedType_; }

    bool isNull() const;
    const Value& value() const;    // the raw value of the current record; null while closed
    std::string asString() const;  // null -> ""; numbers and dates in the locale's format
    // The text a window shows for the current value, or for `value` read from another record of
    // this field's dataset (code page 1254): dates, times and currency in the locale's formats,
    // whole-number types without decimals, "(MEMO)"/"(BLOB)" for a memo or blob ("(Memo)"/"(Blob)"
    // when empty), "" for null.
    std::string displayText() const { return displayText(value()); }
    std::string displayText(const Value& value) const;
    std::int64_t asInteger() const;  // null -> 0
    double asFloat() const;          // null -> 0
    double asDateTime() const;       // null -> 0 (30.12.1899)
    bool asBoolean() const;          // null -> false

    // Setters need the dataset in edit or insert mode. An empty string stores null; a text is
    // cut to the declared width; texts given to number/date fields are parsed with the locale.
    void setAsString(std::string_view text);
    void setAsInteger(std::int64_t v);
    void setAsFloat(double v);
    void setAsDateTime(double v);
    void setAsBoolean(bool v);
    void setValue(const Value& v);
    void clear();

    // Used by the dataset at open and close.
    void bind(int storedIndex, DataType storedType);
    void unbind();

private:
    void write(Value v);
    DatabaseError error(const std::string& message) const;
    [[noreturn]] void accessError(const char* typeName) const;

    Dataset* dataset_;
    FieldDef def_;
    int index_;
    int stored_ = -1;
    DataType storedType_ = ftUnknown;
};

}  // namespace db
