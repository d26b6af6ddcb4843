#pragma once

// The optimizer hints the engine follows, read from the hint comment right behind a statement's
// first word (`select /*+ full(e) */ …`, or `--+ …` to the end of the line): FULL(t),
// INDEX(t [index …]), NO_INDEX(t [index …]), ORDERED and RULE. Other hints, and hints that name
// no table of the statement, are ignored, as the server ignores them. The hints change the
// SQLite text the statement runs as, so they change how it runs and what EXPLAIN PLAN shows.

#include "sql/Dialect.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace qdsi::engine {

struct AccessHint {
    enum Kind { Full, Index, NoIndex } kind = Full;
    std::string table; // the alias or name the statement gives the table (as names compare)
    std::vector<std::string> indexes; // INDEX and NO_INDEX: the named indexes, if any
};

struct PlanHints {
    bool rule = false;
    bool ordered = false;
    std::vector<AccessHint> access;

    bool empty() const { return !rule && !ordered && access.empty(); }
};

PlanHints readPlanHints(std::string_view oracleText);

// A table of a FROM clause (or an UPDATE's target) of SQLite text: its schema when named, its
// name and its alias.
struct FromTable {
    std::string owner, name, alias;
};
std::vector<FromTable> fromTables(const std::string &sqliteText);

// The translation's SQLite text with the hints applied to the FROM items they name (the first
// FROM clause that has an item of that alias or name): FULL and NO_INDEX read the table without
// an index (NOT INDEXED: SQLite cannot leave out one index and keep the others), INDEX through
// the first named index (else the first of the table's indexes) with which SQLite can run the
// statement (INDEXED BY); ORDERED joins the items of the first FROM clause of several items in
// their written order (CROSS JOIN, which SQLite never reorders). A hint SQLite cannot follow
// leaves the text as it was.
void applyPlanHints(sqlite3 *db, const PlanHints &hints, sql::Translation &t);

} // namespace qdsi::engine
