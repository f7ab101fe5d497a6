// Writes on copies of engine-written tables and on our own: values, counts, key order,
// header bytes we do not own, and the structural validator after every change.
#include <os/fileio.h>
#include <paradox/hooks.h>
#include <paradox/validate.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <thread>

#include "test_support.h"

using namespace paradox;
using paradox::test::TempDir;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> bytesOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each problem the validator lists becomes its own non-fatal failure, so one bad table reports
// every fault and the test goes on.
void expectValid(const std::filesystem::path& p) {
    auto problems = validateTable(p);
    for (auto& s : problems) ADD_FAILURE() << p.filename() << ": " << s;
}

// Header bytes that only the writer may change: counts, block links, free list, change count.
void expectForeignHeaderKept(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // A fatal assertion in a void helper returns from this helper only; the calling test keeps
    // running.
    ASSERT_GE(b.size(), 0x78u);
    for (size_t i = 0; i < 0x78; ++i) {
        // The bytes inside the first 0x78 that the writer may change: 0x06 to 0x11, 0x2D, 0x3A,
        // 0x3B and 0x49 to 0x4E. Every other byte there must match the original.
        bool ours = (i >= 0x06 && i < 0x12) || i == 0x2D || i == 0x3A || i == 0x3B ||
                    (i >= 0x49 && i < 0x4F);
        if (!ours) {
            EXPECT_EQ(a[i], b[i]) << "header byte " << i;
        }
    }
    // Header size, little-endian from bytes 2 and 3: bytes 0x00 0x08 give 0x0800, 2048. It is read
    // from the original file.
    size_t hs = a[2] | (a[3] << 8);
    // From 0x78 up to that size, the header must be unchanged byte for byte.
    EXPECT_TRUE(std::equal(a.begin() + 0x78, a.begin() + long(hs), b.begin() + 0x78))
        << "field area changed";
}

}  // namespace

TEST(ParadoxWrite, KeyedSampleRoundTripKeepsOrderIndexAndHeader) {
    PARADOX_NEED_SAMPLES();
    for (const char* rel : {"paradoxdriver-db/ORDERS.DB", "paradoxdriver-fields/memo.db",
                            "paradoxdriver-fields/long.db", "paradoxdriver-fields/fmemo.db"}) {
        SCOPED_TRACE(rel);
        TempDir tmp;
        auto db = tmp.copySample(rel);
        // Snapshot taken before any write, for the header comparison after the writer is gone.
        auto before = bytesOf(db);
        uint32_t n0;
        std::vector<Record> orig;
        {
            // The writer lives only in this block, so it is destroyed before the file is validated
            // and its bytes compared.
            auto t = Table::open(db, OpenMode::ReadWrite);
            n0 = t->recordCount();
            t->scan([&](uint32_t, const Record& r) { orig.push_back(r); });
            // Append many records with new keys to force block splits.
            Record proto = orig.front();
            // The counter before the appends. For AutoInc tables, each append must hand out the
            // next value in turn.
            int64_t auto0 = t->nextAutoInc();
            for (int i = 0; i < 300; ++i) {
                Record r = proto;
                if (t->fields()[0].type == FieldType::Number)
                    r[0] = Value(double(5000 + (i * 37) % 300) + 0.5);
                if (t->fields()[1].type == FieldType::Memo)
                    r[1] = Value(std::string(size_t(300 + i), char('a' + i % 26)));
                t->append(r);
                if (t->fields()[0].type == FieldType::AutoInc) {
                    // Append writes the assigned AutoInc value back into the caller's record,
                    // which is why `r` is checked after the call.
                    EXPECT_EQ(r[0].asInt(), auto0 + i);
                }
            }
            EXPECT_EQ(t->recordCount(), n0 + 300);
            // Duplicate key is refused and nothing changes.
            Record dup = t->read(0);
            // An AutoInc table would give the copy a fresh key, so the duplicate case only applies
            // to other key types.
            if (t->fields()[0].type != FieldType::AutoInc) {
                try {
                    t->append(dup);
                    ADD_FAILURE() << "duplicate key accepted";
                } catch (const Error& e) {
                    EXPECT_EQ(e.kind(), ErrorKind::KeyViolation);
                }
            }
            // The refused append must leave the count where it was.
            EXPECT_EQ(t->recordCount(), n0 + 300);
            // Update a non-key field, delete a few.
            Record r = t->read(5);
            // Only memo tables get a new value. Other tables rewrite the same value, which still
            // runs the update path.
            r[1] = t->fields()[1].type == FieldType::Memo ? Value(std::string("short")) : r[1];
            t->update(5, r);
            EXPECT_EQ(t->read(5)[1], r[1]);
            // The middle position is recomputed after each removal because the count shrinks by
            // one each time.
            for (int i = 0; i < 50; ++i) t->remove(t->recordCount() / 2);
            EXPECT_EQ(t->recordCount(), n0 + 250);
        }
        expectValid(db);
        expectForeignHeaderKept(before, bytesOf(db));
        auto t = Table::open(db);
        EXPECT_EQ(t->recordCount(), n0 + 250);
        // For memo tables, record 5 read after reopening must hold the 5-character value written
        // by the update.
        EXPECT_EQ(t->read(5)[1].isString() ? t->read(5)[1].asString().size() : 0u,
                  t->fields()[1].type == FieldType::Memo
                      ? 5u
                      : (t->read(5)[1].isString() ? t->read(5)[1].asString().size() : 0u));
        // Pack keeps order and values.
        std::vector<Record> all;
        // Records captured in key order before packing, to compare with the packed file.
        t->scan([&](uint32_t, const Record& rec) { all.push_back(rec); });
        // A second, writing handle is opened while the reader `t` is still open.
        auto w = Table::open(db, OpenMode::ReadWrite);
        w->pack();
        expectValid(db);
        std::vector<Record> after;
        // A fresh open, so the comparison reads what pack left on disk.
        Table::open(db)->scan([&](uint32_t, const Record& rec) { after.push_back(rec); });
        EXPECT_EQ(all, after);
    }
}

