/*
 * Keeps an alias's users, roles and grants in a SQLite file of their own and carries out CREATE,
 * ALTER and DROP USER, CREATE and DROP ROLE, GRANT and REVOKE against it. runUserAdmin opens a
 * Store, reads the statement with Words and hands it to one handler. Each handler checks the login
 * user's rights through holds and require, then changes the file and the alias's in-memory user
 * map while holding the config mutex. syncUsers brings the map and the file into line, and
 * checkCreateSession gates logon only for users made by statement. securityRows feeds the
 * dictionary views, reading the file read-only through openSecurityForReading and building the
 * fixed tablespace, property and predefined-role rows itself.
 */
#include "engine/Security.h"

#include "engine/Database.h"
#include "engine/OraErrors.h"
#include "engine/Sequences.h"
#include "engine/Session.h"
#include "sql/DateFormat.h"
#include "sql/Lexer.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace qdsi::engine {

namespace {

// Store finds this file in the alias directory; openSecurityForReading looks for it in the
// directory of the connection's main file instead.
const char *const securityFile = "_security.db";

// roleExists counts these as existing without a ROLES row, so they cannot be created, dropped
// (1919) or taken as user names. The ROLES view lists all of them except PUBLIC.
const std::set<std::string> &predefinedRoles()
{
    static const std::set<std::string> roles
        = { "CONNECT", "RESOURCE", "DBA", "SELECT_CATALOG_ROLE", "EXECUTE_CATALOG_ROLE", "PUBLIC" };
    return roles;
}

// The system privileges a GRANT may name; anything else is ORA-00990.
const std::set<std::string> &systemPrivileges()
{
    // The lambda runs once, at the first call; a function-local static is initialised safely even
    // when several threads make that first call.
    static const std::set<std::string> privileges = [] {
        std::set<std::string> p = { "CREATE SESSION", "ALTER SESSION", "UNLIMITED TABLESPACE",
            "CREATE USER", "ALTER USER", "DROP USER", "BECOME USER", "CREATE ROLE",
            "ALTER ANY ROLE", "DROP ANY ROLE", "GRANT ANY ROLE", "GRANT ANY PRIVILEGE",
            "GRANT ANY OBJECT PRIVILEGE", "SELECT ANY DICTIONARY", "CREATE PUBLIC SYNONYM",
            "DROP PUBLIC SYNONYM", "CREATE DATABASE LINK", "CREATE PUBLIC DATABASE LINK",
            "CREATE ANY DIRECTORY", "DROP ANY DIRECTORY", "DEBUG CONNECT SESSION",
            "DEBUG ANY PROCEDURE", "QUERY REWRITE", "GLOBAL QUERY REWRITE", "CREATE ANY CONTEXT",
            "ANALYZE ANY", "ANALYZE ANY DICTIONARY", "SELECT ANY SEQUENCE", "EXECUTE ANY TYPE",
            "CREATE JOB", "CREATE TABLESPACE", "ALTER SYSTEM", "ALTER DATABASE",
            "RESTRICTED SESSION", "FLASHBACK ANY TABLE", "ON COMMIT REFRESH",
            "ADMINISTER DATABASE TRIGGER", "CREATE CLUSTER", "CREATE INDEXTYPE", "CREATE OPERATOR",
            "CREATE DIMENSION", "CREATE MINING MODEL", "CREATE EVALUATION CONTEXT", "CREATE RULE",
            "CREATE RULE SET" };
        // Each kind gets CREATE X, except INDEX, plus CREATE, ALTER and DROP ANY X; "SEQUENCE"
        // adds CREATE SEQUENCE, CREATE ANY SEQUENCE, ALTER ANY SEQUENCE and DROP ANY SEQUENCE.
        for (const char *object : { "TABLE", "VIEW", "SEQUENCE", "PROCEDURE", "TRIGGER", "TYPE",
                 "SYNONYM", "MATERIALIZED VIEW", "INDEX" }) {
            const std::string o = object;
            if (o != "INDEX")
                p.insert("CREATE " + o);
            for (const char *verb : { "CREATE ANY ", "ALTER ANY ", "DROP ANY " })
                p.insert(verb + o);
        }
        // Adds SELECT ANY TABLE, INSERT ANY TABLE and the rest of the five.
        for (const char *verb : { "SELECT", "INSERT", "UPDATE", "DELETE", "LOCK" })
            p.insert(std::string(verb) + " ANY TABLE");
        p.insert("EXECUTE ANY PROCEDURE");
        p.insert("COMMENT ANY TABLE");
        return p;
    }();
    return privileges;
}

// The security file of an alias, made with its tables when missing.
class Store {
public:
    explicit Store(const std::string &directory)
    {
        // An error from making the directory is dropped here; a directory that cannot be made then
        // shows up as the open failure below.
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);
        const std::string path = directory + "/" + securityFile;
        if (sqlite3_open_v2(
                path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            // The open leaves a null handle only when it cannot allocate one; otherwise the handle
            // carries the message and must still be closed.
            const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw oraFail(600, "cannot open " + path + ": " + message);
        }
        // Several sessions may open this file at once, so a locked file is retried for up to 5000
        // ms before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 5000);
        // A USERS row with MADE_BY_STATEMENT 1 came from CREATE USER; 0 marks a configured user
        // listed only for the dictionary. Dropping sets DROPPED instead of deleting the row.
        // GRANTS is keyed on (GRANTEE, PRIVILEGE), so granting the same thing again replaces the
        // row, and IS_ROLE says whether PRIVILEGE names a role.
        exec("CREATE TABLE IF NOT EXISTS USERS (NAME TEXT PRIMARY KEY, PASSWORD TEXT, "
             "MADE_BY_STATEMENT INTEGER NOT NULL, DEFAULT_TABLESPACE TEXT, "
             "TEMPORARY_TABLESPACE TEXT, QUOTA TEXT, CREATED TEXT, LOCKED INTEGER DEFAULT 0, "
             "DROPPED INTEGER DEFAULT 0);"
             "CREATE TABLE IF NOT EXISTS ROLES (NAME TEXT PRIMARY KEY);"
             "CREATE TABLE IF NOT EXISTS GRANTS (GRANTEE TEXT NOT NULL, PRIVILEGE TEXT NOT NULL, "
             "IS_ROLE INTEGER NOT NULL, ADMIN_OPTION INTEGER NOT NULL, "
             "PRIMARY KEY (GRANTEE, PRIVILEGE))");
    }
    ~Store() { sqlite3_close(m_db); }
    // Copying is deleted because two copies would close the same handle twice.
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Used for table creation and for BEGIN, COMMIT and ROLLBACK; it may run several statements,
    // and any failure becomes ORA-00600 with SQLite's message.
    void exec(const std::string &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw oraFail(600, "security file: " + message);
        }
    }
    // Runs a statement with text binds; returns its rows as text.
    std::vector<std::vector<std::string>> query(
        const std::string &sql, const std::vector<std::string> &binds = {})
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw oraFail(600, std::string("security file: ") + sqlite3_errmsg(m_db));
        // Binds are numbered from 1, so binds[0] fills ?1.
        for (size_t i = 0; i < binds.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::vector<std::string>> rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto *t = sqlite3_column_text(st, c);
                // A NULL column comes back as an empty string, so callers cannot tell NULL from
                // empty text.
                row.emplace_back(t ? reinterpret_cast<const char *>(t) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        // A step error after some rows throws, and the rows read so far are discarded.
        if (rc != SQLITE_DONE)
            throw oraFail(600, std::string("security file: ") + sqlite3_errmsg(m_db));
        return rows;
    }
    // True when the query returns at least one row.
    bool any(const std::string &sql, const std::vector<std::string> &binds)
    {
        return !query(sql, binds).empty();
    }

private:
    sqlite3 *m_db = nullptr;
};

// What the session holds, directly or through its roles (one level deep, as roles are granted
// here only to users).
bool holds(Store &store, const std::string &user, const std::string &privilege)
{
    // SYS and SYSTEM pass every check without any rows in the file.
    if (user == "SYS" || user == "SYSTEM")
        return true;
    // A grant to the user or to PUBLIC counts when it is the privilege itself or the DBA role, or
    // when it is a role that was itself granted the privilege. After GRANT CREATE USER TO R1 and
    // GRANT R1 TO U, U's row (U, R1, IS_ROLE 1) matches, because the subquery returns R1. A role
    // granted to a role is not followed.
    return store.any("SELECT 1 FROM GRANTS WHERE GRANTEE IN (?1, 'PUBLIC') AND "
                     "(PRIVILEGE IN (?2, 'DBA') OR (IS_ROLE = 1 AND PRIVILEGE IN "
                     "(SELECT GRANTEE FROM GRANTS WHERE PRIVILEGE = ?2)))",
        { user, privilege });
}

// Fails with ORA-01031, insufficient privileges, when holds is false.
void require(Store &store, const std::string &user, const std::string &privilege)
{
    if (!holds(store, user, privilege))
        throw oraFail(1031);
}

// Reads the words of one statement.
class Words {
public:
    // Tokenizes once and strips the End token and any trailing semicolons, so atEnd is true right
    // after the last word; "DROP USER X;" leaves DROP, USER, X.
    explicit Words(std::string_view text)
        : m_tokens(sql::tokenize(text))
    {
        while (!m_tokens.empty()
            && (m_tokens.back().type == sql::TokenType::End || m_tokens.back().is(";")))
            m_tokens.pop_back();
    }
    bool atEnd() const { return m_at >= m_tokens.size(); }
    // Past the end it returns a default token, so is() and isName() fail there instead of reading
    // outside the vector.
    const sql::Token &peek(size_t ahead = 0) const
    {
        static const sql::Token end;
        return m_at + ahead < m_tokens.size() ? m_tokens[m_at + ahead] : end;
    }
    bool is(std::string_view word, size_t ahead = 0) const { return peek(ahead).is(word); }
    void skip() { ++m_at; }
    bool take(std::string_view word)
    {
        if (!is(word))
            return false;
        ++m_at;
        return true;
    }
    void expect(std::string_view word, int code)
    {
        if (!take(word))
            fail(code);
    }
    // Returns the uppercased form; a missing or non-name token fails with the given code, 922 by
    // default.
    std::string name(int code = 922)
    {
        if (!peek().isName())
            fail(code);
        return m_tokens[m_at++].upper;
    }
    // A password: as written, or the inside of a quoted one.
    std::string password()
    {
        // A bare word or number keeps its text as written, not uppercased; anything else fails
        // with 988.
        const sql::Token &t = peek();
        if (!t.isName() && t.type != sql::TokenType::Number)
            fail(988);
        ++m_at;
        return t.type == sql::TokenType::Quoted ? t.upper : t.text;
    }
    // Words up to a comma, TO, FROM, ON or the end, joined by blanks.
    std::string phrase()
    {
        // "CREATE ANY TABLE, DBA TO U" gives "CREATE ANY TABLE" and, after the caller takes the
        // comma, "DBA". A number or symbol inside the phrase fails with 990, and so does an empty
        // phrase such as GRANT TO U.
        std::string p;
        while (!atEnd() && !is(",") && !is("TO") && !is("FROM") && !is("ON")) {
            if (!peek().isName())
                fail(990);
            p += (p.empty() ? "" : " ") + m_tokens[m_at++].upper;
        }
        if (p.empty())
            fail(990);
        return p;
    }
    [[noreturn]] void fail(int code) const
    {
        // The error position is the current token's offset; at the end it is the end of the last
        // token, and 0 for an empty statement.
        throw oraFail(
            code, {}, atEnd() ? (m_tokens.empty() ? 0 : m_tokens.back().end) : peek().offset);
    }

private:
    std::vector<sql::Token> m_tokens;
    size_t m_at = 0;
};

std::string tablespaceNamed(Words &w)
{
    // A missing name and a name outside tablespaces() both fail with 959.
    const std::string name = w.name(959);
    const auto &all = tablespaces();
    if (std::find(all.begin(), all.end(), name) == all.end())
        throw oraFail(959, name);
    return name;
}

// Empty strings mean the option was not given.
struct UserOptions {
    std::string password, defaultTablespace, temporaryTablespace, quota;
    int locked = -1; // -1 unchanged
};

// IDENTIFIED BY, DEFAULT / TEMPORARY TABLESPACE, QUOTA … ON, ACCOUNT LOCK | UNLOCK, PASSWORD
// EXPIRE, PROFILE, in any order.
UserOptions userOptions(Words &w)
{
    // Options may repeat, and the last one wins; a word that starts no option fails with 922.
    UserOptions o;
    while (!w.atEnd()) {
        if (w.take("IDENTIFIED")) {
            w.expect("BY", 924);
            o.password = w.password();
        } else if (w.take("DEFAULT")) {
            w.expect("TABLESPACE", 922);
            o.defaultTablespace = tablespaceNamed(w);
        } else if (w.take("TEMPORARY")) {
            w.expect("TABLESPACE", 922);
            o.temporaryTablespace = tablespaceNamed(w);
        } else if (w.take("QUOTA")) {
            // "QUOTA 10 M ON USERS" gives "10M", since the unit word is appended uppercased. The
            // tablespace is checked but not kept; only the amount is stored.
            std::string amount;
            if (w.take("UNLIMITED")) {
                amount = "UNLIMITED";
            } else if (w.peek().type == sql::TokenType::Number) {
                amount = w.peek().text;
                w.skip();
                if (w.is("K") || w.is("M") || w.is("G") || w.is("T"))
                    amount += w.name();
            } else {
                w.fail(2187);
            }
            w.expect("ON", 922);
            tablespaceNamed(w);
            o.quota = amount;
        } else if (w.take("ACCOUNT")) {
            if (w.take("LOCK"))
                o.locked = 1;
            else if (w.take("UNLOCK"))
                o.locked = 0;
            else
                w.fail(922);
        } else if (w.take("PASSWORD")) {
            // PASSWORD EXPIRE and PROFILE are parsed and then ignored.
            w.expect("EXPIRE", 922);
        } else if (w.take("PROFILE")) {
            w.name();
        } else {
            w.fail(922);
        }
    }
    return o;
}

bool userExists(const AliasEntry &alias, const std::string &name)
{
    // SYS and SYSTEM count as users even when the map does not list them. Callers hold the config
    // mutex while they read the map.
    return alias.users.count(name) || name == "SYS" || name == "SYSTEM";
}

bool roleExists(Store &store, const std::string &name)
{
    return predefinedRoles().count(name)
        || store.any("SELECT 1 FROM ROLES WHERE NAME = ?1", { name });
}

// A schema with objects of its own (beyond the stand-in's side tables).
bool schemaHasObjects(const AliasEntry &alias, const std::string &user)
{
    // A schema with no file has no objects.
    const std::string path = schemaPath(alias, user);
    if (!std::filesystem::exists(path))
        return false;
    sqlite3 *db = nullptr;
    bool found = false;
    // The file is opened read-only. Once one probe returns a row, the later probes are not
    // prepared; a probe that fails to prepare, such as one on an absent side table, counts as
    // empty.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Tables and views beside the stand-in's own, stored code, sequences (a side table that
        // is missing holds nothing).
        for (const char *sql :
            { "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE "
              "'QDSI%' AND name NOT LIKE 'sqlite%' AND name NOT IN ('PLAN_TABLE', "
              "'USER_SOURCE', 'ALL_SOURCE', 'USER_ERRORS', 'ALL_ERRORS', 'USER_DEPENDENCIES', "
              "'ALL_DEPENDENCIES')",
                "SELECT 1 FROM QDSI_UNITS", "SELECT 1 FROM QDSI_SEQUENCES" }) {
            sqlite3_stmt *st = nullptr;
            if (!found && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
                found = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_finalize(st);
        }
    }
    // Closed even when the open failed, because a failed open can still hand back a handle.
    sqlite3_close(db);
    return found;
}

void removeSchemaFiles(const AliasEntry &alias, const std::string &user)
{
    const std::string path = schemaPath(alias, user);
    // The sequence counters kept for this path are forgotten before the file goes. The main file
    // and its -wal, -shm and -journal companions are removed, and removal errors, such as a
    // missing file, are ignored.
    forgetSequenceCounters(path);
    std::error_code ec;
    for (const char *suffix : { "", "-wal", "-shm", "-journal" })
        std::filesystem::remove(path + suffix, ec);
}

void createUser(Session &session, Store &store, Words &w)
{
    // alias() is const, but the user map is edited here under the config mutex.
    AliasEntry &alias = const_cast<AliasEntry &>(session.alias());
    // The privilege is checked before any parsing, so a user without it gets 1031 even for a
    // malformed statement.
    require(store, session.loginUser(), "CREATE USER");
    const std::string name = w.name();
    UserOptions o = userOptions(w);
    if (o.password.empty())
        w.fail(1935); // missing user or role name: the server wants IDENTIFIED here
    {
        std::lock_guard lock(session.config()->mutex);
        // A name already taken by a user, by SYS or SYSTEM, or by a role fails with 1920.
        if (userExists(alias, name) || roleExists(store, name))
            throw oraFail(1920, name);
        // BEGIN IMMEDIATE takes the write lock before the first change, so the user row and the
        // grant cleanup commit together; any throw rolls both back and is rethrown.
        store.exec("BEGIN IMMEDIATE");
        try {
            // OR REPLACE overwrites a row left by an earlier user of this name, including one
            // marked DROPPED. Tablespaces default to USERS and TEMP, an absent quota is stored as
            // an empty string, and CREATED is the current time as ISO text.
            store.query("INSERT OR REPLACE INTO USERS (NAME, PASSWORD, MADE_BY_STATEMENT, "
                        "DEFAULT_TABLESPACE, TEMPORARY_TABLESPACE, QUOTA, CREATED, LOCKED, "
                        "DROPPED) VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, 0)",
                { name, o.password, o.defaultTablespace.empty() ? "USERS" : o.defaultTablespace,
                    o.temporaryTablespace.empty() ? "TEMP" : o.temporaryTablespace, o.quota,
                    sql::isoText(sql::currentDateTime()), o.locked == 1 ? "1" : "0" });
            // Grants left from an earlier user of the same name are deleted, so the new user
            // starts with none.
            store.query("DELETE FROM GRANTS WHERE GRANTEE = ?1", { name });
            store.exec("COMMIT");
        } catch (...) {
            store.exec("ROLLBACK");
            throw;
        }
        removeSchemaFiles(alias, name); // a file left by a user of that name before
        UserEntry entry;
        entry.name = name;
        entry.password = o.password;
        entry.sample = false;
        entry.state = o.locked == 1 ? PasswordState::Locked : PasswordState::Open;
        alias.users[name] = entry;
    }
    // The schema is attached to this session only after the lock scope has closed.
    session.attachUser(name);
}

void alterUser(Session &session, Store &store, Words &w)
{
    AliasEntry &alias = const_cast<AliasEntry &>(session.alias());
    const std::string name = w.name();
    const UserOptions o = userOptions(w);
    // Users may change their own password; the rest takes ALTER USER.
    if (name != session.loginUser() || !o.defaultTablespace.empty() || !o.quota.empty()
        || o.locked >= 0)
        require(store, session.loginUser(), "ALTER USER");
    std::lock_guard lock(session.config()->mutex);
    const auto it = alias.users.find(name);
    // Only users in the map can be altered, so SYS and SYSTEM fail with 1918 unless configured.
    if (it == alias.users.end())
        throw oraFail(1918, name);
    // A configured user with no row yet gets one (MADE_BY_STATEMENT 0), so the updates below have
    // a row to change.
    if (!store.any("SELECT 1 FROM USERS WHERE NAME = ?1", { name }))
        store.query("INSERT INTO USERS (NAME, MADE_BY_STATEMENT, DEFAULT_TABLESPACE, "
                    "TEMPORARY_TABLESPACE, CREATED) VALUES (?1, 0, 'USERS', 'TEMP', ?2)",
            { name, sql::isoText(sql::currentDateTime()) });
    if (!o.password.empty()) {
        it->second.password = o.password;
        // The map always takes the new password, but the file stores it only for users made by
        // statement.
        store.query("UPDATE USERS SET PASSWORD = ?2 WHERE NAME = ?1 AND MADE_BY_STATEMENT = 1",
            { name, o.password });
    }
    if (!o.defaultTablespace.empty())
        store.query("UPDATE USERS SET DEFAULT_TABLESPACE = ?2 WHERE NAME = ?1",
            { name, o.defaultTablespace });
    if (!o.temporaryTablespace.empty())
        store.query("UPDATE USERS SET TEMPORARY_TABLESPACE = ?2 WHERE NAME = ?1",
            { name, o.temporaryTablespace });
    if (!o.quota.empty())
        store.query("UPDATE USERS SET QUOTA = ?2 WHERE NAME = ?1", { name, o.quota });
    if (o.locked >= 0) {
        it->second.state = o.locked ? PasswordState::Locked : PasswordState::Open;
        store.query(
            "UPDATE USERS SET LOCKED = ?2 WHERE NAME = ?1", { name, std::to_string(o.locked) });
    }
}

void dropUser(Session &session, Store &store, Words &w)
{
    AliasEntry &alias = const_cast<AliasEntry &>(session.alias());
    // Checks run in this order: privilege, trailing words (933), SYS or SYSTEM (1031), the login
    // or current user (1940), existence (1918), then objects without CASCADE (1922).
    require(store, session.loginUser(), "DROP USER");
    const std::string name = w.name();
    const bool cascade = w.take("CASCADE");
    if (!w.atEnd())
        w.fail(933);
    if (name == "SYS" || name == "SYSTEM")
        throw oraFail(1031);
    if (name == session.loginUser() || name == session.user())
        throw oraFail(1940);
    {
        std::lock_guard lock(session.config()->mutex);
        if (!alias.users.count(name))
            throw oraFail(1918, name);
    }
    // The object check opens the schema file and runs outside the lock.
    if (!cascade && schemaHasObjects(alias, name))
        throw oraFail(1922, name);
    // This session's attachment is released before the schema file is removed.
    session.detachUser(name);
    std::lock_guard lock(session.config()->mutex);
    store.exec("BEGIN IMMEDIATE");
    try {
        // A configured user may have no row, so one is ensured before it is marked DROPPED;
        // syncUsers then erases the name from the map on its next run. The row is marked rather
        // than deleted.
        store.query("INSERT OR IGNORE INTO USERS (NAME, MADE_BY_STATEMENT, CREATED) VALUES "
                    "(?1, 0, ?2)",
            { name, sql::isoText(sql::currentDateTime()) });
        store.query("UPDATE USERS SET DROPPED = 1 WHERE NAME = ?1", { name });
        store.query("DELETE FROM GRANTS WHERE GRANTEE = ?1", { name });
        store.exec("COMMIT");
    } catch (...) {
        store.exec("ROLLBACK");
        throw;
    }
    alias.users.erase(name);
    removeSchemaFiles(alias, name);
}

void createOrDropRole(Session &session, Store &store, Words &w, bool create)
{
    require(store, session.loginUser(), create ? "CREATE ROLE" : "DROP ANY ROLE");
    const std::string name = w.name();
    // Only NOT IDENTIFIED may follow the role name; anything else fails with 922.
    if (w.take("NOT"))
        w.expect("IDENTIFIED", 922);
    if (!w.atEnd())
        w.fail(922);
    std::lock_guard lock(session.config()->mutex);
    if (create) {
        // A name already used by a role, a user, SYS or SYSTEM fails with 1921.
        if (roleExists(store, name) || userExists(session.alias(), name))
            throw oraFail(1921, name);
        store.query("INSERT INTO ROLES (NAME) VALUES (?1)", { name });
    } else {
        // Predefined roles cannot be dropped, and an unknown name fails with 1919, like a
        // predefined one.
        if (predefinedRoles().count(name) || !roleExists(store, name))
            throw oraFail(1919, name);
        store.query("DELETE FROM ROLES WHERE NAME = ?1", { name });
        // Deletes both the grants of this role to others and the grants held by the role.
        store.query(
            "DELETE FROM GRANTS WHERE (IS_ROLE = 1 AND PRIVILEGE = ?1) OR GRANTEE = ?1", { name });
    }
}

void grantOrRevoke(Session &session, Store &store, Words &w, bool grant)
{
    // "GRANT CREATE TABLE, R1 TO A, B WITH ADMIN OPTION" gives (CREATE TABLE, false) and (R1,
    // true) here, grantees A and B below, and four rows with ADMIN_OPTION 1.
    std::vector<std::pair<std::string, bool>> items; // privilege or role, is a role
    do {
        const std::string item = w.phrase();
        // A one-word item that is neither a privilege nor a role fails with 1919; an unknown
        // phrase of several words fails with 990.
        if (item == "ALL PRIVILEGES" || systemPrivileges().count(item))
            items.emplace_back(item, false);
        else if (item.find(' ') == std::string::npos && roleExists(store, item))
            items.emplace_back(item, true);
        else if (item.find(' ') == std::string::npos)
            throw oraFail(1919, item);
        else
            throw oraFail(990);
    } while (w.take(","));
    // A missing TO fails with 905, and a missing FROM with 923.
    w.expect(grant ? "TO" : "FROM", grant ? 905 : 923);
    std::vector<std::string> grantees;
    do {
        grantees.push_back(w.name(987));
    } while (w.take(","));
    bool admin = false;
    // WITH ADMIN OPTION and WITH DELEGATE OPTION both set the admin flag.
    if (grant && w.take("WITH")) {
        if (!w.take("ADMIN") && !w.take("DELEGATE"))
            w.fail(905);
        w.expect("OPTION", 905);
        admin = true;
    }
    if (!w.atEnd())
        w.fail(933);
    // The same check applies to REVOKE: GRANT ANY ROLE for each role item, GRANT ANY PRIVILEGE for
    // each other item.
    for (const auto &[item, isRole] : items)
        require(store, session.loginUser(), isRole ? "GRANT ANY ROLE" : "GRANT ANY PRIVILEGE");
    std::lock_guard lock(session.config()->mutex);
    // Every grantee is checked before the transaction, so one unknown name (1917) leaves the file
    // unchanged; PUBLIC is always accepted.
    for (const std::string &grantee : grantees)
        if (grantee != "PUBLIC" && !userExists(session.alias(), grantee)
            && !roleExists(store, grantee))
            throw oraFail(1917, grantee);
    // All rows change or none do. Granting again replaces the row, so a grant without WITH ADMIN
    // clears an earlier admin option. Revoking something not granted throws 1951 for a role or
    // 1952 for a privilege, and the ROLLBACK undoes the statement's earlier deletions.
    store.exec("BEGIN IMMEDIATE");
    try {
        for (const std::string &grantee : grantees) {
            for (const auto &[item, isRole] : items) {
                if (grant) {
                    store.query("INSERT OR REPLACE INTO GRANTS VALUES (?1, ?2, ?3, ?4)",
                        { grantee, item, isRole ? "1" : "0", admin ? "1" : "0" });
                } else {
                    if (!store.any("SELECT 1 FROM GRANTS WHERE GRANTEE = ?1 AND PRIVILEGE = ?2",
                            { grantee, item }))
                        throw isRole
                            ? oraFail(1951, "'" + item + "' not granted to '" + grantee + "'")
                            : oraFail(1952, grantee);
                    store.query("DELETE FROM GRANTS WHERE GRANTEE = ?1 AND PRIVILEGE = ?2",
                        { grantee, item });
                }
            }
        }
        store.exec("COMMIT");
    } catch (...) {
        store.exec("ROLLBACK");
        throw;
    }
}

} // namespace

