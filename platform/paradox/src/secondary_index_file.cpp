/*
 * Reads, edits and writes a pair of secondary index files: an X file of key records kept in a
 * doubly linked chain of fixed-size blocks, and a Y file holding a block tree over those X blocks.
 * open loads the X file whole into a Map, then parseHeader decodes the key layout, and readChain
 * walks the links, checks each block's count and caches every block's first key as a fence for
 * binary search. insert, erase, setHint and rebuild edit only the memory image and mark the pages
 * they touch; a count change inside one block is patched into Y in place, while larger changes
 * mark Y stale so settleY rebuilds it before collect or writeThrough. After a commit, committed
 * clears the marks, and rollback reads both files again.
 */
#include "secondary_index_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "index_tree.h"
#include "journal.h"
#include "pxformat.h"
#include "table_impl.h"

namespace paradox::detail {

namespace fs = std::filesystem;

namespace {

// Hints and counts in index records: big-endian with the top bit set.
uint16_t rdHint(const uint8_t* p) { return uint16_t(((p[0] << 8) | p[1]) ^ 0x8000); }
// Inverse of rdHint: the top bit is flipped and the value stored high byte first, so 5 is written
// as 0x80 0x05 and rdHint returns 5 again.
void wrHint(uint8_t* p, uint16_t v) {
    uint16_t s = v ^ 0x8000;
    p[0] = uint8_t(s >> 8);
    p[1] = uint8_t(s);
}

// Never returns; every message carries the file's path so an error names the index it came from.
[[noreturn]] void fail(ErrorKind k, const fs::path& p, const std::string& what) {
    throw Error(k, "Secondary index file " + p.string() + ": " + what);
}

}  // namespace

// A file's image in memory, read whole through the os seam; the pages a transaction changes
// are marked and handed to the table's commit (prepareCommit), never written here.
struct IndexFile::Map {
    // Null for a Map built from an image until writeThrough creates the file; while it is null,
    // collect asks the commit to create the path instead.
    std::unique_ptr<os::File> file;
    Bytes bytes;  // grows without copying or zeroing what it had
    // data and size mirror bytes; sync must run after every resize of bytes, or later reads use a
    // stale pointer and length.
    uint8_t* data = nullptr;
    size_t size = 0;
    // The file's length as last read or written; a size that differs from it counts as a change
    // and lets the commit truncate.
    uint64_t diskSize = 0;
    bool writable = false;
    fs::path path;
    // Offsets of changed pages, each once: a page is marked at every record written to it, so
    // the test is a bit per KiB of file (pages are at least 1 KiB apart), not a tree search.
    std::vector<uint64_t> dirty;
    // One 64-bit word covers 64 KiB of file: the word is offset >> 16 and the bit is (offset >>
    // 10) & 63, so a page at 0x10800 sets bit 2 of word 1.
    std::vector<uint64_t> dirtyBits;
    // whole asks for the entire image to be written, as for a new file or after rebuild;
    // headerDirty asks for the header's leading bytes.
    bool headerDirty = false, whole = false;

    // Opens an existing file and reads it whole; a missing file raises NotFound rather than Io so
    // callers can tell the two apart.
    Map(const fs::path& p, bool w) : writable(w), path(p) {
        try {
            file = os::fileSystem().open(p, w ? os::OpenFor::ReadWrite : os::OpenFor::Read);
        } catch (const os::IoError& e) {
            // Only ENOENT becomes NotFound; every other os failure is reported as Io.
            fail(e.code() == ENOENT ? ErrorKind::NotFound : ErrorKind::Io, p, e.what());
        }
        read();
    }
    // A file that does not exist yet: its whole image is written by the commit that creates it.
    Map(const fs::path& p, const std::vector<uint8_t>& image)
        : writable(true), path(p), whole(true) {
        bytes.resize(image.size());
        std::memcpy(bytes.data(), image.data(), image.size());
        sync();
    }
    // Re-reads the whole file, dropping every unwritten change; it fails for an image Map whose
    // file has not been created yet.
    void read() {
        if (!file) fail(ErrorKind::Io, path, "not written yet");
        try {
            bytes.resize(size_t(file->size()));
            // The buffer is sized from the file's length, then shrunk to what readAt actually
            // returned if the read came up short.
            bytes.resize(file->readAt(bytes.data(), bytes.size(), 0));
        } catch (const os::IoError& e) {
            fail(ErrorKind::Io, path, e.what());
        }
        diskSize = bytes.size();
        sync();
        // clean runs after the read so that no page stays marked against the fresh image.
        clean();
    }
    // Clears only the bits listed in dirty, so the cost follows the number of changed pages, not
    // the size of the file.
    void clean() {
        for (uint64_t at : dirty) dirtyBits[at >> 16] &= ~(uint64_t(1) << ((at >> 10) & 63));
        dirty.clear();
        headerDirty = whole = false;
    }
    bool changed() const { return whole || headerDirty || !dirty.empty() || size != diskSize; }
    void sync() {
        data = bytes.data();
        size = bytes.size();
    }
    // New bytes are zeroed here because Bytes does not zero what it grows; shrinking simply drops
    // the tail.
    void resize(size_t n) {
        const size_t had = bytes.size();
        bytes.resize(n);
        if (n > had) std::memset(bytes.data() + had, 0, n - had);
        sync();
    }
    // Records a page once however many records are written to it; pageAt must be the page's start
    // offset.
    void mark(uint64_t pageAt) {
        const size_t word = size_t(pageAt >> 16);
        const uint64_t bit = uint64_t(1) << ((pageAt >> 10) & 63);
        // Grows geometrically: with two words and a mark needing word 5, the vector becomes max(6,
        // 4) = 6 words.
        if (word >= dirtyBits.size()) dirtyBits.resize(std::max(word + 1, dirtyBits.size() * 2));
        if (dirtyBits[word] & bit) return;
        dirtyBits[word] |= bit;
        dirty.push_back(pageAt);
    }
    // The pieces of a commit: the header's first 0x78 bytes, the changed pages (or all).
    void collect(std::vector<FileWrite>& out, size_t headerSize, size_t pageSize) {
        // An unchanged file adds no FileWrite at all, so a commit never touches it.
        if (!changed()) return;
        FileWrite w;
        w.file = file.get();
        if (!file) w.create = path;
        w.oldSize = diskSize;
        w.newSize = size;
        if (whole) {
            w.pieces.push_back({0, data, size});
        } else {
            // Only the fixed leading part of the header, at most 0x78 bytes, is written for a
            // header change; the rest of the header is never rewritten here.
            if (headerDirty)
                w.pieces.push_back(
                    {0, data, std::min<size_t>(size, std::min<size_t>(headerSize, 0x78))});
            // Sorted so the pieces go out in ascending file order.
            std::sort(dirty.begin(), dirty.end());
            for (uint64_t at : dirty)
                if (at + pageSize <= size) w.pieces.push_back({at, data + at, pageSize});
        }
        out.push_back(std::move(w));
    }
    // Without a journal (tests; new files are created here).
    void writeThrough(size_t headerSize, size_t pageSize) {
        std::vector<FileWrite> w;
        collect(w, headerSize, pageSize);
        try {
            if (!file) file = os::fileSystem().open(path, os::OpenFor::CreateNew);
            for (auto& fw : w) {
                for (auto& p : fw.pieces) file->writeAt(p.data, p.len, p.at);
                // Shrinking is applied after the pieces are written, since truncate alone removes
                // the tail.
                if (fw.newSize < fw.oldSize) file->truncate(fw.newSize);
            }
        } catch (const os::IoError& e) {
            fail(e.code() == EEXIST ? ErrorKind::AlreadyExists : ErrorKind::Io, path, e.what());
        }
        // The image now matches disk, so the size is taken as the disk size and every mark is
        // cleared.
        diskSize = size;
        clean();
    }
};

// Throws NotParadox for a code typeFromCode does not know, so a header with a foreign field type
// is rejected while it is parsed.
FieldType fieldTypeFromCode(uint8_t c) {
    FieldType t;
    if (!typeFromCode(c, t))
        throw Error(ErrorKind::NotParadox, "Unknown field type code " + std::to_string(c));
    return t;
}

uint8_t fieldCodeOf(FieldType t) { return uint8_t(typeCode(t)); }

// The types encodeValue and decodeValue can encode; any other type is refused by both, by
// parseHeader and by build.
bool canBeIndexKey(FieldType t) {
    switch (t) {
        case FieldType::Alpha:
        case FieldType::Short:
        case FieldType::Date:
        case FieldType::Long:
        case FieldType::Time:
        case FieldType::AutoInc:
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Timestamp:
        case FieldType::Logical:
            return true;
        default:
            return false;
    }
}

namespace {
// Writes the low n bytes of v, most significant first: v = 0x1234 with n = 2 gives 12 34.
void putBE(uint8_t* out, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v >>= 8) out[i] = uint8_t(v);
}
uint64_t getBE(const uint8_t* in, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | in[i];
    return v;
}
// Dates give their day number, times their milliseconds and booleans 0 or 1, so each can be
// encoded as a signed integer key.
int64_t intOf(const Value& v) {
    if (v.isInt()) return v.asInt();
    if (v.isDate()) return v.asDate().days;
    if (v.isTime()) return v.asTime().ms;
    if (v.isBool()) return v.asBool();
    throw Error(ErrorKind::InvalidArgument, "A key field holds a value of the wrong kind");
}
double doubleOf(const Value& v) {
    if (v.isDouble()) return v.asDouble();
    if (v.isInt()) return double(v.asInt());
    if (v.isTimestamp()) return v.asTimestamp().ms;
    throw Error(ErrorKind::InvalidArgument, "A key field holds a value of the wrong kind");
}
}  // namespace

