// Internal: the on-disk layout shared by the table code and the validator.
#pragma once

#include <paradox/table.h>

#include <cstring>
#include <string>
#include <vector>

#include "le_codec.h"

namespace paradox::detail {

// Header offsets (little-endian control data).
enum : size_t {
    kRecordSize = 0x00,
    kHeaderSize = 0x02,
    kFileType = 0x04,
    kBlockCode = 0x05,
    kNumRecords = 0x06,
    kUsedBlocks = 0x0A,
    kFileBlocks = 0x0C,
    kFirstBlock = 0x0E,
    kLastBlock = 0x10,
    kPxRoot = 0x1E,
    kPxLevels = 0x20,
    kNumFields = 0x21,
    kKeyFields = 0x23,
    kEncryption1 = 0x25,
    kChangeCount1 = 0x2D,
    kVersion = 0x39,
    kAutoInc = 0x49,
    kFirstFree = 0x4D,
    kEncryption2 = 0x5C,
    kCodePage = 0x6A,
    kSortOrderId = 0x29,
    kMaxBlocks = 0x3A,
    kUsedHeaderSize = 0x51,
    kUpdateTime = 0x60,
    kFieldNumbersAt = 0x66,
    kSortOrderNameAt = 0x6E,
    // In a .PX the engine keeps its copy of the table's change count one byte lower.
    kPxChangeCount = 0x2C,
};

// The sort order's id byte (0x29) for a sort order name, as the engine's files carry them; -1
// for a name none of them shows.
int sortOrderId(const std::string& name);

enum FileType : uint8_t { kKeyedDb = 0, kPrimaryIndex = 1, kUnkeyedDb = 2 };

int typeCode(FieldType t);
bool typeFromCode(int code, FieldType& t);
bool isBlobType(FieldType t);
// Bytes the field takes in a record, from the stored size byte.
int storedWidth(FieldType t, int sizeByte);
// Bytes the field takes in a record, from FieldDesc::size.
int storedSize(FieldType t, int descSize);
// FieldDesc::size from the stored size byte and back (a BCD field stores its precision).
int descSize(FieldType t, int sizeByte);
int sizeByte(FieldType t, int descSize);

struct Header {
    std::vector<uint8_t> raw;  // the whole header block as stored
    uint16_t recordSize = 0, headerSize = 0;
    uint8_t fileType = 0, version = 0;
    int blockSize = 0;
    uint32_t numRecords = 0;
    uint16_t usedBlocks = 0, fileBlocks = 0, firstBlock = 0, lastBlock = 0, firstFree = 0;
    int keyFields = 0;
    uint32_t encryption = 0;
    int codePage = 0;
    std::string sortOrder;
    std::vector<FieldDesc> fields;
    std::vector<int> offsets;  // field offsets in a record
    std::vector<int> widths;
    bool newLayout() const { return version >= 5; }  // 4.0 and later: 0x58..0x77 block present
};

// Parses and checks a .DB header (also .PX when allowIndex). Throws Error naming `file`.
Header parseHeader(const std::vector<uint8_t>& bytes, const std::string& file, bool allowIndex);

void cryptDbBlock(uint8_t* block, size_t size, uint32_t key, uint32_t blockNo, bool encrypt);
void cryptMbBlock(uint8_t* block, size_t size, uint32_t key, bool encrypt);

// Field codec (record bytes <-> Value). Blob fields decode the in-record part only.
Value decodeField(FieldType t, const uint8_t* p, int width, int sizeByte);
void encodeField(FieldType t, const Value& v, uint8_t* p, int width, int sizeByte,
                 const std::string& fieldName, const std::string& file);

// Sibling family file with the given extension, matched without regard to case.
std::filesystem::path familyFile(const std::filesystem::path& db, const std::string& ext);

[[noreturn]] void fail(ErrorKind kind, const std::string& message);

}  // namespace paradox::detail
