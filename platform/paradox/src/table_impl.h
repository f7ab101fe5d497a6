// Internal: a table family in memory (Table::Impl) and the file helpers its parts share.
// The parts: table.cpp (open, load, the checks against the files, reads), table_write.cpp
// (record writes and transactions), memo_file.cpp (the .MB), primary_index.cpp (the .PX) and
// table_create.cpp (create, empty, pack).
#pragma once

#include <os/fileio.h>
#include <os/memory.h>
#include <paradox/hooks.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "index_tree.h"
#include "journal.h"
#include "memo_space.h"
#include "pxformat.h"

namespace paradox {

using namespace detail;
namespace fs = std::filesystem;

namespace detail {

inline std::string name(const fs::path& p) { return p.filename().string(); }

// Process-wide registry, under gMutex: extensions and the write generation of each file.
extern std::mutex gMutex;
std::vector<std::shared_ptr<TableExtension>>& extensions();
std::map<std::pair<uint64_t, uint64_t>, uint64_t>& generations();  // by device and inode

[[noreturn]] void ioFail(const os::IoError& e);
std::unique_ptr<os::File> openFile(const fs::path& p, os::OpenFor how, unsigned mode = 0644);

// The whole file into `out` (resized without zero-filling the part read).
template <class Vec>
void readAll(os::File& f, Vec& out) {
    try {
        out.resize(size_t(f.size()));
        out.resize(f.readAt(out.data(), out.size(), 0));
    } catch (const os::IoError& e) {
        ioFail(e);
    }
}

// Open-file-description locks (os::File::lock): they separate Table objects of one process too.
void lockFd(os::File& f, bool exclusive, const fs::path& p);
void unlockFd(os::File& f);
// The clock as file times read it, in seconds.
double clockNow();
// A stat taken at `at` shows every later change of the file's entry: the tick of its times
// lies behind `at`.
bool settledAt(const os::FileStat& st, double at);

// Error(Locked) when the table's folder, listed as `folderNames`, holds a lock file of the other
// engine that makes a write wait (see paradox/lockfiles.h).
void refuseForeignLocks(const fs::path& dbFile, const std::vector<std::string>& folderNames);

// Writes `bytes` to a new file beside `target` and renames it over the target when complete
// (new family files of create()).
void replaceFile(const fs::path& target, const std::vector<uint8_t>& bytes, unsigned mode = 0644);

// A byte buffer that does not zero what it grows by (blocks are read or written over at once)
// and grows geometrically. A whole file's blocks come from huge-page memory with address space
// to grow into (os::largeReserve): a table that grows by many blocks is neither copied nor
// faulted in again as it does.
class Bytes {
public:
    Bytes() = default;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { release(); }
    uint8_t* data() { return p_; }
    const uint8_t* data() const { return p_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t* begin() { return p_; }
    uint8_t* end() { return p_ + size_; }
    uint8_t& operator[](size_t i) { return p_[i]; }
    const uint8_t& operator[](size_t i) const { return p_[i]; }
    void clear() { size_ = 0; }
    // Exactly `n` when the buffer is empty (a file read whole), else with room to grow.
    void resize(size_t n) {
        if (n > cap_) reserve(size_ == 0 ? n : std::max(n, cap_ + cap_ / 2));
        size_ = n;
    }
    void reserve(size_t n) {
        if (n <= cap_) return;
        if (n < os::kLargeBuffer) {
            void* q = std::realloc(p_, n);
            if (!q) throw std::bad_alloc();
            p_ = static_cast<uint8_t*>(q);
            cap_ = n;
            return;
        }
        if (reserved_ && os::largeExtend(p_, cap_, n, reserved_)) {
            cap_ = n;
            return;
        }
        // Address space costs nothing until used: room for the table to grow a long way.
        const size_t reserved = std::max(n * 4, kRoom);
        auto* q = static_cast<uint8_t*>(os::largeReserve(n, reserved));
        if (size_) std::memcpy(q, p_, size_);
        release();
        p_ = q;
        cap_ = n;
        reserved_ = reserved;
    }

private:
    static constexpr size_t kRoom = size_t(256) << 20;
    void release() {
        if (reserved_)
            os::largeFree(p_, reserved_);
        else
            std::free(p_);
    }
    uint8_t* p_ = nullptr;
    size_t size_ = 0, cap_ = 0, reserved_ = 0;
};

// The decrypted blocks of the .DB, which a reader may hold as they are (Table::storedRecords()):
// while it does, the table changes a copy of its own (or, when it reads the file again, new
// memory), so what the reader holds never changes under it.
class Image {
public:
    Image() : p_(std::make_shared<Bytes>()) {}
    uint8_t* data() {
        own(true);
        return p_->data();
    }
    const uint8_t* data() const { return p_->data(); }
    size_t size() const { return p_->size(); }
    void resize(size_t n) {
        own(true);
        p_->resize(n);
    }
    void clear() {
        own(false);
        p_->clear();
    }
    // The blocks are about to be read or built anew: a held image is not copied first.
    void renew() { own(false); }
    std::shared_ptr<const Bytes> share() const { return p_; }

private:
    void own(bool keep) {
        if (p_.use_count() == 1) return;
        auto q = std::make_shared<Bytes>();
        if (keep && p_->size()) {
            q->resize(p_->size());
            std::memcpy(q->data(), p_->data(), p_->size());
        }
        p_ = std::move(q);
    }
    std::shared_ptr<Bytes> p_;
};

inline constexpr uint32_t kMbUnit = 4096;

}  // namespace detail

struct Table::Impl {
    fs::path path;
    OpenMode mode = OpenMode::ReadOnly;
    std::unique_ptr<os::File> db;
    os::File& fd() const { return *db; }  // the .DB carries the family's lock
    // While the shared lock is held beside a dead writer's journal that this process may not
    // roll back: the family as before that write (rule C5 in journal.cpp), for this thread.
    std::unique_ptr<OldState> oldState;
    std::unique_ptr<os::File> oldDb;
    os::FileSystem* outerFs = nullptr;
    // The .DB as read: through the journal while oldState is in use.
    os::File& dbIn() { return oldDb ? *oldDb : *db; }
    Header h;
    Image data;  // decrypted blocks 1..fileBlocks
    std::vector<uint16_t> chain;
    std::vector<uint32_t> start;  // first ordinal of chain[i]
    std::vector<uint8_t> loadedHead;
    os::FileStat loadedStat;     // the .DB as last read or written
    bool loadedSettled = false;  // its times lie far enough back for a stat to show any write
    uint64_t loadedSize = 0;
    std::pair<uint64_t, uint64_t> id{};
    // The table's folder, for the other engine's lock files: its names as last listed, and its
    // stat then (see listFolder()).
    std::unique_ptr<os::Folder> folder;
    std::vector<std::string> folderNames;
    os::FileStat folderStat;
    bool folderSettled = false;
    uint64_t seenGeneration = 0;
    uint64_t loads = 0;  // reads of the family from disk

