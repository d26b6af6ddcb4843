#pragma once

// What the data dictionary shows of stored units beyond their source: the argument rows of
// all_arguments and the parts of a trigger that all_triggers lists. The engine builds its
// dictionary views from these.

#include "plsql/PlsqlHost.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qdsi::plsql {

struct ArgumentRow {
    std::string packageName; // empty for a standalone unit
    std::string objectName; // the procedure or function
    std::optional<int> overload; // 1, 2, ... when a package has several of the name
    int position = 0; // 0 = a function's return value; 1.. the arguments
    int sequence = 1; // 1-based order within the overload
    int dataLevel = 0;
    std::string argumentName; // empty for the return value and for "no arguments"
    std::string dataType; // "VARCHAR2", "NUMBER", "DATE", "PL/SQL BOOLEAN", ...; empty
                          // for the row of a procedure without arguments
    std::string inOut; // "IN", "OUT", "IN/OUT"
    bool defaulted = false;
};

// The dictionary's type of an anchored declaration (`emp.sal%type`, given as its path), empty
// when it names no column.
using AnchoredTypes = std::function<std::string(const std::vector<std::string> &path)>;

// The rows of all_arguments for a valid procedure, function or package header; empty
// for other units or for a unit that does not parse. A `%type` argument has the type of what
// it names (VARCHAR2 when `anchored` cannot tell).
std::vector<ArgumentRow> describeArguments(
    const StoredUnit &unit, const AnchoredTypes &anchored = {});

struct TriggerDescription {
    std::string description; // "emp_bi before insert on emp for each row\n"
    std::string body; // from DECLARE or BEGIN to the end
    std::string triggerType; // "BEFORE EACH ROW", "AFTER STATEMENT", "INSTEAD OF"
    std::string triggeringEvent; // "INSERT", "INSERT OR UPDATE", ...
    std::string tableName; // upper case
    std::string whenClause; // the condition inside WHEN ( ), or empty
    // A system trigger: its events (CREATE, DROP, LOGON, ...) and what it is on (SCHEMA or
    // DATABASE; `tableName` then names the schema's owner when it was given, else is empty).
    std::vector<std::string> systemEvents;
    std::string systemBase;
    bool compound = false; // COMPOUND TRIGGER
    // The names REFERENCING gives the row's new and old values (upper case; NEW and OLD when
    // it renames neither). A PARENT name is noted to be refused.
    std::string newName = "NEW", oldName = "OLD", parentName;
};

// What the server would take in a trigger's heading that the stand-in does not fire: empty when
// every part of it is served (row and statement triggers of a table, INSTEAD OF triggers of a
// view, BEFORE / AFTER CREATE, ALTER, DROP, TRUNCATE or DDL ON SCHEMA).
std::string unservedTriggerFeature(const TriggerDescription &trigger);

// Null when the unit is no trigger or does not parse.
std::optional<TriggerDescription> describeTrigger(const StoredUnit &unit);

} // namespace qdsi::plsql
