// Planning: which conditions filter each table as it is read, the order in which the tables
// join, the equality conditions each join hashes on, and where every other condition applies.
#pragma once
#include <utility>
#include <vector>

#include "binder.h"

namespace sql {

struct JoinStep {
    int table = 0;
    // Equalities between what is already joined (probe) and this table (build); none: every pair.
    std::vector<std::pair<const BExpr*, const BExpr*>> keys;
    // Conditions first complete once this table is joined.
    std::vector<const BExpr*> after;
};

struct Plan {
    std::vector<std::vector<const BExpr*>> filters;  // per table: conditions that read it alone
    std::vector<JoinStep> joins;                     // the first drives: table 0, no keys
};

// The plan refers to the conditions of `s`, which must outlive it.
Plan plan(const BoundSelect& s);

}  // namespace sql
