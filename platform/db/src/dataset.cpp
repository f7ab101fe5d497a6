/*
 * Provides a cursor over view_, an ordered list of row ids, whose rows, order, range and writes
 * come from doOpen, collectRows, storedRow, rowLess, rowInRange and the write methods. open binds
 * fields to the stored column definitions, compiles the filter and builds view_. Navigation moves
 * cursor_ within view_, and the edit cycle copies a row into buffer_, changes it through
 * fieldChanged and writes it in post. rowAdded, rowUpdating, rowUpdated and rowRemoving keep view_
 * sorted and the cursor on its row as data changes. With cached updates, writes are held in
 * cachedRows_, cachedDeleted_ and the pending_ queue until applyUpdates, and attached sources hear
 * each change through notifySources.
 */
#include "db/dataset.h"

#include <algorithm>

#include "db/error.h"
#include "db/session.h"
#include "each.h"
#include "filter.h"
#include "kinds.h"
#include "os/cp1254.h"

namespace db {

Dataset::Dataset(std::string name) : name_(std::move(name)) {}

// Walks a copy, so a source that detaches itself from sources_ while being unset does not disturb
// the loop.
Dataset::~Dataset() {
    for (auto* s : std::vector<DataSource*>(sources_)) s->setDataSet(nullptr);
}

DatabaseError Dataset::error(const std::string& message, DatabaseError::Kind kind) const {
    return DatabaseError(name_.empty() ? message : name_ + ": " + message, kind);
}

void Dataset::checkActive() const {
    if (state_ == dsInactive) throw error(text::kClosed, DatabaseError::Kind::Closed);
}

// Allowed only while closed. The first declared field drops any fields an earlier open made
// automatically, so fields_ holds either every stored column or only declared fields, never a mix.
// The stored column is chosen later by bindFields.
Field& Dataset::addField(const std::string& name, DataType type, int size, bool readOnly) {
    if (active()) throw error(text::kOpen, DatabaseError::Kind::Open);
    if (declared_.empty()) fields_.clear();
    declared_.push_back({name, type, size, readOnly});
    fields_.push_back(
        std::make_unique<Field>(this, declared_.back(), static_cast<int>(fields_.size())));
    return *fields_.back();
}

void Dataset::clearFields() {
    if (active()) throw error(text::kOpen, DatabaseError::Kind::Open);
    declared_.clear();
    fields_.clear();
}

Field& Dataset::field(int index) const {
    if (index < 0 || index >= fieldCount()) throw error(text::kFieldIndex);
    return *fields_[index];
}

// Names match without regard to case under cp1254 rules; the first matching field wins, and the
// result is null when none matches.
Field* Dataset::findField(std::string_view name) const {
    for (auto& f : fields_)
        if (os::cp1254::equalsNoCase(f->fieldName(), name)) return f.get();
    return nullptr;
}

Field& Dataset::fieldByName(std::string_view name) const {
    if (Field* f = findField(name)) return *f;
    throw error(text::fieldNotFound(std::string(name)), DatabaseError::Kind::FieldNotFound);
}

// With no declared fields, one field is made per stored column in stored order. With declared
// fields, each one is matched by name to a stored column and must share its kind, and a missing
// column throws and fails the open. Stored columns that no field names still take a slot in every
// record.
void Dataset::bindFields() {
    auto find = [&](const std::string& name) {
        for (std::size_t i = 0; i < storedDefs_.size(); ++i)
            if (os::cp1254::equalsNoCase(storedDefs_[i].name, name)) return static_cast<int>(i);
        return -1;
    };
    if (declared_.empty()) {
        fields_.clear();
        for (std::size_t i = 0; i < storedDefs_.size(); ++i) {
            FieldDef d = storedDefs_[i];
            // The store assigns auto-increment values, so such a field is made read-only.
            if (d.type == ftAutoInc) d.readOnly = true;
            fields_.push_back(std::make_unique<Field>(this, d, static_cast<int>(i)));
            fields_.back()->bind(static_cast<int>(i), storedDefs_[i].type);
        }
        return;
    }
    for (auto& f : fields_) {
        const int i = find(f->fieldName());
        if (i < 0)
            throw error(text::fieldNotFound(f->fieldName()), DatabaseError::Kind::FieldNotFound);
        const DataType st = storedDefs_[i].type;
        // Only the kinds must agree, so a declared type may differ from the stored one within its
        // kind; Kind::Other is refused even when both sides agree.
        if (kindOf(st) != kindOf(f->dataType()) || kindOf(st) == Kind::Other)
            throw error(text::typeMismatch(f->fieldName(), frameworkTypeName(f->dataType()),
                                           frameworkTypeName(st)),
                        DatabaseError::Kind::TypeMismatch);
        f->bind(i, st);
    }
}

// Both the text filter and the condition list are compiled against the stored definitions, and a
// parse error throws. A null result means that part applies no test; filtered_ decides whether
// either is used.
void Dataset::compileFilter() {
    compiled_.reset();
    if (!active()) return;
    auto expr = Filter::parse(filterText_, storedDefs_, *this);
    auto cond = Filter::fromConditions(conditions_, storedDefs_, *this);
    // Both forms hold together: keep the expression, check the conditions separately.
    compiled_ = std::move(expr);
    condCompiled_ = std::move(cond);
}

bool Dataset::filterActive() const { return filtered_ && (compiled_ || condCompiled_); }

// Rows deleted in the cache are hidden even with the filter off. Otherwise a row passes only when
// it matches each compiled part, tested on its cached values when it has any.
bool Dataset::passesFilter(RowId id) const {
    if (cachedDeleted_.count(id)) return false;
    if (!filtered_) return true;
    const Record& r = rowRecord(id);
    return (!compiled_ || compiled_->matches(r)) && (!condCompiled_ || condCompiled_->matches(r));
}

// A held copy, from a cached insert or edit, shadows the stored row.
const Record& Dataset::rowRecord(RowId id) const {
    if (!cachedRows_.empty()) {
        auto it = cachedRows_.find(id);
        if (it != cachedRows_.end()) return it->second;
    }
    return storedRow(id);
}

// Order matters. state_ becomes browse before binding because compileFilter does nothing while
// inactive. A failure after doOpen restores inactive and calls doClose, so a failed open leaves
// nothing open. Events fire only on success: afterOpen, then Opened to sources, then afterScroll
// when there is a row.
void Dataset::open() {
    if (active()) return;
    if (beforeOpen) beforeOpen(*this);
    storedDefs_ = doOpen();
    state_ = dsBrowse;
    try {
        bindFields();
        compileFilter();
        rebuildView(0);
    } catch (...) {
        state_ = dsInactive;
        for (auto& f : fields_) f->unbind();
        view_.clear();
        doClose();
        throw;
    }
    cursor_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    if (afterOpen) afterOpen(*this);
    notifySources(DataEvent::Opened);
    if (afterScroll && !view_.empty()) afterScroll(*this);  // an empty dataset stands on no row
}

// An unposted edit or insert is dropped without being written, and all held cached changes,
// pending_ included, are discarded. Automatic fields are dropped, while declared ones stay but are
// unbound.
void Dataset::close() {
    if (!active()) return;
    if (beforeClose) beforeClose(*this);
    state_ = dsInactive;
    buffer_.clear();
    modified_ = false;
    view_.clear();
    cursor_ = -1;
    eof_ = bof_ = true;
    pending_.clear();
    cachedRows_.clear();
    cachedDeleted_.clear();
    compiled_.reset();
    condCompiled_.reset();
    doClose();
    for (auto& f : fields_) f->unbind();
    if (declared_.empty()) fields_.clear();
    if (afterClose) afterClose(*this);
    notifySources(DataEvent::Closed);
}

// Finds the first position whose row is not less than id in the subclass order. The back check
// places an append without a binary search: a new row that sorts last in a view of 10 gets
// position 10 after one comparison.
std::size_t Dataset::lowerBound(RowId id) const {
    if (view_.empty() || rowLess(view_.back(), id)) return view_.size();  // appends land at the end
    return static_cast<std::size_t>(
        std::lower_bound(view_.begin(), view_.end(), id,
                         [&](RowId a, RowId b) { return rowLess(a, b); }) -
        view_.begin());
}

// Tries the last row first, then the binary search, then a walk over the neighbours. If all of
// these miss but the row still belongs in the view, a linear scan covers a view whose order no
// longer agrees with the rows' current values. Returns -1 when the row is not in the view.
int Dataset::indexOf(RowId id) const {
    // The row just appended: no search.
    if (!view_.empty() && view_.back() == id) return static_cast<int>(view_.size() - 1);
    std::size_t pos = lowerBound(id);
    while (pos < view_.size() && view_[pos] != id && !rowLess(id, view_[pos])) ++pos;
    if (pos < view_.size() && view_[pos] == id) return static_cast<int>(pos);
    if (!rowInRange(id) || !passesFilter(id)) return -1;
    auto it = std::find(view_.begin(), view_.end(), id);  // order data changed underneath
    return it == view_.end() ? -1 : static_cast<int>(it - view_.begin());
}

// Stored rows arrive in order from collectRows and are filtered. Cached inserts, the rows
// isCachedRow marks, are then placed one by one through lowerBound. Row id 0 stands for no row, so
// keep == 0 leaves the cursor on the first row, as does a keep that is gone.
void Dataset::rebuildView(RowId keep) {
    std::vector<RowId> rows;
    collectRows(rows);
    view_.clear();
    view_.reserve(rows.size());
    for (RowId id : rows)
        if (passesFilter(id)) view_.push_back(id);
    for (auto& [id, rec] : cachedRows_) {
        if (!isCachedRow(id) || !rowInRange(id) || !passesFilter(id)) continue;
        view_.insert(view_.begin() + static_cast<long>(lowerBound(id)), id);
    }
    cursor_ = view_.empty() ? -1 : 0;
    if (keep) {
        auto it = std::find(view_.begin(), view_.end(), keep);
        if (it != view_.end()) cursor_ = static_cast<int>(it - view_.begin());
    }
    eof_ = bof_ = view_.empty();
}

void Dataset::scrolled() {
    if (afterScroll) afterScroll(*this);
}

// Every move first posts a pending edit or insert, so leaving a row writes it; a failed post
// throws and the move does not happen.
void Dataset::checkBrowseForChange() {
    checkActive();
    if (state_ == dsEdit || state_ == dsInsert) post();
}

// Clamps into the view: index 12 in a view of 5 lands on 4, and any index in an empty view gives
// -1. Sources hear Scrolled only when the row id changes. The callers here pass fire = false and
// call scrolled themselves once bof_ and eof_ are set.
void Dataset::setCursor(int index, bool fire) {
    const int old = cursor_;
    const RowId oldId = old >= 0 && old < static_cast<int>(view_.size()) ? view_[old] : 0;
    cursor_ = view_.empty() ? -1 : std::clamp(index, 0, static_cast<int>(view_.size()) - 1);
    const RowId newId = cursor_ >= 0 ? view_[cursor_] : 0;
    if (newId != oldId) notifySources(DataEvent::Scrolled);
    if (fire) scrolled();
}

void Dataset::first() {
    checkBrowseForChange();
    if (beforeScroll) beforeScroll(*this);
    setCursor(0, false);
    bof_ = true;
    eof_ = view_.empty();
    scrolled();
}

void Dataset::last() {
    checkBrowseForChange();
    if (beforeScroll) beforeScroll(*this);
    setCursor(static_cast<int>(view_.size()) - 1, false);
    eof_ = true;
    bof_ = view_.empty();
    scrolled();
}

// Returns the distance actually moved; eof_ or bof_ is set only when the move tried to pass an
// end. On cursor 2 of 5, moveBy(4) targets 6, moves 2 to the last row and sets eof_. Distance 0
// leaves the cursor and flags alone but still fires the scroll events.
int Dataset::moveBy(int distance) {
    checkBrowseForChange();
    if (beforeScroll) beforeScroll(*this);
    int moved = 0;
    if (view_.empty()) {
        eof_ = bof_ = true;
    } else if (distance > 0) {
        const int target = cursor_ + distance;
        const int lastIndex = static_cast<int>(view_.size()) - 1;
        moved = std::min(target, lastIndex) - cursor_;
        bof_ = false;
        eof_ = target > lastIndex;
        setCursor(cursor_ + moved, false);
    } else if (distance < 0) {
        const int target = cursor_ + distance;
        moved = std::max(target, 0) - cursor_;
        eof_ = false;
        bof_ = target < 0;
        setCursor(cursor_ + moved, false);
    }
    scrolled();
    return moved;
}

void Dataset::next() { moveBy(1); }
void Dataset::prior() { moveBy(-1); }

// An insert in progress counts as a row, so a fresh append into an empty view is not empty.
bool Dataset::isEmpty() const {
    checkActive();
    return view_.empty() && state_ != dsInsert;
}

int Dataset::recordCount() const {
    checkActive();
    return static_cast<int>(view_.size());
}

// Counts from 1; it is 0 during an insert and when the view is empty (cursor -1).
int Dataset::recNo() const {
    checkActive();
    if (state_ == dsInsert) return 0;
    return cursor_ + 1;
}

// n counts from 1 and is clamped into the view, so 0 or a number past the end lands on the first
// or last row.
void Dataset::setRecNo(int n) {
    checkBrowseForChange();
    if (beforeScroll) beforeScroll(*this);
    setCursor(n - 1, false);
    eof_ = bof_ = view_.empty();
    scrolled();
}

// Posts a pending row first; rowsReset then keeps the cursor on the same row.
void Dataset::refresh() {
    checkBrowseForChange();
    const RowId keep = cursor_ >= 0 ? view_[cursor_] : 0;
    rowsReset();
    (void)keep;
}

// Rebuilds the view while staying on the current row. If that row is gone, the cursor keeps its
// old index, clamped: cursor 7 in a view that shrinks to 5 goes to 4. Nothing is posted, and
// sources hear only DataChanged.
void Dataset::rowsReset() {
    if (!active()) return;
    const RowId keep =
        cursor_ >= 0 && cursor_ < static_cast<int>(view_.size()) ? view_[cursor_] : 0;
    const int oldCursor = cursor_;
    rebuildView(keep);
    if (keep && (cursor_ < 0 || view_[cursor_] != keep))
        cursor_ = view_.empty()
                      ? -1
                      : std::min<int>(std::max(oldCursor, 0), static_cast<int>(view_.size()) - 1);
    eof_ = bof_ = view_.empty();
    notifySources(DataEvent::DataChanged);
}

// Unlike rowsReset, the cursor goes back to the first row and afterScroll fires.
void Dataset::rangeChanged() {
    if (!active()) return;
    // Leaving a pending row by a master move or a filter change writes it, as any other move does.
    if (state_ == dsEdit || state_ == dsInsert) post();
    rebuildView(0);
    bof_ = true;
    eof_ = view_.empty();
    notifySources(DataEvent::DataChanged);
    scrolled();
}

// Places a new or changed row by order, but only if it is in range and passes the filter. A row
// placed at or before the cursor bumps the cursor so the same row stays current; in an empty view
// the new row becomes current.
void Dataset::rowAdded(RowId id) {
    if (!active() || !rowInRange(id) || !passesFilter(id)) return;
    const std::size_t pos = lowerBound(id);
    if (pos < view_.size() && view_[pos] == id) return;  // a rebuild during the write took it in
    view_.insert(view_.begin() + static_cast<long>(pos), id);
    if (cursor_ < 0) {
        cursor_ = 0;
        eof_ = bof_ = false;
        notifySources(DataEvent::Scrolled);
    } else if (static_cast<int>(pos) <= cursor_) {
        ++cursor_;
    }
    notifySources(DataEvent::DataChanged);
}

// Returns whether the dropped row was current. The cursor then keeps its index, which now holds
// the next row, or the new last row when the dropped row was last.
bool Dataset::dropRow(RowId id) {
    const int at = indexOf(id);
    if (at < 0) return false;
    view_.erase(view_.begin() + at);
    const bool wasCurrent = at == cursor_;
    if (at < cursor_) --cursor_;
    if (cursor_ >= static_cast<int>(view_.size())) cursor_ = static_cast<int>(view_.size()) - 1;
    if (view_.empty()) eof_ = bof_ = true;
    return wasCurrent;
}

// Runs before a row's values change. A row other than the current one is taken out of view_ now,
// while its old values still locate it, and rowUpdated puts it back by its new values.
void Dataset::rowUpdating(RowId id) {
    if (!active()) return;
    // The current row stays in its place until its new values show whether it moved: an edit
    // of one row then costs no search and no shift of the whole view.
    if (cursor_ >= 0 && cursor_ < static_cast<int>(view_.size()) && view_[cursor_] == id) {
        updatingCurrent_ = id;
        updatingInPlace_ = true;
        return;
    }
    if (dropRow(id)) updatingCurrent_ = id;
}

// Pairs with rowUpdating. A current row kept in place stays where it is if it still belongs and
// still sorts between its neighbours, such as when only a column outside the order changed;
// otherwise it is erased at its known index. A row that was current is then re-placed and stays
// current. If it no longer belongs, the row now at its old index becomes current, and other rows
// go back through rowAdded.
void Dataset::rowUpdated(RowId id) {
    if (!active()) return;
    const bool wasCurrent = updatingCurrent_ == id;
    const bool inPlace = wasCurrent && updatingInPlace_;
    updatingCurrent_ = 0;
    updatingInPlace_ = false;
    if (inPlace) {
        const auto at = static_cast<std::size_t>(cursor_);
        const bool stays = rowInRange(id) && passesFilter(id);
        // Equal neighbours are allowed, since only a strictly smaller or larger neighbour breaks
        // the order.
        if (stays && (at == 0 || !rowLess(id, view_[at - 1])) &&
            (at + 1 == view_.size() || !rowLess(view_[at + 1], id))) {
            notifySources(DataEvent::DataChanged);
            return;
        }
        // It moved, or left the view: as if it had been taken out before the write. Its place is
        // known; a search by its new values could miss it.
        view_.erase(view_.begin() + cursor_);
        if (cursor_ >= static_cast<int>(view_.size())) cursor_ = static_cast<int>(view_.size()) - 1;
        if (view_.empty()) eof_ = bof_ = true;
    }
    if (!wasCurrent) return rowAdded(id);
    if (rowInRange(id) && passesFilter(id)) {
        int at = indexOf(id);
        if (at < 0) {
            at = static_cast<int>(lowerBound(id));
            view_.insert(view_.begin() + at, id);
        }
        cursor_ = at;
        eof_ = bof_ = false;
    } else {
        notifySources(DataEvent::Scrolled);  // it left the view: the next row is current
    }
    notifySources(DataEvent::DataChanged);
}

// When the removed row is the one being edited, the edit is dropped without being written and the
// state returns to browse.
void Dataset::rowRemoving(RowId id) {
    if (!active()) return;
    const bool wasCurrent = dropRow(id);
    if (wasCurrent) {
        if (state_ == dsEdit && editId_ == id) {  // the row being edited is gone
            state_ = dsBrowse;
            buffer_.clear();
            notifySources(DataEvent::StateChanged);
        }
        notifySources(DataEvent::Scrolled);
    }
    notifySources(DataEvent::DataChanged);
}

// During an edit or insert, readers see the buffer, not the stored row; with no current row they
// see an empty record.
const Record& Dataset::currentRecord() const {
    if (state_ == dsEdit || state_ == dsInsert) return buffer_;
    if (cursor_ >= 0 && cursor_ < static_cast<int>(view_.size())) return rowRecord(view_[cursor_]);
    return empty_;
}

const Record& Dataset::recordAt(int index) const {
    checkActive();
    if (index < 0 || index >= static_cast<int>(view_.size())) throw error(text::kRecordNotFound);
    return rowRecord(view_[index]);
}

// Decides whether checkStoredValue must vet a stored value before it is read. In browse that is
// the current row; in edit it is the edited row, unless the edit already set that column. Inserts
// and rows with held values are not checked.
void Dataset::checkReadable(int column) const {
    RowId id = 0;
    if (state_ == dsBrowse && cursor_ >= 0 && cursor_ < static_cast<int>(view_.size())) {
        id = view_[cursor_];
    } else if (state_ == dsEdit) {
        // What the edit put in is read as it is.
        if (column < static_cast<int>(buffer_.size()) && !isNull(buffer_[column])) return;
        id = editId_;
    } else {
        return;
    }
    if (isCachedRow(id) || cachedRows_.count(id)) return;  // held values are this program's
    checkStoredValue(id, column);
}

bool Dataset::canModify() const { return writable(); }

// These base bodies refuse each write with a read-only error.
RowId Dataset::writeInsert(Record&) {
    throw error(text::kReadOnlyDataset, DatabaseError::Kind::ReadOnly);
}
void Dataset::writeUpdate(RowId, Record&) {
    throw error(text::kReadOnlyDataset, DatabaseError::Kind::ReadOnly);
}
void Dataset::writeDelete(RowId) {
    throw error(text::kReadOnlyDataset, DatabaseError::Kind::ReadOnly);
}
void Dataset::initNewRecord(Record&) {}

// Sources hear StateChanged only when the state really changes.
void Dataset::setState(DataSetState s) {
    if (state_ == s) return;
    state_ = s;
    notifySources(DataEvent::StateChanged);
}

// Posts any pending row, then fills the buffer with one default Value per stored column and lets
// initNewRecord set the starting values. The new row has no place in view_ until it is posted, and
// the cursor stays where it was.
void Dataset::append() {
    checkBrowseForChange();
    if (!writable()) throw error(text::kReadOnlyDataset, DatabaseError::Kind::ReadOnly);
    if (beforeInsert) beforeInsert(*this);
    buffer_.assign(storedDefs_.size(), Value{});
    initNewRecord(buffer_);
    modified_ = false;
    setState(dsInsert);
    if (onNewRecord) onNewRecord(*this);
    if (afterInsert) afterInsert(*this);
}

void Dataset::insert() { append(); }  // the row's place follows the order once posted

// Does nothing while already editing or inserting, and starts an insert on an empty view.
// editBase_ keeps the values as read, while buffer_ takes the changes.
void Dataset::edit() {
    checkActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    if (view_.empty()) return append();
    if (!writable()) throw error(text::kReadOnlyDataset, DatabaseError::Kind::ReadOnly);
    if (beforeEdit) beforeEdit(*this);
    editId_ = view_[cursor_];
    editBase_ = rowRecord(editId_);
    buffer_ = editBase_;
    modified_ = false;
    setState(dsEdit);
    if (afterEdit) afterEdit(*this);
}

// Writes to the field's stored column, so declared fields in any order address the right value.
// Strings are cut to the stored width in bytes: "Ankara" in a 4-wide string column becomes "Anka".
void Dataset::fieldChanged(Field& f, Value v) {
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert)
        throw error(text::kNotEditing, DatabaseError::Kind::NotEditing);
    if (f.readOnly())
        throw error(text::fieldReadOnly(f.fieldName()), DatabaseError::Kind::ReadOnly);
    // Never wider than the stored column.
    if (auto* s = std::get_if<std::string>(&v)) {
        const FieldDef& sd = storedDefs_[f.storedIndex()];
        if (sd.type == ftString && sd.size > 0 && static_cast<int>(s->size()) > sd.size)
            s->resize(sd.size);
    }
    buffer_[f.storedIndex()] = std::move(v);
    modified_ = true;
    notifySources(DataEvent::FieldChanged, &f);
}

