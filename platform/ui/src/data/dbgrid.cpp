#include "ui/data/dbgrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include "db/error.h"
#include "ui/application.h"
#include "ui/datepicker.h"
#include "ui/messages.h"

namespace ui {

// Rows of the dataset's view, plus the row being added while the dataset inserts.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(DbGrid* grid) : grid_(grid) {}

    db::Dataset* ds() const { return grid_->link_.active() ? grid_->link_.dataSet() : nullptr; }

    const db::Field* fieldOf(int column) const {
        db::Dataset* d = ds();
        if (!d || column < 0 || column >= int(grid_->columns_.size())) return nullptr;
        return d->findField(toEngine(grid_->columns_[std::size_t(column)].fieldName));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        db::Dataset* d = ds();
        if (parent.isValid() || !d) return 0;
        return d->recordCount() + (insertRow >= 0 ? 1 : 0);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(grid_->columns_.size());
    }

    // Grid row of the dataset's current row.
    int currentRow() const {
        db::Dataset* d = ds();
        if (!d) return -1;
        if (insertRow >= 0) return insertRow;
        return d->recNo() - 1;
    }

    const db::Record* record(int row) const {
        db::Dataset* d = ds();
        if (!d) return nullptr;
        if (insertRow >= 0) {
            if (row == insertRow) return &d->currentRecord();
            if (row > insertRow) --row;
        } else if (d->state() == db::dsEdit && row == d->recNo() - 1) {
            return &d->currentRecord();
        }
        if (row < 0 || row >= d->recordCount()) return nullptr;
        return &d->recordAt(row);
    }

    DrawCell cell(const QModelIndex& index) const {
        DrawCell c;
        c.row = index.row();
        c.column = index.column();
        c.field = fieldOf(index.column());
        if (c.field && c.field->storedIndex() >= 0)
            if (const db::Record* r = record(index.row()))
                c.text =
                    fromEngine(c.field->displayText((*r)[std::size_t(c.field->storedIndex())]));
        if (grid_->onDrawCell) grid_->onDrawCell(c);
        return c;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        switch (role) {
            case Qt::DisplayRole:
                return cell(index).text;
            case Qt::EditRole: {
                const db::Field* f = fieldOf(index.column());
                const db::Record* r = record(index.row());
                return f && r ? fromEngine(f->displayText((*r)[std::size_t(f->storedIndex())]))
                              : QString();
            }
            case Qt::BackgroundRole: {
                const QColor c = cell(index).background;
                return c.isValid() ? QVariant(c) : QVariant();
            }
            case Qt::ForegroundRole: {
                const QColor c = cell(index).foreground;
                return c.isValid() ? QVariant(c) : QVariant();
            }
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(grid_->columns_[std::size_t(index.column())].alignment);
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (o == Qt::Horizontal) {
            if (section < 0 || section >= int(grid_->columns_.size())) return {};
            const GridColumn& c = grid_->columns_[std::size_t(section)];
            return c.title.isEmpty() ? c.fieldName : c.title;
        }
        if (section != currentRow()) return QString();
        const db::Dataset* d = ds();
        return d && (d->state() == db::dsEdit || d->state() == db::dsInsert)
                   ? QStringLiteral("I")
                   : QStringLiteral("\u25B6");
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const db::Field* field = fieldOf(index.column());
        if (grid_->canEdit() && field && !field->readOnly()) f |= Qt::ItemIsEditable;
        return f;
    }

    void reset() {
        beginResetModel();
        db::Dataset* d = ds();
        insertRow = d && d->state() == db::dsInsert
                        ? std::clamp(grid_->requestedInsertRow_, 0, d->recordCount())
                        : -1;
        endResetModel();
    }

    void stateChanged() {
        db::Dataset* d = ds();
        const bool inserting = d && d->state() == db::dsInsert;
        if (inserting && insertRow < 0) {
            const int at = grid_->requestedInsertRow_ >= 0
                               ? std::min(grid_->requestedInsertRow_, d->recordCount())
                               : d->recordCount();
            beginInsertRows({}, at, at);
            insertRow = at;
            endInsertRows();
        } else if (!inserting && insertRow >= 0) {
            grid_->requestedInsertRow_ = -1;
            reset();
        } else {
            rowsChanged();
        }
    }

    void rowsChanged() {
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
    }

    int insertRow = -1;

private:
    DbGrid* grid_;
};

namespace {
// Remembers the open editor so that keys handled by the grid can finish it first.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(DbGrid* grid, QPointer<QWidget>* slot) : QStyledItemDelegate(grid), slot_(slot) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* e = QStyledItemDelegate::createEditor(parent, option, index);
        // A date cell is typed as a masked date field, like every date box.
        const db::Field* f = static_cast<const GridModel*>(index.model())->fieldOf(index.column());
        auto* line = qobject_cast<QLineEdit*>(e);
        if (line && f && (f->dataType() == db::ftDate || f->dataType() == db::ftDateTime))
            takeDatesAsTyped(line);
        *slot_ = e;
        return e;
    }
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {
    }  // the grid writes
    // Filled once: later changes of the row must not overwrite what is being typed.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (editor->property("ui_filled").toBool()) return;
        QStyledItemDelegate::setEditorData(editor, index);
        editor->setProperty("ui_filled", true);
    }

