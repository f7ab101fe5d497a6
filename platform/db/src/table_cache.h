#pragma once
// The rows of one Paradox table, shared by every db::Table of this program on its file.
//
// Rows are their stored records (see paradox::RecordCodec), read in place where the table keeps
// them (paradox::StoredRecords, held unchanged while the cache holds it), and a field is decoded
// when it is read: memory follows the file, and opening a table decodes and copies no record.
// A row this program writes keeps its record in an arena of its own until the rows are pointed
// at the table's records again. Blob values, which live in the .MB, are kept beside the record as
// their bytes.
//
// Rows. Each row has an id that lasts as long as the row does. When another program has written
// the family, the rows are read again and keep their ids by primary key (unkeyed tables: by
// their values), so a dataset standing on a row still stands on it. Physical order is a list of
// slots: a delete empties its slot (no renumbering); a row's ordinal, which the engine wants as
// a hint, is counted by a Fenwick tree over the slots. Emptied slots are squeezed out once they
// outnumber the rows.
//
// Writes. Every write runs inside the engine's transaction on the family: the session's (see
// Session::startTransaction) or one of its own that commits at once, so that a post outside a
// transaction is written through as before. The first write of a transaction takes the lock,
// and the files are checked once, under it: rows another program wrote are read before the
// write. An update or delete names its row by the record as this program read it; when another
// program changed or deleted it meanwhile the engine refuses ("Couldn't perform the edit
// because another user changed the record.", "Record/Key deleted.") and nothing changes.
//
// Lifetime. A cache outlives its last db::Table: closed caches stay in a list, least recently
// used first out, bounded by memory (the table's files and its decoded rows) and by count. An
// open finds its cache again after one cheap check of the files (size, time, header); another
// program's write makes it read them again.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/dataset.h"
#include "db/error.h"
#include "each.h"
#include "os/memory.h"
#include "paradox/record_codec.h"
#include "paradox/table.h"

namespace db {

class Table;

// Table passwords handed to the engine for one open (see ResolvedDatabase); keeps no copy.
class PasswordList : public paradox::PasswordProvider {
public:
    explicit PasswordList(const std::vector<std::string>& list) : list_(list) {}
    std::vector<std::string> passwords() const override { return list_; }

private:
    const std::vector<std::string>& list_;
};

// Counts live slots: ordinal of a slot, slot of an ordinal, both in O(log n).
class SlotCounter {
public:
    void reset(std::size_t size, int value);  // `size` slots, each counting `value`
    void push(int value);                     // a slot at the end
    void add(std::size_t slot, int delta);
    std::uint32_t before(std::size_t slot) const;  // live slots before `slot`
    std::size_t find(std::uint32_t ordinal)
        const;  // slot of the live row at `ordinal` (size() when past the end)
    std::size_t size() const { return tree_.size(); }

private:
    std::vector<std::int32_t> tree_;  // 1-based Fenwick tree stored 0-based
};

// A table's rows by id, with no heap node per row: an id names a place, taken by the next row
// added once its row is removed (a row never moves while it lives).
template <class Row>
class RowStore {
public:
    Row* find(RowId id) {
        return id < place_.size() && place_[id] ? &row(place_[id] - 1) : nullptr;
    }
    const Row* find(RowId id) const {
        return id < place_.size() && place_[id] ? &row(place_[id] - 1) : nullptr;
    }
    Row& at(RowId id) {
        if (Row* r = find(id)) return *r;
        throw std::out_of_range("no row " + std::to_string(id));
    }
    const Row& at(RowId id) const {
        if (const Row* r = find(id)) return *r;
        throw std::out_of_range("no row " + std::to_string(id));
    }
    // A row that exists.
    Row& get(RowId id) { return row(place_[id] - 1); }
    const Row& get(RowId id) const { return row(place_[id] - 1); }
    // A row's record bytes, kept by id beside the rows: read with one look-up.
    const std::uint8_t* record(RowId id) const { return rec_[id]; }
    void setRecord(RowId id, const std::uint8_t* rec) { rec_[id] = rec; }
    // A row for an id that has none.
    Row& add(RowId id) {
        if (id >= place_.size()) {
            place_.resize(std::max<std::size_t>(id + 1, place_.size() * 2));
            rec_.resize(place_.size());
        }
        std::uint32_t p;
        if (!free_.empty()) {
            p = free_.back();
            free_.pop_back();
        } else {
            if (count_ % kChunk == 0) chunks_.push_back(std::make_unique<Row[]>(kChunk));
            p = static_cast<std::uint32_t>(count_++);
        }
        place_[id] = p + 1;
        ++live_;
        return row(p);
    }
    void erase(RowId id) {
        Row* r = find(id);
        if (!r) return;
        *r = Row();
        free_.push_back(place_[id] - 1);
        place_[id] = 0;
        rec_[id] = nullptr;
        --live_;
    }
    void clear() {
        place_.clear();
        rec_.clear();
        chunks_.clear();
        count_ = 0;
        free_.clear();
        live_ = 0;
    }
    std::size_t size() const { return live_; }
    void reserve(std::size_t ids) {
        place_.reserve(ids);
        rec_.reserve(ids);
    }
    std::size_t bytesHeld() const {
        return chunks_.size() * kChunk * sizeof(Row) + free_.capacity() * 4 +
               place_.capacity() * 4 + rec_.capacity() * sizeof(rec_[0]);
    }

private:
    static constexpr std::size_t kChunk = 1024;  // rows are found by shift and mask
    Row& row(std::size_t p) { return chunks_[p / kChunk][p % kChunk]; }
    const Row& row(std::size_t p) const { return chunks_[p / kChunk][p % kChunk]; }

