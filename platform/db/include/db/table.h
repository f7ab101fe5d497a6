#pragma once
// A Paradox table as a dataset: opened by alias or folder and file name, with its indexes,
// ranges and master/detail link. The caller holds the Table; datasets on one file share the
// in-process row cache, so the file stays open while any of them is open.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/dataset.h"

namespace paradox {
class RecordCodec;
}

namespace db {

class TableCache;

// One field's value decoded from a record's stored bytes (see paradox::RecordCodec), into `out`,
// whose room for text is reused.
void readStoredValue(const paradox::RecordCodec& codec, const std::uint8_t* rec, int field,
                     Value& out);

struct IndexDef {
    std::string name;  // empty for the primary index
    std::vector<std::string> fields;
    bool caseSensitive = true;
};

// A Paradox table opened by alias or folder and file name. Several Table objects on one file
// share one in-process row cache, so each sees the others' appends and deletes at once.
class Table : public Dataset {
public:
    explicit Table(std::string name = {});
    ~Table() override;

    // Alias name, or a folder path (Windows form or POSIX) in place of an alias.
    const std::string& databaseName() const { return databaseName_; }
    void setDatabaseName(const std::string& value);
    // File name ("KURSIYER.DB", "kursiyer"; ".DB" is added when there is no extension) or a full
    // path ("D:\zerna.win\kurs\MERKEZ\2005\kursiyer.db"), which then wins over the database.
    const std::string& tableName() const { return tableName_; }
    void setTableName(const std::string& value);

    // Order: a secondary index by name, or field names "A;B"; both empty = primary key order.
    const std::string& indexName() const { return indexName_; }
    void setIndexName(const std::string& value);
    const std::string& indexFieldNames() const { return indexFieldNames_; }
    void setIndexFieldNames(const std::string& value);

    // Master/detail: keeps the rows whose first index fields equal the master's fields.
    DataSource* masterSource() const { return masterSource_; }
    void setMasterSource(DataSource* source);
    const std::string& masterFields() const { return masterFields_; }
    void setMasterFields(const std::string& value);

    bool exclusive() const { return exclusive_; }
    void setExclusive(bool value);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool value);
    std::string tableType() const { return "PARADOX"; }

    // Windows-form folder of the database: the alias's PATH, or the folder given.
    std::string directory() const;
    // The host file the table names (resolved through the drive map).
    std::filesystem::path filePath() const;
    bool exists() const;

    // Indexes of the stored table (primary first when keyed).
    std::vector<IndexDef> indexDefs() const;
    int keyFieldCount() const;
    // While open: why the stored table is readable only (cut short, blob file missing), one
    // sentence each for the user; writes to it fail until it is repaired.
    std::vector<std::string> warnings() const;

    // Deletes every row (the table may be open; it then stays open and empty).
    void emptyTable();
    // Restructure with the pack flag: removes deleted space. The table must be closed.
    void pack();
    // Creates the table from the declared fields (addField); the first keyFieldCount fields are
    // the primary key. Fails when the file exists. The table must be closed.
    void createTable(int keyFieldCount = 0);
    // Creates a secondary index on the closed table's file.
    void addIndex(const std::string& name, const std::string& fieldNames,
                  bool caseSensitive = true);

protected:
    std::vector<FieldDef> doOpen() override;
    void doClose() override;
    void collectRows(std::vector<RowId>& out) override;
    const Record& storedRow(RowId id) const override;
    bool rowLess(RowId a, RowId b) const override;
    bool rowInRange(RowId id) const override;
    bool writable() const override;
    RowId writeInsert(Record& record) override;
    void writeUpdate(RowId id, Record& record) override;
    void writeDelete(RowId id) override;
    void initNewRecord(Record& record) override;
    void checkStoredValue(RowId id, int column) const override;
    void beforeSearch() override;
    // One value of a stored row, decoded from the cache's bytes (text room of `out` reused).
    void readStored(RowId id, int column, Value& out) const;
    void readStored(RowId id, const std::vector<int>& columns, Value* out) const;
    // A stored row's record bytes, laid out as storedCodec() says, for readers that work on the
    // bytes (the SQL engine): valid until the table is next written or read again.
    const std::uint8_t* storedBytes(RowId id) const;
    const paradox::RecordCodec& storedCodec() const;
    std::size_t storedRowCount() const;  // rows the cache holds

private:
    friend class TableCache;
    void cacheRowAdded(RowId id) { rowAdded(id); }
    void cacheRowRemoving(RowId id) { rowRemoving(id); }
    void cacheRowUpdating(RowId id) { rowUpdating(id); }
    void cacheRowUpdated(RowId id) { rowUpdated(id); }
    void cacheReset() { rowsReset(); }
    void checkInactive() const;
    void collectSorted(const std::vector<int>& keyOrder, std::vector<RowId>& out);
    void resolveOrder();
    void masterEvent(DataEvent event);
    bool readMasterValues(std::vector<Value>& out) const;
    int compareOrder(const Record& a, const Record& b) const;
    // A row kept by the cache as stored, not a change this dataset holds.
    bool plainStored(RowId id) const { return !isCachedRow(id) && !holdsRow(id); }
    // The table's host file from one resolution of the configuration; `windowsFolder` gets its
    // Windows-form path, `passwords` the table passwords to open it with.
    std::filesystem::path resolveFile(std::string* windowsFolder,
                                      std::vector<std::string>* passwords = nullptr) const;

    std::string databaseName_, tableName_, indexName_, indexFieldNames_, masterFields_;
    DataSource* masterSource_ = nullptr;
    int masterToken_ = 0;
    bool exclusive_ = false, readOnly_ = false;
    std::shared_ptr<TableCache> cache_;
    std::vector<int> orderFields_;          // stored columns of the order
    std::vector<int> keyOrder_;             // ... or of the primary key when a range needs one
    std::vector<std::string> masterNames_;  // masterFields_ split
    bool orderCaseSensitive_ = true;
    std::vector<int> rangeFields_;  // leading order columns tied to the master
    std::vector<Value> rangeValues_;
    std::vector<Value> masterRead_;  // the master's values read at an event, room reused
    bool rangeActive_ = false;
    std::size_t rangeEnd_ =
        0;  // where the last range ended in the order: the next search starts there
    // Rows decoded for storedRow(), the least recently read one reused: the current row and the
    // few a comparison or a grid reads at once.
    struct Decoded {
        RowId id = 0;
        std::uint64_t version = 0, used = 0;
        Record values;
    };
    mutable std::array<Decoded, 8> decoded_;
    mutable std::uint64_t reads_ = 0;
};

}  // namespace db
