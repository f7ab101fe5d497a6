// Rows of the demo database and of generated fixtures.
#include <coursedb/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "os/cp1254.h"

namespace coursedb {

namespace {

using V = paradox::Value;

std::string tr(const char* utf8) { return os::cp1254::fromUtf8(utf8); }

V date(int y, int m, int d) { return V(paradox::Date{paradox::dateFromYmd(y, m, d)}); }

std::string digits(const char* fmt, long long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, n);
    return buf;
}

int32_t today() {
    using namespace std::chrono;
    const year_month_day now(floor<days>(system_clock::now()));
    return paradox::dateFromYmd(int(now.year()), int(unsigned(now.month())), int(unsigned(now.day())));
}

// Registrations lie in the past, also in the current year's folder.
V notAfterToday(const V& day, int daysBefore) {
    return V(paradox::Date{std::min(day.asDate().days, today() - daysBefore)});
}

int yearOf(const std::string& code) {
    int y = 0;
    for (char c : code) {
        if (c < '0' || c > '9') return 2008;
        y = y * 10 + (c - '0');
    }
    return y;
}

// Key the next row of a table in a folder gets: rows go into fresh tables in order.
std::int64_t nextKey(const std::vector<SeedRow>& rows, const std::string& school, const std::string& year,
                     TableId id) {
    std::int64_t n = 1;
    for (const SeedRow& r : rows)
        if (r.table == id && r.school == school && r.year == year) ++n;
    return n;
}

const char* const kMale[] = {"Ahmet", "Mehmet", "Mustafa", "Hüseyin", "İbrahim", "Çağrı",
                             "Oğuz",  "Şükrü",  "Ömer",    "Gökhan",  "Ümit",    "Barış"};
const char* const kFemale[] = {"Ayşe", "Fatma", "Zeynep", "Elif",  "Gülşen", "Şule",
                               "Özlem", "Çiğdem", "Büşra", "İrem", "Nurgül", "Dilek"};
const char* const kSurname[] = {"Yılmaz", "Kaya",  "Demir",  "Şahin",   "Çelik",  "Yıldız", "Yıldırım",
                                "Öztürk", "Aydın", "Özdemir", "Arslan", "Doğan",  "Kılıç",  "Aslan",
                                "Çetin",  "Koç",   "Kurt",   "Özkan",   "Şimşek", "Güneş"};
const char* const kCity[] = {"İstanbul", "İzmir", "Ankara", "Bursa", "Eskişehir", "Muğla"};
const char* const kDistrict[] = {"Kadıköy", "Üsküdar", "Bornova", "Çankaya", "Nilüfer", "Bodrum"};
const char* const kStreet[] = {"Atatürk Cad. No:12", "Gül Sok. No:5/3", "İnönü Bulvarı No:88",
                               "Çamlık Sok. No:1", "Şehit Er Sok. No:7", "Köşk Cad. No:21/4"};
const char* const kPrgtop[][2] = {{"B", "B Sınıfı Sürücü Kursu"},      {"A2", "A2 Sınıfı Motosiklet Kursu"},
                                  {"C", "C Sınıfı Kamyon Kursu"},      {"D", "D Sınıfı Otobüs Kursu"},
                                  {"SRC", "SRC Mesleki Yeterlilik"}};
const char* const kPrgkod[][2] = {{"B-TEO", "B Teorik Eğitim"},  {"B-DIR", "B Direksiyon Eğitimi"},
                                  {"A2-DIR", "A2 Direksiyon"},   {"C-DIR", "C Direksiyon Eğitimi"},
                                  {"SRC-TEO", "SRC Teorik Ders"}};
const char* const kStatus[][2] = {{"D", "Devam Ediyor"}, {"T", "Tamamlandı"}, {"B", "Bıraktı"},
                                  {"S", "Sınava Girecek"}};
const char* const kExamTypes[][2] = {{"E01", "Teorik E-Sınav"},     {"D01", "Direksiyon Sınavı"},
                                     {"SRC1", "SRC Yolcu Taşımacılığı"}, {"SRC3", "SRC Eşya Taşımacılığı"}};

void addCodes(std::vector<SeedRow>& rows) {
    for (const auto& s : kStatus)
        rows.push_back({"", "", TableId::KodAlt,
                        {{"ULASKODTOP", codes::kProgrammeStatusGroup}, {"KODU", s[0]}, {"ACIKLAMA", tr(s[1])}}});
    for (const auto& e : kExamTypes)
        rows.push_back({"", "", TableId::KodAlt,
                        {{"ULASKODTOP", codes::kExamTypeGroup}, {"KODU", e[0]}, {"ACIKLAMA", tr(e[1])}}});
    // Another group, so that a filter on the group number has something to leave out.
    rows.push_back({"", "", TableId::KodAlt, {{"ULASKODTOP", 7}, {"KODU", "0RH+"}, {"ACIKLAMA", "0 Rh+"}}});
    int sira = 1;
    for (const auto& p : kPrgkod)
        rows.push_back({"", "", TableId::Prgkod,
                        {{"SIRA", sira}, {"KODU", p[0]}, {"ACIKLAMA", tr(p[1])}, {"SAAT", 10 + 4 * sira},
                         {"FIYAT", 250.0 * sira + 0.5}}}), ++sira;
    for (const auto& p : kPrgtop)
        rows.push_back({"", "", TableId::Prgtop, {{"KODU", p[0]}, {"ACIKLAMA", tr(p[1])}}});
}

void addYear(const std::string& school, const std::string& code, int trainees, std::vector<SeedRow>& rows) {
    const int y = yearOf(code);
    const std::string& s = school;
    auto add = [&](TableId t, Row row) { rows.push_back({s, code, t, std::move(row)}); };

    const char* const staff[][3] = {{"Kemal", "Aksoy", "Direksiyon Eğitmeni"},
                                    {"Sevgi", "Ünal", "Teorik Eğitmen"},
                                    {"Erdoğan", "Işık", "Kurs Müdürü"}};
    for (const auto& p : staff)
        add(TableId::Personel, {{"AD", tr(p[0])}, {"SOY", tr(p[1])}, {"GOREVI", tr(p[2])}, {"CINS", "E"}});

    // Group names longer than 16 characters show the narrow programme-row declaration's cut.
    const std::string groups[] = {code + "-OCAK B SINIFI HAFTA İÇİ", code + "-ŞUBAT B AKŞAM",
                                  code + "-MART SRC GRUBU", code + "-NİSAN A2 MOTOSİKLET"};
    for (int g = 0; g < 4; ++g)
        add(TableId::Gruptop, {{"MEVCUT", trainees / 4}, {"KAPASITE", 30}, {"BASLAMA_TARIHI", date(y, g + 1, 5)},
                               {"BITIS_TARIHI", date(y, g + 2, 20)}, {"TIP", "B"}, {"SUBE", "1"},
                               {"ULASPERSONEL1", 1 + g % 3}, {"ULASPERSONEL2", 1 + (g + 1) % 3},
                               {"BASSAAT", "09:00"}, {"SONSAAT", "17:00"}, {"GUNLER", "1111100"},
                               {"DURUM", 1}, {"GRUP_ADI", tr(groups[g].c_str())}});

    for (int i = 0; i < trainees; ++i) {
        const std::int64_t key = nextKey(rows, s, code, TableId::Kursiyer);
        const bool female = i % 3 == 1;
        const std::string ad = tr(female ? kFemale[i % 12] : kMale[i % 12]);
        const std::string soy = tr(kSurname[(i * 7) % 20]);
        const std::string no = code + "-" + digits("%03lld", i + 1);
        const int month = 1 + i % 12, day = 1 + (i * 5) % 27;
        const V registered = notAfterToday(date(y, month, day), i);
        const std::string group = tr(groups[i % 4].c_str());
        const char* prg = kPrgtop[i % 5][0];
        const std::string phone = digits("053%d ", i % 10) + digits("%03lld ", 100 + i * 37 % 900) +
                                  digits("%02lld ", 10 + i % 90) + digits("%02lld", 20 + i % 80);
        Row t = {{"DERSHANE_NO", no},
                 {"KAYIT_TARIHI", registered},
                 {"AD", ad},
                 {"SOY", soy},
                 {"KAYIT_TURU", i % 4 == 3 ? std::string(codes::kSrcExempt) : std::string("001")},
                 {"YDIL", false},
                 {"DEVRE", 1},
                 {"EV_ADR1", tr(kStreet[i % 6])},
                 {"EV_ILCE", tr(kDistrict[i % 6])},
                 {"EV_IL", tr(kCity[i % 6])},
                 {"CEP_TEL", phone},
                 {"EMAIL", digits("kursiyer%lld@ornek.com.tr", i + 1)},
                 {"V_ADSOYAD", tr(kMale[(i + 5) % 12]) + " " + soy},
                 {"V_YAKINLIK", tr("Babası")},
                 {"V_CEPTEL", "0542 " + phone.substr(5)},
                 {"D_YERI", tr(kCity[(i + 2) % 6])},
                 {"D_TARIHI", date(y - 18 - (i * 3) % 45, 1 + (i * 5) % 12, 1 + (i * 11) % 28)},
                 {"CINS", std::string(female ? codes::kFemale : codes::kMale)},
                 {"MEDENI", i % 2 ? "E" : "B"},
                 {"KANGRUBU", i % 8},
                 {"TAHSIL", digits("%03lld", i % codes::kEducationLevels)},
                 {"KAYITLI_PROGRAM", prg},
                 {"MEBKAYITLI_PROGRAM", prg},
                 {"TOPLAMBORC", 900.0},
                 {"KALANBORC", i % 2 ? 600.0 : 0.0},
                 {"OLUSTURAN", 1},
                 {"OLUSTURMA_TARIHI", date(y, month, day)},
                 {"ACILERISIM", tr(kFemale[(i + 3) % 12]) + " " + soy},
                 {"ACILCEPTEL", "0555 " + phone.substr(5)},
                 {"GRUBU", group}};
        // Some trainees have no identity number (the SRC status run marks them).
        if (i % 7 != 5) t.push_back({"TCKIMLIK", digits("%011lld", 10000000000LL + 12345678901LL % 97 * 1000 + i * 7919)});
        if (i % 5 == 0) t.push_back({"NOTLAR_OZEL", tr("Hafta sonu derslerini tercih ediyor.")});
        add(TableId::Kursiyer, std::move(t));

        const std::string prgkod = kPrgkod[i % 5][0];
        add(TableId::KursiyerPrg, {{"ULASKURSIYER", key}, {"KODU", prgkod}, {"TARIH", date(y, month, 15)},
                                   {"DURUM", kStatus[i % 4][0]}, {"PUAN", 50 + i * 13 % 50}, {"GRUBU", group}});
        if (i % 2 == 0)
            add(TableId::KursiyerPrg, {{"ULASKURSIYER", key}, {"KODU", "B-DIR"}, {"TARIH", date(y, month, 25)},
                                       {"DURUM", "D"}, {"GRUBU", group}});

        // Three instalments 30 days apart from registration; the first paid, the others open for
        // every other trainee, the second of them already due.
        const int32_t reg = registered.asDate().days;
        for (int n = 0; n < 3; ++n) {
            const bool paid = n == 0 || i % 2 == 1;
            const int32_t due = n == 1 ? std::min(reg + 30, today() - 1) : reg + 30 * n;
            Row c = {{"ULASKURSIYER", key}, {"DERSH_NO", no}, {"VADE_TAR", V(paradox::Date{due})},
                     {"TUTARI", n == 2 ? 250.5 : 300.0}, {"DURUM", paid ? 1 : codes::kInstalmentUnpaid},
                     {"TUR", "T"}, {"BORCLU", ad + " " + soy}, {"ODEME", tr("Nakit")},
                     {"ACIKLAMA", digits("%lld. Taksit", n + 1)}, {"OLUSTURAN", 1},
                     {"OLUSTURMA_TARIHI", registered}, {"MENTEG", false}};
            if (paid) {
                c.push_back({"TAH_TAR", V(paradox::Date{due - 2})});
                c.push_back({"MAKBUZNO", digits("M%05lld", key * 10 + n)});
            }
            add(TableId::Carialt, std::move(c));
        }

        if (i % 2 == 0) {
            Row m = {{"ULASKURSIYER", key}, {"SINAVKODU", kExamTypes[(i / 2) % 4][0]}, {"SINAVTIPI", "1"},
                     {"TARIH", date(y, 1 + (month + 1) % 12, 18)}, {"HAK", 1}};
            // Some results are still to be fetched: no score yet.
            if (i % 6 != 4) {
                const int score = 40 + i * 17 % 60;
                m.push_back({"PUAN", score});
                m.push_back({"DURUM", score >= codes::kExamPassMark ? codes::kExamPassed : codes::kExamFailed});
            }
            add(TableId::Mebsinav, std::move(m));
        }
        if (i % 3 == 0)
            for (TableId t1 : {TableId::SinavKurs1, TableId::SinavKurs21})
                if (t1 == TableId::SinavKurs1 || i % 2 == 0)
                    add(t1, {{"SINAVTURU", 1}, {"SINAVTARIHI", date(y, month, 20)}, {"ULASKURSIYER", key},
                             {"DERSHANENO", no}, {"GRUBU", code + "-B"}, {"KITAPTURU", "A"},
                             {"CEVAP1", "ABCDABCDDCBA"}, {"DOGRU1", 40}, {"YANLIS1", 10}, {"PUAN1", 80.0}});
        if (i % 4 == 0)
            add(TableId::Kurharc, {{"ULASKURSIYER", key}, {"DERSH_NO", no}, {"VADE_TAR", date(y, month, 12)},
                                   {"ACIKLAMA", tr("Sağlık raporu ücreti")}, {"TUTARI", 75.0}, {"DURUM", 0},
                                   {"TUR", "D"}, {"OLUSTURAN", 1}, {"OLUSTURMA_TARIHI", date(y, month, day)}});
        if (i % 6 == 0)
            add(TableId::Kurislem, {{"ULASKURSIYER", key}, {"ISLEMKODU", "EVR"}, {"TARIH", date(y, month, 28)},
                                    {"DURUM", tr("Bekliyor")}});
        if (i % 5 == 0)
            add(TableId::KursiyerNot, {{"ULASKURSIYER", key}, {"TARIH", date(y, month, day)},
                                       {"ACIKLAMA", tr("Görüşme")},
                                       {"NOTLAR", tr("Veli ile ödeme planı konuşuldu; ikinci taksit ertelendi.")},
                                       {"OLUSTURAN", 1}, {"OLUSTURMA_TARIHI", date(y, month, day)}});
    }
}

}  // namespace

