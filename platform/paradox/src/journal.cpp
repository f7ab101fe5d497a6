// How a table family is written: states, protocol, crash rules.
//
// A table family is the .DB with its .MB, .PX and secondary index files (.Xnn/.Ynn,
// .XGn/.YGn). Every change to it is one write transaction, and every transaction is committed
// through a rollback journal beside the table, "<table file>-journal".
//
// States of a family on disk:
//   CLEAN    no journal, or an emptied one (its first bytes zero): the files are one committed
//            state. A writer keeps its journal file between commits, emptied, while the table
//            is in use (Journal::pending/close), so that a commit neither creates nor removes
//            a file; the last one to close removes it.
//   JOURNAL  a complete journal lies beside the table (its trailer and checksum check): the
//            files may hold any mix of the state it was made from and the state being written.
//   TORN     an incomplete journal: it was being written when the writer died, before any page
//            of the family changed, so the files are the old state whole.
//
// A transaction (Table::Impl in table_write.cpp, Journal::commit here):
//   1. Take the exclusive OS lock on the .DB (open file description lock; our processes only).
//   2. A journal left behind is rolled back now (recoverFamily), before anything is read. The
//      kept journal is looked at through its descriptor: still the file beside the table
//      (another Table's close or a reader's rollback may have removed it) and emptied.
//   3. Check the files against memory once: the .DB's size, time and header; when they moved,
//      the family is read again (data, memo file, indexes). The folder is listed for the
//      other engine's lock files when its times moved.
//   4. Make every change in memory: data blocks, memo blocks (space freed by an update goes
//      back to the free list only at commit, so this transaction never writes over a value
//      the old state still points to), the .PX and index blocks.
//   5. Commit (Journal::commit):
//      a. writeJournal: for every file its old and new size, then for every range about to be
//         written its original bytes (the part inside the old size) and a checksum of each
//         512-byte unit of its new bytes; a grown tail that no range covers is a range of
//         zeros; a tail cut off is kept whole. A checksum of the image and a trailer; one
//         write, from the start of the kept file (bytes past the image's length are left
//         from older commits and never read). [Power: sync the journal, and its folder when
//         the file is new.]
//      b. reserveSpace: create the files the transaction adds; every file that grows is
//         allocated to its new size (posix_fallocate), so a full disk stops the transaction
//         here, before any page changed.
//      c. writePages: write the ranges of every file; truncate the files that shrink.
//         [Power: sync them.]
//      d. commitPoint: empty the journal (zero its first 16 bytes, within one sector): the
//         COMMIT POINT. [Power: sync the journal.] A journal over 1 MiB is removed instead
//         [Power: sync the folder], so a pack does not leave a copy of the family behind.
//   6. Release the lock.
// A failure in b-d rolls back in the process (Journal::rollBack: original bytes and sizes from
// the journal image, then the journal is removed); if even that fails, the journal stays for
// the next open. pack() and empty() are transactions like any other: their ranges are the
// whole new files, so their journal holds the whole old family (no renames).
//
// Crash rules:
//   C1. A crash before 5a completes leaves CLEAN (old state) or TORN; a torn journal is removed
//       by the next writer without touching the files.
//   C2. A crash after 5a and before 5d leaves JOURNAL: the next open under the exclusive lock
//       writes the original bytes back, truncates every file to its old size and removes the
//       journal: the old state, whole.
//   C3. A crash after 5d leaves CLEAN with the new state.
//   C4. A journal is applied only when every file's size is its old or its new size and every
//       512-byte unit of every range it names reads exactly as before the transaction (its
//       original bytes; a grown tail not yet written reads as zeros) or exactly as the
//       transaction wrote it (the unit's checksum). A write stops only at such a boundary: a
//       killed process leaves whole pages, a power loss whole sectors. Anything else means
//       another program (the original engine ignores our journal) wrote the family after the
//       crash: the journal is reported, naming the table and the journal, never applied, and
//       stays. A change counter alone cannot tell: another program's one write can move it
//       to exactly the journal's new value. A journal of an older build (format 01/02, no
//       checksums) is applied only when the files still hold its original bytes and sizes
//       (or a grown tail of zeros); otherwise it is reported the same way.
//   C5. A reader holds the shared lock while it reads (the .DB, the memo and index files
//       together), which no writer holds during 5a-5d; a journal it finds under that lock was
//       left by a dead writer (or a failed rollback). The reader rolls it back itself under the
//       exclusive lock when it may write the files and the folder. When it may not (a
//       read-only folder or files), it checks C4 and reads the family as before the
//       transaction through the journal's original bytes and old sizes (OldState), writing
//       nothing. A table that a rollback would restore is never refused to a reader; one that
//       C4 refuses is reported to readers and writers alike.
//   C6. A file the transaction creates (a new secondary index) is named in the journal as
//       new: it is created after the journal is written, and rolling back removes it; read
//       through the journal it is missing.
//   C7. Process durability (the default): no sync at all. Every write that returned is in the
//       system's cache, which every later reader and the write-back see, so the order above is
//       what survives a killed process. Power durability adds the syncs in brackets: the
//       journal reaches the disk before any page, the pages before the journal is removed.
#include "journal.h"

