/*
 * Sets up the group list query that joins groups to staff, filters it by name prefix, and reads
 * the current row into a GroupPick for the window code.
 */
#include "grouplist.h"

#include "coursedb/bind.h"
#include "coursedb/schema.h"

namespace bulkentry {

using namespace coursedb;

void setUpGroupQuery(db::Query& query) {
    query.setDatabaseName(std::string(kAliasCourse));
    query.setSql({"SELECT A.*,B.* FROM GRUPTOP A, PERSONEL B", "WHERE A.ULASPERSONEL1=B.ULAS",
                  "ORDER BY A.GRUP_ADI"});
    Layout fields = queryFields(fullLayout(TableId::Gruptop));
    // The join returns both tables' ULAS, and the second one arrives as ULAS_1. It is declared
    // under that name, followed by the staff layout from its second field on.
    fields.push_back({"ULAS_1", FieldType::Integer, 0});
    const Layout& staff = storedLayout(TableId::Personel);
    fields.insert(fields.end(), staff.begin() + 1, staff.end());
    declareFields(query, fields);
}

void applyNameFilter(db::Dataset& groups, std::string_view text) {
    if (text.empty()) {
        groups.setFiltered(false);
    } else {
        groups.setFilterConditions({{"GRUP_ADI", db::FilterOp::StartsWith, std::string(text)}});
        groups.setFiltered(true);
    }
    // The filter is set even while the dataset is closed; only an open dataset is moved to its
    // first row.
    if (groups.active()) groups.first();
}

GroupPick currentGroup(const db::Dataset& groups) {
    GroupPick pick;
    // For a closed or empty list, the name stays empty and startDate stays none.
    if (!groups.active() || groups.isEmpty()) return pick;
    pick.name = groups.fieldByName("GRUP_ADI").asString();
    const db::Field& start = groups.fieldByName("BASLAMA_TARIHI");
    if (!start.isNull()) pick.startDate = start.asDateTime();
    return pick;
}

}  // namespace bulkentry
