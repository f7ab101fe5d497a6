// Internal: the block tree of a primary index (.PX) and of a secondary index's .Ynn/.YGn file.
// Both files index the blocks of a keyed block file (.DB, or .Xnn/.XGn) the same way.
//
// What public format notes establish: the lowest level holds one entry per data block (the
// block's first key, the block number, its record count); each higher level holds one entry
// per block of the level below (that block's first key, its number, and the sum of its
// entries' counts); the header names the root block (0x1E) and the number of levels (0x20).
// Engine-written multi-level files show every block, the root included, in one next/prev
// chain whose tail the header names as its last block (0x10); an empty index has no blocks,
// no levels and block 1 as its root. What they leave open, so we chose: the header record
// count (0x06) counts the entries of all levels (one reading of "records in the file", as for
// a data file; for one level it is the entry count, as in every engine-written file we have);
// the chain runs level by level, lowest level first in the file, the root last; a sum above
// 32767 is stored as 32767 (the count word is a signed short in its key encoding).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace paradox::detail {

struct IndexLeaf {
    const uint8_t* key;  // keyLen bytes
    uint16_t block;
    uint32_t count;
};

struct IndexTree {
    std::vector<uint8_t> blocks;  // blockCount blocks of blockSize bytes, not encrypted
    uint16_t blockCount = 0;
    uint32_t entryCount = 0;  // entries in all levels
    uint8_t levels = 0;
    uint16_t root = 0;
};

// Densest tree over `leaves` (in key order); no leaves give the engine's empty form.
IndexTree buildIndexTree(const std::vector<IndexLeaf>& leaves, int keyLen, int blockSize);

// Stores the tree's figures in an index header: record count, block counts, first and last
// block, root and levels.
void putIndexTreeHeader(uint8_t* header, const IndexTree& tree);

// Checks an index file (header and blocks, decrypted) against the leaves a rebuild would give:
// the tree from the root down, each upper entry against the block it names, the lowest level
// in order, and the one chain through all blocks that the header's block counts and first and
// last block describe. Bounded by the file size: damaged input gives problems, never a crash.
std::vector<std::string> checkIndexTree(const uint8_t* file, size_t size, int keyLen,
                                        const std::vector<IndexLeaf>& expect,
                                        const std::string& name);

// Count words in index entries: big-endian with the top bit flipped.
inline uint16_t indexWord(const uint8_t* p) { return uint16_t(((p[0] << 8) | p[1]) ^ 0x8000); }
inline void putIndexWord(uint8_t* p, uint32_t v) {
    uint16_t s = uint16_t(v) ^ 0x8000;
    p[0] = uint8_t(s >> 8);
    p[1] = uint8_t(s);
}

}  // namespace paradox::detail
