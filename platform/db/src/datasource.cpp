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

namespace {

// Calls every observer of `m` as it stands now, from a copy (an observer may connect or
// disconnect itself or others). The usual one or two are copied on the stack: a notification,
// one per field set, allocates nothing.
void callAll(const std::map<int, DataSource::Observer>& m, DataEvent event, const Field* field) {
    constexpr std::size_t kOnStack = 4;
    if (m.empty()) return;
    if (m.size() > kOnStack) {
        auto copy = m;
        for (auto& [t, o] : copy) o(event, field);
        return;
    }
    DataSource::Observer copy[kOnStack];
    std::size_t n = 0;
    for (const auto& [t, o] : m) copy[n++] = o;
    for (std::size_t i = 0; i < n; ++i) copy[i](event, field);
}

}  // namespace

void DataSource::notify(DataEvent event, const Field* field) {
    if (enabled_) callAll(observers_, event, field);
}

void DataSource::notifyLinks(DataEvent event, const Field* field) {
    if (enabled_) callAll(links_, event, field);
}

}  // namespace db
