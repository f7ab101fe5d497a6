#include <os/ascii.h>
#include <paradox/lockfiles.h>
#include <paradox/table.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>

namespace paradox {

namespace fs = std::filesystem;

namespace {
std::string upper(std::string s) {
    for (auto& c : s) c = char(os::ascii::toUpper(c));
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
        if (n == "PDOXUSRS.LCK" || n == "PARADOX.LCK" || n == tableLock)
            r.blocking.push_back(e.path());
        else if (n == "PDOXUSRS.NET")
            r.other.push_back(e.path());
    }
    std::sort(r.blocking.begin(), r.blocking.end());
    return r;
}

// Checked before every write, so a folder listing per write would dominate small writes.
// A listing is reused while the folder's modification time is unchanged (creating, removing
// or renaming a file in it changes that time), and only when that time lay well before the
// listing: a change in the same clock tick could otherwise leave the time as it was. Local
// file systems keep times to a few milliseconds (50 ms margin); a time without a sub-second
// part may come from one that keeps whole or even two seconds (3 s margin).
void checkNoForeignLocks(const fs::path& dbFile) {
    struct Seen {
        dev_t dev = 0;
        ino_t ino = 0;
        struct timespec mtime {};
        bool settled = false;
        std::vector<fs::path> blocking;
    };
    static std::mutex m;
    static std::map<std::string, Seen> cache;
    const fs::path dir = dbFile.parent_path().empty() ? fs::path(".") : dbFile.parent_path();
    struct stat st {};
    const bool statted = ::stat(dir.c_str(), &st) == 0;
    std::vector<fs::path> blocking;
    bool known = false;
    if (statted) {
        std::lock_guard<std::mutex> g(m);
        auto it = cache.find(dbFile.string());
        if (it != cache.end() && it->second.settled && it->second.dev == st.st_dev &&
            it->second.ino == st.st_ino && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
            it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
            blocking = it->second.blocking;
            known = true;
        }
    }
    if (!known) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        blocking = inspectLockFiles(dbFile).blocking;
        if (statted) {
            std::lock_guard<std::mutex> g(m);
            Seen& s = cache[dbFile.string()];
            s.dev = st.st_dev;
            s.ino = st.st_ino;
            s.mtime = st.st_mtim;
            const double age = double(now.tv_sec - st.st_mtim.tv_sec) +
                               double(now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
            s.settled = age >= (st.st_mtim.tv_nsec == 0 ? 3.0 : 0.05);
            s.blocking = blocking;
        }
    }
    if (!blocking.empty())
        throw Error(ErrorKind::Locked, "Table " + dbFile.string() +
                                           " may be open in another database program: lock file " +
                                           blocking.front().string() +
                                           " is present. Close that program (or remove the file if "
                                           "it is left over) and try again");
}

}  // namespace paradox