#include <os/ascii.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "pxformat.h"

namespace paradox::detail {

namespace fs = std::filesystem;

namespace {

// Format 03 adds to every range the checksums of its new bytes and names grown and cut tails;
// 02 added a flags byte to each file (1: created by the transaction). 01 and 02 are still read.
constexpr char kMagic[8] = {'P', 'X', 'J', 'R', 'N', 'L', '0', '3'};
constexpr char kMagic02[8] = {'P', 'X', 'J', 'R', 'N', 'L', '0', '2'};
constexpr char kMagic01[8] = {'P', 'X', 'J', 'R', 'N', 'L', '0', '1'};
constexpr uint8_t kCreated = 1;
constexpr char kTrailer[8] = {'P', 'X', 'J', 'E', 'N', 'D', '0', '1'};
// Unit of the checksums: a sector, so that a write torn by a kill (whole pages) or a power
// loss (whole sectors) leaves every unit old or new.
constexpr uint64_t kUnit = 512;
// Range kinds: bytes the transaction writes; the tail a shrinking file loses.
constexpr uint8_t kWritten = 0, kCutTail = 1;
constexpr size_t kEntryHead = 1 + 1 + 8 + 4 + 4;
// A journal image (and file) up to this size is kept between commits.
constexpr size_t kKeepImage = size_t(1) << 20;

// Format 03: eight bytes a step, so a commit's checksums cost little beside its writes.
uint64_t checksum(const uint8_t* p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    uint64_t w = 0;
    std::memcpy(&w, p + i, n - i);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 32);
}
// Formats 01 and 02: the image checksum (FNV-1a).
uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
bool allZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// The checksum units of a range: split at every multiple of kUnit and at the old size.
template <class F>
void forUnits(uint64_t at, uint64_t len, uint64_t oldSize, F&& f) {
    const uint64_t end = at + len;
    while (at < end) {
        uint64_t next = std::min(end, (at / kUnit + 1) * kUnit);
        if (at < oldSize && next > oldSize) next = oldSize;
        f(at, next);
        at = next;
    }
}
size_t unitCount(uint64_t at, uint64_t len, uint64_t oldSize) {
    size_t n = 0;
    forUnits(at, len, oldSize, [&](uint64_t, uint64_t) { ++n; });
    return n;
}

[[noreturn]] void ioError(const os::IoError& e, const std::string& more = {}) {
    fail(ErrorKind::Io, std::string(e.what()) + more);
}

bool permissionDenied(int code) { return code == EACCES || code == EPERM || code == EROFS; }

struct Appender {
    ImageBytes& b;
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

std::string fileName(const FileChange& c) {
    return (c.file ? c.file->path() : c.create).filename().string();
}

// Every range of a commit's journal, in journal order: f(file, kind, at, len, newBytes).
// newBytes is nullptr for a grown tail no piece covers (zeros) and for a cut tail.
template <class F>
void forRanges(const std::vector<FileChange>& changes, F&& f) {
    std::vector<std::pair<uint64_t, uint64_t>> covered;
    for (size_t i = 0; i < changes.size(); ++i) {
        const FileChange& c = changes[i];
        for (const Piece& p : c.pieces)
            if (p.len) f(i, kWritten, p.at, uint64_t(p.len), p.data);
        if (c.newSize > c.oldSize) {
            // The grown tail the pieces leave uncovered reads as zeros after reserveSpace.
            covered.clear();
            for (const Piece& p : c.pieces)
                if (p.len && p.at + p.len > c.oldSize)
                    covered.push_back({std::max(p.at, c.oldSize), p.at + p.len});
            std::sort(covered.begin(), covered.end());
            uint64_t at = c.oldSize;
            for (const auto& [from, to] : covered) {
                if (from > at) f(i, kWritten, at, std::min(from, c.newSize) - at, nullptr);
                at = std::max(at, to);
                if (at >= c.newSize) break;
            }
            if (at < c.newSize) f(i, kWritten, at, c.newSize - at, nullptr);
        }
        if (c.newSize < c.oldSize) f(i, kCutTail, c.newSize, c.oldSize - c.newSize, nullptr);
    }
}

// A parsed journal image.
struct Parsed {
    int version = 3;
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
        uint8_t kind;
        uint64_t at;
        uint64_t len;            // bytes of the range
        uint32_t oldLen;         // original bytes kept (the part inside the old size)
        const uint8_t* sums;     // one checksum per unit (format 03)
        const uint8_t* oldData;  // the original bytes
    };
    std::vector<E> entries;
};

bool parse(std::span<const uint8_t> b, Parsed& out) {
    if (b.size() < 16 + 16) return false;
    if (std::memcmp(b.data(), kMagic, 8) == 0)
        out.version = 3;
    else if (std::memcmp(b.data(), kMagic02, 8) == 0)
        out.version = 2;
    else if (std::memcmp(b.data(), kMagic01, 8) == 0)
        out.version = 1;
    else
        return false;
    const size_t perFile = out.version == 1 ? 22 : 23;
    if (le32(b.data() + 8) != b.size()) return false;
    const size_t end = b.size() - 16;
    if (std::memcmp(b.data() + end + 8, kTrailer, 8) != 0 ||
        le64(b.data() + end) != (out.version >= 3 ? checksum(b.data(), end) : fnv1a(b.data(), end)))
        return false;
    size_t p = 16;
    auto need = [&](size_t n) { return n <= end - p; };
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
        f.created = out.version >= 2 && (b[p + 22] & kCreated);
        p += perFile;
        out.files.push_back(f);
    }
    while (p < end) {
        Parsed::E e{};
        if (out.version >= 3) {
            if (!need(kEntryHead)) return false;
            e.file = b[p];
            e.kind = b[p + 1];
            e.at = le64(b.data() + p + 2);
            e.len = le32(b.data() + p + 10);
            e.oldLen = le32(b.data() + p + 14);
            p += kEntryHead;
            if (e.file >= out.files.size() || e.oldLen > e.len ||
                (e.kind != kWritten && e.kind != kCutTail))
                return false;
            const size_t units =
                e.kind == kWritten ? unitCount(e.at, e.len, out.files[e.file].oldSize) : 0;
            if (!need(units * 8 + e.oldLen)) return false;
            e.sums = b.data() + p;
            p += units * 8;
        } else {
            if (!need(13)) return false;
            e.file = b[p];
            e.kind = kWritten;
            e.at = le64(b.data() + p + 1);
            e.len = e.oldLen = le32(b.data() + p + 9);
            p += 13;
            if (e.file >= out.files.size() || !need(e.len)) return false;
        }
        e.oldData = b.data() + p;
        p += e.oldLen;
        out.entries.push_back(e);
    }
    return true;
}

