// A crash, a full disk or a failing disk at every I/O point of a write leaves the family as
// before the write or as after it, never between; records are named by what they are.
#include <os/fileio.h>
#include <paradox/secondary_index.h>
#include <paradox/table.h>
#include <paradox/validate.h>

#include <fstream>
#include <functional>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace paradox;
using paradox::test::TempDir;

namespace {

// The write-safety table with `rows` rows.
fs::path makeFamily(const fs::path& dir, int rows) {
    fs::path db = dir / "KURS.DB";
    paradox::test::createIndexedMemoTable(db);
    auto t = Table::open(db, OpenMode::ReadWrite);
    t->writeBatch([&] {
        for (int i = 1; i <= rows; ++i) {
            Record r{Value(i * 2), Value(i % 7), Value("Ad " + std::to_string(i)),
                     Value(std::string(i % 3 == 0 ? 3000 : 40, char('a' + i % 26))),
                     Value(1000 - i)};
            t->append(r);
        }
    });
    return db;
}

// One line per record (the memo by its length and first letter), so failures print readably.
std::vector<std::string> contents(const fs::path& db) {
    auto t = Table::open(db, OpenMode::ReadOnly);
    std::vector<std::string> out;
    t->scan([&](uint32_t, const Record& r) {
        std::string line;
        for (const Value& v : r) {
            if (v.isInt())
                line += std::to_string(v.asInt());
            else if (v.isString() && v.asString().size() > 20)
                line += v.asString().substr(0, 1) + "*" + std::to_string(v.asString().size());
            else if (v.isString())
                line += v.asString();
            line += "|";
        }
        out.push_back(line);
    });
    return out;
}

// The records, then the secondary indexes the family has.
std::vector<std::string> state(const fs::path& db) {
    auto out = contents(db);
    auto t = Table::open(db);
    for (const auto& ix : t->secondaryIndexes()) out.push_back("index " + ix.name);
    return out;
}

std::vector<std::string> problems(const fs::path& db) {
    auto out = validateTable(db);
    auto t = Table::open(db, OpenMode::ReadOnly);
    for (auto& p : validateSecondaryIndexes(*t)) out.push_back(p);
    return out;
}

void copyFamily(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), to / e.path().filename());
}

Record rowWithKey(Table& t, int key) { return t.read(*t.findKey({Value(key)})); }

struct Op {
    const char* name;
    std::function<void(Table&)> run;
};

const std::vector<Op>& ops() {
    static const std::vector<Op> v = {
        {"append",
         [](Table& t) {
             Record r{Value(1001), Value(3), Value("Yeni"), Value(std::string(2500, 'y')),
                      Value(5)};
             t.append(r);
         }},
        {"update with memo",
         [](Table& t) {
             Record old = rowWithKey(t, 30), now = old;
             now[3] = Value(std::string(5000, 'z'));
             now[1] = Value(99);
             t.update(14, old, now);
         }},
        {"update moving the key",
         [](Table& t) {
             Record old = rowWithKey(t, 6), now = old;
             now[0] = Value(501);
             t.update(2, old, now);
         }},
        {"delete", [](Table& t) { t.remove(10, rowWithKey(t, 22)); }},
        {"index split",
         [](Table& t) {
             t.writeBatch([&] {
                 for (int i = 0; i < 70; ++i) {  // past the 101 records of an index block
                     Record r{Value(3 + 2 * i), Value(i % 5), Value("Ara"),
                              Value(std::string(60, 'q')), Value(500 + i)};
                     t.append(r);
                 }
             });
         }},
        {"pack", [](Table& t) { t.pack(); }},
        {"empty", [](Table& t) { t.empty(); }},
        {"create index",
         [](Table& t) {
             Table::createIndex(t.path(), {"INAME", {2}, true, true});
         }},
    };
    return v;
}

