// What our writer leaves on disk, byte for byte, against the conventions of the engine's own
// files in the sample folder: headers of tables we create, the .PX and .MB after our writes.
#include <paradox/validate.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "test_support.h"

using namespace paradox;
using paradox::test::samples;
using paradox::test::TempDir;

namespace {

std::vector<uint8_t> bytesOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
unsigned w16(const std::vector<uint8_t>& b, size_t at) {
    return unsigned(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t w32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(w16(b, at) | (w16(b, at + 2) << 16));
}

// Where a level 4-7 header keeps its field numbers, its sort order name and where that name
// ends, found by walking the field list.
struct Places {
    size_t fieldNumbers, sortName, end;
};
Places placesOf(const std::vector<uint8_t>& h) {
    const size_t nf = w16(h, 0x21);
    size_t pos = 0x78 + nf * 2 + 4 + nf * 4 + 261;
    for (size_t i = 0; i < nf; ++i)
        pos += std::strlen(reinterpret_cast<const char*>(h.data() + pos)) + 1;
    Places p{pos, pos + nf * 2, 0};
    p.end = p.sortName + std::strlen(reinterpret_cast<const char*>(h.data() + p.sortName)) + 1;
    return p;
}

const char* const kLevel7[] = {"paradoxdriver-db/CUSTOMER.DB", "paradoxdriver-db/AREACODES.DB",
                               "rparadox/TypSammlung.DB", "rparadox/empty.db"};

std::filesystem::path createCourseTable(const TempDir& tmp, CreateOptions o = {}) {
    auto db = tmp.path() / "KURS.DB";
    Table::create(db,
                  {{"ID", FieldType::AutoInc, 0},
                   {"Adi", FieldType::Alpha, 30},
                   {"Notlar", FieldType::Memo, 20},
                   {"Tarih", FieldType::Date, 0}},
                  1, o);
    return db;
}

}  // namespace

TEST(ParadoxEngineLayout, CreatedHeaderHasTheEngineFixedValuesAndPlaces) {
    PARADOX_NEED_SAMPLES();
    TempDir tmp;
    const uint32_t before = uint32_t(std::time(nullptr));
    auto ours = bytesOf(createCourseTable(tmp));
    const uint32_t after = uint32_t(std::time(nullptr));
    std::vector<std::vector<uint8_t>> engine;
    for (const char* rel : kLevel7) engine.push_back(bytesOf(samples() / rel));

    // Bytes of the fixed part that every level-7 sample agrees on (whatever its fields, keys,
    // counts or sort order) are the engine's fixed values; only the code page may differ.
    for (size_t i = 0; i < 0x78; ++i) {
        if (i == 0x6A || i == 0x6B) continue;
        bool agree = true;
        for (auto& e : engine) agree = agree && e[i] == engine[0][i];
        if (agree) {
            EXPECT_EQ(int(ours[i]), int(engine[0][i])) << "header byte 0x" << std::hex << i;
        }
    }
    // Places kept relative to 0x58, and the used header size: the rule holds for the samples
    // and for ours.
    engine.push_back(ours);
    for (size_t k = 0; k < engine.size(); ++k) {
        SCOPED_TRACE(k < std::size(kLevel7) ? kLevel7[k] : "created");
        const auto& h = engine[k];
        Places p = placesOf(h);
        EXPECT_EQ(w16(h, 0x66), p.fieldNumbers - 0x58);
        EXPECT_EQ(w16(h, 0x6E), p.sortName - 0x58);
        EXPECT_EQ(w16(h, 0x51), p.end);
        EXPECT_EQ(w16(h, 0x64), w16(h, 0x21) + 1u);
    }
    // The update time is the engine's Unix seconds (every sample's lies in its own past).
    EXPECT_GE(w32(ours, 0x60), before);
    EXPECT_LE(w32(ours, 0x60), after);
}

TEST(ParadoxEngineLayout, CreatedSortOrderIdMatchesTheSamplesThatCarryTheName) {
    PARADOX_NEED_SAMPLES();
    const struct {
        const char* sortOrder;
        const char* sample;
    } cases[] = {{"ascii", "paradoxdriver-db/ORDERS.DB"},
                 {"ANSII850", "paradoxdriver-db/CUSTOMER.DB"},
                 {"ANSIINTL", "rparadox/empty.db"},
                 {"DBWINUS0", "paradoxdriver-db/AREACODES.DB"},
                 {"DBWINWE0", "paradoxdriver-fields/time.db"},
                 {"intl850", "rparadox/country.db"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.sortOrder);
        TempDir tmp;
        CreateOptions o;
        o.sortOrder = c.sortOrder;
        auto db = createCourseTable(tmp, o);
        const int want = bytesOf(samples() / c.sample).at(0x29);
        EXPECT_EQ(int(bytesOf(db).at(0x29)), want);
        EXPECT_EQ(int(bytesOf(db.parent_path() / "KURS.PX").at(0x29)), want);
    }
    // A name no engine file shows has no id we could write.
    TempDir tmp;
    CreateOptions o;
    o.sortOrder = "nosuch00";
    try {
        createCourseTable(tmp, o);
        ADD_FAILURE() << "created with an unknown sort order";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::UnsupportedSortOrder);
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "KURS.DB"));
}

