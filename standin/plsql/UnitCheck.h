#pragma once

// The compile step of a stored unit after it parsed: names are resolved as the server resolves
// them when it compiles, so that a unit naming a missing variable, routine, table or column is
// stored INVALID with its errors instead of failing only when it runs.
//
// Resolution is deliberately conservative: a name is reported only when nothing in the unit,
// the schema's stored code, the server packages or the SQL dialect answers to it, and an
// embedded SQL statement is reported only for what SQLite itself cannot find (ORA-00942 /
// ORA-00904). Anything the check cannot judge passes and is left to run time.

#include "plsql/Ast.h"
#include "plsql/PlsqlHost.h"

#include <string>
#include <vector>

namespace qdsi::plsql {

struct UnitCheck {
    std::vector<UnitError> errors; // in the order the server lists them (line, position)
    std::vector<UnitReference> references; // objects the unit depends on
};

// spec: the package header when checking a package body (its names are visible there).
UnitCheck checkUnit(const ParsedUnit &unit, PlsqlHost &host, const ParsedUnit *spec = nullptr);

} // namespace qdsi::plsql
