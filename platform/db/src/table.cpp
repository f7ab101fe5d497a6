#include "db/table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "db/session.h"
#include "errors.h"
#include "filter.h"
#include "os/cp1254.h"
#include "os/path.h"
#include "paradox/table.h"

namespace fs = std::filesystem;

namespace db {
namespace {

constexpr double kDateDelta = 693594;  // paradox day of 30.12.1899

DataType toDataType(paradox::FieldType t) {
  using P = paradox::FieldType;
  switch (t) {
    case P::Alpha: return ftString;
    case P::Date: return ftDate;
    case P::Short: return ftSmallint;
    case P::Long: return ftInteger;
    case P::Money: return ftCurrency;
    case P::Number: return ftFloat;
    case P::Logical: return ftBoolean;
    case P::Memo: return ftMemo;
    case P::Blob: return ftBlob;
    case P::FmtMemo: return ftFmtMemo;
    case P::OLE: return ftParadoxOle;
    case P::Graphic: return ftGraphic;
    case P::Time: return ftTime;
    case P::Timestamp: return ftDateTime;
    case P::AutoInc: return ftAutoInc;
    case P::BCD: return ftBCD;
    case P::Bytes: return ftBytes;
  }
  return ftUnknown;
}

paradox::FieldType toParadoxType(DataType t, const std::string& name) {
  using P = paradox::FieldType;
  switch (t) {
    case ftString: return P::Alpha;
    case ftDate: return P::Date;
    case ftSmallint: return P::Short;
    case ftInteger: case ftWord: case ftLargeint: return P::Long;
    case ftCurrency: return P::Money;
    case ftFloat: return P::Number;
    case ftBoolean: return P::Logical;
    case ftMemo: return P::Memo;
    case ftBlob: case ftVarBytes: return P::Blob;
    case ftFmtMemo: return P::FmtMemo;
    case ftParadoxOle: return P::OLE;
    case ftGraphic: return P::Graphic;
    case ftTime: return P::Time;
    case ftDateTime: return P::Timestamp;
    case ftAutoInc: return P::AutoInc;
    case ftBCD: return P::BCD;
    case ftBytes: return P::Bytes;
    default: throw DatabaseError("Field type of '" + name + "' cannot be stored in a Paradox table");
  }
}

Value fromParadox(const paradox::Value& v) {
  const auto& s = v.storage();
  if (v.isNull()) return Value{};
  if (v.isInt()) return v.asInt();
  if (v.isDouble()) return v.asDouble();
  if (v.isBool()) return v.asBool();
  if (v.isDate()) return static_cast<double>(v.asDate().days) - kDateDelta;
  if (v.isTime()) return v.asTime().ms / 86400000.0;
  if (v.isTimestamp()) return v.asTimestamp().ms / 86400000.0 - kDateDelta;
  (void)s;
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
    case P::Short: case P::Long: case P::AutoInc:
      if (auto i = std::get_if<std::int64_t>(&v)) return *i;
      // Beyond every integer field: passed on as it is, for the table to refuse by its range
      // (rounding it to an integer first would be undefined).
      if (!(std::fabs(asDouble(v)) < 4294967296.0)) return asDouble(v);
      return static_cast<std::int64_t>(std::llround(asDouble(v)));
    case P::Number: case P::Money: case P::BCD: return asDouble(v);
    case P::Logical:
      if (auto b = std::get_if<bool>(&v)) return *b;
      return asDouble(v) != 0;
    case P::Date: return paradox::Date{static_cast<int32_t>(std::floor(asDouble(v)) + kDateDelta)};
    case P::Time: {
      const double d = asDouble(v);
      return paradox::Time{static_cast<int32_t>(std::llround((d - std::floor(d)) * 86400000.0))};
    }
    case P::Timestamp: return paradox::Timestamp{std::round((asDouble(v) + kDateDelta) * 86400000.0)};
    default: {
      std::string s = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
      if (f.type == P::Alpha) {
        if (f.size > 0 && static_cast<int>(s.size()) > f.size) s.resize(f.size);
        if (s.empty()) return {};
      }
      return s;
    }
  }
}

class SessionPasswords : public paradox::PasswordProvider {
 public:
  std::vector<std::string> passwords() const override { return Session::instance().passwords(); }
};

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

// One object per table file in this process, shared by every Table on it.
class TableCache {
 public:
  struct Row {
    Record rec;
    std::uint32_t ordinal = 0;
  };

