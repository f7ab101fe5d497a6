// Secondary indexes of a Paradox table family: .Xnn/.Ynn (single field, case-sensitive, named
// after the field, nn = field number in hex) and .XGn/.YGn (named, composite or
// case-insensitive).
//
// File layout, as checked against tables written by the original engine:
//   - .Xnn/.XGn is laid out like a keyed data file: a header (field descriptors, field names,
//     sort order name, and for .XGn the index name after it) and a chain of blocks. Each record
//     holds the index fields, then the primary key fields that are not index fields, then
//     "Blk Num", the .DB block holding that record (a hint). Records are kept in the order of
//     the whole key (index fields, then primary key), text by the table's sort order.
//   - .Ynn/.YGn is laid out like a .PX: one entry per .X block (first key, block, record count),
//     and above that as many levels as the entries need (the tree code is shared with the .PX;
//     what of its layout is our own choice is noted in src/index_tree.h).
//   - File type byte: .Xnn 5 (maintained) / 3 (not maintained); .XGn 8 / 6; .Ynn 4; .YGn 7.
// Not maintained indexes are kept up to date as well: an up-to-date index is always valid.
//
// The writer keeps every index of a table in step through the hooks of paradox/hooks.h:
// records are inserted, moved or removed one at a time, the Y entry counts patched in place
// along the path from the root, the Y file rewritten only when the set of X blocks or a
// block's first key changes.
#pragma once

#include <paradox/table.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace paradox {

// Index files next to `dbFile` (names matched without regard to case).
struct IndexFilePair {
    std::filesystem::path x, y;
};
std::vector<IndexFilePair> findIndexFiles(const std::filesystem::path& dbFile);

// Walks `table` in the order of its secondary index `indexName` (the index name, or for an
// unnamed single-field index the field name; case-insensitive). With `low`/`high` (values of
// the leading index fields, shorter lists allowed) only records whose index key lies in
// [low, high] are visited. Throws Error(NotFound) for an unknown index and
// Error(IndexOutOfDate) when the index file does not match the data.
void scanByIndex(Table& table, std::string_view indexName,
                 const std::function<void(uint32_t ordinal, const Record&)>& callback,
                 const std::optional<Record>& low = std::nullopt,
                 const std::optional<Record>& high = std::nullopt);

// Checks every secondary index of `table`: block chains, counts, key order, Y entries, and
// that the records equal a rebuild from the table's data. Returns one line per problem.
std::vector<std::string> validateSecondaryIndexes(Table& table);

}  // namespace paradox
