// Header layout, field types and the record field codec.
#include <os/ascii.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "pxformat.h"

namespace paradox {

const char* fieldTypeName(FieldType t) {
    switch (t) {
        case FieldType::Alpha:
            return "Alpha";
        case FieldType::Date:
            return "Date";
        case FieldType::Short:
            return "Short";
        case FieldType::Long:
            return "Long";
        case FieldType::Money:
            return "Money";
        case FieldType::Number:
            return "Number";
        case FieldType::Logical:
            return "Logical";
        case FieldType::Memo:
            return "Memo";
        case FieldType::Blob:
            return "Binary";
        case FieldType::FmtMemo:
            return "Formatted memo";
        case FieldType::OLE:
            return "OLE";
        case FieldType::Graphic:
            return "Graphic";
        case FieldType::Time:
            return "Time";
        case FieldType::Timestamp:
            return "Timestamp";
        case FieldType::AutoInc:
            return "AutoInc";
        case FieldType::BCD:
            return "BCD";
        case FieldType::Bytes:
            return "Bytes";
    }
    return "?";
}

// Days from 1 Jan 0001 (day 1), proleptic Gregorian.
int32_t dateFromYmd(int y, int m, int d) {
    // days_from_civil, shifted so that 0001-01-01 is 1.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t unixDays = int64_t(era) * 146097 + int64_t(doe) - 719468;
    return int32_t(unixDays + 719163);
}

void ymdFromDate(int32_t days, int& year, int& month, int& day) {
    int64_t z = int64_t(days) - 719163 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(y + (month <= 2));
}

namespace detail {

void fail(ErrorKind kind, const std::string& message) { throw Error(kind, message); }

int typeCode(FieldType t) {
    switch (t) {
        case FieldType::Alpha:
            return 0x01;
        case FieldType::Date:
            return 0x02;
        case FieldType::Short:
            return 0x03;
        case FieldType::Long:
            return 0x04;
        case FieldType::Money:
            return 0x05;
        case FieldType::Number:
            return 0x06;
        case FieldType::Logical:
            return 0x09;
        case FieldType::Memo:
            return 0x0C;
        case FieldType::Blob:
            return 0x0D;
        case FieldType::FmtMemo:
            return 0x0E;
        case FieldType::OLE:
            return 0x0F;
        case FieldType::Graphic:
            return 0x10;
        case FieldType::Time:
            return 0x14;
        case FieldType::Timestamp:
            return 0x15;
        case FieldType::AutoInc:
            return 0x16;
        case FieldType::BCD:
            return 0x17;
        case FieldType::Bytes:
            return 0x18;
    }
    return 0;
}

bool typeFromCode(int code, FieldType& t) {
    static const FieldType all[] = {FieldType::Alpha,   FieldType::Date,      FieldType::Short,
                                    FieldType::Long,    FieldType::Money,     FieldType::Number,
                                    FieldType::Logical, FieldType::Memo,      FieldType::Blob,
                                    FieldType::FmtMemo, FieldType::OLE,       FieldType::Graphic,
                                    FieldType::Time,    FieldType::Timestamp, FieldType::AutoInc,
                                    FieldType::BCD,     FieldType::Bytes};
    for (FieldType f : all)
        if (typeCode(f) == code) {
            t = f;
            return true;
        }
    return false;
}

int sortOrderId(const std::string& name) {
    static const std::pair<const char*, int> known[] = {
        {"ascii", 0x00},    {"china", 0x03},   {"ANSII850", 0x11}, {"DBWINWE0", 0x40},
        {"DBWINUS0", 0x4C}, {"intl850", 0x54}, {"ANSIINTL", 0x62}};
    for (auto& [n, id] : known)
        if (os::ascii::equalsNoCase(n, name)) return id;
    return -1;
}

bool isBlobType(FieldType t) {
    return t == FieldType::Memo || t == FieldType::Blob || t == FieldType::FmtMemo ||
           t == FieldType::OLE || t == FieldType::Graphic;
}

int storedWidth(FieldType t, int sizeByte) { return t == FieldType::BCD ? 17 : sizeByte; }

int descSize(FieldType t, int sizeByte) {
    switch (t) {
        case FieldType::Alpha:
        case FieldType::Bytes:
        case FieldType::BCD:
            return sizeByte;
        default:
            return isBlobType(t) ? sizeByte - 10 : 0;
    }
}

int storedSize(FieldType t, int size) {
    switch (t) {
        case FieldType::Alpha:
        case FieldType::Bytes:
            return size;
        case FieldType::Short:
            return 2;
        case FieldType::Logical:
            return 1;
        case FieldType::Date:
        case FieldType::Long:
        case FieldType::Time:
        case FieldType::AutoInc:
            return 4;
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Timestamp:
            return 8;
        case FieldType::BCD:
            return 17;
        default:
            return size + 10;  // blobs: the in-record part
    }
}

int sizeByte(FieldType t, int size) { return t == FieldType::BCD ? size : storedSize(t, size); }

namespace {
std::string cstr(const uint8_t* p, size_t max) {
    size_t n = 0;
    while (n < max && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}
}  // namespace

Header parseHeader(const std::vector<uint8_t>& b, const std::string& file, bool allowIndex) {
    auto notParadox = [&](const std::string& why) {
        fail(ErrorKind::NotParadox, file + " is not a Paradox table (" + why + ").");
    };
    auto corrupt = [&](const std::string& why) {
        fail(ErrorKind::Corrupt, "Table " + file + " is damaged: " + why + ".");
    };
    if (b.size() < 0x58) notParadox("file too short");
    Header h;
    h.recordSize = le16(b.data() + kRecordSize);
    h.headerSize = le16(b.data() + kHeaderSize);
    h.fileType = b[kFileType];
    h.version = b[kVersion];
    int code = b[kBlockCode];
    if (h.fileType != kKeyedDb && h.fileType != kUnkeyedDb &&
        !(allowIndex && h.fileType == kPrimaryIndex))
        notParadox("file type " + std::to_string(h.fileType));
    if (h.version < 3 || h.version > 12) notParadox("version byte " + std::to_string(h.version));
    if (code < 1 || code > 32) notParadox("block size code " + std::to_string(code));
    if (h.headerSize < 0x58 || h.recordSize == 0) notParadox("header or record size");
    if (h.headerSize > b.size()) corrupt("the header is cut short");
    h.blockSize = code * 1024;
    if (h.recordSize > h.blockSize - 6) notParadox("record larger than a block");
    h.raw.assign(b.begin(), b.begin() + h.headerSize);
    const uint8_t* p = h.raw.data();
    h.numRecords = le32(p + kNumRecords);
    h.usedBlocks = le16(p + kUsedBlocks);
    h.fileBlocks = le16(p + kFileBlocks);
    h.firstBlock = le16(p + kFirstBlock);
    h.lastBlock = le16(p + kLastBlock);
    h.firstFree = le16(p + kFirstFree);
    int nf = le16(p + kNumFields);
    h.keyFields = le16(p + kKeyFields);
    if (nf < 1 || nf > 255) notParadox("field count " + std::to_string(nf));
    if (h.keyFields > nf) notParadox("key field count");
    bool isIndex = h.fileType == kPrimaryIndex;
    bool newLayout = h.newLayout() && !isIndex;
    const size_t hs = h.headerSize;
    // Every field read below lies inside the header as stored.
    if (newLayout && hs < 0x78)
        corrupt("the header (" + std::to_string(hs) + " bytes) is too short for its level");
    h.encryption = le32(p + kEncryption1);
    if (h.version >= 5 && h.encryption == 0xFF00FF00u) {
        if (hs < kEncryption2 + 4) corrupt("the header is too short for its password word");
        h.encryption = le32(p + kEncryption2);
    }
    if (newLayout) h.codePage = le16(p + kCodePage);

    size_t pos = newLayout ? 0x78 : 0x58;
    if (pos + size_t(nf) * 2 > hs) corrupt("field list beyond the header");
    int offset = 0;
    std::vector<int> sizeBytes;
    for (int i = 0; i < nf; ++i) {
        FieldDesc f;
        if (!typeFromCode(p[pos + 2 * i], f.type))
            notParadox("unknown field type " + std::to_string(p[pos + 2 * i]));
        int sb = p[pos + 2 * i + 1];
        int w = storedWidth(f.type, sb);
        if (w <= 0 || (isBlobType(f.type) && sb < 10)) notParadox("bad field size");
        f.size = descSize(f.type, sb);
        h.offsets.push_back(offset);
        h.widths.push_back(w);
        offset += w;
        h.fields.push_back(f);
        sizeBytes.push_back(sb);
    }
    if (offset + (isIndex ? 6 : 0) != h.recordSize)
        notParadox("field sizes do not add up to the record size");
    if (isIndex) return h;
    pos += size_t(nf) * 2 + 4 + size_t(nf) * 4 + (h.version >= 12 ? 261 : 79);
    for (int i = 0; i < nf; ++i) {
        if (pos >= hs) corrupt("field names beyond the header");
        h.fields[i].name = cstr(p + pos, hs - pos);
        pos += h.fields[i].name.size() + 1;
    }
    if (newLayout && pos + size_t(nf) * 2 < hs) {
        pos += size_t(nf) * 2;
        std::string so = cstr(p + pos, hs - pos);
        bool printable = !so.empty();
        for (unsigned char c : so) printable = printable && c >= 0x20 && c < 0x7F;
        if (printable) h.sortOrder = so;
    }
    return h;
}

namespace {
// Numbers are stored big-endian with the sign bit flipped so that bytes sort as values.
inline uint64_t getBE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}
inline void putBE(uint8_t* p, int n, uint64_t v) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = uint8_t(v);
        v >>= 8;
    }
}
bool allZero(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}
int64_t getInt(const uint8_t* p, int n) {
    uint64_t v = getBE(p, n) ^ (uint64_t(1) << (8 * n - 1));
    if (v & (uint64_t(1) << (8 * n - 1))) v |= ~uint64_t(0) << (8 * n);  // sign-extend
    return int64_t(v);
}
void putInt(uint8_t* p, int n, int64_t v) {
    putBE(p, n, uint64_t(v) ^ (uint64_t(1) << (8 * n - 1)));
}
double getDouble(const uint8_t* p) {
    uint64_t v = getBE(p, 8);
    v = (v & 0x8000000000000000ull) ? (v & 0x7FFFFFFFFFFFFFFFull) : ~v;
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}
void putDouble(uint8_t* p, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    v = (v & 0x8000000000000000ull) ? ~v : (v | 0x8000000000000000ull);
    putBE(p, 8, v);
}
double getBcd(const uint8_t* p, int decimals) {
    bool negative = !(p[0] & 0x80);
    double v = 0;
    int digits = 0;
    for (int i = 1; i < 17; ++i) {
        uint8_t byte = negative ? uint8_t(~p[i]) : p[i];
        for (int nib : {byte >> 4, byte & 0x0F}) {
            if (nib > 9) nib = 0;  // junk beyond the stored precision
            v = v * 10 + nib;
            ++digits;
        }
    }
    v /= std::pow(10.0, decimals);
    return negative ? -v : v;
}
void putBcd(uint8_t* p, double d, int decimals) {
    bool negative = d < 0;
    double a = std::fabs(d);
    // 32 digits, `decimals` of them after the point; round to what fits.
    long double scaled = std::round((long double)a * std::pow(10.0L, decimals));
    uint8_t digits[32] = {};
    for (int i = 31; i >= 0 && scaled >= 1; --i) {
        // fmod is exact, so a digit stays a digit where the value has more digits than the
        // long double keeps.
        digits[i] = uint8_t(std::fmod(scaled, 10.0L));
        scaled = std::floor(scaled / 10);
    }
    p[0] = uint8_t((negative ? 0x00 : 0x80) | 0x40 | (decimals & 0x3F));
    for (int i = 0; i < 16; ++i) {
        uint8_t byte = uint8_t(digits[2 * i] << 4 | digits[2 * i + 1]);
        p[1 + i] = negative ? uint8_t(~byte) : byte;
    }
}
}  // namespace

