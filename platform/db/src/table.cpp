#include "db/table.h"

#include <algorithm>

#include "db/error.h"
#include "db/session.h"
#include "filter.h"
#include "os/cp1254.h"
#include "os/path.h"
#include "paradox/table.h"
#include "table_cache.h"

namespace fs = std::filesystem;

namespace db {
namespace {

paradox::FieldType toParadoxType(DataType t, const std::string& name) {
    using P = paradox::FieldType;
    switch (t) {
        case ftString:
            return P::Alpha;
        case ftDate:
            return P::Date;
        case ftSmallint:
            return P::Short;
        case ftInteger:
        case ftWord:
        case ftLargeint:
            return P::Long;
        case ftCurrency:
            return P::Money;
        case ftFloat:
            return P::Number;
        case ftBoolean:
            return P::Logical;
        case ftMemo:
            return P::Memo;
        case ftBlob:
        case ftVarBytes:
            return P::Blob;
        case ftFmtMemo:
            return P::FmtMemo;
        case ftParadoxOle:
            return P::OLE;
        case ftGraphic:
            return P::Graphic;
        case ftTime:
            return P::Time;
        case ftDateTime:
            return P::Timestamp;
        case ftAutoInc:
            return P::AutoInc;
        case ftBCD:
            return P::BCD;
        case ftBytes:
            return P::Bytes;
        default:
            throw DatabaseError("Field type of '" + name + "' cannot be stored in a Paradox table");
    }
}

std::vector<std::string> splitNames(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= s.size()) {
        const auto j = s.find(';', i);
        std::string part = s.substr(i, j == std::string::npos ? std::string::npos : j - i);
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (!part.empty()) out.push_back(part);
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return out;
}

}  // namespace

Table::Table(std::string name) : Dataset(std::move(name)) {}

Table::~Table() {
    if (masterSource_) masterSource_->disconnect(masterToken_);
    close();
}

void Table::checkInactive() const {
    if (active()) throw error(text::kOpen, DatabaseError::Kind::Open);
}

void Table::setDatabaseName(const std::string& v) {
    checkInactive();
    databaseName_ = v;
}
void Table::setTableName(const std::string& v) {
    checkInactive();
    tableName_ = v;
}
void Table::setExclusive(bool v) {
    checkInactive();
    exclusive_ = v;
}
void Table::setReadOnly(bool v) {
    checkInactive();
    readOnly_ = v;
}

void Table::setIndexName(const std::string& v) {
    indexName_ = v;
    if (!v.empty()) indexFieldNames_.clear();
    if (active()) {
        resolveOrder();
        rowsReset();
    }
}

void Table::setIndexFieldNames(const std::string& v) {
    indexFieldNames_ = v;
    if (!v.empty()) indexName_.clear();
    if (active()) {
        resolveOrder();
        rowsReset();
    }
}

void Table::setMasterSource(DataSource* s) {
    if (s && s->dataSet() == this) throw error(text::kCircular);
    if (masterSource_) masterSource_->disconnect(masterToken_);
    masterSource_ = s;
    masterToken_ = s ? s->connectLink([this](DataEvent e, const Field*) { masterEvent(e); },
                                      [this] {
                                          masterSource_ = nullptr;
                                          masterToken_ = 0;
                                      })
                     : 0;
    if (active()) {
        resolveOrder();
        rangeChanged();
    }
}

void Table::setMasterFields(const std::string& v) {
    masterFields_ = v;
    masterNames_ = splitNames(v);
    if (active()) {
        resolveOrder();
        rangeChanged();
    }
}

std::string Table::directory() const { return Session::instance().resolve(databaseName_).folder; }

namespace {
// For an error about a file: the host folder its Windows path resolved to, and the configuration.
std::string lookedIn(const fs::path& hostFolder) {
    return "host folder " + os::cp1254::fromUtf8(hostFolder.string()) + ", " +
           Session::instance().configurationNote();
}
}  // namespace

fs::path Table::resolveFile(std::string* windowsText, std::vector<std::string>* passwords) const {
    std::string name = tableName_;
    if (fs::path(name).extension().empty() && !name.empty()) name += ".DB";
    std::string full;
    // A full path names a drive or holds a separator after its first character; "\kursiyer.db"
    // is a name in the database's folder.
    const bool fullPath = (tableName_.size() >= 2 && tableName_[1] == ':') ||
                          tableName_.find_first_of("\\/", 1) != std::string::npos;
    // A full path does not look at the database name.
    ResolvedDatabase where = Session::instance().resolve(fullPath ? std::string() : databaseName_);
    full = fullPath || where.folder.empty() ? name : os::joinWindowsPath(where.folder, name);
    if (windowsText) *windowsText = full;
    if (passwords) *passwords = std::move(where.passwords);
    try {
        return os::resolvePath(full, where.drives);
    } catch (const os::PathError& e) {
        throw DatabaseError::pathNotFound(
            full, e.what() + (", " + Session::instance().configurationNote()));
    }
}

fs::path Table::filePath() const { return resolveFile(nullptr); }

bool Table::exists() const {
    std::error_code ec;
    return fs::is_regular_file(filePath(), ec);
}

std::vector<FieldDef> Table::doOpen() {
    std::string full;
    std::vector<std::string> passwords;
    const fs::path file = resolveFile(&full, &passwords);
    std::error_code ec;
    if (!fs::is_directory(file.parent_path(), ec))
        throw DatabaseError::pathNotFound(full, lookedIn(file.parent_path()));
    if (!fs::is_regular_file(file, ec))
        throw DatabaseError::tableDoesNotExist(full, lookedIn(file.parent_path()));
    auto cache = TableCache::acquire(file, full, passwords);
    if (cache->exclusiveHeld || (exclusive_ && !cache->views.empty()))
        throw DatabaseError::tableBusy(full);
    cache_ = cache;
    try {
        resolveOrder();
    } catch (...) {
        cache_.reset();
        throw;
    }
    cache_->views.push_back(this);
    if (exclusive_) cache_->exclusiveHeld = true;
    return cache_->defs();
}

void Table::doClose() {
    if (!cache_) return;
    auto& v = cache_->views;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (exclusive_) cache_->exclusiveHeld = false;
    TableCache::release(std::move(cache_));
    cache_.reset();
    rangeActive_ = false;
    decoded_ = {};
}

void Table::resolveOrder() {
    orderFields_.clear();
    orderCaseSensitive_ = true;
    const auto& defs = cache_->defs();
    auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < defs.size(); ++i)
            if (os::cp1254::equalsNoCase(defs[i].name, name)) return static_cast<int>(i);
        throw error(text::fieldNotFound(name), DatabaseError::Kind::FieldNotFound);
    };
    if (!indexName_.empty()) {
        bool found = false;
        for (const auto& ix : cache_->table().secondaryIndexes()) {
            // An unnamed single-field index goes by its field's name.
            const std::string& name = ix.name.empty() && ix.fieldNumbers.size() == 1
                                          ? defs[ix.fieldNumbers[0]].name
                                          : ix.name;
            if (os::cp1254::equalsNoCase(name, indexName_)) {
                orderFields_ = ix.fieldNumbers;
                orderCaseSensitive_ = ix.caseSensitive;
                found = true;
                break;
            }
        }
        if (!found) throw DatabaseError::indexDoesNotExist(indexName_);
    } else if (!indexFieldNames_.empty()) {
        for (const auto& n : splitNames(indexFieldNames_)) orderFields_.push_back(column(n));
    }
    rangeFields_.clear();
    rangeActive_ = false;
    rangeEnd_ = 0;
    keyOrder_ = orderFields_;
    if (masterSource_ && !masterFields_.empty()) {
        if (keyOrder_.empty())
            for (int i = 0; i < cache_->table().keyFieldCount(); ++i) keyOrder_.push_back(i);
        for (std::size_t i = 0; i < masterNames_.size() && i < keyOrder_.size(); ++i)
            rangeFields_.push_back(keyOrder_[i]);
        rangeActive_ = true;
        readMasterValues(rangeValues_);
    }
}

