/*
 * Reads the optimizer hints from the hint comment right after a statement's first word, then
 * rewrites the translated SQLite text so SQLite follows them. readPlanHints pulls out the comment
 * with hintText, tokenizes it, and collects RULE, ORDERED and the table access hints.
 * applyPlanHints finds each hinted table among the FROM items that fromClauses locates in the
 * SQLite text, and splices NOT INDEXED, INDEXED BY or CROSS JOIN in at the character offsets
 * recorded for that item. A rewrite is kept only if SQLite can prepare it, and after each accepted
 * change the text is parsed again because the old offsets have shifted. fromTables reuses the same
 * FROM parsing to list plain table names.
 */
#include "engine/PlanHints.h"

#include "engine/Catalogue.h"
#include "sql/Lexer.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qdsi::engine {

namespace {

bool isBlank(char c)
{
    // The cast to unsigned char keeps std::isspace defined for bytes above 127, which a plain char
    // may hold as negative values.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The hint comment's text: behind the first word, past blanks and ordinary comments.
std::string hintText(std::string_view text)
{
    size_t pos = 0;
    auto skip = [&](bool stopAtHint) {
        for (;;) {
            while (pos < text.size() && isBlank(text[pos]))
                ++pos;
            const std::string_view rest = text.substr(pos);
            if (stopAtHint && (rest.substr(0, 3) == "/*+" || rest.substr(0, 3) == "--+"))
                return;
            if (rest.substr(0, 2) == "/*") {
                const size_t end = text.find("*/", pos + 2);
                pos = end == std::string_view::npos ? text.size() : end + 2;
            } else if (rest.substr(0, 2) == "--") {
                const size_t end = text.find('\n', pos);
                pos = end == std::string_view::npos ? text.size() : end + 1;
            } else {
                return;
            }
        }
    };
    // Comments before the first word are all skipped, hint-shaped ones included, because a hint
    // counts only after the word.
    skip(false);
    const size_t word = pos;
    while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos])))
        ++pos;
    // Text that does not start with a letter, for example an opening parenthesis, has no hint.
    if (pos == word)
        return {};
    // Ordinary comments between the word and the hint are passed over. Only the first hint comment
    // is read.
    skip(true);
    if (text.substr(pos, 3) == "/*+") {
        const size_t end = text.find("*/", pos + 3);
        return std::string(
            text.substr(pos + 3, end == std::string_view::npos ? end : end - pos - 3));
    }
    if (text.substr(pos, 3) == "--+") {
        // The line form ends at the newline, or at the end of the text if there is none.
        const size_t end = text.find('\n', pos + 3);
        return std::string(
            text.substr(pos + 3, end == std::string_view::npos ? end : end - pos - 3));
    }
    return {};
}

// ---- the FROM items of the SQLite text ----

struct FromItem {
    // For a dotted name each dot shifts the name into owner. For a.b.c, owner ends as b and name
    // as c.
    std::string owner, name, alias; // name empty: a subquery or table function
    size_t end = 0; // just past the name or alias: where an index clause goes
    bool indexClause = false; // INDEXED BY or NOT INDEXED already given
    std::string join; // how it is joined to the item before: "," or the JOIN words; empty first
    // The byte offsets in the text of the separator before this item: the comma, or the span from
    // the first join word to the end of JOIN. ORDERED replaces this span.
    size_t joinBegin = 0, joinEnd = 0;
};

// An identifier in this list can be neither a table name nor an alias. So in "FROM t WHERE …" the
// WHERE ends the item rather than becoming t's alias. Tokens are compared in upper case.
bool clauseWord(const sql::Token &t)
{
    static const std::set<std::string> words = { "WHERE", "GROUP", "ORDER", "HAVING", "LIMIT",
        "UNION", "EXCEPT", "INTERSECT", "JOIN", "LEFT", "RIGHT", "INNER", "CROSS", "NATURAL",
        "FULL", "OUTER", "ON", "USING", "WINDOW", "NOT", "INDEXED", "RETURNING", "SET", "FROM" };
    return t.type == sql::TokenType::Identifier && words.count(t.upper) != 0;
}

// These words make up a join separator. The loop that reads a separator collects them up to and
// including JOIN.
bool joinWord(const sql::Token &t)
{
    return t.is("NATURAL") || t.is("LEFT") || t.is("RIGHT") || t.is("FULL") || t.is("OUTER")
        || t.is("INNER") || t.is("CROSS") || t.is("JOIN");
}

