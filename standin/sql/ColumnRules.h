#pragma once

// The layout QD_COLUMN_RULES (see registerColumnRules in Dialect.h) checks a table's rows with.

#include <string>
#include <utility>
#include <vector>

namespace qdsi::sql {

// The layout for rows of OWNER.TABLE, from the columns' names and declared types (in SQLite's
// table_info form) and the names of its primary-key columns (never NULL); `checked` receives
// the names of the columns it covers, in the order their values follow the event argument.
// Empty when no column has a rule.
std::string columnRulesLayout(const std::string &owner, const std::string &table,
    const std::vector<std::pair<std::string, std::string>> &columns,
    std::vector<std::string> &checked, const std::vector<std::string> &keyColumns);

} // namespace qdsi::sql
