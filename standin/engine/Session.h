#pragma once

// One server session: a user logged on to an alias, with its own SQLite connection to the
// user's schema file. It owns the transaction (begun lazily at the first change), savepoints,
// the row locks it holds, sequences' current values, the break flag of the running call, and
// the test hooks' state (statement trace, round trips, injected faults).

#include "engine/Config.h"
#include "sql/Dialect.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qdsi::engine {

class Statement;
class PlsqlSessionHost;
class Triggers;
class ColumnRules;

class Session {
public:
    // Opens the connection. Throws OraError.
    Session(std::shared_ptr<Config> config, const AliasEntry &alias, std::string user);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    sqlite3 *db() const { return m_db; }
    // The schema the session works in: the logon user's, or the one ALTER SESSION SET
    // CURRENT_SCHEMA named. Its file is the connection's `main`.
    const std::string &user() const { return m_user; }
    // The user that logged on (USER, privileges).
    const std::string &loginUser() const { return m_loginUser; }
    // AS SYSDBA (USER is then SYS) or AS SYSOPER (USER is PUBLIC), as the server names such a
    // session; the schema stays the logon user's.
    void setLogonRole(const std::string &role);
    const std::string &logonRole() const { return m_logonRole; }
    const std::shared_ptr<Config> &config() const { return m_config; }
    // ALTER SESSION SET CURRENT_SCHEMA: commits, then reopens the connection with the schema's
    // file as its own (open cursors end). ORA-01435 for a schema that is no user.
    void setCurrentSchema(const std::string &schema);
    // Attaches the schema of a user just made, detaches one about to be dropped.
    void attachUser(const std::string &user);
    void detachUser(const std::string &user);
    const std::string &databasePath() const { return m_path; }
    const AliasEntry &alias() const { return m_alias; }
    sql::SessionContext &context() { return m_context; }
    // The PL/SQL interpreter's host for this session (made at first use).
    PlsqlSessionHost &plsql();
    // The stored triggers as they fire on this session's changes.
    Triggers &triggers() { return *m_triggers; }
    // The checks of the declared column types on the rows this session's changes write.
    ColumnRules &columnRules() { return *m_columnRules; }

    // Marks a client call in progress (so OCIBreak can end it) and counts a round trip.
    class Call {
    public:
        Call(Session &session, bool roundTrip);
        ~Call();
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

    private:
        Session &m_session;
    };

    // Break handling. A break ends the call that is running; between two calls of a query that
    // still has rows to come it stays pending and ends the query at its next fetch. Once the
    // query is done, or the client starts another statement, a break left over goes. True when
    // the break reached a call or a query.
    bool requestBreak();
    // A client call starts a new statement: a break pending for an earlier query goes.
    void statementStarted();
    bool broken() const { return m_break.load(std::memory_order_relaxed); }
    bool callInProgress() const { return m_inCall.load(); }
    // Sleeps up to `ms` milliseconds (negative: until broken). Throws ORA-01013 when broken.
    void pause(int ms);

    // Lost connection: the first call after the loss fails with 3113, later ones with 3114.
    void loseConnection() { m_lost = true; }
    void checkConnection();

    // Selects with rows still to come; they give up their snapshot when the session must write.
    void openCursor(Statement *statement);
    void closeCursor(Statement *statement);

    // Runs a statement that writes, outside the prepared statements (DDL, BEGIN). Throws OraError.
    void write(const char *sql);

    // Transactions.
    void beginChange();
    void commit();
    void rollback();
    void savepoint(const std::string &name);
    void rollbackToSavepoint(const std::string &name);
    // Forgets the latest savepoint of that name and those after it (no-op when there is none).
    void releaseSavepoint(const std::string &name);
    bool inTransaction() const { return m_transaction; }

    // What a statement's translation reads besides its text: the objects of every schema of
    // the process (tables, views, types, synonyms, stored code and the side tables behind
    // them). The version moves whenever they may have changed, in any session; a translation
    // made at one version holds while the version and the session's own settings stay.
    static uint64_t catalogueVersion();
    // A statement of this session may have changed the objects: the version moves now, and
    // again when the transaction ends, since its commit shows the change to other sessions
    // and its rollback takes it back.
    void catalogueChanged();

    // The owner the row locks of the running transaction are held by: the session, or the
    // autonomous unit it runs.
    const void *lockOwner() const
    {
        return m_autonomous.empty() ? static_cast<const void *>(this)
                                    : m_autonomous.back().owner.get();
    }
    // An autonomous unit begins (its caller holds no uncommitted change): until it ends, the
    // session's commit, rollback and locks are the unit's, and the caller's locks and savepoints
    // wait for it. The caller waits for the unit, so the unit waiting for a row its caller
    // locked is a deadlock (ORA-00060).
    void beginAutonomous();
    void endAutonomous();

    // Locks a row of a table for the transaction (FOR UPDATE): of this session's schema, or of
    // the schema attached as `database`.
    void lockRow(
        const std::string &table, int64_t rowid, int waitMs, const std::string &database = {});
    // The file the row locks of a schema of the connection are kept under ("main" or empty:
    // this session's own; else the attached user's).
    std::string lockFile(const std::string &database) const;

