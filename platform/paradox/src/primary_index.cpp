// Paradox table: the primary index (.PX), rebuilt or patched in step with the blocks.
#include "table_impl.h"

namespace paradox {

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
    const uint8_t* first = nullptr;  // block 1, which lies right after the header
    for (uint16_t b : px.dirty) {
        const uint8_t* src = px.blocks.data() + size_t(b - 1) * pbs;
        if (key) {
            auto& c = scratch.emplace_back(src, src + pbs);
            cryptDbBlock(c.data(), pbs, key, b, true);
            src = c.data();
        }
        if (b == 1)
            first = src;
        else
            w.pieces.push_back({hs + size_t(b - 1) * pbs, src, pbs});
    }
    px.head[kPxChangeCount] = h.raw[kChangeCount1];
    w.newCounter = px.head[kPxChangeCount];
    if (first) {
        // The whole header and block 1 in one piece (the root of a small index changes with
        // every post): one write and one read of the journal fewer.
        auto& c = scratch.emplace_back(px.head.begin(), px.head.end());
        c.insert(c.end(), first, first + pbs);
        w.pieces.push_back({0, c.data(), c.size()});
    } else {
        w.pieces.push_back({0, px.head.data(), std::min<size_t>(hs, 0x78)});
    }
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

}  // namespace paradox
