// Hook points of the table writer, for code that keeps other family files in step with the
// data (secondary indexes .Xnn/.Ynn/.XGn/.YGn).
//
// How the writer calls them, for one write (append/update/remove/empty/pack):
//   1. the OS write lock on the family is taken, the header re-read;
//   2. beforeWrite() of every attached observer: throw paradox::Error to refuse; nothing has
//      changed on disk yet;
//   3. the .DB/.MB/.PX are changed; recordInserted/Updated/Deleted and blocksChanged are
//      called as those changes happen (records already in their new place, the .DB header
//      not yet committed);
//   4. afterWrite() once the .DB header is written (the commit point); then the lock is released.
// rebuilt() follows empty() and pack(), which renumber every record; observers rebuild then.
//
// Registering: the secondary-index code defines `paradox::secondaryIndexExtension()` in a file
// src/secondary_index*.cpp (the build adds a fallback returning nullptr while no such file
// exists). Tests may add more with addTableExtension(). Without an extension that attaches to
// a table which has secondary index files, writes to that table are refused (IndexOutOfDate),
// since an index left stale would misplace records for the course application.
#pragma once

#include <paradox/table.h>

#include <memory>
#include <vector>

namespace paradox {

enum class WriteKind { Append, Update, Remove, Empty, Pack };

// A moved run of records after a block split or a shift inside a block: every record from
// `firstOrdinal` to `firstOrdinal + count - 1` (ordinals after the change) now lies where
// Table::location() says.
struct BlockChange {
    uint16_t splitBlock = 0;  // block that was split (0 when none)
    uint16_t newBlock = 0;    // block that took the upper half (0 when none)
    uint32_t firstOrdinal = 0;
    uint32_t count = 0;
};

class TableObserver {
public:
    virtual ~TableObserver() = default;
    virtual void beforeWrite(Table&, WriteKind) {}
    virtual void recordInserted(Table&, uint32_t /*ordinal*/, const Record&) {}
    virtual void recordUpdated(Table&, uint32_t /*oldOrdinal*/, const Record& /*before*/, uint32_t /*newOrdinal*/,
                               const Record& /*after*/) {}
    virtual void recordDeleted(Table&, uint32_t /*ordinal*/, const Record& /*before*/) {}
    virtual void blocksChanged(Table&, const BlockChange&) {}
    virtual void rebuilt(Table&) {}
    virtual void afterWrite(Table&) {}
    // The write failed after beforeWrite(); the data files are as before it (or as far as the
    // error left them); observers drop whatever they prepared.
    virtual void writeFailed(Table&) {}
};

class TableExtension {
public:
    virtual ~TableExtension() = default;
    // Called when a table opens (after its header is read). May fill `indexes` (shown by
    // Table::secondaryIndexes()) and return an observer for its writes (nullptr: none).
    // Set `handlesSecondaryIndexes` when the extension keeps the family's index files in step.
    virtual std::unique_ptr<TableObserver> attach(Table& table, std::vector<IndexInfo>& indexes,
                                                  bool& handlesSecondaryIndexes) = 0;
    // Table::createIndex() lands here; the first extension that returns true did it.
    virtual bool createIndex(const std::filesystem::path& /*dbFile*/, const IndexInfo&) { return false; }
};

// Alpha key comparison under a sort order (values without trailing NULs).
using AlphaCollation = int (*)(std::string_view a, std::string_view b);
// Defined by the sort-order code (src/sort_order*.cpp; the build adds a fallback returning
// nullptr while no such file exists). nullptr for an order it does not know. Keyed tables with
// Alpha keys under an order that is neither known here nor "ascii" (byte order) are refused
// for writing with UnsupportedSortOrder.
AlphaCollation findSortOrder(std::string_view sortOrderName);

// Defined by the secondary-index code; nullptr when it is not built in.
TableExtension* secondaryIndexExtension();

// Extra extensions (tests). Attached to tables opened afterwards, in order of adding.
void addTableExtension(std::shared_ptr<TableExtension> ext);
void removeTableExtension(const std::shared_ptr<TableExtension>& ext);

}  // namespace paradox
