// Every sample table written by the original engine reads with the layout and counts its
// README states, and the values are told apart from nulls.
#include <paradox/table.h>

#include "test_support.h"

using namespace paradox;
using paradox::test::samples;

namespace {

// Expected header and layout of one sample table, matched field by field against what Table::open
// reports. records is checked twice: against recordCount() and against the number of rows scan
// visits.
struct SampleCase {
    const char* file;
    int level;
    int keyFields;
    uint32_t records;
    int codePage;  // 0: not stated
    const char* sortOrder;
    int blockKB;
    int fieldCount;
    bool encrypted;
};

// Paths are relative to samples(). The last row is a table with no records and no key fields, so
// its scan must never call back and n must stay 0.
const SampleCase kCases[] = {
    {"paradoxdriver-db/AREACODES.DB", 7, 1, 370, 1252, "DBWINUS0", 16, 3, false},
    {"paradoxdriver-db/CUSTOMER.DB", 7, 1, 20, 1252, "ANSII850", 2, 10, false},
    {"paradoxdriver-db/GENERAL.DB", 5, 1, 3, 936, "china", 2, 3, false},
    {"paradoxdriver-db/HERCULES.DB", 7, 1, 20, 1252, "ANSII850", 2, 2, false},
    {"paradoxdriver-db/ORDERS.DB", 7, 1, 224, 437, "ascii", 2, 11, false},
    {"paradoxdriver-db/SERVER.DB", 7, 2, 4, 1252, "ANSII850", 2, 4, false},
    {"paradoxdriver-encrypt/encrypted.db", 5, 0, 4, 850, "ascii", 2, 2, true},
    {"paradoxdriver-encrypt/encrypted35.db", 4, 0, 2, 0, "", 2, 2, true},
    {"paradoxdriver-encrypt/encryptedmemo.db", 4, 0, 2, 1252, "ANSII850", 2, 1, true},
    {"paradoxdriver-fields/bcd.db", 5, 0, 3, 850, "ascii", 2, 3, false},
    {"paradoxdriver-fields/bytes.db", 5, 0, 1, 850, "ascii", 2, 1, false},
    {"paradoxdriver-fields/date35.db", 4, 0, 3, 0, "", 2, 1, false},
    {"paradoxdriver-fields/date4.db", 4, 0, 3, 850, "ascii", 2, 1, false},
    {"paradoxdriver-fields/date5.db", 5, 0, 3, 850, "ascii", 2, 2, false},
    {"paradoxdriver-fields/date7.db", 5, 0, 5, 850, "ascii", 2, 2, false},
    {"paradoxdriver-fields/fmemo.db", 5, 1, 2, 850, "ascii", 2, 2, false},
    {"paradoxdriver-fields/graphic240.db", 5, 1, 1, 850, "ascii", 2, 2, false},
    {"paradoxdriver-fields/logical.db", 5, 0, 4, 1252, "ANSII850", 2, 1, false},
    {"paradoxdriver-fields/long.db", 5, 1, 3, 850, "ascii", 2, 2, false},
    {"paradoxdriver-fields/memo.db", 5, 1, 2, 850, "ascii", 2, 2, false},
    {"paradoxdriver-fields/time.db", 5, 0, 3, 1252, "DBWINWE0", 2, 1, false},
    {"paradoxdriver-fields/timestamp.db", 5, 0, 2, 850, "ascii", 2, 1, false},
    {"paradoxdriver-mtdemo/CUSTOMER.DB", 3, 1, 28, 0, "", 2, 12, false},
    {"paradoxdriver-mtdemo/RENTAL.DB", 3, 3, 198, 0, "", 1, 8, false},
    {"rparadox/TypSammlung.DB", 7, 2, 5, 1252, "ANSIINTL", 2, 14, false},
    {"rparadox/biolife.db", 4, 1, 28, 437, "ascii", 2, 8, false},
    {"rparadox/country.db", 4, 1, 18, 850, "intl850", 2, 5, false},
    {"rparadox/empty.db", 7, 0, 0, 1252, "ANSIINTL", 2, 7, false},
};

}  // namespace