// With cached updates, the row takes a fresh id from nextCachedId_, its values go into
// cachedRows_, an Insert op joins pending_, and the row enters view_ at once.
RowId Dataset::doWriteInsert(Record& rec) {
    if (!cachedUpdates_) return writeInsert(rec);
    const RowId id = nextCachedId_++;
    cachedRows_[id] = rec;
    pending_.push_back({PendingOp::Insert, id});
    rowAdded(id);
    return id;
}

// With cached updates, an edit is held in cachedRows_, and a row that is already held queues no
// second op, so pending_ keeps one op per row. Otherwise writeUpdate runs with postingEdit_ set,
// which is cleared again on failure. A failure leaves the state and buffer_ as they were, so the
// user can retry or cancel.
void Dataset::post() {
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert)
        throw error(text::kNotEditing, DatabaseError::Kind::NotEditing);
    if (beforePost) beforePost(*this);
    RowId id = 0;
    if (state_ == dsInsert) {
        // Written from the buffer itself: the write fills in the key and leaves the buffer as it
        // was when it fails.
        id = doWriteInsert(buffer_);
    } else {
        id = editId_;
        Record rec = buffer_;
        if (cachedUpdates_) {
            // The row leaves view_ by its old values and comes back by its new ones.
            rowRemoving(id);
            const bool known = cachedRows_.count(id) > 0;
            cachedRows_[id] = rec;
            if (!known) pending_.push_back({PendingOp::Modify, id});
            rowAdded(id);
        } else {
            postingEdit_ = true;
            try {
                writeUpdate(id, rec);
            } catch (...) {
                postingEdit_ = false;
                throw;
            }
            postingEdit_ = false;
        }
    }
    state_ = dsBrowse;
    buffer_.clear();
    modified_ = false;
    // The cursor follows the written row to its place, unless the row is already current; a row
    // the filter now hides leaves the cursor where it is.
    const bool atCursor = cursor_ >= 0 && cursor_ < static_cast<int>(view_.size()) &&
                          view_[static_cast<std::size_t>(cursor_)] == id;
    if (!atCursor)
        if (const int at = indexOf(id); at >= 0) cursor_ = at;
    eof_ = bof_ = view_.empty();
    notifySources(DataEvent::StateChanged);
    notifySources(DataEvent::DataChanged);
    if (afterPost) afterPost(*this);
}