const char* faultName(os::FaultyFileSystem::Fault f) {
    switch (f) {
        case os::FaultyFileSystem::Fault::Crash:
            return "crash";
        case os::FaultyFileSystem::Fault::NoSpace:
            return "disk full";
        case os::FaultyFileSystem::Fault::Fail:
            return "I/O error";
        default:
            return "none";
    }
}

struct FaultGuard {
    ~FaultGuard() { os::useFileSystem(nullptr); }
};

}  // namespace

// For each write and each kind of fault, the fault hits the 1st, 2nd, ... I/O operation of the
// write until the write runs through without reaching it. After each: reopen (rolling back a
// journal left behind), validate, and compare with the state before or after.
TEST(CrashSafety, EveryIoPointOfEveryWriteLeavesBeforeOrAfter) {
    TempDir tmp;
    const fs::path base = tmp.path() / "base", work = tmp.path() / "work";
    fs::create_directories(base);
    const fs::path baseDb = makeFamily(base, 60);
    {
        // Deleted rows give pack something to do.
        auto t = Table::open(baseDb, OpenMode::ReadWrite);
        for (int k : {4, 8, 12, 40, 80})
            if (auto o = t->findKey({Value(k)})) t->remove(*o);
    }
    ASSERT_EQ(problems(baseDb), std::vector<std::string>{});
    const auto before = state(baseDb);
    const size_t rowsBefore = contents(baseDb).size();
    const fs::path db = work / baseDb.filename();
    os::FaultyFileSystem faulty;
    FaultGuard guard;
    // The journal a writer keeps between its commits: none yet, one left by a larger commit
    // (longer than this write's), or one another Table removed when it closed.
    enum class Kept { None, Larger, RemovedMeanwhile };
    auto rewriteSome = [&](Table& t) {  // memos of many records changed and changed back
        std::map<uint32_t, Record> was;
        t.writeBatch([&] {
            for (uint32_t o = 0; o < t.recordCount(); o += 2) {
                Record r = was[o] = t.read(o);
                r[3] = Value(std::string(3000, 'z'));
                t.update(o, r);
            }
        });
        t.writeBatch([&] {
            for (const auto& [o, r] : was) t.update(o, r);
        });
        ASSERT_GT(fs::file_size(db.string() + "-journal"), 64u * 1024);
    };
    for (const auto& [op, kept] : [] {
             std::vector<std::pair<Op, Kept>> all;
             for (const Op& op : ops())
                 for (Kept k : {Kept::None, Kept::Larger, Kept::RemovedMeanwhile})
                     all.push_back({op, k});
             return all;
         }()) {
        SCOPED_TRACE(std::string(op.name) + ", kept journal " + std::to_string(int(kept)));
        copyFamily(base, work);
        {
            auto t = Table::open(db, OpenMode::ReadWrite);
            op.run(*t);
        }
        const auto after = state(db);
        if (std::string(op.name) != "pack") {
            ASSERT_NE(after, before);
        }
        for (auto fault : {os::FaultyFileSystem::Fault::Crash, os::FaultyFileSystem::Fault::NoSpace,
                           os::FaultyFileSystem::Fault::Fail}) {
            int points = 0;
            for (int n = 1; n < 500; ++n) {
                SCOPED_TRACE(std::string(faultName(fault)) + " at I/O point " + std::to_string(n));
                copyFamily(base, work);
                bool threw = false;
                {
                    faulty.disarm();
                    os::useFileSystem(&faulty);
                    auto t = Table::open(db, OpenMode::ReadWrite);
                    if (kept != Kept::None) rewriteSome(*t);
                    if (kept == Kept::RemovedMeanwhile)
                        rewriteSome(*Table::open(db, OpenMode::ReadWrite));
                    faulty.arm(fault, n);
                    try {
                        op.run(*t);
                    } catch (const os::SimulatedCrash&) {
                        threw = true;
                    } catch (const Error& e) {
                        threw = true;
                        EXPECT_EQ(e.kind(), ErrorKind::Io) << e.what();
                    }
                    os::useFileSystem(nullptr);
                    if (!faulty.fired()) break;  // the write has fewer I/O points: done
                    ++points;
                    if (fault != os::FaultyFileSystem::Fault::Crash && threw) {
                        // The same object goes on with the old state and can write again.
                        faulty.disarm();
                        EXPECT_EQ(t->recordCount(), rowsBefore);
                    }
                }
                os::useFileSystem(nullptr);
                std::vector<std::string> now;
                try {
                    { auto reopened = Table::open(db, OpenMode::ReadWrite); }  // rolls back
                    EXPECT_FALSE(paradox::test::pendingJournal(db));
                    ASSERT_EQ(problems(db), std::vector<std::string>{});
                    now = state(db);
                } catch (const Error& e) {
                    FAIL() << e.what();
                }
                if (fault == os::FaultyFileSystem::Fault::Crash)
                    EXPECT_TRUE(now == before || now == after);
                else if (threw)
                    EXPECT_TRUE(now == before);
                else
                    EXPECT_TRUE(now == after);
            }
            EXPECT_GT(points, 3);
        }
    }
}

