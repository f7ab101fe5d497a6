#include "table_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <unordered_map>

#include "db/error.h"
#include "db/session.h"
#include "db/table.h"
#include "filter.h"
#include "os/cp1254.h"
#include "os/memory.h"

namespace fs = std::filesystem;

namespace db {
namespace {

constexpr double kDateDelta = 693594;     // paradox day of 30.12.1899
constexpr std::size_t kClosedCount = 64;  // closed caches kept at most (each holds open files)

DataType toDataType(paradox::FieldType t) {
    using P = paradox::FieldType;
    switch (t) {
        case P::Alpha:
            return ftString;
        case P::Date:
            return ftDate;
        case P::Short:
            return ftSmallint;
        case P::Long:
            return ftInteger;
        case P::Money:
            return ftCurrency;
        case P::Number:
            return ftFloat;
        case P::Logical:
            return ftBoolean;
        case P::Memo:
            return ftMemo;
        case P::Blob:
            return ftBlob;
        case P::FmtMemo:
            return ftFmtMemo;
        case P::OLE:
            return ftParadoxOle;
        case P::Graphic:
            return ftGraphic;
        case P::Time:
            return ftTime;
        case P::Timestamp:
            return ftDateTime;
        case P::AutoInc:
            return ftAutoInc;
        case P::BCD:
            return ftBCD;
        case P::Bytes:
            return ftBytes;
    }
    return ftUnknown;
}

Value fromParadox(const paradox::Value& v) {
    if (v.isNull()) return Value{};
    if (v.isInt()) return v.asInt();
    if (v.isDouble()) return v.asDouble();
    if (v.isBool()) return v.asBool();
    if (v.isDate()) return static_cast<double>(v.asDate().days) - kDateDelta;
    if (v.isTime()) return v.asTime().ms / 86400000.0;
    if (v.isTimestamp()) return v.asTimestamp().ms / 86400000.0 - kDateDelta;
    return v.asString();
}

double asDouble(const Value& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto b = std::get_if<bool>(&v)) return *b;
    return 0;
}

paradox::Value toParadox(const Value& v, const paradox::FieldDesc& f) {
    using P = paradox::FieldType;
    if (isNull(v)) return {};
    switch (f.type) {
        case P::Short:
        case P::Long:
        case P::AutoInc:
            if (auto i = std::get_if<std::int64_t>(&v)) return *i;
            // Beyond every integer field: passed on as it is, for the table to refuse by its range
            // (rounding it to an integer first would be undefined).
            if (!(std::fabs(asDouble(v)) < 4294967296.0)) return asDouble(v);
            return static_cast<std::int64_t>(std::llround(asDouble(v)));
        case P::Number:
        case P::Money:
        case P::BCD:
            return asDouble(v);
        case P::Logical:
            if (auto b = std::get_if<bool>(&v)) return *b;
            return asDouble(v) != 0;
        case P::Date:
            return paradox::Date{static_cast<int32_t>(std::floor(asDouble(v)) + kDateDelta)};
        case P::Time: {
            const double d = asDouble(v);
            return paradox::Time{
                static_cast<int32_t>(std::llround((d - std::floor(d)) * 86400000.0))};
        }
        case P::Timestamp:
            return paradox::Timestamp{std::round((asDouble(v) + kDateDelta) * 86400000.0)};
        default: {
            const std::string* s = std::get_if<std::string>(&v);
            if (!s) return std::string();
            if (f.type == P::Alpha) {
                if (s->empty()) return {};
                if (f.size > 0 && static_cast<int>(s->size()) > f.size)
                    return s->substr(0, static_cast<std::size_t>(f.size));
            }
            if (f.type == P::Bytes && f.size > 0) {
                // Stored as its whole width, zero-padded; all zeros reads back as null. The row
                // kept in the cache must be what a read gives, or a later write would not know it
                // again.
                std::string b = s->substr(0, static_cast<std::size_t>(f.size));
                b.resize(static_cast<std::size_t>(f.size), '\0');
                if (b.find_first_not_of('\0') == std::string::npos) return {};
                return b;
            }
            return *s;
        }
    }
}

std::map<fs::path, std::weak_ptr<TableCache>>& registry() {
    static std::map<fs::path, std::weak_ptr<TableCache>> r;
    return r;
}

// Closed caches, most recently used first, with the bytes each was counted at.
struct ClosedList {
    // An eighth of the machine's memory, at least 256 MiB and at most 1 GiB: one table of
    // 200,000 instalments takes about 350 MiB with its file, and a bound below the tables a
    // program queries again and again would read and decode them on every query.
    const std::size_t limit =
        std::clamp<std::size_t>(static_cast<std::size_t>(os::physicalMemory() / 8),
                                std::size_t(256) << 20, std::size_t(1) << 30);
    std::list<std::pair<std::shared_ptr<TableCache>, std::size_t>> list;
    std::size_t bytes = 0;

