#include "db_catalog.h"

namespace sql {

ScanTable::ScanTable(const std::string& database, const std::string& table) : db::Table("") {
    setDatabaseName(database);
    setTableName(table);
    open();
    for (const db::FieldDef& f : storedFields()) columns_.push_back({f.name, f.type, f.size});
}

ScanTable::~ScanTable() {
    try {
        close();
    } catch (...) {
    }
}

void ScanTable::scan(const std::function<void(std::uint64_t, const db::Record&)>& visit) {
    std::vector<db::RowId> ids;
    collectRows(ids);
    for (db::RowId id : ids) visit(id, storedRow(id));
}

void ScanTable::scanColumns(const std::vector<int>& columns,
                            const std::function<void(std::uint64_t, db::Value*)>& visit) {
    std::vector<db::RowId> ids;
    collectRows(ids);
    std::vector<db::Value> v(columns.size());
    for (db::RowId id : ids) {
        readStored(id, columns, v.data());
        visit(id, v.data());
    }
}

void ScanTable::checkReadable(int column) {
    if (warnings().empty()) return;  // a whole table reads every value
    std::vector<db::RowId> ids;
    collectRows(ids);
    for (db::RowId id : ids) checkStoredValue(id, column);
}

std::shared_ptr<SourceTable> DbCatalog::table(const std::string& name) {
    return std::make_shared<ScanTable>(database_, name);
}

}  // namespace sql
