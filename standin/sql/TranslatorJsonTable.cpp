// JSON_TABLE in a FROM clause: SQLite's json_each over the rows' array (a table-valued function,
// so it may read the columns of the FROM items before it), one LEFT JOIN of json_each per NESTED
// PATH, and each column an expression over its row's JSON element.
#include "sql/Translator.h"

namespace qdsi::sql {

namespace {

// A column's value at a path of its row's element: a scalar as text (true and false as words),
// null for an object, an array or nothing there, as the server's default NULL ON ERROR.
std::string columnValue(const std::string &element, const std::string &path)
{
    const std::string p = quoteLiteral(path);
    return "(CASE json_type(" + element + ", " + p
        + ") WHEN 'true' THEN 'true' WHEN 'false' THEN 'false' WHEN 'object' THEN NULL "
          "WHEN 'array' THEN NULL ELSE json_extract("
        + element + ", " + p + ") END)";
}

} // namespace

std::string Translator::jsonTable(size_t &k, size_t end, TableRef &ref, const Scope &scope)
{
    const size_t open = k + 1, close = closing(open);
    const auto args = splitTop(open + 1, close, ",");
    if (args.size() != 2 || tok(args[1].first).type != TokenType::String)
        fail(907, args.size() < 2 ? close : args[1].first);
    const size_t columnsAt = findTop(args[1].first + 1, args[1].second, "COLUMNS");
    if (columnsAt >= args[1].second || !is(columnsAt + 1, "("))
        fail(3001, args[1].first + 1, "unimplemented feature: JSON_TABLE without COLUMNS");
    if (closing(columnsAt + 1) + 1 != args[1].second)
        fail(907, closing(columnsAt + 1) + 1);
    for (size_t w = args[1].first + 1; w < columnsAt; ++w)
        if (is(w, "ERROR"))
            fail(3001, w, "unimplemented feature: JSON_TABLE ERROR ON ERROR");

    // The alias after the parentheses (one of our own when none is given).
    size_t after = close + 1;
    if (is(after, "AS") && after + 1 < end && tok(after + 1).isName())
        ++after;
    std::string alias;
    if (after < end
        && (tok(after).type == TokenType::Quoted
            || (tok(after).type == TokenType::Identifier && !is(after, "JOIN") && !is(after, "LEFT")
                && !is(after, "RIGHT") && !is(after, "INNER") && !is(after, "CROSS")
                && !is(after, "FULL") && !is(after, "NATURAL") && !is(after, "ON")
                && !is(after, "WHERE")))) {
        alias = tok(after).upper;
        ++after;
    } else {
        alias = "QD_JSON_TABLE" + std::to_string(jsonColumns_.size());
    }
    ref.alias = alias;

    // The rows: the elements of the array at the path ([*] last), or the one value there.
    const std::string rowPath = tok(args[1].first).upper;
    checkJsonPath(rowPath, true, args[1].first);
    const size_t star = rowPath.find("[*]");
    if (star != std::string::npos && star + 3 != rowPath.size())
        fail(3001, args[1].first, "unimplemented feature: JSON path " + rowPath);
    const std::string doc = expr(args[0].first, args[0].second, scope);
    const std::string valid = "CASE WHEN json_valid(" + doc + ") THEN " + doc + " END";
    std::string spec = star != std::string::npos
        ? "json_each(" + valid + ", " + quoteLiteral(rowPath.substr(0, star)) + ")"
        : "json_each(CASE WHEN json_type(" + valid + ", " + quoteLiteral(rowPath)
            + ") IS NOT NULL THEN json_array(json_extract(" + valid + ", " + quoteLiteral(rowPath)
            + ")) END)";
    spec += " AS " + quoteName(alias);
    std::string joins;
    int nested = 0;
    jsonTableColumns(
        columnsAt + 1, closing(columnsAt + 1), quoteName(alias), alias, joins, nested, scope);
    k = after;
    return spec + joins;
}

void Translator::jsonTableColumns(size_t open, size_t close, const std::string &row,
    const std::string &alias, std::string &joins, int &nested, const Scope &scope)
{
    // Objects are read by path; any other element has no columns to read.
    const std::string element
        = "(CASE WHEN " + row + ".type IN ('object', 'array') THEN " + row + ".value END)";
    for (auto [cb, ce] : splitTop(open + 1, close, ",")) {
        if (cb >= ce)
            fail(904, cb);
        if (is(cb, "NESTED")) {
            if (row != quoteName(alias))
                fail(3001, cb, "unimplemented feature: JSON_TABLE NESTED PATH within NESTED PATH");
            size_t p = cb + 1;
            if (is(p, "PATH"))
                ++p;
            if (tok(p).type != TokenType::String || !is(p + 1, "COLUMNS") || !is(p + 2, "("))
                fail(907, p);
            const std::string path = tok(p).upper;
            checkJsonPath(path, true, p);
            const size_t star = path.find("[*]");
            if (star == std::string::npos || star + 3 != path.size())
                fail(3001, p, "unimplemented feature: JSON path " + path);
            const std::string inner = quoteName(alias + "_NESTED" + std::to_string(++nested));
            joins += " LEFT JOIN json_each(" + element + ", " + quoteLiteral(path.substr(0, star))
                + ") AS " + inner + " ON 1";
            if (closing(p + 2) + 1 != ce)
                fail(907, closing(p + 2) + 1);
            jsonTableColumns(p + 2, closing(p + 2), inner, alias, joins, nested, scope);
            continue;
        }
        if (!tok(cb).isName())
            fail(904, cb);
        const std::string name = tok(cb).upper;
        std::string value;
        if (is(cb + 1, "FOR") && is(cb + 2, "ORDINALITY")) {
            // The row's number among the elements of its array.
            value = "(coalesce(" + row + ".key, 0) + 1)";
        } else {
            const size_t pathAt = findTop(cb + 1, ce, "PATH");
            for (size_t w = cb + 1; w < ce; ++w)
                if (is(w, "EXISTS") || is(w, "ERROR"))
                    fail(3001, w, "unimplemented feature: JSON_TABLE " + tok(w).upper);
            std::string path = "$." + tok(cb).text;
            if (pathAt < ce) {
                if (tok(pathAt + 1).type != TokenType::String)
                    fail(907, pathAt + 1);
                path = tok(pathAt + 1).upper;
            }
            checkJsonPath(path, false, pathAt < ce ? pathAt + 1 : cb);
            value = columnValue(element, path);
        }
        jsonColumns_[alias + "." + name] = value;
        jsonColumns_[name] = value;
    }
}

} // namespace qdsi::sql