// The files a commit created are closed with it.
void forgetCreated(std::vector<FileChange>& changes) {
    for (FileChange& c : changes)
        if (!c.create.empty()) c.file = nullptr;
}

// A journal read from disk, its files opened (nullptr: a created file not there yet).
struct Found {
    std::vector<uint8_t> bytes;
    Parsed parsed;
    std::vector<std::unique_ptr<os::File>> open;
};

[[noreturn]] void foreign(const fs::path& dbFile, const std::string& why) {
    fail(ErrorKind::Corrupt,
         "Table " + dbFile.filename().string() +
             " was changed by another program after a write of ours was interrupted (" + why +
             "); its rollback journal " + journalPath(dbFile).filename().string() +
             " was not applied. Check the table, then remove that file.");
}

// Rule C4 over the files as they are now: every size old or new, every unit of every range
// as before the transaction or as it wrote it. Throws Error(Corrupt) otherwise.
void checkFamily(const fs::path& dbFile, const Found& j) {
    const Parsed& pj = j.parsed;
    std::vector<uint64_t> size(pj.files.size(), 0);
    for (size_t i = 0; i < pj.files.size(); ++i) {
        const Parsed::F& f = pj.files[i];
        if (!j.open[i]) continue;
        size[i] = j.open[i]->size();
        if (size[i] != f.oldSize && size[i] != f.newSize)
            foreign(dbFile, f.name + " has another size");
        // An older build's journal cannot tell the new bytes: only a file still at its old
        // size, or grown by zeros alone, is known to be the old state.
        if (pj.version < 3 && size[i] > f.oldSize) {
            std::vector<uint8_t> tail(size_t(size[i] - f.oldSize));
            if (j.open[i]->readAt(tail.data(), tail.size(), f.oldSize) != tail.size() ||
                !allZero(tail.data(), tail.size()))
                foreign(dbFile, f.name + " was written past the journal of an older version");
        }
    }
    std::vector<uint8_t> now;
    for (const Parsed::E& e : pj.entries) {
        const Parsed::F& f = pj.files[e.file];
        if (!j.open[e.file]) continue;
        const uint64_t s = size[e.file];
        if (e.kind == kCutTail && s == f.newSize) continue;  // cut already
        const uint64_t present = e.at >= s ? 0 : std::min(e.len, s - e.at);
        now.resize(size_t(present));
        if (j.open[e.file]->readAt(now.data(), now.size(), e.at) != now.size())
            foreign(dbFile, f.name + " has another size");
        auto bad = [&](uint64_t from, uint64_t to) {
            foreign(dbFile, f.name + ": bytes " + std::to_string(from) + "-" +
                                std::to_string(to - 1) +
                                " are neither as before that write nor as it left them");
        };
        if (pj.version < 3 || e.kind == kCutTail) {
            if (present != e.oldLen || std::memcmp(now.data(), e.oldData, e.oldLen) != 0)
                bad(e.at, e.at + e.len);
            continue;
        }
        size_t k = 0;
        forUnits(e.at, e.len, f.oldSize, [&](uint64_t a, uint64_t b) {
            const uint64_t sum = le64(e.sums + 8 * k++);
            if (b > e.at + present) {
                // Not there: only a grown tail of a file still at its old size.
                if (a < f.oldSize || s > a) bad(a, b);
                return;
            }
            const uint8_t* cur = now.data() + (a - e.at);
            const size_t n = size_t(b - a);
            const bool old =
                a < f.oldSize ? std::memcmp(cur, e.oldData + (a - e.at), n) == 0 : allZero(cur, n);
            if (!old && checksum(cur, n) != sum) bad(a, b);
        });
    }
}