    void take(const TableCache* c) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->first.get() == c) {
                bytes -= it->second;
                list.erase(it);
                return;
            }
    }
    void trim() {
        while (!list.empty() && (bytes > limit || list.size() > kClosedCount)) {
            bytes -= list.back().second;
            list.pop_back();
        }
    }
};

ClosedList& closed() {
    static ClosedList c;
    return c;
}

fs::path canonicalKey(const fs::path& file) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(file, ec);
    return ec ? file : key;
}

std::size_t fileBytes(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : static_cast<std::size_t>(n);
}

}  // namespace

// ---- SlotCounter ----

void SlotCounter::reset(std::size_t size, int value) {
    tree_.assign(size, 0);
    for (std::size_t i = 1; i <= size; ++i) {
        tree_[i - 1] += value;
        const std::size_t up = i + (i & (~i + 1));
        if (up <= size) tree_[up - 1] += tree_[i - 1];
    }
}

void SlotCounter::push(int value) {
    const std::size_t i = tree_.size() + 1;  // 1-based index of the new slot
    const std::size_t low = i & (~i + 1);
    // The new node sums the slots (i - low, i]: those before it come from two prefix sums.
    const std::int32_t sum = static_cast<std::int32_t>(before(i - 1) - before(i - low));
    tree_.push_back(sum + value);
}

void SlotCounter::add(std::size_t slot, int delta) {
    for (std::size_t i = slot + 1; i <= tree_.size(); i += i & (~i + 1)) tree_[i - 1] += delta;
}

std::uint32_t SlotCounter::before(std::size_t slot) const {
    std::int64_t s = 0;
    for (std::size_t i = slot; i > 0; i -= i & (~i + 1)) s += tree_[i - 1];
    return static_cast<std::uint32_t>(s);
}

std::size_t SlotCounter::find(std::uint32_t ordinal) const {
    std::size_t pos = 0;
    std::int64_t rest = ordinal;
    std::size_t step = 1;
    while (step * 2 <= tree_.size()) step *= 2;
    for (; step > 0; step /= 2)
        if (pos + step <= tree_.size() && tree_[pos + step - 1] <= rest) {
            pos += step;
            rest -= tree_[pos - 1];
        }
    return pos;  // slots [0, pos) hold `ordinal` live rows: pos is the next live one
}

// ---- TableCache ----

DatabaseError TableCache::mapError(const paradox::Error& e, const std::string& name) {
    using K = paradox::ErrorKind;
    switch (e.kind()) {
        case K::NotFound:
            return DatabaseError::tableDoesNotExist(name);
        case K::Locked:
            return DatabaseError::tableBusy(name);
        case K::PasswordRequired:
        case K::InvalidPassword:
            return DatabaseError::invalidPassword(name);
        case K::KeyViolation:
            return DatabaseError::keyViolation();
        case K::RecordChanged:
            return DatabaseError::recordChanged();
        case K::RecordDeleted:
            return DatabaseError::recordDeleted();
        case K::Corrupt:
        case K::NotParadox:
            return DatabaseError(e.what(), DatabaseError::Kind::Corrupt);
        case K::Io:
            return DatabaseError(e.what(), DatabaseError::Kind::Io);
        default:
            return DatabaseError(e.what());
    }
}

void TableCache::checkReadable(RowId id, int column) const {
    if (table_->warnings().empty()) return;  // whole tables: every null is a null
    const Row* row = rows_.find(id);
    if (!row || column < 0 || column >= static_cast<int>(defs_.size()) ||
        !isNull(value(id, column)))
        return;
    try {
        table_->readField(ordinalOf(*row), column);
    } catch (const paradox::Error& e) {
        if (e.kind() != paradox::ErrorKind::NotFound) rethrow(e);
        // The blob file named as the table was: KURSIYER.DB -> KURSIYER.MB.
        std::string mb = displayName_;
        const std::size_t dot = mb.find_last_of('.'), sep = mb.find_last_of("\\/");
        bool lower = false;
        if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
            lower = dot + 1 < mb.size() && mb[dot + 1] >= 'a' && mb[dot + 1] <= 'z';
            mb.erase(dot);
        }
        mb += lower ? ".mb" : ".MB";
        throw DatabaseError::pathNotFound(mb, "the blob file of " + displayName_ + " is missing");
    }
}

