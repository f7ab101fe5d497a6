/*
 * Builds the catalogue and money tables that a conversion run reads, writing them through
 * db::Table. createCatalogue must run first. addCatalogueEntry then appends one TABLOLAR.DB row,
 * reads the SiraNo it was given, and links each ALANLAR.DB row to it through UlasSiraNo.
 * createMoneyTable makes and fills a keyed table; optional values that are nullopt leave their
 * fields empty.
 */
#include "demo/catalogue.h"

#include "db/table.h"
#include "os/cp1254.h"

namespace deridu::demo {

namespace {

// A nullopt value leaves the field untouched, so the record keeps an empty value rather than 0;
// the fixture's column() reads it back as nullopt.
void setOptional(db::Field& f, const std::optional<double>& v) {
    if (v) f.setAsFloat(*v);
}

}  // namespace

void createCatalogue(const std::string& folder) {
    db::Table t;
    t.setDatabaseName(folder);
    t.setTableName("TABLOLAR.DB");
    t.addField("SiraNo", db::ftAutoInc);
    t.addField("Program", db::ftSmallint);
    t.addField("TabloAdi", db::ftString, 50);
    t.addField("Tip", db::ftSmallint);
    t.createTable(1);

    db::Table a;
    a.setDatabaseName(folder);
    a.setTableName("ALANLAR.DB");
    a.addField("SiraNo", db::ftAutoInc);
    a.addField("UlasSiraNo", db::ftInteger);
    a.addField("AlanAdi", db::ftString, 50);
    a.addField("Round", db::ftSmallint);
    a.createTable(1);
    // The index on UlasSiraNo lets the ALANLAR.DB rows of one TABLOLAR.DB row be found by that
    // row's SiraNo.
    a.addIndex("UlasSiraNonndx", "UlasSiraNo");
}

int addCatalogueEntry(const std::string& folder, const std::string& tableName, int tip,
                      const std::vector<MoneyFieldEntry>& fields) {
    db::Table t;
    t.setDatabaseName(folder);
    t.setTableName("TABLOLAR.DB");
    t.open();
    t.append();
    t.fieldByName("Program").setAsInteger(1);
    t.fieldByName("TabloAdi").setAsString(tableName);
    t.fieldByName("Tip").setAsInteger(tip);
    t.post();
    // SiraNo is AutoInc, so it is read only after post(), when the table has assigned the number
    // to the row just stored.
    const int siraNo = static_cast<int>(t.fieldByName("SiraNo").asInteger());
    db::Table a;
    a.setDatabaseName(folder);
    a.setTableName("ALANLAR.DB");
    a.open();
    for (const MoneyFieldEntry& f : fields) {
        a.append();
        a.fieldByName("UlasSiraNo").setAsInteger(siraNo);
        a.fieldByName("AlanAdi").setAsString(f.name);
        // A nullopt round leaves Round empty; the run tests expect an empty Round to act as 0.
        if (f.round) a.fieldByName("Round").setAsInteger(*f.round);
        a.post();
    }
    return siraNo;
}

void createMoneyTable(const std::string& path, const std::vector<MoneyRow>& rows) {
    db::Table t;
    t.setTableName(path);
    t.addField("Ulas", db::ftAutoInc);
    t.addField("ADI", db::ftString, 20);
    t.addField("TUTAR", db::ftFloat);
    t.addField("BAKIYE", db::ftCurrency);
    t.addField("ORAN", db::ftFloat);
    t.createTable(1);
    t.clearFields();
    t.open();
    for (const MoneyRow& r : rows) {
        t.append();
        // ADI arrives in UTF-8 and is stored in code page 1254.
        t.fieldByName("ADI").setAsString(os::cp1254::fromUtf8(r.adi));
        setOptional(t.fieldByName("TUTAR"), r.tutar);
        setOptional(t.fieldByName("BAKIYE"), r.bakiye);
        setOptional(t.fieldByName("ORAN"), r.oran);
        t.post();
    }
}

}  // namespace deridu::demo