TEST(ParadoxWrite, EncryptedTableStaysEncrypted) {
    PARADOX_NEED_SAMPLES();
    TempDir tmp;
    auto db = tmp.copySample("paradoxdriver-encrypt/encrypted.db");
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record r{Value(), Value("neu")};
        t->append(r);
        EXPECT_EQ(r[0].asInt(), 5);
    }
    auto raw = bytesOf(db);
    // The plain text of the new value must not appear anywhere in the raw file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data()), raw.size()).find("neu"),
              std::string::npos);
    auto t = Table::open(db);
    EXPECT_TRUE(t->isEncrypted());
    // Position 4 is where the appended record is expected; after reopening it must read back
    // decrypted.
    EXPECT_EQ(t->read(4)[1].asString(), "neu");
    // The counter moved past the value just used.
    EXPECT_EQ(t->nextAutoInc(), 6);
    expectValid(db);
}

TEST(ParadoxWrite, CreatedEncryptedTableScramblesItsBlocksAndNeedsAPassword) {
    TempDir tmp;
    auto db = tmp.path() / "GIZLI.DB";
    CreateOptions options;
    options.encryption = 0x0A25E09Au;
    Table::create(db, {{"ULAS", FieldType::AutoInc, 0}, {"AD", FieldType::Alpha, 25}}, 1, options);
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record r{Value(), Value("gizli ad")};
        t->append(r);
    }
    auto raw = bytesOf(db);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data()), raw.size()).find("gizli ad"),
              std::string::npos);
    // A provider whose list starts empty. Opening with no candidate passwords must fail with
    // PasswordRequired rather than return scrambled data.
    struct Passwords : PasswordProvider {
        std::vector<std::string> list;
        std::vector<std::string> passwords() const override { return list; }
    } none;
    try {
        Table::open(db, OpenMode::ReadOnly, &none);
        FAIL() << "opened without a password";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::PasswordRequired);
    }
    Passwords one;
    // With this password offered, the open succeeds and the record reads back in clear.
    one.list = {"parola"};
    auto t = Table::open(db, OpenMode::ReadOnly, &one);
    EXPECT_EQ(t->passwordChecksum(), 0x0A25E09Au);
    EXPECT_EQ(t->read(0)[1].asString(), "gizli ad");
    expectValid(db);
}

