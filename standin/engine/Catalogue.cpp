#include "engine/Catalogue.h"

#include "engine/CreateTableAs.h"
#include "engine/Database.h"
#include "engine/Sequences.h"

#include "sql/Dialect.h"
#include "sql/Lexer.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

namespace qdsi::engine {

namespace {

// An indexed column under the table's own name for it: a quoted mixed-case name keeps its case.
std::string tableColumnName(const CatalogueTable &table, const std::string &indexed)
{
    for (const CatalogueColumn &c : table.columns)
        if (c.name == indexed)
            return c.name;
    for (const CatalogueColumn &c : table.columns)
        if (sql::upperCase(c.name) == sql::upperCase(indexed))
            return c.name;
    return sql::upperCase(indexed);
}

bool internalName(const std::string &name)
{
    const std::string u = sql::upperCase(name);
    // The stored-code views (user_source, user_errors, ...) live in the schema file as SQLite
    // views but belong to the dictionary, not to the user's objects.
    static const char *const dictionaryViews[] = { "USER_SOURCE", "ALL_SOURCE", "USER_ERRORS",
        "ALL_ERRORS", "USER_DEPENDENCIES", "ALL_DEPENDENCIES" };
    for (const char *view : dictionaryViews)
        if (u == view)
            return true;
    // PLAN_TABLE is the server's table for EXPLAIN PLAN (engine/ExplainPlan), not the user's.
    if (u == "PLAN_TABLE")
        return true;
    return u.rfind("SQLITE_", 0) == 0 || u.rfind("QDSI_", 0) == 0 || u.rfind("QD_", 0) == 0;
}

std::string text(sqlite3_stmt *st, int i)
{
    const auto *t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char *>(t) : "";
}

// Runs `sql` and calls `row` for each result row; a statement that cannot be prepared (a side
// table that does not exist yet) yields nothing.
void each(sqlite3 *db, const std::string &sql, const std::function<void(sqlite3_stmt *)> &row,
    const std::string &bind = {})
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return;
    }
    if (!bind.empty())
        sqlite3_bind_text(st, 1, bind.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
}

// The Oracle column type from the declared type the translation wrote.
void columnType(const std::string &declared, CatalogueColumn &c)
{
    const sql::ColumnDescription d = sql::describeDeclaredType(declared);
    std::string words = sql::upperCase(declared.substr(0, declared.find('(')));
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    const bool sized = declared.find('(') != std::string::npos;
    switch (d.dataType) {
    case 2:
        c.length = 22;
        if (words.rfind("FLOAT", 0) == 0) {
            c.dataType = "FLOAT", c.precision = d.precision;
        } else if (words.rfind("INT", 0) == 0 || words == "SMALLINT") {
            c.dataType = "NUMBER", c.scale = 0; // INTEGER: NUMBER(*,0)
        } else {
            c.dataType = "NUMBER";
            if (sized)
                c.precision = d.precision, c.scale = d.scale < 0 ? 0 : d.scale;
        }
        break;
    case 12:
        c.dataType = "DATE", c.length = 7;
        break;
    case 8:
        c.dataType = "LONG", c.length = 0;
        break;
    case 24:
        c.dataType = "LONG RAW", c.length = 0;
        break;
    case 23:
        c.dataType = "RAW", c.length = d.dataSize;
        break;
    case 96:
        c.dataType = words.rfind("NCHAR", 0) == 0 ? "NCHAR" : "CHAR", c.length = d.dataSize;
        break;
    case 112:
        c.dataType = "CLOB", c.length = 4000;
        break;
    case 113:
        c.dataType = "BLOB", c.length = 4000;
        break;
    case 187:
        c.dataType = "TIMESTAMP(" + std::to_string(d.scale) + ")", c.length = 11;
        break;
    case 104:
        c.dataType = "ROWID", c.length = 10;
        break;
    default:
        c.dataType = words.rfind("NVARCHAR2", 0) == 0 ? "NVARCHAR2" : "VARCHAR2";
        c.length = d.dataSize;
        // The translation keeps an object type's name, one word, as the declared type.
        if (d.dataType == 1 && !sized && words.find(' ') == std::string::npos && !words.empty()
            && words != "VARCHAR2" && words != "VARCHAR" && words != "NVARCHAR2" && words != "TEXT"
            && words != "XMLTYPE")
            c.dataType = words, c.objectType = true;
    }
}

} // namespace