const std::vector<std::string> &tablespaces()
{
    // securityRows treats TEMP as the temporary tablespace, and new users default to USERS and
    // TEMP.
    static const std::vector<std::string> names = { "SYSTEM", "SYSAUX", "TEMP", "USERS" };
    return names;
}

// The first pass applies the file to the map: rows marked DROPPED are erased, and users made by
// statement that the map lacks are added. A NULL LOCKED reads as an empty string, which gives an
// open account. The second pass records every remaining map user that has no row yet.
void syncUsers(AliasEntry &alias)
{
    Store store(alias.directory);
    for (const auto &row : store.query("SELECT NAME, PASSWORD, MADE_BY_STATEMENT, LOCKED, DROPPED "
                                       "FROM USERS")) {
        const std::string &name = row[0];
        if (row[4] == "1") {
            alias.users.erase(name);
        } else if (row[2] == "1" && !alias.users.count(name)) {
            UserEntry entry;
            entry.name = name;
            entry.password = row[1];
            entry.sample = false;
            entry.state = row[3] == "1" ? PasswordState::Locked : PasswordState::Open;
            alias.users[name] = entry;
        }
    }
    // Configured users are listed too, so the dictionary reads every user from the file.
    for (const auto &[name, entry] : alias.users)
        store.query("INSERT OR IGNORE INTO USERS (NAME, MADE_BY_STATEMENT, DEFAULT_TABLESPACE, "
                    "TEMPORARY_TABLESPACE, CREATED) VALUES (?1, 0, 'USERS', 'TEMP', ?2)",
            { name, sql::isoText(sql::currentDateTime()) });
}