    int keyLen = 0;
    int keyAlphaCollated = -1;  // 1 when Alpha keys need a collation other than bytes
    AlphaCollation collation = nullptr;

    // What makes the table readable only (see Table::warnings()).
    std::vector<std::string> warnings;
    bool mbMissing = false;

    // .MB: read with the .DB, under the same lock, so the two always belong together.
    fs::path mbPath;
    bool mbLoaded = false;
    std::string mbError;  // why it could not be read (reported when a blob is read)
    ErrorKind mbErrorKind = ErrorKind::NotFound;
    Bytes mb;
    uint64_t mbDiskSize = 0;
    std::unique_ptr<os::File> mbFile;    // open for writing once a transaction changed it
    UnitSet mbDirty;                     // 4K units
    std::vector<uint32_t> pendingFrees;  // blob pointers freed at commit
    bool mbHeadEncrypted = false;  // some engines scramble the MB header block too: keep it so
    // Free space of the .MB, kept in step with every change to `mb` (rebuilt with it on every
    // load) so that placing a value is a lookup, not a walk of the file: free runs by length,
    // suballocated blocks by their largest gap, and where the runs begin.
    std::set<std::pair<uint32_t, uint32_t>> mbFreeRuns;  // (units, first unit)
    RoomMap mbRoom;                                      // (bytes, unit) of type 3 blocks
    std::vector<uint16_t> mbRoomAt;                      // per unit: its key in mbRoom, 0 if none
    std::vector<bool> mbRunStart;                        // per unit