bool Table::readMasterValues(std::vector<Value>& out) const {
    out.clear();
    Dataset* m = masterSource_ ? masterSource_->dataSet() : nullptr;
    for (const auto& n : masterNames_) {
        if (!m || !m->active() || (m->isEmpty() && m->state() == dsBrowse)) {
            out.emplace_back();
            continue;
        }
        out.push_back(m->fieldByName(n).value());
    }
    return m && m->active();
}

void Table::masterEvent(DataEvent e) {
    if (!active() || !rangeActive_) return;
    if (e == DataEvent::FieldChanged || e == DataEvent::StateChanged) return;
    readMasterValues(masterRead_);
    if (masterRead_ == rangeValues_ && e != DataEvent::Opened && e != DataEvent::Closed) return;
    std::swap(rangeValues_, masterRead_);
    rangeChanged();
}

int Table::compareOrder(const Record& a, const Record& b) const {
    for (int c : orderFields_) {
        const int r = compareValues(a[c], b[c], cache_->defs()[c].type, orderCaseSensitive_);
        if (r) return r;
    }
    return 0;
}

bool Table::rowLess(RowId a, RowId b) const {
    if (a == b) return false;
    if (!orderFields_.empty()) {
        int c = 0;
        if (plainStored(a) && plainStored(b) && cache_->has(a) && cache_->has(b)) {
            for (int f : orderFields_)
                if ((c = cache_->compare(a, b, f, orderCaseSensitive_))) break;
        } else {
            c = compareOrder(rowRecord(a), rowRecord(b));
        }
        if (c) return c < 0;
    }
    if (!isCachedRow(a) && !isCachedRow(b) && cache_->has(a) && cache_->has(b))
        return cache_->physLess(a, b);
    // Held rows come after the stored ones.
    auto rank = [&](RowId id) -> std::uint64_t { return isCachedRow(id) ? id : 0; };
    return rank(a) < rank(b);
}

