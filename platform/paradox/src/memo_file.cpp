// Paradox table: the memo file (.MB): reading blobs, placing new ones, freeing at commit.
#include <array>

#include "table_impl.h"

namespace paradox {

// Reads the memo file with the .DB (under the same lock); a missing or damaged one is
// reported when a blob is read.
void Table::Impl::readMb() {
    mbLoaded = false;
    mbError.clear();
    mbHeadEncrypted = false;
    mbFile.reset();
    mbFreeRuns.clear();
    mbRoom.clear();
    mbRoomAt.clear();
    mbRunStart.clear();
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
        warnings.push_back(mbError +
                           " Values kept in it cannot be read, and the table cannot be changed "
                           "until it is repaired.");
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
    // Checked as a .DB cut short is: what lies inside the file stays readable, and nothing is
    // written to a file whose free space cannot be trusted.
    const std::string why = indexMb(mbDiskSize);
    if (!why.empty())
        warnings.push_back("The blob file " + name(mbPath) + " is damaged: " + why +
                           ". It is read as far as it goes, and the table cannot be changed "
                           "until it is repaired.");
    mbLoaded = true;
}

namespace {

constexpr size_t kFirstChunk = 0x150;

// A suballocated block's entries: the chunks in use, sorted, and the entry a new value takes
// (used from the last down; -1 when all 64 are taken).
struct SubBlock {
    std::array<std::pair<size_t, size_t>, 64> used{};
    int n = 0;
    int freeEntry = -1;
    explicit SubBlock(const uint8_t* b) {
        for (int i = 63; i >= 0; --i) {
            const uint8_t* e = b + 12 + 5 * i;
            if (e[0] != 0 && e[4] != 0)
                used[size_t(n++)] = {size_t(e[0]) * 16, size_t(e[0] + e[1]) * 16};
            else if (freeEntry < 0)
                freeEntry = i;
        }
        std::sort(used.begin(), used.begin() + n);
    }
    // The first gap of `need` bytes; kMbUnit when there is none.
    size_t firstGap(size_t need) const {
        size_t at = kFirstChunk;
        for (int i = 0; i < n; ++i) {
            if (used[size_t(i)].first >= at + need) break;
            at = std::max(at, used[size_t(i)].second);
        }
        return at + need <= kMbUnit ? at : kMbUnit;
    }
    // The largest gap: the longest value the block can still take.
    size_t room() const {
        if (freeEntry < 0) return 0;
        size_t at = kFirstChunk, best = 0;
        for (int i = 0; i < n; ++i) {
            if (used[size_t(i)].first > at) best = std::max(best, used[size_t(i)].first - at);
            at = std::max(at, used[size_t(i)].second);
        }
        return at < kMbUnit ? std::max(best, kMbUnit - at) : best;
    }
};

}  // namespace

// Walks the runs of the memo image once: the free-space map, and what makes the file unsafe to
// write (empty when nothing does). Every run must lie inside the whole blocks of the file.
std::string Table::Impl::indexMb(uint64_t fileSize) {
    mbFreeRuns.clear();
    mbRoom.clear();
    const size_t units = mb.size() / kMbUnit;
    mbRoomAt.assign(units, 0);
    mbRunStart.assign(units, false);
    std::string why;
    if (fileSize % kMbUnit != 0)
        why = "its size, " + std::to_string(fileSize) + " bytes, is not a whole number of " +
              std::to_string(kMbUnit) + "-byte blocks";
    for (size_t unit = 1; unit < units;) {
        const uint8_t* b = mb.data() + unit * kMbUnit;
        const size_t u = le16(b + 1);
        if (u == 0 || unit + u > units) {
            if (why.empty())
                why = u == 0 ? "block " + std::to_string(unit) + " has no length"
                             : std::string(b[0] == 4 ? "the free run" : "the run") + " at block " +
                                   std::to_string(unit) + " (" + std::to_string(u) +
                                   " blocks) passes the end of the file";
            break;
        }
        mbRunStart[unit] = true;
        if (b[0] == 4)
            mbFreeRuns.insert({uint32_t(u), uint32_t(unit)});
        else if (b[0] == 3 && u == 1)
            setMbRoom(uint32_t(unit), SubBlock(b).room());
        unit += u;
    }
    return why;
}

// A suballocated block's entry in the map; blocks that cannot take a chunk are left out.
void Table::Impl::setMbRoom(uint32_t unit, size_t room) {
    if (mbRoomAt[unit]) mbRoom.erase(mbRoomAt[unit], unit);
    mbRoomAt[unit] = uint16_t(room >= 16 ? room : 0);
    if (mbRoomAt[unit]) mbRoom.insert(mbRoomAt[unit], unit);
}

// The blob a record points to is there as the record describes it (only such a blob is freed:
// a stray pointer must not free space that holds another value).
bool Table::Impl::liveBlob(uint32_t off, uint32_t len) const {
    const size_t blk = off & ~0xFFu;
    const uint32_t idx = off & 0xFF;
    if (blk < kMbUnit || blk + kMbUnit > mb.size() || !mbRunStart[blk / kMbUnit]) return false;
    const uint8_t* b = mb.data() + blk;
    if (idx == 0xFF) return b[0] == 2 && le32(b + 3) == len;
    if (idx >= 64 || b[0] != 3) return false;
    const uint8_t* e = b + 12 + 5 * idx;
    return e[0] != 0 && e[1] != 0 && size_t(e[1] - 1) * 16 + e[4] == len;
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

// Memo blocks: the space the transaction freed goes back to the free list now, so nothing
// written in this transaction landed on a value the committed state still points to.
void Table::Impl::addMbWrites() {
    for (uint32_t off : pendingFrees) {
        const size_t blk = off & ~0xFFu;
        const uint32_t idx = off & 0xFF;
        const uint32_t unit = uint32_t(blk / kMbUnit);
        // freeBlob() let only live blobs through; the runs cannot have moved since.
        if (blk < kMbUnit || blk + kMbUnit > mb.size() || !mbRunStart[unit]) continue;
        uint8_t* b = mb.data() + blk;
        const uint32_t u = le16(b + 1);
        if (idx == 0xFF && b[0] == 2) {
            b[0] = 4;
            mbFreeRuns.insert({u, unit});
            mbDirty.insert(unit);
        } else if (idx < 64 && b[0] == 3) {
            std::memset(b + 12 + 5 * idx, 0, 5);
            bool any = false;
            for (int i = 0; i < 64; ++i) any = any || b[12 + 5 * i] != 0;
            if (!any) {
                b[0] = 4;
                setMbRoom(unit, 0);
                mbFreeRuns.insert({u, unit});
            } else if (u == 1) {
                setMbRoom(unit, SubBlock(b).room());
            }
            mbDirty.insert(unit);
        }
    }
    pendingFrees.clear();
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
        const auto& units = mbDirty.sorted();
        for (auto it = units.begin(); it != units.end();) {
            uint32_t first = *it, last = *it;
            auto jt = std::next(it);
            while (jt != units.end() && *jt == last + 1) last = *jt++;
            piece(first, size_t(last - first + 1));
            it = jt;
        }
    }
    writes.push_back(std::move(w));
}

// ---- blobs --------------------------------------------------------------------------
// The blob goes back to the free list at commit (addMbWrites).
void Table::Impl::freeBlob(const uint8_t* p, int width) {
    int leader = width - 10;
    uint32_t off = le32(p + leader);
    const uint32_t len = le32(p + leader + 4);
    if (off == 0 || len == 0) return;
    loadMb();
    if (liveBlob(off, len)) pendingFrees.push_back(off);
}

// The shortest free run of at least `units` 4 KB units (the rest split off as a free run of
// its own), else the end of the file; returns its offset, zeroed.
size_t Table::Impl::allocMbRun(size_t units) {
    size_t first = 0;
    if (auto it = mbFreeRuns.lower_bound({uint32_t(units), 0}); it != mbFreeRuns.end()) {
        const auto [u, at] = *it;
        mbFreeRuns.erase(it);
        first = at;
        if (u > units) {
            const size_t rest = at + units;
            uint8_t* r = mb.data() + rest * kMbUnit;
            r[0] = 4;
            put16(r + 1, uint16_t(u - units));
            mbRunStart[rest] = true;
            mbFreeRuns.insert({uint32_t(u - units), uint32_t(rest)});
            mbDirty.insert(uint32_t(rest));
        }
    } else {
        first = mb.size() / kMbUnit;
        mb.resize(mb.size() + units * kMbUnit);
        mbRoomAt.resize(first + units, 0);
        mbRunStart.resize(first + units, false);
        mbRunStart[first] = true;
    }
    std::memset(mb.data() + first * kMbUnit, 0, units * kMbUnit);
    for (size_t u = 0; u < units; ++u) mbDirty.insert(uint32_t(first + u));
    return first * kMbUnit;
}

// Small values share a suballocated 4 KB block (type 3), as the engine stores them: 64 entries
// of 5 bytes from offset 12 (chunk offset/16, chunks, modification number, bytes in the last
// chunk), used from the last entry down; data in 16-byte chunks from 0x150. The block is the
// one with the least room that still fits the value. Returns the record's pointer (block
// offset | entry).
uint32_t Table::Impl::writeSmallBlob(std::string_view v, uint16_t mod) {
    const size_t need = (v.size() + 15) / 16 * 16;
    for (;;) {
        size_t o = 0;
        if (uint32_t fit = 0; mbRoom.leastAtLeast(uint16_t(need), fit)) {
            o = size_t(fit) * kMbUnit;
        } else {
            o = allocMbRun(1);
            mb[o] = 3;
            put16(mb.data() + o + 1, 1);
        }
        const uint32_t unit = uint32_t(o / kMbUnit);
        uint8_t* b = mb.data() + o;
        const SubBlock before(b);
        const size_t at = before.firstGap(need);
        if (before.freeEntry < 0 || at + need > kMbUnit) {
            setMbRoom(unit, 0);  // the map was wrong about this block: never again
            continue;
        }
        uint8_t* e = b + 12 + 5 * before.freeEntry;
        e[0] = uint8_t(at / 16);
        e[1] = uint8_t(need / 16);
        put16(e + 2, mod);
        e[4] = uint8_t(v.size() - (need - 16));
        std::memset(b + at, 0, need);
        std::memcpy(b + at, v.data(), v.size());
        mbDirty.insert(unit);
        setMbRoom(unit, SubBlock(b).room());
        return uint32_t(o) | uint32_t(before.freeEntry);
    }
}

// Values from the suballocation threshold up get a block of their own (type 2).
void Table::Impl::writeBlob(FieldType t, const std::string& value, uint8_t* p, int width) {
    int leader = width - 10;
    std::memset(p, 0, size_t(width));
    if (value.empty()) return;
    // Only a graphic value is copied (behind its prefix); the others are written as they are.
    std::string prefixed;
    if (t == FieldType::Graphic) {
        uint8_t pre[8];
        put32(pre, 0x01000001);
        put32(pre + 4, uint32_t(value.size()));
        prefixed.assign(reinterpret_cast<const char*>(pre), 8);
        prefixed += value;
    }
    const std::string_view v = t == FieldType::Graphic ? prefixed : value;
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

}  // namespace paradox