std::shared_ptr<TableCache> TableCache::acquire(const fs::path& file, const std::string& name,
                                                const std::vector<std::string>& passwords) {
    const fs::path key = canonicalKey(file);
    auto& reg = registry();
    if (auto it = reg.find(key); it != reg.end())
        if (auto c = it->second.lock()) {
            closed().take(c.get());
            ++c->opens_;
            try {
                // Rows dropped at the first close are decoded again from the kept file image.
                if (!c->checkDisk() && !c->decoded_) c->load();
            } catch (const paradox::Error& e) {
                reg.erase(key);
                throw mapError(e, name);
            } catch (...) {
                reg.erase(key);  // the next open starts afresh
                throw;
            }
            return c;
        }
    std::shared_ptr<TableCache> c(new TableCache);
    c->path_ = key;
    c->displayName_ = name;
    try {
        const PasswordList tried(passwords);
        try {
            c->table_ = paradox::Table::open(key, paradox::OpenMode::ReadWrite, &tried);
        } catch (const paradox::Error& e) {
            if (e.kind() != paradox::ErrorKind::Io) throw;
            c->table_ = paradox::Table::open(key, paradox::OpenMode::ReadOnly,
                                             &tried);  // a read-only file
        }
        for (const auto& f : c->table_->fields())
            c->defs_.push_back({f.name, toDataType(f.type), f.size, false});
        c->codec_ = std::make_unique<paradox::RecordCodec>(c->table_->fields());
        for (std::size_t i = 0; i < c->defs_.size(); ++i)
            c->blobIndex_.push_back(
                c->codec_->inRecord(static_cast<int>(i)) ? -1 : static_cast<int>(c->blobCount_++));
        c->load();
    } catch (const paradox::Error& e) {
        throw mapError(e, name);
    }
    reg[key] = c;
    return c;
}

void TableCache::release(std::shared_ptr<TableCache> cache) {
    if (!cache || !cache->views.empty()) return;
    // A table opened once (a pass over one year's tables, say) keeps only its file image: its
    // rows and the records this program wrote are let go, for the next table to reuse. A
    // table opened again keeps its rows for the opens after.
    if (cache->opens_ < 2) cache->dropRows();
    cache->table_->releaseJournal();  // no file of ours stays beside a table nobody uses
    auto& c = closed();
    c.take(cache.get());
    const std::size_t n = cache->bytes();
    c.list.emplace_front(std::move(cache), n);
    c.bytes += n;
    c.trim();
}

void TableCache::forget(const fs::path& file) {
    auto& reg = registry();
    auto it = reg.find(canonicalKey(file));
    if (it == reg.end()) return;
    auto c = it->second.lock();
    reg.erase(it);  // first: the cache's destructor looks it up
    if (c) closed().take(c.get());
}

TableCache::~TableCache() {
    auto& reg = registry();
    if (auto it = reg.find(path_); it != reg.end() && it->second.expired()) reg.erase(it);
}

std::size_t TableCache::bytes() const {
    return (decoded_ ? rows_.bytesHeld() + arena_.bytesHeld() + slots_.capacity() * sizeof(RowId)
                     : 0) +
           fileBytes(path_) + fileBytes(fs::path(path_).replace_extension(".MB")) +
           fileBytes(fs::path(path_).replace_extension(".PX"));
}