bool Table::rowInRange(RowId id) const {
    if (!rangeActive_) return true;
    if (plainStored(id) && cache_->has(id)) {
        for (std::size_t i = 0; i < rangeFields_.size(); ++i)
            if (cache_->compare(id, rangeFields_[i], rangeValues_[i], orderCaseSensitive_) != 0)
                return false;
        return true;
    }
    const Record& r = rowRecord(id);
    for (std::size_t i = 0; i < rangeFields_.size(); ++i) {
        const int c = rangeFields_[i];
        if (compareValues(r[c], rangeValues_[i], cache_->defs()[c].type, orderCaseSensitive_) != 0)
            return false;
    }
    return true;
}

void Table::collectRows(std::vector<RowId>& out) {
    cache_->checkDisk(this);
    out.clear();
    // Held changes of stored rows are not in the shared order: sort this view on its own.
    if (holdsChangedStoredRows() || (rangeActive_ && rangeFields_.empty()) || keyOrder_.empty()) {
        out.reserve(cache_->rowCount());
        cache_->forEachRow([&](RowId id) {
            if (!rangeActive_ || rowInRange(id)) out.push_back(id);
        });
        if (!orderFields_.empty())
            std::stable_sort(out.begin(), out.end(),
                             [&](RowId a, RowId b) { return rowLess(a, b); });
    } else {
        collectSorted(keyOrder_, out);
    }
    if (cache_->leaving) out.erase(std::remove(out.begin(), out.end(), cache_->leaving), out.end());
}