// Reads the journal beside `dbFile` and opens the files it names. False when there is none;
// `torn` when it is incomplete (rule C1).
bool readJournal(const fs::path& dbFile, os::OpenFor how, Found& j, bool& torn) {
    torn = false;
    os::FileSystem& files = os::fileSystem();
    std::unique_ptr<os::File> jf;
    try {
        jf = files.open(journalPath(dbFile), os::OpenFor::Read);
    } catch (const os::IoError& e) {
        if (e.code() == ENOENT) return false;
        throw;
    }
    j.bytes.resize(size_t(jf->size()));
    j.bytes.resize(jf->readAt(j.bytes.data(), j.bytes.size(), 0));
    jf.reset();
    // A journal kept between commits may be longer than its last image.
    if (j.bytes.size() >= 12 && le32(j.bytes.data() + 8) < j.bytes.size())
        j.bytes.resize(le32(j.bytes.data() + 8));
    if (!parse(j.bytes, j.parsed)) {
        torn = true;
        return true;
    }
    const fs::path dir = dbFile.parent_path();
    for (const auto& f : j.parsed.files) {
        try {
            j.open.push_back(files.open(dir / f.name, how));
        } catch (const os::IoError& e) {
            if (e.code() != ENOENT) throw;
            if (!f.created) foreign(dbFile, f.name + " is missing");
            j.open.push_back(nullptr);  // created by the transaction: not yet
        }
    }
    return true;
}

}  // namespace

