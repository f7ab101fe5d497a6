// The one seam for file I/O of the storage layers: every write of a table family (and the
// reads of it) goes through FileSystem/File, so tests can put a failing disk underneath.
#pragma once

#include <os/files.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// The operating system refused a file operation; code() is the errno value (ENOSPC: disk full).
class IoError : public FileError {
public:
    IoError(const std::string& message, int code) : FileError(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

enum class OpenFor {
    Read,       // existing file, read only
    ReadWrite,  // existing file
    Create,     // read/write, created when missing, kept when present
    CreateNew,  // read/write, refused (EEXIST) when present
};

// What a stat tells about a file. The change time (ctime) cannot be set back by a program, so
// with the size and modification time it shows a rewrite that restored the modification time.
struct FileStat {
    std::uint64_t device = 0, inode = 0;
    std::uint64_t size = 0;
    std::uint64_t links = 1;  // names the file has; 0 once it was removed while open
    struct Time {
        std::int64_t sec = 0;
        long nsec = 0;
        bool operator==(const Time&) const = default;
    } modified, changed;
};

class File {
public:
    virtual ~File() = default;
    // Bytes read; fewer than n only at the end of the file.
    virtual size_t readAt(void* buf, size_t n, std::uint64_t at) = 0;
    // All n bytes, or IoError.
    virtual void writeAt(const void* buf, size_t n, std::uint64_t at) = 0;
    virtual std::uint64_t size() = 0;
    virtual void truncate(std::uint64_t size) = 0;
    // Grows the file to `size` with its disk space allocated, so later writes below it cannot
    // run out of space. Never shrinks.
    virtual void reserve(std::uint64_t size) = 0;
    // Data and size reach the disk (fdatasync).
    virtual void sync() = 0;
    virtual FileStat stat() = 0;
    // A lock on the whole file held by this open File (an open file description lock: it
    // separates Files of one process as well), shared or exclusive; waits for it.
    virtual void lock(bool exclusive) = 0;
    // The lock if nobody else holds one that excludes it; false at once otherwise.
    virtual bool tryLock(bool exclusive) = 0;
    // Never fails on a real file system; a test's failure is reported.
    virtual void unlock() = 0;
    const std::filesystem::path& path() const { return path_; }

protected:
    explicit File(std::filesystem::path p) : path_(std::move(p)) {}

private:
    std::filesystem::path path_;
};

// A folder kept open to list its entries again and again.
class Folder {
public:
    virtual ~Folder() = default;
    // The names of the entries as they are now ("." and ".." left out), into `out`.
    virtual void names(std::vector<std::string>& out) = 0;
    // Its times move when an entry is added, removed or renamed.
    virtual FileStat stat() = 0;
    const std::filesystem::path& path() const { return path_; }

protected:
    explicit Folder(std::filesystem::path p) : path_(std::move(p)) {}

private:
    std::filesystem::path path_;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<File> open(const std::filesystem::path& p, OpenFor how,
                                       unsigned mode = 0644) = 0;
    virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // A new name for an existing file; refused (EEXIST) when `to` exists.
    virtual void link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // A missing file is not an error.
    virtual void remove(const std::filesystem::path& p) = 0;
    // Makes the folder's entries (new, renamed, removed files) reach the disk.
    virtual void syncDir(const std::filesystem::path& dir) = 0;
    // False when nothing is at `p`.
    virtual bool stat(const std::filesystem::path& p, FileStat& out) = 0;
    virtual std::unique_ptr<Folder> openFolder(const std::filesystem::path& dir) = 0;
};

// The file system in use (the real one unless a test put another in place).
FileSystem& fileSystem();

// Small files read and written whole (settings), through fileSystem().
// The file's bytes; nullopt when it does not exist. Throws IoError.
std::optional<std::string> readWholeFile(const std::filesystem::path& p);
// Replaces `target` atomically: the bytes go to a new file beside it (created with `mode`),
// synced when `sync` (the folder too, after the rename), then renamed over it. On an error the
// target is as before, the new file removed, and IoError thrown.
void replaceWholeFile(const std::filesystem::path& target, std::string_view bytes, unsigned mode,
                      bool sync);
FileSystem& realFileSystem();
// Tests: every later operation goes to `fs` (nullptr: the real one again).
void useFileSystem(FileSystem* fs);
// This thread only: its later operations go to `fs` (nullptr: the process-wide one again).
// Returns the one it replaces, to be put back. A reader sees a table family as before an
// interrupted write this way while it holds the family's lock.
FileSystem* useFileSystemOnThisThread(FileSystem* fs);

// Test double over the real file system: the Nth operation from arm() (reads, stats, locks and
// listings included) fails with EIO, fails with ENOSPC, or crashes: a write then stores only the
// whole 512-byte units of the file in its first half (a killed process leaves whole pages, a
// power loss whole sectors) and this and every later operation throws SimulatedCrash, so nothing
// more reaches the disk, as when the process is killed. Files opened before arm() are affected
// too.
struct SimulatedCrash {};

class FaultyFileSystem : public FileSystem {
public:
    enum class Fault { None, Fail, NoSpace, Crash };
    void arm(Fault f, int nth) {
        fault_ = f;
        left_ = nth;
        ops_ = 0;
        crashed_ = fired_ = false;
    }
    void disarm() {
        fault_ = Fault::None;
        crashed_ = false;
    }
    int operations() const { return ops_; }
    bool crashed() const { return crashed_; }
    bool fired() const { return fired_; }

    std::unique_ptr<File> open(const std::filesystem::path& p, OpenFor how,
                               unsigned mode = 0644) override;
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void link(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void remove(const std::filesystem::path& p) override;
    void syncDir(const std::filesystem::path& dir) override;
    bool stat(const std::filesystem::path& p, FileStat& out) override;
    std::unique_ptr<Folder> openFolder(const std::filesystem::path& dir) override;

    // Counts one operation; throws when it is the armed one. Returns true when a write should
    // store part of its bytes first (Crash on a write).
    bool step(const std::filesystem::path& p, bool isWrite);

private:
    Fault fault_ = Fault::None;
    int left_ = 0, ops_ = 0;
    bool crashed_ = false, fired_ = false;
};

}  // namespace os
