/*
 * Handles EXPLAIN PLAN [SET STATEMENT_ID = '…'] FOR statements by recording a plan for the
 * statement in main.PLAN_TABLE. explainPlan parses the head, translates the rest to SQLite with
 * the session's plan hints applied, and checks that it prepares. planFor then builds the plan:
 * Planner reads SQLite's EXPLAIN QUERY PLAN steps and rebuilds them as the server's row sources,
 * estimating cost and cardinality from real row and distinct-key counts. addAggregation adds the
 * grouping the statement's own tokens show, and a statement root (plus an UPDATE or DELETE step)
 * goes on top. number flattens the tree depth-first into rows, which are inserted one by one into
 * the table; ensurePlanTable creates the table on demand.
 */
#include "engine/ExplainPlan.h"

#include "engine/Catalogue.h"
#include "engine/OraErrors.h"
#include "engine/PlanHints.h"
#include "engine/Schemas.h"
#include "engine/Session.h"
#include "sql/Dialect.h"
#include "sql/Lexer.h"
#include "sql/Translator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace qdsi::engine {

namespace {

// IF NOT EXISTS makes a repeated creation harmless; SQLite accepts the server's type names such as
// VARCHAR2 as declared types.
const char *const kCreatePlanTable
    = "CREATE TABLE IF NOT EXISTS main.PLAN_TABLE (STATEMENT_ID VARCHAR2(30), "
      "TIMESTAMP DATE, REMARKS VARCHAR2(80), OPERATION VARCHAR2(30), OPTIONS VARCHAR2(255), "
      "OBJECT_NODE VARCHAR2(128), OBJECT_OWNER VARCHAR2(30), OBJECT_NAME VARCHAR2(30), "
      "OBJECT_INSTANCE NUMBER(38), OBJECT_TYPE VARCHAR2(30), OPTIMIZER VARCHAR2(255), "
      "SEARCH_COLUMNS NUMBER, ID NUMBER(38), PARENT_ID NUMBER(38), POSITION NUMBER(38), "
      "COST NUMBER(38), CARDINALITY NUMBER(38), BYTES NUMBER(38))";

// One flattened plan row: id is its place in depth-first order, and parent is empty only for the
// statement row. database names the schema holding the object, which explainPlan turns into
// OBJECT_OWNER.
struct PlanRow {
    int id = 0;
    std::optional<int> parent;
    std::optional<int> position;
    std::string operation;
    std::string options;
    std::string objectName;
    std::string objectType;
    std::string database; // of the object
    std::optional<int64_t> cost;
    std::optional<int64_t> cardinality;
};

bool isSpace(char c)
{
    // The cast keeps negative chars from reaching std::isspace, which is undefined for them.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads the keyword at pos (case-insensitive, as a whole word) and the blanks after it.
bool keyword(std::string_view text, size_t &pos, std::string_view word)
{
    // word must be given in upper case, since only the slice of text is upper-cased. For "explain
    // plan" at pos 0, "EXPLAIN" matches and pos moves past the blank to 8.
    if (pos + word.size() > text.size() || sql::upperCase(text.substr(pos, word.size())) != word)
        return false;
    const size_t end = pos + word.size();
    // A match must end the word: "PLANS" does not match "PLAN". On any failure pos is left where
    // it was.
    if (end < text.size()
        && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
        return false;
    pos = end;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    return true;
}

// EXPLAIN PLAN [SET STATEMENT_ID = 'literal'] FOR: the id and where the statement begins.
size_t parseHead(std::string_view text, std::string &statementId)
{
    // Leading blanks are skipped, so an error offset counts from the start of the original text.
    size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    // Every malformed head raises 905 at the position where parsing stopped.
    if (!keyword(text, pos, "EXPLAIN") || !keyword(text, pos, "PLAN"))
        throw oraFail(905, {}, int(pos));
    // The SET STATEMENT_ID clause is optional; without it statementId stays empty and is stored as
    // null.
    if (keyword(text, pos, "SET")) {
        if (!keyword(text, pos, "STATEMENT_ID"))
            throw oraFail(905, {}, int(pos));
        if (pos >= text.size() || text[pos] != '=')
            throw oraFail(905, {}, int(pos));
        ++pos;
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        // The id must be a quoted literal; a bare word is rejected.
        if (pos >= text.size() || text[pos] != '\'')
            throw oraFail(905, {}, int(pos));
        ++pos;
        for (;;) {
            if (pos >= text.size())
                throw oraFail(1756, {}, int(pos)); // quoted string not properly terminated
            if (text[pos] == '\'') {
                // A doubled quote inside the literal yields one quote: 'a''b' gives the id a'b.
                if (pos + 1 < text.size() && text[pos + 1] == '\'') {
                    statementId += '\'';
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            statementId += text[pos++];
        }
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
    }
    // The returned position is just past FOR and its blanks. For "EXPLAIN PLAN FOR SELECT 1" it is
    // 17, where SELECT begins.
    if (!keyword(text, pos, "FOR"))
        throw oraFail(905, {}, int(pos));
    return pos;
}

// ---- the plan of what SQLite runs ----

// One step of SQLite's own plan (EXPLAIN QUERY PLAN) with the steps under it.
struct Step {
    // The id SQLite gives the step; children are indexes into Planner::m_steps, not ids.
    int id = 0;
    std::string detail;
    std::vector<size_t> children;
};

// A row source of the server's plan, with its estimates (none under the RULE hint).
struct Source {
    std::string operation, options, objectName, objectType;
    std::string database; // of the object: main or an attached schema
    std::optional<int64_t> cost, cardinality;
    std::vector<Source> children;
};

// Rounds to the nearest integer but never below 1: 0.3 gives 1 and 2.5 gives 3.
int64_t atLeastOne(double v)
{
    return v < 1 ? 1 : static_cast<int64_t>(std::llround(v));
}

bool startsWith(const std::string &text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Turns SQLite's plan of a translated statement into the server's operations, estimating cost
// and cardinality from the tables' row counts: a full scan costs a block read per 400 rows, an
// index probe a block per 200 entries and a table access one per 10 rows it reads, an equality on a
// non-unique index finds the rows of one of its distinct keys, a range 5%; a join through an index
// (NESTED LOOPS) repeats its inner side for every outer row, one through an index SQLite builds
// for the statement (HASH JOIN) reads each side once. Objects are named as the dictionary names
// them: the tables behind the aliases of the statement and of the views it reads.
class Planner {
public:
    // The aliases are gathered from the statement before any step is read, so every table named in
    // the steps can be resolved to its schema and real name.
    Planner(Session &session, const sql::Translation &t, bool rule)
        : m_session(session)
        , m_rule(rule)
    {
        addAliases(t.sqlite, 0);
        readSteps(t.sqlite);
    }

    // Top-level steps are those never attached to a parent, kept in SQLite's output order, which
    // sources treats as the join order.
    Source plan()
    {
        std::vector<size_t> top;
        for (size_t i = 0; i < m_steps.size(); ++i)
            if (m_isChild.count(i) == 0)
                top.push_back(i);
        return sources(top);
    }

private:
    // If the statement cannot be prepared, no steps are read and plan() yields a lone FAST DUAL.
    void readSteps(const std::string &sqlite)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(
                m_session.db(), ("EXPLAIN QUERY PLAN " + sqlite).c_str(), -1, &st, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(st);
            return;
        }
        std::map<int, size_t> byId;
        while (sqlite3_step(st) == SQLITE_ROW) {
            Step step;
            // EXPLAIN QUERY PLAN returns id, parent, an unused column and detail, so the detail
            // text is column 3.
            step.id = sqlite3_column_int(st, 0);
            const int parent = sqlite3_column_int(st, 1);
            const auto *d = sqlite3_column_text(st, 3);
            step.detail = d ? reinterpret_cast<const char *>(d) : "";
            m_steps.push_back(step);
            byId[step.id] = m_steps.size() - 1;
            const auto p = byId.find(parent);
            // Parent 0 marks a top-level step. A parent must already have been read; a step whose
            // parent was not seen stays at the top.
            if (parent != 0 && p != byId.end()) {
                m_steps[p->second].children.push_back(m_steps.size() - 1);
                m_isChild.insert(m_steps.size() - 1);
            }
        }
        sqlite3_finalize(st);
    }

    // The FROM items of SQLite text and, through the views they name, of the views' queries
    // (SQLite merges a view into the statement and names its tables by their aliases there).
    void addAliases(const std::string &sqlite, int depth)
    {
        // Each FROM item is registered under its alias (or its name when unaliased) and also under
        // its name. emplace keeps the first entry, so a later duplicate alias does not replace it.
        for (const FromTable &f : fromTables(sqlite)) {
            const std::string database = f.owner.empty() ? databaseOf(f.name) : f.owner;
            m_aliases.emplace(f.alias.empty() ? f.name : f.alias, std::make_pair(database, f.name));
            m_aliases.emplace(f.name, std::make_pair(database, f.name));
            // The depth limit stops the recursion through views that read other views, including
            // views that refer back to each other.
            if (depth < 8) {
                const std::string view = viewQuery(database, f.name);
                if (!view.empty())
                    addAliases(view, depth + 1);
            }
        }
    }

    // The query of a view as SQLite keeps it (after CREATE VIEW … AS), empty for a table.
    std::string viewQuery(const std::string &database, const std::string &name)
    {
        sqlite3_stmt *st = nullptr;
        std::string text;
        if (sqlite3_prepare_v2(m_session.db(),
                ("SELECT sql FROM " + quoteSqlName(database)
                    + ".sqlite_master WHERE name = ?1 AND type = 'view'")
                    .c_str(),
                -1, &st, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        // The search runs on an upper-cased copy so any case of SELECT is found; the query text
        // returned keeps its own case.
        const std::string upper = sql::upperCase(text);
        const size_t select = upper.find("SELECT");
        return select == std::string::npos ? std::string() : text.substr(select);
    }

    // Distinct values of the leading columns of an index: how many rows one key finds.
    int64_t distinctKeys(
        const std::string &database, const std::string &table, const CatalogueIndex &ix, size_t n)
    {
        std::string columns;
        // Only the first n index columns are used, capped by the index's size. For an index on (A,
        // B) with n = 1, the distinct values of A are counted.
        for (size_t i = 0; i < n && i < ix.columns.size(); ++i)
            columns += (columns.empty() ? "" : ", ") + quoteSqlName(ix.columns[i]);
        // 0 means no usable count, and the caller then falls back to fixed selectivities.
        if (columns.empty())
            return 0;
        int64_t keys = 0;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_session.db(),
                ("SELECT count(*) FROM (SELECT DISTINCT " + columns + " FROM "
                    + quoteSqlName(database) + "." + quoteSqlName(table) + ")")
                    .c_str(),
                -1, &st, nullptr)
                == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            keys = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return keys;
    }

    // The schema that holds a table named without one: the session's own first.
    std::string databaseOf(const std::string &table)
    {
        // Schemas are tried in the order connectionSchemas lists them, and the first that holds a
        // table or view of that name wins.
        for (const SchemaRef &s : connectionSchemas(m_session.db(), m_session.user())) {
            sqlite3_stmt *st = nullptr;
            bool found = false;
            if (sqlite3_prepare_v2(m_session.db(),
                    ("SELECT 1 FROM " + quoteSqlName(s.database)
                        + ".sqlite_master WHERE name = ?1 AND type IN ('table', 'view')")
                        .c_str(),
                    -1, &st, nullptr)
                == SQLITE_OK) {
                sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
                found = sqlite3_step(st) == SQLITE_ROW;
            }
            sqlite3_finalize(st);
            if (found)
                return s.database;
        }
        // When no schema has the name, main is assumed.
        return "main";
    }

    std::pair<std::string, std::string> tableOf(const std::string &name)
    {
        const auto found = m_aliases.find(name);
        if (found != m_aliases.end())
            return found->second;
        // A table of a view's query or a subquery SQLite merged into the statement.
        return { databaseOf(name), name };
    }

    // Counts are cached per schema and table, since count(*) reads the whole table. A failed count
    // is cached as 0.
    int64_t rowCount(const std::string &database, const std::string &table)
    {
        const std::string key = database + "." + table;
        const auto known = m_rows.find(key);
        if (known != m_rows.end())
            return known->second;
        int64_t rows = 0;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_session.db(),
                ("SELECT count(*) FROM " + quoteSqlName(database) + "." + quoteSqlName(table))
                    .c_str(),
                -1, &st, nullptr)
                == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            rows = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return m_rows[key] = rows;
    }

    const CatalogueIndex *indexOf(
        const std::string &database, const std::string &table, const std::string &sqliteName)
    {
        // The catalogue is read once per table, with columns and constraints switched off so only
        // its indexes are loaded.
        const std::string key = database + "." + table;
        auto found = m_indexes.find(key);
        if (found == m_indexes.end()) {
            CatalogueParts parts;
            parts.columns = parts.constraints = false;
            parts.table = table;
            found = m_indexes.emplace(key, readCatalogue(m_session.db(), database, parts).indexes)
                        .first;
        }
        // The pointer stays valid: map nodes never move and the cached vector is not changed after
        // insertion.
        for (const CatalogueIndex &ix : found->second)
            if (ix.sqliteName == sqliteName)
                return &ix;
        return nullptr;
    }

    // Under the RULE hint nothing is estimated, so cost and cardinality stay empty for every row
    // source.
    void estimate(Source &s, double cost, double rows) const
    {
        if (m_rule)
            return;
        s.cost = atLeastOne(cost);
        s.cardinality = atLeastOne(rows);
    }
    // A missing cost counts as 0 and missing rows as 1, so combined estimates can still be
    // computed under RULE and are then discarded by estimate.
    static double costOf(const Source &s) { return s.cost ? double(*s.cost) : 0; }
    static double rowsOf(const Source &s) { return s.cardinality ? double(*s.cardinality) : 1; }

    // "SCAN t …" and "SEARCH t …": how one table is read.
    Source access(const std::string &detail, bool &hashed)
    {
        // A detail reads like "SEARCH t USING INDEX i (a=?)"; 7 and 5 are the lengths of "SEARCH "
        // and "SCAN ", so name becomes the table's alias.
        const bool search = startsWith(detail, "SEARCH ");
        std::string rest = detail.substr(search ? 7 : 5);
        const size_t blank = rest.find(' ');
        const std::string name = rest.substr(0, blank);
        rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        Source table;
        // CONSTANT rows, and names that begin with a digit, are read as FAST DUAL at cost 2 for
        // one row.
        if (name == "CONSTANT"
            || (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])))) {
            table.operation = "FAST DUAL";
            estimate(table, 2, 1);
            return table;
        }
        // A name of a co-routine or materialized subquery recorded earlier by sources is planned
        // as a VIEW over that subquery's plan.
        const auto it = m_views.find(name);
        if (it != m_views.end()) {
            // A subquery the translation wraps around DUAL or around another one is one view.
            if (it->second.operation == "VIEW" || it->second.operation == "FAST DUAL")
                return it->second;
            Source view;
            view.operation = "VIEW";
            view.children.push_back(it->second);
            estimate(view, costOf(it->second), rowsOf(it->second));
            return view;
        }
        const auto [database, tableName] = tableOf(name);
        const double rows = double(rowCount(database, tableName));
        table.operation = "TABLE ACCESS";
        table.objectName = tableName;
        table.objectType = "TABLE";
        table.database = database;
        // A full scan costs 2 plus a block per 400 rows: 10000 rows cost 27.
        const double fullCost = 2 + rows / 400;
        // Returns the text after open up to close; when close is absent, find gives npos and the
        // rest of the detail is taken.
        auto between = [&rest](const char *open, char close) {
            const size_t from = rest.find(open);
            if (from == std::string::npos)
                return std::string();
            const size_t start = from + std::strlen(open);
            return rest.substr(start, rest.find(close, start) - start);
        };
        const bool covering = startsWith(rest, "USING COVERING INDEX ");
        // With a covering index the table is never visited, so the index row source is returned
        // alone; otherwise the table is read BY INDEX ROWID over it.
        if (startsWith(rest, "USING INDEX ") || covering) {
            std::string sqliteName = between(covering ? "COVERING INDEX " : "USING INDEX ", ' ');
            const std::string terms = between("(", ')');
            const CatalogueIndex *ix = indexOf(database, tableName, sqliteName);
            Source index;
            index.operation = "INDEX";
            index.objectName = ix ? ix->name : sqliteName;
            index.objectType = ix && ix->unique ? "INDEX (UNIQUE)" : "INDEX";
            index.database = database;
            double found = rows;
            if (!search) {
                index.options = "FULL SCAN";
                estimate(index, 1 + rows / 200, rows);
            } else {
                // Equalities on every column of a unique index find one row.
                const size_t equalities
                    = static_cast<size_t>(std::count(terms.begin(), terms.end(), '=')
                        - std::count(terms.begin(), terms.end(), '<')
                        - std::count(terms.begin(), terms.end(), '>'));
                const bool ranges = terms.find_first_of("<>") != std::string::npos;
                const bool unique = ix && ix->unique && !ranges && equalities >= ix->columns.size();
                index.options = unique ? "UNIQUE SCAN" : "RANGE SCAN";
                // Distinct keys are counted only for pure equality probes on a known index; ranges
                // and unknown indexes fall back to 5% and 1% of the rows.
                const int64_t keys = ix && !ranges && equalities > 0
                    ? distinctKeys(database, tableName, *ix, equalities)
                    : 0;
                // 1000 rows with 50 distinct keys find 20 rows; a range over 1000 rows without a
                // key count finds 50.
                found = unique ? 1
                    : keys > 0 ? std::max(1.0, rows / double(keys))
                               : std::max(1.0, rows * (ranges ? 0.05 : 0.01));
                estimate(index, 1 + found / 200, found);
            }
            if (covering)
                return index;
            table.options = "BY INDEX ROWID";
            table.children.push_back(index);
            // The table adds a block per 10 rows fetched: with 20 rows the index costs round(1.1)
            // = 1 and the table 1 + 2 = 3.
            estimate(table, costOf(index) + found / 10, found);
            return table;
        }
        // A rowid equality reads one row at cost 1; a range reads 5% of the rows at 1 plus a block
        // per 800 rows.
        if (startsWith(rest, "USING INTEGER PRIMARY KEY") || startsWith(rest, "USING ROWID")) {
            const bool range
                = rest.find('<') != std::string::npos || rest.find('>') != std::string::npos;
            table.options = range ? "BY ROWID RANGE" : "BY USER ROWID";
            estimate(table, range ? 1 + rows / 800 : 1, range ? rows * 0.05 : 1);
            return table;
        }
        // An index SQLite builds for this statement: the table is read whole, hashed on the
        // join's columns.
        hashed = startsWith(rest, "USING AUTOMATIC");
        table.options = "FULL";
        estimate(table, fullCost, rows);
        return table;
    }

    // These prefixes mark SQLite's subquery steps, which sources places under a FILTER rather than
    // joining.
    static bool subqueryStep(const std::string &detail)
    {
        return startsWith(detail, "SCALAR SUBQUERY") || startsWith(detail, "CORRELATED SCALAR")
            || startsWith(detail, "LIST SUBQUERY") || startsWith(detail, "CORRELATED LIST")
            || startsWith(detail, "EXISTS") || startsWith(detail, "CORRELATED EXISTS");
    }

    // hashed belongs to the inner side: it is set while that side's access is read.
    Source join(Source outer, Source inner, bool hashed)
    {
        Source j;
        j.operation = hashed ? "HASH JOIN" : "NESTED LOOPS";
        // Nested loops find the inner rows once per outer row.
        const double rows
            = hashed ? std::max(rowsOf(outer), rowsOf(inner)) : rowsOf(outer) * rowsOf(inner);
        const double cost = hashed ? costOf(outer) + costOf(inner) + 1
                                   : costOf(outer) + rowsOf(outer) * costOf(inner);
        j.children.push_back(std::move(outer));
        j.children.push_back(std::move(inner));
        estimate(j, cost, rows);
        return j;
    }

    Source wrap(const char *operation, const char *options, Source child, double rowFactor)
    {
        Source s;
        s.operation = operation;
        s.options = options;
        // A child of 5000 rows at cost 20 with factor 0.1 gives 500 rows at cost 20 + 1 + 5 = 26;
        // rows never fall below 1.
        const double rows = std::max(1.0, rowsOf(child) * rowFactor);
        const double cost = costOf(child) + 1 + rowsOf(child) / 1000;
        s.children.push_back(std::move(child));
        estimate(s, cost, rows);
        return s;
    }

    // A compound query's members under the set operation.
    Source compound(const Step &step)
    {
        std::vector<Source> members;
        // The member details name the set operation; when several members name one, the last
        // EXCEPT or INTERSECT seen wins.
        std::string op = "UNION-ALL";
        bool distinct = false;
        for (const size_t c : step.children) {
            const Step &member = m_steps[c];
            // "UNION USING …" is a UNION that removes duplicates: it stays UNION-ALL with one SORT
            // UNIQUE over the whole.
            if (startsWith(member.detail, "UNION USING"))
                distinct = true;
            else if (startsWith(member.detail, "EXCEPT"))
                op = "MINUS";
            else if (startsWith(member.detail, "INTERSECT"))
                op = "INTERSECTION";
            members.push_back(sources(member.children));
        }
        Source s;
        s.operation = op;
        double cost = 0, rows = 0;
        // Cost and rows are summed from the members before they are wrapped; for MINUS and
        // INTERSECTION each member gets its own SORT UNIQUE.
        for (Source &m : members) {
            cost += costOf(m);
            rows += rowsOf(m);
            if (op != "UNION-ALL")
                m = wrap("SORT", "UNIQUE", std::move(m), 1);
            s.children.push_back(std::move(m));
        }
        estimate(s, cost, rows);
        return distinct ? wrap("SORT", "UNIQUE", std::move(s), 1) : s;
    }

    // The row source of a list of sibling steps: the tables in their join order, then the sorts.
    Source sources(const std::vector<size_t> &list)
    {
        std::optional<Source> current;
        std::vector<Source> subqueries;
        std::vector<std::string> sorts;
        // Steps are taken in list order, so each new table becomes the inner side of a join whose
        // outer side is everything before it.
        for (const size_t i : list) {
            const Step &step = m_steps[i];
            const std::string &d = step.detail;
            std::optional<Source> next;
            bool hashed = false;
            if (startsWith(d, "SCAN ") || startsWith(d, "SEARCH ")) {
                next = access(d, hashed);
            } else if (startsWith(d, "USE TEMP B-TREE FOR ")) {
                // Sorts are only collected here and wrapped around the finished join below, in the
                // order SQLite lists them.
                sorts.push_back(d.substr(20));
            } else if (startsWith(d, "CO-ROUTINE ") || startsWith(d, "MATERIALIZE ")) {
                const std::string name = d.substr(d.find(' ') + 1);
                // Only the first word after the keyword names the subquery. It is recorded, not
                // joined, so it appears where a later SCAN names it; that scan must come after
                // this step in the list.
                m_views[name.substr(0, name.find(' '))] = sources(step.children);
            } else if (subqueryStep(d)) {
                subqueries.push_back(sources(step.children));
            } else if (startsWith(d, "COMPOUND QUERY")) {
                next = compound(step);
            } else if (!step.children.empty()) {
                next = sources(step.children);
            }
            if (!next)
                continue;
            current
                = current ? join(std::move(*current), std::move(*next), hashed) : std::move(*next);
        }
        // A list with no row source, such as a SELECT without tables, plans as FAST DUAL.
        if (!current) {
            current = Source {};
            current->operation = "FAST DUAL";
            estimate(*current, 2, 1);
        }
        // Subqueries add their cost to the FILTER but do not change its row count.
        if (!subqueries.empty()) {
            Source filter;
            filter.operation = "FILTER";
            double cost = costOf(*current);
            const double rows = rowsOf(*current);
            filter.children.push_back(std::move(*current));
            for (Source &q : subqueries) {
                cost += costOf(q);
                filter.children.push_back(std::move(q));
            }
            estimate(filter, cost, rows);
            current = std::move(filter);
        }
        for (const std::string &sort : sorts) {
            // GROUP BY keeps a tenth of the rows, DISTINCT half and ORDER BY all; any other temp
            // B-tree use is ignored.
            if (startsWith(sort, "GROUP BY"))
                current = wrap("SORT", "GROUP BY", std::move(*current), 0.1);
            else if (startsWith(sort, "DISTINCT"))
                current = wrap("SORT", "UNIQUE", std::move(*current), 0.5);
            else if (startsWith(sort, "ORDER BY") || startsWith(sort, "LAST TERM OF ORDER BY")
                || startsWith(sort, "RIGHT PART OF ORDER BY"))
                current = wrap("SORT", "ORDER BY", std::move(*current), 1);
        }
        return std::move(*current);
    }

    Session &m_session;
    bool m_rule;
    std::vector<Step> m_steps;
    // Step indexes that have a parent; plan() starts from the rest.
    std::set<size_t> m_isChild;
    // Alias or table name mapped to its schema and real table name.
    std::map<std::string, std::pair<std::string, std::string>> m_aliases;
    std::map<std::string, int64_t> m_rows;
    std::map<std::string, std::vector<CatalogueIndex>> m_indexes;
    // Planned co-routines and materialized subqueries by name, filled while sources runs.
    std::map<std::string, Source> m_views;
};

// The plan's rows in the order the server numbers them: a row, then its children.
void number(const Source &s, std::optional<int> parent, int position, std::vector<PlanRow> &rows)
{
    PlanRow row;
    // Ids follow preorder, so a parent always has a smaller id than its children.
    row.id = int(rows.size());
    row.parent = parent;
    row.position = position;
    row.operation = s.operation;
    row.options = s.options;
    row.objectName = s.objectName;
    row.objectType = s.objectType;
    row.database = s.database;
    row.cost = s.cost;
    row.cardinality = s.cardinality;
    rows.push_back(row);
    const int id = row.id;
    // Positions are 1-based among siblings; the root's 0 is replaced later by planFor.
    int child = 0;
    for (const Source &c : s.children)
        number(c, id, ++child, rows);
}

// What the statement's own query block does with its rows: groups them, aggregates them into
// one row, orders them (read from the statement's tokens outside parentheses).
struct BlockShape {
    bool groupBy = false, aggregate = false, orderBy = false;
};

BlockShape blockShape(std::string_view statement)
{
    BlockShape shape;
    std::vector<sql::Token> tokens;
    // An untokenizable statement yields a shape with nothing set, so no aggregation is added.
    try {
        tokens = sql::tokenize(statement);
    } catch (const sql::OraError &) {
        return shape;
    }
    // closing maps each "(" to its matching ")"; an unmatched "(" keeps tokens.size(), which ends
    // the scan below.
    std::vector<size_t> closing(tokens.size(), tokens.size());
    std::vector<size_t> open;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].is("("))
            open.push_back(i);
        else if (tokens[i].is(")") && !open.empty())
            closing[open.back()] = i, open.pop_back();
    }
    bool inSelectList = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const sql::Token &t = tokens[i];
        if (t.is("(")) {
            // Jumping to close skips everything inside the parentheses, so subqueries and calls do
            // not change the outer shape. An aggregate counts only in the select list and only
            // when not followed by OVER.
            const bool call = i > 0 && inSelectList && sql::isAggregateName(tokens[i - 1]);
            const size_t close = closing[i];
            if (call && !(close + 1 < tokens.size() && tokens[close + 1].is("OVER")))
                shape.aggregate = true;
            i = close;
            continue;
        }
        if (t.is("SELECT"))
            inSelectList = true;
        else if (t.is("FROM"))
            inSelectList = false;
        else if (t.is("GROUP") && i + 1 < tokens.size() && tokens[i + 1].is("BY"))
            shape.groupBy = true;
        else if (t.is("ORDER") && i + 1 < tokens.size() && tokens[i + 1].is("BY"))
            shape.orderBy = true;
        else if (t.is("UNION") || t.is("INTERSECT") || t.is("MINUS"))
            return {}; // a compound query's members are planned by the compound step
    }
    return shape;
}

