// Appends to a keyed table with two maintained integer secondary indexes, in one transaction,
// against SQLite inserting the same rows into a table with the same two indexes in one
// transaction, at 10k, 100k and 1M rows (or the sizes given): the ratio and the cost per row,
// which should stay flat as the table grows. Timed regions include closing the table/database.
// Durability: ours commits through its rollback journal without sync (survives a process
// crash); SQLite runs journal_mode=DELETE, synchronous=OFF (the same).
#include <paradox/secondary_index.h>
#include <paradox/table.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}
// CPU time of this process (user + system): what the work costs on a machine others load too.
static double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

static void run(int rows) {
    fs::path dir = fs::temp_directory_path() / ("pxidx-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937 rng(1);
    std::vector<std::pair<int, int>> data(static_cast<size_t>(rows));
    for (auto& d : data) d = {int(rng() % 5000), int(rng() % 100000)};

    double sqliteSec, sqliteCpu, ourCpu;
    {
        sqlite3* db = nullptr;
        sqlite3_open((dir / "bench.sqlite").c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF;"
                     "CREATE TABLE t(id INTEGER PRIMARY KEY, link INTEGER, other INTEGER);"
                     "CREATE INDEX ilink ON t(link); CREATE INDEX iother ON t(other);",
                     nullptr, nullptr, nullptr);
        auto t0 = Clock::now();
        double c0 = cpuSeconds();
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
        sqlite3_close(db);
        sqliteSec = secondsSince(t0);
        sqliteCpu = cpuSeconds() - c0;
    }

    double ourSec;
    fs::path dbFile = dir / "BENCH.DB";
    paradox::CreateOptions opt;
    opt.blockSizeKB = 8;
    paradox::Table::create(dbFile,
                           {{"ULAS", paradox::FieldType::Long, 0},
                            {"ULASKURSIYER", paradox::FieldType::Long, 0},
                            {"OTHER", paradox::FieldType::Long, 0}},
                           1, opt);
    paradox::Table::createIndex(dbFile, {"IULASKURSIYER", {1}, true, true});
    paradox::Table::createIndex(dbFile, {"IOTHER", {2}, true, true});
    {
        auto t0 = Clock::now();
        double c0 = cpuSeconds();
        {
            auto t = paradox::Table::open(dbFile, paradox::OpenMode::ReadWrite);
            t->writeBatch([&] {
                for (int i = 0; i < rows; ++i) {
                    paradox::Record r{paradox::Value(int64_t(i + 1)),
                                      paradox::Value(int64_t(data[size_t(i)].first)),
                                      paradox::Value(int64_t(data[size_t(i)].second))};
                    t->append(r);
                }
            });
        }
        ourSec = secondsSince(t0);
        ourCpu = cpuSeconds() - c0;
        auto t = paradox::Table::open(dbFile);
        auto problems = paradox::validateSecondaryIndexes(*t);
        if (!problems.empty()) std::printf("index check failed: %s\n", problems.front().c_str());
    }
    std::printf(
        "rows %8d: paradox %7.3f s (%6.2f us/row, cpu %6.2f us/row), sqlite %7.3f s (%6.2f us/row, "
        "cpu %6.2f us/row), "
        "ratio %.2fx, cpu ratio %.2fx (target <= 2x)\n",
        rows, ourSec, ourSec * 1e6 / rows, ourCpu * 1e6 / rows, sqliteSec, sqliteSec * 1e6 / rows,
        sqliteCpu * 1e6 / rows, ourSec / sqliteSec, ourCpu / sqliteCpu);
    fs::remove_all(dir);
}

int main(int argc, char** argv) {
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) run(std::atoi(argv[i]));
    } else {
        for (int rows : {10000, 100000, 1000000}) run(rows);
    }
    return 0;
}
