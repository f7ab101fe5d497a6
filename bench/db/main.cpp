// Figures against SQLite measured in the same run:
//  1. posts through a Table dataset (append, set fields, post, read the new key) to a keyed
//     table, each committed alone and in one transaction, against SQLite inserting the same
//     rows one statement at a time, each in its own transaction and in one, reading the rowid,
//     with a rollback journal and with a write-ahead log;
//  2. master moves over a master/detail link (detail through a secondary index), against SQLite
//     selecting the detail rows of each master key through an index.
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "db/db.h"
#include "paradox/table.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        std::exit(1);
    }
}

std::string name(int i) { return "AD" + std::to_string(i % 9973); }

// 1. Posts of new rows through a Table dataset (append, set fields, post, read the new key),
// each committed alone and then all in one session transaction, against SQLite inserting the
// same rows with synchronous=OFF, each statement in its own transaction and then all in one,
// once with a rollback journal (journal_mode=DELETE, like ours) and once with a write-ahead log
// (journal_mode=WAL, the cheapest small commit SQLite offers; its checkpoints run as by
// default, every 1000 pages). Durability of both sides: a commit survives a crash of the
// process, not a power loss (ours: [Engine] Durability=Process, no sync; SQLite:
// synchronous=OFF). Opening, closing and the final flush (SQLite's last checkpoint) are inside
// the timed regions.
double sqlitePosts(const fs::path& file, const char* journalMode, int rows, bool oneTransaction,
                   long long& keySum) {
    const auto t0 = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    exec(db,
         (std::string("PRAGMA journal_mode=") + journalMode + "; PRAGMA synchronous=OFF").c_str());
    exec(db,
         "CREATE TABLE IF NOT EXISTS kursiyer(ulas INTEGER PRIMARY KEY AUTOINCREMENT, ad TEXT, soy "
         "TEXT, devre INTEGER)");
    sqlite3_stmt* st = nullptr;
    if (oneTransaction) exec(db, "BEGIN");
    sqlite3_prepare_v2(db, "INSERT INTO kursiyer(ad, soy, devre) VALUES(?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < rows; ++i) {
        const std::string ad = name(i), soy = name(i * 7);
        sqlite3_bind_text(st, 1, ad.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, soy.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i % 5);
        sqlite3_step(st);
        sqlite3_reset(st);
        keySum += sqlite3_last_insert_rowid(db);
    }
    sqlite3_finalize(st);
    if (oneTransaction) exec(db, "COMMIT");
    sqlite3_close(db);
    return since(t0);
}

double datasetPosts(const fs::path& dir, const char* table, int rows, bool oneTransaction,
                    long long& keySum) {
    paradox::Table::create(dir / table,
                           {{"ULAS", paradox::FieldType::AutoInc, 0},
                            {"AD", paradox::FieldType::Alpha, 25},
                            {"SOY", paradox::FieldType::Alpha, 25},
                            {"DEVRE", paradox::FieldType::Short, 0}},
                           1);
    auto& session = db::Session::instance();
    const auto t0 = Clock::now();
    {
        db::Table t("Table3");
        t.setDatabaseName(dir.string());
        t.setTableName(table);
        t.open();
        db::Field& ulas = t.fieldByName("ULAS");
        db::Field& ad = t.fieldByName("AD");
        db::Field& soy = t.fieldByName("SOY");
        db::Field& devre = t.fieldByName("DEVRE");
        if (oneTransaction) session.startTransaction();
        for (int i = 0; i < rows; ++i) {
            t.append();
            ad.setAsString(name(i));
            soy.setAsString(name(i * 7));
            devre.setAsInteger(i % 5);
            t.post();
            keySum += ulas.asInteger();
        }
        if (oneTransaction) session.commit();
        t.close();
    }
    return since(t0);
}

void posts(const fs::path& dir, int rows) {
    for (const bool one : {false, true}) {
        long long ourSum = 0, liteSum = 0, walSum = 0;
        const std::string base = one ? "one" : "alone";
        const double lite = sqlitePosts(dir / (base + ".sqlite"), "DELETE", rows, one, liteSum);
        const double wal = sqlitePosts(dir / (base + "-wal.sqlite"), "WAL", rows, one, walSum);
        const double ours = datasetPosts(dir, one ? "ONE.DB" : "ALONE.DB", rows, one, ourSum);
        std::printf(
            "%d posts %s: Table dataset %.3f s; sqlite rollback journal %.3f s, ratio %.2fx; "
            "sqlite WAL %.3f s, ratio %.2fx%s\n",
            rows, one ? "in one transaction" : "each committed alone", ours, lite, ours / lite, wal,
            ours / wal, ourSum == liteSum && ourSum == walSum ? "" : "  (KEYS DIFFER)");
    }
}

// One side's posts each committed alone, nothing else: for counting its system calls
// (strace -c -f db_bench --side ours|wal|delete N).
int oneSide(const fs::path& dir, std::string_view side, int rows) {
    long long sum = 0;
    double s = 0;
    if (side == "ours")
        s = datasetPosts(dir, "ALONE.DB", rows, false, sum);
    else if (side == "wal" || side == "delete")
        s = sqlitePosts(dir / "alone.sqlite", side == "wal" ? "WAL" : "DELETE", rows, false, sum);
    else
        return 2;
    std::printf("%d posts each committed alone (%s): %.3f s\n", rows, std::string(side).c_str(), s);
    return 0;
}