// Writes v in the stored form of field type t into out, zero-filled first, so a null key is all
// zero bytes and short text leaves zero padding; text longer than the field is cut to fit.
void encodeValue(FieldType t, int size, const Value& v, uint8_t* out) {
    if (!canBeIndexKey(t)) throw Error(ErrorKind::Unsupported, "Field type cannot be an index key");
    int n = storedSize(t, size);
    std::memset(out, 0, size_t(n));
    if (v.isNull()) return;
    switch (t) {
        case FieldType::Alpha: {
            const auto& s = v.asString();
            std::memcpy(out, s.data(), std::min<size_t>(s.size(), size_t(n)));
            return;
        }
        case FieldType::Short:
            // Flipping the sign bit makes byte order match numeric order: -1 becomes 0x7FFF, 0
            // becomes 0x8000 and 1 becomes 0x8001.
            putBE(out, uint16_t(int16_t(intOf(v))) ^ 0x8000u, 2);
            return;
        case FieldType::Date:
        case FieldType::Long:
        case FieldType::Time:
        case FieldType::AutoInc:
            putBE(out, uint32_t(int32_t(intOf(v))) ^ 0x80000000u, 4);
            return;
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Timestamp: {
            uint64_t b = std::bit_cast<uint64_t>(doubleOf(v));
            // Negative doubles have every bit inverted and positive ones gain the sign bit, so 1.0
            // (0x3FF0…) becomes 0xBFF0… and -1.0 (0xBFF0…) becomes 0x400F…, below every positive
            // value, with -2.0 lower still at 0x3FFF….
            b = (b >> 63) ? ~b : (b | (uint64_t(1) << 63));
            putBE(out, b, 8);
            return;
        }
        case FieldType::Logical:
            // True is stored as 0x81 and false as 0x80, leaving 0 for null.
            out[0] = v.asBool() ? 0x81 : 0x80;
            return;
        default:
            throw Error(ErrorKind::Unsupported, "Field type cannot be an index key");
    }
}

// Undoes encodeValue: text is read up to its first zero byte, and any encoding that is all zero
// bytes is returned as null.
Value decodeValue(FieldType t, int size, const uint8_t* in) {
    if (!canBeIndexKey(t)) throw Error(ErrorKind::Unsupported, "Field type cannot be an index key");
    int n = storedSize(t, size);
    if (t == FieldType::Alpha) {
        size_t len = 0;
        while (len < size_t(n) && in[len]) ++len;
        if (len == 0) return Value::null();
        return Value(std::string(reinterpret_cast<const char*>(in), len));
    }
    uint64_t raw = getBE(in, n);
    // A raw value of zero is the stored null for every non-text type, so an integer whose encoding
    // is zero also reads back as null.
    if (raw == 0) return Value::null();
    switch (t) {
        case FieldType::Short:
            return Value(int64_t(int16_t(uint16_t(raw ^ 0x8000u))));
        case FieldType::Long:
        case FieldType::AutoInc:
            return Value(int64_t(int32_t(uint32_t(raw ^ 0x80000000u))));
        case FieldType::Date:
            return Value(Date{int32_t(uint32_t(raw ^ 0x80000000u))});
        case FieldType::Time:
            return Value(Time{int32_t(uint32_t(raw ^ 0x80000000u))});
        case FieldType::Logical:
            // Only 0x81 reads as true; any other non-zero byte reads as false.
            return Value(raw == 0x81);
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Timestamp: {
            // The top bit tells which branch encodeValue took: when set, the sign bit it added is
            // cleared; when clear, every bit is inverted back.
            uint64_t b = (raw >> 63) ? (raw & ~(uint64_t(1) << 63)) : ~raw;
            double d = std::bit_cast<double>(b);
            return t == FieldType::Timestamp ? Value(Timestamp{d}) : Value(d);
        }
        default:
            throw Error(ErrorKind::Unsupported, "Field type cannot be an index key");
    }
}

