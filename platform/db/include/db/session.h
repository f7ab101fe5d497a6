#pragma once
#include <string>
#include <vector>

#include "db/config.h"

namespace db {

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

 private:
  Session() = default;
  bool loaded_ = false;
  Config config_;
  std::vector<std::string> passwords_;
};

}  // namespace db
