// Sort orders (language drivers) for text keys of secondary indexes.
//
// A table names its sort order in its header ("ascii", "ANSII850", ...). Text index keys must
// be ordered exactly as the engine that owns the tables orders them, or it would look records
// up in the wrong place. We implement an order only as far as public facts and the sample
// tables establish it:
//   - "ascii": byte order over all 256 bytes (the order is defined as the character code).
//     Case-insensitive keys fold A-Z/a-z only; other letters are not established there.
//   - "intl850", "ANSII850", "ANSIINTL", "DBWINUS0", "DBWINWE0" (dictionary orders): space,
//     '-', digits, then letters with a and A equal at the first level. Known from the samples
//     and common to every dictionary order of those drivers; accented letters, other
//     punctuation and the tie-break between "abc" and "ABC" are not established. A compare
//     that such characters do not decide ("A_B" against "B", or a key against itself) is.
//   - the Turkish code page 1254 order: not implemented (no public weight table was found).
// A key whose order against another key is not established makes compare() throw
// Error(UnsupportedSortOrder), so a write whose place depends on it is refused instead of
// placing a record wrongly.
#pragma once

#include <paradox/table.h>

#include <string>
#include <string_view>

namespace paradox {

class SortOrder {
public:
    virtual ~SortOrder() = default;
    virtual const std::string& name() const = 0;
    // Three-way compare of two text values (bytes up to the first NUL). Equal values are equal
    // under every order. Throws Error(UnsupportedSortOrder) only when the established weights
    // do not settle their order.
    virtual int compare(std::string_view a, std::string_view b, bool caseSensitive) const = 0;
};

// The implemented order of that name (matched without regard to case), or nullptr.
// (findSortOrder() of paradox/hooks.h gives the same orders, case-sensitive, to the table code.)
const SortOrder* sortOrderByName(std::string_view name);

}  // namespace paradox
