#pragma once
// What the tools keep with a request so that its answer reaches the right record: the record
// found again by its key, and the failed attempts for one trainee in a row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {
class Dataset;
}

namespace srcweb {

// Filters `table` (open) to the rows whose `keyField` equals `key`, as a structured filter,
// and switches filtering on. True when a row is there; the table stands on it.
bool filterToKey(db::Dataset& table, const std::string& keyField, std::int64_t key);

// Failed attempts in a row (no answer, a page not understood, no form) for one trainee.
class Attempts {
public:
    static constexpr int kLimit = 3;
    // Counts a failure for `key`; a failure for another key starts again at one. True at the
    // third in a row: the trainee is to be passed over (and the count starts again).
    bool fail(std::int64_t key);
    // The trainee was answered or passed over.
    void reset() {
        key_.reset();
        count_ = 0;
    }
    int count(std::int64_t key) const { return key_ == key ? count_ : 0; }

private:
    std::optional<std::int64_t> key_;
    int count_ = 0;
};

// `text` without blanks and control characters at both ends.
std::string trimmed(std::string_view text);

}  // namespace srcweb
