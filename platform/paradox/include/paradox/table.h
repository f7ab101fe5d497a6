// Paradox table files: .DB data, .MB memo/blob and .PX primary index.
// Text is kept as the bytes stored (code page 1254 for our own tables).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace paradox {

enum class FieldType {
    Alpha,
    Date,
    Short,
    Long,
    Money,
    Number,
    Logical,
    Memo,
    Blob,
    FmtMemo,
    OLE,
    Graphic,
    Time,
    Timestamp,
    AutoInc,
    BCD,
    Bytes
};

// Name of a type as the engine shows it ("Alpha", "AutoInc", ...).
const char* fieldTypeName(FieldType t);

struct FieldDesc {
    std::string name;  // bytes as stored
    FieldType type = FieldType::Alpha;
    // Alpha width, memo/blob bytes of the value kept in the record (stored size byte - 10),
    // BCD decimals, Bytes width; 0 otherwise.
    int size = 0;
    bool operator==(const FieldDesc&) const = default;
};

// Paradox day number: 1 = 1 Jan 0001 (proleptic Gregorian).
struct Date {
    int32_t days = 0;
    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};
// Milliseconds since midnight.
struct Time {
    int32_t ms = 0;
    bool operator==(const Time&) const = default;
    auto operator<=>(const Time&) const = default;
};
// Milliseconds since 1 Jan 0001 00:00, as stored (the day before day 1 counts as 0).
struct Timestamp {
    double ms = 0;
    bool operator==(const Timestamp&) const = default;
    auto operator<=>(const Timestamp&) const = default;
};

// Day number helpers (proleptic Gregorian calendar).
int32_t dateFromYmd(int year, int month, int day);
void ymdFromDate(int32_t days, int& year, int& month, int& day);

// One field value. Null is distinct from every value (0, "", false).
class Value {
public:
    using Storage =
        std::variant<std::monostate, int64_t, double, bool, Date, Time, Timestamp, std::string>;