// Does nothing in browse. An insert never entered view_, so dropping it moves nothing.
void Dataset::cancel() {
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    if (beforeCancel) beforeCancel(*this);
    buffer_.clear();
    modified_ = false;
    setState(dsBrowse);
    notifySources(DataEvent::DataChanged);
    if (afterCancel) afterCancel(*this);
}

// During an insert, remove only cancels it; an edit is dropped, not written, before the delete.
// With cached updates, a cached insert simply vanishes along with its ops, while a stored row
// loses any held edit, is marked deleted and queues one Delete.
void Dataset::remove() {
    checkActive();
    if (state_ == dsInsert) return cancel();
    if (view_.empty()) throw error(text::kEmptyDataset);
    if (!writable()) throw error(text::kReadOnlyDataset, DatabaseError::Kind::ReadOnly);
    if (state_ == dsEdit) cancel();
    if (beforeDelete) beforeDelete(*this);
    const RowId id = view_[cursor_];
    if (cachedUpdates_) {
        rowRemoving(id);
        if (isCachedRow(id)) {
            cachedRows_.erase(id);
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                          [&](const PendingOp& p) { return p.id == id; }),
                           pending_.end());
        } else {
            cachedRows_.erase(id);
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                          [&](const PendingOp& p) { return p.id == id; }),
                           pending_.end());
            // passesFilter hides the row until the Delete is written or cancelled.
            cachedDeleted_.insert(id);
            pending_.push_back({PendingOp::Delete, id});
        }
    } else {
        writeDelete(id);
    }
    eof_ = view_.empty();
    bof_ = view_.empty();
    if (afterDelete) afterDelete(*this);
    scrolled();
}

