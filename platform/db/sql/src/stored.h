// Rows read as the table stores them (see paradox::RecordCodec): a field's value decoded from
// its bytes, and the forms of those bytes the engine compares, hashes and groups on without
// decoding: whole numbers, dates and times (big-endian with the sign bit flipped, all zero for
// null), logicals, and text up to its end (byte-wise, as the engine compares texts).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bound.h"
#include "db/table.h"
#include "paradox/record_codec.h"

namespace sql::stored {

using P = paradox::FieldType;

constexpr double kDateDelta = 693594;  // paradox day number of 30.12.1899

// A field's value as the table's row cache reads it, into `out` (whose text room is reused).
inline void read(const paradox::RecordCodec& codec, const std::uint8_t* rec, int field,
                 Value& out) {
    db::readStoredValue(codec, rec, field, out);
}

inline bool isWholeField(P t) { return t == P::Short || t == P::Long || t == P::AutoInc; }

// Whether a field's key image (see image()) is equal exactly when the values are, and orders
// as they do with nulls first.
inline bool keyed(const paradox::RecordCodec& codec, int field) {
    if (!codec.inRecord(field)) return false;
    switch (codec.type(field)) {
        case P::Alpha:
        case P::Short:
        case P::Long:
        case P::AutoInc:
        case P::Date:
        case P::Time:
        case P::Logical:
            return true;
        default:
            return false;
    }
}

inline int imageWidth(const paradox::RecordCodec& codec, int field) {
    return codec.type(field) == P::Logical ? 1 : codec.width(field);
}

// The field's key image, imageWidth() bytes: the stored bytes, text zeroed past its end (a
// table written elsewhere may leave bytes there), a logical as 0 (null), 1 or 2.
inline void image(const paradox::RecordCodec& codec, const std::uint8_t* rec, int field,
                  std::uint8_t* out) {
    const std::uint8_t* p = rec + codec.offset(field);
    const auto w = static_cast<std::size_t>(codec.width(field));
    switch (codec.type(field)) {
        case P::Alpha: {
            const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, w));
            const std::size_t n = end ? static_cast<std::size_t>(end - p) : w;
            std::memcpy(out, p, n);
            std::memset(out + n, 0, w - n);
            return;
        }
        case P::Logical:
            out[0] = p[0] == 0 ? 0 : (p[0] & 0x7F) ? 2 : 1;
            return;
        default:
            std::memcpy(out, p, w);
    }
}

// A condition "field op constant" decided on the field's stored bytes: against the constant's
// image in the field's encoding (whole numbers, dates), or against its text.
class Test {
public:
    // False when the condition has no such form (then it is evaluated on values).
    bool compile(const paradox::RecordCodec& codec, int field, CmpOp op, const Value& constant) {
        if (!codec.inRecord(field)) return false;
        op_ = op;
        offset_ = codec.offset(field);
        width_ = codec.width(field);
        const P t = codec.type(field);
        if (t == P::Alpha) {
            const auto* s = std::get_if<std::string>(&constant);
            if (!s) return false;
            text_ = true;
            str_ = *s;
            return true;
        }
        std::int64_t whole;
        if (isWholeField(t)) {
            if (auto* i = std::get_if<std::int64_t>(&constant))
                whole = *i;
            else if (!wholeOf(constant, whole))
                return false;
        } else if (t == P::Date) {
            // The value is days from 30.12.1899; the field keeps the paradox day number.
            if (!wholeOf(constant, whole) || whole > (std::int64_t(1) << 40) ||
                whole < -(std::int64_t(1) << 40))
                return false;
            whole += static_cast<std::int64_t>(kDateDelta);
        } else {
            return false;
        }
        // In range, and not the one value whose image is all zero (which reads as null).
        const int bits = 8 * width_;
        const std::int64_t top = (std::int64_t(1) << (bits - 1)) - 1;
        if (bits > 32 || whole > top || whole < -top) return false;
        auto u = static_cast<std::uint64_t>(whole) & ((std::uint64_t(1) << bits) - 1);
        u ^= std::uint64_t(1) << (bits - 1);
        image_ = static_cast<std::uint32_t>(u);  // the bytes read big-endian
        text_ = false;
        return true;
    }

    // 1 true, 0 false, -1 unknown (a null field).
    int truth(const std::uint8_t* rec) const {
        const std::uint8_t* p = rec + offset_;
        int r;
        if (text_) {
            if (p[0] == 0) return -1;
            const auto w = static_cast<std::size_t>(width_);
            const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, w));
            const std::string_view s(reinterpret_cast<const char*>(p),
                                     end ? static_cast<std::size_t>(end - p) : w);
            r = s.compare(str_);
        } else {
            // The bytes as one big-endian number order as they do one by one.
            std::uint32_t v = 0;
            for (int i = 0; i < width_; ++i) v = (v << 8) | p[i];
            if (v == 0) return -1;  // null
            r = v < image_ ? -1 : v > image_;
        }
        return holds(op_, r);
    }

private:
    static bool wholeOf(const Value& v, std::int64_t& out) {
        if (auto* i = std::get_if<std::int64_t>(&v)) {
            out = *i;
            return true;
        }
        auto* d = std::get_if<double>(&v);
        if (!d || !(*d >= -2147483648.0 && *d <= 2147483647.0) || std::trunc(*d) != *d)
            return false;
        out = static_cast<std::int64_t>(*d);
        return true;
    }

    CmpOp op_ = CmpOp::Eq;
    int offset_ = 0;
    int width_ = 0;
    bool text_ = false;
    std::uint32_t image_ = 0;  // the constant's bytes in the field's encoding
    std::string str_;
};

}  // namespace sql::stored