    Value() = default;
    Value(int64_t v) : v_(v) {}
    Value(int v) : v_(int64_t(v)) {}
    Value(double v) : v_(v) {}
    Value(bool v) : v_(v) {}
    Value(Date v) : v_(v) {}
    Value(Time v) : v_(v) {}
    Value(Timestamp v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    static Value null() { return Value(); }

    bool isNull() const { return v_.index() == 0; }
    bool isInt() const { return std::holds_alternative<int64_t>(v_); }
    bool isDouble() const { return std::holds_alternative<double>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }
    bool isTime() const { return std::holds_alternative<Time>(v_); }
    bool isTimestamp() const { return std::holds_alternative<Timestamp>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }

    // Getters throw std::bad_variant_access on the wrong kind.
    int64_t asInt() const { return std::get<int64_t>(v_); }
    double asDouble() const { return std::get<double>(v_); }
    bool asBool() const { return std::get<bool>(v_); }
    Date asDate() const { return std::get<Date>(v_); }
    Time asTime() const { return std::get<Time>(v_); }
    Timestamp asTimestamp() const { return std::get<Timestamp>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }

    const Storage& storage() const { return v_; }
    bool operator==(const Value&) const = default;

private:
    Storage v_;
};

using Record = std::vector<Value>;

enum class ErrorKind {
    NotFound,          // file missing
    NotParadox,        // not a Paradox file of the expected kind
    Corrupt,           // structure damaged (torn write, looping chain, bad counts)
    KeyViolation,      // duplicate primary key
    PasswordRequired,  // encrypted table and no password given
    InvalidPassword,   // none of the given passwords fits
    Locked,            // another process holds the table
    IndexOutOfDate,    // an index file does not match the data
    UnsupportedSortOrder,
    Unsupported,      // a request this module does not carry out
    InvalidArgument,  // wrong record shape, value of the wrong kind, bad ordinal
    AlreadyExists,    // create over an existing file
    Io,               // the operating system refused a read or write
    ReadOnly,         // a write through a table opened ReadOnly
    RecordChanged,    // another process changed the record since it was read; nothing was changed
    RecordDeleted,    // another process deleted the record since it was read; nothing was changed
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

enum class OpenMode { ReadOnly, ReadWrite };

// What a commit survives. Process: a crash of any process (pages reach the system's cache in
// the journal's order; no sync). Power: also a power loss or system crash (the journal is
// synced before the pages, the pages before the journal is removed, the folder after).
enum class Durability { Process, Power };
// For every commit of this process from now on. Default Process.
void setDurability(Durability d);
Durability durability();

// Table passwords registered with the session. When given, an encrypted table opens only if
// one of them matches the password checksum stored in its header.
class PasswordProvider {
public:
    virtual ~PasswordProvider() = default;
    virtual std::vector<std::string> passwords() const = 0;
};

// Sort order written into the header of tables we create. Our key comparison for Alpha is
// byte order on cp1254, which is what this name stands for in our tables.
inline constexpr const char* kDefaultSortOrder = "ascii";

struct CreateOptions {
    int codePage = 1254;
    std::string sortOrder = kDefaultSortOrder;
    int blockSizeKB = 4;  // 1, 2, 4, 8, 16 or 32 (level 7)
    // Nonzero: an encrypted table whose header carries this password word (see checkPassword()).
    uint32_t encryption = 0;
};

struct IndexInfo {
    std::string name;               // "IULASKURSIYER"; empty for a single-field unnamed index
    std::vector<int> fieldNumbers;  // 0-based
    bool caseSensitive = true;
    bool maintained = true;
};

// Where a record lies in the .DB (for index hints). Block numbers are 1-based as stored.
struct RecordLocation {
    uint16_t block = 0;
    uint16_t slot = 0;  // 0-based record number inside the block
};

class TableExtension;

// A table's records as stored in the .DB (blocks decrypted), to be read in place without
// decoding (see RecordCodec): recordSize() bytes each, the fields at their stored offsets.
// What it shows never changes while it is held: a later write or reload of the table works on
// memory of its own, and these bytes live as long as this object or a copy of it.
class StoredRecords {
public:
    std::size_t recordSize() const { return size_; }
    std::uint32_t count() const { return count_; }
    // Calls f(record bytes) for each record in the table's order (keyed tables: key order).
    template <class F>
    void forEach(F&& f) const {
        for (const Run& r : runs_)
            for (std::uint32_t i = 0; i < r.count; ++i) f(r.first + std::size_t(i) * size_);
    }
    const std::uint8_t* at(std::uint32_t ordinal) const;  // nullptr past the end

private:
    friend class Table;
    struct Run {
        const std::uint8_t* first;
        std::uint32_t count, start;  // records in the block, ordinal of the first
    };
    std::shared_ptr<const void> keep_;
    std::vector<Run> runs_;  // the blocks holding records, in order
    std::size_t size_ = 0;
    std::uint32_t count_ = 0;
};

class Table {
public:
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    static std::unique_ptr<Table> open(const std::filesystem::path& dbFile,
                                       OpenMode mode = OpenMode::ReadOnly,
                                       const PasswordProvider* passwords = nullptr);
    // Refuses an existing file. keyFieldCount > 0 makes a keyed table (with its .PX).
    static void create(const std::filesystem::path& dbFile, std::vector<FieldDesc> fields,
                       int keyFieldCount, CreateOptions options = {});
    // Secondary indexes: carried out by the index code through TableExtension.
    static void createIndex(const std::filesystem::path& dbFile, const IndexInfo& index);

    const std::filesystem::path& path() const;
    OpenMode mode() const;
    const std::vector<FieldDesc>& fields() const;
    int fieldIndex(std::string_view name) const;  // case-insensitive (ASCII), -1 when absent
    int keyFieldCount() const;
    uint32_t recordCount() const;
    int codePage() const;
    std::string sortOrderName() const;
    bool isEncrypted() const;
    // The engine's password checksum algorithm is not public outside pxlib, which we do not use:
    // an encrypted table accepts any non-empty password (see passwordChecksum()).
    bool checkPassword(std::string_view password) const;
    uint32_t passwordChecksum() const;  // the header's encryption word; 0 when not encrypted
    int level() const;            // 3, 4 (3.5 and 4.0), 5, 7 as the header's version byte maps
    int fileVersionByte() const;  // raw version byte (0x03, 0x04 ... 0x0C)
    int blockSizeBytes() const;
    // Next auto-increment value: the header counter (last key issued) + 1.
    int64_t nextAutoInc() const;
    const std::vector<IndexInfo>& secondaryIndexes() const;

