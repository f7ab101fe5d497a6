#include "datasets.h"

#include "coursedb/bind.h"
#include "coursedb/schema.h"

namespace meisstats {

using coursedb::TableId;

Datasets::Datasets() {
    Query1.setDatabaseName(std::string(coursedb::kAliasCourse));
    Query1.setSql({"select * from kursiyer"});
    Query1.setRequestLive(true);
    coursedb::declareFields(Query1, coursedb::declare(TableId::Kursiyer, {{"KAYITLI_PROGRAM"},
                                                                          {"KAYIT_TARIHI"},
                                                                          {"AD"},
                                                                          {"SOY"},
                                                                          {"D_TARIHI"},
                                                                          {"CINS"},
                                                                          {"TAHSIL"}}));

    Table1.setDatabaseName(std::string(coursedb::kAliasCodes));
    Table1.setTableName(std::string(coursedb::table(TableId::Prgtop).fileName));
    coursedb::declareFields(Table1, coursedb::fullLayout(TableId::Prgtop));
}

}  // namespace meisstats