// The text is kept while closed and compiled at open. A parse error throws after filterText_ has
// already changed, and the view is rebuilt only when filtering is on.
void Dataset::setFilter(const std::string& expression) {
    filterText_ = expression;
    if (!active()) return;
    compileFilter();
    if (filtered_) rangeChanged();
}

void Dataset::setFiltered(bool value) {
    if (filtered_ == value) return;
    filtered_ = value;
    if (active()) {
        if (state_ == dsEdit || state_ == dsInsert) post();
        rangeChanged();
    }
}

void Dataset::setFilterConditions(std::vector<FilterCondition> conditions) {
    conditions_ = std::move(conditions);
    if (!active()) return;
    compileFilter();
    if (filtered_) rangeChanged();
}

// Scans view_ in order, and the first match becomes current. A null stored value matches a null
// search value or an empty string; a non-null one must compare equal under the field's stored
// type. When nothing matches, it returns false and the cursor stays.
bool Dataset::locate(std::string_view fieldName, const Value& value) {
    checkBrowseForChange();
    Field& f = fieldByName(fieldName);
    beforeSearch();
    for (std::size_t i = 0; i < view_.size(); ++i) {
        const Value& v = rowRecord(view_[i])[f.storedIndex()];
        if (isNull(v) ? isNull(value) || value == Value(std::string())
                      : compareValues(v, value, f.storedType()) == 0 && !isNull(value)) {
            if (beforeScroll) beforeScroll(*this);
            setCursor(static_cast<int>(i), false);
            eof_ = bof_ = false;
            scrolled();
            return true;
        }
    }
    return false;
}

