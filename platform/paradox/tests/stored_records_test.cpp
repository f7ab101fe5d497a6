// Records read in place: the stored bytes decode as read() does, and bytes held by a reader stay
// as they were through every write and reading of the table.
#include <paradox/record_codec.h>

#include <functional>

#include "test_support.h"

using namespace paradox;
using paradox::test::TempDir;

namespace {

// Every record of the table, read in place, gives what read() gives.
void expectReadsInPlace(Table& t) {
    // The codec's record size must equal the stored record width, or the pointers below would be
    // decoded with the wrong layout.
    const RecordCodec codec(t.fields());
    const StoredRecords records = t.storedRecords();
    ASSERT_EQ(records.recordSize(), codec.size());
    ASSERT_EQ(records.count(), t.recordCount());
    // forEach passes no index, so the ordinal is counted here. Each pointer must equal the one
    // reached through at(), recordBytes(ordinal) and recordBytes(location), so all routes lead to
    // the same bytes.
    std::uint32_t ordinal = 0;
    records.forEach([&](const std::uint8_t* rec) {
        ASSERT_EQ(rec, records.at(ordinal));
        ASSERT_EQ(rec, t.recordBytes(ordinal));
        const RecordLocation at = t.location(ordinal);
        ASSERT_EQ(rec, t.recordBytes(at));
        const Record want = t.read(ordinal);
        for (std::size_t f = 0; f < want.size(); ++f) {
            const int i = static_cast<int>(f);
            // Fields the codec holds inside the record are decoded from rec. Any other field, such
            // as the memo, goes through blobValue with the same record pointer.
            EXPECT_EQ(codec.inRecord(i) ? codec.decode(rec, i) : t.blobValue(rec, i), want[f])
                << "record " << ordinal << ", field " << t.fields()[f].name;
        }
        ++ordinal;
    });
    EXPECT_EQ(ordinal, t.recordCount());
    // One past the last record, at() returns nullptr.
    EXPECT_EQ(records.at(ordinal), nullptr);
}

// An empty memo becomes a null Value, not empty text, and the last field is key*3. For example,
// row(4, "x") gives {4, "x", null, 12}.
Record row(int key, const std::string& name, const std::string& memo = {}) {
    return {Value(key), Value(name), memo.empty() ? Value() : Value(memo), Value(key * 3)};
}

}  // namespace

TEST(StoredRecords, DecodeAsReadDoes) {
    TempDir tmp;
    struct Case {
        const char* what;
        CreateOptions options;
    };
    CreateOptions encrypted;
    // The encrypted table uses the same checksum as the encrypted samples, with 1 KB blocks.
    encrypted.encryption = 0x0A25E09Au;
    encrypted.blockSizeKB = 1;
    for (const Case& c : {Case{"plain", {}}, Case{"encrypted", encrypted}}) {
        SCOPED_TRACE(c.what);
        const auto db = tmp.path() / (std::string(c.what) + ".DB");
        Table::create(db,
                      {{"NO", FieldType::Long, 0},
                       {"AD", FieldType::Alpha, 12},
                       {"NOT", FieldType::Memo, 10},
                       {"SAYI", FieldType::Long, 0}},
                      1, c.options);
        auto t = Table::open(db, OpenMode::ReadWrite);
        t->writeBatch([&] {
            for (int k = 1; k <= 40; ++k) {
                // A key not divisible by 3 gets a memo of k*7 copies of one letter: k=2 gives 14
                // 'c's. Multiples of 3 get an empty string, so their memo is null.
                Record r = row(k, "ad" + std::to_string(k),
                               k % 3 ? std::string(size_t(k * 7), char('a' + k % 26)) : "");
                t->append(r);
            }
        });
        expectReadsInPlace(*t);
    }
    // Without the sample folder, the test ends after the two tables it created itself.
    if (!std::filesystem::is_directory(test::samples())) return;
    // Tables written by the original engine, the encrypted ones among them.
    int tables = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(test::samples())) {
        std::string ext = e.path().extension().string();
        // The extension is lowered so that both .DB and .db match.
        for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (ext != ".db") continue;
        std::unique_ptr<Table> t;
        try {
            t = Table::open(e.path());
        } catch (const Error&) {
            continue;  // the damaged samples are other tests' business
        }
        SCOPED_TRACE(e.path().string());
        expectReadsInPlace(*t);
        ++tables;
    }
    // At least one sample table must have opened and been checked.
    EXPECT_GT(tables, 0);
}

