// Seeds for paradox_table_fuzz: every sample family found under a folder (packed as they lie,
// never copied into the repository) and families of our own with memos, free runs and
// secondary indexes, each with a program of writes.
//   paradox_fuzz_seeds <output folder> [sample folder]
#include <paradox/table.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "family_input.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

// Appends, updates with values of every size, removes, a rollback, a pack and a reopen.
const std::vector<uint8_t> kProgram = {
    4, 0, 0, 0,    0x00, 0x90,  // transaction; append with a suballocated memo
    0, 0, 1, 0x0B, 0xB8,        // append with a 3,000-byte memo (a run of its own)
    2, 0, 2, 0x27, 0x10,        // update: 10,000 bytes
    3, 0, 3,                    // remove
    5,                          // commit
    4, 1, 0, 4,    0x00, 0x40, 3,    0,    5, 6,  // a transaction rolled back
    3, 0, 1, 2,    0,    0,    0x01, 0x00, 8, 0, 0, 6, 0x20, 0x00, 7, 9, 0, 0};

std::vector<uint8_t> bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The .DB and every file beside it with the same stem.
void writeSeed(const fs::path& db, const fs::path& out) {
    fuzz::FamilyInput in;
    in.files.emplace_back("DB", bytesOf(db));
    for (const auto& e : fs::directory_iterator(db.parent_path())) {
        const std::string ext = upper(e.path().extension().string());
        if (e.path() == db || upper(e.path().stem().string()) != upper(db.stem().string()) ||
            ext.size() < 2 || ext.size() > 4)
            continue;
        in.files.emplace_back(ext.substr(1), bytesOf(e.path()));
    }
    in.program = kProgram;
    const auto bytes = fuzz::pack(in);
    std::ofstream(out, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string text(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('A' + (i * 13 + size_t(seed)) % 26);
    return s;
}

// Keyed, 1 KB blocks, two maintained secondary indexes, memos of every size, some removed:
// freed entries in shared blocks and free runs in the middle and at the end of the .MB.
fs::path keyedMemoFamily(const fs::path& dir) {
    const fs::path db = dir / "KEYED.DB";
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
    Table::createIndex(db, {"", {2}, true, true});
    auto t = Table::open(db, OpenMode::ReadWrite);
    t->beginTransaction();
    for (int i = 0; i < 40; ++i) {
        const size_t len = i % 10 == 9 ? 2048 + size_t(i) * 150 : 11 + size_t(i) * 37;
        Record r{Value(i), Value(i % 7), Value("n" + std::to_string(i % 9)), Value(text(len, i)),
                 Value(i * 3)};
        t->append(r);
    }
    t->commit();
    for (int id : {39, 12, 14, 9, 3})
        if (auto at = t->findKey({Value(id)})) t->remove(*at);
    return db;
}

// Unkeyed, with a memo, a graphic and a binary blob; the last values removed leave a free run
// at the end of the .MB.
fs::path unkeyedBlobFamily(const fs::path& dir) {
    const fs::path db = dir / "LOOSE.DB";
    Table::create(db,
                  {{"N", FieldType::Short, 0},
                   {"M", FieldType::Memo, 20},
                   {"G", FieldType::Graphic, 10},
                   {"B", FieldType::Blob, 10}},
                  0);
    auto t = Table::open(db, OpenMode::ReadWrite);
    for (int i = 0; i < 8; ++i) {
        Record r{Value(i), Value(text(size_t(30 + i * 300), i)), Value(text(size_t(100 + i), i)),
                 i % 3 ? Value() : Value(text(size_t(2500 + i * 700), i))};
        t->append(r);
    }
    t->remove(7);
    t->remove(6);
    t->remove(3);
    return db;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [sample folder]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    int n = 0;
    if (argc > 2 && fs::is_directory(argv[2]))
        for (const auto& e : fs::recursive_directory_iterator(argv[2]))
            if (e.is_regular_file() && upper(e.path().extension().string()) == ".DB")
                writeSeed(e.path(), out / ("sample-" + std::to_string(++n) + ".fam"));
    const fs::path tmp =
        fs::temp_directory_path() / ("paradox-seeds-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    try {
        writeSeed(keyedMemoFamily(tmp), out / "own-keyed-memo.fam");
        writeSeed(unkeyedBlobFamily(tmp), out / "own-unkeyed-blobs.fam");
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(tmp);
        return 1;
    }
    fs::remove_all(tmp);
    std::printf("%d sample families and 2 of our own in %s\n", n, out.c_str());
    return 0;
}
