// A small course folder for the bulk entry tests: groups (some without a listed staff member or
// a start date, some with quotes and stars in their names), trainees and programme rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coursedb/fixture.h"
#include "db/table.h"
#include "os/cp1254.h"
#include "os/locale.h"
#include "paradox/hooks.h"

namespace betest {

using coursedb::TableId;
using V = paradox::Value;

inline std::string tr(const char* utf8) { return os::cp1254::fromUtf8(utf8); }
inline V date(int y, int m, int d) { return V(paradox::Date{paradox::dateFromYmd(y, m, d)}); }
inline double day(int y, int m, int d) { return os::encodeDate(y, m, d); }

inline const std::string kQuoted = "ALFA O'NEIL \"X\"";
inline const std::string kLong = std::string(120, 'U');  // wider than the programme row's group

// Trainees 1-8 (keys in order). Programme rows of "B GRUBU" on 05.01.2008: trainee 1 twice
// (the first graded), trainee 2, and trainee 8, whose own group is another. Trainees 3 and 5
// have theirs on another day, trainee 4 in a group whose name only begins with "B GRUBU",
// trainee 7 in the quoted group; trainee 6 has none.
inline coursedb::CoursePlan plan() {
    coursedb::CoursePlan p;
    const auto year = [&](TableId t, coursedb::Row r) {
        p.rows.push_back({"MERKEZ", "2008", t, std::move(r)});
    };
    const auto codes = [&](TableId t, coursedb::Row r) {
        p.rows.push_back({"", "", t, std::move(r)});
    };
    year(TableId::Personel, {{"AD", "Kemal"}, {"SOY", "Aksoy"}});
    year(TableId::Personel, {{"AD", tr("Sevgi")}, {"SOY", tr("Ünal")}});
    const struct {
        std::string name;
        std::int64_t staff;
        bool start;
        int month;
    } groups[] = {{"B GRUBU", 1, true, 1},         {"A2 GRUBU", 2, true, 2},
                  {kQuoted, 1, false, 0},          {"ARA*", 2, true, 3},
                  {"KAYIP PERSONEL", 99, true, 4}, {"PERSONELSIZ", 0, true, 5},
                  {"abc grubu", 2, true, 6},       {"B GRUBU EK", 1, true, 7}};
    for (const auto& g : groups) {
        coursedb::Row r = {{"GRUP_ADI", g.name}, {"KAPASITE", 20}};
        if (g.staff) r.push_back({"ULASPERSONEL1", g.staff});
        if (g.start) r.push_back({"BASLAMA_TARIHI", date(2008, g.month, 5)});
        year(TableId::Gruptop, r);
    }
    const char* const people[][3] = {
        {"Ahmet", "Yılmaz", "B GRUBU"}, {"Ayşe", "Kaya", "B GRUBU"},
        {"Mehmet", "Demir", "B GRUBU"}, {"Zeynep", "Şahin", "A2 GRUBU"},
        {"Ali", "Çelik", "B GRUBU"},    {"Elif", "Koç", "B GRUBU"}};
    for (const auto& t : people)
        year(TableId::Kursiyer, {{"AD", tr(t[0])}, {"SOY", tr(t[1])}, {"GRUBU", t[2]}});
    year(TableId::Kursiyer, {{"AD", "Can"}, {"SOY", "Ok"}, {"GRUBU", kQuoted}});
    year(TableId::Kursiyer, {{"AD", "Deniz"}, {"SOY", "Ak"}, {"GRUBU", "A2 GRUBU"}});
    const auto prg = [&](std::int64_t trainee, const std::string& group, V when,
                         std::int64_t puan = -1) {
        coursedb::Row r = {
            {"ULASKURSIYER", trainee}, {"KODU", "ESKI"}, {"TARIH", when}, {"GRUBU", group}};
        if (puan >= 0) r.push_back({"PUAN", puan});
        year(TableId::KursiyerPrg, r);
    };
    prg(1, "B GRUBU", date(2008, 1, 5), 70);
    prg(1, "B GRUBU", date(2008, 1, 5));
    prg(2, "B GRUBU", date(2008, 1, 5));
    prg(3, "B GRUBU", date(2008, 1, 6));
    prg(4, "B GRUBU EK", date(2008, 1, 5));
    prg(5, "B GRUBU", date(2008, 1, 6));
    prg(7, kQuoted, date(2008, 1, 5));
    prg(8, "B GRUBU", date(2008, 1, 5));
    // Another code group first: the status list must leave it out.
    codes(TableId::KodAlt, {{"ULASKODTOP", 7}, {"KODU", "0RH+"}, {"ACIKLAMA", "0 Rh+"}});
    codes(TableId::KodAlt, {{"ULASKODTOP", 13}, {"KODU", "D"}, {"ACIKLAMA", "Devam Ediyor"}});
    codes(TableId::KodAlt, {{"ULASKODTOP", 13}, {"KODU", "T"}, {"ACIKLAMA", tr("Tamamlandı")}});
    codes(TableId::Prgkod, {{"SIRA", 1}, {"KODU", "B-TEO"}, {"ACIKLAMA", tr("B Teorik Eğitim")}});
    codes(TableId::Prgkod, {{"SIRA", 2}, {"KODU", "B-DIR"}, {"ACIKLAMA", "B Direksiyon"}});
    return p;
}

// A programme row as stored, in key order.
struct Prg {
    std::int64_t trainee = 0;
    std::string kodu, durum, grubu;
    double tarih = 0;
    bool puanNull = true;
    std::int64_t puan = 0;
};

inline std::vector<Prg> programmeRows() {
    db::Table t("check");
    t.setDatabaseName("ZRNKURS001");
    t.setTableName("KURSIYERPRG.DB");
    t.open();
    std::vector<Prg> out;
    for (t.first(); !t.eof(); t.next())
        out.push_back({t.fieldByName("ULASKURSIYER").asInteger(), t.fieldByName("KODU").asString(),
                       t.fieldByName("DURUM").asString(), t.fieldByName("GRUBU").asString(),
                       t.fieldByName("TARIH").asDateTime(), t.fieldByName("PUAN").isNull(),
                       t.fieldByName("PUAN").asInteger()});
    return out;
}

inline constexpr std::size_t kSeededProgrammeRows = 8;

// While it lives, appends to KURSIYERPRG.DB in tables opened afterwards fail ("disk full")
// once `allowed` appending writes went through (held rows committed together are one write).
class RefuseProgrammeAppends {
public:
    RefuseProgrammeAppends() : ext_(std::make_shared<Extension>()) {
        paradox::addTableExtension(ext_);
    }
    ~RefuseProgrammeAppends() { paradox::removeTableExtension(ext_); }
    void allow(int appends) { ext_->allowed = appends; }
    void allowAll() { ext_->allowed = 1 << 30; }

private:
    struct Extension : paradox::TableExtension {
        struct Observer : paradox::TableObserver {
            explicit Observer(Extension* e) : owner(e) {}
            void beforeWrite(paradox::Table&, paradox::WriteKind kind) override {
                if (kind == paradox::WriteKind::Append && owner->allowed-- <= 0)
                    throw paradox::Error(paradox::ErrorKind::Io, "disk full");
            }
            Extension* owner;
        };
        std::unique_ptr<paradox::TableObserver> attach(paradox::Table& t,
                                                       std::vector<paradox::IndexInfo>&,
                                                       bool&) override {
            return t.path().filename() == "KURSIYERPRG.DB" ? std::make_unique<Observer>(this)
                                                           : nullptr;
        }
        int allowed = 1 << 30;
    };
    std::shared_ptr<Extension> ext_;
};

}  // namespace betest
