#pragma once
// TDm: the conversion's data module. The catalogue (TABLOLAR.DB with its money fields in
// ALANLAR.DB) and the run log lie behind the alias "Deridu"; the table being converted is
// opened by the data folder's path.
#include "db/datasource.h"
#include "db/table.h"

class TDm {
public:
    // Connects DBDeridu: the alias "Deridu" must exist (the engine's unknown-database error
    // otherwise). No table is open afterwards.
    TDm();

    db::Table TBTablolar{"TBTablolar"};
    db::DataSource DSTablolar{&TBTablolar};
    db::Table TBAlanlar{"TBAlanlar"};
    db::Table TBAktar{"TBAktar"};
    db::Table TblCeviri{"TblCeviri"};
};
