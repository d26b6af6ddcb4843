/*
 * Keeps stored PL/SQL units in side tables of the SQLite file: creates the tables and views once,
 * reads a unit's status, version, source lines and errors, replaces or deletes a unit across all
 * four tables, and marks the units that depend on a changed object invalid. Another owner's units
 * are read through that owner's attached schema database, while writes and deletes address the
 * unqualified tables. Every change calls session.beginChange first. Versions come from the clock
 * in microseconds but never fall below the largest stored version plus one.
 */
#include "engine/StoredCode.h"

#include "engine/Database.h"
#include "engine/OraErrors.h"
#include "engine/Schemas.h"
#include "engine/Session.h"
#include "engine/SessionQuery.h"
#include "sql/DateFormat.h"
#include "sql/Lexer.h"

#include <algorithm>
#include <chrono>

namespace qdsi::engine {

using plsql::StoredUnit;
using plsql::UnitType;

namespace {

// Every statement uses IF NOT EXISTS, so running the script on a file that already has some of
// these objects creates only the rest; the index on REFERENCED_NAME serves the recursive lookups
// in invalidateDependents.
const char *const schemaSql = R"(
CREATE TABLE IF NOT EXISTS QDSI_UNITS (OWNER VARCHAR2(128) NOT NULL, NAME VARCHAR2(128) NOT NULL,
    TYPE VARCHAR2(23) NOT NULL, STATUS VARCHAR2(7) NOT NULL, VERSION INTEGER NOT NULL,
    CREATED DATE TEXT, LAST_DDL_TIME DATE TEXT, PRIMARY KEY (OWNER, NAME, TYPE));
CREATE TABLE IF NOT EXISTS QDSI_SOURCE (OWNER VARCHAR2(128) NOT NULL, NAME VARCHAR2(128) NOT NULL,
    TYPE VARCHAR2(12) NOT NULL, LINE NUMBER NOT NULL, TEXT VARCHAR2(4000),
    PRIMARY KEY (OWNER, NAME, TYPE, LINE));
CREATE TABLE IF NOT EXISTS QDSI_ERRORS (OWNER VARCHAR2(128) NOT NULL, NAME VARCHAR2(128) NOT NULL,
    TYPE VARCHAR2(12) NOT NULL, SEQUENCE NUMBER NOT NULL, LINE NUMBER NOT NULL,
    POSITION NUMBER NOT NULL, TEXT VARCHAR2(4000) NOT NULL,
    PRIMARY KEY (OWNER, NAME, TYPE, SEQUENCE));
CREATE TABLE IF NOT EXISTS QDSI_DEPENDENCIES (OWNER VARCHAR2(128) NOT NULL,
    NAME VARCHAR2(128) NOT NULL, TYPE VARCHAR2(23) NOT NULL, REFERENCED_OWNER VARCHAR2(128),
    REFERENCED_NAME VARCHAR2(128) NOT NULL, REFERENCED_TYPE VARCHAR2(23));
CREATE INDEX IF NOT EXISTS QDSI_DEPENDENCIES_REFERENCED ON QDSI_DEPENDENCIES (REFERENCED_NAME);
CREATE VIEW IF NOT EXISTS USER_DEPENDENCIES AS
    SELECT NAME, TYPE, REFERENCED_OWNER, REFERENCED_NAME, REFERENCED_TYPE,
    NULL AS REFERENCED_LINK_NAME, 'HARD' AS DEPENDENCY_TYPE FROM QDSI_DEPENDENCIES;
CREATE VIEW IF NOT EXISTS ALL_DEPENDENCIES AS
    SELECT OWNER, NAME, TYPE, REFERENCED_OWNER, REFERENCED_NAME, REFERENCED_TYPE,
    NULL AS REFERENCED_LINK_NAME, 'HARD' AS DEPENDENCY_TYPE FROM QDSI_DEPENDENCIES;
CREATE VIEW IF NOT EXISTS USER_SOURCE AS
    SELECT NAME, TYPE, LINE, TEXT FROM QDSI_SOURCE;
CREATE VIEW IF NOT EXISTS ALL_SOURCE AS
    SELECT OWNER, NAME, TYPE, LINE, TEXT FROM QDSI_SOURCE;
CREATE VIEW IF NOT EXISTS USER_ERRORS AS
    SELECT NAME, TYPE, SEQUENCE, LINE, POSITION, TEXT, 'ERROR' AS ATTRIBUTE FROM QDSI_ERRORS;
CREATE VIEW IF NOT EXISTS ALL_ERRORS AS
    SELECT OWNER, NAME, TYPE, SEQUENCE, LINE, POSITION, TEXT, 'ERROR' AS ATTRIBUTE
    FROM QDSI_ERRORS;
)";

// The statements here address one unit by owner, name and type in their first three places.
class Query : public SessionQuery {
public:
    using SessionQuery::SessionQuery;
    SessionQuery &unit(const std::string &owner, const std::string &name, UnitType type)
    {
        // Binds owner, name and type to ?1, ?2 and ?3; the type is stored as the dictionary's type
        // name.
        return text(1, owner).text(2, name).text(3, plsql::unitTypeName(type));
    }
};

} // namespace

