// Paradox table: reading, writing, create/empty/pack, locking.
#include <fcntl.h>
#include <os/ascii.h>
#include <os/memory.h>
#include <paradox/hooks.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "index_tree.h"
#include "journal.h"
#include "pxformat.h"

namespace paradox {

using namespace detail;
namespace fs = std::filesystem;

namespace {

std::string name(const fs::path& p) { return p.filename().string(); }

// ---- process-wide registry: extensions and write generations ----
std::mutex gMutex;
std::vector<std::shared_ptr<TableExtension>>& extensions() {
    static std::vector<std::shared_ptr<TableExtension>> v;
    return v;
}
std::map<std::pair<dev_t, ino_t>, uint64_t>& generations() {
    static std::map<std::pair<dev_t, ino_t>, uint64_t> m;
    return m;
}

// ---- file helpers ----
[[noreturn]] void ioFail(const os::IoError& e) { fail(ErrorKind::Io, e.what()); }

std::unique_ptr<os::File> openFile(const fs::path& p, os::OpenFor how, unsigned mode = 0644) {
    try {
        return os::fileSystem().open(p, how, mode);
    } catch (const os::IoError& e) {
        ioFail(e);
    }
}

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

// Open-file-description locks: they separate Table objects of one process as well.
void lockFd(int fd, bool exclusive, const fs::path& p) {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
        if (errno == EINTR) continue;
        fail(ErrorKind::Locked, "Cannot lock " + name(p) + ": " + std::strerror(errno) + ".");
    }
}
void unlockFd(int fd) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

// Writes `bytes` to a new file beside `target` and renames it over the target when complete
// (new family files of create()).
void replaceFile(const fs::path& target, const std::vector<uint8_t>& bytes, mode_t mode = 0644) {
    fs::path tmp = target;
    tmp += ".tmp~";
    try {
        os::fileSystem().remove(tmp);
        {
            auto f = os::fileSystem().open(tmp, os::OpenFor::CreateNew, mode);
            f->writeAt(bytes.data(), bytes.size(), 0);
            if (durability() == Durability::Power) f->sync();
        }
        os::fileSystem().rename(tmp, target);
        if (durability() == Durability::Power) os::fileSystem().syncDir(target.parent_path());
    } catch (const os::IoError& e) {
        try {
            os::fileSystem().remove(tmp);
        } catch (const os::IoError&) {
        }
        ioFail(e);
    }
}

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

constexpr uint32_t kMbUnit = 4096;

}  // namespace

// =====================================================================================
struct Table::Impl {
    fs::path path;
    OpenMode mode = OpenMode::ReadOnly;
    std::unique_ptr<os::File> db;
    int fd() const { return db->handle(); }
    Header h;
    Bytes data;  // decrypted blocks 1..fileBlocks
    std::vector<uint16_t> chain;
    std::vector<uint32_t> start;  // first ordinal of chain[i]
    std::vector<uint8_t> loadedHead;
    struct timespec loadedMtime {};
    off_t loadedSize = 0;
    std::pair<dev_t, ino_t> id{};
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
    std::set<uint32_t> mbDirty;          // 4K units
    std::vector<uint32_t> pendingFrees;  // blob pointers freed at commit
    bool mbHeadEncrypted = false;  // some engines scramble the MB header block too: keep it so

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
    uint8_t* block(uint16_t n) { return data.data() + size_t(n - 1) * size_t(bs()); }
    uint16_t next(uint16_t n) { return le16(block(n)); }
    uint16_t prev(uint16_t n) { return le16(block(n) + 2); }
    int count(uint16_t n) { return int16_t(le16(block(n) + 4)) / rs() + 1; }
    void setCount(uint16_t n, int c) {
        put16(block(n) + 4, uint16_t(int16_t((c - 1) * rs())));
        dirty.insert(n);
    }
    uint8_t* rec(uint16_t n, int slot) { return block(n) + 6 + size_t(slot) * size_t(rs()); }
    [[noreturn]] void corrupt(const std::string& why) {
        fail(ErrorKind::Corrupt, "Table " + file() + " is damaged: " + why + ".");
    }

    void load();
    void readMb();
    void lockRead();
    size_t acceptCutTail(uint64_t fileSize);
    void noteMissingMb();
    void snapshot();
    bool changedOnDisk();
    // Another Table replaced the family (empty, pack) by renaming new files over it: our
    // descriptor names a file nobody reads any more.
    bool replacedOnDisk() const;
    // Reopens the descriptor on the file the path names now; true when it did.
    bool reopenIfReplaced();
    void rebuildStarts(size_t from);
    void shiftStarts(size_t from, int delta);
    std::pair<size_t, int> locate(uint32_t ordinal);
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
    uint32_t writeSmallBlob(const std::string& v, uint16_t mod);
    std::vector<uint8_t> buildPx(const std::vector<uint8_t>& oldPx);
    bool patchPx();
    bool takePx(const std::vector<uint8_t>& bytes, bool check);
    bool readPx();
    std::vector<IndexLeaf> pxLeaves();
    void notifyBlocks(const BlockChange& c, Table& t);
    Table* owner = nullptr;
};

// ---- loading ---------------------------------------------------------------------------
void Table::Impl::load() {
    ++loads;
    // The header, then the blocks straight into their place: one read, no second copy.
    std::vector<uint8_t> head;
    uint64_t fileSize = 0;
    try {
        fileSize = db->size();
        uint8_t sz[4] = {};
        size_t hs = db->readAt(sz, 4, 0) == 4 ? le16(sz + 2) : 0;
        head.resize(size_t(std::min<uint64_t>(fileSize, std::max<size_t>(hs, 0x58))));
        head.resize(db->readAt(head.data(), head.size(), 0));
    } catch (const os::IoError& e) {
        ioFail(e);
    }
    h = parseHeader(head, file(), false);
    warnings.clear();
    const size_t avail = size_t((fileSize - h.headerSize) / uint64_t(bs()));
    const size_t cutAt = h.fileBlocks > avail ? acceptCutTail(fileSize) : 0;
    data.resize(size_t(h.fileBlocks) * size_t(bs()));
    try {
        // A file cut short after its last record: the missing bytes read as zeros.
        const size_t want = cutAt ? size_t(fileSize - h.headerSize) : data.size();
        if (db->readAt(data.data(), want, h.headerSize) != want)
            corrupt("the file is shorter than its blocks");
        if (cutAt) std::memset(data.data() + want, 0, data.size() - want);
    } catch (const os::IoError& e) {
        ioFail(e);
    }
    loadedSize = off_t(fileSize);
    if (h.encryption)
        for (uint16_t n = 1; n <= h.fileBlocks; ++n)
            cryptDbBlock(block(n), size_t(bs()), h.encryption, n, false);
    chain.clear();
    std::vector<bool> seen(size_t(h.fileBlocks) + 1, false);
    uint16_t b = h.firstBlock;
    uint16_t before = 0;
    uint64_t total = 0;
    while (b != 0) {
        if (b > h.fileBlocks)
            corrupt("block " + std::to_string(b) + " is beyond the end of the file");
        if (seen[b]) corrupt("the block chain loops at block " + std::to_string(b));
        seen[b] = true;
        int16_t add = int16_t(le16(block(b) + 4));
        if (add < -rs() || add % rs() != 0 || count(b) > capacity())
            corrupt("block " + std::to_string(b) + " has a bad record count");
        if (prev(b) != before) corrupt("block " + std::to_string(b) + " has a wrong back link");
        chain.push_back(b);
        total += uint64_t(count(b));
        before = b;
        b = next(b);
    }
    if (total != h.numRecords)
        corrupt("the header counts " + std::to_string(h.numRecords) +
                " records but the blocks hold " + std::to_string(total));
    if (!chain.empty() && chain.back() != h.lastBlock)
        corrupt("the last block in the header is not the end of the chain");
    if (cutAt && seen[h.fileBlocks] &&
        std::find(chain.begin(), chain.end(), h.fileBlocks) != chain.end() &&
        6 + size_t(count(h.fileBlocks)) * size_t(rs()) > cutAt)
        corrupt("the file ends inside the records of its last block");
    // Free list, bounded by the block count.
    for (uint16_t f = h.firstFree, steps = 0; f != 0; f = next(f)) {
        if (f > h.fileBlocks || seen[f] || ++steps > h.fileBlocks)
            corrupt("the free block list is broken");
        seen[f] = true;
    }
    rebuildStarts(0);
    keyLen = 0;
    for (int i = 0; i < h.keyFields; ++i) keyLen += h.widths[size_t(i)];
    keyAlphaCollated = 0;
    collation = nullptr;
    bool alphaKey = false;
    for (int i = 0; i < h.keyFields; ++i)
        alphaKey = alphaKey || h.fields[size_t(i)].type == FieldType::Alpha;
    if (alphaKey) {
        collation = findSortOrder(h.sortOrder);
        std::string so = h.sortOrder;
        for (char& c : so) c = char(os::ascii::toLower(c));
        if (!collation && so != "ascii" && !so.empty()) keyAlphaCollated = 1;
    }
    mbLoaded = false;
    mb.clear();
    readMb();
    noteMissingMb();
    px.valid = false;
    px.file.reset();
    snapshot();
    if (owner)
        for (auto& o : observers) o->familyReloaded(*owner);
}

// A file that ends inside its last block, after the block's link and count (a copy cut short,
// a disk that filled): the missing bytes read as zeros, so whatever records the block's count
// names must lie before the cut (checked once the chain is known). Returns the bytes of the
// last block present, 0 when the file is whole; anything shorter is damage.
size_t Table::Impl::acceptCutTail(uint64_t fileSize) {
    const size_t avail = size_t((fileSize - h.headerSize) / uint64_t(bs()));
    const size_t present = size_t((fileSize - h.headerSize) % uint64_t(bs()));
    if (h.fileBlocks != avail + 1 || present < 6)
        corrupt("the header claims " + std::to_string(h.fileBlocks) +
                " blocks but the file holds " + std::to_string(avail) + " (an interrupted write?)");
    if (h.encryption) corrupt("the file ends inside block " + std::to_string(h.fileBlocks));
    warnings.push_back(
        "Table " + file() + " is cut short: the file ends " + std::to_string(present) +
        " bytes into its last block " + std::to_string(h.fileBlocks) +
        ", after the last record. It is read as it is and cannot be changed until it is repaired.");
    return present;
}

// A missing .MB leaves the other fields readable; readMb() noted why it could not be read.
void Table::Impl::noteMissingMb() {
    mbMissing = !mbLoaded && mbErrorKind == ErrorKind::NotFound && !mbError.empty();
    if (mbMissing)
        warnings.push_back("The blob file of " + file() + " (" + name(familyFile(path, ".MB")) +
                           ") is missing: values kept in it cannot be read, and the table cannot "
                           "be changed until it is restored.");
}

