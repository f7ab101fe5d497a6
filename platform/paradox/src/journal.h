// Internal: commit of a table family through a rollback journal (see journal.cpp).
#pragma once

#include <os/fileio.h>
#include <paradox/hooks.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace paradox::detail {

// Bytes that are written over at once: growing them zeroes nothing.
template <class T>
struct NoZeroAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = NoZeroAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using ImageBytes = std::vector<uint8_t, NoZeroAllocator<uint8_t>>;

using Piece = FilePiece;
using FileChange = FileWrite;

// The journal beside a table: "<table file>-journal" (KURSIYER.DB-journal).
std::filesystem::path journalPath(const std::filesystem::path& dbFile);

class Journal {
public:
    // `keep`: the journal file stays between commits, emptied at each commit point, until
    // close(); otherwise each commit creates and removes it.
    explicit Journal(bool keep = true) : keep_(keep) {}
    // Under the exclusive lock, before the transaction's first read: true when the journal
    // beside `dbFile` holds a transaction that was never committed (a dead writer's, or one a
    // failed rollback left), for recoverFamily(). An emptied one is no transaction.
    bool pending(const std::filesystem::path& dbFile);
    // Commits `changes` (files of the family of `dbFile`) under the caller's exclusive lock.
    // On Error the family is as before (rolled back here, or by the next open when even that
    // failed); a crash leaves the journal for recoverFamily().
    void commit(const std::filesystem::path& dbFile, std::vector<FileChange>& changes,
                Durability durability);
    // The table is closed: the kept journal is removed when no writer or reader holds a lock on
    // `lockOn` (the .DB; tried, never waited for); otherwise the next writer takes it over.
    void close(const std::filesystem::path& dbFile, os::File& lockOn);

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
    void drop(const std::filesystem::path& jpath);
    void release();
    ImageBytes buf_;                  // the journal image, kept between commits (up to 1 MiB)
    std::unique_ptr<os::File> file_;  // the journal file, open between commits when kept
    bool keep_;
};

// REQUIRES: the exclusive lock. Rolls a left-over journal of `dbFile`'s family back and
// removes it; false when there is none. Error(Corrupt) when the files do not match it (rule
// C4: another program wrote the family since); it is then left in place, not applied. When
// `notPermitted` is given, a file or folder we may not write sets it and returns false
// instead of failing (a reader then reads through the journal: OldState).
bool recoverFamily(const std::filesystem::path& dbFile, bool* notPermitted = nullptr);
// True when the journal beside the table holds a transaction: it lies there and was not
// emptied by a commit.
bool journalPending(const std::filesystem::path& dbFile);

// A reader's view of a family as before a dead writer's transaction, for a reader that may
// not roll the journal back (rule C5): reads of the family's files go through the journal's
// original bytes and sizes; a file the transaction created is missing. Other paths go to the
// file system that was in use when the view was made. Never writes.
class OldState : public os::FileSystem {
public:
    ~OldState() override;
    std::unique_ptr<os::File> open(const std::filesystem::path& p, os::OpenFor how,
                                   unsigned mode = 0644) override;
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void link(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void remove(const std::filesystem::path& p) override;
    void syncDir(const std::filesystem::path& dir) override;
    bool stat(const std::filesystem::path& p, os::FileStat& out) override;
    std::unique_ptr<os::Folder> openFolder(const std::filesystem::path& dir) override;
    // `file` (open already, e.g. the table's .DB) as before the transaction; `file` must
    // outlive the result.
    std::unique_ptr<os::File> view(os::File& file);

    struct Impl;

private:
    friend std::unique_ptr<OldState> readThroughJournal(const std::filesystem::path& dbFile);
    OldState();
    std::unique_ptr<Impl> d_;
};

// REQUIRES: the shared lock. The family of `dbFile` as before the transaction of the journal
// beside it, after checking rule C4 (Error(Corrupt) when another program wrote the family
// since). nullptr when there is no journal or only a torn one (the files are then the old
// state whole).
std::unique_ptr<OldState> readThroughJournal(const std::filesystem::path& dbFile);

}  // namespace paradox::detail