    // Write state
    int batchDepth = 0;          // 1 inside beginTransaction() .. commit()/rollback()
    bool pendingCommit = false;  // the write lock is held for a transaction
    bool mutated =
        false;  // the current operation changed memory: a failure discards the transaction
    bool dbChanged = false;  // the .DB changes in this transaction
    std::set<uint16_t> dirty;
    bool pxDirty = false;
    bool rebuiltFamily = false;                 // pack/empty: whole files
    std::vector<FileWrite> writes;              // the commit being made, kept between commits
    std::vector<std::vector<uint8_t>> scratch;  // encrypted copies for the commit
    Journal journal;
    std::vector<uint8_t> rawBuf, probeBuf, oldBuf;  // a record being written, kept between calls

    // The .PX as last written or checked, kept between writes so that a write which leaves
    // the tree's blocks as they are patches the changed entries in place.
    struct PxModel {
        bool valid = false;
        std::vector<uint8_t> head;    // header as stored
        std::vector<uint8_t> blocks;  // index blocks, decrypted
        int pbs = 0;
        uint16_t nblocks = 0;
        std::vector<uint16_t> parent, parentSlot;  // per index block; parent 0 at the root
        std::vector<uint32_t> sum;                 // per index block: data records below it
        std::vector<std::pair<uint16_t, uint16_t>> leafOf;  // per data block: index block, slot
        std::set<uint16_t> dirty;
        fs::path path;                   // found once per load
        std::unique_ptr<os::File> file;  // open for writing while the model is valid
        uint64_t diskSize = 0;
        std::vector<uint8_t> image;  // a whole new file being committed
    } px;
    // Changes to the leaf level since the last commit: data blocks that joined (true) or left
    // (false) the set of non-empty blocks, and blocks whose count or first key may have changed.
    std::vector<std::pair<bool, uint16_t>> pxEvents;
    std::set<uint16_t> pxTouched;
    bool pxRewrite = false;

    std::vector<IndexInfo> indexes;
    std::vector<std::unique_ptr<TableObserver>> observers;
    bool secondaryFiles = false;
    bool secondaryHandled = false;

    mutable std::string fileName;  // for messages; built once
    const std::string& file() const {
        if (fileName.empty()) fileName = name(path);
        return fileName;
    }
    int bs() const { return h.blockSize; }
    int rs() const { return h.recordSize; }
    int capacity() const { return (bs() - 6) / rs(); }
    // block() and rec() are for writing: they make a held image the table's own first.
    uint8_t* block(uint16_t n) { return data.data() + size_t(n - 1) * size_t(bs()); }
    const uint8_t* cblock(uint16_t n) const { return data.data() + size_t(n - 1) * size_t(bs()); }
    uint16_t next(uint16_t n) const { return le16(cblock(n)); }
    uint16_t prev(uint16_t n) const { return le16(cblock(n) + 2); }
    int count(uint16_t n) const { return int16_t(le16(cblock(n) + 4)) / rs() + 1; }
    void setCount(uint16_t n, int c) {
        put16(block(n) + 4, uint16_t(int16_t((c - 1) * rs())));
        dirty.insert(n);
    }
    uint8_t* rec(uint16_t n, int slot) { return block(n) + 6 + size_t(slot) * size_t(rs()); }
    const uint8_t* crec(uint16_t n, int slot) const {
        return cblock(n) + 6 + size_t(slot) * size_t(rs());
    }
    [[noreturn]] void corrupt(const std::string& why) {
        fail(ErrorKind::Corrupt, "Table " + file() + " is damaged: " + why + ".");
    }

