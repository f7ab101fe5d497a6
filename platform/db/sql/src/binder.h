// Binding: a parsed SELECT against the catalog's tables. Names are resolved, types checked,
// constants folded and parameters put in as values; nothing is read yet.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ast.h"
#include "bound.h"
#include "sql/engine.h"

namespace sql {

struct BoundTable {
    ast::TableRef ref;
    std::shared_ptr<SourceTable> src;
    std::string correlation;  // upper case
    std::string baseName;     // upper case, without folder and extension
    std::vector<int> used;    // the columns the statement reads, in order of first use
    // The place of a column among those read (ColE::c), added when new.
    int use(int column) {
        for (std::size_t i = 0; i < used.size(); ++i)
            if (used[i] == column) return static_cast<int>(i);
        used.push_back(column);
        return static_cast<int>(used.size() - 1);
    }
};

struct OutColumn {
    BPtr expr;
    std::string name;
    int sourceColumn = -1;  // single-table plain column
};

// ORDER BY: a select-list column or an expression.
struct OrderKey {
    int outIndex = -1;
    BPtr expr;
    bool desc = false;
};

struct BoundSelect {
    std::vector<BoundTable> tables;  // FROM, in order; ColE::t indexes it
    bool aggregate = false;          // grouped: GROUP BY or an aggregate anywhere
    bool distinct = false;
    std::vector<BPtr> where;      // WHERE, split into its AND-ed conditions
    std::vector<BPtr> groupKeys;  // GroupE::i indexes the keys, then the aggregates
    std::vector<Agg> aggs;
    std::vector<OutColumn> out;
    BPtr having;
    std::vector<OrderKey> order;
};

// Opens the tables through the catalog and binds every part of the statement. Throws
// db::DatabaseError for unknown tables and columns and type mismatches.
BoundSelect bindSelect(const ast::Select& s, Catalog& cat, const std::vector<ParamValue>& params,
                       const os::Locale& locale);

}  // namespace sql