fs::path journalPath(const fs::path& dbFile) {
    fs::path j = dbFile;
    j += "-journal";
    return j;
}

namespace {
// A journal's first bytes: its format's name, zeros once a commit emptied it.
constexpr size_t kHead = 16;
bool holdsTransaction(os::File& j) {
    uint8_t head[8] = {};
    return j.readAt(head, sizeof head, 0) == sizeof head && !allZero(head, sizeof head);
}

// Throws os::IoError.
bool pendingBeside(const fs::path& dbFile) {
    std::unique_ptr<os::File> j;
    try {
        j = os::fileSystem().open(journalPath(dbFile), os::OpenFor::Read);
    } catch (const os::IoError& e) {
        if (e.code() == ENOENT) return false;
        throw;
    }
    return holdsTransaction(*j);
}
}  // namespace

bool journalPending(const fs::path& dbFile) {
    try {
        return pendingBeside(dbFile);
    } catch (const os::IoError& e) {
        ioError(e);
    }
}

bool Journal::pending(const fs::path& dbFile) {
    try {
        // Still the file beside the table (a reader's rollback or another writer's close may
        // have removed it), and emptied by the last commit.
        if (file_ && file_->stat().links > 0 && !holdsTransaction(*file_)) return false;
    } catch (const os::IoError& e) {
        file_.reset();
        ioError(e);
    }
    file_.reset();
    return journalPending(dbFile);
}

// Runs in destructors: whatever fails leaves the emptied journal for the next writer.
void Journal::close(const fs::path& dbFile, os::File& lockOn) {
    if (!file_) return;
    try {
        if (file_->stat().links > 0 && lockOn.tryLock(true)) {
            try {
                if (!holdsTransaction(*file_)) os::fileSystem().remove(journalPath(dbFile));
            } catch (...) {
            }
            lockOn.unlock();
        }
    } catch (...) {
    }
    file_.reset();
}

// ---- commit -------------------------------------------------------------------------------
void Journal::commit(const fs::path& dbFile, std::vector<FileChange>& changes,
                     Durability durability) {
    const bool power = durability == Durability::Power;
    const fs::path jpath = journalPath(dbFile);
    writeJournal(jpath, changes, power);
    std::vector<std::unique_ptr<os::File>> created;
    try {
        reserveSpace(changes, created);
        writePages(changes, power);
        commitPoint(jpath, power);
    } catch (const os::IoError& e) {
        rollBack(jpath, changes, power, e);
    }
    forgetCreated(changes);
    release();
}

// The journal image: sizes, then every range with its checksums and original bytes. Its size
// is known beforehand: one allocation at most, no copy as it grows.
void Journal::buildImage(const std::vector<FileChange>& changes) {
    size_t total = 16 + 16;
    for (const FileChange& c : changes) total += 2 + fileName(c).size() + 23;
    auto oldPart = [&](size_t i, uint64_t at, uint64_t len) {
        return at >= changes[i].oldSize ? 0 : size_t(std::min(len, changes[i].oldSize - at));
    };
    forRanges(changes, [&](size_t i, uint8_t kind, uint64_t at, uint64_t len, const uint8_t*) {
        total += kEntryHead + oldPart(i, at, len) +
                 (kind == kWritten ? 8 * unitCount(at, len, changes[i].oldSize) : 0);
    });
    buf_.clear();
    buf_.reserve(total);
    Appender a{buf_};
    std::memcpy(a.grow(8), kMagic, 8);
    a.u32(0);
    a.u32(uint32_t(changes.size()));
    for (const FileChange& c : changes) {
        const std::string n = fileName(c);
        a.u16(uint16_t(n.size()));
        std::memcpy(a.grow(n.size()), n.data(), n.size());
        a.u64(c.oldSize);
        a.u64(c.newSize);
        a.u32(uint32_t(c.counterAt));
        a.u8(c.oldCounter);
        a.u8(c.newCounter);
        a.u8(c.file ? 0 : kCreated);
    }
    static const uint8_t zeros[kUnit] = {};
    forRanges(changes, [&](size_t i, uint8_t kind, uint64_t at, uint64_t len, const uint8_t* data) {
        const FileChange& c = changes[i];
        const size_t keep = oldPart(i, at, len);
        a.u8(uint8_t(i));
        a.u8(kind);
        a.u64(at);
        a.u32(uint32_t(len));
        a.u32(uint32_t(keep));
        if (kind == kWritten)
            forUnits(at, len, c.oldSize, [&](uint64_t from, uint64_t to) {
                a.u64(checksum(data ? data + (from - at) : zeros, size_t(to - from)));
            });
        if (keep && c.file->readAt(a.grow(keep), keep, at) != keep)
            fail(ErrorKind::Io,
                 "Cannot write " + fileName(c) + ": it became shorter while it was being written.");
    });
    a.u64(0);
    std::memcpy(a.grow(8), kTrailer, 8);
    put32(buf_.data() + 8, uint32_t(buf_.size()));
    put64(buf_.data() + buf_.size() - 16, checksum(buf_.data(), buf_.size() - 16));
}

