/*
 * Reads an INI-style settings file into a flat list of section, key and value entries, layers
 * unsaved edits on top of it, and merges those edits back into the file. load parses the file once
 * into entries_. set and remove only append to changes_, and get searches changes_ newest first
 * before entries_, so an unsaved edit wins over the loaded value. The typed accessors for aliases,
 * the drive map, the locale, durability and the site timeouts are all built on get, value, set and
 * keys. save locks a sibling ".lock" file, re-parses the file as it is now, applies each change in
 * order, replaces the file, and then reloads entries_ from what it wrote. Sections and keys match
 * without regard to ASCII case throughout.
 */
#include "db/config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "db/error.h"
#include "os/ascii.h"
#include "os/fileio.h"

namespace fs = std::filesystem;

namespace db {
namespace {

bool iequal(std::string_view a, std::string_view b) { return os::ascii::equalsNoCase(a, b); }

std::string upper(std::string s) { return os::ascii::upper(s); }

// Strips spaces and tabs at the front, and spaces, tabs and '\r' at the back, so a CRLF line such
// as "\tport = 1\r" parses like "port = 1".
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Bytes below 0x20, which includes tab, and DEL count as control characters; bytes from 0x80 up,
// such as UTF-8 letters, pass.
bool hasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Alias "x" lives in section "Alias x"; aliasNames recovers the name by stripping this
// six-character prefix.
std::string aliasSection(const std::string& alias) { return "Alias " + alias; }

// One parsed line: a section header, an entry, or anything else (kept as it is).
struct Line {
    // The raw line without its newline; save writes it back unchanged unless it rewrites the
    // entry, so comments and unrecognised lines survive.
    std::string text;
    enum Kind { Other, Section, Entry } kind = Other;
    // For an entry, this is the section of the nearest header above it; entries before any header
    // get an empty section.
    std::string section, key, value;
};

// Splits on '\n' only; a last line without a newline still yields a Line, and empty content yields
// none. A trimmed line is a header when it starts with '[' and ends with ']'. Otherwise it is an
// entry when it holds '=' and does not start with ';' or '#'. Key and value split at the first
// '=', so "a = b=c" gives key "a" and value "b=c".
std::vector<Line> parse(const std::string& content) {
    std::vector<Line> lines;
    std::string current;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        std::string text =
            content.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // end + 1 steps past the newline; on a last line without one, pos jumps to the end and
        // stops the loop.
        pos = end == std::string::npos ? content.size() : end + 1;
        Line line;
        line.text = text;
        std::string_view t = trim(text);
        // "[]" gives an empty section name; "[x" with no closing bracket falls through and stays
        // Other unless it holds '='.
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            line.kind = Line::Section;
            current = std::string(trim(t.substr(1, t.size() - 2)));
            line.section = current;
        } else if (!t.empty() && t.front() != ';' && t.front() != '#' &&
                   t.find('=') != std::string_view::npos) {
            line.kind = Line::Entry;
            line.section = current;
            line.key = std::string(trim(t.substr(0, t.find('='))));
            line.value = std::string(trim(t.substr(t.find('=') + 1)));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The file's bytes, empty when it does not exist.
std::string readFile(const fs::path& path) {
    try {
        // An empty optional becomes empty content; an IoError becomes a DatabaseError carrying the
        // path and the errno text.
        return os::readWholeFile(path).value_or(std::string());
    } catch (const os::IoError& e) {
        throw DatabaseError("Cannot read the configuration file " + path.string() + ": " +
                            std::strerror(e.code()));
    }
}

// A name as it may be shown in an error: control characters as '?'.
std::string shown(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

}  // namespace

// Order of precedence: COURSETOOLS_CONFIG is the whole file path, then
// XDG_CONFIG_HOME/coursetools/coursetools.ini, then HOME/.config/coursetools/coursetools.ini. An
// empty variable counts as unset, and without HOME the path is relative to the working directory.
fs::path Config::defaultPath() {
    if (const char* p = std::getenv("COURSETOOLS_CONFIG"); p && *p) return fs::path(p);
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return fs::path(x) / "coursetools" / "coursetools.ini";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : ".") / ".config" / "coursetools" / "coursetools.ini";
}

// The Config keeps its path even when no file exists yet, so save can create the file later. Only
// entries are kept; headers and comments are not stored here.
Config Config::load(const fs::path& path) {
    Config c(path);
    std::error_code ec;
    // The error_code keeps exists from throwing, and an error there reads as absent. A path that
    // exists but is not a regular file, such as a folder, is refused.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec))
        throw DatabaseError("Cannot read the configuration file " + path.string());
    for (auto& l : parse(readFile(path))) {
        if (l.kind != Line::Entry) continue;
        // A NUL would cut the value short wherever it is used as a C string (a folder, a
        // password); the value itself is not shown, it may be a secret.
        if (l.value.find('\0') != std::string::npos || l.key.find('\0') != std::string::npos ||
            l.section.find('\0') != std::string::npos)
            throw DatabaseError("Configuration file " + path.string() + ": [" + shown(l.section) +
                                "] " + shown(l.key) + " holds a NUL byte");
        // File order is kept and get scans from the back, so when a key appears twice the later
        // line wins.
        c.entries_.push_back({l.section, l.key, l.value, false});
    }
    // Runs after every entry is in, because driveMap reads the entries through get; a bad
    // [DriveMap] fails the whole load.
    c.checkDriveMap();
    return c;
}

namespace {
// The drive letter a [DriveMap] key names ("D" or "D:"), 0 when it names none.
char driveLetter(std::string_view key) {
    // "d:" becomes "d". Any other length, or a non-letter, gives 0, and the letter comes back
    // upper-case, so "d:" and "D" name the same drive.
    if (key.size() == 2 && key[1] == ':') key.remove_suffix(1);
    if (key.size() == 1 && os::ascii::isAlpha(static_cast<unsigned char>(key[0])))
        return os::ascii::toUpper(key[0]);
    return 0;
}
}  // namespace

// A drive stands for a host folder: a relative one would follow the working directory. A key
// that names no drive would otherwise be dropped without a word.
void Config::checkDriveMap() const {
    // Checked here because driveMap itself skips keys that name no drive.
    for (const auto& k : keys("DriveMap"))
        if (!driveLetter(k))
            throw DatabaseError("Configuration file " + path_.string() + ": [DriveMap] " +
                                shown(k) + " is not a drive letter");
    // "D" and "d:" collapse onto one letter in the map; the key later in keys order wins.
    for (const auto& [letter, folder] : driveMap())
        if (!folder.is_absolute())
            throw DatabaseError("Configuration file " + path_.string() + ": [DriveMap] " +
                                std::string(1, letter) + " is not an absolute folder: '" +
                                folder.string() + "'");
}

// Changes are searched newest first, so the last set or remove of a key decides. A remove hides
// the loaded value and returns nullopt without looking at entries_. Failing that, the last
// matching loaded entry wins.
std::optional<std::string> Config::get(const std::string& section, const std::string& key) const {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
        if (iequal(it->section, section) && iequal(it->key, key))
            return it->removed ? std::nullopt : std::optional<std::string>(it->value);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (iequal(it->section, section) && iequal(it->key, key)) return it->value;
    return std::nullopt;
}

// A key that is present with an empty value returns the empty string, not the fallback.
std::string Config::value(const std::string& section, const std::string& key,
                          const std::string& fallback) const {
    auto v = get(section, key);
    return v ? *v : fallback;
}

// Only records the change; nothing reaches the file until save. The checks make sure the written
// line parses back to the same section, key and value.
void Config::set(const std::string& section, const std::string& key, const std::string& value) {
    // The value is not named in the error: it may be a password.
    if (hasControl(section) || hasControl(key) || hasControl(value))
        throw DatabaseError("Configuration entry [" +
                            (hasControl(section) ? std::string("?") : section) + "] " +
                            (hasControl(key) ? std::string("?") : key) +
                            " refused: control characters are not allowed");
    // A ']' in the section would end the header early, and an '=' in the key would move the split.
    // A leading '[', ';' or '#' would turn the line into a header or a comment, and edge blanks
    // would be trimmed off on reading. An empty value is allowed.
    if (section.empty() || section.find(']') != std::string::npos || key.empty() ||
        key.find('=') != std::string::npos || key.front() == '[' || key.front() == ';' ||
        key.front() == '#' || trim(key) != key || trim(value) != value)
        throw DatabaseError("Configuration entry [" + section + "] " + key +
                            " refused: invalid name or value");
    changes_.push_back({section, key, value, false});
}

// Recorded even when the key does not exist. save then erases nothing for it, and get reports the
// key absent until a later set.
void Config::remove(const std::string& section, const std::string& key) {
    changes_.push_back({section, key, {}, true});
}

// Returns each section that has a loaded entry or a pending set, in the spelling first met, with
// case-only duplicates dropped. A section whose keys were all removed can still appear here, which
// is why aliasNames also checks keys. A header with no entries never appears.
std::vector<std::string> Config::sections() const {
    std::vector<std::string> out;
    auto add = [&](const std::string& s) {
        if (std::none_of(out.begin(), out.end(),
                         [&](const std::string& o) { return iequal(o, s); }))
            out.push_back(s);
    };
    for (auto& e : entries_) add(e.section);
    for (auto& e : changes_)
        if (!e.removed) add(e.section);
    return out;
}

// A key is listed only while get still finds it, so removed keys are left out. Loaded keys come
// first in file order, then newly set ones, each in the spelling first met.
std::vector<std::string> Config::keys(const std::string& section) const {
    std::vector<std::string> out;
    auto consider = [&](const Entry& e) {
        if (!iequal(e.section, section)) return;
        if (std::none_of(out.begin(), out.end(),
                         [&](const std::string& o) { return iequal(o, e.key); }) &&
            get(section, e.key))
            out.push_back(e.key);
    };
    for (auto& e : entries_) consider(e);
    for (auto& e : changes_) consider(e);
    return out;
}

// Returns the names of sections of the form "Alias <name>" that have at least one live key. The
// prefix match ignores case, while the name keeps its own spelling; "Alias " alone, of size 6, is
// skipped.
std::vector<std::string> Config::aliasNames() const {
    std::vector<std::string> out;
    for (auto& s : sections())
        if (s.size() > 6 && iequal(s.substr(0, 6), "Alias ") && !keys(s).empty())
            out.push_back(s.substr(6));
    return out;
}

bool Config::hasAlias(const std::string& alias) const { return !keys(aliasSection(alias)).empty(); }

AliasParams Config::getAliasParams(const std::string& alias) const {
    AliasParams p;
    const std::string s = aliasSection(alias);
    // Keys are upper-cased, matching the spelling that addAlias and modifyAlias write.
    for (auto& k : keys(s)) p[upper(k)] = value(s, k);
    return p;
}

// TYPE is written first, so a TYPE inside params overrides driver. Keys the alias already has but
// params does not name are left as they are.
void Config::addAlias(const std::string& alias, const std::string& driver,
                      const AliasParams& params) {
    const std::string s = aliasSection(alias);
    set(s, "TYPE", driver);
    for (auto& [k, v] : params) set(s, upper(k), v);
}

// Each set runs the same checks, so a bad value throws after the earlier parameters have already
// been recorded in changes_.
void Config::modifyAlias(const std::string& alias, const AliasParams& params) {
    const std::string s = aliasSection(alias);
    for (auto& [k, v] : params) set(s, upper(k), v);
}

os::DriveMap Config::driveMap() const {
    os::DriveMap m;
    for (auto& k : keys("DriveMap"))
        if (const char letter = driveLetter(k)) m[letter] = fs::path(value("DriveMap", k));
    return m;
}

// Refuses a relative folder for the same reason checkDriveMap does. The letter is stored
// upper-case without a colon, so 'd' and 'D' write the same key.
void Config::setDrive(char letter, const fs::path& hostFolder) {
    if (!hostFolder.is_absolute())
        throw DatabaseError("[DriveMap] " + std::string(1, os::ascii::toUpper(letter)) +
                            " is not an absolute folder: '" + hostFolder.string() + "'");
    set("DriveMap", std::string(1, os::ascii::toUpper(letter)), hostFolder.string());
}

// Starts from the os::Locale defaults and overrides only values that are present and well formed.
// Separators must be exactly one character, CurrencyFormat must be 0 to 3 and CurrencyDecimals 0
// to 10; anything else keeps the default without an error. An empty CurrencyString counts as set,
// unlike an empty ShortDateFormat.
os::Locale Config::locale() const {
    os::Locale l;
    auto ch = [&](const char* key, char& out) {
        auto v = get("Locale", key);
        if (v && v->size() == 1) out = (*v)[0];
    };
    if (auto v = get("Locale", "ShortDateFormat"); v && !v->empty()) l.shortDateFormat = *v;
    ch("DateSeparator", l.dateSeparator);
    ch("DecimalSeparator", l.decimalSeparator);
    ch("ThousandSeparator", l.thousandSeparator);
    if (auto v = get("Locale", "CurrencyString")) l.currencyString = *v;
    std::int64_t n = 0;
    if (auto v = get("Locale", "CurrencyFormat"); v && os::tryParseInt(*v, n) && n >= 0 && n <= 3)
        l.currencyFormat = static_cast<int>(n);
    if (auto v = get("Locale", "CurrencyDecimals");
        v && os::tryParseInt(*v, n) && n >= 0 && n <= 10)
        l.currencyDecimals = static_cast<int>(n);
    return l;
}

// Writes all seven keys, so saving a locale that was read with defaults writes those defaults into
// the file.
void Config::setLocale(const os::Locale& l) {
    set("Locale", "ShortDateFormat", l.shortDateFormat);
    set("Locale", "DateSeparator", std::string(1, l.dateSeparator));
    set("Locale", "DecimalSeparator", std::string(1, l.decimalSeparator));
    set("Locale", "ThousandSeparator", std::string(1, l.thousandSeparator));
    set("Locale", "CurrencyString", l.currencyString);
    set("Locale", "CurrencyFormat", std::to_string(l.currencyFormat));
    set("Locale", "CurrencyDecimals", std::to_string(l.currencyDecimals));
}

std::optional<std::string> Config::tablePassword(const std::string& name) const {
    return get("Passwords", name);
}
void Config::setTablePassword(const std::string& name, const std::string& password) {
    set("Passwords", name, password);
}
std::string Config::resultsSiteBaseAddress() const { return value("ResultsSite", "BaseAddress"); }
void Config::setResultsSiteBaseAddress(const std::string& address) {
    set("ResultsSite", "BaseAddress", address);
}

// A missing key means Process, and the match ignores case. Any other text throws, so a misspelt
// value is reported instead of being read as Process.
Config::Durability Config::durability() const {
    const std::string v = value("Engine", "Durability", "Process");
    if (os::ascii::equalsNoCase(v, "Process")) return Durability::Process;
    if (os::ascii::equalsNoCase(v, "PowerLoss")) return Durability::PowerLoss;
    throw DatabaseError("[Engine] Durability in " + path_.string() + " is \"" + v +
                        "\"; it must be Process or PowerLoss.");
}
void Config::setDurability(Durability d) {
    set("Engine", "Durability", d == Durability::PowerLoss ? "PowerLoss" : "Process");
}

namespace {
// A missing key gives the fallback. A present value must be digits only and between 1 and 86400
// seconds, or it throws; the digit check refuses signs such as "+5" whatever tryParseInt makes of
// them.
std::chrono::seconds secondsSetting(const Config& c, const char* key,
                                    std::chrono::seconds fallback) {
    const auto text = c.get("ResultsSite", key);
    if (!text) return fallback;
    std::int64_t value = 0;
    if (!os::tryParseInt(*text, value) || value <= 0 || value > 24 * 3600 ||
        !std::all_of(text->begin(), text->end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        throw DatabaseError("[ResultsSite] " + std::string(key) +
                            " is not a number of seconds: " + *text);
    return std::chrono::seconds(value);
}
}  // namespace

std::chrono::seconds Config::resultsSitePageWait() const {
    return secondsSetting(*this, "PageWaitSeconds", std::chrono::seconds(10));
}
std::chrono::seconds Config::resultsSiteRequestTimeout() const {
    return secondsSetting(*this, "RequestTimeoutSeconds", std::chrono::seconds(30));
}

// Merges changes_ into the file as it is now instead of rewriting it from entries_. Comments,
// unknown lines and entries written by others since the load therefore survive, and the changes
// are applied in the order they were made.
void Config::save() {
    if (path_.empty()) throw DatabaseError("No configuration file named");
    // A bare file name has no parent, so "." stands in as the folder to check.
    const fs::path dir = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
    std::error_code ec;
    // A newly created folder is made owner-only, but only the innermost one. A failure to create
    // it is not thrown here; it shows up when the lock file cannot be opened.
    if (!fs::exists(dir, ec)) {
        fs::create_directories(dir, ec);
        if (!ec) ::chmod(dir.c_str(), 0700);
    }
    // Writers of this file coordinate through the sibling "<path>.lock" file, which is created
    // owner-only when absent.
    const fs::path lockPath = path_.string() + ".lock";
    std::unique_ptr<os::File> lock;
    try {
        lock = os::fileSystem().open(lockPath, os::OpenFor::Create, 0600);
    } catch (const os::IoError& e) {
        throw DatabaseError("Cannot lock the configuration file " + path_.string() + ": " +
                            std::strerror(e.code()));
    }
    // Closing the lock file (when `lock` goes) releases the lock.
    try {
        // Must come before the re-read; otherwise another writer could replace the file between
        // our read and our write, and its entries would be lost.
        lock->lock(true);
    } catch (const os::IoError& e) {
        throw DatabaseError("Cannot lock the configuration file " + path_.string() + ": " +
                            std::strerror(e.code()));
    }

    // Re-read under the lock so that entries written by others since our load are kept.
    std::vector<Line> lines = parse(readFile(path_));  // every line is written with its newline

    // For each change, one pass finds the section's last header, the last line that belongs to the
    // section (header or entry), and the last entry with the key. For all three, -1 means none.
    for (const auto& ch : changes_) {
        int lastOfSection = -1, header = -1, found = -1;
        for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
            const Line& l = lines[i];
            if (l.kind == Line::Section && iequal(l.section, ch.section))
                header = i, lastOfSection = i;
            if (l.kind == Line::Entry && iequal(l.section, ch.section)) {
                lastOfSection = i;
                if (iequal(l.key, ch.key)) found = i;
            }
        }
        if (ch.removed) {
            // Every copy: an older one left behind would be read again (a removed password kept).
            std::erase_if(lines, [&](const Line& l) {
                return l.kind == Line::Entry && iequal(l.section, ch.section) &&
                       iequal(l.key, ch.key);
            });
            continue;
        }
        Line entry;
        entry.kind = Line::Entry;
        entry.section = ch.section;
        // An existing key keeps its spelling in the file: setting "port" over "Port=1" writes
        // "Port=…". Only the last copy is rewritten, and that is the copy get reads.
        entry.key = found >= 0 ? lines[found].key : ch.key;
        entry.value = ch.value;
        entry.text = entry.key + "=" + ch.value;
        if (found >= 0) {
            lines[found] = entry;
        } else if (header >= 0) {
            // Goes right after the section's last header or entry, so a comment that follows it
            // stays below. "[A]\nx=1\n; note" plus y gives "[A]\nx=1\ny=…\n; note".
            lines.insert(lines.begin() + lastOfSection + 1, entry);
        } else {
            // A new section goes at the end, after a blank line unless the file is empty or
            // already ends in one.
            if (!lines.empty() && !trim(lines.back().text).empty()) lines.push_back(Line{});
            Line h;
            h.kind = Line::Section;
            h.section = ch.section;
            h.text = "[" + ch.section + "]";
            lines.push_back(h);
            lines.push_back(entry);
        }
    }

    // Each line gets '\n', so a file without a final newline gains one; lines that were not
    // rewritten keep any '\r' they had.
    std::string out;
    for (auto& l : lines) {
        out += l.text;
        out += '\n';
    }

    try {
        // Synced: a setting is written rarely and must not come back empty after a power cut.
        os::replaceWholeFile(path_, out, 0600, true);
    } catch (const os::IoError& e) {
        throw DatabaseError("Cannot write the configuration file " + path_.string() + ": " +
                            std::strerror(e.code()));
    }
    // Reached only after a successful write; on failure changes_ stays for a retry. entries_ is
    // rebuilt from exactly what was written, which includes other writers' entries.
    entries_.clear();
    for (auto& l : parse(out))
        if (l.kind == Line::Entry) entries_.push_back({l.section, l.key, l.value, false});
    changes_.clear();
}

}  // namespace db
