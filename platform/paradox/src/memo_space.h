// The memo file's space bookkeeping, at a cost that does not grow with the file: a write
// touches small, busy sets, not trees holding every block the file has.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace paradox::detail {

// 4 KB units, each held once: a bit per unit, and the units in the order they came.
class UnitSet {
public:
    void insert(uint32_t u) {
        const size_t w = u >> 6;
        if (w >= bits_.size()) bits_.resize(std::max(w + 1, bits_.size() * 2));
        const uint64_t bit = uint64_t(1) << (u & 63);
        if (bits_[w] & bit) return;
        bits_[w] |= bit;
        units_.push_back(u);
    }
    bool empty() const { return units_.empty(); }
    void clear() {
        for (uint32_t u : units_) bits_[u >> 6] = 0;
        units_.clear();
    }
    // The units in ascending order.
    const std::vector<uint32_t>& sorted() {
        std::sort(units_.begin(), units_.end());
        return units_;
    }

private:
    std::vector<uint64_t> bits_;
    std::vector<uint32_t> units_;
};

// Suballocated blocks by their largest gap. One ordered set per 16 bytes of room, and a bit per
// set that holds any: the blocks too full for the values being written gather in the low sets
// and are not met again by the writes that follow.
class RoomMap {
public:
    void clear() {
        for (size_t b = 0; b < kBuckets; ++b)
            if (has(b)) buckets_[b].clear();
        nonEmpty_ = {};
    }
    void insert(uint16_t room, uint32_t unit) {
        const size_t b = bucket(room);
        buckets_[b].insert({room, unit});
        nonEmpty_[b >> 6] |= uint64_t(1) << (b & 63);
    }
    void erase(uint16_t room, uint32_t unit) {
        const size_t b = bucket(room);
        buckets_[b].erase({room, unit});
        if (buckets_[b].empty()) nonEmpty_[b >> 6] &= ~(uint64_t(1) << (b & 63));
    }
    // The block with the least room of at least `need`, the lowest unit among equals; false
    // when no block has that much.
    bool leastAtLeast(uint16_t need, uint32_t& unit) const {
        size_t b = bucket(need);
        if (has(b)) {
            auto it = buckets_[b].lower_bound({need, 0});
            if (it != buckets_[b].end()) {
                unit = it->second;
                return true;
            }
        }
        for (++b; b < kBuckets; ++b) {
            const uint64_t rest = nonEmpty_[b >> 6] >> (b & 63);
            if (!rest) {
                b = (b | 63);  // the rest of this word is empty
                continue;
            }
            b += size_t(std::countr_zero(rest));
            unit = buckets_[b].begin()->second;
            return true;
        }
        return false;
    }

private:
    static constexpr size_t kBuckets = 256;
    static size_t bucket(uint16_t room) { return std::min<size_t>(room >> 4, kBuckets - 1); }
    bool has(size_t b) const { return (nonEmpty_[b >> 6] >> (b & 63)) & 1; }
    std::array<std::set<std::pair<uint16_t, uint32_t>>, kBuckets> buckets_;
    std::array<uint64_t, kBuckets / 64> nonEmpty_{};
};

}  // namespace paradox::detail
