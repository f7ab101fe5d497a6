#include "os/path.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("ospath_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "zerna.win" / "kurs" / "MERKEZ" / "2005");
        std::ofstream(root / "zerna.win" / "kurs" / "MERKEZ" / "2005" / "KURSIYER.DB") << "x";
        drives['D'] = root;
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    os::DriveMap drives;
};

TEST_F(PathTest, ResolvesDriveSeparatorsAndCase) {
    const fs::path file = root / "zerna.win" / "kurs" / "MERKEZ" / "2005" / "KURSIYER.DB";
    struct Case {
        const char* text;
        fs::path expected;
    } cases[] = {
        {"D:\\zerna.win\\kurs\\MERKEZ\\2005\\kursiyer.db", file},
        {"d:\\ZERNA.WIN\\Kurs\\merkez\\2005\\KURSIYER.DB", file},
        {"D:\\zerna.win\\kurs\\MERKEZ\\2005\\\\kursiyer.db", file},
        {"D:\\zerna.win\\kurs\\x\\..\\MERKEZ\\.\\2005\\kursiyer.db", file},
        {"D:/zerna.win/kurs/MERKEZ/2005/kursiyer.db", file},
        // a missing tail keeps its spelling
        {"D:\\zerna.win\\kurs\\MERKEZ\\2006\\Yeni.DB",
         root / "zerna.win" / "kurs" / "MERKEZ" / "2006" / "Yeni.DB"},
    };
    for (const auto& c : cases) EXPECT_EQ(os::resolvePath(c.text, drives), c.expected) << c.text;
}

TEST_F(PathTest, PosixPathPassesThroughWithCaseMatching) {
    const std::string text = (root / "ZERNA.WIN" / "kurs").string();
    EXPECT_EQ(os::resolvePath(text, drives), root / "zerna.win" / "kurs");
}

TEST_F(PathTest, UnmappedDriveFails) {
    EXPECT_THROW(os::resolvePath("Q:\\x\\y.db", drives), os::PathError);
}

TEST(PathText, JoinAndKind) {
    EXPECT_EQ(os::joinWindowsPath("D:\\a\\", "\\b.db"), "D:\\a\\b.db");
    EXPECT_EQ(os::joinWindowsPath("D:\\a", "b.db"), "D:\\a\\b.db");
    EXPECT_TRUE(os::isPathText("D:\\a"));
    EXPECT_TRUE(os::isPathText("/srv/a"));
    EXPECT_FALSE(os::isPathText("ZRNKURS001"));
}
