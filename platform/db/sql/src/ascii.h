// Character classes and letter case of the statement text, independent of the process locale.
#pragma once
#include "os/ascii.h"

namespace sql {
namespace ascii = os::ascii;
}  // namespace sql
