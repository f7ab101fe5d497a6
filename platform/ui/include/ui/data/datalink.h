#pragma once
// Link of a control to a db::DataSource: follows its notifications while both exist. Either may
// go first: a data source destroyed while linked leaves the control unlinked and showing nothing.
#include <QObject>
#include <functional>

#include "db/dataset.h"
#include "db/datasource.h"

namespace ui {

class DataLink {
public:
    using Handler = std::function<void(db::DataEvent, const db::Field*)>;
    // `control` is the widget the link belongs to. When the data source goes first, the link
    // drops it and calls the handler with Closed while the control's signals are blocked: the
    // control empties itself without calling back into a window that may be closing.
    DataLink(QObject* control, Handler handler);
    ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return source_; }
    db::Dataset* dataSet() const { return source_ ? source_->dataSet() : nullptr; }
    // A dataset is linked and open.
    bool active() const;

private:
    void sourceGone();

    QObject* control_;
    Handler handler_;
    db::DataSource* source_ = nullptr;
    int token_ = 0;
};

}  // namespace ui
