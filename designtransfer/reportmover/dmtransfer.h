#pragma once
// TDMT: the report tables of both folders. The browse set (thirteen tables) is what the window
// shows, switched between the report and the staging folder as a whole; the target set (twelve
// tables) is the other folder during one report copy. Every child table follows its parent
// through the parent's data source, and deleting a browse-set row deletes its tree first.
#include <memory>
#include <string>
#include <vector>

#include "db/datasource.h"
#include "db/table.h"

// A table component with the data source its children follow.
class LinkedTable : public db::Table {
public:
    LinkedTable(const std::string& name, const std::string& file) : db::Table(name) {
        setTableName(file);
    }
    db::DataSource source{this};
};

class TDMT {
public:
    TDMT();

    // Browse set.
    LinkedTable TblRapTop{"TblRapTop", "RAP_ANA.db"}, TblRapAlt{"TblRapAlt", "RAP_ALT.db"},
        TblRapAlan{"TblRapAlan", "RAPALAN1.DB"}, TblQTop{"TblQTop", "QTASTOP.DB"},
        TblQAlt{"TblQAlt", "QTASALT.DB"}, TblTas{"TblTas", "RAP_TAS.DB"},
        TblGrup{"TblGrup", "RAP_GRUP.db"}, TblPage{"TblPage", "RAP_PAGE.db"},
        TblVar{"TblVar", "RAP_VAR.DB"}, TblBand{"TblBand", "RAP_BAND.db"},
        TblObj{"TblObj", "RAP_OBJ.DB"}, TblVers{"TblVers", "RAP_VERS.DB"},
        TblRapSave{"TblRapSave", "RAPSAVE.DB"};
    // Target set.
    LinkedTable Tbl_RapTop{"Tbl_RapTop", "RAP_ANA.db"}, Tbl_RapAlt{"Tbl_RapAlt", "RAP_ALT.db"},
        Tbl_RapAlan{"Tbl_RapAlan", "RAPALAN1.DB"}, Tbl_QTop{"Tbl_QTop", "QTASTOP.DB"},
        Tbl_QAlt{"Tbl_QAlt", "QTASALT.DB"}, Tbl_Tas{"Tbl_Tas", "RAP_TAS.DB"},
        Tbl_Grup{"Tbl_Grup", "RAP_GRUP.db"}, Tbl_Page{"Tbl_Page", "RAP_PAGE.db"},
        Tbl_Var{"Tbl_Var", "RAP_VAR.DB"}, Tbl_Band{"Tbl_Band", "RAP_BAND.db"},
        Tbl_Obj{"Tbl_Obj", "RAP_OBJ.DB"}, Tbl_Vers{"Tbl_Vers", "RAP_VERS.DB"};
    db::Table TblTmp{"TblTmp"};  // scratch table of the pack
    db::DataSource& dsRapAlt = TblRapAlt.source;

    void DataModuleCreate();
    void SetDatabaseFolder(const std::string& folder);
    void SetTablesActive(bool active);
    static void DeleteAllRecords(db::Table& table);
    // Packs a table of the browse set's folder ("QTASALT"); the browse set must be closed.
    void PackTable(const std::string& tableName);

    void TblRapTopBeforeDelete();
    void TblRapAltBeforeDelete();
    void TblTasBeforeDelete();
    void TblPageBeforeDelete();
    void TblBandBeforeDelete();
    void TblObjBeforeDelete();
    void TblQTopBeforeDelete();

    // A table component by name, letter case ignored; nullptr when there is none.
    db::Table* findTable(const std::string& name);
    // The twelve target-set tables, in the order they are opened and closed.
    std::vector<db::Table*> targetSet();

private:
    std::vector<LinkedTable*> components();
};

// Cuts the part before the first `separator` off `text` (and the separator); without one the
// whole text is the part and `text` becomes empty.
std::string SplitFirst(char separator, std::string& text);
