#include "recordcopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace filesizer {
namespace {

// Records are counted one by one, but the files are read and written in large blocks:
// one system call per 1024 bytes would make the copy several times slower than a plain copy.
constexpr std::int64_t kBlockRecords = 1024;
constexpr std::int64_t kBlockSize = kBlockRecords * kRecordSize;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Fills `buf` as far as the file allows; returns the bytes read, or -1 on a read error
// (with the bytes read before it in `got`).
std::int64_t readBlock(int fd, char* buf, std::int64_t size, std::int64_t& got) {
    got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buf + got, static_cast<size_t>(size - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Writes all of `buf`; returns false on an error, with the bytes that did reach the file in `put`.
bool writeAll(int fd, const char* buf, std::int64_t size, std::int64_t& put) {
    put = 0;
    while (put < size) {
        ssize_t n = ::write(fd, buf + put, static_cast<size_t>(size - put));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        put += n;
    }
    return true;
}

}  // namespace

bool isBlankName(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

std::int64_t percentOf(std::int64_t bytes, std::int64_t wanted) {
    // 128-bit so that bytes * 100 cannot overflow.
    __int128 num = static_cast<__int128>(bytes) * 100;
    __int128 den = wanted;
    bool negative = (num < 0) != (den < 0);
    if (num < 0) num = -num;
    if (den < 0) den = -den;
    __int128 q = num / den;
    __int128 r2 = (num % den) * 2;
    if (r2 > den || (r2 == den && (q & 1))) ++q;
    return static_cast<std::int64_t>(negative ? -q : q);
}

CopyResult copyRecords(const std::string& source, const std::string& target, CopyHooks& hooks) {
    if (isBlankName(target)) return {Outcome::BlankTarget, 0};

    struct stat srcStat {};
    if (::stat(source.c_str(), &srcStat) != 0 || S_ISDIR(srcStat.st_mode))
        return {Outcome::NoSource, 0};

    // Read-only: the source is never written, and a read-only source must still be copied.
    Fd src(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!src.ok() || ::fstat(src.get(), &srcStat) != 0) return {Outcome::OpenFailed, 0};

    // Creating the target truncates it; if it is the source (a link, another spelling), that
    // would destroy the data before it is read. Refuse, touching nothing.
    struct stat dstStat {};
    if (::stat(target.c_str(), &dstStat) == 0 && dstStat.st_dev == srcStat.st_dev &&
        dstStat.st_ino == srcStat.st_ino)
        return {Outcome::SameFile, 0};

    Fd dst(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!dst.ok()) return {Outcome::OpenFailed, 0};

    hooks.copyStarted();

    std::vector<char> block(static_cast<size_t>(kBlockSize));
    std::int64_t bytesCopied = 0;  // records handed to the target, written or waiting in `block`
    std::int64_t bytesWritten = 0;
    std::int64_t lastShown = -1;  // byte count last passed to recordCopied
    // The wanted size read for each record of the block, from 1; [0] is the previous block's last.
    std::vector<std::int64_t> wantedAt(static_cast<size_t>(kBlockRecords + 1), 0);

    // Writes the first `size` bytes of `block`; on failure keeps only whole records in the
    // target and puts the shown count back to what the target holds.
    auto flush = [&](std::int64_t size) {
        std::int64_t put = 0;
        const std::int64_t before = bytesWritten;
        bool ok = writeAll(dst.get(), block.data(), size, put);
        bytesWritten += put;
        if (ok) return true;
        std::int64_t kept = bytesWritten - bytesWritten % kRecordSize;
        // A device such as /dev/full cannot be cut; there is nothing more to do then.
        if (kept != bytesWritten) (void)!::ftruncate(dst.get(), kept);
        bytesWritten = kept;
        if (lastShown > kept) {
            const std::int64_t wanted =
                wantedAt[static_cast<size_t>((kept - before) / kRecordSize)];
            hooks.figuresBackTo(kept, kept == 0 ? 0 : percentOf(kept, wanted));
        }
        return false;
    };

    for (;;) {
        std::int64_t got = 0;
        bool readError = readBlock(src.get(), block.data(), kBlockSize, got) < 0;
        std::int64_t records = got / kRecordSize;
        Outcome stop = Outcome::EndOfSource;
        bool stopped = false;
        std::int64_t used = 0;
        for (std::int64_t i = 0; i < records; ++i) {
            used += kRecordSize;
            bytesCopied += kRecordSize;
            std::int64_t wanted = hooks.wantedSize();
            if (wanted == 0) {
                stop = Outcome::ZeroWanted;
                stopped = true;
                break;
            }
            wantedAt[static_cast<size_t>(i + 1)] = wanted;
            lastShown = bytesCopied;
            hooks.recordCopied(bytesCopied, percentOf(bytesCopied, wanted));
            hooks.letMessagesRun();
            if (bytesCopied == hooks.wantedSize()) {
                stop = Outcome::WantedReached;
                stopped = true;
                break;
            }
        }
        if (used > 0 && !flush(used)) return {Outcome::WriteFailed, bytesWritten};
        wantedAt[0] = wantedAt[static_cast<size_t>(records)];
        if (stopped) return {stop, bytesWritten};
        if (readError) return {Outcome::ReadFailed, bytesWritten};
        if (got < kBlockSize) {
            // The end of the source: a tail shorter than a record is never copied.
            return {got % kRecordSize != 0 ? Outcome::ShortRecord : Outcome::EndOfSource,
                    bytesWritten};
        }
    }
}

}  // namespace filesizer
