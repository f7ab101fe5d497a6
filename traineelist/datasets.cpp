#include "datasets.h"

#include "coursedb/bind.h"
#include "coursedb/schema.h"

namespace traineelist {

using coursedb::TableId;

namespace {

void place(db::Table& table, std::string_view database, std::string_view file,
           const coursedb::Layout& layout) {
    table.setDatabaseName(std::string(database));
    table.setTableName(std::string(file));
    coursedb::declareFields(table, layout);
}

}  // namespace

Datasets::Datasets() {
    const std::string root(coursedb::kAliasRoot), course(coursedb::kAliasCourse);
    place(Table2, root, "paramalt.DB", coursedb::fullLayout(TableId::Paramalt));
    // Filter text kept as the form stored it: a constant, no typed input reaches it.
    Table2.setFilter("BASLIK='Aktif Dershane Kodu'");
    Table2.setFiltered(true);

    place(Table1, root, "DERSHANE.DB", coursedb::fullLayout(TableId::Dershane));
    Table1.setIndexName("IAdi");
    Table1.setMasterSource(&DataSource2);
    Table1.setMasterFields("DEGER1");

    place(Table3, course, "TMP_KURSIYER.DB", coursedb::fullLayout(TableId::TmpKursiyer));
    place(Table5, course, "TMP_KURSIYER.DB", coursedb::fullLayout(TableId::TmpKursiyer));
    Table5.setIndexName("ISOY_AD");
    Table5.setMasterSource(&DataSource3);
    Table5.setMasterFields("SOY;AD");

    place(Table4, course, "KURSIYER.DB", coursedb::fullLayout(TableId::Kursiyer));
    place(Table7, course, "KursiyerPrg.DB",
          coursedb::programmeLayout(coursedb::ProgrammeLayout::A));
    Table7.setIndexName("IULASKURSIYER");
    Table7.setMasterSource(&DataSource4);
    Table7.setMasterFields("ULAS");

    place(Table6, course, "Tmp_KURSIYERPRG.DB",
          coursedb::programmeLayout(coursedb::ProgrammeLayout::A));
}

void Datasets::open() {
    for (db::Table* t : {&Table2, &Table1, &Table3, &Table5, &Table4, &Table7, &Table6}) t->open();
}

}  // namespace traineelist