TEST(StoredRecords, HeldBytesOutliveWritesReloadsPackAndEmpty) {
    TempDir tmp;
    const auto db = tmp.path() / "SIRA.DB";
    CreateOptions small;
    small.blockSizeKB = 1;  // blocks split and the file grows early
    Table::create(db,
                  {{"NO", FieldType::Long, 0},
                   {"AD", FieldType::Alpha, 12},
                   {"NOT", FieldType::Memo, 10},
                   {"SAYI", FieldType::Long, 0}},
                  1, small);
    auto t = Table::open(db, OpenMode::ReadWrite);
    t->writeBatch([&] {
        // Even keys 2 to 200 make 100 records, leaving the odd keys to be inserted between them
        // later.
        for (int k = 2; k <= 200; k += 2) {
            Record r = row(k, "ad" + std::to_string(k), "a memo of key " + std::to_string(k));
            t->append(r);
        }
    });
    // held is taken once before every step, and was keeps copies of its bytes. Every step must
    // leave both held and the step's own before snapshot reading exactly as copied.
    const StoredRecords held = t->storedRecords();
    std::vector<std::vector<std::uint8_t>> was;
    held.forEach([&](const std::uint8_t* rec) { was.emplace_back(rec, rec + held.recordSize()); });
    // Opens a second Table on the same file, runs body and drops it when the lambda returns.
    auto other = [&](const std::function<void(Table&)>& body) {
        auto o = Table::open(db, OpenMode::ReadWrite);
        body(*o);
    };
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"update in place", [&] { t->update(0, t->read(0), row(2, "changed", "another memo")); }},
        {"inserts between records, blocks split and the file grows",
         [&] {
             // Odd keys 1 to 199 fall between existing records, and 201 to 399 go past the end.
             t->writeBatch([&] {
                 for (int k = 1; k <= 399; k += 2) {
                     Record r = row(k, "odd" + std::to_string(k));
                     t->append(r);
                 }
             });
         }},
        {"deletes", [&] { t->remove(5, t->read(5)); }},
        {"another Table object writes, then a reload",
         [&] {
             // The second object changes record 10's key to 5001 and adds key 1000, and t only
             // sees this after reload().
             other([](Table& o) {
                 o.update(10, o.read(10), row(5001, "other"));
                 Record r = row(1000, "other new", "its memo");
                 o.append(r);
             });
             t->reload();
         }},
        {"another Table object writes, seen by the next write",
         [&] {
             // There is no reload here, so t's next append has to notice the other object's remove
             // by itself.
             other([](Table& o) { o.remove(0, o.read(0)); });
             Record r = row(2000, "after");
             t->append(r);
         }},
        {"a transaction rolled back",
         [&] {
             t->beginTransaction();
             const Record r = t->read(3);
             Record n = r;
             n[1] = Value("gone");
             t->update(3, r, n);
             t->rollback();
         }},
        {"pack", [&] { t->pack(); }},
        {"another Table object packs",
         [&] {
             other([](Table& o) { o.pack(); });
             t->reload();
         }},
        {"empty", [&] { t->empty(); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const StoredRecords before = t->storedRecords();
        std::vector<std::vector<std::uint8_t>> beforeBytes;
        before.forEach([&](const std::uint8_t* rec) {
            beforeBytes.emplace_back(rec, rec + before.recordSize());
        });
        s.run();
        std::size_t i = 0;
        // i follows forEach's order, so each held record is compared with the copy taken from the
        // same position.
        held.forEach([&](const std::uint8_t* rec) {
            EXPECT_TRUE(std::equal(rec, rec + held.recordSize(), was[i++].begin()));
        });
        i = 0;
        before.forEach([&](const std::uint8_t* rec) {
            EXPECT_TRUE(std::equal(rec, rec + before.recordSize(), beforeBytes[i++].begin()));
        });
        expectReadsInPlace(*t);
    }
    // Empty was the last step, so no records remain.
    EXPECT_EQ(t->recordCount(), 0u);
}