namespace {

// The family as a killed writer leaves it: the write `op` crashes at I/O point `n` (through the
// file seam). False when the write has fewer points.
bool crashAt(const fs::path& base, const fs::path& work, const Op& op, int n) {
    copyFamily(base, work);
    os::FaultyFileSystem faulty;
    FaultGuard guard;
    os::useFileSystem(&faulty);
    auto t = Table::open(work / "KURS.DB", OpenMode::ReadWrite);
    faulty.arm(os::FaultyFileSystem::Fault::Crash, n);
    try {
        op.run(*t);
    } catch (const os::SimulatedCrash&) {
    }
    os::useFileSystem(nullptr);
    return faulty.fired();
}

bool hasJournal(const fs::path& db) { return paradox::test::pendingJournal(db); }

// Another program's one write, as the original engine makes it (it ignores our journal): a
// block of the .DB and the header's change counter, one more. Returns what it wrote where.
struct Written {
    std::string file;
    uint64_t at;
    std::vector<uint8_t> bytes;
};
using ForeignWrite = std::function<std::vector<Written>(const fs::path& db)>;

std::vector<Written> engineWrites(const fs::path& db, bool grow, bool lastBlock) {
    std::vector<uint8_t> b = paradox::test::fileBytes(db);
    auto w16 = [&](size_t at) { return size_t(b.at(at) | (b.at(at + 1) << 8)); };
    const size_t hs = w16(2), bs = size_t(b[5]) * 1024;
    std::vector<Written> out;
    std::vector<uint8_t> head(b.begin(), b.begin() + 0x78);
    head[0x2D] = uint8_t(head[0x2D] + 1);
    if (grow) {
        const size_t blocks = w16(0x0C);
        head[0x0C] = uint8_t(blocks + 1);
        head[0x0D] = uint8_t((blocks + 1) >> 8);
        out.push_back({"KURS.DB", hs + blocks * bs, std::vector<uint8_t>(bs, 0x45)});
    } else {
        // The name of the block's first record: ID and LINK come first, 4 bytes each.
        const size_t at = hs + (w16(lastBlock ? 0x10 : 0x0E) - 1) * bs + 6 + 8;
        out.push_back({"KURS.DB", at, {'E', 'N', 'G', 'I', 'N', 'E', 0}});
    }
    out.push_back({"KURS.DB", 0, head});
    for (const Written& w : out) {
        std::fstream f(db.parent_path() / w.file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(w.at));
        f.write(reinterpret_cast<const char*>(w.bytes.data()), std::streamsize(w.bytes.size()));
    }
    return out;
}

// Every byte the other program wrote is still there, unless it is the byte the interrupted
// write itself puts there (`ours`: the family after that write): the two cannot be told apart.
bool stillThere(const fs::path& dir, const std::vector<Written>& ws,
                const std::map<std::string, std::vector<uint8_t>>& ours) {
    for (const Written& w : ws) {
        const auto b = paradox::test::fileBytes(dir / w.file);
        const auto& o = ours.at(w.file);
        for (size_t i = 0; i < w.bytes.size(); ++i) {
            const size_t at = size_t(w.at) + i;
            if (at < b.size() && b[at] == w.bytes[i]) continue;
            if (at < o.size() && o[at] == w.bytes[i]) continue;
            return false;
        }
    }
    return true;
}

// IDs in the order of the ILINK index, read through the index files.
std::vector<int64_t> indexOrder(const fs::path& db) {
    std::vector<int64_t> out;
    auto t = Table::open(db);
    scanByIndex(*t, "ILINK", [&](uint32_t, const Record& r) { out.push_back(r[0].asInt()); });
    return out;
}

}  // namespace