bool storedCodeTablesPresent(sqlite3 *db, const std::string &database)
{
    // The newest of the tables: a file made before it had them gets it then.
    return hasTable(db, database, "QDSI_DEPENDENCIES");
}

int createStoredCodeTables(sqlite3 *db)
{
    // Runs the script only when the tables are missing; the SQLite code is returned as it is.
    return storedCodeTablesPresent(db, "main")
        ? SQLITE_OK
        : sqlite3_exec(db, schemaSql, nullptr, nullptr, nullptr);
}

void ensureStoredCodeTables(Session &session)
{
    // Checked first so that opening a session does not take the schema's write lock.
    if (storedCodeTablesPresent(session.db(), "main"))
        return;
    char *message = nullptr;
    const int rc = sqlite3_exec(session.db(), schemaSql, nullptr, nullptr, &message);
    // The message is freed unread; the error raised comes from the code alone.
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        throw session.sqliteError(rc);
}

namespace {

// Where an owner's stored code is read: the session's own schema, or another user's attached
// to the connection ("schema". before the side tables); nullopt when the owner has no schema.
std::optional<std::string> unitTables(Session &session, const std::string &owner)
{
    // The session's own units live in the connection's main tables, so no prefix is needed.
    if (owner == session.user())
        return std::string();
    const std::string database = schemaDatabase(session.db(), session.user(), owner);
    // An owner with no attached schema, or whose file has no side tables, yields nullopt, which
    // callers report as a unit that does not exist.
    if (database.empty() || !storedCodeTablesPresent(session.db(), database))
        return std::nullopt;
    return sql::quoteName(database) + ".";
}

} // namespace

std::optional<int64_t> storedUnitVersion(
    Session &session, const std::string &owner, const std::string &name, UnitType type)
{
    const auto tables = unitTables(session, owner);
    if (!tables)
        return std::nullopt;
    Query q(session,
        "SELECT VERSION FROM " + *tables
            + "QDSI_UNITS WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3");
    q.unit(owner, name, type);
    if (!q.step())
        return std::nullopt;
    return q.integerAt(0);
}

std::shared_ptr<StoredUnit> readStoredUnit(
    Session &session, const std::string &owner, const std::string &name, UnitType type)
{
    const auto tables = unitTables(session, owner);
    if (!tables)
        return nullptr;
    // Each query sits in its own scope so that it ends before the next one starts.
    auto unit = std::make_shared<StoredUnit>();
    {
        Query q(session,
            "SELECT STATUS, VERSION FROM " + *tables
                + "QDSI_UNITS WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3");
        q.unit(owner, name, type);
        // No QDSI_UNITS row means no unit, so source and errors are not read.
        if (!q.step())
            return nullptr;
        // Only the exact text VALID marks the unit valid; any other status reads as invalid.
        unit->valid = q.textAt(0) == "VALID";
        unit->version = q.integerAt(1);
    }
    unit->owner = owner;
    unit->name = name;
    unit->type = type;
    {
        Query q(session,
            "SELECT TEXT FROM " + *tables
                + "QDSI_SOURCE WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3 "
                  "ORDER BY LINE");
        q.unit(owner, name, type);
        // Lines come back in LINE order; for stored "a\n" and "b\n" the unit gets "a\n" and "b"
        // once the trailing line end is removed below.
        while (q.step())
            unit->lines.push_back(q.textAt(0));
    }
    // Every stored row ends its line; the unit's last line has no line end of its own.
    if (!unit->lines.empty() && !unit->lines.back().empty() && unit->lines.back().back() == '\n')
        unit->lines.back().pop_back();
    {
        Query q(session,
            "SELECT LINE, POSITION, TEXT FROM " + *tables
                + "QDSI_ERRORS WHERE OWNER = ?1 AND NAME = ?2 "
                  "AND TYPE = ?3 ORDER BY SEQUENCE");
        q.unit(owner, name, type);
        // Errors come back in SEQUENCE order, which is the order writeStoredUnit stored them in.
        while (q.step())
            unit->errors.push_back({ static_cast<int>(q.integerAt(0)),
                static_cast<int>(q.integerAt(1)), q.textAt(2) });
    }
    return unit;
}