void Table::Impl::snapshot() {
    struct stat st;
    if (::fstat(fd(), &st) == 0) {
        loadedMtime = st.st_mtim;
        loadedSize = st.st_size;
        id = {st.st_dev, st.st_ino};
    }
    loadedHead.assign(h.raw.begin(), h.raw.begin() + std::min<size_t>(h.raw.size(), 0x78));
    std::lock_guard<std::mutex> g(gMutex);
    seenGeneration = generations()[id];
}

bool Table::Impl::replacedOnDisk() const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;  // gone: reading through our descriptor reports it
    return st.st_dev != id.first || st.st_ino != id.second;
}

bool Table::Impl::reopenIfReplaced() {
    if (!replacedOnDisk()) return false;
    db = openFile(path, mode == OpenMode::ReadWrite ? os::OpenFor::ReadWrite : os::OpenFor::Read);
    struct stat st;
    if (::fstat(fd(), &st) == 0) id = {st.st_dev, st.st_ino};  // load() takes the rest
    return true;
}

bool Table::Impl::changedOnDisk() {
    // One stat of the path answers both whether the file was replaced and, when it is still
    // ours, its size and time; a path that is gone is checked through our descriptor.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (st.st_dev != id.first || st.st_ino != id.second) return true;
    } else if (::fstat(fd(), &st) != 0) {
        return true;
    }
    if (st.st_size != loadedSize || st.st_mtim.tv_sec != loadedMtime.tv_sec ||
        st.st_mtim.tv_nsec != loadedMtime.tv_nsec)
        return true;
    uint8_t head[0x78];
    try {
        if (db->readAt(head, loadedHead.size(), 0) != loadedHead.size()) return true;
    } catch (const os::IoError&) {
        return true;
    }
    return std::memcmp(head, loadedHead.data(), loadedHead.size()) != 0;
}

// The shared lock for reading, after a journal left behind by a killed writer is rolled back
// (which needs the exclusive lock, and write access).
void Table::Impl::lockRead() {
    for (;;) {
        lockFd(fd(), false, path);
        if (!journalExists(path)) return;
        unlockFd(fd());
        if (mode != OpenMode::ReadWrite)
            fail(ErrorKind::Corrupt, "Table " + file() +
                                         " was left half-written by an interrupted write (" +
                                         name(journalPath(path)) +
                                         " remains); open it for writing once to restore it.");
        lockFd(fd(), true, path);
        try {
            recoverFamily(path);
        } catch (...) {
            unlockFd(fd());
            throw;
        }
        unlockFd(fd());
    }
}

void Table::Impl::rebuildStarts(size_t from) {
    start.resize(chain.size());
    uint32_t s = from == 0 ? 0 : start[from - 1] + uint32_t(count(chain[from - 1]));
    for (size_t i = from; i < chain.size(); ++i) {
        start[i] = s;
        s += uint32_t(count(chain[i]));
    }
}

// One record more or fewer in the block before `from`: the later blocks' first ordinals move,
// without reading every block header again.
void Table::Impl::shiftStarts(size_t from, int delta) {
    for (size_t i = from; i < start.size(); ++i) start[i] = uint32_t(int64_t(start[i]) + delta);
}

std::pair<size_t, int> Table::Impl::locate(uint32_t ordinal) {
    if (ordinal >= h.numRecords)
        fail(ErrorKind::InvalidArgument,
             "Record " + std::to_string(ordinal) + " is beyond the end of " + file() + ".");
    size_t i = size_t(std::upper_bound(start.begin(), start.end(), ordinal) - start.begin()) - 1;
    while (count(chain[i]) == 0) ++i;  // an empty lone block never holds an ordinal
    return {i, int(ordinal - start[i])};
}

// Reads the memo file with the .DB (under the same lock); a missing or damaged one is
// reported when a blob is read.
void Table::Impl::readMb() {
    mbLoaded = false;
    mbError.clear();
    mbHeadEncrypted = false;
    mbFile.reset();
    bool blobs = false;
    for (auto& f : h.fields) blobs = blobs || isBlobType(f.type);
    if (!blobs) return;
    mbPath = familyFile(path, ".MB");
    std::unique_ptr<os::File> f;
    try {
        f = os::fileSystem().open(mbPath, os::OpenFor::Read);
    } catch (const os::IoError& e) {
        mbErrorKind = e.code() == ENOENT ? ErrorKind::NotFound : ErrorKind::Io;
        mbError = e.code() == ENOENT
                      ? "The blob file of " + file() + " (" + name(mbPath) + ") is missing."
                      : std::string(e.what());
        return;
    }
    readAll(*f, mb);
    mbDiskSize = mb.size();
    if (mb.size() < kMbUnit) {
        mbErrorKind = ErrorKind::Corrupt;
        mbError = "The blob file " + name(mbPath) + " is damaged: too short.";
        mb.clear();
        return;
    }
    mb.resize(mb.size() / kMbUnit * kMbUnit);
    if (h.encryption) cryptMbBlock(mb.data() + kMbUnit, mb.size() - kMbUnit, h.encryption, false);
    if (h.encryption) {
        // The MB header block is scrambled too when the table is encrypted; detect by its type
        // byte.
        std::vector<uint8_t> hdr(mb.begin(), mb.begin() + kMbUnit);
        if (hdr[0] != 0) {
            cryptMbBlock(hdr.data(), kMbUnit, h.encryption, false);
            if (hdr[0] == 0) {
                std::copy(hdr.begin(), hdr.end(), mb.begin());
                mbHeadEncrypted = true;
            }
        }
    }
    mbLoaded = true;
}

void Table::Impl::loadMb() {
    if (!mbLoaded)
        fail(mbErrorKind,
             mbError.empty() ? "The blob file of " + file() + " is missing." : mbError);
}

// The value of a blob field lies (partly) in the .MB, not only in the record.
bool Table::Impl::inMb(const uint8_t* p, int width) const {
    const int leader = width - 10;
    const uint32_t len = le32(p + leader + 4);
    return len != 0 && (len > uint32_t(leader) || le32(p + leader) != 0);
}

Value Table::Impl::readBlob(FieldType t, const uint8_t* p, int width) {
    int leader = width - 10;
    uint32_t off = le32(p + leader);
    uint32_t len = le32(p + leader + 4);
    if (len == 0) return {};
    auto finish = [&](std::string s) -> Value {
        // Graphic values carry an 8-byte prefix: a tag and the image length.
        if (t == FieldType::Graphic && s.size() >= 8 &&
            le32(reinterpret_cast<const uint8_t*>(s.data()) + 4) == s.size() - 8)
            s.erase(0, 8);
        return Value(std::move(s));
    };
    if (len <= uint32_t(leader) && off == 0)
        return finish(std::string(reinterpret_cast<const char*>(p), len));
    loadMb();
    auto bad = [&](const std::string& why) -> Value {
        fail(ErrorKind::Corrupt, "The blob file " + name(mbPath) + " is damaged: " + why + ".");
    };
    uint32_t idx = off & 0xFF;
    size_t blk = off & ~0xFFu;
    if (blk < kMbUnit || blk + kMbUnit > mb.size()) return bad("blob pointer beyond the file");
    const uint8_t* b = mb.data() + blk;
    if (idx == 0xFF) {
        if (b[0] != 2)
            return bad("a single-blob pointer to a block of type " + std::to_string(b[0]));
        size_t units = le16(b + 1);
        if (le32(b + 3) != len || 9 + size_t(len) > units * kMbUnit ||
            blk + units * kMbUnit > mb.size())
            return bad("blob length mismatch");
        return finish(std::string(reinterpret_cast<const char*>(b + 9), len));
    }
    if (b[0] != 3 || idx >= 64)
        return bad("a suballocated pointer to a block of type " + std::to_string(b[0]));
    const uint8_t* e = b + 12 + 5 * idx;
    size_t dataOff = size_t(e[0]) * 16;
    size_t got = e[1] == 0 ? 0 : size_t(e[1] - 1) * 16 + e[4];
    if (e[0] == 0 || got != len || dataOff + len > kMbUnit) return bad("blob entry mismatch");
    return finish(std::string(reinterpret_cast<const char*>(b + dataOff), len));
}

Record Table::Impl::decode(const uint8_t* r) {
    Record out;
    decodeInto(r, out);
    return out;
}

void Table::Impl::decodeInto(const uint8_t* r, Record& out) {
    out.resize(h.fields.size());
    for (size_t i = 0; i < h.fields.size(); ++i) {
        FieldType t = h.fields[i].type;
        const uint8_t* p = r + h.offsets[i];
        if (isBlobType(t))
            out[i] = mbMissing && inMb(p, h.widths[i]) ? Value() : readBlob(t, p, h.widths[i]);
        else
            out[i] = decodeField(t, p, h.widths[i], h.fields[i].size);
    }
}

// ---- writing ------------------------------------------------------------------------------
// The protocol, its states and the crash rules are described at the top of journal.cpp.
void Table::Impl::beginWrite(WriteKind kind) {
    if (mode != OpenMode::ReadWrite)
        fail(ErrorKind::ReadOnly, "Table " + file() + " is open read-only.");
    if (secondaryFiles && !secondaryHandled)
        fail(ErrorKind::IndexOutOfDate, "Table " + file() +
                                            " has secondary indexes that this program cannot keep "
                                            "up to date; it is not changed.");
    if (keyAlphaCollated == 1)
        fail(ErrorKind::UnsupportedSortOrder, "Table " + file() + " uses the sort order \"" +
                                                  h.sortOrder +
                                                  "\", which is not supported for writing.");
    bool reopened = false;
    for (;;) {
        reopened = reopenIfReplaced() || reopened;
        lockFd(fd(), true, path);
        if (!replacedOnDisk()) break;  // replaced again while we waited for the lock
        unlockFd(fd());
    }
    try {
        // A writer killed in its commit left its journal: the family goes back to before it.
        bool recovered = recoverFamily(path);
        // The one check of the files against memory for this transaction.
        if (reopened || recovered || changedOnDisk()) load();
        if (!warnings.empty())
            fail(ErrorKind::Corrupt, "Table " + file() + " is not changed: " + warnings.front());
        for (auto& o : observers) o->beforeWrite(*owner, kind);
    } catch (...) {
        unlockFd(fd());
        throw;
    }
    pendingCommit = true;
    mutated = false;
    // Another program may have left a .PX that does not match the blocks: this transaction
    // writes a new one.
    if (h.keyFields > 0 && !px.valid) {
        try {
            if (!readPx()) {
                pxRewrite = true;
                pxDirty = true;
            }
        } catch (...) {
            abandonWrite();
            throw;
        }
    }
}

