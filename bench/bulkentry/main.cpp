// "Aktar" of bulkprogram: one new programme row for each of N ticked trainees, appended into the
// cache of updates and committed in one go, then the table closed; against SQLite inserting the
// same rows into a programme table (same columns, index on the trainee link, the same rows
// already there) in one transaction, then closing. Three rounds on fresh files; prints each
// round and the spread.
// Durability, both sides alike: a commit survives a crash of the process, not a power loss
// (our default: no sync; SQLite: rollback journal with synchronous=OFF).
//   bench_bulkentry [trainees]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "coursedb/fixture.h"
#include "coursedb/schema.h"
#include "os/locale.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Elapsed wall time since t, in seconds, on the steady clock so that clock adjustments do not skew
// a round.
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

const std::string kGroup = "2008-OCAK B SINIFI HAFTA ICI";
const std::string kNewGroup = "2008-SUBAT B DIREKSIYON";

// Builds the fixture data. Trainee i gets one KursiyerPrg row with ULASKURSIYER i in kGroup, which
// matches the N rows SQLite preloads. One KodAlt row for status D and one Prgkod row for code
// B-DIR are added once. For example, plan(2) yields six rows: two trainees, two programme rows,
// then the two lookup rows.
coursedb::CoursePlan plan(int trainees) {
    coursedb::CoursePlan p;
    using coursedb::TableId;
    for (int i = 1; i <= trainees; ++i) {
        p.rows.push_back({"MERKEZ",
                          "2008",
                          TableId::Kursiyer,
                          {{"AD", "AD" + std::to_string(i)},
                           {"SOY", "SOY" + std::to_string(i)},
                           {"GRUBU", kGroup}}});
        p.rows.push_back(
            {"MERKEZ",
             "2008",
             TableId::KursiyerPrg,
             {{"ULASKURSIYER", std::int64_t(i)},
              {"KODU", "B-TEO"},
              {"TARIH", paradox::Value(paradox::Date{paradox::dateFromYmd(2008, 1, 5)})},
              {"DURUM", "D"},
              {"GRUBU", kGroup}}});
    }
    p.rows.push_back(
        {"", "", TableId::KodAlt, {{"ULASKODTOP", 13}, {"KODU", "D"}, {"ACIKLAMA", "Devam"}}});
    p.rows.push_back(
        {"", "", TableId::Prgkod, {{"SIRA", 1}, {"KODU", "B-DIR"}, {"ACIKLAMA", "Direksiyon"}}});
    return p;
}

// Any SQL error prints SQLite's message and ends the process with status 1, so a round never
// reports a time for work that failed.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        std::exit(1);
    }
}

// Our side: the tool's own transfer over the tool's own datasets.
double ours(int trainees, long long& check) {
    // A fresh fixture for every call, so each of the three rounds starts from the same N existing
    // programme rows.
    coursedb::CourseFixture fx(plan(trainees));
    fx.install();
    db::Query found("QKURSIYER"), statuses("Qprogram"), codes("Qprgkod");
    db::Table programme("TPROGRAM");
    bulkentry::setUpStatusQuery(statuses);
    bulkentry::setUpCodeQuery(codes);
    statuses.open();
    codes.open();
    // The search must return every trainee of kGroup. Fewer hits would mean timing fewer appends
    // than SQLite does, so the run stops instead.
    const std::size_t n = bulkentry::search(found, kGroup, os::encodeDate(2008, 1, 5)).size();
    if (int(n) != trainees) {
        std::fprintf(stderr, "search found %zu of %d\n", n, trainees);
        std::exit(1);
    }
    // Ticks every found row, indices 0 to n-1, so transfer appends one row per trainee.
    std::vector<int> ticked(n);
    for (std::size_t i = 0; i < n; ++i) ticked[i] = int(i);
    bulkentry::setUpProgrammeTable(programme);
    programme.open();

    // Only the transfer and the close are timed. The fixture, the queries and the search stay
    // outside, and the close is included so that writing the files is counted.
    const auto t0 = Clock::now();
    const auto r = bulkentry::transfer(found, ticked, programme, codes, statuses,
                                       {kNewGroup, os::encodeDate(2008, 2, 1)});
    programme.close();
    const double sec = since(t0);
    if (r.error || r.appended != trainees) {
        std::fprintf(stderr, "transfer failed\n");
        std::exit(1);
    }
    // Reopens the programme table after the round. Its record count, N preloaded plus N appended,
    // is added to check and compared in main with SQLite's count.
    db::Table check1("check");
    check1.setDatabaseName("ZRNKURS001");
    check1.setTableName("KURSIYERPRG.DB");
    check1.open();
    check += check1.recordCount();
    return sec;
}