  fs::path path;
  std::string displayName;
  std::unique_ptr<paradox::Table> table;
  std::vector<FieldDef> defs;
  std::vector<RowId> phys;
  std::unordered_map<RowId, Row> rows;
  std::vector<Table*> views;
  // Rows sorted by a field list (letter case as given), ties in physical order; built on first
  // use, kept in step by every write of this process, dropped when the file is read again.
  std::map<std::pair<std::vector<int>, bool>, std::vector<RowId>> orders;
  RowId nextId = 1;
  RowId leaving = 0;  // a row being written: views rebuilt meanwhile leave it out
  std::uint64_t generation = 0;
  bool exclusiveHeld = false;

  static std::map<fs::path, std::weak_ptr<TableCache>>& registry() {
    static std::map<fs::path, std::weak_ptr<TableCache>> r;
    return r;
  }

  [[noreturn]] void rethrow(const paradox::Error& e) const { throw mapError(e, displayName); }

  static DatabaseError mapError(const paradox::Error& e, const std::string& name) {
    using K = paradox::ErrorKind;
    switch (e.kind()) {
      case K::NotFound: return DatabaseError(text::tableNotFound(name), DatabaseError::Kind::TableNotFound);
      case K::Locked: return DatabaseError(text::tableBusy(name), DatabaseError::Kind::Locked);
      case K::PasswordRequired: case K::InvalidPassword:
        return DatabaseError(text::invalidPassword(name), DatabaseError::Kind::InvalidPassword);
      case K::KeyViolation: return DatabaseError(text::kKeyViolation, DatabaseError::Kind::KeyViolation);
      case K::Corrupt: case K::NotParadox: return DatabaseError(e.what(), DatabaseError::Kind::Corrupt);
      case K::Io: return DatabaseError(e.what(), DatabaseError::Kind::Io);
      default: return DatabaseError(e.what());
    }
  }

  static std::shared_ptr<TableCache> acquire(const fs::path& file, const std::string& name) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(file, ec);
    if (ec) key = file;
    auto& reg = registry();
    if (auto it = reg.find(key); it != reg.end())
      if (auto c = it->second.lock()) {
        c->checkDisk();
        return c;
      }
    auto c = std::make_shared<TableCache>();
    c->path = key;
    c->displayName = name;
    static SessionPasswords passwords;
    try {
      try {
        c->table = paradox::Table::open(key, paradox::OpenMode::ReadWrite, &passwords);
      } catch (const paradox::Error& e) {
        if (e.kind() != paradox::ErrorKind::Io) throw;
        c->table = paradox::Table::open(key, paradox::OpenMode::ReadOnly, &passwords);  // a read-only file
      }
      for (const auto& f : c->table->fields()) c->defs.push_back({f.name, toDataType(f.type), f.size, false});
      c->load();
    } catch (const paradox::Error& e) {
      throw mapError(e, name);
    }
    reg[key] = c;
    return c;
  }

  ~TableCache() {
    auto& reg = registry();
    if (auto it = reg.find(path); it != reg.end() && it->second.expired()) reg.erase(it);
  }

  // a before b in the order of `fields`, then physical order.
  bool less(const std::vector<int>& fields, bool cs, RowId a, RowId b) const {
    const Row& ra = rows.at(a);
    const Row& rb = rows.at(b);
    for (int c : fields)
      if (const int r = compareValues(ra.rec[c], rb.rec[c], defs[c].type, cs)) return r < 0;
    return ra.ordinal < rb.ordinal;
  }

  const std::vector<RowId>& sorted(const std::vector<int>& fields, bool cs) {
    auto key = std::make_pair(fields, cs);
    auto it = orders.find(key);
    if (it != orders.end()) return it->second;
    std::vector<RowId> v = phys;
    std::stable_sort(v.begin(), v.end(), [&](RowId a, RowId b) { return less(fields, cs, a, b); });
    return orders.emplace(std::move(key), std::move(v)).first->second;
  }

  // Keeps the sorted orders in step: called while the row holds its values and place.
  void orderAdd(RowId id) {
    for (auto& [key, v] : orders)
      v.insert(std::upper_bound(v.begin(), v.end(), id,
                                [&, &key = key](RowId a, RowId b) { return less(key.first, key.second, a, b); }),
               id);
  }
  void orderRemove(RowId id) {
    for (auto& [key, v] : orders) {
      auto it = std::lower_bound(v.begin(), v.end(), id,
                                 [&, &key = key](RowId a, RowId b) { return less(key.first, key.second, a, b); });
      if (it == v.end() || *it != id) it = std::find(v.begin(), v.end(), id);
      if (it != v.end()) v.erase(it);
    }
  }

