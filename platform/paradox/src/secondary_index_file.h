// One secondary index file pair (.Xnn/.XGn + .Ynn/.YGn), read into memory.
// Internal to the paradox library; the tests reach it directly.
#pragma once

#include <paradox/hooks.h>
#include <paradox/sort_order.h>
#include <paradox/table.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace paradox::detail {

struct KeyField {
    FieldType type = FieldType::Alpha;
    int size = 0;         // bytes in the record
    int offset = 0;       // in the X record
    int tableField = -1;  // 0-based field of the table, -1 when not matched
    std::string name;
};

FieldType fieldTypeFromCode(uint8_t code);
uint8_t fieldCodeOf(FieldType t);
bool canBeIndexKey(FieldType t);  // a type the index keys can order
void encodeValue(FieldType t, int size, const Value& v, uint8_t* out);
Value decodeValue(FieldType t, int size, const uint8_t* in);

// What a new index file needs to know about its table.
struct TableShape {
    std::vector<FieldDesc> fields;
    int keyFieldCount = 0;
    int blockSizeBytes = 4096;
    std::string sortOrderName;
    std::vector<uint8_t> dbHeader;  // first 0x78 bytes of the .DB header (template for ours)
};

class IndexFile {
public:
    ~IndexFile();
    IndexFile(const IndexFile&) = delete;
    IndexFile& operator=(const IndexFile&) = delete;

    static std::unique_ptr<IndexFile> open(const std::filesystem::path& x,
                                           const std::filesystem::path& y, bool writable);
    // A new empty pair in memory, nothing written: collect() hands its files whole to the commit
    // that creates them. `keyFields` are the X key fields (index fields, then primary key fields)
    // with their table field numbers.
    static std::unique_ptr<IndexFile> build(const std::filesystem::path& x,
                                            const std::filesystem::path& y, const TableShape& shape,
                                            const std::vector<int>& keyTableFields,
                                            const std::string& indexName, bool composite,
                                            bool caseSensitive, bool maintained);
    // build() written straight to new files, without a journal.
    static void create(const std::filesystem::path& x, const std::filesystem::path& y,
                       const TableShape& shape, const std::vector<int>& keyTableFields,
                       const std::string& indexName, bool composite, bool caseSensitive,
                       bool maintained);

    const std::filesystem::path& xPath() const { return xPath_; }
    // Opens the files writable (once) and reads them again, with the block chain, which
    // another Table object or process may have changed since.
    void refresh();
    const std::vector<KeyField>& fields() const { return fields_; }
    const std::string& sortOrderName() const { return sortOrderName_; }
    const std::string& indexName() const { return indexName_; }
    bool composite() const { return composite_; }
    bool maintained() const { return maintained_; }
    bool caseSensitive() const { return caseSensitive_; }
    bool hasText() const;
    const SortOrder* sortOrder() const { return order_; }
    int recordSize() const { return recSize_; }
    int keySize() const { return recSize_ - 2; }
    uint32_t count() const;
    size_t blockCount() const { return chain_.size(); }
    // X blocks a one-level Y file can point to.
    size_t yCapacity() const;

    // Compares the key parts (index fields, then primary key) of two X records.
    int compareKeys(const uint8_t* a, const uint8_t* b, size_t nFields = SIZE_MAX) const;
    void forEach(const std::function<void(const uint8_t* rec, uint16_t xBlock)>& cb) const;

    // Record = key bytes + 2-byte hint; all throw Error(Corrupt/IndexOutOfDate) on a missing key.
    void insert(const std::string& rec);
    void erase(const std::string& key);
    void setHint(const std::string& key, uint16_t dbBlock);
    // Replaces the whole content (sorted here).
    void rebuild(std::vector<std::string> recs);
    // Changes are made to the files' images in memory. collect() hands the changed ranges to
    // the table's commit, committed() takes them as written, rollback() reads the files again
    // when anything changed; writeThrough() writes them without a journal (tests).
    bool changed() const;
    void collect(std::vector<FileWrite>& out);
    void committed();
    void rollback();
    void writeThrough();
    // Structural problems of the X and Y files (empty: sound).
    std::vector<std::string> check();
    // Records in X order.
    std::vector<std::string> records() const;

private:
    IndexFile() = default;
    struct Map;
    uint8_t* block(uint16_t b) const;
    int blockCount(uint16_t b) const;
    void setBlockCount(uint16_t b, int n);
    int capacity() const { return (blockSize_ - 6) / recSize_; }
    std::pair<size_t, int> locate(const uint8_t* key) const;  // chain index, slot (lower bound)
    // Where the record with exactly these key bytes lies (found by its bytes where the sort
    // order leaves the search open); IndexOutOfDate when it is missing.
    std::pair<size_t, int> find(const uint8_t* key) const;
    bool lastEntryAtMost(const uint8_t* first, size_t size, const uint8_t* key, int& lo,
                         int& hi) const;
    // a before b; where the sort order leaves that open, only that they differ.
    bool inOrder(const uint8_t* a, const uint8_t* b) const;
    uint16_t newBlock();
    void dropBlock(size_t chainIndex);
    void relinkChain();
    void relinkAround(size_t chainIndex);
    void linkAt(size_t chainIndex);
    void touch(uint16_t b);
    // The first key of each chain block, side by side, so that finding a block reads one small
    // array instead of the first record of every block on the way.
    const uint8_t* fence(size_t chainIndex) const {
        return fences_.data() + chainIndex * size_t(keySize());
    }
    void setFence(size_t chainIndex);
    void buildFences();
    void parseHeader();
    void readChain();
    void writeHeader();
    void writeY();
    // The block tree is built again once, when the files' images are next needed, however many
    // block changes came before.
    void yStale() { yStale_ = true; }
    void settleY();
    void patchYCount(size_t chainIndex, int delta);

    std::filesystem::path xPath_, yPath_;
    std::unique_ptr<Map> x_, y_;
    bool writable_ = false;
    bool yStale_ = false;
    int recSize_ = 0, headerSize_ = 0, blockSize_ = 0;
    std::vector<KeyField> fields_;
    std::string sortOrderName_, indexName_;
    bool composite_ = false, maintained_ = true, caseSensitive_ = true;
    bool bytewise_ = false;  // keys compare as their bytes
    bool linked_ = false;    // every block's links were set from chain_
    uint32_t total_ = 0;     // records in the chain's blocks
    const SortOrder* order_ = nullptr;
    std::vector<uint16_t> chain_;
    std::vector<uint8_t> fences_;
};

}  // namespace paradox::detail
