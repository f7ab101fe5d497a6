#include "srcweb/record.h"

#include "db/dataset.h"

namespace srcweb {

bool filterToKey(db::Dataset& table, const std::string& keyField, std::int64_t key) {
    table.setFilterConditions({{keyField, db::FilterOp::Equal, key}});
    table.setFiltered(true);
    return !table.isEmpty();
}

bool Attempts::fail(std::int64_t key) {
    if (key_ != key) {
        key_ = key;
        count_ = 0;
    }
    if (++count_ < kLimit) return false;
    reset();
    return true;
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace srcweb