  void load() {
    std::vector<RowId> old = std::move(phys);
    phys.clear();
    rows.clear();
    orders.clear();
    table->scan([&](std::uint32_t ordinal, const paradox::Record& r) {
      Record rec;
      rec.reserve(r.size());
      for (const auto& v : r) rec.push_back(fromParadox(v));
      // Rows keep the ids of their places so cursors stay near where they were.
      const RowId id = ordinal < old.size() ? old[ordinal] : nextId++;
      phys.push_back(id);
      rows[id] = Row{std::move(rec), ordinal};
    });
    generation = table->generation();
  }

  // Reads the file again when another process or paradox::Table object wrote it. `except`
  // is a view that rebuilds itself afterwards. Returns whether it was read again.
  bool checkDisk(Table* except = nullptr) {
    try {
      if (table->generation() == generation && !table->changedOnDisk()) return false;
      table->reload();
      load();
    } catch (const paradox::Error& e) {
      rethrow(e);
    }
    for (auto* v : std::vector<Table*>(views))
      if (v != except) v->cacheReset();
    return true;
  }

  paradox::Record toRecord(const Record& r) const {
    paradox::Record out;
    const auto& f = table->fields();
    out.reserve(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) out.push_back(toParadox(i < r.size() ? r[i] : Value{}, f[i]));
    return out;
  }

  void renumber(std::size_t from) {
    for (std::size_t i = from; i < phys.size(); ++i) rows[phys[i]].ordinal = static_cast<std::uint32_t>(i);
  }

  RowId insert(Record& rec) {
    checkDisk();
    paradox::Record px = toRecord(rec);
    std::uint32_t ord = 0;
    try {
      ord = table->append(px);
    } catch (const paradox::Error& e) {
      rethrow(e);
    }
    generation = table->generation();
    rec.clear();
    for (const auto& v : px) rec.push_back(fromParadox(v));
    const RowId id = nextId++;
    rows[id] = Row{rec, ord};
    phys.insert(phys.begin() + ord, id);
    if (ord + 1 < phys.size()) renumber(ord);
    orderAdd(id);
    for (auto* v : std::vector<Table*>(views)) v->cacheRowAdded(id);
    return id;
  }

  void update(RowId id, Record& rec) {
    checkDisk();
    auto it = rows.find(id);
    if (it == rows.end()) throw DatabaseError(text::kRecordNotFound);
    paradox::Record px = toRecord(rec);
    std::uint32_t newOrd = 0;
    const std::uint32_t oldOrd = it->second.ordinal;
    try {
      newOrd = table->update(oldOrd, px);
    } catch (const paradox::Error& e) {
      rethrow(e);
    }
    generation = table->generation();
    leaving = id;
    for (auto* v : std::vector<Table*>(views)) v->cacheRowUpdating(id);
    leaving = 0;
    orderRemove(id);
    it->second.rec.clear();
    for (const auto& v : px) it->second.rec.push_back(fromParadox(v));
    if (newOrd != oldOrd) {
      phys.erase(phys.begin() + oldOrd);
      phys.insert(phys.begin() + newOrd, id);
      renumber(std::min(oldOrd, newOrd));
    }
    orderAdd(id);
    rec = it->second.rec;
    for (auto* v : std::vector<Table*>(views)) v->cacheRowUpdated(id);
  }

  void remove(RowId id) {
    checkDisk();
    auto it = rows.find(id);
    if (it == rows.end()) throw DatabaseError(text::kRecordNotFound);
    const std::uint32_t ord = it->second.ordinal;
    try {
      table->remove(ord);
    } catch (const paradox::Error& e) {
      rethrow(e);
    }
    generation = table->generation();
    leaving = id;
    for (auto* v : std::vector<Table*>(views)) v->cacheRowRemoving(id);
    leaving = 0;
    orderRemove(id);
    phys.erase(phys.begin() + ord);
    rows.erase(id);
    renumber(ord);
  }