void oracleColumnType(const std::string &declared, CatalogueColumn &c)
{
    columnType(declared, c);
}

const CatalogueTable *Catalogue::table(const std::string &name) const
{
    // The tables are read in SQLite's byte order of their names, which is std::string's: a
    // schema of many tables is searched, not walked.
    const auto found = std::lower_bound(tables.begin(), tables.end(), name,
        [](const CatalogueTable &t, const std::string &n) { return t.name < n; });
    return found != tables.end() && found->name == name ? &*found : nullptr;
}

bool isGeneratedConstraintName(const std::string &name)
{
    return name.size() > 5 && name.rfind("SYS_C", 0) == 0
        && std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string generatedConstraintName(int64_t rootpage, int ordinal)
{
    std::string number = std::to_string(rootpage * 100 + ordinal);
    if (number.size() < 6)
        number.insert(0, 6 - number.size(), '0');
    return "SYS_C" + number;
}

std::string constraintNamed(const Catalogue &catalogue, const std::string &table,
    const std::string &types, std::vector<std::string> columns)
{
    std::sort(columns.begin(), columns.end());
    for (const CatalogueConstraint &c : catalogue.constraints) {
        if (c.table != table || types.find(c.type) == std::string::npos || !c.enabled)
            continue;
        std::vector<std::string> mine = c.columns;
        std::sort(mine.begin(), mine.end());
        if (mine == columns)
            return c.name;
    }
    return {};
}

namespace {

// The pieces of one schema's catalogue are read in this order: tables and views (keeping each
// table's DDL), their columns, the default texts noted in the DDL, the constraints named in the
// DDL and the disabled ones, the foreign keys' referenced keys, indexes, then the side tables.
struct TableDdl {
    std::string name, sql;
    int64_t rootpage;
};

struct CatalogueReader {
    sqlite3 *db;
    std::string database; // the attached database's name
    std::string schema; // and quoted as a name
    std::string quotedSchema; // and as a literal, for the table-valued pragmas
    Catalogue cat;
    std::vector<TableDdl> ddls;
    // Whether readTables keeps each table's DDL, which only the columns, constraints and indexes
    // are read from: a reader of names alone leaves it, a copy of every table's definition.
    bool keepDdls = true;

    CatalogueReader(sqlite3 *db, const std::string &database)
        : db(db)
        , database(database)
        , quotedSchema(sql::quoteLiteral(database))
    {
        schema = "\"";
        for (char c : database)
            schema += c == '"' ? std::string("\"\"") : std::string(1, c);
        schema += "\"";
    }

    void readTables(const std::set<std::string> *only = nullptr);
    std::set<std::string> tablesWithIndexes();
    void readColumns(CatalogueTable &t);
    void readDefaultNotes(const TableDdl &d);
    void readConstraints(const TableDdl &d);
    void readDisabledConstraints();
    void resolveReferencedKeys();
    void readIndexes(const CatalogueTable &t);
    void readSideTables();
};

// A view's query as the user wrote it: the note the translation left, else the text after AS.
std::string viewQuery(const std::string &sql)
{
    std::string query;
    const size_t open = sql.find("/*QD:");
    if (sql::readOracleNote(sql, open == std::string::npos ? sql.size() : open, sql.size(), query))
        return query;
    const size_t as = sql::upperCase(sql).find(" AS ");
    return as == std::string::npos ? sql : sql.substr(as + 4);
}

// The tables and views of the schema, or those named in `only`, in the order of their names.
void CatalogueReader::readTables(const std::set<std::string> *only)
{
    std::string names;
    if (only) {
        if (only->empty())
            return;
        for (const std::string &name : *only)
            names += (names.empty() ? "" : ", ") + sql::quoteLiteral(name);
    }
    each(db,
        "SELECT type, name, sql, rootpage FROM " + schema
            + ".sqlite_master "
              "WHERE type IN ('table', 'view')"
            + (only ? " AND name IN (" + names + ")" : std::string()) + " ORDER BY name",
        [&](sqlite3_stmt *st) {
            const std::string name = text(st, 1);
            if (internalName(name))
                return;
            CatalogueTable t;
            t.name = name;
            t.view = text(st, 0) == "view";
            t.rootpage = sqlite3_column_int64(st, 3);
            const std::string sql = text(st, 2);
            if (t.view)
                t.viewText = viewQuery(sql);
            else if (keepDdls)
                ddls.push_back({ name, sql, t.rootpage });
            cat.tables.push_back(std::move(t));
        });
}

// The tables that have an index of their own or behind a key: SQLite lists every index in its
// catalogue, so the tables without one need no look at their indexes.
std::set<std::string> CatalogueReader::tablesWithIndexes()
{
    std::set<std::string> out;
    each(db, "SELECT DISTINCT tbl_name FROM " + schema + ".sqlite_master WHERE type = 'index'",
        [&](sqlite3_stmt *st) { out.insert(text(st, 0)); });
    return out;
}

// A view's column over an expression (sum(a * b), a date plus days) has no declared type in
// SQLite: its type is the one the view's query gives the expression, as a describe of the query
// would report it.
namespace {
void typeViewExpressions(sqlite3 *db, const std::string &quotedSchema, CatalogueTable &t,
    const std::vector<bool> &untyped)
{
    if (std::find(untyped.begin(), untyped.end(), true) == untyped.end())
        return;
    sql::Translation q;
    try {
        q = sql::translate(t.viewText, sql::SessionContext {});
    } catch (const sql::OraError &) {
        return;
    }
    if (q.selectItems.size() != t.columns.size())
        return;
    // The declared type of a column the expression is over (max(price)), from the view's FROM.
    auto declaredType = [&](const std::string &qualifier, const std::string &column) {
        std::string found;
        for (const sql::TableRef &from : q.from) {
            if (!found.empty() || from.collection
                || (!qualifier.empty() && qualifier != from.alias && qualifier != from.name))
                continue;
            each(
                db,
                "SELECT type FROM pragma_table_info(?1, "
                    + (from.owner.empty() ? quotedSchema : sql::quoteLiteral(from.owner))
                    + ") WHERE name = " + sql::quoteLiteral(column) + " COLLATE NOCASE",
                [&](sqlite3_stmt *st) { found = text(st, 0); }, from.name);
        }
        return found;
    };
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const sql::SelectItem &item = q.selectItems[i];
        if (!untyped[i] || item.star)
            continue;
        CatalogueColumn typed;
        const std::string source = item.sourceColumn.empty()
            ? std::string()
            : declaredType(item.sourceQualifier, item.sourceColumn);
        if (item.typeKnown && item.typeIfSourceIsDate.dataType != 0 && !source.empty()
            && sql::describeDeclaredType(source).dataType == 12)
            columnType(oracleTypeText(item.typeIfSourceIsDate), typed);
        else if (item.typeKnown)
            columnType(oracleTypeText(item.type), typed);
        else if (!source.empty())
            columnType(source, typed);
        else
            continue;
        t.columns[i].dataType = typed.dataType;
        t.columns[i].length = typed.length;
        t.columns[i].precision = typed.precision;
        t.columns[i].scale = typed.scale;
    }
}
} // namespace

void CatalogueReader::readColumns(CatalogueTable &t)
{
    std::vector<bool> untyped;
    each(
        db,
        "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1, " + quotedSchema
            + ")",
        [&](sqlite3_stmt *st) {
            CatalogueColumn c;
            c.name = text(st, 0);
            columnType(text(st, 1), c);
            // A primary-key column is NOT NULL on the server, also where SQLite's key is not.
            c.nullable = sqlite3_column_int(st, 2) == 0 && sqlite3_column_int(st, 4) == 0;
            std::string dflt = text(st, 3);
            if (sqlite3_column_type(st, 3) != SQLITE_NULL) {
                std::string note;
                const size_t open = dflt.find("/*QD:");
                if (open != std::string::npos && sql::readOracleNote(dflt, open, dflt.size(), note))
                    dflt = note;
                else if (dflt.size() >= 2 && dflt.front() == '(' && dflt.back() == ')')
                    dflt = dflt.substr(1, dflt.size() - 2);
                c.defaultText = dflt;
            }
            c.columnId = static_cast<int>(t.columns.size()) + 1;
            t.columns.push_back(std::move(c));
            untyped.push_back(text(st, 1).empty());
        },
        t.name);
    if (t.view)
        typeViewExpressions(db, quotedSchema, t, untyped);
}

// SQLite's dflt_value stops before the note, so the default texts are read from the DDL.
void CatalogueReader::readDefaultNotes(const TableDdl &d)
{
    const CatalogueTable *found = cat.table(d.name);
    if (!found)
        return;
    CatalogueTable *t = &cat.tables[static_cast<size_t>(found - cat.tables.data())];
    std::vector<sql::Token> tk;
    try {
        tk = sql::tokenize(d.sql);
    } catch (const sql::OraError &) {
        return;
    }
    // Top-level elements of the column list: "NAME TYPE ... DEFAULT (...) /*QD:text*/".
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i + 1 < tk.size(); ++i) {
        if (tk[i].is("(") && ++depth == 1) {
            start = i + 1;
        } else if ((tk[i].is(",") && depth == 1) || (tk[i].is(")") && depth-- == 1)) {
            for (size_t k = start; k < i; ++k) {
                if (!tk[k].is("DEFAULT"))
                    continue;
                const std::string column = tk[start].upper;
                std::string note;
                const size_t open = d.sql.find("/*QD:", static_cast<size_t>(tk[k].end));
                if (open < static_cast<size_t>(tk[i].offset)
                    && sql::readOracleNote(d.sql, open, d.sql.size(), note))
                    for (CatalogueColumn &c : t->columns)
                        if (c.name == column)
                            c.defaultText = note;
                break;
            }
            start = i + 1;
        }
    }
}