    std::vector<std::uint32_t> place_;      // by id: place + 1, 0 for none
    std::vector<const std::uint8_t*> rec_;  // by id
    std::vector<std::unique_ptr<Row[]>> chunks_;
    std::size_t count_ = 0;
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
};

// Records of one size that this program wrote (or could not leave where they lie), in large
// blocks; a freed record's room is taken by the next one. Handles are 1-based.
class RecordArena {
public:
    RecordArena() = default;
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;
    ~RecordArena() { clear(); }
    // Records of `bytes` each; a block holds about `rows` of them, within 64 KiB .. 16 MiB.
    void setRecordSize(std::size_t bytes, std::size_t rows) {
        clear();
        size_ = std::max<std::size_t>(bytes, 1);
        const std::size_t want = (rows + 16) * size_;
        perBlock_ = std::clamp(want, std::size_t(64) << 10, std::size_t(16) << 20) / size_;
        perBlock_ = std::max<std::size_t>(perBlock_, 1);
    }
    std::uint32_t alloc() {
        if (!free_.empty()) {
            const std::uint32_t h = free_.back();
            free_.pop_back();
            return h;
        }
        if (used_ / perBlock_ >= blocks_.size()) {
            // Large blocks from huge-page memory: many records then cost a few faults.
            const std::size_t n = perBlock_ * size_;
            blocks_.push_back(n >= os::kLargeBuffer ? static_cast<std::uint8_t*>(os::largeAlloc(n))
                                                    : new std::uint8_t[n]);
        }
        return static_cast<std::uint32_t>(++used_);
    }
    void free(std::uint32_t h) { free_.push_back(h); }
    std::uint8_t* at(std::uint32_t h) const {
        return blocks_[(h - 1) / perBlock_] + ((h - 1) % perBlock_) * size_;
    }
    std::size_t live() const { return used_ - free_.size(); }
    void clear() {
        for (std::uint8_t* b : blocks_)
            if (perBlock_ * size_ >= os::kLargeBuffer)
                os::largeFree(b, perBlock_ * size_);
            else
                delete[] b;
        blocks_.clear();
        free_.clear();
        used_ = 0;
    }
    std::size_t bytesHeld() const {
        return blocks_.size() * perBlock_ * size_ + free_.capacity() * 4;
    }

private:
    std::vector<std::uint8_t*> blocks_;  // perBlock_ records each
    std::vector<std::uint32_t> free_;
    std::size_t size_ = 1, perBlock_ = 1, used_ = 0;
};

class TableCache : public std::enable_shared_from_this<TableCache> {
public:
    struct Row {
        std::uint32_t slot = 0;
        std::uint32_t own = 0;  // the record's room in the arena; 0: it lies in image_
        std::unique_ptr<std::string[]> blobs;  // by blob field in field order; empty is null
    };

