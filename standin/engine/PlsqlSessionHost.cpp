/*
 * Connects the PL/SQL interpreter to a session. Its SQL goes through the translator and Statement,
 * queries are read through PlsqlQueryRows, and compile-time checks prepare the text with an
 * authorizer that collects the relations it touches. Commit and rollback are refused while the
 * interpreter runs from within SQL. Stored units are cached per owner, name and type, and reused
 * while their stored version is unchanged. Units recompiled inside a transaction are stored again
 * after a rollback, keeping their new validity.
 */
#include "engine/PlsqlSessionHost.h"

#include "engine/BindBuffers.h"
#include "engine/CollectionBinds.h"
#include "engine/ObjectTypes.h"
#include "engine/OraErrors.h"
#include "engine/PlsqlQueryRows.h"
#include "engine/Session.h"
#include "engine/Statement.h"
#include "engine/StoredCode.h"
#include "engine/Triggers.h"
#include "sql/HexText.h"
#include "sql/Lexer.h"
#include "sql/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <deque>

namespace qdsi::engine {

using plsql::NamedValue;
using plsql::SqlResult;
using plsql::Value;

PlsqlSessionHost::PlsqlSessionHost(Session &session)
    : m_session(session)
{
    // The debug state copies the alias's settings once, when the host is made.
    m_state.debug.packageMissing = !session.alias().debugPackage;
    m_state.debug.probeMajor = session.alias().probeMajor;
    m_state.debug.probeMinor = session.alias().probeMinor;
}

PlsqlSessionHost::~PlsqlSessionHost() = default;

SqlResult PlsqlSessionHost::executeSql(
    const std::string &oracleSql, const std::vector<NamedValue> &given)
{
    // The Definer lives for the whole call, so what it sets on the session holds while the
    // statement is translated and run.
    const Session::Definer definer(m_session, m_definer);
    const CollectionBinds collections(m_session, given);
    const std::vector<NamedValue> &binds = collections.binds();
    sql::Translation t = sql::translate(oracleSql, m_session.context());
    collections.checkReadAsRows(t);
    checkSqlCaller(t.kind);
    // A row trigger may not read or change the table whose change fired it.
    for (const std::string &table : t.tables)
        if (t.targetOwner.empty() && m_session.triggers().isMutating(sql::upperCase(table)))
            throw oraFail(4091, m_session.user() + "." + sql::upperCase(table));
    // A query is read whole, without the row delay.
    if (t.kind == sql::StatementKind::Select)
        return runQuery(t, binds);
    SqlResult result;
    // This is read before t is moved into the statement.
    const bool returning = !t.returningInto.empty();
    Statement statement;
    statement.prepare(oracleSql, m_session, std::move(t));
    if (returning)
        statement.setReturnedRowSink([&result](sqlite3_stmt *row, int columns) {
            std::vector<Value> values;
            for (int k = 0; k < columns && k < sqlite3_column_count(row); ++k)
                values.push_back(plsqlValueOf(sqlite3_column_value(row, k)));
            result.rows.push_back(std::move(values));
        });
    BindBuffers buffers;
    for (const NamedValue &b : binds)
        buffers.add(statement, b);
    statement.execute(m_session, buffers.values(), {}, 1, 0, false, false);
    result.rowCount = statement.rowCount();
    return result;
}

SqlResult PlsqlSessionHost::runQuery(
    const sql::Translation &t, const std::vector<NamedValue> &binds)
{
    // Not paced: reading every row at once takes no row delay.
    PlsqlQueryRows rows(m_session, t, binds, false);
    SqlResult result;
    result.columns = rows.columns();
    std::vector<Value> row;
    while (rows.next(row))
        result.rows.push_back(std::move(row));
    result.rowCount = static_cast<int64_t>(result.rows.size());
    return result;
}

std::unique_ptr<plsql::QueryRows> PlsqlSessionHost::openQuery(
    const std::string &oracleSql, const std::vector<NamedValue> &given)
{
    const Session::Definer definer(m_session, m_definer);
    const CollectionBinds collections(m_session, given);
    const std::vector<NamedValue> &binds = collections.binds();
    sql::Translation t = sql::translate(oracleSql, m_session.context());
    collections.checkReadAsRows(t);
    if (t.kind != sql::StatementKind::Select)
        return plsql::PlsqlHost::openQuery(oracleSql, binds);
    for (const std::string &table : t.tables)
        if (t.targetOwner.empty() && m_session.triggers().isMutating(sql::upperCase(table)))
            throw oraFail(4091, m_session.user() + "." + sql::upperCase(table));
    // Paced, because a cursor's fetches take the session's row delay.
    return std::make_unique<PlsqlQueryRows>(m_session, t, binds, true);
}

namespace {

// Collects the relations a statement being prepared reads or changes (not those behind a view
// it reads: the view is what the statement depends on).
int collectRelations(
    void *out, int action, const char *table, const char *, const char *, const char *inner)
{
    // The last argument names the innermost view or trigger behind an access, so anything read
    // through a view or trigger is left out. Names starting with SQLITE_ or QD are skipped, and
    // each name is listed once. The callback always returns SQLITE_OK, so it never denies
    // anything.
    const bool relation = action == SQLITE_READ || action == SQLITE_INSERT
        || action == SQLITE_UPDATE || action == SQLITE_DELETE;
    if (relation && table && !inner) {
        auto &tables = *static_cast<std::vector<std::string> *>(out);
        const std::string name = sql::upperCase(table);
        if (name.rfind("SQLITE_", 0) != 0 && name.rfind("QD", 0) != 0
            && std::find(tables.begin(), tables.end(), name) == tables.end())
            tables.push_back(name);
    }
    return SQLITE_OK;
}

} // namespace

plsql::SqlCheck PlsqlSessionHost::checkSql(const std::string &oracleSql)
{
    plsql::SqlCheck check;
    try {
        const sql::Translation t = sql::translate(oracleSql, m_session.context());
        // A statement with no SQLite text passes the check with no tables.
        if (t.sqlite.empty())
            return check;
        sqlite3 *db = m_session.db();
        // The authorizer stays in place only while this one statement prepares, so nothing else
        // prepared on the connection gets collected.
        sqlite3_set_authorizer(db, collectRelations, &check.tables);
        sqlite3_stmt *st = nullptr;
        const int rc = sqlite3_prepare_v2(db, t.sqlite.c_str(), -1, &st, nullptr);
        sqlite3_set_authorizer(db, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            sql::OraError e = m_session.sqliteError(rc);
            if (!e.name.empty())
                e.offset = sql::nameOffset(oracleSql, e.name);
            throw e;
        }
        sqlite3_finalize(st);
        // A view is read through its tables; the statement names the view itself.
        for (const std::string &table : t.tables) {
            const std::string name = sql::upperCase(table);
            if (std::find(check.tables.begin(), check.tables.end(), name) == check.tables.end())
                check.tables.push_back(name);
        }
    } catch (const sql::OraError &e) {
        // Tables collected before the error stay in the check.
        check.code = e.code;
        check.text = e.text;
        check.offset = e.offset;
        check.name = e.name;
    } catch (const std::exception &) {
        // The authorizer is removed again in case the throw came between setting and clearing it.
        // The check then reports no error.
        sqlite3_set_authorizer(m_session.db(), nullptr, nullptr);
        // Whatever else goes wrong only parsing is left for the run to meet.
    }
    return check;
}

void PlsqlSessionHost::checkSqlCaller(sql::StatementKind kind) const
{
    // Queries are always allowed. Outside SQL, anything is allowed.
    if (m_sqlCaller == SqlCaller::None || kind == sql::StatementKind::Select)
        return;
    const bool change = kind == sql::StatementKind::Insert || kind == sql::StatementKind::Update
        || kind == sql::StatementKind::Delete || kind == sql::StatementKind::Merge;
    // From any caller, a statement that changes no rows raises error 14552. From a query, a change
    // raises error 14551.
    if (!change)
        throw oraFail(14552);
    if (m_sqlCaller == SqlCaller::Query)
        throw oraFail(14551);
}

void PlsqlSessionHost::commit()
{
    // Any call from within SQL refuses to commit or roll back.
    if (m_sqlCaller != SqlCaller::None)
        throw oraFail(14552);
    m_session.commit();
}

void PlsqlSessionHost::rollback()
{
    if (m_sqlCaller != SqlCaller::None)
        throw oraFail(14552);
    m_session.rollback();
}

bool PlsqlSessionHost::hasUncommittedChanges()
{
    return m_session.inTransaction();
}

void PlsqlSessionHost::beginAutonomous()
{
    m_session.beginAutonomous();
}

void PlsqlSessionHost::endAutonomous()
{
    m_session.endAutonomous();
}

std::optional<plsql::SqlType> PlsqlSessionHost::sqlType(const std::string &name)
{
    const std::shared_ptr<const ObjectType> type = findObjectType(m_session, name);
    if (!type || type->isXml)
        return std::nullopt;
    const auto scalar = [](const ObjectAttribute &a) {
        // NUMBER maps to Number, DATE and TIMESTAMP map to Date, and everything else maps to Text.
        return a.typeCode == tcNumber                           ? plsql::SqlType::Scalar::Number
            : a.typeCode == tcDate || a.typeCode == tcTimestamp ? plsql::SqlType::Scalar::Date
                                                                : plsql::SqlType::Scalar::Text;
    };
    plsql::SqlType out;
    out.name = type->qualifiedName();
    out.collection = type->isCollection();
    const ObjectType *object = type.get();
    if (out.collection) {
        if (!type->element)
            return std::nullopt;
        const ObjectAttribute &element = *type->element;
        // Attributes are listed only for a collection of plain object elements. A collection of
        // scalars or of collections gets only its element's scalar kind.
        out.objectElements = element.typeCode == tcObject && element.type
            && !element.type->isCollection() && !element.type->isXml;
        object = out.objectElements ? element.type.get() : nullptr;
        out.element = scalar(element);
    }
    if (object)
        for (const ObjectAttribute &a : object->attributes)
            out.attributes.emplace_back(a.name, scalar(a));
    return out;
}

std::string PlsqlSessionHost::currentUser()
{
    return m_session.user();
}

std::string PlsqlSessionHost::sessionUser()
{
    const std::string &user = m_session.context().sessionUser;
    // An empty session user falls back to the current user.
    return user.empty() ? m_session.user() : user;
}

std::shared_ptr<const plsql::StoredUnit> PlsqlSessionHost::loadUnit(
    const std::string &owner, const std::string &name, plsql::UnitType type)
{
    // Another user's unit is read from that user's schema attached to the session (every user
    // may use every schema of the alias, as for tables).
    const auto key = std::make_tuple(owner, name, static_cast<int>(type));
    // The stored version is checked on every load. A unit that is no longer stored is evicted from
    // the cache and null is returned.
    const std::optional<int64_t> version = storedUnitVersion(m_session, owner, name, type);
    if (!version) {
        m_units.erase(key);
        return nullptr;
    }
    const auto known = m_units.find(key);
    // A cached unit is reused only when its version matches the stored one. Otherwise it is read
    // again and replaces the cache entry.
    if (known != m_units.end() && known->second->version == *version)
        return known->second;
    std::shared_ptr<const plsql::StoredUnit> unit = readStoredUnit(m_session, owner, name, type);
    if (unit)
        m_units[key] = unit;
    else
        m_units.erase(key);
    return unit;
}

void PlsqlSessionHost::storeUnit(const plsql::StoredUnit &unit)
{
    // Only the session user's own units can be written; any other owner raises error 1031.
    if (unit.owner != m_session.user())
        throw oraFail(1031);
    writeStoredUnit(m_session, unit);
    // The cache entry is dropped, so the next load reads the new version.
    m_units.erase(std::make_tuple(unit.owner, unit.name, static_cast<int>(unit.type)));
}

void PlsqlSessionHost::storeRecompiled(const plsql::StoredUnit &unit)
{
    storeUnit(unit);
    // Every recompiled unit is recorded for keepRecompiled. The per-transaction list keeps only
    // the latest entry per unit.
    m_recompiled.push_back(unit);
    std::erase_if(m_recompiledInTransaction, [&](const plsql::StoredUnit &u) {
        return u.owner == unit.owner && u.name == unit.name && u.type == unit.type;
    });
    m_recompiledInTransaction.push_back(unit);
}

void PlsqlSessionHost::transactionEnded(bool committed)
{
    std::vector<plsql::StoredUnit> units;
    // The list is emptied on every transaction end, and a commit simply keeps the stored units.
    units.swap(m_recompiledInTransaction);
    if (committed || units.empty() || m_restoring)
        return;
    // m_restoring stops a call made during the restore from starting a second one.
    m_restoring = true;
    try {
        for (const plsql::StoredUnit &unit : units)
            // Unless the unit was made again or dropped since.
            if (const auto stored = loadUnit(unit.owner, unit.name, unit.type);
                stored && stored->lines == unit.lines && stored->valid != unit.valid)
                storeUnit(unit);
        // The restored units are committed at once.
        m_session.commit();
    } catch (...) {
        // Left as the rollback put it: the next use compiles it again.
        try {
            m_session.rollback();
        } catch (...) {
        }
    }
    m_restoring = false;
}

void PlsqlSessionHost::keepRecompiled()
{
    std::vector<plsql::StoredUnit> units;
    // The list is emptied before storing. A unit that fails to store is not retried on a later
    // call.
    units.swap(m_recompiled);
    for (const plsql::StoredUnit &unit : units)
        storeUnit(unit);
}

bool PlsqlSessionHost::dropUnit(
    const std::string &owner, const std::string &name, plsql::UnitType type)
{
    // Another owner's unit is never dropped; the call returns false.
    if (owner != m_session.user())
        return false;
    m_units.erase(std::make_tuple(owner, name, static_cast<int>(type)));
    return deleteStoredUnit(m_session, owner, name, type);
}

void PlsqlSessionHost::invalidateDependents(
    const std::string &owner, const std::string &name, plsql::UnitType type)
{
    // Only the session user's own units mark their dependents invalid.
    if (owner == m_session.user())
        engine::invalidateDependents(m_session, owner, name, plsql::unitTypeName(type));
}

bool PlsqlSessionHost::breakRequested()
{
    return m_session.broken();
}

Value plsqlValueOf(sqlite3_value *v)
{
    // Converts like PlsqlQueryRows' column reading, except that there is no DATE case, so text
    // always stays text.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Value::fromInteger(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return Value::fromReal(sqlite3_value_double(v));
    case SQLITE_BLOB:
        if (sql::isExactNumber(v))
            return Value::fromDecimal(*sql::decimalOf(v));
        return Value::fromText(
            sql::hexText(sqlite3_value_blob(v), static_cast<size_t>(sqlite3_value_bytes(v))));
    case SQLITE_TEXT:
        return Value::fromText(std::string(reinterpret_cast<const char *>(sqlite3_value_text(v)),
            static_cast<size_t>(sqlite3_value_bytes(v))));
    default:
        return Value::null();
    }
}

} // namespace qdsi::engine