// A constraint of `table` as the DDL describes it, without its name. A foreign key's referenced
// key is left as the parent table's name, then a line per referenced column, for
// resolveReferencedKeys.
CatalogueConstraint constraintFrom(const std::string &table, const sql::ConstraintInfo &info)
{
    CatalogueConstraint c;
    c.table = table;
    c.type = info.kind == "PRIMARY KEY" ? 'P'
        : info.kind == "UNIQUE"         ? 'U'
        : info.kind == "FOREIGN KEY"    ? 'R'
                                        : 'C';
    c.columns = info.columns;
    c.checkText = info.checkText;
    if (c.type == 'R') {
        c.deleteRule = info.onDeleteCascade ? "CASCADE" : "NO ACTION";
        c.refConstraint = info.refTable;
        if (!info.refColumns.empty()) {
            c.refConstraint += '\n';
            for (const std::string &col : info.refColumns)
                c.refConstraint += col + '\n';
        }
    } else {
        c.condition = info.condition;
    }
    return c;
}

// Constraints named as the DDL names them, else generated names in DDL order.
void CatalogueReader::readConstraints(const TableDdl &d)
{
    int ordinal = 0;
    const CatalogueTable *t = cat.table(d.name);
    const std::vector<sql::ConstraintInfo> infos = sql::tableConstraints(d.sql);
    std::vector<std::string> keyColumns;
    for (const sql::ConstraintInfo &info : infos)
        if (info.kind == "PRIMARY KEY")
            keyColumns = info.columns;
    for (const sql::ConstraintInfo &info : infos) {
        ++ordinal;
        // The server makes no NOT NULL constraint of its own for a key column.
        if (info.kind == "NOT NULL" && info.name.empty() && !info.columns.empty()
            && std::find(keyColumns.begin(), keyColumns.end(), info.columns[0]) != keyColumns.end())
            continue;
        if (t && info.kind == "NOT NULL" && !info.columns.empty()
            && std::none_of(t->columns.begin(), t->columns.end(),
                [&](const CatalogueColumn &x) { return x.name == info.columns[0]; }))
            continue;
        CatalogueConstraint c = constraintFrom(d.name, info);
        // A rebuilt table keeps the generated names of its constraints written out.
        c.generatedName = info.name.empty() || isGeneratedConstraintName(info.name);
        c.name = info.name.empty() ? generatedConstraintName(d.rootpage, ordinal) : info.name;
        cat.constraints.push_back(std::move(c));
    }
}