// Users without a statement-made row, such as configured ones, always pass. A user made by CREATE
// USER gets 1045 until CREATE SESSION or CONNECT is granted to them, to PUBLIC or through a role.
void checkCreateSession(const AliasEntry &alias, const std::string &user)
{
    Store store(alias.directory);
    if (!store.any("SELECT 1 FROM USERS WHERE NAME = ?1 AND MADE_BY_STATEMENT = 1", { user }))
        return;
    if (!holds(store, user, "CREATE SESSION") && !holds(store, user, "CONNECT"))
        throw oraFail(1045, user);
}

void runUserAdmin(Session &session, std::string_view text)
{
    // A Store is opened for each statement and closed when the handler returns.
    Store store(session.alias().directory);
    Words w(text);
    // CREATE must be followed by USER or ROLE (901), ALTER by USER (940), and DROP by USER or ROLE
    // (950); a statement that is not GRANT must be REVOKE (900).
    if (w.take("CREATE")) {
        if (w.take("USER"))
            return createUser(session, store, w);
        w.expect("ROLE", 901);
        return createOrDropRole(session, store, w, true);
    }
    if (w.take("ALTER")) {
        w.expect("USER", 940);
        return alterUser(session, store, w);
    }
    if (w.take("DROP")) {
        if (w.take("USER"))
            return dropUser(session, store, w);
        w.expect("ROLE", 950);
        return createOrDropRole(session, store, w, false);
    }
    if (w.take("GRANT"))
        return grantOrRevoke(session, store, w, true);
    w.expect("REVOKE", 900);
    grantOrRevoke(session, store, w, false);
}

