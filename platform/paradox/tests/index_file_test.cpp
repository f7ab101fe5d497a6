// Secondary index files read, changed and rebuilt at the file level, against the files the
// original engine wrote.
#include <gtest/gtest.h>
#include <paradox/sort_order.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "secondary_index_file.h"

namespace fs = std::filesystem;
using namespace paradox;
using paradox::detail::IndexFile;

namespace {

// Samples come from the build-configured PARADOX_SAMPLES_DIR. This file uses only its
// paradoxdriver-db folder.
fs::path samples() { return fs::path(PARADOX_SAMPLES_DIR) / "paradoxdriver-db"; }

// The macro skips the test when the samples are absent. The empty do-while lets each use end with
// a semicolon.
#define REQUIRE_SAMPLES()                                                                   \
    if (!fs::exists(samples())) GTEST_SKIP() << "sample tables not found at " << samples(); \
    do {                                                                                    \
    } while (0)

// The directory name combines the process id with a process-wide counter, so several TempDirs in
// one test or in parallel test processes do not collide. The destructor removes the directory with
// everything written into it.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("pxidx-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    static int& counter() {
        static int n = 0;
        return n;
    }
    // The copy is made owner-read-write so it can be opened for writing even if the sample is
    // read-only. copy_file throws if the same name is copied twice into one TempDir.
    fs::path copy(const std::string& name) const {
        fs::copy_file(samples() / name, path / name);
        fs::permissions(path / name, fs::perms::owner_read | fs::perms::owner_write);
        return path / name;
    }
};

// keyPart cuts an index record to its first keySize() bytes, which is the form erase looks records
// up by.
std::string keyPart(const IndexFile& f, const std::string& rec) {
    return rec.substr(0, size_t(f.keySize()));
}

// Expected facts for each sample index: record count, sort order name, index name, composite flag,
// and the leading text of the first record.
struct SampleIndex {
    const char* x;
    const char* y;
    uint32_t records;
    const char* sortOrder;
    const char* indexName;
    bool composite;
    const char* firstKeyText;
};

const SampleIndex kSamples[] = {
    {"CUSTOMER.X06", "CUSTOMER.Y06", 20, "ANSII850", "", false, "Aptos"},
    {"AREACODES.XG0", "AREACODES.YG0", 370, "DBWINUS0", "ste", true, "--"},
};

}  // namespace

TEST(IndexFileSample, ReadsTheEngineFilesAndFindsThemSound) {
    REQUIRE_SAMPLES();
    for (const auto& s : kSamples) {
        SCOPED_TRACE(s.x);
        // The third argument is false wherever a test only reads and true where it changes the
        // files.
        auto f = IndexFile::open(samples() / s.x, samples() / s.y, false);
        EXPECT_EQ(f->count(), s.records);
        EXPECT_EQ(f->sortOrderName(), s.sortOrder);
        EXPECT_EQ(f->indexName(), s.indexName);
        EXPECT_EQ(f->composite(), s.composite);
        EXPECT_TRUE(f->maintained());
        ASSERT_NE(f->sortOrder(), nullptr);
        // check() returns a list of problems, and an empty list means the file was found sound.
        EXPECT_EQ(f->check(), std::vector<std::string>{});
        auto recs = f->records();
        ASSERT_EQ(recs.size(), s.records);
        // c_str() stops at the first zero byte, so only the leading text of the first record is
        // compared.
        EXPECT_EQ(std::string(recs[0].c_str()), s.firstKeyText);
    }
    // CUSTOMER.X06 holds City, CustNo and the .DB block of each customer.
    auto f = IndexFile::open(samples() / "CUSTOMER.X06", samples() / "CUSTOMER.Y06", false);
    ASSERT_EQ(f->fields().size(), 2u);
    EXPECT_EQ(f->fields()[0].name, "City");
    EXPECT_EQ(f->fields()[1].type, FieldType::AutoInc);
    auto first = f->records()[0];
    // The AutoInc value is decoded from the 4 bytes at offset 15 of the first record.
    EXPECT_EQ(detail::decodeValue(FieldType::AutoInc, 4,
                                  reinterpret_cast<const uint8_t*>(first.data()) + 15),
              Value(int64_t(12)));
    // Bytes 19 and 20 form a block hint in the same layout intRecord writes: 0x80 | high byte,
    // then low byte. So 0x80, 0x03 reads as block 3.
    EXPECT_EQ(uint8_t(first[19]), 0x80);
    EXPECT_EQ(uint8_t(first[20]), 0x03);  // customer 12 lies in block 3 of CUSTOMER.DB
}

