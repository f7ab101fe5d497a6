#include "db/session.h"

#include <algorithm>

#include "db/error.h"

namespace db {

Session& Session::instance() {
  static Session s;
  return s;
}

Config& Session::config() {
  if (!loaded_) reloadConfig();
  return config_;
}

void Session::setConfig(Config config) {
  config_ = std::move(config);
  loaded_ = true;
  os::setCurrentLocale(config_.locale());
}

void Session::reloadConfig() {
  config_ = Config::load(config_.path().empty() ? Config::defaultPath() : config_.path());
  loaded_ = true;
  os::setCurrentLocale(config_.locale());
}

void Session::addPassword(const std::string& password) {
  if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end()) passwords_.push_back(password);
}

void Session::removePassword(const std::string& password) {
  passwords_.erase(std::remove(passwords_.begin(), passwords_.end(), password), passwords_.end());
}

void Session::removeAllPasswords() { passwords_.clear(); }

bool Session::isAlias(const std::string& name) { return config().hasAlias(name); }

AliasParams Session::getAliasParams(const std::string& alias) {
  if (!isAlias(alias)) throw DatabaseError::unknownDatabase(alias);
  return config().getAliasParams(alias);
}

void Session::addAlias(const std::string& alias, const std::string& driver, const AliasParams& params) {
  config().addAlias(alias, driver, params);
}

void Session::modifyAlias(const std::string& alias, const AliasParams& params) {
  if (!isAlias(alias)) throw DatabaseError::unknownDatabase(alias);
  config().modifyAlias(alias, params);
}

void Session::saveConfigFile() { config().save(); }

std::string Session::aliasPath(const std::string& alias) {
  auto p = getAliasParams(alias);
  auto it = p.find("PATH");
  return it == p.end() ? std::string() : it->second;
}

}  // namespace db