// A failure after memory changed: everything of the transaction is dropped and the family
// read again (under the lock still held), as the files are as before it.
void Table::Impl::failWrite() {
    for (auto& o : observers) {
        try {
            o->writeFailed(*owner);
        } catch (...) {
        }
    }
    dirty.clear();
    mbDirty.clear();
    pendingFrees.clear();
    pxEvents.clear();
    pxTouched.clear();
    pxRewrite = pxDirty = dbChanged = rebuiltFamily = false;
    pendingCommit = mutated = false;
    batchDepth = 0;
    try {
        recoverFamily(path);  // a journal the failed commit could not take back itself
        load();
    } catch (...) {
    }
    unlockFd(fd());
}

// A failure before memory changed (a refused write): the lock is given up, nothing else.
void Table::Impl::abandonWrite() {
    for (auto& o : observers) {
        try {
            o->writeFailed(*owner);
        } catch (...) {
        }
    }
    pendingCommit = false;
    batchDepth = 0;
    unlockFd(fd());
}

void Table::Impl::endWrite() {
    commit();
    for (auto& o : observers) o->afterWrite(*owner);
    pendingCommit = false;
    unlockFd(fd());
}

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

// The ordinal of the record that was read as `expected`, under the write lock.
uint32_t Table::Impl::identify(uint32_t hint, const Record& expected) {
    std::optional<uint32_t> ord;
    if (h.keyFields > 0) {
        if (expected.size() != h.fields.size())
            fail(ErrorKind::InvalidArgument, "A record for " + file() + " needs " +
                                                 std::to_string(h.fields.size()) + " values.");
        // The whole key: one search down the blocks.
        std::vector<uint8_t>& probe = probeBuf;
        probe.assign(size_t(rs()), 0);
        for (size_t i = 0; i < size_t(h.keyFields); ++i)
            encodeField(h.fields[i].type, expected[i], probe.data() + h.offsets[i], h.widths[i],
                        h.fields[i].size, h.fields[i].name, file());
        bool found = false;
        const auto [pos, slot] = findInsert(probe.data(), found);
        if (found) ord = start[pos] + uint32_t(slot);
    } else if (hint < h.numRecords) {
        ord = hint;
    }
    if (!ord) fail(ErrorKind::RecordDeleted, "Record/Key deleted.");
    auto [pos, slot] = locate(*ord);
    if (decode(rec(chain[pos], slot)) != expected)
        fail(ErrorKind::RecordChanged,
             "Couldn't perform the edit because another user changed the record.");
    return *ord;
}

// Commits the transaction: every changed range of every family file through the journal.
void Table::Impl::commit() {
    writes.clear();
    scratch.clear();
    addMbWrites();
    addDbWrites();
    if (h.keyFields > 0 && (pxDirty || pxRewrite || (px.valid && dbChanged))) addPxWrites();
    for (auto& o : observers) o->prepareCommit(*owner, writes);
    bool any = false;
    for (auto& w : writes) any = any || !w.pieces.empty() || w.newSize != w.oldSize;
    if (any) journal.commit(path, writes, durability());
    // Committed: memory is the state on disk now.
    for (auto& w : writes) {
        if (w.file == db.get()) loadedSize = off_t(w.newSize);
        if (w.file == mbFile.get()) mbDiskSize = w.newSize;
        if (w.file == px.file.get()) px.diskSize = w.newSize;
    }
    writes.clear();
    scratch.clear();
    if (!px.image.empty()) {
        takePx(px.image, false);
        px.image.clear();
    }
    px.dirty.clear();
    pxEvents.clear();
    pxTouched.clear();
    pxRewrite = pxDirty = false;
    dirty.clear();
    mbDirty.clear();
    const bool bump = dbChanged;
    dbChanged = rebuiltFamily = false;
    if (bump) {
        std::lock_guard<std::mutex> g(gMutex);
        ++generations()[id];
    }
    snapshot();
}

// Memo blocks: the space the transaction freed goes back to the free list now, so nothing
// written in this transaction landed on a value the committed state still points to.
void Table::Impl::addMbWrites() {
    if (!pendingFrees.empty()) {
        for (uint32_t off : pendingFrees) {
            size_t blk = off & ~0xFFu;
            uint32_t idx = off & 0xFF;
            if (blk < kMbUnit || blk + kMbUnit > mb.size()) continue;  // nothing we can free safely
            uint8_t* b = mb.data() + blk;
            if (idx == 0xFF && b[0] == 2) {
                b[0] = 4;
                mbDirty.insert(uint32_t(blk / kMbUnit));
            } else if (idx < 64 && b[0] == 3) {
                std::memset(b + 12 + 5 * idx, 0, 5);
                bool any = false;
                for (int i = 0; i < 64; ++i) any = any || b[12 + 5 * i] != 0;
                if (!any) b[0] = 4;
                mbDirty.insert(uint32_t(blk / kMbUnit));
            }
        }
        pendingFrees.clear();
    }
    if (mbDirty.empty() && !(rebuiltFamily && mbLoaded)) return;
    if (!mbFile) mbFile = openFile(mbPath, os::OpenFor::ReadWrite);
    FileWrite w;
    w.file = mbFile.get();
    w.oldSize = mbDiskSize;
    w.newSize = rebuiltFamily ? mb.size() : std::max<uint64_t>(mbDiskSize, mb.size());
    const bool crypt = h.encryption != 0;
    auto piece = [&](size_t from, size_t units) {
        const uint8_t* src = mb.data() + from * kMbUnit;
        if (crypt) {
            auto& c = scratch.emplace_back(src, src + units * kMbUnit);
            for (size_t u = 0; u < units; ++u)
                if (from + u != 0 || mbHeadEncrypted)
                    cryptMbBlock(c.data() + u * kMbUnit, kMbUnit, h.encryption, true);
            src = c.data();
        }
        w.pieces.push_back({uint64_t(from) * kMbUnit, src, units * kMbUnit});
    };
    if (rebuiltFamily) {
        piece(0, mb.size() / kMbUnit);
    } else {
        // Contiguous runs are written in one call.
        for (auto it = mbDirty.begin(); it != mbDirty.end();) {
            uint32_t first = *it, last = *it;
            auto jt = std::next(it);
            while (jt != mbDirty.end() && *jt == last + 1) last = *jt++;
            piece(first, size_t(last - first + 1));
            it = jt;
        }
    }
    writes.push_back(std::move(w));
}

// .DB blocks and header.
void Table::Impl::addDbWrites() {
    if (!dbChanged && dirty.empty()) return;
    FileWrite w;
    w.file = db.get();
    w.oldSize = uint64_t(loadedSize);
    const uint64_t end = uint64_t(h.headerSize) + uint64_t(h.fileBlocks) * uint64_t(bs());
    w.newSize = rebuiltFamily ? end : std::max<uint64_t>(w.oldSize, end);
    auto piece = [&](uint16_t first, uint16_t last) {
        size_t n = size_t(last - first + 1) * size_t(bs());
        const uint8_t* src = block(first);
        if (h.encryption) {
            auto& c = scratch.emplace_back(src, src + n);
            for (uint16_t b = first; b <= last; ++b)
                cryptDbBlock(c.data() + size_t(b - first) * size_t(bs()), size_t(bs()),
                             h.encryption, b, true);
            src = c.data();
        }
        w.pieces.push_back({uint64_t(h.headerSize) + uint64_t(first - 1) * uint64_t(bs()), src, n});
    };
    if (rebuiltFamily) {
        if (h.fileBlocks) piece(1, h.fileBlocks);
    } else {
        for (auto it = dirty.begin(); it != dirty.end();) {
            uint16_t first = *it, last = *it;
            auto jt = std::next(it);
            while (jt != dirty.end() && *jt == last + 1) last = *jt++;
            piece(first, last);
            it = jt;
        }
    }
    uint8_t* p = h.raw.data();
    w.counterAt = int(kChangeCount1);
    w.oldCounter = p[kChangeCount1];
    put32(p + kNumRecords, h.numRecords);
    bool maxSame = le16(p + 0x3A) == le16(p + kFileBlocks);
    put16(p + kUsedBlocks, uint16_t(chain.size()));
    put16(p + kFileBlocks, h.fileBlocks);
    if (maxSame) put16(p + 0x3A, h.fileBlocks);
    put16(p + kFirstBlock, chain.empty() ? 0 : chain.front());
    put16(p + kLastBlock, chain.empty() ? 0 : chain.back());
    put16(p + kFirstFree, h.firstFree);
    p[kChangeCount1] = uint8_t(p[kChangeCount1] + 1);
    w.newCounter = p[kChangeCount1];
    w.pieces.push_back({0, p, rebuiltFamily ? h.raw.size() : std::min<size_t>(h.raw.size(), 0x78)});
    dbChanged = true;
    writes.push_back(std::move(w));
}

uint16_t Table::Impl::allocBlock() {
    uint16_t n;
    if (h.firstFree != 0) {
        n = h.firstFree;
        h.firstFree = next(n);
    } else {
        if (h.fileBlocks == 0xFFFF) fail(ErrorKind::Unsupported, "Table " + file() + " is full.");
        n = ++h.fileBlocks;
        data.resize(size_t(h.fileBlocks) * size_t(bs()));
    }
    std::memset(block(n), 0, size_t(bs()));
    setCount(n, 0);
    return n;
}

void Table::Impl::freeBlock(uint16_t n) {
    std::memset(block(n), 0, size_t(bs()));
    put16(block(n), h.firstFree);
    setCount(n, 0);
    h.firstFree = n;
}

int Table::Impl::compareKey(const uint8_t* a, const uint8_t* b) {
    if (!collation) return std::memcmp(a, b, size_t(keyLen));
    for (int i = 0; i < h.keyFields; ++i) {
        size_t off = size_t(h.offsets[size_t(i)]), w = size_t(h.widths[size_t(i)]);
        int c;
        if (h.fields[size_t(i)].type == FieldType::Alpha) {
            auto sv = [&](const uint8_t* r) {
                const char* s = reinterpret_cast<const char*>(r + off);
                return std::string_view(s, strnlen(s, w));
            };
            c = collation(sv(a), sv(b));
        } else {
            c = std::memcmp(a + off, b + off, w);
        }
        if (c) return c;
    }
    return 0;
}

