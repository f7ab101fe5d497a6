// Figures against SQLite measured in the same run:
//  1. posts through a Table dataset (append, set fields, post, read the new key) to a keyed
//     table, each committed alone and in one transaction, against SQLite inserting the same
//     rows one statement at a time, each in its own transaction and in one, reading the rowid,
//     with a rollback journal and with a write-ahead log;
//  2. master moves over a master/detail link (detail through a secondary index), against SQLite
//     selecting the detail rows of each master key through an index: on tables written just
//     before and on the same tables two seconds later;
//  3. a scan of a table of 100,000 rows of 20 fields through a Table dataset (open, every field
//     of every row read, close), against SQLite stepping through SELECT * on the same rows,
//     with the peak memory each adds beside the size of the files.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../memory.h"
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
    long long ourSeen = 0, settledSeen = 0, sqliteSeen = 0;
    double ourSec = 0, settledSec = 0, sqliteSec = 0;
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
        auto moves = [&](long long& seen) {
            const auto t0 = Clock::now();
            for (master.first(); !master.eof(); master.next()) {
                const int n = detail.recordCount();
                for (int i = 0; i < n; ++i) {
                    seen += static_cast<long long>(kodu.asString().size());
                    detail.next();
                }
            }
            return since(t0);
        };
        ourSec = moves(ourSeen);
        // Within a second of a write to a file, each move's check of the detail's file also reads
        // its header (a write in the same tick of the file's times shows only there); a user
        // moving through tables written earlier pays the stat alone.
        ::sleep(2);
        settledSec = moves(settledSeen);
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
        "%d master moves over %d detail rows: Table datasets %.3f s (tables written just before), "
        "%.3f s (written 2 s before); sqlite %.3f s; ratios %.2fx, %.2fx%s\n",
        masters, details, ourSec, settledSec, sqliteSec, ourSec / sqliteSec, settledSec / sqliteSec,
        ourSeen == sqliteSeen && settledSeen == sqliteSeen ? "" : "  (ROWS DIFFER)");
}

using bench::resetPeak;
using bench::statusMiB;

double fileMiB(const fs::path& p) { return static_cast<double>(fs::file_size(p)) / (1 << 20); }

