#pragma once

// The layout QD_COLUMN_RULES (see registerColumnRules in Dialect.h) checks a table's rows with.

#include "sql/Dialect.h"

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

// The form QD_STORE(form, value) makes a value written into a column of that declared type
// take (the server's text of a number or of a date, CHAR padding, NUMBER rounding); `value`,
// when known, is the type of the value written. Empty when the column stores values as given.
std::string storeForm(const ColumnDescription &column, const ColumnDescription *value);

} // namespace qdsi::sql