// Past the parenthesis that opens at i.
size_t pastParentheses(const std::vector<sql::Token> &tk, size_t i)
{
    // The closing parenthesis is found by its lexer depth, which must equal the opening one's
    // depth. If none is found, the result is tk.size(), so callers stop scanning.
    const int depth = tk[i].depth;
    for (++i; i < tk.size(); ++i)
        if (tk[i].is(")") && tk[i].depth == depth)
            return i + 1;
    return tk.size();
}

// Every FROM clause (and the target of an UPDATE) in the order of the text.
std::vector<std::vector<FromItem>> fromClauses(const std::string &text)
{
    const std::vector<sql::Token> tk = sql::tokenizeLeniently(text);
    std::vector<std::vector<FromItem>> clauses;
    // A FROM at any depth starts a clause, so subqueries get their own clauses, in text order.
    // UPDATE counts only as the statement's first token.
    for (size_t i = 0; i < tk.size(); ++i) {
        if (!tk[i].is("FROM") && !(tk[i].is("UPDATE") && i == 0))
            continue;
        const int depth = tk[i].depth;
        std::vector<FromItem> items;
        size_t j = i + 1;
        std::string join;
        size_t joinBegin = 0, joinEnd = 0;
        // Items are read only at the FROM's own depth; deeper tokens belong to subqueries or
        // argument lists.
        while (j < tk.size() && tk[j].type != sql::TokenType::End && tk[j].depth == depth) {
            FromItem item;
            item.join = join;
            item.joinBegin = joinBegin;
            item.joinEnd = joinEnd;
            // A parenthesized item such as a subquery is skipped whole and keeps an empty name.
            // Hints never attach to it, but its separator still counts for ORDERED.
            if (tk[j].is("(")) {
                j = pastParentheses(tk, j);
            } else if (tk[j].isName() && !clauseWord(tk[j])) {
                item.name = nameOf(tk[j++]);
                while (j + 1 < tk.size() && tk[j].is(".") && tk[j + 1].isName()) {
                    item.owner = item.name;
                    item.name = nameOf(tk[j + 1]);
                    j += 2;
                }
                // A name followed by parentheses is a table-valued function, so its name is
                // cleared.
                if (j < tk.size() && tk[j].is("(")) {
                    item.name.clear(); // a table function
                    j = pastParentheses(tk, j);
                }
            } else {
                break;
            }
            if (j < tk.size() && tk[j].is("AS"))
                ++j;
            if (j < tk.size() && tk[j].isName() && !clauseWord(tk[j]))
                item.alias = nameOf(tk[j++]);
            // This is the end of the last token read: the name, the alias, or the closing
            // parenthesis. j is past the FROM here, so j - 1 is valid. For "emp e", an index
            // clause goes in right after "e".
            item.end = static_cast<size_t>(tk[j - 1].end);
            // A clause the statement already has is stepped over and marked, so no hint adds a
            // second one. INDEXED BY covers three tokens: INDEXED, BY and the index name.
            if (j + 1 < tk.size() && tk[j].is("NOT") && tk[j + 1].is("INDEXED")) {
                item.indexClause = true;
                j += 2;
            } else if (j + 2 < tk.size() && tk[j].is("INDEXED") && tk[j + 1].is("BY")) {
                item.indexClause = true;
                j += 3;
            }
            items.push_back(std::move(item));
            // An ON or USING clause ends at the next separator of this level.
            if (j < tk.size() && (tk[j].is("ON") || tk[j].is("USING"))) {
                for (++j; j < tk.size() && tk[j].type != sql::TokenType::End; ++j) {
                    if (tk[j].depth < depth)
                        break;
                    if (tk[j].depth == depth && !tk[j].is(")")
                        && (tk[j].is(",") || joinWord(tk[j])
                            || (clauseWord(tk[j]) && !tk[j].is("NOT") && !tk[j].is("ON")
                                && !tk[j].is("USING"))))
                        break;
                }
            }
            // The comma's offsets are held for the next item, which records them as its separator.
            if (j < tk.size() && tk[j].is(",") && tk[j].depth == depth) {
                join.assign(1, ','); // not = ",": GCC 12 at -O3 warns falsely of overlapping copies
                joinBegin = static_cast<size_t>(tk[j].offset);
                joinEnd = static_cast<size_t>(tk[j].end);
                ++j;
                continue;
            }
            // For "LEFT OUTER JOIN", join becomes "LEFT OUTER JOIN" and the offsets run from the
            // start of LEFT to the end of JOIN.
            if (j < tk.size() && joinWord(tk[j]) && tk[j].depth == depth) {
                join.clear();
                joinBegin = static_cast<size_t>(tk[j].offset);
                while (j < tk.size() && joinWord(tk[j])) {
                    join += (join.empty() ? "" : " ") + tk[j].upper;
                    joinEnd = static_cast<size_t>(tk[j].end);
                    if (tk[j++].is("JOIN"))
                        break;
                }
                continue;
            }
            // Any other token, such as WHERE, ORDER or the end, closes the clause.
            break;
        }
        // A FROM that yielded no item adds no clause.
        if (!items.empty())
            clauses.push_back(std::move(items));
    }
    return clauses;
}

