#include "os/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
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

// `len` bytes of address space at a huge-page boundary, with `prot`.
std::uintptr_t mapAligned(std::size_t len, int prot, int flags) {
    // Mapped with room to slide to a huge-page boundary; the ends are given back at once, so
    // only `len` stays mapped.
    const std::size_t mapped = len + kHuge;
    void* base = ::mmap(nullptr, mapped, prot, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t start = (b + kHuge - 1) & ~(std::uintptr_t(kHuge) - 1);
    if (start > b) ::munmap(base, start - b);
    const std::size_t tail = mapped - (start - b) - len;
    if (tail) ::munmap(reinterpret_cast<void*>(start + len), tail);
    return start;
}

}  // namespace

void* largeAlloc(std::size_t bytes) {
    const std::size_t len = roundUp(bytes == 0 ? 1 : bytes, pageSize());
    const std::uintptr_t start = mapAligned(len, PROT_READ | PROT_WRITE, 0);
    // Only whole huge pages: the tail past the last 2 MiB boundary stays in small pages, so no
    // more is ever resident than was asked for. Refused advice (huge pages off) changes nothing.
    if (len >= kHuge) ::madvise(reinterpret_cast<void*>(start), len & ~(kHuge - 1), MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void* largeReserve(std::size_t bytes, std::size_t reserved) {
    const std::size_t total = roundUp(std::max({bytes, reserved, std::size_t(1)}), pageSize());
    // Inaccessible address space costs no memory; what becomes usable is charged then.
    const std::uintptr_t start = mapAligned(total, PROT_NONE, MAP_NORESERVE);
    void* p = reinterpret_cast<void*>(start);
    if (total >= kHuge) ::madvise(p, total & ~(kHuge - 1), MADV_HUGEPAGE);
    try {
        largeExtend(p, 0, bytes, total);
    } catch (...) {
        ::munmap(p, total);
        throw;
    }
    return p;
}

bool largeExtend(void* p, std::size_t bytes, std::size_t newBytes, std::size_t reserved) {
    const std::size_t total = roundUp(reserved, pageSize());
    if (newBytes > total) return false;
    // Whole huge pages at a time, so that the usable part ends on a huge-page boundary and its
    // last 2 MiB can still be backed by one huge page.
    const std::size_t from = bytes == 0 ? 0 : std::min(roundUp(bytes, kHuge), total);
    const std::size_t to = std::min(roundUp(newBytes, kHuge), total);
    if (to > from &&
        ::mprotect(static_cast<char*>(p) + from, to - from, PROT_READ | PROT_WRITE) != 0)
        throw std::bad_alloc();
    return true;
}

void largeFree(void* p, std::size_t bytes) noexcept {
    if (p) ::munmap(p, roundUp(bytes == 0 ? 1 : bytes, pageSize()));
}

namespace {

class Pool {
public:
    static constexpr std::size_t kStep = 64;
    static constexpr std::size_t kChunk = std::size_t(8) << 20;

    void* take(std::size_t bytes) {
        const std::size_t c = (bytes - 1) / kStep;
        std::lock_guard<std::mutex> lock(mutex_);
        if (void* p = free_[c]) {
            free_[c] = *static_cast<void**>(p);
            return p;
        }
        const std::size_t size = (c + 1) * kStep;
        if (static_cast<std::size_t>(end_ - next_) < size) {
            next_ = static_cast<char*>(largeAlloc(kChunk));  // the old chunk's tail is left
            end_ = next_ + kChunk;
        }
        void* p = next_;
        next_ += size;
        return p;
    }
    void give(void* p, std::size_t bytes) noexcept {
        const std::size_t c = (bytes - 1) / kStep;
        std::lock_guard<std::mutex> lock(mutex_);
        *static_cast<void**>(p) = free_[c];
        free_[c] = p;
    }

private:
    std::mutex mutex_;
    void* free_[kPoolMax / kStep] = {};
    char* next_ = nullptr;
    char* end_ = nullptr;
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: blocks may be freed during exit
    return *p;
}

}  // namespace

void* poolAlloc(std::size_t bytes) {
    if (!kPoolInUse || bytes == 0 || bytes > kPoolMax) return ::operator new(bytes);
    return pool().take(bytes);
}

void poolFree(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (!kPoolInUse || bytes == 0 || bytes > kPoolMax) return ::operator delete(p);
    pool().give(p, bytes);
}

std::uint64_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<std::uint64_t>(pages) * pageSize() : 0;
}

}  // namespace os
