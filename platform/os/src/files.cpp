#include "os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace os {
namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& file, int err) {
    throw FileError(what + " '" + file.string() + "': " + std::strerror(err));
}

}  // namespace

void copyFileNoOverwrite(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail("Cannot open", from, errno);
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        const int e = errno;
        ::close(in);
        fail("Cannot read", from, e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        fail("Cannot copy", from, EISDIR);
    }
    // O_EXCL: never replace a file that exists, even one created meanwhile.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        if (e == EEXIST) throw FileError("Cannot create '" + to.string() + "': the file exists");
        fail("Cannot create", to, e);
    }
    auto abort = [&](const std::string& what, const fs::path& file, int e) {
        ::close(in);
        ::close(out);
        ::unlink(to.c_str());
        fail(what, file, e);
    };
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            abort("Cannot read", from, errno);
        }
        if (n == 0) break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                abort("Cannot write", to, errno);
            }
            done += w;
        }
    }
    if (::fsync(out) != 0) abort("Cannot write", to, errno);
    ::close(in);
    if (::close(out) != 0) {
        const int e = errno;
        ::unlink(to.c_str());
        fail("Cannot write", to, e);
    }
}

std::int64_t freeDiskSpace(const fs::path& path) {
    struct statvfs sv {};
    if (::statvfs(path.c_str(), &sv) != 0) return -1;
    return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

}  // namespace os