// Holds the row id, not the position, so it survives re-ordering; it is 0 when no row is current.
Bookmark Dataset::getBookmark() const {
    checkActive();
    return Bookmark{cursor_ >= 0 ? view_[cursor_] : 0};
}

bool Dataset::bookmarkValid(const Bookmark& b) const {
    return active() && b.valid() && std::find(view_.begin(), view_.end(), b.id) != view_.end();
}

void Dataset::gotoBookmark(const Bookmark& b) {
    checkBrowseForChange();
    auto it = std::find(view_.begin(), view_.end(), b.id);
    if (!b.valid() || it == view_.end()) throw error(text::kRecordNotFound);
    if (beforeScroll) beforeScroll(*this);
    setCursor(static_cast<int>(it - view_.begin()), false);
    eof_ = bof_ = false;
    scrolled();
}

// Disables nest: controls come back only when each disable has its enable, and sources then get
// one DataChanged.
void Dataset::disableControls() { ++disableCount_; }

void Dataset::enableControls() {
    if (disableCount_ > 0 && --disableCount_ == 0)
        for (auto* s : sources_) s->notify(DataEvent::DataChanged);
}

void Dataset::attachSource(DataSource* s) {
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}
void Dataset::detachSource(DataSource* s) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

// Links always hear the event; notify is skipped while controls are disabled.
void Dataset::notifySources(DataEvent event, const Field* field) {
    detail::forEachOfCopy(sources_, [&](DataSource* s) {
        s->notifyLinks(event, field);
        if (disableCount_ == 0) s->notify(event, field);
    });
}