// Position of the first record whose key is greater than r's.
std::pair<size_t, int> Table::Impl::findInsert(const uint8_t* r, bool& duplicate) {
    duplicate = false;
    if (chain.empty()) return {0, 0};
    // After the last record (rising keys, an auto-increment): no search.
    if (const int n = count(chain.back()); n > 0 && compareKey(rec(chain.back(), n - 1), r) < 0)
        return {chain.size() - 1, n};
    // last block whose first record's key <= r
    size_t lo = 0, hi = chain.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (count(chain[mid]) > 0 && compareKey(rec(chain[mid], 0), r) <= 0)
            lo = mid;
        else
            hi = mid;
    }
    uint16_t b = chain[lo];
    int l = 0, u = count(b);
    while (l < u) {
        int m = (l + u) / 2;
        int c = compareKey(rec(b, m), r);
        if (c == 0) {
            duplicate = true;
            return {lo, m};
        }
        if (c < 0)
            l = m + 1;
        else
            u = m;
    }
    return {lo, l};
}

void Table::Impl::notifyBlocks(const BlockChange& c, Table& t) {
    for (auto& o : observers) o->blocksChanged(t, c);
}

uint32_t Table::Impl::insertRaw(const uint8_t* r) {
    size_t pos;
    int slot;
    if (h.keyFields > 0) {
        bool dup;
        std::tie(pos, slot) = findInsert(r, dup);
        if (dup) fail(ErrorKind::KeyViolation, "Key violation.");
    } else {
        pos = chain.empty() ? 0 : chain.size() - 1;
        slot = chain.empty() ? 0 : count(chain.back());
    }
    if (chain.empty()) {
        uint16_t n = allocBlock();
        put16(block(n), 0);
        put16(block(n) + 2, 0);
        chain.push_back(n);
        rebuildStarts(0);
        pxDirty = true;
        pxRewrite = true;
    }
    uint16_t b = chain[pos];
    int cnt = count(b);
    if (cnt == capacity()) {
        bool atEnd = pos + 1 == chain.size() && slot == cnt;
        uint16_t nb = allocBlock();
        uint16_t after = next(b);
        put16(block(nb), after);
        put16(block(nb) + 2, b);
        put16(block(b), nb);
        if (after) {
            put16(block(after) + 2, nb);
            dirty.insert(after);
        }
        dirty.insert(b);
        chain.insert(chain.begin() + long(pos + 1), nb);
        if (!atEnd)
            pxEvents.push_back({true, nb});  // at the end it joins with its first record below
        pxTouched.insert(b);
        BlockChange change;
        const size_t splitPos = pos;
        if (atEnd) {
            pos += 1;
            slot = 0;
        } else {
            int keep = cnt / 2;
            int move = cnt - keep;
            std::memcpy(rec(nb, 0), rec(b, keep), size_t(move) * size_t(rs()));
            std::memset(rec(b, keep), 0, size_t(move) * size_t(rs()));
            setCount(b, keep);
            setCount(nb, move);
            change.splitBlock = b;
            change.newBlock = nb;
            if (slot > keep) {
                pos += 1;
                slot -= keep;
            }
        }
        rebuildStarts(pos == 0 ? 0 : pos - 1);
        pxDirty = true;
        b = chain[pos];
        cnt = count(b);
        if (change.newBlock) {
            change.firstOrdinal = start[splitPos];
            change.count = uint32_t(count(change.splitBlock) + count(change.newBlock));
            notifyBlocks(change, *owner);
        }
    }
    if (cnt == 0) pxEvents.push_back({true, b});  // the lone empty block gets its first record
    pxTouched.insert(b);
    std::memmove(rec(b, slot + 1), rec(b, slot), size_t(cnt - slot) * size_t(rs()));
    std::memcpy(rec(b, slot), r, size_t(rs()));
    setCount(b, cnt + 1);
    ++h.numRecords;
    if (h.keyFields > 0) pxDirty = true;  // statistics and first keys
    shiftStarts(pos + 1, 1);
    if (slot + 1 < cnt + 1 && h.keyFields > 0) {
        BlockChange shift;
        shift.firstOrdinal = start[pos] + uint32_t(slot) + 1;
        shift.count = uint32_t(cnt - slot);
        notifyBlocks(shift, *owner);
    }
    return start[pos] + uint32_t(slot);
}

void Table::Impl::removeAt(size_t pos, int slot) {
    uint16_t b = chain[pos];
    int cnt = count(b);
    std::memmove(rec(b, slot), rec(b, slot + 1), size_t(cnt - slot - 1) * size_t(rs()));
    std::memset(rec(b, cnt - 1), 0, size_t(rs()));
    setCount(b, cnt - 1);
    --h.numRecords;
    if (h.keyFields > 0) pxDirty = true;
    pxTouched.insert(b);
    if (cnt - 1 == 0 && chain.size() == 1) pxEvents.push_back({false, b});
    if (cnt - 1 == 0 && chain.size() > 1) {
        if (pos == 0) {
            // The first block stays the first: the next block's records move into it.
            uint16_t nb = chain[1];
            uint16_t after = next(nb);
            std::memcpy(block(b) + 4, block(nb) + 4, size_t(bs() - 4));
            put16(block(b), after);
            if (after) {
                put16(block(after) + 2, b);
                dirty.insert(after);
            }
            chain.erase(chain.begin() + 1);
            freeBlock(nb);
            pxEvents.push_back({false, nb});
            BlockChange moved;
            moved.firstOrdinal = 0;
            moved.count = uint32_t(count(b));
            start.erase(start.begin() + 1);  // the later blocks hold one record fewer before them
            shiftStarts(1, -1);
            pxDirty = true;
            notifyBlocks(moved, *owner);
            return;
        }
        uint16_t pv = prev(b), nx = next(b);
        put16(block(pv), nx);
        dirty.insert(pv);
        if (nx) {
            put16(block(nx) + 2, pv);
            dirty.insert(nx);
        }
        chain.erase(chain.begin() + long(pos));
        freeBlock(b);
        pxEvents.push_back({false, b});
        pxDirty = true;
        start.erase(start.begin() + long(pos));
        shiftStarts(pos, -1);
        return;
    }
    shiftStarts(pos + 1, -1);
    if (slot < cnt - 1) {
        BlockChange shift;
        shift.firstOrdinal = start[pos] + uint32_t(slot);
        shift.count = uint32_t(cnt - 1 - slot);
        notifyBlocks(shift, *owner);
    }
}

// ---- blobs --------------------------------------------------------------------------
// The blob goes back to the free list at commit (addMbWrites).
void Table::Impl::freeBlob(const uint8_t* p, int width) {
    int leader = width - 10;
    uint32_t off = le32(p + leader);
    if (off == 0 || le32(p + leader + 4) == 0) return;
    loadMb();
    pendingFrees.push_back(off);
}

// A free run of `units` 4 KB units (type 4 blocks are reused, the rest split off), else the end
// of the file; returns its offset, zeroed.
size_t Table::Impl::allocMbRun(size_t units) {
    size_t at = 0;
    for (size_t o = kMbUnit; o + kMbUnit <= mb.size();) {
        size_t u = le16(mb.data() + o + 1);
        if (u == 0) break;
        if (mb[o] == 4 && u >= units) {
            at = o;
            if (u > units) {
                uint8_t* rest = mb.data() + o + units * kMbUnit;
                rest[0] = 4;
                put16(rest + 1, uint16_t(u - units));
                mbDirty.insert(uint32_t((o + units * kMbUnit) / kMbUnit));
            }
            break;
        }
        o += u * kMbUnit;
    }
    if (at == 0) {
        at = mb.size();
        mb.resize(mb.size() + units * kMbUnit);
    }
    std::memset(mb.data() + at, 0, units * kMbUnit);
    for (size_t u = 0; u < units; ++u) mbDirty.insert(uint32_t(at / kMbUnit + u));
    return at;
}

// Small values share a suballocated 4 KB block (type 3), as the engine stores them: 64 entries
// of 5 bytes from offset 12 (chunk offset/16, chunks, modification number, bytes in the last
// chunk), used from the last entry down; data in 16-byte chunks from 0x150. Returns the
// record's pointer (block offset | entry).
uint32_t Table::Impl::writeSmallBlob(const std::string& v, uint16_t mod) {
    constexpr size_t kFirstChunk = 0x150;
    const size_t need = (v.size() + 15) / 16 * 16;
    auto place = [&](size_t o) -> int {
        uint8_t* b = mb.data() + o;
        int entry = -1;
        std::vector<std::pair<size_t, size_t>> used;
        for (int i = 63; i >= 0; --i) {
            const uint8_t* e = b + 12 + 5 * i;
            if (e[0] != 0 && e[4] != 0)
                used.emplace_back(size_t(e[0]) * 16, size_t(e[0] + e[1]) * 16);
            else if (entry < 0)
                entry = i;
        }
        if (entry < 0) return -1;
        std::sort(used.begin(), used.end());
        size_t at = kFirstChunk;
        for (auto [from, to] : used) {
            if (from >= at + need) break;
            at = std::max(at, to);
        }
        if (at + need > kMbUnit) return -1;
        uint8_t* e = b + 12 + 5 * entry;
        e[0] = uint8_t(at / 16);
        e[1] = uint8_t(need / 16);
        put16(e + 2, mod);
        e[4] = uint8_t(v.size() - (need - 16));
        std::memset(b + at, 0, need);
        std::memcpy(b + at, v.data(), v.size());
        mbDirty.insert(uint32_t(o / kMbUnit));
        return entry;
    };
    for (size_t o = kMbUnit; o + kMbUnit <= mb.size();) {
        size_t u = le16(mb.data() + o + 1);
        if (u == 0) break;
        if (mb[o] == 3 && u == 1)
            if (int entry = place(o); entry >= 0) return uint32_t(o) | uint32_t(entry);
        o += u * kMbUnit;
    }
    size_t o = allocMbRun(1);
    mb[o] = 3;
    put16(mb.data() + o + 1, 1);
    return uint32_t(o) | uint32_t(place(o));
}

