// The due-payment list and the outbox of the sending window, set up without a window so that
// the queueing is tested on the same declarations the window uses.
#pragma once

#include "db/datasource.h"
#include "db/table.h"
#include "sql/query.h"

namespace debtsms {

class Datasets {
public:
    Datasets();  // declares fields and the statement over every due date; opens nothing

    // Replaces the statement by the one bounded by due dates (both ends included; the dates
    // are bound parameters) and opens it.
    void setDueRange(double fromDay, double toDay);

    db::Query Query1{"Query1"};  // trainees with unpaid instalments and their total
    db::Table Table1{"Table1"};  // Mesajlar.DB, the SMS outbox
    db::DataSource DataSource1{&Query1};
};

}  // namespace debtsms
