#pragma once
// Windows-form path texts ("D:\zerna.win\kurs\MERKEZ\2005\kursiyer.db") resolved to host files.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace os {

// Drive letter (upper case) -> host folder that stands for the drive's root.
using DriveMap = std::map<char, std::filesystem::path>;

class PathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Drive letter through `drives`, '\' to '/', "." and ".." applied as Windows does (textually),
// and every component that exists matched without regard to letter case (an exact match wins).
// Components that do not exist are kept as written (a file about to be created). An absolute
// POSIX path passes through the same matching; a relative text is taken from the working folder.
// Text is code page 1254; host names are UTF-8. Throws PathError for a drive without a mapping.
std::filesystem::path resolvePath(std::string_view windowsPath, const DriveMap& drives);

// True when the text names a drive ("C:..."), starts with '\' or '/', i.e. is not a bare name.
bool isPathText(std::string_view text);

// Joins a Windows-form folder and a name with exactly one '\' between them.
std::string joinWindowsPath(std::string_view folder, std::string_view name);

}  // namespace os