// Values from the suballocation threshold up get a block of their own (type 2).
void Table::Impl::writeBlob(FieldType t, const std::string& value, uint8_t* p, int width) {
    int leader = width - 10;
    std::memset(p, 0, size_t(width));
    if (value.empty()) return;
    std::string v;
    if (t == FieldType::Graphic) {
        uint8_t pre[8];
        put32(pre, 0x01000001);
        put32(pre + 4, uint32_t(value.size()));
        v.assign(reinterpret_cast<const char*>(pre), 8);
    }
    v += value;
    std::memcpy(p, v.data(), std::min(v.size(), size_t(leader)));
    put32(p + leader + 4, uint32_t(v.size()));
    if (v.size() <= size_t(leader) && t != FieldType::Graphic) return;
    loadMb();
    // A value written anew is the blob's first version: the engine marks every such blob 1 and
    // leaves the header's count as it is.
    const uint16_t mod = 1;
    // The header names the threshold: 0x800 at 0x13 in every engine file we have. An odd value
    // is not trusted beyond what a suballocated block can hold.
    size_t threshold = le16(mb.data() + 0x13);
    if (threshold == 0 || threshold > 0x800) threshold = 0x800;
    if (v.size() < threshold) {
        put32(p + leader, writeSmallBlob(v, mod));
        put16(p + leader + 8, mod);
        return;
    }
    size_t units = (9 + v.size() + kMbUnit - 1) / kMbUnit;
    if (units > 0xFFFF)
        fail(ErrorKind::InvalidArgument, "A value for " + file() + " is too long for a blob.");
    size_t at = allocMbRun(units);
    uint8_t* b = mb.data() + at;
    b[0] = 2;
    put16(b + 1, uint16_t(units));
    put32(b + 3, uint32_t(v.size()));
    put16(b + 7, mod);
    std::memcpy(b + 9, v.data(), v.size());
    put32(p + leader, uint32_t(at) | 0xFF);
    put16(p + leader + 8, mod);
}

void Table::Impl::encode(const Record& r, std::vector<uint8_t>& out, const uint8_t* old) {
    if (r.size() != h.fields.size())
        fail(ErrorKind::InvalidArgument, "A record for " + file() + " needs " +
                                             std::to_string(h.fields.size()) + " values, not " +
                                             std::to_string(r.size()) + ".");
    out.assign(size_t(rs()), 0);
    for (size_t i = 0; i < h.fields.size(); ++i) {
        FieldType t = h.fields[i].type;
        uint8_t* p = out.data() + h.offsets[i];
        int w = h.widths[i];
        if (isBlobType(t)) {
            const Value& v = r[i];
            if (!v.isNull() && !v.isString())
                fail(ErrorKind::InvalidArgument, "Value of the wrong kind for field '" +
                                                     h.fields[i].name + "' of " + file() + ".");
            if (old) {
                // Unchanged blob: keep its pointer as it is.
                Value before = readBlob(t, old + h.offsets[i], w);
                if (before == v) {
                    std::memcpy(p, old + h.offsets[i], size_t(w));
                    continue;
                }
            }
            writeBlob(t, v.isNull() ? std::string() : v.asString(), p, w);
        } else {
            encodeField(t, r[i], p, w, t == FieldType::BCD ? h.fields[i].size : w, h.fields[i].name,
                        file());
        }
    }
}

// ---- primary index -----------------------------------------------------------------------
std::vector<uint8_t> Table::Impl::buildPx(const std::vector<uint8_t>& oldPx) {
    std::vector<uint8_t> hdr;
    int pbs = bs();
    if (oldPx.size() >= 0x58 && le16(oldPx.data() + kHeaderSize) <= oldPx.size() &&
        oldPx[kFileType] == kPrimaryIndex) {
        hdr.assign(oldPx.begin(), oldPx.begin() + le16(oldPx.data() + kHeaderSize));
        pbs = std::max(1, int(oldPx[kBlockCode])) * 1024;
    } else {
        hdr.assign(0x800, 0);
        put16(hdr.data() + kRecordSize, uint16_t(keyLen + 6));
        put16(hdr.data() + kHeaderSize, 0x800);
        hdr[kFileType] = kPrimaryIndex;
        hdr[kBlockCode] = uint8_t(pbs / 1024);
        put16(hdr.data() + kNumFields, uint16_t(h.keyFields));
        hdr[kVersion] = h.version;
        put32(hdr.data() + kEncryption1, 0);
        size_t pos = 0x58;
        for (int i = 0; i < h.keyFields; ++i) {
            hdr[pos++] = uint8_t(typeCode(h.fields[size_t(i)].type));
            hdr[pos++] = uint8_t(sizeByte(h.fields[size_t(i)].type, h.fields[size_t(i)].size));
        }
        pos += 4;
        std::string tn = path.stem().string() + ".PX";
        std::memcpy(hdr.data() + pos, tn.data(), std::min<size_t>(tn.size(), 78));
        put16(hdr.data() + kUsedHeaderSize, uint16_t(pos + (h.version >= 12 ? 261 : 79)));
        hdr[kSortOrderId] = h.raw[kSortOrderId];
    }
    std::vector<IndexLeaf> leaves;
    for (uint16_t b : chain)
        if (count(b) > 0) leaves.push_back({rec(b, 0), b, uint32_t(count(b))});
    IndexTree tree = buildIndexTree(leaves, keyLen, pbs);
    std::vector<uint8_t>& blocks = tree.blocks;
    const uint16_t nblocks = tree.blockCount;
    uint32_t key = le32(hdr.data() + kEncryption1);
    if (key)
        for (uint16_t b = 1; b <= nblocks; ++b)
            cryptDbBlock(blocks.data() + size_t(b - 1) * size_t(pbs), size_t(pbs), key, b, true);
    uint8_t* p = hdr.data();
    const bool maxSame = le16(p + kMaxBlocks) == le16(p + kFileBlocks);
    putIndexTreeHeader(p, tree);
    if (maxSame) put16(p + kMaxBlocks, nblocks);
    p[kPxChangeCount] = h.raw[kChangeCount1];
    hdr.insert(hdr.end(), blocks.begin(), blocks.end());
    return hdr;
}

std::vector<IndexLeaf> Table::Impl::pxLeaves() {
    std::vector<IndexLeaf> leaves;
    leaves.reserve(chain.size());
    for (uint16_t b : chain)
        if (count(b) > 0) leaves.push_back({rec(b, 0), b, uint32_t(count(b))});
    return leaves;
}

// Takes a .PX image (as stored) as the model: the tree from the root down, each index block's
// parent entry and record sum, each data block's leaf entry. With `check`, first compares it
// with the data blocks (false: it does not match them).
bool Table::Impl::takePx(const std::vector<uint8_t>& bytes, bool check) {
    px.valid = false;
    px.dirty.clear();
    if (bytes.size() < 0x58 || bytes[kFileType] != kPrimaryIndex) return false;
    const size_t hs = le16(bytes.data() + kHeaderSize);
    const int pbs = int(bytes[kBlockCode]) * 1024;
    if (pbs == 0 || hs < 0x58 || hs > bytes.size()) return false;
    px.head.assign(bytes.begin(), bytes.begin() + long(hs));
    px.pbs = pbs;
    const size_t nblocks = (bytes.size() - hs) / size_t(pbs);
    if (nblocks > 0xFFFF) return false;
    px.nblocks = uint16_t(nblocks);
    px.blocks.assign(bytes.begin() + long(hs), bytes.begin() + long(hs + nblocks * size_t(pbs)));
    if (uint32_t key = le32(px.head.data() + kEncryption1))
        for (uint16_t b = 1; b <= nblocks; ++b)
            cryptDbBlock(px.blocks.data() + size_t(b - 1) * size_t(pbs), size_t(pbs), key, b,
                         false);
    if (check) {
        std::vector<uint8_t> plain(px.head);
        plain.insert(plain.end(), px.blocks.begin(), px.blocks.end());
        if (!checkIndexTree(plain.data(), plain.size(), keyLen, pxLeaves(), "").empty())
            return false;
    }
    // The tree is sound (checked, or built by us): walk it.
    const size_t rec = size_t(keyLen) + 6;
    px.parent.assign(nblocks + 1, 0);
    px.parentSlot.assign(nblocks + 1, 0);
    px.sum.assign(nblocks + 1, 0);
    px.leafOf.assign(size_t(h.fileBlocks) + 1, {0, 0});
    const int levels = px.head[kPxLevels];
    const uint16_t root = le16(px.head.data() + kPxRoot);
    std::function<uint32_t(uint16_t, int)> walk = [&](uint16_t b, int level) -> uint32_t {
        const uint8_t* p = px.blocks.data() + size_t(b - 1) * size_t(pbs);
        const int n = int16_t(le16(p + 4)) / int(rec) + 1;
        uint32_t sum = 0;
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = p + 6 + size_t(i) * rec;
            uint16_t child = indexWord(e + keyLen);
            if (level == 1) {
                if (child < px.leafOf.size()) px.leafOf[child] = {b, uint16_t(i)};
                sum += indexWord(e + keyLen + 2);
            } else {
                px.parent[child] = b;
                px.parentSlot[child] = uint16_t(i);
                sum += walk(child, level - 1);
            }
        }
        px.sum[b] = sum;
        return sum;
    };
    if (root != 0 && levels > 0 && root <= nblocks) walk(root, levels);
    px.valid = true;
    return true;
}

// The .PX against the data blocks, under the write lock: a .PX that does not match them
// (written by another program, or missing or unreadable) is rebuilt from the blocks, which
// are the truth.
bool Table::Impl::readPx() {
    px.path = familyFile(path, ".PX");
    std::vector<uint8_t> bytes;
    try {
        px.file = os::fileSystem().open(px.path, os::OpenFor::ReadWrite);
    } catch (const os::IoError&) {
        px.file.reset();
        return false;
    }
    readAll(*px.file, bytes);
    px.diskSize = bytes.size();
    return takePx(bytes, true);
}

// The .PX part of the commit: the changed index blocks when the tree keeps its blocks, else
// a whole new file.
void Table::Impl::addPxWrites() {
    if (!px.file) {
        px.path = familyFile(path, ".PX");
        px.file = openFile(px.path, os::OpenFor::Create);
        try {
            px.diskSize = px.file->size();
        } catch (const os::IoError& e) {
            ioFail(e);
        }
        px.valid = false;
    }
    FileWrite w;
    w.file = px.file.get();
    w.oldSize = px.diskSize;
    w.counterAt = int(kPxChangeCount);
    if (!px.valid || pxRewrite || rebuiltFamily || !patchPx()) {
        std::vector<uint8_t> old;
        if (px.valid)
            old = px.head;
        else
            readAll(*px.file, old);
        w.oldCounter = old.size() > kPxChangeCount ? old[kPxChangeCount] : 0;
        px.image = buildPx(old);
        w.newCounter = px.image[kPxChangeCount];
        w.newSize = px.image.size();
        w.pieces.push_back({0, px.image.data(), px.image.size()});
        px.valid = false;
        writes.push_back(std::move(w));
        return;
    }
    // The engine's .PX carries the table's change count as of its last index update.
    if (px.dirty.empty() && px.head[kPxChangeCount] == h.raw[kChangeCount1]) return;
    const uint32_t key = le32(px.head.data() + kEncryption1);
    const size_t hs = px.head.size(), pbs = size_t(px.pbs);
    w.oldCounter = px.head[kPxChangeCount];
    w.newSize = std::max<uint64_t>(px.diskSize, hs + size_t(px.nblocks) * pbs);
    for (uint16_t b : px.dirty) {
        const uint8_t* src = px.blocks.data() + size_t(b - 1) * pbs;
        if (key) {
            auto& c = scratch.emplace_back(src, src + pbs);
            cryptDbBlock(c.data(), pbs, key, b, true);
            src = c.data();
        }
        w.pieces.push_back({hs + size_t(b - 1) * pbs, src, pbs});
    }
    px.head[kPxChangeCount] = h.raw[kChangeCount1];
    w.newCounter = px.head[kPxChangeCount];
    w.pieces.push_back({0, px.head.data(), std::min<size_t>(hs, 0x78)});
    writes.push_back(std::move(w));
}

