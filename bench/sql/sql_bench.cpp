// The due-payment query (join, filter, GROUP BY, SUM) on 20,000 trainees and 200,000
// instalments, and the group-list join, each run by our engine on Paradox files and by SQLite
// on the same rows in its own file with an index on the link field (and the covering index a
// user would make for the due payments, carialt(ULASKURSIYER, DURUM, TUTARI)). Prints both times
// and the ratio; best of several runs after one warm-up run each. A third figure is our engine
// alone on the same rows already in memory: the part of our time that is the query's work,
// apart from opening and decoding the table files. The first run of each is printed too: ours
// then reads and decodes the tables, which later runs find kept. With a folder as argument the
// tables are built there once and kept, so that repeated runs and profiles skip the build.
// First, each side runs in a process of its own, as a tool does: the first query, the best of
// the repeated ones (SQLite's connection kept open), and the peak memory the process added,
// beside the size of the tables' files; three times.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../memory.h"
#include "coursedb/bind.h"
#include "coursedb/schema.h"
#include "coursedb/writer.h"
#include "db/session.h"
#include "db/table.h"
#include "sql/engine.h"
#include "sql/query.h"

namespace fs = std::filesystem;
using coursedb::TableId;

namespace {

constexpr int kTrainees = 20000;
constexpr int kInstalments = 200000;
constexpr int kGroups = 5000;
constexpr int kStaff = 1000;
constexpr int kRuns = 3;
constexpr double kDateDelta = 693594;  // Paradox day number of 30.12.1899

struct Lcg {
    std::uint64_t s = 88172645463325252ULL;
    std::uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
};

std::string sqliteType(coursedb::FieldType t) {
    using F = coursedb::FieldType;
    switch (t) {
        case F::AutoInc:
        case F::Integer:
        case F::Smallint:
        case F::Boolean:
            return "INTEGER";
        case F::Float:
        case F::Date:
        case F::DateTime:
            return "REAL";
        case F::String:
        case F::Memo:
            return "TEXT";
        default:
            return "BLOB";
    }
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Writes every row to the Paradox table and to the SQLite table of the same layout.
class Loader {
public:
    Loader(const fs::path& folder, sqlite3* db, TableId id, const char* sqlName) : db_(db) {
        layout_ = coursedb::storedLayout(id);
        // Unkeyed, so that loading 200,000 rows does not wait on key maintenance; reads are alike.
        const fs::path file = coursedb::tableFile(folder, id);
        paradox::Table::create(file, coursedb::physicalFields(id), 0);
        table_ = paradox::Table::open(file, paradox::OpenMode::ReadWrite);
        std::string create = std::string("CREATE TABLE ") + sqlName + " (";
        std::string insert = std::string("INSERT INTO ") + sqlName + " VALUES (";
        for (std::size_t i = 0; i < layout_.size(); ++i) {
            create += (i ? ", " : "") + layout_[i].name + " " + sqliteType(layout_[i].type) +
                      (i == 0 ? " PRIMARY KEY" : "");
            insert += i ? ",?" : "?";
        }
        check(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr), db, "create");
        check(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &stmt_, nullptr), db,
              "prepare insert");
    }
    ~Loader() { sqlite3_finalize(stmt_); }

    void add(coursedb::Row row) {
        paradox::Record rec(layout_.size());
        for (const auto& [name, v] : row)
            for (std::size_t i = 0; i < layout_.size(); ++i)
                if (layout_[i].name == name) rec[i] = v;
        table_->append(rec);
        const std::int64_t key = rec[0].asInt();
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        sqlite3_bind_int64(stmt_, 1, key);
        for (const auto& [name, v] : row) {
            int col = 0;
            for (std::size_t i = 0; i < layout_.size(); ++i)
                if (layout_[i].name == name) col = static_cast<int>(i) + 1;
            if (v.isInt())
                sqlite3_bind_int64(stmt_, col, v.asInt());
            else if (v.isDouble())
                sqlite3_bind_double(stmt_, col, v.asDouble());
            else if (v.isDate())
                sqlite3_bind_double(stmt_, col, v.asDate().days - kDateDelta);
            else if (v.isString())
                sqlite3_bind_text(stmt_, col, v.asString().c_str(), -1, SQLITE_TRANSIENT);
        }
        check(sqlite3_step(stmt_), db_, "insert");
    }

private:
    std::unique_ptr<paradox::Table> table_;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    coursedb::Layout layout_;
};

