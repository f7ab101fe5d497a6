/*
 * Runs the whole-heading actions without a window and returns an outcome struct instead of
 * throwing. TransferReports runs a fresh ReportCopy for each report and moves a report's name from
 * partial to done only after its copy returns, so an exception leaves the stopped report in
 * partial. DeleteStagedHeading sets the step text before each phase, so a caught error's outcome
 * names the phase it came from.
 */
#include "headingactions.h"

#include <exception>

namespace {

std::string reportName(const db::Table& reports) {
    return reports.fieldByName("REPORTNAME").asString();
}

}  // namespace

TransferOutcome TransferReports(TDMT& dm, CopyUi& ui, int& lastProgress, bool all) {
    TransferOutcome out;
    db::Table& reports = dm.TblRapAlt;
    // partial is set before the copy, so a throw from TransferCurrentReport leaves this report's
    // name there. It is cleared after the push, so a run that succeeds ends with an empty partial.
    const auto copyCurrent = [&] {
        out.partial = reportName(reports);
        ReportCopy(dm, ui).TransferCurrentReport(lastProgress);
        out.done.push_back(out.partial);
        out.partial.clear();
    };
    try {
        if (!all)
            copyCurrent();
        else
            for (reports.first(); !reports.eof(); reports.next()) copyCurrent();
    } catch (const std::exception& e) {
        out.error = e.what();
        // After the error the cursor still sits on the stopped report, so the first next() skips
        // it. With two reports failing on the first, notDone holds only the second. The active()
        // test ends the listing if the browse set is not open.
        if (all)
            for (reports.next(); reports.active() && !reports.eof(); reports.next())
                out.notDone.push_back(reportName(reports));
    }
    return out;
}

DeleteOutcome DeleteStagedHeading(TDMT& dm, ProgressUi& ui,
                                  const std::function<void()>& beforeEmptying) {
    DeleteOutcome out;
    out.step = "silme";
    try {
        dm.TblRapTop.remove();  // the cascade takes the heading's reports and their trees first
        dm.SetTablesActive(false);
        out.step = "paketleme";
        // The maximum equals the twelve pack names below, so the bar reaches it exactly on the
        // last pack.
        ui.setProgressMaximum(12);
        ui.setProgress(0);
        for (const char* name :
             {"QTASALT", "QTASTOP", "RAP_ALT", "RAP_ANA", "RAP_BAND", "RAP_GRUP", "RAP_OBJ",
              "RAP_PAGE", "RAP_TAS", "RAP_VAR", "RAP_VERS", "RAPALAN1"}) {
            ui.setProgress(ui.progress() + 1);
            dm.PackTable(name);
        }
        dm.TblRapTop.open();
        // The browse set is reopened only to learn whether any heading is left; emptying happens
        // only when none is.
        if (dm.TblRapTop.isEmpty()) {
            beforeEmptying();
            dm.TblRapTop.close();
            out.step = "boşaltma";
            for (db::Table* t : std::initializer_list<db::Table*>{
                     &dm.TblRapTop, &dm.TblRapAlt, &dm.TblRapAlan, &dm.TblQTop, &dm.TblQAlt,
                     &dm.TblTas, &dm.TblBand, &dm.TblGrup, &dm.TblPage, &dm.TblVar, &dm.TblObj,
                     &dm.TblVers})
                t->emptyTable();
            out.emptied = true;
        }
        dm.SetTablesActive(true);
    } catch (const std::exception& e) {
        out.error = e.what();
        // The early return keeps step at the failing phase. If the error came after the tables
        // were set inactive, they stay inactive.
        return out;
    }
    out.step.clear();
    return out;
}