void checkObjectGrantees(Session &session, std::string_view text)
{
    Words w(text);
    // Text that does not start with GRANT is read as a REVOKE. Everything up to the first TO (or
    // FROM) is skipped, whatever object the statement names.
    const bool grant = w.take("GRANT");
    while (!w.atEnd() && !w.is(grant ? "TO" : "FROM"))
        w.skip();
    if (!w.take(grant ? "TO" : "FROM"))
        return; // the statement's own checks report a missing grantee list
    Store store(session.alias().directory);
    do {
        // A token that is not a name ends the check silently; only names are checked.
        if (!w.peek().isName())
            return;
        // The offset is taken before name() advances, so the error points at the unknown grantee.
        const int at = w.peek().offset;
        const std::string grantee = w.name();
        if (grantee != "PUBLIC" && !userExists(session.alias(), grantee)
            && !roleExists(store, grantee))
            throw oraFail(1917, grantee, at);
    } while (w.take(","));
}

sqlite3 *openSecurityForReading(sqlite3 *db)
{
    // A main database with no file name, such as an in-memory one, has no security file beside it;
    // null is returned.
    const char *main = sqlite3_db_filename(db, "main");
    if (!main || !*main)
        return nullptr;
    const std::string path
        = std::filesystem::path(main).parent_path().string() + "/" + securityFile;
    sqlite3 *store = nullptr;
    // A failed read-only open also returns null. storeRows yields no rows for null, and the caller
    // must close any handle it gets.
    if (sqlite3_open_v2(path.c_str(), &store, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(store);
        return nullptr;
    }
    sqlite3_busy_timeout(store, 5000);
    return store;
}

} // namespace qdsi::engine