// Take records out and put them back one by one: the files come back record for record.
TEST(IndexFileSample, EraseAndReinsertGivesTheEngineRecordsBack) {
    REQUIRE_SAMPLES();
    for (const auto& s : kSamples) {
        SCOPED_TRACE(s.x);
        TempDir dir;
        auto x = dir.copy(s.x), y = dir.copy(s.y);
        std::vector<std::string> original;
        {
            auto f = IndexFile::open(x, y, true);
            original = f->records();
            std::mt19937 rng(7);
            std::vector<std::string> taken;
            // The index advances by 1 to 4 at random, so roughly every second or third record is
            // taken. The front and back are then added so both ends of the file are exercised.
            for (size_t i = 0; i < original.size(); i += 1 + rng() % 4)
                taken.push_back(original[i]);
            taken.push_back(original.front());
            taken.push_back(original.back());
            // Sorting and unique drop a second copy of the front or back when the stride already
            // took it. Otherwise erasing the same key twice would throw.
            std::sort(taken.begin(), taken.end());
            taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
            // Erase order and re-insert order are shuffled independently, so the reinsertion
            // cannot simply retrace the erasures.
            std::shuffle(taken.begin(), taken.end(), rng);
            for (const auto& r : taken) f->erase(keyPart(*f, r));
            EXPECT_EQ(f->count(), original.size() - taken.size());
            EXPECT_EQ(f->check(), std::vector<std::string>{});
            std::shuffle(taken.begin(), taken.end(), rng);
            for (const auto& r : taken) f->insert(r);
            // writeThrough runs before the handle leaves scope. The read-only reopen below then
            // checks what actually reached the files.
            f->writeThrough();
        }
        auto f = IndexFile::open(x, y, false);
        // Whole records are compared, hint bytes included, so both order and contents must match
        // the engine's files.
        EXPECT_EQ(f->records(), original);
        EXPECT_EQ(f->check(), std::vector<std::string>{});
    }
}

TEST(IndexFileSample, RebuildFromShuffledRecordsEqualsTheEngineFile) {
    REQUIRE_SAMPLES();
    for (const auto& s : kSamples) {
        SCOPED_TRACE(s.x);
        TempDir dir;
        auto x = dir.copy(s.x), y = dir.copy(s.y);
        auto f = IndexFile::open(x, y, true);
        auto original = f->records();
        auto shuffled = original;
        // The fixed seed 3 makes the shuffled input order repeatable. rebuild must still produce
        // key order from it.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
        f->rebuild(shuffled);
        EXPECT_EQ(f->records(), original);
        EXPECT_EQ(f->check(), std::vector<std::string>{});
    }
}

namespace {

// A fresh two-integer index (index field, primary key) in 1 KB blocks, so splits come early.
std::unique_ptr<IndexFile> makeIntIndex(const fs::path& dir) {
    // The shape is only as much table description as IndexFile::create needs.
    detail::TableShape shape;
    // Field 0 (AutoInc) is the table's key. The {1, 0} passed to create puts the Long field first
    // and the key second, which is the layout intRecord writes.
    shape.fields = {{"ULAS", FieldType::AutoInc, 0}, {"ULASKURSIYER", FieldType::Long, 0}};
    shape.keyFieldCount = 1;
    shape.blockSizeBytes = 1024;
    shape.sortOrderName = "ascii";
    // dbHeader is 0x78 zero bytes with only offset 0x39 set.
    shape.dbHeader.assign(0x78, 0);
    shape.dbHeader[0x39] = 0x0C;
    // The files are created on disk first and then reopened writable for the test to use.
    IndexFile::create(dir / "T.X02", dir / "T.Y02", shape, {1, 0}, "", false, true, true);
    return IndexFile::open(dir / "T.X02", dir / "T.Y02", true);
}

// intRecord builds a 10-byte record: Long link at bytes 0..3, AutoInc key at 4..7, block hint at
// 8..9. For example, block 300 (0x12C) gives the hint bytes 0x81, 0x2C. substr(0, 8) elsewhere
// drops the hint to leave the key.
std::string intRecord(int32_t link, int32_t key, uint16_t block) {
    std::string r(10, '\0');
    detail::encodeValue(FieldType::Long, 0, Value(int64_t(link)),
                        reinterpret_cast<uint8_t*>(r.data()));
    detail::encodeValue(FieldType::AutoInc, 0, Value(int64_t(key)),
                        reinterpret_cast<uint8_t*>(r.data()) + 4);
    r[8] = char(0x80 | (block >> 8));
    r[9] = char(block & 0xff);
    return r;
}

}  // namespace