IndexFile::~IndexFile() = default;

// Only the X file is read here; the Y Map is created later, by refresh, writeY, patchYCount or
// check, when it is first needed.
std::unique_ptr<IndexFile> IndexFile::open(const fs::path& x, const fs::path& y, bool writable) {
    std::unique_ptr<IndexFile> f(new IndexFile());
    f->xPath_ = x;
    f->yPath_ = y;
    f->writable_ = writable;
    f->x_ = std::make_unique<Map>(x, writable);
    f->parseHeader();
    return f;
}

// The X header: record layout, key fields, sort order, index name; then the block chain.
void IndexFile::parseHeader() {
    const uint8_t* h = x_->data;
    if (x_->size < 0x78) fail(ErrorKind::NotParadox, xPath_, "too short for a header");
    uint8_t type = h[4];
    if (type != 3 && type != 5 && type != 6 && type != 8)
        fail(ErrorKind::NotParadox, xPath_, "not a secondary index file");
    composite_ = type == 6 || type == 8;
    maintained_ = type == 5 || type == 8;
    recSize_ = le16(h);
    headerSize_ = le16(h + 2);
    blockSize_ = h[5] * 1024;
    // Encrypted tables carry encrypted index blocks; we leave those alone.
    uint32_t enc1 = le32(h + 0x25);
    if ((enc1 != 0 && enc1 != 0xff00ff00u) || (h[0x39] >= 5 && le32(h + 0x5C) != 0))
        fail(ErrorKind::Unsupported, xPath_, "index of an encrypted table");
    int nf = le16(h + 0x21);
    int version = h[0x39];
    size_t fo = version >= 5 ? 0x78 : 0x58;
    size_t nameLen = version >= 0x0C ? 261 : 79;
    // The least header size that can hold the field list: for three fields at level 5 that is 0x78
    // + 6 + 4 + 12 + 79 = 221 bytes, checked against the stored header size.
    size_t p = fo + size_t(nf) * 2 + 4 + size_t(nf) * 4 + nameLen;
    // Fewer than two fields cannot hold a key plus the block hint, and a zero block size would
    // break every block offset.
    if (nf < 2 || headerSize_ < int(p) || x_->size < size_t(headerSize_) || blockSize_ == 0)
        fail(ErrorKind::Corrupt, xPath_, "damaged header");
    std::vector<std::string> names;
    // Field names are zero-terminated strings packed one after another; the scan stops at the
    // header's end so a damaged name cannot run past it.
    for (int i = 0; i < nf; ++i) {
        std::string n;
        while (p < size_t(headerSize_) && h[p]) n += char(h[p++]);
        ++p;
        names.push_back(n);
    }
    // Skips the two-byte field numbers that build writes after the names.
    p += size_t(nf) * 2;  // field numbers
    auto cstr = [&]() {
        std::string s;
        while (p < size_t(headerSize_) && h[p]) s += char(h[p++]);
        ++p;
        return s;
    };
    sortOrderName_ = cstr();
    if (composite_) indexName_ = cstr();
    // Our reading of the case flag of .XGn files (0x55); .Xnn indexes are case-sensitive.
    caseSensitive_ = !composite_ || h[0x55] == 0;
    // Keys are stored back to back, each at the sum of the stored sizes before it, with the
    // two-byte hint last; the total must equal the record size.
    int off = 0;
    for (int i = 0; i < nf - 1; ++i) {  // last field is the block hint
        KeyField k;
        k.type = fieldTypeFromCode(h[fo + 2 * size_t(i)]);
        k.size = h[fo + 2 * size_t(i) + 1];
        k.offset = off;
        k.name = names[size_t(i)];
        if (!canBeIndexKey(k.type))
            fail(ErrorKind::Unsupported, xPath_,
                 "key field '" + k.name + "' of a type we cannot order");
        off += storedSize(k.type, k.size);
        fields_.push_back(k);
    }
    if (off + 2 != recSize_)
        fail(ErrorKind::Corrupt, xPath_, "record size does not match its fields");
    // Tables before level 4 name no sort order: their keys are in byte order, as the table's.
    order_ = sortOrderByName(sortOrderName_.empty() ? "ascii" : sortOrderName_);
    // Keys without text are stored so that their bytes sort as the values do.
    bytewise_ = !hasText();
    readChain();
}

// Follows the next links from the first block named in the header, stopping at a zero link or when
// the header's record count is zero, and rebuilds the total and fences from what it finds.
void IndexFile::readChain() {
    const uint8_t* h = x_->data;
    chain_.clear();
    if (x_->size < size_t(headerSize_)) fail(ErrorKind::Corrupt, xPath_, "shorter than its header");
    uint16_t b = le16(h + 0x0E);
    // The number of whole blocks in the file bounds both each block number and the chain length,
    // which stops a looping chain.
    size_t maxBlocks = (x_->size - size_t(headerSize_)) / size_t(blockSize_);
    while (b != 0 && le32(h + 6) != 0) {
        if (b > maxBlocks || chain_.size() > maxBlocks)
            fail(ErrorKind::Corrupt, xPath_, "broken block chain");
        // Every later walk trusts the counts: check them once here.
        int add = int16_t(le16(block(b) + 4));
        // The count word holds the offset of the last record, (n - 1) * recSize, so -recSize means
        // an empty block and anything not a multiple, or above capacity, is damage.
        if (add < -recSize_ || add % recSize_ != 0 || blockCount(b) > capacity())
            fail(ErrorKind::Corrupt, xPath_, "block " + std::to_string(b) + " holds a bad count");
        chain_.push_back(b);
        b = le16(block(b));
    }
    // Cleared so the first relinkAround links the whole chain, mending any links the file was read
    // with.
    linked_ = false;
    total_ = 0;
    for (uint16_t c : chain_) total_ += uint32_t(blockCount(c));
    buildFences();
}

// fences_ is a flat copy of each block's first key, keySize bytes per chain position, so locate
// can binary-search blocks without touching their pages.
void IndexFile::buildFences() {
    fences_.resize(chain_.size() * size_t(keySize()));
    for (size_t ci = 0; ci < chain_.size(); ++ci) setFence(ci);
}

