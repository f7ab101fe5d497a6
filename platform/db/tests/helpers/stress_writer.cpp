// One of several writer processes of the multi-process test: random appends, edits and deletes
// through a db::Table on one keyed table; every write the layer acknowledged goes to a log.
//   db_stress_writer <folder> <table> <writer number> <operations> <log file>
// Log lines: "A key tag", "U key old new", "D key old". Refusals because another writer changed
// or deleted the row (or held the table) are expected and not logged. Exit 0, or 2 with the
// error on stderr for any other failure.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "db/db.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: db_stress_writer folder table writer operations log\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int writer = std::atoi(argv[3]);
    const int operations = std::atoi(argv[4]);
    std::FILE* log = std::fopen(argv[5], "w");
    if (!log) return 2;
    db::Session::instance().setConfig(db::Config(folder + "/writer.ini"));
    std::mt19937 rng(static_cast<unsigned>(writer) * 7919u + 1u);
    db::Table t;
    t.setDatabaseName(folder);
    t.setTableName(argv[2]);
    t.open();
    db::Field& key = t.fieldByName("ULAS");
    db::Field& tag = t.fieldByName("TAG");
    int refused = 0;
    for (int op = 0; op < operations; ++op) {
        const std::string mine = "w" + std::to_string(writer) + "-" + std::to_string(op);
        const unsigned kind = rng() % 10;
        try {
            if (kind < 4 || t.isEmpty()) {
                t.append();
                tag.setAsString(mine);
                t.post();
                std::fprintf(log, "A %lld %s\n", static_cast<long long>(key.asInteger()),
                             mine.c_str());
            } else if (kind < 9) {
                t.first();
                t.moveBy(static_cast<int>(rng() % static_cast<unsigned>(t.recordCount())));
                const long long k = key.asInteger();
                const std::string old = tag.asString();
                if (kind < 7) {
                    t.edit();
                    tag.setAsString(mine);
                    t.post();
                    std::fprintf(log, "U %lld %s %s\n", k, old.c_str(), mine.c_str());
                } else {
                    t.remove();
                    std::fprintf(log, "D %lld %s\n", k, old.c_str());
                }
            } else {
                t.refresh();
            }
            std::fflush(log);
        } catch (const db::DatabaseError& e) {
            using K = db::DatabaseError::Kind;
            if (e.kind() != K::RecordChanged && e.kind() != K::RecordDeleted &&
                e.kind() != K::Locked) {
                std::fprintf(stderr, "writer %d, operation %d: %s\n", writer, op, e.what());
                return 2;
            }
            ++refused;
            if (t.state() != db::dsBrowse) t.cancel();
            t.refresh();
        }
    }
    std::fclose(log);
    std::fprintf(stderr, "writer %d: %d refused\n", writer, refused);
    return 0;
}
