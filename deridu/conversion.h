#pragma once
// The conversion of one data folder: disk-space test, log row, backup copy into "DeriduYedek",
// and every catalogued money field divided by 1,000,000 with its rounding. Runs on the
// caller's thread; what it shows goes through RunUi so it is tested without a window.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "unitdm.h"

namespace deridu {

// The run inputs from the command line: texts in code page 1254, folders in Windows form (or
// absolute POSIX paths), held for the program's lifetime.
struct RunInputs {
    std::string dataFolder;       // also the log's key for the folder (exact text)
    std::string dataType;         // a whole number selecting the catalogue rows
    std::string catalogueFolder;  // TABLOLAR.DB, ALANLAR.DB, DeriduIslemi.db
};

// What the run shows. Texts are UTF-8; lines are joined by CR LF.
class RunUi {
public:
    virtual ~RunUi() = default;
    virtual void setStatus(const std::string& text) = 0;                            // lblmesaj
    virtual void message(const std::string& text, const std::string& caption) = 0;  // OK, no icon
    virtual void requestEnd() = 0;        // the program ends once the current handler returns
    virtual void setBusy(bool busy) = 0;  // hourglass cursor
};

// Why the log key cannot hold the data folder text (UTF-8, as given) exactly; empty when it can.
std::string folderKeyProblem(const std::string& utf8Folder);

// The text of the log table's CREATE TABLE for a catalogue folder; nullopt when the folder
// could change the statement (a double quote or a control character).
std::optional<std::string> createLogTableSql(const std::string& catalogueFolder);

class Conversion {
public:
    Conversion(TDm& dm, RunInputs inputs, RunUi& ui) : dm_(dm), in_(std::move(inputs)), ui_(ui) {}

    // One whole run; true when the backup and the conversion both succeeded.
    bool RunConversion();
    bool HasEnoughDiskSpace(const std::string& folder);
    // Total size in bytes of the files below a host folder, subfolders included.
    static std::int64_t FolderSize(const std::filesystem::path& path);
    // Copies the top-level plain files; an existing target file is left alone. False when there
    // is nothing to copy or any copy fails.
    bool CopyDataFiles(const std::string& source, const std::string& target);
    bool ConvertMoneyFields();

private:
    std::filesystem::path hostPath(const std::string& windowsPath) const;
    std::int64_t dataTypeNumber() const;
    void setLogField(std::int64_t logId, const char* field, bool finished);
    struct MoneyField {
        std::string name;
        std::int64_t round;
    };
    void convertTable(const std::string& tableName);
    void convertRecords(db::Table& t, const std::vector<db::Bookmark>& records,
                        const std::vector<MoneyField>& fields);

    TDm& dm_;
    RunInputs in_;
    RunUi& ui_;
};

}  // namespace deridu
