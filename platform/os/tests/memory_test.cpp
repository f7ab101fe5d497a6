#include "os/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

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

// A reserved buffer grows in place: what was written stays where it was, the new part reads as
// zeros, and growing past the reservation is refused without harm.
TEST(LargeBuffer, ReservedBufferGrowsInPlace) {
    const std::size_t first = os::kLargeBuffer + 123, reserved = std::size_t(64) << 20;
    auto* p = static_cast<unsigned char*>(os::largeReserve(first, reserved));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::size_t(2) << 20), 0u);
    for (std::size_t i = 0; i < first; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    for (std::size_t grown : {first + 1, std::size_t(9) << 20, std::size_t(40) << 20, reserved}) {
        ASSERT_TRUE(os::largeExtend(p, first, grown, reserved));
        EXPECT_EQ(p[grown - 1], 0) << grown;
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < first; ++i) wrong += p[i] != static_cast<unsigned char>(i * 7 + 1);
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(os::largeExtend(p, reserved, reserved + 1, reserved));
    p[reserved - 1] = 1;
    os::largeFree(p, reserved);
}

// Pool blocks: usable over their whole size, aligned for any record, not shared between live
// blocks; a freed block serves the next request of its size class, and sizes past the pool's
// largest class still work. Several threads at once get distinct blocks.
TEST(Pool, BlocksAreDistinctReusedAndThreadSafe) {
    std::vector<std::pair<unsigned char*, std::size_t>> live;
    for (std::size_t bytes : {std::size_t(1), std::size_t(64), std::size_t(65), std::size_t(4720),
                              os::kPoolMax, os::kPoolMax + 1, std::size_t(1) << 20}) {
        for (int i = 0; i < 3; ++i) {
            auto* p = static_cast<unsigned char*>(os::poolAlloc(bytes));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
            std::memset(p, static_cast<int>(live.size()), bytes);
            live.emplace_back(p, bytes);
        }
    }
    for (std::size_t i = 0; i < live.size(); ++i) {
        const auto [p, bytes] = live[i];
        EXPECT_EQ(p[0], static_cast<unsigned char>(i)) << bytes;
        EXPECT_EQ(p[bytes - 1], static_cast<unsigned char>(i)) << bytes;
    }
    void* freed = live[9].first;  // a 4720-byte block
    os::poolFree(freed, 4720);
    void* again = os::poolAlloc(4700);  // same class of 64 bytes
    if (os::kPoolInUse) {
        EXPECT_EQ(again, freed);
    }
    live[9].first = static_cast<unsigned char*>(again);
    for (auto [p, bytes] : live) os::poolFree(p, bytes);

    std::vector<std::thread> threads;
    std::vector<std::vector<void*>> got(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < 2000; ++i) got[t].push_back(os::poolAlloc(200));
        });
    for (auto& th : threads) th.join();
    std::set<void*> distinct;
    for (auto& v : got)
        for (void* p : v) distinct.insert(p);
    EXPECT_EQ(distinct.size(), 8000u);
    for (auto& v : got)
        for (void* p : v) os::poolFree(p, 200);
}
