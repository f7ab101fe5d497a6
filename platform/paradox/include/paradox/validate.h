// Structural check of a table family: header counts against the block chain and free list,
// key order inside and across blocks, the .PX against the blocks, blob pointers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace paradox {

// Problems found, one sentence each; empty when the family is sound.
std::vector<std::string> validateTable(const std::filesystem::path& dbFile);

}  // namespace paradox