paradox::Date day(int y, int m, int d) { return {paradox::dateFromYmd(y, m, d)}; }

void build(const fs::path& folder, sqlite3* db) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Lcg rng;
    static const char* const kNames[] = {"Ali",     "Ayse", "Mehmet", "Zeynep",
                                         "Mustafa", "Elif", "Ahmet",  "Fatma"};
    static const char* const kSurnames[] = {"Kaya",   "Demir",  "Celik", "Sahin",
                                            "Yildiz", "Ozturk", "Aydin", "Arslan"};
    {
        Loader k(folder, db, TableId::Kursiyer, "kursiyer");
        for (int i = 1; i <= kTrainees; ++i) {
            k.add({{"DERSHANE_NO", std::to_string(i)},
                   {"KAYIT_TARIHI", day(2024, 1 + i % 12, 1 + i % 28)},
                   {"AD", kNames[rng.next() % 8]},
                   {"SOY", kSurnames[rng.next() % 8]},
                   {"KAYIT_TURU", "001"},
                   {"CEP_TEL", "0532" + std::to_string(1000000 + i)},
                   {"V_ADSOYAD",
                    std::string(kNames[rng.next() % 8]) + " " + kSurnames[rng.next() % 8]},
                   {"V_CEPTEL", "0533" + std::to_string(1000000 + i)},
                   {"TCKIMLIK", std::to_string(10000000000LL + i)},
                   {"KAYITLI_PROGRAM", "B"},
                   {"GRUBU", "GRUP " + std::to_string(i % 50)}});
        }
    }
    {
        Loader c(folder, db, TableId::Carialt, "carialt");
        for (int i = 0; i < kInstalments; ++i) {
            int trainee = 1 + static_cast<int>(rng.next() % kTrainees);
            c.add({{"ULASKURSIYER", std::int64_t{trainee}},
                   {"DERSH_NO", std::to_string(trainee)},
                   {"VADE_TAR", day(2024, 1 + i % 12, 1 + i % 28)},
                   {"MAKBUZNO", std::to_string(i)},
                   {"TUTARI", 50.0 + rng.next() % 1000},
                   {"DURUM", std::int64_t{rng.next() % 2 ? 0 : 1}},
                   {"TUR", "S"}});
        }
    }
    {
        Loader p(folder, db, TableId::Personel, "personel");
        for (int i = 1; i <= kStaff; ++i)
            p.add({{"AD", kNames[rng.next() % 8]}, {"SOY", kSurnames[rng.next() % 8]}});
    }
    {
        Loader g(folder, db, TableId::Gruptop, "gruptop");
        for (int i = 1; i <= kGroups; ++i)
            g.add(
                {{"ULAS", std::int64_t{i}},
                 {"BASLAMA_TARIHI", day(2024, 1 + i % 12, 1 + i % 28)},
                 {"ULASPERSONEL1", std::int64_t{1 + static_cast<int>(rng.next() % (kStaff + 50))}},
                 {"GRUP_ADI", "GRUP " + std::to_string(rng.next() % 100000)}});
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    check(sqlite3_exec(db,
                       "CREATE INDEX ix_carialt ON carialt(ULASKURSIYER);"
                       "CREATE INDEX carialt_due ON carialt(ULASKURSIYER, DURUM, TUTARI);"
                       "CREATE INDEX ix_gruptop ON gruptop(ULASPERSONEL1);",
                       nullptr, nullptr, nullptr),
          db, "index");
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The first run (for ours: the tables read and decoded, as a tool pays on its first query) and
// the best of the runs after it (tables kept in the program's cache while their files stay).
double bestOf(const std::function<std::size_t()>& run, std::size_t& rows, double* first = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    rows = run();
    if (first) *first = msSince(t0);
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        rows = run();
        best = std::min(
            best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count());
    }
    return best;
}

