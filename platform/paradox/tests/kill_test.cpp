// Real processes writing one table are killed (SIGKILL) at random moments; after each round
// the family opens, validates, and holds every acknowledged write.
#include <paradox/secondary_index.h>
#include <paradox/table.h>
#include <paradox/validate.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace paradox;
using paradox::test::TempDir;

namespace {

// Expected contents of one record: the stamp the helper wrote and the memo length, where 0 stands
// for a null memo, matching the helper's memo 0 meaning no memo. The defaulted == lets whole
// Models be compared with ASSERT_EQ.
struct Row {
    std::string stamp;
    int memo = 0;
    bool operator==(const Row&) const = default;
};
using Model = std::map<int, Row>;

// Opens the table afresh and reduces every record to key (field 0) mapped to its stamp (field 2)
// and memo length (field 3, 0 when null), the same shape the log replay builds.
Model tableState(const fs::path& db) {
    Model m;
    Table::open(db)->scan([&](uint32_t, const Record& r) {
        m[int(r[0].asInt())] = {r[2].asString(), r[3].isNull() ? 0 : int(r[3].asString().size())};
    });
    return m;
}

// The child runs the helper with table, log, lane and seed. If exec fails it exits 127 with _exit,
// which skips the parent's exit handlers. That exit then fails the WIFSIGNALED check in the
// caller.
pid_t spawn(const fs::path& db, const fs::path& log, int lane, int seed) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::string l = std::to_string(lane), s = std::to_string(seed);
        ::execl(PARADOX_KILL_HELPER, PARADOX_KILL_HELPER, db.c_str(), log.c_str(), l.c_str(),
                s.c_str(), nullptr);
        ::_exit(127);
    }
    return pid;
}

// Polls every millisecond, up to 20000 times (about 20 s), until the log is non-empty. The helper
// writes its first line only after opening the table. On timeout it returns silently and the test
// goes on.
void waitReady(const fs::path& log) {
    for (int waited = 0; waited < 20000 && (!fs::exists(log) || fs::file_size(log) == 0); ++waited)
        ::usleep(1000);
}

}  // namespace

