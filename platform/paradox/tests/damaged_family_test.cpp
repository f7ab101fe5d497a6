// Tables found damaged in ways that lose nothing but the ability to write: a file cut short
// after its last record, a missing or damaged blob file; and headers too short for their
// level, refused. Fixtures are copies of the sample tables or our own, cut or thinned out at
// test time.
#include <paradox/validate.h>

#include <filesystem>

#include "test_support.h"

using namespace paradox;
using namespace paradox::test;
namespace fs = std::filesystem;

namespace {

uint16_t w16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b.at(at) | (b.at(at + 1) << 8));
}

// Byte offset in the file where the records of its physically last block end.
size_t endOfLastRecords(const std::vector<uint8_t>& b) {
    const size_t rs = w16(b, 0), hs = w16(b, 2), bs = size_t(b[5]) * 1024, blocks = w16(b, 0x0C);
    const size_t at = hs + (blocks - 1) * bs;
    return at + 6 + size_t(int16_t(w16(b, at + 4)) / int(rs) + 1) * rs;
}

std::vector<Record> allRecords(Table& t) {
    std::vector<Record> out;
    t.scan([&](uint32_t, const Record& r) { out.push_back(r); });
    return out;
}

// Every kind of write is refused as damage, and no file of the family changes.
void expectWritesRefused(const fs::path& db) {
    const auto before = folderBytes(db.parent_path());
    auto t = Table::open(db, OpenMode::ReadWrite);
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"append",
         [&] {
             Record r = t->read(0);
             t->append(r);
         }},
        {"update", [&] { t->update(0, t->read(0)); }},
        {"remove", [&] { t->remove(t->recordCount() - 1); }},
        {"empty", [&] { t->empty(); }},
        {"pack", [&] { t->pack(); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        try {
            write();
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
        }
    }
    EXPECT_EQ(folderBytes(db.parent_path()), before);
}

}  // namespace

TEST(DamagedFamily, FileCutShortAfterItsLastRecordIsReadOnly) {
    PARADOX_NEED_SAMPLES();
    struct Case {
        const char* sample;
        long cutFromRecordsEnd;  // bytes kept past (or, negative, before) the end of the last
                                 // records
        bool readable;
    };
    const std::vector<Case> cases = {
        {"paradoxdriver-db/AREACODES.DB", 0, true},  // 16 KB blocks, .PX and a secondary index
        {"paradoxdriver-db/AREACODES.DB", 100, true},
        {"rparadox/biolife.db", 0, true},  // the last block is a free one: 6 bytes of it kept
        {"paradoxdriver-db/AREACODES.DB", -1, false},         // the last record torn
        {"paradoxdriver-db/ORDERS.DB", -71 * 28 - 3, false},  // the block's own link and count torn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " " + std::to_string(c.cutFromRecordsEnd));
        TempDir tmp;
        const fs::path db = tmp.copySample(c.sample);
        const auto whole = fileBytes(db);
        const auto want = allRecords(*Table::open(db));
        auto cut = whole;
        cut.resize(size_t(long(endOfLastRecords(whole)) + c.cutFromRecordsEnd));
        ASSERT_LT(cut.size(), whole.size());
        writeBytes(db, cut);
        if (!c.readable) {
            try {
                Table::open(db);
                ADD_FAILURE() << "opened";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
            }
            continue;
        }
        auto t = Table::open(db);
        EXPECT_EQ(allRecords(*t), want);
        ASSERT_EQ(t->warnings().size(), 1u);
        EXPECT_NE(t->warnings()[0].find("cut short"), std::string::npos) << t->warnings()[0];
        EXPECT_NE(validateTable(db), std::vector<std::string>{});
        expectWritesRefused(db);
        EXPECT_EQ(fileBytes(db), cut);
        // Repaired (the whole file back): writable again.
        writeBytes(db, whole);
        auto again = Table::open(db, OpenMode::ReadWrite);
        EXPECT_TRUE(again->warnings().empty());
        again->update(0, again->read(0));
    }
}

TEST(DamagedFamily, MissingBlobFileLeavesTheOtherFieldsReadable) {
    PARADOX_NEED_SAMPLES();
    TempDir tmp;
    const fs::path db = tmp.copySample("paradoxdriver-db/HERCULES.DB");
    const auto want = allRecords(*Table::open(db));
    fs::remove(tmp.path() / "HERCULES.MB");
    auto t = Table::open(db);
    ASSERT_EQ(t->warnings().size(), 1u);
    EXPECT_NE(t->warnings()[0].find("HERCULES.MB"), std::string::npos) << t->warnings()[0];
    const auto got = allRecords(*t);
    ASSERT_EQ(got.size(), want.size());
    int inMb = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i][0], want[i][0]);
        EXPECT_EQ(t->readField(uint32_t(i), 0), want[i][0]);
        if (!got[i][1].isNull()) {
            EXPECT_EQ(got[i][1], want[i][1]);  // short enough to live in the record
            continue;
        }
        ++inMb;
        try {
            t->readField(uint32_t(i), 1);
            ADD_FAILURE() << "read a blob from a missing file";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::NotFound);
            EXPECT_NE(std::string(e.what()).find("HERCULES.MB"), std::string::npos) << e.what();
        }
    }
    EXPECT_GT(inMb, 0);
    EXPECT_NE(validateTable(db), std::vector<std::string>{});
    expectWritesRefused(db);
}

