#include <os/ascii.h>
#include <os/fileio.h>
#include <paradox/hooks.h>
#include <paradox/secondary_index.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "journal.h"
#include "pxformat.h"
#include "secondary_index_file.h"

namespace paradox {

namespace fs = std::filesystem;
using detail::IndexFile;

namespace {

std::string upper(std::string s) {
    for (auto& c : s) c = char(os::ascii::toUpper(c));
    return s;
}
bool sameName(std::string_view a, std::string_view b) {
    return upper(std::string(a)) == upper(std::string(b));
}
bool isHex(char c) { return os::ascii::isXDigit(static_cast<unsigned char>(c)); }

// An index of an open table: its files, what it covers, and where each X field comes from.
struct OpenIndex {
    std::unique_ptr<IndexFile> file;
    IndexInfo info;
};

std::unique_ptr<IndexFile> openPair(const IndexFilePair& p, bool writable) {
    return IndexFile::open(p.x, p.y, writable);
}

// Matches the X fields to the table's fields by name and works out the index fields: the X key
// is the index fields followed by the primary key fields that are not among them.
IndexInfo describe(IndexFile& f, const Table& t) {
    IndexInfo info;
    auto& fields = const_cast<std::vector<detail::KeyField>&>(f.fields());
    for (auto& k : fields) {
        k.tableField = t.fieldIndex(k.name);
        if (k.tableField < 0)
            throw Error(ErrorKind::IndexOutOfDate,
                        "Index " + f.xPath().string() + " names field '" + k.name +
                            "' which table " + t.path().string() + " lacks");
    }
    size_t n = fields.size();
    while (n > 1 && fields[n - 1].tableField < t.keyFieldCount()) --n;
    for (size_t i = 0; i < n; ++i) info.fieldNumbers.push_back(fields[i].tableField);
    info.name = f.composite() ? f.indexName() : std::string();
    info.caseSensitive = f.caseSensitive();
    info.maintained = f.maintained();
    return info;
}

std::vector<OpenIndex> openIndexes(Table& t, bool writable) {
    std::vector<OpenIndex> out;
    for (const auto& p : findIndexFiles(t.path())) {
        OpenIndex oi;
        try {
            oi.file = openPair(p, writable);
        } catch (const Error& e) {
            // Gone since the folder was listed, or read as before the interrupted write that
            // created it (a reader beside a dead writer's journal).
            if (e.kind() == ErrorKind::NotFound) continue;
            throw;
        }
        oi.info = describe(*oi.file, t);
        out.push_back(std::move(oi));
    }
    return out;
}

std::string keyOf(const IndexFile& f, const Record& r) {
    std::string k(size_t(f.keySize()), '\0');
    for (const auto& kf : f.fields()) {
        const Value& v = size_t(kf.tableField) < r.size() ? r[size_t(kf.tableField)] : Value();
        detail::encodeValue(kf.type, kf.size, v, reinterpret_cast<uint8_t*>(k.data()) + kf.offset);
    }
    return k;
}

std::string recordOf(const IndexFile& f, const Record& r, uint16_t block) {
    std::string k = keyOf(f, r);
    uint16_t s = block ^ 0x8000;
    k.push_back(char(s >> 8));
    k.push_back(char(s & 0xff));
    return k;
}

std::vector<std::string> expectedRecords(Table& t, const IndexFile& f) {
    std::vector<std::string> recs;
    t.scan([&](uint32_t ord, const Record& r) {
        recs.push_back(recordOf(f, r, t.location(ord).block));
    });
    return recs;
}

void refuseUnsupported(const OpenIndex& oi, const Table& t) {
    if (oi.file->hasText() && !oi.file->sortOrder())
        throw Error(ErrorKind::UnsupportedSortOrder,
                    "Table " + t.path().string() + " orders text by sort order '" +
                        oi.file->sortOrderName() +
                        "', which is not implemented; writing would leave index " +
                        oi.file->xPath().filename().string() +
                        " out of order, so the write was refused");
}

// Keeps the index files of one open table in step with its writes.
class IndexObserver final : public TableObserver {
public:
    explicit IndexObserver(std::vector<OpenIndex> idx) : idx_(std::move(idx)) {}

