/*
 * Copies one report and its tree of design rows from the browse folder into the other folder.
 * TransferCurrentReport opens the target set there, finds or adds the heading by name, and starts
 * CopyLevel at the report row. Each CopyRecord appends a copy and writes the parent's new ULAS key
 * into the link field. It then looks up its source table's file name in TableRelations and
 * recurses into each child table. Any error cancels and closes every target table before it is
 * rethrown.
 */
#include "reportcopy.h"

#include <cstdio>
#include <filesystem>

#include "db/error.h"
#include "os/ascii.h"
#include "os/cp1254.h"
#include "untglobals.h"

namespace {

// Parent table (file name without extension) = the copied children: target component "@"
// link field ";". The order of the items is the order the children are copied in.
const char* const TableRelations[] = {
    "RAP_ALT=TBL_RAPALAN@ULASRAPALT;TBL_QTOP@ULASRAPALT;TBL_TAS@ULASRAPALT;",
    "QTASTOP=TBL_QALT@ULASQTASTOP;",
    "RAP_TAS=TBL_GRUP@ULASRAPTAS;TBL_PAGE@ULASRAPTAS;TBL_VAR@ULASRAPTAS;",
    "RAP_PAGE=TBL_BAND@ULASRAPPAGE;",
    "RAP_BAND=TBL_OBJ@ULASRAPBAND;",
    "RAP_OBJ=TBL_VERS@ULASRAPOBJ;",
};

// Gives the last path component of the table name with its extension, such as RAP_ALT.DB. It is
// used both to match relation lines and to build messages.
std::string fileName(const db::Table& t) {
    return std::filesystem::path(t.tableName()).filename().string();
}

}  // namespace

// An unknown component name throws DatabaseError, so a misspelled relation item stops the whole
// report.
db::Table& ReportCopy::table(const std::string& name) {
    db::Table* t = dm_.findTable(name);
    if (!t) throw db::DatabaseError("Component '" + name + "' not found");
    return *t;
}

void ReportCopy::OpenOnTarget(db::Table& t) {
    t.setDatabaseName(targetFolder_);
    t.open();
}

void ReportCopy::TransferCurrentReport(int& lastProgress) {
    ui_.setTransferButtonEnabled(false);
    // When the browse set is on ReportDir the copy goes to TransferDir; from any other folder it
    // goes to ReportDir.
    targetFolder_ = dm_.TblRapTop.databaseName() == PrgPaths.ReportDir ? PrgPaths.TransferDir
                                                                       : PrgPaths.ReportDir;
    try {
        for (db::Table* t : dm_.targetSet()) OpenOnTarget(*t);
        const std::string heading = dm_.TblRapTop.fieldByName("ADI").asString();
        // The heading is reused by name, so repeated transfers add trees under one staging heading
        // rather than adding more headings.
        if (!dm_.Tbl_RapTop.locate("ADI", db::Value(heading))) {
            dm_.Tbl_RapTop.append();
            dm_.Tbl_RapTop.fieldByName("ADI").setAsString(heading);
            dm_.Tbl_RapTop.post();
        }
        ui_.setProgressMaximum(100);
        ui_.setProgress(lastProgress);
        // onlyCurrent copies just the current report row. The child levels below it pass false and
        // copy every row their source table presents.
        CopyLevel("Tbl_RapTop", "TblRapAlt", "Tbl_RapAlt", "ULASRAPORTOP", true);
        lastProgress = ui_.progress();
    } catch (...) {
        // The row that failed is dropped first: closing a master would post it in its detail.
        lastProgress = ui_.progress();
        for (db::Table* t : dm_.targetSet())
            if (t->active() && t->state() != db::dsBrowse) t->cancel();
        for (db::Table* t : dm_.targetSet()) t->close();
        ui_.setTransferButtonEnabled(true);
        throw;
    }
    for (db::Table* t : dm_.targetSet()) t->close();
    ui_.setTransferButtonEnabled(true);
}

