#pragma once

// Stored PL/SQL functions called from SQL: `select f(x) from t`, `where pkg.f(x) > 1`, and the
// rows of a function returning a collection in `TABLE(f(...))` (a pipelined function's rows
// are those it piped). The translation names the call QD_PLSQL_CALL(mode, key, result type,
// arguments...); that SQLite function runs the function in the session's interpreter, inside
// the statement's transaction. While it runs, a function a query called may not change data
// (ORA-14551) and none may commit, roll back or run DDL (ORA-14552).

#include "sql/Dialect.h"

#include <string>
#include <vector>

namespace qdsi::engine {

class Session;

// Makes QD_PLSQL_CALL known to the session's connection.
void registerStoredFunctionCalls(Session &session);

// The stored function of the session's schema a call names (see SessionContext): none for a
// function of the dialect or a name that is no stored function.
sql::StoredFunction storedFunction(Session &session, const std::vector<std::string> &path);

// Makes the column rules of the tables a stored unit (a function, a trigger) and the units it
// calls may change, before the statement that runs it starts: SQLite aborts a statement whose
// connection changes its schema while it runs.
void prepareColumnRules(Session &session, const std::string &unit);
// The tables of the session's schema a stored unit and the units it calls read or change, as
// their recorded dependencies name them.
std::vector<std::string> tablesOfUnit(Session &session, const std::string &unit);

} // namespace qdsi::engine
