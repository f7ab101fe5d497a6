// Another program of the multi-process tests: appends one row through a db::Table, as a second
// tool on the same folder would, and ends.
//   db_append_row <folder> <table> <field>=<text> ...
// Exit 0, or 2 with the error on stderr.
#include <cstdio>
#include <string>

#include "db/db.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: db_append_row folder table field=text...\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        db::Session::instance().setConfig(db::Config(folder + "/writer.ini"));
        db::Table t;
        t.setDatabaseName(folder);
        t.setTableName(argv[2]);
        t.open();
        t.append();
        for (int i = 3; i < argc; ++i) {
            const std::string pair = argv[i];
            const auto eq = pair.find('=');
            t.fieldByName(pair.substr(0, eq)).setAsString(pair.substr(eq + 1));
        }
        t.post();
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