    // `passwords` are tried when the file is opened (not when its cache is found again).
    static std::shared_ptr<TableCache> acquire(const std::filesystem::path& file,
                                               const std::string& name,
                                               const std::vector<std::string>& passwords);
    // The last view closed: the cache joins the list of closed caches.
    static void release(std::shared_ptr<TableCache> cache);
    static DatabaseError mapError(const paradox::Error& e, const std::string& name);
    // Drops the closed cache of a file whose layout changes (index added, packed, created).
    static void forget(const std::filesystem::path& file);
    ~TableCache();

    paradox::Table& table() { return *table_; }
    const paradox::Table& table() const { return *table_; }
    const std::vector<FieldDef>& defs() const { return defs_; }
    const std::string& displayName() const { return displayName_; }

    bool has(RowId id) const { return rows_.find(id) != nullptr; }
    // One value of a row that exists, decoded from its bytes.
    Value value(RowId id, int column) const;
    void read(RowId id, int column, Value& out) const;  // reuses out's room for text
    // Several values of a row that exists, into out[0..n).
    void read(RowId id, const int* columns, std::size_t n, Value* out) const;
    // The stored bytes of a row that exists, laid out as codec() says.
    const std::uint8_t* recordBytes(RowId id) const { return recordOf(id); }
    const paradox::RecordCodec& codec() const { return *codec_; }
    // A whole row, decoded (throws for a row that does not exist).
    void decode(RowId id, Record& out) const;
    // Compares one column of two rows, or of a row and a value, as compareValues does.
    int compare(RowId a, RowId b, int column, bool caseSensitive) const;
    int compare(RowId a, int column, const Value& v, bool caseSensitive) const;
    // Changes whenever a row's values may have changed: decoded copies are stale then.
    std::uint64_t version() const { return version_; }
    // A blob value of a row that reads as null because the table's blob file is missing: the
    // engine's not-found error naming that file. Nothing for any other value.
    void checkReadable(RowId id, int column) const;
    std::size_t rowCount() const { return rows_.size(); }
    // Rows in physical (keyed tables: key) order.
    template <class F>
    void forEachRow(F&& visit) const {
        for (RowId id : slots_)
            if (id) visit(id);
    }
    bool physLess(RowId a, RowId b) const { return rows_.at(a).slot < rows_.at(b).slot; }
    // The stored bytes of a row that exists.
    const std::uint8_t* recordOf(RowId id) const { return rows_.record(id); }
    // Rows sorted by a field list (letter case as given), ties in physical order; built on first
    // use, kept in step by every write of this program (rows added are merged in when it is read
    // next), dropped when the files are read again.
    const std::vector<RowId>& sorted(const std::vector<int>& fields, bool caseSensitive);

    // Reads the files again when another program or paradox::Table object wrote them. `except`
    // is a view that rebuilds itself afterwards. Returns whether they were read again.
    bool checkDisk(Table* except = nullptr);

    RowId insert(Record& rec);
    // `base`: the row as the writer read it (default: as this cache holds it).
    void update(RowId id, Record& rec, const Record* base = nullptr);
    void remove(RowId id);
    void empty();
    void pack();

