/*
 * Wires the two sets of report tables. Each child in both sets is linked to its parent's data
 * source on ULAS through a named index, so it shows only the rows of the parent's current row.
 * Deleting a browse-set row first empties its children through the beforeDelete handlers, which
 * cascade down the tree. Folder and active state are set for the browse set as a whole. The target
 * set is reached through targetSet and findTable, and PackTable works on a scratch table in the
 * browse set's folder.
 */
#include "dmtransfer.h"

#include "db/error.h"
#include "os/ascii.h"
#include "untglobals.h"

namespace {

// The parent's ULAS is matched against the first field of the child's index, so the index picks
// which child field is the link.
void linkTo(db::Table& child, LinkedTable& parent, const char* index) {
    child.setMasterSource(&parent.source);
    child.setMasterFields("ULAS");
    child.setIndexName(index);
}

// Both grup tables get the same declared fields, with ULAS as an autoincrement key.
void declareGrup(db::Table& t) {
    t.addField("ULAS", db::ftAutoInc, 0, true);
    t.addField("ULASRAPTAS", db::ftInteger);
    t.addField("NAME", db::ftString, 30);
    t.addField("VALID", db::ftString, 150);
    t.addField("DETAILBAND", db::ftString, 30);
}

}  // namespace

TDMT::TDMT() {
    // Both sets link alike, except QTASTOP: through IPROJETIP when browsed, by its link field
    // as target.
    struct Link {
        LinkedTable *browse, *target, *parent, *targetParent;
        const char* index;
    } links[] = {
        {&TblRapAlt, &Tbl_RapAlt, &TblRapTop, &Tbl_RapTop, "IULASRAPORTOP"},
        {&TblRapAlan, &Tbl_RapAlan, &TblRapAlt, &Tbl_RapAlt, "IULASRAPALT"},
        {&TblQTop, &Tbl_QTop, &TblRapAlt, &Tbl_RapAlt, "IPROJETIP"},
        {&TblQAlt, &Tbl_QAlt, &TblQTop, &Tbl_QTop, "IULASQTASTOP"},
        {&TblTas, &Tbl_Tas, &TblRapAlt, &Tbl_RapAlt, "IULASRAPALT"},
        {&TblGrup, &Tbl_Grup, &TblTas, &Tbl_Tas, "IULASRAPTAS"},
        {&TblPage, &Tbl_Page, &TblTas, &Tbl_Tas, "IULASRAPTAS"},
        {&TblVar, &Tbl_Var, &TblTas, &Tbl_Tas, "IULASRAPTAS"},
        {&TblBand, &Tbl_Band, &TblPage, &Tbl_Page, "IULASRAPPAGE"},
        {&TblObj, &Tbl_Obj, &TblBand, &Tbl_Band, "IULASRAPBAND"},
        {&TblVers, &Tbl_Vers, &TblObj, &Tbl_Obj, "IULASRAPOBJ"},
    };
    // The same parent and index apply to both sets, so the browse and target trees have the same
    // shape.
    for (const Link& l : links) {
        linkTo(*l.browse, *l.parent, l.index);
        linkTo(*l.target, *l.targetParent, l.index);
    }
    // Clearing the index name first drops the IPROJETIP index the loop set; the target table then
    // follows by ULASRAPALT.
    Tbl_QTop.setIndexName("");
    Tbl_QTop.setIndexFieldNames("ULASRAPALT");
    declareGrup(TblGrup);
    declareGrup(Tbl_Grup);
    // RAPSAVE has no parent and is opened in report-name order.
    TblRapSave.setIndexName("IRAPORADI");
    TblRapSave.addField("ULAS", db::ftAutoInc, 0, true);
    TblRapSave.addField("RAPORADI", db::ftString, 50);
    TblRapSave.addField("DEGER", db::ftMemo);

    // Each handler empties the children before its own row is removed. TblRapAlt's children are
    // already filtered to that row, so only its subtree goes.
    TblRapTop.beforeDelete = [this](db::Dataset&) { TblRapTopBeforeDelete(); };
    TblRapAlt.beforeDelete = [this](db::Dataset&) { TblRapAltBeforeDelete(); };
    TblTas.beforeDelete = [this](db::Dataset&) { TblTasBeforeDelete(); };
    TblPage.beforeDelete = [this](db::Dataset&) { TblPageBeforeDelete(); };
    TblBand.beforeDelete = [this](db::Dataset&) { TblBandBeforeDelete(); };
    TblObj.beforeDelete = [this](db::Dataset&) { TblObjBeforeDelete(); };
    TblQTop.beforeDelete = [this](db::Dataset&) { TblQTopBeforeDelete(); };
    DataModuleCreate();
}

// The browse set starts in the program's report folder.
void TDMT::DataModuleCreate() { SetDatabaseFolder(PrgPaths.ReportDir); }

void TDMT::SetDatabaseFolder(const std::string& folder) {
    // Only the browse set and RAPSAVE move; the target set and TblTmp keep their folders.
    for (db::Table* t : std::initializer_list<db::Table*>{
             &TblQTop, &TblQAlt, &TblRapTop, &TblRapAlt, &TblRapAlan, &TblRapSave, &TblTas,
             &TblGrup, &TblPage, &TblVar, &TblBand, &TblObj, &TblVers})
        t->setDatabaseName(folder);
}