void TableCache::toRecord(const Record& r, paradox::Record& out) const {
    const auto& f = table_->fields();
    out.resize(f.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        out[i] = toParadox(i < r.size() ? r[i] : Value{}, f[i]);
}

void TableCache::fromRecord(const paradox::Record& px, Record& out) const {
    out.resize(px.size());
    for (std::size_t i = 0; i < px.size(); ++i) out[i] = fromParadox(px[i]);
}

bool TableCache::less(const std::vector<int>& fields, bool cs, RowId a, RowId b) const {
    for (int c : fields)
        if (const int r = compare(a, b, c, cs)) return r < 0;
    return rows_.at(a).slot < rows_.at(b).slot;
}

paradox::Value TableCache::paradoxValue(RowId id, int column) const {
    const int blob = blobIndex_[static_cast<std::size_t>(column)];
    if (blob < 0) return codec_->decode(recordOf(id), column);
    const Row& row = rows_.at(id);
    if (!row.blobs || row.blobs[blob].empty()) return {};
    return row.blobs[blob];
}

void readStoredValue(const paradox::RecordCodec& codec, const std::uint8_t* rec, int column,
                     Value& out) {
    if (codec.isNull(rec, column)) {
        out = Value{};
        return;
    }
    using P = paradox::FieldType;
    switch (codec.type(column)) {
        case P::Alpha:
        case P::Bytes: {
            const std::string_view t = codec.text(rec, column);
            if (auto* s = std::get_if<std::string>(&out))
                s->assign(t);
            else
                out.emplace<std::string>(t);
            return;
        }
        case P::Short:
        case P::Long:
        case P::AutoInc:
            out = codec.integer(rec, column);
            return;
        case P::Date:
            out = static_cast<double>(codec.integer(rec, column)) - kDateDelta;
            return;
        case P::Time:
            out = static_cast<double>(codec.integer(rec, column)) / 86400000.0;
            return;
        case P::Logical:
            out = codec.logical(rec, column);
            return;
        case P::Timestamp:
            out = codec.number(rec, column) / 86400000.0 - kDateDelta;
            return;
        default:
            out = codec.number(rec, column);
            return;
    }
}

Value TableCache::value(RowId id, int column) const {
    Value v;
    read(id, column, v);
    return v;
}

void TableCache::read(RowId id, int column, Value& out) const {
    const int blob = blobIndex_[static_cast<std::size_t>(column)];
    if (blob < 0) return readStoredValue(*codec_, recordOf(id), column, out);
    const Row& row = rows_.at(id);
    if (!row.blobs || row.blobs[blob].empty())
        out = Value{};
    else
        out = row.blobs[blob];
}

void TableCache::read(RowId id, const int* columns, std::size_t n, Value* out) const {
    const std::uint8_t* rec = recordOf(id);
    for (std::size_t i = 0; i < n; ++i) {
        if (blobIndex_[static_cast<std::size_t>(columns[i])] < 0)
            readStoredValue(*codec_, rec, columns[i], out[i]);
        else
            read(id, columns[i], out[i]);
    }
}

void TableCache::decode(RowId id, Record& out) const {
    rows_.at(id);
    out.resize(defs_.size());
    for (std::size_t i = 0; i < defs_.size(); ++i) read(id, static_cast<int>(i), out[i]);
}

void TableCache::storedRecord(RowId id, paradox::Record& out) const {
    out.resize(defs_.size());
    for (std::size_t i = 0; i < defs_.size(); ++i) out[i] = paradoxValue(id, static_cast<int>(i));
}

int TableCache::compare(RowId a, RowId b, int column, bool cs) const {
    if (codec_->bytesOrder(column)) {
        const std::uint8_t* x = recordOf(a) + codec_->offset(column);
        const std::uint8_t* y = recordOf(b) + codec_->offset(column);
        const auto w = static_cast<std::size_t>(codec_->width(column));
        if (cs || codec_->type(column) != paradox::FieldType::Alpha) {
            const int r = std::memcmp(x, y, w);
            return r < 0 ? -1 : r > 0;
        }
        // Text without regard to letter case: null (no bytes) first, then folded bytes.
        for (std::size_t i = 0; i < w; ++i) {
            if (!x[i] || !y[i]) return x[i] == y[i] ? 0 : x[i] ? 1 : -1;
            const auto p = os::cp1254::foldCase(x[i]), q = os::cp1254::foldCase(y[i]);
            if (p != q) return p < q ? -1 : 1;
        }
        return 0;
    }
    return compareValues(value(a, column), value(b, column), defs_[column].type, cs);
}

int TableCache::compare(RowId a, int column, const Value& v, bool cs) const {
    // A whole number or a text against a field of its kind: straight from the bytes, as
    // compareValues orders them (null first), with no value made (a range search's many probes).
    if (blobIndex_[static_cast<std::size_t>(column)] < 0 && !isNull(v)) {
        const std::uint8_t* rec = recordOf(a);
        using P = paradox::FieldType;
        switch (codec_->type(column)) {
            case P::Short:
            case P::Long:
            case P::AutoInc:
                if (const auto* i = std::get_if<std::int64_t>(&v)) {
                    if (codec_->isNull(rec, column)) return -1;
                    const std::int64_t x = codec_->integer(rec, column);
                    return x < *i ? -1 : x > *i;
                }
                break;
            case P::Alpha:
                if (const auto* s = std::get_if<std::string>(&v)) {
                    if (codec_->isNull(rec, column)) return -1;
                    const std::string_view t = codec_->text(rec, column);
                    const std::size_t n = std::min(t.size(), s->size());
                    if (cs) {
                        if (const int r = std::memcmp(t.data(), s->data(), n))
                            return r < 0 ? -1 : 1;
                    } else {
                        for (std::size_t i = 0; i < n; ++i) {
                            const auto x = os::cp1254::foldCase(static_cast<unsigned char>(t[i]));
                            const auto y =
                                os::cp1254::foldCase(static_cast<unsigned char>((*s)[i]));
                            if (x != y) return x < y ? -1 : 1;
                        }
                    }
                    return t.size() == s->size() ? 0 : t.size() < s->size() ? -1 : 1;
                }
                break;
            default:
                break;
        }
    }
    return compareValues(value(a, column), v, defs_[column].type, cs);
}

void TableCache::store(const paradox::Record& px, RowId id, Row& row, const std::uint8_t* stored) {
    if (!row.own) row.own = arena_.alloc();
    std::uint8_t* rec = arena_.at(row.own);
    if (stored) {
        // The same bytes the codec writes: blob fields, which live in the .MB, kept empty.
        std::memcpy(rec, stored, codec_->size());
        for (std::size_t i = 0; i < codec_->fieldCount(); ++i)
            if (const int f = static_cast<int>(i); !codec_->inRecord(f))
                std::memset(rec + codec_->offset(f), 0, static_cast<std::size_t>(codec_->width(f)));
    } else {
        codec_->encode(px, rec);
    }
    rows_.setRecord(id, rec);
    if (!blobCount_) return;
    if (!row.blobs) row.blobs = std::make_unique<std::string[]>(blobCount_);
    for (std::size_t i = 0; i < defs_.size() && i < px.size(); ++i)
        if (const int blob = blobIndex_[i]; blob >= 0)
            row.blobs[blob] = px[i].isString() ? px[i].asString() : std::string();
}

const std::vector<RowId>& TableCache::sorted(const std::vector<int>& fields, bool cs) {
    auto key = std::make_pair(fields, cs);
    auto it = orders_.find(key);
    if (it != orders_.end()) {
        mergeAdded(it->first, it->second);
        return it->second.rows;
    }
    Order o;
    o.rows.reserve(rows_.size());
    forEachRow([&](RowId id) { o.rows.push_back(id); });
    std::stable_sort(o.rows.begin(), o.rows.end(),
                     [&](RowId a, RowId b) { return less(fields, cs, a, b); });
    return orders_.emplace(std::move(key), std::move(o)).first->second.rows;
}

void TableCache::mergeAdded(const std::pair<std::vector<int>, bool>& key, Order& o) const {
    if (o.added.empty()) return;
    // Plain names, not a structured binding: Clang 14 cannot capture those in a lambda.
    const std::vector<int>& fields = key.first;
    const bool cs = key.second;
    auto byOrder = [&](RowId a, RowId b) { return less(fields, cs, a, b); };
    std::stable_sort(o.added.begin(), o.added.end(), byOrder);  // equal keys in the order added
    const auto mid = static_cast<std::ptrdiff_t>(o.rows.size());
    o.rows.insert(o.rows.end(), o.added.begin(), o.added.end());
    o.added.clear();
    std::inplace_merge(o.rows.begin(), o.rows.begin() + mid, o.rows.end(), byOrder);
}

// Keeps the sorted orders in step: called while the row holds its values and place. A row added
// waits beside its order until the order is read or a row leaves it: a run of appends with no
// view reading the order then costs one sort and one merge, not a shift of the order per row.
void TableCache::orderAdd(RowId id) {
    for (auto& order : orders_) order.second.added.push_back(id);
}

void TableCache::orderRemove(RowId id) {
    for (auto& order : orders_) {
        mergeAdded(order.first, order.second);
        // Plain names, not a structured binding: Clang 14 cannot capture those in a lambda.
        const std::vector<int>& fields = order.first.first;
        const bool cs = order.first.second;
        auto& v = order.second.rows;
        auto it = std::lower_bound(v.begin(), v.end(), id,
                                   [&](RowId a, RowId b) { return less(fields, cs, a, b); });
        if (it == v.end() || *it != id) it = std::find(v.begin(), v.end(), id);
        if (it != v.end()) v.erase(it);
    }
}

void TableCache::identity(const std::uint8_t* rec, const std::string* blobs,
                          std::string& out) const {
    const auto keys = static_cast<std::size_t>(std::max(0, table_->keyFieldCount()));
    const std::size_t n = keys ? std::min(keys, defs_.size()) : defs_.size();
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const int f = static_cast<int>(i);
        if (!codec_->inRecord(f)) continue;
        if (codec_->type(f) == paradox::FieldType::Alpha) {
            // What follows the end of a text is not part of it: other programs leave bytes there.
            out += codec_->text(rec, f);
            out += '\0';
        } else {
            out.append(reinterpret_cast<const char*>(rec) + codec_->offset(f),
                       static_cast<std::size_t>(codec_->width(f)));
        }
    }
    if (keys || !blobs) return;
    for (std::size_t b = 0; b < blobCount_; ++b) {
        out += std::to_string(blobs[b].size()) + ':';
        out += blobs[b];
    }
}

