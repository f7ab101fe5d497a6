#include <paradox/table.h>

#include <gtest/gtest.h>

TEST(ParadoxValue, NullIsDistinctFromZero) {
    EXPECT_TRUE(paradox::Value().isNull());
    EXPECT_NE(paradox::Value(), paradox::Value(int64_t(0)));
    EXPECT_NE(paradox::Value(), paradox::Value(std::string()));
}
