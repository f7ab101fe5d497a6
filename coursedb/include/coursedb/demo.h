// The demo course database for a fresh machine.
#pragma once

#include <filesystem>

namespace coursedb {

// Creates the demo database under `dataFolder` (reusing one already there) and a configuration
// file at `configPath` pointing at it. Returns false and changes nothing when `configPath`
// already exists.
bool createDemo(const std::filesystem::path& dataFolder, const std::filesystem::path& configPath);

}  // namespace coursedb
