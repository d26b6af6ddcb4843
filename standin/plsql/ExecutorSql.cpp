// Cursors and SQL: opening and fetching cursors, SELECT INTO, DML and EXECUTE IMMEDIATE through
// the host, the SQL text sent for a statement, and the client's bind variables.
#include "plsql/Executor.h"

#include "plsql/CompileError.h"
#include "plsql/MultiTableInsert.h"
#include "plsql/SqlRebuild.h"
#include "sql/Dialect.h"

#include <algorithm>
#include <optional>

namespace qdsi::plsql {

namespace {

// Whether the name at i (with `parts` dotted parts) is the whole operand of TABLE( ... ): a
// collection read as rows.
bool tableOperand(const SqlText &sql, size_t i, size_t parts)
{
    const auto &tk = sql.tokens;
    // A dotted name of n parts spans 2n-1 tokens (names and dots), so the token just past it is at
    // i + 2*parts - 1; for example r.items starting at token 5 with two parts occupies tokens 5 to
    // 7, and token 8 must be the closing parenthesis.
    const size_t after = i + 2 * parts - 1;
    // The check i >= 2 comes first so that the look back at the two tokens before the name never
    // reads before the start of the statement.
    return i >= 2 && tk[i - 1].is("(") && tk[i - 2].is("TABLE") && after < tk.size()
        && tk[after].is(")");
}

// What the server reports for an operand of TABLE(...) that is no collection SQL can read: the
// operand's own error (PLS-00382 for an associative array indexed by strings or elements of a
// kind SQL has no type for), then ORA-22905 at TABLE and the statement's.
PlsqlError tableOperandError(const SqlText &sql, size_t i, bool wrongType)
{
    // Each message starts with the position of the token it is reported at, in the server's "line
    // L, column C:" form.
    const auto at = [](const Token &t) {
        return "line " + std::to_string(t.line) + ", column " + std::to_string(t.column) + ":\n";
    };
    const auto &tk = sql.tokens;
    std::string text;
    // The operand's own PLS-00382 is added only when the caller says the type is wrong, for
    // example a record or a string-indexed array; any other non-collection operand gets only the
    // two messages that follow.
    if (wrongType)
        text = oraText(6550, at(tk[i]) + "PLS-00382: expression is of wrong type") + "\n";
    // ORA-22905 points at the TABLE keyword, two tokens before the operand, and the closing
    // message points at the statement's first token.
    text
        += oraText(6550,
               at(tk[i - 2]) + "PL/SQL: ORA-22905: cannot access rows from a non-nested table item")
        + "\n" + oraText(6550, at(tk[0]) + "PL/SQL: SQL Statement ignored");
    PlsqlError e(6550, text);
    // The error is marked fatal and compile-time, and it carries the operand's position even
    // though the text also names the other two positions.
    e.fatal = true;
    e.compileTime = true;
    e.line = tk[i].line;
    e.column = tk[i].column;
    return e;
}

// The SQL kind of a PL/SQL scalar of that declared type or, where the type says nothing (a
// column's %TYPE), of a value it holds. None for what SQL has no type for (BOOLEAN, records,
// collections, cursors, XMLTYPE).
std::optional<SqlType::Scalar> sqlScalar(const RType *type, const Value *sample)
{
    // A declared type decides whenever it has one; only Any falls through to the sample value, so
    // a %TYPE with no known kind is typed by what it currently holds.
    if (type) {
        switch (type->base) {
        case RType::Base::Number:
        case RType::Base::Integer:
            return SqlType::Scalar::Number;
        case RType::Base::Text:
        case RType::Base::Char:
            // A text or char type that names an object type gets no SQL scalar here, so the caller
            // refuses the whole collection.
            if (!type->objectType.empty())
                return std::nullopt;
            return SqlType::Scalar::Text;
        case RType::Base::Date:
            return SqlType::Scalar::Date;
        case RType::Base::Any:
            break;
        default:
            return std::nullopt;
        }
    }
    // With no declared type and no sample, for example an empty collection of an undeclared
    // element, the element defaults to Text.
    if (!sample)
        return SqlType::Scalar::Text;
    switch (sample->kind) {
    case Value::Kind::Integer:
    case Value::Kind::Real:
        return SqlType::Scalar::Number;
    case Value::Kind::Date:
        return SqlType::Scalar::Date;
    // A null sample tells nothing about its kind and is also typed as Text.
    case Value::Kind::Null:
    case Value::Kind::Text:
        return SqlType::Scalar::Text;
    default:
        return std::nullopt;
    }
}

// Returns the named field of a record value, or null when the value is absent, is not a record, or
// has no such field; with duplicate names the first one matches.
const Value *recordField(const Value *record, const std::string &name)
{
    if (!record || record->kind != Value::Kind::Record)
        return nullptr;
    for (const auto &[n, v] : *record->record)
        if (n == name)
            return &v;
    return nullptr;
}

} // namespace

// Describes a collection for binding so that SQL can read it through TABLE(...): a declared SQL
// type name is enough on its own; otherwise the element type, or the first non-null element,
// decides between scalar elements and records. A null result means SQL cannot read the collection,
// and each caller turns that into its own error.
std::shared_ptr<const SqlType> Executor::collectionShape(const RType *type, const Value &v)
{
    auto shape = std::make_shared<SqlType>();
    shape->collection = true;
    if (type && !type->sqlType.empty()) {
        shape->name = type->sqlType; // the server knows its elements
        return shape;
    }
    const RType *element = type ? type->element.get() : nullptr;
    const Value *first = nullptr;
    // The first non-null element in key order serves as the sample for element types that do not
    // say what they are.
    for (const auto &[key, e] : *v.table)
        if (!e.isNull()) {
            first = &e;
            break;
        }
    // A declared element type decides between records and scalars; only when there is none does
    // the sample's kind decide.
    const bool records = element ? element->base == RType::Base::Record
                                 : first && first->kind == Value::Kind::Record;
    if (!records) {
        const std::optional<SqlType::Scalar> kind = sqlScalar(element, first);
        // For example, a collection of BOOLEAN has no SQL scalar, so no shape is returned at all.
        if (!kind)
            return nullptr;
        shape->element = *kind;
        return shape;
    }
    // Records: one column per field, named after it.
    shape->objectElements = true;
    // Declared fields keep their declared order; a field declared as Any is typed from the
    // sample's field of the same name.
    if (element && element->fields) {
        for (const auto &[name, fieldType] : *element->fields) {
            const std::optional<SqlType::Scalar> kind
                = sqlScalar(&fieldType, recordField(first, name));
            if (!kind)
                return nullptr;
            shape->attributes.emplace_back(name, *kind);
        }
    } else if (first && first->kind == Value::Kind::Record) {
        // A %ROWTYPE record: the fields its rows were fetched with.
        for (const auto &[name, field] : *first->record) {
            const std::optional<SqlType::Scalar> kind = sqlScalar(nullptr, &field);
            if (!kind)
                return nullptr;
            shape->attributes.emplace_back(name, *kind);
        }
    } else if (element && !element->rowSource.empty()) {
        // An empty collection of a table's %ROWTYPE: the table's columns (no rows to type).
        const SqlResult r = executeSql("select * from " + element->rowSource + " where 1 = 0", {});
        for (const std::string &name : r.columns)
            shape->attributes.emplace_back(name, SqlType::Scalar::Text);
    }
    // A record shape with no attributes, such as an empty collection whose record type gives no
    // fields and no row source, cannot be bound.
    if (shape->attributes.empty())
        return nullptr;
    return shape;
}

// Finds the named cursor visible from the scope, or raises PLS-00201 at the statement's position.
Cursor *Executor::cursorOf(const Path &p, const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    Cursor *c = findCursor(p, scope);
    if (!c)
        throw semanticError(
            s.line, s.column, "PLS-00201: identifier '" + joinPath(p) + "' must be declared");
    return c;
}

// Builds a record from one fetched row: each field takes the column name at its position, and
// values past the end of the column list get 1-based positional names (the third value with only
// two columns is named "3").
Value Executor::rowRecord(const std::vector<std::string> &columns, std::vector<Value> values)
{
    Value v;
    v.kind = Value::Kind::Record;
    v.record = std::make_shared<Record>();
    for (size_t i = 0; i < values.size(); ++i)
        v.record->emplace_back(
            i < columns.size() ? columns[i] : std::to_string(i + 1), std::move(values[i]));
    return v;
}

// Fetches one row into row; it raises error 1001 on a cursor that was never opened or has no row
// source. lastFetch records 1 or 0 for the last attempt, and next counts the rows fetched so far.
bool Executor::nextRow(Cursor &c, std::vector<Value> &row)
{
    if (!c.open || !c.rows)
        throw plsqlError(1001);
    bool found = false;
    try {
        serverCall([&] { found = c.rows->next(row); });
    } catch (PlsqlError &e) {
        // A break ends the whole call, however the block handles its errors.
        e.fatal = e.fatal || (e.code == 1013 && host_.breakRequested());
        throw;
    }
    c.lastFetch = found ? 1 : 0;
    if (found)
        ++c.next;
    return found;
}

// Opens a declared cursor: parameter values go into a fresh scope whose parent is the scope where
// the cursor was declared, and the query is then built in that scope, so parameters hide outer
// names of the same spelling.
void Executor::openDeclared(
    Cursor &c, const std::vector<Arg> &args, const std::shared_ptr<Scope> &scope)
{
    if (!c.decl || c.decl->sql.tokens.empty())
        throw plsqlError(1001);
    // Parameters are evaluated where the cursor is opened and seen where it was declared.
    const std::shared_ptr<Scope> declared = c.scope.lock();
    auto ps = std::make_shared<Scope>();
    ps->parent = declared;
    const auto &params = c.decl->params;
    std::vector<const Expr *> given(params.size(), nullptr);
    bindArguments(
        params.size(), [&](size_t i) { return params[i].name; }, args, given, c.decl->name);
    for (size_t i = 0; i < params.size(); ++i) {
        auto var = std::make_shared<Variable>();
        var->type = resolveType(params[i].type, declared);
        // Given arguments are evaluated in the caller's scope, but defaults are evaluated in the
        // parameter scope, so a default can use the parameters added before it.
        if (given[i])
            var->value = coerce(var->type, evaluate(*given[i], scope));
        else if (params[i].defaultValue)
            var->value = coerce(var->type, evaluate(*params[i].defaultValue, ps));
        else
            throw semanticError(frame().line, frame().column,
                "PLS-00306: wrong number or types of arguments in call to '" + c.decl->name + "'");
        ps->vars[params[i].name] = var;
    }
    openWith(c, c.decl->sql, ps);
}

// Builds the query text with the current values of the PL/SQL names, sets the definer, and opens
// the query on the host; next is reset to 0 and lastFetch to -1, which means no fetch has been
// attempted yet.
void Executor::openWith(Cursor &c, const SqlText &sql, const std::shared_ptr<Scope> &scope)
{
    std::vector<NamedValue> binds;
    const std::string text = buildSql(sql, scope, binds);
    host_.setDefiner(currentUser());
    // The open flag is set only after the host returns, so a failed open leaves the cursor closed.
    serverCall([&] { c.rows = host_.openQuery(text, binds); });
    c.open = true;
    c.next = 0;
    c.lastFetch = -1;
}

// Opening a cursor that is already open raises error 6511 before any argument is evaluated.
void Executor::openCursor(const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    Cursor *c = cursorOf(s.cursor, s, scope);
    if (c->open)
        throw plsqlError(6511);
    openDeclared(*c, s.cursorArgs, scope);
}

// Handles two forms of OPEN ... FOR: a PL/SQL cursor variable stores the built text and its bind
// values as a CursorQuery without sending anything to the server, while a client bind variable
// stores them in the bind for the client to run.
void Executor::openCursorVariable(const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    if (s.cursorVariable) {
        size_t used = 0;
        Variable *v = resolveVariable(s.cursor, scope, used);
        // The resolved part must cover the whole path, so a path that only partly resolves, such
        // as a record field, is reported as undeclared.
        if (!v || used != s.cursor.size())
            throw semanticError(s.line, s.column,
                "PLS-00201: identifier '" + joinPath(s.cursor) + "' must be declared");
        if (v->type.base != RType::Base::Cursor)
            throw semanticError(s.line, s.column, "PLS-00382: expression is of wrong type");
        auto query = std::make_shared<CursorQuery>();
        query->sql = buildSql(s.sql, scope, query->binds);
        // The variable's value is replaced outright, so whatever query it held before is dropped.
        v->value = Value();
        v->value.kind = Value::Kind::Cursor;
        v->value.cursor = std::move(query);
        return;
    }
    // A client bind is looked up by the first part of the path only.
    Bind *b = findBind(s.cursor[0]);
    if (!b) {
        // A missing client bind is fatal (error 1008), so no handler in the block can catch it.
        PlsqlError e = plsqlError(1008, "not all variables bound");
        e.fatal = true;
        throw e;
    }
    if (b->type != BindType::Cursor)
        throw semanticError(s.line, s.column, "PLS-00382: expression is of wrong type");
    std::vector<NamedValue> binds;
    std::string text = buildSql(s.sql, scope, binds);
    b->cursorSql = std::move(text);
    b->cursorBinds = std::move(binds);
    b->assigned = true;
}

// A bulk fetch collects rows until the limit or the end of the result; a limit of -1 means no
// limit. LIMIT 0 fetches nothing but still passes an empty row set to bulkInto, which clears the
// targets.
void Executor::fetch(const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    Cursor *c = cursorOf(s.cursor, s, scope);
    std::vector<Value> row;
    if (s.bulk) {
        int64_t limit = -1;
        if (s.limit) {
            const Value l = evaluate(*s.limit, scope);
            // A null or negative LIMIT raises a value error before any row is fetched.
            if (l.isNull() || l.toInteger() < 0)
                throw valueError("invalid LIMIT value");
            limit = l.toInteger();
        }
        std::vector<std::vector<Value>> rows;
        while ((limit < 0 || int64_t(rows.size()) < limit) && nextRow(*c, row))
            rows.push_back(std::move(row));
        // With LIMIT 0 nextRow is never called, so an unopened cursor has no rows here and the
        // targets are left untouched.
        if (c->rows)
            bulkInto(s.into, c->rows->columns(), std::move(rows), scope, s);
        return;
    }
    if (!nextRow(*c, row))
        return; // the targets keep what they had
    // A single-row fetch that finds no row returns early; the caller reads the outcome through
    // lastFetch.
    intoTargets(s.into, c->rows->columns(), row, scope, s);
}

// Stores one row in the INTO targets: a single target naming a whole record variable takes the
// entire row as fields, and otherwise the values go to the targets by position.
void Executor::intoTargets(const std::vector<ExprPtr> &into,
    const std::vector<std::string> &columns, const std::vector<Value> &row,
    const std::shared_ptr<Scope> &scope, const Stmt &s)
{
    if (into.size() == 1 && row.size() >= 1) {
        size_t used = 0;
        Variable *v = into[0]->kind == Expr::Kind::Name
            ? resolveVariable(into[0]->path, scope, used)
            : nullptr;
        // The resolved part must cover the whole path, so a record's field used as a target falls
        // through to the positional assignment.
        if (v && used == into[0]->path.size() && v->type.base == RType::Base::Record) {
            // A table's %ROWTYPE names its fields after the table's columns (a RETURNING
            // clause names none of its own).
            std::vector<std::string> tableColumns;
            // The table's column names are looked up only for a %ROWTYPE record without declared
            // fields, and only when the given names are missing or do not match the row's width,
            // as with RETURNING rows that come without names.
            if (!v->type.fields && !v->type.rowSource.empty()
                && (columns.empty() || columns.size() != row.size()))
                tableColumns
                    = executeSql("select * from " + v->type.rowSource + " where 1 = 0", {}).columns;
            const std::vector<std::string> &names = tableColumns.empty() ? columns : tableColumns;
            Value rec;
            rec.kind = Value::Kind::Record;
            rec.record = std::make_shared<Record>();
            for (size_t i = 0; i < row.size(); ++i) {
                const std::string name = i < names.size() ? names[i] : std::to_string(i + 1);
                const RType *ft = nullptr;
                // Declared fields name and coerce each value by position; values without a
                // declared field keep their column name and the value as fetched.
                if (v->type.fields && i < v->type.fields->size())
                    ft = &(*v->type.fields)[i].second;
                rec.record->emplace_back(v->type.fields && i < v->type.fields->size()
                        ? (*v->type.fields)[i].first
                        : name,
                    ft ? coerce(*ft, row[i]) : row[i]);
            }
            // The width check runs after the record is built but before it is stored, so a
            // mismatch leaves the variable unchanged.
            if (v->type.fields && v->type.fields->size() != row.size())
                throw semanticError(s.line, s.column,
                    "PLS-00394: wrong number of values in "
                    "the INTO list of a FETCH statement");
            v->value = rec;
            return;
        }
    }
    // For example, two targets for a three-column row raise PLS-00913, and four targets raise
    // PLS-00914.
    if (into.size() != row.size())
        throw semanticError(s.line, s.column,
            into.size() < row.size() ? "PLS-00913: too many values"
                                     : "PLS-00914: not enough values");
    for (size_t i = 0; i < into.size(); ++i)
        assign(*into[i], row[i], scope);
}

// Runs a static SQL statement: COMMIT and ROLLBACK go straight to the host, while other statements
// are rebuilt with binds and then run as a multi-table insert, a DML with RETURNING, a bulk or
// single-row query, or plain DML, each setting the SQL row count and found flag.
void Executor::runSql(const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    switch (s.sqlKind) {
    case Stmt::SqlKind::Commit:
        serverCall([&] { host_.commit(); });
        return;
    case Stmt::SqlKind::Rollback:
        serverCall([&] { host_.rollback(); });
        return;
    default:
        break;
    }
    std::vector<NamedValue> binds;
    const std::string text = buildSql(s.sql, scope, binds);
    // The test runs on the rebuilt text, after PL/SQL names have become placeholders.
    if (s.sqlKind == Stmt::SqlKind::Dml && isMultiTableInsert(text)) {
        // One statement to the server: all its inserts are undone when one fails.
        const std::vector<std::string> inserts = splitMultiTableInsert(text);
        // The savepoint bounds the inserts so that a failure undoes them without touching earlier
        // work in the transaction; every insert receives the same full bind list.
        executeSql("SAVEPOINT QD$INSERT_ALL", {});
        int64_t rows = 0;
        try {
            for (const std::string &insert : inserts)
                rows += executeSql(insert, binds).rowCount;
        } catch (const PlsqlError &) {
            executeSql("ROLLBACK TO SAVEPOINT QD$INSERT_ALL", {});
            throw;
        }
        // The row count is the sum across all the inserts, so three inserts of two rows each
        // report 6.
        sqlRowCount_ = rows;
        sqlFound_ = rows > 0 ? 1 : 0;
        return;
    }
    if (s.sqlKind == Stmt::SqlKind::Dml && s.sql.returningInto > 0) {
        runReturning(text, std::move(binds), s.into, s.bulk, scope, s);
        return;
    }
    SqlResult r = executeSql(text, binds);
    if (s.sqlKind == Stmt::SqlKind::Query && s.bulk) {
        sqlRowCount_ = int64_t(r.rows.size());
        sqlFound_ = r.rows.empty() ? 0 : 1;
        bulkInto(s.into, r.columns, std::move(r.rows), scope, s);
    } else if (s.sqlKind == Stmt::SqlKind::Query) {
        // The count is first capped at 1; when more than one row comes back it is set to 2 before
        // error 1422, so a query returning five rows reports 2.
        sqlRowCount_ = int64_t(std::min<size_t>(r.rows.size(), 1));
        sqlFound_ = r.rows.empty() ? 0 : 1;
        if (r.rows.empty())
            throw plsqlError(1403);
        if (r.rows.size() > 1) {
            sqlRowCount_ = 2;
            throw plsqlError(1422);
        }
        intoTargets(s.into, r.columns, r.rows[0], scope, s);
    } else {
        // For DML the host's count of affected rows is the result, and found is set when that
        // count is positive.
        sqlRowCount_ = r.rowCount;
        sqlFound_ = r.rowCount > 0 ? 1 : 0;
    }
}

// Runs a DML statement with RETURNING ... INTO: out-binds are added as nulls, one per target or
// per placeholder, whichever is greater, and the returned rows are then stored in the targets
// either in bulk or as a single row.
void Executor::runReturning(const std::string &text, std::vector<NamedValue> binds,
    const std::vector<ExprPtr> &into, bool bulk, const std::shared_ptr<Scope> &scope, const Stmt &s)
{
    const size_t returned = std::max(into.size(), size_t(std::max(s.sql.returningInto, 0)));
    // Each out-bind is named after its placeholder without the first character and starts out
    // null.
    for (size_t k = 1; k <= returned; ++k)
        binds.push_back({ returningBindName(int(k)).substr(1), Value::null() });
    // A change that returns more rows than its scalar targets take is undone, as on the server.
    static const std::string savepoint = "QD$RETURNING";
    // Only a single-row RETURNING needs the savepoint, since only it can fail on too many rows.
    if (!bulk)
        executeSql("SAVEPOINT " + savepoint, {});
    SqlResult r = executeSql(text, binds);
    sqlRowCount_ = r.rowCount;
    sqlFound_ = r.rowCount > 0 ? 1 : 0;
    if (bulk) {
        // Bulk targets receive one unnamed column per target, and forallAppends_ decides whether
        // rows add to what the collections already hold.
        bulkInto(into, std::vector<std::string>(into.size()), std::move(r.rows), scope, s,
            forallAppends_);
        return;
    }
    // When more than one row changes, the change is rolled back to the savepoint and the counts
    // are reset to zero before error 1422 is raised.
    if (r.rows.size() > 1) {
        executeSql("ROLLBACK TO SAVEPOINT " + savepoint, {});
        sqlRowCount_ = 0;
        sqlFound_ = 0;
        throw plsqlError(1422);
    }
    // No row changed leaves the targets null.
    const std::vector<Value> row
        = r.rows.empty() ? std::vector<Value>(returned, Value::null()) : std::move(r.rows[0]);
    // Empty column names let intoTargets look up a %ROWTYPE target's column names from its table.
    intoTargets(into, {}, row, scope, s);
}

// Stores a set of rows in collection variables: either a single collection of records, one record
// per row, or one collection per column. Keys are numbered from 1, or from one past the highest
// key already present when appending.
void Executor::bulkInto(const std::vector<ExprPtr> &into, const std::vector<std::string> &columns,
    std::vector<std::vector<Value>> rows, const std::shared_ptr<Scope> &scope, const Stmt &s,
    bool append)
{
    std::vector<Variable *> targets;
    for (const ExprPtr &e : into) {
        size_t used = 0;
        Variable *v = e->kind == Expr::Kind::Name ? resolveVariable(e->path, scope, used) : nullptr;
        // Each target must be a whole variable that currently holds a collection; anything else
        // raises PLS-00497.
        if (!v || used != e->path.size() || v->value.kind != Value::Kind::Table)
            throw semanticError(e->line, e->column,
                "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list");
        targets.push_back(v);
    }
    // Without column names the width comes from the first row; with no rows and no names the width
    // is 0.
    const size_t width = columns.empty() && !rows.empty() ? rows[0].size() : columns.size();
    // One collection of records takes whole rows; otherwise one collection per column.
    const bool records = targets.size() == 1 && targets[0]->type.element
        && targets[0]->type.element->base == RType::Base::Record;
    if (!records && targets.size() != width)
        throw semanticError(s.line, s.column,
            targets.size() < width ? "PLS-00913: too many values" : "PLS-00914: not enough values");
    // When appending, the numbering continues after the highest key in any target, so adding three
    // rows to a collection with keys 1 to 4 writes keys 5, 6 and 7.
    int64_t index = 0;
    for (Variable *v : targets) {
        if (!append)
            v->value.table->clear();
        else if (!v->value.table->empty())
            index = std::max(index, v->value.table->rbegin()->first.number);
    }
    for (std::vector<Value> &row : rows) {
        ++index;
        if (records) {
            const RType &element = *targets[0]->type.element;
            // A declared record type must match each row's width, and the check is repeated for
            // every row.
            if (element.fields && element.fields->size() != row.size())
                throw semanticError(s.line, s.column,
                    "PLS-00394: wrong number of values in the INTO list of a FETCH statement");
            Value rec;
            rec.kind = Value::Kind::Record;
            rec.record = std::make_shared<Record>();
            // Fields take the declared names and types when there are any; otherwise they take the
            // column names, or 1-based positions past the end of the list.
            for (size_t i = 0; i < row.size(); ++i) {
                if (element.fields)
                    rec.record->emplace_back(
                        (*element.fields)[i].first, coerce((*element.fields)[i].second, row[i]));
                else
                    rec.record->emplace_back(
                        i < columns.size() ? columns[i] : std::to_string(i + 1), row[i]);
            }
            (*targets[0]->value.table)[index] = std::move(rec);
            continue;
        }
        // Each target takes the column at its own position, coerced to the element type when one
        // is declared.
        for (size_t i = 0; i < targets.size(); ++i) {
            const RType *element = targets[i]->type.element.get();
            (*targets[i]->value.table)[index] = element ? coerce(*element, row[i]) : row[i];
        }
    }
}

// Runs dynamic SQL: the text is trimmed, tokenized, and its placeholders are renumbered; USING
// values are bound in order, and the statement then runs as RETURNING, bulk, single-row INTO or
// plain.
void Executor::executeImmediate(const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    std::string text = evaluate(*s.value, scope).toText();
    // Trailing semicolons and whitespace are removed, so "delete from t; " is sent as "delete from
    // t".
    while (!text.empty() && (text.back() == ';' || std::isspace((unsigned char)text.back())))
        text.pop_back();
    // Bind placeholders take the USING values in order of first appearance.
    std::vector<NamedValue> binds;
    std::vector<Token> tokens;
    try {
        // Text that cannot be tokenized is reported as error 900 instead of a compile error.
        tokens = tokenize(text);
    } catch (const CompileError &) {
        throw plsqlError(900, "invalid SQL statement");
    }
    // Dynamic SQL sees no PL/SQL names; its placeholders become ":QDPn" in order of first
    // appearance, each taking the next USING value.
    // The placeholders after a top-level RETURNING ... INTO are its out-binds.
    size_t returningInto = std::string::npos;
    {
        int depth = 0;
        bool returning = false;
        for (const Token &t : tokens) {
            // Parentheses are counted so that a RETURNING inside a subquery is ignored; the first
            // top-level INTO after RETURNING or RETURN marks where the out-binds begin.
            depth += t.is("(") ? 1 : t.is(")") ? -1 : 0;
            if (depth == 0 && t.kind == Token::Kind::Name && (t.is("RETURNING") || t.is("RETURN")))
                returning = true;
            else if (depth == 0 && returning && t.is("INTO") && returningInto == std::string::npos)
                returningInto = t.offset;
        }
    }
    std::vector<std::string> seen;
    int outs = 0;
    std::string rebuilt;
    size_t last = 0;
    for (const Token &t : tokens) {
        if (t.kind != Token::Kind::Bind)
            continue;
        // Placeholders after that INTO become out-binds numbered in order of appearance, with no
        // merging of repeated names.
        if (returningInto != std::string::npos && t.offset > returningInto) {
            rebuilt += text.substr(last, t.offset - last) + returningBindName(++outs);
            last = t.endOffset;
            continue;
        }
        // Repeated names share one number: ":a, :b, :a" becomes :QDP1, :QDP2, :QDP1 and takes two
        // USING values.
        auto it = std::find(seen.begin(), seen.end(), t.text);
        if (it == seen.end())
            it = seen.insert(seen.end(), t.text);
        rebuilt += text.substr(last, t.offset - last);
        rebuilt += ":QDP" + std::to_string(it - seen.begin() + 1);
        last = t.endOffset;
    }
    rebuilt += text.substr(last);
    text = rebuilt;
    // Fewer USING values than distinct placeholders raise error 1008; values beyond that count are
    // not bound.
    if (seen.size() > s.usingArgs.size())
        throw plsqlError(1008, "not all variables bound");
    for (size_t i = 0; i < seen.size(); ++i) {
        const Expr &arg = *s.usingArgs[i];
        Value v = evaluate(arg, scope);
        std::shared_ptr<const SqlType> shape;
        if (v.kind == Value::Kind::Table) {
            // A collection, which the statement reads through TABLE(:x): bound with its type,
            // as a static statement binds it.
            const RType *type = nullptr;
            size_t used = 0;
            // The declared type is found only for a plain variable name that resolves completely;
            // other expressions bind with their value alone.
            if (arg.kind == Expr::Kind::Name && arg.operands.empty())
                if (Variable *var = resolveVariable(arg.path, scope, used);
                    var && used == arg.path.size())
                    type = &var->type;
            // A collection with string keys, or with a declared string index, gets no shape, so it
            // fails with PLS-00457.
            if (!v.table->textKeys && !(type && type->textIndex))
                shape = collectionShape(type, v);
            if (!shape)
                throw semanticError(
                    arg.line, arg.column, "PLS-00457: expressions have to be of SQL types");
        }
        binds.push_back({ "QDP" + std::to_string(i + 1), std::move(v), std::move(shape) });
    }
    // Fewer out-placeholders than RETURNING targets raise error 1006, and more raise error 1008.
    if (size_t(outs) != s.returningTargets.size())
        throw plsqlError(outs < int(s.returningTargets.size()) ? 1006 : 1008,
            outs < int(s.returningTargets.size()) ? "bind variable does not exist"
                                                  : "not all variables bound");
    if (outs > 0) {
        runReturning(text, std::move(binds), s.returningTargets, s.returningBulk, scope, s);
        return;
    }
    SqlResult r = executeSql(text, binds);
    if (s.bulk) {
        sqlRowCount_ = int64_t(r.rows.size());
        sqlFound_ = r.rows.empty() ? 0 : 1;
        bulkInto(s.into, r.columns, std::move(r.rows), scope, s);
        return;
    }
    // INTO takes exactly one row: no rows raise 1403 and more than one raise 1422, both before the
    // counts below are updated.
    if (!s.into.empty()) {
        if (r.rows.empty())
            throw plsqlError(1403);
        if (r.rows.size() > 1)
            throw plsqlError(1422);
        intoTargets(s.into, r.columns, r.rows[0], scope, s);
    }
    sqlRowCount_ = r.rowCount;
    sqlFound_ = r.rowCount > 0 ? 1 : 0;
}

// Turns a host-side OraError into a PlsqlError with the same code and text; other exceptions pass
// through unchanged.
template <typename F> void Executor::serverCall(F f)
{
    try {
        f();
    } catch (const sql::OraError &e) {
        throw PlsqlError(e.code, e.text);
    }
}

void Executor::rollbackTransaction()
{
    serverCall([&] { host_.rollback(); });
}

// Sets the definer to the current user before every statement, so the statement runs with the
// rights of the code now executing.
SqlResult Executor::executeSql(const std::string &text, const std::vector<NamedValue> &binds)
{
    SqlResult r;
    host_.setDefiner(currentUser());
    serverCall([&] { r = host_.executeSql(text, binds); });
    return r;
}

// Produces the text sent to the server: rebuildSql walks the statement and calls back on each
// PL/SQL name, collection element and client bind, and each value is appended as a bind named
// QDPn, where n is its position in binds.
std::string Executor::buildSql(
    const SqlText &sql, const std::shared_ptr<Scope> &scope, std::vector<NamedValue> &binds)
{
    // Each PL/SQL name the walker meets becomes a bind carrying its current value.
    class Values : public SqlNames {
    public:
        Values(
            Executor &executor, const std::shared_ptr<Scope> &scope, std::vector<NamedValue> &binds)
            : ex(executor)
            , scope(scope)
            , binds(binds)
        {
        }
        // Booleans, records, collections and cursors have no SQL bind form and raise PLS-00382;
        // numbering follows the current size of binds, so binds already in the list keep their
        // numbers.
        void add(Value v)
        {
            if (v.kind == Value::Kind::Boolean || v.kind == Value::Kind::Record
                || v.kind == Value::Kind::Table || v.kind == Value::Kind::Cursor)
                throw semanticError(
                    ex.frame().line, ex.frame().column, "PLS-00382: expression is of wrong type");
            binds.push_back({ "QDP" + std::to_string(binds.size() + 1), std::move(v) });
        }
        // An element of a collection variable, t(i) or t(i).field, with a name or a literal
        // for its index (as FORALL statements use them).
        bool element(const SqlText &sql, size_t i, size_t &end) override
        {
            const auto &tk = sql.tokens;
            size_t used = 0;
            Variable *v = ex.resolveVariable({ tk[i].text }, scope, used);
            if (!v || v->value.kind != Value::Kind::Table)
                return false;
            const Token &index = tk[i + 2];
            Value key;
            // A literal index takes the token's text; any other kind of index token leaves the key
            // null, which then raises the NULL key error.
            if (index.kind == Token::Kind::Number || index.kind == Token::Kind::String)
                key = Value::fromText(index.text);
            else if (index.kind == Token::Kind::Name) {
                size_t indexUsed = 0;
                Variable *iv = ex.resolveVariable({ index.text }, scope, indexUsed);
                if (!iv)
                    throw semanticError(index.line, index.column,
                        "PLS-00201: identifier '" + index.text + "' must be declared");
                key = iv->value;
            }
            if (key.isNull())
                throw valueError("NULL index table key value");
            const IndexTable &table = *v->value.table;
            auto it = table.find(table.keyOf(key));
            // A key that is not in the collection raises 1403 while the text is still being built.
            if (it == table.end())
                throw plsqlError(1403);
            Value element = it->second;
            end = i + 4;
            while (end + 1 < tk.size() && tk[end].is(".") && element.kind == Value::Kind::Record) {
                element = *ex.field(element, tk[end + 1].text, nullptr);
                end += 2;
            }
            add(element);
            return true;
        }
        // Returns how many parts of the path were consumed, where 0 leaves the name in the SQL.
        // Record fields are followed while parts remain, and the declared type follows the field
        // or becomes null when no field is declared.
        size_t variable(const SqlText &sql, size_t i, const Path &p) override
        {
            size_t used = 0;
            Variable *v = ex.resolveVariable(p, scope, used);
            if (!v)
                return 0;
            Value *val = &v->value;
            const RType *type = &v->type;
            size_t parts = used;
            while (parts < p.size() && val->kind == Value::Kind::Record) {
                Value *f = nullptr;
                for (auto &[n, fv] : *val->record)
                    if (n == p[parts])
                        f = &fv;
                if (!f)
                    break;
                const RType *fieldType = nullptr;
                if (type && type->fields)
                    for (const auto &[n, ft] : *type->fields)
                        if (n == p[parts])
                            fieldType = &ft;
                type = fieldType;
                val = f;
                ++parts;
            }
            // A value that is the whole operand of TABLE(...) is bound as rows instead of as a
            // scalar.
            if (tableOperand(sql, i, parts)) {
                addRows(sql, i, *val, type);
                return parts;
            }
            // A whole record or collection outside TABLE(...) is not bound, and its name stays in
            // the text.
            if (val->kind == Value::Kind::Record || val->kind == Value::Kind::Table)
                return 0;
            add(*val);
            return parts;
        }
        // TABLE(v): the collection's elements are the rows; it is bound with its type. An
        // associative array indexed by strings has no rows SQL can read.
        void addRows(const SqlText &sql, size_t i, const Value &v, const RType *type)
        {
            // A record operand reports PLS-00382 as well as ORA-22905; any other non-collection
            // operand reports only ORA-22905.
            if (v.kind != Value::Kind::Table)
                throw tableOperandError(sql, i, v.kind == Value::Kind::Record);
            if (v.table->textKeys || (type && type->textIndex))
                throw tableOperandError(sql, i, true);
            std::shared_ptr<const SqlType> shape = ex.collectionShape(type, v);
            if (!shape)
                throw tableOperandError(sql, i, true);
            // A copy: a cursor opened over it keeps the elements it had at the OPEN.
            binds.push_back(
                { "QDP" + std::to_string(binds.size() + 1), copyValue(v), std::move(shape) });
        }
        // A client bind takes its current value and consumes just its own token.
        size_t bind(const SqlText &sql, size_t i, const Path &) override
        {
            add(ex.bindValue(sql.tokens[i].text));
            return 1;
        }

    private:
        Executor &ex;
        // The scope is held by reference, which holds only because this object lives no longer
        // than the rebuildSql call below.
        const std::shared_ptr<Scope> &scope;
        std::vector<NamedValue> &binds;
    } values(*this, scope, binds);
    return rebuildSql(sql, values).text;
}

// With no client bind list every lookup fails; with duplicate names the first match wins.
Bind *Executor::findBind(const std::string &name)
{
    if (!binds_)
        return nullptr;
    for (Bind &b : *binds_)
        if (b.name == name)
            return &b;
    return nullptr;
}

// Reading a bind the client did not supply is fatal error 1008.
Value Executor::bindValue(const std::string &name)
{
    Bind *b = findBind(name);
    if (!b) {
        PlsqlError e = plsqlError(1008, "not all variables bound");
        e.fatal = true;
        throw e;
    }
    return b->value;
}

// Writes a value back to a client bind, converted to the bind's declared type: a cursor value
// passes only to a cursor bind and a cursor bind accepts only a cursor or null, so a null assigned
// to a cursor bind just stores null.
void Executor::assignBind(const std::string &name, const Value &v, const Expr &at)
{
    Bind *b = findBind(name);
    if (!b) {
        PlsqlError e = plsqlError(1008, "not all variables bound");
        e.fatal = true;
        throw e;
    }
    if (v.kind == Value::Kind::Boolean || v.kind == Value::Kind::Record
        || v.kind == Value::Kind::Table
        || (v.kind == Value::Kind::Cursor) != (b->type == BindType::Cursor && !v.isNull()))
        throw semanticError(at.line, at.column, "PLS-00382: expression is of wrong type");
    // A cursor value stores its query text and its bind values for the client to run.
    if (v.kind == Value::Kind::Cursor) {
        // The client's cursor bind takes the query the variable was opened for.
        b->cursorSql = v.cursor->sql;
        b->cursorBinds = v.cursor->binds;
        b->assigned = true;
        return;
    }
    Value out;
    if (!v.isNull()) {
        switch (b->type) {
        case BindType::String:
        case BindType::LongString: {
            if (v.kind == Value::Kind::Date) {
                // The host writes dates in the session's date format and checks the room.
                out = v;
                break;
            }
            std::string s = v.toText();
            // The length is counted in bytes of the text: with a maxLength of 5, "abcdef" raises
            // the buffer error, while a maxLength of 0 sets no limit.
            if (b->maxLength > 0 && int64_t(s.size()) > b->maxLength)
                throw valueError("character string buffer too small");
            out = Value::fromText(std::move(s));
            break;
        }
        case BindType::Integer:
            // An Integer value is kept as it is; any other value is converted through toInteger.
            out = v.kind == Value::Kind::Integer ? v : Value::fromInteger(v.toInteger());
            break;
        case BindType::Float:
            out = v.isNumber() ? v : Value::fromReal(v.toReal());
            break;
        case BindType::Date:
            out = toDate(v);
            break;
        case BindType::Cursor:
            throw semanticError(at.line, at.column, "PLS-00382: expression is of wrong type");
        }
    }
    // A null value skips the conversion and stores a default-constructed value, and every path
    // that reaches this point marks the bind as assigned.
    b->value = out;
    b->assigned = true;
}

} // namespace qdsi::plsql