// Disabled constraints are kept in a side table as the clause that would make them again.
void CatalogueReader::readDisabledConstraints()
{
    if (!hasTable(db, database, disabledConstraintTable))
        return;
    each(db,
        "SELECT TABLE_NAME, COLUMN_NAME, CLAUSE FROM " + schema + "." + disabledConstraintTable
            + " ORDER BY TABLE_NAME, rowid",
        [&](sqlite3_stmt *st) {
            const std::string column = text(st, 1);
            const std::string ddl = "CREATE TABLE X ("
                + (column.empty() ? "" : sql::quoteName(column) + " ") + text(st, 2) + ")";
            for (const sql::ConstraintInfo &info : sql::tableConstraints(ddl)) {
                CatalogueConstraint c = constraintFrom(text(st, 0), info);
                c.name = info.name;
                c.generatedName = isGeneratedConstraintName(info.name);
                c.enabled = false;
                cat.constraints.push_back(std::move(c));
            }
        });
}

// A foreign key references the parent's primary key, or the key over the listed columns.
void CatalogueReader::resolveReferencedKeys()
{
    for (CatalogueConstraint &c : cat.constraints) {
        if (c.type != 'R')
            continue;
        std::vector<std::string> cols;
        std::string table = c.refConstraint;
        const size_t nl = table.find('\n');
        if (nl != std::string::npos) {
            size_t p = nl + 1;
            while (p < table.size()) {
                const size_t q = table.find('\n', p);
                cols.push_back(table.substr(p, q - p));
                p = q + 1;
            }
            table.resize(nl);
        }
        std::string name;
        for (const CatalogueConstraint &k : cat.constraints)
            if (name.empty() && k.table == table && k.type == 'P')
                name = cols.empty() ? k.name : std::string();
        if (!cols.empty())
            name = constraintNamed(cat, table, "PU", cols);
        c.refConstraint = name;
    }
}

