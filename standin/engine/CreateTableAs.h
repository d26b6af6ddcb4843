#pragma once

// CREATE TABLE t AS query. SQLite would declare each new column by its expression's affinity
// (ROWNUM and a date expression lose their types, a VARCHAR2(10) becomes TEXT); the server
// gives each column the type the query describes. The table is made from that description and
// filled from the query.

#include "sql/Dialect.h"

#include <string>

namespace qdsi::engine {

class Session;

// The server's type name for a described column ("VARCHAR2(10)", "NUMBER(7,2)", "DATE", ...),
// as a column definition in Oracle text takes it.
std::string oracleTypeText(const sql::ColumnDescription &d);

// When `oracleText` is CREATE TABLE … AS query: makes and fills the table inside the caller's
// transaction and returns true; false for any other statement. Throws OraError (ORA-00998 for
// an expression without a column name).
bool createTableAs(Session &session, const std::string &oracleText);

} // namespace qdsi::engine
