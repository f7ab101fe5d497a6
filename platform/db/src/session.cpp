#include "db/session.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "db/error.h"
#include "os/cp1254.h"
#include "paradox/table.h"
#include "table_cache.h"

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
    applyConfig();
}

void Session::reloadConfig() {
    config_ = Config::load(config_.path().empty() ? Config::defaultPath() : config_.path());
    loaded_ = true;
    applyConfig();
}

void Session::applyConfig() {
    os::setCurrentLocale(config_.locale());
    paradox::setDurability(config_.durability() == Config::Durability::PowerLoss
                               ? paradox::Durability::Power
                               : paradox::Durability::Process);
}

void Session::addPassword(const std::string& password) {
    if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end())
        passwords_.push_back(password);
}

void Session::removePassword(const std::string& password) {
    passwords_.erase(std::remove(passwords_.begin(), passwords_.end(), password), passwords_.end());
}

void Session::removeAllPasswords() { passwords_.clear(); }

bool Session::isAlias(const std::string& name) { return config().hasAlias(name); }

AliasParams Session::getAliasParams(const std::string& alias) {
    if (!isAlias(alias)) throw DatabaseError::unknownDatabase(alias, configurationNote());
    return config().getAliasParams(alias);
}

void Session::addAlias(const std::string& alias, const std::string& driver,
                       const AliasParams& params) {
    config().addAlias(alias, driver, params);
}

void Session::modifyAlias(const std::string& alias, const AliasParams& params) {
    if (!isAlias(alias)) throw DatabaseError::unknownDatabase(alias, configurationNote());
    config().modifyAlias(alias, params);
}

void Session::saveConfigFile() { config().save(); }

std::string Session::aliasPath(const std::string& alias) {
    const AliasParams p = config().getAliasParams(alias);  // one reading; empty for no alias
    if (p.empty()) throw DatabaseError::unknownDatabase(alias, configurationNote());
    auto it = p.find("PATH");
    return it == p.end() ? std::string() : it->second;
}

void Session::startTransaction() {
    if (inTransaction_) throw DatabaseError::transactionActive();
    inTransaction_ = true;
}

void Session::enlist(std::shared_ptr<TableCache> table) { enlisted_.push_back(std::move(table)); }

void Session::rolledBack() {
    if (!inTransaction_ || rolledBack_) return;
    rolledBack_ = true;
    auto tables = std::move(enlisted_);
    enlisted_.clear();
    for (auto& t : tables) t->rollbackTransaction();
}

void Session::commit() {
    auto tables = std::move(enlisted_);
    enlisted_.clear();
    inTransaction_ = false;
    if (std::exchange(rolledBack_, false)) throw DatabaseError::transactionRolledBack();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        try {
            tables[i]->commitTransaction();
        } catch (...) {
            for (std::size_t j = i + 1; j < tables.size(); ++j) tables[j]->rollbackTransaction();
            throw;
        }
    }
}

void Session::rollback() {
    auto tables = std::move(enlisted_);
    enlisted_.clear();
    inTransaction_ = false;
    rolledBack_ = false;
    for (auto& t : tables) t->rollbackTransaction();
}

ResolvedDatabase Session::resolve(const std::string& databaseName) {
    const Config& c = config();
    ResolvedDatabase r;
    if (!databaseName.empty()) {
        const AliasParams params = c.getAliasParams(databaseName);  // empty for no alias
        if (!params.empty()) {
            auto it = params.find("PATH");
            if (it != params.end()) r.folder = it->second;
        } else if (os::isPathText(databaseName)) {
            r.folder = databaseName;
        } else {
            throw DatabaseError::unknownDatabase(databaseName, configurationNote());
        }
    }
    r.drives = c.driveMap();
    r.passwords = passwords_;
    return r;
}

std::string Session::configurationNote() {
    const std::filesystem::path& file = config().path();
    if (file.empty()) return "no configuration file";
    std::error_code ec;
    const std::string name = os::cp1254::fromUtf8(file.string());
    return std::filesystem::is_regular_file(file, ec) ? "configuration " + name
                                                      : "no configuration file at " + name;
}

}  // namespace db