    void beforeWrite(Table& t, WriteKind) override {
        if (stale_) refuseChangedIndexSet(t);
        for (auto& oi : idx_) {
            // Read under the write lock when another writer changed the family since.
            if (stale_) oi.file->refresh();
            refuseUnsupported(oi, t);
        }
        stale_ = false;
    }
    void familyReloaded(Table&) override { stale_ = true; }
    void prepareCommit(Table&, std::vector<FileWrite>& writes) override {
        for (auto& oi : idx_) oi.file->collect(writes);
    }
    void recordInserted(Table& t, uint32_t ord, const Record& r) override {
        if (idx_.empty()) return;
        uint16_t b = t.location(ord).block;
        for (auto& oi : idx_) oi.file->insert(recordOf(*oi.file, r, b));
    }
    void recordUpdated(Table& t, uint32_t, const Record& before, uint32_t newOrd,
                       const Record& after) override {
        if (idx_.empty()) return;
        uint16_t b = t.location(newOrd).block;
        for (auto& oi : idx_) {
            std::string kb = keyOf(*oi.file, before), ka = keyOf(*oi.file, after);
            if (kb == ka) {
                oi.file->setHint(ka, b);
            } else {
                oi.file->erase(kb);
                oi.file->insert(recordOf(*oi.file, after, b));
            }
        }
    }
    bool readsBefore() const override { return !idx_.empty(); }
    void recordDeleted(Table&, uint32_t, const Record& before) override {
        for (auto& oi : idx_) oi.file->erase(keyOf(*oi.file, before));
    }
    void blocksChanged(Table& t, const BlockChange& c) override {
        if (idx_.empty()) return;
        auto fix = [&](uint32_t o) {
            Record r = t.read(o);
            uint16_t b = t.location(o).block;
            for (auto& oi : idx_) oi.file->setHint(keyOf(*oi.file, r), b);
        };
        if (!c.newBlock) {
            for (uint32_t o = c.firstOrdinal; o < c.firstOrdinal + c.count; ++o) fix(o);
            return;
        }
        // A split: walk from the given ordinal through both halves, whatever block it starts in.
        bool seenNew = false;
        for (uint32_t o = c.firstOrdinal; o < t.recordCount(); ++o) {
            uint16_t b = t.location(o).block;
            if (b == c.newBlock)
                seenNew = true;
            else if (seenNew)
                break;
            if (b == c.splitBlock || b == c.newBlock) fix(o);
        }
    }
    void rebuilt(Table& t) override {
        for (auto& oi : idx_) oi.file->rebuild(expectedRecords(t, *oi.file));
    }
    void afterWrite(Table&) override {
        for (auto& oi : idx_) oi.file->committed();
    }
    void writeFailed(Table&) override {
        for (auto& oi : idx_) {
            try {
                oi.file->rollback();
            } catch (...) {
                stale_ = true;
            }
        }
    }

private:
    // Another program created or removed an index since this table was opened: writing on
    // would leave the new one behind the data, so the table must be opened again.
    void refuseChangedIndexSet(Table& t) const {
        std::vector<fs::path> now, open;
        for (const auto& p : findIndexFiles(t.path())) now.push_back(p.x);
        for (const auto& oi : idx_) open.push_back(oi.file->xPath());
        if (now == open) return;
        throw Error(ErrorKind::IndexOutOfDate,
                    "The secondary indexes of table " + t.path().string() +
                        " changed since it was opened; open it again to change it.");
    }

    std::vector<OpenIndex> idx_;
    bool stale_ = true;  // read at open, outside the write lock
};

class IndexExtension final : public TableExtension {
public:
    std::unique_ptr<TableObserver> attach(Table& t, std::vector<IndexInfo>& indexes,
                                          bool& handles) override {
        std::vector<OpenIndex> idx;
        try {
            idx = openIndexes(t, false);
        } catch (const Error& e) {
            if (e.kind() == ErrorKind::Io) throw;  // the disk failed, not the index
            // An index we cannot read: the table stays readable, writes are refused by the core.
            handles = false;
            return std::make_unique<IndexObserver>(std::vector<OpenIndex>{});
        }
        for (const auto& oi : idx) indexes.push_back(oi.info);
        handles = true;
        return std::make_unique<IndexObserver>(std::move(idx));
    }
    bool createIndex(const fs::path& dbFile, const IndexInfo& info) override;
};

std::string hex2(int v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xff);
    return b;
}

}  // namespace