Value decodeField(FieldType t, const uint8_t* p, int width, int sizeByte) {
    switch (t) {
        case FieldType::Alpha: {
            std::string s = cstr(p, size_t(width));
            if (s.empty()) return {};
            return Value(std::move(s));
        }
        case FieldType::Short:
            if (allZero(p, 2)) return {};
            return Value(getInt(p, 2));
        case FieldType::Long:
        case FieldType::AutoInc:
            if (allZero(p, 4)) return {};
            return Value(getInt(p, 4));
        case FieldType::Date:
            if (allZero(p, 4)) return {};
            return Value(Date{int32_t(getInt(p, 4))});
        case FieldType::Time:
            if (allZero(p, 4)) return {};
            return Value(Time{int32_t(getInt(p, 4))});
        case FieldType::Number:
        case FieldType::Money:
            if (allZero(p, 8)) return {};
            return Value(getDouble(p));
        case FieldType::Timestamp:
            if (allZero(p, 8)) return {};
            return Value(Timestamp{getDouble(p)});
        case FieldType::Logical:
            if (p[0] == 0) return {};
            return Value(bool(p[0] & 0x7F));
        case FieldType::BCD:
            if (p[0] == 0) return {};
            return Value(getBcd(p, sizeByte));
        case FieldType::Bytes:
            if (allZero(p, width)) return {};
            return Value(std::string(reinterpret_cast<const char*>(p), size_t(width)));
        default:
            return {};
    }
}

