/*
 * Checks that a default Value is null and unequal to both integer zero and an empty string.
 */
#include <gtest/gtest.h>
#include <paradox/table.h>

TEST(ParadoxValue, NullIsDistinctFromZero) {
    EXPECT_TRUE(paradox::Value().isNull());
    EXPECT_NE(paradox::Value(), paradox::Value(int64_t(0)));
    EXPECT_NE(paradox::Value(), paradox::Value(std::string()));
}