void TableCache::load() {
    // Rows read before keep their ids: by primary key, or by their values in an unkeyed table.
    std::unordered_map<std::string, std::vector<RowId>> known;
    std::string probe;
    for (RowId id : slots_) {
        if (!id) continue;
        const Row& row = rows_.get(id);
        identity(recordOf(id), row.blobs.get(), probe);
        known[probe].push_back(id);
    }
    for (auto& [rec, ids] : known) std::reverse(ids.begin(), ids.end());  // taken from the back
    // The rows point into the records as they lie in the table: nothing is decoded or copied
    // (blob values, which live in the .MB, are read). The old records go with the old rows.
    image_ = table_->storedRecords();
    layoutMatches_ = image_.recordSize() == codec_->size();
    const std::uint32_t count = image_.count();
    rows_.clear();
    arena_.setRecordSize(codec_->size(), layoutMatches_ ? 0 : count);
    slots_.clear();
    orders_.clear();
    emptied_ = 0;
    ++version_;
    rows_.reserve(nextId_ + count);  // ids: those kept and the new ones
    slots_.reserve(count);
    std::vector<std::string> blobs(blobCount_);
    auto add = [&](const std::uint8_t* rec) -> RowId {
        RowId id = 0;
        if (!known.empty()) {
            identity(rec, blobs.data(), probe);
            if (auto it = known.find(probe); it != known.end() && !it->second.empty()) {
                id = it->second.back();
                it->second.pop_back();
            }
        }
        if (!id) id = nextId_++;
        Row& row = rows_.add(id);
        rows_.setRecord(id, rec);
        row.slot = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(id);
        if (blobCount_) {
            row.blobs = std::make_unique<std::string[]>(blobCount_);
            for (std::size_t b = 0; b < blobCount_; ++b) row.blobs[b] = std::move(blobs[b]);
        }
        return id;
    };
    if (layoutMatches_) {
        image_.forEach([&](const std::uint8_t* rec) {
            if (blobCount_)
                for (std::size_t i = 0; i < defs_.size(); ++i)
                    if (const int blob = blobIndex_[i]; blob >= 0) {
                        const paradox::Value v = table_->blobValue(rec, static_cast<int>(i));
                        blobs[static_cast<std::size_t>(blob)] =
                            v.isString() ? v.asString() : std::string();
                    }
            add(rec);
        });
    } else {
        // A layout the codec does not read in place: the records decoded and kept as encoded.
        image_ = {};
        std::vector<std::uint8_t> bytes(codec_->size());
        table_->scan([&](std::uint32_t, const paradox::Record& r) {
            codec_->encode(r, bytes.data());
            for (std::size_t i = 0; i < defs_.size(); ++i)
                if (const int blob = blobIndex_[i]; blob >= 0)
                    blobs[static_cast<std::size_t>(blob)] =
                        r[i].isString() ? r[i].asString() : std::string();
            const RowId id = add(bytes.data());
            store(r, id, rows_.get(id));
        });
    }
    counter_.reset(slots_.size(), 1);
    generation_ = table_->generation();
    loads_ = table_->loads();
    decoded_ = true;
}