  void empty() {
    try {
      table->empty();
    } catch (const paradox::Error& e) {
      rethrow(e);
    }
    phys.clear();
    rows.clear();
    orders.clear();
    generation = table->generation();
    for (auto* v : std::vector<Table*>(views)) v->cacheReset();
  }
};

Table::Table(std::string name) : Dataset(std::move(name)) {}

Table::~Table() {
  if (masterSource_) masterSource_->disconnect(masterToken_);
  close();
}

void Table::checkInactive() const {
  if (active()) throw error(text::kOpen, DatabaseError::Kind::Open);
}

void Table::setDatabaseName(const std::string& v) { checkInactive(); databaseName_ = v; }
void Table::setTableName(const std::string& v) { checkInactive(); tableName_ = v; }
void Table::setExclusive(bool v) { checkInactive(); exclusive_ = v; }
void Table::setReadOnly(bool v) { checkInactive(); readOnly_ = v; }

void Table::setIndexName(const std::string& v) {
  indexName_ = v;
  if (!v.empty()) indexFieldNames_.clear();
  if (active()) { resolveOrder(); rowsReset(); }
}

void Table::setIndexFieldNames(const std::string& v) {
  indexFieldNames_ = v;
  if (!v.empty()) indexName_.clear();
  if (active()) { resolveOrder(); rowsReset(); }
}

void Table::setMasterSource(DataSource* s) {
  if (s && s->dataSet() == this) throw error(text::kCircular);
  if (masterSource_) masterSource_->disconnect(masterToken_);
  masterSource_ = s;
  masterToken_ = s ? s->connectLink([this](DataEvent e, const Field*) { masterEvent(e); },
                                    [this] { masterSource_ = nullptr; masterToken_ = 0; })
                  : 0;
  if (active()) { resolveOrder(); rangeChanged(); }
}

void Table::setMasterFields(const std::string& v) {
  masterFields_ = v;
  if (active()) { resolveOrder(); rangeChanged(); }
}

std::string Table::directory() const {
  if (databaseName_.empty()) return {};
  if (Session::instance().isAlias(databaseName_)) return Session::instance().aliasPath(databaseName_);
  if (os::isPathText(databaseName_)) return databaseName_;
  throw DatabaseError(text::unknownAlias(databaseName_), DatabaseError::Kind::UnknownAlias);
}

fs::path Table::resolveFile(std::string* windowsText) const {
  std::string name = tableName_;
  if (fs::path(name).extension().empty() && !name.empty()) name += ".DB";
  std::string full;
  // A full path names a drive or holds a separator after its first character; "\kursiyer.db"
  // is a name in the database's folder.
  const bool fullPath = (tableName_.size() >= 2 && tableName_[1] == ':') ||
                        tableName_.find_first_of("\\/", 1) != std::string::npos;
  if (fullPath) {
    full = name;
  } else {
    const std::string dir = directory();
    full = dir.empty() ? name : os::joinWindowsPath(dir, name);
  }
  if (windowsText) *windowsText = full;
  try {
    return os::resolvePath(full, Session::instance().config().driveMap());
  } catch (const os::PathError&) {
    throw DatabaseError(text::pathNotFound(full), DatabaseError::Kind::PathNotFound);
  }
}

fs::path Table::filePath() const { return resolveFile(nullptr); }

bool Table::exists() const {
  std::error_code ec;
  return fs::is_regular_file(filePath(), ec);
}

std::vector<FieldDef> Table::doOpen() {
  std::string full;
  const fs::path file = resolveFile(&full);
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec))
    throw DatabaseError(text::pathNotFound(full), DatabaseError::Kind::PathNotFound);
  if (!fs::is_regular_file(file, ec))
    throw DatabaseError(text::tableNotFound(full), DatabaseError::Kind::TableNotFound);
  auto cache = TableCache::acquire(file, full);
  if (cache->exclusiveHeld || (exclusive_ && !cache->views.empty()))
    throw DatabaseError(text::tableBusy(full), DatabaseError::Kind::Locked);
  cache_ = cache;
  try {
    resolveOrder();
  } catch (...) {
    cache_.reset();
    throw;
  }
  cache_->views.push_back(this);
  if (exclusive_) cache_->exclusiveHeld = true;
  return cache_->defs;
}

void Table::doClose() {
  if (!cache_) return;
  auto& v = cache_->views;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  if (exclusive_) cache_->exclusiveHeld = false;
  cache_.reset();
  rangeActive_ = false;
}

