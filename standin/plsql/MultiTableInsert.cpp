/*
 * Rewrites an INSERT ALL or INSERT FIRST statement as separate INSERT ... SELECT statements, one
 * per INTO clause. isMultiTableInsert looks only at the first two words. splitMultiTableInsert
 * tokenizes the whole text and reads the WHEN, ELSE and INTO clauses in order, collecting the
 * conditions and the targets. It takes what follows them as the query, then builds each target's
 * WHERE from its condition. Every piece is cut out of the original text by token offsets, so
 * spacing and case inside a condition, column list or query are kept as written.
 */
#include "plsql/MultiTableInsert.h"

#include "plsql/CompileError.h"
#include "plsql/Lexer.h"
#include "plsql/PlsqlError.h"

namespace qdsi::plsql {

namespace {

// One INTO clause; "when" indexes the conditions collected so far, so all INTOs after one WHEN
// share its index.
struct Target {
    std::string table; // as written, with its owner
    std::string columns; // "(a, b)" or empty
    std::string values; // the VALUES list's inside, or empty for every column of the query
    int when = -1; // index of its WHEN condition; -1 unconditional, -2 the ELSE branch
};

} // namespace

// Tokenizes with a limit of 3 tokens, which is enough to see "INSERT ALL" or "INSERT FIRST"; text
// the lexer rejects counts as no multi-table insert rather than as an error.
bool isMultiTableInsert(std::string_view text)
{
    std::vector<Token> t;
    try {
        t = tokenize(text, 3);
    } catch (const CompileError &) {
        return false;
    }
    return t.size() >= 2 && t[0].is("INSERT") && (t[1].is("ALL") || t[1].is("FIRST"));
}

std::vector<std::string> splitMultiTableInsert(std::string_view text)
{
    std::vector<Token> t;
    try {
        t = tokenize(text);
    } catch (const CompileError &) {
        throw plsqlError(900, "invalid SQL statement");
    }
    // Assumes isMultiTableInsert held: token 1 is ALL or FIRST, and i then points at the first
    // WHEN, ELSE or INTO.
    size_t i = 1;
    const bool first = t[i++].is("FIRST");
    // Source text from the start of token "from" to the end of token "to - 1", original spacing
    // included; empty for an empty range.
    auto piece = [&](size_t from, size_t to) {
        return from >= to
            ? std::string()
            : std::string(text.substr(t[from].offset, t[to - 1].endOffset - t[from].offset));
    };
    // The end of a parenthesised list starting at k (the index after its ")").
    auto closing = [&](size_t k) {
        // Starts at the "(" at k (depth 1) and returns the index after its matching ")"; for "(a,
        // (b)) VALUES" it returns the index of VALUES.
        int depth = 0;
        for (; k < t.size() && t[k].kind != Token::Kind::End; ++k) {
            if (t[k].is("("))
                ++depth;
            else if (t[k].is(")") && --depth == 0)
                return k + 1;
        }
        throw plsqlError(907, "missing right parenthesis");
    };
    auto missing = [&](int code) { return plsqlError(code); };
    std::vector<std::string> conditions;
    std::vector<Target> targets;
    int when = -1;
    // Clauses are read until a token that is not WHEN, ELSE or INTO; that token starts the query.
    while (i < t.size() && t[i].kind != Token::Kind::End) {
        if (t[i].is("WHEN")) {
            size_t k = ++i;
            int depth = 0;
            // The condition runs to the first THEN outside parentheses, so a THEN inside a
            // parenthesised subexpression does not end it.
            while (
                k < t.size() && t[k].kind != Token::Kind::End && !(depth == 0 && t[k].is("THEN"))) {
                depth += t[k].is("(") ? 1 : t[k].is(")") ? -1 : 0;
                ++k;
            }
            if (k >= t.size() || !t[k].is("THEN"))
                throw missing(905);
            conditions.push_back(piece(i, k));
            // Every INTO that follows uses this condition until the next WHEN or ELSE.
            when = int(conditions.size()) - 1;
            i = k + 1;
            continue;
        }
        if (t[i].is("ELSE")) {
            when = -2;
            ++i;
            continue;
        }
        if (!t[i].is("INTO"))
            break;
        Target target;
        target.when = when;
        size_t k = ++i;
        // The table name is a run of names, quoted names and dots. It stops at "(" or at a keyword
        // that begins the next part; for example "INTO s.t (a) VALUES" gives "s.t".
        while (k < t.size()
            && (t[k].kind == Token::Kind::Name || t[k].kind == Token::Kind::QuotedName
                || t[k].is("."))
            && !t[k].is("VALUES") && !t[k].is("SELECT") && !t[k].is("WITH") && !t[k].is("INTO")
            && !t[k].is("WHEN") && !t[k].is("ELSE"))
            ++k;
        if (k == i)
            throw missing(903);
        target.table = piece(i, k);
        // A "(" followed by SELECT or WITH opens a parenthesised query, not a column list.
        if (k < t.size() && t[k].is("(") && !(t[k + 1].is("SELECT") || t[k + 1].is("WITH"))) {
            const size_t end = closing(k);
            target.columns = piece(k, end);
            k = end;
        }
        if (k < t.size() && t[k].is("VALUES")) {
            if (!t[k + 1].is("("))
                throw missing(906);
            const size_t end = closing(k + 1);
            // Only the inside of the parentheses is kept: for "VALUES (x, y)" tokens k + 2 up to
            // the one before ")" give "x, y".
            target.values = piece(k + 2, end - 1);
            k = end;
        }
        targets.push_back(std::move(target));
        i = k;
    }
    if (targets.empty())
        throw missing(926);
    // The End token, when present, is left out of the query.
    const size_t last = t.back().kind == Token::Kind::End ? t.size() - 1 : t.size();
    const std::string query = piece(i, last);
    if (query.empty())
        throw missing(928);
    // A row goes to a WHEN's targets when its condition holds (under FIRST: and no earlier one
    // held); to the ELSE targets when none held.
    auto noneOf = [&](size_t count) {
        std::string c = "CASE";
        for (size_t k = 0; k < count; ++k)
            c += " WHEN (" + conditions[k] + ") THEN 1";
        return c + " ELSE 0 END = 0";
    };
    std::vector<std::string> out;
    for (const Target &target : targets) {
        std::string where;
        // Under FIRST, a target of the second WHEN gets "(c1) AND CASE WHEN (c0) THEN 1 ELSE 0 END
        // = 0"; an unconditional target (-1) gets no WHERE at all.
        if (target.when >= 0) {
            where = "(" + conditions[size_t(target.when)] + ")";
            if (first && target.when > 0)
                where += " AND " + noneOf(size_t(target.when));
        } else if (target.when == -2) {
            where = noneOf(conditions.size());
        }
        // For example "INSERT INTO t (a, b) SELECT x, y FROM (query) WHERE (c0)". Without a VALUES
        // list, "SELECT *" passes on every column of the query.
        out.push_back("INSERT INTO " + target.table + (target.columns.empty() ? "" : " ")
            + target.columns + " SELECT " + (target.values.empty() ? "*" : target.values)
            + " FROM (" + query + ")" + (where.empty() ? "" : " WHERE " + where));
    }
    return out;
}

} // namespace qdsi::plsql