// Indexes: those created by CREATE INDEX, and the ones behind keys under the key's name.
void CatalogueReader::readIndexes(const CatalogueTable &t)
{
    const size_t first = cat.indexes.size();
    std::vector<bool> explicitIndex;
    each(
        db,
        "SELECT name, \"unique\", origin FROM pragma_index_list(?1, " + quotedSchema
            + ") ORDER BY seq DESC",
        [&](sqlite3_stmt *st) {
            CatalogueIndex ix;
            const std::string sqliteName = text(st, 0);
            ix.sqliteName = sqliteName;
            ix.table = t.name;
            ix.unique = sqlite3_column_int(st, 1) != 0;
            each(
                db, "SELECT name FROM pragma_index_info(?1, " + quotedSchema + ") ORDER BY seqno",
                [&](sqlite3_stmt *c) { ix.columns.push_back(tableColumnName(t, text(c, 0))); },
                sqliteName);
            if (text(st, 2) == "c") {
                ix.name = sqliteName;
            } else {
                ix.name = constraintNamed(cat, t.name, "PU", ix.columns);
                if (ix.name.empty())
                    return;
            }
            explicitIndex.push_back(text(st, 2) == "c");
            cat.indexes.push_back(std::move(ix));
        },
        t.name);
    // A key over the columns of an index made before it (CREATE UNIQUE INDEX x … then ALTER
    // TABLE … ADD CONSTRAINT x PRIMARY KEY) uses that index on the server: one index, not two.
    std::vector<CatalogueIndex> kept;
    for (size_t i = first; i < cat.indexes.size(); ++i) {
        const CatalogueIndex &ix = cat.indexes[i];
        bool covered = false;
        for (size_t j = first; j < cat.indexes.size() && !explicitIndex[i - first]; ++j)
            covered |= explicitIndex[j - first] && cat.indexes[j].columns == ix.columns;
        if (!covered)
            kept.push_back(ix);
    }
    cat.indexes.resize(first);
    for (CatalogueIndex &ix : kept)
        cat.indexes.push_back(std::move(ix));
}

