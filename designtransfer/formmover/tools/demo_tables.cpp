/*
 * Creates the four form-design tables in a folder and fills them with sample forms and variants,
 * for the demo tool and the test fixture. Each function builds its own FormSide and takes the
 * table declarations from it, so the created files carry the fields the tool opens. addForm and
 * addVariant return the Ulas key of the row they post. Callers pass the form key on to addVariant,
 * which writes it, together with the new variant key, into every field and formula row.
 */
#include "tools/demo_tables.h"

#include "formside.h"

namespace formdemo {

namespace {

// The tool's own declarations name every field of the tables.
void create(db::Table& t, const std::string& folder, const char* index, const char* indexFields) {
    t.setDatabaseName(folder);
    // The index name is cleared before the table is created; any secondary index is added
    // afterwards by addIndex.
    t.setIndexName("");
    t.createTable(1);
    // FORMTOP gets no secondary index. The field and formula tables are indexed on two fields,
    // listed with ';' between them.
    if (index) t.addIndex(index, indexFields);
}

db::Table& opened(db::Table& t, const std::string& folder) {
    t.setDatabaseName(folder);
    t.open();
    return t;
}

}  // namespace

void createTables(const std::string& folder) {
    FormSide s({"a", "b", "c", "d"});
    create(s.FormTop, folder, nullptr, nullptr);
    create(s.FormAlt, folder, "IULASFORMTOP", "ULASFORMTOP");
    create(s.FrmAlan, folder, "IUlasFormTop", "ULASFORMTOP;ULASFORMALT");
    create(s.FrmYard, folder, "IUlasFormTop", "ULASFORMTOP;ULASFORMALT");
}

std::int64_t addForm(const std::string& folder, const std::string& name, const std::string& kind) {
    FormSide s({"a", "b", "c", "d"});
    db::Table& t = opened(s.FormTop, folder);
    t.append();
    t.fieldByName("FORMADI").setAsString(name);
    t.fieldByName("CINS").setAsString(kind);
    t.post();
    // Read after post, so it holds the key the stored row received.
    return t.fieldByName("Ulas").asInteger();
}

std::int64_t addVariant(const std::string& folder, std::int64_t form, const std::string& reportName,
                        int fields, int formulas) {
    FormSide s({"a", "b", "c", "d"});
    // With the master links removed, the appends below are not tied to the current row of a master
    // table.
    s.FormAlt.setMasterSource(nullptr);
    s.FrmAlan.setMasterSource(nullptr);
    s.FrmYard.setMasterSource(nullptr);
    db::Table& v = opened(s.FormAlt, folder);
    v.append();
    v.fieldByName("ULASFORMTOP").setAsInteger(form);
    v.fieldByName("LEFT").setAsInteger(10);
    v.fieldByName("TOP").setAsInteger(20);
    v.fieldByName("BaskiSekli").setAsBoolean(true);
    v.fieldByName("BITMAPFILE").setAsString(reportName + ".bmp");
    v.fieldByName("REPORTNAME").setAsString(reportName);
    v.fieldByName("DEFAULTFONT").setAsString("Arial");
    v.fieldByName("Printer_name").setAsString("HP LaserJet");
    v.fieldByName("Aktif").setAsBoolean(true);
    v.post();
    const std::int64_t key = v.fieldByName("Ulas").asInteger();
    db::Table& f = opened(s.FrmAlan, folder);
    // With fields = 3 this writes ALAN1 to ALAN3 at X 10, 20, 30 and Y 5, 10, 15, all 100 wide.
    for (int i = 1; i <= fields; ++i) {
        f.append();
        f.fieldByName("ULASFORMTOP").setAsInteger(form);
        f.fieldByName("ULASFORMALT").setAsInteger(key);
        f.fieldByName("ALANADI").setAsString("ALAN" + std::to_string(i));
        f.fieldByName("CAPTION").setAsString("Alan " + std::to_string(i));
        f.fieldByName("X").setAsInteger(10 * i);
        f.fieldByName("Y").setAsInteger(5 * i);
        f.fieldByName("WIDTH").setAsInteger(100);
        f.post();
    }
    db::Table& y = opened(s.FrmYard, folder);
    // With formulas = 2 this writes F1 = "ALAN1+ALAN1" and F2 = "ALAN1+ALAN2".
    for (int i = 1; i <= formulas; ++i) {
        y.append();
        y.fieldByName("ULASFORMTOP").setAsInteger(form);
        y.fieldByName("ULASFORMALT").setAsInteger(key);
        y.fieldByName("ADI").setAsString("F" + std::to_string(i));
        y.fieldByName("FORMUL").setAsString("ALAN1+ALAN" + std::to_string(i));
        y.post();
    }
    return key;
}

}  // namespace formdemo
