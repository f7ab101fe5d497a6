/*
 * Opens each table the catalog names, in its one database, as a ScanTable whose scans pass every
 * row id in table order to a callback, along with the whole record, chosen decoded columns or the
 * raw stored bytes. Every scan goes through forEachRow.
 */
#include "db_catalog.h"

namespace sql {

ScanTable::ScanTable(const std::string& database, const std::string& table) : db::Table("") {
    setDatabaseName(database);
    setTableName(table);
    open();
    // The column list is taken once, after open, from the stored field definitions.
    for (const db::FieldDef& f : storedFields()) columns_.push_back({f.name, f.type, f.size});
}

ScanTable::~ScanTable() {
    try {
        // Any error from close is swallowed, because an exception leaving a destructor would
        // terminate the program.
        close();
    } catch (...) {
    }
}

template <class F>
void ScanTable::forEachRow(F&& visit) {
    thread_local std::vector<db::RowId> kept;
    std::vector<db::RowId> ids = std::move(kept);  // a scan inside a scan takes a list of its own
    // The qualified call skips the override that leaves the view empty, so the real row ids are
    // listed.
    db::Table::collectRows(ids);
    for (db::RowId id : ids) visit(id);
    kept = std::move(ids);
}

void ScanTable::scan(const std::function<void(std::uint64_t, const db::Record&)>& visit) {
    forEachRow([&](db::RowId id) { visit(id, storedRow(id)); });
}

void ScanTable::scanColumns(const std::vector<int>& columns,
                            const std::function<void(std::uint64_t, db::Value*)>& visit) {
    // One buffer is reused for every row, so a visitor must copy the values it keeps.
    std::vector<db::Value> v(columns.size());
    forEachRow([&](db::RowId id) {
        readStored(id, columns, v.data());
        visit(id, v.data());
    });
}

void ScanTable::scanRecords(const std::function<void(std::uint64_t, const std::uint8_t*)>& visit) {
    forEachRow([&](db::RowId id) { visit(id, storedBytes(id)); });
}

void ScanTable::checkReadable(int column) {
    if (warnings().empty()) return;  // a whole table reads every value
    forEachRow([&](db::RowId id) { checkStoredValue(id, column); });
}

std::shared_ptr<SourceTable> DbCatalog::table(const std::string& name) {
    return std::make_shared<ScanTable>(database_, name);
}

}  // namespace sql