void Table::resolveOrder() {
  orderFields_.clear();
  orderCaseSensitive_ = true;
  const auto& defs = cache_->defs;
  auto column = [&](const std::string& name) {
    for (std::size_t i = 0; i < defs.size(); ++i)
      if (os::cp1254::equalsNoCase(defs[i].name, name)) return static_cast<int>(i);
    throw error(text::fieldNotFound(name), DatabaseError::Kind::FieldNotFound);
  };
  if (!indexName_.empty()) {
    bool found = false;
    for (const auto& ix : cache_->table->secondaryIndexes()) {
      // An unnamed single-field index goes by its field's name.
      const std::string& name =
          ix.name.empty() && ix.fieldNumbers.size() == 1 ? defs[ix.fieldNumbers[0]].name : ix.name;
      if (os::cp1254::equalsNoCase(name, indexName_)) {
        orderFields_ = ix.fieldNumbers;
        orderCaseSensitive_ = ix.caseSensitive;
        found = true;
        break;
      }
    }
    if (!found) throw DatabaseError(text::indexNotFound(indexName_), DatabaseError::Kind::IndexNotFound);
  } else if (!indexFieldNames_.empty()) {
    for (const auto& n : splitNames(indexFieldNames_)) orderFields_.push_back(column(n));
  }
  rangeFields_.clear();
  rangeActive_ = false;
  if (masterSource_ && !masterFields_.empty()) {
    std::vector<int> keyOrder = orderFields_;
    if (keyOrder.empty())
      for (int i = 0; i < cache_->table->keyFieldCount(); ++i) keyOrder.push_back(i);
    const std::size_t n = splitNames(masterFields_).size();
    for (std::size_t i = 0; i < n && i < keyOrder.size(); ++i) rangeFields_.push_back(keyOrder[i]);
    rangeActive_ = true;
    readMasterValues(rangeValues_);
  }
}

bool Table::readMasterValues(std::vector<Value>& out) const {
  out.clear();
  Dataset* m = masterSource_ ? masterSource_->dataSet() : nullptr;
  const auto names = splitNames(masterFields_);
  for (const auto& n : names) {
    if (!m || !m->active() || (m->isEmpty() && m->state() == dsBrowse)) {
      out.push_back(Value{});
      continue;
    }
    out.push_back(m->fieldByName(n).value());
  }
  return m && m->active();
}

void Table::masterEvent(DataEvent e) {
  if (!active() || !rangeActive_) return;
  if (e == DataEvent::FieldChanged || e == DataEvent::StateChanged) return;
  std::vector<Value> values;
  readMasterValues(values);
  if (values == rangeValues_ && e != DataEvent::Opened && e != DataEvent::Closed) return;
  rangeValues_ = values;
  rangeChanged();
}

int Table::compareOrder(const Record& a, const Record& b) const {
  for (int c : orderFields_) {
    const int r = compareValues(a[c], b[c], cache_->defs[c].type, orderCaseSensitive_);
    if (r) return r;
  }
  return 0;
}

bool Table::rowLess(RowId a, RowId b) const {
  if (a == b) return false;
  if (!orderFields_.empty()) {
    const int c = compareOrder(rowRecord(a), rowRecord(b));
    if (c) return c < 0;
  }
  auto ordinal = [&](RowId id) -> std::uint64_t {
    if (isCachedRow(id)) return id;  // held rows come after the stored ones
    auto it = cache_->rows.find(id);
    return it == cache_->rows.end() ? 0 : it->second.ordinal;
  };
  return ordinal(a) < ordinal(b);
}

bool Table::rowInRange(RowId id) const {
  if (!rangeActive_) return true;
  const Record& r = rowRecord(id);
  for (std::size_t i = 0; i < rangeFields_.size(); ++i) {
    const int c = rangeFields_[i];
    if (compareValues(r[c], rangeValues_[i], cache_->defs[c].type, orderCaseSensitive_) != 0) return false;
  }
  return true;
}

