#include "os/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace os {
namespace {

constexpr std::size_t kHuge = std::size_t(2) << 20;

std::size_t pageSize() {
    static const std::size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t(4096);
    }();
    return page;
}

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* largeAlloc(std::size_t bytes) {
    const std::size_t len = roundUp(bytes == 0 ? 1 : bytes, pageSize());
    // Mapped with room to slide to a huge-page boundary; the ends are given back at once, so
    // only `len` stays mapped.
    const std::size_t mapped = len + kHuge;
    void* base =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t start = (b + kHuge - 1) & ~(std::uintptr_t(kHuge) - 1);
    if (start > b) ::munmap(base, start - b);
    const std::size_t tail = mapped - (start - b) - len;
    if (tail) ::munmap(reinterpret_cast<void*>(start + len), tail);
    // Only whole huge pages: the tail past the last 2 MiB boundary stays in small pages, so no
    // more is ever resident than was asked for. Refused advice (huge pages off) changes nothing.
    if (len >= kHuge) ::madvise(reinterpret_cast<void*>(start), len & ~(kHuge - 1), MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void largeFree(void* p, std::size_t bytes) noexcept {
    if (p) ::munmap(p, roundUp(bytes == 0 ? 1 : bytes, pageSize()));
}

std::uint64_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<std::uint64_t>(pages) * pageSize() : 0;
}

}  // namespace os
