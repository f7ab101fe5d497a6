// Text key order under the implemented sort orders, and refusal where the order is unknown.
#include <gtest/gtest.h>
#include <paradox/hooks.h>
#include <paradox/secondary_index.h>
#include <paradox/sort_order.h>
#include <paradox/validate.h>

#include "test_support.h"

using namespace paradox;
using namespace paradox::test;
namespace fs = std::filesystem;

namespace {
struct Case {
    const char* order;
    const char* a;
    const char* b;
    bool caseSensitive;
    int want;  // -1, 0, 1; 2 = order not established (throws)
};

const Case kCases[] = {
    {"ascii", "ABC", "abc", true, -1},
    {"ascii", "Zeta", "alpha", true, -1},  // character code order: capitals first
    {"ascii", "abc", "ABD", false, -1},
    {"ascii", "abc", "ABC", false, 0},
    {"ascii", "AB", "AB C", true, -1},  // a prefix sorts first
    {"ascii",
     "\xc7"
     "A",
     "\xdd"
     "A",
     true, -1},                           // cp1254 bytes by code
    {"ascii", "\xe7", "\xc7", false, 2},  // folding beyond ASCII is not established
    {"ANSII850", "Los Gatos", "Santa Cruz", true, -1},
    {"ANSII850", "apple", "Banana", true, -1},  // dictionary: a and A together
    {"ANSII850", "Aptos", "APTOS", false, 0},
    {"ANSII850", "Aptos", "APTOS", true, 2},  // tie-break of case not established
    {"DBWINUS0", "--", "AB", true, -1},       // as in AREACODES.XG0
    {"DBWINUS0", "9", "A", true, -1},
    {"intl850", "A B", "AB", true, -1},
    {"DBWINWE0", "\xe9t\xe9", "ete", true, 2},  // accented letters not established
    {"ANSIINTL", "a.b", "ab", true, 2},         // punctuation other than '-' not established
    // Characters without an established weight decide nothing where the keys agree on them.
    {"ANSII850", "A_B", "B", true, -1},  // settled by the first character
    {"intl850", "A_B", "B", false, -1},
    {"DBWINUS0", "HTML_FOOTER", "HTML_HEADER1", true, -1},
    {"ANSII850", "MAIL_LIST1", "MAIL_LIST2", true, -1},  // the same '_' on both sides
    {"DBWINUS0",
     "\xc9"
     "cole",
     "\xc9t\xe9", true, -1},
    {"intl850", "a/b", "A/C", false, -1},
    {"ANSII850", "Ab_", "aB_", false, 0},
    {"ANSII850", "Ab_", "aB_", true, 2},
    {"ANSII850", "A_B", "A.B", true, 2},  // the unknown weights are what decides
    {"intl850", "\xc9", "E", false, 2},
    {"DBWINUS0", "AB", "AB-", true, -1},  // a prefix first when the rest has a weight
    {"DBWINUS0", "AB", "AB_", true, 2},   // '_' may weigh nothing at the first level
    {"ascii", "\xe7x", "\xe7y", false, -1},
    {"ascii", "a\xe7", "B\xc7", false, -1},
    {"ascii", "_", "\xe7", true, -1},
};
}  // namespace

TEST(SortOrder, OrdersKeysOrRefuses) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.order) + ": '" + c.a + "' vs '" + c.b + "'");
        const SortOrder* o = sortOrderByName(c.order);
        ASSERT_NE(o, nullptr);
        if (c.want == 2) {
            try {
                o->compare(c.a, c.b, c.caseSensitive);
                ADD_FAILURE() << "expected a refusal";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), ErrorKind::UnsupportedSortOrder);
            }
            continue;
        }
        EXPECT_EQ(o->compare(c.a, c.b, c.caseSensitive), c.want);
        EXPECT_EQ(o->compare(c.b, c.a, c.caseSensitive), -c.want);
    }
}

TEST(SortOrder, EqualKeysAreEqualUnderEveryOrder) {
    for (const char* order : {"ascii", "intl850", "ANSII850", "ANSIINTL", "DBWINUS0", "DBWINWE0"})
        for (const char* key : {"", "A_B", "a.b/c", "\xc7\xfd\xf0", "S\xe3o Paulo", "x\x01y"})
            for (bool cs : {true, false}) {
                SCOPED_TRACE(std::string(order) + ": '" + key + "'");
                EXPECT_EQ(sortOrderByName(order)->compare(key, key, cs), 0);
                EXPECT_EQ(
                    sortOrderByName(order)->compare(key, std::string(key) + '\0' + "rest", cs), 0);
            }
}

