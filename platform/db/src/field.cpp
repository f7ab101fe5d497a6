/*
 * Lets callers read and write one column of a dataset's current record as string, integer, float,
 * date-time or boolean, converting between the stored value and the requested type. Reads pull the
 * value from the dataset's current record through the bound stored index and convert it by its
 * alternative. Writes convert by the stored type's kind, range-check whole numbers, and hand the
 * result to the dataset through write. bind must run before reads return anything; unbound or
 * closed fields read as null.
 */
#include "db/field.h"

#include <cmath>

#include "db/dataset.h"
#include "db/error.h"
#include "kinds.h"
#include "os/locale.h"

namespace db {

// Maps a data type to a display name by its integer value; anything outside 0..ftLargeint reads
// "Unknown".
const char* dataTypeName(DataType t) {
    static const char* names[] = {
        "Unknown",  "String", "Smallint", "Integer", "Word",     "Boolean",    "Float",
        "Currency", "BCD",    "Date",     "Time",    "DateTime", "Bytes",      "VarBytes",
        "AutoInc",  "Blob",   "Memo",     "Graphic", "FmtMemo",  "ParadoxOle", "Largeint"};
    const int i = static_cast<int>(t);
    return i >= 0 && i <= static_cast<int>(ftLargeint) ? names[i] : "Unknown";
}

Field::Field(Dataset* dataset, FieldDef def, int index)
    : dataset_(dataset), def_(std::move(def)), index_(index) {}

void Field::bind(int storedIndex, DataType storedType) {
    stored_ = storedIndex;
    storedType_ = storedType;
}
// With stored_ at -1, value() falls through to null until bind runs again.
void Field::unbind() { stored_ = -1; }

// Returns a reference into the current record, so it stays meaningful only while that record is
// current and unchanged.
const Value& Field::value() const {
    static const Value kNull;
    // The framework reads a field of a closed dataset as empty rather than failing.
    if (!dataset_->active()) return kNull;
    const Record& r = dataset_->currentRecord();
    // An index past the record's end, as when unbound, reads as null instead of failing.
    if (stored_ < 0 || stored_ >= static_cast<int>(r.size())) return kNull;
    // A null memo slot is first passed to checkReadable, which may act on it before the slot is
    // returned.
    if (kindOf(storedType_) == Kind::Memo && db::isNull(r[stored_]))
        dataset_->checkReadable(stored_);
    return r[stored_];
}

bool Field::isNull() const { return db::isNull(value()); }

void Field::accessError(const char* typeName) const {
    throw dataset_->error(text::accessError(def_.name, typeName), DatabaseError::Kind::Conversion);
}

namespace {

// Hours, minutes and seconds only; milliseconds are decoded but dropped.
std::string timeText(double d) {
    int h, m, s, ms;
    os::decodeTime(d, h, m, s, ms);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return buf;
}

// A day number or float by type; null and other values are handled by the callers.
std::string numberText(double d, DataType type) {
    switch (type) {
        case ftDate:
            return os::formatDate(d);
        case ftDateTime:
            return os::formatDateTime(d);
        case ftTime:
            return timeText(d);
        default:
            return os::formatFloat(d);
    }
}

}  // namespace

// Null yields an empty string; doubles are formatted by the stored type, so a Date slot prints as
// a date.
std::string Field::asString() const {
    const Value& v = value();
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    if (auto d = std::get_if<double>(&v)) return numberText(*d, storedType_);
    return {};
}

// Memo types show "(Memo)" when null and "(MEMO)" otherwise; other memo-kind types show "(Blob)"
// or "(BLOB)".
std::string Field::displayText(const Value& v) const {
    // By the declared type, as the framework's display text: a memo or blob is not shown.
    const bool null = db::isNull(v);
    switch (kindOf(def_.type)) {
        case Kind::Memo:
            if (def_.type == ftMemo || def_.type == ftFmtMemo) return null ? "(Memo)" : "(MEMO)";
            return null ? "(Blob)" : "(BLOB)";
        default:
            break;
    }
    if (null) return {};
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    if (auto i = std::get_if<std::int64_t>(&v))
        return def_.type == ftCurrency ? os::formatCurrency(static_cast<double>(*i))
                                       : std::to_string(*i);
    const double d = std::get<double>(v);
    if (def_.type == ftCurrency) return os::formatCurrency(d);
    // A whole-number field holding a double is cut toward zero, so 3.7 shows as "3".
    if (kindOf(def_.type) == Kind::Whole) return std::to_string(static_cast<std::int64_t>(d));
    return numberText(d, def_.type);
}

std::int64_t Field::asInteger() const {
    const Value& v = value();
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    // Rounds half away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    if (auto d = std::get_if<double>(&v)) return std::llround(*d);
    if (auto s = std::get_if<std::string>(&v)) {
        std::int64_t out = 0;
        if (!os::tryParseInt(*s, out))
            throw dataset_->error(text::invalidInteger(*s, def_.name),
                                  DatabaseError::Kind::Conversion);
        return out;
    }
    // Booleans cannot be read as integers; null returns 0.
    if (std::holds_alternative<bool>(v)) accessError("Integer");
    return 0;
}

double Field::asFloat() const {
    const Value& v = value();
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto s = std::get_if<std::string>(&v)) {
        double out = 0;
        if (!os::tryParseFloat(*s, out))
            throw dataset_->error(text::invalidFloat(*s, def_.name),
                                  DatabaseError::Kind::Conversion);
        return out;
    }
    if (std::holds_alternative<bool>(v)) accessError("Float");
    return 0;
}

