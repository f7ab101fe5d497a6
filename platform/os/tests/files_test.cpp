#include "os/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