// Sequences, synonyms and materialized views live in side tables of the schema file.
void CatalogueReader::readSideTables()
{
    const char *file = sqlite3_db_filename(db, database.c_str());
    for (SequenceRow &row : readSequences(db, database)) {
        CatalogueSequence s;
        s.lastNumber = row.first;
        try {
            if (file && *file)
                s.lastNumber = pendingSequenceNumber(file, row);
        } catch (const sql::OraError &) {
            // The counters out of reach: the definition's first number is all there is to show.
        }
        s.name = row.name;
        s.incrementBy = row.increment;
        s.minValue = row.minValue;
        s.maxValue = row.maxValue;
        s.cycle = row.cycle;
        s.order = row.order;
        s.cache = row.cache;
        cat.sequences.push_back(std::move(s));
    }
    if (hasTable(db, database, "QDSI_SYNONYMS"))
        each(db,
            "SELECT OWNER, SYNONYM_NAME, TABLE_OWNER, TABLE_NAME, DB_LINK FROM " + schema
                + ".QDSI_SYNONYMS ORDER BY OWNER, SYNONYM_NAME",
            [&](sqlite3_stmt *st) {
                cat.synonyms.push_back(
                    { text(st, 0), text(st, 1), text(st, 2), text(st, 3), text(st, 4) });
            });
    if (hasTable(db, database, "QDSI_MVIEWS"))
        each(db, "SELECT NAME, TABLE_NAME, QUERY FROM " + schema + ".QDSI_MVIEWS ORDER BY NAME",
            [&](sqlite3_stmt *st) {
                cat.mviews.push_back({ text(st, 0), text(st, 1), text(st, 2) });
            });
}

} // namespace

Catalogue readCatalogue(sqlite3 *db, const std::string &database)
{
    return readCatalogue(db, database, CatalogueParts {});
}

