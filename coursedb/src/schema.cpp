#include <coursedb/schema.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace coursedb {

namespace {

using T = FieldType;

Field S(const char* n, int w) { return {n, T::String, w}; }
Field I(const char* n) { return {n, T::Integer, 0}; }
Field SI(const char* n) { return {n, T::Smallint, 0}; }
Field F(const char* n) { return {n, T::Float, 0}; }
Field D(const char* n) { return {n, T::Date, 0}; }
Field DT(const char* n) { return {n, T::DateTime, 0}; }
Field B(const char* n) { return {n, T::Boolean, 0}; }
Field M(const char* n, int s) { return {n, T::Memo, s}; }
Field BL(const char* n, int s) { return {n, T::Blob, s}; }
Field K(const char* n) { return {n, T::AutoInc, 0}; }

// Numbered fillers for the fields no tool names, up to the declared count.
void padTo(Layout& l, size_t count, const char* prefix, Field (*make)(const char*)) {
    for (int n = 1; l.size() < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%02d", prefix, n);
        l.push_back(make(name));
    }
}

Layout kursiyer() {
    return {
        K("ULAS"),
        S("DERSHANE_NO", 10),
        D("KAYIT_TARIHI"),
        S("AD", 25),
        S("SOY", 25),
        S("KAYIT_TURU", 5),
        S("OZEL1", 5),
        S("OZEL2", 5),
        I("ULASDANISMAN"),
        BL("RESIM", 50),
        M("NOTLAR_OZEL", 20),
        B("YDIL"),
        S("OKUL", 25),
        S("SINIF", 5),
        S("BOLUM", 5),
        S("OKULNO", 5),
        SI("DEVRE"),
        F("OOBP"),
        S("ADAY_NO", 10),
        S("EV_ADR1", 30),
        S("EV_ADR2", 30),
        S("EV_PKOD", 5),
        S("EV_ILCE", 15),
        S("EV_IL", 15),
        S("EV_TEL", 25),
        S("IS_TEL", 25),
        S("CEP_TEL", 25),
        S("EMAIL", 40),
        S("V_ADSOYAD", 25),
        S("V_YAKINLIK", 20),
        S("V_ADR1", 30),
        S("V_ADR2", 30),
        S("V_PKOD", 5),
        S("V_ILCE", 15),
        S("V_IL", 15),
        S("V_EVTEL", 25),
        S("V_ISTEL", 25),
        S("V_CEPTEL", 25),
        S("V_EMAIL", 40),
        S("ANNE_AD", 15),
        S("ANNE_MESLEK", 18),
        S("ANNE_EVTEL", 25),
        S("ANNE_ISTEL", 25),
        S("ANNE_CEPTEL", 25),
        S("ANNE_EMAIL", 40),
        S("BABA_AD", 15),
        S("BABA_MESLEK", 18),
        S("BABA_EVTEL", 25),
        S("BABA_ISTEL", 25),
        S("BABA_CEPTEL", 25),
        S("BABA_EMAIL", 40),
        S("C_SERI", 3),
        S("C_NO", 10),
        S("TCKIMLIK", 11),
        S("D_YERI", 13),
        D("D_TARIHI"),
        S("CINS", 1),
        S("MEDENI", 5),
        S("DIN", 5),
        SI("KANGRUBU"),
        S("ILI", 15),
        S("ILCE", 15),
        S("MAH_KOY", 15),
        S("CILT_NO", 10),
        S("C_AILE_NO", 10),
        F("C_SIRA_NO"),
        S("C_VERYER", 15),
        S("C_VERNEDEN", 15),
        S("C_KAYITNO", 15),
        D("C_VERTAR"),
        S("NOTLAR1", 31),
        S("NOTLAR2", 31),
        S("NOTLAR3", 31),
        S("NOTLAR4", 31),
        S("NOTLAR5", 31),
        S("FATURA1", 50),
        S("FATURA2", 30),
        S("FATURA3", 30),
        S("FATURA4", 30),
        S("VERGI_DAIRE", 20),
        S("VERGI_NO", 10),
        F("TOPLAMBORC"),
        F("KALANBORC"),
        SI("SENETDURUMU"),
        SI("SENETTARIHI"),
        F("DIGER_BORC"),
        F("DIGER_KALAN"),
        SI("OLUSTURAN"),
        D("OLUSTURMA_TARIHI"),
        SI("DEGISTIREN"),
        D("DEGISTIRME_TARIHI"),
        SI("KAYITDURUMU"),
        S("EV_ADR3", 30),
        S("EV_ADR4", 30),
        S("V_ADR3", 30),
        S("V_ADR4", 30),
        SI("YAZISMA_ADRESI"),
        I("ULASREFERANS"),
        S("KAYITLI_PROGRAM", 5),
        I("ULASKAYITYAPAN"),
        S("ANNE_SOY", 15),
        SI("DEVAMTEPKI"),
        S("EKSIKEVRAK", 15),
        S("MEBGRUBU", 10),
        S("MEBKAYITLI_PROGRAM", 5),
        S("TAHSIL", 5),
        S("MESLEK", 5),
        S("ACILERISIM", 25),
        S("ACILERISIMYAKINLIK", 10),
        S("ACILEVTEL", 15),
        S("ACILISTEL", 15),
        S("ACILCEPTEL", 15),
        SI("IPTALNO"),
        S("REFERANSNO", 10),
        S("SOZLESMENO", 10),
        I("ILISKI_ULAS"),
        S("ULASIMSEKLI", 30),
        S("GRUBU", 100),
    };
}

Layout programmeA() {
    return {K("ULAS"),     I("ULASKURSIYER"), S("KODU", 8),   D("TARIH"),
            S("DURUM", 5), SI("PUAN"),        S("GRUBU", 100)};
}

Layout carialt() {
    return {
        K("Ulas"),
        I("ULASKURSIYER"),
        S("DERSH_NO", 10),
        D("VADE_TAR"),
        D("TAH_TAR"),
        S("MAKBUZNO", 8),
        F("TUTARI"),
        SI("DURUM"),
        S("TUR", 1),
        S("S_C", 1),
        S("BORCLU", 20),
        S("ODEME", 10),
        S("HESAP", 10),
        S("SENET_NO", 10),
        S("KEFIL1", 125),
        S("KEFIL2", 125),
        S("ACIKLAMA", 20),
        SI("OLUSTURAN"),
        D("OLUSTURMA_TARIHI"),
        SI("DEGISTIREN"),
        D("DEGISTIRME_TARIHI"),
        B("MENTEG"),
        B("TENTEG"),
        I("ULASFIS1"),
        S("FISNO1", 20),
        I("ULASFIS2"),
        S("FISNO2", 20),
        I("ULASFIS3"),
        S("FISNO3", 20),
        B("FENTEG"),
        B("ENTEG"),
    };
}

Layout mebsinav() {
    return {K("ULAS"),  I("ULASKURSIYER"), S("SINAVKODU", 5), S("SINAVTIPI", 1),
            D("TARIH"), SI("PUAN"),        SI("DURUM"),       SI("HAK")};
}

Layout sinavkurs() {
    return {
        K("ULAS"),           SI("SINAVTURU"),  D("SINAVTARIHI"),  I("ULASKURSIYER"),
        S("DERSHANENO", 10), S("GRUBU", 15),   S("KITAPTURU", 1), S("CEVAP1", 100),
        S("CEVAP2", 100),    S("CEVAP3", 100), S("CEVAP4", 100),  SI("DOGRU1"),
        SI("YANLIS1"),       SI("DOGRU2"),     SI("YANLIS2"),     SI("DOGRU3"),
        SI("YANLIS3"),       SI("DOGRU4"),     SI("YANLIS4"),     F("PUAN1"),
        F("PUAN2"),          F("PUAN3"),       SI("SIRA1"),       SI("SIRA2"),
        SI("SIRA3"),         SI("SSIRA1"),     SI("SSIRA2"),      SI("SSIRA3"),
        S("CEVAP5", 100),    F("DOGRU5"),      F("YANLIS5"),
    };
}

Layout kurharc() {
    return {
        K("ULAS"),         I("ULASKURSIYER"),
        S("DERSH_NO", 10), D("VADE_TAR"),
        D("TAH_TAR"),      S("ACIKLAMA", 50),
        F("TUTARI"),       SI("DURUM"),
        S("TUR", 1),       S("MAKBUZNO", 10),
        SI("OLUSTURAN"),   D("OLUSTURMA_TARIHI"),
        SI("DEGISTIREN"),  D("DEGISTIRME_TARIHI"),
        F("KOMISYON"),     S("ODEMEACIKLAMA", 35),
        S("STOKKODU", 5),  SI("MIKTAR"),
        D("ISLEMTARIHI"),  I("ULASFIS"),
        S("FISNO", 20),    B("FENTEG"),
    };
}

Layout kurislem() {
    return {K("ULAS"), I("ULASKURSIYER"), S("ISLEMKODU", 5), D("TARIH"), S("DURUM", 10)};
}

Layout kursiyernot() {
    return {K("ULAS"),
            I("ULASKURSIYER"),
            D("TARIH"),
            S("ACIKLAMA", 20),
            M("NOTLAR", 20),
            SI("OLUSTURAN"),
            D("OLUSTURMA_TARIHI"),
            SI("DEGISTIREN"),
            D("DEGISTIRME_TARIHI")};
}

// Only Ulas, ADI, YIL and the 63rd field DURUM are named by the tools; the rest are ours.
Layout dershane() {
    Layout l = {
        K("Ulas"),
        S("ADI", 8),
        S("YIL", 240),
        S("UNVAN", 60),
        S("ADRES1", 40),
        S("ADRES2", 40),
        S("ILCE", 15),
        S("IL", 15),
        S("PKOD", 5),
        S("TEL1", 25),
        S("TEL2", 25),
        S("FAKS", 25),
        S("EMAIL", 40),
        S("WEB", 40),
        S("VERGI_DAIRE", 20),
        S("VERGI_NO", 10),
        S("MUDUR", 30),
        S("MUDUR_YRD", 30),
        S("KURUCU", 30),
        D("IZIN_TARIHI"),
        S("IZIN_NO", 20),
        S("MEB_KODU", 10),
        S("SUBE_KODU", 5),
        SI("KAPASITE"),
        SI("DERSLIK_SAYISI"),
        SI("ARAC_SAYISI"),
        S("BANKA1", 30),
        S("HESAPNO1", 30),
        S("BANKA2", 30),
        S("HESAPNO2", 30),
        BL("LOGO", 10),
        M("NOTLAR", 20),
        I("SON_KAYITNO"),
        I("SON_MAKBUZNO"),
        S("SENET_SEHIR", 15),
        F("KDV_ORANI"),
        F("KURS_UCRETI"),
        SI("TAKSIT_SAYISI"),
        SI("OLUSTURAN"),
        D("OLUSTURMA_TARIHI"),
        SI("DEGISTIREN"),
        D("DEGISTIRME_TARIHI"),
    };
    padTo(l, 62, "PARAMETRE", [](const char* n) { return S(n, 20); });
    l.push_back(B("DURUM"));
    return l;
}

Layout paramalt() {
    return {K("ULAS"),        I("ULASPARAMTOP"), I("ULASUSER"),   S("KOD", 5),
            S("BASLIK", 100), S("DEGER1", 240),  S("DEGER2", 240)};
}

Layout gruptop() {
    return {K("ULAS"),          SI("MEVCUT"),         SI("KAPASITE"),     D("BASLAMA_TARIHI"),
            D("BITIS_TARIHI"),  S("TIP", 5),          S("SUBE", 5),       I("ULASPERSONEL1"),
            I("ULASPERSONEL2"), D("BASLAMA_TARIHI2"), D("BITIS_TARIHI2"), S("BASSAAT", 5),
            S("SONSAAT", 5),    S("GUNLER", 7),       S("MEBONAY", 30),   D("MEBSINAVTARIHI"),
            SI("DURUM"),        S("GRUP_ADI", 100)};
}

// ULAS, AD and SOY are named by the tools. No other field repeats a GRUPTOP.DB name, so the
// group list join brings only ULAS back renamed (ULAS_1).
Layout personel() {
    Layout l = {
        K("ULAS"),
        S("AD", 25),
        S("SOY", 25),
        S("SICIL_NO", 10),
        S("TCKIMLIK", 11),
        S("BABA_AD", 15),
        S("ANNE_AD", 15),
        S("D_YERI", 13),
        D("D_TARIHI"),
        S("CINS", 1),
        S("MEDENI", 5),
        SI("KANGRUBU"),
        S("EV_ADR1", 30),
        S("EV_ADR2", 30),
        S("EV_PKOD", 5),
        S("EV_ILCE", 15),
        S("EV_IL", 15),
        S("EV_TEL", 25),
        S("CEP_TEL", 25),
        S("EMAIL", 40),
        S("GOREVI", 20),
        S("BRANSI", 20),
        S("UNVANI", 20),
        D("ISE_GIRIS"),
        D("ISTEN_CIKIS"),
        S("SGK_NO", 15),
        F("MAAS"),
        S("EHLIYET_NO", 15),
        S("EHLIYET_SINIFI", 5),
        D("EHLIYET_TARIHI"),
        S("SERTIFIKA_NO", 15),
        D("SERTIFIKA_TARIHI"),
        S("BANKA", 30),
        S("HESAPNO", 30),
        BL("FOTO", 10),
        M("ACIKLAMA", 20),
        SI("OLUSTURAN"),
        D("OLUSTURMA_TARIHI"),
        SI("DEGISTIREN"),
        D("DEGISTIRME_TARIHI"),
    };
    padTo(l, 101, "OZEL_ALAN", [](const char* n) { return S(n, 20); });
    return l;
}

Layout kodalt() { return {K("ULAS"), I("ULASKODTOP"), S("KODU", 5), S("ACIKLAMA", 50)}; }
Layout prgkod() {
    return {K("ULAS"), I("SIRA"), S("KODU", 8), S("ACIKLAMA", 30), SI("SAAT"), F("FIYAT")};
}
Layout prgtop() { return {K("ULAS"), S("KODU", 5), S("ACIKLAMA", 30)}; }

Layout mesajlar() {
    return {K("MesajNo"),        S("Program", 5),   S("Firma", 8),      SI("Yil"),
            S("Kullanici", 20),  SI("Tip"),         I("Kisi"),          S("Ad", 25),
            S("Soyad", 25),      S("Konu", 25),     S("Metin", 255),    S("Telefon", 15),
            DT("GonderimTarih"), DT("SonTarih"),    DT("KayitTarih"),   DT("YollamaTarih"),
            SI("Durum"),         S("Yakinlik", 10), S("Developer", 10), S("Cevap", 20),
            SI("Sonuc"),         I("SMSGrupNo")};
}

const Index kIUlasKursiyer{"IULASKURSIYER", {"ULASKURSIYER"}};

std::vector<TableInfo> buildTables() {
    using I = TableId;
    return {
        {I::Dershane, "DERSHANE.DB", kAliasRoot, {"DERSHANE.DB"}, {{"IAdi", {"ADI"}}}, ""},
        {I::Paramalt, "paramalt.DB", kAliasRoot, {"paramalt.DB", "PARAMALT.DB"}, {}, ""},
        {I::Kursiyer,
         "KURSIYER.DB",
         kAliasCourse,
         {"KURSIYER.DB", "\\kursiyer.db", "kursiyer", "KURSIYER"},
         {},
         ""},
        {I::KursiyerPrg,
         "KURSIYERPRG.DB",
         kAliasCourse,
         {"KURSIYERPRG.DB", "KursiyerPrg.DB", "\\kursiyerprg.db", "KURSIYERPRG"},
         {kIUlasKursiyer},
         "ULASKURSIYER"},
        {I::Carialt,
         "Carialt.DB",
         kAliasCourse,
         {"Carialt.DB", "\\carialt.db", "carialt"},
         {kIUlasKursiyer},
         "ULASKURSIYER"},
        {I::Mebsinav,
         "MEBSINAV.DB",
         kAliasCourse,
         {"MEBSINAV.DB", "\\mebsinav.db", "mebsinav"},
         {kIUlasKursiyer},
         "ULASKURSIYER"},
        {I::SinavKurs1,
         "SINAVKURS1.DB",
         kAliasCourse,
         {"SINAVKURS1.DB", "\\sinavkurs1.db"},
         {{"IULASOGRENCI", {"ULASKURSIYER"}}},
         "ULASKURSIYER"},
        {I::SinavKurs21,
         "SINAVKURS21.DB",
         kAliasCourse,
         {"SINAVKURS21.DB", "\\sinavkurs21.db"},
         {{"IULASOGRENCI", {"ULASKURSIYER"}}},
         "ULASKURSIYER"},
        {I::Kurharc,
         "kurharc.DB",
         kAliasCourse,
         {"kurharc.DB", "\\kurharc.db"},
         {kIUlasKursiyer},
         "ULASKURSIYER"},
        {I::Kurislem,
         "KURISLEM.DB",
         kAliasCourse,
         {"KURISLEM.DB", "\\kurislem.db"},
         {kIUlasKursiyer},
         "ULASKURSIYER"},
        // Linked by naming the field itself: a single-field index, unnamed.
        {I::KursiyerNot,
         "KURSIYERNOT.DB",
         kAliasCourse,
         {"KURSIYERNOT.DB", "\\kursiyernot.db"},
         {{"", {"ULASKURSIYER"}}},
         "ULASKURSIYER"},
        {I::TmpKursiyer,
         "TMP_KURSIYER.DB",
         kAliasCourse,
         {"TMP_KURSIYER.DB"},
         {{"ISOY_AD", {"SOY", "AD"}}},
         ""},
        {I::TmpKursiyerPrg,
         "Tmp_KURSIYERPRG.DB",
         kAliasCourse,
         {"Tmp_KURSIYERPRG.DB"},
         {},
         "ULASKURSIYER"},
        {I::Gruptop, "GRUPTOP.DB", kAliasCourse, {"GRUPTOP.DB", "GRUPTOP"}, {}, ""},
        {I::Personel, "PERSONEL.DB", kAliasCourse, {"PERSONEL"}, {}, ""},
        {I::KodAlt, "KodAlt.DB", kAliasCodes, {"KodAlt.DB", "kodalt"}, {}, ""},
        {I::Prgkod, "prgkod.DB", kAliasCodes, {"prgkod"}, {}, ""},
        {I::Prgtop, "Prgtop.db", kAliasCodes, {"Prgtop.db"}, {}, ""},
        {I::Mesajlar, "Mesajlar.DB", kAliasSms, {"Mesajlar.DB"}, {}, ""},
    };
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// "\kursiyer.db", "KURSIYER.DB", "kursiyer" -> "KURSIYER"
std::string bareName(std::string_view n) {
    if (!n.empty() && (n.front() == '\\' || n.front() == '/')) n.remove_prefix(1);
    if (n.size() > 3 && sameName(n.substr(n.size() - 3), ".DB")) n.remove_suffix(3);
    std::string s(n);
    for (char& c : s) c = upper(c);
    return s;
}

}  // namespace

const char* fieldTypeName(FieldType t) {
    switch (t) {
        case T::AutoInc:
            return "AutoInc";
        case T::Integer:
            return "Integer";
        case T::Smallint:
            return "Smallint";
        case T::Float:
            return "Float";
        case T::Date:
            return "Date";
        case T::DateTime:
            return "DateTime";
        case T::Boolean:
            return "Boolean";
        case T::String:
            return "String";
        case T::Memo:
            return "Memo";
        case T::Blob:
            return "Blob";
    }
    return "Unknown";
}

FieldKind fieldKind(FieldType t) {
    switch (t) {
        case T::AutoInc:
        case T::Integer:
        case T::Smallint:
            return FieldKind::WholeNumber;
        case T::Float:
            return FieldKind::Float;
        case T::Date:
        case T::DateTime:
            return FieldKind::Date;
        case T::Boolean:
            return FieldKind::Boolean;
        case T::Memo:
        case T::Blob:
            return FieldKind::Bytes;
        case T::String:
            break;
    }
    return FieldKind::Text;
}

const std::vector<TableInfo>& tables() {
    static const std::vector<TableInfo> all = buildTables();
    return all;
}

const TableInfo& table(TableId id) {
    for (const auto& t : tables())
        if (t.id == id) return t;
    throw std::invalid_argument("coursedb: unknown table id");
}

std::optional<TableId> tableByName(std::string_view name) {
    const std::string wanted = bareName(name);
    for (const auto& t : tables())
        if (bareName(t.fileName) == wanted) return t.id;
    return std::nullopt;
}

const Layout& storedLayout(TableId id) {
    static const std::vector<std::pair<TableId, Layout>> all = [] {
        using I = TableId;
        return std::vector<std::pair<TableId, Layout>>{
            {I::Dershane, dershane()},
            {I::Paramalt, paramalt()},
            {I::Kursiyer, kursiyer()},
            {I::KursiyerPrg, programmeA()},
            {I::Carialt, carialt()},
            {I::Mebsinav, mebsinav()},
            {I::SinavKurs1, sinavkurs()},
            {I::SinavKurs21, sinavkurs()},
            {I::Kurharc, kurharc()},
            {I::Kurislem, kurislem()},
            {I::KursiyerNot, kursiyernot()},
            {I::TmpKursiyer, kursiyer()},
            {I::TmpKursiyerPrg, programmeA()},
            {I::Gruptop, gruptop()},
            {I::Personel, personel()},
            {I::KodAlt, kodalt()},
            {I::Prgkod, prgkod()},
            {I::Prgtop, prgtop()},
            {I::Mesajlar, mesajlar()},
        };
    }();
    for (const auto& [tid, layout] : all)
        if (tid == id) return layout;
    throw std::invalid_argument("coursedb: unknown table id");
}

Layout programmeLayout(ProgrammeLayout which) {
    if (which == ProgrammeLayout::A) return programmeA();
    return declare(
        TableId::KursiyerPrg,
        {{"ULAS"}, {"ULASKURSIYER"}, {"KODU"}, {"GRUBU", 16}, {"TARIH"}, {"DURUM"}, {"PUAN"}});
}

Layout fullLayout(TableId id) { return storedLayout(id); }

Layout firstFields(TableId id, int count) {
    const Layout& all = storedLayout(id);
    if (count < 0 || size_t(count) > all.size())
        throw std::invalid_argument("coursedb: field count out of range");
    return Layout(all.begin(), all.begin() + count);
}

Layout queryFields(Layout layout) {
    for (Field& f : layout)
        if (f.type == FieldType::AutoInc) f.type = FieldType::Integer;
    return layout;
}

Layout declare(TableId id, std::initializer_list<Pick> picks) {
    const Layout& all = storedLayout(id);
    Layout out;
    out.reserve(picks.size());
    for (const Pick& p : picks) {
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const Field& f) { return sameName(f.name, p.name); });
        if (it == all.end())
            throw std::invalid_argument("coursedb: " + std::string(table(id).fileName) +
                                        " has no field " + std::string(p.name));
        Field f = *it;
        f.name = std::string(p.name);
        if (p.width > 0 && f.type == FieldType::String) f.size = p.width;
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace coursedb
