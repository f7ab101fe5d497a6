/*
 * Declares the fields of the conversion's catalogue tables and run log. TBTablolar lists the
 * tables, and TBAlanlar holds their money fields as a detail of the current TBTablolar row through
 * DSTablolar. Only the catalogue tables get the alias as their database here; the log gets its
 * folder when it is opened.
 */
#include "unitdm.h"

#include "db/session.h"

TDm::TDm() {
    // DBDeridu connects while the module is created: an unknown alias ends the program.
    db::Session::instance().aliasPath("Deridu");

    TBTablolar.setDatabaseName("Deridu");
    TBTablolar.setTableName("TABLOLAR.DB");
    TBTablolar.addField("SiraNo", db::ftAutoInc, 0, true);
    TBTablolar.addField("Program", db::ftSmallint);
    TBTablolar.addField("TabloAdi", db::ftString, 50);
    TBTablolar.addField("Tip", db::ftSmallint);

    TBAlanlar.setDatabaseName("Deridu");
    TBAlanlar.setTableName("ALANLAR.DB");
    TBAlanlar.setIndexName("UlasSiraNonndx");
    // TBAlanlar shows only the rows whose UlasSiraNo matches the SiraNo of the current TBTablolar
    // row, through the UlasSiraNonndx index.
    TBAlanlar.setMasterSource(&DSTablolar);
    TBAlanlar.setMasterFields("SiraNo");
    TBAlanlar.addField("SiraNo", db::ftAutoInc, 0, true);
    TBAlanlar.addField("UlasSiraNo", db::ftInteger);
    TBAlanlar.addField("AlanAdi", db::ftString, 50);
    TBAlanlar.addField("Round", db::ftSmallint);

    // No database name is set here; folderInLog sets the catalogue folder each time before it
    // opens the log.
    TblCeviri.setTableName("DeriduIslemi.db");
    TblCeviri.addField("Id", db::ftAutoInc, 0, true);
    TblCeviri.addField("Tipi", db::ftSmallint);
    TblCeviri.addField("Klasor", db::ftString, 255);
    TblCeviri.addField("Baslangic", db::ftDateTime);
    TblCeviri.addField("Yedek", db::ftBoolean);
    TblCeviri.addField("Bitis", db::ftDateTime);
}