void TableCache::disown(Row& row) {
    if (!row.own) return;
    arena_.free(row.own);
    row.own = 0;
}

// After a commit of this program, rows that hold bytes of their own are pointed at the table's
// records once they are many (the table then keeps one image, the arena empties). The table's
// records are in the rows' order; a record that differs from its row's leaves everything as it
// is.
void TableCache::repoint() {
    if (!layoutMatches_ || table_->inTransaction() ||
        arena_.live() < std::max<std::size_t>(256, rows_.size() / 4))
        return;
    paradox::StoredRecords image = table_->storedRecords();
    if (image.count() != rows_.size()) return;
    std::vector<const std::uint8_t*> recs;
    recs.reserve(image.count());
    image.forEach([&](const std::uint8_t* rec) { recs.push_back(rec); });
    auto same = [&](const std::uint8_t* a, const std::uint8_t* b) {
        for (std::size_t i = 0; i < defs_.size(); ++i) {
            const int f = static_cast<int>(i);
            if (!codec_->inRecord(f)) continue;
            if (codec_->type(f) == paradox::FieldType::Alpha
                    ? codec_->text(a, f) != codec_->text(b, f)
                    : std::memcmp(a + codec_->offset(f), b + codec_->offset(f),
                                  static_cast<std::size_t>(codec_->width(f))) != 0)
                return false;
        }
        return true;
    };
    std::size_t k = 0;
    for (RowId id : slots_)
        if (id) {
            const Row& row = rows_.get(id);
            const std::uint8_t* rec = recordOf(id);
            if (row.own ? !same(rec, recs[k]) : std::memcmp(rec, recs[k], codec_->size()) != 0)
                return;
            ++k;
        }
    k = 0;
    for (RowId id : slots_)
        if (id) {
            Row& row = rows_.get(id);
            rows_.setRecord(id, recs[k++]);
            row.own = 0;
        }
    arena_.setRecordSize(codec_->size(), 0);
    image_ = std::move(image);
    ++version_;
}