TEST(ParadoxWrite, CreateAppendEmptyKeepsCounter) {
    TempDir tmp;
    auto db = tmp.path() / "KURS.DB";
    Table::create(db,
                  {{"ULAS", FieldType::AutoInc, 0},
                   {"AD", FieldType::Alpha, 25},
                   {"NOT", FieldType::Memo, 20},
                   {"T", FieldType::Date, 0},
                   {"OK", FieldType::Logical, 0},
                   {"PUAN", FieldType::Short, 0}},
                  1);
    // Creating a table where one already exists throws; the file created just above stays in use.
    EXPECT_THROW(Table::create(db, {{"X", FieldType::Long, 0}}, 0), Error);
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        // With no options, create makes level 7 tables with code page 1254.
        EXPECT_EQ(t->level(), 7);
        EXPECT_EQ(t->codePage(), 1254);
        for (int i = 0; i < 500; ++i) {
            // Record i has a null memo when i%3==0 and a null Short when i%5==0. Its date is 1 Jan
            // 2005 plus i days, and its logical is true for even i.
            Record r{Value(),
                     Value("Ad\xdd" + std::to_string(i)),
                     i % 3 ? Value(std::string(size_t(i), 'x')) : Value(),
                     Value(Date{dateFromYmd(2005, 1, 1) + i}),
                     Value(i % 2 == 0),
                     i % 5 ? Value(0) : Value()};
            // Keys rise with each append, so record i lands at position i and its AutoInc is i+1.
            EXPECT_EQ(t->append(r), uint32_t(i));
            EXPECT_EQ(r[0].asInt(), i + 1);
        }
        // Key 250 is the 250th record, at position 249.
        EXPECT_EQ(t->findKey({Value(int64_t(250))}), std::optional<uint32_t>(249));
        // Removes the last record, key 500.
        t->remove(499);
    }
    expectValid(db);
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record r = t->read(10);
        // 10%3 is not 0, so record 10 has a memo of ten 'x'.
        EXPECT_EQ(r[2].asString(), std::string(10, 'x'));
        // 11%5 is not 0, so a stored 0 must come back as 0, distinct from null.
        EXPECT_EQ(t->read(11)[5], Value(0));  // zero, not null
        // 9%3==0, so the memo was written null.
        EXPECT_TRUE(t->read(9)[2].isNull());  // null memo
        // 5%5==0, so the Short was written null.
        EXPECT_TRUE(t->read(5)[5].isNull());
        t->empty();
        EXPECT_EQ(t->recordCount(), 0u);
        Record again{Value(), Value("x"), Value(), Value(), Value(), Value()};
        t->append(again);
        // Keys 1 to 500 were handed out. Neither removing key 500 nor emptying the table resets
        // the counter, so the next key is 501.
        EXPECT_EQ(again[0].asInt(), 501);  // never reused
    }
    expectValid(db);
}

TEST(ParadoxWrite, UnkeyedDeleteFreesBlocksAndReusesThem) {
    TempDir tmp;
    auto db = tmp.path() / "u.db";
    Table::create(db, {{"N", FieldType::Long, 0}, {"S", FieldType::Alpha, 200}}, 0,
                  {1254, "ascii", 1});
    auto t = Table::open(db, OpenMode::ReadWrite);
    for (int i = 0; i < 40; ++i) {
        Record r{Value(i), Value("s")};
        t->append(r);
    }
    // Removing position 0 twenty times drops the values 0 to 19 and frees the space they held.
    for (int i = 0; i < 20; ++i) t->remove(0);
    expectValid(db);
    for (int i = 0; i < 20; ++i) {
        Record r{Value(100 + i), Value("s")};
        t->append(r);
    }
    expectValid(db);
    // The oldest survivor, 20, now comes first.
    EXPECT_EQ(t->read(0)[0].asInt(), 20);
    // Appends go after the 20 survivors, so position 39 holds the last new value, 100+19.
    EXPECT_EQ(t->read(39)[0].asInt(), 119);
    // The size bound only holds if the appends reused the freed space instead of growing the file
    // by the blocks they needed.
    EXPECT_LE(std::filesystem::file_size(db), 0x800u + 20 * 1024u);
}

TEST(ParadoxWrite, ReadOnlyRefusesAndChangesAreSeen) {
    TempDir tmp;
    auto db = tmp.path() / "g.db";
    Table::create(db, {{"N", FieldType::Long, 0}}, 0);
    auto reader = Table::open(db);
    Record r{Value(1)};
    // The read-only handle refuses writes.
    EXPECT_THROW(reader->append(r), Error);
    auto writer = Table::open(db, OpenMode::ReadWrite);
    uint64_t g0 = reader->generation();
    writer->append(r);
    // The reader's generation moves after another handle's write, with no reload on the reader's
    // side.
    EXPECT_NE(reader->generation(), g0);
    EXPECT_TRUE(reader->changedOnDisk());
    // Reload picks up the other writer's record and clears the changed flag.
    reader->reload();
    EXPECT_EQ(reader->recordCount(), 1u);
    EXPECT_FALSE(reader->changedOnDisk());
}