// Opens the query and reads every field of every row.
std::size_t runOurs(const std::string& text) {
    db::Query q("Query1");
    q.setDatabaseName("BENCH");
    q.setSqlText(text);
    q.open();
    std::size_t n = 0, sink = 0;
    for (q.first(); !q.eof(); q.next(), ++n)
        for (int i = 0; i < q.fieldCount(); ++i) sink += q.field(i).isNull() ? 0 : 1;
    q.close();
    return n + (sink == 0 ? 0 : 0);
}

// The tables read once through the dataset layer, for the engine alone.
class MemoryCatalog : public sql::Catalog {
public:
    std::shared_ptr<sql::SourceTable> table(const std::string& name) override {
        auto it = tables_.find(name);
        if (it != tables_.end()) return it->second;
        db::Table t;
        t.setDatabaseName("BENCH");
        t.setTableName(name);
        t.open();
        std::vector<sql::Column> cols;
        for (const db::FieldDef& f : t.storedFields()) cols.push_back({f.name, f.type, f.size});
        auto mem = std::make_shared<sql::MemoryTable>(cols);
        for (t.first(); !t.eof(); t.next()) {
            db::Record r;
            for (int i = 0; i < t.fieldCount(); ++i) r.push_back(t.field(i).value());
            mem->rows.push_back(std::move(r));
        }
        t.close();
        return tables_[name] = mem;
    }

private:
    std::map<std::string, std::shared_ptr<sql::MemoryTable>> tables_;
};

std::size_t runEngine(MemoryCatalog& cat, const sql::Statement& st) {
    return st.select(cat, {}, os::currentLocale()).rows.size();
}

std::size_t runSqlite(const fs::path& file, const std::string& text) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr), db, "prepare");
    std::size_t n = 0, sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++n;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            sink += sqlite3_column_type(st, i) == SQLITE_NULL ? 0 : 1;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n + (sink == 0 ? 0 : 0);
}

using bench::statusMiB;

struct ProcessFigures {
    double first = 0, repeated = 1e300, peak = 0;
    std::size_t rows = 0;
};

// `prepare` once, then `run` four times, in a child process: the first run, the best of the
// rest, and the memory the child added to what it held when it began.
ProcessFigures inChild(const std::function<void()>& prepare,
                       const std::function<std::size_t()>& run,
                       const std::function<void()>& finish) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
        const double base = statusMiB("VmRSS:");
        bench::resetPeak();
        ProcessFigures f;
        auto t0 = std::chrono::steady_clock::now();
        prepare();
        f.rows = run();
        f.first = msSince(t0);
        for (int i = 0; i < kRuns; ++i) {
            t0 = std::chrono::steady_clock::now();
            run();
            f.repeated = std::min(f.repeated, msSince(t0));
        }
        finish();
        f.peak = statusMiB("VmHWM:") - base;
        if (::write(fds[1], &f, sizeof f) != sizeof f) std::_Exit(1);
        std::_Exit(0);
    }
    ProcessFigures f;
    if (::read(fds[0], &f, sizeof f) != sizeof f) std::exit(1);
    ::waitpid(child, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    return f;
}

std::size_t stepAll(sqlite3_stmt* st) {
    std::size_t n = 0, sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++n;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            sink += sqlite3_column_type(st, i) == SQLITE_NULL ? 0 : 1;
    }
    sqlite3_reset(st);
    return n + (sink == 0 ? 0 : 0);
}

