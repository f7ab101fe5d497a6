// Syntax tree of the local SQL dialect.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "db/field.h"
#include "db/value.h"

namespace sql::ast {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
    Literal,    // value
    Param,      // name
    Column,     // qualifier (may be empty) and name
    Unary,      // op "-", "NOT"; args[0]
    Binary,     // op "=", "<>", "<", "<=", ">", ">=", "AND", "OR", "+", "-", "*", "/", "||"
    IsNull,     // args[0]; negated for IS NOT NULL
    Like,       // args[0] LIKE args[1]; negated for NOT LIKE
    In,         // args[0] IN (args[1..]); negated for NOT IN
    Aggregate,  // op "SUM", "COUNT", "MIN", "MAX", "AVG"; args empty for COUNT(*); distinct
};

struct Expr {
    ExprKind kind = ExprKind::Literal;
    std::string op;
    std::string qualifier;
    std::string name;
    db::Value value;
    bool literalIsText = false;  // a quoted literal (may be read as a date)
    bool negated = false;
    bool distinct = false;
    int line = 1;
    int depth = 1;     // height of the tree below, bounded by the parser
    std::string text;  // source text, for result names and messages
    std::vector<ExprPtr> args;
};

struct SelectItem {
    bool star = false;  // "*" or "q.*" (qualifier set)
    std::string qualifier;
    ExprPtr expr;
    std::string alias;
};

struct TableRef {
    std::string name;  // as written (quotes removed)
    std::string correlation;
    int line = 1;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct Select {
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
    std::vector<OrderItem> orderBy;
};

struct ColumnDef {
    std::string name;
    db::DataType type = db::ftUnknown;
    int size = 0;
};

struct CreateTable {
    std::string table;
    std::vector<ColumnDef> columns;
    std::vector<std::string> primaryKey;
};

struct Statement {
    enum Kind { SelectKind, CreateTableKind } kind = SelectKind;
    Select select;
    CreateTable create;
};

}  // namespace sql::ast