// SQLite side. The first block builds, untimed, the same starting table as the fixture: N rows
// linked to trainees 1..N in one transaction. The second block times reopening, inserting the N
// new rows in one transaction, and closing.
double sqlite(const fs::path& dir, int trainees, long long& check) {
    const fs::path file = dir / "prg.sqlite";
    // Deleting the file gives each round an empty database. Otherwise rows would pile up across
    // rounds and the counts would no longer match ours.
    fs::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    exec(db, "PRAGMA synchronous=OFF");
    exec(db,
         "CREATE TABLE kursiyerprg(ulas INTEGER PRIMARY KEY AUTOINCREMENT, ulaskursiyer INTEGER, "
         "kodu TEXT, "
         "tarih INTEGER, durum TEXT, puan INTEGER, grubu TEXT);"
         "CREATE INDEX iulaskursiyer ON kursiyerprg(ulaskursiyer)");
    sqlite3_stmt* st = nullptr;
    const char* insert =
        "INSERT INTO kursiyerprg(ulaskursiyer, kodu, tarih, durum, grubu) VALUES(?,?,?,?,?)";
    exec(db, "BEGIN");
    sqlite3_prepare_v2(db, insert, -1, &st, nullptr);
    for (int i = 1; i <= trainees; ++i) {
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, "B-TEO", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 3, 39452);
        sqlite3_bind_text(st, 4, "D", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, kGroup.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);

    // Opening and closing are inside the timed region, matching ours, which includes closing the
    // table.
    const auto t0 = Clock::now();
    sqlite3_open(file.c_str(), &db);
    // synchronous is a per-connection setting, so it must be set again on the reopened connection.
    exec(db, "PRAGMA synchronous=OFF");
    exec(db, "BEGIN");
    sqlite3_prepare_v2(db, insert, -1, &st, nullptr);
    for (int i = 1; i <= trainees; ++i) {
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, "B-DIR", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 3, 39479);
        sqlite3_bind_text(st, 4, "D", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, kNewGroup.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
    const double sec = since(t0);

    // Counts all rows after the round, expected 2N, for the comparison with ours.
    sqlite3_open(file.c_str(), &db);
    sqlite3_prepare_v2(db, "SELECT count(*) FROM kursiyerprg", -1, &st, nullptr);
    sqlite3_step(st);
    check += sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return sec;
}

}  // namespace

int main(int argc, char** argv) {
    // The trainee count comes from the first argument, else 500.
    const int trainees = argc > 1 ? std::atoi(argv[1]) : 500;
    // The process id in the directory name keeps concurrent runs from sharing a SQLite file.
    const fs::path dir =
        fs::temp_directory_path() / ("bench_bulkentry_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<double> ratios;
    for (int round = 1; round <= 3; ++round) {
        long long ourRows = 0, sqliteRows = 0;
        const double o = ours(trainees, ourRows);
        const double s = sqlite(dir, trainees, sqliteRows);
        // A ratio above 1 means ours took longer than SQLite in that round.
        ratios.push_back(o / s);
        std::printf(
            "round %d: Aktar of %d ticked trainees (append, commit, close) %.2f ms, sqlite %.2f "
            "ms, "
            "ratio %.2fx%s\n",
            round, trainees, o * 1e3, s * 1e3, o / s,
            ourRows == sqliteRows ? "" : "  (ROW COUNTS DIFFER)");
    }
    // With exactly three sorted ratios, element 1 is the median.
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio over 3 rounds: min %.2fx, median %.2fx, max %.2fx\n", ratios[0], ratios[1],
                ratios[2]);
    fs::remove_all(dir);
    return 0;
}