// 3. A scan of rows x 20 fields: 1 key, 8 texts, 4 whole numbers, 3 dates, 3 money, 1 logical.
void scan(const fs::path& dir, int rows) {
    using P = paradox::FieldType;
    std::vector<paradox::FieldDesc> fields = {{"ULAS", P::Long, 0}};
    const int widths[] = {12, 16, 10, 20, 8, 11, 14, 6};
    for (int i = 0; i < 8; ++i) fields.push_back({"T" + std::to_string(i), P::Alpha, widths[i]});
    for (int i = 0; i < 4; ++i) fields.push_back({"N" + std::to_string(i), P::Long, 0});
    for (int i = 0; i < 3; ++i) fields.push_back({"D" + std::to_string(i), P::Date, 0});
    for (int i = 0; i < 3; ++i) fields.push_back({"M" + std::to_string(i), P::Money, 0});
    fields.push_back({"L", P::Logical, 0});
    const fs::path db = dir / "SCAN.DB", liteFile = dir / "scan.sqlite";
    paradox::Table::create(db, fields, 1);
    sqlite3* s = nullptr;
    sqlite3_open(liteFile.c_str(), &s);
    exec(s, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF");
    std::string create = "CREATE TABLE scan(ULAS INTEGER PRIMARY KEY", insert = "?";
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const P t = fields[i].type;
        create += ", " + fields[i].name +
                  (t == P::Alpha   ? " TEXT"
                   : t == P::Money ? " REAL"
                                   : " INTEGER");
        insert += ",?";
    }
    exec(s, (create + ")").c_str());
    exec(s, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, ("INSERT INTO scan VALUES(" + insert + ")").c_str(), -1, &st, nullptr);
    {
        auto t = paradox::Table::open(db, paradox::OpenMode::ReadWrite);
        std::mt19937 rng(11);
        t->writeBatch([&] {
            for (int r = 1; r <= rows; ++r) {
                paradox::Record rec{paradox::Value(std::int64_t(r))};
                sqlite3_bind_int(st, 1, r);
                for (int i = 0; i < 8; ++i) {
                    std::string v =
                        name(static_cast<int>(rng() % 100000)) + "x" + std::to_string(i);
                    v.resize(std::min<std::size_t>(v.size(), static_cast<std::size_t>(widths[i])));
                    rec.emplace_back(v);
                    sqlite3_bind_text(st, 2 + i, v.c_str(), -1, SQLITE_TRANSIENT);
                }
                for (int i = 0; i < 4; ++i) {
                    const auto v = static_cast<std::int64_t>(rng() % 2000000) - 1000000;
                    rec.emplace_back(v);
                    sqlite3_bind_int64(st, 10 + i, v);
                }
                for (int i = 0; i < 3; ++i) {
                    const int day = 738000 + static_cast<int>(rng() % 3000);
                    rec.emplace_back(paradox::Date{day});
                    sqlite3_bind_int(st, 14 + i, day);
                }
                for (int i = 0; i < 3; ++i) {
                    const double v = static_cast<double>(rng() % 100000) / 4;
                    rec.emplace_back(v);
                    sqlite3_bind_double(st, 17 + i, v);
                }
                rec.emplace_back(r % 3 == 0);
                sqlite3_bind_int(st, 20, r % 3 == 0);
                t->append(rec);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        });
    }
    sqlite3_finalize(st);
    exec(s, "COMMIT");
    sqlite3_close(s);
    std::printf("scan of %d x %zu: SCAN.DB %.1f MiB, scan.sqlite %.1f MiB\n", rows, fields.size(),
                fileMiB(db), fileMiB(liteFile));
    // Each side runs in a child process of its own, as a program opening the table would: its
    // time, and the memory it adds to what the process held when it began.
    struct Figures {
        double sec = 0, peak = 0;
        long long sum = 0;
    };
    auto measure = [](const std::function<long long()>& work) {
        int fds[2];
        if (::pipe(fds) != 0) std::exit(1);
        const pid_t child = ::fork();
        if (child == 0) {
            const double base = statusMiB("VmRSS:");
            resetPeak();
            const auto t0 = Clock::now();
            Figures f;
            f.sum = work();
            f.sec = since(t0);
            f.peak = statusMiB("VmHWM:") - base;
            if (::write(fds[1], &f, sizeof f) != sizeof f) std::_Exit(1);
            std::_Exit(0);
        }
        Figures f;
        if (::read(fds[0], &f, sizeof f) != sizeof f) std::exit(1);
        ::waitpid(child, nullptr, 0);
        ::close(fds[0]);
        ::close(fds[1]);
        return f;
    };
    for (int run = 1; run <= 3; ++run) {
        // SQLite: default page cache (2 MiB), opened, stepped through, closed.
        const Figures lite = measure([&] {
            long long sum = 0;
            sqlite3* s = nullptr;
            sqlite3_stmt* st = nullptr;
            sqlite3_open(liteFile.c_str(), &s);
            sqlite3_prepare_v2(s, "SELECT * FROM scan", -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int i = 0; i < 20; ++i) {
                    switch (sqlite3_column_type(st, i)) {
                        case SQLITE_TEXT:
                            sum += sqlite3_column_bytes(st, i);
                            break;
                        case SQLITE_INTEGER:
                            sum += sqlite3_column_int64(st, i) & 0xff;
                            break;
                        case SQLITE_FLOAT:
                            sum += static_cast<long long>(sqlite3_column_double(st, i)) & 0xff;
                            break;
                    }
                }
            sqlite3_finalize(st);
            sqlite3_close(s);
            return sum;
        });
        // Ours: a Table dataset opened, every field of every row read, closed.
        const Figures ours = measure([&] {
            long long sum = 0;
            db::Table t("Table1");
            t.setDatabaseName(dir.string());
            t.setTableName("SCAN.DB");
            t.open();
            std::vector<db::Field*> f;
            for (int i = 0; i < t.fieldCount(); ++i) f.push_back(&t.field(i));
            for (t.first(); !t.eof(); t.next())
                for (db::Field* x : f) {
                    const db::Value& v = x->value();
                    if (auto* str = std::get_if<std::string>(&v))
                        sum += static_cast<long long>(str->size());
                    else if (auto* n = std::get_if<std::int64_t>(&v))
                        sum += *n & 0xff;
                    else if (auto* d = std::get_if<double>(&v))
                        sum +=
                            static_cast<long long>(x->dataType() == db::ftDate ? *d + 693594 : *d) &
                            0xff;
                    else if (auto* b = std::get_if<bool>(&v))
                        sum += *b;
                }
            t.close();
            return sum;
        });
        std::printf(
            "  run %d: Table dataset %.3f s, peak +%.1f MiB (%.2fx the file); sqlite %.3f s, "
            "peak +%.1f MiB; time ratio %.2fx%s\n",
            run, ours.sec, ours.peak, ours.peak / fileMiB(db), lite.sec, lite.peak,
            ours.sec / lite.sec, ours.sum == lite.sum ? "" : "  (VALUES DIFFER)");
    }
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
    const int scanRows = argc > 4 ? std::atoi(argv[4]) : 100000;
    const std::string only = argc > 5 ? argv[5] : "";
    if (only.empty() || only == "posts") posts(dir, rows);
    if (only.empty() || only == "moves") masterDetail(dir, masters, details);
    if (only.empty() || only == "scan") scan(dir, scanRows);
    fs::remove_all(dir);
    std::printf("peak memory of the whole run %ld KiB\n", peakKiB());
    return 0;
}