// 5a. The journal, in one write, into the file kept from the last commit (pending() found it
// emptied) or a new one; a journal that could not be written whole is removed.
void Journal::writeJournal(const fs::path& jpath, const std::vector<FileChange>& changes,
                           bool power) {
    os::FileSystem& files = os::fileSystem();
    try {
        buildImage(changes);
        const bool fresh = !file_;
        if (fresh) file_ = files.open(jpath, os::OpenFor::Create);
        try {
            file_->writeAt(buf_.data(), buf_.size(), 0);
            if (power) {
                file_->sync();
                if (fresh) files.syncDir(jpath.parent_path());
            }
        } catch (const os::IoError&) {
            try {
                drop(jpath);
            } catch (const os::IoError&) {
            }
            throw;
        }
    } catch (const os::IoError& e) {
        ioError(e);
    }
}

void Journal::drop(const fs::path& jpath) {
    file_.reset();
    os::fileSystem().remove(jpath);
}

// 5b. New files are created and growing files allocated: a full disk stops here.
void Journal::reserveSpace(std::vector<FileChange>& changes,
                           std::vector<std::unique_ptr<os::File>>& created) {
    for (FileChange& c : changes)
        if (!c.file) {
            created.push_back(os::fileSystem().open(c.create, os::OpenFor::CreateNew));
            c.file = created.back().get();
        }
    for (FileChange& c : changes)
        if (c.newSize > c.oldSize) c.file->reserve(c.newSize);
}

// 5c. The pages, then the cuts.
void Journal::writePages(std::vector<FileChange>& changes, bool power) {
    for (FileChange& c : changes)
        for (const Piece& p : c.pieces) c.file->writeAt(p.data, p.len, p.at);
    for (FileChange& c : changes)
        if (c.newSize < c.oldSize) c.file->truncate(c.newSize);
    if (power)
        for (FileChange& c : changes) c.file->sync();
}

// 5d. The commit point: the journal emptied (its head zeroed, one write in one sector), or
// removed when it is not kept or too large to keep.
void Journal::commitPoint(const fs::path& jpath, bool power) {
    if (keep_ && buf_.size() <= kKeepImage) {
        static const uint8_t zeros[kHead] = {};
        file_->writeAt(zeros, kHead, 0);
        if (power) file_->sync();
        return;
    }
    drop(jpath);
    if (power) os::fileSystem().syncDir(jpath.parent_path());
}

// A failure in 5b-5d: back to the old state from the image in memory.
void Journal::rollBack(const fs::path& jpath, std::vector<FileChange>& changes, bool power,
                       const os::IoError& cause) {
    try {
        Parsed parsed;
        parse(buf_, parsed);
        for (const auto& en : parsed.entries)
            if (en.oldLen) changes[en.file].file->writeAt(en.oldData, en.oldLen, en.at);
        for (FileChange& c : changes)
            if (c.create.empty() && c.file->size() != c.oldSize) c.file->truncate(c.oldSize);
        if (power)
            for (FileChange& c : changes)
                if (c.create.empty()) c.file->sync();
        for (FileChange& c : changes)
            if (!c.create.empty() && c.file) os::fileSystem().remove(c.create);
        drop(jpath);
    } catch (const os::IoError&) {
        forgetCreated(changes);
        ioError(cause, " The table is restored when it is next opened for writing.");
    }
    forgetCreated(changes);
    ioError(cause);
}

