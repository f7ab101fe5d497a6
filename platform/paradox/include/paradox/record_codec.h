// A table's records as stored in its .DB (see Table::storedRecords()), read one field at a time.
// Blob fields take their stored room, but their values live in the .MB: the caller keeps them,
// and encode() leaves their room zero.
#pragma once

#include <paradox/table.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace paradox {

class RecordCodec {
public:
    explicit RecordCodec(const std::vector<FieldDesc>& fields);

    std::size_t size() const { return size_; }  // bytes of one record
    std::size_t fieldCount() const { return types_.size(); }
    FieldType type(int field) const { return types_[static_cast<std::size_t>(field)]; }
    // False for blob fields: their values are kept by the caller.
    bool inRecord(int field) const { return !blob_[static_cast<std::size_t>(field)]; }
    int offset(int field) const { return offsets_[static_cast<std::size_t>(field)]; }
    int width(int field) const { return widths_[static_cast<std::size_t>(field)]; }
    // Whether the field's bytes, compared as unsigned bytes, order as its values do (nulls
    // first): whole numbers, dates, times, logicals and text compared byte by byte.
    bool bytesOrder(int field) const;

    // Encodes the in-record fields of `record` into `out` (size() bytes). Throws Error for a
    // value of the wrong kind or range, as a write of it would.
    void encode(const Record& record, std::uint8_t* out) const;
    Value decode(const std::uint8_t* record, int field) const;

    // One field read in place, without making a Value. A null reads as null only.
    bool isNull(const std::uint8_t* record, int field) const;
    // Short, Long, AutoInc; Date (day number), Time (milliseconds).
    std::int64_t integer(const std::uint8_t* record, int field) const;
    // Number, Money, Timestamp (milliseconds), BCD.
    double number(const std::uint8_t* record, int field) const;
    // Alpha up to its first NUL; Bytes at full width.
    std::string_view text(const std::uint8_t* record, int field) const;
    bool logical(const std::uint8_t* record, int field) const;

private:
    std::vector<FieldType> types_;
    std::vector<int> offsets_, widths_, sizeBytes_;
    std::vector<bool> blob_;
    std::vector<std::string> names_;
    std::size_t size_ = 0;
};

}  // namespace paradox