// The rows a grouped query returns (its groups), counted by running it; nullopt when it
// cannot run without its binds.
std::optional<int64_t> groupCount(Session &session, const sql::Translation &t)
{
    sqlite3_stmt *st = nullptr;
    std::optional<int64_t> n;
    // The query is actually run to count its groups. A statement with bind parameters is not
    // stepped, and nullopt leaves the planner's estimate.
    if (sqlite3_prepare_v2(
            session.db(), ("SELECT count(*) FROM (" + t.sqlite + ")").c_str(), -1, &st, nullptr)
            == SQLITE_OK
        && sqlite3_bind_parameter_count(st) == 0 && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// Puts the aggregation the statement does above the row source that feeds it (under a final
// SORT ORDER BY): SORT AGGREGATE for aggregates without GROUP BY, HASH GROUP BY for a
// grouping (SORT GROUP BY when the rows are also ordered, which the sort then gives).
void addAggregation(
    Session &session, const sql::Translation &t, const BlockShape &shape, bool rule, Source &body)
{
    if (!shape.groupBy && !shape.aggregate)
        return;
    Source *at = &body;
    // The walk descends only through single-child ORDER BY sorts, reaching the source that feeds
    // them.
    while (at->operation == "SORT" && at->options == "ORDER BY" && at->children.size() == 1)
        at = &at->children.front();
    // When the planner already produced SORT GROUP BY it is relabelled, not doubled: HASH unless
    // the rows are also ordered.
    if (shape.groupBy && at->operation == "SORT" && at->options == "GROUP BY") {
        at->options = "GROUP BY";
        at->operation = shape.orderBy ? "SORT" : "HASH";
    } else {
        Source grouped;
        grouped.operation = shape.groupBy && !shape.orderBy ? "HASH" : "SORT";
        grouped.options = shape.groupBy ? "GROUP BY" : "AGGREGATE";
        // A new grouping node starts with its child's estimates and is put in the child's place.
        grouped.cost = at->cost;
        grouped.cardinality = at->cardinality;
        grouped.children.push_back(std::move(*at));
        *at = std::move(grouped);
    }
    if (rule)
        return;
    // An aggregate without GROUP BY returns one row; a grouping gets its counted groups, at least
    // 1, and keeps its estimate when it cannot be counted.
    if (!shape.groupBy) {
        at->cardinality = 1;
    } else if (const std::optional<int64_t> groups = groupCount(session, t)) {
        at->cardinality = std::max<int64_t>(1, *groups);
    }
    // A sort above the grouping sorts the groups.
    for (Source *s = &body; s != at; s = &s->children.front())
        s->cardinality = at->cardinality;
}

std::vector<PlanRow> planFor(
    Session &session, const sql::Translation &t, bool rule, std::string_view statement)
{
    // Aggregation is added only for SELECT, and before the root copies the body's cost and
    // cardinality.
    Source body = Planner(session, t, rule).plan();
    if (t.kind == sql::StatementKind::Select)
        addAggregation(session, t, blockShape(statement), rule, body);
    Source root;
    root.operation = t.kind == sql::StatementKind::Select ? "SELECT STATEMENT"
        : t.kind == sql::StatementKind::Update            ? "UPDATE STATEMENT"
                                                          : "DELETE STATEMENT";
    root.cost = body.cost;
    root.cardinality = body.cardinality;
    if (t.kind != sql::StatementKind::Select) {
        Source change;
        change.operation = t.kind == sql::StatementKind::Update ? "UPDATE" : "DELETE";
        // The changed table is the translation's first table, in main unless the statement names
        // an owner.
        change.objectName = t.tables.empty() ? std::string() : t.tables.front();
        change.database = t.targetOwner.empty() ? "main" : t.targetOwner;
        change.children.push_back(std::move(body));
        root.children.push_back(std::move(change));
    } else {
        root.children.push_back(std::move(body));
    }
    std::vector<PlanRow> rows;
    // The statement's row holds its cost as its position, as the server's does.
    number(root, std::nullopt, 0, rows);
    // The statement row's position is its cost capped at INT32_MAX, and is null under RULE.
    rows.front().position = root.cost
        ? std::optional<int>(int(std::min<int64_t>(*root.cost, INT32_MAX)))
        : std::nullopt;
    return rows;
}

void bindText(sqlite3_stmt *st, int index, const std::string &value)
{
    // An empty string is bound as null, so empty options, names and ids are stored as null.
    if (value.empty())
        sqlite3_bind_null(st, index); // '' is null on the server
    else
        sqlite3_bind_text(st, index, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
}

// An empty optional is bound as null; any value is bound as a 64-bit integer.
template <typename T> void bindNumber(sqlite3_stmt *st, int index, const std::optional<T> &value)
{
    if (value)
        sqlite3_bind_int64(st, index, static_cast<sqlite3_int64>(*value));
    else
        sqlite3_bind_null(st, index);
}

} // namespace

void ensurePlanTable(Session &session)
{
    // Checked first so that opening a session does not take the schema's write lock.
    sqlite3_stmt *st = nullptr;
    bool present = false;
    // Only main.sqlite_master is searched, so a PLAN_TABLE in another schema does not count.
    if (sqlite3_prepare_v2(session.db(),
            "SELECT 1 FROM main.sqlite_master WHERE name = 'PLAN_TABLE'", -1, &st, nullptr)
        == SQLITE_OK)
        present = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    if (!present)
        session.write(kCreatePlanTable);
}

void explainPlan(Session &session, const std::string &text)
{
    std::string statementId;
    const size_t start = parseHead(text, statementId);
    const std::string statement = text.substr(start);
    sql::Translation t;
    try {
        t = sql::translate(statement, session.context());
    } catch (sql::OraError &e) {
        // The offset is shifted by the head's length so errors point into the whole text, not just
        // the statement after FOR.
        e.offset += int(start);
        throw;
    }
    // Only SELECT, UPDATE and DELETE can be explained; any other kind raises 905 at the
    // statement's start.
    if (t.kind != sql::StatementKind::Select && t.kind != sql::StatementKind::Update
        && t.kind != sql::StatementKind::Delete)
        throw oraFail(905, {}, int(start));
    // The plan is that of the statement as it runs, hints and all.
    const PlanHints hints = readPlanHints(statement);
    applyPlanHints(session.db(), hints, t);
    // The statement is parsed, not run: unknown tables and columns fail here.
    if (!t.sqlite.empty()) {
        sqlite3_stmt *check = nullptr;
        // Only prepared and finalized, never stepped, so nothing is changed and unknown names fail
        // with SQLite's error.
        const int rc = sqlite3_prepare_v2(session.db(), t.sqlite.c_str(), -1, &check, nullptr);
        sqlite3_finalize(check);
        if (rc != SQLITE_OK)
            throw session.sqliteError(rc);
    }

    // The table is made sure of before beginChange, ahead of preparing the insert that needs it.
    ensurePlanTable(session);
    session.beginChange();
    sqlite3_stmt *insert = nullptr;
    const char *sql
        = "INSERT INTO main.PLAN_TABLE (STATEMENT_ID, TIMESTAMP, OPERATION, OPTIONS, "
          "OBJECT_OWNER, OBJECT_NAME, OBJECT_TYPE, OPTIMIZER, ID, PARENT_ID, POSITION, COST, "
          "CARDINALITY) VALUES (?1, datetime('now', 'localtime'), ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
          "?10, ?11, ?12)";
    // A failed prepare is finalized and then thrown as the session's error.
    int rc = sqlite3_prepare_v2(session.db(), sql, -1, &insert, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(insert);
        throw session.sqliteError(rc);
    }
    const bool rule = hints.rule;
    for (const PlanRow &row : planFor(session, t, rule, statement)) {
        // Each row resets the insert and rebinds all twelve parameters, so nothing carries over
        // from the row before.
        sqlite3_reset(insert);
        bindText(insert, 1, statementId);
        bindText(insert, 2, row.operation);
        bindText(insert, 3, row.options);
        // Rows without an object get no owner; main is shown as the session's user and any other
        // schema by its own name.
        bindText(insert, 4,
            row.objectName.empty()       ? std::string()
                : row.database == "main" ? session.context().user
                                         : row.database);
        bindText(insert, 5, row.objectName);
        bindText(insert, 6, row.objectType);
        // OPTIMIZER is set only on the statement row: RULE under that hint, ALL_ROWS otherwise.
        bindText(insert, 7, row.id == 0 ? (rule ? "RULE" : "ALL_ROWS") : std::string());
        sqlite3_bind_int(insert, 8, row.id);
        bindNumber(insert, 9, row.parent);
        bindNumber(insert, 10, row.position);
        bindNumber(insert, 11, row.cost);
        bindNumber(insert, 12, row.cardinality);
        rc = sqlite3_step(insert);
        // A failing insert is finalized before its error is thrown; rows inserted before it are
        // not removed here.
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(insert);
            throw session.sqliteError(rc);
        }
    }
    sqlite3_finalize(insert);
}

} // namespace qdsi::engine