void IndexFile::setFence(size_t ci) {
    std::memcpy(fences_.data() + ci * size_t(keySize()), block(chain_[ci]) + 6, size_t(keySize()));
}

// Turns a read-only index into a writable one by opening both files again, or, when already
// writable, re-reads both images and drops every unwritten change.
void IndexFile::refresh() {
    yStale_ = false;
    if (!writable_) {
        writable_ = true;
        x_ = std::make_unique<Map>(xPath_, true);
        y_ = std::make_unique<Map>(yPath_, true);
    } else {
        x_->read();
        if (y_)
            y_->read();
        else
            y_ = std::make_unique<Map>(yPath_, true);
    }
    readChain();
}

// Blocks are numbered from 1 right after the header, 0 meaning none: with a 0x800-byte header and
// 2048-byte blocks, block 3 starts at 0x800 + 2 * 2048 = 0x1800.
uint8_t* IndexFile::block(uint16_t b) const {
    return x_->data + headerSize_ + size_t(b - 1) * size_t(blockSize_);
}
// Decodes the stored last-record offset: with 12-byte records, 24 gives 3 records and -12 gives 0.
int IndexFile::blockCount(uint16_t b) const { return int16_t(le16(block(b) + 4)) / recSize_ + 1; }
// Marks the block's page, since the count lives in its first bytes.
void IndexFile::setBlockCount(uint16_t b, int n) {
    touch(b);
    put16(block(b) + 4, uint16_t(int16_t((n - 1) * recSize_)));
}

bool IndexFile::hasText() const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [](const KeyField& k) { return k.type == FieldType::Alpha; });
}

// The record count kept in the header at offset 6, read straight from the image; total_ is the
// count summed from the blocks.
uint32_t IndexFile::count() const { return le32(x_->data + 6); }

// Y entries are the key plus six bytes: with 2048-byte blocks and a 10-byte key, (2048 - 6) / 16 =
// 127 entries per Y block.
size_t IndexFile::yCapacity() const { return size_t(blockSize_ - 6) / size_t(keySize() + 6); }

// Compares the first nFields key fields and returns -1, 0 or 1; keys without text compare as one
// memcmp up to the first excluded field, text goes through the table's sort order, and an unknown
// sort order throws UnsupportedSortOrder.
int IndexFile::compareKeys(const uint8_t* a, const uint8_t* b, size_t nFields) const {
    size_t n = std::min(nFields, fields_.size());
    if (bytewise_) {
        const size_t len = n < fields_.size() ? size_t(fields_[n].offset) : size_t(keySize());
        const int c = std::memcmp(a, b, len);
        return c ? (c < 0 ? -1 : 1) : 0;
    }
    for (size_t i = 0; i < n; ++i) {
        const auto& k = fields_[i];
        int c;
        if (k.type == FieldType::Alpha) {
            if (!order_)
                throw Error(ErrorKind::UnsupportedSortOrder,
                            "Table sort order '" + sortOrderName_ + "' is not implemented; index " +
                                xPath_.filename().string() + " cannot be kept in order");
            c = order_->compare(
                std::string_view(reinterpret_cast<const char*>(a + k.offset), size_t(k.size)),
                std::string_view(reinterpret_cast<const char*>(b + k.offset), size_t(k.size)),
                caseSensitive_);
        } else {
            c = std::memcmp(a + k.offset, b + k.offset, size_t(storedSize(k.type, k.size)));
        }
        if (c) return c < 0 ? -1 : 1;
    }
    return 0;
}

// Calls cb for every record in key order, with the number of the block that holds it.
void IndexFile::forEach(const std::function<void(const uint8_t*, uint16_t)>& cb) const {
    for (uint16_t b : chain_) {
        const uint8_t* d = block(b) + 6;
        int n = blockCount(b);
        for (int i = 0; i < n; ++i) cb(d + size_t(i) * size_t(recSize_), b);
    }
}

// Copies whole records, block hint included, in chain order.
std::vector<std::string> IndexFile::records() const {
    std::vector<std::string> out;
    forEach([&](const uint8_t* r, uint16_t) {
        out.emplace_back(reinterpret_cast<const char*>(r), size_t(recSize_));
    });
    return out;
}

// Returns the chain position and the slot where key belongs, the first record not less than it;
// the chain must not be empty, and a key below every fence lands at position 0, slot 0.
std::pair<size_t, int> IndexFile::locate(const uint8_t* key) const {
    // Last block whose first key is <= key, then the lower bound inside it.
    size_t lo = 0, hi = chain_.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (compareKeys(fence(mid), key) <= 0)
            lo = mid;
        else
            hi = mid;
    }
    // The block's records are asked for at once, in the order the search below meets them
    // (its middle first), rather than met one cache miss after another.
    const uint8_t* d = block(chain_[lo]) + 6;
    int a = 0, b = blockCount(chain_[lo]);
    // Prefetching stops once the records at one step are less than 32 bytes apart.
    for (int step = b / 2; step > 0 && size_t(step) * size_t(recSize_) >= 32; step /= 2)
        for (int m = step; m < b; m += 2 * step)
            __builtin_prefetch(d + size_t(m) * size_t(recSize_));
    while (a < b) {
        int m = (a + b) / 2;
        if (compareKeys(d + size_t(m) * size_t(recSize_), key) < 0)
            a = m + 1;
        else
            b = m;
    }
    return {lo, a};
}

// Returns the exact record's position or fails with IndexOutOfDate; the hint is never compared, so
// a record is found by its key alone.
std::pair<size_t, int> IndexFile::find(const uint8_t* key) const {
    try {
        auto at = locate(key);
        if (at.second < blockCount(chain_[at.first]) &&
            compareKeys(block(chain_[at.first]) + 6 + size_t(at.second) * size_t(recSize_), key) ==
                0)
            return at;
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::UnsupportedSortOrder) throw;
        // Keys whose order the sort order leaves open: the record is found by its bytes.
        for (size_t ci = 0; ci < chain_.size(); ++ci)
            for (int slot = 0; slot < blockCount(chain_[ci]); ++slot)
                if (std::memcmp(block(chain_[ci]) + 6 + size_t(slot) * size_t(recSize_), key,
                                size_t(keySize())) == 0)
                    return {ci, slot};
    }
    fail(ErrorKind::IndexOutOfDate, xPath_, "record missing from the index");
}

// Appends a zeroed block at the file's end, numbered one past the last; it is not linked into the
// chain, which the caller must do.
uint16_t IndexFile::newBlock() {
    size_t blocks = (x_->size - size_t(headerSize_)) / size_t(blockSize_);
    // Block numbers are 16 bits, so the file cannot hold more than 0xFFFF blocks.
    if (blocks >= 0xFFFF) fail(ErrorKind::Unsupported, xPath_, "too many blocks");
    x_->resize(size_t(headerSize_) + (blocks + 1) * size_t(blockSize_));
    uint16_t b = uint16_t(blocks + 1);
    std::memset(block(b), 0, size_t(blockSize_));
    touch(b);
    return b;
}

