// Bulk grade entry without a window: the trainee table, its programme rows through the link,
// and the search that narrows both to one group and one date.
#pragma once

#include <string_view>

#include "db/table.h"

namespace bulkentry {

// tkursiyer: KURSIYER.DB with all its fields, in key order.
void setUpTrainees(db::Table& trainees);
// tprg: KURSIYERPRG.DB in layout B through IULASKURSIYER, detail of `master` on ULAS.
void setUpGrades(db::Table& programmes, db::DataSource* master);

// Writes pending changes of both tables, then keeps the trainees whose own GRUBU is `group`
// (whole name, letter case significant) and the programme rows dated `date`. Both values are
// data, never filter syntax.
void searchGroup(db::Table& trainees, db::Table& programmes, std::string_view group, double date);

// Posts a changed or new row of the dataset; an untouched new row is dropped.
void postPending(db::Dataset& dataset);

}  // namespace bulkentry