// Integers are not accepted here: any non-null value other than a double or parseable string
// raises an access error.
double Field::asDateTime() const {
    const Value& v = value();
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto s = std::get_if<std::string>(&v)) {
        double out = 0;
        if (!os::tryParseDate(*s, out))
            throw DatabaseError(text::invalidDate(*s), DatabaseError::Kind::Conversion);
        return out;
    }
    if (!db::isNull(v)) accessError("DateTime");
    return 0;
}

bool Field::asBoolean() const {
    const Value& v = value();
    if (auto b = std::get_if<bool>(&v)) return *b;
    if (auto s = std::get_if<std::string>(&v))
        return !s->empty() && std::string("TtYy").find((*s)[0]) != std::string::npos;
    if (!db::isNull(v)) accessError("Boolean");
    return false;
}

// Every write goes through the dataset, which decides what happens to the new value.
void Field::write(Value v) { dataset_->fieldChanged(*this, std::move(v)); }

void Field::setValue(const Value& v) {
    if (auto s = std::get_if<std::string>(&v)) return setAsString(*s);
    if (auto i = std::get_if<std::int64_t>(&v)) return setAsInteger(*i);
    if (auto d = std::get_if<double>(&v)) return setAsFloat(*d);
    if (auto b = std::get_if<bool>(&v)) return setAsBoolean(*b);
    // Null and any other alternative clear the field.
    clear();
}

void Field::clear() { write(Value{}); }

namespace {
// Only Smallint, Integer, AutoInc and Word are bounded; other types return unchecked. 70000 for a
// Word field throws "...The allowed range is 0 to 65535".
void checkRange(const Dataset* ds, const std::string& name, DataType t, double v) {
    double lo = 0, hi = 0;
    if (t == ftSmallint)
        lo = -32768, hi = 32767;
    else if (t == ftInteger || t == ftAutoInc)
        lo = -2147483648.0, hi = 2147483647.0;
    else if (t == ftWord)
        lo = 0, hi = 65535;
    else
        return;
    if (v < lo || v > hi) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "%g is not a valid value for field '%s'. The allowed range is %g to %g", v,
                      name.c_str(), lo, hi);
        throw ds->error(buf, DatabaseError::Kind::Conversion);
    }
}
}  // namespace

