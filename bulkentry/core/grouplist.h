// The group list both bulk entry programs pick a group from: every group with its first staff
// member, sorted by name; a name filter; the pick of the current row.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sql/query.h"

namespace bulkentry {

// The group query on the course folder's alias, with every field of both tables declared
// (the staff key arrives as ULAS_1).
void setUpGroupQuery(db::Query& query);

// Empty text: every group. Otherwise the groups whose name begins with the text, letter case
// significant; the text is data, never filter syntax. The first remaining group becomes current.
void applyNameFilter(db::Dataset& groups, std::string_view text);

struct GroupPick {
    std::string name;                 // empty from an empty list
    std::optional<double> startDate;  // none when the group has no start date
};
GroupPick currentGroup(const db::Dataset& groups);

}  // namespace bulkentry