// Applies pxEvents/pxTouched to the model. False when the index blocks themselves would have
// to change (a leaf block full or emptied, more than one block joining or leaving): the
// caller writes a new file then.
bool Table::Impl::patchPx() {
    const size_t esz = size_t(keyLen) + 6;  // index entry
    const int per = (px.pbs - 6) / int(esz);
    if (pxEvents.size() > 1 || px.nblocks == 0) return pxEvents.empty() && pxTouched.empty();
    if (px.leafOf.size() < size_t(h.fileBlocks) + 1)
        px.leafOf.resize(size_t(h.fileBlocks) + 1, {0, 0});
    auto blk = [&](uint16_t b) { return px.blocks.data() + size_t(b - 1) * size_t(px.pbs); };
    auto entries = [&](uint16_t b) { return int(int16_t(le16(blk(b) + 4))) / int(esz) + 1; };
    auto entry = [&](uint16_t b, int i) { return blk(b) + 6 + size_t(i) * esz; };
    // Records below index block b changed by `delta` (its first entry may have changed too):
    // the entries on the path to the root follow.
    auto fixUp = [&](uint16_t b, int64_t delta) {
        px.sum[b] = uint32_t(int64_t(px.sum[b]) + delta);
        px.dirty.insert(b);
        for (uint16_t q = px.parent[b]; q != 0; b = q, q = px.parent[b]) {
            uint8_t* e = entry(q, px.parentSlot[b]);
            std::memcpy(e, entry(b, 0), size_t(keyLen));
            putIndexWord(e + keyLen + 2, std::min<uint32_t>(px.sum[b], 0x7FFF));
            px.sum[q] = uint32_t(int64_t(px.sum[q]) + delta);
            px.dirty.insert(q);
        }
    };
    auto reindex = [&](uint16_t b, int from) {
        for (int i = from; i < entries(b); ++i) {
            uint16_t d = indexWord(entry(b, i) + keyLen);
            if (d < px.leafOf.size()) px.leafOf[d] = {b, uint16_t(i)};
        }
    };
    auto setEntries = [&](uint16_t b, int n) {
        put16(blk(b) + 4, uint16_t(int16_t((n - 1) * int(esz))));
    };
    auto addEntryCount = [&](int delta) {
        put32(px.head.data() + kNumRecords,
              uint32_t(int64_t(le32(px.head.data() + kNumRecords)) + delta));
    };
    if (!pxEvents.empty()) {
        auto [joined, d] = pxEvents.front();
        if (joined) {
            auto it = std::find(chain.begin(), chain.end(), d);
            if (it == chain.end() || count(d) == 0) return false;
            // Goes right after its predecessor's entry, or before its successor's.
            uint16_t at = 0;
            int slot = 0;
            if (it != chain.begin() && px.leafOf[*(it - 1)].first) {
                std::tie(at, slot) = px.leafOf[*(it - 1)];
                ++slot;
            } else if (it + 1 != chain.end() && px.leafOf[*(it + 1)].first) {
                std::tie(at, slot) = px.leafOf[*(it + 1)];
            }
            if (at == 0 || entries(at) >= per) return false;
            const int n = entries(at);
            uint8_t* e = entry(at, slot);
            std::memmove(e + esz, e, size_t(n - slot) * esz);
            std::memcpy(e, rec(d, 0), size_t(keyLen));
            putIndexWord(e + keyLen, d);
            putIndexWord(e + keyLen + 2, uint32_t(count(d)));
            putIndexWord(e + keyLen + 4, 0);
            setEntries(at, n + 1);
            reindex(at, slot);
            addEntryCount(1);
            fixUp(at, count(d));
        } else {
            if (d >= px.leafOf.size() || px.leafOf[d].first == 0) return false;
            auto [at, slot] = px.leafOf[d];
            const int n = entries(at);
            if (n <= 1) return false;
            uint8_t* e = entry(at, slot);
            const uint32_t had = indexWord(e + keyLen + 2);
            std::memmove(e, e + esz, size_t(n - 1 - slot) * esz);
            std::memset(entry(at, n - 1), 0, esz);
            setEntries(at, n - 1);
            px.leafOf[d] = {0, 0};
            reindex(at, slot);
            addEntryCount(-1);
            fixUp(at, -int64_t(had));
        }
    }
    for (uint16_t d : pxTouched) {
        if (d >= px.leafOf.size() || px.leafOf[d].first == 0 || count(d) == 0) continue;
        auto [at, slot] = px.leafOf[d];
        uint8_t* e = entry(at, slot);
        const uint32_t had = indexWord(e + keyLen + 2);
        if (had == uint32_t(count(d)) && std::memcmp(e, rec(d, 0), size_t(keyLen)) == 0) continue;
        std::memcpy(e, rec(d, 0), size_t(keyLen));
        putIndexWord(e + keyLen + 2, uint32_t(count(d)));
        fixUp(at, int64_t(count(d)) - int64_t(had));
    }
    return true;
}

// =====================================================================================
Table::Table(std::unique_ptr<Impl> d) : d_(std::move(d)) { d_->owner = this; }
Table::~Table() = default;

std::unique_ptr<Table> Table::open(const fs::path& dbFile, OpenMode mode,
                                   const PasswordProvider* passwords) {
    auto d = std::make_unique<Impl>();
    d->path = dbFile;
    d->mode = mode;
    try {
        d->db = os::fileSystem().open(
            dbFile, mode == OpenMode::ReadWrite ? os::OpenFor::ReadWrite : os::OpenFor::Read);
    } catch (const os::IoError& e) {
        if (e.code() == ENOENT)
            fail(ErrorKind::NotFound, "Table " + dbFile.string() + " does not exist.");
        ioFail(e);
    }
    {
        d->lockRead();
        try {
            d->load();
        } catch (...) {
            unlockFd(d->fd());
            throw;
        }
        unlockFd(d->fd());
    }
    if (mode == OpenMode::ReadWrite && d->h.keyFields > 0) {
        // A journal left by a writer killed in its commit is rolled back now, under the write
        // lock. The .PX is taken as the model when it matches the blocks; one that does not is
        // rebuilt by the first write: an open changes no other file. Read-only opens never use
        // the .PX.
        lockFd(d->fd(), true, dbFile);
        try {
            if (recoverFamily(dbFile) || d->changedOnDisk()) d->load();
            d->readPx();
        } catch (...) {
            unlockFd(d->fd());
            throw;
        }
        unlockFd(d->fd());
    }
    if (d->h.encryption && passwords) {
        auto list = passwords->passwords();
        bool ok = false;
        for (const auto& p : list) ok = ok || !p.empty();
        if (!ok)
            fail(ErrorKind::PasswordRequired,
                 "Table " + name(dbFile) + " is encrypted and needs its password.");
    }
    std::unique_ptr<Table> t(new Table(std::move(d)));
    Impl& im = *t->d_;
    // Secondary index family files (.Xnn/.Ynn/.XGn/.YGn).
    std::string stem = dbFile.stem().string();
    for (auto& c : stem) c = char(os::ascii::toLower(c));
    std::error_code ec;
    fs::path dir = dbFile.parent_path().empty() ? fs::path(".") : dbFile.parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string fn = it->path().filename().string();
        for (auto& c : fn) c = char(os::ascii::toLower(c));
        if (fn.size() == stem.size() + 4 && fn.compare(0, stem.size(), stem) == 0 &&
            fn[stem.size()] == '.' && (fn[stem.size() + 1] == 'x' || fn[stem.size() + 1] == 'y'))
            im.secondaryFiles = true;
    }
    std::vector<TableExtension*> exts;
    std::vector<std::shared_ptr<TableExtension>> keep;
    if (auto* s = secondaryIndexExtension()) exts.push_back(s);
    {
        std::lock_guard<std::mutex> g(gMutex);
        keep = extensions();
    }
    for (auto& e : keep) exts.push_back(e.get());
    // Index files are read under the same lock as the data: never half a commit.
    im.lockRead();
    try {
        for (TableExtension* e : exts) {
            bool handles = false;
            auto obs = e->attach(*t, im.indexes, handles);
            im.secondaryHandled = im.secondaryHandled || handles;
            if (obs) im.observers.push_back(std::move(obs));
        }
    } catch (...) {
        unlockFd(im.fd());
        throw;
    }
    unlockFd(im.fd());
    return t;
}

const fs::path& Table::path() const { return d_->path; }
OpenMode Table::mode() const { return d_->mode; }
const std::vector<FieldDesc>& Table::fields() const { return d_->h.fields; }
int Table::fieldIndex(std::string_view n) const {
    for (size_t i = 0; i < d_->h.fields.size(); ++i) {
        const std::string& f = d_->h.fields[i].name;
        if (f.size() == n.size() && std::equal(f.begin(), f.end(), n.begin(), [](char a, char b) {
                return os::ascii::toLower(a) == os::ascii::toLower(b);
            }))
            return int(i);
    }
    return -1;
}
int Table::keyFieldCount() const { return d_->h.keyFields; }
uint32_t Table::recordCount() const { return d_->h.numRecords; }
int Table::codePage() const { return d_->h.codePage; }
std::string Table::sortOrderName() const { return d_->h.sortOrder; }
bool Table::isEncrypted() const { return d_->h.encryption != 0; }
uint32_t Table::passwordChecksum() const { return d_->h.encryption; }
bool Table::checkPassword(std::string_view password) const {
    return !isEncrypted() || !password.empty();
}
int Table::fileVersionByte() const { return d_->h.version; }
int Table::level() const {
    int v = d_->h.version;
    return v <= 3 ? 3 : v == 4 ? 4 : v <= 9 ? 4 : v <= 11 ? 5 : 7;
}
int Table::blockSizeBytes() const { return d_->h.blockSize; }
int64_t Table::nextAutoInc() const {
    return int64_t(int32_t(le32(d_->h.raw.data() + kAutoInc))) + 1;
}
const std::vector<IndexInfo>& Table::secondaryIndexes() const { return d_->indexes; }