// A writer is killed at every I/O point of each write; then another program that ignores our
// journal writes the family once. The journal is never applied over that write: the open
// either leaves every byte of it in place or refuses, naming the table and the journal, and
// changes nothing. With nothing else written the journal is applied: the state before.
TEST(CrashSafety, JournalIsNeverAppliedOverAnotherProgramsWrite) {
    TempDir tmp;
    const fs::path base = tmp.path() / "base", work = tmp.path() / "work",
                   crashed = tmp.path() / "crashed";
    fs::create_directories(base);
    const fs::path db = work / "KURS.DB";
    makeFamily(base, 60);
    const auto before = state(base / "KURS.DB");
    const std::vector<std::pair<const char*, ForeignWrite>> foreignWrites = {
        {"engine updates a record of the first block",
         [](const fs::path& d) { return engineWrites(d, false, false); }},
        {"engine updates a record of the last block",
         [](const fs::path& d) { return engineWrites(d, false, true); }},
        {"engine adds a block", [](const fs::path& d) { return engineWrites(d, true, false); }},
    };
    int journals = 0, applied = 0, refused = 0, appliedBeside = 0;
    for (const Op& op : ops()) {
        SCOPED_TRACE(op.name);
        copyFamily(base, work);
        {
            auto t = Table::open(db, OpenMode::ReadWrite);
            op.run(*t);
        }
        const auto ours = paradox::test::folderBytes(work);
        for (int n = 1; crashAt(base, work, op, n); ++n) {
            SCOPED_TRACE("crash at I/O point " + std::to_string(n));
            if (!hasJournal(db)) continue;
            ++journals;
            copyFamily(work, crashed);
            {
                Table::open(db, OpenMode::ReadWrite);
                EXPECT_FALSE(hasJournal(db));
                EXPECT_EQ(problems(db), std::vector<std::string>{});
                EXPECT_EQ(state(db), before);
                ++applied;
            }
            for (const auto& [what, write] : foreignWrites) {
                SCOPED_TRACE(what);
                copyFamily(crashed, work);
                const auto theirs = write(db);
                const auto was = paradox::test::folderBytes(work);
                try {
                    Table::open(db, OpenMode::ReadWrite);
                    EXPECT_FALSE(hasJournal(db));
                    EXPECT_TRUE(stillThere(work, theirs, ours))
                        << "the journal was applied over it";
                    ++appliedBeside;
                } catch (const Error& e) {
                    ++refused;
                    EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
                    const std::string m = e.what();
                    EXPECT_NE(m.find("Table KURS.DB "), std::string::npos) << m;
                    EXPECT_NE(m.find("KURS.DB-journal"), std::string::npos) << m;
                    EXPECT_NE(m.find("another program"), std::string::npos) << m;
                    // Readers are told the same; nothing is written.
                    EXPECT_THROW(Table::open(db, OpenMode::ReadOnly), Error);
                    EXPECT_EQ(paradox::test::folderBytes(work), was);
                }
            }
        }
    }
    std::printf(
        "%d crash points left a journal: applied alone %d; after another program's write "
        "%d refused, %d applied beside it\n",
        journals, applied, refused, appliedBeside);
    EXPECT_GT(journals, 40);
    EXPECT_GT(refused, 0);
}