long peakKiB() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// 2. Master moves over a master/detail link.
void masterDetail(const fs::path& dir, int masters, int details) {
    std::mt19937 rng(7);
    std::vector<int> link(static_cast<std::size_t>(details));
    for (auto& l : link) l = static_cast<int>(rng() % static_cast<unsigned>(masters)) + 1;
    using P = paradox::FieldType;
    paradox::Table::create(dir / "MASTER.DB", {{"ULAS", P::Long, 0}, {"AD", P::Alpha, 25}}, 1);
    paradox::Table::create(
        dir / "DETAIL.DB",
        {{"ULAS", P::Long, 0}, {"ULASKURSIYER", P::Long, 0}, {"KODU", P::Alpha, 8}}, 1);
    paradox::Table::createIndex(dir / "DETAIL.DB", {"IULASKURSIYER", {1}, true, true});
    {
        auto m = paradox::Table::open(dir / "MASTER.DB", paradox::OpenMode::ReadWrite);
        m->writeBatch([&] {
            for (int i = 1; i <= masters; ++i) {
                paradox::Record r{paradox::Value(std::int64_t(i)), paradox::Value(name(i))};
                m->append(r);
            }
        });
        auto d = paradox::Table::open(dir / "DETAIL.DB", paradox::OpenMode::ReadWrite);
        d->writeBatch([&] {
            for (int i = 1; i <= details; ++i) {
                paradox::Record r{paradox::Value(std::int64_t(i)),
                                  paradox::Value(std::int64_t(link[std::size_t(i - 1)])),
                                  paradox::Value("P" + std::to_string(i % 1000))};
                d->append(r);
            }
        });
    }
    long long ourSeen = 0, sqliteSeen = 0;
    double ourSec = 0, sqliteSec = 0;
    {
        db::Table master("Table4"), detail("Table7");
        db::DataSource ds(&master);
        master.setDatabaseName(dir.string());
        master.setTableName("MASTER.DB");
        detail.setDatabaseName(dir.string());
        detail.setTableName("DETAIL.DB");
        detail.setIndexName("IULASKURSIYER");
        detail.setMasterSource(&ds);
        detail.setMasterFields("ULAS");
        master.open();
        detail.open();
        db::Field& kodu = detail.fieldByName("KODU");
        const auto t0 = Clock::now();
        for (master.first(); !master.eof(); master.next()) {
            const int n = detail.recordCount();
            for (int i = 0; i < n; ++i) {
                ourSeen += static_cast<long long>(kodu.asString().size());
                detail.next();
            }
        }
        ourSec = since(t0);
    }
    {
        sqlite3* db = nullptr;
        sqlite3_open((dir / "md.sqlite").c_str(), &db);
        exec(db,
             "CREATE TABLE master(ulas INTEGER PRIMARY KEY, ad TEXT);"
             "CREATE TABLE detail(ulas INTEGER PRIMARY KEY, ulaskursiyer INTEGER, kodu TEXT);"
             "CREATE INDEX iulaskursiyer ON detail(ulaskursiyer)");
        exec(db, "BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO master VALUES(?,?)", -1, &st, nullptr);
        for (int i = 1; i <= masters; ++i) {
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, name(i).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "INSERT INTO detail VALUES(?,?,?)", -1, &st, nullptr);
        for (int i = 1; i <= details; ++i) {
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_int(st, 2, link[std::size_t(i - 1)]);
            sqlite3_bind_text(st, 3, ("P" + std::to_string(i % 1000)).c_str(), -1,
                              SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_stmt* ms = nullptr;
        sqlite3_prepare_v2(db, "SELECT ulas FROM master ORDER BY ulas", -1, &ms, nullptr);
        sqlite3_prepare_v2(
            db, "SELECT kodu FROM detail WHERE ulaskursiyer=? ORDER BY ulaskursiyer, ulas", -1, &st,
            nullptr);
        const auto t0 = Clock::now();
        while (sqlite3_step(ms) == SQLITE_ROW) {
            sqlite3_bind_int(st, 1, sqlite3_column_int(ms, 0));
            while (sqlite3_step(st) == SQLITE_ROW) sqliteSeen += sqlite3_column_bytes(st, 0);
            sqlite3_reset(st);
        }
        sqliteSec = since(t0);
        sqlite3_finalize(st);
        sqlite3_finalize(ms);
        sqlite3_close(db);
    }
    std::printf(
        "%d master moves over %d detail rows: Table datasets %.3f s, sqlite %.3f s, ratio "
        "%.2fx%s\n",
        masters, details, ourSec, sqliteSec, ourSec / sqliteSec,
        ourSeen == sqliteSeen ? "" : "  (ROWS DIFFER)");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string_view(argv[1]) == "--side") {
        const fs::path dir = fs::temp_directory_path() / ("db-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        db::Session::instance().setConfig(db::Config(dir / "bench.ini"));
        const int rc = oneSide(dir, argv[2], argc > 3 ? std::atoi(argv[3]) : 10000);
        fs::remove_all(dir);
        std::printf("peak memory %ld KiB\n", peakKiB());
        return rc;
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int masters = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int details = argc > 3 ? std::atoi(argv[3]) : 50000;
    const fs::path dir = fs::temp_directory_path() / ("db-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    db::Session::instance().setConfig(db::Config(dir / "bench.ini"));
    posts(dir, rows);
    masterDetail(dir, masters, details);
    fs::remove_all(dir);
    std::printf("peak memory of the whole run %ld KiB\n", peakKiB());
    return 0;
}
