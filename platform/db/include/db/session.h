#pragma once
// The process's one database session: the configuration in use, aliases, and the passwords
// tried on encrypted tables. Not thread-safe; the configuration loads on first use.
#include <string>
#include <vector>

#include "db/config.h"
#include "os/path.h"

namespace db {

// What opening a table takes from the configuration, read in one pass.
struct ResolvedDatabase {
  std::string folder;         // Windows-form folder behind the database name ("" without a name)
  os::DriveMap drives;        // drive letter -> host folder
  std::string configuration;  // where the configuration came from, for error texts
};

// The one database session of the process: configuration, aliases, table passwords.
class Session {
 public:
  static Session& instance();

  // The configuration; read from Config::defaultPath() on first use.
  Config& config();
  void setConfig(Config config);   // tests and tools that load a file of their own
  void reloadConfig();

  // Table passwords tried when an encrypted table opens. Never logged.
  void addPassword(const std::string& password);
  void removePassword(const std::string& password);
  void removeAllPasswords();
  const std::vector<std::string>& passwords() const { return passwords_; }

  bool isAlias(const std::string& name);
  AliasParams getAliasParams(const std::string& alias);   // throws for an unknown alias
  void addAlias(const std::string& alias, const std::string& driver, const AliasParams& params);
  void modifyAlias(const std::string& alias, const AliasParams& params);
  void saveConfigFile();
  // Windows-form folder behind an alias; throws the engine's unknown-alias error.
  std::string aliasPath(const std::string& alias);
  // The folder behind a database name (an alias, or a folder given as a path) and the drive
  // map, from one reading of the configuration. Throws the engine's unknown-database error.
  ResolvedDatabase resolve(const std::string& databaseName);
  // For error texts: "configuration <file>", or "no configuration file at <file>" when the
  // configuration in use was not read from a file (code page 1254).
  std::string configurationNote();

 private:
  Session() = default;
  bool loaded_ = false;
  Config config_;
  std::vector<std::string> passwords_;
};

}  // namespace db
