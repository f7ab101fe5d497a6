// 100,000 appends to a keyed table with two maintained integer secondary indexes, against
// SQLite inserting the same rows into a table with the same two indexes in one transaction.
#include <paradox/secondary_index.h>
#include <paradox/table.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    fs::path dir = fs::temp_directory_path() / ("pxidx-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(1);
    std::vector<std::pair<int, int>> data(static_cast<size_t>(rows));
    for (auto& d : data) d = {int(rng() % 5000), int(rng() % 100000)};

    // SQLite baseline.
    double sqliteSec;
    {
        sqlite3* db = nullptr;
        sqlite3_open((dir / "bench.sqlite").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, link INTEGER, other INTEGER);"
                         "CREATE INDEX ilink ON t(link); CREATE INDEX iother ON t(other);", nullptr, nullptr, nullptr);
        auto t0 = Clock::now();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t(id, link, other) VALUES(?,?,?)", -1, &st, nullptr);
        for (int i = 0; i < rows; ++i) {
            sqlite3_bind_int(st, 1, i + 1);
            sqlite3_bind_int(st, 2, data[size_t(i)].first);
            sqlite3_bind_int(st, 3, data[size_t(i)].second);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqliteSec = std::chrono::duration<double>(Clock::now() - t0).count();
        sqlite3_close(db);
    }

    // Our writer: keyed Paradox table, two maintained indexes, the same rows.
    double ourSec;
    fs::path dbFile = dir / "BENCH.DB";
    {
        paradox::CreateOptions opt;
        opt.blockSizeKB = 8;
        paradox::Table::create(dbFile,
                               {{"ULAS", paradox::FieldType::Long, 0},
                                {"ULASKURSIYER", paradox::FieldType::Long, 0},
                                {"OTHER", paradox::FieldType::Long, 0}},
                               1, opt);
        paradox::Table::createIndex(dbFile, {"IULASKURSIYER", {1}, true, true});
        paradox::Table::createIndex(dbFile, {"IOTHER", {2}, true, true});
        auto t = paradox::Table::open(dbFile, paradox::OpenMode::ReadWrite);
        auto t0 = Clock::now();
        t->writeBatch([&] {
            for (int i = 0; i < rows; ++i) {
                paradox::Record r{paradox::Value(int64_t(i + 1)), paradox::Value(int64_t(data[size_t(i)].first)),
                                  paradox::Value(int64_t(data[size_t(i)].second))};
                t->append(r);
            }
        });
        ourSec = std::chrono::duration<double>(Clock::now() - t0).count();
        auto problems = paradox::validateSecondaryIndexes(*t);
        if (!problems.empty()) std::printf("index check failed: %s\n", problems.front().c_str());
    }
    std::printf("rows %d: paradox with 2 indexes %.3f s, sqlite with 2 indexes %.3f s, ratio %.2fx (target <= 3x)\n", rows,
                ourSec, sqliteSec, ourSec / sqliteSec);
    fs::remove_all(dir);
    return 0;
}
