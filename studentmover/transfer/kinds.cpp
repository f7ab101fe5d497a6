/*
 * Holds the facts for each kind (dataset names, schema table, file ending, link to the master) and
 * uses them to name, declare and link each closed table of a pair. info indexes the array by the
 * Kind value, so the entries must stay in enum order.
 */
#include "transfer/kinds.h"

#include "coursedb/bind.h"
#include "db/table.h"

namespace studentmover {

using coursedb::TableId;

const std::array<KindInfo, kKindCount>& kinds() {
    // Trainee has no link. Notes links by field name, and every other detail kind links by index
    // name.
    static const std::array<KindInfo, kKindCount> all = {{
        {Kind::Trainee, "tkaynak", "thedef", TableId::Kursiyer, "\\kursiyer.db", "", ""},
        {Kind::Payment, "tkaynakode", "thedefode", TableId::Carialt, "\\carialt.db",
         "IULASKURSIYER", ""},
        {Kind::Programme, "tkaynakprg", "thedefprg", TableId::KursiyerPrg, "\\kursiyerprg.db",
         "IULASKURSIYER", ""},
        {Kind::Exam1, "tkaynaksnv1", "thedefsnv1", TableId::SinavKurs1, "\\sinavkurs1.db",
         "IULASOGRENCI", ""},
        {Kind::Exam21, "Tkaynaksnv21", "thedefsnv21", TableId::SinavKurs21, "\\sinavkurs21.db",
         "IULASOGRENCI", ""},
        {Kind::Ministry, "tkaynakmeb", "thedefmeb", TableId::Mebsinav, "\\mebsinav.db",
         "IULASKURSIYER", ""},
        {Kind::Charges, "tkaynakdiger", "thedefdiger", TableId::Kurharc, "\\kurharc.db",
         "IULASKURSIYER", ""},
        {Kind::Tasks, "tkaynakisler", "thedefisler", TableId::Kurislem, "\\kurislem.db",
         "IULASKURSIYER", ""},
        {Kind::Notes, "tkaynaknot", "thedefnot", TableId::KursiyerNot, "\\kursiyernot.db", "",
         "ULASKURSIYER"},
    }};
    return all;
}

const KindInfo& info(Kind kind) { return kinds()[static_cast<int>(kind)]; }

coursedb::Layout layoutOf(Kind kind) {
    const TableId id = info(kind).table;
    // Programme tables get an explicit seven-field declaration; every other kind declares the
    // schema's full layout.
    if (kind == Kind::Programme)
        return coursedb::declare(
            id, {{"ULAS"}, {"ULASKURSIYER"}, {"KODU"}, {"GRUBU"}, {"TARIH"}, {"DURUM"}, {"PUAN"}});
    return coursedb::fullLayout(id);
}

void setUpTable(db::Table& table, Kind kind, bool source, db::DataSource* master) {
    const KindInfo& k = info(kind);
    table.setName(std::string(source ? k.source : k.target));
    table.setDatabaseName(std::string(coursedb::kAliasCourse));
    // Only the schema's file name is set here; dosyaacClick later replaces it with the full path
    // in the chosen folder.
    table.setTableName(std::string(coursedb::table(k.table).fileName));
    coursedb::declareFields(table, layoutOf(kind));
    // Target tables and the source trainee table stay unlinked. Each source detail table is tied
    // through its link to the master's ULAS.
    if (!source || kind == Kind::Trainee) return;
    if (!k.indexName.empty())
        table.setIndexName(std::string(k.indexName));
    else
        table.setIndexFieldNames(std::string(k.indexField));
    table.setMasterFields("ULAS");
    table.setMasterSource(master);
}

}  // namespace studentmover
