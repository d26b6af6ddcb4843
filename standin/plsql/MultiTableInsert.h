#pragma once

// INSERT ALL | FIRST run from PL/SQL: the statement becomes one INSERT ... SELECT per INTO
// clause over the statement's query, each keeping the rows its WHEN condition (and, under
// FIRST, no earlier one; under ELSE, none) selects. The query is read once per INTO clause.

#include <string>
#include <string_view>
#include <vector>

namespace qdsi::plsql {

bool isMultiTableInsert(std::string_view text);

// The INSERT ... SELECT statements, in the order of the INTO clauses. Throws PlsqlError for a
// statement that is no well-formed multi-table insert.
std::vector<std::string> splitMultiTableInsert(std::string_view text);

} // namespace qdsi::plsql
