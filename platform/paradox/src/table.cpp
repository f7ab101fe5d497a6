// Paradox table: open, load, the checks of the files against memory, and reads.
#include <os/ascii.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "table_impl.h"

namespace paradox {

namespace detail {

std::mutex gMutex;
std::vector<std::shared_ptr<TableExtension>>& extensions() {
    static std::vector<std::shared_ptr<TableExtension>> v;
    return v;
}
std::map<std::pair<uint64_t, uint64_t>, uint64_t>& generations() {
    static std::map<std::pair<uint64_t, uint64_t>, uint64_t> m;
    return m;
}

// ---- file helpers ----
[[noreturn]] void ioFail(const os::IoError& e) { fail(ErrorKind::Io, e.what()); }

std::unique_ptr<os::File> openFile(const fs::path& p, os::OpenFor how, unsigned mode) {
    try {
        return os::fileSystem().open(p, how, mode);
    } catch (const os::IoError& e) {
        ioFail(e);
    }
}

void lockFd(os::File& f, bool exclusive, const fs::path& p) {
    try {
        f.lock(exclusive);
    } catch (const os::IoError& e) {
        // Out of locks (ENOLCK, a network file system) is a lock refused; the rest is the disk.
        if (e.code() == ENOLCK || e.code() == EDEADLK)
            fail(ErrorKind::Locked,
                 "Cannot lock " + name(p) + ": " + std::strerror(e.code()) + ".");
        ioFail(e);
    }
}
void unlockFd(os::File& f) {
    try {
        f.unlock();
    } catch (const os::IoError&) {
        // Unlocking a whole-file lock we hold cannot fail; closing the file releases it anyway.
    }
}

void replaceFile(const fs::path& target, const std::vector<uint8_t>& bytes, unsigned mode) {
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

}  // namespace detail

// ---- loading ---------------------------------------------------------------------------
void Table::Impl::load() {
    ++loads;
    // The header, then the blocks straight into their place: one read, no second copy.
    std::vector<uint8_t> head;
    uint64_t fileSize = 0;
    try {
        fileSize = dbIn().size();
        uint8_t sz[4] = {};
        size_t hs = dbIn().readAt(sz, 4, 0) == 4 ? le16(sz + 2) : 0;
        head.resize(size_t(std::min<uint64_t>(fileSize, std::max<size_t>(hs, 0x58))));
        head.resize(dbIn().readAt(head.data(), head.size(), 0));
    } catch (const os::IoError& e) {
        ioFail(e);
    }
    h = parseHeader(head, file(), false);
    warnings.clear();
    const size_t avail = size_t((fileSize - h.headerSize) / uint64_t(bs()));
    const size_t cutAt = h.fileBlocks > avail ? acceptCutTail(fileSize) : 0;
    data.renew();
    data.resize(size_t(h.fileBlocks) * size_t(bs()));
    try {
        // A file cut short after its last record: the missing bytes read as zeros.
        const size_t want = cutAt ? size_t(fileSize - h.headerSize) : data.size();
        if (dbIn().readAt(data.data(), want, h.headerSize) != want)
            corrupt("the file is shorter than its blocks");
        if (cutAt) std::memset(data.data() + want, 0, data.size() - want);
    } catch (const os::IoError& e) {
        ioFail(e);
    }
    loadedSize = fileSize;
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

namespace {
double seconds(const os::FileStat::Time& t) { return double(t.sec) + double(t.nsec) / 1e9; }
}  // namespace

double detail::clockNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
// File times advance in ticks of the system clock (a few milliseconds); a file system that keeps
// whole seconds may keep even two. A write within the tick of the times a stat showed, at the
// same size, leaves the stat as it was: only once that tick lay behind the moment of a stat can
// a later stat show every write. The margin (a second, three for whole seconds) also covers a
// file server whose clock is a little off ours.
bool detail::settledAt(const os::FileStat& st, double at) {
    const bool whole = st.modified.nsec == 0 && st.changed.nsec == 0;
    return at - std::max(seconds(st.modified), seconds(st.changed)) >= (whole ? 3.0 : 1.0);
}

void Table::Impl::snapshot() {
    const double at = clockNow();
    try {
        loadedStat = db->stat();
        loadedSize = loadedStat.size;
        id = {loadedStat.device, loadedStat.inode};
        loadedSettled = settledAt(loadedStat, at);
    } catch (const os::IoError&) {
        loadedSettled = false;
        loadedStat.modified.nsec = -1;  // matches no stat: the next check reads again
    }
    loadedHead.assign(h.raw.begin(), h.raw.begin() + std::min<size_t>(h.raw.size(), 0x78));
    std::lock_guard<std::mutex> g(gMutex);
    seenGeneration = generations()[id];
}

// The path's stat, or our descriptor's when the path is gone (reading through it reports that).
bool Table::Impl::statPath(os::FileStat& st, double& at) const {
    at = clockNow();
    try {
        if (os::fileSystem().stat(path, st)) return true;
        st = db->stat();
    } catch (const os::IoError&) {
        return false;
    }
    return true;
}

bool Table::Impl::replacedOnDisk() const {
    os::FileStat st;
    try {
        if (!os::fileSystem().stat(path, st))
            return false;  // gone: reading through our descriptor reports it
    } catch (const os::IoError&) {
        return false;
    }
    return st.device != id.first || st.inode != id.second;
}

bool Table::Impl::reopenIfReplaced() {
    if (!replacedOnDisk()) return false;
    db = openFile(path, mode == OpenMode::ReadWrite ? os::OpenFor::ReadWrite : os::OpenFor::Read);
    try {
        const os::FileStat st = db->stat();
        id = {st.device, st.inode};  // load() takes the rest
    } catch (const os::IoError&) {
    }
    return true;
}

// Through our descriptor, no path lookup: renaming, linking or removing the file moves its
// change time, and a file replaced by another shows as no longer linked; only then is the path
// looked up.
bool Table::Impl::changedOnDisk() {
    os::FileStat st;
    double at = clockNow();
    try {
        st = db->stat();
    } catch (const os::IoError&) {
        return true;
    }
    if (st.links == 0 && !statPath(st, at)) return true;
    return changedSince(st, at);
}

// One stat answers whether the file was replaced, grown or rewritten, except for a rewrite at
// the same size within the tick of the snapshot's times (a commit just made): until the
// snapshot has settled, the header is compared too (its change counter moves with every write,
// ours and the other engine's).
bool Table::Impl::changedSince(const os::FileStat& st, double at) {
    if (st.device != id.first || st.inode != id.second || st.size != loadedSize ||
        !(st.modified == loadedStat.modified) || !(st.changed == loadedStat.changed))
        return true;
    if (loadedSettled) return false;
    uint8_t head[0x78];
    try {
        if (dbIn().readAt(head, loadedHead.size(), 0) != loadedHead.size()) return true;
    } catch (const os::IoError&) {
        return true;
    }
    if (std::memcmp(head, loadedHead.data(), loadedHead.size()) != 0) return true;
    // Whatever was written before this stat was in the header just read; a write after it
    // shows in the next stat once the tick has passed.
    loadedSettled = settledAt(st, at);
    return false;
}

// The shared lock for reading. A journal found under it was left by a dead writer (a live one
// holds the exclusive lock from 5a to 5d): it is rolled back here when this process may write
// the family, else the family is read as before that write, through the journal (rule C5).
void Table::Impl::lockRead() {
    for (;;) {
        lockFd(fd(), false, path);
        if (!journalPending(path)) return;
        unlockFd(fd());
        if (rollBackAsReader()) continue;
        lockFd(fd(), false, path);
        try {
            oldState = readThroughJournal(path);  // nullptr: gone meanwhile, or torn
        } catch (...) {
            unlockFd(fd());
            throw;
        }
        if (oldState) {
            oldDb = oldState->view(*db);
            outerFs = os::useFileSystemOnThisThread(oldState.get());
        }
        return;
    }
}

void Table::Impl::unlockRead() {
    if (oldState) {
        os::useFileSystemOnThisThread(outerFs);
        oldDb.reset();
        oldState.reset();
        outerFs = nullptr;
    }
    unlockFd(fd());
}

// A dead writer's journal rolled back by a reader, under the exclusive lock (taken through a
// descriptor open for writing); false when this process may not write the family.
bool Table::Impl::rollBackAsReader() {
    std::unique_ptr<os::File> writable;
    if (mode != OpenMode::ReadWrite) {
        try {
            writable = os::fileSystem().open(path, os::OpenFor::ReadWrite);
        } catch (const os::IoError& e) {
            if (e.code() == EACCES || e.code() == EPERM || e.code() == EROFS) return false;
            ioFail(e);
        }
    }
    os::File& lockOn = writable ? *writable : fd();
    lockFd(lockOn, true, path);
    bool notPermitted = false;
    try {
        recoverFamily(path, &notPermitted);
    } catch (...) {
        unlockFd(lockOn);
        throw;
    }
    unlockFd(lockOn);
    return !notPermitted;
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

std::pair<size_t, int> Table::Impl::locate(uint32_t ordinal) const {
    if (ordinal >= h.numRecords)
        fail(ErrorKind::InvalidArgument,
             "Record " + std::to_string(ordinal) + " is beyond the end of " + file() + ".");
    size_t i = size_t(std::upper_bound(start.begin(), start.end(), ordinal) - start.begin()) - 1;
    while (count(chain[i]) == 0) ++i;  // an empty lone block never holds an ordinal
    return {i, int(ordinal - start[i])};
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

// =====================================================================================
Table::Table(std::unique_ptr<Impl> d) : d_(std::move(d)) { d_->owner = this; }
Table::~Table() { releaseJournal(); }

void Table::releaseJournal() {
    if (!d_->pendingCommit && d_->db) d_->journal.close(d_->path, *d_->db);
}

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
            d->unlockRead();
            throw;
        }
        d->unlockRead();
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
        im.unlockRead();
        throw;
    }
    im.unlockRead();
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
    return d_->decode(d_->crec(d_->chain[pos], slot));
}

Value Table::readField(uint32_t ordinal, int field) {
    if (field < 0 || size_t(field) >= d_->h.fields.size())
        fail(ErrorKind::InvalidArgument,
             "Table " + d_->file() + " has no field " + std::to_string(field) + ".");
    auto [pos, slot] = d_->locate(ordinal);
    const size_t i = size_t(field);
    const uint8_t* p = d_->crec(d_->chain[pos], slot) + d_->h.offsets[i];
    const FieldType t = d_->h.fields[i].type;
    return isBlobType(t) ? d_->readBlob(t, p, d_->h.widths[i])
                         : decodeField(t, p, d_->h.widths[i], d_->h.fields[i].size);
}

const std::vector<std::string>& Table::warnings() const { return d_->warnings; }

RecordLocation Table::location(uint32_t ordinal) {
    auto [pos, slot] = d_->locate(ordinal);
    return {d_->chain[pos], uint16_t(slot)};
}

StoredRecords Table::storedRecords() const {
    const Impl& d = *d_;
    StoredRecords out;
    out.keep_ = d.data.share();
    out.size_ = size_t(d.rs());
    out.count_ = d.h.numRecords;
    out.runs_.reserve(d.chain.size());
    for (size_t i = 0; i < d.chain.size(); ++i)
        if (const int n = d.count(d.chain[i]); n > 0)
            out.runs_.push_back({d.crec(d.chain[i], 0), uint32_t(n), d.start[i]});
    return out;
}

const uint8_t* StoredRecords::at(uint32_t ordinal) const {
    if (ordinal >= count_) return nullptr;
    auto it = std::upper_bound(runs_.begin(), runs_.end(), ordinal,
                               [](uint32_t o, const Run& r) { return o < r.start; });
    const Run& r = *std::prev(it);
    return r.first + size_t(ordinal - r.start) * size_;
}

const uint8_t* Table::recordBytes(uint32_t ordinal) const {
    auto [pos, slot] = d_->locate(ordinal);
    return d_->crec(d_->chain[pos], slot);
}

const uint8_t* Table::recordBytes(RecordLocation at) const {
    if (at.block == 0 || at.block > d_->h.fileBlocks || at.slot >= d_->count(at.block))
        fail(ErrorKind::InvalidArgument, "No record at block " + std::to_string(at.block) +
                                             ", slot " + std::to_string(at.slot) + " of " +
                                             d_->file() + ".");
    return d_->crec(at.block, at.slot);
}

Value Table::blobValue(const uint8_t* record, int field) {
    const Impl& d = *d_;
    if (field < 0 || size_t(field) >= d.h.fields.size() ||
        !isBlobType(d.h.fields[size_t(field)].type))
        fail(ErrorKind::InvalidArgument,
             "Table " + d.file() + " has no blob field " + std::to_string(field) + ".");
    const size_t i = size_t(field);
    const uint8_t* p = record + d.h.offsets[i];
    if (d.mbMissing && d.inMb(p, d.h.widths[i])) return {};
    return d_->readBlob(d.h.fields[i].type, p, d.h.widths[i]);
}

void Table::scan(const std::function<void(uint32_t, const Record&)>& cb) {
    uint32_t ord = 0;
    Record r;
    for (uint16_t b : std::vector<uint16_t>(d_->chain)) {
        int n = d_->count(b);
        for (int s = 0; s < n; ++s) {
            d_->decodeInto(d_->crec(b, s), r);
            cb(ord++, r);
        }
    }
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
        d_->unlockRead();
        throw;
    }
    d_->unlockRead();
}

void Table::readLocked(const std::function<void()>& body) {
    if (d_->pendingCommit) return body();  // our exclusive lock is held; memory is the truth
    const bool reopened = d_->reopenIfReplaced();
    d_->lockRead();
    try {
        if (reopened || d_->changedOnDisk()) d_->load();
        body();
    } catch (...) {
        d_->unlockRead();
        throw;
    }
    d_->unlockRead();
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