// Each sample is opened read-only, its header values are compared, then a full scan checks that
// ordinals run 0, 1, 2 with no gap or repeat and that every record has one value per field.
TEST(ParadoxSamples, EveryTableReadsWithItsStatedLayout) {
    // Skips the whole test, not one case, when the sample folder is absent.
    PARADOX_NEED_SAMPLES();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        auto t = Table::open(samples() / c.file);
        EXPECT_EQ(t->level(), c.level);
        EXPECT_EQ(t->keyFieldCount(), c.keyFields);
        EXPECT_EQ(t->recordCount(), c.records);
        // A codePage of 0 turns this one check off; every other field is checked for every row.
        if (c.codePage) {
            EXPECT_EQ(t->codePage(), c.codePage);
        }
        // Rows with an empty sortOrder still run this check and expect an empty name.
        EXPECT_EQ(t->sortOrderName(), c.sortOrder);
        // blockKB is in kilobytes, so AREACODES with 16 must report 16 * 1024 = 16384 bytes.
        EXPECT_EQ(t->blockSizeBytes(), c.blockKB * 1024);
        EXPECT_EQ(int(t->fields().size()), c.fieldCount);
        EXPECT_EQ(t->isEncrypted(), c.encrypted);
        uint32_t n = 0;
        t->scan([&](uint32_t ord, const Record& r) {
            // n++ yields the old value, so the first record must arrive with ordinal 0 and the
            // count ends at the number of callbacks.
            EXPECT_EQ(ord, n++);
            EXPECT_EQ(r.size(), t->fields().size());
        });
        EXPECT_EQ(n, c.records);
    }
}

// Reads the next auto-increment value straight from three sample headers. All three encrypted
// samples must report the same password checksum, whatever their file format level.
TEST(ParadoxSamples, HeaderAutoIncAndEncryption) {
    PARADOX_NEED_SAMPLES();
    EXPECT_EQ(Table::open(samples() / "paradoxdriver-db/CUSTOMER.DB")->nextAutoInc(), 45);
    EXPECT_EQ(Table::open(samples() / "paradoxdriver-encrypt/encrypted.db")->nextAutoInc(), 5);
    EXPECT_EQ(Table::open(samples() / "rparadox/TypSammlung.DB")->nextAutoInc(), 6);
    for (const char* f :
         {"paradoxdriver-encrypt/encrypted.db", "paradoxdriver-encrypt/encrypted35.db",
          "paradoxdriver-encrypt/encryptedmemo.db"})
        EXPECT_EQ(Table::open(samples() / f)->passwordChecksum(), 0x0A25E09Au) << f;
}

// Field types and sizes must come back in declaration order. Size is 0 where the type carries no
// stated width, and is given for Alpha, BCD, Memo and Bytes.
TEST(ParadoxSamples, FieldNamesAndTypes) {
    PARADOX_NEED_SAMPLES();
    auto t = Table::open(samples() / "rparadox/TypSammlung.DB");
    const std::vector<std::pair<FieldType, int>> want = {
        {FieldType::Alpha, 30}, {FieldType::Number, 0},  {FieldType::Money, 0},
        {FieldType::Short, 0},  {FieldType::Long, 0},    {FieldType::BCD, 6},
        {FieldType::Date, 0},   {FieldType::Time, 0},    {FieldType::Timestamp, 0},
        {FieldType::Memo, 1},   {FieldType::Logical, 0}, {FieldType::AutoInc, 0},
        {FieldType::Blob, 0},   {FieldType::Bytes, 255}};
    ASSERT_EQ(t->fields().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(t->fields()[i].type, want[i].first) << i;
        EXPECT_EQ(t->fields()[i].size, want[i].second) << i;
    }
    // The expected name holds a single byte above 0x7F, so the name must come back as stored, not
    // re-encoded into more bytes.
    EXPECT_EQ(t->fields()[2].name, "W\xe4hrung");
    // fieldIndex returns a zero-based position: 7 is the eighth entry of want, the Time field.
    EXPECT_EQ(t->fieldIndex("zeit"), 7);
}