void Table::collectRows(std::vector<RowId>& out) {
  cache_->checkDisk(this);
  out.clear();
  std::vector<int> keyOrder = orderFields_;
  if (keyOrder.empty() && rangeActive_)
    for (int i = 0; i < cache_->table->keyFieldCount(); ++i) keyOrder.push_back(i);
  // Held changes of stored rows are not in the shared order: sort this view on its own.
  if (holdsChangedStoredRows() || (rangeActive_ && rangeFields_.empty()) || keyOrder.empty()) {
    out.reserve(cache_->phys.size());
    for (RowId id : cache_->phys)
      if (!rangeActive_ || rowInRange(id)) out.push_back(id);
    if (!orderFields_.empty())
      std::stable_sort(out.begin(), out.end(), [&](RowId a, RowId b) { return rowLess(a, b); });
  } else {
    collectSorted(keyOrder, out);
  }
  if (cache_->leaving) out.erase(std::remove(out.begin(), out.end(), cache_->leaving), out.end());
}

void Table::collectSorted(const std::vector<int>& keyOrder, std::vector<RowId>& out) {
  const auto& sorted = cache_->sorted(keyOrder, orderCaseSensitive_);
  if (!rangeActive_) {
    out = sorted;
    return;
  }
  // The range is a run of the order: find its ends by binary search.
  auto cmp = [&](RowId id) {
    const Record& r = cache_->rows.at(id).rec;
    for (std::size_t i = 0; i < rangeFields_.size(); ++i) {
      const int c = rangeFields_[i];
      if (const int d = compareValues(r[c], rangeValues_[i], cache_->defs[c].type, orderCaseSensitive_)) return d;
    }
    return 0;
  };
  auto lo = std::partition_point(sorted.begin(), sorted.end(), [&](RowId id) { return cmp(id) < 0; });
  auto hi = std::partition_point(lo, sorted.end(), [&](RowId id) { return cmp(id) == 0; });
  out.assign(lo, hi);
  if (orderFields_.empty())  // primary key order is physical order
    std::sort(out.begin(), out.end(),
              [&](RowId a, RowId b) { return cache_->rows.at(a).ordinal < cache_->rows.at(b).ordinal; });
}

const Record& Table::storedRow(RowId id) const {
  auto it = cache_->rows.find(id);
  if (it == cache_->rows.end()) throw error(text::kRecordNotFound);
  return it->second.rec;
}

bool Table::writable() const { return !readOnly_ && cache_ && cache_->table->mode() == paradox::OpenMode::ReadWrite; }

RowId Table::writeInsert(Record& r) { return cache_->insert(r); }
void Table::writeUpdate(RowId id, Record& r) { cache_->update(id, r); }
void Table::writeDelete(RowId id) { cache_->remove(id); }

void Table::initNewRecord(Record& r) {
  if (!rangeActive_) return;
  for (std::size_t i = 0; i < rangeFields_.size(); ++i) r[rangeFields_[i]] = rangeValues_[i];
}

std::vector<IndexDef> Table::indexDefs() const {
  std::unique_ptr<paradox::Table> own;
  paradox::Table* t = cache_ ? cache_->table.get() : nullptr;
  static SessionPasswords passwords;
  if (!t) {
    try {
      own = paradox::Table::open(filePath(), paradox::OpenMode::ReadOnly, &passwords);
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

std::vector<std::string> Table::warnings() const {
  return cache_ ? cache_->table->warnings() : std::vector<std::string>{};
}

int Table::keyFieldCount() const {
  if (cache_) return cache_->table->keyFieldCount();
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
  const fs::path file = resolveFile(&full);
  auto cache = TableCache::acquire(file, full);
  cache->empty();
}

void Table::pack() {
  checkInactive();
  std::string full;
  const fs::path file = resolveFile(&full);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw DatabaseError(text::tableNotFound(full), DatabaseError::Kind::TableNotFound);
  auto cache = TableCache::acquire(file, full);
  if (!cache->views.empty()) throw DatabaseError(text::tableBusy(full), DatabaseError::Kind::Locked);
  try {
    cache->table->pack();
    cache->load();
  } catch (const paradox::Error& e) {
    throw TableCache::mapError(e, full);
  }
}

void Table::createTable(int keyFieldCount) {
  checkInactive();
  std::string full;
  const fs::path file = resolveFile(&full);
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec))
    throw DatabaseError(text::pathNotFound(full), DatabaseError::Kind::PathNotFound);
  if (fs::exists(file, ec)) throw DatabaseError(text::fileExists(full));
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
  const fs::path file = filePath();
  static SessionPasswords passwords;
  paradox::IndexInfo info;
  info.name = name;
  info.caseSensitive = caseSensitive;
  try {
    auto t = paradox::Table::open(file, paradox::OpenMode::ReadOnly, &passwords);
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
