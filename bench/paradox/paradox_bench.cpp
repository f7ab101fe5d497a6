// 100,000 rows x 20 mixed fields: full scan decoding every field and appends to a new keyed
// AutoInc table, each against SQLite doing the same in the same run. Prints the ratios.
// Single appends (one append() call per row, each committed alone, as the database layer posts
// rows outside a transaction), with and without two maintained integer secondary indexes,
// against SQLite inserting the same rows each in its own transaction (rollback journal,
// synchronous=OFF). Timed regions include closing the table / database.
// Usage: paradox_bench [rows] [single-append rows]
#include <fcntl.h>
#include <os/memory.h>
#include <paradox/table.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace paradox;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int singleRows = argc > 2 ? std::atoi(argv[2]) : rows;
    fs::path dir = fs::temp_directory_path() / ("pxbench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<FieldDesc> fields = {{"ULAS", FieldType::AutoInc, 0}};
    for (int i = 0; i < 19; ++i) {
        static const FieldType kinds[] = {FieldType::Alpha, FieldType::Long,  FieldType::Number,
                                          FieldType::Date,  FieldType::Short, FieldType::Logical};
        FieldType k = kinds[i % 6];
        fields.push_back(
            {std::string("F").append(std::to_string(i)), k, k == FieldType::Alpha ? 20 : 0});
    }
    auto makeRow = [&](int i) {
        Record r{Value()};
        for (int f = 0; f < 19; ++f) {
            switch (f % 6) {
                case 0:
                    r.emplace_back(std::string("Ad").append(std::to_string(i * 7 + f)));
                    break;
                case 1:
                    r.emplace_back(int64_t(i) * 13 + f);
                    break;
                case 2:
                    r.emplace_back(i * 0.25 + f);
                    break;
                case 3:
                    r.emplace_back(Date{730000 + i % 5000});
                    break;
                case 4:
                    r.emplace_back(int64_t(i % 30000));
                    break;
                default:
                    r.emplace_back(i % 2 == 0);
                    break;
            }
        }
        return r;
    };

    // --- appends: Paradox (one write batch) vs SQLite (one transaction) ---
    fs::path db = dir / "BENCH.DB";
    Table::create(db, fields, 1);
    auto t0 = Clock::now();
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        t->writeBatch([&] {
            for (int i = 0; i < rows; ++i) {
                Record r = makeRow(i);
                t->append(r);
            }
        });
    }
    double pxAppend = secondsSince(t0);

    // Same rows into SQLite, one prepared statement stepped per row inside one transaction, or
    // (eachAlone) each row its own transaction: rollback journal (journal_mode=DELETE, the
    // default) with synchronous=OFF, which survives a crash of the process but not a power
    // loss, as our default does. The timed region ends after sqlite3_close().
    auto sqliteInsert = [&](const fs::path& file, int n, bool withIndexes, bool eachAlone = false) {
        sqlite3* q = nullptr;
        sqlite3_open(file.c_str(), &q);
        sqlite3_exec(q, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF", nullptr, nullptr,
                     nullptr);
        std::string ddl = "CREATE TABLE t(ULAS INTEGER PRIMARY KEY AUTOINCREMENT";
        for (int f = 0; f < 19; ++f) ddl += ", F" + std::to_string(f);
        ddl += ")";
        sqlite3_exec(q, ddl.c_str(), nullptr, nullptr, nullptr);
        if (withIndexes) {
            sqlite3_exec(q, "CREATE INDEX i1 ON t(F1)", nullptr, nullptr, nullptr);
            sqlite3_exec(q, "CREATE INDEX i7 ON t(F7)", nullptr, nullptr, nullptr);
        }
        std::string ins = "INSERT INTO t VALUES(NULL";
        for (int f = 0; f < 19; ++f) ins += ",?";
        ins += ")";
        auto start = Clock::now();
        if (!eachAlone) sqlite3_exec(q, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st;
        sqlite3_prepare_v2(q, ins.c_str(), -1, &st, nullptr);
        for (int i = 0; i < n; ++i) {
            Record r = makeRow(i);
            for (int f = 0; f < 19; ++f) {
                const Value& v = r[size_t(f + 1)];
                if (v.isString())
                    sqlite3_bind_text(st, f + 1, v.asString().c_str(), -1, SQLITE_TRANSIENT);
                else if (v.isInt())
                    sqlite3_bind_int64(st, f + 1, v.asInt());
                else if (v.isDouble())
                    sqlite3_bind_double(st, f + 1, v.asDouble());
                else if (v.isDate())
                    sqlite3_bind_int(st, f + 1, v.asDate().days);
                else
                    sqlite3_bind_int(st, f + 1, v.asBool());
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        if (!eachAlone) sqlite3_exec(q, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(q);
        return secondsSince(start);
    };
    double sqlAppend = sqliteInsert(dir / "bench.sqlite", rows, false);
    sqlite3* s = nullptr;
    sqlite3_open((dir / "bench.sqlite").c_str(), &s);
    sqlite3_stmt* st;

    // --- full scan decoding every field ---
    t0 = Clock::now();
    long long check = 0;
    double pxOpen = 0;
    {
        auto t = Table::open(db);
        pxOpen = secondsSince(t0);
        t->scan([&](uint32_t, const Record& r) { check += r[2].isInt() ? r[2].asInt() : 0; });
    }
    double pxScan = secondsSince(t0);
    // The scan also against one read of the whole file: into fresh memory (a new anonymous
    // mapping, whose pages fault in as the read fills them), into fresh memory as the table's
    // own buffer is got (os::largeAlloc: huge-page advised), and again into the same memory,
    // already in place: the floor of any open.
    std::uintmax_t fileBytes = 0;
    double freshRead = 0, hugeRead = 0, rawRead = 0;
    {
        int fd = ::open(db.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat sb {};
        if (fd >= 0 && ::fstat(fd, &sb) == 0 && sb.st_size > 0) {
            const auto size = static_cast<std::size_t>(sb.st_size);
            auto readOnce = [&](char* buf) {
                std::size_t got = 0;
                while (got < size) {
                    ssize_t n = ::pread(fd, buf + got, size - got, static_cast<off_t>(got));
                    if (n <= 0) break;
                    got += static_cast<std::size_t>(n);
                }
                return got;
            };
            t0 = Clock::now();
            void* mem =
                ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mem != MAP_FAILED) {
                fileBytes = readOnce(static_cast<char*>(mem));
                freshRead = secondsSince(t0);
                t0 = Clock::now();
                readOnce(static_cast<char*>(mem));
                rawRead = secondsSince(t0);
                ::munmap(mem, size);
            }
            t0 = Clock::now();
            void* big = os::largeAlloc(size);
            readOnce(static_cast<char*>(big));
            hugeRead = secondsSince(t0);
            os::largeFree(big, size);
        }
        if (fd >= 0) ::close(fd);
    }
    t0 = Clock::now();
    long long check2 = 0;
    sqlite3_prepare_v2(s, "SELECT * FROM t", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 20; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    if (c == 2)
                        check2 += sqlite3_column_int64(st, c);
                    else
                        (void)sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    (void)sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                    (void)std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                    break;
                default:
                    break;
            }
        }
    }
    sqlite3_finalize(st);
    double sqlScan = secondsSince(t0);
    sqlite3_close(s);

    // --- single appends: one append() per row, each its own transaction (journal, commit) ---
    // Durability: the process default (a commit survives a crash of any process, no sync).
    auto singleAppends = [&](const std::string& stem, bool withIndexes) {
        fs::path file = dir / (stem + ".DB");
        Table::create(file, fields, 1);
        if (withIndexes) {
            Table::createIndex(file, IndexInfo{"", {2}, true, true});  // F1, Long
            Table::createIndex(file, IndexInfo{"", {8}, true, true});  // F7, Long
        }
        auto start = Clock::now();
        {
            auto t = Table::open(file, OpenMode::ReadWrite);
            for (int i = 0; i < singleRows; ++i) {
                Record r = makeRow(i);
                t->append(r);
            }
        }
        return secondsSince(start);
    };
    double pxSingle = singleAppends("SINGLE", false);
    double pxSingleIdx = singleAppends("SINGLEIX", true);
    double sqlSingle = sqliteInsert(dir / "single.sqlite", singleRows, false, true);
    double sqlSingleIdx = sqliteInsert(dir / "singleix.sqlite", singleRows, true, true);

    std::printf("rows: %d x 20 fields (checksums %lld/%lld)\n", rows, check, check2);
    std::printf("full scan:  paradox %.3f s, sqlite %.3f s, ratio %.2f (target <= 1.0)\n", pxScan,
                sqlScan, pxScan / sqlScan);
    std::printf(
        "            one read of the file (%ju bytes) into fresh memory %.4f s, into fresh "
        "huge-page memory %.4f s, into memory in place %.4f s\n"
        "            open %.4f s: %.2fx / %.2fx / %.2fx of those reads; full scan %.2fx / %.2fx / "
        "%.2fx (target <= 3.0)\n",
        fileBytes, freshRead, hugeRead, rawRead, pxOpen, pxOpen / freshRead, pxOpen / hugeRead,
        pxOpen / rawRead, pxScan / freshRead, pxScan / hugeRead, pxScan / rawRead);
    std::printf("appends:    paradox %.3f s, sqlite %.3f s, ratio %.2f (target <= 3.0)\n", pxAppend,
                sqlAppend, pxAppend / sqlAppend);
    std::printf(
        "single appends (%d rows, each committed alone through a rollback journal, no sync; "
        "sqlite: each row its own\n"
        "transaction, journal_mode=DELETE, synchronous=OFF; both survive a process crash, neither "
        "a power loss):\n",
        singleRows);
    std::printf("  no index:   paradox %.3f s, sqlite %.3f s, ratio %.2f (target <= 3.0)\n",
                pxSingle, sqlSingle, pxSingle / sqlSingle);
    std::printf("  2 indexes:  paradox %.3f s, sqlite %.3f s, ratio %.2f (target <= 3.0)\n",
                pxSingleIdx, sqlSingleIdx, pxSingleIdx / sqlSingleIdx);
    fs::remove_all(dir);
    return 0;
}