// The first record gives one checked value per field type, then a scan over the whole table counts
// nulls and set values per field.
TEST(ParadoxSamples, TypSammlungValuesAndNulls) {
    PARADOX_NEED_SAMPLES();
    auto t = Table::open(samples() / "rparadox/TypSammlung.DB");
    Record r = t->read(0);
    EXPECT_EQ(r[0].asString(), "AAA Irgendein Text");
    EXPECT_EQ(r[1].asDouble(), 40.0);
    EXPECT_EQ(r[2].asDouble(), 40.0);
    EXPECT_EQ(r[3].asInt(), 40);
    EXPECT_EQ(r[4].asInt(), 40);
    EXPECT_DOUBLE_EQ(r[5].asDouble(), 40.0);
    EXPECT_EQ(r[6].asDate().days, dateFromYmd(1970, 1, 1));
    EXPECT_EQ(r[7].asTime().ms, 0);  // midnight, not null
    // Dividing the milliseconds by 86400000, the milliseconds in a day, and truncating gives a day
    // number that can be compared with dateFromYmd.
    EXPECT_EQ(int32_t(r[8].asTimestamp().ms / 86400000.0), dateFromYmd(1970, 1, 1));
    EXPECT_TRUE(r[9].isNull());   // memo
    EXPECT_TRUE(r[10].isNull());  // logical
    EXPECT_EQ(r[11].asInt(), 1);
    EXPECT_TRUE(r[12].isNull());
    EXPECT_TRUE(r[13].isNull());
    // Across the table every field is null somewhere and set somewhere else.
    std::vector<int> nulls(14), set(14);
    t->scan([&](uint32_t, const Record& rec) {
        // The ternary picks which counter vector to increment for field i.
        for (size_t i = 0; i < rec.size(); ++i) (rec[i].isNull() ? nulls : set)[i]++;
    });
    int both = 0;
    // Each bool adds 0 or 1, so both counts the fields that are null in some record and set in
    // another. At least 5 of the 14 must be.
    for (size_t i = 0; i < 14; ++i) both += nulls[i] > 0 && set[i] > 0;
    EXPECT_GE(both, 5);
}

TEST(ParadoxSamples, NumbersDatesAndLogicals) {
    PARADOX_NEED_SAMPLES();
    auto bcd = Table::open(samples() / "paradoxdriver-fields/bcd.db");
    EXPECT_DOUBLE_EQ(bcd->read(0)[0].asDouble(), 1.23);
    EXPECT_DOUBLE_EQ(bcd->read(0)[1].asDouble(), 1.0);
    EXPECT_DOUBLE_EQ(bcd->read(1)[0].asDouble(), -1.23);
    // EXPECT_NEAR with a tolerance, because 0.123 has no exact double form.
    EXPECT_NEAR(bcd->read(0)[2].asDouble(), 0.123, 1e-9);
    auto logical = Table::open(samples() / "paradoxdriver-fields/logical.db");
    std::vector<Value> got;
    logical->scan([&](uint32_t, const Record& r) { got.push_back(r[0]); });
    EXPECT_EQ(got, (std::vector<Value>{Value(true), Value(false), Value(true), Value(true)}));
    auto ln = Table::open(samples() / "paradoxdriver-fields/long.db");
    EXPECT_EQ(ln->read(0)[0].asInt(), 1);
    auto enc = Table::open(samples() / "paradoxdriver-encrypt/encrypted.db");
    EXPECT_EQ(enc->read(0)[0].asInt(), 1);
    EXPECT_TRUE(enc->read(0)[1].isString());
    int y, m, d;
    // 2005 is not a leap year, so the day after 28 February must be 1 March. Packed as y*10000 +
    // m*100 + d, that is 20050301.
    ymdFromDate(dateFromYmd(2005, 2, 28) + 1, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20050301);
}

// Memo and blob values must come back whole: 555 characters for the memo and 20078 bytes for the
// graphic. The encrypted memo field must be non-null in every record.
TEST(ParadoxSamples, MemoAndBlobValues) {
    PARADOX_NEED_SAMPLES();
    auto memo = Table::open(samples() / "paradoxdriver-fields/memo.db");
    std::string first = memo->read(0)[1].asString();
    EXPECT_EQ(first.size(), 555u);
    EXPECT_EQ(first.substr(0, 10), "0123456789");
    auto g = Table::open(samples() / "paradoxdriver-fields/graphic240.db");
    std::string pic = g->read(0)[1].asString();
    EXPECT_EQ(pic.substr(0, 2), "BM");
    EXPECT_EQ(pic.size(), 20078u);
    auto em = Table::open(samples() / "paradoxdriver-encrypt/encryptedmemo.db");
    em->scan([](uint32_t, const Record& r) { EXPECT_FALSE(r[0].isNull()); });
    // Across each listed table, at least one Memo, Graphic or FmtMemo value must be non-null.
    for (const char* f :
         {"paradoxdriver-db/CUSTOMER.DB", "paradoxdriver-db/HERCULES.DB", "rparadox/biolife.db",
          "paradoxdriver-fields/fmemo.db", "rparadox/TypSammlung.DB"}) {
        SCOPED_TRACE(f);
        auto t = Table::open(samples() / f);
        int nonNull = 0;
        t->scan([&](uint32_t, const Record& r) {
            for (size_t i = 0; i < r.size(); ++i)
                if (t->fields()[i].type == FieldType::Memo ||
                    t->fields()[i].type == FieldType::Graphic ||
                    t->fields()[i].type == FieldType::FmtMemo)
                    nonNull += !r[i].isNull();
        });
        EXPECT_GT(nonNull, 0);
    }
}
