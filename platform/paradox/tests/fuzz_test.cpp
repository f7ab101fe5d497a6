// Damaged input: random byte flips and truncations of sample files give an Error or a
// readable table, never a crash, a hang or unbounded memory (run under the sanitizers in CI).
#include <paradox/secondary_index.h>

#include <fstream>
#include <iterator>
#include <map>

#include "test_support.h"

using namespace paradox;

// Six sample tables are each copied to a fresh temporary directory. For each one, 150 rounds
// damage either the .DB or its .MB file, then open and scan the table, which must either finish or
// throw Error. The fixed seed 12345 makes every round's damage repeatable.
TEST(ParadoxFuzz, FlippedAndTruncatedSamplesNeverCrash) {
    PARADOX_NEED_SAMPLES();
    std::mt19937 rng(12345);
    const char* files[] = {
        "paradoxdriver-db/CUSTOMER.DB",   "paradoxdriver-fields/memo.db",
        "paradoxdriver-mtdemo/RENTAL.DB", "paradoxdriver-encrypt/encryptedmemo.db",
        "rparadox/TypSammlung.DB",        "paradoxdriver-db/ORDERS.DB"};
    for (const char* rel : files) {
        paradox::test::TempDir tmp;
        auto db = tmp.copySample(rel);
        std::filesystem::path mbPath;
        // mbPath ends up as the last .MB or .mb file found in the temporary directory. If there is
        // none it stays empty, and then only the .DB is ever damaged.
        for (auto& e : std::filesystem::directory_iterator(tmp.path()))
            if (e.path().extension() == ".MB" || e.path().extension() == ".mb") mbPath = e.path();
        std::ifstream in(db, std::ios::binary);
        // good holds the undamaged bytes. Every round starts again from this copy, so damage never
        // builds up from one round to the next.
        const std::vector<char> good((std::istreambuf_iterator<char>(in)), {});
        std::vector<char> goodMb;
        if (!mbPath.empty()) {
            std::ifstream m(mbPath, std::ios::binary);
            goodMb.assign(std::istreambuf_iterator<char>(m), {});
        }
        for (int round = 0; round < 150; ++round) {
            std::vector<char> bad = good, badMb = goodMb;
            // Every third round (round % 3 == 2, so rounds 2, 5, 8, ...) damages the memo file
            // instead, but only when a non-empty one was read.
            std::vector<char>& target = (!badMb.empty() && round % 3 == 2) ? badMb : bad;
            // Rounds 4, 9, 14, ... cut the target to a random length from 0 up to its full size,
            // which can also mean an empty file or an unchanged one. The other rounds overwrite 1
            // to 8 bytes with random values.
            if (round % 5 == 4) {
                target.resize(std::uniform_int_distribution<size_t>(0, target.size())(rng));
            } else {
                int flips = 1 + int(rng() % 8);
                for (int f = 0; f < flips; ++f) {
                    // Most flips land in the header and block headers, where the structure lives.
                    size_t limit =
                        rng() % 2 ? std::min<size_t>(target.size(), 0x900) : target.size();
                    target[rng() % limit] = char(rng());
                }
            }
            // Both files are rewritten every round, the undamaged one from its good copy. The
            // damage of an earlier round therefore never stays behind in the file not chosen this
            // time.
            std::ofstream(db, std::ios::binary | std::ios::trunc)
                .write(bad.data(), std::streamsize(bad.size()));
            if (!mbPath.empty())
                std::ofstream(mbPath, std::ios::binary | std::ios::trunc)
                    .write(badMb.data(), std::streamsize(badMb.size()));
            // Open and scan share one try, so a fault that only shows while reading records must
            // also come out as Error.
            try {
                auto t = Table::open(db);
                t->scan([](uint32_t, const Record&) {});
            } catch (const Error& e) {
                // The check passes when the message contains any of .DB, .db, .MB or .mb. The
                // inner expression is true only when all four are absent, and EXPECT_NE against
                // true requires it to be false.
                EXPECT_NE(std::string(e.what()).find(".DB") == std::string::npos &&
                              std::string(e.what()).find(".db") == std::string::npos &&
                              std::string(e.what()).find(".MB") == std::string::npos &&
                              std::string(e.what()).find(".mb") == std::string::npos,
                          true)
                    << "message should name the file: " << e.what();
            }
        }
    }
}

// The same for secondary index files: damaged .Xnn/.Ynn/.XGn/.YGn give an Error (or, for a
// write, a refusal) when the table is opened, validated, read in index order or written.
TEST(ParadoxFuzz, DamagedIndexFilesNeverCrash) {
    PARADOX_NEED_SAMPLES();
    // Each family names a table, the X and Y file of one of its secondary indexes, and the name
    // passed to scanByIndex for that index.
    struct Family {
        const char* db;
        const char* x;
        const char* y;
        const char* index;
    };
    const Family families[] = {
        {"paradoxdriver-db/CUSTOMER.DB", "CUSTOMER.X06", "CUSTOMER.Y06", "City"},
        {"paradoxdriver-db/AREACODES.DB", "AREACODES.XG0", "AREACODES.YG0", "ste"}};
    std::mt19937 rng(777);
    for (const auto& fam : families) {
        SCOPED_TRACE(fam.db);
        paradox::test::TempDir tmp;
        auto db = tmp.copySample(fam.db);
        // good maps every file name in the copied directory to its bytes. Each round first
        // restores all of them, so the only damage on disk is this round's damage to the victim.
        std::map<std::string, std::vector<char>> good;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
            std::ifstream in(e.path(), std::ios::binary);
            good[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
        }
        for (int round = 0; round < 120; ++round) {
            for (const auto& [file, bytes] : good)
                std::ofstream(tmp.path() / file, std::ios::binary | std::ios::trunc)
                    .write(bytes.data(), std::streamsize(bytes.size()));
            // Odd rounds damage the Y file and even rounds the X file. The truncating rounds 4, 9,
            // 14, ... therefore alternate between the two kinds.
            const char* victim = round % 2 ? fam.y : fam.x;
            std::vector<char> bad = good[victim];
            if (round % 5 == 4) {
                bad.resize(std::uniform_int_distribution<size_t>(0, bad.size())(rng));
            } else {
                for (int f = 0, flips = 1 + int(rng() % 8); f < flips; ++f) {
                    size_t limit = rng() % 2 ? std::min<size_t>(bad.size(), 0x900) : bad.size();
                    bad[rng() % limit] = char(rng());
                }
            }
            std::ofstream(tmp.path() / victim, std::ios::binary | std::ios::trunc)
                .write(bad.data(), std::streamsize(bad.size()));
            // Each of the three tries opens the table afresh: listing and validating the indexes,
            // scanning in index order, and a read-write remove and re-append of record 0. An Error
            // in one does not skip the others.
            try {
                auto t = Table::open(db);
                (void)t->secondaryIndexes();
                (void)validateSecondaryIndexes(*t);
            } catch (const Error&) {
            }
            try {
                auto t = Table::open(db);
                scanByIndex(*t, fam.index, [](uint32_t, const Record&) {});
            } catch (const Error&) {
            }
            try {
                auto t = Table::open(db, OpenMode::ReadWrite);
                Record r = t->read(0);
                t->remove(0);
                t->append(r);
            } catch (const Error&) {
            }
        }
    }
}