void IndexFile::relinkChain() {
    for (size_t i = 0; i < chain_.size(); ++i) linkAt(i);
    linked_ = true;
}

// After a block was put into the chain at `ci`: once the whole chain has been linked (which
// also mends links a file was read with), only its neighbours' links change.
void IndexFile::relinkAround(size_t ci) {
    // Chain positions ci - 1 to ci + 1 are the only blocks whose next or previous link can change
    // when one block is inserted at ci.
    if (!linked_) return relinkChain();
    for (size_t i = ci ? ci - 1 : 0; i <= ci + 1; ++i) linkAt(i);
}

// The first two bytes of a block link to the next block and the next two to the previous; a block
// whose links already match is not marked, so its page is not written.
void IndexFile::linkAt(size_t i) {
    if (i >= chain_.size()) return;
    uint8_t* d = block(chain_[i]);
    uint16_t next = i + 1 < chain_.size() ? chain_[i + 1] : 0, prev = i ? chain_[i - 1] : 0;
    if (le16(d) == next && le16(d + 2) == prev) return;
    touch(chain_[i]);
    put16(d, next);
    put16(d + 2, prev);
}

// Marks the page holding block b, using the same numbering as block.
void IndexFile::touch(uint16_t b) {
    x_->mark(uint64_t(headerSize_) + uint64_t(b - 1) * uint64_t(blockSize_));
}

bool IndexFile::changed() const { return x_->changed() || (y_ && y_->changed()); }

// Rebuilds Y once before anything reads or writes it, however many changes marked it stale.
void IndexFile::settleY() {
    if (!yStale_) return;
    yStale_ = false;
    writeY();
}

void IndexFile::collect(std::vector<FileWrite>& out) {
    settleY();
    x_->collect(out, size_t(headerSize_), size_t(blockSize_));
    // The Y header's own size, stored at its offset 2, bounds the header piece; a Y image under
    // four bytes gives no header piece.
    if (y_) y_->collect(out, y_->size >= 4 ? le16(y_->data + 2) : 0, size_t(blockSize_));
}

// Called once a commit has written the collected pieces: the images now match disk, so sizes are
// taken as disk sizes and every mark is cleared.
void IndexFile::committed() {
    x_->diskSize = x_->size;
    x_->clean();
    if (y_) {
        y_->diskSize = y_->size;
        y_->clean();
    }
}

void IndexFile::rollback() {
    // With no marked page and no stale Y there is nothing to undo, so neither file is read again.
    if (!changed() && !yStale_) return;
    yStale_ = false;
    x_->read();
    if (y_) y_->read();
    // readChain rebuilds the chain, total and fences, which the undone edits had changed.
    readChain();
}

void IndexFile::writeThrough() {
    settleY();
    x_->writeThrough(size_t(headerSize_), size_t(blockSize_));
    if (y_) y_->writeThrough(y_->size >= 4 ? le16(y_->data + 2) : 0, size_t(blockSize_));
}

// Removes an empty block from the chain and keeps the file without holes: the physically last
// block moves into the freed place.
void IndexFile::dropBlock(size_t ci) {
    uint16_t hole = chain_[ci];
    chain_.erase(chain_.begin() + long(ci));
    fences_.erase(fences_.begin() + long(ci * size_t(keySize())),
                  fences_.begin() + long((ci + 1) * size_t(keySize())));
    uint16_t last = uint16_t((x_->size - size_t(headerSize_)) / size_t(blockSize_));
    // Both pages are marked: the hole gets new contents, and the last page's mark is skipped by
    // collect once it lies beyond the shrunken image.
    touch(hole);
    touch(last);
    if (hole != last) {
        std::memcpy(block(hole), block(last), size_t(blockSize_));
        std::replace(chain_.begin(), chain_.end(), last, hole);
    }
    x_->resize(x_->size - size_t(blockSize_));
    // The moved block's neighbours now point at a different number, so the whole chain is linked
    // again.
    relinkChain();
}

// Writes the kept total, the chain length (to both 0x0A and 0x0C) and the first and last chain
// blocks, which readChain starts from.
void IndexFile::writeHeader() {
    x_->headerDirty = true;
    uint8_t* h = x_->data;
    put32(h + 6, total_);
    uint16_t blocks = uint16_t(chain_.size());
    put16(h + 0x0A, blocks);
    put16(h + 0x0C, blocks);
    put16(h + 0x0E, blocks ? chain_.front() : 0);
    put16(h + 0x10, blocks ? chain_.back() : 0);
}

// The Y file is the block tree over the X blocks, written whole (the shared layout of .PX).
void IndexFile::writeY() {
    if (!y_) y_ = std::make_unique<Map>(yPath_, true);
    if (y_->size < 0x58 || le16(y_->data + 2) < 0x58 || le16(y_->data + 2) > y_->size)
        fail(ErrorKind::Corrupt, yPath_, "damaged header");
    const size_t yHeader = le16(y_->data + 2);
    std::vector<IndexLeaf> leaves;
    leaves.reserve(chain_.size());
    // Each leaf is an X block's first key, its number and its record count, in chain order.
    for (uint16_t b : chain_) leaves.push_back({block(b) + 6, b, uint32_t(blockCount(b))});
    IndexTree tree = buildIndexTree(leaves, keySize(), blockSize_);
    // Only the pages that come out different are written.
    const size_t had = y_->size;
    if (y_->size != yHeader + tree.blocks.size()) y_->resize(yHeader + tree.blocks.size());
    for (size_t at = 0; at < tree.blocks.size(); at += size_t(blockSize_)) {
        uint8_t* page = y_->data + yHeader + at;
        // A page is compared only where the old image reached; pages beyond it are always copied
        // and marked.
        if (yHeader + at + size_t(blockSize_) <= had &&
            std::memcmp(page, tree.blocks.data() + at, size_t(blockSize_)) == 0)
            continue;
        std::memcpy(page, tree.blocks.data() + at, size_t(blockSize_));
        y_->mark(yHeader + at);
    }
    // The first 0x78 bytes of Y are kept so the header is marked only if putIndexTreeHeader
    // actually changed them.
    uint8_t head[0x78];
    std::memcpy(head, y_->data, sizeof head);
    putIndexTreeHeader(y_->data, tree);
    if (std::memcmp(head, y_->data, sizeof head) != 0) y_->headerDirty = true;
}

