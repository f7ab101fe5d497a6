// Secondary indexes past one Y block: the .Ynn/.YGn files grow a tree like the .PX does.
#include <paradox/secondary_index.h>
#include <paradox/validate.h>

#include <algorithm>
#include <fstream>
#include <tuple>

#include "test_support.h"

using namespace paradox;
namespace fs = std::filesystem;

namespace {

// levelsOf reads the first 0x21 bytes of a Y file and returns the byte at 0x20. The test needs
// this to be at least 2 for both indexes.
int levelsOf(const fs::path& y) {
    std::ifstream in(y, std::ios::binary);
    std::vector<char> h(0x21);
    in.read(h.data(), long(h.size()));
    return uint8_t(h[0x20]);
}

}  // namespace

// 60,000 rows in 2 KB blocks: both the composite text index and the integer index need a
// second Y level. Random writes keep every file equal to a rebuild; index order reads back.
TEST(IndexMultiLevel, LargeTableStaysEqualToARebuild) {
    test::TempDir dir;
    fs::path db = dir.path() / "KURSIYER.DB";
    CreateOptions opt;
    opt.blockSizeKB = 2;
    Table::create(db,
                  {{"ULAS", FieldType::AutoInc, 0},
                   {"ULASKURSIYER", FieldType::Long, 0},
                   {"SOY", FieldType::Alpha, 25},
                   {"AD", FieldType::Alpha, 25}},
                  1, opt);
    Table::createIndex(db, {"IULASKURSIYER", {1}, true, true});
    Table::createIndex(db, {"ISOY_AD", {2, 3}, true, true});
    std::mt19937 rng(11);
    const char* names[] = {"YILMAZ",       "KAYA",   "DEMIR",  "\307EL\335K",
                           "\326ZT\334RK", "arslan", "Ko\xe7", "A B"};
    auto randomRecord = [&]() {
        return Record{Value(), Value(int64_t(rng() % 20000)),
                      Value(std::string(names[rng() % 8]) + std::to_string(rng() % 500)),
                      Value(std::string(names[rng() % 8]) + std::to_string(rng() % 50))};
    };
    auto t = Table::open(db, OpenMode::ReadWrite);
    // All 60,000 appends run inside a single writeBatch, and the level counts are checked only
    // after it ends.
    t->writeBatch([&] {
        for (int i = 0; i < 60000; ++i) {
            Record r = randomRecord();
            t->append(r);
        }
    });
    ASSERT_GE(levelsOf(dir.path() / "KURSIYER.YG0"), 2);
    ASSERT_GE(levelsOf(dir.path() / "KURSIYER.YG1"), 2);
    const std::vector<std::string> none;
    ASSERT_EQ(validateSecondaryIndexes(*t), none);
    for (int step = 1; step <= 120; ++step) {
        int op = int(rng() % 3);
        if (op == 0) {
            Record r = randomRecord();
            t->append(r);
        } else if (op == 1) {
            // The updated record takes the key of the record at o, so the update changes only the
            // other fields.
            uint32_t o = uint32_t(rng() % t->recordCount());
            Record n = randomRecord();
            n[0] = t->read(o)[0];
            t->update(o, n);
        } else {
            // recordCount cannot reach 0 here: the table starts with 60,000 rows and at most 120
            // steps remove one each.
            t->remove(uint32_t(rng() % t->recordCount()));
        }
        if (step % 30 == 0) {
            ASSERT_EQ(validateSecondaryIndexes(*t), none) << "step " << step;
            ASSERT_EQ(validateTable(db), none) << "step " << step;
        }
    }
    // Index order: the records sorted by the index fields, then the primary key.
    using Row = std::tuple<std::string, std::string, int64_t>;
    std::vector<Row> want;
    std::vector<std::pair<int64_t, int64_t>> wantLinks;
    // The expected orders come from a plain scan, sorted by tuple. For ISOY_AD that is surname,
    // name, then key; for IULASKURSIYER it is link, then key. The index scans must match these
    // exactly.
    t->scan([&](uint32_t, const Record& r) {
        want.emplace_back(r[2].asString(), r[3].asString(), r[0].asInt());
        wantLinks.emplace_back(r[1].asInt(), r[0].asInt());
    });
    std::sort(want.begin(), want.end());
    std::sort(wantLinks.begin(), wantLinks.end());
    std::vector<Row> got;
    scanByIndex(*t, "ISOY_AD", [&](uint32_t, const Record& r) {
        got.emplace_back(r[2].asString(), r[3].asString(), r[0].asInt());
    });
    EXPECT_EQ(got, want);
    std::vector<std::pair<int64_t, int64_t>> gotLinks;
    scanByIndex(*t, "IULASKURSIYER", [&](uint32_t, const Record& r) {
        gotLinks.emplace_back(r[1].asInt(), r[0].asInt());
    });
    EXPECT_EQ(gotLinks, wantLinks);

    // The validator sees a wrong sum in an upper level.
    t.reset();
    fs::path y = dir.path() / "KURSIYER.YG1";
    std::fstream f(y, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<char> h(0x800);
    f.read(h.data(), long(h.size()));
    // The root block number at 0x1E and the record size at 0 are both little-endian.
    int root = uint8_t(h[0x1E]) | uint8_t(h[0x1F]) << 8, rec = uint8_t(h[0]) | uint8_t(h[1]) << 8;
    // 6 + (rec - 6) is where the last six bytes of the root block's first record begin, and + 3
    // picks the fourth of them. For example, with rec = 20 that is block offset 23. Its lowest bit
    // is then flipped.
    const long at = 0x800 + (root - 1) * 2048 + 6 + (rec - 6) + 3;
    f.seekg(at);
    char c = char(f.get());
    f.seekp(at);
    f.put(char(c ^ 1));
    f.close();
    auto again = Table::open(db);
    EXPECT_NE(validateSecondaryIndexes(*again), none);
}
