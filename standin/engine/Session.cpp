/*
 * Wraps one user's SQLite connection to its schema file, together with the attached schema files
 * of other users, and answers the SQL function context's callbacks for sequences, identity
 * columns, triggers, synonyms and object types. openConnection registers those callbacks and the
 * custom functions, and closeConnection undoes them; setCurrentSchema swaps the connection by
 * running one after the other. Writers call beginChange before changing data, and commit, rollback
 * and the savepoints end or trim the SQLite transaction together with the session's row locks in
 * RowLocks. Another thread may call requestBreak; m_callMutex guards the break flag and the
 * running query, and the busy handler, the progress handler, pause and row-lock waits all watch
 * that flag. NEXTVAL draws through the counter functions outside the transaction, and remembers
 * each statement's row so that one row gets one number.
 */
#include "engine/Session.h"

#include "engine/CollectionRows.h"

#include "engine/ColumnRules.h"
#include "engine/Database.h"
#include "engine/Dictionary.h"
#include "engine/ExplainPlan.h"
#include "engine/IdentityColumns.h"
#include "engine/Lobs.h"
#include "engine/ObjectTables.h"
#include "engine/ObjectTypes.h"
#include "engine/OraErrors.h"
#include "engine/PlsqlSessionHost.h"
#include "engine/RowLocks.h"
#include "engine/Rowid.h"
#include "engine/Schemas.h"
#include "engine/Sequences.h"
#include "engine/SessionQuery.h"
#include "engine/Statement.h"
#include "engine/StoredCode.h"
#include "engine/StoredFunctions.h"
#include "engine/Triggers.h"
#include "engine/ViewTarget.h"
#include "sql/Lexer.h"

#include <cctype>
#include <thread>

