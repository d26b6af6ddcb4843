/*
 * Carries out CREATE TABLE … AS query by building the table from the query's description rather
 * than letting SQLite infer column types. The statement is tokenized and split at the top-level AS
 * into a target and a query. The query is translated and prepared so its columns can be described,
 * and their NOT NULL is taken from source tables. Each column is then written as a definition with
 * a server type name from oracleTypeText. That CREATE TABLE is translated and run with its
 * reference-check triggers, and the new table is filled by INSERT … SELECT of the translated
 * query.
 */
#include "engine/CreateTableAs.h"

#include "engine/OraErrors.h"
#include "engine/Session.h"
#include "sql/Lexer.h"

#include <memory>

namespace qdsi::engine {

namespace {

// A name must start with a letter and hold only letters, digits, _, $ or #: "ID_1" passes, while
// "COUNT(*)" or an empty name fails, which makes createTableAs throw ORA-00998.
bool plainName(const std::string &name)
{
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'))
            return false;
    return true;
}

// Deleter for the unique_ptr below, so the prepared statement is finalized on every way out,
// thrown errors included.
struct Finalize {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};

} // namespace

std::string oracleTypeText(const sql::ColumnDescription &d)
{
    // A size of zero or below becomes 1: a CHAR described with size 0 gives "CHAR(1)".
    const auto sized = [](const char *name, int size) {
        return std::string(name) + "(" + std::to_string(size > 0 ? size : 1) + ")";
    };
    switch (d.dataType) {
    case 2:
        if (d.precision == 126 && d.scale == -127)
            return "FLOAT";
        // A negative scale is written as 0: precision 7 with scale -2 gives "NUMBER(7,0)".
        if (d.precision > 0)
            return "NUMBER(" + std::to_string(d.precision) + ","
                + std::to_string(d.scale < 0 ? 0 : d.scale) + ")";
        return "NUMBER";
    case 12:
        return "DATE";
    case 96:
        return sized("CHAR", d.dataSize);
    case 23:
        return sized("RAW", d.dataSize);
    case 8:
    case 112:
        return "CLOB";
    case 24:
    case 113:
        return "BLOB";
    case 187:
        // A scale of 0 or below falls back to 6 fractional digits, giving "TIMESTAMP(6)".
        return "TIMESTAMP(" + std::to_string(d.scale > 0 ? d.scale : 6) + ")";
    case 188:
        return "TIMESTAMP(" + std::to_string(d.scale > 0 ? d.scale : 6) + ") WITH TIME ZONE";
    case 232:
        return "TIMESTAMP(" + std::to_string(d.scale > 0 ? d.scale : 6) + ") WITH LOCAL TIME ZONE";
    case 104:
    case 11:
        return "VARCHAR2(18)";
    case 108:
        // A named type is written as schema.name, or just the name when no schema is described.
        if (!d.typeName.empty())
            return (d.typeSchema.empty() ? "" : d.typeSchema + ".") + d.typeName;
        return sized("VARCHAR2", d.dataSize);
    default:
        return sized("VARCHAR2", d.dataSize);
    }
}

bool createTableAs(Session &session, const std::string &oracleText)
{
    std::vector<sql::Token> tokens;
    try {
        tokens = sql::tokenize(oracleText);
    } catch (const sql::OraError &) {
        return false;
    }
    // Without a TABLE token, table ends at tokens.size() and the check below returns false.
    size_t table = 0;
    while (table < tokens.size() && !tokens[table].is("TABLE"))
        ++table;
    size_t as = table + 1;
    // Only top-level tokens count, and a "(" stops the scan, so a target with a column list is not
    // handled here and the call returns false.
    while (
        as < tokens.size() && tokens[as].depth == 0 && !tokens[as].is("AS") && !tokens[as].is("("))
        ++as;
    if (table + 1 >= as || as >= tokens.size() || !tokens[as].is("AS"))
        return false;
    const size_t targetBegin = static_cast<size_t>(tokens[table + 1].offset);
    const std::string target
        = oracleText.substr(targetBegin, static_cast<size_t>(tokens[as].offset) - targetBegin);
    // The query is everything after AS and is translated on its own.
    const std::string query = oracleText.substr(static_cast<size_t>(tokens[as].end));

    const sql::Translation q = sql::translate(query, session.context());
    if (q.kind != sql::StatementKind::Select)
        throw oraFail(928, {}, tokens[as].end); // missing SELECT keyword
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v2(session.db(), q.sqlite.c_str(), -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, Finalize> prepared(raw);
    if (rc != SQLITE_OK)
        throw session.sqliteError(rc);
    std::vector<sql::ColumnDescription> columns = sql::describe(raw, q);
    // A column taken from a table keeps its NOT NULL (a key column's too), as on the server.
    for (int i = 0; i < sqlite3_column_count(raw) && i < static_cast<int>(columns.size()); ++i) {
        const char *database = sqlite3_column_database_name(raw, i);
        const char *table = sqlite3_column_table_name(raw, i);
        const char *column = sqlite3_column_origin_name(raw, i);
        int notNull = 0, key = 0;
        // Only a column traced to a real table column gets metadata; an expression keeps the
        // nullability sql::describe gave it.
        if (database && table && column
            && sqlite3_table_column_metadata(
                   session.db(), database, table, column, nullptr, nullptr, &notNull, &key, nullptr)
                == SQLITE_OK)
            columns[static_cast<size_t>(i)].nullable = notNull == 0 && key == 0;
    }
    // The prepared query is needed only for its description and is finalized before the table is
    // written.
    prepared.reset();

    std::string definition, names;
    for (const sql::ColumnDescription &c : columns) {
        if (!plainName(c.name))
            throw oraFail(998); // must name this expression with a column alias
        definition += (definition.empty() ? "" : ", ") + sql::quoteName(c.name) + " "
            + oracleTypeText(c) + (c.nullable ? "" : " NOT NULL");
        names += (names.empty() ? "" : ", ") + sql::quoteName(c.name);
    }
    const sql::Translation create
        = sql::translate("CREATE TABLE " + target + " (" + definition + ")", session.context());
    session.write(create.sqlite.c_str());
    for (const std::string &trigger : create.referenceChecks)
        session.write(trigger.c_str());
    // The name SQLite got is cut from the translated CREATE TABLE: 13 characters skip "CREATE
    // TABLE ", and the name runs to the first " (".
    const size_t open = create.sqlite.find(" (");
    const std::string sqliteTarget = create.sqlite.substr(13, open - 13); // after CREATE TABLE
    session.write(("INSERT INTO " + sqliteTarget + " (" + names + ") SELECT " + names + " FROM ("
        + q.sqlite + ")")
                      .c_str());
    return true;
}

} // namespace qdsi::engine
