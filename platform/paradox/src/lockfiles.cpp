/*
 * Decides whether a table's folder holds lock files left by another database program.
 * inspectLockFiles lists the folder, and classify sorts the names, ignoring case, into blocking
 * ones (PDOXUSRS.LCK, PARADOX.LCK and the table's own .LCK) and other ones (PDOXUSRS.NET). refuse
 * throws Locked when any blocking file is present. checkNoForeignLocks lists the folder itself,
 * while detail::refuseForeignLocks takes a listing the caller already has.
 */
#include <os/ascii.h>
#include <paradox/lockfiles.h>
#include <paradox/table.h>

#include <algorithm>

#include "table_impl.h"

namespace paradox {

namespace fs = std::filesystem;

namespace {
std::string upper(std::string s) {
    for (auto& c : s) c = char(os::ascii::toUpper(c));
    return s;
}

fs::path folderOf(const fs::path& dbFile) {
    // A bare name such as "KURS.DB" has an empty parent, so "." is listed instead.
    return dbFile.parent_path().empty() ? fs::path(".") : dbFile.parent_path();
}

LockFileReport classify(const fs::path& dbFile, const std::vector<std::string>& names) {
    LockFileReport r;
    const fs::path dir = folderOf(dbFile);
    // For "data/Kurs.DB" this gives "KURS.LCK"; matches ignore case, but the reported path keeps
    // the name as listed.
    const std::string tableLock = upper(dbFile.stem().string()) + ".LCK";
    for (const std::string& name : names) {
        const std::string n = upper(name);
        if (n == "PDOXUSRS.LCK" || n == "PARADOX.LCK" || n == tableLock)
            r.blocking.push_back(dir / name);
        else if (n == "PDOXUSRS.NET")
            r.other.push_back(dir / name);
    }
    // Sorting makes the file named in the error independent of the order of the folder listing.
    std::sort(r.blocking.begin(), r.blocking.end());
    return r;
}

void refuse(const fs::path& dbFile, const LockFileReport& r) {
    if (!r.blocking.empty())
        throw Error(ErrorKind::Locked, "Table " + dbFile.string() +
                                           " may be open in another database program: lock file " +
                                           r.blocking.front().string() +
                                           " is present. Close that program (or remove the file if "
                                           "it is left over) and try again");
}
}  // namespace

LockFileReport inspectLockFiles(const fs::path& dbFile) {
    std::vector<std::string> names;
    try {
        os::fileSystem().openFolder(folderOf(dbFile))->names(names);
    } catch (const os::IoError&) {
        // Clearing drops any names a failed listing may have left behind.
        names.clear();  // a folder we cannot list shows no lock files
    }
    return classify(dbFile, names);
}

void checkNoForeignLocks(const fs::path& dbFile) { refuse(dbFile, inspectLockFiles(dbFile)); }

namespace detail {
void refuseForeignLocks(const fs::path& dbFile, const std::vector<std::string>& folderNames) {
    refuse(dbFile, classify(dbFile, folderNames));
}
}  // namespace detail

}  // namespace paradox
