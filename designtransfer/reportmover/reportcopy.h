#pragma once
// The copy of one report with its whole tree of design rows into the other folder, under a
// heading of the same name there. The tree is walked by a relation table of text lines, and
// every copied row gets a new key that its copied children carry.
#include <string>

#include "dmtransfer.h"

// The window's progress bar.
class ProgressUi {
public:
    virtual ~ProgressUi() = default;
    virtual int progress() const = 0;
    virtual void setProgress(int position) = 0;
    virtual int progressMaximum() const = 0;
    virtual void setProgressMaximum(int maximum) = 0;
};

// What the copy drives on the window: the progress bar and the "transfer this report" button.
class CopyUi : public ProgressUi {
public:
    virtual void setTransferButtonEnabled(bool enabled) = 0;
    // A field that could not take its value; the copy goes on (UTF-8 text, lines split by CR).
    virtual void fieldNotCopied(const std::string& message) = 0;
};

class ReportCopy {
public:
    ReportCopy(TDMT& dm, CopyUi& ui) : dm_(dm), ui_(ui) {}

    // Copies the browse set's current report. `lastProgress` carries the bar's position from one
    // report to the next. On an error the target set is closed and the button enabled again
    // before the error goes on to the caller.
    void TransferCurrentReport(int& lastProgress);

private:
    void OpenOnTarget(db::Table& table);
    void CopyLevel(const std::string& parentTarget, const std::string& source,
                   const std::string& target, const std::string& linkField, bool onlyCurrent);
    void CopyRecord(db::Table& source, db::Table& target, const std::string& linkField,
                    std::int64_t key);
    void CopyFields(db::Table& source, db::Table& target);
    db::Table& table(const std::string& name);

    TDMT& dm_;
    CopyUi& ui_;
    std::string targetFolder_;
};
