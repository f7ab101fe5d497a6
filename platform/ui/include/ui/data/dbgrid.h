#pragma once
// Data grid over a dataset: one column per field with titles, the current row following the
// dataset, in-place editing with the field's own validation, Insert / Down-past-the-end to add a
// row, Esc to cancel, leaving a row posting it, Ctrl+Delete with or without the framework's
// question, a row indicator, and hooks for keys and cell drawing.
#include <QBasicTimer>
#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include "ui/data/datalink.h"

namespace ui {

struct GridColumn {
    QString fieldName;
    QString title;  // the field name when empty
    int width = -1;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// What a cell is about to show; a drawing hook may change the text and colours.
struct DrawCell {
    int row = 0;
    int column = 0;
    const db::Field* field = nullptr;
    QString text;
    QColor background;  // invalid: the grid's own
    QColor foreground;
};

class GridModel;

class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return link_.dataSource(); }
    // No columns given: every field of the dataset, titled with its name.
    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return columns_; }

    // Typing changes cells (otherwise rows are only shown and deleted).
    void setEditing(bool on);
    // Nothing at all is changed through the grid, not even by Ctrl+Delete.
    void setGridReadOnly(bool on);
    // Ctrl+Delete asks "Delete record?" first.
    void setConfirmDelete(bool on) { confirmDelete_ = on; }
    void setRowSelect(bool on);
    void setIndicator(bool on);
    void setTitles(bool on);

    // Runs before the grid handles a key; returning true consumes it.
    std::function<bool(QKeyEvent*)> onKeyDown;
    std::function<void(DrawCell&)> onDrawCell;

    // What the grid shows (row counted from 0 in the grid, an added row included).
    int rowCount() const;
    QString cellText(int row, int column) const;
    int currentRowInGrid() const;
    bool editorOpen() const { return state() == QAbstractItemView::EditingState; }
    // The open in-place editor (null when none).
    QLineEdit* cellEditor() const;
    // Writes what the grid holds open, as leaving the row does: the editor's text into its
    // field, then the row posted (an untouched new row dropped). False, with the error shown,
    // when the field or the post refuses; the editor then stays open.
    bool postEdits();

signals:
    void dblClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class GridModel;
    void onData(db::DataEvent event, const db::Field* field);
    void syncCurrent();
    bool canChange() const;
    bool canEdit() const;
    // Commits and closes an open editor; false when the field refused the text.
    bool finishEditor();
    // Posts a changed row, cancels an untouched one; false on an error (shown).
    bool leaveRow();
    bool writeCell(const QModelIndex& index, const QString& text);
    void run(const std::function<void()>& action);

    DataLink link_;
    std::unique_ptr<GridModel> model_;
    std::vector<GridColumn> columns_;
    bool editing_ = true;
    bool readOnly_ = false;
    bool confirmDelete_ = true;
    bool syncing_ = false;
    int requestedInsertRow_ = -1;
    QPointer<QWidget> editor_;
    QModelIndex editIndex_;
    QString editOriginal_;
    QWidget* refusedEditor_ = nullptr;
    bool commitFailed_ = false;
    // A click on the current cell opens its editor once a double click can no longer follow,
    // unless a key has opened it first.
    QBasicTimer clickEdit_;
    QPersistentModelIndex clickIndex_;
    bool pressOnCurrent_ = false;
};

}  // namespace ui