TEST(SortOrder, KnownNamesOnly) {
    for (const char* n :
         {"ascii", "ASCII", "intl850", "ANSII850", "ANSIINTL", "DBWINUS0", "DBWINWE0"}) {
        EXPECT_NE(sortOrderByName(n), nullptr) << n;
        EXPECT_NE(findSortOrder(n), nullptr) << n;
    }
    for (const char* n : {"china", "swedfin", ""}) {
        EXPECT_EQ(sortOrderByName(n), nullptr) << n;
        EXPECT_EQ(findSortOrder(n), nullptr) << n;
    }
    EXPECT_LT(findSortOrder("ascii")("A", "a"), 0);
}

namespace {
void expectRefusedAndUnchanged(const fs::path& dir, const std::function<void()>& write) {
    const auto before = folderBytes(dir);
    try {
        write();
        ADD_FAILURE() << "a write whose place the sort order leaves open was not refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::UnsupportedSortOrder) << e.what();
    }
    EXPECT_EQ(folderBytes(dir), before);
}
}  // namespace

// The engine's own table: text keys with '_' under a dictionary order, a memo beside them.
TEST(SortOrderWrites, MemoUpdateOfAnEngineTableWithUnderscoreKeys) {
    PARADOX_NEED_SAMPLES();
    TempDir tmp;
    fs::path db = tmp.copySample("paradoxdriver-db/HERCULES.DB");
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        ASSERT_EQ(t->read(5)[0].asString(), "HTML_FOOTER");
        Record r = t->read(5);
        r[1] = Value(std::string(3000, 'h'));
        EXPECT_EQ(t->update(5, r), 5u);
        r = t->read(9);
        r[1] = Value("kept key, new memo");
        t->update(9, r);
        Record late{Value("HTML_FOOTER2"), Value("x")};  // placed by settled compares only
        EXPECT_EQ(t->append(late), 6u);
        Record open{Value("HTML.FOOTER"), Value("x")};
        expectRefusedAndUnchanged(tmp.path(), [&] { t->append(open); });
        t->remove(0);
    }
    EXPECT_EQ(validateTable(db), std::vector<std::string>{});
    auto t = Table::open(db);
    EXPECT_EQ(t->recordCount(), 20u);
    EXPECT_EQ(t->read(4)[1].asString(), std::string(3000, 'h'));
    EXPECT_EQ(t->read(5)[0].asString(), "HTML_FOOTER2");
}

// Keys with '.', '/', '_' and accented letters in the primary key and a case-insensitive
// secondary index: writes the settled rules place go through, the rest are refused cleanly.
TEST(SortOrderWrites, OnlyWritesPlacedByUnknownWeightsAreRefused) {
    struct Case {
        const char* order;
        std::vector<std::pair<std::string, std::string>> rows;  // key, indexed text
        std::pair<std::string, std::string> refused;
    };
    const std::vector<Case> cases = {
        {"ANSII850", {{"A_B", "x_1"}, {"B.1", "Y.2"}, {"C/D", "z/3"}}, {"A.B", "w"}},
        {"intl850",
         {{"\xc9"
           "cole",
           "\xe7"
           "a"},
          {"\xc9t\xe9",
           "\xe7"
           "b"}},
         {"\xc9"
          "c_",
          "a"}},
        {"DBWINUS0", {{"K1", "S_1"}, {"K2", "S_2"}}, {"K3", "S.1"}},  // refused by the index only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        TempDir tmp;
        fs::path db = tmp.path() / "KEYS.DB";
        CreateOptions o;
        o.sortOrder = c.order;
        Table::create(db,
                      {{"KOD", FieldType::Alpha, 10},
                       {"SEHIR", FieldType::Alpha, 20},
                       {"NOT", FieldType::Memo, 10}},
                      1, o);
        Table::createIndex(db, {"ISEHIR", {1}, false, true});
        auto t = Table::open(db, OpenMode::ReadWrite);
        for (const auto& [k, s] : c.rows) {
            Record r{Value(k), Value(s), Value("memo of " + k)};
            t->append(r);
        }
        for (uint32_t i = 0; i < t->recordCount(); ++i) {
            Record r = t->read(i);
            r[2] = Value(std::string(300, char('a' + i)));
            EXPECT_EQ(t->update(i, r), i);
        }
        Record bad{Value(c.refused.first), Value(c.refused.second), Value()};
        expectRefusedAndUnchanged(tmp.path(), [&] { t->append(bad); });
        t->remove(0);
        EXPECT_EQ(validateTable(db), std::vector<std::string>{});
        EXPECT_EQ(validateSecondaryIndexes(*t), std::vector<std::string>{});
        EXPECT_EQ(t->read(0)[2].asString(), std::string(300, 'b'));
    }
}
