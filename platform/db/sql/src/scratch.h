// Working memory of a statement (rows kept, joined rows, groups) kept for the next statement of
// the thread: fresh memory costs a page fault per 4 KiB when first written, which on a virtual
// machine costs more than the statement's own work, and the C library hands large blocks back
// to the system when they are freed. Blocks of 64 KiB and more are kept in power-of-two sizes,
// up to kKept bytes in all; smaller ones come from operator new as usual.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace sql {

class ScratchBlocks {
public:
    static constexpr std::size_t kMin = std::size_t(64) << 10;
    static constexpr std::size_t kKept = std::size_t(64) << 20;

    static void* take(std::size_t bytes) {
        if (bytes < kMin) return ::operator new(bytes);
        ScratchBlocks& s = mine();
        const unsigned c = sizeClass(bytes);
        if (c < s.free_.size() && !s.free_[c].empty()) {
            void* p = s.free_[c].back();
            s.free_[c].pop_back();
            s.kept_ -= classBytes(c);
            return p;
        }
        return ::operator new(classBytes(c));
    }
    static void give(void* p, std::size_t bytes) noexcept {
        if (bytes < kMin) return ::operator delete(p);
        ScratchBlocks& s = mine();
        const unsigned c = sizeClass(bytes);
        if (s.kept_ + classBytes(c) > kKept) return ::operator delete(p);
        try {
            if (s.free_.size() <= c) s.free_.resize(c + 1);
            s.free_[c].push_back(p);
            s.kept_ += classBytes(c);
        } catch (...) {
            ::operator delete(p);
        }
    }

    ~ScratchBlocks() {
        for (auto& list : free_)
            for (void* p : list) ::operator delete(p);
    }

private:
    static ScratchBlocks& mine() {
        thread_local ScratchBlocks s;
        return s;
    }
    static unsigned sizeClass(std::size_t bytes) {
        unsigned c = 0;
        while (classBytes(c) < bytes) ++c;
        return c;
    }
    static std::size_t classBytes(unsigned c) { return kMin << c; }

    std::vector<std::vector<void*>> free_;  // by size class
    std::size_t kept_ = 0;
};

template <class T>
struct Scratch {
    using value_type = T;
    Scratch() noexcept = default;
    template <class U>
    Scratch(const Scratch<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(ScratchBlocks::take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { ScratchBlocks::give(p, n * sizeof(T)); }
    friend bool operator==(const Scratch&, const Scratch&) noexcept { return true; }
};

template <class T>
using ScratchVector = std::vector<T, Scratch<T>>;

// Bytes laid end to end in one such block, grown with one copy (a vector of bytes would
// construct them one by one).
class ScratchBytes {
public:
    ScratchBytes() = default;
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;
    ScratchBytes(ScratchBytes&& o) noexcept
        : p_(std::exchange(o.p_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          cap_(std::exchange(o.cap_, 0)) {}
    ~ScratchBytes() {
        if (p_) ScratchBlocks::give(p_, cap_);
    }

    std::uint8_t* data() { return p_; }
    const std::uint8_t* data() const { return p_; }
    std::size_t size() const { return size_; }
    void reserve(std::size_t n) {
        if (n <= cap_) return;
        auto* p = static_cast<std::uint8_t*>(ScratchBlocks::take(n));
        if (size_) std::memcpy(p, p_, size_);
        if (p_) ScratchBlocks::give(p_, cap_);
        p_ = p;
        cap_ = n;
    }
    // Room for `n` more bytes at the end, for the caller to fill.
    std::uint8_t* append(std::size_t n) {
        if (size_ + n > cap_) reserve(std::max({cap_ * 2, size_ + n, std::size_t(256)}));
        std::uint8_t* at = p_ + size_;
        size_ += n;
        return at;
    }

private:
    std::uint8_t* p_ = nullptr;
    std::size_t size_ = 0, cap_ = 0;
};

}  // namespace sql