// Random inserts, erases and hint changes against a model; the validator runs after each step.
TEST(IndexFileRandom, StaysEqualToTheModelThroughSplitsAndEmptiedBlocks) {
    TempDir dir;
    auto f = makeIntIndex(dir.path);
    // The model's pair order, link then key, is the order the index must hold, as the final
    // records() comparison demands.
    std::map<std::pair<int32_t, int32_t>, uint16_t> model;  // (link, key) -> block
    std::mt19937 rng(11);
    int32_t nextKey = 1;
    for (int step = 0; step < 3000; ++step) {
        // Ops 0-5 insert (as does any op while the model is empty), ops 6-8 erase, and op 9 moves
        // a record's hint to another block.
        int op = int(rng() % 10);
        if (op < 6 || model.empty()) {
            // Links run from -5 to 44, so negative links and many equal links occur. nextKey keeps
            // every (link, key) pair unique.
            int32_t link = int32_t(rng() % 50) - 5;
            uint16_t b = uint16_t(1 + rng() % 40);
            model[{link, nextKey}] = b;
            f->insert(intRecord(link, nextKey++, b));
        } else {
            auto it = model.begin();
            std::advance(it, long(rng() % model.size()));
            if (op < 9) {
                // erase and setHint take the 8-byte key without the hint, so the block 0 given to
                // intRecord here is cut off and never used.
                f->erase(intRecord(it->first.first, it->first.second, 0).substr(0, 8));
                model.erase(it);
            } else {
                it->second = uint16_t(1 + rng() % 40);
                f->setHint(intRecord(it->first.first, it->first.second, 0).substr(0, 8),
                           it->second);
            }
        }
        // The validator runs on every 50th step and on each of the last 99 steps (2901 to 2999).
        if (step % 50 == 0 || step > 2900) {
            ASSERT_EQ(f->check(), std::vector<std::string>{}) << "step " << step;
        }
    }
    // Drain to empty, then the file has no blocks left.
    std::vector<std::string> want;
    for (const auto& [k, b] : model) want.push_back(intRecord(k.first, k.second, b));
    EXPECT_EQ(f->records(), want);
    // Erasing every remaining entry must leave no blocks, with the X file down to 0x800 bytes.
    for (const auto& [k, b] : model) f->erase(intRecord(k.first, k.second, b).substr(0, 8));
    EXPECT_EQ(f->count(), 0u);
    EXPECT_EQ(f->blockCount(), 0u);
    EXPECT_EQ(fs::file_size(dir.path / "T.X02"), 0x800u);
    EXPECT_EQ(f->check(), std::vector<std::string>{});
}

