// The .PX across single writes (patched in place or rewritten) and a .PX left behind by a
// writer that died between its header and its index.
#include <paradox/secondary_index.h>
#include <paradox/validate.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "test_support.h"

using namespace paradox;
using paradox::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void put(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}
ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}
std::string problems(const fs::path& db) {
    std::string out;
    for (const auto& s : validateTable(db)) out += s + "\n";
    return out;
}

// Wide Alpha keys in 1 KB blocks: nine keys to a data block and nine entries to an index
// block, so a few hundred records give a three-level index.
fs::path makeTable(const TempDir& dir) {
    fs::path db = dir.path() / "KEYS.DB";
    CreateOptions o;
    o.blockSizeKB = 1;
    Table::create(db, {{"K", FieldType::Alpha, 100}, {"N", FieldType::Long, 0}}, 1, o);
    return db;
}
std::string keyOf(unsigned n) {
    char b[16];
    std::snprintf(b, sizeof b, "k%05u", n);
    return b;
}

}  // namespace

// Random appends, key and non-key updates and deletes through two Table objects in turn (each
// must notice the other's writes), the validator after every step.
TEST(PrimaryIndexWrites, RandomWritesKeepTheIndexEqualToARebuild) {
    TempDir dir;
    fs::path db = makeTable(dir);
    auto a = Table::open(db, OpenMode::ReadWrite), b = Table::open(db, OpenMode::ReadWrite);
    std::mt19937 rng(11);
    for (int step = 0; step < 1500; ++step) {
        Table& t = rng() % 4 == 0 ? *b : *a;
        t.reload();
        const int op = int(rng() % 10);
        try {
            if (op < 6 || t.recordCount() < 20) {
                Record r{Value(keyOf(rng() % 2000)), Value(int64_t(step))};
                t.append(r);
            } else if (op < 8) {
                uint32_t o = uint32_t(rng() % t.recordCount());
                Record r = t.read(o);
                if (rng() % 2) r[0] = Value(keyOf(rng() % 2000));
                r[1] = Value(int64_t(-step));
                t.update(o, r);
            } else {
                t.remove(uint32_t(rng() % t.recordCount()));
            }
        } catch (const Error& e) {
            ASSERT_EQ(e.kind(), ErrorKind::KeyViolation) << e.what();
        }
        ASSERT_EQ(problems(db), "") << "step " << step;
    }
    const auto px = bytesOf(dir.path() / "KEYS.PX");
    ASSERT_GE(px.size(), 0x21u);
    EXPECT_GE(px[0x20], 3) << "the test should reach a three-level index";
}

TEST(PrimaryIndexWrites, AWriteInsideABlockLeavesTheFileInPlace) {
    TempDir dir;
    fs::path db = makeTable(dir), pxPath = dir.path() / "KEYS.PX";
    auto t = Table::open(db, OpenMode::ReadWrite);
    for (unsigned k : {10u, 20u, 30u}) {
        Record r{Value(keyOf(k)), Value(int64_t(k))};
        t->append(r);
    }
    const ino_t before = inodeOf(pxPath);
    for (unsigned k : {5u, 15u, 25u}) {  // new first key, then counts only
        Record r{Value(keyOf(k)), Value(int64_t(k))};
        t->append(r);
    }
    EXPECT_EQ(inodeOf(pxPath), before);
    EXPECT_EQ(problems(db), "");
}