private:
    QPointer<QWidget>* slot_;
};
}  // namespace

namespace {

// The editor of a refused value takes the keys again. The error box has just closed: its window
// is made active too, as no window manager may do it (keys typed then would reach the editor
// without its window having the focus, and a click elsewhere would not write them).
void focusRefused(QWidget* editor) {
    if (!editor->isActiveWindow()) editor->activateWindow();
    editor->setFocus();
}

// A field refuses a typed value with the framework's text alone; the engine puts the dataset's
// name before the errors a named dataset raises, which the framework does not show here.
QString refusalText(const db::Dataset& d, const std::exception& e) {
    std::string text = e.what();
    const auto* de = dynamic_cast<const db::DatabaseError*>(&e);
    const std::string prefix = d.name() + ": ";
    if (de && de->kind() == db::DatabaseError::Kind::Conversion && !d.name().empty() &&
        text.starts_with(prefix))
        text.erase(0, prefix.size());
    return fromEngine(text);
}

// Eats the mouse press that took the focus from an editor whose text was refused, and that
// press's release: the click must not act elsewhere (another grid's row, a button) while the
// row stays open for correction. The press is on its way when the focus leaves; a focus lost
// otherwise (another window) leaves no press, and the guard goes at the next turn of the loop.
class RefusedClickGuard : public QObject {
public:
    RefusedClickGuard(QWidget* editor, QObject* owner) : QObject(owner), editor_(editor) {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (!atePress_) deleteLater();
        });
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // Widgets only: the window's own handling of the event (grabs, the pressed widget) goes on.
        if (!receiver->isWidgetType()) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (atePress_) break;  // a new click: its release was lost (a box took it)
                atePress_ = true;
                if (editor_) focusRefused(editor_);
                return true;
            case QEvent::MouseButtonRelease:
                if (!atePress_) return false;
                deleteLater();
                qApp->removeEventFilter(this);
                return true;
            default:
                return false;
        }
        deleteLater();
        qApp->removeEventFilter(this);
        return false;
    }

private:
    QPointer<QWidget> editor_;
    bool atePress_ = false;
};

}  // namespace

DbGrid::DbGrid(QWidget* parent)
    : QTableView(parent),
      link_(this, [this](db::DataEvent e, const db::Field* f) { onData(e, f); }),
      model_(std::make_unique<GridModel>(this)) {
    setModel(model_.get());
    setItemDelegate(new GridDelegate(this, &editor_));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditing(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

DbGrid::~DbGrid() {
    link_.setDataSource(nullptr);
    setModel(nullptr);
}

void DbGrid::setDataSource(db::DataSource* source) {
    link_.setDataSource(source);
    onData(db::DataEvent::Opened, nullptr);
}

void DbGrid::setColumns(std::vector<GridColumn> columns) {
    columns_ = std::move(columns);
    model_->reset();
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].width > 0) setColumnWidth(int(i), columns_[i].width);
    syncCurrent();
}