namespace {

// The records as another reader finds them: from the header's first block along the forward
// links, each block's back link checked on the way.
std::vector<std::string> chainRecords(const fs::path& x) {
    std::ifstream in(x, std::ios::binary);
    const std::string b{std::istreambuf_iterator<char>(in), {}};
    auto u16 = [&](size_t at) { return size_t(uint8_t(b.at(at)) | uint8_t(b.at(at + 1)) << 8); };
    // Header values are little-endian: record size at 0, header size at 2, block size in KB at
    // byte 5. Block n (counted from 1) starts at head + (n - 1) * blockSize. For example, with a
    // 0x800 header and 1 KB blocks, block 3 starts at 0x800 + 2 * 1024 = 0x1000.
    const size_t rec = u16(0), head = u16(2), blockSize = size_t(uint8_t(b.at(5))) * 1024;
    std::vector<std::string> out;
    size_t blocks = 0;
    // The walk starts at the block number stored at header offset 0x0E and follows each block's
    // forward link at offset 0. A link of 0 ends the chain, and the cap of 10000 stops a chain
    // that loops.
    for (size_t n = u16(0x0E), prev = 0; n != 0 && ++blocks < 10000;
         prev = n, n = u16(head + (n - 1) * blockSize)) {
        const size_t at = head + (n - 1) * blockSize;
        // The back link at offset 2 must name the block visited just before, or 0 for the first
        // block.
        EXPECT_EQ(u16(at + 2), prev) << "block " << n;
        // Offset 4 holds a signed byte count of (records - 1) * rec. With 10-byte records, 30
        // gives 4 records and -10 gives 0. Records follow from offset 6.
        const int count = int16_t(uint16_t(u16(at + 4))) / int(rec) + 1;
        for (int i = 0; i < count; ++i) out.push_back(b.substr(at + 6 + size_t(i) * rec, rec));
    }
    // The header's block count at 0x0A must equal the number of blocks the walk visited.
    EXPECT_EQ(u16(0x0A), blocks);
    return out;
}

}  // namespace

// Thousands of inserts in one write, anywhere and past the end, with a run of blocks emptied on
// the way: the file as written, walked along its links, holds the model.
TEST(IndexFileRandom, ManySplitsInOneWriteLeaveTheChainWhole) {
    TempDir dir;
    auto f = makeIntIndex(dir.path);
    std::map<std::pair<int32_t, int32_t>, uint16_t> model;
    std::mt19937 rng(7);
    auto insert = [&](int32_t link, int32_t key) {
        const uint16_t b = uint16_t(1 + rng() % 40);
        model[{link, key}] = b;
        f->insert(intRecord(link, key, b));
    };
    // Keys divisible by 3 get links 1003 to 7000, above every random link (0 to 899). They
    // therefore always go past the end, while the other keys land anywhere.
    for (int32_t key = 1; key <= 6000; ++key)
        insert(key % 3 == 0 ? 1000 + key : int32_t(rng() % 900), key);
    // Every entry with a link below 300 is erased, emptying a run of low blocks. Assigning the
    // result of model.erase keeps the iterator valid.
    for (auto it = model.begin(); it != model.end() && it->first.first < 300;) {
        f->erase(intRecord(it->first.first, it->first.second, 0).substr(0, 8));
        it = model.erase(it);
    }
    // 2000 more inserts fall among the remaining links and back into the emptied range below 300.
    for (int32_t key = 6001; key <= 8000; ++key) insert(int32_t(rng() % 900), key);
    // A single writeThrough carries every split and emptied block of the inserts and erases above
    // to disk.
    f->writeThrough();
    std::vector<std::string> want;
    for (const auto& [k, b] : model) want.push_back(intRecord(k.first, k.second, b));
    // Walking the raw file along its links, without IndexFile, shows whether the header, the
    // forward and back links and the block contents agree on disk.
    EXPECT_EQ(chainRecords(dir.path / "T.X02"), want);
    auto again = IndexFile::open(dir.path / "T.X02", dir.path / "T.Y02", false);
    EXPECT_EQ(again->records(), want);
    EXPECT_EQ(again->check(), std::vector<std::string>{});
}

// A duplicate (link, key) throws even with a different block hint, and erasing an absent key
// throws too. A count of 1 shows neither call changed the index.
TEST(IndexFileRandom, DuplicateOrMissingKeysAreReportedNotWritten) {
    TempDir dir;
    auto f = makeIntIndex(dir.path);
    f->insert(intRecord(5, 1, 1));
    EXPECT_THROW(f->insert(intRecord(5, 1, 2)), Error);
    EXPECT_THROW(f->erase(intRecord(5, 2, 0).substr(0, 8)), Error);
    EXPECT_EQ(f->count(), 1u);
}
