#include "conversion.h"

#include <cctype>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include "db/error.h"
#include "db/session.h"
#include "os/cp1254.h"
#include "os/files.h"
#include "os/locale.h"
#include "os/path.h"
#include "rounding.h"

namespace deridu {

namespace fs = std::filesystem;

namespace {

constexpr int kFolderKeyWidth = 255;  // Klasor is String 255

double now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return os::encodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           os::encodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
}

bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// A catalogued table is a file of the data folder itself, never a path out of it.
bool isBareFileName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." &&
           name != ".." && !hasControlCharacter(name);
}

}  // namespace

std::string folderKeyProblem(const std::string& utf8Folder) {
    const std::string bytes = os::cp1254::fromUtf8(utf8Folder);
    if (os::cp1254::toUtf8(bytes) != utf8Folder) return "characters outside code page 1254";
    if (bytes.size() > kFolderKeyWidth) return "longer than 255 characters";
    if (hasControlCharacter(bytes)) return "control characters";
    return {};
}

std::optional<std::string> createLogTableSql(const std::string& catalogueFolder) {
    if (catalogueFolder.find('"') != std::string::npos || hasControlCharacter(catalogueFolder))
        return std::nullopt;
    return "CREATE TABLE \"" + os::joinWindowsPath(catalogueFolder, "DeriduIslemi.db") +
           "\" (Id Autoinc, Tipi Smallint, Klasor Varchar(255), Baslangic TimeStamp, Yedek "
           "Boolean, "
           "Bitis TimeStamp, PRIMARY KEY(Id))";
}

fs::path Conversion::hostPath(const std::string& windowsPath) const {
    return os::resolvePath(windowsPath, db::Session::instance().config().driveMap());
}

std::int64_t Conversion::dataTypeNumber() const { return os::parseInt(in_.dataType); }

std::int64_t Conversion::FolderSize(const fs::path& path) {
    std::int64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec),
        end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            auto size = it->file_size(sizeError);
            if (!sizeError) total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

bool Conversion::HasEnoughDiskSpace(const std::string& folder) {
    std::int64_t free = -1;
    try {
        // The drive's free space; a path that names no drive (a network path) cannot be measured.
        if (folder.size() >= 2 && folder[1] == ':' &&
            std::isalpha(static_cast<unsigned char>(folder[0])))
            free = os::freeDiskSpace(hostPath(folder.substr(0, 2) + "\\"));
        else if (!folder.empty() && folder[0] == '/')
            free = os::freeDiskSpace(folder);
        return FolderSize(hostPath(folder)) < free;
    } catch (const std::exception&) {
        return false;
    }
}

