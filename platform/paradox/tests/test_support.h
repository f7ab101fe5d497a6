// Shared helpers for the paradox tests: sample folder, temporary copies.
#pragma once

#include <gtest/gtest.h>
#include <os/fileio.h>
#include <paradox/table.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace paradox::test {

inline std::filesystem::path samples() { return PARADOX_SAMPLES_DIR; }

#define PARADOX_NEED_SAMPLES()                                                     \
    do {                                                                           \
        if (!std::filesystem::is_directory(::paradox::test::samples()))            \
            GTEST_SKIP() << "Paradox sample folder " << ::paradox::test::samples() \
                         << " is missing";                                         \
    } while (0)

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}
// A journal beside the table that holds a transaction; a writer keeps an emptied one (its head
// zeroed) between commits.
inline bool pendingJournal(const std::filesystem::path& db) {
    const auto j = fileBytes(db.string() + "-journal");
    return std::any_of(j.begin(), j.begin() + std::min<size_t>(j.size(), 8),
                       [](uint8_t b) { return b != 0; });
}

inline void writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// Every file of a folder by name: to show that something left a family as it was.
inline std::map<std::string, std::vector<uint8_t>> folderBytes(const std::filesystem::path& dir) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out[e.path().filename().string()] = fileBytes(e.path());
    return out;
}

// A fresh temporary folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("pxtest-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }
    // Copies a sample table and its family files (same stem) into the folder, writable.
    std::filesystem::path copySample(const std::string& rel) const {
        namespace fs = std::filesystem;
        fs::path src = samples() / rel;
        std::string stem = src.stem().string();
        for (auto& e : fs::directory_iterator(src.parent_path())) {
            if (e.path().stem().string() != stem) continue;
            fs::path dst = dir_ / e.path().filename();
            fs::copy_file(e.path(), dst, fs::copy_options::overwrite_existing);
            fs::permissions(dst, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add);
        }
        return dir_ / src.filename();
    }

private:
    std::filesystem::path dir_;
};

// The write-safety tests' table: keyed, a memo, two maintained indexes, 1 KB blocks so that
// block splits come early.
inline void createIndexedMemoTable(const std::filesystem::path& db) {
    CreateOptions o;
    o.blockSizeKB = 1;
    Table::create(db,
                  {{"ID", FieldType::Long, 0},
                   {"LINK", FieldType::Long, 0},
                   {"NAME", FieldType::Alpha, 20},
                   {"NOTE", FieldType::Memo, 10},
                   {"OTHER", FieldType::Long, 0}},
                  1, o);
    Table::createIndex(db, {"ILINK", {1}, true, true});
    Table::createIndex(db, {"IOTHER", {4}, true, true});
}

// A folder this process may read but not write (tests run as root, where permissions do not
// bite): every open for writing, removal or rename is refused. Put in place with
// os::useFileSystem().
struct ReadOnlyFolder : os::FileSystem {
    [[noreturn]] static void deny(const std::filesystem::path& p) {
        throw os::IoError("Cannot write " + p.filename().string() + ": Permission denied.", EACCES);
    }
    std::unique_ptr<os::File> open(const std::filesystem::path& p, os::OpenFor how,
                                   unsigned mode) override {
        if (how != os::OpenFor::Read) deny(p);
        return os::realFileSystem().open(p, how, mode);
    }
    void rename(const std::filesystem::path& from, const std::filesystem::path&) override {
        deny(from);
    }
    void link(const std::filesystem::path&, const std::filesystem::path& to) override { deny(to); }
    void remove(const std::filesystem::path& p) override { deny(p); }
    void syncDir(const std::filesystem::path& d) override { os::realFileSystem().syncDir(d); }
    bool stat(const std::filesystem::path& p, os::FileStat& out) override {
        return os::realFileSystem().stat(p, out);
    }
    std::unique_ptr<os::Folder> openFolder(const std::filesystem::path& d) override {
        return os::realFileSystem().openFolder(d);
    }
};

}  // namespace paradox::test