void ReportCopy::CopyLevel(const std::string& parentTarget, const std::string& sourceName,
                           const std::string& targetName, const std::string& linkField,
                           bool onlyCurrent) {
    db::Table& source = table(sourceName);
    db::Table& target = table(targetName);
    db::Table& parent = table(parentTarget);
    // The bar advances one step for each CopyLevel call. With a maximum of 100, a bar at 99 gives
    // 100, which is not below the maximum, so it goes to 1.
    int position = ui_.progress() + 1;
    if (position >= ui_.progressMaximum()) position = 1;  // wraps, never showing the maximum
    ui_.setProgress(position);
    // The parent is a target table whose current row was just posted, so this is the new key the
    // engine gave it, not the source key.
    const std::int64_t key = parent.fieldByName("ULAS").asInteger();
    if (onlyCurrent) {
        CopyRecord(source, target, linkField, key);
        return;
    }
    // Each source row is copied separately, and each copy recurses into its own children.
    for (source.first(); !source.eof(); source.next()) CopyRecord(source, target, linkField, key);
}

void ReportCopy::CopyRecord(db::Table& source, db::Table& target, const std::string& linkField,
                            std::int64_t key) {
    target.append();
    CopyFields(source, target);
    target.fieldByName(linkField).setAsInteger(key);
    target.post();

    std::string name = fileName(source);
    // Drops the last three characters and upper-cases the rest. For example, "RAP_ALT.db" (10
    // characters) becomes "RAP_ALT", so both ".DB" and ".db" files match a line. Names shorter
    // than three characters become empty.
    name = name.substr(0, name.size() >= 3 ? name.size() - 3 : 0);
    for (char& c : name) c = os::ascii::toUpper(c);
    for (const char* line : TableRelations) {
        std::string rest = line;
        // rfind at position 0 is a prefix test, and the "=" keeps "RAP_ALT" from matching a longer
        // name that starts the same way.
        if (rest.rfind(name + "=", 0) != 0) continue;
        rest.erase(0, name.size() + 1);
        while (!rest.empty()) {
            // For "TBL_RAPALAN@ULASRAPALT;", item becomes "TBL_RAPALAN@ULASRAPALT". The split at
            // '@' then returns "TBL_RAPALAN" and leaves "ULASRAPALT" in item as the link field.
            std::string item = SplitFirst(';', rest);
            const std::string targetItem = SplitFirst('@', item);
            std::string sourceItem = targetItem;
            // The source component is named like the target one without the underscore at index 3.
            if (sourceItem.size() > 3) sourceItem.erase(3, 1);  // TBL_RAPALAN -> TBLRAPALAN
            // This target table becomes the children's parent; its current row is the record just
            // posted.
            CopyLevel(target.name(), sourceItem, targetItem, item, false);
        }
        // Only the first matching line is used. A table with no line, such as RAP_VERS, has no
        // children copied.
        break;
    }
}

void ReportCopy::CopyFields(db::Table& source, db::Table& target) {
    for (int i = 0; i < source.fieldCount(); ++i) {
        const db::Field& from = source.field(i);
        // Fields are paired by position, not by name; only autoincrement fields are skipped.
        if (from.dataType() == db::ftAutoInc) continue;  // the engine gives the target its own key
        db::Field* to = i < target.fieldCount() ? &target.field(i) : nullptr;
        try {
            // A missing target field is thrown here so it is reported the same way as a value the
            // field refuses.
            if (!to) throw db::DatabaseError("no field at this position");
            if (from.isNull())
                to->clear();
            else
                to->setValue(from.value());
        } catch (const std::exception&) {
            char type[16];
            // When there is no target field, the type shown is 0.
            std::snprintf(type, sizeof type, "%d", to ? static_cast<int>(to->dataType()) : 0);
            ui_.fieldNotCopied(
                "Veri transfer edilemedi:\rAktarım: " + os::cp1254::toUtf8(fileName(source)) +
                "  -->  " + os::cp1254::toUtf8(fileName(target)) +
                "\rAlan: " + os::cp1254::toUtf8(from.fieldName()) + "   -->  " +
                (to ? os::cp1254::toUtf8(to->fieldName()) : std::string()) +
                "\ralan Türü: " + type);
        }
    }
}
