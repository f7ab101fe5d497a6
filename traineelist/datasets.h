// The seven tables of the main window with their links, set up without a window so that the
// rebuild is tested on the same links the window uses.
#pragma once

#include "db/datasource.h"
#include "db/table.h"
#include "rebuild.h"

namespace traineelist {

class Datasets {
public:
    Datasets();  // declares fields, names, orders and links; opens nothing
    // Opens the tables as the window does while it is created; an engine error leaves the rest
    // closed.
    void open();
    WorkingTables working() { return {Table3, Table5, Table4, Table7, Table6}; }

    db::Table Table2{"Table2"};  // paramalt.DB, the active school's parameter row
    db::Table Table1{"Table1"};  // DERSHANE.DB, the active school's row
    db::Table Table3{"Table3"};  // TMP_KURSIYER.DB being filled
    db::Table Table5{"Table5"};  // TMP_KURSIYER.DB rows of Table3's surname and name
    db::Table Table4{"Table4"};  // KURSIYER.DB of one year
    db::Table Table7{"Table7"};  // KursiyerPrg.DB of Table4's trainee
    db::Table Table6{"Table6"};  // Tmp_KURSIYERPRG.DB being filled

    db::DataSource DataSource2{&Table2};
    db::DataSource DataSource3{&Table3};
    db::DataSource DataSource4{&Table4};
};

}  // namespace traineelist
