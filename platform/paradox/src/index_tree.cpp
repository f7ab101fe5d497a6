#include "index_tree.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "le_codec.h"

namespace paradox::detail {

namespace {
constexpr uint32_t kMaxCount = 0x7FFF;
}  // namespace

IndexTree buildIndexTree(const std::vector<IndexLeaf>& leaves, int keyLen, int blockSize) {
    IndexTree t;
    const size_t rec = size_t(keyLen) + 6;
    const size_t per = (size_t(blockSize) - 6) / rec;
    auto newBlock = [&]() {
        t.blocks.resize(t.blocks.size() + size_t(blockSize), 0);
        return ++t.blockCount;
    };
    if (leaves.empty()) {
        // The engine's empty index: no blocks, no levels, the root named as block 1.
        t.root = 1;
        return t;
    }
    // Upper levels name their keys by offset into our blocks, which move as the vector grows.
    struct Up {
        size_t keyAt;
        uint16_t block;
        uint32_t count;
    };
    std::vector<Up> up;
    bool fromBlocks = false;
    std::vector<Up> pending;
    for (;;) {
        ++t.levels;
        const size_t n = fromBlocks ? pending.size() : leaves.size();
        up.clear();
        for (size_t i = 0; i < n; i += per) {
            size_t k = std::min(per, n - i);
            uint16_t b = newBlock();
            size_t at = size_t(b - 1) * size_t(blockSize);
            uint8_t* p = t.blocks.data() + at;
            // One chain through every block, level by level, the root last: the engine's form.
            put16(p + 2, uint16_t(b - 1));
            if (b > 1) put16(t.blocks.data() + size_t(b - 2) * size_t(blockSize), b);
            put16(p + 4, uint16_t(int16_t((int(k) - 1) * int(rec))));
            uint32_t sum = 0;
            for (size_t j = 0; j < k; ++j) {
                uint8_t* e = p + 6 + j * rec;
                uint16_t blockNo;
                uint32_t count;
                if (fromBlocks) {
                    const Up& u = pending[i + j];
                    std::memcpy(e, t.blocks.data() + u.keyAt, size_t(keyLen));
                    blockNo = u.block;
                    count = u.count;
                } else {
                    std::memcpy(e, leaves[i + j].key, size_t(keyLen));
                    blockNo = leaves[i + j].block;
                    count = leaves[i + j].count;
                }
                putIndexWord(e + keyLen, blockNo);
                putIndexWord(e + keyLen + 2, std::min(count, kMaxCount));
                putIndexWord(e + keyLen + 4, 0);
                sum += count;
            }
            t.entryCount += uint32_t(k);
            up.push_back({at + 6, b, sum});
        }
        if (up.size() == 1) {
            t.root = up[0].block;
            return t;
        }
        pending = up;
        fromBlocks = true;
    }
}

void putIndexTreeHeader(uint8_t* h, const IndexTree& t) {
    put32(h + 0x06, t.entryCount);
    put16(h + 0x0A, t.blockCount);
    put16(h + 0x0C, t.blockCount);
    put16(h + 0x0E, t.blockCount ? 1 : 0);
    put16(h + 0x10, t.blockCount);
    put16(h + 0x1E, t.root);
    h[0x20] = t.levels;
}

namespace {
// Every block of the tree in one next/prev chain from the header's first block to its last,
// as many as the header says are in use.
void checkChain(const uint8_t* f, size_t hs, size_t bs, size_t blocks,
                const std::vector<bool>& inTree, const std::string& name,
                std::vector<std::string>& out) {
    std::vector<bool> linked(blocks + 1, false);
    size_t inChain = 0;
    uint16_t last = 0;
    for (uint16_t b = le16(f + 0x0E), before = 0; b != 0;
         before = b, b = le16(f + hs + size_t(b - 1) * bs)) {
        if (b > blocks || linked[b]) {
            out.push_back(name + ": the block chain is broken at block " + std::to_string(b));
            return;
        }
        if (le16(f + hs + size_t(b - 1) * bs + 2) != before)
            out.push_back(name + ": block " + std::to_string(b) + " has a wrong back link");
        linked[b] = true;
        ++inChain;
        last = b;
    }
    const size_t inUse = le16(f + 0x0A);
    if (inChain != inUse)
        out.push_back(name + ": blocks in chain " + std::to_string(inChain) + " != blocks in use " +
                      std::to_string(inUse));
    if (last != le16(f + 0x10))
        out.push_back(name + ": the header's last block " + std::to_string(le16(f + 0x10)) +
                      " is not the end of the chain (" + std::to_string(last) + ")");
    for (size_t b = 1; b <= blocks; ++b)
        if (inTree[b] && !linked[b]) {
            out.push_back(name + ": block " + std::to_string(b) +
                          " of the tree is not in the chain");
            break;
        }
}
}  // namespace

std::vector<std::string> checkIndexTree(const uint8_t* f, size_t size, int keyLen,
                                        const std::vector<IndexLeaf>& expect,
                                        const std::string& name) {
    std::vector<std::string> out;
    if (size < 0x58) return {name + ": too short for a header"};
    const size_t rec = size_t(keyLen) + 6;
    if (le16(f) != rec) return {name + ": record size does not fit the indexed file"};
    const size_t hs = le16(f + 2), bs = size_t(f[5]) * 1024;
    if (bs == 0 || hs > size) return {name + ": damaged header"};
    const size_t blocks = (size - hs) / bs;
    const int levels = f[0x20];
    const uint16_t root = le16(f + 0x1E);
    if (levels == 0 && expect.empty()) {
        // Empty: the engine names block 1 as the root (older files of ours name none).
        if (le16(f + 0x0A) != 0) out.push_back(name + ": blocks in use but no levels");
        return out;
    }
    if (levels < 1 || levels > 16 || root == 0 || root > blocks)
        return {name + ": bad root block or level count"};
    std::vector<bool> seen(blocks + 1, false);
    std::vector<IndexLeaf> got;
    uint32_t entries = 0;
    bool broken = false;
    // Returns the sum of counts below block b; its first key through `firstKey`.
    std::function<uint32_t(uint16_t, int, const uint8_t*&)> visit =
        [&](uint16_t b, int level, const uint8_t*& firstKey) -> uint32_t {
        firstKey = nullptr;
        if (b == 0 || b > blocks || seen[b]) {
            out.push_back(name + ": block " + std::to_string(b) + " is missing or used twice");
            broken = true;
            return 0;
        }
        seen[b] = true;
        const uint8_t* p = f + hs + size_t(b - 1) * bs;
        int add = int16_t(le16(p + 4));
        int n = add / int(rec) + 1;
        if (add < -int(rec) || add % int(rec) != 0 || size_t(n) * rec + 6 > bs ||
            (n == 0 && level != levels)) {
            out.push_back(name + ": block " + std::to_string(b) + " holds a bad count");
            broken = true;
            return 0;
        }
        entries += uint32_t(n);
        if (n > 0) firstKey = p + 6;
        uint32_t sum = 0;
        for (int i = 0; i < n && !broken; ++i) {
            const uint8_t* e = p + 6 + size_t(i) * rec;
            uint16_t child = indexWord(e + keyLen);
            uint32_t count = indexWord(e + keyLen + 2);
            if (level == 1) {
                got.push_back({e, child, count});
                sum += count;
                continue;
            }
            const uint8_t* childKey = nullptr;
            uint32_t below = visit(child, level - 1, childKey);
            if (broken) break;
            if (!childKey || std::memcmp(childKey, e, size_t(keyLen)) != 0 ||
                count != std::min(below, kMaxCount))
                out.push_back(name + ": level " + std::to_string(level) + " entry in block " +
                              std::to_string(b) + " does not match block " + std::to_string(child));
            sum += below;
        }
        return sum;
    };
    const uint8_t* rootKey = nullptr;
    visit(root, levels, rootKey);
    if (broken) return out;
    checkChain(f, hs, bs, blocks, seen, name, out);
    if (le16(f + 6) + (uint32_t(le16(f + 8)) << 16) != entries)
        out.push_back(name + ": header counts " +
                      std::to_string(le16(f + 6) + (uint32_t(le16(f + 8)) << 16)) +
                      " entries, the tree holds " + std::to_string(entries));
    if (got.size() != expect.size()) {
        out.push_back(name + ": " + std::to_string(got.size()) + " entries for " +
                      std::to_string(expect.size()) + " blocks");
        return out;
    }
    for (size_t i = 0; i < got.size(); ++i)
        if (std::memcmp(got[i].key, expect[i].key, size_t(keyLen)) != 0 ||
            got[i].block != expect[i].block || got[i].count != expect[i].count) {
            out.push_back(name + ": entry " + std::to_string(i) + " does not match block " +
                          std::to_string(expect[i].block));
            break;
        }
    return out;
}

}  // namespace paradox::detail
