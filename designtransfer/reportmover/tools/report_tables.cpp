#include "tools/report_tables.h"

#include <vector>

#include "db/table.h"
#include "os/cp1254.h"

namespace reportdemo {

namespace {

struct Col {
    const char* name;
    db::DataType type;
    int size = 0;
};

void create(const std::string& folder, const char* file, std::vector<Col> cols,
            const char* index = nullptr, const char* indexFields = nullptr) {
    db::Table t;
    t.setDatabaseName(folder);
    t.setTableName(file);
    t.addField("ULAS", db::ftAutoInc);
    for (const Col& c : cols) t.addField(c.name, c.type, c.size);
    t.createTable(1);
    if (index) t.addIndex(index, indexFields);
}

}  // namespace

void createTables(const std::string& folder, bool varValueIsNumber) {
    using namespace db;
    create(folder, "RAP_ANA.db", {{"ADI", ftString, 40}, {"ACIKLAMA", ftString, 60}});
    create(folder, "RAP_ALT.db",
           {{"ULASRAPORTOP", ftInteger},
            {"REPORTNAME", ftString, 50},
            {"PRINTER_NAME", ftString, 50},
            {"DEFAULT_RAPORTIPI", ftString, 1},
            {"KAGIT", ftSmallint},
            {"OLUSTURMA", ftDate},
            {"NOTLAR", ftMemo, 20}},
           "IULASRAPORTOP", "ULASRAPORTOP");
    create(folder, "RAPALAN1.DB",
           {{"ULASRAPALT", ftInteger}, {"ALANADI", ftString, 30}, {"GENISLIK", ftSmallint}},
           "IULASRAPALT", "ULASRAPALT");
    create(folder, "QTASTOP.DB",
           {{"ULASRAPALT", ftInteger}, {"PROJETIP", ftString, 10}, {"SQLTEXT", ftMemo, 30}},
           "IPROJETIP", "ULASRAPALT;PROJETIP");
    create(folder, "QTASALT.DB", {{"ULASQTASTOP", ftInteger}, {"PARAM", ftString, 30}},
           "IULASQTASTOP", "ULASQTASTOP");
    create(folder, "RAP_TAS.DB", {{"ULASRAPALT", ftInteger}, {"TASARIMADI", ftString, 30}},
           "IULASRAPALT", "ULASRAPALT");
    create(folder, "RAP_GRUP.db",
           {{"ULASRAPTAS", ftInteger},
            {"NAME", ftString, 30},
            {"VALID", ftString, 150},
            {"DETAILBAND", ftString, 30}},
           "IULASRAPTAS", "ULASRAPTAS");
    create(folder, "RAP_PAGE.db", {{"ULASRAPTAS", ftInteger}, {"SAYFA", ftSmallint}}, "IULASRAPTAS",
           "ULASRAPTAS");
    create(folder, "RAP_VAR.DB",
           {{"ULASRAPTAS", ftInteger},
            {"DEGISKEN", ftString, 30},
            varValueIsNumber ? Col{"DEGER", ftFloat} : Col{"DEGER", ftString, 60}},
           "IULASRAPTAS", "ULASRAPTAS");
    create(folder, "RAP_BAND.db",
           {{"ULASRAPPAGE", ftInteger}, {"BANDTIPI", ftSmallint}, {"YUKSEKLIK", ftFloat}},
           "IULASRAPPAGE", "ULASRAPPAGE");
    // Every kind of field the designer stores, copied by position.
    create(folder, "RAP_OBJ.DB",
           {{"ULASRAPBAND", ftInteger},
            {"METIN", ftString, 40},
            {"KISA", ftSmallint},
            {"UZUN", ftInteger},
            {"SAYI", ftFloat},
            {"PARA", ftCurrency},
            {"TARIH", ftDate},
            {"SAAT", ftTime},
            {"ZAMAN", ftDateTime},
            {"MANTIK", ftBoolean},
            {"NOTU", ftMemo, 10},
            {"ICERIK", ftBlob, 10},
            {"RESIM", ftGraphic, 10},
            {"BAYT", ftBytes, 4}},
           "IULASRAPBAND", "ULASRAPBAND");
    create(folder, "RAP_VERS.DB", {{"ULASRAPOBJ", ftInteger}, {"VERSIYON", ftSmallint}},
           "IULASRAPOBJ", "ULASRAPOBJ");
    create(folder, "RAPSAVE.DB", {{"RAPORADI", ftString, 50}, {"DEGER", ftMemo, 20}}, "IRAPORADI",
           "RAPORADI");
}

std::int64_t addRow(const std::string& folder, const std::string& table,
                    const std::string& values) {
    db::Table t;
    t.setDatabaseName(folder);
    t.setTableName(table);
    t.open();
    t.append();
    std::string rest = values;
    while (!rest.empty()) {
        const auto bar = rest.find('|');
        const std::string pair = rest.substr(0, bar);
        rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
        const auto eq = pair.find('=');
        t.fieldByName(pair.substr(0, eq)).setAsString(os::cp1254::fromUtf8(pair.substr(eq + 1)));
    }
    t.post();
    return t.fieldByName("ULAS").asInteger();
}

std::int64_t addHeading(const std::string& folder, const std::string& name, int reports) {
    const auto top = addRow(folder, "RAP_ANA.db", "ADI=" + name);
    for (int r = 1; r <= reports; ++r) {
        const std::string n = std::to_string(r);
        const auto alt =
            addRow(folder, "RAP_ALT.db",
                   "ULASRAPORTOP=" + std::to_string(top) + "|REPORTNAME=" + name + " rapor " + n +
                       "|PRINTER_NAME=HP|DEFAULT_RAPORTIPI=" + (r % 2 ? "1" : "2") + "|KAGIT=4");
        const std::string a = std::to_string(alt);
        addRow(folder, "RAPALAN1.DB", "ULASRAPALT=" + a + "|ALANADI=AD|GENISLIK=20");
        const auto q = addRow(folder, "QTASTOP.DB",
                              "ULASRAPALT=" + a + "|PROJETIP=SQL|SQLTEXT=select * from x");
        addRow(folder, "QTASALT.DB", "ULASQTASTOP=" + std::to_string(q) + "|PARAM=:TARIH");
        const auto tas =
            addRow(folder, "RAP_TAS.DB", "ULASRAPALT=" + a + "|TASARIMADI=Tasarım " + n);
        const std::string t = std::to_string(tas);
        addRow(folder, "RAP_GRUP.db", "ULASRAPTAS=" + t + "|NAME=Grup|VALID=1=1|DETAILBAND=Detay");
        addRow(folder, "RAP_VAR.DB", "ULASRAPTAS=" + t + "|DEGISKEN=BASLIK|DEGER=Rapor başlığı");
        const auto page = addRow(folder, "RAP_PAGE.db", "ULASRAPTAS=" + t + "|SAYFA=1");
        const auto band =
            addRow(folder, "RAP_BAND.db",
                   "ULASRAPPAGE=" + std::to_string(page) + "|BANDTIPI=2|YUKSEKLIK=1,5");
        const auto obj =
            addRow(folder, "RAP_OBJ.DB",
                   "ULASRAPBAND=" + std::to_string(band) +
                       "|METIN=Şirket "
                       "adı|KISA=-3|UZUN=70000|SAYI=2,25|PARA=10,5|TARIH=01.02.2005|SAAT=10:30:00|"
                       "ZAMAN=01.02.2005 10:30:00|MANTIK=True|NOTU=uzun bir not metni|ICERIK=ikili "
                       "veri|RESIM=resim|BAYT=ab");
        addRow(folder, "RAP_VERS.DB", "ULASRAPOBJ=" + std::to_string(obj) + "|VERSIYON=1");
    }
    return top;
}

}  // namespace reportdemo
