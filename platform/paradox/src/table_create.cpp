// Paradox table: create, empty, pack.
#include <ctime>

#include "table_impl.h"

namespace paradox {
namespace {

// Header of an empty MB file as the engine writes it.
std::vector<uint8_t> emptyMb() {
    static const uint8_t head[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73, 0x02, 0x00, 0x29, 0x00,
                                   0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08};
    // One zeroed kMbUnit (4096-byte) unit, with the fixed header copied over its first bytes and
    // the rest left zero.
    std::vector<uint8_t> mb(kMbUnit, 0);
    std::memcpy(mb.data(), head, sizeof head);
    put16(mb.data() + 0x29, 0x02A1);  // in every engine blob file, empty or not
    return mb;
}

}  // namespace

void Table::create(const fs::path& dbFile, std::vector<FieldDesc> fields, int keyFieldCount,
                   CreateOptions o) {
    os::FileStat st;
    bool exists = false;
    try {
        // A stat error is raised through ioFail; only a clean "not there" lets create go on.
        exists = os::fileSystem().stat(dbFile, st);
    } catch (const os::IoError& e) {
        ioFail(e);
    }
    if (exists) fail(ErrorKind::AlreadyExists, "Table " + dbFile.string() + " already exists.");
    // One to 255 fields, and keyFieldCount counts the leading fields that form the key, so 0 means
    // an unkeyed table.
    if (fields.empty() || fields.size() > 255 || keyFieldCount < 0 ||
        keyFieldCount > int(fields.size()))
        fail(ErrorKind::InvalidArgument, "Bad field list for " + name(dbFile) + ".");
    static const int okBlocks[] = {1, 2, 4, 8, 16, 32};
    if (std::find(std::begin(okBlocks), std::end(okBlocks), o.blockSizeKB) == std::end(okBlocks))
        fail(ErrorKind::InvalidArgument, "Bad block size for " + name(dbFile) + ".");
    int recordSize = 0;
    bool blobs = false;
    for (auto& f : fields) {
        // sizeByte is the size byte stored in the header, and storedWidth is the bytes the field
        // takes in a record; both must pass before anything is written.
        int sb = sizeByte(f.type, f.size);
        if (sb <= 0 || sb > 255 || (f.type == FieldType::BCD && f.size > 32) ||
            (isBlobType(f.type) && (f.size < 0 || f.size > 240)) || f.name.empty() ||
            f.name.size() > 25)
            fail(ErrorKind::InvalidArgument,
                 "Bad definition of field '" + f.name + "' for " + name(dbFile) + ".");
        recordSize += storedWidth(f.type, sb);
        blobs = blobs || isBlobType(f.type);
    }
    // Each block begins with 6 bytes (next, prev and count, as Impl reads them), so one record
    // must fit the rest: with 1 KB blocks, records may be up to 1018 bytes.
    if (recordSize > o.blockSizeKB * 1024 - 6)
        fail(ErrorKind::InvalidArgument, "Records of " + name(dbFile) + " do not fit a block.");
    const int sortId = sortOrderId(o.sortOrder);
    if (sortId < 0)
        fail(ErrorKind::UnsupportedSortOrder, "The sort order \"" + o.sortOrder +
                                                  "\" cannot be given to a new table " +
                                                  name(dbFile) + ".");
    size_t nf = fields.size();
    std::vector<uint8_t> h(0x800, 0);
    // Bytes the header needs: 0x78 fixed, 2 per field for type and size, 4 plus 4 per field left
    // zero, 261 for the table name, each field name with its NUL, 2 per field number, and the sort
    // order name with its NUL. For 3 fields named A, BB, CCC and sort order "x" that is 420, so
    // one 0x800 step suffices.
    size_t need = 0x78 + nf * 2 + 4 + nf * 4 + 261 + nf * 2 + o.sortOrder.size() + 1;
    for (auto& f : fields) need += f.name.size() + 1;
    while (h.size() < need) h.resize(h.size() + 0x800, 0);
    uint8_t* p = h.data();
    put16(p + kRecordSize, uint16_t(recordSize));
    // The stored header size is the padded size, a multiple of 0x800, not need.
    put16(p + kHeaderSize, uint16_t(h.size()));
    p[kFileType] = keyFieldCount > 0 ? kKeyedDb : kUnkeyedDb;
    p[kBlockCode] = uint8_t(o.blockSizeKB);
    put16(p + kNumFields, uint16_t(nf));
    put16(p + kKeyFields, uint16_t(keyFieldCount));
    put32(p + kEncryption1, 0xFF00FF00u);
    put32(p + kEncryption2, o.encryption);
    p[kVersion] = 0x0C;
    p[kSortOrderId] = uint8_t(sortId);
    // Values every unencrypted level 4-7 table of the engine carries.
    p[0x3E] = 0x1F;
    p[0x3F] = 0x0F;
    p[0x56] = 0x20;
    put16(p + 0x6C, 0x0101);
    put16(p + 0x58, 0x010C);
    put16(p + 0x5A, 0x010C);
    // The current time is cut to 32 bits.
    put32(p + kUpdateTime, uint32_t(::time(nullptr)));
    put16(p + 0x64, uint16_t(nf + 1));
    put16(p + kCodePage, uint16_t(o.codePage));
    size_t pos = 0x78;
    for (auto& f : fields) {
        p[pos++] = uint8_t(typeCode(f.type));
        p[pos++] = uint8_t(sizeByte(f.type, f.size));
    }
    // These 4 + 4*nf bytes stay zero from the vector's fill.
    pos += 4 + nf * 4;
    std::string tn = dbFile.filename().string();
    // At most 260 name bytes are copied, so the 261st byte is always a zero terminator.
    std::memcpy(p + pos, tn.data(), std::min<size_t>(tn.size(), 260));
    pos += 261;
    for (auto& f : fields) {
        // Each name is terminated by the zero byte skipped after it.
        std::memcpy(p + pos, f.name.data(), f.name.size());
        pos += f.name.size() + 1;
    }
    // The engine keeps the places of the field numbers and of the sort order name relative to
    // 0x58, and the end of the used header.
    put16(p + kFieldNumbersAt, uint16_t(pos - 0x58));
    for (size_t i = 0; i < nf; ++i, pos += 2) put16(p + pos, uint16_t(i + 1));
    put16(p + kSortOrderNameAt, uint16_t(pos - 0x58));
    std::memcpy(p + pos, o.sortOrder.data(), o.sortOrder.size());
    // The used size ends after the sort order name's terminating zero.
    put16(p + kUsedHeaderSize, uint16_t(pos + o.sortOrder.size() + 1));
    // Family files first, the .DB last: a table that exists is complete.
    if (blobs) replaceFile(familyFile(dbFile, ".MB"), emptyMb());
    if (keyFieldCount > 0) {
        // The finished header is parsed back so the key length can be summed from the real field
        // widths, then an empty .PX is built from it.
        Header hd = parseHeader(h, name(dbFile), false);
        Impl tmp;
        tmp.path = dbFile;
        tmp.h = hd;
        for (int i = 0; i < keyFieldCount; ++i) tmp.keyLen += hd.widths[size_t(i)];
        replaceFile(familyFile(dbFile, ".PX"), tmp.buildPx({}));
    }
    fs::path tmpDb = dbFile;
    tmpDb += ".tmp~";
    os::FileSystem& files = os::fileSystem();
    try {
        {
            auto f = files.open(tmpDb, os::OpenFor::CreateNew);
            // The whole header is written under the temporary name; under Power durability it is
            // synced before the link makes it visible as the table.
            f->writeAt(h.data(), h.size(), 0);
            if (durability() == Durability::Power) f->sync();
        }
        // link() refuses an existing target, so a table created meanwhile is never replaced.
        files.link(tmpDb, dbFile);
        // After the link, removing the temporary name leaves dbFile as the file's only name.
        files.remove(tmpDb);
        if (durability() == Durability::Power) files.syncDir(dbFile.parent_path());
    } catch (const os::IoError& e) {
        // A failure to remove the temporary file is ignored so the first error is the one
        // reported.
        try {
            files.remove(tmpDb);
        } catch (const os::IoError&) {
        }
        // EEXIST here means another table took the name first.
        if (e.code() == EEXIST)
            fail(ErrorKind::AlreadyExists, "Table " + dbFile.string() + " already exists.");
        ioFail(e);
    }
}

void Table::createIndex(const fs::path& dbFile, const IndexInfo& index) {
    std::vector<TableExtension*> exts;
    if (auto* s = secondaryIndexExtension()) exts.push_back(s);
    std::vector<std::shared_ptr<TableExtension>> keep;
    {
        std::lock_guard<std::mutex> g(gMutex);
        // Copying the shared pointers under gMutex keeps each extension alive while createIndex
        // runs without the lock.
        keep = extensions();
    }
    for (auto& e : keep) exts.push_back(e.get());
    // The first extension that accepts the index ends the call; if none does, the call fails as
    // Unsupported.
    for (auto* e : exts)
        if (e->createIndex(dbFile, index)) return;
    fail(ErrorKind::Unsupported, "Secondary indexes cannot be created for " + name(dbFile) + ".");
}

// Rebuilds the family in memory from `records` (already in key order for keyed tables); the
// commit writes every file whole, through the journal like any transaction.
static void rebuildFamily(Table::Impl& d, const std::vector<Record>& records) {
    bool blobs = false;
    for (auto& f : d.h.fields) blobs = blobs || isBlobType(f.type);
    d.mutated = true;
    if (blobs) {
        d.loadMb();
        // The .MB shrinks to its header unit and its free-space index is rebuilt for that size
        // before records are re-inserted.
        d.mb.resize(kMbUnit);
        d.indexMb(kMbUnit);
    }
    d.data.clear();
    d.chain.clear();
    d.start.clear();
    d.h.fileBlocks = 0;
    d.h.firstFree = 0;
    d.h.numRecords = 0;
    d.pendingFrees.clear();
    std::vector<uint8_t> raw;
    for (const Record& r : records) {
        // Each record is encoded with no old record and inserted anew, so blocks and blobs are
        // laid out from scratch.
        d.encode(r, raw, nullptr);
        d.insertRaw(raw.data());
    }
    // Per-block dirty sets are dropped because rebuiltFamily makes the commit write every file
    // whole.
    d.dirty.clear();
    d.mbDirty.clear();
    d.rebuiltFamily = true;
    d.dbChanged = true;
    d.pxRewrite = d.h.keyFields > 0;
}

void Table::empty() {
    Impl& d = *d_;
    // A rebuild inside an open transaction is refused, so op always runs it as a transaction of
    // its own.
    if (d.batchDepth > 0)
        fail(ErrorKind::InvalidArgument,
             "Table " + d.file() + " cannot be emptied inside a transaction.");
    d.op(WriteKind::Empty, [&] {
        rebuildFamily(d, {});
        for (auto& o : d.observers) o->rebuilt(*this);
        return 0;
    });
}

void Table::pack() {
    Impl& d = *d_;
    if (d.batchDepth > 0)
        fail(ErrorKind::InvalidArgument,
             "Table " + d.file() + " cannot be packed inside a transaction.");
    d.op(WriteKind::Pack, [&] {
        std::vector<Record> all;
        all.reserve(d.h.numRecords);
        // Records are decoded into owned Records first, since rebuildFamily clears the blocks that
        // crec points into.
        for (uint16_t b : d.chain)
            for (int s = 0; s < d.count(b); ++s) all.push_back(d.decode(d.crec(b, s)));
        rebuildFamily(d, all);
        for (auto& o : d.observers) o->rebuilt(*this);
        return 0;
    });
}

}  // namespace paradox