// A table file renamed away with another put in its place, or removed, is seen by the check
// that looks only at the open file.
TEST(ParadoxWrite, FileRenamedAwayOrReplacedIsSeen) {
    TempDir tmp;
    auto db = tmp.path() / "r.db", other = tmp.path() / "o.db";
    // r.db gets one record and o.db three, so the count tells which file the reader sees.
    for (const auto& [file, n] : {std::pair{db, 1}, std::pair{other, 3}}) {
        Table::create(file, {{"N", FieldType::Long, 0}}, 0);
        auto w = Table::open(file, OpenMode::ReadWrite);
        for (int i = 0; i < n; ++i) {
            Record r{Value(i)};
            w->append(r);
        }
    }
    auto reader = Table::open(db);
    EXPECT_FALSE(reader->changedOnDisk());
    // The open file is moved away and a different file put under the same name. The reader's own
    // file is unchanged, so only a check of the path can tell.
    std::filesystem::rename(db, tmp.path() / "r-old.db");
    std::filesystem::copy_file(other, db);
    EXPECT_TRUE(reader->changedOnDisk());
    reader->reload();
    // Reload follows the path to the new file and its three records.
    EXPECT_EQ(reader->recordCount(), 3u);
    EXPECT_FALSE(reader->changedOnDisk());
    std::filesystem::copy_file(tmp.path() / "r-old.db", tmp.path() / "new.db");
    std::filesystem::rename(tmp.path() / "new.db", db);  // over it: ours is unlinked
    EXPECT_TRUE(reader->changedOnDisk());
    reader->reload();
    // The reader is back on a one-record file, now the copy renamed in.
    EXPECT_EQ(reader->recordCount(), 1u);
}

// Another writer's change that keeps the file's size and puts its modification time back is
// seen before our next write, so that write keeps it: right after our own commit (a stat's
// times may not move within their clock tick, so the header is compared too) and once the
// snapshot has settled (then one stat of the open file, and the change time, which nobody can
// put back).
TEST(ParadoxWrite, SameSizeRewriteWithTheTimePutBackIsSeen) {
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "settled" : "just committed");
        TempDir tmp;
        auto db = tmp.path() / "s.db";
        Table::create(db, {{"N", FieldType::Long, 0}}, 1);
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record one{Value(1)};
        t->append(one);
        if (settled) {
            // Over a second passes, so the commit's times lie in an earlier clock tick and the
            // snapshot counts as settled.
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            EXPECT_FALSE(t->changedOnDisk());
            os::FaultyFileSystem counting;
            os::useFileSystem(&counting);
            // Armed with no fault, the wrapper only counts operations. Zero means `changedOnDisk`
            // made no call through the os layer.
            counting.arm(os::FaultyFileSystem::Fault::None, 0);
            EXPECT_FALSE(t->changedOnDisk());
            os::useFileSystem(nullptr);
            EXPECT_EQ(counting.operations(), 0);  // a stat of the open file alone, no path
        }
        const auto time = std::filesystem::last_write_time(db);
        const auto size = std::filesystem::file_size(db);
        // A second writer rewrites record 0 in place; one Long for another leaves the size
        // unchanged.
        Table::open(db, OpenMode::ReadWrite)->update(0, {Value(7)});
        // Puts the modification time back, so neither size nor modification time shows the change.
        std::filesystem::last_write_time(db, time);
        ASSERT_EQ(std::filesystem::file_size(db), size);
        EXPECT_TRUE(t->changedOnDisk());
        Record two{Value(2)};
        // If `t` had written from its stale view, the other writer's 7 would be lost.
        t->append(two);
        auto check = Table::open(db);
        ASSERT_EQ(check->recordCount(), 2u);
        // The keyed table sorts 2 before 7. Both present shows the append kept the other writer's
        // change.
        EXPECT_EQ(check->read(0)[0].asInt(), 2);
        EXPECT_EQ(check->read(1)[0].asInt(), 7);
    }
}

