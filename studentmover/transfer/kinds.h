// The nine source/target table pairs of the student mover, in the order they are opened,
// closed and copied.
#pragma once

#include <array>
#include <string_view>

#include "coursedb/schema.h"

namespace db {
class Table;
class DataSource;
}  // namespace db

namespace studentmover {

enum class Kind { Trainee, Payment, Programme, Exam1, Exam21, Ministry, Charges, Tasks, Notes };
inline constexpr int kKindCount = 9;

struct KindInfo {
    Kind kind;
    std::string_view source, target;  // dataset names
    coursedb::TableId table;
    std::string_view file;        // as it ends the path: "\kursiyer.db"
    std::string_view indexName;   // link of the source detail table
    std::string_view indexField;  // link by field name where there is no index name
};

const std::array<KindInfo, kKindCount>& kinds();
const KindInfo& info(Kind kind);

// The declaration both tables of a pair carry: every stored field in stored order; programme
// rows in layout B, but with GRUBU at its stored width so that a copy keeps the group whole.
coursedb::Layout layoutOf(Kind kind);

// Names and declares a closed table of a pair. A source detail table is linked to `master`
// (the source trainees) by its index, master field ULAS.
void setUpTable(db::Table& table, Kind kind, bool source, db::DataSource* master);

}  // namespace studentmover