void addSampleRows(const CourseTree&, const CoursePlan& plan, std::vector<SeedRow>& rows) {
    rows.push_back({"", "", TableId::Paramalt,
                    {{"ULASPARAMTOP", 2}, {"KOD", "SMS"}, {"BASLIK", tr("SMS Gönderici Adı")}, {"DEGER1", "ZERNA"}}});
    addCodes(rows);
    for (const SchoolPlan& school : plan.schools)
        for (size_t i = 0; i + 4 <= school.yil.size(); i += 4) {
            const std::string code = school.yil.substr(i, 4);
            const bool current = school.name == plan.currentSchool && code == plan.currentYear;
            addYear(school.name, code, current ? 24 : 10, rows);
        }
}

void addPlainTrainees(const CoursePlan& plan, std::vector<SeedRow>& rows) {
    for (int i = 0; i < plan.traineesPerYear; ++i) {
        const std::string& s = plan.currentSchool;
        const std::string& y = plan.currentYear;
        const std::int64_t key = nextKey(rows, s, y, TableId::Kursiyer);
        rows.push_back({s, y, TableId::Kursiyer,
                        {{"DERSHANE_NO", digits("%lld", key)}, {"AD", digits("AD%lld", key)},
                         {"SOY", digits("SOY%lld", key)}, {"KAYIT_TARIHI", date(yearOf(y), 1, 1 + i % 28)}}});
        rows.push_back({s, y, TableId::KursiyerPrg,
                        {{"ULASKURSIYER", key}, {"KODU", "B-TEO"}, {"TARIH", date(yearOf(y), 2, 1)}}});
    }
}

}  // namespace coursedb
