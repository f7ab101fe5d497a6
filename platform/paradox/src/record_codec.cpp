/*
 * RecordCodec lays a table's fields end to end in a flat record buffer, keeping each field's type,
 * offset, stored width and size byte from the FieldDesc list it is built with. encode writes a
 * whole Record into that buffer through the shared field encoder. The other readers pull one field
 * straight from raw record bytes: decode goes through the shared decoder, while isNull, integer,
 * number, text and logical read the bytes directly. Blob fields are zeroed on encode and read back
 * as an empty Value.
 */
#include "paradox/record_codec.h"

#include <cstring>

#include "pxformat.h"

namespace paradox {
namespace {
// As the table stores them: big-endian with the sign bit flipped, so that bytes sort as values.
std::int64_t wholeAt(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    // Flipping the top bit undoes the stored sign flip: with n=2, bytes 80 05 give 0x8005 and then
    // 0x0005 = 5.
    v ^= std::uint64_t(1) << (8 * n - 1);
    // Sign-extends widths under 8 bytes: 7F FB gives 0xFFFB, whose bit 15 is set, so it becomes
    // -5.
    if (n < 8 && (v & (std::uint64_t(1) << (8 * n - 1)))) v |= ~std::uint64_t(0) << (8 * n);
    return static_cast<std::int64_t>(v);
}
}  // namespace

// Each field starts where the previous one ended, so offsets are running sums of the widths and
// size_ ends as the record length.
RecordCodec::RecordCodec(const std::vector<FieldDesc>& fields) {
    for (const FieldDesc& f : fields) {
        const int sb = detail::sizeByte(f.type, f.size);
        const int w = detail::storedWidth(f.type, sb);
        types_.push_back(f.type);
        blob_.push_back(detail::isBlobType(f.type));
        offsets_.push_back(static_cast<int>(size_));
        widths_.push_back(w);
        sizeBytes_.push_back(sb);
        names_.push_back(f.name);
        size_ += static_cast<std::size_t>(w);
    }
}

// Only the listed types answer true; Number, Money, BCD, blob and any other type answer false.
bool RecordCodec::bytesOrder(int field) const {
    switch (type(field)) {
        case FieldType::Alpha:
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::Logical:
            return true;
        default:
            return false;
    }
}

void RecordCodec::encode(const Record& record, std::uint8_t* out) const {
    static const std::string kWhere = "a record kept in memory";
    // Fields past the end of a short record are encoded as a null Value.
    for (std::size_t i = 0; i < types_.size(); ++i)
        if (blob_[i])
            std::memset(out + offsets_[i], 0, static_cast<std::size_t>(widths_[i]));
        else
            detail::encodeField(types_[i], i < record.size() ? record[i] : Value(),
                                out + offsets_[i], widths_[i], sizeBytes_[i], names_[i], kWhere);
}

Value RecordCodec::decode(const std::uint8_t* record, int field) const {
    const auto i = static_cast<std::size_t>(field);
    // Blob fields decode to an empty Value, since their data lies outside the record.
    if (blob_[i]) return {};
    return detail::decodeField(types_[i], record + offsets_[i], widths_[i], sizeBytes_[i]);
}

bool RecordCodec::isNull(const std::uint8_t* record, int field) const {
    const auto i = static_cast<std::size_t>(field);
    const std::uint8_t* p = record + offsets_[i];
    switch (types_[i]) {
        case FieldType::Alpha:
        case FieldType::Logical:
        case FieldType::BCD:
            // These types are judged null by their first byte alone; other types are null only
            // when every byte is zero, and blobs always report null.
            return p[0] == 0;
        default:
            if (blob_[i]) return true;
            for (int k = 0; k < widths_[i]; ++k)
                if (p[k]) return false;
            return true;
    }
}

std::int64_t RecordCodec::integer(const std::uint8_t* record, int field) const {
    const auto i = static_cast<std::size_t>(field);
    return wholeAt(record + offsets_[i], widths_[i]);
}

double RecordCodec::number(const std::uint8_t* record, int field) const {
    const auto i = static_cast<std::size_t>(field);
    if (types_[i] == FieldType::Number || types_[i] == FieldType::Money) {
        // Big-endian, a positive number's sign bit set and a negative one's bits all flipped.
        const std::uint8_t* p = record + offsets_[i];
        std::uint64_t u = 0;
        for (int k = 0; k < 8; ++k) u = (u << 8) | p[k];
        // An all-zero field is null and reads as 0, so null and a stored zero give the same
        // result.
        if (u == 0) return 0;  // null
        // A positive value was stored with its sign bit set, so that bit is cleared; a negative
        // one was stored fully inverted, so every bit is inverted back.
        u = (u & 0x8000000000000000ull) ? (u & 0x7FFFFFFFFFFFFFFFull) : ~u;
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    // Other types go through the full decode: a double is returned as is, a timestamp gives its
    // ms, and anything else gives 0.
    const Value v = decode(record, field);
    if (v.isDouble()) return v.asDouble();
    if (v.isTimestamp()) return v.asTimestamp().ms;
    return 0;
}

std::string_view RecordCodec::text(const std::uint8_t* record, int field) const {
    const auto i = static_cast<std::size_t>(field);
    const char* p = reinterpret_cast<const char*>(record + offsets_[i]);
    const auto w = static_cast<std::size_t>(widths_[i]);
    // Non-Alpha fields return all their raw bytes; Alpha text stops at the first NUL, or at the
    // full width if it has none.
    if (types_[i] != FieldType::Alpha) return {p, w};
    const void* nul = std::memchr(p, 0, w);
    return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : w};
}

bool RecordCodec::logical(const std::uint8_t* record, int field) const {
    // Only the low seven bits count, so a first byte of 0x80 reads as false.
    return (record[offsets_[static_cast<std::size_t>(field)]] & 0x7F) != 0;
}

}  // namespace paradox
