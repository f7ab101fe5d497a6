#include "os/path.h"

#include <system_error>
#include <vector>

#include "os/ascii.h"
#include "os/cp1254.h"

namespace fs = std::filesystem;

namespace os {
namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

// The existing entry of `dir` named like `name` without regard to case; exact match first.
bool matchEntry(const fs::path& dir, const std::string& utf8Name, fs::path& out) {
    std::error_code ec;
    if (fs::exists(dir / utf8Name, ec)) {
        out = dir / utf8Name;
        return true;
    }
    const std::string wanted = cp1254::fromUtf8(utf8Name);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (cp1254::equalsNoCase(cp1254::fromUtf8(name), wanted)) {
            out = dir / name;
            return true;
        }
    }
    return false;
}

}  // namespace

bool isPathText(std::string_view text) {
    if (text.size() >= 2 && text[1] == ':' && ascii::isAlpha(static_cast<unsigned char>(text[0])))
        return true;
    return text.find_first_of("\\/") != std::string_view::npos;
}

std::string joinWindowsPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    while (!out.empty() && isSep(out.back())) out.pop_back();
    std::size_t start = 0;
    while (start < name.size() && isSep(name[start])) ++start;
    out += '\\';
    out += name.substr(start);
    return out;
}

fs::path resolvePath(std::string_view text, const DriveMap& drives) {
    fs::path root;
    std::string_view rest = text;
    if (text.size() >= 2 && text[1] == ':' && ascii::isAlpha(static_cast<unsigned char>(text[0]))) {
        const char letter = ascii::toUpper(text[0]);
        auto it = drives.find(letter);
        if (it == drives.end())
            throw PathError(std::string("Drive ") + letter + ": is not mapped to a folder");
        root = it->second;
        rest = text.substr(2);
    } else if (!text.empty() && isSep(text[0])) {
        root = "/";
    } else {
        root = fs::current_path();
    }

    // Split and apply "." and ".." textually, as Windows does.
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= rest.size()) {
        std::size_t j = i;
        while (j < rest.size() && !isSep(rest[j])) ++j;
        std::string part(rest.substr(i, j - i));
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }

    fs::path cur = root;
    bool matching = true;
    for (const auto& part : parts) {
        const std::string utf8 = cp1254::toUtf8(part);
        fs::path next;
        if (matching && matchEntry(cur, utf8, next)) {
            cur = next;
        } else {
            matching = false;
            cur /= utf8;
        }
    }
    return cur;
}

}  // namespace os
