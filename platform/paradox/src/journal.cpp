// How a table family is written: states, protocol, crash rules.
//
// A table family is the .DB with its .MB, .PX and secondary index files (.Xnn/.Ynn,
// .XGn/.YGn). Every change to it is one write transaction, and every transaction is committed
// through a rollback journal beside the table, "<table file>-journal".
//
// States of a family on disk:
//   CLEAN    no journal: the files are one committed state.
//   JOURNAL  a complete journal lies beside the table (its trailer and checksum check): the
//            files may hold any mix of the state it was made from and the state being written.
//   TORN     an incomplete journal: it was being written when the writer died, before any page
//            of the family changed, so the files are the old state whole.
//
// A transaction (Table::Impl in table.cpp, Journal::commit here):
//   1. Take the exclusive OS lock on the .DB (open file description lock; our processes only).
//   2. A journal left behind is rolled back now (recoverFamily), before anything is read.
//   3. Check the files against memory once: the .DB's size, time and header; when they moved,
//      the family is read again (data, memo file, indexes).
//   4. Make every change in memory: data blocks, memo blocks (space freed by an update goes
//      back to the free list only at commit, so this transaction never writes over a value
//      the old state still points to), the .PX and index blocks.
//   5. Commit:
//      a. Write the journal: for every file its old and new size and change counter, then the
//         original bytes of every range about to be written, a checksum and a trailer; one
//         write. [Power: sync the journal and its folder.]
//      b. Reserve: every file that grows is allocated to its new size (posix_fallocate), so a
//         full disk stops the transaction here, before any page changed.
//      c. Write the pages of every file; truncate the files that shrink. [Power: sync them.]
//      d. Remove the journal: the COMMIT POINT. [Power: sync the folder.]
//   6. Release the lock.
// A failure in b-d rolls back in the process (original bytes and sizes from the journal
// image, then the journal is removed); if even that fails, the journal stays for the next open.
// pack() and empty() are transactions like any other: their pieces are the whole new files,
// so their journal holds the whole old family (no renames: no moment with a mix of files).
//
// Crash rules:
//   C1. A crash before 5a completes leaves CLEAN (old state) or TORN; a torn journal is removed
//       by the next writer without touching the files.
//   C2. A crash after 5a and before 5d leaves JOURNAL: the next open under the exclusive lock
//       writes the original bytes back, truncates every file to its old size and removes the
//       journal: the old state, whole.
//   C3. A crash after 5d leaves CLEAN with the new state.
//   C4. A journal is applied only while every file's size lies between its old and new size
//       and its change counter is the old or the new one. Otherwise another program (the
//       original engine ignores our journal) wrote the family after the crash: the journal is
//       not rolled over newer data; opening for writing reports it and changes nothing.
//   C5. A reader never reads a family with a journal beside it: it holds the shared lock while
//       it reads (the .DB and the memo file together), which no writer holds during 5a-5d;
//       a read-only open that finds a left-over journal reports it.
//   C6. A file the transaction creates (a new secondary index) is named in the journal as
//       new: it is created after the journal is written, and rolling back removes it.
//   C7. Process durability (the default): no sync at all. Every write that returned is in the
//       system's cache, which every later reader and the write-back see, so the order above is
//       what survives a killed process. Power durability adds the syncs in brackets: the
//       journal reaches the disk before any page, the pages before the journal is removed.
#include "journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pxformat.h"

