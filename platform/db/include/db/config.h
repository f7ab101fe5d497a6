#pragma once
// The configuration file of the suite: our own INI reader and writer.
//
// Location: $COURSETOOLS_CONFIG, else $XDG_CONFIG_HOME/coursetools/coursetools.ini, else
// ~/.config/coursetools/coursetools.ini. Created with mode 0600. Lines are "key=value" under
// "[section]"; ";" or "#" start a comment line. Section and key names compare without regard
// to letter case. Writing takes a lock (flock on "<file>.lock"), re-reads the file, changes only
// the entries asked for, keeps every other line byte for byte, and replaces the file atomically
// through the os file seam.
//
// Sections and keys:
//   [Alias <NAME>]        one per database alias
//     TYPE=STANDARD       driver name given when the alias was added
//     DEFAULT DRIVER=PARADOX
//     PATH=D:\zerna.win\kurs\MERKEZ\2005     folder, Windows form
//   [DriveMap]
//     D=/srv/zerna/d      drive letter ("D" or "D:") -> host folder that stands for its root
//                         (absolute)
//   [Locale]
//     ShortDateFormat=dd.MM.yyyy   DateSeparator=.   DecimalSeparator=,   ThousandSeparator=.
//     CurrencyString=TL   CurrencyFormat=3 (0 "TL1", 1 "1TL", 2 "TL 1", 3 "1 TL")
//     CurrencyDecimals=2
//   [Passwords]
//     <name>=<table password>   e.g. Paradox=...; secret: never logged or put into errors
//   [ResultsSite]
//     BaseAddress=http://127.0.0.1:8080/    base address of the results web site
//     PageWaitSeconds=10          how long a tool waits for the page to be ready (1..86400)
//     RequestTimeoutSeconds=30    how long one request may stay out (1..86400)
//   [Engine]
//     Durability=Process   what a committed write survives. Process (the default): a crash of
//                          any program, with no wait for the disk. PowerLoss: also a power
//                          loss or system crash; each commit waits for the disk (slower).
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/locale.h"
#include "os/path.h"

namespace db {

// Alias parameters, upper-case names ("PATH", "TYPE", "DEFAULT DRIVER").
using AliasParams = std::map<std::string, std::string>;

class Config {
public:
    // The file named by the environment (see above).
    static std::filesystem::path defaultPath();
    // Reads `path` (a missing file reads as empty). Throws DatabaseError, naming the entry, when
    // it cannot be read, an entry holds a NUL byte, or a drive-map key is not a drive letter or
    // its folder not an absolute one.
    static Config load(const std::filesystem::path& path);
    static Config loadDefault() { return load(defaultPath()); }

    Config() = default;
    explicit Config(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }

    // Generic access. get() returns nullopt for a missing entry.
    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    std::string value(const std::string& section, const std::string& key,
                      const std::string& fallback = {}) const;
    // Changes memory only; refuses values and names with control characters (DatabaseError).
    void set(const std::string& section, const std::string& key, const std::string& value);
    void remove(const std::string& section, const std::string& key);
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;

    // Aliases.
    std::vector<std::string> aliasNames() const;
    bool hasAlias(const std::string& alias) const;
    AliasParams getAliasParams(const std::string& alias) const;  // empty when unknown
    void addAlias(const std::string& alias, const std::string& driver, const AliasParams& params);
    void modifyAlias(const std::string& alias, const AliasParams& params);  // named params only

    os::DriveMap driveMap() const;
    void setDrive(char letter, const std::filesystem::path& hostFolder);
    os::Locale locale() const;
    void setLocale(const os::Locale& locale);
    std::optional<std::string> tablePassword(const std::string& name) const;
    void setTablePassword(const std::string& name, const std::string& password);
    std::string resultsSiteBaseAddress() const;
    void setResultsSiteBaseAddress(const std::string& address);
    enum class Durability { Process, PowerLoss };
    // Throws DatabaseError for a value it does not know, rather than guess a weaker one.
    Durability durability() const;
    void setDurability(Durability durability);
    // The results site's time limits (defaults above when missing). Throws DatabaseError naming
    // the key when the text is not a whole number of seconds from 1 to 86400.
    std::chrono::seconds resultsSitePageWait() const;
    std::chrono::seconds resultsSiteRequestTimeout() const;

    // Writes the entries changed since load into the file (see the file comment above).
    void save();

private:
    struct Entry {
        std::string section, key, value;
        bool removed = false;
    };
    std::filesystem::path path_;
    std::vector<Entry> entries_;  // as read, in file order
    std::vector<Entry> changes_;  // set()/remove() since load, in call order
    void checkDriveMap() const;
};

}  // namespace db