// A crash after the .DB header and before (or while) the .PX is written: the data is whole,
// and the first write puts the index right before anything else happens; an open, read-only
// or writable, leaves the files alone; lock files of the engine's program hold the repair back.
TEST(PrimaryIndexStale, RebuiltByTheFirstWrite) {
    struct Case {
        const char* what;
        void (*damage)(const fs::path& px, const std::vector<uint8_t>& old);
    };
    const std::vector<Case> cases = {
        {"the .PX of before the write",
         [](const fs::path& px, const std::vector<uint8_t>& old) { put(px, old); }},
        {"a leaf count torn",
         [](const fs::path& px, const std::vector<uint8_t>&) {
             auto b = bytesOf(px);
             size_t hs = b[2] | (b[3] << 8);
             b[hs + 6 + 100 + 3] ^= 0x01;  // count word of the first entry of block 1
             put(px, b);
         }},
        {"the .PX cut short",
         [](const fs::path& px, const std::vector<uint8_t>&) {
             auto b = bytesOf(px);
             b.resize(b.size() - 700);
             put(px, b);
         }},
        {"the .PX missing",
         [](const fs::path& px, const std::vector<uint8_t>&) { fs::remove(px); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::path db = makeTable(dir), pxPath = dir.path() / "KEYS.PX";
        auto fill = [&](unsigned from, unsigned to) {
            auto t = Table::open(db, OpenMode::ReadWrite);
            for (unsigned k = from; k < to; ++k) {
                Record r{Value(keyOf(k * 2)), Value(int64_t(k))};
                t->append(r);
            }
        };
        fill(0, 60);
        const auto oldPx = bytesOf(pxPath);
        fill(60, 70);
        c.damage(pxPath, oldPx);
        const bool present = fs::exists(pxPath);
        const auto damaged = present ? bytesOf(pxPath) : std::vector<uint8_t>{};
        ASSERT_NE(problems(db), "");

        EXPECT_EQ(Table::open(db)->recordCount(), 70u);  // reading needs no .PX
        EXPECT_EQ(fs::exists(pxPath), present);
        if (present) {
            EXPECT_EQ(bytesOf(pxPath), damaged);
        }

        put(dir.path() / "PARADOX.LCK", {0});
        {
            auto t = Table::open(db, OpenMode::ReadWrite);
            EXPECT_NE(problems(db), "") << "repaired while the engine's lock file is there";
            Record r{Value(keyOf(1)), Value(int64_t(1))};
            EXPECT_THROW(t->append(r), Error);
        }
        fs::remove(dir.path() / "PARADOX.LCK");

        Table::open(db, OpenMode::ReadWrite);
        EXPECT_EQ(fs::exists(pxPath), present);
        if (present) {
            EXPECT_EQ(bytesOf(pxPath), damaged) << "changed by an open";
        }
        fill(70, 71);
        EXPECT_EQ(problems(db), "");
    }
}

namespace {

// The block chain of an index file read on its own, as an outside checker does.
struct IndexForm {
    size_t inChain = 0, inUse = 0, inFile = 0;
    uint16_t tail = 0, last = 0, root = 0;
    int levels = 0;
    bool rootLinked = false;
};
IndexForm formOf(const fs::path& index) {
    const auto b = bytesOf(index);
    auto w16 = [&](size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); };
    IndexForm f;
    const size_t hs = w16(2), bs = size_t(b.at(5)) * 1024;
    f.inFile = (b.size() - hs) / bs;
    f.inUse = w16(0x0A);
    f.last = w16(0x10);
    f.root = w16(0x1E);
    f.levels = b.at(0x20);
    for (uint16_t n = w16(0x0E), before = 0; n != 0 && f.inChain <= f.inFile;
         before = n, n = w16(hs + size_t(n - 1) * bs)) {
        if (w16(hs + size_t(n - 1) * bs + 2) != before) break;
        ++f.inChain;
        f.tail = n;
        f.rootLinked = f.rootLinked || n == f.root;
    }
    return f;
}

// Unlinks the root from the chain, as our writer used to leave it.
void unlinkRoot(const fs::path& index) {
    auto b = bytesOf(index);
    const size_t hs = b[2] | (b[3] << 8), bs = size_t(b[5]) * 1024;
    const uint16_t root = uint16_t(b[0x1E] | (b[0x1F] << 8));
    const size_t at = hs + size_t(root - 1) * bs;
    const uint16_t before = uint16_t(b[at + 2] | (b[at + 3] << 8));
    b[at + 2] = b[at + 3] = 0;
    b[hs + size_t(before - 1) * bs] = b[hs + size_t(before - 1) * bs + 1] = 0;
    put(index, b);
}

}  // namespace

// Trees of several levels, .PX and .Yn: all blocks, the root included, in one chain whose
// tail the header names; the validators reject a root left out of it.
TEST(IndexTreeForm, MultiLevelTreesAreOneChainAsTheEngineWritesThem) {
    TempDir dir;
    fs::path db = makeTable(dir);
    Table::createIndex(db, {"", {1}, true, true});
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        t->writeBatch([&] {
            for (unsigned k = 0; k < 400; ++k) {
                Record r{Value(keyOf(k * 7 % 400)), Value(int64_t(k))};
                t->append(r);
            }
        });
        for (unsigned k = 0; k < 400; k += 3) t->remove(t->findKey({Value(keyOf(k))}).value());
    }
    for (const char* name : {"KEYS.PX", "KEYS.Y02"}) {
        SCOPED_TRACE(name);
        const IndexForm f = formOf(dir.path() / name);
        EXPECT_GE(f.levels, 2);
        EXPECT_EQ(f.inChain, f.inUse);
        EXPECT_EQ(f.inUse, f.inFile);
        EXPECT_EQ(f.tail, f.last);
        EXPECT_TRUE(f.rootLinked);
    }
    EXPECT_EQ(problems(db), "");
    EXPECT_EQ(paradox::validateSecondaryIndexes(*Table::open(db)), std::vector<std::string>{});

    unlinkRoot(dir.path() / "KEYS.PX");
    EXPECT_NE(problems(db).find("blocks in chain"), std::string::npos) << problems(db);
    unlinkRoot(dir.path() / "KEYS.Y02");
    auto yProblems = paradox::validateSecondaryIndexes(*Table::open(db));
    ASSERT_FALSE(yProblems.empty());
    EXPECT_NE(yProblems[0].find("blocks in chain"), std::string::npos) << yProblems[0];
}

// The engine's empty index: root 1, no levels, no blocks. Validated as sound, left alone by an
// open for writing, and what an emptied table gets again.
TEST(IndexTreeForm, EmptyIndexInTheEngineForm) {
    TempDir dir;
    fs::path db = makeTable(dir);
    Table::createIndex(db, {"", {1}, true, true});
    auto expectEngineEmpty = [&](const char* when) {
        for (const char* name : {"KEYS.PX", "KEYS.Y02"}) {
            SCOPED_TRACE(std::string(when) + " " + name);
            const IndexForm f = formOf(dir.path() / name);
            EXPECT_EQ(f.root, 1);
            EXPECT_EQ(f.levels, 0);
            EXPECT_EQ(f.inFile, 0u);
            EXPECT_EQ(f.inUse, 0u);
        }
        EXPECT_EQ(problems(db), "");
        EXPECT_EQ(paradox::validateSecondaryIndexes(*Table::open(db)), std::vector<std::string>{});
    };
    expectEngineEmpty("created");
    const auto before = paradox::test::folderBytes(dir.path());
    { auto t = Table::open(db, OpenMode::ReadWrite); }
    EXPECT_EQ(paradox::test::folderBytes(dir.path()), before)
        << "an open for writing changed a file";
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record r{Value(keyOf(1)), Value(int64_t(1))};
        t->append(r);
        EXPECT_EQ(problems(db), "");
        t->remove(0);
    }
    expectEngineEmpty("last record removed");
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        for (unsigned k = 0; k < 50; ++k) {
            Record r{Value(keyOf(k)), Value(int64_t(k))};
            t->append(r);
        }
        t->empty();
    }
    expectEngineEmpty("emptied");
}
