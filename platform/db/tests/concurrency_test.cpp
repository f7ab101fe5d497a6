// Several real processes append, edit and delete through datasets on one table at once; every
// write a process was told succeeded must be in the final table, and nothing else.
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <sstream>

#include "fixture.h"

extern char** environ;

TEST_F(DbTest, ConcurrentWritersLoseNoAcknowledgedWrite) {
    constexpr int kWriters = 4;
    constexpr int kOperations = 400;
    const fs::path data = dir / "data";
    paradox::Table::create(
        data / "STRESS.DB",
        {{"ULAS", paradox::FieldType::AutoInc, 0}, {"TAG", paradox::FieldType::Alpha, 20}}, 1);
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        const std::string args[] = {DB_STRESS_WRITER,
                                    data.string(),
                                    "STRESS.DB",
                                    std::to_string(w),
                                    std::to_string(kOperations),
                                    (dir / ("log" + std::to_string(w))).string()};
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, DB_STRESS_WRITER, nullptr, nullptr, argv.data(), environ), 0);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed";
    }

    // Each key's history: its appended tag, then acknowledged edits, each from the value the
    // writer had read. With no write lost they form one chain; a delete ends it.
    std::map<long long, std::string> appended, deletedFrom;
    std::map<long long, std::map<std::string, std::string>> edits;  // key -> old -> new
    int acknowledged = 0;
    for (int w = 0; w < kWriters; ++w) {
        std::ifstream in(dir / ("log" + std::to_string(w)));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            char kind = 0;
            long long key = 0;
            std::string a, b;
            s >> kind >> key >> a >> b;
            ++acknowledged;
            if (kind == 'A') {
                EXPECT_TRUE(appended.emplace(key, a).second)
                    << "key " << key << " handed out twice";
            } else if (kind == 'U') {
                EXPECT_TRUE(edits[key].emplace(a, b).second)
                    << "two edits of key " << key << " from " << a;
            } else {
                EXPECT_TRUE(deletedFrom.emplace(key, a).second)
                    << "key " << key << " deleted twice";
            }
        }
    }
    EXPECT_GT(acknowledged, kWriters * kOperations / 2);

    std::map<long long, std::string> stored;
    paradox::Table::open(data / "STRESS.DB")->scan([&](std::uint32_t, const paradox::Record& r) {
        stored[r[0].asInt()] = r[1].asString();
    });
    for (const auto& [key, first] : appended) {
        SCOPED_TRACE("key " + std::to_string(key));
        std::string value = first;
        auto& chain = edits[key];
        while (true) {
            auto it = chain.find(value);
            if (it == chain.end()) break;
            value = it->second;
            chain.erase(it);
        }
        EXPECT_TRUE(chain.empty()) << "an acknowledged edit was lost";
        if (auto d = deletedFrom.find(key); d != deletedFrom.end()) {
            EXPECT_EQ(d->second, value) << "deleted a value it had not read";
            EXPECT_EQ(stored.count(key), 0u) << "an acknowledged delete was lost";
        } else {
            ASSERT_EQ(stored.count(key), 1u) << "an acknowledged row was lost";
            EXPECT_EQ(stored[key], value);
        }
    }
    for (const auto& [key, value] : stored)
        EXPECT_EQ(appended.count(key), 1u) << "row " << key << " nobody wrote";
}

namespace {
// Runs another program to its end; true when it succeeded.
bool runToEnd(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

// Between two searches of an open table another program appends a row: the second search finds
// it, through the one check of the files a master move makes (nothing here refreshes or reopens).
TEST_F(DbTest, SearchOfAnOpenTableSeesRowsAnotherProgramCommitted) {
    addTrainees({{"Ali", "Kaya"}});  // key 1; the other program's rows get 2, 3, ...
    db::Table all, grouped;
    openTrainees(all);
    grouped.setFilterConditions({{"SOY", db::FilterOp::Equal, std::string("Yeni")}});
    grouped.setFiltered(true);
    openTrainees(grouped);
    const std::string data = (dir / "data").string();
    auto otherProgramAppends = [&](const char* ad) {
        ASSERT_TRUE(
            runToEnd({DB_APPEND_ROW, data, "KURSIYER.DB", std::string("AD=") + ad, "SOY=Yeni"}));
    };
    struct Search {
        const char* what;
        db::Table& table;
        const char* field;
        db::Value value;
    };
    const std::vector<Search> searches = {
        {"locate by a field", all, "AD", std::string("Veli")},
        {"locate by the key", all, "ULAS", std::int64_t{3}},
        {"locate under a filter", grouped, "AD", std::string("Ece")},
    };
    const char* appended[] = {"Veli", "Can", "Ece"};
    for (std::size_t i = 0; i < searches.size(); ++i) {
        const Search& s = searches[i];
        SCOPED_TRACE(s.what);
        EXPECT_FALSE(s.table.locate(s.field, s.value));
        otherProgramAppends(appended[i]);
        ASSERT_TRUE(s.table.locate(s.field, s.value));
        EXPECT_EQ(s.table.fieldByName("AD").asString(), appended[i]);
        EXPECT_EQ(s.table.fieldByName("SOY").asString(), "Yeni");
    }
    // A filter set after the other program's write starts from its rows too.
    otherProgramAppends("Nur");
    grouped.setFilterConditions({{"AD", db::FilterOp::Equal, std::string("Nur")}});
    ASSERT_FALSE(grouped.isEmpty());
    EXPECT_EQ(grouped.fieldByName("SOY").asString(), "Yeni");
    EXPECT_EQ(column(all, "AD"), (std::vector<std::string>{"Ali", "Veli", "Can", "Ece", "Nur"}));
}

// Another program adds detail rows between master moves: each move finds them, through the one
// check of the files it makes, wherever they fall in the detail's order.
TEST_F(DbTest, MasterMoveSeesDetailRowsAnotherProgramCommitted) {
    const auto keys = addTrainees({{"A", ""}, {"B", ""}, {"C", ""}});
    const std::string data = (dir / "data").string();
    auto otherProgramAppends = [&](std::int64_t link, const char* kodu) {
        ASSERT_TRUE(
            runToEnd({DB_APPEND_ROW, data, "KURSIYERPRG.DB", "ULASKURSIYER=" + std::to_string(link),
                      std::string("KODU=") + kodu}));
    };
    otherProgramAppends(keys[0], "P1");
    otherProgramAppends(keys[1], "P2");
    db::Table master, detail;
    db::DataSource ds(&master);
    openTrainees(master);
    detail.setDatabaseName("TESTDB");
    detail.setTableName("KURSIYERPRG.DB");
    detail.setIndexFieldNames("ULASKURSIYER");
    detail.setMasterSource(&ds);
    detail.setMasterFields("ULAS");
    detail.open();
    EXPECT_EQ(column(detail, "KODU"), (std::vector<std::string>{"P1"}));
    master.next();
    EXPECT_EQ(column(detail, "KODU"), (std::vector<std::string>{"P2"}));
    otherProgramAppends(keys[0], "Q1");
    otherProgramAppends(keys[2], "Q3");
    master.prior();
    EXPECT_EQ(column(detail, "KODU"), (std::vector<std::string>{"P1", "Q1"}));
    master.last();
    EXPECT_EQ(column(detail, "KODU"), (std::vector<std::string>{"Q3"}));
    otherProgramAppends(keys[1], "Q2");
    master.prior();
    EXPECT_EQ(column(detail, "KODU"), (std::vector<std::string>{"P2", "Q2"}));
}