TEST(ParadoxWrite, ObserversSeeEveryChangeAndMayRefuse) {
    struct Log : TableObserver {
        std::vector<std::string>* log;
        bool refuse = false;
        // Throwing here refuses the write before anything reaches the file.
        void beforeWrite(Table&, WriteKind) override {
            if (refuse) throw Error(ErrorKind::IndexOutOfDate, "refused");
        }
        void recordInserted(Table&, uint32_t o, const Record&) override {
            log->push_back("ins" + std::to_string(o));
        }
        void recordDeleted(Table&, uint32_t o, const Record&) override {
            log->push_back("del" + std::to_string(o));
        }
        void afterWrite(Table&) override { log->push_back("commit"); }
    };
    struct Ext : TableExtension {
        std::vector<std::string> log;
        Log* last = nullptr;
        // Called for each table opened while the extension is registered. `last` keeps the most
        // recently attached observer, which all share one log.
        std::unique_ptr<TableObserver> attach(Table&, std::vector<IndexInfo>&, bool&) override {
            auto o = std::make_unique<Log>();
            o->log = &log;
            last = o.get();
            return o;
        }
    };
    auto ext = std::make_shared<Ext>();
    addTableExtension(ext);
    TempDir tmp;
    auto db = tmp.path() / "h.db";
    Table::create(db, {{"N", FieldType::Long, 0}}, 1);
    auto t = Table::open(db, OpenMode::ReadWrite);
    Record a{Value(2)}, b{Value(1)};
    t->append(a);
    t->append(b);
    t->remove(1);
    // Key 2 goes in at 0. Key 1 then sorts before it, also at 0, so removing position 1 deletes
    // key 2. Each change ends in its own commit.
    EXPECT_EQ(ext->log,
              (std::vector<std::string>{"ins0", "commit", "ins0", "commit", "del1", "commit"}));
    ext->last->refuse = true;
    Record c{Value(3)};
    // The refusing observer's error reaches the caller of append.
    EXPECT_THROW(t->append(c), Error);
    // The refused append left one record on disk.
    EXPECT_EQ(Table::open(db)->recordCount(), 1u);
    // The registration is process-wide, so it is undone to keep the observer out of later tests.
    removeTableExtension(ext);
}

namespace {

// Block types of an .MB file in file order (type, 4 KB units), header excluded.
std::vector<std::pair<int, int>> mbBlocks(const std::filesystem::path& mb) {
    // Skips the first 4096 bytes, one 4 KB unit. Each block starts with its type byte, then a
    // little-endian unit count: 02 00 means 2 units, and the next block starts 8192 bytes on.
    auto b = bytesOf(mb);
    std::vector<std::pair<int, int>> out;
    for (size_t o = 4096; o + 3 <= b.size();) {
        int units = b[o + 1] | (b[o + 2] << 8);
        out.emplace_back(b[o], units);
        // A zero count would never advance the walk.
        if (units == 0) break;
        o += size_t(units) * 4096;
    }
    return out;
}

}  // namespace

