// The rebuild through the tool's own tables and links (empty, copy, keep one per name) against
// SQLite doing the same work on the same rows in one transaction: INSERT ... SELECT per year,
// programme rows relinked by a join, and the same de-duplication in SQL. Prints the ratio.
//   bench_traineelist [years] [trainees per year] [programme rows per trainee]
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../memory.h"
#include "coursedb/fixture.h"
#include "coursedb/schema.h"
#include "datasets.h"
#include "rebuild.h"

namespace {

using Clock = std::chrono::steady_clock;
// Seconds since t as a double, from the monotonic clock, so wall-clock changes cannot skew the
// phases.
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

using bench::peakMiB;
using bench::resetPeak;

// Progress sink that ignores restart, step and message, so the timed phases do no reporting work.
struct Quiet : traineelist::Progress {
    void restart(int) override {}
    void step() override {}
    void message(std::string_view) override {}
};

// Trainee i of year y is person 4/5*T*y + i: a fifth of each year's names recur the next year.
struct Person {
    std::string soy, ad, no, tc, phone, group;
};
// The person number is p = y * (perYear*4/5) + i; with perYear 5000 the step is 4000, so year 1, i
// 0 gives p 4000, the same as year 0, i 4000. The last fifth of each year therefore recurs as the
// first fifth of the next. SOY and AD come from p alone (p 4000 gives SOY571, AD3), so recurring
// people share a name. DERSHANE_NO comes from y and i, so it differs in every row.
Person person(int y, int i, int perYear) {
    const long p = long(y) * (perYear * 4 / 5) + i;
    char buf[32];
    Person r;
    r.soy = "SOY" + std::to_string(p / 7);
    r.ad = "AD" + std::to_string(p % 7);
    std::snprintf(buf, sizeof buf, "%02d-%05d", y, i);
    r.no = buf;
    std::snprintf(buf, sizeof buf, "%011ld", 10000000000L + p);
    r.tc = buf;
    std::snprintf(buf, sizeof buf, "0532 %03ld %04ld", p % 1000, p % 10000);
    r.phone = buf;
    r.group = "GRUP " + std::to_string(i % 40) + " / B SINIFI DIREKSIYON";
    return r;
}

// Unlike the SQL benchmark's mapping, Date is INTEGER here, because both sides store the day
// number as a whole number (730000 + ...). Any type not listed becomes TEXT.
const char* sqlType(coursedb::FieldType t) {
    using F = coursedb::FieldType;
    switch (t) {
        case F::AutoInc:
        case F::Integer:
        case F::Smallint:
        case F::Date:
        case F::Boolean:
            return "INTEGER";
        case F::Float:
        case F::DateTime:
            return "REAL";
        case F::Blob:
            return "BLOB";
        default:
            return "TEXT";
    }
}

// Runs one or more statements; on any error it prints SQLite's message and the first 200
// characters of the SQL, then ends the process, so later steps never run on a half-built database.
void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n%s\n", err, sql.substr(0, 200).c_str());
        std::exit(1);
    }
}

// Joins the layout's column names with commas, each with the prefix, skipping column 0 (the key)
// unless withKey. For a layout ULAS, ULASKURSIYER, KODU with prefix "P." this gives
// "P.ULASKURSIYER,P.KODU".
std::string columns(const coursedb::Layout& l, bool withKey, const std::string& prefix = "") {
    std::string s;
    for (std::size_t i = withKey ? 0 : 1; i < l.size(); ++i)
        s += (s.empty() ? "" : ",") + prefix + l[i].name;
    return s;
}

// Column 0 becomes INTEGER PRIMARY KEY AUTOINCREMENT, so inserts that omit it get keys 1, 2, 3...
// in insert order. Extra is pasted before the closing parenthesis and must start with a comma.
std::string createTable(const std::string& name, const coursedb::Layout& l,
                        const std::string& extra = "") {
    std::string s = "CREATE TABLE " + name + "(" + l[0].name + " INTEGER PRIMARY KEY AUTOINCREMENT";
    for (std::size_t i = 1; i < l.size(); ++i)
        s += std::string(",") + l[i].name + " " + sqlType(l[i].type);
    return s + extra + ")";
}

}  // namespace