int64_t writeStoredUnit(Session &session, const StoredUnit &unit)
{
    session.beginChange();
    // Versions only grow, also across a drop and a new create and across processes, so that
    // package state of an older version is never taken for the new one.
    int64_t version = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                          .count();
    std::string created = sql::isoText(sql::currentDateTime());
    {
        // The largest version of all units, not only of this one; with a clock of 1000 and a
        // stored maximum of 1500 the new version is 1501.
        Query q(session, "SELECT COALESCE(MAX(VERSION), 0) FROM QDSI_UNITS");
        if (q.step())
            version = std::max(version, q.integerAt(0) + 1);
    }
    {
        // Read before the delete below, since after it the old creation time is gone.
        Query q(
            session, "SELECT CREATED FROM QDSI_UNITS WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3");
        q.unit(unit.owner, unit.name, unit.type);
        if (q.step() && !q.textAt(0).empty())
            created = q.textAt(0); // a replaced unit keeps its creation time
    }
    // Removing the old rows first keeps the inserts below clear of the primary keys and drops
    // source lines, errors and dependencies the new unit no longer has.
    deleteStoredUnit(session, unit.owner, unit.name, unit.type);
    Query(session, "INSERT INTO QDSI_UNITS VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .unit(unit.owner, unit.name, unit.type)
        .text(4, unit.valid ? "VALID" : "INVALID")
        .integer(5, version)
        .text(6, created)
        .text(7, sql::isoText(sql::currentDateTime()))
        .run();
    // Source lines are numbered from 1 in vector order.
    int64_t line = 0;
    for (const std::string &text : unit.lines) {
        // A line without a line end gets one, so "b" is stored as "b\n" and comes back from
        // readStoredUnit as "b" again.
        const bool ended = !text.empty() && text.back() == '\n';
        Query(session, "INSERT INTO QDSI_SOURCE VALUES (?1, ?2, ?3, ?4, ?5)")
            .unit(unit.owner, unit.name, unit.type)
            .integer(4, ++line)
            .text(5, ended ? text : text + "\n")
            .run();
    }
    // Error sequences are numbered from 1 in list order.
    int64_t sequence = 0;
    for (const plsql::UnitError &e : unit.errors)
        Query(session, "INSERT INTO QDSI_ERRORS VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .unit(unit.owner, unit.name, unit.type)
            .integer(4, ++sequence)
            .integer(5, e.line)
            .integer(6, e.position)
            .text(7, e.text)
            .run();
    for (const plsql::UnitReference &r : unit.references)
        Query(session, "INSERT INTO QDSI_DEPENDENCIES VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .unit(unit.owner, unit.name, unit.type)
            .text(4, r.owner)
            .text(5, r.name)
            .text(6, r.type)
            .run();
    return version;
}

bool deleteStoredUnit(
    Session &session, const std::string &owner, const std::string &name, UnitType type)
{
    session.beginChange();
    Query(session, "DELETE FROM QDSI_SOURCE WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3")
        .unit(owner, name, type)
        .run();
    Query(session, "DELETE FROM QDSI_ERRORS WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3")
        .unit(owner, name, type)
        .run();
    Query(session, "DELETE FROM QDSI_DEPENDENCIES WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3")
        .unit(owner, name, type)
        .run();
    Query(session, "DELETE FROM QDSI_UNITS WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3")
        .unit(owner, name, type)
        .run();
    // sqlite3_changes counts only the most recent statement, the QDSI_UNITS delete, so true means
    // a unit row existed.
    return sqlite3_changes(session.db()) > 0;
}

// BAD starts from the changed name and adds every unit of the owner that references a name already
// in it; bodies are left out of BAD. With table T, function F naming T, procedure P naming F and a
// package body naming P, BAD is T, F and P, and F, P and the body are marked. The changed object
// itself is skipped only for its own type, so changing package PKG still invalidates its PACKAGE
// BODY PKG.
void invalidateDependents(
    Session &session, const std::string &owner, const std::string &name, const std::string &type)
{
    // What changed, and every unit that reaches it through other units; a body is invalidated
    // with what it names but passes nothing on (its callers depend on the header).
    const std::string changed
        = "WITH RECURSIVE BAD(NAME) AS (SELECT ?2 UNION SELECT D.NAME FROM QDSI_DEPENDENCIES D "
          "JOIN BAD ON D.REFERENCED_NAME = BAD.NAME AND D.REFERENCED_OWNER = ?1 "
          "WHERE D.OWNER = ?1 AND D.TYPE NOT IN ('PACKAGE BODY', 'TYPE BODY')) ";
    const std::string affected
        = "OWNER = ?1 AND STATUS = 'VALID' AND NOT (NAME = ?2 AND TYPE = ?3) AND EXISTS (SELECT "
          "1 FROM QDSI_DEPENDENCIES D WHERE D.OWNER = ?1 AND D.NAME = QDSI_UNITS.NAME AND D.TYPE "
          "= QDSI_UNITS.TYPE AND D.REFERENCED_OWNER = ?1 AND D.REFERENCED_NAME IN (SELECT NAME "
          "FROM BAD))";
    {
        // Looked for first, so that a change that affects nothing takes no write lock.
        Query find(session, changed + "SELECT 1 FROM QDSI_UNITS WHERE " + affected);
        find.text(1, owner).text(2, name).text(3, type);
        // Returning here, before beginChange, keeps a change with no valid dependents from writing
        // anything.
        if (!find.step())
            return;
    }
    session.beginChange();
    // A new version makes every session read the unit (and start its package state) afresh.
    Query(session,
        changed
            + "UPDATE QDSI_UNITS SET STATUS = 'INVALID', VERSION = (SELECT MAX(VERSION) + 1 "
              "FROM QDSI_UNITS) WHERE "
            + affected)
        .text(1, owner)
        .text(2, name)
        .text(3, type)
        .run();
}

} // namespace qdsi::engine
