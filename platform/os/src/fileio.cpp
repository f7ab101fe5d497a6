#include "os/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace fs = std::filesystem;

namespace os {
namespace {

[[noreturn]] void fail(const char* what, const fs::path& p, int err) {
    throw IoError(std::string("Cannot ") + what + " " + p.filename().string() + ": " +
                      std::strerror(err) + ".",
                  err);
}

FileStat statOf(const struct stat& st) {
    FileStat s;
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::uint64_t(st.st_size);
    s.links = std::uint64_t(st.st_nlink);
    s.modified = {std::int64_t(st.st_mtim.tv_sec), long(st.st_mtim.tv_nsec)};
    s.changed = {std::int64_t(st.st_ctim.tv_sec), long(st.st_ctim.tv_nsec)};
    return s;
}

class PosixFile final : public File {
public:
    PosixFile(const fs::path& p, int fd) : File(p), fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }

    size_t readAt(void* buf, size_t n, std::uint64_t at) override {
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, off_t(at + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                fail("read", path(), errno);
            }
            if (r == 0) break;
            done += size_t(r);
        }
        return done;
    }
    void writeAt(const void* buf, size_t n, std::uint64_t at) override {
        size_t done = 0;
        while (done < n) {
            ssize_t w =
                ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, off_t(at + done));
            if (w < 0) {
                if (errno == EINTR) continue;
                fail("write", path(), errno);
            }
            done += size_t(w);
        }
    }
    std::uint64_t size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail("read", path(), errno);
        return std::uint64_t(st.st_size);
    }
    void truncate(std::uint64_t n) override {
        while (::ftruncate(fd_, off_t(n)) != 0)
            if (errno != EINTR) fail("write", path(), errno);
    }
    void reserve(std::uint64_t n) override {
        std::uint64_t have = size();
        if (n <= have) return;
        int e = ::posix_fallocate(fd_, off_t(have), off_t(n - have));
        if (e == EOPNOTSUPP || e == EINVAL) {
            truncate(n);  // a file system without allocation: the size at least
            return;
        }
        if (e != 0) {
            ::ftruncate(fd_, off_t(have));  // what was allocated is given back
            fail("write", path(), e);
        }
    }
    void sync() override {
        while (::fdatasync(fd_) != 0)
            if (errno != EINTR) fail("write", path(), errno);
    }
    FileStat stat() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail("read", path(), errno);
        return statOf(st);
    }
    void lock(bool exclusive) override {
        struct flock fl {};
        fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0)
            if (errno != EINTR) fail("lock", path(), errno);
    }
    bool tryLock(bool exclusive) override {
        struct flock fl {};
        fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
            if (errno == EAGAIN || errno == EACCES) return false;
            if (errno != EINTR) fail("lock", path(), errno);
        }
        return true;
    }
    void unlock() override {
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) fail("unlock", path(), errno);
    }

private:
    int fd_;
};

// The entries are read straight with getdents64 into a buffer kept with the folder: a listing
// costs a seek and two reads, no open, stat or allocation.
class PosixFolder final : public Folder {
public:
    PosixFolder(const fs::path& p, int fd) : Folder(p), fd_(fd) {}
    ~PosixFolder() override { ::close(fd_); }
    void names(std::vector<std::string>& out) override {
        out.clear();
        if (::lseek(fd_, 0, SEEK_SET) < 0) fail("read", path(), errno);
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd_, buf_, sizeof buf_);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail("read", path(), errno);
            }
            if (n == 0) return;
            for (long at = 0; at < n;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(buf_ + at);
                const char* name = e->d_name;
                if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
                    out.emplace_back(name);
                at += e->d_reclen;
            }
        }
    }
    FileStat stat() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail("read", path(), errno);
        return statOf(st);
    }

private:
    int fd_;
    alignas(struct dirent64) char buf_[16384];
};

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> open(const fs::path& p, OpenFor how, unsigned mode) override {
        int flags = O_CLOEXEC;
        switch (how) {
            case OpenFor::Read:
                flags |= O_RDONLY;
                break;
            case OpenFor::ReadWrite:
                flags |= O_RDWR;
                break;
            case OpenFor::Create:
                flags |= O_RDWR | O_CREAT;
                break;
            case OpenFor::CreateNew:
                flags |= O_RDWR | O_CREAT | O_EXCL;
                break;
        }
        int fd = ::open(p.c_str(), flags, mode_t(mode));
        if (fd < 0) fail("open", p, errno);
        return std::make_unique<PosixFile>(p, fd);
    }
    void rename(const fs::path& from, const fs::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) fail("rename", from, errno);
    }
    void link(const fs::path& from, const fs::path& to) override {
        if (::link(from.c_str(), to.c_str()) != 0) fail("create", to, errno);
    }
    void remove(const fs::path& p) override {
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) fail("remove", p, errno);
    }
    void syncDir(const fs::path& dir) override {
        fs::path d = dir.empty() ? fs::path(".") : dir;
        int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail("open", d, errno);
        int r = ::fsync(fd);
        int e = errno;
        ::close(fd);
        if (r != 0 && e != EINVAL) fail("write", d, e);
    }
    bool stat(const fs::path& p, FileStat& out) override {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return false;
            fail("read", p, errno);
        }
        out = statOf(st);
        return true;
    }
    std::unique_ptr<Folder> openFolder(const fs::path& dir) override {
        fs::path d = dir.empty() ? fs::path(".") : dir;
        int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail("open", d, errno);
        return std::make_unique<PosixFolder>(d, fd);
    }
};

std::atomic<FileSystem*> gCurrent{nullptr};

