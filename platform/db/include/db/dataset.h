#pragma once
// The dataset: rows of a table or query seen through a cursor, a record buffer for edits
// (browse, edit, insert states), fields bound by name, filters, and events to linked data
// sources. One thread. A declared field lives as long as its dataset, a field made from the
// stored columns (none declared) only while the dataset is open; a Record reference from
// recordAt() or currentRecord() holds only until the dataset moves or changes.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/datasource.h"
#include "db/error.h"
#include "db/field.h"
#include "db/value.h"

namespace db {

enum DataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Identifies a row of a dataset's source for as long as the row exists.
using RowId = std::uint64_t;

struct Bookmark {
    RowId id = 0;
    bool valid() const { return id != 0; }
};

// Structured filter: conditions AND-ed together, so typed input never becomes expression text.
enum class FilterOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, StartsWith };
struct FilterCondition {
    std::string field;
    FilterOp op = FilterOp::Equal;
    // Text for text fields (StartsWith: the prefix), int64/double for numbers, double day number
    // for dates, bool for Boolean fields. A text given for a number or date field is read with
    // the locale.
    Value value;
};

class Filter;  // parsed expression (internal)

// Base of Table and Query. A subclass supplies rows and, when it is writable, writes them;
// the base does navigation, record buffer, states, filters, events, cached updates.
class Dataset {
public:
    explicit Dataset(std::string name = {});
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Declared fields, bound by name at open. Without declarations every stored field is a field.
    Field& addField(const std::string& name, DataType type, int size = 0, bool readOnly = false);
    void clearFields();

    void open();
    void close();
    bool active() const { return state_ != dsInactive; }
    void setActive(bool value) { value ? open() : close(); }
    DataSetState state() const { return state_; }

    // Navigation.
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);  // returns the distance moved
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const;
    int recordCount() const;
    int recNo() const;  // 1-based; 0 without a current row
    void setRecNo(int recNo);
    void refresh();

    // Editing.
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove();  // Delete of the old framework
    bool canModify() const;
    bool modified() const { return modified_; }

    // Fields.
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int index) const;
    Field& fieldByName(std::string_view name) const;  // throws "Field '%s' not found"
    Field* findField(std::string_view name) const;    // letter case ignored
    const std::vector<FieldDef>& storedFields() const { return storedDefs_; }

    // Filters.
    const std::string& filter() const { return filterText_; }
    void setFilter(const std::string& expression);
    bool filtered() const { return filtered_; }
    void setFiltered(bool value);
    const std::vector<FilterCondition>& filterConditions() const { return conditions_; }
    void setFilterConditions(std::vector<FilterCondition> conditions);

    // First row whose field equals the value (whole value, letter case counts); true when found.
    // A table is first brought up to what other programs have committed (one check of its files).
    bool locate(std::string_view fieldName, const Value& value);

    // Bookmarks.
    Bookmark getBookmark() const;
    bool bookmarkValid(const Bookmark& b) const;
    void gotoBookmark(const Bookmark& b);  // throws "Record not found"

    // Controls.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

    // Cached updates: posts and deletes are held until applyUpdates/commitUpdates.
    bool cachedUpdates() const { return cachedUpdates_; }
    void setCachedUpdates(bool value);
    bool updatesPending() const { return !pending_.empty(); }
    void applyUpdates();   // writes the held changes in order; applied ones leave the cache
    void commitUpdates();  // writes what is still held and clears the cache
    void cancelUpdates();  // drops the held changes

    // Events (the dataset is passed as the sender).
    std::function<void(Dataset&)> beforeOpen, afterOpen, beforeClose, afterClose, beforeScroll,
        afterScroll, beforeInsert, afterInsert, beforeEdit, afterEdit, beforePost, afterPost,
        beforeCancel, afterCancel, beforeDelete, afterDelete, onNewRecord;

    // Record buffer access for fields and grids.
    const Record& currentRecord() const;  // stored layout; an empty record without a current row
    // Random access for grids: the record of the visible row at `index` (0-based) without moving.
    const Record& recordAt(int index) const;
    // Makes an error of this dataset ("<name>: <text>" when the dataset has a name).
    DatabaseError error(const std::string& text,
                        DatabaseError::Kind kind = DatabaseError::Kind::General) const;

    // Data sources pointing at this dataset (maintained by DataSource).
    void attachSource(DataSource* source);
    void detachSource(DataSource* source);

    // Field writes report here (called by Field).
    void fieldChanged(Field& field, Value value);
    // Field reads of a memo or blob column: throws when the current record's value reads as
    // null only because it cannot be read (kept in a blob file that is missing).
    void checkReadable(int column) const;
    void checkActive() const;

