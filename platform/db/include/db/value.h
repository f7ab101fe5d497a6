#pragma once
// A stored value and a record of them, as every layer above the Paradox files passes them.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "os/memory.h"

namespace db {

// One stored value. Null is distinct from every value. Whole numbers are int64, floats, money
// and date/time values are double (dates as day numbers, 0 = 30.12.1899), texts, memos and
// blobs are bytes (texts in code page 1254).
using Value = std::variant<std::monostate, std::int64_t, double, bool, std::string>;
// Records come from the pool for table rows (see os::poolAlloc): a cache holds one per row.
using Record = std::vector<Value, os::PoolAllocator<Value>>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace db
