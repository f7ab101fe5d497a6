#include "ui/data/datalink.h"

namespace ui {

DataLink::DataLink(Handler handler) : handler_(std::move(handler)) {}

DataLink::~DataLink() { setDataSource(nullptr); }

void DataLink::setDataSource(db::DataSource* source) {
    if (source_ == source) return;
    if (source_) source_->disconnect(token_);
    source_ = source;
    token_ = 0;
    if (source_)
        token_ = source_->connect([this](db::DataEvent e, const db::Field* f) { handler_(e, f); });
}

bool DataLink::active() const {
    const db::Dataset* ds = dataSet();
    return ds && ds->active();
}

}  // namespace ui