// A File of the faulty file system: every operation is counted first.
class FaultyFile final : public File {
public:
    FaultyFile(FaultyFileSystem& owner, std::unique_ptr<File> real)
        : File(real->path()), fs_(owner), real_(std::move(real)) {}
    size_t readAt(void* buf, size_t n, std::uint64_t at) override {
        fs_.step(path(), false);
        return real_->readAt(buf, n, at);
    }
    void writeAt(const void* buf, size_t n, std::uint64_t at) override {
        if (fs_.step(path(), true)) {
            const std::uint64_t cut = (at + n / 2) / 512 * 512;
            if (cut > at) real_->writeAt(buf, size_t(cut - at), at);
            throw SimulatedCrash{};
        }
        real_->writeAt(buf, n, at);
    }
    std::uint64_t size() override {
        fs_.step(path(), false);
        return real_->size();
    }
    void truncate(std::uint64_t n) override {
        fs_.step(path(), false);
        real_->truncate(n);
    }
    void reserve(std::uint64_t n) override {
        fs_.step(path(), false);
        real_->reserve(n);
    }
    void sync() override {
        fs_.step(path(), false);
        real_->sync();
    }
    FileStat stat() override {
        fs_.step(path(), false);
        return real_->stat();
    }
    void lock(bool exclusive) override {
        fs_.step(path(), false);
        real_->lock(exclusive);
    }
    bool tryLock(bool exclusive) override {
        fs_.step(path(), false);
        return real_->tryLock(exclusive);
    }
    void unlock() override {
        // A crash keeps the lock until the File is closed, as a killed process keeps it until
        // its descriptors are.
        fs_.step(path(), false);
        real_->unlock();
    }

private:
    FaultyFileSystem& fs_;
    std::unique_ptr<File> real_;
};

class FaultyFolder final : public Folder {
public:
    FaultyFolder(FaultyFileSystem& owner, std::unique_ptr<Folder> real)
        : Folder(real->path()), fs_(owner), real_(std::move(real)) {}
    void names(std::vector<std::string>& out) override {
        fs_.step(path(), false);
        real_->names(out);
    }
    FileStat stat() override {
        fs_.step(path(), false);
        return real_->stat();
    }

private:
    FaultyFileSystem& fs_;
    std::unique_ptr<Folder> real_;
};

}  // namespace

FileSystem& realFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

static thread_local FileSystem* tCurrent = nullptr;

FileSystem* useFileSystemOnThisThread(FileSystem* fs) { return std::exchange(tCurrent, fs); }

FileSystem& fileSystem() {
    if (tCurrent) return *tCurrent;
    FileSystem* f = gCurrent.load(std::memory_order_acquire);
    return f ? *f : realFileSystem();
}

void useFileSystem(FileSystem* fs) { gCurrent.store(fs, std::memory_order_release); }

std::optional<std::string> readWholeFile(const fs::path& p) {
    std::unique_ptr<File> f;
    try {
        f = fileSystem().open(p, OpenFor::Read);
    } catch (const IoError& e) {
        if (e.code() == ENOENT) return std::nullopt;
        throw;
    }
    std::string out(static_cast<std::size_t>(f->size()), '\0');
    out.resize(f->readAt(out.data(), out.size(), 0));
    return out;
}

void replaceWholeFile(const fs::path& target, std::string_view bytes, unsigned mode, bool sync) {
    // One name per process: two programs saving at once never write into each other's file.
    fs::path tmp = target;
    tmp += ".tmp" + std::to_string(::getpid());
    FileSystem& files = fileSystem();
    try {
        files.remove(tmp);  // left by a crash of an earlier run with this process id
        {
            auto f = files.open(tmp, OpenFor::CreateNew, mode);
            f->writeAt(bytes.data(), bytes.size(), 0);
            if (sync) f->sync();
        }
        files.rename(tmp, target);
    } catch (const IoError&) {
        try {
            files.remove(tmp);
        } catch (const IoError&) {
        }
        throw;
    }
    if (sync) files.syncDir(target.parent_path());
}

bool FaultyFileSystem::step(const fs::path& p, bool isWrite) {
    if (crashed_) throw SimulatedCrash{};
    ++ops_;
    if (fault_ == Fault::None || ops_ != left_) return false;
    fired_ = true;
    switch (fault_) {
        case Fault::Fail:
            fail("write", p, EIO);
        case Fault::NoSpace:
            fail("write", p, ENOSPC);
        case Fault::Crash:
            crashed_ = true;
            if (isWrite) return true;
            throw SimulatedCrash{};
        case Fault::None:
            break;
    }
    return false;
}

std::unique_ptr<File> FaultyFileSystem::open(const fs::path& p, OpenFor how, unsigned mode) {
    step(p, false);
    return std::make_unique<FaultyFile>(*this, realFileSystem().open(p, how, mode));
}
void FaultyFileSystem::rename(const fs::path& from, const fs::path& to) {
    step(from, false);
    realFileSystem().rename(from, to);
}
void FaultyFileSystem::link(const fs::path& from, const fs::path& to) {
    step(to, false);
    realFileSystem().link(from, to);
}
void FaultyFileSystem::remove(const fs::path& p) {
    step(p, false);
    realFileSystem().remove(p);
}
void FaultyFileSystem::syncDir(const fs::path& dir) {
    step(dir, false);
    realFileSystem().syncDir(dir);
}
bool FaultyFileSystem::stat(const fs::path& p, FileStat& out) {
    step(p, false);
    return realFileSystem().stat(p, out);
}
std::unique_ptr<Folder> FaultyFileSystem::openFolder(const fs::path& dir) {
    step(dir, false);
    return std::make_unique<FaultyFolder>(*this, realFileSystem().openFolder(dir));
}

}  // namespace os