// Turning caching off discards anything still held instead of writing it.
void Dataset::setCachedUpdates(bool value) {
    if (cachedUpdates_ == value) return;
    if (!value && updatesPending()) cancelUpdates();
    cachedUpdates_ = value;
}

void Dataset::applyUpdates() {
    checkActive();
    if (state_ == dsEdit || state_ == dsInsert) post();
    // Outside a transaction the held changes go in one of their own: one lock and one commit per
    // table instead of one per row. What was written before a failure stays written, as when
    // each row was written on its own; should that commit fail too, everything stays held.
    Session& session = Session::instance();
    // A single op, or an open transaction of the caller's, needs no transaction here; the ops are
    // written directly, and a failure leaves the rest held.
    if (pending_.size() < 2 || session.inTransaction()) return writePending();
    // Holds each op written so far with the values it wrote, so restore can hold them again if the
    // commit fails.
    std::vector<std::pair<PendingOp, Record>> written;
    auto restore = [&] {
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            // Pushing to the front in reverse puts the ops back in their old order, ahead of those
            // never written.
            pending_.push_front(it->first);
            if (it->first.kind == PendingOp::Delete)
                cachedDeleted_.insert(it->first.id);
            else
                cachedRows_[it->first.id] = std::move(it->second);
        }
        rowsReset();
    };
    session.startTransaction();
    try {
        writePending(&written);
    } catch (...) {
        // A failed write still commits what went before it; only when that commit fails as well is
        // everything held again. The write's own error is rethrown either way.
        try {
            session.commit();
        } catch (...) {
            restore();
        }
        throw;
    }
    try {
        session.commit();
    } catch (...) {
        restore();
        throw;
    }
}

