#pragma once

// The PL/SQL interpreter's view of one engine session: its SQL runs in the session's
// transaction through the dialect, its stored units live in the schema's side tables
// (StoredCode), OCIBreak reaches it through the session's break flag, and the interpreter's
// per-session state (package instances, server output, application info) lives here as long
// as the session.

#include "plsql/PlsqlHost.h"
#include "plsql/SessionState.h"
#include "sql/Dialect.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

struct sqlite3_value;

namespace qdsi::engine {

class Session;

// A value the engine hands over (a returned row's column, a stored function's argument) as
// PL/SQL holds it: a date stays the text the engine stores, which PL/SQL reads as a date where
// the target is one, and a long NUMBER kept as a BLOB of its text becomes a double, as PL/SQL
// computes in doubles.
plsql::Value plsqlValueOf(sqlite3_value *v);

class PlsqlSessionHost : public plsql::PlsqlHost {
public:
    explicit PlsqlSessionHost(Session &session);
    ~PlsqlSessionHost() override;

    plsql::SqlResult executeSql(
        const std::string &oracleSql, const std::vector<plsql::NamedValue> &binds) override;
    // A query stepped one row per fetch on the session's connection.
    std::unique_ptr<plsql::QueryRows> openQuery(
        const std::string &oracleSql, const std::vector<plsql::NamedValue> &binds) override;
    // Translates and has SQLite prepare the statement, nothing more.
    plsql::SqlCheck checkSql(const std::string &oracleSql) override;
    void commit() override;
    void rollback() override;
    bool hasUncommittedChanges() override;
    void beginAutonomous() override;
    void endAutonomous() override;
    void setDefiner(const std::string &owner) override { m_definer = owner; }
    std::string currentUser() override;
    std::string sessionUser() override;
    std::shared_ptr<const plsql::StoredUnit> loadUnit(
        const std::string &owner, const std::string &name, plsql::UnitType type) override;
    void storeUnit(const plsql::StoredUnit &unit) override;
    void storeRecompiled(const plsql::StoredUnit &unit) override;
    // After a failed call was undone: the units it compiled again are written once more. The
    // list starts afresh with each call.
    void keepRecompiled();
    void forgetRecompiled() { m_recompiled.clear(); }
    // The end of the session's transaction. Units compiled again on use inside it are the
    // server's business, not the transaction's: a rollback stores them again and commits them.
    void transactionEnded(bool committed);
    bool dropUnit(const std::string &owner, const std::string &name, plsql::UnitType type) override;
    void invalidateDependents(
        const std::string &owner, const std::string &name, plsql::UnitType type) override;
    bool breakRequested() override;
    std::optional<plsql::SqlType> sqlType(const std::string &name) override;

    // Who called the PL/SQL that runs: a client's block (None), or a SQL statement's call of a
    // stored function from a query (which may not change data, ORA-14551) or from a change.
    // Neither may commit, roll back or run DDL (ORA-14552). Returns the caller before.
    enum class SqlCaller { None, Query, Change };
    SqlCaller setSqlCaller(SqlCaller caller) { return std::exchange(m_sqlCaller, caller); }
    // How deep SQL and the functions it calls are nested in each other now.
    int &sqlCallDepth() { return m_sqlCallDepth; }
    plsql::SessionState &sessionState() override { return m_state; }

private:
    plsql::SqlResult runQuery(
        const sql::Translation &t, const std::vector<plsql::NamedValue> &binds);

    // ORA-14551 / ORA-14552 when a function called from SQL may not run a statement of that kind.
    void checkSqlCaller(sql::StatementKind kind) const;

    Session &m_session;
    SqlCaller m_sqlCaller = SqlCaller::None;
    int m_sqlCallDepth = 0;
    plsql::SessionState m_state;
    std::vector<plsql::StoredUnit> m_recompiled;
    std::vector<plsql::StoredUnit> m_recompiledInTransaction;
    bool m_restoring = false;
    // Units read before, by owner, name and type: reused while their version is unchanged.
    std::map<std::tuple<std::string, std::string, int>, std::shared_ptr<const plsql::StoredUnit>>
        m_units;
    std::string m_definer; // see setDefiner
};

} // namespace qdsi::engine
