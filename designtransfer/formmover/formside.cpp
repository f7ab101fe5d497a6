/*
 * Declares the four form-design tables of one folder and chains them: FormAlt follows the current
 * FormTop row, and FrmAlan and FrmYard follow the current FormAlt row. copyVariant first posts a
 * new FormAlt row under the receiving side's current form. It then appends a FrmAlan row for each
 * field row of the sending variant and a FrmYard row for each of its formula rows, and links each
 * one to the receiving form and the newly posted variant. A copy is refused with CopyRefused
 * before any append when a table is closed or the receiving side has no form.
 */
#include "formside.h"

namespace {

void declareFormTop(db::Table& t) {
    t.setTableName("FORMTOP.DB");
    t.addField("Ulas", db::ftAutoInc, 0, true);
    t.addField("FORMADI", db::ftString, 35);
    t.addField("CINS", db::ftString, 10);
}

void declareFormAlt(db::Table& t) {
    t.setTableName("formAlt.DB");
    // FormAlt rows are matched to the current form's Ulas through the IULASFORMTOP index.
    t.setIndexName("IULASFORMTOP");
    t.setMasterFields("Ulas");
    t.addField("Ulas", db::ftAutoInc, 0, true);
    t.addField("ULASFORMTOP", db::ftInteger);
    t.addField("LEFT", db::ftSmallint);
    t.addField("TOP", db::ftSmallint);
    t.addField("BaskiSekli", db::ftBoolean);
    t.addField("BITMAPFILE", db::ftString, 80);
    t.addField("REPORTNAME", db::ftString, 50);
    t.addField("DEFAULTFONT", db::ftString, 50);
    t.addField("Printer_name", db::ftString, 50);
    t.addField("Aktif", db::ftBoolean);
}

void declareFrmAlan(db::Table& t) {
    t.setTableName("FrmAlan.DB");
    t.setIndexName("IUlasFormTop");
    // Both master fields come from the current FormAlt row, so field rows are matched on its form
    // key and its variant key.
    t.setMasterFields("ULASFORMTOP;Ulas");
    t.addField("Ulas", db::ftAutoInc, 0, true);
    t.addField("ULASFORMTOP", db::ftInteger);
    t.addField("ULASFORMALT", db::ftInteger);
    t.addField("ALANADI", db::ftString, 20);
    t.addField("CAPTION", db::ftString, 15);
    t.addField("ALIGNMENT", db::ftSmallint);
    t.addField("FONT", db::ftString, 50);
    t.addField("BACKGROUND", db::ftInteger);
    t.addField("CERCEVE", db::ftString, 5);
    for (const char* name : {"X", "Y", "WIDTH", "HEIGHT", "YONU"}) t.addField(name, db::ftSmallint);
    t.addField("MASKE", db::ftString, 10);
    t.addField("YUVARLA", db::ftInteger);
    t.addField("KAYNAK", db::ftSmallint);
    t.addField("PARAM1", db::ftString, 150);
    t.addField("PARAM2", db::ftString, 80);
}

void declareFrmYard(db::Table& t) {
    t.setTableName("FrmYard.DB");
    t.setIndexName("IUlasFormTop");
    t.setMasterFields("ULASFORMTOP;Ulas");
    t.addField("ULAS", db::ftAutoInc, 0, true);
    t.addField("ULASFORMTOP", db::ftInteger);
    t.addField("ULASFORMALT", db::ftInteger);
    t.addField("ADI", db::ftString, 20);
    t.addField("FORMUL", db::ftString, 150);
}

// Copies through text, so each field's own conversion from and to a string applies, and an empty
// value stays empty.
void copyText(db::Dataset& to, const db::Dataset& from, const char* field) {
    to.fieldByName(field).setAsString(from.fieldByName(field).asString());
}

}  // namespace

FormSide::FormSide(const FormSideNames& n)
    : FormTop(n.formTop),
      FormAlt(n.formAlt),
      FrmAlan(n.frmAlan),
      FrmYard(n.frmYard),
      DsFormTop(&FormTop),
      DsFormAlt(&FormAlt),
      DsFrmAlan(&FrmAlan),
      DsFrmYard(&FrmYard) {
    declareFormTop(FormTop);
    declareFormAlt(FormAlt);
    // The master links are set only after all the field declarations.
    FormAlt.setMasterSource(&DsFormTop);
    declareFrmAlan(FrmAlan);
    FrmAlan.setMasterSource(&DsFormAlt);
    declareFrmYard(FrmYard);
    FrmYard.setMasterSource(&DsFormAlt);
}