// The table and the model carry over from round to round, so each round checks everything
// acknowledged in all earlier rounds as well.
TEST(KillSafety, KilledWritersLoseNoAcknowledgedWrite) {
    TempDir tmp;
    const fs::path db = tmp.path() / "KURS.DB";
    paradox::test::createIndexedMemoTable(db);
    Model model;
    std::mt19937 rng(5);
    int kills = 0, acknowledged = 0, journals = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::path logs[2] = {tmp.path() / "lane0.log", tmp.path() / "lane1.log"};
        pid_t pids[2];
        for (int lane = 0; lane < 2; ++lane) {
            // Removing the old log makes waitReady wait for this round's "R" line rather than
            // finding last round's file already full.
            fs::remove(logs[lane]);
            pids[lane] = spawn(db, logs[lane], lane, int(rng()));
        }
        // Killed at a random moment after both have opened the table (slow under sanitizers).
        for (const fs::path& log : logs) waitReady(log);
        ::usleep(useconds_t(rng() % 25000));
        for (int lane = 0; lane < 2; ++lane) {
            ::kill(pids[lane], SIGKILL);
            int status = 0;
            ::waitpid(pids[lane], &status, 0);
            // A helper that stopped before the kill, after an "E" line or a failed exec, is a
            // failure, and its log is printed.
            ASSERT_TRUE(WIFSIGNALED(status))
                << "lane " << lane << " ended by itself: " << std::ifstream(logs[lane]).rdbuf();
            ++kills;
        }
        // A reader that may not write reads the state before a killed writer's journal through
        // it; one that may write rolls it back itself; so does a writer. All three agree.
        const bool left = paradox::test::pendingJournal(db);
        journals += left;
        Model throughJournal, readerSaw;
        {
            paradox::test::ReadOnlyFolder readOnly;
            os::useFileSystem(&readOnly);
            try {
                throughJournal = tableState(db);
            } catch (const Error& e) {
                ADD_FAILURE() << "a reader that may not write was refused: " << e.what();
            }
            os::useFileSystem(nullptr);
        }
        // The reader that may not write must leave a journal exactly as it found it.
        ASSERT_EQ(paradox::test::pendingJournal(db), left) << "a reader that may not write did";
        ASSERT_NO_THROW(readerSaw = tableState(db));
        // An ordinary reader may write, so after it reads no journal may remain.
        ASSERT_FALSE(paradox::test::pendingJournal(db));
        // Opening for write, as a writer would, before both validators run over the recovered
        // family.
        Table::open(db, OpenMode::ReadWrite);
        ASSERT_EQ(validateTable(db), std::vector<std::string>{});
        ASSERT_EQ(validateSecondaryIndexes(*Table::open(db)), std::vector<std::string>{});
        const Model now = tableState(db);
        for (int lane = 0; lane < 2; ++lane) {
            std::ifstream in(logs[lane]);
            std::string line;
            // The key and the row expected once the begun write lands, with nullopt for a delete.
            std::optional<std::pair<int, std::optional<Row>>> pending;  // begun, not acknowledged
            while (std::getline(in, line)) {
                std::istringstream ls(line);
                std::string kind, op, stamp;
                int key = 0, memo = 0;
                ls >> kind;
                ASSERT_NE(kind, "E") << line;
                if (kind == "B") {
                    // For a delete line the stamp "-" and memo 0 are read but never used.
                    ls >> op >> key >> stamp >> memo;
                    pending = {key,
                               op == "D" ? std::nullopt : std::optional<Row>(Row{stamp, memo})};
                } else if (kind == "C" && pending) {
                    if (pending->second)
                        model[pending->first] = *pending->second;
                    else
                        model.erase(pending->first);
                    pending.reset();
                    ++acknowledged;
                }
            }
            // The write in flight at the kill is there whole or not at all.
            if (pending) {
                auto it = now.find(pending->first);
                std::optional<Row> have =
                    it == now.end() ? std::nullopt : std::optional<Row>(it->second);
                if (have == pending->second) {
                    if (have)
                        model[pending->first] = *have;
                    else
                        model.erase(pending->first);
                }
            }
        }
        ASSERT_EQ(now, model);
        ASSERT_EQ(throughJournal, now);
        ASSERT_EQ(readerSaw, now);
    }
    // 60 rounds with 2 kills each give 120 when every round runs.
    EXPECT_GE(kills, 100);
    EXPECT_GT(acknowledged, 50);
    std::printf(
        "%d kills, %d acknowledged writes, %d journals left and read through by readers, "
        "%zu rows at the end\n",
        kills, acknowledged, journals, model.size());
}

