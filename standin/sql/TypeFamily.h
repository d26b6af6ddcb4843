#pragma once

// The family an expression's Oracle type belongs to: what the server compares and combines
// within (CASE's branches, a compound query's columns) and refuses across.

#include "sql/Dialect.h"

namespace qdsi::sql {

enum class TypeFamily { Null, Character, Number, DateTime, Raw, Other };

// NULL in a select list is described as VARCHAR2(0), which no column can be: family Null.
// LONG and CLOB are Character.
TypeFamily typeFamily(const ColumnDescription &d);

} // namespace qdsi::sql
