/*
 * Sets up the code lookups and the cached programme table, runs the parameterised trainee search,
 * and appends one programme row per ticked result inside the table's update cache. transfer
 * records the highest stored key before it starts. After a failure it cancels the cache and counts
 * the rows that still reached the table by walking back from the last row to that key.
 */
#include "program.h"

#include <cmath>

#include "coursedb/bind.h"
#include "coursedb/schema.h"

namespace bulkentry {

using namespace coursedb;

void setUpStatusQuery(db::Query& query) {
    query.setDatabaseName(std::string(kAliasCodes));
    query.setSql({"select * from kodalt ", "where ulaskodtop=13"});
    declareFields(query, queryFields(fullLayout(TableId::KodAlt)));
}

void setUpCodeQuery(db::Query& query) {
    query.setDatabaseName(std::string(kAliasCodes));
    query.setSql({"select * from prgkod"});
    declareFields(query, queryFields(fullLayout(TableId::Prgkod)));
}

void setUpProgrammeTable(db::Table& table) {
    table.setDatabaseName(std::string(kAliasCourse));
    table.setTableName("KursiyerPrg.DB");
    declareFields(table, programmeLayout(ProgrammeLayout::A));
    table.setCachedUpdates(true);
}

std::vector<std::string> search(db::Query& found, std::string_view group, double date) {
    // The query is closed before its SQL and parameters change. Its fields are declared only on
    // the first search, while it has none.
    found.close();
    found.setDatabaseName(std::string(kAliasCourse));
    found.setSql({"SELECT A.*,B.* FROM KURSIYER A, KURSIYERPRG B",
                  "WHERE A.ULAS=B.ULASKURSIYER AND B.GRUBU=:grup AND B.TARIH=:tarih"});
    if (found.fieldCount() == 0) {
        Layout fields = queryFields(declare(TableId::Kursiyer, {{"DERSHANE_NO"}, {"AD"}, {"SOY"}}));
        for (const Field& f :
             declare(TableId::KursiyerPrg, {{"ULASKURSIYER"}, {"TARIH"}, {"PUAN"}}))
            fields.push_back(f);
        fields.push_back({"GRUBU_1", FieldType::String, 100});
        fields.push_back({"ULAS", FieldType::Integer, 0});
        declareFields(found, fields);
    }
    found.paramByName("grup").setAsString(group);
    found.paramByName("tarih").setAsDate(date);
    found.open();
    std::vector<std::string> names;
    // Names are read by count from the first row; ad and soy are looked up once and follow the
    // cursor as next moves it.
    const int n = found.recordCount();
    names.reserve(std::size_t(n));
    const db::Field& ad = found.fieldByName("AD");
    const db::Field& soy = found.fieldByName("SOY");
    found.first();
    for (int i = 0; i < n; ++i) {
        // AD "X" and SOY "Y" give "X Y".
        names.push_back(ad.asString() + " " + soy.asString());
        found.next();
    }
    return names;
}

namespace {

// The highest key among the stored rows (the table is in key order; nothing is held).
std::int64_t lastKey(db::Table& table) {
    // An empty table counts as key 0, so every row stored later is counted as above it.
    if (table.isEmpty()) return 0;
    table.last();
    return table.fieldByName("ULAS").asInteger();
}

int rowsAbove(db::Table& table, std::int64_t key) {
    int n = 0;
    // Walks back from the last row, counting keys above `key`; the first key at or below it ends
    // the walk. Keys 10, 11, 12 with key 10 give 2.
    for (table.last(); !table.bof() && !table.isEmpty(); table.prior()) {
        if (table.fieldByName("ULAS").asInteger() <= key) break;
        ++n;
    }
    return n;
}

// The one commit of the rows held in the cache.
void commitHeldRows(db::Table& programme) { programme.commitUpdates(); }

}  // namespace

TransferResult transfer(db::Dataset& found, const std::vector<int>& tickedItems,
                        db::Table& programme, const db::Dataset& codes, const db::Dataset& statuses,
                        const NewRows& values) {
    TransferResult result;
    const std::int64_t before = lastKey(programme);
    int held = 0;
    try {
        db::Field& trainee = programme.fieldByName("ULASKURSIYER");
        db::Field& code = programme.fieldByName("KODU");
        db::Field& date = programme.fieldByName("TARIH");
        db::Field& status = programme.fieldByName("DURUM");
        db::Field& group = programme.fieldByName("GRUBU");
        // The chosen code and status stay the same through the loop.
        const std::string codeValue = codes.fieldByName("KODU").asString();
        const std::string statusValue = statuses.fieldByName("KODU").asString();
        const double day = std::floor(values.date);
        // The key field is looked up only when there is something to read, so an empty tick list
        // never asks found for ULAS.
        const db::Field* key = tickedItems.empty() ? nullptr : &found.fieldByName("ULAS");
        for (int item : tickedItems) {
            // RecNo counts from 1, so item 0 is row 1.
            found.setRecNo(item + 1);
            programme.append();
            trainee.setAsInteger(key->asInteger());
            code.setAsString(codeValue);
            date.setAsDateTime(day);
            status.setAsString(statusValue);
            group.setAsString(values.group);
            // post keeps the row in the cache; nothing reaches the table before commitHeldRows.
            programme.post();
            ++held;
        }
        commitHeldRows(programme);
        // appended is set only after the commit succeeds; on an error it is counted from the table
        // instead.
        result.appended = held;
    } catch (...) {
        result.error = std::current_exception();
        // A later press must never commit what a failed one left behind.
        try {
            if (programme.active()) {
                // cancelUpdates empties the cache. rowsAbove then counts what the table holds
                // beyond the old last key, which covers rows a failing commit had already stored.
                programme.cancelUpdates();
                result.appended = rowsAbove(programme, before);
            }
        } catch (...) {
            // The count stays at what is known; the first error is the one reported.
        }
        // The difference is clamped at 0, so the reported dropped count is never negative.
        result.dropped = held - result.appended;
        if (result.dropped < 0) result.dropped = 0;
    }
    return result;
}

}  // namespace bulkentry
