// The query dataset: SQL over the tables behind one alias (or a folder, or full paths).
// Declares db::Query; built in platform/db/sql as target `dbsql` (link it to use this header).
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/dataset.h"

namespace sql {
class Statement;
struct ResultSet;
}  // namespace sql

namespace db {

// A named parameter (":name"). Its value is bound as data, never pasted into the statement.
class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    DataType dataType() const { return type_; }
    const Value& value() const { return value_; }
    bool isNull() const { return isNull(value_); }

    void setAsString(std::string_view v) { set(ftString, std::string(v)); }
    void setAsInteger(std::int64_t v) { set(ftInteger, v); }
    void setAsSmallInt(std::int64_t v) { set(ftSmallint, v); }
    void setAsFloat(double v) { set(ftFloat, v); }
    void setAsDate(double v);  // the time of day is dropped
    void setAsDateTime(double v) { set(ftDateTime, v); }
    void setAsBoolean(bool v) { set(ftBoolean, v); }
    void clear() { value_ = Value(); }
    // Takes the type and value of another parameter, keeping this one's name.
    void assignValue(const Param& other) {
        type_ = other.type_;
        value_ = other.value_;
    }

private:
    static bool isNull(const Value& v) { return db::isNull(v); }
    void set(DataType t, Value v) {
        type_ = t;
        value_ = std::move(v);
    }
    std::string name_;
    DataType type_ = ftUnknown;
    Value value_;
};

class Query : public Dataset {
public:
    explicit Query(std::string name = {});
    ~Query() override;

    // Alias name or folder; empty: table names in the statement are full paths.
    const std::string& databaseName() const { return databaseName_; }
    void setDatabaseName(const std::string& value);

    // The statement's lines; the text is the lines joined by CR LF. Changing it closes the query
    // and rebuilds the parameters, keeping the values of those whose names stay.
    const std::vector<std::string>& sql() const { return lines_; }
    void setSql(std::vector<std::string> lines);
    void setSqlText(const std::string& text);
    void addSqlLine(const std::string& line);
    void clearSql();
    std::string sqlText() const;

    // A live result on one table writes through to it; other results are read-only.
    bool requestLive() const { return requestLive_; }
    void setRequestLive(bool value);

    int paramCount() const { return static_cast<int>(params_.size()); }
    Param& param(int index);
    Param& paramByName(std::string_view name);  // throws "Parameter '%s' not found"
    Param* findParam(std::string_view name);

    void prepare();
    void unprepare();
    bool prepared() const { return statement_ != nullptr; }
    // Runs a statement that returns no rows (CREATE TABLE).
    void execSQL();

protected:
    std::vector<FieldDef> doOpen() override;
    void doClose() override;
    void collectRows(std::vector<RowId>& out) override;
    const Record& storedRow(RowId id) const override;
    bool writable() const override;
    RowId writeInsert(Record& record) override;
    void writeUpdate(RowId id, Record& record) override;
    void writeDelete(RowId id) override;

private:
    struct Live;
    void textChanged();
    const sql::Statement& statement();
    std::size_t rowIndex(RowId id) const;

    std::string databaseName_;
    std::vector<std::string> lines_;
    bool requestLive_ = false;
    std::vector<std::unique_ptr<Param>> params_;
    std::unique_ptr<sql::Statement> statement_;
    std::vector<Record> rows_;  // result rows; RowId = position + 1, appended rows after
    std::vector<bool> removed_;
    std::unique_ptr<Live> live_;
};

}  // namespace db
