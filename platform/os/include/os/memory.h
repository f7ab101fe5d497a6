// Large buffers (whole table files held in memory) and the machine's memory size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace os {

// Buffers at least this big come from largeAlloc.
constexpr std::size_t kLargeBuffer = std::size_t(4) << 20;

// Fresh anonymous memory, its first page at a 2 MiB boundary and asked to be backed by huge
// pages where the system allows: a buffer filled at once then costs a handful of page faults
// instead of one per 4 KiB, which on a busy or virtual machine costs more than reading the file.
// Reads as zeros; no more memory is taken than `bytes` rounded to a page. Throws std::bad_alloc.
void* largeAlloc(std::size_t bytes);
// `bytes` as given to largeAlloc (or `reserved` as given to largeReserve).
void largeFree(void* p, std::size_t bytes) noexcept;
// A largeAlloc buffer of `bytes` that can grow in place up to `reserved`: the address space is
// set aside, and only what largeExtend adds is usable, so growing copies and moves nothing.
void* largeReserve(std::size_t bytes, std::size_t reserved);
// Makes `p`'s first `newBytes` usable (zeros past `bytes`); false, changing nothing, when that
// is beyond its reservation. Throws std::bad_alloc when the system refuses the memory.
bool largeExtend(void* p, std::size_t bytes, std::size_t newBytes, std::size_t reserved);

// Blocks for the many equal-sized records a table cache holds for as long as it lives: carved
// from largeAlloc memory in size classes of 64 bytes, so ten thousand rows cost a few huge-page
// faults instead of one per 4 KiB (which on a virtual machine is most of their cost). A freed
// block goes to the next request of its class; the memory stays with the process. Blocks over
// kPoolMax, and every block in sanitizer builds, come from operator new. Thread-safe.
constexpr std::size_t kPoolMax = std::size_t(16) << 10;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolInUse = false;  // the sanitizer checks every block on its own
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolInUse = false;
#else
constexpr bool kPoolInUse = true;
#endif
#else
constexpr bool kPoolInUse = true;
#endif
void* poolAlloc(std::size_t bytes);
void poolFree(void* p, std::size_t bytes) noexcept;

template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(poolAlloc(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { poolFree(p, n * sizeof(T)); }
    friend bool operator==(const PoolAllocator&, const PoolAllocator&) noexcept { return true; }
};

// Physical memory of the machine in bytes (0 when unknown).
std::uint64_t physicalMemory();

}  // namespace os
