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

// What the statement knows of a value it writes into a character column: no date, a date (kept
// as its "YYYY-MM-DD HH24:MI:SS" text, which the column stores in the session's date format), or
// nothing (text in that form is then refused: it may be a date the column would store otherwise).
enum class WrittenValue { Plain, Date, Unknown };

// The form QD_STORE(form, value) makes a value written into a column of that declared type
// take (the server's text of a number or of a date, CHAR padding, NUMBER rounding, the date a
// text names in a DATE column). Empty when the column stores values as given.
std::string storeForm(const ColumnDescription &column, WrittenValue value);

} // namespace qdsi::sql