// The image of a large transaction (a pack, a delete through the whole table) is not kept for
// the next one: a table kept open would hold it for nothing.
void Journal::release() {
    if (buf_.capacity() > kKeepImage) ImageBytes().swap(buf_);
}

// ---- recovery -----------------------------------------------------------------------------
bool recoverFamily(const fs::path& dbFile, bool* notPermitted) {
    const bool power = durability() == Durability::Power;
    os::FileSystem& files = os::fileSystem();
    const fs::path dir = dbFile.parent_path();
    const fs::path jpath = journalPath(dbFile);
    try {
        if (!pendingBeside(dbFile)) return false;
        Found j;
        bool torn = false;
        if (!readJournal(dbFile, os::OpenFor::ReadWrite, j, torn)) return false;
        if (torn) {
            // The writer died while writing it, before any page changed (rule C1).
            files.remove(jpath);
            if (power) files.syncDir(dir);
            return true;
        }
        checkFamily(dbFile, j);
        const Parsed& pj = j.parsed;
        for (const auto& en : pj.entries)
            if (j.open[en.file] && en.oldLen)
                j.open[en.file]->writeAt(en.oldData, en.oldLen, en.at);
        for (size_t i = 0; i < j.open.size(); ++i)
            if (j.open[i] && !pj.files[i].created && j.open[i]->size() != pj.files[i].oldSize)
                j.open[i]->truncate(pj.files[i].oldSize);
        if (power)
            for (size_t i = 0; i < j.open.size(); ++i)
                if (j.open[i] && !pj.files[i].created) j.open[i]->sync();
        for (size_t i = 0; i < j.open.size(); ++i)
            if (j.open[i] && pj.files[i].created) {
                j.open[i].reset();
                files.remove(dir / pj.files[i].name);
            }
        j.open.clear();
        files.remove(jpath);
        if (power) files.syncDir(dir);
    } catch (const os::IoError& e) {
        if (notPermitted && permissionDenied(e.code())) {
            *notPermitted = true;
            return false;
        }
        ioError(e, " The table could not be restored after an interrupted write.");
    }
    return true;
}

// ---- reading through a journal ------------------------------------------------------------
namespace {

std::string lowerName(const fs::path& p) {
    std::string s = p.filename().string();
    for (char& c : s) c = char(os::ascii::toLower(c));
    return s;
}
fs::path folderOf(const fs::path& p) {
    fs::path d = p.parent_path();
    return (d.empty() ? fs::path(".") : d).lexically_normal();
}

[[noreturn]] void readOnly(const fs::path& p) {
    throw os::IoError(
        "Cannot write " + p.filename().string() + ": it is read as before an interrupted write.",
        EROFS);
}

}  // namespace

struct OldState::Impl {
    Found j;
    fs::path dir;
    os::FileSystem* outer = nullptr;
    // The index of the journal's file `p` names; -1: not one of them.
    int fileOf(const fs::path& p) const {
        if (folderOf(p) != dir) return -1;
        const std::string n = lowerName(p);
        for (size_t i = 0; i < j.parsed.files.size(); ++i)
            if (lowerName(j.parsed.files[i].name) == n) return int(i);
        return -1;
    }
};

