#include "os/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "os/fileio.h"

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("osfiles_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
};

TEST_F(FilesTest, CopiesBytes) {
    std::string data(200000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::ofstream(dir / "a.db", std::ios::binary) << data;
    os::copyFileNoOverwrite(dir / "a.db", dir / "b.db");
    EXPECT_EQ(read(dir / "b.db"), data);
}

TEST_F(FilesTest, EveryFailureReported) {
    std::ofstream(dir / "a.db") << "new";
    std::ofstream(dir / "b.db") << "old";
    EXPECT_THROW(os::copyFileNoOverwrite(dir / "a.db", dir / "b.db"), os::FileError);
    EXPECT_EQ(read(dir / "b.db"), "old");
    EXPECT_THROW(os::copyFileNoOverwrite(dir / "missing.db", dir / "c.db"), os::FileError);
    EXPECT_FALSE(fs::exists(dir / "c.db"));
    EXPECT_THROW(os::copyFileNoOverwrite(dir / "a.db", dir / "nofolder" / "c.db"), os::FileError);
    EXPECT_THROW(os::copyFileNoOverwrite(dir, dir / "d.db"), os::FileError);
    try {
        os::copyFileNoOverwrite(dir / "a.db", dir / "b.db");
    } catch (const os::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("b.db"), std::string::npos);
    }
}

TEST_F(FilesTest, FreeDiskSpace) {
    EXPECT_GT(os::freeDiskSpace(dir), 0);
    EXPECT_EQ(os::freeDiskSpace(dir / "missing" / "x"), -1);
}

// Stats, locks and listings go through the seam: they answer as the system does, and the
// test double can fail each of them.
TEST_F(FilesTest, StatsLocksAndListingsThroughTheSeam) {
    std::ofstream(dir / "a.db") << "abc";
    os::FileSystem& real = os::realFileSystem();
    os::FileStat st;
    ASSERT_TRUE(real.stat(dir / "a.db", st));
    EXPECT_EQ(st.size, 3u);
    EXPECT_FALSE(real.stat(dir / "missing.db", st));
    auto a = real.open(dir / "a.db", os::OpenFor::ReadWrite);
    auto b = real.open(dir / "a.db", os::OpenFor::Read);
    EXPECT_EQ(a->stat().inode, st.inode);
    a->lock(true);
    a->unlock();
    b->lock(false);  // not held by the first any more
    b->unlock();
    auto folder = real.openFolder(dir);
    std::vector<std::string> names;
    folder->names(names);
    EXPECT_EQ(names, std::vector<std::string>{"a.db"});
    std::ofstream(dir / "b.db") << "x";
    folder->names(names);  // read afresh
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.db", "b.db"}));

    os::FaultyFileSystem faulty;
    auto f = faulty.open(dir / "a.db", os::OpenFor::ReadWrite);
    auto d = faulty.openFolder(dir);
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"stat", [&] { faulty.stat(dir / "a.db", st); }},
        {"file stat", [&] { f->stat(); }},
        {"lock", [&] { f->lock(true); }},
        {"unlock", [&] { f->unlock(); }},
        {"listing", [&] { d->names(names); }},
    };
    for (const auto& [what, op] : ops) {
        SCOPED_TRACE(what);
        faulty.arm(os::FaultyFileSystem::Fault::Fail, 1);
        EXPECT_THROW(op(), os::IoError);
        faulty.arm(os::FaultyFileSystem::Fault::Crash, 1);
        EXPECT_THROW(op(), os::SimulatedCrash);
        faulty.disarm();
    }
}