void TableCache::resetViews(Table* except) {
    for (auto* v : std::vector<Table*>(views))
        if (v != except) v->cacheReset();
}

bool TableCache::checkDisk(Table* except) {
    try {
        if (table_->inTransaction()) return false;  // we hold the lock: nobody else writes
        if (table_->generation() == generation_ && table_->loads() == loads_ &&
            !table_->changedOnDisk())
            return false;
        table_->reload();
        load();
    } catch (const paradox::Error& e) {
        rethrow(e);
    }
    resetViews(except);
    return true;
}

void TableCache::place(RowId id, Row& row, std::uint32_t ordinal) {
    // The slot of the row now at `ordinal` (past the end after the last row); every slot between
    // it and the row before is emptied.
    const std::size_t at = counter_.find(ordinal);
    if (at > 0 && slots_[at - 1] == 0) {
        row.slot = static_cast<std::uint32_t>(at - 1);
        slots_[at - 1] = id;
        counter_.add(at - 1, 1);
        --emptied_;
        return;
    }
    if (at == slots_.size()) {
        row.slot = static_cast<std::uint32_t>(at);
        slots_.push_back(id);
        counter_.push(1);
        return;
    }
    // Between two rows with no room: open a slot and move the ones after it.
    slots_.insert(slots_.begin() + static_cast<long>(at), id);
    for (std::size_t i = at; i < slots_.size(); ++i)
        if (slots_[i]) rows_.at(slots_[i]).slot = static_cast<std::uint32_t>(i);
    squeeze();
}

void TableCache::unplace(Row& row) {
    slots_[row.slot] = 0;
    counter_.add(row.slot, -1);
    ++emptied_;
}

// Removes emptied slots when they outnumber the rows, or rebuilds the counter after a move.
void TableCache::squeeze() {
    if (emptied_ > 64 && emptied_ > rows_.size()) {
        std::size_t n = 0;
        for (RowId id : slots_)
            if (id) {
                rows_.at(id).slot = static_cast<std::uint32_t>(n);
                slots_[n++] = id;
            }
        slots_.resize(n);
        emptied_ = 0;
        counter_.reset(n, 1);
        return;
    }
    if (counter_.size() == slots_.size()) return;
    counter_.reset(slots_.size(), 1);
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (!slots_[i]) counter_.add(i, -1);
}

bool TableCache::beginWrite() {
    if (table_->inTransaction()) return false;  // the session's transaction, joined before
    Session& session = Session::instance();
    const bool own = !session.inTransaction();
    if (!own && session.transactionRolledBack()) throw DatabaseError::transactionRolledBack();
    try {
        table_->beginTransaction();  // the lock; the engine reads the files again when they changed
    } catch (const paradox::Error& e) {
        rethrow(e);
    }
    if (!own) session.enlist(shared_from_this());
    if (table_->loads() != loads_ || table_->generation() != generation_) {
        try {
            load();
        } catch (const paradox::Error& e) {
            failWrite(own);
            rethrow(e);
        }
        resetViews();
    }
    return own;
}

void TableCache::endWrite(bool own) {
    if (own) {
        try {
            table_->commit();
        } catch (const paradox::Error& e) {
            failWrite(own);
            rethrow(e);
        }
    }
    generation_ = table_->generation();
}