// Index scans and index checks in one process while two others write the table: every scan
// sees the index files and the records of one commit (no record missing, none twice, in index
// order), never a half-written family.
TEST(ConcurrentReaders, IndexScansSeeWholeCommitsWhileOtherProcessesWrite) {
    TempDir tmp;
    const fs::path db = tmp.path() / "KURS.DB";
    paradox::test::createIndexedMemoTable(db);
    fs::path logs[2] = {tmp.path() / "lane0.log", tmp.path() / "lane1.log"};
    pid_t pids[2];
    // Fixed seeds 11 and 12 make the writers' key sequences repeat from run to run.
    for (int lane = 0; lane < 2; ++lane) pids[lane] = spawn(db, logs[lane], lane, 11 + lane);
    for (const fs::path& log : logs) waitReady(log);
    // One read-only handle is kept for all scans, so each scan must pick up commits made by the
    // other processes.
    auto t = Table::open(db);
    int scans = 0;
    for (; scans < 300; ++scans) {
        SCOPED_TRACE("scan " + std::to_string(scans));
        std::vector<int64_t> links;
        std::set<int64_t> ids;
        ASSERT_NO_THROW(scanByIndex(*t, "ILINK", [&](uint32_t, const Record& r) {
            links.push_back(r[1].asInt());
            ids.insert(r[0].asInt());
        }));
        // Together with the next two checks: one record per index entry, no id twice, and link
        // values in index order.
        ASSERT_EQ(links.size(), t->recordCount());
        ASSERT_EQ(ids.size(), links.size()) << "a record seen twice";
        ASSERT_TRUE(std::is_sorted(links.begin(), links.end()));
        // A range scan over IOTHER from 20 to 400; every record handed back must have field 4
        // inside those bounds.
        ASSERT_NO_THROW(scanByIndex(
            *t, "IOTHER",
            [&](uint32_t, const Record& r) {
                EXPECT_TRUE(r[4].asInt() >= 20 && r[4].asInt() <= 400) << r[4].asInt();
            },
            Record{Value(20)}, Record{Value(400)}));
        // Validation runs on scans 0, 20, …, 280, 15 times in all.
        if (scans % 20 == 0) {
            ASSERT_EQ(validateSecondaryIndexes(*t), std::vector<std::string>{});
        }
    }
    size_t committed = 0;
    for (int lane = 0; lane < 2; ++lane) {
        ::kill(pids[lane], SIGKILL);
        int status = 0;
        ::waitpid(pids[lane], &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status))
            << "lane " << lane << " ended by itself: " << std::ifstream(logs[lane]).rdbuf();
        std::ifstream in(logs[lane]);
        // Counts only the exact "C" lines, one per committed write.
        for (std::string line; std::getline(in, line);) committed += line == "C";
    }
    EXPECT_GT(committed, size_t(scans)) << "the writers hardly wrote while the scans ran";
    std::printf("%d scans while %zu writes were committed\n", scans, committed);
}

// Readers while writers are killed in the middle of their commits: every read-only open and
// every read of a table kept open succeeds (a journal left behind is rolled back by the reader,
// or read through when it may not write), and sees a whole family.
TEST(ConcurrentReaders, ReadersAreNeverRefusedWhileWritersAreKilled) {
    TempDir tmp;
    const fs::path db = tmp.path() / "KURS.DB";
    paradox::test::createIndexedMemoTable(db);
    std::mt19937 rng(17);
    int reads = 0, refused = 0, journals = 0;
    // Opened once before any writer starts and reused in every round, beside the fresh opens.
    auto kept = Table::open(db);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::path logs[2] = {tmp.path() / "lane0.log", tmp.path() / "lane1.log"};
        pid_t pids[2];
        for (int lane = 0; lane < 2; ++lane) {
            fs::remove(logs[lane]);
            pids[lane] = spawn(db, logs[lane], lane, int(rng()));
        }
        for (const fs::path& log : logs) waitReady(log);
        // killAfter is 0 to 11, so each round does 6 to 17 reads, and at least 6 of them come
        // after the kill.
        const int killAfter = int(rng() % 12), readsThisRound = killAfter + 6;
        for (int i = 0; i < readsThisRound; ++i) {
            if (i == killAfter) {
                ::usleep(useconds_t(rng() % 25000));
                for (pid_t pid : pids) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
                journals += paradox::test::pendingJournal(db);
            }
            try {
                paradox::test::ReadOnlyFolder readOnly;
                // Every third read goes through the read-only folder; odd reads open the table
                // afresh, even reads use the kept handle under readLocked.
                if (i % 3 == 2) os::useFileSystem(&readOnly);
                size_t n = 0;
                if (i % 2)
                    Table::open(db)->scan([&](uint32_t, const Record&) { ++n; });
                else
                    kept->readLocked([&] { kept->scan([&](uint32_t, const Record&) { ++n; }); });
                os::useFileSystem(nullptr);
                ++reads;
            } catch (const Error& e) {
                os::useFileSystem(nullptr);
                ++refused;
                ADD_FAILURE() << "a reader was refused: " << e.what();
            }
        }
        // After each round, whatever journals were left and rolled back, the table must still
        // validate.
        ASSERT_EQ(validateTable(db), std::vector<std::string>{});
    }
    std::printf("%d reads beside killed writers (%d journals left), %d refused\n", reads, journals,
                refused);
}