namespace qdsi::engine {

namespace {

// Rows of a query on the security file, every column as text (null as monostate).
std::vector<std::vector<SecurityCell>> storeRows(sqlite3 *store, const char *sql)
{
    std::vector<std::vector<SecurityCell>> rows;
    sqlite3_stmt *st = nullptr;
    // A null store or a statement that does not prepare gives an empty result.
    if (!store || sqlite3_prepare_v2(store, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<SecurityCell> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // NULL becomes monostate and INTEGER becomes int64_t; every other type is read as
            // text.
            if (sqlite3_column_type(st, c) == SQLITE_NULL)
                row.emplace_back(std::monostate {});
            else if (sqlite3_column_type(st, c) == SQLITE_INTEGER)
                row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(st, c)));
            else
                row.emplace_back(
                    std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, c))));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

} // namespace

std::vector<std::vector<SecurityCell>> securityRows(sqlite3 *db, std::string_view view)
{
    using Rows = std::vector<std::vector<SecurityCell>>;
    const std::string none;
    auto text = [](const char *s) { return SecurityCell(std::string(s)); };
    // TABLESPACES, DATABASE_PROPERTIES and the predefined part of ROLES are built in code. The
    // other views read the file, and an unknown view returns no rows.
    if (view == "TABLESPACES") {
        Rows rows;
        for (const std::string &name : tablespaces()) {
            const bool temp = name == "TEMP";
            // Every tablespace has a block size of 8192; TEMP differs in being TEMPORARY,
            // NOLOGGING, UNIFORM and MANUAL.
            rows.push_back({ name, int64_t { 8192 }, text("ONLINE"),
                text(temp ? "TEMPORARY" : "PERMANENT"), text(temp ? "NOLOGGING" : "LOGGING"),
                text("LOCAL"), text(temp ? "UNIFORM" : "SYSTEM"), text(temp ? "MANUAL" : "AUTO"),
                text("NO") });
        }
        return rows;
    }
    if (view == "DATABASE_PROPERTIES") {
        return { { text("DEFAULT_PERMANENT_TABLESPACE"), text("USERS"),
                     text("Name of default permanent tablespace") },
            { text("DEFAULT_TEMP_TABLESPACE"), text("TEMP"),
                text("Name of default temporary tablespace") },
            { text("NLS_CHARACTERSET"), text("AL32UTF8"), text("Character set") },
            { text("NLS_NCHAR_CHARACTERSET"), text("AL16UTF16"), text("NCHAR Character set") },
            { text("NLS_LANGUAGE"), text("AMERICAN"), text("Language") },
            { text("NLS_TERRITORY"), text("AMERICA"), text("Territory") },
            { text("DBTIMEZONE"), text("+00:00"), text("DB time zone") } };
    }
    if (view == "ROLES") {
        Rows rows;
        // Predefined roles come in the set's sorted order, without PUBLIC, followed by the file's
        // roles sorted by name.
        for (const std::string &role : predefinedRoles())
            if (role != "PUBLIC")
                rows.push_back({ role, text("NO"), text("NONE") });
        sqlite3 *store = openSecurityForReading(db);
        for (auto &row : storeRows(store, "SELECT NAME, 'NO', 'NONE' FROM ROLES ORDER BY NAME"))
            rows.push_back(std::move(row));
        sqlite3_close(store);
        return rows;
    }
    sqlite3 *store = openSecurityForReading(db);
    Rows rows;
    // The second column is the sort key: SYS 0, SYSTEM 5 and every other user 100 plus its rowid,
    // so users with rowids 1, 2 and 3 sort as 101, 102 and 103. SYS and SYSTEM rows are made up
    // when the file lacks them; each made-up row has ten columns, rowid first, to line up with
    // USERS. Dropped users are left out.
    if (view == "DBA_USERS") {
        // SYS and SYSTEM first, then every user in the order it was listed.
        rows = storeRows(store,
            "SELECT NAME, CASE NAME WHEN 'SYS' THEN 0 WHEN 'SYSTEM' THEN 5 ELSE 100 + RID END, "
            "CASE WHEN LOCKED = 1 THEN 'LOCKED' ELSE 'OPEN' END, NULL, NULL, "
            "coalesce(DEFAULT_TABLESPACE, 'USERS'), coalesce(TEMPORARY_TABLESPACE, 'TEMP'), "
            "CREATED, 'DEFAULT', CASE WHEN NAME IN ('SYS', 'SYSTEM') THEN 'Y' ELSE 'N' END, 'NO' "
            "FROM (SELECT rowid AS RID, * FROM USERS WHERE DROPPED = 0 UNION ALL "
            "SELECT -1, 'SYS', NULL, 0, 'SYSTEM', 'TEMP', NULL, NULL, 0, 0 "
            "WHERE NOT EXISTS (SELECT 1 FROM USERS WHERE NAME = 'SYS') UNION ALL "
            "SELECT 0, 'SYSTEM', NULL, 0, 'SYSTEM', 'TEMP', NULL, NULL, 0, 0 "
            "WHERE NOT EXISTS (SELECT 1 FROM USERS WHERE NAME = 'SYSTEM')) ORDER BY 2");
    } else if (view == "SYS_PRIVS") {
        // SYS_PRIVS lists the non-role grants; ROLE_PRIVS lists the role grants and differs only
        // in its fourth column, 'YES'.
        rows = storeRows(store,
            "SELECT GRANTEE, PRIVILEGE, CASE ADMIN_OPTION WHEN 1 THEN 'YES' ELSE 'NO' END, 'NO', "
            "'NO' FROM GRANTS WHERE IS_ROLE = 0 ORDER BY GRANTEE, PRIVILEGE");
    } else if (view == "ROLE_PRIVS") {
        rows = storeRows(store,
            "SELECT GRANTEE, PRIVILEGE, CASE ADMIN_OPTION WHEN 1 THEN 'YES' ELSE 'NO' END, "
            "'YES', 'NO' FROM GRANTS WHERE IS_ROLE = 1 ORDER BY GRANTEE, PRIVILEGE");
    }
    sqlite3_close(store);
    (void)none;
    return rows;
}

} // namespace qdsi::engine