// Binary search of [lo, hi) over `n` entries of `size` bytes from `first` for the last whose key
// is <= key; false when the sort order does not settle it.
bool IndexFile::lastEntryAtMost(const uint8_t* first, size_t size, const uint8_t* key, int& lo,
                                int& hi) const {
    try {
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (compareKeys(first + size_t(mid) * size, key) <= 0)
                lo = mid;
            else
                hi = mid;
        }
        return true;
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::UnsupportedSortOrder) throw;
        return false;
    }
}

// A count change within one X block: the entries on the path from the root to that block's
// entry are patched in place. Anything unexpected on the way (a damaged or foreign tree, a
// sum at the stored limit) writes the whole tree instead.
void IndexFile::patchYCount(size_t ci, int delta) {
    if (yStale_) return;  // the whole tree is built again anyway
    if (!y_) y_ = std::make_unique<Map>(yPath_, true);
    const size_t yRec = size_t(keySize()) + 6;
    const uint8_t* key = block(chain_[ci]) + 6;
    std::vector<uint8_t*> path;
    bool reached = false;
    if (y_->size >= 0x58) {
        const size_t yHeader = le16(y_->data + 2),
                     blocks = yHeader <= y_->size ? (y_->size - yHeader) / size_t(blockSize_) : 0;
        int levels = y_->data[0x20];
        uint16_t b = le16(y_->data + 0x1E);
        for (int level = levels; level >= 1 && level <= 16; --level) {
            if (b == 0 || b > blocks) break;
            uint8_t* p = y_->data + yHeader + size_t(b - 1) * size_t(blockSize_);
            int add = int16_t(le16(p + 4));
            int n = add / int(yRec) + 1;
            // The Y count word uses the same last-entry-offset form as X, checked here before any
            // entry is read.
            if (add < 0 || add % int(yRec) != 0 || size_t(n) * yRec + 6 > size_t(blockSize_)) break;
            // Last entry whose key is <= the block's first key.
            int lo = 0, hi = n;
            if (!lastEntryAtMost(p + 6, yRec, key, lo, hi)) break;
            uint8_t* e = p + 6 + size_t(lo) * yRec;
            // Each entry holds the child block number right after the key and its count two bytes
            // further, both in the hint form.
            uint32_t now = rdHint(e + keySize() + 2);
            // The bottom count must stay between 0 and 0x7FFE after the change, or the whole tree
            // is rebuilt.
            if (level == 1 && (int64_t(now) + delta >= 0x7FFF || int64_t(now) + delta < 0)) break;
            path.push_back(e);
            b = rdHint(e + keySize());
            if (level == 1) {
                reached = b == chain_[ci] && std::memcmp(e, key, size_t(keySize())) == 0;
                break;
            }
        }
    }
    if (!reached) {
        yStale();
        return;
    }
    // The lowest entry counts the X block's records exactly; each entry above is the sum of
    // the block it names, stored as at most 32767 (see index_tree.h), so it is summed again.
    const size_t yHeader = le16(y_->data + 2);
    // Writes a count only when it changes, marking the Y page that holds the entry: with a
    // 0x800-byte header and block, an entry at 0x1234 marks the page at 0x1000.
    auto set = [&](uint8_t* e, uint32_t v) {
        if (rdHint(e + keySize() + 2) == v) return;
        wrHint(e + keySize() + 2, uint16_t(v));
        const size_t at = size_t(e - y_->data);
        y_->mark(yHeader + (at - yHeader) / size_t(blockSize_) * size_t(blockSize_));
    };
    set(path.back(), uint32_t(int64_t(rdHint(path.back() + keySize() + 2)) + delta));
    // Goes upward from the parent of the bottom entry, so each sum is taken over a child already
    // updated.
    for (size_t i = path.size() - 1; i-- > 0;) {
        const uint8_t* child =
            y_->data + yHeader + size_t(rdHint(path[i] + keySize()) - 1) * size_t(blockSize_);
        const int n = int16_t(le16(child + 4)) / int(yRec) + 1;
        uint32_t sum = 0;
        for (int j = 0; j < n; ++j) sum += rdHint(child + 6 + size_t(j) * yRec + keySize() + 2);
        set(path[i], std::min<uint32_t>(sum, 0x7FFF));
    }
}

// Adds one record in key order; a key already present fails with IndexOutOfDate rather than being
// stored twice.
void IndexFile::insert(const std::string& rec) {
    const auto* r = reinterpret_cast<const uint8_t*>(rec.data());
    // An empty index gets a first block holding just this record, and the header and Y are written
    // anew.
    if (chain_.empty()) {
        chain_.push_back(newBlock());
        relinkChain();
        std::memcpy(block(chain_[0]) + 6, r, size_t(recSize_));
        setBlockCount(chain_[0], 1);
        total_ = 1;
        buildFences();
        writeHeader();
        yStale();
        return;
    }
    auto [ci, slot] = locate(r);
    uint16_t b = chain_[ci];
    int n = blockCount(b);
    if (slot < n && compareKeys(block(b) + 6 + size_t(slot) * size_t(recSize_), r) == 0)
        fail(ErrorKind::IndexOutOfDate, xPath_, "the key is already present");
    ++total_;
    // A record at slot 0 changes its block's first key, which Y holds, so Y must be rebuilt rather
    // than patched.
    bool restructure = slot == 0;
    const size_t firstChanged = ci;
    size_t lastChanged = ci;
    touch(b);
    if (n >= capacity()) {
        uint16_t nb = newBlock();
        chain_.insert(chain_.begin() + long(ci) + 1, nb);
        fences_.insert(fences_.begin() + long((ci + 1) * size_t(keySize())), size_t(keySize()), 0);
        relinkAround(ci + 1);
        restructure = true;
        lastChanged = ci + 1;
        // Example: with the last block full at 10 records and slot 10, the record goes alone into
        // the new block instead of splitting 5 and 5.
        if (ci + 2 == chain_.size() && slot == n) {
            // Appending past the end: start a fresh block rather than leave two half-full ones.
            std::memcpy(block(nb) + 6, r, size_t(recSize_));
            setBlockCount(nb, 1);
            setFence(ci + 1);
            writeHeader();
            yStale();
            return;
        }
        // Splitting a full block of 10 keeps 5; a slot of 7 moves to the new block as slot 2,
        // while slot 5 stays as the old block's last record.
        int keep = n / 2;
        std::memcpy(block(nb) + 6, block(b) + 6 + size_t(keep) * size_t(recSize_),
                    size_t(n - keep) * size_t(recSize_));
        setBlockCount(nb, n - keep);
        setBlockCount(b, keep);
        if (slot > keep) {
            b = nb;
            slot -= keep;
            ++ci;
        }
        n = blockCount(b);
    }
    uint8_t* d = block(b) + 6;
    std::memmove(d + size_t(slot + 1) * size_t(recSize_), d + size_t(slot) * size_t(recSize_),
                 size_t(n - slot) * size_t(recSize_));
    std::memcpy(d + size_t(slot) * size_t(recSize_), r, size_t(recSize_));
    setBlockCount(b, n + 1);
    // Covers the one or two blocks whose first key may have moved, keeping fences in step.
    for (size_t i = firstChanged; i <= lastChanged; ++i) setFence(i);
    // The header count is raised in the image alongside total_; the restructuring path writes
    // total_ over it through writeHeader.
    put32(x_->data + 6, le32(x_->data + 6) + 1);
    x_->headerDirty = true;
    if (restructure) {
        writeHeader();
        yStale();
    } else {
        patchYCount(ci, 1);
    }
}

