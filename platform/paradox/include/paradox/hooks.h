// Hook points of the table writer, for code that keeps other family files in step with the
// data (secondary indexes .Xnn/.Ynn/.XGn/.YGn).
//
// How the writer calls them, for one write transaction (one append/update/remove/empty/pack,
// or everything between Table::beginTransaction() and commit()):
//   1. the OS write lock on the family is taken, a left-over journal rolled back, the files
//      checked against memory (familyReloaded() when they had moved and were read again);
//   2. beforeWrite() of every attached observer: throw paradox::Error to refuse; nothing has
//      changed yet;
//   3. the records change in memory; recordInserted/Updated/Deleted and blocksChanged are
//      called as those changes happen (records already in their new place); observers change
//      their files' images in memory too;
//   4. prepareCommit(): every observer adds the byte ranges of its files that change; they are
//      committed with the .DB/.MB/.PX through one rollback journal (see src/journal.cpp);
//   5. afterWrite() once the journal is removed (the commit point); then the lock is released.
// rebuilt() follows empty() and pack(), which renumber every record; observers rebuild then.
// writeFailed() follows any failure after beforeWrite(); the files are as before the
// transaction and observers drop their images' changes.
//
// Registering: the secondary-index code defines `paradox::secondaryIndexExtension()` in a file
// src/secondary_index*.cpp (the build adds a fallback returning nullptr while no such file
// exists). Tests may add more with addTableExtension(). Without an extension that attaches to
// a table which has secondary index files, writes to that table are refused (IndexOutOfDate),
// since an index left stale would misplace records for the course application.
#pragma once

#include <os/fileio.h>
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

// Bytes that replace a file's bytes at `at`; valid until the commit returns. The pieces of one
// file do not overlap and lie inside its new size: the journal keeps a checksum of each piece's
// bytes, and a piece written over by another would read as neither old nor new after a crash.
struct FilePiece {
    uint64_t at = 0;
    const uint8_t* data = nullptr;
    size_t len = 0;
};

// One file's part of a commit.
struct FileWrite {
    os::File* file = nullptr;
    // Instead of `file`: a file this transaction creates (it must not exist; oldSize 0). The
    // commit creates it after the journal is written; a rollback removes it.
    std::filesystem::path create;
    uint64_t oldSize = 0;  // as this transaction found it under the lock
    uint64_t newSize = 0;
    std::vector<FilePiece> pieces;
    // A change counter byte that the file's writers bump (-1: none); lets the next open tell
    // our interrupted write from another program's later one.
    int counterAt = -1;
    uint8_t oldCounter = 0, newCounter = 0;
};

class TableObserver {
public:
    virtual ~TableObserver() = default;
    virtual void beforeWrite(Table&, WriteKind) {}
    virtual void recordInserted(Table&, uint32_t /*ordinal*/, const Record&) {}
    virtual void recordUpdated(Table&, uint32_t /*oldOrdinal*/, const Record& /*before*/,
                               uint32_t /*newOrdinal*/, const Record& /*after*/) {}
    virtual void recordDeleted(Table&, uint32_t /*ordinal*/, const Record& /*before*/) {}
    // Whether recordUpdated() and recordDeleted() read `before`: when none does, the table
    // passes an empty record instead of decoding the old one.
    virtual bool readsBefore() const { return true; }
    virtual void blocksChanged(Table&, const BlockChange&) {}
    virtual void rebuilt(Table&) {}
    // The table read its files again (another writer changed them): images kept in memory
    // are stale.
    virtual void familyReloaded(Table&) {}
    virtual void prepareCommit(Table&, std::vector<FileWrite>& /*writes*/) {}
    virtual void afterWrite(Table&) {}
    // The write failed after beforeWrite(); the files are as before it; observers drop
    // whatever they prepared.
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
    virtual bool createIndex(const std::filesystem::path& /*dbFile*/, const IndexInfo&) {
        return false;
    }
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
