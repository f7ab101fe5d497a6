// Tables for the engine through the dataset layer's tables (alias, folder, passwords, row cache).
#pragma once
#include <algorithm>
#include <string>

#include "db/table.h"
#include "sql/engine.h"

namespace sql {

// A table opened for reading by the engine; also the write target of a live result.
class ScanTable : public db::Table, public SourceTable {
public:
    ScanTable(const std::string& database, const std::string& table);
    ~ScanTable() override;
    const std::vector<Column>& columns() const override { return columns_; }
    void scan(const std::function<void(std::uint64_t, const db::Record&)>& visit) override;
    void scanColumns(const std::vector<int>& columns,
                     const std::function<void(std::uint64_t, db::Value*)>& visit) override;
    std::size_t rowCountHint() const override { return storedRowCount(); }
    void checkReadable(int column) override;
    const paradox::RecordCodec* codec() const override { return &storedCodec(); }
    void scanRecords(const std::function<void(std::uint64_t, const std::uint8_t*)>& visit) override;

    using db::Table::storedRow;
    using db::Table::writable;
    using db::Table::writeDelete;
    using db::Table::writeInsert;
    using db::Table::writeUpdate;

protected:
    // The engine reads the rows through the scans, never through the dataset's view: the view is
    // left empty, so that an open does not list every row only to drop the list.
    void collectRows(std::vector<db::RowId>& out) override { out.clear(); }

private:
    // The rows in the table's order, into a list kept for the next scan of the thread: a fresh
    // list of a large table costs a page fault per 4 KiB, more than listing it.
    template <class F>
    void forEachRow(F&& visit);

    std::vector<Column> columns_;
};

class DbCatalog : public Catalog {
public:
    explicit DbCatalog(std::string database) : database_(std::move(database)) {}
    std::shared_ptr<SourceTable> table(const std::string& name) override;

private:
    std::string database_;
};

}  // namespace sql
