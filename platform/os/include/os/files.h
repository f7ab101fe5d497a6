#pragma once
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace os {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Copies `from` to `to`; refuses (FileError) when `to` exists. Every failure (open, read, write,
// flush, close, permissions) throws FileError naming the file; a partly written target is removed.
void copyFileNoOverwrite(const std::filesystem::path& from, const std::filesystem::path& to);

// Bytes free for an unprivileged user on the file system holding `path`; -1 when it cannot be read.
std::int64_t freeDiskSpace(const std::filesystem::path& path);

}  // namespace os
