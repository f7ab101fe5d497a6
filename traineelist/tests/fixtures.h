// Course databases for the rebuild's tests: trainees and programme rows seeded per year folder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "coursedb/fixture.h"
#include "db/table.h"
#include "rebuild.h"

namespace tltest {

// One trainee of a year folder; `no` (DERSHANE_NO) marks it, its programme rows get KODU
// "<no>/<letter>".
struct Trainee {
    std::string year, soy, ad, no;
    int programmes = 1;
};

inline coursedb::CoursePlan plan(const std::string& yil, const std::vector<Trainee>& trainees,
                                 const std::string& currentYear = "2005") {
    coursedb::CoursePlan s;
    s.schools = {{"MERKEZ", yil}};
    s.currentYear = currentYear;
    std::map<std::string, std::int64_t> keys;  // keys run 1, 2, ... per year folder
    for (const Trainee& t : trainees) {
        const std::int64_t key = ++keys[t.year];
        s.rows.push_back(
            {"MERKEZ",
             t.year,
             coursedb::TableId::Kursiyer,
             {{"SOY", t.soy}, {"AD", t.ad}, {"DERSHANE_NO", t.no}, {"DEVRE", std::int64_t(77)}}});
        for (int i = 0; i < t.programmes; ++i)
            s.rows.push_back({"MERKEZ",
                              t.year,
                              coursedb::TableId::KursiyerPrg,
                              {{"ULASKURSIYER", key}, {"KODU", t.no + "/" + char('a' + i)}}});
    }
    return s;
}

// A working trainee row as the checks compare it.
struct Row {
    std::string no;
    std::int64_t devre = 0;
    bool operator==(const Row&) const = default;
};

struct Working {
    std::vector<Row> trainees;       // key order
    std::vector<std::int64_t> keys;  // ULAS of each, same order
    std::map<std::string, std::string>
        programmes;  // KODU -> DERSHANE_NO of the linked trainee, "-" when none
};

inline Working readWorking() {
    Working w;
    db::Table t("check");
    t.setDatabaseName("ZRNKURS001");
    t.setTableName("TMP_KURSIYER.DB");
    t.open();
    std::map<std::int64_t, std::string> byKey;
    for (t.first(); !t.eof(); t.next()) {
        w.trainees.push_back(
            {t.fieldByName("DERSHANE_NO").asString(), t.fieldByName("DEVRE").asInteger()});
        w.keys.push_back(t.fieldByName("ULAS").asInteger());
        byKey[w.keys.back()] = w.trainees.back().no;
    }
    db::Table p("checkprg");
    p.setDatabaseName("ZRNKURS001");
    p.setTableName("Tmp_KURSIYERPRG.DB");
    p.open();
    for (p.first(); !p.eof(); p.next()) {
        auto it = byKey.find(p.fieldByName("ULASKURSIYER").asInteger());
        w.programmes[p.fieldByName("KODU").asString()] = it == byKey.end() ? "-" : it->second;
    }
    return w;
}

// Records what the run showed.
class Recorder : public traineelist::Progress {
public:
    void restart(int maximum) override { maxima.push_back(maximum); }
    void step() override { ++steps; }
    void message(std::string_view text) override { messages.emplace_back(text); }
    std::vector<int> maxima;
    int steps = 0;
    std::vector<std::string> messages;
};

}  // namespace tltest
