#pragma once

// The server's debugging package dbms_debug (constants, the program_info and runtime_info
// records, the routines a debugger calls) and the part of dbms_sql that checks a statement.

#include "plsql/Runtime.h"
#include "plsql/ServerPackages.h"

#include <set>
#include <string>

namespace qdsi::plsql {

bool isDebugPackage(const std::string &name); // DBMS_DEBUG, DBMS_SQL
const Builtin *findDebugRoutine(const std::string &package, const std::string &routine);

// dbms_debug.program_info and dbms_debug.runtime_info; false for other names.
bool debugPackageType(const std::string &package, const std::string &name, RType &out);

} // namespace qdsi::plsql

namespace qdsi::plsql {

struct ParsedUnit;
// The lines where a statement starts: where a breakpoint can stop.
std::set<int> statementLines(const ParsedUnit &unit);

} // namespace qdsi::plsql