namespace {
// The first place in [first, n) where `pred` turns false (it holds on a prefix, and before
// `first`), searched outward from `hint`: a master moving to the next key finds its detail rows
// beside the last ones in a few probes, where a search of the whole order would touch rows all
// over memory.
template <class Pred>
std::size_t partitionNear(std::size_t first, std::size_t n, std::size_t hint, Pred pred) {
    std::size_t lo = first, hi = n;
    hint = std::clamp(hint, first, n);
    if (hint < n && pred(hint)) {
        lo = hint + 1;
        for (std::size_t step = 1; lo < n; step *= 2) {
            const std::size_t probe = std::min(n - 1, hint + step);
            if (!pred(probe)) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
    } else {
        hi = hint;
        for (std::size_t step = 1; hi > first; step *= 2) {
            const std::size_t probe = hint - std::min(step, hint - first);
            if (pred(probe)) {
                lo = probe + 1;
                break;
            }
            hi = probe;
        }
    }
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (pred(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
}  // namespace

void Table::collectSorted(const std::vector<int>& keyOrder, std::vector<RowId>& out) {
    const auto& sorted = cache_->sorted(keyOrder, orderCaseSensitive_);
    if (!rangeActive_) {
        out = sorted;
        return;
    }
    // The range is a run of the order: find its ends from where the last range ended.
    auto cmp = [&](std::size_t at) {
        const RowId id = sorted[at];
        for (std::size_t i = 0; i < rangeFields_.size(); ++i)
            if (const int d =
                    cache_->compare(id, rangeFields_[i], rangeValues_[i], orderCaseSensitive_))
                return d;
        return 0;
    };
    const std::size_t lo =
        partitionNear(0, sorted.size(), rangeEnd_, [&](std::size_t at) { return cmp(at) < 0; });
    const std::size_t hi =
        partitionNear(lo, sorted.size(), lo, [&](std::size_t at) { return cmp(at) <= 0; });
    rangeEnd_ = hi;
    out.assign(sorted.begin() + static_cast<long>(lo), sorted.begin() + static_cast<long>(hi));
    if (orderFields_.empty())  // primary key order is physical order
        std::sort(out.begin(), out.end(), [&](RowId a, RowId b) { return cache_->physLess(a, b); });
}

const Record& Table::storedRow(RowId id) const {
    if (!cache_ || !cache_->has(id)) throw error(text::kRecordNotFound);
    const std::uint64_t version = cache_->version();
    Decoded* slot = &decoded_[0];
    for (Decoded& d : decoded_) {
        if (d.id == id) {
            slot = &d;
            break;
        }
        if (d.used < slot->used) slot = &d;
    }
    if (slot->id != id || slot->version != version) {
        cache_->decode(id, slot->values);
        slot->id = id;
        slot->version = version;
    }
    slot->used = ++reads_;
    return slot->values;
}

bool Table::writable() const {
    return !readOnly_ && cache_ && cache_->table().mode() == paradox::OpenMode::ReadWrite;
}

RowId Table::writeInsert(Record& r) { return cache_->insert(r); }
void Table::writeUpdate(RowId id, Record& r) { cache_->update(id, r, editBase()); }
void Table::writeDelete(RowId id) { cache_->remove(id); }

void Table::initNewRecord(Record& r) {
    if (!rangeActive_) return;
    for (std::size_t i = 0; i < rangeFields_.size(); ++i) r[rangeFields_[i]] = rangeValues_[i];
}

std::vector<IndexDef> Table::indexDefs() const {
    std::unique_ptr<paradox::Table> own;
    paradox::Table* t = cache_ ? &cache_->table() : nullptr;
    if (!t) {
        std::vector<std::string> passwords;
        const fs::path file = resolveFile(nullptr, &passwords);
        const PasswordList tried(passwords);
        try {
            own = paradox::Table::open(file, paradox::OpenMode::ReadOnly, &tried);
        } catch (const paradox::Error& e) {
            throw TableCache::mapError(e, tableName_);
        }
        t = own.get();
    }
    std::vector<IndexDef> out;
    if (t->keyFieldCount() > 0) {
        IndexDef p;
        for (int i = 0; i < t->keyFieldCount(); ++i) p.fields.push_back(t->fields()[i].name);
        out.push_back(p);
    }
    for (const auto& ix : t->secondaryIndexes()) {
        IndexDef d{ix.name, {}, ix.caseSensitive};
        for (int n : ix.fieldNumbers) d.fields.push_back(t->fields()[n].name);
        out.push_back(d);
    }
    return out;
}

void Table::readStored(RowId id, int column, Value& out) const {
    if (!cache_ || !cache_->has(id)) throw error(text::kRecordNotFound);
    cache_->read(id, column, out);
}

void Table::readStored(RowId id, const std::vector<int>& columns, Value* out) const {
    if (!cache_ || !cache_->has(id)) throw error(text::kRecordNotFound);
    cache_->read(id, columns.data(), columns.size(), out);
}

const std::uint8_t* Table::storedBytes(RowId id) const {
    if (!cache_ || !cache_->has(id)) throw error(text::kRecordNotFound);
    return cache_->recordBytes(id);
}

const paradox::RecordCodec& Table::storedCodec() const {
    if (!cache_) throw error(text::kClosed, DatabaseError::Kind::Closed);
    return cache_->codec();
}

std::size_t Table::storedRowCount() const { return cache_ ? cache_->rowCount() : 0; }

void Table::checkStoredValue(RowId id, int column) const {
    if (cache_) cache_->checkReadable(id, column);
}

// The same one check of the files a master move makes: a row another program added since is
// found, and one it deleted is not.
void Table::beforeSearch() {
    if (cache_) cache_->checkDisk();
}

std::vector<std::string> Table::warnings() const {
    return cache_ ? cache_->table().warnings() : std::vector<std::string>{};
}

int Table::keyFieldCount() const {
    if (cache_) return cache_->table().keyFieldCount();
    auto defs = indexDefs();
    return !defs.empty() && defs[0].name.empty() ? static_cast<int>(defs[0].fields.size()) : 0;
}

void Table::emptyTable() {
    if (active()) {
        if (state() == dsEdit || state() == dsInsert) cancel();
        cache_->checkDisk();
        cache_->empty();
        return;
    }
    std::string full;
    std::vector<std::string> passwords;
    const fs::path file = resolveFile(&full, &passwords);
    auto cache = TableCache::acquire(file, full, passwords);
    cache->empty();
    TableCache::release(std::move(cache));
}

void Table::pack() {
    checkInactive();
    std::string full;
    std::vector<std::string> passwords;
    const fs::path file = resolveFile(&full, &passwords);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        throw DatabaseError::tableDoesNotExist(full, lookedIn(file.parent_path()));
    auto cache = TableCache::acquire(file, full, passwords);
    if (!cache->views.empty()) throw DatabaseError::tableBusy(full);
    cache->pack();
    TableCache::release(std::move(cache));
}

void Table::createTable(int keyFieldCount) {
    checkInactive();
    std::string full;
    const fs::path file = resolveFile(&full);
    std::error_code ec;
    if (!fs::is_directory(file.parent_path(), ec))
        throw DatabaseError::pathNotFound(full, lookedIn(file.parent_path()));
    if (fs::exists(file, ec)) throw DatabaseError::fileExists(full);
    TableCache::forget(file);
    std::vector<paradox::FieldDesc> fields;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field& f = field(i);
        fields.push_back({f.fieldName(), toParadoxType(f.dataType(), f.fieldName()), f.size()});
    }
    try {
        paradox::Table::create(file, fields, keyFieldCount);
    } catch (const paradox::Error& e) {
        throw TableCache::mapError(e, full);
    }
}

void Table::addIndex(const std::string& name, const std::string& fieldNames, bool caseSensitive) {
    checkInactive();
    std::vector<std::string> passwords;
    const fs::path file = resolveFile(nullptr, &passwords);
    TableCache::forget(file);
    paradox::IndexInfo info;
    info.name = name;
    info.caseSensitive = caseSensitive;
    try {
        const PasswordList tried(passwords);
        auto t = paradox::Table::open(file, paradox::OpenMode::ReadOnly, &tried);
        for (const auto& n : splitNames(fieldNames)) {
            const int i = t->fieldIndex(n);
            if (i < 0) throw error(text::fieldNotFound(n), DatabaseError::Kind::FieldNotFound);
            info.fieldNumbers.push_back(i);
        }
        t.reset();
        paradox::Table::createIndex(file, info);
    } catch (const paradox::Error& e) {
        throw TableCache::mapError(e, tableName_);
    }
}

}  // namespace db