void Field::setAsString(std::string_view textIn) {
    std::string t(textIn);
    // The emptiness check precedes any parsing, so "" never reaches the conversion cases below.
    if (t.empty()) return write(Value{});  // an empty string is stored as null
    // Uses the declared type when no stored type is bound yet.
    switch (kindOf(storedType_ == ftUnknown ? def_.type : storedType_)) {
        case Kind::Text:
            // A String field with size 5 truncates "abcdefg" to "abcde"; a size of zero or less
            // leaves the text whole.
            if (def_.type == ftString && def_.size > 0 && static_cast<int>(t.size()) > def_.size)
                t.resize(def_.size);
            return write(std::move(t));
        case Kind::Memo:
            return write(std::move(t));
        case Kind::Whole: {
            std::int64_t v = 0;
            if (!os::tryParseInt(t, v)) throw error(text::invalidInteger(t, def_.name));
            return setAsInteger(v);
        }
        case Kind::Float: {
            double v = 0;
            if (!os::tryParseFloat(t, v)) throw error(text::invalidFloat(t, def_.name));
            return setAsFloat(v);
        }
        case Kind::Date: {
            double v = 0;
            if (!os::tryParseDate(t, v)) {
                // date and time: the date, a blank, hh:mm[:ss]
                const auto sp = t.find(' ');
                int h = 0, m = 0, s = 0;
                if (sp == std::string::npos || !os::tryParseDate(t.substr(0, sp), v) ||
                    std::sscanf(t.c_str() + sp + 1, "%d:%d:%d", &h, &m, &s) < 2)
                    throw DatabaseError(
                        storedType_ == ftDate ? text::invalidDate(t) : text::invalidDateTime(t),
                        DatabaseError::Kind::Conversion);
                v += os::encodeTime(h, m, s, 0);
            }
            return setAsDateTime(v);
        }
        case Kind::Time: {
            int h = 0, m = 0, s = 0;
            // At least hours and minutes: "14:30" passes, "14" throws.
            if (std::sscanf(t.c_str(), "%d:%d:%d", &h, &m, &s) < 2)
                throw DatabaseError("'" + t + "' is not a valid time",
                                    DatabaseError::Kind::Conversion);
            return setAsDateTime(os::encodeTime(h, m, s, 0));
        }
        case Kind::Boolean: {
            // Stricter than asBoolean: "yes" or "t" are rejected here.
            if (t == "True" || t == "TRUE" || t == "true" || t == "T" || t == "Y")
                return setAsBoolean(true);
            if (t == "False" || t == "FALSE" || t == "false" || t == "F" || t == "N")
                return setAsBoolean(false);
            throw error(text::invalidBool(t, def_.name));
        }
        default:
            return write(std::move(t));
    }
}

DatabaseError Field::error(const std::string& message) const {
    return dataset_->error(message, DatabaseError::Kind::Conversion);
}

void Field::setAsInteger(std::int64_t v) {
    switch (kindOf(storedType_)) {
        case Kind::Text:
        case Kind::Memo:
            // Text goes back through setAsString, whose Text case writes it, so no loop arises.
            return setAsString(std::to_string(v));
        case Kind::Whole:
            // Checked before writing, so an out-of-range value leaves the field untouched.
            checkRange(dataset_, def_.name, storedType_, static_cast<double>(v));
            return write(v);
        case Kind::Float:
        case Kind::Date:
        case Kind::Time:
            return write(static_cast<double>(v));
        case Kind::Boolean:
            return write(v != 0);
        default:
            accessError("Integer");
    }
}

void Field::setAsFloat(double v) {
    switch (kindOf(storedType_)) {
        case Kind::Text:
        case Kind::Memo:
            return setAsString(os::formatFloat(v));
        case Kind::Whole:
            // Checked before rounding: 32767.4 passes for a Smallint and is stored as 32767, while
            // 32767.6 throws.
            checkRange(dataset_, def_.name, storedType_, v);
            return write(static_cast<std::int64_t>(std::llround(v)));
        case Kind::Float:
        case Kind::Time:
            return write(v);
        case Kind::Date:
            // Routed through setAsDateTime so a Date field drops the time part.
            return setAsDateTime(v);
        default:
            accessError("Float");
    }
}

void Field::setAsDateTime(double v) {
    switch (kindOf(storedType_)) {
        case Kind::Text:
        case Kind::Memo:
            return setAsString(storedType_ == ftDate ? os::formatDate(v) : os::formatDateTime(v));
        case Kind::Date:
            return write(storedType_ == ftDate ? std::trunc(v) : v);  // a Date keeps the day only
        case Kind::Time:
            // Keeps only the fraction: 45000.75 is stored as 0.75.
            return write(v - std::trunc(v));
        case Kind::Float:
            return write(v);
        default:
            accessError("DateTime");
    }
}

void Field::setAsBoolean(bool v) {
    switch (kindOf(storedType_)) {
        case Kind::Boolean:
            return write(v);
        case Kind::Text:
        case Kind::Memo:
            return setAsString(v ? "True" : "False");
        default:
            // A boolean cannot be written to a numeric or date field.
            accessError("Boolean");
    }
}

}  // namespace db