TEST(ParadoxEngineLayout, CreatedFamilyFilesHaveTheEngineHeaders) {
    PARADOX_NEED_SAMPLES();
    TempDir tmp;
    auto db = createCourseTable(tmp);
    // A fresh blob file: the engine's empty one, byte for byte.
    auto mb = bytesOf(tmp.path() / "KURS.MB");
    auto engineMb = bytesOf(samples() / "rparadox/empty.mb");
    ASSERT_EQ(mb.size(), engineMb.size());
    EXPECT_TRUE(mb == engineMb);
    // .PX: used header size as in the engine's level-7 indexes of one and two key fields.
    EXPECT_EQ(w16(bytesOf(samples() / "paradoxdriver-db/CUSTOMER.PX"), 0x51), 0x163u);
    EXPECT_EQ(w16(bytesOf(samples() / "paradoxdriver-db/SERVER.PX"), 0x51), 0x165u);
    EXPECT_EQ(w16(bytesOf(tmp.path() / "KURS.PX"), 0x51), 0x163u);
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record r{Value(), Value(std::string("Ayse")), Value(), Value(Date{738000})};
        t->append(r);
    }
    // Every engine .PX keeps its block count at 0x3A too.
    auto px = bytesOf(tmp.path() / "KURS.PX");
    EXPECT_EQ(w16(px, 0x0C), 1u);
    EXPECT_EQ(w16(px, 0x3A), w16(px, 0x0C));
    EXPECT_TRUE(validateTable(db).empty());
}

// The engine's .PX carries the table's change count at 0x2C (equal in every sample whose
// index the engine wrote last) and keeps 0x2D at zero from level 4 on.
TEST(ParadoxEngineLayout, IndexChangeCountFollowsTheTable) {
    PARADOX_NEED_SAMPLES();
    for (const char* rel : {"paradoxdriver-db/ORDERS.DB", "paradoxdriver-fields/long.db",
                            "paradoxdriver-fields/memo.db"}) {
        SCOPED_TRACE(rel);
        TempDir tmp;
        auto db = tmp.copySample(rel);
        auto px = paradox::test::samples() / rel;
        px.replace_extension(std::string(rel).back() == 'B' ? ".PX" : ".px");
        auto pxCopy = tmp.path() / px.filename();
        ASSERT_EQ(bytesOf(px).at(0x2C), bytesOf(db).at(0x2D));
        {
            auto t = Table::open(db, OpenMode::ReadWrite);
            for (int i = 0; i < 5; ++i) {
                Record r = t->read(t->recordCount() - 1);
                if (t->fields()[0].type == FieldType::Number) r[0] = Value(90000.0 + i);
                t->append(r);
            }
            // A change that leaves the index blocks as they are still moves the count.
            Record r = t->read(1);
            t->update(1, r);
        }
        auto d = bytesOf(db), x = bytesOf(pxCopy);
        EXPECT_NE(d.at(0x2D), bytesOf(samples() / rel).at(0x2D));
        EXPECT_EQ(int(x.at(0x2C)), int(d.at(0x2D)));
        EXPECT_EQ(int(x.at(0x2D)), 0);
        EXPECT_TRUE(validateTable(db).empty());
    }
}

// Every blob the engine wrote carries modification number 1 (record, block and entry), and its
// blob file header keeps its count at 1 or 2 however many blobs it holds.
TEST(ParadoxEngineLayout, NewBlobsAreFirstVersions) {
    PARADOX_NEED_SAMPLES();
    TempDir tmp;
    auto db = tmp.copySample("paradoxdriver-fields/memo.db");
    auto mbPath = tmp.path() / "memo.mb";
    auto mbBefore = bytesOf(mbPath);
    uint32_t small = 0, large = 0;
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record a{Value(), Value(std::string(700, 's'))};
        small = t->append(a);
        Record b{Value(), Value(std::string(9000, 'L'))};
        large = t->append(b);
        EXPECT_EQ(t->read(small)[1].asString(), std::string(700, 's'));
        EXPECT_EQ(t->read(large)[1].asString(), std::string(9000, 'L'));
    }
    auto d = bytesOf(db), mb = bytesOf(mbPath);
    EXPECT_TRUE(std::equal(mbBefore.begin(), mbBefore.begin() + 0x20, mb.begin()))
        << "blob file header changed";
    const size_t rs = w16(d, 0), hs = w16(d, 2);
    // memo.db: Id (4 bytes) then MEMO M250; the pointer is the last 10 bytes of the field.
    for (uint32_t ord : {small, large}) {
        SCOPED_TRACE(ord);
        const size_t ptr = hs + 6 + ord * rs + 4 + 240;
        const uint32_t off = w32(d, ptr);
        EXPECT_EQ(w16(d, ptr + 8), 1u);
        const size_t blk = off & ~0xFFu;
        if ((off & 0xFF) == 0xFF) {
            EXPECT_EQ(int(mb.at(blk)), 2);
            EXPECT_EQ(w16(mb, blk + 7), 1u);
        } else {
            EXPECT_EQ(int(mb.at(blk)), 3);
            EXPECT_EQ(w16(mb, blk + 12 + 5 * (off & 0xFF) + 2), 1u);
        }
    }
    EXPECT_TRUE(validateTable(db).empty());
}