void DbGrid::setEditing(bool on) {
    editing_ = on;
    // Not the view's own SelectedClicked: its delayed opening swallows keys typed meanwhile and
    // can open a second editor over one a key opened. The grid opens on such a click itself.
    setEditTriggers(on ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

void DbGrid::setGridReadOnly(bool on) { readOnly_ = on; }

void DbGrid::setRowSelect(bool on) {
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DbGrid::setIndicator(bool on) { verticalHeader()->setVisible(on); }
void DbGrid::setTitles(bool on) { horizontalHeader()->setVisible(on); }

int DbGrid::rowCount() const { return model_->rowCount(); }

QString DbGrid::cellText(int row, int column) const {
    return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}

QLineEdit* DbGrid::cellEditor() const {
    return editorOpen() ? qobject_cast<QLineEdit*>(editor_.data()) : nullptr;
}

int DbGrid::currentRowInGrid() const { return model_->currentRow(); }

bool DbGrid::canChange() const {
    const db::Dataset* d = link_.active() ? link_.dataSet() : nullptr;
    return d && !readOnly_ && d->canModify();
}

bool DbGrid::canEdit() const { return editing_ && canChange(); }

void DbGrid::onData(db::DataEvent event, const db::Field*) {
    switch (event) {
        case db::DataEvent::Opened:
        case db::DataEvent::Closed:
        case db::DataEvent::DataChanged:
            if (columns_.empty() && link_.active()) {
                // Default columns: every field, titled with its name.
                std::vector<GridColumn> all;
                db::Dataset* d = link_.dataSet();
                for (int i = 0; i < d->fieldCount(); ++i) {
                    GridColumn c;
                    c.fieldName = fromEngine(d->field(i).fieldName());
                    all.push_back(c);
                }
                columns_ = std::move(all);
            }
            model_->reset();
            break;
        case db::DataEvent::StateChanged:
            model_->stateChanged();
            break;
        case db::DataEvent::FieldChanged:
        case db::DataEvent::Scrolled:
            model_->rowsChanged();
            break;
    }
    syncCurrent();
}

void DbGrid::syncCurrent() {
    const int row = model_->currentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    const int col = std::max(0, currentIndex().column());
    if (currentIndex().row() == row && currentIndex().column() == col) return;
    syncing_ = true;
    setCurrentIndex(model_->index(row, std::min(col, std::max(0, model_->columnCount() - 1))));
    syncing_ = false;
}

void DbGrid::run(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // As the application's handler would: the framework's error box, the grid stays usable.
        showError(fromEngine(e.what()));
    }
    syncCurrent();
}

bool DbGrid::writeCell(const QModelIndex& index, const QString& text) {
    db::Dataset* d = model_->ds();
    const db::Field* cf = model_->fieldOf(index.column());
    if (!d || !cf) return true;
    if (text == editOriginal_) return true;  // nothing typed that changes the value
    try {
        if (d->state() == db::dsBrowse) d->edit();
        d->findField(cf->fieldName())->setAsString(toEngine(text));
        return true;
    } catch (const std::exception& e) {
        showError(refusalText(*d, e));
        return false;
    }
}

bool DbGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const QWidget* before = editor_;
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened && editor_ && editor_ != before) {
        editIndex_ = index;
        editOriginal_ = model_->data(index, Qt::EditRole).toString();
    }
    return opened;
}

void DbGrid::commitData(QWidget* editor) {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    commitFailed_ = !writeCell(editIndex_, line->text());
    if (!commitFailed_) return;
    refusedEditor_ = editor;
    // Refused as the focus left for another control: the click that moved it does nothing.
    if (!editor->hasFocus()) new RefusedClickGuard(editor, this);
}

void DbGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor == refusedEditor_) {
        // The field refused the text: the editor stays open for correction or Esc.
        refusedEditor_ = nullptr;
        focusRefused(editor);
        return;
    }
    const auto* line = qobject_cast<QLineEdit*>(editor);
    const bool untouched = !line || line->text() == editOriginal_;
    // Closed because the focus went elsewhere (a click on another control): it stays there.
    const bool hadFocus = editor->hasFocus();
    QTableView::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::RevertModelCache && untouched) {
        // Esc in an editor with nothing typed cancels the row, as Esc outside the editor does.
        db::Dataset* d = model_->ds();
        if (d && (d->state() == db::dsEdit || d->state() == db::dsInsert))
            run([d] { d->cancel(); });
    }
    if (hadFocus) setFocus();
}

bool DbGrid::finishEditor() {
    if (!editorOpen() || !editor_) return true;
    QWidget* e = editor_;
    commitData(e);
    if (commitFailed_) {
        refusedEditor_ = nullptr;
        focusRefused(e);
        return false;
    }
    QTableView::closeEditor(e, QAbstractItemDelegate::NoHint);
    setFocus();
    return true;
}

bool DbGrid::postEdits() { return finishEditor() && leaveRow(); }

