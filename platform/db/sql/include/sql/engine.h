// The local SQL engine: statements over tables supplied by a catalog.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/field.h"
#include "db/value.h"
#include "os/locale.h"

namespace paradox {
class RecordCodec;
}

namespace sql {

namespace ast {
struct Statement;
}

struct Column {
    std::string name;
    db::DataType type = db::ftUnknown;
    int size = 0;
};

// A table the engine reads. What scan() and scanColumns() pass holds during the call only.
class SourceTable {
public:
    virtual ~SourceTable() = default;
    virtual const std::vector<Column>& columns() const = 0;
    // Every row in the table's order; `id` names the row for writing through.
    virtual void scan(const std::function<void(std::uint64_t id, const db::Record&)>& visit) = 0;
    // Every row in the table's order with the values of `columns` only, in that order (the
    // visitor may move them away): a table that keeps its rows as stored decodes nothing else.
    virtual void scanColumns(const std::vector<int>& columns,
                             const std::function<void(std::uint64_t id, db::Value*)>& visit);
    // A table that keeps its rows as stored records: their layout, or null. The engine then
    // compares, hashes and groups on those bytes and decodes only what it outputs.
    virtual const paradox::RecordCodec* codec() const { return nullptr; }
    // With a codec: every row in the table's order, its id and its record's bytes, which stay
    // valid while the statement runs.
    virtual void scanRecords(const std::function<void(std::uint64_t id, const std::uint8_t*)>&) {}
    // About how many rows a scan gives (0: unknown), to make room once.
    virtual std::size_t rowCountHint() const { return 0; }
    // A column the statement reads: throws when some of its values cannot be read (blobs kept
    // in a blob file that is missing), rather than let them read as null.
    virtual void checkReadable(int /*column*/) {}
};

class Catalog {
public:
    virtual ~Catalog() = default;
    // A table by the name written in the statement. Throws db::DatabaseError when it is missing.
    virtual std::shared_ptr<SourceTable> table(const std::string& name) = 0;
};

// A bound parameter: its value is data, never statement text.
struct ParamValue {
    std::string name;
    db::DataType type = db::ftUnknown;  // ftString, ftInteger, ftSmallint, ftFloat, ftDate, ...
    db::Value value;
};

struct ResultSet {
    std::vector<Column> columns;
    std::vector<db::Record> rows;
    // Filled when a live result was asked for and the statement allows it (one table, plain
    // columns): the table, the id of each row and the stored column behind each result column.
    bool live = false;
    std::shared_ptr<SourceTable> source;
    std::vector<std::uint64_t> rowIds;
    std::vector<int> sourceColumns;
};

struct CreateTableDef {
    std::string table;            // as written (a full path or a name)
    std::vector<Column> columns;  // Paradox-side types: ftAutoInc, ftString (size), ...
    int keyFieldCount = 0;        // the primary key is the leading columns
};

class Statement {
public:
    // Parses; throws db::DatabaseError with the engine's syntax texts.
    explicit Statement(std::string_view text);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;

    bool isSelect() const;
    bool isCreateTable() const;

    // Runs a SELECT. Throws db::DatabaseError for unknown tables and columns and type mismatches.
    ResultSet select(Catalog& catalog, const std::vector<ParamValue>& params,
                     const os::Locale& locale, bool wantLive = false) const;
    // The table a CREATE TABLE describes, checked.
    CreateTableDef createTable() const;

private:
    std::unique_ptr<ast::Statement> st_;
};

// Parameter names (":name") of a statement text, in order of first appearance.
std::vector<std::string> parameterNames(std::string_view text);

// An in-memory table (tests, fixtures).
class MemoryTable : public SourceTable {
public:
    explicit MemoryTable(std::vector<Column> columns) : columns_(std::move(columns)) {}
    const std::vector<Column>& columns() const override { return columns_; }
    void scan(const std::function<void(std::uint64_t, const db::Record&)>& visit) override {
        for (std::size_t i = 0; i < rows.size(); ++i) visit(i + 1, rows[i]);
    }
    std::size_t rowCountHint() const override { return rows.size(); }
    std::vector<db::Record> rows;

private:
    std::vector<Column> columns_;
};

}  // namespace sql
