#include "statistics.h"

#include "db/dataset.h"
#include "db/session.h"
#include "sql/query.h"

namespace meisstats {

void registerTablePassword() {
    db::Session& session = db::Session::instance();
    const auto password = session.config().tablePassword(kPasswordSetting);
    if (password && !password->empty()) session.addPassword(*password);
}

BirthBounds birthBounds(int year) {
    const auto first = [](int y) { return "01.01." + std::to_string(y); };
    const auto last = [](int y) { return "31.12." + std::to_string(y); };
    return {last(year - 18), first(year - 22), last(year - 23), first(year - 44), last(year - 45)};
}

int sexOf(const std::string& cins) {
    if (cins == "K") return Female;
    if (cins == "E") return Male;
    return -1;
}

int educationOf(const std::string& tahsil) {
    if (tahsil == "001") return Ilkokul;
    if (tahsil == "002") return Ilkogretim;
    if (tahsil == "003") return Lise;
    if (tahsil == "004" || tahsil == "005" || tahsil == "006" || tahsil == "007") return Fakulte;
    if (tahsil == "000" || tahsil.empty()) return Diger;
    return -1;
}

namespace {

bool inBand(double birth, Band band, const BirthBounds& b, const os::Locale& locale) {
    const auto date = [&](const std::string& text) { return os::parseDate(text, locale); };
    switch (band) {
        case Band::From18To22:
            return date(b.alt22) <= birth && birth <= date(b.ust18);
        case Band::From23To44:
            return date(b.alt44) <= birth && birth <= date(b.ust23);
        case Band::From45:
            return birth <= date(b.ust45);
    }
    return false;
}

}  // namespace

BandCounts countBand(db::Dataset& list, Band band, const BirthBounds& bounds,
                     const os::Locale& locale) {
    BandCounts c;
    list.first();
    const int n = list.recordCount();
    db::Field& birth = list.fieldByName("D_TARIHI");
    db::Field& cins = list.fieldByName("CINS");
    db::Field& tahsil = list.fieldByName("TAHSIL");
    for (int i = 0; i < n; ++i, list.next()) {
        // A missing birth date reads as day 0, before every bound.
        if (!inBand(birth.asDateTime(), band, bounds, locale)) continue;
        const int sex = sexOf(cins.asString());
        if (sex < 0) continue;
        ++c.total[sex];
        if (const int box = educationOf(tahsil.asString()); box >= 0) ++c.education[sex][box];
    }
    return c;
}

void filterTrainees(db::Query& list, double fromDay, double toDay, const std::string& programme) {
    list.close();
    list.setSql(
        {"select * from kursiyer where kayit_tarihi>=:tar1 and kayit_tarihi<=:tar2 and "
         "kayitli_program=:kodu"});
    list.paramByName("tar1").setAsDate(fromDay);
    list.paramByName("tar2").setAsDate(toDay);
    list.paramByName("kodu").setAsString(programme);
    list.open();
}

}  // namespace meisstats
