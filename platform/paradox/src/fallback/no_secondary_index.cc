// Built only while the secondary-index code is absent.
#include <paradox/hooks.h>

namespace paradox {
TableExtension* secondaryIndexExtension() { return nullptr; }
}  // namespace paradox