std::vector<IndexFilePair> findIndexFiles(const fs::path& dbFile) {
    std::vector<IndexFilePair> out;
    fs::path dir = dbFile.parent_path().empty() ? fs::path(".") : dbFile.parent_path();
    const std::string stem = upper(dbFile.stem().string());
    std::vector<fs::path> xs, ys;
    std::vector<std::string> names;
    try {
        os::fileSystem().openFolder(dir)->names(names);
    } catch (const os::IoError& e) {
        // A folder missing or not ours to list shows no index files; a failing disk is reported.
        if (e.code() != EACCES && e.code() != ENOENT) throw Error(ErrorKind::Io, e.what());
    }
    for (const std::string& n : names) {
        const fs::path e = dir / n;
        if (upper(e.stem().string()) != stem) continue;
        std::string ext = upper(e.extension().string());
        bool idx =
            ext.size() == 4 && (ext[1] == 'X' || ext[1] == 'Y') &&
            ((ext[2] == 'G' && isHex(ext[3])) || (isHex(ext[2]) && isHex(ext[3]) && ext[2] != 'G'));
        if (!idx) continue;
        (ext[1] == 'X' ? xs : ys).push_back(e);
    }
    std::sort(xs.begin(), xs.end());
    for (const auto& x : xs) {
        std::string want = upper(x.extension().string()).substr(1);
        want[0] = 'Y';
        for (const auto& y : ys)
            if (upper(y.extension().string()).substr(1) == want) out.push_back({x, y});
    }
    return out;
}

void scanByIndex(Table& t, std::string_view indexName,
                 const std::function<void(uint32_t, const Record&)>& cb,
                 const std::optional<Record>& low, const std::optional<Record>& high) {
    // The index files and the records are read under the family's read lock, so that they are
    // one commit; the callback runs after it is released (it may write).
    std::vector<std::pair<uint32_t, Record>> found;
    bool known = false;
    t.readLocked([&] {
        for (auto& oi : openIndexes(t, false)) {
            const auto& fields = oi.file->fields();
            bool match = oi.info.name.empty() ? (oi.info.fieldNumbers.size() == 1 &&
                                                 sameName(indexName, fields[0].name))
                                              : sameName(indexName, oi.info.name);
            if (!match) continue;
            known = true;
            const IndexFile& f = *oi.file;
            auto bound = [&](const std::optional<Record>& r, size_t& n) {
                std::string k(size_t(f.keySize()), '\0');
                n = r ? std::min(r->size(), oi.info.fieldNumbers.size()) : 0;
                for (size_t i = 0; i < n; ++i)
                    detail::encodeValue(fields[i].type, fields[i].size, (*r)[i],
                                        reinterpret_cast<uint8_t*>(k.data()) + fields[i].offset);
                return k;
            };
            size_t nLow = 0, nHigh = 0;
            std::string lo = bound(low, nLow), hi = bound(high, nHigh);
            std::vector<Record> keys;
            f.forEach([&](const uint8_t* rec, uint16_t) {
                if (nLow &&
                    f.compareKeys(rec, reinterpret_cast<const uint8_t*>(lo.data()), nLow) < 0)
                    return;
                if (nHigh &&
                    f.compareKeys(rec, reinterpret_cast<const uint8_t*>(hi.data()), nHigh) > 0)
                    return;
                Record pk;
                for (int k = 0; k < t.keyFieldCount(); ++k)
                    for (const auto& kf : fields)
                        if (kf.tableField == k)
                            pk.push_back(detail::decodeValue(kf.type, kf.size, rec + kf.offset));
                keys.push_back(std::move(pk));
            });
            found.reserve(keys.size());
            for (const auto& pk : keys) {
                auto ord = t.findKey(pk);
                if (!ord)
                    throw Error(ErrorKind::IndexOutOfDate,
                                "Index is out of date: " + f.xPath().string() +
                                    " points to a record that table " + t.path().string() +
                                    " lacks");
                found.emplace_back(*ord, t.read(*ord));
            }
            return;
        }
    });
    if (!known)
        throw Error(ErrorKind::NotFound, "Table " + t.path().string() + " has no index named '" +
                                             std::string(indexName) + "'");
    for (const auto& [ord, rec] : found) cb(ord, rec);
}