double fileMiB(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : static_cast<double>(n) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    const bool keep = argc > 1;
    const fs::path folder =
        keep ? fs::path(argv[1])
             : fs::temp_directory_path() / ("sql_bench_" + std::to_string(::getpid()));
    const fs::path sqliteFile = folder / "bench.sqlite";
    const fs::path built = folder / "built";  // written last: a broken build is redone
    if (!keep || !fs::exists(built)) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        sqlite3* db = nullptr;
        check(sqlite3_open(sqliteFile.c_str(), &db), db, "open");
        std::printf("building %d trainees, %d instalments, %d groups, %d staff...\n", kTrainees,
                    kInstalments, kGroups, kStaff);
        build(folder, db);
        sqlite3_close(db);
        std::FILE* f = std::fopen(built.c_str(), "w");
        if (f) std::fclose(f);
    }
    db::Config cfg;
    cfg.addAlias("BENCH", "STANDARD", {{"PATH", folder.string()}});
    db::Session::instance().setConfig(cfg);

    struct Bench {
        const char* name;
        std::string text;
    };
    const Bench benches[] = {
        {"due payments (join, filter, GROUP BY, SUM)",
         "select a.ulas,a.ad,a.soy,a.V_ADSOYAD,sum(b.tutari)as toplamborc,a.cep_tel,a.v_ceptel "
         "from kursiyer a,carialt b\r\n"
         "where a.ulas=b.ulaskursiyer and b.durum=0\r\n"
         "group by a.ulas,a.ad,a.soy,a.cep_tel,a.v_ceptel,a.V_ADSOYAD"},
        {"group list (join, ORDER BY)",
         "SELECT A.*,B.* FROM GRUPTOP A, PERSONEL B\r\nWHERE A.ULASPERSONEL1=B.ULAS\r\nORDER BY "
         "A.GRUP_ADI"},
    };
    // Each side in a process of its own, first: the parent has read no table yet. SQLite: default
    // settings (2 MiB page cache), read-only connection kept open, the statement prepared once;
    // ours: a Query opened and read each time.
    for (const Bench& b : benches) {
        const double files = b.text.find("carialt") != std::string::npos
                                 ? fileMiB(coursedb::tableFile(folder, TableId::Kursiyer)) +
                                       fileMiB(coursedb::tableFile(folder, TableId::Carialt))
                                 : fileMiB(coursedb::tableFile(folder, TableId::Gruptop)) +
                                       fileMiB(coursedb::tableFile(folder, TableId::Personel));
        std::printf("%s, in processes of their own (tables' files %.1f MiB):\n", b.name, files);
        for (int round = 1; round <= 3; ++round) {
            sqlite3* db = nullptr;
            sqlite3_stmt* st = nullptr;
            const ProcessFigures lite = inChild(
                [&] {
                    sqlite3_open_v2(sqliteFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
                    sqlite3_prepare_v2(db, b.text.c_str(), -1, &st, nullptr);
                },
                [&] { return stepAll(st); },
                [&] {
                    sqlite3_finalize(st);
                    sqlite3_close(db);
                });
            const ProcessFigures ours = inChild([] {}, [&] { return runOurs(b.text); }, [] {});
            std::printf(
                "  run %d: first ours %7.1f ms, sqlite %7.1f ms, ratio %.2fx; repeated ours %7.1f "
                "ms, sqlite %7.1f ms, ratio %.2fx; peak ours +%.1f MiB (%.2fx the files), "
                "sqlite +%.1f MiB%s\n",
                round, ours.first, lite.first, ours.first / lite.first, ours.repeated,
                lite.repeated, ours.repeated / lite.repeated, ours.peak, ours.peak / files,
                lite.peak, ours.rows == lite.rows ? "" : "  ROW COUNTS DIFFER");
        }
    }
    for (const Bench& b : benches) {
        std::size_t ourRows = 0, liteRows = 0, engineRows = 0;
        double oursFirst = 0, liteFirst = 0;
        double ours = bestOf([&] { return runOurs(b.text); }, ourRows, &oursFirst);
        double lite = bestOf([&] { return runSqlite(sqliteFile, b.text); }, liteRows, &liteFirst);
        MemoryCatalog mem;
        const sql::Statement st(b.text);
        double engine = bestOf([&] { return runEngine(mem, st); }, engineRows);
        std::printf("%-45s ours %8.1f ms (%zu rows)  sqlite %8.1f ms (%zu rows)  ratio %.2fx %s\n",
                    b.name, ours, ourRows, lite, liteRows, ours / lite,
                    ourRows == liteRows && engineRows == liteRows ? "" : "ROW COUNTS DIFFER");
        std::printf("%-45s engine alone on rows in memory %8.1f ms  ratio %.2fx\n", "", engine,
                    engine / lite);
        std::printf("%-45s first run: ours %8.1f ms  sqlite %8.1f ms  ratio %.2fx\n", "", oursFirst,
                    liteFirst, oursFirst / liteFirst);
    }
    if (!keep) fs::remove_all(folder);
    return 0;
}