// A reader that meets a dead writer's journal rolls it back itself when it may write; when it
// may not (a read-only folder), it reads the state from before the write through the journal
// and writes nothing. It is never refused.
TEST(CrashSafety, ReadersBesideADeadWritersJournalReadTheStateBeforeIt) {
    TempDir tmp;
    const fs::path base = tmp.path() / "base", work = tmp.path() / "work",
                   crashed = tmp.path() / "crashed";
    fs::create_directories(base);
    const fs::path db = work / "KURS.DB";
    makeFamily(base, 60);
    const auto before = state(base / "KURS.DB");
    const auto orderBefore = indexOrder(base / "KURS.DB");
    int journals = 0;
    for (const Op& op : ops()) {
        SCOPED_TRACE(op.name);
        for (int n = 1; crashAt(base, work, op, n); ++n) {
            SCOPED_TRACE("crash at I/O point " + std::to_string(n));
            if (!hasJournal(db)) continue;
            ++journals;
            copyFamily(work, crashed);
            try {
                // May not write: read through the journal.
                const auto was = paradox::test::folderBytes(work);
                {
                    paradox::test::ReadOnlyFolder readOnly;
                    FaultGuard guard;
                    os::useFileSystem(&readOnly);
                    EXPECT_EQ(state(db), before);
                    EXPECT_EQ(indexOrder(db), orderBefore);
                    auto t = Table::open(db);
                    EXPECT_EQ(validateSecondaryIndexes(*t), std::vector<std::string>{});
                }
                EXPECT_EQ(paradox::test::folderBytes(work), was);
                // May write: rolled back by the reader itself.
                EXPECT_EQ(state(db), before);
                EXPECT_FALSE(hasJournal(db));
                EXPECT_EQ(indexOrder(db), orderBefore);
                EXPECT_EQ(problems(db), std::vector<std::string>{});
            } catch (const Error& e) {
                ADD_FAILURE() << "a reader was refused: " << e.what();
            }
        }
    }
    std::printf("%d crash points left a journal; every reader read the state before it\n",
                journals);
    EXPECT_GT(journals, 40);
}

