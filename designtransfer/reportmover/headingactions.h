#pragma once
// What the first button does to a whole heading, without a window: transfers every report of the
// chosen heading into the staging folder, or deletes a staged heading with its reports and then
// packs the staging tables (and empties them when no heading is left).
#include <functional>
#include <string>
#include <vector>

#include "dmtransfer.h"
#include "reportcopy.h"

// How far a transfer of reports came. Names are REPORTNAME texts (code page 1254).
struct TransferOutcome {
    std::vector<std::string> done;     // copied whole, in the order copied
    std::string partial;               // the report an error stopped; its rows so far stay
    std::vector<std::string> notDone;  // the reports after it, not begun
    std::string error;                 // the error's text; empty when every report went through
};

// Copies the browse set's current report (`all` clear) or every report of its current heading
// from the first (`all` set) with ReportCopy. An error ends the run and is described in the
// outcome; the target set is closed again by then.
TransferOutcome TransferReports(TDMT& dm, CopyUi& ui, int& lastProgress, bool all);

// How a deletion of a staged heading ended.
struct DeleteOutcome {
    bool emptied = false;  // no heading was left, so the twelve report tables were emptied
    std::string step;      // on an error: "silme", "paketleme" or "boşaltma" (UTF-8)
    std::string error;     // the error's text; empty on success
};

// Deletes the browse set's current heading with its reports (the cascade), closes the browse set,
// packs the twelve report tables with the bar counting to 12, and when no heading is left calls
// `beforeEmptying` and empties them (RAPSAVE.DB is left alone); then opens the browse set again.
// REQUIRES: the browse set is open on the staging folder. On an error the rows deleted before it
// stay deleted and the browse set is left as the error found it.
DeleteOutcome DeleteStagedHeading(TDMT& dm, ProgressUi& ui,
                                  const std::function<void()>& beforeEmptying);
