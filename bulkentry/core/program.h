// Bulk programme assignment without a window: the datasets, the search for the trainees with a
// programme row of a group on a date, and the new programme rows committed together.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "db/table.h"
#include "sql/query.h"

namespace bulkentry {

// Qprogram: the programme status codes (code group 13), on the codes alias.
void setUpStatusQuery(db::Query& query);
// Qprgkod: the programme codes, on the codes alias.
void setUpCodeQuery(db::Query& query);
// TPROGRAM: KursiyerPrg.DB in layout A, with cached updates.
void setUpProgrammeTable(db::Table& table);

// QKURSIYER: the trainees with a programme row whose group is `group` (whole name) and whose
// date is `date` (its day). Both are bound as parameters. Opens the query and returns the
// "AD SOY" text of each result row, in result order.
std::vector<std::string> search(db::Query& found, std::string_view group, double date);

// What a new programme row gets besides the trainee's key.
struct NewRows {
    std::string group;  // GRUBU, cut to the field's width
    double date = 0;    // TARIH, day part only
};

struct TransferResult {
    int appended = 0;          // rows now in the table
    int dropped = 0;           // rows held for the commit and dropped after an error
    std::exception_ptr error;  // the engine's error, when the transfer stopped
};

// For every ticked item i (counted from 0) appends a row for result row i + 1 of `found`, with
// the programme code and the status of the current rows of `codes` and `statuses`, into the
// cache of `programme`, then commits the cache in one go. After an error nothing is left held
// in the cache, and the result says how many rows reached the table before it.
TransferResult transfer(db::Dataset& found, const std::vector<int>& tickedItems,
                        db::Table& programme, const db::Dataset& codes, const db::Dataset& statuses,
                        const NewRows& values);

}  // namespace bulkentry