namespace {

// A file as before the transaction: the old size, the original bytes over the current ones.
class OldFile final : public os::File {
public:
    OldFile(const OldState::Impl& s, int index, os::File& real, std::unique_ptr<os::File> owned)
        : File(real.path()), s_(s), i_(size_t(index)), real_(real), owned_(std::move(owned)) {}
    size_t readAt(void* buf, size_t n, std::uint64_t at) override {
        const uint64_t oldSize = s_.j.parsed.files[i_].oldSize;
        if (at >= oldSize) return 0;
        n = size_t(std::min<uint64_t>(n, oldSize - at));
        auto* out = static_cast<uint8_t*>(buf);
        const size_t got = real_.readAt(out, n, at);
        std::memset(out + got, 0, n - got);  // cut off by the transaction: in the journal
        for (const auto& e : s_.j.parsed.entries) {
            if (e.file != i_ || !e.oldLen) continue;
            const uint64_t from = std::max(at, e.at), to = std::min(at + n, e.at + e.oldLen);
            if (from < to)
                std::memcpy(out + (from - at), e.oldData + (from - e.at), size_t(to - from));
        }
        return n;
    }
    void writeAt(const void*, size_t, std::uint64_t) override { readOnly(path()); }
    std::uint64_t size() override { return s_.j.parsed.files[i_].oldSize; }
    void truncate(std::uint64_t) override { readOnly(path()); }
    void reserve(std::uint64_t) override { readOnly(path()); }
    void sync() override {}
    os::FileStat stat() override {
        os::FileStat st = real_.stat();
        st.size = s_.j.parsed.files[i_].oldSize;
        return st;
    }
    void lock(bool exclusive) override { real_.lock(exclusive); }
    bool tryLock(bool exclusive) override { return real_.tryLock(exclusive); }
    void unlock() override { real_.unlock(); }

private:
    const OldState::Impl& s_;
    size_t i_;
    os::File& real_;
    std::unique_ptr<os::File> owned_;
};

}  // namespace

OldState::OldState() : d_(std::make_unique<Impl>()) {}
OldState::~OldState() = default;

std::unique_ptr<os::File> OldState::open(const fs::path& p, os::OpenFor how, unsigned mode) {
    const int i = d_->fileOf(p);
    if (i < 0) return d_->outer->open(p, how, mode);
    if (how != os::OpenFor::Read) readOnly(p);
    if (d_->j.parsed.files[size_t(i)].created)
        throw os::IoError(
            "Cannot open " + p.filename().string() + ": " + std::strerror(ENOENT) + ".", ENOENT);
    auto real = d_->outer->open(p, how, mode);
    os::File& r = *real;
    return std::make_unique<OldFile>(*d_, i, r, std::move(real));
}
void OldState::rename(const fs::path& from, const fs::path& to) {
    if (d_->fileOf(from) >= 0 || d_->fileOf(to) >= 0) readOnly(from);
    d_->outer->rename(from, to);
}
void OldState::link(const fs::path& from, const fs::path& to) {
    if (d_->fileOf(to) >= 0) readOnly(to);
    d_->outer->link(from, to);
}
void OldState::remove(const fs::path& p) {
    if (d_->fileOf(p) >= 0) readOnly(p);
    d_->outer->remove(p);
}
void OldState::syncDir(const fs::path& dir) { d_->outer->syncDir(dir); }
bool OldState::stat(const fs::path& p, os::FileStat& out) {
    const int i = d_->fileOf(p);
    if (i >= 0 && d_->j.parsed.files[size_t(i)].created) return false;
    if (!d_->outer->stat(p, out)) return false;
    if (i >= 0) out.size = d_->j.parsed.files[size_t(i)].oldSize;
    return true;
}
std::unique_ptr<os::Folder> OldState::openFolder(const fs::path& dir) {
    return d_->outer->openFolder(dir);
}

std::unique_ptr<os::File> OldState::view(os::File& file) {
    const int i = d_->fileOf(file.path());
    if (i < 0) return nullptr;
    return std::make_unique<OldFile>(*d_, i, file, nullptr);
}

std::unique_ptr<OldState> readThroughJournal(const fs::path& dbFile) {
    std::unique_ptr<OldState> s(new OldState());
    try {
        bool torn = false;
        if (!readJournal(dbFile, os::OpenFor::Read, s->d_->j, torn) || torn) return nullptr;
        checkFamily(dbFile, s->d_->j);
    } catch (const os::IoError& e) {
        ioError(e, " The table could not be read as before an interrupted write.");
    }
    s->d_->j.open.clear();
    s->d_->dir = folderOf(dbFile);
    s->d_->outer = &os::fileSystem();
    return s;
}

}  // namespace paradox::detail
