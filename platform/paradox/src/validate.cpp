#include "pxformat.h"

#include <paradox/validate.h>

#include <fstream>
#include <iterator>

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
    std::ifstream in(dbFile, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    Header h = parseHeader(bytes, dbFile.filename().string(), false);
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
    struct Entry { std::vector<uint8_t> key; uint16_t block; int count; };
    std::vector<Entry> expect;
    std::vector<uint8_t> prevKey;
    for (uint16_t b = h.firstBlock; b != 0;) {
        auto blk = block(b);
        int n = int16_t(le16(blk.data() + 4)) / rs + 1;
        for (int s = 0; s < n; ++s) {
            std::vector<uint8_t> k(blk.data() + 6 + s * rs, blk.data() + 6 + s * rs + keyLen);
            // Byte order is the key order for every type under "ascii".
            if (!prevKey.empty() && !(prevKey < k) && (h.sortOrder.empty() || h.sortOrder == "ascii"))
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
    if (pb.size() < 0x58) { out.push_back("primary index too short"); return out; }
    int phs = le16(pb.data() + kHeaderSize), pbs = pb[kBlockCode] * 1024, prs = le16(pb.data());
    if (prs != keyLen + 6) { out.push_back("primary index record size does not match the key"); return out; }
    int levels = pb[kPxLevels];
    uint16_t root = le16(pb.data() + kPxRoot);
    // Walk the leaf level: descend from the root along first entries, then follow the leaf chain.
    auto pxBlock = [&](uint16_t n) -> const uint8_t* {
        size_t at = size_t(phs) + size_t(n - 1) * size_t(pbs);
        return at + size_t(pbs) <= pb.size() ? pb.data() + at : nullptr;
    };
    auto word = [](const uint8_t* p) { return uint16_t(((p[0] ^ 0x80) << 8) | p[1]); };
    std::vector<Entry> got;
    if (!expect.empty()) {
        uint16_t b = root;
        for (int l = levels; l > 1 && b; --l) {
            const uint8_t* p = pxBlock(b);
            if (!p) { out.push_back("primary index block beyond its file"); return out; }
            b = word(p + 6 + keyLen);
        }
        for (int guard = 0; b && guard < 65536; ++guard) {
            const uint8_t* p = pxBlock(b);
            if (!p) { out.push_back("primary index block beyond its file"); return out; }
            int n = int16_t(le16(p + 4)) / prs + 1;
            for (int s = 0; s < n; ++s) {
                const uint8_t* e = p + 6 + s * prs;
                got.push_back({std::vector<uint8_t>(e, e + keyLen), word(e + keyLen), word(e + keyLen + 2)});
            }
            b = le16(p);
        }
    }
    if (got.size() != expect.size()) {
        out.push_back("primary index has " + std::to_string(got.size()) + " entries for " + std::to_string(expect.size()) + " blocks");
        return out;
    }
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].key != expect[i].key || got[i].block != expect[i].block || got[i].count != expect[i].count)
            out.push_back("primary index entry " + std::to_string(i) + " does not match block " + std::to_string(expect[i].block));
    return out;
}

}  // namespace paradox
