// Comparison, hashing and type classes of values inside the engine.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "db/field.h"
#include "db/value.h"

namespace sql {

enum class TypeClass { Null, Text, Number, Date, Boolean, Bytes };

inline TypeClass typeClass(db::DataType t) {
    switch (t) {
        case db::ftString:
        case db::ftMemo:
        case db::ftFmtMemo:
            return TypeClass::Text;
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftWord:
        case db::ftFloat:
        case db::ftCurrency:
        case db::ftBCD:
        case db::ftAutoInc:
        case db::ftLargeint:
            return TypeClass::Number;
        case db::ftDate:
        case db::ftTime:
        case db::ftDateTime:
            return TypeClass::Date;
        case db::ftBoolean:
            return TypeClass::Boolean;
        case db::ftUnknown:
            return TypeClass::Null;
        default:
            return TypeClass::Bytes;
    }
}

inline bool isWhole(db::DataType t) {
    return t == db::ftSmallint || t == db::ftInteger || t == db::ftWord || t == db::ftAutoInc ||
           t == db::ftLargeint;
}

inline bool numeric(const db::Value& v, double& out) {
    if (auto* i = std::get_if<std::int64_t>(&v)) {
        out = static_cast<double>(*i);
        return true;
    }
    if (auto* d = std::get_if<double>(&v)) {
        out = *d;
        return true;
    }
    if (auto* b = std::get_if<bool>(&v)) {
        out = *b ? 1 : 0;
        return true;
    }
    return false;
}

// An integer against a double without rounding the integer (above 2^53 a double cannot hold
// every integer), so that a comparison agrees with the hash equality of joins and groups.
inline int compareExact(std::int64_t i, double d) {
    if (std::isnan(d)) return 0;                // as a comparison through doubles gives
    if (d >= 9223372036854775808.0) return -1;  // 2^63: above every integer
    if (d < -9223372036854775808.0) return 1;
    const auto whole = static_cast<std::int64_t>(d);  // exact: |d| < 2^63, toward zero
    if (i != whole) return i < whole ? -1 : 1;
    const double rest = d - static_cast<double>(whole);
    return rest > 0 ? -1 : (rest < 0 ? 1 : 0);
}

// Three-way comparison of two non-null values; `ok` is false when they cannot be compared.
inline int compareValues(const db::Value& a, const db::Value& b, bool& ok) {
    ok = true;
    auto* ia = std::get_if<std::int64_t>(&a);
    auto* ib = std::get_if<std::int64_t>(&b);
    if (ia && ib) return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
    auto* sa = std::get_if<std::string>(&a);
    auto* sb = std::get_if<std::string>(&b);
    if (sa && sb) {
        int c = sa->compare(*sb);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (sa || sb) {
        ok = false;
        return 0;
    }
    auto* da = std::get_if<double>(&a);
    auto* db = std::get_if<double>(&b);
    if (ia && db) return compareExact(*ia, *db);
    if (da && ib) return -compareExact(*ib, *da);
    double x, y;
    if (numeric(a, x) && numeric(b, y)) return x < y ? -1 : (x > y ? 1 : 0);
    ok = false;
    return 0;
}

// Order for sorting: nulls first, then values; values that cannot be compared order by kind.
inline int orderValues(const db::Value& a, const db::Value& b) {
    bool na = db::isNull(a), nb = db::isNull(b);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    bool ok;
    int c = compareValues(a, b, ok);
    if (ok) return c;
    return a.index() < b.index() ? -1 : (a.index() > b.index() ? 1 : 0);
}

// Equality for grouping and joins: null equals null here (joins skip nulls themselves).
inline bool sameValue(const db::Value& a, const db::Value& b) { return orderValues(a, b) == 0; }

inline std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

inline std::uint64_t hashValue(const db::Value& v) {
    if (db::isNull(v)) return 0x9e3779b97f4a7c15ULL;
    if (auto* s = std::get_if<std::string>(&v)) return std::hash<std::string>{}(*s) * 31 + 7;
    if (auto* i = std::get_if<std::int64_t>(&v)) return mix(static_cast<std::uint64_t>(*i));
    double d = 0;
    numeric(v, d);
    // Whole doubles hash as the integer they equal, so 2 and 2.0 meet.
    if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<std::int64_t>(d)))
        return mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(d)));
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return mix(bits);
}

}  // namespace sql
