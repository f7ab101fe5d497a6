/*
 * Tests db::Config's round trip: load an ini file, change aliases, passwords, locale, drive map,
 * results site or durability, save, and load again. ConfigTest gives each test a fresh temp folder
 * and the path c.ini inside it, and read() returns that file's exact bytes so tests can compare
 * the saved text. The tests check that a save keeps lines it did not touch, even lines another
 * writer appended after the load, and that the file gets mode 0600. Bad entries are refused with a
 * message that names the entry but not its secret value. A fault injected at any I/O point of a
 * save, through os::FaultyFileSystem, leaves the old file or the new one whole.
 */
#include "db/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "db/error.h"
#include "os/fileio.h"

namespace fs = std::filesystem;

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id, so runs in separate processes do not share it;
        // removing it first clears anything a run with the same id left behind.
        dir = fs::temp_directory_path() / ("dbconfig_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "c.ini";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string read() {
        // Binary mode keeps NUL bytes and line ends exactly as written.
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
    // The lowercase lookup finds the alias written as ZRNKURS001, and the spaces around "=" are
    // dropped from the value.
    EXPECT_EQ(c.getAliasParams("zrnkurs001").at("PATH"), "D:\\a");
    // another writer adds an entry after our load
    std::ofstream(file, std::ios::app) << "y=2\n";
    // The save below must merge with the file as it is now, since the expected text holds y=2,
    // which was appended after the load.
    c.modifyAlias("ZRNKURS001", {{"PATH", "D:\\b"}});
    c.addAlias("Deridu", "STANDARD", {{"DEFAULT DRIVER", "PARADOX"}, {"PATH", "E:\\k"}});
    c.save();
    // The changed entry is rewritten as "PATH=D:\b" with no spaces, the comment and the odd line
    // stay as they were, and the new alias follows a blank line with TYPE first.
    EXPECT_EQ(read(),
              "; own comment\n[Alias ZRNKURS001]\nPATH=D:\\b\n  odd "
              "line\n[Other]\nx=1\ny=2\n\n[Alias Deridu]\n"
              "TYPE=STANDARD\nDEFAULT DRIVER=PARADOX\nPATH=E:\\k\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared: read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, RefusesControlCharactersWithoutShowingTheValue) {
    db::Config c(file);
    try {
        c.setTablePassword("Paradox", "sec\nret");
        FAIL();
    } catch (const db::DatabaseError& e) {
        // The error must not show any part of the refused password.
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
    // A lowercase letter is given here; it reads back as 'D'.
    c.setDrive('d', "/srv/d");
    c.setResultsSiteBaseAddress("http://127.0.0.1:9/");
    c.save();
    db::Config r = db::Config::load(file);
    EXPECT_EQ(r.locale().decimalSeparator, '.');
    // shortDateFormat was not set on l, yet it reads back as dd.MM.yyyy.
    EXPECT_EQ(r.locale().shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(r.driveMap().at('D'), fs::path("/srv/d"));
    EXPECT_EQ(r.resultsSiteBaseAddress(), "http://127.0.0.1:9/");
}

TEST_F(ConfigTest, LocationFromEnvironment) {
    ::setenv("COURSETOOLS_CONFIG", "/x/y.ini", 1);
    // COURSETOOLS_CONFIG, when set, is the path itself; without it the path is built under
    // XDG_CONFIG_HOME.
    EXPECT_EQ(db::Config::defaultPath(), fs::path("/x/y.ini"));
    ::unsetenv("COURSETOOLS_CONFIG");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(db::Config::defaultPath(), fs::path("/cfg/coursetools/coursetools.ini"));
}

// Durability: Process unless the file says PowerLoss (any letter case); an unknown value is
// refused rather than read as the weaker setting.
TEST_F(ConfigTest, Durability) {
    using D = db::Config::Durability;
    // A Config built on a path without loading reports Process.
    EXPECT_EQ(db::Config(file).durability(), D::Process);
    std::ofstream(file) << "[Engine]\nDurability=powerloss\n";
    EXPECT_EQ(db::Config::load(file).durability(), D::PowerLoss);
    std::ofstream(file) << "[Engine]\nDurability=Power loss\n";
    // "Power loss" with a space is not PowerLoss in any case, so it throws rather than falling
    // back to Process.
    EXPECT_THROW(db::Config::load(file).durability(), db::DatabaseError);
    db::Config c(file);
    c.setDurability(D::Process);
    c.save();
    EXPECT_EQ(db::Config::load(file).durability(), D::Process);
}

// What the file says is refused when it is read, naming the entry; a secret value is not shown.
TEST_F(ConfigTest, RefusesEntriesItCannotUseWhenRead) {
    struct Case {
        const char* what;
        std::string content;
        std::string error;  // after "Configuration file <path>: "
    };
    // Strings with a NUL are built with explicit lengths, or the NUL would end them: 12 + 16 = 28
    // bytes, 11 + 12 = 23, 9 + 17 = 26. In messages a NUL in a key shows as '?'.
    const std::vector<Case> cases = {
        {"NUL in a password", std::string("[Passwords]\nParadox=sec\0ret\n", 28),
         "[Passwords] Paradox holds a NUL byte"},
        {"NUL in a drive's folder", std::string("[DriveMap]\nD=/srv/d\0/x\n", 23),
         "[DriveMap] D holds a NUL byte"},
        {"NUL in a key", std::string("[Locale]\nDate\0Separator=.\n", 26),
         "[Locale] Date?Separator holds a NUL byte"},
        {"drive of two letters", "[DriveMap]\nD=/srv/d\nGG=/srv/g\n",
         "[DriveMap] GG is not a drive letter"},
        {"drive named by a digit", "[DriveMap]\n1=/srv/1\n", "[DriveMap] 1 is not a drive letter"},
        {"drive named by a colon only", "[DriveMap]\n:=/srv/1\n",
         "[DriveMap] : is not a drive letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Binary with truncation writes the NUL bytes as they are and drops the previous case's
        // content.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        try {
            db::Config::load(file);
            ADD_FAILURE() << "accepted";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Configuration file " + file.string() + ": " + c.error);
            EXPECT_EQ(std::string(e.what()).find("sec"), std::string::npos);
        }
    }
    // "d:", with a colon and in lowercase, is accepted and stored as 'D'.
    std::ofstream(file, std::ios::trunc) << "[DriveMap]\nd:=/srv/d\nE=/srv/e\n";
    EXPECT_EQ(db::Config::load(file).driveMap(),
              (os::DriveMap{{'D', fs::path("/srv/d")}, {'E', fs::path("/srv/e")}}));
}

// A crash, a full disk or a failing disk at each I/O point of a save leaves the old file or the
// new one, never a mix; a reported error leaves no new file lying beside it.
TEST_F(ConfigTest, EveryIoPointOfASaveLeavesTheOldFileOrTheNew) {
    const std::string old = "; own\n[Alias A]\nPATH=D:\\a\n[Passwords]\nParadox=x\n";
    auto change = [](db::Config& c) {
        c.modifyAlias("A", {{"PATH", "D:\\b"}});
        // A 3000-byte password makes the new text far longer than the old, so a half-written file
        // cannot match either one.
        c.setTablePassword("Other", std::string(3000, 'p'));
    };
    std::ofstream(file, std::ios::trunc) << old;
    {
        db::Config c = db::Config::load(file);
        change(c);
        // A clean save first yields `now`, the text that every complete save must produce.
        c.save();
    }
    const std::string now = read();
    ASSERT_NE(now, old);
    // Lists every entry in the folder except the config file and its lock file, so a temporary
    // file left by a failed save shows up.
    auto others = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != file && e.path().filename() != "c.ini.lock")
                names.push_back(e.path().filename().string());
        return names;
    };
    struct Restore {
        // The destructor puts the real file system back even when an ASSERT ends the test early.
        ~Restore() { os::useFileSystem(nullptr); }
    } restore;
    os::FaultyFileSystem faulty;
    using F = os::FaultyFileSystem::Fault;
    for (F fault : {F::Crash, F::NoSpace, F::Fail}) {
        int points = 0;
        // n picks the I/O point at which the fault is armed; the loop ends at the first n where
        // the fault never fired, that is, beyond the save's last point.
        for (int n = 1; n < 100; ++n) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at I/O point " +
                         std::to_string(n));
            std::ofstream(file, std::ios::trunc) << old;
            db::Config c = db::Config::load(file);
            change(c);
            // Clears the previous round's arming before the seam is installed.
            faulty.disarm();
            os::useFileSystem(&faulty);
            faulty.arm(fault, n);
            bool reported = false;
            try {
                c.save();
            } catch (const os::SimulatedCrash&) {
            } catch (const db::DatabaseError& e) {
                reported = true;
                EXPECT_EQ(std::string(e.what()).rfind("Cannot ", 0), 0u) << e.what();
            }
            // The seam is removed before the checks, so they read the file through the real file
            // system.
            os::useFileSystem(nullptr);
            if (!faulty.fired()) break;
            ++points;
            const std::string after = read();
            EXPECT_TRUE(after == old || after == now) << after;
            if (fault != F::Crash) {
                EXPECT_TRUE(reported);
                EXPECT_EQ(others(), std::vector<std::string>{});
            }
            EXPECT_NO_THROW(db::Config::load(file));
        }
        // Lock, read, new file, write, sync, rename, folder sync: all reached through the seam.
        EXPECT_GE(points, 8);
    }
    // A new file left by a crash is no obstacle to the next save, which takes it away.
    std::ofstream(file, std::ios::trunc) << old;
    db::Config c = db::Config::load(file);
    change(c);
    c.save();
    EXPECT_EQ(read(), now);
    // After a clean save, nothing stays beside the file except its lock.
    EXPECT_EQ(others(), std::vector<std::string>{});
}
