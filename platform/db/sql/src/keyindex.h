// Open-addressing hash from key tuples to dense ids in first-seen order (joins, groups).
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "scratch.h"
#include "values.h"

namespace sql {

// Twice the slots, each id placed again by its kept hash (linear probing).
template <class Slots, class Hashes>
void growSlots(Slots& slots, const Hashes& hashes) {
    Slots next(slots.size() * 2, -1);
    const std::size_t mask = next.size() - 1;
    for (std::size_t id = 0; id < hashes.size(); ++id) {
        std::size_t s = hashes[id] & mask;
        while (next[s] >= 0) s = (s + 1) & mask;
        next[s] = static_cast<std::int32_t>(id);
    }
    slots.swap(next);
}

class KeyIndex {
public:
    explicit KeyIndex(std::size_t width) : w_(width), slots_(16, -1) {}

    static std::uint64_t hashKey(const db::Value* const* key, std::size_t width) {
        std::uint64_t h = 0x243f6a8885a308d3ULL;
        for (std::size_t i = 0; i < width; ++i) h = mix(h ^ hashValue(*key[i])) + i;
        return h;
    }

    // The id of an equal key, or -1; with `add`, a new key gets the next id. A new key's texts
    // are kept by address, not copied, so they must stay where they are while the index lives
    // (the tables' rows; result rows, whose values stay put when a row is moved whole); texts
    // inside `scratch`, the caller's room for computed values, are copied. Other values are
    // copied too: small, and compared more often than they are added.
    std::int32_t find(const db::Value* const* key, std::uint64_t h, bool add,
                      const std::vector<db::Value>* scratch = nullptr) {
        std::size_t mask = slots_.size() - 1;
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
            std::int32_t id = slots_[s];
            if (id < 0) {
                if (!add) return -1;
                id = static_cast<std::int32_t>(hashes_.size());
                hashes_.push_back(h);
                for (std::size_t i = 0; i < w_; ++i) {
                    const db::Value* v = key[i];
                    std::less<const db::Value*> before;
                    const bool computed = scratch && !before(v, scratch->data()) &&
                                          before(v, scratch->data() + scratch->size());
                    if (computed || !std::holds_alternative<std::string>(*v)) {
                        owned_.push_back(*v);
                        v = &owned_.back();
                    }
                    keys_.push_back(v);
                }
                slots_[s] = id;
                if (hashes_.size() * 2 > slots_.size()) grow();
                return id;
            }
            if (hashes_[id] == h && equal(id, key)) return id;
        }
    }

    const db::Value* const* key(std::int32_t id) const {
        return &keys_[static_cast<std::size_t>(id) * w_];
    }
    std::size_t size() const { return hashes_.size(); }

private:
    bool equal(std::int32_t id, const db::Value* const* key) const {
        const db::Value* const* k = this->key(id);
        for (std::size_t i = 0; i < w_; ++i)
            if (!sameValue(*k[i], *key[i])) return false;
        return true;
    }
    void grow() { growSlots(slots_, hashes_); }

    std::size_t w_;
    std::vector<const db::Value*> keys_;
    std::deque<db::Value> owned_;  // copied key values; a deque keeps their addresses
    std::vector<std::uint64_t> hashes_;
    std::vector<std::int32_t> slots_;
};

// The same for keys that are fixed-width bytes (stored fields' images, whole numbers), kept
// in one block: equal bytes are equal keys.
class BytesIndex {
public:
    explicit BytesIndex(std::size_t width) : w_(width), slots_(16, -1) {}

    std::int32_t find(const std::uint8_t* key, bool add) {
        const std::uint64_t h = hash(key);
        std::size_t mask = slots_.size() - 1;
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
            std::int32_t id = slots_[s];
            if (id < 0) {
                if (!add) return -1;
                id = static_cast<std::int32_t>(hashes_.size());
                hashes_.push_back(h);
                std::memcpy(keys_.append(w_), key, w_);
                slots_[s] = id;
                if (hashes_.size() * 2 > slots_.size()) grow();
                return id;
            }
            if (hashes_[id] == h && std::memcmp(this->key(id), key, w_) == 0) return id;
        }
    }

    const std::uint8_t* key(std::int32_t id) const {
        return keys_.data() + static_cast<std::size_t>(id) * w_;
    }
    std::size_t size() const { return hashes_.size(); }

private:
    std::uint64_t hash(const std::uint8_t* k) const {
        std::uint64_t h = 0x243f6a8885a308d3ULL;
        std::size_t i = 0;
        for (; i + 8 <= w_; i += 8) {
            std::uint64_t x;
            std::memcpy(&x, k + i, 8);
            h = mix(h ^ x) + i;
        }
        if (i < w_) {
            std::uint64_t x = 0;
            std::memcpy(&x, k + i, w_ - i);
            h = mix(h ^ x) + i;
        }
        return mix(h);
    }
    void grow() { growSlots(slots_, hashes_); }

    std::size_t w_;
    ScratchBytes keys_;
    ScratchVector<std::uint64_t> hashes_;
    ScratchVector<std::int32_t> slots_;
};

}  // namespace sql
