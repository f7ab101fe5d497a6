#include "fixture.h"

#include "coursedb/schema.h"
#include "os/cp1254.h"
#include "paradox/table.h"
#include "transfer/folders.h"

namespace smtest {

using coursedb::TableId;
using studentmover::Kind;
using V = paradox::Value;

std::string tr(const char* utf8) { return os::cp1254::fromUtf8(utf8); }

const std::string kLongGroup = tr("2007-OCAK B SINIFI HAFTA İÇİ");
const std::string kPicture =
    std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x02", 14) + std::string(300, '\x7F') + "\xFF\xD9";
const std::string kLongMemo =
    tr("Özel not: sınav günü değişecek; ödeme planı şubatta yeniden konuşulacak. ") +
    std::string(200, 'x');

namespace {

V day(int y, int m, int d) { return V(paradox::Date{paradox::dateFromYmd(y, m, d)}); }

coursedb::SeedRow src(TableId t, coursedb::Row row) {
    return {"MERKEZ", "2007", t, std::move(row)};
}

}  // namespace

coursedb::CoursePlan moverPlan() {
    coursedb::CoursePlan plan;
    plan.schools = {
        {"MERKEZ", "20072008"}, {"KADIKOY", "2008"}, {"BOS", ""}, {"BOZUK", "200720082"}};
    plan.currentSchool = "MERKEZ";
    plan.currentYear = "2008";
    auto& r = plan.rows;
    // Source trainees: 1 has rows of every kind, 2 a payment and a task, 3 nothing.
    r.push_back(src(TableId::Kursiyer, {{"DERSHANE_NO", "2007-001"},
                                        {"KAYIT_TARIHI", day(2007, 3, 14)},
                                        {"AD", "Ali"},
                                        {"SOY", "Veli"},
                                        {"KAYIT_TURU", "001"},
                                        {"ULASDANISMAN", 77},
                                        {"RESIM", kPicture},
                                        {"NOTLAR_OZEL", kLongMemo},
                                        {"YDIL", true},
                                        {"DEVRE", 2},
                                        {"OOBP", 3.25},
                                        {"CEP_TEL", "0532 111 22 33"},
                                        {"V_ADSOYAD", tr("Hasan Veli")},
                                        {"TCKIMLIK", "12345678901"},
                                        {"NOTLAR1", "not 1"},
                                        {"NOTLAR2", "not 2"},
                                        {"NOTLAR3", "not 3"},
                                        {"NOTLAR4", "not 4"},
                                        {"NOTLAR5", "not 5"},
                                        {"OLUSTURAN", 3},
                                        {"OLUSTURMA_TARIHI", day(2007, 3, 14)},
                                        {"DEGISTIREN", 4},
                                        {"DEGISTIRME_TARIHI", day(2007, 5, 1)},
                                        {"ULASREFERANS", 12},
                                        {"ULASKAYITYAPAN", 6},
                                        {"ILISKI_ULAS", 5},
                                        {"ACILERISIM", tr("Ayşe Veli")},
                                        {"ACILERISIMYAKINLIK", "Annesi"},
                                        {"ACILEVTEL", "0212 1"},
                                        {"ACILISTEL", "0212 2"},
                                        {"ACILCEPTEL", "0533 3"},
                                        {"GRUBU", kLongGroup}}));
    r.push_back(
        src(TableId::Kursiyer,
            {{"DERSHANE_NO", "2007-002"}, {"AD", tr("Ayşe")}, {"SOY", "Kaya"}, {"GRUBU", "MART"}}));
    r.push_back(src(TableId::Kursiyer,
                    {{"DERSHANE_NO", "2007-003"}, {"AD", tr("Ömer")}, {"SOY", tr("Çelik")}}));

    for (int i = 1; i <= 2; ++i)
        r.push_back(src(TableId::Carialt, {{"ULASKURSIYER", 1},
                                           {"DERSH_NO", "2007-001"},
                                           {"VADE_TAR", day(2007, 4, i)},
                                           {"TUTARI", 1250.5 * i},
                                           {"DURUM", 0},
                                           {"ULASFIS1", 9},
                                           {"MENTEG", true},
                                           {"OLUSTURAN", 3}}));
    r.push_back(
        src(TableId::Carialt, {{"ULASKURSIYER", 2}, {"DERSH_NO", "2007-002"}, {"TUTARI", 400.0}}));
    for (int i = 1; i <= 2; ++i)
        r.push_back(src(TableId::KursiyerPrg, {{"ULASKURSIYER", 1},
                                               {"KODU", "B-TEO"},
                                               {"TARIH", day(2007, 4, 10 + i)},
                                               {"DURUM", "D"},
                                               {"PUAN", 80 + i},
                                               {"GRUBU", kLongGroup}}));
    r.push_back(src(TableId::SinavKurs1, {{"SINAVTURU", 1},
                                          {"SINAVTARIHI", day(2007, 6, 1)},
                                          {"ULASKURSIYER", 1},
                                          {"DERSHANENO", "2007-001"},
                                          {"CEVAP1", "ABCDA"},
                                          {"PUAN1", 88.5}}));
    r.push_back(
        src(TableId::SinavKurs21, {{"SINAVTURU", 2}, {"ULASKURSIYER", 1}, {"DOGRU5", 12.0}}));
    r.push_back(src(TableId::Mebsinav, {{"ULASKURSIYER", 1},
                                        {"SINAVKODU", "E01"},
                                        {"TARIH", day(2007, 7, 2)},
                                        {"PUAN", 72},
                                        {"DURUM", 1},
                                        {"HAK", 3}}));
    r.push_back(src(TableId::Kurharc, {{"ULASKURSIYER", 1},
                                       {"DERSH_NO", "2007-001"},
                                       {"ACIKLAMA", tr("Harç")},
                                       {"TUTARI", 90.0},
                                       {"ULASFIS", 4},
                                       {"FENTEG", false}}));
    r.push_back(src(TableId::Kurislem,
                    {{"ULASKURSIYER", 1}, {"ISLEMKODU", "EVR"}, {"TARIH", day(2007, 8, 1)}}));
    r.push_back(src(TableId::Kurislem, {{"ULASKURSIYER", 2}, {"ISLEMKODU", "FOTO"}}));
    r.push_back(src(TableId::KursiyerNot, {{"ULASKURSIYER", 1},
                                           {"TARIH", day(2007, 9, 9)},
                                           {"ACIKLAMA", "Not"},
                                           {"NOTLAR", kLongMemo}}));
    // The target year already holds one trainee with a payment row.
    r.push_back({"KADIKOY",
                 "2008",
                 TableId::Kursiyer,
                 {{"DERSHANE_NO", "2008-001"}, {"AD", "Mevcut"}, {"SOY", tr("Kişi")}}});
    r.push_back({"KADIKOY", "2008", TableId::Carialt, {{"ULASKURSIYER", 1}, {"TUTARI", 10.0}}});
    return plan;
}

Pairs::Pairs() {
    master_.setDataSet(&source_[0]);
    for (const auto& k : studentmover::kinds()) {
        studentmover::setUpTable(source_[int(k.kind)], k.kind, true, &master_);
        studentmover::setUpTable(target_[int(k.kind)], k.kind, false, nullptr);
    }
}

void Pairs::open(const std::string& base, const std::string& srcSchool, const std::string& srcYear,
                 const std::string& tgtSchool, const std::string& tgtYear, int count) {
    for (int i = 0; i < count; ++i) {
        const auto& k = studentmover::kinds()[i];
        for (auto [t, school, year] : {std::tuple(&source_[i], srcSchool, srcYear),
                                       std::tuple(&target_[i], tgtSchool, tgtYear)}) {
            t->close();
            t->setTableName(studentmover::tablePath(base, school, year, k.file));
            t->open();
        }
    }
}

studentmover::PairTables Pairs::tables() {
    studentmover::PairTables t;
    for (int i = 0; i < studentmover::kKindCount; ++i)
        t.source[i] = &source_[i], t.target[i] = &target_[i];
    return t;
}

studentmover::Sides Pairs::sides() const {
    return {studentmover::folderOf(source_[0].tableName()),
            studentmover::folderOf(target_[0].tableName())};
}

std::vector<db::Record> rowsOf(const coursedb::CourseFixture& fx, const std::string& school,
                               const std::string& year, TableId id) {
    db::Table t;
    t.setDatabaseName(fx.tree().schoolYear(school, year).string());
    t.setTableName(std::string(coursedb::table(id).fileName));
    t.open();
    std::vector<db::Record> out;
    for (t.first(); !t.eof(); t.next()) out.push_back(t.currentRecord());
    return out;
}

int column(TableId id, const std::string& name) {
    const auto& layout = coursedb::storedLayout(id);
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (layout[i].name == name) return int(i);
    throw std::invalid_argument("no field " + name);
}

}  // namespace smtest