// A journal of an older build (format 02: original bytes, no checksums of the new ones) is
// applied only while the files still hold those bytes (a grown tail of zeros at most: space
// reserved, nothing written); otherwise it is reported and left.
TEST(CrashSafety, OlderJournalIsAppliedOnlyOverItsOriginalBytes) {
    TempDir tmp;
    const fs::path db = makeFamily(tmp.path(), 20);
    const fs::path journal = db.string() + "-journal";
    const auto before = contents(db);
    const auto original = paradox::test::fileBytes(db);
    // The .DB's header was to be written and the file to grow by one block.
    auto olderJournal = [&] {
        std::vector<uint8_t> j;
        auto put = [&](uint64_t v, int n) {
            for (int i = 0; i < n; ++i) j.push_back(uint8_t(v >> (8 * i)));
        };
        for (char c : std::string("PXJRNL02")) j.push_back(uint8_t(c));
        put(0, 4);
        put(1, 4);
        put(7, 2);
        for (char c : std::string("KURS.DB")) j.push_back(uint8_t(c));
        put(original.size(), 8);
        put(original.size() + 1024, 8);
        put(0x2D, 4);
        j.push_back(original[0x2D]);
        j.push_back(uint8_t(original[0x2D] + 1));
        j.push_back(0);
        j.push_back(0);
        put(0, 8);
        put(0x78, 4);
        j.insert(j.end(), original.begin(), original.begin() + 0x78);
        const size_t total = j.size() + 16;  // with the checksum and the trailer
        for (int i = 0; i < 4; ++i) j[8 + size_t(i)] = uint8_t(total >> (8 * i));
        uint64_t h = 1469598103934665603ull;  // FNV-1a of everything before it
        for (uint8_t b : j) h = (h ^ b) * 1099511628211ull;
        put(h, 8);
        for (char c : std::string("PXJEND01")) j.push_back(uint8_t(c));
        return j;
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> files;  // the .DB as the crash left it
        bool applied;
    };
    const std::vector<Case> cases = {
        {"nothing written yet", [](std::vector<uint8_t>&) {}, true},
        {"space reserved", [](std::vector<uint8_t>& b) { b.resize(b.size() + 1024, 0); }, true},
        {"the header written",
         [](std::vector<uint8_t>& b) {
             b.resize(b.size() + 1024, 0);
             b[0x2D] = uint8_t(b[0x2D] + 1);
         },
         false},
        {"the new block written", [](std::vector<uint8_t>& b) { b.resize(b.size() + 1024, 0x11); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = original;
        c.files(b);
        paradox::test::writeBytes(db, b);
        paradox::test::writeBytes(journal, olderJournal());
        const auto was = paradox::test::folderBytes(tmp.path());
        try {
            Table::open(db, OpenMode::ReadWrite);
            EXPECT_TRUE(c.applied) << "applied without knowing the new bytes";
            EXPECT_EQ(paradox::test::fileBytes(db), original);
            EXPECT_FALSE(fs::exists(journal));
        } catch (const Error& e) {
            EXPECT_FALSE(c.applied) << e.what();
            EXPECT_EQ(e.kind(), ErrorKind::Corrupt);
            EXPECT_NE(std::string(e.what()).find("KURS.DB-journal"), std::string::npos);
            EXPECT_EQ(paradox::test::folderBytes(tmp.path()), was);
        }
        fs::remove(journal);
    }
    paradox::test::writeBytes(db, original);
    EXPECT_EQ(contents(db), before);
}

// Two Table objects stand for two processes (each has its own lock). The reader stands on key
// 16; the other deletes key 6, so positions move.
TEST(RecordIdentity, KeyedRecordsAreFoundByKeyAndChecked) {
    TempDir tmp;
    const fs::path db = makeFamily(tmp.path(), 12);
    auto mine = Table::open(db, OpenMode::ReadWrite);
    auto other = Table::open(db, OpenMode::ReadWrite);
    const uint32_t at = *mine->findKey({Value(16)});
    const Record seen = mine->read(at);
    other->remove(*other->findKey({Value(6)}), rowWithKey(*other, 6));

    // Delete of what I stand on deletes key 16, not the row that moved into its place.
    mine->remove(at, seen);
    auto keys = [&] {
        std::vector<int64_t> k;
        Table::open(db)->scan([&](uint32_t, const Record& r) { k.push_back(r[0].asInt()); });
        return k;
    };
    EXPECT_EQ(keys(), (std::vector<int64_t>{2, 4, 8, 10, 12, 14, 18, 20, 22, 24}));

    struct Case {
        const char* name;
        std::function<void()> otherDoes;
        ErrorKind expect;
        const char* text;
    };
    const Record row18 = rowWithKey(*mine, 18);
    const std::vector<Case> cases = {
        {"changed",
         [&] {
             Record r = rowWithKey(*other, 18);
             r[2] = Value("Degisti");
             other->update(0, rowWithKey(*other, 18), r);
         },
         ErrorKind::RecordChanged,
         "Couldn't perform the edit because another user changed the record."},
        {"deleted", [&] { other->remove(0, rowWithKey(*other, 18)); }, ErrorKind::RecordDeleted,
         "Record/Key deleted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.otherDoes();
        const auto was = contents(db);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                Record now = row18;
                now[1] = Value(77);
                if (attempt == 0)
                    mine->update(6, row18, now);
                else
                    mine->remove(6, row18);
                ADD_FAILURE() << "not refused";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), c.expect);
                EXPECT_STREQ(e.what(), c.text);
            }
            EXPECT_EQ(contents(db), was);
        }
    }
    EXPECT_EQ(problems(db), std::vector<std::string>{});
}