bool DbGrid::leaveRow() {
    db::Dataset* d = model_->ds();
    if (!d || (d->state() != db::dsEdit && d->state() != db::dsInsert)) return true;
    try {
        if (d->modified())
            d->post();
        else
            d->cancel();
        return true;
    } catch (const std::exception& e) {
        showError(fromEngine(e.what()));
        return false;
    }
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    commitFailed_ = false;
    QTableView::currentChanged(current, previous);  // commits an open editor
    if (syncing_ || !current.isValid()) return;
    const int from = model_->currentRow();
    auto back = [&] {
        syncing_ = true;
        setCurrentIndex(previous);
        syncing_ = false;
    };
    if (commitFailed_) {
        commitFailed_ = false;
        back();
        return;
    }
    if (current.row() == from || from < 0) return;
    db::Dataset* d = model_->ds();
    const int insertRow = model_->insertRow;
    int target = current.row();
    if (insertRow >= 0 && target > insertRow) --target;  // rows below the added row
    if (!leaveRow()) {
        back();
        return;
    }
    run([&] {
        const int n = d->recordCount();
        if (n > 0) d->setRecNo(std::clamp(target, 0, n - 1) + 1);
    });
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
    clickEdit_.stop();  // a key typed after a click opens the editor itself, at once
    if (onKeyDown && onKeyDown(event)) return;
    db::Dataset* d = model_->ds();
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (!d) return QTableView::keyPressEvent(event);

    if (key == Qt::Key_Delete && ctrl) {
        if (!canChange() || d->isEmpty()) return;
        if (!finishEditor()) return;
        if (confirmDelete_ && messageDlg(QStringLiteral("Delete record?"), DialogType::Confirmation,
                                         Buttons::OkCancel) == Answer::Cancel)
            return;
        requestedInsertRow_ = -1;
        run([d] { d->remove(); });
        return;
    }
    if (key == Qt::Key_Escape) {
        if (d->state() == db::dsEdit || d->state() == db::dsInsert) run([d] { d->cancel(); });
        return;
    }
    if (key == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        if (!canEdit() || !finishEditor() || !leaveRow()) return;
        requestedInsertRow_ = std::max(0, model_->currentRow());
        run([d] { d->insert(); });
        return;
    }
    if (key == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        if (!finishEditor()) return;
        const bool inserting = d->state() == db::dsInsert;
        if (inserting && !d->modified()) return;  // an untouched new row stays the last one
        if (!leaveRow()) return;
        run([&] {
            const bool atLast = d->isEmpty() || d->recNo() >= d->recordCount();
            if (atLast) {
                if (canEdit()) {
                    requestedInsertRow_ = d->recordCount();
                    d->append();
                }
            } else {
                d->next();
            }
        });
        return;
    }
    if (key == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        if (!finishEditor()) return;
        if (d->state() == db::dsInsert && !d->modified()) {
            run([d] { d->cancel(); });
            return;
        }
        if (!leaveRow()) return;
        run([d] { d->prior(); });
        return;
    }
    QTableView::keyPressEvent(event);
}

void DbGrid::mousePressEvent(QMouseEvent* event) {
    clickEdit_.stop();
    const QModelIndex at = indexAt(event->position().toPoint());
    pressOnCurrent_ =
        event->button() == Qt::LeftButton && at.isValid() && at == currentIndex() && !editorOpen();
    QTableView::mousePressEvent(event);
}

void DbGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (pressOnCurrent_ && event->button() == Qt::LeftButton && at == currentIndex() &&
        (model_->flags(at) & Qt::ItemIsEditable) && !editorOpen()) {
        clickIndex_ = at;
        clickEdit_.start(QApplication::doubleClickInterval(), this);
    }
    pressOnCurrent_ = false;
}

void DbGrid::timerEvent(QTimerEvent* event) {
    if (event->timerId() != clickEdit_.timerId()) return QTableView::timerEvent(event);
    clickEdit_.stop();
    if (hasFocus() && !editorOpen() && clickIndex_.isValid() && clickIndex_ == currentIndex())
        edit(clickIndex_, AllEditTriggers, nullptr);
}

void DbGrid::focusOutEvent(QFocusEvent* event) {
    clickEdit_.stop();  // the person went on elsewhere: the click was only a choice of row
    QTableView::focusOutEvent(event);
}

void DbGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    clickEdit_.stop();
    pressOnCurrent_ = false;
    QTableView::mouseDoubleClickEvent(event);
    emit dblClick();
}

}  // namespace ui
