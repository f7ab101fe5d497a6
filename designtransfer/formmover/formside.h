#pragma once
// One side of the form-design transfer: the four form-design tables of a folder, linked form ->
// variant -> fields and formulas, and the copy of one variant from one side to the other.
#include <stdexcept>
#include <string>
#include <vector>

#include "db/datasource.h"
#include "db/table.h"

struct FormSideNames {
    const char *formTop, *formAlt, *frmAlan, *frmYard;
};

class FormSide {
public:
    explicit FormSide(const FormSideNames& names);

    db::Table FormTop, FormAlt, FrmAlan, FrmYard;
    db::DataSource DsFormTop, DsFormAlt, DsFrmAlan, DsFrmYard;

    // Folder as typed (no check, nothing added).
    void setFolder(const std::string& folder);
    // Forms, variants, fields, formulas: the order they are opened and closed in.
    std::vector<db::Table*> tables() { return {&FormTop, &FormAlt, &FrmAlan, &FrmYard}; }
    bool allOpen() const;
};

// A copy that cannot run; nothing has been written. what() is the message for the user (UTF-8).
class CopyRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Copies the sending side's current variant, with its field rows and then its formula rows,
// as a new variant under the receiving side's current form. Refused before anything is written
// when a table of either side is not open or the receiving side has no form.
void copyVariant(FormSide& from, FormSide& to);
