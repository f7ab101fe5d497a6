#include "os/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// Sizes around page and huge-page edges: the whole buffer is usable, reads as zeros at first,
// starts at a huge-page boundary, and is given back whole.
TEST(LargeBuffer, WholeBufferUsableAndZeroed) {
    for (std::size_t bytes : {std::size_t(1), std::size_t(4096), os::kLargeBuffer,
                              os::kLargeBuffer + 123, (std::size_t(6) << 20) + 4096}) {
        auto* p = static_cast<unsigned char*>(os::largeAlloc(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::size_t(2) << 20), 0u) << bytes;
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[bytes - 1], 0);
        std::memset(p, 0xAB, bytes);
        EXPECT_EQ(p[bytes / 2], 0xAB);
        os::largeFree(p, bytes);
    }
    EXPECT_GT(os::physicalMemory(), 0u);
}