protected:
    // ---- extension points ----
    // Prepare rows; return the stored columns. Throw DatabaseError on failure.
    virtual std::vector<FieldDef> doOpen() = 0;
    virtual void doClose() = 0;
    // All rows of the current order and range, before filtering.
    virtual void collectRows(std::vector<RowId>& out) = 0;
    virtual const Record& storedRow(RowId id) const = 0;
    // Order of the view: a before b. Rows of an in-memory result keep their id order.
    virtual bool rowLess(RowId a, RowId b) const { return a < b; }
    // Whether a row lies in the current range (master/detail); checked for rows added later.
    virtual bool rowInRange(RowId) const { return true; }
    // Writes. The default refuses with "Cannot modify a read-only dataset".
    virtual bool writable() const { return false; }
    virtual RowId writeInsert(Record& record);  // fills the key (auto-increment) into record
    virtual void writeUpdate(RowId id, Record& record);
    virtual void writeDelete(RowId id);
    // Values of a new record before OnNewRecord (a detail fills its link fields).
    virtual void initNewRecord(Record& record);
    // Throws when a stored row's value of `column`, which reads as null, cannot be read.
    virtual void checkStoredValue(RowId, int /*column*/) const {}
    // Before a search (locate): a subclass over files brings its rows up to what other programs
    // have committed since they were read, so that the search sees them.
    virtual void beforeSearch() {}

    // ---- notifications from a subclass (rows changed under the view) ----
    void rowAdded(RowId id);     // after the row exists in storedRow
    void rowRemoving(RowId id);  // before the row leaves storedRow (still readable)
    // A stored row's values change: rowUpdating before (old values readable), rowUpdated after.
    // A dataset standing on the row stays on it when it still belongs to the view.
    void rowUpdating(RowId id);
    void rowUpdated(RowId id);
    void rowsReset();     // order, range or content changed as a whole; stays near the row
    void rangeChanged();  // new range: rebuild and go to the first row, fire AfterScroll

    const std::vector<FieldDef>& stored() const { return storedDefs_; }
    void notifySources(DataEvent event, const Field* field = nullptr);
    const std::vector<DataSource*>& sources() const { return sources_; }
    // A row as this dataset sees it (its own held changes first).
    const Record& rowRecord(RowId id) const;
    bool isCachedRow(RowId id) const { return id >= (1ull << 62); }
    // Whether this dataset holds a change of the row (cached updates).
    bool holdsRow(RowId id) const { return !cachedRows_.empty() && cachedRows_.count(id) > 0; }
    // While post() writes an edit: the row as it was when the edit began (what the user changed),
    // so that a write of another program since is refused rather than overwritten.
    const Record* editBase() const { return postingEdit_ ? &editBase_ : nullptr; }
    // Whether the cache holds edits of rows that are stored (their order may differ from storage).
    bool holdsChangedStoredRows() const {
        return !cachedRows_.empty() && !isCachedRow(cachedRows_.begin()->first);
    }

private:
    friend class Field;
    friend class Filter;
    bool passesFilter(RowId id) const;
    bool filterActive() const;
    void rebuildView(RowId keep);
    void setCursor(int index, bool fireScroll);
    void checkBrowseForChange();
    void endEdit(bool posted);
    void setState(DataSetState s);
    void scrolled();
    void bindFields();
    void compileFilter();
    std::size_t lowerBound(RowId id) const;
    int indexOf(RowId id) const;  // place of a row in the view, -1 when not there
    bool dropRow(RowId id);       // takes a row out of the view; true when it was current
    RowId doWriteInsert(Record& rec);

    struct PendingOp {
        enum Kind { Insert, Modify, Delete } kind;
        RowId id;
    };
    // Writes the held changes from the front; with `written`, each one written goes there with
    // its row as it was held (deletes with no row), to be put back should the commit fail.
    void writePending(std::vector<std::pair<PendingOp, Record>>* written = nullptr);

    std::string name_;
    std::vector<FieldDef> declared_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<FieldDef> storedDefs_;
    DataSetState state_ = dsInactive;
    std::vector<RowId> view_;
    int cursor_ = -1;
    bool eof_ = true, bof_ = true;
    Record buffer_;    // edit/insert buffer
    Record editBase_;  // the row when the edit began
    bool postingEdit_ = false;
    Record empty_;
    bool modified_ = false;
    RowId editId_ = 0;
    int insertAt_ = -1;
    std::string filterText_;
    bool filtered_ = false;
    std::unique_ptr<Filter> compiled_;
    std::unique_ptr<Filter> condCompiled_;
    std::vector<FilterCondition> conditions_;
    int disableCount_ = 0;
    bool scrollWhileDisabled_ = false;
    bool cachedUpdates_ = false;
    std::deque<PendingOp> pending_;       // written from the front
    std::map<RowId, Record> cachedRows_;  // rows inserted or modified in the cache
    std::set<RowId> cachedDeleted_;
    RowId nextCachedId_ = 1ull << 62;
    std::vector<DataSource*> sources_;
    RowId updatingCurrent_ = 0;     // the current row while another write changes it
    bool updatingInPlace_ = false;  // ... and still in the view at the cursor
};

}  // namespace db
