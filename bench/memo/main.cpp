// Posts of rows with a 100-160-byte memo through a Table dataset (append, set fields, post) in
// one session transaction, into a keyed table with two maintained secondary indexes, against
// SQLite inserting the same rows into the same schema (integer primary key, the memo as TEXT,
// the same two indexes) in one transaction. Both sides: a commit survives a crash of the
// process, not a power loss (ours: Durability=Process, no sync; SQLite: journal_mode=DELETE,
// synchronous=OFF). Creating, opening, closing and the final flush are inside the timed
// region. Each measurement runs in a process of its own, so that its peak memory (maxrss) is
// its own. Prints time per post at each size (wall and the process's CPU time, which a loaded
// machine disturbs less): it should stay flat as the table grows.
//   memo_bench [sizes...]   (default 10000 100000 1000000)
//   memo_bench --side ours|sqlite N   (one side alone, in this process: for a profiler)
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "paradox/table.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string name(int i) { return "AD" + std::to_string(i % 9973); }
int link(int i) { return (i * 7) % 1000; }
int other(int i) { return (i * 31) % 5003; }
std::string memo(int i) { return std::string(size_t(100 + (i * 37) % 61), char('a' + i % 26)); }

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        std::exit(1);
    }
}

double sqlitePosts(const fs::path& dir, int rows) {
    const auto t0 = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open((dir / "memo.sqlite").c_str(), &db);
    exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF");
    exec(db,
         "CREATE TABLE kurs(id INTEGER PRIMARY KEY, link INTEGER, name TEXT, note TEXT, other "
         "INTEGER); CREATE INDEX ilink ON kurs(link); CREATE INDEX iother ON kurs(other)");
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO kurs VALUES(?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < rows; ++i) {
        const std::string n = name(i), m = memo(i);
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_int(st, 2, link(i));
        sqlite3_bind_text(st, 3, n.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, m.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 5, other(i));
        if (sqlite3_step(st) != SQLITE_DONE) std::exit(1);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return since(t0);
}

double datasetPosts(const fs::path& dir, int rows) {
    const auto t0 = Clock::now();
    const fs::path file = dir / "KURS.DB";
    paradox::Table::create(file,
                           {{"ID", paradox::FieldType::Long, 0},
                            {"LINK", paradox::FieldType::Long, 0},
                            {"NAME", paradox::FieldType::Alpha, 20},
                            {"NOTE", paradox::FieldType::Memo, 10},
                            {"OTHER", paradox::FieldType::Long, 0}},
                           1);
    paradox::Table::createIndex(file, {"ILINK", {1}, true, true});
    paradox::Table::createIndex(file, {"IOTHER", {4}, true, true});
    auto& session = db::Session::instance();
    {
        db::Table t("Table1");
        t.setDatabaseName(dir.string());
        t.setTableName("KURS.DB");
        t.open();
        db::Field& id = t.fieldByName("ID");
        db::Field& lk = t.fieldByName("LINK");
        db::Field& nm = t.fieldByName("NAME");
        db::Field& note = t.fieldByName("NOTE");
        db::Field& ot = t.fieldByName("OTHER");
        session.startTransaction();
        for (int i = 0; i < rows; ++i) {
            t.append();
            id.setAsInteger(i + 1);
            lk.setAsInteger(link(i));
            nm.setAsString(name(i));
            note.setAsString(memo(i));
            ot.setAsInteger(other(i));
            t.post();
        }
        session.commit();
        t.close();
    }
    return since(t0);
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system: steadier than wall time on a shared machine
    long maxRssKb = 0;
};

// The measurement in a child process: its time through a pipe, its peak memory from wait4.
template <class F>
Run isolated(F&& body) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const double s = body();
        if (::write(fds[1], &s, sizeof s) != sizeof s) ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    Run r;
    if (::read(fds[0], &r.seconds, sizeof r.seconds) != sizeof r.seconds) std::exit(1);
    ::close(fds[0]);
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
    r.maxRssKb = ru.ru_maxrss;
    r.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::string_view(argv[1]) == "--side") {
        const std::string_view side = argv[2];
        const int rows = std::atoi(argv[3]);
        const fs::path dir =
            fs::temp_directory_path() / ("memo-side-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        db::Session::instance().setConfig(db::Config(dir / "bench.ini"));
        const double s = side == "ours" ? datasetPosts(dir, rows) : sqlitePosts(dir, rows);
        std::printf("%d posts (%s): %.3f s, %.2f us/post\n", rows, std::string(side).c_str(), s,
                    s * 1e6 / rows);
        fs::remove_all(dir);
        return 0;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    const fs::path base = fs::temp_directory_path() / ("memo-bench-" + std::to_string(::getpid()));
    std::printf("posts with a 100-160-byte memo, one transaction, keyed table + 2 indexes\n");
    for (int rows : sizes) {
        const fs::path dir = base / std::to_string(rows);
        fs::remove_all(dir);
        fs::create_directories(dir);
        db::Session::instance().setConfig(db::Config(dir / "bench.ini"));
        const Run lite = isolated([&] { return sqlitePosts(dir, rows); });
        const Run ours = isolated([&] { return datasetPosts(dir, rows); });
        std::printf(
            "%8d rows: Table dataset %.3f s (%.2f us/post, cpu %.2f us/post, peak %ld MB), sqlite "
            "%.3f s (%.2f us/post, cpu %.2f us/post, peak %ld MB), ratio %.2fx; .DB+.MB %.1f MB, "
            "sqlite file %.1f MB\n",
            rows, ours.seconds, ours.seconds * 1e6 / rows, ours.cpuSeconds * 1e6 / rows,
            ours.maxRssKb / 1024, lite.seconds, lite.seconds * 1e6 / rows,
            lite.cpuSeconds * 1e6 / rows, lite.maxRssKb / 1024, ours.seconds / lite.seconds,
            double(fs::file_size(dir / "KURS.DB") + fs::file_size(dir / "KURS.MB")) / 1e6,
            double(fs::file_size(dir / "memo.sqlite")) / 1e6);
        std::fflush(stdout);
        fs::remove_all(dir);
    }
    fs::remove_all(base);
    return 0;
}