bool prepares(sqlite3 *db, const std::string &text)
{
    sqlite3_stmt *st = nullptr;
    // Only prepares the statement to test whether SQLite accepts it, then finalizes it at once
    // without running anything.
    const int rc = sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr);
    sqlite3_finalize(st);
    return rc == SQLITE_OK;
}

// SQLite's plan of a text, its steps one a line.
std::string queryPlan(sqlite3 *db, const std::string &text)
{
    std::string plan;
    sqlite3_stmt *st = nullptr;
    // Column 3 of EXPLAIN QUERY PLAN holds each step's detail text, for example "SEARCH e USING
    // INDEX …". If preparing fails, the plan is empty.
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + text).c_str(), -1, &st, nullptr)
        == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            if (const auto *d = sqlite3_column_text(st, 3))
                plan += reinterpret_cast<const char *>(d) + std::string("\n");
    sqlite3_finalize(st);
    return plan;
}

const FromItem *itemNamed(
    const std::vector<std::vector<FromItem>> &clauses, const std::string &table)
{
    // Returns the first named item across all clauses in text order whose alias or name equals the
    // table exactly. Unnamed items are skipped.
    for (const auto &clause : clauses)
        for (const FromItem &item : clause)
            if (!item.name.empty() && (item.alias == table || item.name == table))
                return &item;
    return nullptr;
}

// SQLite's names of the item's indexes: those named (by the server's names), else all.
std::vector<std::string> sqliteIndexes(
    sqlite3 *db, const FromItem &item, const std::vector<std::string> &named)
{
    CatalogueParts parts;
    // Only the table's indexes are read. A table with no owner is looked up in the main schema.
    parts.columns = parts.constraints = false;
    parts.table = item.name;
    std::vector<std::string> out;
    const Catalogue cat = readCatalogue(db, item.owner.empty() ? "main" : item.owner, parts);
    // When the hint names no index, every index of the table becomes a candidate, in the
    // catalogue's order.
    if (named.empty()) {
        for (const CatalogueIndex &ix : cat.indexes)
            out.push_back(ix.sqliteName);
        return out;
    }
    // Named indexes are kept in the hint's order. Names the catalogue lacks are dropped, so a hint
    // naming only unknown indexes yields no candidate.
    for (const std::string &name : named)
        for (const CatalogueIndex &ix : cat.indexes)
            if (ix.name == name)
                out.push_back(ix.sqliteName);
    return out;
}

std::string withText(const std::string &text, size_t at, size_t end, const std::string &insert)
{
    // Replaces the bytes from at up to end with insert. With at equal to end it only inserts.
    return text.substr(0, at) + insert + text.substr(end);
}

} // namespace

std::vector<FromTable> fromTables(const std::string &sqliteText)
{
    std::vector<FromTable> out;
    // Subqueries and table functions have no name and are left out.
    for (const auto &clause : fromClauses(sqliteText))
        for (const FromItem &item : clause)
            if (!item.name.empty())
                out.push_back({ item.owner, item.name, item.alias });
    return out;
}