TEST(RecordIdentity, UnkeyedRecordsAreCheckedAtTheirPosition) {
    TempDir tmp;
    const fs::path db = tmp.path() / "LOG.DB";
    Table::create(db, {{"A", FieldType::Long, 0}, {"B", FieldType::Alpha, 10}}, 0);
    auto mine = Table::open(db, OpenMode::ReadWrite);
    auto other = Table::open(db, OpenMode::ReadWrite);
    for (int i = 0; i < 5; ++i) {
        Record r{Value(i), Value("x")};
        other->append(r);
    }
    mine->reload();
    const Record third = mine->read(3);
    other->remove(1, other->read(1));  // row 3 is now at position 2
    try {
        mine->remove(3, third);
        ADD_FAILURE() << "removed another row";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RecordChanged);
    }
    try {
        mine->remove(4, third);
        ADD_FAILURE() << "removed beyond the end";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RecordDeleted);
    }
    mine->remove(2, third);
    EXPECT_EQ(contents(db).size(), 3u);
}

// The record as read is checked field by field, of every kind: a change of any one refuses the
// edit; bytes another program left after the end of a text are no change.
TEST(RecordIdentity, EveryFieldKindIsCheckedAndTextTailsAreNoChange) {
    TempDir tmp;
    const fs::path db = tmp.path() / "CARI.DB";
    Table::create(db,
                  {{"ID", FieldType::Long, 0},
                   {"AD", FieldType::Alpha, 10},
                   {"TUTAR", FieldType::Money, 0},
                   {"GUN", FieldType::Date, 0},
                   {"ACIK", FieldType::Logical, 0},
                   {"ADET", FieldType::Short, 0},
                   {"NOT", FieldType::Memo, 10}},
                  1);
    const Record first{Value(1),
                       Value("Ab"),
                       Value(12.5),
                       Value(Date{40000}),
                       Value(true),
                       Value(3),
                       Value(std::string(200, 'm'))};
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        Record r = first;
        t->append(r);
    }
    auto mine = Table::open(db, OpenMode::ReadWrite);
    auto other = Table::open(db, OpenMode::ReadWrite);
    const std::vector<Value> changed = {Value(),
                                        Value("Ac"),
                                        Value(12.25),
                                        Value(Date{40001}),
                                        Value(false),
                                        Value(4),
                                        Value(std::string(200, 'n'))};
    for (size_t f = 1; f < first.size(); ++f) {
        SCOPED_TRACE(f);
        Record r = first;
        r[f] = changed[f];
        other->update(0, first, r);
        Record now = first;
        now[2] = Value(1.0);
        try {
            mine->update(0, first, now);
            ADD_FAILURE() << "not refused";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::RecordChanged);
        }
        other->update(0, r, first);
    }

    // Another program's bytes after the text's end: the same value, so the edit goes through.
    {
        std::fstream io(db, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
        const size_t at = bytes.find(std::string("Ab\0\0\0\0\0\0\0\0", 10));
        ASSERT_NE(at, std::string::npos);
        io.seekp(std::streamoff(at + 5));
        io.write("zz", 2);
    }
    mine->reload();
    Record now = first;
    now[2] = Value(1.0);
    mine->update(0, first, now);
    EXPECT_EQ(Table::open(db)->read(0), now);
}

