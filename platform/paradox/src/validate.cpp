#include <paradox/validate.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "index_tree.h"
#include "pxformat.h"

namespace paradox {

using namespace detail;

std::vector<std::string> validateTable(const std::filesystem::path& dbFile) {
    std::vector<std::string> out;
    std::unique_ptr<Table> t;
    try {
        // Opening walks the chain and free list and checks the counts.
        t = Table::open(dbFile);
        t->scan([](uint32_t, const Record&) {});  // every blob pointer resolves
    } catch (const Error& e) {
        out.push_back(e.what());
        return out;
    }
    // A family readable only as far as it goes (cut short, blob file missing) is damaged.
    out = t->warnings();
    std::ifstream in(dbFile, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    Header h = parseHeader(bytes, dbFile.filename().string(), false);
    // The part of a cut-short last block that open accepted (past its records) reads as zeros.
    bytes.resize(
        std::max(bytes.size(), size_t(h.headerSize) + size_t(h.fileBlocks) * size_t(h.blockSize)),
        0);
    int bs = h.blockSize, rs = h.recordSize;
    auto block = [&](uint16_t n) {
        uint8_t* b = bytes.data() + h.headerSize + size_t(n - 1) * size_t(bs);
        if (h.encryption) {
            std::vector<uint8_t> copy(b, b + bs);
            cryptDbBlock(copy.data(), size_t(bs), h.encryption, n, false);
            return copy;
        }
        return std::vector<uint8_t>(b, b + bs);
    };
    if (h.keyFields == 0) return out;
    int keyLen = 0;
    for (int i = 0; i < h.keyFields; ++i) keyLen += h.widths[size_t(i)];
    struct Entry {
        std::vector<uint8_t> key;
        uint16_t block;
        int count;
    };
    std::vector<Entry> expect;
    std::vector<uint8_t> prevKey;
    for (uint16_t b = h.firstBlock; b != 0;) {
        auto blk = block(b);
        int n = int16_t(le16(blk.data() + 4)) / rs + 1;
        for (int s = 0; s < n; ++s) {
            std::vector<uint8_t> k(blk.data() + 6 + s * rs, blk.data() + 6 + s * rs + keyLen);
            // Byte order is the key order for every type under "ascii".
            if (!prevKey.empty() && !(prevKey < k) &&
                (h.sortOrder.empty() || h.sortOrder == "ascii"))
                out.push_back("records out of key order in block " + std::to_string(b));
            if (s == 0) expect.push_back({k, b, n});
            prevKey = k;
        }
        b = le16(blk.data());
    }
    std::filesystem::path px = familyFile(dbFile, ".PX");
    if (!std::filesystem::exists(px)) {
        out.push_back("keyed table without a primary index file");
        return out;
    }
    std::ifstream pin(px, std::ios::binary);
    std::vector<uint8_t> pb((std::istreambuf_iterator<char>(pin)), {});
    if (pb.size() < 0x58) {
        out.push_back("primary index too short");
        return out;
    }
    // Decrypted copy of the index blocks, then the whole tree against the data blocks.
    size_t phs = le16(pb.data() + kHeaderSize), pbs = size_t(pb[kBlockCode]) * 1024;
    if (uint32_t key = le32(pb.data() + kEncryption1); key && pbs && phs <= pb.size())
        for (size_t at = phs, n = 1; at + pbs <= pb.size(); at += pbs, ++n)
            cryptDbBlock(pb.data() + at, pbs, key, uint32_t(n), false);
    std::vector<IndexLeaf> leaves;
    for (const Entry& e : expect) leaves.push_back({e.key.data(), e.block, uint32_t(e.count)});
    for (auto& p : checkIndexTree(pb.data(), pb.size(), keyLen, leaves,
                                  "primary index " + px.filename().string()))
        out.push_back(p);
    return out;
}

}  // namespace paradox
