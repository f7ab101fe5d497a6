#include "db/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "db/error.h"

namespace fs = std::filesystem;

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("dbconfig_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "c.ini";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string read() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir, file;
};

TEST_F(ConfigTest, ReadModifyWriteKeepsOtherLines) {
    std::ofstream(file)
        << "; own comment\n[Alias ZRNKURS001]\nPATH = D:\\a\n  odd line\n[Other]\nx=1\n";
    db::Config c = db::Config::load(file);
    EXPECT_EQ(c.getAliasParams("zrnkurs001").at("PATH"), "D:\\a");
    // another writer adds an entry after our load
    std::ofstream(file, std::ios::app) << "y=2\n";
    c.modifyAlias("ZRNKURS001", {{"PATH", "D:\\b"}});
    c.addAlias("Deridu", "STANDARD", {{"DEFAULT DRIVER", "PARADOX"}, {"PATH", "E:\\k"}});
    c.save();
    EXPECT_EQ(read(),
              "; own comment\n[Alias ZRNKURS001]\nPATH=D:\\b\n  odd "
              "line\n[Other]\nx=1\ny=2\n\n[Alias Deridu]\n"
              "TYPE=STANDARD\nDEFAULT DRIVER=PARADOX\nPATH=E:\\k\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, RefusesControlCharactersWithoutShowingTheValue) {
    db::Config c(file);
    try {
        c.setTablePassword("Paradox", "sec\nret");
        FAIL();
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).find("sec"), std::string::npos);
    }
    c.setTablePassword("Paradox", "secret");
    c.save();
    EXPECT_EQ(*db::Config::load(file).tablePassword("Paradox"), "secret");
}

TEST_F(ConfigTest, LocaleDriveMapAndSite) {
    db::Config c(file);
    os::Locale l;
    l.decimalSeparator = '.';
    c.setLocale(l);
    c.setDrive('d', "/srv/d");
    c.setResultsSiteBaseAddress("http://127.0.0.1:9/");
    c.save();
    db::Config r = db::Config::load(file);
    EXPECT_EQ(r.locale().decimalSeparator, '.');
    EXPECT_EQ(r.locale().shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(r.driveMap().at('D'), fs::path("/srv/d"));
    EXPECT_EQ(r.resultsSiteBaseAddress(), "http://127.0.0.1:9/");
}

TEST_F(ConfigTest, LocationFromEnvironment) {
    ::setenv("COURSETOOLS_CONFIG", "/x/y.ini", 1);
    EXPECT_EQ(db::Config::defaultPath(), fs::path("/x/y.ini"));
    ::unsetenv("COURSETOOLS_CONFIG");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(db::Config::defaultPath(), fs::path("/cfg/coursetools/coursetools.ini"));
}

// Durability: Process unless the file says PowerLoss (any letter case); an unknown value is
// refused rather than read as the weaker setting.
TEST_F(ConfigTest, Durability) {
    using D = db::Config::Durability;
    EXPECT_EQ(db::Config(file).durability(), D::Process);
    std::ofstream(file) << "[Engine]\nDurability=powerloss\n";
    EXPECT_EQ(db::Config::load(file).durability(), D::PowerLoss);
    std::ofstream(file) << "[Engine]\nDurability=Power loss\n";
    EXPECT_THROW(db::Config::load(file).durability(), db::DatabaseError);
    db::Config c(file);
    c.setDurability(D::Process);
    c.save();
    EXPECT_EQ(db::Config::load(file).durability(), D::Process);
}
