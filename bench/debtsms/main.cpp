// The whole "Sms Gönder" loop (compose, append, write the fields, post; the table closed and
// its files written at the end) for every row of the due-payment list, against SQLite composing
// the same messages and inserting the same records into a table of the outbox's layout in one
// transaction. Three runs, each into an empty outbox; prints every run, the spread and the ratio.
//   bench_debtsms [trainees]
//
// Durability, like for like, measured at both levels: ours commits the run through the table's
// rollback journal, SQLite commits once with its default rollback journal. "process": a crash
// of any program (ours Durability Process, no sync; SQLite synchronous=OFF). "power": also a
// power loss (ours Durability Power; SQLite synchronous=FULL, its default).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "coursedb/fixture.h"
#include "coursedb/schema.h"
#include "datasets.h"
#include "os/locale.h"
#include "paradox/table.h"
#include "reminder.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}
constexpr int kRuns = 3;

void uptime(const char* when) {
    std::printf("  uptime %s: ", when);
    std::fflush(stdout);
    if (std::system("uptime") != 0) std::printf("\n");
}

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err);
        std::exit(1);
    }
}

// The outbox in SQLite with the same 22 columns; the engine numbers MesajNo.
double sqliteRun(const std::filesystem::path& file, const std::vector<debtsms::DueRow>& rows,
                 double now, bool power) {
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    exec(db, power ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    exec(db,
         "CREATE TABLE Mesajlar(MesajNo INTEGER PRIMARY KEY AUTOINCREMENT, Program TEXT, Firma "
         "TEXT, Yil INTEGER,"
         " Kullanici TEXT, Tip INTEGER, Kisi INTEGER, Ad TEXT, Soyad TEXT, Konu TEXT, Metin TEXT, "
         "Telefon TEXT,"
         " GonderimTarih REAL, SonTarih REAL, KayitTarih REAL, YollamaTarih REAL, Durum INTEGER, "
         "Yakinlik TEXT,"
         " Developer TEXT, Cevap TEXT, Sonuc INTEGER, SMSGrupNo INTEGER)");
    const auto t = Clock::now();
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO Mesajlar(Ad,Soyad,Telefon,Metin,KayitTarih,Durum,Yakinlik,Program,Firma,Yil)"
        " VALUES(?,?,?,?,?,0,?,'ZRKUR','ZERNA',?)",
        -1, &ins, nullptr);
    int y = 0, m = 0, d = 0;
    os::decodeDate(now, y, m, d);
    const std::string student = "\xd6\xf0renciye";  // "Öğrenciye" in code page 1254
    for (const debtsms::DueRow& r : rows) {
        std::string text =
            debtsms::composeReminder(debtsms::studentTemplate(), debtsms::Recipient::Student, r);
        text.resize(std::min<std::size_t>(text.size(), 255));
        sqlite3_bind_text(ins, 1, r.ad.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, r.soy.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, r.cepTel.substr(0, 15).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 5, double(long(now)));
        sqlite3_bind_text(ins, 6, student.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 7, y);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return since(t);
}

void summary(const char* name, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("  %-7s runs:", name);
    for (double x : v) std::printf(" %.3f", x);
    std::printf(" s  (best %.3f, median %.3f, spread %.0f%%)\n", v.front(), v[v.size() / 2],
                100.0 * (v.back() - v.front()) / v.front());
}

}  // namespace

int main(int argc, char** argv) {
    const int trainees = argc > 1 ? std::atoi(argv[1]) : 20000;
    std::printf("debtsms queue all: %d reminders, %d runs\n", trainees, kRuns);
    uptime("at start");

    // Every trainee owes two unpaid instalments (one paid instalment each is left out).
    coursedb::CoursePlan plan;
    const paradox::Value due(paradox::Date{paradox::dateFromYmd(2008, 3, 1)});
    for (int i = 0; i < trainees; ++i) {
        const std::string n = std::to_string(i + 1);
        plan.rows.push_back({"MERKEZ",
                             "2008",
                             coursedb::TableId::Kursiyer,
                             {{"AD", "AD" + n},
                              {"SOY", "SOY\xdd" + n},
                              {"V_ADSOYAD", "VELI " + n},
                              {"CEP_TEL", "0532 " + n},
                              {"V_CEPTEL", "0542 " + n}}});
        for (int k = 0; k < 3; ++k)
            plan.rows.push_back({"MERKEZ",
                                 "2008",
                                 coursedb::TableId::Carialt,
                                 {{"ULASKURSIYER", std::int64_t(i + 1)},
                                  {"VADE_TAR", due},
                                  {"TUTARI", 100.5 + k},
                                  {"DURUM", std::int64_t(k == 0 ? 1 : 0)}}});
    }
    auto t = Clock::now();
    coursedb::CourseFixture fixture(plan);
    fixture.install();
    std::printf("  fixture built in %.1f s (not timed)\n", since(t));

    debtsms::Datasets data;
    t = Clock::now();
    data.Query1.open();
    std::printf("  due-payment list: %d rows in %.2f s (not in the figures below)\n",
                data.Query1.recordCount(), since(t));
    std::vector<debtsms::DueRow> rows;
    for (data.Query1.first(); !data.Query1.eof(); data.Query1.next())
        rows.push_back(debtsms::dueRow(data.Query1));
    const double now = os::encodeDate(2008, 3, 14) + 0.5;

    for (const bool power : {false, true}) {
        paradox::setDurability(power ? paradox::Durability::Power : paradox::Durability::Process);
        std::printf(" durability %s:\n", power ? "power loss" : "process crash");
        std::vector<double> ours, lite;
        for (int run = 0; run < kRuns; ++run) {
            data.Table1.open();
            data.Table1.emptyTable();
            int queued = 0;
            t = Clock::now();
            debtsms::queueAll(
                data.Query1, data.Table1, debtsms::studentTemplate(), debtsms::Recipient::Student,
                [now] { return now; }, queued);
            data.Table1.close();
            ours.push_back(since(t));
            if (queued != int(rows.size()))
                std::printf("  MISMATCH: %d queued of %zu\n", queued, rows.size());
            lite.push_back(sqliteRun(fixture.folder() / "outbox.sqlite", rows, now, power));
        }
        data.Table1.open();
        std::printf("  outbox holds %d records after the last run\n", data.Table1.recordCount());
        data.Table1.close();
        summary("ours", ours);
        summary("sqlite", lite);
        std::sort(ours.begin(), ours.end());
        std::sort(lite.begin(), lite.end());
        std::printf("  ratio ours / sqlite (medians): %.1f  (best: %.1f)\n", ours[1] / lite[1],
                    ours[0] / lite[0]);
    }
    uptime("at end");
    return 0;
}