// Values under 2 KB share suballocated blocks; from 2 KB on each gets its own block. Deletes
// and updates free entries that later values reuse; every value reads back.
TEST(ParadoxWrite, SmallBlobsShareSuballocatedBlocks) {
    TempDir tmp;
    auto db = tmp.path() / "NOTLAR.DB";
    auto mb = tmp.path() / "NOTLAR.MB";
    Table::create(
        db,
        {{"ULAS", FieldType::AutoInc, 0}, {"NOT", FieldType::Memo, 10}, {"EK", FieldType::Blob, 0}},
        1);
    struct Case {
        size_t size;
        std::vector<std::pair<int, int>> blocks;  // after appending one value to an empty table
    };
    // Ten bytes fit in the memo's own 10 bytes in the record. 11 to 2047 bytes go to one type-3
    // block, 2048 gets its own type-2 block, and 5000 needs two 4 KB units.
    const Case cases[] = {
        {10, {}},  // fits the record
        {11, {{3, 1}}}, {2047, {{3, 1}}}, {2048, {{2, 1}}}, {5000, {{2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto t = Table::open(db, OpenMode::ReadWrite);
        // Emptied before each case, so the MB holds only this case's value.
        t->empty();
        Record r{Value(), Value(std::string(c.size, 'm')), Value()};
        t->append(r);
        EXPECT_EQ(mbBlocks(mb), c.blocks);
        EXPECT_EQ(t->read(0)[1].asString(), std::string(c.size, 'm'));
    }
    // Thirty 100-byte values take one block; a random mix of writes keeps every value right.
    std::map<int64_t, std::pair<std::string, std::string>> model;
    // A fixed seed makes every run do the same steps.
    std::mt19937 rng(3);
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        t->empty();
        for (int i = 0; i < 30; ++i) {
            Record r{Value(), Value(std::string(100, char('a' + i % 26))), Value()};
            t->append(r);
            model[r[0].asInt()] = {r[1].asString(), ""};
        }
        // Thirty 100-byte values share one suballocated block.
        EXPECT_EQ(mbBlocks(mb), (std::vector<std::pair<int, int>>{{3, 1}}));
        auto text = [&](size_t n) {
            std::string s(n, '\0');
            for (auto& ch : s) ch = char('A' + rng() % 26);
            return s;
        };
        for (int step = 0; step < 300; ++step) {
            // Two thirds of the time the memo is under 400 bytes, otherwise under 3000; the blob
            // is under 1500. A size of 0 stores null.
            size_t n1 = rng() % 3 ? rng() % 400 : rng() % 3000, n2 = rng() % 1500;
            int op = int(rng() % 3);
            if (op == 0 || model.empty()) {
                Record r{Value(), n1 ? Value(text(n1)) : Value(), n2 ? Value(text(n2)) : Value()};
                t->append(r);
                // Null values are kept as "" in the model, matching how the final scan maps nulls.
                model[r[0].asInt()] = {n1 ? r[1].asString() : "", n2 ? r[2].asString() : ""};
            } else {
                uint32_t o = uint32_t(rng() % t->recordCount());
                int64_t key = t->read(o)[0].asInt();
                if (op == 1) {
                    // The key is kept, so the update keeps its position and only the values
                    // change.
                    Record r{Value(key), n1 ? Value(text(n1)) : Value(),
                             n2 ? Value(text(n2)) : Value()};
                    t->update(o, r);
                    model[key] = {n1 ? r[1].asString() : "", n2 ? r[2].asString() : ""};
                } else {
                    t->remove(o);
                    model.erase(key);
                }
            }
        }
    }
    expectValid(db);
    auto t = Table::open(db);
    std::map<int64_t, std::pair<std::string, std::string>> got;
    t->scan([&](uint32_t, const Record& r) {
        got[r[0].asInt()] = {r[1].isNull() ? "" : r[1].asString(),
                             r[2].isNull() ? "" : r[2].asString()};
    });
    EXPECT_EQ(got, model);
    // Freed space was reused: far fewer blocks than values written.
    EXPECT_LT(mbBlocks(mb).size(), model.size());
}

// The memo file's free space is kept in memory from write to write: a table kept open through
// transactions, rollbacks among them, places every value exactly where a table opened afresh for
// each transaction does, every value reads back, and freed space is taken again.
TEST(ParadoxWrite, MemoFreeSpaceStaysInStepWithTheFile) {
    TempDir tmp;
    // Both tables are named M.DB, so their memo files share a name and can be compared byte for
    // byte.
    const auto kept = tmp.path() / "a" / "M.DB", fresh = tmp.path() / "b" / "M.DB";
    for (const auto& db : {kept, fresh}) {
        std::filesystem::create_directories(db.parent_path());
        Table::create(db, {{"ID", FieldType::Long, 0}, {"NOTE", FieldType::Memo, 10}}, 1);
    }
    using Model = std::map<int64_t, std::string>;
    Model model;
    std::mt19937 rng(11);
    auto t = Table::open(kept, OpenMode::ReadWrite);
    // A size of 0 removes the id if present. Otherwise it updates or appends a value whose letter
    // depends on id and round. The model is changed even on rollback, so callers pass copies.
    auto apply = [](Table& table, Model& m, const std::vector<std::pair<int, size_t>>& ops,
                    int round, bool commit) {
        table.beginTransaction();
        for (auto [id, size] : ops) {
            const auto at = table.findKey({Value(id)});
            if (size == 0) {
                if (at) table.remove(*at);
                m.erase(id);
                continue;
            }
            Record r{Value(id), Value(std::string(size, char('a' + (id + round) % 26)))};
            if (at)
                table.update(*at, r);
            else
                table.append(r);
            m[id] = r[1].asString();
        }
        commit ? table.commit() : table.rollback();
    };
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::pair<int, size_t>> ops;
        for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i) {
            // One time in four the size is 0, a removal. Otherwise two thirds are 11 to 2010 bytes
            // and the rest under 20000.
            const size_t size = rng() % 4 == 0 ? 0 : rng() % 3 ? 11 + rng() % 2000 : rng() % 20000;
            ops.emplace_back(int(rng() % 40), size);
        }
        // Rounds 5, 11, 17 and every sixth after are rolled back; the model then stays as it was.
        const bool commit = round % 6 != 5;
        Model a = model, b = model;
        apply(*t, a, ops, round, commit);
        // The fresh table lives only for this statement, so each round reads the files anew.
        apply(*Table::open(fresh, OpenMode::ReadWrite), b, ops, round, commit);
        if (commit) model = a;
        // Both memo files must match exactly after every round, rolled-back rounds included.
        ASSERT_EQ(bytesOf(kept.parent_path() / "M.MB"), bytesOf(fresh.parent_path() / "M.MB"));
        Model got;
        t->scan([&](uint32_t, const Record& r) {
            got[r[0].asInt()] = r[1].isNull() ? "" : r[1].asString();
        });
        ASSERT_EQ(got, model);
    }
    expectValid(kept);
    // Everything removed, then as many small values again: they fit in the space freed.
    std::vector<std::pair<int, size_t>> removeAll, smallOnes;
    for (int id = 0; id < 40; ++id) {
        removeAll.emplace_back(id, 0);
        smallOnes.emplace_back(id, 100 + size_t(id));
    }
    apply(*t, model, removeAll, 0, true);
    const auto size = std::filesystem::file_size(kept.parent_path() / "M.MB");
    apply(*t, model, smallOnes, 0, true);
    // Forty values of 100 to 139 bytes must fit where the removed values were, leaving the memo
    // file's size unchanged.
    EXPECT_EQ(std::filesystem::file_size(kept.parent_path() / "M.MB"), size);
    expectValid(kept);
}