Record Table::read(uint32_t ordinal) {
    auto [pos, slot] = d_->locate(ordinal);
    return d_->decode(d_->rec(d_->chain[pos], slot));
}

Value Table::readField(uint32_t ordinal, int field) {
    if (field < 0 || size_t(field) >= d_->h.fields.size())
        fail(ErrorKind::InvalidArgument,
             "Table " + d_->file() + " has no field " + std::to_string(field) + ".");
    auto [pos, slot] = d_->locate(ordinal);
    const size_t i = size_t(field);
    const uint8_t* p = d_->rec(d_->chain[pos], slot) + d_->h.offsets[i];
    const FieldType t = d_->h.fields[i].type;
    return isBlobType(t) ? d_->readBlob(t, p, d_->h.widths[i])
                         : decodeField(t, p, d_->h.widths[i], d_->h.fields[i].size);
}

const std::vector<std::string>& Table::warnings() const { return d_->warnings; }

RecordLocation Table::location(uint32_t ordinal) {
    auto [pos, slot] = d_->locate(ordinal);
    return {d_->chain[pos], uint16_t(slot)};
}

void Table::scan(const std::function<void(uint32_t, const Record&)>& cb) {
    uint32_t ord = 0;
    Record r;
    for (uint16_t b : std::vector<uint16_t>(d_->chain)) {
        int n = d_->count(b);
        for (int s = 0; s < n; ++s) {
            d_->decodeInto(d_->rec(b, s), r);
            cb(ord++, r);
        }
    }
}

uint32_t Table::append(Record& record) {
    Impl& d = *d_;
    return d.op(WriteKind::Append, [&]() -> uint32_t {
        uint32_t nextAuto = uint32_t(nextAutoInc());
        bool usedAuto = false;
        for (size_t i = 0; i < d.h.fields.size() && i < record.size(); ++i)
            if (d.h.fields[i].type == FieldType::AutoInc) {
                record[i] = Value(int64_t(nextAuto));
                usedAuto = true;
            }
        std::vector<uint8_t>& raw = d.rawBuf;
        if (record.size() != d.h.fields.size())
            fail(ErrorKind::InvalidArgument,
                 "A record for " + d.file() + " needs " + std::to_string(d.h.fields.size()) +
                     " values, not " + std::to_string(record.size()) + ".");
        if (d.h.keyFields > 0) {
            // Refuse a duplicate before any blob is written.
            std::vector<uint8_t>& probe = d.probeBuf;
            probe.assign(size_t(d.rs()), 0);
            for (int i = 0; i < d.h.keyFields && size_t(i) < record.size(); ++i)
                encodeField(d.h.fields[size_t(i)].type, record[size_t(i)],
                            probe.data() + d.h.offsets[size_t(i)], d.h.widths[size_t(i)],
                            d.h.fields[size_t(i)].size, d.h.fields[size_t(i)].name, d.file());
            bool dup;
            d.findInsert(probe.data(), dup);
            if (dup) fail(ErrorKind::KeyViolation, "Key violation.");
        }
        d.mutated = true;
        d.encode(record, raw, nullptr);
        uint32_t ord = d.insertRaw(raw.data());
        if (usedAuto) put32(d.h.raw.data() + kAutoInc, nextAuto);
        for (auto& o : d.observers) o->recordInserted(*this, ord, record);
        return ord;
    });
}

static uint32_t updateRecord(Table& t, Table::Impl& d, uint32_t ordinal, const Record& record) {
    auto [pos, slot] = d.locate(ordinal);
    uint8_t* old = d.rec(d.chain[pos], slot);
    // The record as it was, for the observers (index maintenance) only.
    const Record before = d.observers.empty() ? Record() : d.decode(old);
    std::vector<uint8_t>& oldRaw = d.oldBuf;
    oldRaw.assign(old, old + d.rs());
    std::vector<uint8_t>& raw = d.rawBuf;
    bool keyChanged = false;
    if (record.size() != d.h.fields.size())
        fail(ErrorKind::InvalidArgument, "A record for " + d.file() + " needs " +
                                             std::to_string(d.h.fields.size()) + " values, not " +
                                             std::to_string(record.size()) + ".");
    if (d.h.keyFields > 0) {
        std::vector<uint8_t>& probe = d.probeBuf;
        probe.assign(size_t(d.rs()), 0);
        for (int i = 0; i < d.h.keyFields; ++i)
            encodeField(d.h.fields[size_t(i)].type, record.at(size_t(i)),
                        probe.data() + d.h.offsets[size_t(i)], d.h.widths[size_t(i)],
                        d.h.fields[size_t(i)].size, d.h.fields[size_t(i)].name, d.file());
        keyChanged = d.compareKey(probe.data(), oldRaw.data()) != 0;
        if (keyChanged) {
            bool dup;
            d.findInsert(probe.data(), dup);
            if (dup) fail(ErrorKind::KeyViolation, "Key violation.");
        }
    }
    d.mutated = true;
    d.encode(record, raw, oldRaw.data());
    // Blobs the new record no longer points to are released (at commit).
    for (size_t i = 0; i < d.h.fields.size(); ++i)
        if (isBlobType(d.h.fields[i].type) &&
            std::memcmp(raw.data() + d.h.offsets[i], oldRaw.data() + d.h.offsets[i],
                        size_t(d.h.widths[i])) != 0)
            d.freeBlob(oldRaw.data() + d.h.offsets[i], d.h.widths[i]);
    uint32_t ord = ordinal;
    if (!keyChanged) {
        std::memcpy(old, raw.data(), size_t(d.rs()));
        d.dirty.insert(d.chain[pos]);
        if (d.h.keyFields > 0 && slot == 0) {
            d.pxDirty = true;
            d.pxTouched.insert(d.chain[pos]);
        }
    } else {
        d.removeAt(pos, slot);
        ord = d.insertRaw(raw.data());
    }
    for (auto& o : d.observers) o->recordUpdated(t, ordinal, before, ord, record);
    return ord;
}

static void removeRecord(Table& t, Table::Impl& d, uint32_t ordinal) {
    auto [pos, slot] = d.locate(ordinal);
    uint8_t* old = d.rec(d.chain[pos], slot);
    const Record before = d.observers.empty() ? Record() : d.decode(old);
    d.mutated = true;
    for (size_t i = 0; i < d.h.fields.size(); ++i)
        if (isBlobType(d.h.fields[i].type)) d.freeBlob(old + d.h.offsets[i], d.h.widths[i]);
    d.removeAt(pos, slot);
    for (auto& o : d.observers) o->recordDeleted(t, ordinal, before);
}

uint32_t Table::update(uint32_t ordinal, const Record& record) {
    return d_->op(WriteKind::Update, [&] { return updateRecord(*this, *d_, ordinal, record); });
}

uint32_t Table::update(uint32_t hint, const Record& expected, const Record& record) {
    return d_->op(WriteKind::Update,
                  [&] { return updateRecord(*this, *d_, d_->identify(hint, expected), record); });
}

void Table::remove(uint32_t ordinal) {
    d_->op(WriteKind::Remove, [&] {
        removeRecord(*this, *d_, ordinal);
        return 0;
    });
}

void Table::remove(uint32_t hint, const Record& expected) {
    d_->op(WriteKind::Remove, [&] {
        removeRecord(*this, *d_, d_->identify(hint, expected));
        return 0;
    });
}

