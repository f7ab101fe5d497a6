#include "db/datasource.h"

#include "db/dataset.h"

namespace db {

DataSource::DataSource(Dataset* dataset) { setDataSet(dataset); }

DataSource::~DataSource() {
    if (dataset_) dataset_->detachSource(this);
    auto gone = std::move(gone_);
    for (auto& [t, g] : gone)
        if (g) g();
}

void DataSource::setDataSet(Dataset* dataset) {
    if (dataset_ == dataset) return;
    if (dataset_) dataset_->detachSource(this);
    dataset_ = dataset;
    if (dataset_) dataset_->attachSource(this);
}

int DataSource::connect(Observer observer, std::function<void()> gone) {
    const int t = nextToken_++;
    observers_[t] = std::move(observer);
    if (gone) gone_[t] = std::move(gone);
    return t;
}

int DataSource::connectLink(Observer observer, std::function<void()> gone) {
    const int t = nextToken_++;
    links_[t] = std::move(observer);
    gone_[t] = std::move(gone);
    return t;
}

void DataSource::disconnect(int token) {
    observers_.erase(token);
    links_.erase(token);
    gone_.erase(token);
}

void DataSource::notify(DataEvent event, const Field* field) {
    if (!enabled_) return;
    auto copy = observers_;  // an observer may disconnect itself
    for (auto& [t, o] : copy) o(event, field);
}

void DataSource::notifyLinks(DataEvent event, const Field* field) {
    if (!enabled_) return;
    auto copy = links_;
    for (auto& [t, o] : copy) o(event, field);
}

}  // namespace db
