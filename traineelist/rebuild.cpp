#include "rebuild.h"

#include <algorithm>

#include "coursedb/folders.h"
#include "db/session.h"
#include "db/table.h"

namespace traineelist {

std::vector<std::string> yearList(std::string_view yil, const os::Locale& locale) {
    std::vector<std::string> years = coursedb::yearCodes(yil, locale);
    std::reverse(years.begin(), years.end());
    return years;
}

std::string yearFolder(char drive, std::string_view school, std::string_view year) {
    return coursedb::schoolYearFolder(std::string(1, drive) + ":\\zerna.win\\kurs\\", school, year);
}

namespace {

// Runs `step` as one transaction: one lock and one commit per table instead of one per row, and
// the working tables are never left half-written by a crash inside it. Rows written before an
// engine error are committed and stay, as when each row was written on its own.
template <class Step>
void inTransaction(Step&& step) {
    db::Session& session = db::Session::instance();
    session.startTransaction();
    try {
        step();
    } catch (...) {
        try {
            session.commit();
        } catch (...) {
            // the first error is the one to show
        }
        throw;
    }
    session.commit();
}

// Every field but the key, position by position; both tables declare one layout. An empty
// value is not written over a field that is empty already (a new row's fields all are): most of
// a trainee row is empty, and each write is a change told to the linked datasets.
void copyRow(const db::Table& from, db::Table& to) {
    const int n = std::min(from.fieldCount(), to.fieldCount());
    for (int i = 1; i < n; ++i) {
        const db::Value& v = from.field(i).value();
        db::Field& target = to.field(i);
        if (db::isNull(v) && target.isNull()) continue;
        target.setValue(v);
    }
}

void deleteRows(db::Table& table, Progress& progress) {
    const int n = table.recordCount();
    for (int i = 0; i < n; ++i) {
        table.remove();
        progress.step();
    }
}

// Closes a dataset for a while and opens it again afterwards, also when an error ends the while
// (that error is the one to show, so a failure to open it again then is not).
class ClosedFor {
public:
    explicit ClosedFor(db::Table& table) : table_(table), reopen_(table.active()) {
        table_.close();
    }
    ClosedFor(const ClosedFor&) = delete;
    ClosedFor& operator=(const ClosedFor&) = delete;
    ~ClosedFor() {
        if (!reopen_) return;
        try {
            table_.open();
        } catch (...) {
        }
    }
    void reopen() {
        if (!reopen_) return;
        reopen_ = false;
        table_.open();
    }

private:
    db::Table& table_;
    bool reopen_;
};

}  // namespace

void emptyWorkingTables(WorkingTables& t, Progress& progress) {
    progress.restart(t.trainees.recordCount() + t.programmes.recordCount());
    inTransaction([&] {
        deleteRows(t.trainees, progress);
        deleteRows(t.programmes, progress);
    });
}

void copyYears(WorkingTables& t, const std::vector<std::string>& years, char drive,
               std::string_view school, Progress& progress) {
    db::Field& devre = t.trainees.fieldByName("DEVRE");
    db::Field& newKey = t.trainees.fieldByName("ULAS");
    db::Field& link = t.programmes.fieldByName("ULASKURSIYER");
    // The same-name rows follow each trainee row posted, and nothing reads them before the last
    // phase: closed meanwhile, they cost nothing per row.
    ClosedFor sameName(t.sameName);
    for (std::size_t place = 1; place <= years.size(); ++place) {
        const std::string& year = years[place - 1];
        t.yearTrainees.close();
        t.yearTrainees.setDatabaseName(yearFolder(drive, school, year));
        t.yearTrainees.open();
        t.yearProgrammes.close();
        t.yearProgrammes.setDatabaseName(t.yearTrainees.databaseName());
        t.yearProgrammes.open();

        const int trainees = t.yearTrainees.recordCount();
        progress.restart(trainees);
        // One transaction per year: the working tables stay locked for one year's copy at most.
        inTransaction([&] {
            for (int i = 0; i < trainees; ++i) {
                t.trainees.append();
                copyRow(t.yearTrainees, t.trainees);
                devre.setAsInteger(static_cast<std::int64_t>(place));
                t.trainees.post();
                const std::int64_t key = newKey.asInteger();

                const int rows = t.yearProgrammes.recordCount();
                for (int j = 0; j < rows; ++j) {
                    t.programmes.append();
                    copyRow(t.yearProgrammes, t.programmes);
                    link.setAsInteger(key);
                    t.programmes.post();
                    t.yearProgrammes.next();
                }
                progress.step();
                t.yearTrainees.next();
            }
        });
    }
    sameName.reopen();
}

void keepOnePerName(WorkingTables& t, Progress& progress) {
    const int n = t.trainees.recordCount();
    progress.restart(n);
    t.trainees.first();
    inTransaction([&] {
        for (int i = 0; i < n; ++i) {
            // "ISOY_AD" runs equal names by ULAS descending and the group's last row in that
            // order stays. The engine lists them by key ascending, so the rows go from the end
            // of the group here, in the same sequence, and the one copied first (most recent
            // year) stays.
            const int group = t.sameName.recordCount();
            for (int k = 1; k < group; ++k) {
                t.sameName.last();
                t.sameName.remove();
            }
            t.trainees.next();
            progress.step();
        }
    });
}

void rebuild(WorkingTables& t, const std::vector<std::string>& years, char drive,
             std::string_view school, Progress& progress) {
    emptyWorkingTables(t, progress);
    progress.message(kEmptiedMessage);
    copyYears(t, years, drive, school, progress);
    progress.message(kCopiedMessage);
    keepOnePerName(t, progress);
    progress.message(kDoneMessage);
}

}  // namespace traineelist
