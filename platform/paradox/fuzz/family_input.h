// A whole table family as one fuzz input: "PXFAM1", a file count, then per file its extension
// (1-3 characters), a 32-bit little-endian length and its bytes; what follows is the program of
// writes (see table_reader_fuzz.cpp). Input without the magic is a lone .DB.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace paradox::fuzz {

inline constexpr char kMagic[] = "PXFAM1";
inline constexpr size_t kMagicLen = sizeof kMagic - 1;

struct FamilyInput {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // extension, bytes
    std::vector<uint8_t> program;
};

inline std::vector<uint8_t> pack(const FamilyInput& in) {
    std::vector<uint8_t> out(kMagic, kMagic + kMagicLen);
    out.push_back(uint8_t(in.files.size()));
    for (const auto& [ext, bytes] : in.files) {
        out.push_back(uint8_t(ext.size()));
        out.insert(out.end(), ext.begin(), ext.end());
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bytes.size() >> (8 * i)));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.insert(out.end(), in.program.begin(), in.program.end());
    return out;
}

// Any bytes: lengths are cut to what is there, extensions to letters and digits, and a file
// named twice is kept once.
inline FamilyInput unpack(const uint8_t* p, size_t n) {
    FamilyInput in;
    if (n < kMagicLen + 1 || std::string(reinterpret_cast<const char*>(p), kMagicLen) != kMagic) {
        in.files.emplace_back("DB", std::vector<uint8_t>(p, p + n));
        return in;
    }
    size_t at = kMagicLen;
    const size_t count = std::min<size_t>(p[at++], 12);
    for (size_t f = 0; f < count && at < n; ++f) {
        const size_t extLen = std::min<size_t>(p[at++], 3);
        if (extLen == 0 || at + extLen > n) break;
        std::string ext;
        for (size_t i = 0; i < extLen; ++i) {
            char c = char(p[at + i]);
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ext += c;
        }
        at += extLen;
        if (at + 4 > n) break;
        size_t len = 0;
        for (int i = 0; i < 4; ++i) len |= size_t(p[at + size_t(i)]) << (8 * i);
        at += 4;
        len = std::min(len, n - at);
        bool known = ext.empty();
        for (const auto& file : in.files) known = known || file.first == ext;
        if (!known) in.files.emplace_back(ext, std::vector<uint8_t>(p + at, p + at + len));
        at += len;
    }
    in.program.assign(p + at, p + n);
    return in;
}

}  // namespace paradox::fuzz
