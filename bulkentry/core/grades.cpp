/*
 * Configures the trainee table and its grade detail on the course alias and narrows both for a
 * search. postPending is the shared step that writes or drops an open row before a filter changes.
 */
#include "grades.h"

#include <cmath>

#include "coursedb/bind.h"
#include "coursedb/schema.h"

namespace bulkentry {

using namespace coursedb;

void setUpTrainees(db::Table& trainees) {
    trainees.setDatabaseName(std::string(kAliasCourse));
    trainees.setTableName("KURSIYER.DB");
    declareFields(trainees, fullLayout(TableId::Kursiyer));
}

void setUpGrades(db::Table& programmes, db::DataSource* master) {
    programmes.setDatabaseName(std::string(kAliasCourse));
    programmes.setTableName("KURSIYERPRG.DB");
    declareFields(programmes, programmeLayout(ProgrammeLayout::B));
    programmes.setIndexName("IULASKURSIYER");
    programmes.setMasterSource(master);
    programmes.setMasterFields("ULAS");
}

void postPending(db::Dataset& dataset) {
    // Browse or closed: there is nothing open to write.
    if (dataset.state() != db::dsEdit && dataset.state() != db::dsInsert) return;
    if (dataset.modified())
        dataset.post();
    else
        dataset.cancel();
}

void searchGroup(db::Table& trainees, db::Table& programmes, std::string_view group, double date) {
    if (!trainees.active()) trainees.open();
    // Trainees are opened if needed so that their post and filter act on an open table; programmes
    // are posted only when already open.
    if (programmes.active()) postPending(programmes);
    postPending(trainees);
    trainees.setFilterConditions({{"GRUBU", db::FilterOp::Equal, std::string(group)}});
    trainees.setFiltered(true);
    // floor drops the time of day: a date of 39093.75 filters on 39093.
    programmes.setFilterConditions({{"TARIH", db::FilterOp::Equal, std::floor(date)}});
    programmes.setFiltered(true);
}

}  // namespace bulkentry
