#pragma once

// What the PL/SQL interpreter needs from the server around it. The interpreter knows nothing
// of handles, sessions or SQLite: the engine implements this interface once per session and
// passes it to every call. All SQL the interpreter runs is Oracle text with named binds
// (":QDP1", ...) whose values come along; the host translates and executes it as it would a
// client's statement, inside the session's current transaction.

#include "plsql/Value.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qdsi::plsql {

// A SQL object or collection type (CREATE TYPE) as PL/SQL holds its values: an object as a
// record of its attributes, a collection as a table of its elements. A collection type declared
// in PL/SQL that SQL reads through TABLE(...) is described the same way, without a name.
struct SqlType {
    enum class Scalar { Number, Text, Date };
    std::string name; // "OWNER.NAME"; empty for a collection type declared in PL/SQL
    bool collection = false;
    // An object's attributes; a collection's element's when its elements are objects.
    std::vector<std::pair<std::string, Scalar>> attributes;
    bool objectElements = false;
    Scalar element = Scalar::Text; // a collection of scalars
};

struct NamedValue {
    std::string name; // upper case, without ":"
    Value value;
    // A collection that the statement reads as rows through TABLE(:name): its type, whose
    // elements become the rows. Null for every other bind.
    std::shared_ptr<const SqlType> collection = nullptr;
};

// What a cursor variable holds once opened: the query's text and bind values as they were at
// the OPEN; the client runs it when the variable reaches its cursor bind.
struct CursorQuery {
    std::string sql;
    std::vector<NamedValue> binds;
};

struct SqlResult {
    std::vector<std::string> columns; // select-list names, upper case (empty for DML)
    std::vector<std::vector<Value>> rows; // all rows of a query
    int64_t rowCount = 0; // rows fetched or rows changed
};

// A stored unit as the dictionary keeps it (user_source, user_objects, user_errors).
enum class UnitType { Procedure, Function, Package, PackageBody, Trigger, Type, TypeBody };

struct UnitError {
    int line = 0; // 1-based line of the stored source
    int position = 0; // 1-based column
    std::string text; // "PLS-00103: Encountered the symbol ..."
};

// An object a stored unit names: a table, view, sequence or another stored unit. When it is
// changed or dropped, the unit becomes INVALID and is compiled again at its next use.
struct UnitReference {
    std::string owner; // upper case
    std::string name; // upper case
    std::string type; // "TABLE", "PROCEDURE", "PACKAGE", ... ("TABLE" for any named relation)
};

// What the server says of a SQL statement it only parses: code 0 when it would run.
struct SqlCheck {
    int code = 0;
    std::string text; // "ORA-00942: table or view does not exist"
    int offset = 0; // byte offset in the checked text of what is wrong
    std::string name; // the table or identifier an ORA-00942 / ORA-00904 is about
    std::vector<std::string> tables; // the relations the statement reads or changes
};

struct StoredUnit {
    std::string owner; // upper case
    std::string name; // upper case
    UnitType type = UnitType::Procedure;
    std::vector<std::string> lines; // source, one line per row, each ending in "\n" but the last
    bool valid = true;
    std::vector<UnitError> errors;
    int64_t version = 0; // changed by every store; package state of an older version is reset
    std::vector<UnitReference> references; // what the unit depends on (written with it)
};

// Dictionary type name: "PROCEDURE", "PACKAGE BODY", ...
const char *unitTypeName(UnitType type);

struct SessionState; // per-session state of the interpreter, see SessionState.h
class QueryRows; // see QueryRows.h

class PlsqlHost {
public:
    virtual ~PlsqlHost() = default;

    // Runs one SQL statement (query, DML, DDL, lock, savepoint) of Oracle text with the given
    // binds; a query returns all its rows. Throws qdsi::sql::OraError for what the server
    // rejects. Never used for COMMIT/ROLLBACK, which come through commit()/rollback().
    virtual SqlResult executeSql(const std::string &oracleSql, const std::vector<NamedValue> &binds)
        = 0;
    // A query whose rows a cursor fetches one at a time (the default reads them all at once
    // through executeSql). Throws qdsi::sql::OraError, also from the rows' next().
    virtual std::unique_ptr<QueryRows> openQuery(
        const std::string &oracleSql, const std::vector<NamedValue> &binds);
    // Parses and resolves a statement without running it (unknown tables and columns fail as
    // they would when run). The default judges nothing.
    virtual SqlCheck checkSql(const std::string &oracleSql);
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Whether the session's transaction holds changes not yet committed.
    virtual bool hasUncommittedChanges() { return false; }
    // An autonomous unit begins and ends: between them commit() and rollback() end only its
    // work, and its caller's locks stay the caller's.
    virtual void beginAutonomous() { }
    virtual void endAutonomous() { }
    // The owner of the stored unit whose SQL runs next (empty: the session's own schema): the
    // unit's unqualified names are its owner's objects, whoever called it.
    virtual void setDefiner(const std::string &) { }

    // The current schema, upper case; unqualified unit names resolve in it.
    virtual std::string currentUser() = 0;
    // USER: the user the session is known as (SYS for a session AS SYSDBA).
    virtual std::string sessionUser() { return currentUser(); }

    // Stored units. loadUnit returns null when the unit does not exist. storeUnit replaces a
    // unit of the same owner, name and type; the host gives it a new version.
    virtual std::shared_ptr<const StoredUnit> loadUnit(
        const std::string &owner, const std::string &name, UnitType type)
        = 0;
    virtual void storeUnit(const StoredUnit &unit) = 0;
    // A unit compiled again when it was used: stored like any unit, and kept by the host even
    // when the call that used it fails and is undone (its status and errors are the server's
    // own business, not the caller's).
    virtual void storeRecompiled(const StoredUnit &unit) { storeUnit(unit); }
    virtual bool dropUnit(const std::string &owner, const std::string &name, UnitType type) = 0;
    // The units that depend on a unit made again or dropped become INVALID (default: none
    // are tracked).
    virtual void invalidateDependents(const std::string &, const std::string &, UnitType) { }

    // The SQL type of that name (upper case) in the current schema, if there is one.
    virtual std::optional<SqlType> sqlType(const std::string &) { return std::nullopt; }

    // True once the client asked to break the running call (OCIBreak); the interpreter then
    // stops with ORA-01013 at the next statement, loop turn or sleep tick.
    virtual bool breakRequested() = 0;

    // The session's interpreter state: package variables and cursors, server output,
    // application info. Lives as long as the session.
    virtual SessionState &sessionState() = 0;
};

} // namespace qdsi::plsql