// A table already in the wanted state is skipped, so the call can be repeated.
void TDMT::SetTablesActive(bool active) {
    // Each master before its children; closing goes the same way.
    for (db::Table* t : std::initializer_list<db::Table*>{
             &TblRapTop, &TblRapAlt, &TblRapAlan, &TblRapSave, &TblQTop, &TblQAlt, &TblTas,
             &TblGrup, &TblPage, &TblVar, &TblBand, &TblObj, &TblVers})
        if (t->active() != active) t->setActive(active);
}

// Removes rows until the filtered view is empty. A removal on a table with its own handler
// cascades further, so deleting one RAP_ANA row runs RapAlt, then Tas, Page, Band, Obj and Vers
// down the tree.
void TDMT::DeleteAllRecords(db::Table& table) {
    table.first();
    while (!table.eof()) table.remove();
}

void TDMT::TblRapTopBeforeDelete() { DeleteAllRecords(TblRapAlt); }
void TDMT::TblRapAltBeforeDelete() {
    DeleteAllRecords(TblRapAlan);
    DeleteAllRecords(TblTas);
    DeleteAllRecords(TblQTop);
}
void TDMT::TblTasBeforeDelete() {
    DeleteAllRecords(TblGrup);
    DeleteAllRecords(TblPage);
    DeleteAllRecords(TblVar);
}
void TDMT::TblPageBeforeDelete() { DeleteAllRecords(TblBand); }
void TDMT::TblBandBeforeDelete() { DeleteAllRecords(TblObj); }
void TDMT::TblObjBeforeDelete() { DeleteAllRecords(TblVers); }
void TDMT::TblQTopBeforeDelete() { DeleteAllRecords(TblQAlt); }

// TblTmp must be closed before its folder, name and exclusive flag change. It is opened only to
// check access and type, then closed again for the pack.
void TDMT::PackTable(const std::string& tableName) {
    TblTmp.close();
    TblTmp.setDatabaseName(TblRapTop.databaseName());
    TblTmp.setTableName(tableName);
    TblTmp.setExclusive(true);
    TblTmp.open();
    if (!TblTmp.active()) throw db::DatabaseError("PAKETLEME: Tablo açık olmalı");
    if (!TblTmp.exclusive()) throw db::DatabaseError("PAKETLEME: Tablo \"exclusive\" açılmalı");
    const std::string type = TblTmp.tableType();
    // A non-Paradox table is closed and made non-exclusive before the error is thrown.
    if (type != "PARADOX") {
        TblTmp.close();
        TblTmp.setExclusive(false);
        throw db::DatabaseError(tableName + ": Tablo Paradox formatında değil...");
    }
    TblTmp.close();
    TblTmp.pack();
    TblTmp.setExclusive(false);
}

// Holds all 25 linked tables: 13 in the browse set and 12 in the target set. TblTmp is not among
// them, so findTable never returns it.
std::vector<LinkedTable*> TDMT::components() {
    return {&TblRapTop,  &TblRapAlt,   &TblRapAlan, &TblQTop,  &TblQAlt, &TblTas,     &TblGrup,
            &TblPage,    &TblVar,      &TblBand,    &TblObj,   &TblVers, &TblRapSave, &Tbl_RapTop,
            &Tbl_RapAlt, &Tbl_RapAlan, &Tbl_QTop,   &Tbl_QAlt, &Tbl_Tas, &Tbl_Grup,   &Tbl_Page,
            &Tbl_Var,    &Tbl_Band,    &Tbl_Obj,    &Tbl_Vers};
}

// Compares component names, not file names: "tbl_raptop" finds Tbl_RapTop, while "RAP_ANA.db"
// finds nothing.
db::Table* TDMT::findTable(const std::string& name) {
    for (LinkedTable* t : components())
        if (os::ascii::equalsNoCase(t->name(), name)) return t;
    return nullptr;
}

// RAPSAVE has no target-set table, so it never takes part in a copy.
std::vector<db::Table*> TDMT::targetSet() {
    return {&Tbl_RapTop, &Tbl_RapAlt, &Tbl_RapAlan, &Tbl_QTop, &Tbl_QAlt, &Tbl_Tas,
            &Tbl_Band,   &Tbl_Grup,   &Tbl_Obj,     &Tbl_Page, &Tbl_Vers, &Tbl_Var};
}

// Example with ';': "a;b;c" returns "a" and leaves "b;c"; "a;" returns "a" and leaves ""; an empty
// text returns "" and stays empty.
std::string SplitFirst(char separator, std::string& text) {
    const auto at = text.find(separator);
    std::string part;
    if (at == std::string::npos) {
        // A moved-from string has an unspecified value, so clear() is needed to make `text` empty.
        part = std::move(text);
        text.clear();
    } else {
        part = text.substr(0, at);
        text.erase(0, at + 1);
    }
    return part;
}
