#pragma once
// Link of a control to a db::DataSource: follows its notifications while both exist.
// The data source must outlive the control or be unset before it goes.
#include <functional>

#include "db/dataset.h"
#include "db/datasource.h"

namespace ui {

class DataLink {
public:
    using Handler = std::function<void(db::DataEvent, const db::Field*)>;
    explicit DataLink(Handler handler);
    ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return source_; }
    db::Dataset* dataSet() const { return source_ ? source_->dataSet() : nullptr; }
    // A dataset is linked and open.
    bool active() const;

private:
    Handler handler_;
    db::DataSource* source_ = nullptr;
    int token_ = 0;
};

}  // namespace ui