// Removes the record with this key, which must be present, shifting later records down and zeroing
// the freed last slot.
void IndexFile::erase(const std::string& key) {
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    if (chain_.empty()) fail(ErrorKind::IndexOutOfDate, xPath_, "record missing from the index");
    auto [ci, slot] = find(k);
    uint16_t b = chain_[ci];
    int n = blockCount(b);
    uint8_t* d = block(b) + 6;
    --total_;
    touch(b);
    std::memmove(d + size_t(slot) * size_t(recSize_), d + size_t(slot + 1) * size_t(recSize_),
                 size_t(n - slot - 1) * size_t(recSize_));
    std::memset(d + size_t(n - 1) * size_t(recSize_), 0, size_t(recSize_));
    // Removing a block's only record drops the block and rewrites the header and Y.
    if (n == 1) {
        dropBlock(ci);
        writeHeader();
        yStale();
        return;
    }
    setBlockCount(b, n - 1);
    put32(x_->data + 6, le32(x_->data + 6) - 1);
    x_->headerDirty = true;
    // Removing slot 0 changes the block's first key, so its fence is refreshed and Y is rebuilt
    // rather than patched.
    if (slot == 0) {
        setFence(ci);
        yStale();
    } else {
        patchYCount(ci, -1);
    }
}

// Rewrites only the two-byte block hint after the key; counts and keys are unchanged, so neither Y
// nor the header is touched.
void IndexFile::setHint(const std::string& key, uint16_t dbBlock) {
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    if (chain_.empty()) fail(ErrorKind::IndexOutOfDate, xPath_, "record missing from the index");
    auto [ci, slot] = find(k);
    uint16_t b = chain_[ci];
    uint8_t* r = block(b) + 6 + size_t(slot) * size_t(recSize_);
    touch(b);
    wrHint(r + keySize(), dbBlock);
}

// Replaces every record: a stable sort keeps equal keys in their given order, and blocks are
// numbered 1 to n in file order, so 25 records at 10 per block give blocks of 10, 10 and 5.
void IndexFile::rebuild(std::vector<std::string> recs) {
    std::stable_sort(recs.begin(), recs.end(), [&](const std::string& a, const std::string& b) {
        return compareKeys(reinterpret_cast<const uint8_t*>(a.data()),
                           reinterpret_cast<const uint8_t*>(b.data())) < 0;
    });
    // Full blocks: the densest layout a rebuild can give.
    size_t per = size_t(capacity());
    size_t blocks = (recs.size() + per - 1) / per;
    x_->resize(size_t(headerSize_) + blocks * size_t(blockSize_));
    // The whole image is written at commit, since every block may differ.
    x_->whole = true;
    chain_.clear();
    for (size_t i = 0; i < blocks; ++i) {
        uint16_t b = uint16_t(i + 1);
        chain_.push_back(b);
        std::memset(block(b), 0, size_t(blockSize_));
        size_t n = std::min(per, recs.size() - i * per);
        for (size_t j = 0; j < n; ++j)
            std::memcpy(block(b) + 6 + j * size_t(recSize_), recs[i * per + j].data(),
                        size_t(recSize_));
        setBlockCount(b, int(n));
    }
    total_ = uint32_t(recs.size());
    buildFences();
    relinkChain();
    writeHeader();
    yStale();
}

// True when a precedes b; when the sort order cannot decide, only equal key bytes count as out of
// order.
bool IndexFile::inOrder(const uint8_t* a, const uint8_t* b) const {
    try {
        return compareKeys(a, b) < 0;
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::UnsupportedSortOrder) throw;
        // An order the sort order leaves open cannot be checked; equal keys are still wrong.
        return std::memcmp(a, b, size_t(keySize())) != 0;
    }
}

// Returns one message per inconsistency, empty when none is found, after settling Y so a pending
// rebuild is checked rather than the stale tree.
std::vector<std::string> IndexFile::check() {
    settleY();
    std::vector<std::string> out;
    const std::string name = xPath_.filename().string();
    const uint8_t* h = x_->data;
    uint32_t total = 0;
    const uint8_t* prev = nullptr;
    for (size_t i = 0; i < chain_.size(); ++i) {
        uint16_t b = chain_[i];
        int n = blockCount(b);
        if (n < 1 || n > capacity())
            out.push_back(name + ": block " + std::to_string(b) + " holds a bad count");
        if (le16(block(b) + 2) != (i ? chain_[i - 1] : 0))
            out.push_back(name + ": block " + std::to_string(b) + " has a wrong back link");
        // Records are not read from a block whose count exceeds capacity, since they would lie
        // outside it; prev carries across blocks so order is checked over the whole chain.
        for (int j = 0; j < n && n <= capacity(); ++j) {
            const uint8_t* r = block(b) + 6 + size_t(j) * size_t(recSize_);
            if (prev && !inOrder(prev, r))
                out.push_back(name + ": records out of order in block " + std::to_string(b));
            prev = r;
        }
        if (std::memcmp(fence(i), block(b) + 6, size_t(keySize())) != 0)
            out.push_back(name + ": block " + std::to_string(b) +
                          " starts with another key than the one kept for searching");
        total += uint32_t(std::max(n, 0));
    }
    if (total != total_) out.push_back(name + ": blocks hold another count than the one kept");
    if (total != le32(h + 6))
        out.push_back(name + ": header record count " + std::to_string(le32(h + 6)) +
                      " but blocks hold " + std::to_string(total));
    if (le16(h + 0x0A) != chain_.size()) out.push_back(name + ": header block count is wrong");
    // Y: the block tree over the X blocks.
    std::unique_ptr<Map> read;
    // A Y not yet loaded is opened read-only just for the check and released when it returns.
    const Map& y = y_ ? *y_ : *(read = std::make_unique<Map>(yPath_, false));
    std::vector<IndexLeaf> leaves;
    for (uint16_t b : chain_)
        if (blockCount(b) > 0) leaves.push_back({block(b) + 6, b, uint32_t(blockCount(b))});
    auto problems = checkIndexTree(y.data, y.size, keySize(), leaves, y.path.filename().string());
    out.insert(out.end(), problems.begin(), problems.end());
    return out;
}

