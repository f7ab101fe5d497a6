#include "datasets.h"

#include "coursedb/bind.h"
#include "coursedb/schema.h"

namespace debtsms {

using coursedb::TableId;

namespace {

const char* const kSelect =
    "select a.ulas,a.ad,a.soy,a.V_ADSOYAD,sum(b.tutari)as toplamborc,a.cep_tel,a.v_ceptel from "
    "kursiyer a,carialt b";
const char* const kWhere = "where a.ulas=b.ulaskursiyer and b.durum=0";
const char* const kGroupBy = "group by a.ulas,a.ad,a.soy,a.cep_tel,a.v_ceptel,a.V_ADSOYAD";

}  // namespace

Datasets::Datasets() {
    Query1.setDatabaseName(std::string(coursedb::kAliasCourse));
    Query1.setSql({kSelect, kWhere, kGroupBy});
    Query1.addField("ulas", db::ftInteger);
    Query1.addField("ad", db::ftString, 25);
    Query1.addField("soy", db::ftString, 25);
    // A Float shown in the currency format.
    Query1.addField("toplamborc", db::ftCurrency);
    Query1.addField("cep_tel", db::ftString, 25);
    Query1.addField("v_ceptel", db::ftString, 25);
    Query1.addField("V_ADSOYAD", db::ftString, 25);

    Table1.setDatabaseName(std::string(coursedb::kAliasSms));
    Table1.setTableName(std::string(coursedb::table(TableId::Mesajlar).fileName));
    coursedb::declareFields(Table1, coursedb::fullLayout(TableId::Mesajlar));
}

void Datasets::setDueRange(double fromDay, double toDay) {
    Query1.close();
    Query1.setSql(
        {kSelect, std::string(kWhere) + " and b.vade_tar>=:tar1 and b.vade_tar<=:tar2", kGroupBy});
    Query1.paramByName("tar1").setAsDate(fromDay);
    Query1.paramByName("tar2").setAsDate(toDay);
    Query1.open();
}

}  // namespace debtsms