// A BCD field keeps 32 digits: values that fit read back, larger ones are refused and change
// nothing (never stored with their digits wrapped).
TEST(ParadoxWrite, BcdValuesFitTheirDigitsOrAreRefused) {
    TempDir tmp;
    const auto db = tmp.path() / "B.DB";
    Table::create(db, {{"ID", FieldType::Long, 0}, {"B", FieldType::BCD, 2}}, 1);
    struct Case {
        double value;
        bool fits;
    };
    // Two decimals are kept, so 9.5e29, with 30 integer digits, uses exactly 32 digits. 1e30 needs
    // 31 integer digits, 33 in all, and is refused.
    const Case cases[] = {{123.45, true}, {-0.01, true},  {9.5e29, true}, {-9.5e29, true},
                          {1e30, false},  {-4e35, false}, {1e300, false}, {HUGE_VAL, false}};
    auto t = Table::open(db, OpenMode::ReadWrite);
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Record r{Value(++id), Value(c.value)};
        if (!c.fits) {
            try {
                t->append(r);
                ADD_FAILURE() << "stored";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument) << e.what();
            }
            continue;
        }
        const uint32_t at = t->append(r);
        // A relative tolerance of 1e-15 allows for double rounding only.
        EXPECT_NEAR(t->read(at)[1].asDouble(), c.value, std::fabs(c.value) * 1e-15);
    }
    // Only the four fitting values were stored; each refusal left the table unchanged.
    EXPECT_EQ(t->recordCount(), 4u);
    expectValid(db);
}

// A small memo written to an encrypted engine table lands in its MB scrambled and reads back.
TEST(ParadoxWrite, EncryptedMemoTableTakesSmallValues) {
    PARADOX_NEED_SAMPLES();
    TempDir tmp;
    auto db = tmp.copySample("paradoxdriver-encrypt/encryptedmemo.db");
    const std::string memo = "Bir k\xfc\xe7\xfck not, 300 bayttan k\xfdsa" + std::string(300, '.');
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record r{Value(memo)};
        t->append(r);
    }
    auto raw = bytesOf(tmp.path() / "encryptedmemo.mb");
    // A readable part of the value must not appear in the memo file.
    EXPECT_EQ(std::string(raw.begin(), raw.end()).find("300 bayttan"), std::string::npos);
    // A zero first byte is taken as a header written in clear.
    EXPECT_NE(raw[0], 0) << "the scrambled MB header was written in clear";
    auto t = Table::open(db);
    EXPECT_EQ(t->read(2)[0].asString(), memo);
    expectValid(db);
}