namespace {

// Our own family with memos: small ones share a block, the last record's 10,000-byte memo is a
// run of three blocks at the end of the .MB.
fs::path memoFamily(const fs::path& dir) {
    const fs::path db = dir / "T.DB";
    Table::create(db, {{"ID", FieldType::Long, 0}, {"NOTE", FieldType::Memo, 10}}, 1);
    auto t = Table::open(db, OpenMode::ReadWrite);
    for (int i = 0; i < 5; ++i) {
        Record r{Value(i), Value(std::string(size_t(200 + i), char('a' + i)))};
        t->append(r);
    }
    Record big{Value(10), Value(std::string(10000, 'z'))};
    t->append(big);
    return db;
}

}  // namespace

// A .MB that is not whole blocks or whose runs (free or not) pass its end: read as far as it
// goes, every write refused with a warning naming it, nothing written.
TEST(DamagedFamily, DamagedBlobFileIsReadOnly) {
    struct Case {
        const char* what;
        bool freeLast;   // delete the 10,000-byte memo first: its run is free
        long sizeDelta;  // bytes added to (or cut from) the .MB
        bool lastReadable;
    };
    const std::vector<Case> cases = {
        {"cut inside the last block", false, -100, false},
        {"grown by a part block", false, 100, true},
        {"cut inside a free run at its end", true, -8192, true},
        {"cut inside a blob's run", false, -8192, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const fs::path db = memoFamily(tmp.path());
        if (c.freeLast) Table::open(db, OpenMode::ReadWrite)->remove(5);
        const auto want = allRecords(*Table::open(db));
        const fs::path mbPath = tmp.path() / "T.MB";
        auto mb = fileBytes(mbPath);
        mb.resize(size_t(long(mb.size()) + c.sizeDelta), 'x');
        writeBytes(mbPath, mb);

        auto t = Table::open(db);
        EXPECT_EQ(t->warnings().size(), 1u);
        for (const auto& w : t->warnings()) EXPECT_NE(w.find("T.MB"), std::string::npos) << w;
        ASSERT_EQ(t->recordCount(), want.size());
        for (uint32_t i = 0; i < t->recordCount(); ++i) {
            SCOPED_TRACE(i);
            if (i + 1 < t->recordCount() || c.lastReadable) {
                EXPECT_EQ(t->read(i), want[i]);
                continue;
            }
            EXPECT_EQ(t->readField(i, 0), want[i][0]);
            try {
                t->readField(i, 1);
                ADD_FAILURE() << "read a blob past the end of its file";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
            }
        }
        EXPECT_NE(validateTable(db), std::vector<std::string>{});

        const auto before = folderBytes(tmp.path());
        auto w = Table::open(db, OpenMode::ReadWrite);
        const std::vector<std::pair<const char*, std::function<void()>>> writes = {
            {"append",
             [&] {
                 Record r{Value(20), Value(std::string(3000, 'n'))};
                 w->append(r);
             }},
            {"append small",
             [&] {
                 Record r{Value(21), Value(std::string(150, 's'))};
                 w->append(r);
             }},
            {"update",
             [&] {
                 w->update(0, {Value(0), Value(std::string(5000, 'u'))});
             }},
            {"remove", [&] { w->remove(1); }},
            {"empty", [&] { w->empty(); }},
            {"pack", [&] { w->pack(); }},
        };
        for (const auto& [what, write] : writes) {
            SCOPED_TRACE(what);
            try {
                write();
                ADD_FAILURE() << "written";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
                EXPECT_NE(std::string(e.what()).find("T.MB"), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(folderBytes(tmp.path()), before);
    }
}

// A level 4.0+ header whose stored size leaves no room for the fields of its level is refused,
// never read past.
TEST(DamagedFamily, HeaderTooShortForItsLevelIsRefused) {
    TempDir tmp;
    const fs::path db = tmp.path() / "H.DB";
    Table::create(db, {{"ID", FieldType::Long, 0}, {"NAME", FieldType::Alpha, 20}}, 1);
    auto b = fileBytes(db);
    ASSERT_GE(int(b.at(0x39)), 5);
    for (size_t size : {size_t(98), b.size()}) {
        SCOPED_TRACE(size);
        auto cut = b;
        cut[2] = 98;
        cut[3] = 0;
        cut.resize(size);
        writeBytes(db, cut);
        try {
            Table::open(db);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("H.DB"), std::string::npos) << e.what();
        }
    }
}
