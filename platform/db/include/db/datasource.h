#pragma once
// The link between one dataset and the controls and detail datasets that follow it. The dataset
// must outlive the source or be unset first; observers are told in the order they connected.
#include <functional>
#include <map>

namespace db {

class Dataset;
class Field;

// What a data source tells the controls and detail datasets linked to it.
enum class DataEvent {
    Opened,        // the dataset opened
    Closed,        // the dataset closed
    Scrolled,      // the current row changed (another row became current)
    FieldChanged,  // a field of the current record changed (field given)
    StateChanged,  // browse / edit / insert changed
    DataChanged,   // rows added, removed or refreshed; the current record may show other values
};

// Links one dataset to observers (grids, edits) and detail datasets.
class DataSource {
public:
    using Observer = std::function<void(DataEvent, const Field*)>;

    explicit DataSource(Dataset* dataset = nullptr);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    Dataset* dataSet() const { return dataset_; }
    void setDataSet(Dataset* dataset);
    bool enabled() const { return enabled_; }
    void setEnabled(bool value) { enabled_ = value; }

    // Returns a token for disconnect(). `gone` runs when this data source is destroyed before
    // the observer is disconnected (the observer is not called again).
    int connect(Observer observer, std::function<void()> gone = {});
    void disconnect(int token);

    // Called by the dataset.
    void notify(DataEvent event, const Field* field = nullptr);
    // Detail datasets follow even while controls are disabled.
    void notifyLinks(DataEvent event, const Field* field = nullptr);
    // `gone` runs when this data source is destroyed before the link is disconnected.
    int connectLink(Observer observer, std::function<void()> gone = {});

private:
    Dataset* dataset_ = nullptr;
    bool enabled_ = true;
    int nextToken_ = 1;
    std::map<int, Observer> observers_;
    std::map<int, Observer> links_;
    std::map<int, std::function<void()>> gone_;
};

}  // namespace db