    void load();
    void readMb();
    void lockRead();
    void unlockRead();
    bool rollBackAsReader();
    size_t acceptCutTail(uint64_t fileSize);
    void noteMissingMb();
    void snapshot();
    bool changedOnDisk();
    // The stat of the path against the snapshot; `at` is the clock just before it was taken.
    bool changedSince(const os::FileStat& st, double at);
    bool statPath(os::FileStat& st, double& at) const;
    void listFolder();
    // Another Table replaced the family (empty, pack) by renaming new files over it: our
    // descriptor names a file nobody reads any more.
    bool replacedOnDisk() const;
    // Reopens the descriptor on the file the path names now; true when it did.
    bool reopenIfReplaced();
    void rebuildStarts(size_t from);
    void shiftStarts(size_t from, int delta);
    std::pair<size_t, int> locate(uint32_t ordinal) const;
    Record decode(const uint8_t* r);
    void decodeInto(const uint8_t* r, Record& out);  // reuses out's room (a scan's one record)
    Value readBlob(FieldType t, const uint8_t* p, int width);
    bool inMb(const uint8_t* p, int width) const;
    void loadMb();

    // writing
    void beginWrite(WriteKind kind);
    void endWrite();
    void failWrite();
    void abandonWrite();
    template <class F>
    auto op(WriteKind kind, F&& body);
    uint32_t identify(uint32_t hint, const Record& expected);
    bool sameAsRead(const uint8_t* r, const Record& expected);
    bool observersReadBefore() const {
        return std::any_of(observers.begin(), observers.end(),
                           [](const auto& o) { return o->readsBefore(); });
    }
    void commit();
    void addDbWrites();
    void addMbWrites();
    void addPxWrites();
    uint16_t allocBlock();
    void freeBlock(uint16_t n);
    int compareKey(const uint8_t* a, const uint8_t* b);
    std::pair<size_t, int> findInsert(const uint8_t* r, bool& duplicate);
    uint32_t insertRaw(const uint8_t* r);
    void removeAt(size_t pos, int slot);
    void encode(const Record& rec, std::vector<uint8_t>& out, const uint8_t* old);
    void freeBlob(const uint8_t* p, int width);
    void writeBlob(FieldType t, const std::string& v, uint8_t* p, int width);
    size_t allocMbRun(size_t units);
    std::string indexMb(uint64_t fileSize);
    void setMbRoom(uint32_t unit, size_t room);
    bool liveBlob(uint32_t off, uint32_t len) const;
    uint32_t writeSmallBlob(std::string_view v, uint16_t mod);
    std::vector<uint8_t> buildPx(const std::vector<uint8_t>& oldPx);
    bool patchPx();
    bool takePx(const std::vector<uint8_t>& bytes, bool check);
    bool readPx();
    std::vector<IndexLeaf> pxLeaves();
    void notifyBlocks(const BlockChange& c, Table& t);
    Table* owner = nullptr;
};

// One write operation: inside the open transaction, or as a transaction of its own.
template <class F>
auto Table::Impl::op(WriteKind kind, F&& body) {
    const bool own = batchDepth == 0;
    if (own) beginWrite(kind);
    mutated = false;
    try {
        auto r = body();
        if (own) endWrite();
        return r;
    } catch (...) {
        if (mutated || !own) {
            // Inside a transaction a refused write that changed nothing keeps the transaction.
            if (mutated) failWrite();
        } else {
            abandonWrite();
        }
        throw;
    }
}

}  // namespace paradox
