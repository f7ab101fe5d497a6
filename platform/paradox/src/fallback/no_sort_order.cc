// Built only while the sort-order code is absent.
#include <paradox/hooks.h>

namespace paradox {
AlphaCollation findSortOrder(std::string_view) { return nullptr; }
}  // namespace paradox