void encodeField(FieldType t, const Value& v, uint8_t* p, int width, int sizeByte,
                 const std::string& name, const std::string& file) {
    std::memset(p, 0, size_t(width));
    if (v.isNull()) return;
    auto wrong = [&]() {
        fail(ErrorKind::InvalidArgument, "Value of the wrong kind for field '" + name + "' (" +
                                             fieldTypeName(t) + ") of " + file + ".");
    };
    auto number = [&]() -> double {
        if (v.isDouble()) return v.asDouble();
        if (!v.isInt()) wrong();
        return double(v.asInt());
    };
    auto outOfRange = [&](const std::string& x) {
        fail(ErrorKind::InvalidArgument,
             "Value " + x + " is out of range for field '" + name + "' of " + file + ".");
    };
    auto integer = [&](int64_t lo, int64_t hi) -> int64_t {
        if (v.isInt()) {
            if (v.asInt() < lo || v.asInt() > hi) outOfRange(std::to_string(v.asInt()));
            return v.asInt();
        }
        if (!v.isDouble() || std::trunc(v.asDouble()) != v.asDouble()) wrong();
        // Compared as a double first: converting one beyond the integer's range is undefined.
        const double d = v.asDouble();
        if (d < double(lo) || d > double(hi)) {
            char text[32];
            outOfRange(std::string(text, std::to_chars(text, text + sizeof text, d).ptr));
        }
        return int64_t(d);
    };
    switch (t) {
        case FieldType::Alpha: {
            if (!v.isString()) wrong();
            const std::string& s = v.asString();
            size_t n = std::min(s.size(), size_t(width));
            size_t z = s.find('\0');
            if (z != std::string::npos) n = std::min(n, z);
            std::memcpy(p, s.data(), n);
            return;
        }
        case FieldType::Short:
            putInt(p, 2, integer(-32767, 32767));
            return;
        case FieldType::Long:
        case FieldType::AutoInc:
            putInt(p, 4, integer(-2147483647, 2147483647));
            return;
        case FieldType::Date:
            if (!v.isDate()) wrong();
            putInt(p, 4, v.asDate().days);
            return;
        case FieldType::Time:
            if (!v.isTime()) wrong();
            putInt(p, 4, v.asTime().ms);
            return;
        case FieldType::Number:
        case FieldType::Money:
            putDouble(p, number());
            return;
        case FieldType::Timestamp:
            if (!v.isTimestamp()) wrong();
            putDouble(p, v.asTimestamp().ms);
            return;
        case FieldType::Logical:
            if (!v.isBool()) wrong();
            p[0] = v.asBool() ? 0x81 : 0x80;
            return;
        case FieldType::BCD: {
            // 32 digits in all, `sizeByte` of them after the point: a larger value does not fit.
            const double d = number();
            if (!std::isfinite(d) || std::fabs(d) >= std::pow(10.0, 32 - sizeByte)) {
                char text[32];
                outOfRange(std::string(text, std::to_chars(text, text + sizeof text, d).ptr));
            }
            putBcd(p, d, sizeByte);
            return;
        }
        case FieldType::Bytes: {
            if (!v.isString()) wrong();
            const std::string& s = v.asString();
            std::memcpy(p, s.data(), std::min(s.size(), size_t(width)));
            return;
        }
        default:
            return;
    }
}

std::filesystem::path familyFile(const std::filesystem::path& db, const std::string& ext) {
    namespace fs = std::filesystem;
    fs::path want = db;
    want.replace_extension(ext);
    std::error_code ec;
    if (fs::exists(want, ec)) return want;
    std::string stem = db.stem().string();
    auto lower = [](std::string s) {
        for (char& c : s) c = char(os::ascii::toLower(c));
        return s;
    };
    std::string target = lower(stem + ext);
    fs::path dir = db.parent_path().empty() ? fs::path(".") : db.parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (lower(it->path().filename().string()) == target) return it->path();
    return want;  // not present; the name it would get
}

}  // namespace detail
}  // namespace paradox