bool Conversion::CopyDataFiles(const std::string& source, const std::string& target) {
    try {
        std::vector<fs::path> files;
        const fs::path from = hostPath(source);
        for (const fs::directory_entry& e : fs::directory_iterator(from)) {
            // Plain files only: folders and hidden files stay behind.
            if (!e.is_regular_file() || e.is_symlink()) continue;
            if (e.path().filename().string().starts_with('.')) continue;
            files.push_back(e.path());
        }
        if (files.empty()) return false;
        ui_.setStatus("Dosyalar kopyalanıyor...");
        const fs::path to = hostPath(target);
        for (const fs::path& f : files) {
            const fs::path dest = to / f.filename();
            if (fs::exists(fs::symlink_status(dest))) continue;  // an earlier copy stays as it is
            os::copyFileNoOverwrite(f, dest);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Conversion::convertTable(const std::string& tableName) {
    if (!isBareFileName(tableName))
        throw db::DatabaseError("Invalid table name: " + tableName,
                                db::DatabaseError::Kind::PathNotFound);
    std::vector<MoneyField> fields;
    for (dm_.TBAlanlar.first(); !dm_.TBAlanlar.eof(); dm_.TBAlanlar.next())
        fields.push_back({dm_.TBAlanlar.fieldByName("AlanAdi").asString(),
                          dm_.TBAlanlar.fieldByName("Round").asInteger()});

    db::Table& t = dm_.TBAktar;
    t.close();
    t.setTableName(tableName);
    t.open();
    // A fixed snapshot of the records: one whose key field is converted moves in the order, and
    // must still be divided exactly once.
    std::vector<db::Bookmark> records;
    for (t.first(); !t.eof(); t.next()) records.push_back(t.getBookmark());
    // One commit per table instead of one per record; what was posted before an error is still
    // committed, as when every record was written at once.
    db::Session& session = db::Session::instance();
    session.startTransaction();
    try {
        convertRecords(t, records, fields);
    } catch (...) {
        if (t.state() != db::dsBrowse) t.cancel();
        if (session.transactionRolledBack())
            session.rollback();
        else
            session.commit();
        throw;
    }
    session.commit();
    t.close();
}

void Conversion::convertRecords(db::Table& t, const std::vector<db::Bookmark>& records,
                                const std::vector<MoneyField>& fields) {
    if (records.empty()) return;
    std::vector<db::Field*> bound;  // by name once, not per record
    for (const MoneyField& m : fields) bound.push_back(&t.fieldByName(m.name));
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Usually the next record of the snapshot is the next row; a search only when one moved.
        if (i > 0) t.next();
        if (t.eof() || t.getBookmark().id != records[i].id) t.gotoBookmark(records[i]);
        t.edit();
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const MoneyField& m = fields[k];
            db::Field& f = *bound[k];
            if (m.round < 0 || m.round > 2 || f.isNull())
                continue;  // left as stored, not rewritten
            long double q = divideByMillion(f.asFloat());
            if (m.round == 1) q = Round2(q);
            if (m.round == 2) q = Round5(q);
            f.setAsFloat(static_cast<double>(q));
        }
        t.post();
    }
}

bool Conversion::ConvertMoneyFields() {
    ui_.setBusy(true);
    try {
        const std::int64_t dataType = dataTypeNumber();
        if (!dm_.TBTablolar.active()) dm_.TBTablolar.open();
        if (!dm_.TBAlanlar.active()) dm_.TBAlanlar.open();
        dm_.TBAktar.setDatabaseName(in_.dataFolder);
        for (dm_.TBTablolar.first(); !dm_.TBTablolar.eof(); dm_.TBTablolar.next()) {
            const db::Field& tip = dm_.TBTablolar.fieldByName("Tip");
            if (tip.isNull() || tip.asInteger() != dataType) continue;
            convertTable(dm_.TBTablolar.fieldByName("TabloAdi").asString());
        }
        dm_.TBTablolar.close();
        dm_.TBAlanlar.close();
    } catch (const std::exception&) {
        // The record being edited is not stored; records posted before stay converted.
        if (dm_.TBAktar.active() && dm_.TBAktar.state() != db::dsBrowse) dm_.TBAktar.cancel();
        dm_.TBAktar.close();
        ui_.setBusy(false);
        return false;
    }
    ui_.setBusy(false);
    return true;
}

void Conversion::setLogField(std::int64_t logId, const char* field, bool finished) {
    db::Table& log = dm_.TblCeviri;
    if (!log.locate("Id", db::Value(logId))) throw db::DatabaseError("Record/Key deleted.");
    log.edit();
    if (finished)
        log.fieldByName(field).setAsDateTime(now());
    else
        log.fieldByName(field).setAsBoolean(true);
    log.post();
}

bool Conversion::RunConversion() {
    // Refused before anything is logged: a key that cannot hold the folder text would let the
    // folder be converted again, and a data type that is no whole number converts nothing.
    if (std::string problem = folderKeyProblem(os::cp1254::toUtf8(in_.dataFolder));
        !problem.empty())
        throw db::DatabaseError("The data folder cannot be logged: " + problem + ".");
    const std::int64_t dataType = dataTypeNumber();

    if (!HasEnoughDiskSpace(in_.dataFolder)) {
        ui_.message("YTL çevirme işlemi için yeterli disk alanı yok !\r\nProgram kapatılıyor...",
                    "Uyarı");
        ui_.requestEnd();
        return false;
    }

    db::Table& log = dm_.TblCeviri;
    log.close();
    log.setDatabaseName(in_.catalogueFolder);
    log.open();
    // The folder was looked up before the question; another copy of the program may have logged
    // it while the question was open. The log just opened shows its row.
    if (log.locate("Klasor", db::Value(in_.dataFolder))) {
        ui_.message(
            "Seçili veri klasorüne  YTL çevirme işlemi daha önce uygulanmış !\r\nTekrar "
            "uygulanamaz...",
            "Uyarı");
        ui_.requestEnd();
        return false;
    }
    log.append();
    log.fieldByName("Baslangic").setAsDateTime(now());
    log.fieldByName("Klasor").setAsString(in_.dataFolder);
    log.fieldByName("Tipi").setAsInteger(dataType);
    log.post();
    const std::int64_t logId = log.fieldByName("Id").asInteger();

    const std::string backup = os::joinWindowsPath(in_.dataFolder, "DeriduYedek");
    bool copied = false;
    try {
        // Only the backup folder itself is made, never a missing data folder or its parents; one
        // made here that a failed copy left empty is removed again (a non-empty one stays).
        const fs::path backupHost = hostPath(backup);
        std::error_code ec;
        const bool made = fs::create_directory(backupHost, ec);
        copied = !ec && CopyDataFiles(in_.dataFolder, backup);
        if (!copied && made) fs::remove(backupHost, ec);
    } catch (const std::exception&) {
        copied = false;
    }
    if (!copied) {
        ui_.message("Çevirme işlemine devam edilemiyor!\r\nTekrar deneyiniz ...", "Uyarı");
        ui_.setStatus("Dosya kopyalama işlemi sırasında hata oluştu...");
        return false;
    }
    ui_.setStatus("Dosya kopyalama işlemi tamamlandı...");
    setLogField(logId, "Yedek", false);

    if (!ConvertMoneyFields()) return false;
    setLogField(logId, "Bitis", true);
    return true;
}

}  // namespace deridu
