// Text key order under the implemented sort orders, and refusal where the order is unknown.
#include <paradox/hooks.h>
#include <paradox/sort_order.h>

#include <gtest/gtest.h>

using namespace paradox;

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
    {"ascii", "AB", "AB C", true, -1},     // a prefix sorts first
    {"ascii", "\xc7" "A", "\xdd" "A", true, -1},  // cp1254 bytes by code
    {"ascii", "\xe7", "\xc7", false, 2},   // folding beyond ASCII is not established
    {"ANSII850", "Los Gatos", "Santa Cruz", true, -1},
    {"ANSII850", "apple", "Banana", true, -1},  // dictionary: a and A together
    {"ANSII850", "Aptos", "APTOS", false, 0},
    {"ANSII850", "Aptos", "APTOS", true, 2},   // tie-break of case not established
    {"DBWINUS0", "--", "AB", true, -1},        // as in AREACODES.XG0
    {"DBWINUS0", "9", "A", true, -1},
    {"intl850", "A B", "AB", true, -1},
    {"DBWINWE0", "\xe9t\xe9", "ete", true, 2},  // accented letters not established
    {"ANSIINTL", "a.b", "ab", true, 2},         // punctuation other than '-' not established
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

TEST(SortOrder, KnownNamesOnly) {
    for (const char* n : {"ascii", "ASCII", "intl850", "ANSII850", "ANSIINTL", "DBWINUS0", "DBWINWE0"}) {
        EXPECT_NE(sortOrderByName(n), nullptr) << n;
        EXPECT_NE(findSortOrder(n), nullptr) << n;
    }
    for (const char* n : {"china", "swedfin", ""}) {
        EXPECT_EQ(sortOrderByName(n), nullptr) << n;
        EXPECT_EQ(findSortOrder(n), nullptr) << n;
    }
    EXPECT_LT(findSortOrder("ascii")("A", "a"), 0);
}
