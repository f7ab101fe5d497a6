#include <paradox/lockfiles.h>
#include <paradox/table.h>

#include <algorithm>
#include <cctype>

namespace paradox {

namespace fs = std::filesystem;

namespace {
std::string upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

LockFileReport inspectLockFiles(const fs::path& dbFile) {
    LockFileReport r;
    fs::path dir = dbFile.parent_path().empty() ? fs::path(".") : dbFile.parent_path();
    const std::string tableLock = upper(dbFile.stem().string()) + ".LCK";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string n = upper(e.path().filename().string());
        if (n == "PDOXUSRS.LCK" || n == "PARADOX.LCK" || n == tableLock) r.blocking.push_back(e.path());
        else if (n == "PDOXUSRS.NET") r.other.push_back(e.path());
    }
    std::sort(r.blocking.begin(), r.blocking.end());
    return r;
}

void checkNoForeignLocks(const fs::path& dbFile) {
    auto r = inspectLockFiles(dbFile);
    if (!r.blocking.empty())
        throw Error(ErrorKind::Locked, "Table " + dbFile.string() + " may be open in another database program: lock file " +
                                           r.blocking.front().string() +
                                           " is present. Close that program (or remove the file if it is left over) and try again");
}

}  // namespace paradox