namespace paradox::detail {

namespace fs = std::filesystem;

namespace {

// Version 02 adds a flags byte to each file (1: created by the transaction).
constexpr char kMagic[8] = {'P', 'X', 'J', 'R', 'N', 'L', '0', '2'};
constexpr char kMagic01[8] = {'P', 'X', 'J', 'R', 'N', 'L', '0', '1'};
constexpr uint8_t kCreated = 1;
constexpr char kTrailer[8] = {'P', 'X', 'J', 'E', 'N', 'D', '0', '1'};

uint64_t checksum(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

[[noreturn]] void ioError(const os::IoError& e, const std::string& more = {}) {
    fail(ErrorKind::Io, std::string(e.what()) + more);
}

struct Appender {
    std::vector<uint8_t>& b;
    uint8_t* grow(size_t n) {
        size_t at = b.size();
        b.resize(at + n);
        return b.data() + at;
    }
    void u8(uint8_t v) { *grow(1) = v; }
    void u16(uint16_t v) { put16(grow(2), v); }
    void u32(uint32_t v) { put32(grow(4), v); }
    void u64(uint64_t v) { put64(grow(8), v); }
};

// A parsed journal image.
struct Parsed {
    struct F {
        std::string name;
        uint64_t oldSize, newSize;
        int counterAt;
        uint8_t oldCounter, newCounter;
        bool created = false;
    };
    std::vector<F> files;
    struct E {
        uint8_t file;
        uint64_t at;
        const uint8_t* data;
        uint32_t len;
    };
    std::vector<E> entries;
};

bool parse(const std::vector<uint8_t>& b, Parsed& out) {
    if (b.size() < 16 + 16) return false;
    const bool v1 = std::memcmp(b.data(), kMagic01, 8) == 0;
    if (!v1 && std::memcmp(b.data(), kMagic, 8) != 0) return false;
    const size_t perFile = v1 ? 22 : 23;
    if (le32(b.data() + 8) != b.size()) return false;
    const size_t end = b.size() - 16;
    if (std::memcmp(b.data() + end + 8, kTrailer, 8) != 0 ||
        le64(b.data() + end) != checksum(b.data(), end))
        return false;
    size_t p = 16;
    auto need = [&](size_t n) { return p + n <= end; };
    uint32_t nf = le32(b.data() + 12);
    for (uint32_t i = 0; i < nf; ++i) {
        if (!need(2)) return false;
        size_t len = le16(b.data() + p);
        p += 2;
        if (!need(len + perFile)) return false;
        Parsed::F f;
        f.name.assign(reinterpret_cast<const char*>(b.data() + p), len);
        p += len;
        f.oldSize = le64(b.data() + p);
        f.newSize = le64(b.data() + p + 8);
        f.counterAt = int32_t(le32(b.data() + p + 16));
        f.oldCounter = b[p + 20];
        f.newCounter = b[p + 21];
        f.created = !v1 && (b[p + 22] & kCreated);
        p += perFile;
        out.files.push_back(f);
    }
    while (p < end) {
        if (!need(13)) return false;
        Parsed::E e;
        e.file = b[p];
        e.at = le64(b.data() + p + 1);
        e.len = le32(b.data() + p + 9);
        p += 13;
        if (e.file >= out.files.size() || !need(e.len)) return false;
        e.data = b.data() + p;
        p += e.len;
        out.entries.push_back(e);
    }
    return true;
}

// The files a commit created are closed with it.
void forgetCreated(std::vector<FileChange>& changes) {
    for (FileChange& c : changes)
        if (!c.create.empty()) c.file = nullptr;
}

}  // namespace

fs::path journalPath(const fs::path& dbFile) {
    fs::path j = dbFile;
    j += "-journal";
    return j;
}

bool journalExists(const fs::path& dbFile) {
    std::error_code ec;
    return fs::exists(journalPath(dbFile), ec);
}

void Journal::commit(const fs::path& dbFile, std::vector<FileChange>& changes,
                     Durability durability) {
    const bool power = durability == Durability::Power;
    const fs::path jpath = journalPath(dbFile);
    const fs::path dir = dbFile.parent_path();
    os::FileSystem& files = os::fileSystem();
    // a. The journal image: sizes and counters, then the original bytes of every piece. Its
    // size is known beforehand: one allocation at most, no copy as it grows.
    size_t total = 16 + 16;
    for (const FileChange& c : changes) {
        total += 2 + (c.file ? c.file->path() : c.create).filename().native().size() + 23;
        auto add = [&](uint64_t at, uint64_t len) {
            if (at < c.oldSize) total += 13 + size_t(std::min<uint64_t>(len, c.oldSize - at));
        };
        for (const Piece& p : c.pieces) add(p.at, p.len);
        if (c.newSize < c.oldSize) add(c.newSize, c.oldSize - c.newSize);
    }
    buf_.clear();
    buf_.reserve(total);
    Appender a{buf_};
    std::memcpy(a.grow(8), kMagic, 8);
    a.u32(0);
    a.u32(uint32_t(changes.size()));
    for (const FileChange& c : changes) {
        std::string n = (c.file ? c.file->path() : c.create).filename().string();
        a.u16(uint16_t(n.size()));
        std::memcpy(a.grow(n.size()), n.data(), n.size());
        a.u64(c.oldSize);
        a.u64(c.newSize);
        a.u32(uint32_t(c.counterAt));
        a.u8(c.oldCounter);
        a.u8(c.newCounter);
        a.u8(c.file ? 0 : kCreated);
    }
    try {
        auto save = [&](size_t i, uint64_t at, uint64_t len) {
            if (at >= changes[i].oldSize) return;
            const size_t n = size_t(std::min<uint64_t>(len, changes[i].oldSize - at));
            a.u8(uint8_t(i));
            a.u64(at);
            const size_t lenAt = buf_.size();
            a.u32(uint32_t(n));
            const size_t got = changes[i].file->readAt(a.grow(n), n, at);
            if (got < n) {
                buf_.resize(buf_.size() - (n - got));
                put32(buf_.data() + lenAt, uint32_t(got));
            }
        };
        for (size_t i = 0; i < changes.size(); ++i) {
            for (const Piece& p : changes[i].pieces) save(i, p.at, p.len);
            // A file that shrinks loses its tail.
            if (changes[i].newSize < changes[i].oldSize)
                save(i, changes[i].newSize, changes[i].oldSize - changes[i].newSize);
        }
    } catch (const os::IoError& e) {
        ioError(e);
    }
    a.u64(0);
    std::memcpy(a.grow(8), kTrailer, 8);
    put32(buf_.data() + 8, uint32_t(buf_.size()));
    put64(buf_.data() + buf_.size() - 16, checksum(buf_.data(), buf_.size() - 16));
    try {
        auto j = files.open(jpath, os::OpenFor::CreateNew);
        try {
            j->writeAt(buf_.data(), buf_.size(), 0);
            if (power) {
                j->sync();
                files.syncDir(dir);
            }
        } catch (const os::IoError&) {
            j.reset();
            try {
                files.remove(jpath);
            } catch (const os::IoError&) {
            }
            throw;
        }
    } catch (const os::IoError& e) {
        ioError(e);
    }
    // b-d. Create, reserve, write, truncate, [sync], remove the journal.
    std::vector<std::unique_ptr<os::File>> created;
    try {
        for (FileChange& c : changes)
            if (!c.file) {
                created.push_back(files.open(c.create, os::OpenFor::CreateNew));
                c.file = created.back().get();
            }
        for (FileChange& c : changes)
            if (c.newSize > c.oldSize) c.file->reserve(c.newSize);
        for (FileChange& c : changes)
            for (const Piece& p : c.pieces) c.file->writeAt(p.data, p.len, p.at);
        for (FileChange& c : changes)
            if (c.newSize < c.oldSize) c.file->truncate(c.newSize);
        if (power)
            for (FileChange& c : changes) c.file->sync();
        files.remove(jpath);
        if (power) files.syncDir(dir);
    } catch (const os::IoError& e) {
        // Back to the old state from the image in memory.
        try {
            Parsed parsed;
            parse(buf_, parsed);
            for (const auto& en : parsed.entries)
                changes[en.file].file->writeAt(en.data, en.len, en.at);
            for (FileChange& c : changes)
                if (c.create.empty() && c.file->size() != c.oldSize) c.file->truncate(c.oldSize);
            if (power)
                for (FileChange& c : changes)
                    if (c.create.empty()) c.file->sync();
            for (FileChange& c : changes)
                if (!c.create.empty() && c.file) files.remove(c.create);
            files.remove(jpath);
        } catch (const os::IoError&) {
            forgetCreated(changes);
            ioError(e, " The table is restored when it is next opened for writing.");
        }
        forgetCreated(changes);
        ioError(e);
    }
    forgetCreated(changes);
    release();
}

// The image of a large transaction (a pack, a delete through the whole table) is not kept for
// the next one: a table kept open would hold it for nothing.
void Journal::release() {
    constexpr size_t kKeep = size_t(1) << 20;
    if (buf_.capacity() > kKeep) std::vector<uint8_t>().swap(buf_);
}

bool recoverFamily(const fs::path& dbFile) {
    const fs::path jpath = journalPath(dbFile);
    if (!journalExists(dbFile)) return false;
    const bool power = durability() == Durability::Power;
    os::FileSystem& files = os::fileSystem();
    const fs::path dir = dbFile.parent_path();
    try {
        std::vector<uint8_t> b;
        {
            auto j = files.open(jpath, os::OpenFor::Read);
            b.resize(size_t(j->size()));
            b.resize(j->readAt(b.data(), b.size(), 0));
        }
        Parsed parsed;
        if (!parse(b, parsed)) {
            // Torn: the writer died while writing it, before any page changed (rule C1).
            files.remove(jpath);
            if (power) files.syncDir(dir);
            return true;
        }
        std::vector<std::unique_ptr<os::File>> open;
        auto foreign = [&](const std::string& file) {
            fail(ErrorKind::Corrupt,
                 "Table " + dbFile.filename().string() +
                     " was changed by another program after a write of ours was interrupted (" +
                     file + "); its rollback journal " + jpath.filename().string() +
                     " was not applied. Check the table, then remove that file.");
        };
        for (const auto& f : parsed.files) {
            fs::path p = dir / f.name;
            std::unique_ptr<os::File> file;
            try {
                file = files.open(p, os::OpenFor::ReadWrite);
            } catch (const os::IoError& e) {
                if (e.code() != ENOENT) throw;
                if (!f.created) foreign(f.name + " is missing");
                open.push_back(nullptr);  // created by the transaction: not yet
                continue;
            }
            const uint64_t size = file->size();
            if (size < std::min(f.oldSize, f.newSize) || size > std::max(f.oldSize, f.newSize))
                foreign(f.name + " has another size");
            if (f.counterAt >= 0 && size > uint64_t(f.counterAt)) {
                uint8_t c = 0;
                file->readAt(&c, 1, uint64_t(f.counterAt));
                if (c != f.oldCounter && c != f.newCounter)
                    foreign(f.name + " has another change count");
            }
            open.push_back(std::move(file));
        }
        for (const auto& en : parsed.entries)
            if (open[en.file]) open[en.file]->writeAt(en.data, en.len, en.at);
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i] && !parsed.files[i].created && open[i]->size() != parsed.files[i].oldSize)
                open[i]->truncate(parsed.files[i].oldSize);
        if (power)
            for (size_t i = 0; i < open.size(); ++i)
                if (open[i] && !parsed.files[i].created) open[i]->sync();
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i] && parsed.files[i].created) {
                open[i].reset();
                files.remove(dir / parsed.files[i].name);
            }
        open.clear();
        files.remove(jpath);
        if (power) files.syncDir(dir);
    } catch (const os::IoError& e) {
        ioError(e, " The table could not be restored after an interrupted write.");
    }
    return true;
}

}  // namespace paradox::detail