void FormSide::setFolder(const std::string& folder) {
    // All four tables of a side use the same folder.
    for (db::Table* t : tables()) t->setDatabaseName(folder);
}

bool FormSide::allOpen() const {
    return FormTop.active() && FormAlt.active() && FrmAlan.active() && FrmYard.active();
}

void copyVariant(FormSide& from, FormSide& to) {
    // Each of the eight tables must be open before anything is written.
    if (!from.allOpen() || !to.allOpen())
        throw CopyRefused(
            "Tablolar açık değil: önce \"Dosyaları Aç\" ile iki klasörün tablolarını açın.");
    if (to.FormTop.isEmpty())
        throw CopyRefused("Hedef klasörde hiç form tanımı yok: kopya bir forma bağlanamaz.");

    // The sending side's current variant; a form without variants leaves it empty, and then the
    // copy gets zero, false and empty values.
    const db::Table& variant = from.FormAlt;
    to.FormAlt.append();
    // The new variant belongs to the receiving side's current form, not to the form it was copied
    // from.
    to.FormAlt.fieldByName("ULASFORMTOP").setAsInteger(to.FormTop.fieldByName("Ulas").asInteger());
    to.FormAlt.fieldByName("LEFT").setAsInteger(variant.fieldByName("LEFT").asInteger());
    to.FormAlt.fieldByName("TOP").setAsInteger(variant.fieldByName("TOP").asInteger());
    to.FormAlt.fieldByName("BaskiSekli")
        .setAsBoolean(variant.fieldByName("BaskiSekli").asBoolean());
    for (const char* f : {"BITMAPFILE", "REPORTNAME", "DEFAULTFONT"})
        copyText(to.FormAlt, variant, f);
    // The printer name is cleared and Aktif set to false rather than copied.
    to.FormAlt.fieldByName("Printer_name").clear();
    to.FormAlt.fieldByName("Aktif").setAsBoolean(false);
    // After the post, the new row is current with its auto-increment Ulas, so linkKeys reads that
    // key, and the receiving detail tables now follow the new variant.
    to.FormAlt.post();

    // Keys are read again for every row from the receiving side's current rows.
    const auto linkKeys = [&](db::Table& row) {
        row.fieldByName("ULASFORMTOP").setAsInteger(to.FormTop.fieldByName("Ulas").asInteger());
        row.fieldByName("ULASFORMALT").setAsInteger(to.FormAlt.fieldByName("Ulas").asInteger());
    };
    // With both sides on one folder the appended rows carry the new variant's key, so the
    // sending detail (the old variant's rows) never shows them.
    db::Table& fields = from.FrmAlan;
    // Only the rows of the sending side's current variant are visible, since FrmAlan is a detail
    // of FormAlt.
    for (fields.first(); !fields.eof(); fields.next()) {
        to.FrmAlan.append();
        linkKeys(to.FrmAlan);
        copyText(to.FrmAlan, fields, "ALANADI");
        copyText(to.FrmAlan, fields, "CAPTION");
        to.FrmAlan.fieldByName("ALIGNMENT")
            .setAsInteger(fields.fieldByName("ALIGNMENT").asInteger());
        copyText(to.FrmAlan, fields, "FONT");
        to.FrmAlan.fieldByName("BACKGROUND")
            .setAsInteger(fields.fieldByName("BACKGROUND").asInteger());
        copyText(to.FrmAlan, fields, "CERCEVE");
        // Through text: an empty value stays empty.
        for (const char* f : {"X", "Y", "WIDTH", "HEIGHT", "YONU"}) copyText(to.FrmAlan, fields, f);
        copyText(to.FrmAlan, fields, "MASKE");
        for (const char* f : {"YUVARLA", "KAYNAK", "PARAM1", "PARAM2"})
            copyText(to.FrmAlan, fields, f);
        to.FrmAlan.post();
    }
    db::Table& formulas = from.FrmYard;
    // Formulas are copied after the fields, with the same keys.
    for (formulas.first(); !formulas.eof(); formulas.next()) {
        to.FrmYard.append();
        linkKeys(to.FrmYard);
        copyText(to.FrmYard, formulas, "ADI");
        copyText(to.FrmYard, formulas, "FORMUL");
        to.FrmYard.post();
    }
}