    Record read(uint32_t ordinal);
    // One field of a record. A blob field whose value lies in a missing .MB throws NotFound
    // naming the .MB; read() and scan() give null for it (see warnings()).
    Value readField(uint32_t ordinal, int field);
    // What makes the table readable only as far as it goes, one sentence each for the user: a
    // file cut short after its last record, a missing .MB. While there is any, every write
    // is refused (Corrupt) until the family is repaired.
    const std::vector<std::string>& warnings() const;
    // The records as they lie in memory now, held unchanged for the caller.
    StoredRecords storedRecords() const;
    // One record's stored bytes, valid until the next write or reload through this object.
    const std::uint8_t* recordBytes(uint32_t ordinal) const;
    const std::uint8_t* recordBytes(RecordLocation at) const;
    // A blob field's value from a record's stored bytes (of storedRecords() taken since the
    // last reload), as read() gives it.
    Value blobValue(const std::uint8_t* record, int field);
    // Decodes records in physical (for keyed tables: key) order.
    void scan(const std::function<void(uint32_t ordinal, const Record&)>& callback);
    // Fills AutoInc fields of `record` from the header counter. Returns the ordinal where it
    // landed.
    uint32_t append(Record& record);
    // Changes the record that was read as `expected` (as read, blobs included) and returns its
    // ordinal afterwards. Keyed tables find it by the primary key of `expected`; unkeyed tables
    // take the record at `ordinalHint`. Another process deleted it: Error(RecordDeleted); changed
    // it: Error(RecordChanged); nothing is changed then.
    uint32_t update(uint32_t ordinalHint, const Record& expected, const Record& record);
    // Deletes the record that was read as `expected`, found as update() finds it.
    void remove(uint32_t ordinalHint, const Record& expected);
    // By position only, without checking what lies there.
    uint32_t update(uint32_t ordinal, const Record& record);
    void remove(uint32_t ordinal);
    // Keyed tables: ordinal of the first record whose leading key fields equal keyPrefix.
    std::optional<uint32_t> findKey(const Record& keyPrefix);
    RecordLocation location(uint32_t ordinal);
    void empty();
    void pack();
    // A write transaction on the table family: the lock is held from beginTransaction() to
    // commit() or rollback(); the writes between them are committed together or not at all.
    // A write outside a transaction is one transaction of its own. An error inside a
    // transaction that changed nothing (key violation, record changed or deleted, a bad value)
    // leaves the transaction open; any other error rolls it back.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;
    // beginTransaction(), body, commit(); rollback() when body throws. Inside a transaction it
    // only runs body.
    void writeBatch(const std::function<void()>& body);
    // The journal is kept beside the table between commits, emptied, while the table is in
    // use; this removes it (when no other program of ours is at the family). Closing does too.
    void releaseJournal();

    // Changes on every write through any Table object of this process on this file.
    uint64_t generation() const;
    // True when another process wrote the table since our last read.
    bool changedOnDisk() const;
    void reload();
    // Runs `body` under the family's read lock, after reading the table again when another
    // process wrote it: what `body` reads of the other family files (the indexes) belongs to
    // the same commit as the records. Inside this object's own transaction it only runs `body`.
    void readLocked(const std::function<void()>& body);
    // Counts the reads of the family from disk by this object (open, reload(), a write or
    // transaction that found the files changed): what decoded the records must decode again.
    uint64_t loads() const;

    struct Impl;
    Impl& impl() { return *d_; }

private:
    explicit Table(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d_;
};

// Compares two values of one field type the way primary keys are ordered (nulls first).
int compareValues(FieldType type, const Value& a, const Value& b);

}  // namespace paradox
