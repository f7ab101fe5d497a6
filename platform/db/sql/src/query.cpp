#include "sql/query.h"

#include <cmath>

#include "db/session.h"
#include "db/table.h"
#include "db_catalog.h"
#include "os/cp1254.h"
#include "sql/engine.h"

namespace db {

void Param::setAsDate(double v) { set(ftDate, std::floor(v)); }

// The table behind a live result and where each result column lives in it.
struct Query::Live {
    std::shared_ptr<sql::ScanTable> table;
    std::vector<RowId> tableIds;  // per result row
    std::vector<int> columns;
};

Query::Query(std::string name) : Dataset(std::move(name)) {}

Query::~Query() {
    try {
        close();
    } catch (...) {
    }
}

void Query::setDatabaseName(const std::string& value) {
    if (active())
        throw error("Cannot perform this operation on an open dataset", DatabaseError::Kind::Open);
    databaseName_ = value;
}

void Query::setRequestLive(bool value) {
    if (active())
        throw error("Cannot perform this operation on an open dataset", DatabaseError::Kind::Open);
    requestLive_ = value;
}

void Query::setSql(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    textChanged();
}

void Query::setSqlText(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        std::string line =
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    setSql(std::move(lines));
}

void Query::addSqlLine(const std::string& line) {
    lines_.push_back(line);
    textChanged();
}

void Query::clearSql() {
    lines_.clear();
    textChanged();
}

std::string Query::sqlText() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) text += (i ? "\r\n" : "") + lines_[i];
    return text;
}

void Query::textChanged() {
    close();
    statement_.reset();
    std::vector<std::unique_ptr<Param>> next;
    for (const std::string& n : sql::parameterNames(sqlText())) {
        auto p = std::make_unique<Param>(n);
        if (Param* old = findParam(n)) p->assignValue(*old);
        next.push_back(std::move(p));
    }
    params_ = std::move(next);
}

Param& Query::param(int index) {
    if (index < 0 || index >= paramCount())
        throw error("List index out of bounds (" + std::to_string(index) + ")");
    return *params_[index];
}

Param* Query::findParam(std::string_view name) {
    for (auto& p : params_)
        if (os::cp1254::equalsNoCase(p->name(), name)) return p.get();
    return nullptr;
}

Param& Query::paramByName(std::string_view name) {
    if (Param* p = findParam(name)) return *p;
    throw error("Parameter '" + std::string(name) + "' not found");
}

void Query::prepare() { statement(); }
void Query::unprepare() { statement_.reset(); }

const sql::Statement& Query::statement() {
    if (!statement_) statement_ = std::make_unique<sql::Statement>(sqlText());
    return *statement_;
}

void Query::execSQL() {
    const sql::Statement& st = statement();
    if (st.isCreateTable()) {
        sql::CreateTableDef def = st.createTable();
        Table t;
        t.setDatabaseName(databaseName_);
        t.setTableName(def.table);
        for (const sql::Column& c : def.columns) t.addField(c.name, c.type, c.size);
        t.createTable(def.keyFieldCount);  // refuses an existing file
        return;
    }
    // A SELECT run for its effect only: nothing to keep.
    std::vector<sql::ParamValue> values;
    for (auto& p : params_) values.push_back({p->name(), p->dataType(), p->value()});
    sql::DbCatalog catalog(databaseName_);
    st.select(catalog, values, Session::instance().config().locale());
}

std::vector<FieldDef> Query::doOpen() {
    const sql::Statement& st = statement();
    if (!st.isSelect()) throw error("Error creating cursor handle");
    std::vector<sql::ParamValue> values;
    for (auto& p : params_) {
        if (p->dataType() == ftUnknown) throw error("No value for parameter '" + p->name() + "'");
        values.push_back({p->name(), p->dataType(), p->value()});
    }
    sql::DbCatalog catalog(databaseName_);
    sql::ResultSet rs =
        st.select(catalog, values, Session::instance().config().locale(), requestLive_);
    rows_ = std::move(rs.rows);
    removed_.assign(rows_.size(), false);
    live_.reset();
    std::vector<FieldDef> defs;
    for (const sql::Column& c : rs.columns) defs.push_back({c.name, c.type, c.size, false});
    if (rs.live) {
        auto table = std::dynamic_pointer_cast<sql::ScanTable>(rs.source);
        if (table && table->writable()) {
            live_ = std::make_unique<Live>();
            live_->table = std::move(table);
            live_->tableIds.assign(rs.rowIds.begin(), rs.rowIds.end());
            live_->columns = rs.sourceColumns;
            const std::vector<sql::Column>& src = live_->table->columns();
            for (std::size_t i = 0; i < defs.size(); ++i)
                if (src[live_->columns[i]].type == ftAutoInc)
                    defs[i].readOnly = true;  // keys come from the table
        }
    }
    return defs;
}

void Query::doClose() {
    rows_.clear();
    removed_.clear();
    live_.reset();
}

void Query::collectRows(std::vector<RowId>& out) {
    out.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!removed_[i]) out.push_back(i + 1);
}

std::size_t Query::rowIndex(RowId id) const {
    if (id == 0 || id > rows_.size() || removed_[id - 1]) throw error("Record not found");
    return id - 1;
}

const Record& Query::storedRow(RowId id) const { return rows_[rowIndex(id)]; }

bool Query::writable() const { return live_ != nullptr; }

RowId Query::writeInsert(Record& record) {
    if (!live_) return Dataset::writeInsert(record);
    Record full(live_->table->columns().size());
    for (std::size_t i = 0; i < live_->columns.size() && i < record.size(); ++i)
        full[live_->columns[i]] = record[i];
    RowId tableId = live_->table->writeInsert(full);
    for (std::size_t i = 0; i < live_->columns.size(); ++i) record[i] = full[live_->columns[i]];
    rows_.push_back(record);
    removed_.push_back(false);
    live_->tableIds.push_back(tableId);
    RowId id = rows_.size();
    rowAdded(id);
    return id;
}

void Query::writeUpdate(RowId id, Record& record) {
    if (!live_) return Dataset::writeUpdate(id, record);
    std::size_t i = rowIndex(id);
    Record full = live_->table->storedRow(live_->tableIds[i]);
    for (std::size_t c = 0; c < live_->columns.size() && c < record.size(); ++c)
        full[live_->columns[c]] = record[c];
    live_->table->writeUpdate(live_->tableIds[i], full);
    for (std::size_t c = 0; c < live_->columns.size(); ++c) record[c] = full[live_->columns[c]];
    rowRemoving(id);
    rows_[i] = record;
    rowAdded(id);
}

void Query::writeDelete(RowId id) {
    if (!live_) return Dataset::writeDelete(id);
    std::size_t i = rowIndex(id);
    live_->table->writeDelete(live_->tableIds[i]);
    rowRemoving(id);
    removed_[i] = true;
}

}  // namespace db
