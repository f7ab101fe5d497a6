/*
 * Ties a control to a data source: setDataSource registers the handler plus a gone callback and
 * keeps the token for disconnecting, which the destructor also does.
 */
#include "ui/data/datalink.h"

#include <QSignalBlocker>

namespace ui {

DataLink::DataLink(QObject* control, Handler handler)
    : control_(control), handler_(std::move(handler)) {}

DataLink::~DataLink() { setDataSource(nullptr); }

void DataLink::setDataSource(db::DataSource* source) {
    if (source_ == source) return;
    if (source_) source_->disconnect(token_);
    source_ = source;
    token_ = 0;
    if (!source_) return;
    token_ = source_->connect([this](db::DataEvent e, const db::Field* f) { handler_(e, f); },
                              [this] { sourceGone(); });
}

void DataLink::sourceGone() {
    // A vanishing source is cleared without disconnecting; Closed reaches the handler while the
    // control's signals are blocked.
    source_ = nullptr;
    token_ = 0;
    const QSignalBlocker quiet(control_);
    handler_(db::DataEvent::Closed, nullptr);
}

bool DataLink::active() const {
    const db::Dataset* ds = dataSet();
    return ds && ds->active();
}

}  // namespace ui