void TableCache::failWrite(bool own) {
    // A refusal that changed nothing leaves the session's transaction going; any other error
    // has rolled it back.
    if (!own && table_->inTransaction()) return;
    try {
        table_->rollback();
    } catch (const paradox::Error&) {
    }
    if (!own) Session::instance().rolledBack();
    // Memory may hold what the engine dropped: read the files again.
    try {
        table_->reload();
        load();
    } catch (const paradox::Error&) {
    }
    resetViews();
}

RowId TableCache::insert(Record& rec) {
    const bool own = beginWrite();
    paradox::Record& px = scratch_;
    toRecord(rec, px);
    std::uint32_t ord = 0;
    try {
        ord = table_->append(px);
    } catch (const paradox::Error& e) {
        failWrite(own);
        rethrow(e);
    }
    endWrite(own);
    const RowId id = nextId_++;
    Row& row = rows_.add(id);
    store(px, id, row, layoutMatches_ ? table_->recordBytes(ord) : nullptr);
    fromRecord(px, rec);  // the caller sees the key the engine gave
    place(id, row, ord);
    orderAdd(id);
    forEachView([&](Table* v) { v->cacheRowAdded(id); });
    repoint();
    return id;
}

void TableCache::update(RowId id, Record& rec, const Record* base) {
    Row* it = rows_.find(id);
    if (!it) throw DatabaseError(text::kRecordNotFound);
    paradox::Record& expected = expected_;
    if (base)  // the row as it was read
        toRecord(*base, expected);
    else
        storedRecord(id, expected);
    std::uint32_t hint = ordinalOf(*it);
    const bool own = beginWrite();
    paradox::Record& px = scratch_;
    toRecord(rec, px);
    std::uint32_t newOrd = 0;
    try {
        if ((it = rows_.find(id))) hint = ordinalOf(*it);
        newOrd = table_->update(hint, expected, px);
    } catch (const paradox::Error& e) {
        failWrite(own);
        rethrow(e);
    }
    endWrite(own);
    it = rows_.find(id);
    if (!it) {  // read again under the lock without this row: take the files as they are
        checkDisk();
        return;
    }
    leaving = id;
    forEachView([&](Table* v) { v->cacheRowUpdating(id); });
    leaving = 0;
    orderRemove(id);
    Row& row = *it;
    store(px, id, row);
    ++version_;
    if (newOrd != ordinalOf(row)) {
        unplace(row);
        place(id, row, newOrd);
    }
    orderAdd(id);
    fromRecord(px, rec);
    forEachView([&](Table* v) { v->cacheRowUpdated(id); });
    repoint();
}

void TableCache::remove(RowId id) {
    Row* it = rows_.find(id);
    if (!it) throw DatabaseError(text::kRecordNotFound);
    paradox::Record& expected = expected_;
    storedRecord(id, expected);
    std::uint32_t hint = ordinalOf(*it);
    const bool own = beginWrite();
    try {
        if ((it = rows_.find(id))) hint = ordinalOf(*it);
        table_->remove(hint, expected);
    } catch (const paradox::Error& e) {
        failWrite(own);
        rethrow(e);
    }
    endWrite(own);
    it = rows_.find(id);
    if (!it) {
        checkDisk();
        return;
    }
    leaving = id;
    forEachView([&](Table* v) { v->cacheRowRemoving(id); });
    leaving = 0;
    orderRemove(id);
    unplace(*it);
    disown(*it);
    rows_.erase(id);
    ++version_;
    squeeze();
    repoint();
}

void TableCache::empty() {
    // Its own commit: the engine swaps in a new family (refused inside a transaction).
    try {
        table_->empty();
    } catch (const paradox::Error& e) {
        rethrow(e);
    }
    generation_ = table_->generation();
    loads_ = table_->loads();
    dropRows();
    decoded_ = true;  // an empty table holds every row it has
    resetViews();
}

void TableCache::dropRows() {
    slots_.clear();
    slots_.shrink_to_fit();
    rows_.clear();
    arena_.clear();
    image_ = {};
    orders_.clear();
    counter_.reset(0, 1);
    emptied_ = 0;
    ++version_;
    decoded_ = false;
}

void TableCache::pack() {
    if (table_->inTransaction()) throw DatabaseError::tableBusy(displayName_);
    try {
        table_->pack();
        load();
    } catch (const paradox::Error& e) {
        rethrow(e);
    }
}

void TableCache::commitTransaction() {
    if (!table_->inTransaction()) return;
    try {
        table_->commit();
    } catch (const paradox::Error& e) {
        failWrite(true);
        rethrow(e);
    }
    generation_ = table_->generation();
    repoint();
}

void TableCache::rollbackTransaction() {
    if (table_->inTransaction()) failWrite(true);
}

}  // namespace db