namespace qdsi::engine {

Session::Session(std::shared_ptr<Config> config, const AliasEntry &alias, std::string user)
    : m_config(std::move(config))
    , m_alias(alias)
    , m_user(std::move(user))
    , m_loginUser(m_user)
    , m_path(schemaPath(alias, m_user))
{
    // A process-wide counter, so the first session gets 101 and no two sessions of the process
    // share an id.
    static std::atomic<int64_t> sessionIds { 100 };
    m_context.sessionId = ++sessionIds;
    openConnection();
}

void Session::setLogonRole(const std::string &role)
{
    m_logonRole = role;
    // SYSDBA maps to SYS, SYSOPER to PUBLIC, and anything else to the logon user. openConnection
    // repeats the same mapping from m_logonRole after a schema switch.
    m_context.sessionUser = role == "SYSDBA" ? "SYS" : role == "SYSOPER" ? "PUBLIC" : m_loginUser;
    m_context.logonRole = role;
}

void Session::openConnection()
{
    const AliasEntry &alias = m_alias;
    m_db = openSchema(alias, m_user);
    // Extended codes let write and beginChange see SQLITE_BUSY_SNAPSHOT; `rc & 0xff` recovers the
    // primary code where only that matters.
    sqlite3_extended_result_codes(m_db, 1);
    // The handler receives `this`, which is why closeConnection clears it before closing.
    sqlite3_busy_handler(m_db, &Session::busyHandler, this);
    // Checked every few thousand VM steps, so a break ends even a long-running statement.
    sqlite3_progress_handler(m_db, 4000, &Session::progressHandler, this);
    m_context.user = m_user;
    m_context.sessionUser = m_logonRole == "SYSDBA" ? std::string("SYS")
        : m_logonRole == "SYSOPER"                  ? std::string("PUBLIC")
                                                    : m_loginUser;
    m_context.logonRole = m_logonRole;
    // Every callback captures `this`. They are valid only while the connection they are registered
    // on is open.
    m_context.nextval = [this](const std::string &s, int64_t statement, int64_t site) {
        return nextval(s, statement, site);
    };
    m_context.currval = [this](const std::string &s) { return currval(s); };
    m_context.keyFilledByTrigger = [this](const std::string &table, bool update) {
        // "OWNER"."TABLE": only the session's own tables have triggers that fire.
        const std::string own = "\"" + m_user + "\".\"";
        // Example: user SCOTT and table "SCOTT"."EMP". The prefix `"SCOTT"."` has 9 characters,
        // and substr(9, 13 - 9 - 1) leaves EMP without its closing quote. The size check ensures
        // there is at least that closing quote.
        if (table.rfind(own, 0) != 0 || table.size() < own.size() + 1)
            return false;
        return m_triggers->beforeRowTriggersPending(
            table.substr(own.size(), table.size() - own.size() - 1), update);
    };
    m_context.sequenceExists = [this](const std::string &s) { return sequenceExists(s); };
    m_context.identityColumns
        = [this](const std::string &table) { return engine::identityColumns(m_db, table); };
    m_context.identityNext = [this](const std::string &table, const std::string &column) {
        return engine::identityNext(*this, table, column);
    };
    m_context.rowidText = [this](const std::string &table, int64_t rowid) {
        return engine::rowidText(tableNumber(table), rowid);
    };
    m_context.rowidNumber = [](const std::string &text) { return engine::rowidNumber(text); };
    m_context.banner = alias.banner;
    // The functions keep a pointer to m_context, so m_context must outlive the connection.
    sql::registerFunctions(m_db, &m_context);
    registerLobFunctions(m_db, m_alias.bfileDirectory);
    m_triggers = std::make_unique<Triggers>(*this);
    m_columnRules = std::make_unique<ColumnRules>(*this);
    // If any of these steps fails, the freshly opened connection is closed before the error
    // leaves.
    try {
        ensureStoredCodeTables(*this);
        ensurePlanTable(*this);
        // A count of zero lets beginChange take the whole database with BEGIN IMMEDIATE.
        m_otherSchemas = attachSchemas(m_db, alias, m_user);
        if (m_otherSchemas > 0)
            installSchemaViews(m_db, m_user);
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
    installDictionary(m_db, m_user);
    m_context.synonymTarget = [this](const std::string &name) {
        // Inside a definer's unit, a table or view of the definer with that name wins over the
        // session's own synonyms.
        const std::string definer = definerDatabase(name, false);
        if (!definer.empty())
            return std::make_pair(definer, name);
        return synonymTarget(m_db, m_user, name);
    };
    // A view with INSTEAD OF triggers stays the target of its changes: they run the triggers.
    m_context.viewTarget = [this](const std::string &name) {
        return m_triggers->hasInsteadOf(name) ? sql::ViewTarget {} : viewTarget(m_db, m_user, name);
    };
    m_context.columnType
        = [this](const std::string &table, const std::string &column, sql::ColumnDescription &d) {
              return columnDescription(m_db, table, column, d);
          };
    m_context.tableColumns = [this](const std::string &owner, const std::string &table) {
        std::vector<std::pair<std::string, sql::ColumnDescription>> columns;
        SessionQuery q(*this,
            "PRAGMA " + sql::quoteName(owner.empty() ? std::string("main") : owner) + ".table_info("
                + sql::quoteName(table) + ")");
        while (q.step())
            columns.emplace_back(q.textAt(1), sql::describeDeclaredType(q.textAt(2)));
        return columns;
    };
    // A failed lookup (the schema busy past lock_wait_ms, a break, a type naming a missing
    // one) is the statement's error: taking it for "no such type" would report ORA-00902.
    m_context.isObjectType
        = [this](const std::string &name) { return findObjectType(*this, name) != nullptr; };
    m_context.objectTypeName
        = [this](const std::string &name) { return objectTypeQualifiedName(*this, name); };
    m_context.objectTableType
        = [this](const std::string &table) { return objectTableType(*this, table); };
    m_context.objectTableColumns
        = [this](const std::string &type) { return objectTableColumns(*this, type); };
    m_context.collectionRows
        = [this](const std::string &subquery) { return collectionRowsFunction(*this, subquery); };
    m_context.collectionBind = [this](const std::string &bind) {
        const auto it = m_collectionBinds.find(bind);
        // An unknown bind yields an empty string.
        return it == m_collectionBinds.end() ? std::string() : it->second;
    };
    m_context.objectColumnType = [this](const std::string &table, const std::string &column) {
        return objectColumnTypeName(*this, table, column);
    };
    registerObjectTableFunctions(*this);
    registerObjectAttributeFunctions(*this);
    registerStoredFunctionCalls(*this);
    m_context.storedFunction
        = [this](const std::vector<std::string> &path) { return storedFunction(*this, path); };
}

void Session::closeConnection()
{
    // The order matters. The PL/SQL host goes first, then the open transaction is rolled back,
    // then row locks are released and cursors told the session ended. The running query is cleared
    // under the mutex, so a concurrent requestBreak finds nothing to break. Last, the callbacks
    // are unhooked and the connection closed.
    m_plsql.reset();
    if (m_transaction)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_transaction = false;
    // Called after m_transaction is cleared, so a pending catalogue change is published and the
    // flag drops.
    transactionEnded();
    releaseEveryLock();
    for (Statement *cursor : m_cursors)
        cursor->sessionEnded();
    m_cursors.clear();
    {
        std::lock_guard lock(m_callMutex);
        m_runningQuery = nullptr;
    }
    m_triggers.reset();
    // Statements of clients may outlive the session: the connection then lingers until they are
    // finalized and must no longer call back into this object.
    sqlite3_busy_handler(m_db, nullptr, nullptr);
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void Session::setCurrentSchema(const std::string &schema)
{
    if (schema == m_user)
        return;
    {
        // The alias's user list is read under the configuration's mutex, the lock that syncUsers
        // runs under.
        std::lock_guard lock(m_config->mutex);
        // A name that is not a user of the alias gives ORA-01435.
        if (!m_alias.users.count(schema))
            throw oraFail(1435);
    }
    // The schema's file becomes the connection's own: unqualified names resolve there and
    // objects made without an owner go there. What the session had open ends with the old
    // connection, after its changes are committed.
    commit();
    closeConnection();
    m_user = schema;
    m_path = schemaPath(m_alias, m_user);
    // These caches describe the old file; for example, table numbers are its root pages.
    m_collectionFunctions.clear();
    m_tableNumbers.clear();
    // Raising the catalogue version makes anything cached against the old schema stale.
    catalogueChanged();
    openConnection();
}

void Session::attachUser(const std::string &user)
{
    // Does nothing for the session's own user or for a user already attached.
    if (user == m_user || !schemaDatabase(m_db, m_user, user).empty())
        return;
    // sqlite3_limit with -1 only reads the limit.
    if (m_otherSchemas >= sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, -1))
        return; // seen by sessions that begin later, as any user beyond the limit
    // SQLite refuses ATTACH inside a transaction, so open changes are committed first.
    if (m_transaction)
        commit();
    attachSchema(m_db, m_alias, user);
    ++m_otherSchemas;
    // The schema views are rebuilt so that they cover the newly attached schema.
    installSchemaViews(m_db, m_user);
    catalogueChanged();
}

void Session::detachUser(const std::string &user)
{
    if (schemaDatabase(m_db, m_user, user).empty())
        return;
    if (m_transaction)
        commit();
    const std::string sql = "DETACH DATABASE " + quoteSqlName(user);
    exec(sql.c_str());
    --m_otherSchemas;
    // The views are rebuilt only while some other schema is still attached.
    if (m_otherSchemas > 0)
        installSchemaViews(m_db, m_user);
    catalogueChanged();
}

Session::~Session()
{
    // Ending a session without commit rolls back, as the server does.
    closeConnection();
}

PlsqlSessionHost &Session::plsql()
{
    // The PL/SQL host is made on first use and dropped by closeConnection.
    if (!m_plsql)
        m_plsql = std::make_unique<PlsqlSessionHost>(*this);
    return *m_plsql;
}

Session::Call::Call(Session &session, bool roundTrip)
    : m_session(session)
{
    // A break pending for the running query is kept: this call may be its next fetch.
    std::lock_guard lock(session.m_callMutex);
    // m_inCall is what lets requestBreak accept a break between fetches of a query.
    session.m_inCall = true;
    if (roundTrip)
        ++session.m_roundTrips;
}

Session::Call::~Call()
{
    std::lock_guard lock(m_session.m_callMutex);
    m_session.m_inCall = false;
    // The break ended this call, or came as it ended; it stays only for a query still open.
    if (!m_session.m_runningQuery)
        m_session.m_break = false;
}

void Session::statementStarted()
{
    std::lock_guard lock(m_callMutex);
    // A new statement replaces any query still open as the one a break targets, and the break
    // pending for that query goes with it.
    if (m_runningQuery) {
        m_runningQuery = nullptr;
        m_break = false;
    }
}

void Session::openCursor(Statement *statement)
{
    // The newest cursor opened becomes the running query that requestBreak aims at.
    m_cursors.insert(statement);
    std::lock_guard lock(m_callMutex);
    m_runningQuery = statement;
}

void Session::closeCursor(Statement *statement)
{
    m_cursors.erase(statement);
    std::lock_guard lock(m_callMutex);
    if (m_runningQuery == statement) {
        m_runningQuery = nullptr;
        // A break that came between this query's fetches was kept for its next fetch, which
        // will not come: left standing, it broke whatever statement the session ran next. In a
        // call, the call's end lets it go.
        if (!m_inCall)
            m_break = false;
    }
}

bool Session::requestBreak()
{
    {
        std::lock_guard lock(m_callMutex);
        // An idle session refuses the break and returns false, so no break is left waiting to hit
        // the next statement.
        if (!m_inCall && !m_runningQuery)
            return false;
        m_break = true;
    }
    // Wakes pause and the busy handler, which wait on m_wake, and any wait for a row lock.
    m_wake.notify_all();
    RowLocks::instance().wake();
    return true;
}

void Session::pause(int ms)
{
    std::unique_lock lock(m_callMutex);
    const auto stop = [this] { return m_break.load(); };
    // A negative ms waits until a break arrives. Either way, a break ends the wait with ORA-01013.
    if (ms < 0)
        m_wake.wait(lock, stop);
    else
        m_wake.wait_for(lock, std::chrono::milliseconds(ms), stop);
    if (m_break)
        throw oraFail(1013);
}

int Session::busyHandler(void *self, int count)
{
    auto *s = static_cast<Session *>(self);
    const auto now = std::chrono::steady_clock::now();
    // SQLite passes count 0 on the first retry of each wait, which starts the clock.
    if (count == 0)
        s->m_busySince = now;
    // Returning 0 makes SQLite give up with SQLITE_BUSY. Example: lockWaitMs 2000 allows about 400
    // waits of 5 ms.
    if (s->broken() || now - s->m_busySince >= std::chrono::milliseconds(s->m_alias.lockWaitMs))
        return 0;
    std::unique_lock lock(s->m_callMutex);
    // Short waits on m_wake let a break end the lock wait at once instead of after the full
    // timeout.
    s->m_wake.wait_for(lock, std::chrono::milliseconds(5), [s] { return s->m_break.load(); });
    return s->m_break ? 0 : 1;
}

int Session::progressHandler(void *self)
{
    // A nonzero return aborts the running SQLite statement.
    return static_cast<Session *>(self)->broken() ? 1 : 0;
}

sql::OraError Session::sqliteError(int rc) const
{
    return fromSqlite(m_db, rc, m_user, broken());
}

void Session::exec(const char *sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(rc);
}

void Session::checkConnection()
{
    // Once closed, every call gets ORA-03114. A lost connection reports ORA-03113 only once, after
    // rolling back and releasing its locks, and is closed from then on.
    if (m_closed)
        throw oraFail(3114);
    if (m_lost) {
        // The server rolls back what a lost connection left open.
        m_closed = true;
        if (m_transaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_transaction = false;
        transactionEnded();
        m_savepoints.clear();
        releaseEveryLock();
        throw oraFail(3113);
    }
}

void Session::write(const char *sql)
{
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    // Only one retry is made, and only when there are cursors whose remaining rows could be
    // spilled to memory.
    if ((rc == SQLITE_BUSY_SNAPSHOT || (rc & 0xff) == SQLITE_LOCKED) && !m_cursors.empty()) {
        // An open cursor holds a snapshot older than another session's last commit, or reads
        // a table the statement changes: its remaining rows move to memory and the write runs.
        for (Statement *cursor : std::set<Statement *>(m_cursors))
            cursor->spill();
        rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
        throw sqliteError(rc);
}

void Session::beginChange()
{
    // Does nothing inside a transaction, so each change can call it.
    if (m_transaction)
        return;
    if (m_otherSchemas == 0) {
        // Goes through write, so a stale snapshot held by a cursor is handled the same way.
        write("BEGIN IMMEDIATE");
    } else {
        // BEGIN IMMEDIATE would take every attached schema for writing and so keep other
        // users' sessions from changing their own schemas: take the own schema's write lock
        // with a change that changes nothing; other schemas are taken when written.
        const char *begin = "BEGIN; UPDATE main.QDSI_UNITS SET VERSION = VERSION WHERE 0";
        auto attempt = [this, begin] {
            const int rc = sqlite3_exec(m_db, begin, nullptr, nullptr, nullptr);
            // If BEGIN worked but the UPDATE failed, a transaction is left open; it is rolled back
            // so the retry or the error starts clean.
            if (rc != SQLITE_OK && !sqlite3_get_autocommit(m_db))
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return rc;
        };
        int rc = attempt();
        if ((rc == SQLITE_BUSY_SNAPSHOT || (rc & 0xff) == SQLITE_LOCKED) && !m_cursors.empty()) {
            for (Statement *cursor : std::set<Statement *>(m_cursors))
                cursor->spill();
            rc = attempt();
        }
        if (rc != SQLITE_OK)
            throw sqliteError(rc);
    }
    // Set only once SQLite holds the own schema's write lock.
    m_transaction = true;
}

namespace {

// A process-wide counter shared by all sessions.
std::atomic<uint64_t> catalogueVersions { 1 };

} // namespace

uint64_t Session::catalogueVersion()
{
    return catalogueVersions.load(std::memory_order_acquire);
}

void Session::catalogueChanged()
{
    // The version is raised now and again by transactionEnded, so other sessions notice both the
    // change and its commit or rollback.
    m_catalogueChanged = true;
    catalogueVersions.fetch_add(1, std::memory_order_acq_rel);
}

void Session::transactionEnded()
{
    if (m_catalogueChanged)
        catalogueVersions.fetch_add(1, std::memory_order_acq_rel);
    // After commit or rollback m_transaction is false, so the flag clears. When
    // rollbackToSavepoint calls this inside a transaction, the flag stays set until the
    // transaction really ends.
    m_catalogueChanged = m_transaction;
}

void Session::commit()
{
    // If COMMIT fails, the exception leaves the transaction, savepoints and locks as they were.
    if (m_transaction)
        exec("COMMIT");
    m_transaction = false;
    m_savepoints.clear();
    RowLocks::instance().releaseAll(lockOwner());
    transactionEnded();
    if (m_plsql)
        m_plsql->transactionEnded(true);
}

void Session::rollback()
{
    if (m_transaction)
        exec("ROLLBACK");
    m_transaction = false;
    m_savepoints.clear();
    RowLocks::instance().releaseAll(lockOwner());
    transactionEnded();
    if (m_plsql)
        m_plsql->transactionEnded(false);
}

namespace {

std::string quoted(const std::string &name)
{
    // Embedded double quotes are doubled: a"b becomes "a""b".
    std::string q = "\"";
    for (char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

} // namespace

void Session::savepoint(const std::string &name)
{
    if (m_transaction)
        exec(("SAVEPOINT " + quoted(name)).c_str());
    // Before the first change there is no SQLite transaction. The savepoint is then only recorded,
    // along with the row-lock mark that a rollback to it returns to.
    m_savepoints.push_back({ name, m_transaction, RowLocks::instance().mark(lockOwner()) });
}

void Session::rollbackToSavepoint(const std::string &name)
{
    size_t i = m_savepoints.size();
    // The search runs from the newest savepoint, so a repeated name finds the latest one.
    while (i > 0 && m_savepoints[i - 1].name != name)
        --i;
    if (i == 0)
        throw oraFail(1086, name);
    const Savepoint point = m_savepoints[i - 1];
    // Example: with A, B and C taken, rolling back to B leaves i = 2, which keeps A and B.
    m_savepoints.resize(i); // later savepoints end; this one stays
    if (point.inSqlite) {
        exec(("ROLLBACK TO " + quoted(name)).c_str());
    } else if (m_transaction) {
        // Taken before the first change: everything SQLite holds for the transaction goes.
        exec("ROLLBACK");
        m_transaction = false;
    }
    RowLocks::instance().releaseAfter(lockOwner(), point.lockMark);
    transactionEnded();
}

void Session::releaseSavepoint(const std::string &name)
{
    size_t i = m_savepoints.size();
    while (i > 0 && m_savepoints[i - 1].name != name)
        --i;
    // An unknown name is ignored here, unlike rollbackToSavepoint, which raises ORA-01086.
    if (i == 0)
        return;
    if (m_savepoints[i - 1].inSqlite && m_transaction)
        exec(("RELEASE " + quoted(name)).c_str());
    // Drops this savepoint together with every later one.
    m_savepoints.resize(i - 1);
}

std::string Session::lockFile(const std::string &database) const
{
    // Locks belong to the schema's file, so that every user's session meets them.
    std::string owner = database;
    for (char &c : owner)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An empty name, MAIN in any case, or the user's own name all mean the session's own file.
    if (database.empty() || owner == "MAIN" || database == m_user)
        return m_path;
    // The name is tried as written, then upper-cased.
    std::string attached = schemaDatabase(m_db, m_user, database);
    if (attached.empty())
        attached = schemaDatabase(m_db, m_user, owner);
    return attached.empty() || attached == "main" ? m_path : schemaPath(m_alias, attached);
}

void Session::lockRow(
    const std::string &table, int64_t rowid, int waitMs, const std::string &database)
{
    RowLocks::instance().acquire(
        { lockFile(database), table, rowid }, lockOwner(), waitMs, [this] { return broken(); });
}

void Session::beginAutonomous()
{
    const void *caller = lockOwner();
    Autonomous unit;
    // A fresh heap byte gives the unit a lock owner distinct from the caller and from every other
    // unit.
    unit.owner = std::make_unique<char>();
    // The caller's savepoints are set aside, so the unit cannot roll back to them; endAutonomous
    // restores them.
    unit.callerSavepoints = std::move(m_savepoints);
    m_savepoints.clear();
    RowLocks::instance().nested(caller, unit.owner.get());
    m_autonomous.push_back(std::move(unit));
}

void Session::endAutonomous()
{
    if (m_autonomous.empty())
        return;
    Autonomous unit = std::move(m_autonomous.back());
    m_autonomous.pop_back();
    RowLocks::instance().releaseAll(unit.owner.get());
    RowLocks::instance().nestedEnded(lockOwner());
    m_savepoints = std::move(unit.callerSavepoints);
}

void Session::releaseEveryLock()
{
    // Releases the locks of every autonomous unit still open, as well as the session's own.
    for (const Autonomous &unit : m_autonomous)
        RowLocks::instance().releaseAll(unit.owner.get());
    RowLocks::instance().releaseAll(this);
}

// Uses the table's root page, matched case-insensitively, as its number in rowid text. Returns 0
// when the table is not found, and leaves that uncached so a table made later is found.
int64_t Session::tableNumber(const std::string &table)
{
    const auto known = m_tableNumbers.find(table);
    if (known != m_tableNumbers.end())
        return known->second;
    sqlite3_stmt *st = nullptr;
    int64_t number = 0;
    if (sqlite3_prepare_v2(m_db,
            "SELECT rootpage FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", -1, &st, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            number = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    if (number > 0)
        m_tableNumbers[table] = number;
    return number;
}

void Session::createSequence(const sql::SequenceDefinition &d)
{
    beginChange();
    ensureSequenceTable(*this);
    SessionQuery insert(*this,
        "INSERT INTO main.QDSI_SEQUENCES (NAME, LAST_NUMBER, INCREMENT_BY, STARTED, MIN_VALUE, "
        "MAX_VALUE, CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE) VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?7, "
        "?8)");
    // An increment of 0 is stored as 1. A missing MINVALUE or MAXVALUE stays unbound and is stored
    // as NULL.
    insert.text(1, d.name).integer(2, d.start).integer(3, d.increment == 0 ? 1 : d.increment);
    if (d.minValue)
        insert.integer(4, *d.minValue);
    if (d.maxValue)
        insert.integer(5, *d.maxValue);
    insert.integer(6, d.cycle ? 1 : 0).integer(7, d.order ? 1 : 0).integer(8, d.cache);
    try {
        insert.run();
    } catch (const sql::OraError &) {
        // A duplicate name breaks the primary key and is reported as ORA-00955.
        if ((sqlite3_errcode(m_db) & 0xff) == SQLITE_CONSTRAINT)
            throw oraFail(955);
        throw;
    }
    // A name used before starts over.
    forgetSequenceCounter(m_path, d.name);
}

void Session::dropSequence(const std::string &name)
{
    beginChange();
    sqlite3_stmt *st = nullptr;
    // Without a QDSI_SEQUENCES table the prepare fails, and that is reported as a missing
    // sequence.
    if (sqlite3_prepare_v2(m_db, "DELETE FROM QDSI_SEQUENCES WHERE NAME = ?1", -1, &st, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(st);
        throw oraFail(2289);
    }
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw sqliteError(rc);
    // No row deleted means the sequence did not exist.
    if (sqlite3_changes(m_db) == 0)
        throw oraFail(2289);
    forgetSequenceCounter(m_path, name);
    // Only the entry stored under the name as given here is removed.
    m_currval.erase(name);
}

bool Session::sequenceExists(const std::string &name)
{
    return !readSequences(m_db, "main", name).empty() || !definerDatabase(name, true).empty();
}

std::string Session::definerDatabase(const std::string &object, bool sequence)
{
    if (m_definer.empty())
        return {};
    // Gives nothing when there is no definer or when the definer's schema is not attached.
    const std::string database = schemaDatabase(m_db, m_user, m_definer);
    if (database.empty())
        return {};
    if (sequence)
        return readSequences(m_db, database, object).empty() ? std::string() : database;
    // The session's own object of the name comes first only outside the unit: inside it the
    // owner's object is meant.
    sqlite3_stmt *st = nullptr;
    bool found = false;
    const std::string sql = "SELECT 1 FROM " + sql::quoteName(database)
        + ".sqlite_master WHERE type IN ('table', 'view') AND name = ?1";
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, object.c_str(), -1, SQLITE_TRANSIENT);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found ? database : std::string();
}

int64_t Session::nextval(const std::string &name)
{
    // OWNER.NAME: the owner's schema as the connection has it.
    std::string database = "main";
    std::string sequence = name;
    const size_t dot = name.find('.');
    // Example: SCOTT calling HR.S uses HR's attached database, while SCOTT.S stays in main.
    if (dot != std::string::npos) {
        const std::string owner = name.substr(0, dot);
        sequence = name.substr(dot + 1);
        if (owner != m_user) {
            database = schemaDatabase(m_db, m_user, owner);
            if (database.empty())
                throw oraFail(2289);
        }
    }
    std::vector<SequenceRow> rows = readSequences(m_db, database, sequence);
    // An unqualified name missing from the own schema is looked up in the definer's schema.
    if (rows.empty() && dot == std::string::npos) {
        database = definerDatabase(sequence, true);
        if (!database.empty())
            rows = readSequences(m_db, database, sequence);
    }
    if (rows.empty())
        throw oraFail(2289);
    // sqlite3_db_filename returns null for an unknown database name, and the own file is then
    // used.
    const char *file = sqlite3_db_filename(m_db, database.c_str());
    const int64_t value = drawSequenceNumber(file ? file : m_path, rows.front());
    // Keyed by the name as written, so S and SCOTT.S keep separate current values.
    m_currval[name] = value;
    return value;
}

int64_t Session::nextval(const std::string &name, int64_t statement, int64_t site)
{
    // Forgetting the rows of old statements costs at most a new number for a row in progress.
    if (m_rowNumbers.size() > 4096)
        m_rowNumbers.clear();
    RowNumber &row = m_rowNumbers[{ statement, name }];
    // Example: INSERT ... VALUES (S.NEXTVAL, S.NEXTVAL) with sites 1 and 2. On the first row site
    // 1 draws 10 and site 2 reuses it. On the next row site 1 comes again, so the set clears and
    // 11 is drawn. Each row draws once per sequence.
    if (row.sites.empty() || row.sites.count(site)) {
        // A place read again: the statement is at its next row.
        row.sites.clear();
        row.value = nextval(name);
    }
    row.sites.insert(site);
    m_currval[name] = row.value;
    return row.value;
}

int64_t Session::currval(const std::string &name)
{
    const auto it = m_currval.find(name);
    // A sequence not yet drawn in this session gives ORA-08002.
    if (it == m_currval.end())
        throw oraFail(8002, name);
    return it->second;
}

void Session::traceStatement(std::shared_ptr<const std::string> text)
{
    // The trace has its own mutex, separate from m_callMutex. Once TraceLimit texts are held, the
    // oldest is dropped.
    std::lock_guard lock(m_traceMutex);
    m_trace.push_back(std::move(text));
    if (m_trace.size() > TraceLimit)
        m_trace.pop_front();
}

std::vector<std::string> Session::trace() const
{
    std::lock_guard lock(m_traceMutex);
    std::vector<std::string> texts;
    texts.reserve(m_trace.size());
    // Copies the texts, so the result stays valid after the trace changes.
    for (const auto &text : m_trace)
        texts.push_back(*text);
    return texts;
}

void Session::clearTrace()
{
    std::lock_guard lock(m_traceMutex);
    m_trace.clear();
}

} // namespace qdsi::engine