namespace {

// Indexes of an unkeyed table point at records by number ("Tup No", "Tup Offset") instead of
// by primary key: a kind we read past and never maintain (writes to such a table are refused).
bool recordNumberIndex(const IndexFile& f) {
    return std::any_of(f.fields().begin(), f.fields().end(), [](const detail::KeyField& k) {
        return sameName(k.name, "Tup No") || sameName(k.name, "Tup Offset");
    });
}

// The indexes of `t` that we maintain, opened; one problem for each of the others.
std::vector<OpenIndex> indexesToCheck(Table& t, std::vector<std::string>& problems) {
    std::vector<OpenIndex> out;
    for (const auto& p : findIndexFiles(t.path())) {
        const std::string name = p.x.filename().string();
        try {
            OpenIndex oi;
            oi.file = openPair(p, false);
            if (recordNumberIndex(*oi.file) || t.keyFieldCount() == 0) {
                problems.push_back(name +
                                   ": an index of an unkeyed table (by record number), a kind this "
                                   "program does not maintain");
                continue;
            }
            oi.info = describe(*oi.file, t);
            out.push_back(std::move(oi));
        } catch (const Error& e) {
            if (e.kind() == ErrorKind::NotFound) continue;  // gone since listed (see openIndexes)
            problems.push_back(t.keyFieldCount() == 0
                                   ? name +
                                         ": an index of an unkeyed table, a kind this program does "
                                         "not maintain (" +
                                         e.what() + ")"
                                   : std::string(e.what()));
        }
    }
    return out;
}

// Under the family's read lock: the index files and the records of one commit.
void validateLocked(Table& t, std::vector<std::string>& out) {
    for (auto& oi : indexesToCheck(t, out)) {
        auto problems = oi.file->check();
        out.insert(out.end(), problems.begin(), problems.end());
        auto want = expectedRecords(t, *oi.file);
        auto have = oi.file->records();
        try {
            std::stable_sort(
                want.begin(), want.end(), [&](const std::string& a, const std::string& b) {
                    return oi.file->compareKeys(reinterpret_cast<const uint8_t*>(a.data()),
                                                reinterpret_cast<const uint8_t*>(b.data())) < 0;
                });
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::UnsupportedSortOrder) throw;
            // Keys whose order the sort order leaves open: the same records, order checked above
            // as far as it is settled.
            std::sort(want.begin(), want.end());
            std::sort(have.begin(), have.end());
        }
        if (have.size() != want.size())
            out.push_back(oi.file->xPath().filename().string() + ": " +
                          std::to_string(have.size()) + " records, the data gives " +
                          std::to_string(want.size()));
        for (size_t i = 0; i < std::min(have.size(), want.size()); ++i)
            if (have[i] != want[i]) {
                out.push_back(
                    oi.file->xPath().filename().string() + ": record " + std::to_string(i) +
                    (have[i].substr(0, have[i].size() - 2) == want[i].substr(0, want[i].size() - 2)
                         ? " holds block hint " +
                               std::to_string((uint8_t(have[i][have[i].size() - 2]) << 8 |
                                               uint8_t(have[i].back())) ^
                                              0x8000) +
                               " but the record lies in block " +
                               std::to_string((uint8_t(want[i][want[i].size() - 2]) << 8 |
                                               uint8_t(want[i].back())) ^
                                              0x8000)
                         : " differs from a rebuild"));
                break;
            }
    }
}

}  // namespace

std::vector<std::string> validateSecondaryIndexes(Table& t) {
    std::vector<std::string> out;
    t.readLocked([&] { validateLocked(t, out); });
    return out;
}