// Builds both files' images in memory from the table's header and the chosen key fields, then
// parses the X image back and writes an empty Y tree; nothing reaches disk until a commit or
// writeThrough.
std::unique_ptr<IndexFile> IndexFile::build(const fs::path& x, const fs::path& y,
                                            const TableShape& shape,
                                            const std::vector<int>& keyTableFields,
                                            const std::string& indexName, bool composite,
                                            bool caseSensitive, bool maintained) {
    const auto& db = shape.dbHeader;
    if (db.size() < 0x78) fail(ErrorKind::NotParadox, x, "table header too short");
    std::vector<KeyField> keys;
    int rec = 0;
    for (int tf : keyTableFields) {
        const auto& fd = shape.fields.at(size_t(tf));
        if (!canBeIndexKey(fd.type))
            fail(ErrorKind::Unsupported, x, "field '" + fd.name + "' cannot be an index key");
        keys.push_back({fd.type, fd.size, rec, tf, fd.name});
        rec += storedSize(fd.type, fd.size);
    }
    // Two bytes for the block hint follow the keys, matching parseHeader's record-size check.
    rec += 2;
    const int headerSize = 0x800;
    const int nf = int(keys.size()) + 1;
    // The header takes the layout of the table's own level: the field list after the 0x58..0x77
    // block from level 4 (version 5) on, a 79-byte name area before level 7.
    const int version = db[0x39];
    const size_t fo = version >= 5 ? 0x78 : 0x58;
    const size_t nameLen = version >= 0x0C ? 261 : 79;
    std::vector<uint8_t> h(headerSize, 0);
    // The table header's leading bytes, up to the field list, are carried over before the X file's
    // own values overwrite parts of them.
    std::copy(db.begin(), db.begin() + long(fo), h.begin());
    put16(&h[0], uint16_t(rec));
    put16(&h[2], headerSize);
    // The same type codes parseHeader accepts: 3 or 5 single-field, 6 or 8 composite, with 5 and 8
    // maintained.
    h[4] = composite ? (maintained ? 8 : 6) : (maintained ? 5 : 3);
    h[5] = uint8_t(shape.blockSizeBytes / 1024);
    // Offsets 6 to 0x11 hold the record count and chain ends that readChain follows, so clearing
    // them starts the index empty.
    for (int o = 6; o < 0x12; ++o) h[size_t(o)] = 0;
    h[0x14] = 0;
    // Table field numbers are stored counting from 1, so field 0 is written as 1.
    h[0x15] = uint8_t(keyTableFields.front() + 1);
    put16(&h[0x21], uint16_t(nf));
    put16(&h[0x23], uint16_t(nf - 1));
    h[0x55] = composite && !caseSensitive ? 1 : 0;
    if (fo == 0x78) put16(&h[0x64], uint16_t(nf + 1));
    size_t p = fo;
    for (const auto& k : keys) {
        h[p++] = fieldCodeOf(k.type);
        h[p++] = uint8_t(storedSize(k.type, k.size));
    }
    h[p++] = 0x03;  // "Blk Num": short
    h[p++] = 2;
    // Skips the same four bytes and per-field four-byte entries that parseHeader skips, leaving
    // them zero.
    p += 4 + size_t(nf) * 4;
    // Cut one byte short of the name area so a terminating zero always remains.
    std::string fname = x.filename().string().substr(0, nameLen - 1);
    std::copy(fname.begin(), fname.end(), h.begin() + long(p));
    p += nameLen;
    // Each string leaves one zero byte after it as its terminator, relying on the header being
    // zero-filled.
    auto put = [&](const std::string& s) {
        std::copy(s.begin(), s.end(), h.begin() + long(p));
        p += s.size() + 1;
    };
    for (const auto& k : keys) put(k.name);
    put("Blk Num");
    put16(&h[p], uint16_t(keyTableFields.front() + 1));
    // The remaining fields are numbered 2 to nf, filling the field-number list parseHeader skips.
    for (int i = 1; i < nf; ++i) put16(&h[p + size_t(i) * 2], uint16_t(i + 1));
    p += size_t(nf) * 2;
    put(shape.sortOrderName);
    if (composite) put(indexName);

    // Y header: a primary-index layout over the key fields.
    std::vector<uint8_t> yh(headerSize, 0);
    // A Y entry is the key plus six bytes, the same size yCapacity and patchYCount use.
    put16(&yh[0], uint16_t(rec - 2 + 6));
    put16(&yh[2], headerSize);
    yh[4] = composite ? 7 : 4;
    yh[5] = h[5];
    // Root block 1 and one level, where patchYCount starts its descent.
    put16(&yh[0x1E], 1);
    yh[0x20] = 1;
    put16(&yh[0x21], uint16_t(keys.size()));
    yh[0x29] = db[0x29];
    yh[0x39] = db[0x39];
    std::copy(db.begin() + 0x58, db.begin() + 0x5C, yh.begin() + 0x58);
    size_t q = 0x58;
    for (const auto& k : keys) {
        yh[q++] = fieldCodeOf(k.type);
        yh[q++] = uint8_t(storedSize(k.type, k.size));
    }
    q += 4;
    std::string yname = y.filename().string();
    std::copy(yname.begin(), yname.end(), yh.begin() + long(q));

    std::unique_ptr<IndexFile> f(new IndexFile());
    f->xPath_ = x;
    f->yPath_ = y;
    f->writable_ = true;
    // Both Maps start from whole images with no file yet, so their first write creates them.
    f->x_ = std::make_unique<Map>(x, h);
    f->y_ = std::make_unique<Map>(y, yh);
    f->parseHeader();
    f->writeHeader();
    f->writeY();
    return f;
}

// Builds a new index and writes both files at once, with CreateNew so an existing file fails with
// AlreadyExists.
void IndexFile::create(const fs::path& x, const fs::path& y, const TableShape& shape,
                       const std::vector<int>& keyTableFields, const std::string& indexName,
                       bool composite, bool caseSensitive, bool maintained) {
    build(x, y, shape, keyTableFields, indexName, composite, caseSensitive, maintained)
        ->writeThrough();
}

}  // namespace paradox::detail