    // The session's transaction: the first write joins it (see Session).
    void commitTransaction();
    void rollbackTransaction();

    std::vector<Table*> views;
    bool exclusiveHeld = false;
    RowId leaving = 0;  // a row being written: views rebuilt meanwhile leave it out

private:
    TableCache() = default;
    [[noreturn]] void rethrow(const paradox::Error& e) const { throw mapError(e, displayName_); }
    void load();
    void dropRows();  // until the next load(): no view may stand on the cache
    void resetViews(Table* except = nullptr);
    // Calls `f` for every view as they stand now (a view may close meanwhile).
    template <class F>
    void forEachView(F&& f) {
        detail::forEachOfCopy(views, f);
    }
    // Starts the engine's transaction when none runs (the session's or one for this write).
    // Returns whether this write owns it and must commit it.
    bool beginWrite();
    void endWrite(bool own);
    void failWrite(bool own);
    void toRecord(const Record& r, paradox::Record& out) const;
    void fromRecord(const paradox::Record& px, Record& out) const;
    // Stores a record as written by the engine in a row's own bytes and its blobs; `stored` is
    // that record as the table holds it (when its layout is the codec's), copied, not encoded.
    void store(const paradox::Record& px, RowId id, Row& row, const std::uint8_t* stored = nullptr);
    void disown(Row& row);
    // Points rows that hold bytes of their own at the table's records again, when they are many.
    void repoint();
    // A row's identity across a reading of the files: its key fields (unkeyed: every field and
    // blob), with text up to its end, as this program and others store it.
    void identity(const std::uint8_t* rec, const std::string* blobs, std::string& out) const;
    // A row as the engine holds it (what a write names as the record it read).
    void storedRecord(RowId id, paradox::Record& out) const;
    paradox::Value paradoxValue(RowId id, int column) const;
    std::uint32_t ordinalOf(const Row& row) const { return counter_.before(row.slot); }
    // Places a row whose engine ordinal (rows before it) is `ordinal`.
    void place(RowId id, Row& row, std::uint32_t ordinal);
    void unplace(Row& row);
    void squeeze();
    bool less(const std::vector<int>& fields, bool cs, RowId a, RowId b) const;
    void orderAdd(RowId id);
    void orderRemove(RowId id);
    std::size_t bytes() const;

    std::filesystem::path path_;
    std::string displayName_;
    std::unique_ptr<paradox::Table> table_;
    std::vector<FieldDef> defs_;
    std::vector<RowId> slots_;  // physical order; 0 = emptied slot
    SlotCounter counter_;
    std::size_t emptied_ = 0;
    RowStore<Row> rows_;
    // The table's records as read from the files, which most rows' bytes point into; rows this
    // program wrote keep theirs in arena_.
    paradox::StoredRecords image_;
    RecordArena arena_;
    bool layoutMatches_ = true;  // the codec reads the records as they lie
    // A sorted order and the rows added since it was last read, in no order yet.
    struct Order {
        std::vector<RowId> rows, added;
    };
    void mergeAdded(const std::pair<std::vector<int>, bool>& key, Order& order) const;
    std::map<std::pair<std::vector<int>, bool>, Order> orders_;
    RowId nextId_ = 1;
    std::uint64_t generation_ = 0;  // the process-wide write count of the file we are in step with
    std::uint64_t loads_ = 0;       // the engine's reads of the files we decoded
    bool decoded_ = false;          // rows_ holds the table's rows (see release)
    std::unique_ptr<paradox::RecordCodec> codec_;
    std::vector<int> blobIndex_;  // by field: place among the blob fields, -1 for others
    std::size_t blobCount_ = 0;
    std::uint64_t version_ = 0;
    unsigned opens_ = 1;                  // acquires of this cache
    paradox::Record scratch_, expected_;  // the record being written and the one read, reused
};

}  // namespace db
