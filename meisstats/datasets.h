// The two datasets of the statistics window, set up without a window so that the filter and
// the count are tested on the same declarations the window uses.
#pragma once

#include "db/datasource.h"
#include "db/table.h"
#include "sql/query.h"

namespace meisstats {

class Datasets {
public:
    Datasets();  // declares fields and statements; opens nothing

    db::Query Query1{"Query1"};  // the trainee list, live, on KURSIYER.DB
    db::Table Table1{"Table1"};  // Prgtop.db, the programmes
    db::DataSource DataSource1{&Query1};
    db::DataSource DataSource2{&Table1};
};

}  // namespace meisstats
