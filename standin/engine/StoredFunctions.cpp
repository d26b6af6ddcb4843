#include "engine/StoredFunctions.h"

#include "engine/CollectionRows.h"
#include "engine/ColumnRules.h"
#include "engine/ObjectTypes.h"
#include "engine/OraErrors.h"
#include "engine/PlsqlObjectValues.h"
#include "engine/PlsqlSessionHost.h"
#include "engine/Session.h"
#include "engine/SessionQuery.h"
#include "plsql/Interpreter.h"
#include "sql/HexText.h"
#include "sql/NumberFormat.h"

#include <set>

namespace qdsi::engine {

using plsql::Value;

namespace {

// The server's limit of recursive SQL levels.
constexpr int maxSqlCallDepth = 50;

// True when the connection has a function of that name: the dialect's and SQLite's own come
// before a stored function of the same name, as the server's built-in functions do. Read once
// per connection: what is made known later (type constructors, collection rows) is named after
// types, which no stored function shares a name with.
bool knownToSqlite(Session &session, const std::string &name)
{
    std::set<std::string> &known = session.sqliteFunctions();
    if (known.empty()) {
        SessionQuery q(session, "SELECT DISTINCT upper(name) FROM pragma_function_list");
        while (q.step())
            known.insert(q.textAt(0));
    }
    return known.count(name) > 0;
}

void setResult(
    sqlite3_context *context, Session &session, const std::string &resultType, const Value &v)
{
    if (!resultType.empty() && !v.isNull()) {
        const size_t dot = resultType.find('.');
        const std::shared_ptr<const ObjectType> type
            = findObjectType(session, resultType.substr(0, dot), resultType.substr(dot + 1));
        if (!type)
            throw oraFail(22303, resultType);
        const std::string text = encodeObjectValue(plsqlObjectValue(*type, v));
        sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return;
    }
    switch (v.kind) {
    case Value::Kind::Null:
        sqlite3_result_null(context);
        return;
    case Value::Kind::Integer:
        sqlite3_result_int64(context, v.integer);
        return;
    case Value::Kind::Real:
        sql::resultDecimal(context, v.decimal);
        return;
    case Value::Kind::Text:
    case Value::Kind::Date:
        sqlite3_result_text(
            context, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
        return;
    default:
        // A BOOLEAN (or a record of no SQL type) has no SQL value.
        throw sql::oraError(
            6552, "PL/SQL: Statement ignored\nORA-06553: PLS-382: expression is of wrong type");
    }
}

// QD_PLSQL_CALL(mode, key, result type, arguments...).
void callStored(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    Session &session = *static_cast<Session *>(sqlite3_user_data(context));
    try {
        if (argc < 3)
            throw oraFail(909);
        const auto text = [&](int i) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
            return std::string(t ? t : "");
        };
        const std::string mode = text(0), key = text(1), resultType = text(2);
        std::vector<std::string> path;
        for (size_t start = 0;;) {
            const size_t dot = key.find('.', start);
            path.push_back(key.substr(start, dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        std::vector<Value> args;
        for (int i = 3; i < argc; ++i)
            args.push_back(plsqlValueOf(argv[i]));
        PlsqlSessionHost &host = session.plsql();
        // A function whose SQL calls it again ends as the server ends it, not with the
        // process's stack.
        if (host.sqlCallDepth() >= maxSqlCallDepth)
            throw oraFail(36, std::to_string(maxSqlCallDepth));
        // A query's function may read but not change; every call from SQL keeps the
        // statement's transaction as it is.
        const PlsqlSessionHost::SqlCaller caller = host.setSqlCaller(
            mode == "D" ? PlsqlSessionHost::SqlCaller::Change : PlsqlSessionHost::SqlCaller::Query);
        ++host.sqlCallDepth();
        struct Restore {
            PlsqlSessionHost &host;
            PlsqlSessionHost::SqlCaller caller;
            ~Restore()
            {
                host.setSqlCaller(caller);
                --host.sqlCallDepth();
            }
        } restore { host, caller };
        const Value result = plsql::Interpreter(host).callFunction(path, args);
        setResult(context, session, resultType, result);
    } catch (const sql::OraError &e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

} // namespace

// SQLite aborts a running statement when the connection's schema changes under it, so the
// column rules (temporary triggers) of the tables a function may change are made before the
// statement that calls it runs, not at the function's first change: the tables the unit and
// the units it calls depend on.
std::vector<std::string> tablesOfUnit(Session &session, const std::string &unit)
{
    std::vector<std::string> tables;
    {
        SessionQuery q(session,
            "WITH RECURSIVE U(NAME) AS (SELECT ?2 UNION SELECT D.REFERENCED_NAME FROM "
            "QDSI_DEPENDENCIES D JOIN U ON D.NAME = U.NAME WHERE D.OWNER = ?1 AND "
            "D.REFERENCED_OWNER = ?1 AND D.REFERENCED_TYPE IN ('FUNCTION', 'PROCEDURE', "
            "'PACKAGE')) SELECT DISTINCT D.REFERENCED_NAME FROM QDSI_DEPENDENCIES D JOIN U ON "
            "D.NAME = U.NAME WHERE D.OWNER = ?1 AND D.REFERENCED_OWNER = ?1 AND "
            "D.REFERENCED_TYPE = 'TABLE'");
        q.text(1, session.user());
        q.text(2, unit);
        while (q.step())
            tables.push_back(q.textAt(0));
    }
    return tables;
}

void prepareColumnRules(Session &session, const std::string &unit)
{
    for (const std::string &table : tablesOfUnit(session, unit))
        session.columnRules().prepare({}, table);
}

namespace {

bool isNumberType(const std::string &t)
{
    static const std::set<std::string> names = { "NUMBER", "NUMERIC", "DECIMAL", "DEC", "FLOAT",
        "REAL", "INTEGER", "INT", "SMALLINT", "PLS_INTEGER", "BINARY_INTEGER", "NATURAL",
        "POSITIVE", "SIMPLE_INTEGER", "BINARY_DOUBLE", "BINARY_FLOAT" };
    return names.count(t) > 0;
}

} // namespace

void registerStoredFunctionCalls(Session &session)
{
    sqlite3_create_function_v2(session.db(), "QD_PLSQL_CALL", -1, SQLITE_UTF8, &session, callStored,
        nullptr, nullptr, nullptr);
}

sql::StoredFunction storedFunction(Session &session, const std::vector<std::string> &path)
{
    sql::StoredFunction f;
    const std::string &user = session.user();
    std::string package, name;
    if (path.size() == 1) {
        if (knownToSqlite(session, path[0]))
            return f;
        name = path[0];
    } else if (path.size() == 2) {
        if (path[0] != user)
            package = path[0];
        name = path[1];
    } else if (path.size() == 3 && path[0] == user) {
        package = path[1];
        name = path[2];
    } else {
        return f;
    }
    const plsql::SqlFunction d
        = plsql::Interpreter(session.plsql()).describeFunction(user, package, name);
    if (!d.found)
        return f;
    if (d.outArguments)
        throw oraFail(6572, name);
    f.key = user + "." + (package.empty() ? "" : package + ".") + name;
    prepareColumnRules(session, package.empty() ? name : package);
    const std::string &t = d.returnType;
    if (isNumberType(t)) {
        f.result.dataType = 2, f.result.dataSize = 22;
        f.resultKnown = true;
    } else if (t == "DATE") {
        f.result.dataType = 12, f.result.dataSize = 7;
        f.resultKnown = true;
    } else if (t == "VARCHAR2" || t == "VARCHAR" || t == "CHAR" || t == "STRING"
        || t == "NVARCHAR2") {
        f.result.dataType = 1, f.result.dataSize = 4000;
        f.resultKnown = true;
    } else if (!t.empty() && t.find('.') == std::string::npos) {
        if (const std::shared_ptr<const ObjectType> type = findObjectType(session, t)) {
            f.resultType = type->qualifiedName();
            if (type->isCollection() && type->element)
                f.rows = collectionRowsFunction(session, type);
        }
    }
    return f;
}

} // namespace qdsi::engine
