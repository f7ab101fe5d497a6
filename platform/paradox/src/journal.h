// Internal: commit of a table family through a rollback journal (see journal.cpp).
#pragma once

#include <os/fileio.h>
#include <paradox/hooks.h>

#include <cstdint>
#include <filesystem>
#include <memory>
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
    // failed); a crash leaves the journal for recoverFamily().
    void commit(const std::filesystem::path& dbFile, std::vector<FileChange>& changes,
                Durability durability);

private:
    // The steps of a commit, named in the note at the top of journal.cpp.
    void writeJournal(const std::filesystem::path& jpath, const std::vector<FileChange>& changes,
                      bool power);  // 5a
    void reserveSpace(std::vector<FileChange>& changes,
                      std::vector<std::unique_ptr<os::File>>& created);  // 5b
    void writePages(std::vector<FileChange>& changes, bool power);       // 5c
    void commitPoint(const std::filesystem::path& jpath, bool power);    // 5d
    [[noreturn]] void rollBack(const std::filesystem::path& jpath, std::vector<FileChange>& changes,
                               bool power, const os::IoError& cause);
    void buildImage(const std::vector<FileChange>& changes);
    void release();
    std::vector<uint8_t> buf_;  // the journal image, kept between commits (up to 1 MiB)
};

// REQUIRES: the exclusive lock. Rolls a left-over journal of `dbFile`'s family back and
// removes it; false when there is none. Error(Corrupt) when the files do not match it (rule
// C4: another program wrote the family since); it is then left in place, not applied. When
// `notPermitted` is given, a file or folder we may not write sets it and returns false
// instead of failing.
bool recoverFamily(const std::filesystem::path& dbFile, bool* notPermitted = nullptr);
// True when a journal lies beside the table.
bool journalExists(const std::filesystem::path& dbFile);

}  // namespace paradox::detail