// An op leaves the queue only after its write succeeds, so a failure leaves that op and every
// later one pending. For an insert or edit, the row leaves view_ and its held values leave
// cachedRows_ before the write; both are put back when the write fails.
void Dataset::writePending(std::vector<std::pair<PendingOp, Record>>* written) {
    while (!pending_.empty()) {
        const PendingOp op = pending_.front();
        if (op.kind == PendingOp::Insert || op.kind == PendingOp::Modify) {
            Record rec = cachedRows_.at(op.id);
            rowRemoving(op.id);
            auto held = cachedRows_.extract(op.id);
            try {
                if (op.kind == PendingOp::Insert)
                    writeInsert(rec);
                else
                    writeUpdate(op.id, rec);
            } catch (...) {
                cachedRows_.insert(std::move(held));
                rowAdded(op.id);
                throw;
            }
            // The held values go into written in case the commit fails.
            if (written) written->emplace_back(op, std::move(held.mapped()));
        } else {
            writeDelete(op.id);
            cachedDeleted_.erase(op.id);
            if (written) written->emplace_back(op, Record());
        }
        pending_.pop_front();
    }
}

// On failure the exception skips the clear and the ops stay held.
void Dataset::commitUpdates() {
    applyUpdates();
    pending_.clear();
}

// Undoes the held ops newest first. Cached inserts leave the view, and cached edits leave by their
// held values and return by their stored ones. Cached deletes come back.
void Dataset::cancelUpdates() {
    if (state_ == dsEdit || state_ == dsInsert) cancel();
    auto ops = pending_;
    pending_.clear();
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
        if (it->kind == PendingOp::Insert) {
            rowRemoving(it->id);
            cachedRows_.erase(it->id);
        } else if (it->kind == PendingOp::Modify) {
            rowRemoving(it->id);
            cachedRows_.erase(it->id);
            rowAdded(it->id);
        } else {
            cachedDeleted_.erase(it->id);
            rowAdded(it->id);
        }
    }
}

}  // namespace db