std::optional<uint32_t> Table::findKey(const Record& prefix) {
    Impl& d = *d_;
    if (d.h.keyFields == 0)
        fail(ErrorKind::InvalidArgument, "Table " + d.file() + " has no primary key.");
    size_t n = std::min(prefix.size(), size_t(d.h.keyFields));
    std::vector<uint8_t> probe(size_t(d.rs()), 0);
    size_t len = 0;
    for (size_t i = 0; i < n; ++i) {
        encodeField(d.h.fields[i].type, prefix[i], probe.data() + d.h.offsets[i], d.h.widths[i],
                    d.h.fields[i].size, d.h.fields[i].name, d.file());
        len += size_t(d.h.widths[i]);
    }
    int saveLen = d.keyLen;
    int saveKeys = d.h.keyFields;
    d.keyLen = int(len);
    d.h.keyFields = int(n);
    // First record whose prefix >= probe: binary search over all ordinals.
    uint32_t lo = 0, hi = d.h.numRecords;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        auto [pos, slot] = d.locate(mid);
        if (d.compareKey(d.rec(d.chain[pos], slot), probe.data()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::optional<uint32_t> out;
    if (lo < d.h.numRecords) {
        auto [pos, slot] = d.locate(lo);
        if (d.compareKey(d.rec(d.chain[pos], slot), probe.data()) == 0) out = lo;
    }
    d.keyLen = saveLen;
    d.h.keyFields = saveKeys;
    return out;
}

void Table::beginTransaction() {
    Impl& d = *d_;
    if (d.batchDepth > 0)
        fail(ErrorKind::InvalidArgument, "Table " + d.file() + " is already in a transaction.");
    d.beginWrite(WriteKind::Append);
    d.batchDepth = 1;
}

void Table::commit() {
    Impl& d = *d_;
    if (d.batchDepth == 0)
        fail(ErrorKind::InvalidArgument, "Table " + d.file() + " is not in a transaction.");
    d.batchDepth = 0;
    try {
        d.endWrite();
    } catch (...) {
        d.failWrite();
        throw;
    }
}

void Table::rollback() {
    Impl& d = *d_;
    if (d.batchDepth == 0) return;
    d.failWrite();
}

bool Table::inTransaction() const { return d_->batchDepth > 0; }

void Table::writeBatch(const std::function<void()>& body) {
    if (inTransaction()) {
        body();
        return;
    }
    beginTransaction();
    try {
        body();
    } catch (...) {
        rollback();
        throw;
    }
    commit();
}

namespace {
std::atomic<Durability> gDurability{Durability::Process};
}
void setDurability(Durability dur) { gDurability = dur; }
Durability durability() { return gDurability; }

uint64_t Table::generation() const {
    std::lock_guard<std::mutex> g(gMutex);
    return generations()[d_->id];
}

bool Table::changedOnDisk() const { return d_->changedOnDisk(); }

void Table::reload() {
    if (d_->pendingCommit) return;  // inside our own transaction memory is the truth
    d_->reopenIfReplaced();
    d_->lockRead();
    try {
        d_->load();
    } catch (...) {
        unlockFd(d_->fd());
        throw;
    }
    unlockFd(d_->fd());
}

void Table::readLocked(const std::function<void()>& body) {
    if (d_->pendingCommit) return body();  // our exclusive lock is held; memory is the truth
    const bool reopened = d_->reopenIfReplaced();
    d_->lockRead();
    try {
        if (reopened || d_->changedOnDisk()) d_->load();
        body();
    } catch (...) {
        unlockFd(d_->fd());
        throw;
    }
    unlockFd(d_->fd());
}

uint64_t Table::loads() const { return d_->loads; }

void addTableExtension(std::shared_ptr<TableExtension> ext) {
    std::lock_guard<std::mutex> g(gMutex);
    extensions().push_back(std::move(ext));
}
void removeTableExtension(const std::shared_ptr<TableExtension>& ext) {
    std::lock_guard<std::mutex> g(gMutex);
    auto& v = extensions();
    v.erase(std::remove(v.begin(), v.end(), ext), v.end());
}

int compareValues(FieldType type, const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return int(!a.isNull()) - int(!b.isNull());
    uint8_t x[17] = {}, y[17] = {};
    if (type == FieldType::Alpha || isBlobType(type) || type == FieldType::Bytes) {
        int c = a.asString().compare(b.asString());
        return c < 0 ? -1 : c > 0;
    }
    int w = storedWidth(type, sizeByte(type, 2));
    encodeField(type, a, x, w, 2, "", "");
    encodeField(type, b, y, w, 2, "", "");
    int c = std::memcmp(x, y, size_t(w));
    return c < 0 ? -1 : c > 0;
}

}  // namespace paradox

// ---- create, empty, pack ---------------------------------------------------------------
namespace paradox {
namespace {

// Header of an empty MB file as the engine writes it.
std::vector<uint8_t> emptyMb() {
    static const uint8_t head[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73, 0x02, 0x00, 0x29, 0x00,
                                   0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08};
    std::vector<uint8_t> mb(kMbUnit, 0);
    std::memcpy(mb.data(), head, sizeof head);
    put16(mb.data() + 0x29, 0x02A1);  // in every engine blob file, empty or not
    return mb;
}

}  // namespace

void Table::create(const fs::path& dbFile, std::vector<FieldDesc> fields, int keyFieldCount,
                   CreateOptions o) {
    std::error_code ec;
    if (fs::exists(dbFile, ec))
        fail(ErrorKind::AlreadyExists, "Table " + dbFile.string() + " already exists.");
    if (fields.empty() || fields.size() > 255 || keyFieldCount < 0 ||
        keyFieldCount > int(fields.size()))
        fail(ErrorKind::InvalidArgument, "Bad field list for " + name(dbFile) + ".");
    static const int okBlocks[] = {1, 2, 4, 8, 16, 32};
    if (std::find(std::begin(okBlocks), std::end(okBlocks), o.blockSizeKB) == std::end(okBlocks))
        fail(ErrorKind::InvalidArgument, "Bad block size for " + name(dbFile) + ".");
    int recordSize = 0;
    bool blobs = false;
    for (auto& f : fields) {
        int sb = sizeByte(f.type, f.size);
        if (sb <= 0 || sb > 255 || (f.type == FieldType::BCD && f.size > 32) ||
            (isBlobType(f.type) && (f.size < 0 || f.size > 240)) || f.name.empty() ||
            f.name.size() > 25)
            fail(ErrorKind::InvalidArgument,
                 "Bad definition of field '" + f.name + "' for " + name(dbFile) + ".");
        recordSize += storedWidth(f.type, sb);
        blobs = blobs || isBlobType(f.type);
    }
    if (recordSize > o.blockSizeKB * 1024 - 6)
        fail(ErrorKind::InvalidArgument, "Records of " + name(dbFile) + " do not fit a block.");
    const int sortId = sortOrderId(o.sortOrder);
    if (sortId < 0)
        fail(ErrorKind::UnsupportedSortOrder, "The sort order \"" + o.sortOrder +
                                                  "\" cannot be given to a new table " +
                                                  name(dbFile) + ".");
    size_t nf = fields.size();
    std::vector<uint8_t> h(0x800, 0);
    size_t need = 0x78 + nf * 2 + 4 + nf * 4 + 261 + nf * 2 + o.sortOrder.size() + 1;
    for (auto& f : fields) need += f.name.size() + 1;
    while (h.size() < need) h.resize(h.size() + 0x800, 0);
    uint8_t* p = h.data();
    put16(p + kRecordSize, uint16_t(recordSize));
    put16(p + kHeaderSize, uint16_t(h.size()));
    p[kFileType] = keyFieldCount > 0 ? kKeyedDb : kUnkeyedDb;
    p[kBlockCode] = uint8_t(o.blockSizeKB);
    put16(p + kNumFields, uint16_t(nf));
    put16(p + kKeyFields, uint16_t(keyFieldCount));
    put32(p + kEncryption1, 0xFF00FF00u);
    put32(p + kEncryption2, o.encryption);
    p[kVersion] = 0x0C;
    p[kSortOrderId] = uint8_t(sortId);
    // Values every unencrypted level 4-7 table of the engine carries.
    p[0x3E] = 0x1F;
    p[0x3F] = 0x0F;
    p[0x56] = 0x20;
    put16(p + 0x6C, 0x0101);
    put16(p + 0x58, 0x010C);
    put16(p + 0x5A, 0x010C);
    put32(p + kUpdateTime, uint32_t(::time(nullptr)));
    put16(p + 0x64, uint16_t(nf + 1));
    put16(p + kCodePage, uint16_t(o.codePage));
    size_t pos = 0x78;
    for (auto& f : fields) {
        p[pos++] = uint8_t(typeCode(f.type));
        p[pos++] = uint8_t(sizeByte(f.type, f.size));
    }
    pos += 4 + nf * 4;
    std::string tn = dbFile.filename().string();
    std::memcpy(p + pos, tn.data(), std::min<size_t>(tn.size(), 260));
    pos += 261;
    for (auto& f : fields) {
        std::memcpy(p + pos, f.name.data(), f.name.size());
        pos += f.name.size() + 1;
    }
    // The engine keeps the places of the field numbers and of the sort order name relative to
    // 0x58, and the end of the used header.
    put16(p + kFieldNumbersAt, uint16_t(pos - 0x58));
    for (size_t i = 0; i < nf; ++i, pos += 2) put16(p + pos, uint16_t(i + 1));
    put16(p + kSortOrderNameAt, uint16_t(pos - 0x58));
    std::memcpy(p + pos, o.sortOrder.data(), o.sortOrder.size());
    put16(p + kUsedHeaderSize, uint16_t(pos + o.sortOrder.size() + 1));
    // Family files first, the .DB last: a table that exists is complete.
    if (blobs) replaceFile(familyFile(dbFile, ".MB"), emptyMb());
    if (keyFieldCount > 0) {
        Header hd = parseHeader(h, name(dbFile), false);
        Impl tmp;
        tmp.path = dbFile;
        tmp.h = hd;
        for (int i = 0; i < keyFieldCount; ++i) tmp.keyLen += hd.widths[size_t(i)];
        replaceFile(familyFile(dbFile, ".PX"), tmp.buildPx({}));
    }
    fs::path tmpDb = dbFile;
    tmpDb += ".tmp~";
    os::FileSystem& files = os::fileSystem();
    try {
        {
            auto f = files.open(tmpDb, os::OpenFor::CreateNew);
            f->writeAt(h.data(), h.size(), 0);
            if (durability() == Durability::Power) f->sync();
        }
        // link() refuses an existing target, so a table created meanwhile is never replaced.
        files.link(tmpDb, dbFile);
        files.remove(tmpDb);
        if (durability() == Durability::Power) files.syncDir(dbFile.parent_path());
    } catch (const os::IoError& e) {
        try {
            files.remove(tmpDb);
        } catch (const os::IoError&) {
        }
        if (e.code() == EEXIST)
            fail(ErrorKind::AlreadyExists, "Table " + dbFile.string() + " already exists.");
        ioFail(e);
    }
}

void Table::createIndex(const fs::path& dbFile, const IndexInfo& index) {
    std::vector<TableExtension*> exts;
    if (auto* s = secondaryIndexExtension()) exts.push_back(s);
    std::vector<std::shared_ptr<TableExtension>> keep;
    {
        std::lock_guard<std::mutex> g(gMutex);
        keep = extensions();
    }
    for (auto& e : keep) exts.push_back(e.get());
    for (auto* e : exts)
        if (e->createIndex(dbFile, index)) return;
    fail(ErrorKind::Unsupported, "Secondary indexes cannot be created for " + name(dbFile) + ".");
}

// Rebuilds the family in memory from `records` (already in key order for keyed tables); the
// commit writes every file whole, through the journal like any transaction.
static void rebuildFamily(Table::Impl& d, const std::vector<Record>& records) {
    bool blobs = false;
    for (auto& f : d.h.fields) blobs = blobs || isBlobType(f.type);
    d.mutated = true;
    if (blobs) {
        d.loadMb();
        d.mb.resize(kMbUnit);
    }
    d.data.clear();
    d.chain.clear();
    d.start.clear();
    d.h.fileBlocks = 0;
    d.h.firstFree = 0;
    d.h.numRecords = 0;
    d.pendingFrees.clear();
    std::vector<uint8_t> raw;
    for (const Record& r : records) {
        d.encode(r, raw, nullptr);
        d.insertRaw(raw.data());
    }
    d.dirty.clear();
    d.mbDirty.clear();
    d.rebuiltFamily = true;
    d.dbChanged = true;
    d.pxRewrite = d.h.keyFields > 0;
}

void Table::empty() {
    Impl& d = *d_;
    if (d.batchDepth > 0)
        fail(ErrorKind::InvalidArgument,
             "Table " + d.file() + " cannot be emptied inside a transaction.");
    d.op(WriteKind::Empty, [&] {
        rebuildFamily(d, {});
        for (auto& o : d.observers) o->rebuilt(*this);
        return 0;
    });
}

void Table::pack() {
    Impl& d = *d_;
    if (d.batchDepth > 0)
        fail(ErrorKind::InvalidArgument,
             "Table " + d.file() + " cannot be packed inside a transaction.");
    d.op(WriteKind::Pack, [&] {
        std::vector<Record> all;
        all.reserve(d.h.numRecords);
        for (uint16_t b : d.chain)
            for (int s = 0; s < d.count(b); ++s) all.push_back(d.decode(d.rec(b, s)));
        rebuildFamily(d, all);
        for (auto& o : d.observers) o->rebuilt(*this);
        return 0;
    });
}

}  // namespace paradox