    // While a stored unit of another user runs its SQL, the unqualified names the session's own
    // schema lacks are that user's objects and sequences (the unit's own names).
    class Definer {
    public:
        Definer(Session &session, const std::string &owner)
            : m_session(session)
            , m_saved(session.m_definer)
        {
            session.m_definer = owner == session.user() ? std::string() : owner;
        }
        ~Definer() { m_session.m_definer = m_saved; }
        Definer(const Definer &) = delete;
        Definer &operator=(const Definer &) = delete;

    private:
        Session &m_session;
        std::string m_saved;
    };

    // Sequences: defined in the schema's side table, counted outside every transaction (see
    // Sequences.h). `name` may be qualified by its owner.
    void createSequence(const sql::SequenceDefinition &definition);
    void dropSequence(const std::string &name);
    // The next number, each call a new one.
    int64_t nextval(const std::string &name);
    // NEXTVAL at a place of a statement: one number per row (see SessionContext::nextval).
    int64_t nextval(const std::string &name, int64_t statement, int64_t site);
    bool sequenceExists(const std::string &name);
    int64_t currval(const std::string &name);

    // The table's object number shown in ROWID texts.
    int64_t tableNumber(const std::string &table);
    void forgetTables() { m_tableNumbers.clear(); }

    // An OraError for a failed SQLite call on this connection.
    sql::OraError sqliteError(int rc) const;

    // Names of the collection row functions already made known to the connection.
    std::set<std::string> &collectionFunctions() { return m_collectionFunctions; }
    // The rows functions of the collections PL/SQL binds into the statement it is preparing,
    // by bind name (see CollectionBinds).
    std::map<std::string, std::string> &collectionBinds() { return m_collectionBinds; }
    // The functions the connection had when first asked (upper case; see StoredFunctions).
    std::set<std::string> &sqliteFunctions() { return m_sqliteFunctions; }

    // Test hooks.
    // Keeps the text shared: a statement executed again adds a pointer, not a copy of itself.
    void traceStatement(std::shared_ptr<const std::string> text);
    std::vector<std::string> trace() const;
    void clearTrace();
    unsigned roundTrips() const { return m_roundTrips.load(); }
    void resetRoundTrips() { m_roundTrips = 0; }
    std::atomic<bool> blockNextFetch { false };
    std::atomic<int> rowDelayMs { 0 };

private:
    static int busyHandler(void *self, int count);
    static int progressHandler(void *self);
    void exec(const char *sql);
    void openConnection();
    void closeConnection();

    std::shared_ptr<Config> m_config;
    const AliasEntry &m_alias;
    std::string m_user;
    std::string m_loginUser;
    std::string m_logonRole;
    std::string m_path;
    sqlite3 *m_db = nullptr;
    int m_otherSchemas = 0; // schema files of other users attached to the connection
    sql::SessionContext m_context;
    std::set<std::string> m_collectionFunctions;
    std::map<std::string, std::string> m_collectionBinds;
    std::set<std::string> m_sqliteFunctions;

    std::mutex m_callMutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_inCall { false };
    std::atomic<bool> m_break { false };
    // The query the client executed last, while it has rows to come (guarded by m_callMutex).
    Statement *m_runningQuery = nullptr;
    std::atomic<unsigned> m_roundTrips { 0 };
    std::chrono::steady_clock::time_point m_busySince;
    std::atomic<bool> m_lost { false };
    bool m_closed = false;

    struct Savepoint {
        std::string name;
        bool inSqlite; // taken inside the SQLite transaction (else before its first change)
        size_t lockMark; // row locks held when it was taken
    };
    bool m_transaction = false;
    std::vector<Savepoint> m_savepoints;
    struct Autonomous {
        std::unique_ptr<char> owner; // the identity its row locks are held under
        std::vector<Savepoint> callerSavepoints;
    };
    std::vector<Autonomous> m_autonomous;
    // Every lock of the session and of the autonomous units it runs.
    void releaseEveryLock();
    bool m_catalogueChanged = false; // by the open transaction (see catalogueChanged)
    void transactionEnded();

    std::set<Statement *> m_cursors;
    std::map<std::string, int64_t> m_currval;
    std::string m_definer; // see Definer
    // The definer's schema as the connection has it, when it has `object` (a table or view).
    std::string definerDatabase(const std::string &object, bool sequence);
    // The number each statement's row drew, and the NEXTVAL places that read it.
    struct RowNumber {
        std::set<int64_t> sites;
        int64_t value = 0;
    };
    std::map<std::pair<int64_t, std::string>, RowNumber> m_rowNumbers;
    std::map<std::string, int64_t> m_tableNumbers;
    std::unique_ptr<PlsqlSessionHost> m_plsql;
    std::unique_ptr<Triggers> m_triggers;
    std::unique_ptr<ColumnRules> m_columnRules;

    mutable std::mutex m_traceMutex;
    // The latest TraceLimit statement texts: a long-lived session running long scripts keeps a
    // bounded trace.
    static constexpr size_t TraceLimit = 100000;
    std::deque<std::shared_ptr<const std::string>> m_trace;
};

} // namespace qdsi::engine
