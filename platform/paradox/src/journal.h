// Internal: commit of a table family through a rollback journal (see journal.cpp).
#pragma once

#include <os/fileio.h>
#include <paradox/hooks.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace paradox::detail {

using Piece = FilePiece;
using FileChange = FileWrite;

// The journal beside a table: "<table file>-journal" (KURSIYER.DB-journal).
std::filesystem::path journalPath(const std::filesystem::path& dbFile);

class Journal {
public:
    // Commits `changes` (files of the family of `dbFile`) under the caller's exclusive lock.
    // On Error the family is as before (rolled back here, or by the next open when even that
    // failed); a crash leaves the journal for recover().
    void commit(const std::filesystem::path& dbFile, std::vector<FileChange>& changes,
                Durability durability);

private:
    void release();
    std::vector<uint8_t> buf_;  // the journal image, kept between commits (up to 1 MiB)
};

// Under the exclusive lock: rolls a left-over journal of `dbFile`'s family back and removes it.
// False when there is none. Error(Corrupt) when another program wrote the family after the
// journal was made (it is then left in place, not applied).
bool recoverFamily(const std::filesystem::path& dbFile);
// True when a journal lies beside the table.
bool journalExists(const std::filesystem::path& dbFile);

}  // namespace paradox::detail