// Writes inside a transaction are committed together, or dropped together; a refused write
// inside it leaves it open.
TEST(Transactions, CommitRollbackAndRefusedWrites) {
    TempDir tmp;
    const fs::path db = makeFamily(tmp.path(), 10);
    const auto before = contents(db);
    auto t = Table::open(db, OpenMode::ReadWrite);
    t->beginTransaction();
    Record a{Value(101), Value(1), Value("A"), Value(std::string(3000, 'a')), Value(1)};
    t->append(a);
    Record dup{Value(2), Value(1), Value("B"), Value(), Value(1)};
    EXPECT_THROW(t->append(dup), Error);
    EXPECT_TRUE(t->inTransaction());
    t->remove(*t->findKey({Value(4)}), rowWithKey(*t, 4));
    t->rollback();
    EXPECT_FALSE(t->inTransaction());
    EXPECT_EQ(contents(db), before);
    EXPECT_EQ(t->recordCount(), before.size());
    t->beginTransaction();
    t->append(a);
    t->remove(*t->findKey({Value(4)}), rowWithKey(*t, 4));
    t->commit();
    auto now = contents(db);
    EXPECT_EQ(now.size(), before.size());
    EXPECT_EQ(now.back(), contents(db).back());
    EXPECT_EQ(t->read(t->recordCount() - 1), a);
    EXPECT_EQ(problems(db), std::vector<std::string>{});
}

// The journal a writer keeps between commits is emptied at each, never refuses a reader, and
// goes with the last Table of ours that closes; a Table that closes while another holds the
// lock leaves it to that one.
TEST(Transactions, KeptJournalGoesWithTheLastWriter) {
    TempDir tmp;
    const fs::path db = makeFamily(tmp.path(), 10);
    const fs::path journal = db.string() + "-journal";
    auto add = [](Table& t, int k) {
        Record r{Value(k), Value(1), Value("A"), Value(std::string(50, 'a')), Value(1)};
        t.append(r);
    };
    auto a = Table::open(db, OpenMode::ReadWrite);
    add(*a, 101);
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_FALSE(paradox::test::pendingJournal(db));
    EXPECT_EQ(Table::open(db)->recordCount(), 11u);

    auto b = Table::open(db, OpenMode::ReadWrite);
    add(*b, 102);
    a.reset();  // nobody holds the lock: removed, though b kept it too
    EXPECT_FALSE(fs::exists(journal));
    add(*b, 103);  // made again beside the table, not in the removed file
    EXPECT_TRUE(fs::exists(journal));

    a = Table::open(db, OpenMode::ReadWrite);
    add(*a, 104);
    b->beginTransaction();
    a.reset();  // b holds the lock: left to b
    EXPECT_TRUE(fs::exists(journal));
    add(*b, 105);
    b->commit();
    b.reset();
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(contents(db).size(), 15u);
    EXPECT_EQ(problems(db), std::vector<std::string>{});
}

// Power durability adds the syncs (journal and folder before the pages, pages before the
// journal goes, the folder after); the default adds none.
TEST(CrashSafety, PowerDurabilityAddsTheSyncs) {
    TempDir tmp;
    const fs::path db = makeFamily(tmp.path(), 10);
    os::FaultyFileSystem counting;
    FaultGuard guard;
    struct ModeGuard {
        ~ModeGuard() { setDurability(Durability::Process); }
    } mode;
    int ops[2] = {};
    for (Durability d : {Durability::Process, Durability::Power}) {
        setDurability(d);
        os::useFileSystem(&counting);
        auto t = Table::open(db, OpenMode::ReadWrite);
        counting.arm(os::FaultyFileSystem::Fault::None, 0);
        Record r{Value(500 + int(d)), Value(3), Value("Yeni"), Value(std::string(2500, 'y')),
                 Value(5)};
        t->append(r);
        ops[int(d)] = counting.operations();
        os::useFileSystem(nullptr);
    }
    // .DB, .MB, .PX, two .X and their .Y files change: a sync each, the journal's, two folder
    // syncs.
    EXPECT_GE(ops[1] - ops[0], 8) << ops[0] << " / " << ops[1];
    EXPECT_EQ(contents(db).size(), 12u);
    EXPECT_EQ(problems(db), std::vector<std::string>{});
}
