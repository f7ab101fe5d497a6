#include "recordcopy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using filesizer::CopyHooks;
using filesizer::copyRecords;
using filesizer::Outcome;

namespace {

// Plays the window: a bar clamped to 0..100 and a label, both left from an earlier run,
// and the wanted size that the user may change while messages run.
struct FakeWindow : CopyHooks {
    std::int64_t wanted = 0;
    int changeAfterRun = -1;  // after this many message runs the wanted size changes
    std::int64_t changedTo = 0;
    int runs = 0;
    int bar = 37;
    std::optional<int> firstBar;
    std::string label = "-";
    std::string labelBefore;

    std::int64_t wantedSize() override { return wanted; }
    void copyStarted() override {
        bar = 0;
        labelBefore = label;
    }
    void figuresBackTo(std::int64_t bytes, std::int64_t percent) override {
        if (bytes == 0) {
            bar = 0;
            label = labelBefore;
        } else {
            bar = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
            label = std::to_string(bytes);
        }
    }
    void recordCopied(std::int64_t bytes, std::int64_t percent) override {
        bar = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
        if (!firstBar) firstBar = bar;
        label = std::to_string(bytes);
    }
    void letMessagesRun() override {
        if (++runs == changeAfterRun) wanted = changedTo;
    }
};

std::string bytesOf(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

void writeFile(const fs::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int openFds() {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "filesizer_test_XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};

// Writes past `bytes` fail (EFBIG) while it lives.
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

enum class Place {
    Fresh,           // a new target in the same folder
    TargetExists,    // a larger file under the target name is replaced
    MissingSource,   // the source name names nothing
    SourceIsFolder,  // a folder is no file
    BlankTarget,     // the target name is only blanks
    ReadOnlySource,  // source mode 0444
    FullDevice,      // target /dev/full: every write fails
    SizeLimit,       // writes past 2,500 bytes of the target fail
    MissingFolder,   // the target's folder does not exist
    SameName,        // target = source
    OtherSpelling,   // "dir/./name"
    HardLink,
    SymLink,
};

struct Case {
    const char* name;
    Place place;
    std::int64_t sourceSize;
    std::int64_t wanted;
    int changeAfterRecord;  // -1: no change
    std::int64_t changedTo;
    Outcome outcome;
    std::int64_t outputSize;  // -1: no target file exists afterwards
    int firstBar;             // -1: no record updated the bar
    int bar;
    const char* label;
};

constexpr std::int64_t MiB = 1024 * 1024;

// Bar 37 and label "-" stand for the state an earlier run left; a copy that opens both
// files puts the bar back to 0.
const Case kCases[] = {
    {"wanted multiple of 1024 below the size", Place::Fresh, 5120, 2048, -1, 0,
     Outcome::WantedReached, 2048, 50, 100, "2048"},
    {"wanted not a multiple of 1024", Place::Fresh, 5120, 1500, -1, 0, Outcome::EndOfSource, 5120,
     68, 100, "5120"},
    {"tail under a record is dropped", Place::Fresh, 3000, 4096, -1, 0, Outcome::ShortRecord, 2048,
     25, 50, "2048"},
    {"whole records above the size", Place::Fresh, 3072, 4096, -1, 0, Outcome::EndOfSource, 3072,
     25, 75, "3072"},
    {"wanted larger than the file", Place::Fresh, 5120, 100000, -1, 0, Outcome::EndOfSource, 5120,
     1, 5, "5120"},
    {"exact half rounds to even", Place::Fresh, 10240, 8192, -1, 0, Outcome::WantedReached, 8192,
     12, 100, "8192"},
    {"zero copies one record, bar and label untouched", Place::Fresh, 5120, 0, -1, 0,
     Outcome::ZeroWanted, 1024, -1, 0, "-"},
    {"zero with a source under one record", Place::Fresh, 500, 0, -1, 0, Outcome::ShortRecord, 0,
     -1, 0, "-"},
    {"negative copies every record", Place::Fresh, 5120, -1024, -1, 0, Outcome::EndOfSource, 5120,
     0, 0, "5120"},
    {"empty source", Place::Fresh, 0, 2048, -1, 0, Outcome::EndOfSource, 0, -1, 0, "-"},
    {"across blocks, wanted reached", Place::Fresh, 3 * MiB + 100, 2 * MiB + 1024, -1, 0,
     Outcome::WantedReached, 2 * MiB + 1024, 0, 100, "2098176"},
    {"across blocks, every record", Place::Fresh, 3 * MiB + 100, -1, -1, 0, Outcome::ShortRecord,
     3 * MiB, 0, 0, "3145728"},
    {"wanted lowered during the copy", Place::Fresh, 10240, 8192, 1, 2048, Outcome::WantedReached,
     2048, 12, 100, "2048"},
    {"wanted raised during the copy", Place::Fresh, 10240, 2048, 1, 4096, Outcome::WantedReached,
     4096, 50, 100, "4096"},
    {"wanted lowered below the count", Place::Fresh, 10240, 8192, 3, 1024, Outcome::EndOfSource,
     10240, 12, 100, "10240"},
    {"wanted set to 0 during the copy", Place::Fresh, 10240, 8192, 2, 0, Outcome::ZeroWanted, 3072,
     12, 25, "2048"},
    {"existing target replaced", Place::TargetExists, 5120, 2048, -1, 0, Outcome::WantedReached,
     2048, 50, 100, "2048"},
    {"missing source", Place::MissingSource, 5120, 2048, -1, 0, Outcome::NoSource, -1, -1, 37, "-"},
    {"folder as source", Place::SourceIsFolder, 5120, 2048, -1, 0, Outcome::NoSource, -1, -1, 37,
     "-"},
    {"blank target name", Place::BlankTarget, 5120, 2048, -1, 0, Outcome::BlankTarget, -1, -1, 37,
     "-"},
    {"read-only source", Place::ReadOnlySource, 5120, 2048, -1, 0, Outcome::WantedReached, 2048, 50,
     100, "2048"},
    // No record reached the target: the label keeps its text from before.
    {"write failure, full device", Place::FullDevice, 5120, -1, -1, 0, Outcome::WriteFailed, -1, 0,
     0, "-"},
    // The figures are those of the last record written, with the wanted size of that record.
    {"write failure after two records", Place::SizeLimit, 5120, 8192, 2, 16384,
     Outcome::WriteFailed, 2048, 12, 25, "2048"},
    {"target folder missing", Place::MissingFolder, 5120, 2048, -1, 0, Outcome::OpenFailed, -1, -1,
     37, "-"},
    {"same file, same name", Place::SameName, 5120, 2048, -1, 0, Outcome::SameFile, 5120, -1, 37,
     "-"},
    {"same file, other spelling", Place::OtherSpelling, 5120, 2048, -1, 0, Outcome::SameFile, 5120,
     -1, 37, "-"},
    {"same file, hard link", Place::HardLink, 5120, 2048, -1, 0, Outcome::SameFile, 5120, -1, 37,
     "-"},
    {"same file, symbolic link", Place::SymLink, 5120, 2048, -1, 0, Outcome::SameFile, 5120, -1, 37,
     "-"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CopyOutcome : public ::testing::TestWithParam<Case> {};

TEST_P(CopyOutcome, OutputBarAndLabel) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string data = bytesOf(static_cast<std::size_t>(c.sourceSize));
    fs::path source = dir.path / "kaynak dosya.bin";
    fs::path target = dir.path / "yeni dosya.bin";
    writeFile(source, data);

    switch (c.place) {
        case Place::Fresh:
            break;
        case Place::TargetExists:
            writeFile(target, std::string(20000, 'x'));
            break;
        case Place::MissingSource:
            fs::remove(source);
            break;
        case Place::SourceIsFolder:
            fs::remove(source);
            fs::create_directory(source);
            break;
        case Place::BlankTarget:
            target = " \t ";
            break;
        case Place::ReadOnlySource:
            fs::permissions(source,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            break;
        case Place::FullDevice:
            target = "/dev/full";
            break;
        case Place::SizeLimit:
            break;
        case Place::MissingFolder:
            target = dir.path / "yok" / "yeni.bin";
            break;
        case Place::SameName:
            target = source;
            break;
        case Place::OtherSpelling:
            target = dir.path / "." / source.filename();
            break;
        case Place::HardLink:
            fs::create_hard_link(source, target);
            break;
        case Place::SymLink:
            fs::create_symlink(source, target);
            break;
    }

    FakeWindow w;
    w.wanted = c.wanted;
    w.changeAfterRun = c.changeAfterRecord;
    w.changedTo = c.changedTo;
    const int fdsBefore = openFds();
    std::optional<FileSizeLimit> limit;
    if (c.place == Place::SizeLimit) limit.emplace(2500);
    auto result = copyRecords(source.string(), target.string(), w);
    limit.reset();

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(openFds(), fdsBefore) << "a file was left open";
    if (c.place != Place::FullDevice) {
        if (c.outputSize < 0) {
            EXPECT_FALSE(fs::exists(target));
        } else {
            ASSERT_TRUE(fs::exists(target));
            EXPECT_EQ(readFile(target), data.substr(0, static_cast<std::size_t>(c.outputSize)));
            // A refused run copies nothing; the file under the target name is the source.
            EXPECT_EQ(result.bytesCopied, c.outcome == Outcome::SameFile ? 0 : c.outputSize);
        }
    }
    if (c.place != Place::MissingSource && c.place != Place::SourceIsFolder) {
        EXPECT_EQ(readFile(source), data) << "the source changed";
    }
    EXPECT_EQ(w.firstBar.value_or(-1), c.firstBar);
    EXPECT_EQ(w.bar, c.bar);
    EXPECT_EQ(w.label, c.label);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyOutcome, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// A running program cannot be opened for writing by anyone, root included, so this source
// shows that the copy only reads it.
TEST(CopyRecords, ReadsASourceThatCannotBeOpenedForWriting) {
    TempDir dir;
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const std::string data = readFile(exe);
    ASSERT_GE(data.size(), 4096u);
    FakeWindow w;
    w.wanted = 4096;
    auto result = copyRecords(exe.string(), (dir.path / "out").string(), w);
    EXPECT_EQ(result.outcome, Outcome::WantedReached);
    EXPECT_EQ(readFile(dir.path / "out"), data.substr(0, 4096));
}

// Permission bits do not stop root, so this case only runs for other users.
TEST(CopyRecords, TargetInReadOnlyFolderFailsWithFilesClosed) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    writeFile(dir.path / "src", bytesOf(4096));
    fs::create_directory(dir.path / "ro");
    fs::permissions(dir.path / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    FakeWindow w;
    w.wanted = -1;
    const int fdsBefore = openFds();
    auto result = copyRecords((dir.path / "src").string(), (dir.path / "ro" / "out").string(), w);
    EXPECT_EQ(result.outcome, Outcome::OpenFailed);
    EXPECT_EQ(openFds(), fdsBefore);
}

TEST(PercentOf, RoundsHalfToEvenWithoutOverflow) {
    struct Row {
        std::int64_t bytes, wanted, percent;
    };
    const Row rows[] = {
        {1024, 8192, 12},  // 12.5
        {3072, 8192, 38},  // 37.5
        {1024, 1500, 68},
        {2048, 1500, 137},
        {1024, -1024, -100},
        {1024, -8192, -12},
        {INT64_C(1) << 60, INT64_C(1) << 60, 100},
    };
    for (const auto& r : rows)
        EXPECT_EQ(filesizer::percentOf(r.bytes, r.wanted), r.percent) << r.bytes << "/" << r.wanted;
}

}  // namespace