PlanHints readPlanHints(std::string_view oracleText)
{
    PlanHints hints;
    const std::string text = hintText(oracleText);
    if (text.empty())
        return hints;
    const std::vector<sql::Token> tk = sql::tokenizeLeniently(text);
    // Tokens between hints that are not identifiers, such as commas, are passed over.
    for (size_t i = 0; i < tk.size() && tk[i].type != sql::TokenType::End; ++i) {
        if (tk[i].type != sql::TokenType::Identifier)
            continue;
        const std::string hint = tk[i].upper;
        std::vector<std::string> arguments;
        // Arguments are the names directly inside the hint's parentheses. "INDEX(e emp_ix)" gives
        // e and emp_ix. In "FULL(@sel$1 e)" the query block is skipped, leaving e.
        if (i + 1 < tk.size() && tk[i + 1].is("(")) {
            const size_t close = pastParentheses(tk, i + 1);
            for (size_t k = i + 2; k + 1 < close; ++k) {
                if (tk[k].is("@")) {
                    ++k; // a query block: @sel$1
                    continue;
                }
                if (tk[k].is("(")) {
                    k = pastParentheses(tk, k) - 1; // an index given by its columns
                    continue;
                }
                if (tk[k].isName() && tk[k].depth == tk[i + 1].depth + 1)
                    arguments.push_back(nameOf(tk[k]));
            }
            // Scanning resumes after the hint's closing parenthesis.
            i = close - 1;
        }
        if (hint == "RULE") {
            hints.rule = true;
        } else if (hint == "ORDERED") {
            hints.ordered = true;
        } else if (hint == "FULL") {
            // FULL may name several tables, and each becomes its own access hint.
            for (const std::string &table : arguments)
                hints.access.push_back({ AccessHint::Full, table, {} });
        } else if ((hint == "INDEX" || hint == "INDEX_ASC" || hint == "INDEX_DESC"
                       || hint == "NO_INDEX")
            && !arguments.empty()) {
            AccessHint h;
            // INDEX_ASC and INDEX_DESC are followed as INDEX. The first argument is the table and
            // the rest are indexes. An index hint naming no table is dropped.
            h.kind = hint == "NO_INDEX" ? AccessHint::NoIndex : AccessHint::Index;
            h.table = arguments.front();
            h.indexes.assign(arguments.begin() + 1, arguments.end());
            hints.access.push_back(std::move(h));
        }
    }
    return hints;
}

void applyPlanHints(sqlite3 *db, const PlanHints &hints, sql::Translation &t)
{
    // An empty translation, or no hints, leaves the text untouched.
    if (t.sqlite.empty() || hints.empty())
        return;
    std::string text = t.sqlite;
    for (const AccessHint &h : hints.access) {
        // The FROM items are parsed again for every hint, because an earlier insertion has moved
        // the offsets.
        const auto clauses = fromClauses(text);
        const FromItem *item = itemNamed(clauses, h.table);
        // If the item already has an index clause, from the statement or from an earlier hint, the
        // later hint is ignored, so the first hint for a table wins.
        if (!item || item->indexClause)
            continue;
        // FULL and NO_INDEX both become NOT INDEXED.
        if (h.kind != AccessHint::Index) {
            const std::string hinted = withText(text, item->end, item->end, " NOT INDEXED");
            if (prepares(db, hinted))
                text = hinted;
            continue;
        }
        // Without a name, an index the table is searched by before one it is only read in the
        // order of.
        const std::string searched
            = "SEARCH " + (item->alias.empty() ? item->name : item->alias) + " USING";
        std::string fallback;
        bool chosen = false;
        for (const std::string &index : sqliteIndexes(db, *item, h.indexes)) {
            const std::string hinted
                = withText(text, item->end, item->end, " INDEXED BY " + sql::quoteName(index));
            if (!prepares(db, hinted))
                continue;
            // A named index is taken as soon as it prepares, without looking at the plan. Without
            // names, a candidate is taken only if the plan searches the table through it.
            if (!h.indexes.empty() || queryPlan(db, hinted).find(searched) != std::string::npos) {
                text = hinted;
                chosen = true;
                break;
            }
            // The first candidate that prepares but is only read in order is remembered.
            if (fallback.empty())
                fallback = hinted;
        }
        // If no candidate searched the table, the remembered one is used. If none prepared, the
        // text stays as it was.
        if (!chosen && !fallback.empty())
            text = fallback;
    }
    if (hints.ordered) {
        for (const auto &clause : fromClauses(text)) {
            // A clause of one item has nothing to order.
            if (clause.size() < 2)
                continue;
            // From the last item back, so the offsets before stay right.
            std::string hinted = text;
            for (size_t k = clause.size(); k-- > 1;) {
                const FromItem &item = clause[k];
                // Only a comma, JOIN and INNER JOIN become CROSS JOIN; outer and natural joins
                // stay as written. So "FROM a, b JOIN c" becomes "FROM a CROSS JOIN b  CROSS JOIN
                // c". Item 0 has no separator, so the loop stops at k = 1.
                if (item.join == "," || item.join == "JOIN" || item.join == "INNER JOIN")
                    hinted = withText(hinted, item.joinBegin, item.joinEnd, " CROSS JOIN");
            }
            if (hinted != text && prepares(db, hinted))
                text = hinted;
            // Only the first clause with two or more items is tried, whether or not its rewrite
            // prepares.
            break;
        }
    }
    // The translation changes only here, with just the rewrites that prepared.
    t.sqlite = text;
}

} // namespace qdsi::engine