Catalogue readCatalogue(sqlite3 *db, const std::string &database, const CatalogueParts &parts)
{
    CatalogueReader reader(db, database);
    reader.keepDdls = parts.columns || parts.constraints || parts.indexes;
    std::set<std::string> one;
    if (!parts.table.empty())
        one.insert(parts.table);
    if (parts.tables)
        reader.readTables(parts.table.empty() ? nullptr : &one);
    // Which tables (and views) have their columns, constraints and indexes read.
    std::set<std::string> columned, keyed, indexed;
    for (const CatalogueTable &t : reader.cat.tables) {
        if (parts.columns || parts.constraints)
            columned.insert(t.name);
        if (parts.constraints && !t.view)
            keyed.insert(t.name);
    }
    if (parts.tables && parts.indexes) {
        for (const std::string &name : reader.tablesWithIndexes()) {
            const CatalogueTable *t = reader.cat.table(name);
            if (t && !t->view)
                indexed.insert(name), keyed.insert(name), columned.insert(name);
        }
    }
    auto readDetails
        = [&](const std::set<std::string> &columns, const std::set<std::string> &keys) {
              for (CatalogueTable &t : reader.cat.tables)
                  if (columns.count(t.name))
                      reader.readColumns(t);
              for (const TableDdl &d : reader.ddls)
                  if (columns.count(d.name))
                      reader.readDefaultNotes(d);
              for (const TableDdl &d : reader.ddls)
                  if (keys.count(d.name))
                      reader.readConstraints(d);
          };
    readDetails(columned, keyed);
    if (parts.constraints && !parts.table.empty()) {
        // A foreign key names the parent's key: the parents' constraints are read too.
        std::set<std::string> parents;
        for (const CatalogueConstraint &c : reader.cat.constraints)
            if (c.type == 'R') {
                const std::string parent = c.refConstraint.substr(0, c.refConstraint.find('\n'));
                if (!reader.cat.table(parent))
                    parents.insert(parent);
            }
        if (!parents.empty()) {
            const size_t known = reader.ddls.size();
            reader.readTables(&parents);
            std::sort(reader.cat.tables.begin(), reader.cat.tables.end(),
                [](const CatalogueTable &a, const CatalogueTable &b) { return a.name < b.name; });
            const std::vector<TableDdl> added(reader.ddls.begin() + long(known), reader.ddls.end());
            std::set<std::string> names;
            for (const TableDdl &d : added)
                names.insert(d.name);
            readDetails(names, names);
        }
    }
    if (parts.constraints || parts.indexes) {
        reader.readDisabledConstraints();
        reader.resolveReferencedKeys();
    }
    for (const CatalogueTable &t : reader.cat.tables)
        if (indexed.count(t.name))
            reader.readIndexes(t);
    reader.readSideTables();
    return std::move(reader.cat);
}

std::string viewColumnDeclaredType(sqlite3 *db, const std::string &view, const std::string &column)
{
    std::string sql, database;
    // The session's own view first (main is the first database), then an attached schema's.
    each(db, "SELECT name FROM pragma_database_list WHERE name <> 'temp' ORDER BY seq",
        [&](sqlite3_stmt *st) {
            if (!sql.empty())
                return;
            const std::string name = text(st, 0);
            each(
                db,
                "SELECT sql FROM " + sql::quoteName(name)
                    + ".sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE",
                [&](sqlite3_stmt *v) {
                    sql = text(v, 0);
                    database = name;
                },
                view);
        });
    if (sql.empty())
        return {};
    CatalogueTable t;
    t.name = view;
    t.view = true;
    t.viewText = viewQuery(sql);
    std::vector<bool> untyped;
    each(
        db, "SELECT name, type FROM pragma_table_info(?1, " + sql::quoteLiteral(database) + ")",
        [&](sqlite3_stmt *st) {
            CatalogueColumn c;
            c.name = text(st, 0);
            t.columns.push_back(c);
            untyped.push_back(text(st, 1).empty());
        },
        view);
    typeViewExpressions(db, sql::quoteLiteral(database), t, untyped);
    for (const CatalogueColumn &c : t.columns) {
        if (sql::upperCase(c.name) != sql::upperCase(column) || c.dataType.empty())
            continue;
        if (c.dataType == "DATE")
            return "DATE TEXT";
        if (c.dataType == "NUMBER" && c.precision >= 0)
            return "NUMBER(" + std::to_string(c.precision) + ","
                + std::to_string(c.scale < 0 ? 0 : c.scale) + ")";
        if (c.dataType == "VARCHAR2" || c.dataType == "CHAR" || c.dataType == "RAW")
            return c.dataType + "(" + std::to_string(c.length) + ")";
        return c.dataType;
    }
    return {};
}

} // namespace qdsi::engine
