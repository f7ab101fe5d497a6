#pragma once
// The process's one database session: the configuration in use, aliases, the passwords tried on
// encrypted tables, and transactions. Not thread-safe; the configuration loads on first use.
#include <memory>
#include <string>
#include <vector>

#include "db/config.h"
#include "os/path.h"

namespace db {

class TableCache;

// What opening a table takes from the configuration and the session, read in one pass.
struct ResolvedDatabase {
    std::string folder;   // Windows-form folder behind the database name ("" without a name)
    os::DriveMap drives;  // drive letter -> host folder
    // The session's table passwords, tried when an encrypted table opens. Secret: never logged
    // or shown; held only for the open that asked.
    std::vector<std::string> passwords;
};

// The one database session of the process: configuration, aliases, table passwords.
class Session {
public:
    static Session& instance();

    // The configuration; read from Config::defaultPath() on first use.
    Config& config();
    void setConfig(Config config);  // tests and tools that load a file of their own
    void reloadConfig();

    // Table passwords tried when an encrypted table opens. Never logged.
    void addPassword(const std::string& password);
    void removePassword(const std::string& password);
    void removeAllPasswords();
    const std::vector<std::string>& passwords() const { return passwords_; }

    bool isAlias(const std::string& name);
    AliasParams getAliasParams(const std::string& alias);  // throws for an unknown alias
    void addAlias(const std::string& alias, const std::string& driver, const AliasParams& params);
    void modifyAlias(const std::string& alias, const AliasParams& params);
    void saveConfigFile();
    // Windows-form folder behind an alias; throws the engine's unknown-alias error.
    std::string aliasPath(const std::string& alias);
    // The folder behind a database name (an alias, or a folder given as a path), the drive map
    // and the table passwords, from one reading of the configuration. Throws the engine's
    // unknown-database error.
    ResolvedDatabase resolve(const std::string& databaseName);
    // For error texts: "configuration <file>", or "no configuration file at <file>" when the
    // configuration in use was not read from a file (code page 1254).
    std::string configurationNote();

    // Transactions. Between startTransaction() and commit() the posts and deletes of every table
    // are held by the engine and reach each table's files together at commit, so a crash leaves
    // a table as before or as after; rollback() drops them and the tables' rows read as before.
    // A table written in a transaction stays locked for other programs until its end. Tables
    // commit one after the other: should one fail, the ones before stay committed and the rest
    // are rolled back. A refused write (key violation, a row another program changed or deleted)
    // leaves the transaction going; an error that made a table roll back (a full disk, a damaged
    // file) rolls back the whole transaction: later writes and commit() then report it.
    // Outside a transaction every post is written at once.
    void startTransaction();  // throws when one is active
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }
    bool transactionRolledBack() const { return rolledBack_; }
    // A table's first write in the transaction (called by the table cache).
    void enlist(std::shared_ptr<TableCache> table);
    // A table's part rolled back by an error (called by the table cache).
    void rolledBack();

private:
    Session() = default;
    void applyConfig();
    bool inTransaction_ = false;
    bool rolledBack_ = false;
    std::vector<std::shared_ptr<TableCache>> enlisted_;
    bool loaded_ = false;
    Config config_;
    std::vector<std::string> passwords_;
};

}  // namespace db