// Arguments go through atoi, so text that is not a number counts as 0.
int main(int argc, char** argv) {
    const int years = argc > 1 ? std::atoi(argv[1]) : 10;
    const int perYear = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int programmes = argc > 3 ? std::atoi(argv[3]) : 3;
    std::printf("rebuild: %d years x %d trainees x %d programme rows\n", years, perYear,
                programmes);

    // The same rows for both sides.
    coursedb::CoursePlan plan;
    // The year string is the years run together: with 3 years it is "200120022003". currentYear is
    // the last of them.
    std::string yil;
    for (int y = 0; y < years; ++y) yil += std::to_string(2001 + y);
    plan.schools = {{"MERKEZ", yil}};
    plan.currentYear = std::to_string(2000 + years);
    for (int y = 0; y < years; ++y) {
        const std::string year = std::to_string(2001 + y);
        for (int i = 0; i < perYear; ++i) {
            const Person p = person(y, i, perYear);
            // The registration date 730000 + y*365 + i%300 is the same value the SQLite side binds
            // as an integer, so both sides hold identical rows.
            plan.rows.push_back({"MERKEZ",
                                 year,
                                 coursedb::TableId::Kursiyer,
                                 {{"DERSHANE_NO", p.no},
                                  {"KAYIT_TARIHI", paradox::Date{730000 + y * 365 + i % 300}},
                                  {"AD", p.ad},
                                  {"SOY", p.soy},
                                  {"KAYIT_TURU", "001"},
                                  {"TCKIMLIK", p.tc},
                                  {"CEP_TEL", p.phone},
                                  {"NOTLAR1", "kayit notu"},
                                  {"GRUBU", p.group},
                                  {"TOPLAMBORC", 1500.0 + i}}});
            // Each programme row links to trainee i by ULASKURSIYER = i + 1, which is the key
            // SQLite's AUTOINCREMENT gives the i-th insert into a fresh year table.
            for (int k = 0; k < programmes; ++k)
                plan.rows.push_back({"MERKEZ",
                                     year,
                                     coursedb::TableId::KursiyerPrg,
                                     {{"ULASKURSIYER", std::int64_t(i + 1)},
                                      {"KODU", "B-" + std::to_string(k)},
                                      {"TARIH", paradox::Date{730000 + y * 365 + k}},
                                      {"DURUM", "01"},
                                      {"PUAN", std::int64_t(50 + k)},
                                      {"GRUBU", p.group}}});
        }
    }
    // Building the fixture is timed only for the message; it is not part of the comparison.
    auto t = Clock::now();
    coursedb::CourseFixture fixture(plan);
    fixture.install();
    std::printf("  fixture built in %.1f s (not timed)\n", since(t));

    // --- ours: the window's tables and links, the three phases ---
    plan = {};
    // The peak is reset before the tables open, so ourPeak - before is the memory added by opening
    // and rebuilding, compared later against the year files' size.
    resetPeak();
    const double before = peakMiB();
    auto data = std::make_unique<traineelist::Datasets>();
    data->open();
    traineelist::WorkingTables w = data->working();
    Quiet quiet;
    const std::vector<std::string> list = traineelist::yearList(yil);
    t = Clock::now();
    traineelist::emptyWorkingTables(w, quiet);
    const double ourEmpty = since(t);
    t = Clock::now();
    traineelist::copyYears(w, list, 'D', "MERKEZ", quiet);
    const double ourCopy = since(t);
    // Counts are taken after the copy and before the de-duplication, so copiedPrg is every
    // programme row copied.
    const int copied = data->Table3.recordCount(), copiedPrg = data->Table6.recordCount();
    t = Clock::now();
    traineelist::keepOnePerName(w, quiet);
    const double ourKeep = since(t);
    const int kept = data->Table3.recordCount();
    // Closing is timed as part of ours, just as SQLite's close falls inside its timed region.
    t = Clock::now();
    data.reset();  // closes every table
    const double ourClose = since(t);
    const double ours = ourEmpty + ourCopy + ourKeep + ourClose;
    const double ourPeak = peakMiB();

    // --- SQLite: same rows, same work, one transaction ---
    const std::string file = (fixture.folder() / "bench.sqlite").string();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const auto& kl = coursedb::storedLayout(coursedb::TableId::Kursiyer);
    const auto pl = coursedb::programmeLayout(coursedb::ProgrammeLayout::A);
    // Loading the year tables into SQLite is one untimed transaction; the clock for SQLite starts
    // only after it commits.
    exec(db, "BEGIN");
    for (int y = 0; y < years; ++y) {
        const std::string n = std::to_string(y + 1);
        exec(db, createTable("KURSIYER_" + n, kl));
        exec(db, createTable("KURSIYERPRG_" + n, pl));
        // This index is filled during the untimed load, so the timed relink does not pay to build
        // it.
        exec(db, "CREATE INDEX IULASKURSIYER_" + n + " ON KURSIYERPRG_" + n + "(ULASKURSIYER)");
        sqlite3_stmt *ins = nullptr, *insp = nullptr;
        // KAYIT_TURU and NOTLAR1 are literals in the SQL, matching the constants in the plan rows.
        sqlite3_prepare_v2(db,
                           ("INSERT INTO KURSIYER_" + n +
                            "(DERSHANE_NO,KAYIT_TARIHI,AD,SOY,KAYIT_TURU,TCKIMLIK,CEP_TEL,NOTLAR1,"
                            "GRUBU,TOPLAMBORC) "
                            "VALUES(?,?,?,?,'001',?,?,'kayit notu',?,?)")
                               .c_str(),
                           -1, &ins, nullptr);
        sqlite3_prepare_v2(db,
                           ("INSERT INTO KURSIYERPRG_" + n +
                            "(ULASKURSIYER,KODU,TARIH,DURUM,PUAN,GRUBU) VALUES(?,?,?,'01',?,?)")
                               .c_str(),
                           -1, &insp, nullptr);
        for (int i = 0; i < perYear; ++i) {
            const Person p = person(y, i, perYear);
            sqlite3_bind_text(ins, 1, p.no.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(ins, 2, 730000 + y * 365 + i % 300);
            sqlite3_bind_text(ins, 3, p.ad.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 4, p.soy.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 5, p.tc.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 6, p.phone.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 7, p.group.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(ins, 8, 1500.0 + i);
            sqlite3_step(ins);
            sqlite3_reset(ins);
            for (int k = 0; k < programmes; ++k) {
                const std::string code = "B-" + std::to_string(k);
                sqlite3_bind_int(insp, 1, i + 1);
                sqlite3_bind_text(insp, 2, code.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(insp, 3, 730000 + y * 365 + k);
                sqlite3_bind_int(insp, 4, 50 + k);
                sqlite3_bind_text(insp, 5, p.group.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(insp);
                sqlite3_reset(insp);
            }
        }
        sqlite3_finalize(ins);
        sqlite3_finalize(insp);
    }
    // The working tables as stored: ISOY_AD byte for byte; the source key kept for the relink.
    exec(db, createTable("TMP_KURSIYER", kl, ",SRC_ULAS INTEGER"));
    exec(db, "CREATE INDEX ISOY_AD ON TMP_KURSIYER(SOY COLLATE BINARY, AD COLLATE BINARY)");
    // Serves the relink join's T.DEVRE = p AND T.SRC_ULAS = P.ULASKURSIYER lookup.
    exec(db, "CREATE INDEX ISRC ON TMP_KURSIYER(DEVRE, SRC_ULAS)");
    exec(db, createTable("TMP_KURSIYERPRG", pl));
    exec(db, "COMMIT");

    // The connection is reopened inside the timed region, so SQLite's time covers open, work,
    // commit and close.
    sqlite3_close(db);
    t = Clock::now();
    sqlite3_open(file.c_str(), &db);
    // synchronous applies per connection, so it has to be set again after reopening.
    exec(db, "PRAGMA synchronous=OFF");
    exec(db, "BEGIN");
    exec(db, "DELETE FROM TMP_KURSIYER");
    exec(db, "DELETE FROM TMP_KURSIYERPRG");
    const std::string kcols = columns(kl, false);
    std::string kselect;
    // The select list copies each trainee column as K.name, but DEVRE gets the placeholder ?DEVRE?
    // (7 characters), replaced below with the year's 1-based position in the list.
    for (std::size_t i = 1; i < kl.size(); ++i)
        kselect += std::string(i > 1 ? "," : "") +
                   (kl[i].name == "DEVRE" ? std::string("?DEVRE?") : "K." + kl[i].name);
    for (std::size_t p = 1; p <= list.size(); ++p) {
        // The table suffix is the year minus 2000: "2003" gives KURSIYER_3, the table created for
        // y = 2.
        const std::string n = std::to_string(std::stoi(list[p - 1]) - 2000);
        std::string sel = kselect;
        sel.replace(sel.find("?DEVRE?"), 7, std::to_string(p));
        // ORDER BY K.ULAS gives the copies new AUTOINCREMENT keys in the source order; SRC_ULAS
        // keeps the old key for the relink.
        exec(db, "INSERT INTO TMP_KURSIYER(" + kcols + ",SRC_ULAS) SELECT " + sel +
                     ",K.ULAS FROM KURSIYER_" + n + " K ORDER BY K.ULAS");
        // columns(pl, false, "P.") begins with "P.ULASKURSIYER,"; cutting that prefix and putting
        // T.ULAS first makes each copied programme row point at its trainee's new key.
        exec(db, "INSERT INTO TMP_KURSIYERPRG(" + columns(pl, false) + ") SELECT T.ULAS," +
                     columns(pl, false, "P.").substr(std::string("P.ULASKURSIYER,").size()) +
                     " FROM KURSIYERPRG_" + n + " P JOIN TMP_KURSIYER T ON T.DEVRE=" +
                     std::to_string(p) + " AND T.SRC_ULAS=P.ULASKURSIYER ORDER BY T.ULAS, P.ULAS");
    }
    // Keeps only the lowest ULAS for each SOY, AD pair, that is, the first copy in list order.
    // Programme rows of removed trainees stay.
    exec(db,
         "DELETE FROM TMP_KURSIYER WHERE ULAS NOT IN (SELECT MIN(ULAS) FROM TMP_KURSIYER GROUP BY "
         "SOY, AD)");
    exec(db, "COMMIT");
    sqlite3_close(db);
    // Only the block from the reopen to the close is timed.
    const double lite = since(t);
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* q = nullptr;
    // Both counts are read after the timed region, on a new connection.
    sqlite3_prepare_v2(
        db, "SELECT (SELECT COUNT(*) FROM TMP_KURSIYER),(SELECT COUNT(*) FROM TMP_KURSIYERPRG)", -1,
        &q, nullptr);
    sqlite3_step(q);
    const int liteKept = sqlite3_column_int(q, 0), litePrg = sqlite3_column_int(q, 1);
    sqlite3_finalize(q);
    sqlite3_close(db);

    std::printf(
        "  ours:   empty %.2f s, copy %.2f s, keep one per name %.2f s, close %.2f s = %.2f s "
        "(%d trainees, %d programme rows copied; %d kept);\n          peak memory of the process "
        "during "
        "the rebuild %.0f MiB (%.0f MiB before it)\n",
        ourEmpty, ourCopy, ourKeep, ourClose, ours, copied, copiedPrg, kept, ourPeak, before);
    std::printf("  sqlite: %.3f s (%d kept, %d programme rows)\n", lite, liteKept, litePrg);
    std::printf(
        "  durability: ours [Engine] Durability=Process (a commit survives a crash of any process, "
        "no sync);"
        " sqlite rollback journal, synchronous=OFF (a commit survives a crash of the process)\n");
    // The year tables: every file of the family in the folders named by a year.
    double yearFiles = 0;
    // A year folder is one whose name has four characters and starts with a digit; only files
    // under such folders are summed.
    for (const auto& e : std::filesystem::recursive_directory_iterator(fixture.folder()))
        if (e.is_regular_file() && e.path().parent_path().filename().string().size() == 4 &&
            std::isdigit(static_cast<unsigned char>(e.path().parent_path().filename().string()[0])))
            yearFiles += static_cast<double>(e.file_size()) / (1 << 20);
    std::printf("  year tables' files %.1f MiB; peak added by the rebuild %.0f MiB (%.2fx)\n",
                yearFiles, ourPeak - before, (ourPeak - before) / yearFiles);
    // Programme rows are compared against the count taken before keepOnePerName, since the SQLite
    // side deletes no programme rows.
    if (liteKept != kept || litePrg != copiedPrg)
        std::printf("  MISMATCH between the two results\n");
    std::printf("  ratio ours / sqlite: %.1f\n", ours / lite);
    return 0;
}