// A new index is a write transaction of the family like any other: under the write lock, its
// files built in memory from the records and created by the journal's commit, so a crash or a
// full disk leaves the family without them or with them whole.
bool IndexExtension::createIndex(const fs::path& dbFile, const IndexInfo& info) {
    auto t = Table::open(dbFile, OpenMode::ReadWrite);
    const auto& fields = t->fields();
    const std::string where = "Cannot create index on " + dbFile.string() + ": ";
    if (t->keyFieldCount() == 0)
        throw Error(ErrorKind::Unsupported, where + "the table has no primary key");
    if (info.fieldNumbers.empty())
        throw Error(ErrorKind::InvalidArgument, where + "no fields given");
    bool text = false;
    for (int f : info.fieldNumbers) {
        if (f < 0 || size_t(f) >= fields.size())
            throw Error(ErrorKind::InvalidArgument, where + "field number out of range");
        if (!detail::canBeIndexKey(fields[size_t(f)].type))
            throw Error(ErrorKind::Unsupported,
                        where + "field '" + fields[size_t(f)].name + "' cannot be indexed");
        text = text || fields[size_t(f)].type == FieldType::Alpha;
    }
    // A table before level 4 names no sort order: its text is in byte order.
    if (text && !t->sortOrderName().empty() && !sortOrderByName(t->sortOrderName()))
        throw Error(ErrorKind::UnsupportedSortOrder,
                    where + "sort order '" + t->sortOrderName() + "' is not implemented");
    for (const auto& have : t->secondaryIndexes())
        if ((!info.name.empty() && sameName(have.name, info.name)) ||
            (have.name.empty() && info.name.empty() && have.fieldNumbers == info.fieldNumbers))
            throw Error(ErrorKind::AlreadyExists, where + "an index of that name exists");

    const int first = info.fieldNumbers.front();
    bool plain = info.fieldNumbers.size() == 1 && info.caseSensitive &&
                 (info.name.empty() || sameName(info.name, fields[size_t(first)].name));
    bool lowerExt = dbFile.extension().string() == ".db";
    auto ext = [&](std::string e) {
        if (lowerExt)
            for (auto& c : e) c = char(os::ascii::toLower(c));
        return e;
    };
    fs::path x = dbFile, y = dbFile;
    if (plain) {
        x.replace_extension(ext(".X" + hex2(first + 1)));
        y.replace_extension(ext(".Y" + hex2(first + 1)));
    } else {
        std::string used;
        for (const auto& p : findIndexFiles(dbFile)) used += upper(p.x.extension().string());
        int n = 0;
        while (n < 16 && used.find(".XG" + hex2(n).substr(1)) != std::string::npos) ++n;
        if (n == 16) throw Error(ErrorKind::Unsupported, where + "no free index file name");
        x.replace_extension(ext(".XG" + hex2(n).substr(1)));
        y.replace_extension(ext(".YG" + hex2(n).substr(1)));
    }
    if (!plain && info.name.empty())
        throw Error(ErrorKind::InvalidArgument,
                    where + "a composite or case-insensitive index needs a name");

    std::vector<int> keyFields = info.fieldNumbers;
    for (int k = 0; k < t->keyFieldCount(); ++k)
        if (std::find(keyFields.begin(), keyFields.end(), k) == keyFields.end())
            keyFields.push_back(k);
    t->beginTransaction();  // the write lock; the records as last committed
    try {
        detail::TableShape shape;
        shape.fields = fields;
        shape.keyFieldCount = t->keyFieldCount();
        shape.blockSizeBytes = t->blockSizeBytes();
        shape.sortOrderName = t->sortOrderName();
        shape.dbHeader.resize(0x78);
        try {
            auto head = os::fileSystem().open(dbFile, os::OpenFor::Read);
            if (head->readAt(shape.dbHeader.data(), 0x78, 0) != 0x78)
                throw Error(ErrorKind::Corrupt, where + "the table header is cut short");
        } catch (const os::IoError& e) {
            throw Error(ErrorKind::Io, where + "cannot read the table header: " + e.what());
        }
        auto f = IndexFile::build(x, y, shape, keyFields, info.name, !plain, info.caseSensitive,
                                  info.maintained);
        describe(*f, *t);
        f->rebuild(expectedRecords(*t, *f));
        std::vector<FileWrite> writes;
        f->collect(writes);
        // The table's change counter moves with the new index, so a program that has the
        // table open for writing sees the family changed and looks at its indexes again.
        std::unique_ptr<os::File> dbw;
        const size_t at = detail::kChangeCount1;
        const uint8_t counter = uint8_t(shape.dbHeader[at] + 1);
        try {
            dbw = os::fileSystem().open(dbFile, os::OpenFor::ReadWrite);
            FileWrite w;
            w.file = dbw.get();
            w.oldSize = w.newSize = dbw->size();
            w.counterAt = int(at);
            w.oldCounter = shape.dbHeader[at];
            w.newCounter = counter;
            w.pieces.push_back({at, &counter, 1});
            writes.push_back(std::move(w));
        } catch (const os::IoError& e) {
            throw Error(ErrorKind::Io, where + "cannot open the table for writing: " + e.what());
        }
        detail::Journal(false).commit(dbFile, writes, durability());
    } catch (...) {
        t->rollback();
        throw;
    }
    t->commit();
    return true;
}

TableExtension* secondaryIndexExtension() {
    static IndexExtension ext;
    return &ext;
}

}  // namespace paradox