// A crash part way through a write, rebuilt from the files before and after it. The writer
// puts blob data first, then the data blocks, then the header (the commit point), then the
// .PX. Whatever was cut, reopening gives a clear error or one of the two consistent states.
TEST(ParadoxWrite, InterruptedWriteReopensCleanlyOrFailsClearly) {
    TempDir tmp;
    auto db = tmp.path() / "KURS.DB";
    CreateOptions opt;
    // One-KB blocks make the second batch spill into new blocks as well as change the last one.
    opt.blockSizeKB = 1;
    Table::create(db,
                  {{"ULAS", FieldType::AutoInc, 0},
                   {"AD", FieldType::Alpha, 25},
                   {"NOT", FieldType::Memo, 10}},
                  1, opt);
    auto fill = [&](int from, int to) {
        auto t = Table::open(db, OpenMode::ReadWrite);
        // All appends of a range go into one write, so before and after are each one commit apart.
        t->writeBatch([&] {
            for (int i = from; i < to; ++i) {
                Record r{Value(), Value("Ad" + std::to_string(i)),
                         Value(std::string(size_t(20 + i * 7), 'n'))};
                t->append(r);
            }
        });
    };
    auto records = [&]() {
        std::vector<Record> out;
        Table::open(db)->scan([&](uint32_t, const Record& r) { out.push_back(r); });
        return out;
    };
    auto put = [&](const char* name, const std::vector<uint8_t>& b) {
        std::ofstream(tmp.path() / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    };
    fill(0, 40);
    const auto dbBefore = bytesOf(db), pxBefore = bytesOf(tmp.path() / "KURS.PX");
    const auto before = records();
    fill(40, 70);  // new blocks at the end, and a block changed in place
    const auto dbAfter = bytesOf(db);
    const auto after = records();
    ASSERT_GT(dbAfter.size(), dbBefore.size());
    // The new file's header size: cuts below it would tear the header itself.
    const size_t hs = dbAfter[2] | (dbAfter[3] << 8);

    struct Case {
        const char* what;
        bool newHeader;
        size_t keep;  // bytes of the new file that reached the disk
        bool mustFail;
    };
    std::vector<Case> cases = {{"blocks written, header not", false, dbAfter.size(), false},
                               {"header written, blocks lost", true, dbBefore.size(), true}};
    // One torn case every 700 bytes, from the end of the header to the end of the new file.
    for (size_t cut = hs; cut < dbAfter.size(); cut += 700)
        cases.push_back({"torn at a cut", true, cut, false});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.keep));
        // The disk holds the new bytes up to the cut, then whatever old bytes lie beyond it.
        std::vector<uint8_t> disk(dbAfter.begin(), dbAfter.begin() + long(c.keep));
        if (c.keep < dbBefore.size())  // the old bytes are still there past the cut
            disk.insert(disk.end(), dbBefore.begin() + long(c.keep), dbBefore.end());
        // Case where the header never reached the disk: the first 0x78 bytes are the old ones.
        if (!c.newHeader) std::copy(dbBefore.begin(), dbBefore.begin() + 0x78, disk.begin());
        put("KURS.DB", disk);
        // The index is always the old one, since it is written last.
        put("KURS.PX", pxBefore);
        try {
            auto now = records();
            EXPECT_FALSE(c.mustFail) << "opened a table whose header claims missing blocks";
            EXPECT_TRUE(now == before || now == after) << "a mixed state was read";
            if (!c.newHeader) {
                // With the old header, only the old records may be read.
                EXPECT_EQ(now, before);
            }
        } catch (const Error& e) {
            // A failure must be reported as corruption and name the table file.
            EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
            EXPECT_NE(std::string(e.what()).find("KURS.DB"), std::string::npos) << e.what();
        }
    }
    // Cut between the header and the .PX: the data is whole; the next write rebuilds the index.
    put("KURS.DB", dbAfter);
    // Whole new data with the old index must read as the new state.
    put("KURS.PX", pxBefore);
    EXPECT_EQ(records(), after);
    // The next write runs with the old index still in place; validation then checks the table is
    // consistent.
    fill(70, 71);
    expectValid(db);
}

// Empty and pack rename new files over the family. A Table opened before that (another program)
// must write into the new files, not into the old one that nobody reads any more.
TEST(ParadoxWrite, WriterOpenedBeforeAnEmptyOrPackWritesToTheNewFiles) {
    for (bool pack : {false, true}) {
        TempDir tmp;
        auto db = tmp.path() / "KURS.DB";
        Table::create(db,
                      {{"ULAS", FieldType::AutoInc, 0},
                       {"AD", FieldType::Alpha, 25},
                       {"NOT", FieldType::Memo, 20}},
                      1);
        // This handle is opened before the other replaces the files, and writes only after.
        auto early = Table::open(db, OpenMode::ReadWrite);
        auto other = Table::open(db, OpenMode::ReadWrite);
        for (int i = 0; i < 3; ++i) {
            Record r{Value(), Value("ad" + std::to_string(i)), Value(std::string(50, 'm'))};
            other->append(r);
        }
        if (pack) {
            other->remove(0);
            other->pack();
        } else {
            other->empty();
        }
        Record late{Value(), Value("late"), Value(std::string(40, 'n'))};
        early->append(late);
        // The other handle took 1 to 3, and neither remove, pack nor empty resets the counter.
        EXPECT_EQ(late[0].asInt(), 4) << "the counter of the new file";
        auto check = Table::open(db, OpenMode::ReadOnly);
        // Pack leaves the two survivors plus `late`; empty leaves `late` alone.
        ASSERT_EQ(check->recordCount(), pack ? 3u : 1u) << (pack ? "pack" : "empty");
        EXPECT_EQ(check->read(check->recordCount() - 1)[1].asString(), "late");
        EXPECT_EQ(check->read(check->recordCount() - 1)[2].asString(), std::string(40, 'n'));
        expectValid(db);
    }
}
