// The division of a data folder's money fields: Deridu's ConvertMoneyFields over one table of
// N rows with three money fields (each with its rounding), against SQLite running the same
// UPDATE over the same rows in one transaction. Both sides include closing their files.
// Durability: ours writes every record through to the files as it posts (a crash of the
// process keeps each posted record); SQLite uses its rollback journal with synchronous=OFF.
// Beside each time, the peak memory the side added while it ran.
//   deridu_bench [rows]   (default 100000)
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../memory.h"
#include "conversion.h"
#include "db/db.h"
#include "demo/catalogue.h"
#include "unitdm.h"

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

double tutar(int i) { return 1234567891.0 + 1000.0 * i; }
double bakiye(int i) { return 125000.0 * (i % 97); }
double oran(int i) { return 2345678900.0 - 7.0 * i; }

struct NoUi : deridu::RunUi {
    void setStatus(const std::string&) override {}
    void message(const std::string&, const std::string&) override {}
    void requestEnd() override {}
    void setBusy(bool) override {}
};

// Halves to even at 2 and 5 decimals, as SQL functions (SQLite's round() goes half away).
void roundEven(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const double scale = std::pow(10.0, sqlite3_value_int(argv[1]));
    sqlite3_result_double(ctx, std::nearbyint(sqlite3_value_double(argv[0]) * scale) / scale);
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const fs::path dir = fs::temp_directory_path() / ("deridu_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "katalog");
    fs::create_directories(dir / "veri");

    double sqliteSec = 0, sqlitePeak = 0, ourPeak = 0;
    {
        sqlite3* db = nullptr;
        sqlite3_open((dir / "cari.sqlite").c_str(), &db);
        exec(db, "PRAGMA synchronous=OFF");
        exec(db,
             "CREATE TABLE cari(ulas INTEGER PRIMARY KEY, adi TEXT, tutar REAL, bakiye REAL, oran "
             "REAL)");
        exec(db, "BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO cari(adi, tutar, bakiye, oran) VALUES(?,?,?,?)", -1,
                           &st, nullptr);
        for (int i = 0; i < rows; ++i) {
            sqlite3_bind_text(st, 1, "Cari", -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 2, tutar(i));
            sqlite3_bind_double(st, 3, bakiye(i));
            sqlite3_bind_double(st, 4, oran(i));
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
        sqlite3_open((dir / "cari.sqlite").c_str(), &db);
        exec(db, "PRAGMA synchronous=OFF");
        sqlite3_create_function(db, "round_even", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                roundEven, nullptr, nullptr);
        const double base = bench::statusMiB("VmRSS:");
        bench::resetPeak();
        const auto t0 = Clock::now();
        exec(db, "BEGIN");
        exec(db,
             "UPDATE cari SET tutar = tutar / 1000000.0, bakiye = round_even(bakiye / 1000000.0, "
             "2), "
             "oran = round_even(oran / 1000000.0, 5)");
        exec(db, "COMMIT");
        sqlite3_close(db);
        sqliteSec = since(t0);
        sqlitePeak = bench::peakMiB() - base;
    }

    double ourSec = 0;
    {
        db::Config c(dir / "coursetools.ini");
        c.addAlias("Deridu", "STANDARD", {{"PATH", (dir / "katalog").string()}});
        db::Session::instance().setConfig(c);
        const std::string katalog = (dir / "katalog").string(), veri = (dir / "veri").string();
        deridu::demo::createCatalogue(katalog);
        deridu::demo::addCatalogueEntry(katalog, "CARI.DB", 3,
                                        {{"TUTAR", 0}, {"BAKIYE", 1}, {"ORAN", 2}});
        std::vector<deridu::demo::MoneyRow> data;
        data.reserve(rows);
        for (int i = 0; i < rows; ++i) data.push_back({"Cari", tutar(i), bakiye(i), oran(i)});
        db::Session::instance().startTransaction();
        deridu::demo::createMoneyTable(veri + "/CARI.DB", data);
        db::Session::instance().commit();
        TDm dm;
        NoUi ui;
        deridu::Conversion run(dm, {veri, "3", katalog}, ui);
        const double base = bench::statusMiB("VmRSS:");
        bench::resetPeak();
        const auto t0 = Clock::now();
        if (!run.ConvertMoneyFields()) {
            std::fprintf(stderr, "conversion failed\n");
            return 1;
        }
        ourSec = since(t0);
        ourPeak = bench::peakMiB() - base;
    }
    auto mib = [](const fs::path& p) { return static_cast<double>(fs::file_size(p)) / (1 << 20); };
    std::printf(
        "deridu conversion of %d rows x 3 money fields: ours %.3f s (peak +%.1f MiB, CARI.DB %.1f "
        "MiB), SQLite UPDATE %.3f s (peak +%.1f MiB, %.1f MiB), ratio %.2f\n",
        rows, ourSec, ourPeak, mib(dir / "veri" / "CARI.DB"), sqliteSec, sqlitePeak,
        mib(dir / "cari.sqlite"), ourSec / sqliteSec);
    fs::remove_all(dir);
    return 0;
}
