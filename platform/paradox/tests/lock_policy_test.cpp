// The engine's lock files refuse our writes; two of our processes appending at once lose nothing.
#include <gtest/gtest.h>
#include <paradox/lockfiles.h>
#include <paradox/secondary_index.h>
#include <paradox/table.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace paradox;

namespace {
// The path combines the process id and a per-process counter so each test case gets its own
// folder. The destructor removes it.
struct Dir {
    fs::path path;
    Dir() {
        static int n = 0;
        path = fs::temp_directory_path() /
               ("pxlock-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(path);
    }
    ~Dir() { fs::remove_all(path); }
};

// A three-field table with an AutoInc key and an index on field 1.
fs::path makeTable(const fs::path& dir) {
    fs::path db = dir / "MEBSINAV.DB";
    Table::create(db,
                  {{"ULAS", FieldType::AutoInc, 0},
                   {"ULASKURSIYER", FieldType::Long, 0},
                   {"SINAVKODU", FieldType::Alpha, 5}},
                  1);
    Table::createIndex(db, {"IULASKURSIYER", {1}, true, true});
    return db;
}
}  // namespace

TEST(LockPolicy, EngineLockFilesRefuseWritesButNotReads) {
    struct Case {
        const char* file;
        bool refuses;
    };
    // Three lock names are expected to refuse writes and two are not, one of them a second .LCK
    // name.
    for (const Case c :
         {Case{"PDOXUSRS.LCK", true}, Case{"paradox.lck", true}, Case{"MebSinav.LCK", true},
          Case{"PDOXUSRS.NET", false}, Case{"OTHER.LCK", false}}) {
        SCOPED_TRACE(c.file);
        Dir dir;
        fs::path db = makeTable(dir.path);
        // The file appears while the table is open and has written: every write looks again.
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record r{Value(), Value(int64_t(4)), Value("A")};
        t->append(r);
        std::ofstream(dir.path / c.file) << "x";
        auto rep = inspectLockFiles(db);
        EXPECT_EQ(rep.blocking.size(), c.refuses ? 1u : 0u);
        if (c.refuses) {
            try {
                t->append(r);
                ADD_FAILURE() << "not refused";
            } catch (const Error& e) {
                // The refusal must be of kind Locked and name the file, and the count must stay at
                // the one record appended earlier.
                EXPECT_EQ(e.kind(), ErrorKind::Locked);
                EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
            }
            EXPECT_EQ(t->recordCount(), 1u);
        } else {
            t->append(r);
            EXPECT_EQ(t->recordCount(), 2u);
        }
        // Reads still succeed whatever lock file is present.
        EXPECT_NO_THROW(t->scan([](uint32_t, const Record&) {}));
        EXPECT_TRUE(fs::exists(dir.path / c.file));  // never touched by us
    }
}

TEST(LockPolicy, TwoProcessesAppendingAtOnceLoseNothing) {
    Dir dir;
    fs::path db = makeTable(dir.path);
    const int perProcess = 300;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            int rc = 0;
            try {
                auto t = Table::open(db, OpenMode::ReadWrite);
                for (int i = 0; i < perProcess; ++i) {
                    // Lane 0 writes "A" and lane 1 writes "B" in field 2, so the final scan can
                    // count each process's records apart.
                    Record r{Value(), Value(int64_t(k * 1000 + i % 37)), Value(k ? "B" : "A")};
                    t->append(r);
                }
            } catch (...) {
                // Any exception makes the child exit 1, which fails the WIFEXITED check in the
                // parent.
                rc = 1;
            }
            ::_exit(rc);
        }
    }
    for (pid_t p : kids) {
        int st = 0;
        ::waitpid(p, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    auto t = Table::open(db);
    // 600 records with 300 of each letter means no append from either process was lost or
    // overwritten.
    EXPECT_EQ(t->recordCount(), uint32_t(2 * perProcess));
    int a = 0, b = 0;
    t->scan([&](uint32_t, const Record& r) { (r[2].asString() == "A" ? a : b)++; });
    EXPECT_EQ(a, perProcess);
    EXPECT_EQ(b, perProcess);
    EXPECT_EQ(validateSecondaryIndexes(*t), std::vector<std::string>{});
}
