// Statement kinds, DML, DDL and the transaction and session statements.
#include "sql/ColumnRules.h"
#include "sql/DateFormat.h"
#include "sql/Translator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace qdsi::sql {

namespace {

// Stop words for a column definition: columnDefinition ends its scan of type words at the first of
// these, and a DEFAULT expression runs until one of them, so in "SAL NUMBER(7,2) DEFAULT 0 NOT
// NULL" the default is just "0".
bool isColumnConstraintWord(const Token &t)
{
    return t.is("NOT") || t.is("NULL") || t.is("CONSTRAINT") || t.is("PRIMARY") || t.is("UNIQUE")
        || t.is("REFERENCES") || t.is("CHECK") || t.is("DEFAULT") || t.is("ENABLE")
        || t.is("DISABLE") || t.is("GENERATED");
}

// Tells a table-level constraint entry of a column list from a column definition by its first
// token; createTable, alterConstraint and the key-column pass all branch on it. FOREIGN appears
// only here, since an inline column reference starts with REFERENCES.
bool isTableConstraintStart(const Token &t)
{
    return t.is("CONSTRAINT") || t.is("PRIMARY") || t.is("UNIQUE") || t.is("FOREIGN")
        || t.is("CHECK");
}

// A text literal of SQL holds at most 4000 bytes (PL/SQL's may be longer): ORA-01704.
constexpr size_t kMaxLiteralBytes = 4000;

} // namespace

// Builds a one-use Translator over the text and returns its result; objectTable also calls it to
// translate the column list a type supplies.
Translation translate(std::string_view oracleSql, const SessionContext &context)
{
    return Translator(oracleSql, context).run();
}

// Classifies the statement, numbers its binds, then hands plain SQL to the per-kind translator,
// which fills out_; PL/SQL blocks and stored code leave without SQLite text. Every refusal goes
// through fail or oraError with an error number and a token position.
Translation Translator::run()
{
    // With only one token in tokens_ the statement is refused at offset 0 before any keyword is
    // read.
    if (tokens_.size() == 1)
        throw oraError(900, {}, 0);
    // Transaction control may end in a semicolon, as the interpreter and older clients send it.
    if ((tok(0).is("COMMIT") || tok(0).is("ROLLBACK") || tok(0).is("SAVEPOINT")) && end_ > 1
        && tok(end_ - 1).is(";"))
        --end_;
    Translation &t = out_;
    const Token &first = tok(0);
    const bool plsql = first.is("BEGIN") || first.is("DECLARE");
    const bool storedCode = first.is("CREATE") && storedCodeHead();
    // Binds are numbered before the early returns, so a PL/SQL block keeps its placeholders while
    // stored code drops them just below.
    numberPlaceholders();
    if (plsql) {
        // Only the OCI statement type differs between a BEGIN and a DECLARE block; t.sqlite is not
        // set for either.
        kind(StatementKind::PlSqlBlock, first.is("BEGIN") ? 8 : 9, 34);
        return std::move(out_);
    }
    if (storedCode) {
        // ":new.sal" in a trigger body is no bind variable of the statement.
        out_.placeholders.clear();
        return std::move(out_);
    }
    // This scan runs only for plain SQL: block and stored-code bodies, already returned above,
    // hold semicolons of their own. Any semicolon left here fails at its token (a trailing one
    // after COMMIT, ROLLBACK or SAVEPOINT was cut off by shrinking end_), and a string literal
    // longer than kMaxLiteralBytes, e.g. one of 4001 bytes, fails at the literal.
    for (size_t i = 0; i < end_; ++i) {
        if (tok(i).is(";"))
            fail(911, i);
        if (tok(i).type == TokenType::String && tok(i).upper.size() > kMaxLiteralBytes)
            fail(1704, i);
    }
    refuseOutOfReach();

    // A leading parenthesis is a query in parentheses, such as "(SELECT ...) UNION ...".
    if (first.is("SELECT") || first.is("WITH") || first.is("(")) {
        kind(StatementKind::Select, 1, 4);
        t.sqlite = query(0, end_, nullptr, true);
    } else if (first.is("INSERT")) {
        kind(StatementKind::Insert, 4, 3);
        t.sqlite = insert();
    } else if (first.is("UPDATE")) {
        kind(StatementKind::Update, 2, 5);
        t.sqlite = update();
    } else if (first.is("DELETE")) {
        kind(StatementKind::Delete, 3, 9);
        t.sqlite = remove();
    } else if (first.is("MERGE")) {
        kind(StatementKind::Merge, 16, 189);
        t.sqlite = merge();
    } else if (first.is("CREATE")) {
        t.sqlite = create();
    } else if (first.is("DROP")) {
        t.sqlite = drop();
    } else if (first.is("ALTER")) {
        t.sqlite = alter();
    } else if (first.is("TRUNCATE")) {
        // SQLite has no TRUNCATE, so the table is emptied with an unconditional DELETE; only
        // "TRUNCATE TABLE name" or "owner.name" is accepted, with no alias, and anything after the
        // name fails in expectEnd.
        if (!is(1, "TABLE") || !tok(2).isName())
            fail(903, 2);
        kind(StatementKind::Other, 0, 85);
        size_t k = 2;
        const Target target = readTarget(k, {}, false);
        expectEnd(k, end_);
        t.objectName = target.name;
        t.tables = { target.name };
        t.sqlite = "DELETE FROM " + target.text;
    } else if (first.is("COMMIT") || first.is("ROLLBACK") || first.is("SAVEPOINT")) {
        // Transaction statements are classified and checked only; they set kind and objectName but
        // no SQLite text.
        transactionControl();
    } else if (first.is("CALL")) {
        // CALL and EXPLAIN are only classified; t.sqlite is not set for them.
        kind(StatementKind::Call, 10, 170);
    } else if (first.is("EXPLAIN")) {
        kind(StatementKind::Explain, 15, 27);
    } else if (first.is("GRANT") || first.is("REVOKE")) {
        // Object privileges name their object after ON; system privileges and roles do not.
        bool onObject = false;
        // Scans up to TO (GRANT) or FROM (REVOKE) for ON: "GRANT SELECT ON emp TO scott" meets ON
        // at token 2 and is a Grant, while "GRANT dba TO scott" stops at TO and is UserAdmin.
        for (size_t k = 1; k < end_ && !onObject && !is(k, "TO") && !is(k, "FROM"); ++k)
            onObject = is(k, "ON");
        kind(onObject ? StatementKind::Grant : StatementKind::UserAdmin, 0,
            first.is("GRANT") ? 28 : 29);
    } else if (first.is("COMMENT") && is(1, "ON") && (is(2, "TABLE") || is(2, "COLUMN"))) {
        // Only the TABLE and COLUMN forms are parsed; other COMMENT ON objects fall to the next
        // branch and are merely classified.
        commentOn();
    } else if (first.is("COMMENT") || first.is("LOCK") || first.is("SET") || first.is("ANALYZE")
        || first.is("RENAME") || first.is("AUDIT") || first.is("NOAUDIT")) {
        // These statements are classified and have no SQLite text; ANALYZE, AUDIT and NOAUDIT get
        // function code 0.
        kind(StatementKind::Other, 0,
            first.is("COMMENT")      ? 38
                : first.is("LOCK")   ? 35
                : first.is("SET")    ? 33
                : first.is("RENAME") ? 37
                                     : 0);
    } else {
        // Any other first word is refused at token 0.
        fail(900, 0);
    }
    // out_ is moved out, so a Translator yields its result once; translate() builds a fresh one
    // for each call.
    return std::move(out_);
}

// Sets the statement kind, OCI statement type and SQL function code together; all three travel in
// the returned Translation.
void Translator::kind(StatementKind k, int type, int code)
{
    out_.kind = k, out_.ociStatementType = type, out_.sqlFunctionCode = code;
}

// Returns true when a CREATE names stored code, after skipping OR REPLACE and EDITIONABLE or
// NONEDITIONABLE. As a side effect it classifies the statement and records the token after the
// object word as objectName: "CREATE OR REPLACE TRIGGER trg ..." has TRIGGER at token 3, gets
// function code 59 and objectName TRG.
bool Translator::storedCodeHead()
{
    size_t k = 1;
    if (is(k, "OR") && is(k + 1, "REPLACE"))
        k += 2;
    if (is(k, "EDITIONABLE") || is(k, "NONEDITIONABLE"))
        ++k;
    const bool storedCode = is(k, "PROCEDURE") || is(k, "FUNCTION") || is(k, "PACKAGE")
        || is(k, "TRIGGER") || is(k, "TYPE") || is(k, "LIBRARY") || is(k, "JAVA");
    if (storedCode)
        kind(StatementKind::CreateOther, 5, is(k, "TRIGGER") ? 59 : 24);
    if (storedCode && k + 1 < end_ && tok(k + 1).isName())
        out_.objectName = tok(k + 1).upper;
    return storedCode;
}

// Fills out_.placeholders and index_ from the statement's placeholder tokens; index_ is read again
// by storedValue to find a bind's SQLite number.
void Translator::numberPlaceholders()
{
    // One SQLite index per distinct name, in text order. Those after a DML statement's
    // "returning ... into" are out-binds of the RETURNING clause instead.
    const Token &first = tok(0);
    // For statements other than INSERT, UPDATE and DELETE every placeholder is numbered.
    size_t intoAt = end_;
    if (first.is("INSERT") || first.is("UPDATE") || first.is("DELETE")) {
        // RETURNING or its short form RETURN, whichever findTop finds first; a result at or past
        // end_ means absent, and then every placeholder is numbered. A RETURNING without INTO also
        // numbers all, and returning() later refuses it.
        size_t ret = findTop(1, end_, "RETURNING");
        ret = std::min(ret, findTop(1, end_, "RETURN"));
        if (ret < end_)
            intoAt = findTop(ret, end_, "INTO");
    }
    for (size_t i = 0; i < intoAt; ++i) {
        if (tok(i).type != TokenType::Placeholder)
            continue;
        // The new index is computed before the insert, so a first-seen name gets size+1 and a
        // repeated one keeps its earlier number: ":a, :b, :a" gives 1, 2, 1, with three entries in
        // placeholders, one per occurrence with its offset.
        auto [it, added] = index_.emplace(tok(i).upper, static_cast<int>(index_.size()) + 1);
        out_.placeholders.push_back({ tok(i).upper, it->second, tok(i).offset });
    }
}

// Parses COMMIT [WORK] [COMMENT 'text'], ROLLBACK [WORK] [TO [SAVEPOINT] name] and SAVEPOINT name;
// each form must end where expected, so another option such as COMMIT WRITE fails in expectEnd.
void Translator::transactionControl()
{
    Translation &t = out_;
    size_t k = 1;
    // SAVEPOINT takes exactly one name and nothing else; the name goes to objectName.
    if (tok(0).is("SAVEPOINT")) {
        kind(StatementKind::Savepoint, 0, 56);
        if (!tok(1).isName())
            fail(936, 1);
        t.objectName = tok(1).upper;
        expectEnd(2, end_);
        return;
    }
    if (is(k, "WORK"))
        ++k;
    if (tok(0).is("COMMIT")) {
        kind(StatementKind::Commit, 21, 54);
        // The comment text is accepted and discarded; only a string literal is taken as one.
        if (is(k, "COMMENT") && tok(k + 1).type == TokenType::String)
            k += 2;
    } else if (is(k, "TO")) {
        // "ROLLBACK TO sp" and "ROLLBACK WORK TO SAVEPOINT sp" both land here with the name in
        // objectName; plain ROLLBACK leaves objectName unset.
        ++k;
        if (is(k, "SAVEPOINT"))
            ++k;
        if (!tok(k).isName())
            fail(936, k);
        kind(StatementKind::RollbackToSavepoint, 17, 55);
        t.objectName = tok(k++).upper;
    } else {
        kind(StatementKind::Rollback, 17, 55);
    }
    expectEnd(k, end_);
}

// Records the comment's table, column and text in the Translation instead of producing SQLite
// text; the dotted name is read into parts first, then its length decides which parts are table
// and column.
void Translator::commentOn()
{
    // COMMENT ON TABLE t IS 'text' | COMMENT ON COLUMN t.c IS 'text'
    Translation &t = out_;
    kind(StatementKind::Other, 0, 38);
    size_t k = 3;
    const bool column = is(2, "COLUMN");
    std::vector<std::string> parts;
    // Reads name, dot, name, ... two tokens a step; at the break k is on the last name and the ++k
    // below moves past it. A name position holding anything else fails 904.
    for (;; k += 2) {
        if (!tok(k).isName())
            fail(904, k);
        parts.push_back(tok(k).upper);
        if (!is(k + 1, "."))
            break;
    }
    ++k;
    // A table takes table or owner.table, a column table.column or owner.table.column. For
    // "COMMENT ON COLUMN hr.emp.sal IS 'pay'" parts is HR, EMP, SAL: the column is SAL, the table
    // EMP, and the owner part is not kept.
    if (parts.size() > (column ? 3u : 2u) || (column && parts.size() < 2))
        fail(column ? 904 : 903, 3);
    if (!is(k, "IS"))
        fail(905, k);
    if (tok(k + 1).type != TokenType::String)
        fail(1780, k + 1);
    // The string must be the last token: "IS 'a' 'b'" fails in expectEnd.
    expectEnd(k + 2, end_);
    t.commentColumn = column ? parts.back() : std::string();
    t.commentTable = parts[parts.size() - (column ? 2 : 1)];
    t.commentText = tok(k + 1).upper;
    t.tables = { t.commentTable };
}

// b is at RETURNING or RETURN, e the statement's end. The expressions are translated against the
// statement's scope with unqualified ROWID allowed, and each INTO target must be a lone
// placeholder: "RETURNING id, name INTO :1, :2" yields " RETURNING " plus two translated
// expressions and two returningInto entries.
std::string Translator::returning(size_t b, size_t e, const Scope &scope)
{
    const size_t intoAt = findTop(b + 1, e, "INTO");
    if (intoAt >= e)
        fail(925, e);
    Scope target = scope;
    // The flag is set on a copy, so the caller's scope keeps its own setting.
    target.unqualifiedRowid = true;
    const std::string exprs = list(b + 1, intoAt, target);
    for (auto [pb, pe] : splitTop(intoAt + 1, e, ",")) {
        if (pe != pb + 1 || tok(pb).type != TokenType::Placeholder)
            fail(936, pb);
        // Out-binds get index 0: numberPlaceholders stopped before them, so they hold no SQLite
        // parameter number.
        out_.returningInto.push_back({ tok(pb).upper, 0, tok(pb).offset });
    }
    return " RETURNING " + exprs;
}

// Reads [owner.]name at k and, with alias set, an alias that is not one of stops; k is left past
// what was read. With dml set, a synonym and then a simple view are resolved to the table they
// change, so the result names that table while alias keeps the written name usable as a qualifier.
Translator::Target Translator::readTarget(
    size_t &k, std::initializer_list<std::string_view> stops, bool alias, bool dml) const
{
    if (!tok(k).isName())
        fail(903, k);
    Target target;
    target.text = name(k);
    target.name = tok(k).upper;
    ++k;
    // An owner equal to context_.user is dropped from the SQL text: under user SCOTT, "SCOTT.EMP"
    // becomes just EMP's name with owner empty, while "HR.EMP" keeps "HR." in text and HR in
    // owner.
    if (is(k, ".") && tok(k + 1).isName()) {
        // The session's own schema is the connection's main database.
        const std::string owner = target.name;
        target.text = owner == context_.user ? name(k + 1) : target.text + "." + name(k + 1);
        if (owner != context_.user)
            target.owner = owner;
        target.name = tok(k + 1).upper;
        k += 2;
    }
    // The stops keep a keyword after the name from being read as an alias: in "UPDATE emp SET ..."
    // SET is a stop, so alias stays empty.
    bool stop = false;
    for (std::string_view w : stops)
        stop |= is(k, w);
    // Only an unqualified name is looked up; an empty object from the callback means the name is
    // no synonym and target is left as read.
    if (dml && target.text.find('.') == std::string::npos && context_.synonymTarget) {
        // A change through a synonym changes its object, which keeps the synonym's name.
        const auto [owner, object] = context_.synonymTarget(target.name);
        if (!object.empty()) {
            target.text = owner == context_.user || owner.empty()
                ? quoteName(object)
                : quoteName(owner) + "." + quoteName(object);
            target.owner = owner == context_.user ? std::string() : owner;
            // Without an explicit alias the synonym's own name becomes the alias, so columns
            // qualified with the synonym name still resolve after target.name turns to the
            // object's.
            if (!(alias && !stop && tok(k).isName()))
                target.alias = target.name;
            target.name = object;
        }
    }
    if (alias && !stop && tok(k).isName()) {
        target.alias = tok(k).upper;
        ++k;
    }
    // Runs after the alias is read so an explicit alias wins over the view name; only names
    // without another owner are looked up.
    if (dml && target.owner.empty() && context_.viewTarget) {
        // A change through a simple view changes its table; the view's name stays usable as
        // the alias the statement's columns are qualified with.
        ViewTarget view = context_.viewTarget(target.name);
        if (view.view) {
            // A view whose table comes back empty cannot take the change, and the statement is
            // refused at the token after the target.
            if (view.table.empty())
                fail(1732, k);
            target.text = quoteName(view.table);
            if (target.alias.empty())
                target.alias = target.name;
            target.name = view.table;
            target.viewColumns = std::move(view.columns);
        }
    }
    return target;
}

// For a plain target this is readTarget with alias and dml set. The TABLE(...) or THE(...) form
// instead records in out_.collection how to find the one collection value, and returns a target
// naming the temp table of collection elements that the rest of the statement is translated
// against.
Translator::Target Translator::changeTarget(
    size_t &k, std::initializer_list<std::string_view> stops)
{
    if (!((is(k, "TABLE") || is(k, "THE")) && is(k + 1, "(")))
        return readTarget(k, stops, true, true);
    // TABLE(SELECT [q.]column FROM table [alias] [WHERE ...]): the change runs on the elements
    // of the one collection the subquery selects, which the engine then writes back to its row.
    const size_t c = closing(k + 1);
    // A doubly parenthesized subquery, "TABLE((SELECT ...))", has its inner pair stripped.
    size_t qb = k + 2, qe = c;
    if (is(qb, "(") && closing(qb) + 1 == qe)
        ++qb, --qe;
    if (!is(qb, "SELECT"))
        fail(3001, qb);
    size_t p = qb + 1, columnAt = p;
    std::string qualifier;
    // The select list must be one plain column, optionally qualified: "SELECT d.emps FROM dept d"
    // sets qualifier D and columnAt to EMPS's token.
    if (tok(p).isName() && is(p + 1, ".") && tok(p + 2).isName() && is(p + 3, "FROM")) {
        qualifier = tok(p).upper;
        columnAt = p + 2;
        p += 4;
    } else if (tok(p).isName() && is(p + 1, "FROM")) {
        p += 2;
    } else {
        fail(3001, p); // an attribute of an object column, an expression, several columns
    }
    // The own schema's table only: the change is written back to it by name.
    if (!tok(p).isName() || is(p, "WHERE") || is(p + 1, ".") || is(p + 1, ","))
        fail(3001, p);
    // The table's name doubles as its alias when none is written, so an unaliased "SELECT
    // dept.emps FROM dept" passes the qualifier check below.
    const size_t tableAt = p++;
    std::string tableAlias = tok(tableAt).upper;
    if (p < qe && tok(p).isName() && !is(p, "WHERE"))
        tableAlias = tok(p++).upper;
    if (p < qe && !is(p, "WHERE"))
        fail(3001, p);
    // A qualifier naming anything but the table alias fails 904 at the qualifier token, columnAt -
    // 2.
    if (!qualifier.empty() && qualifier != tableAlias)
        fail(904, columnAt - 2);
    // The translated query must start with "SELECT " so the parent table's ROWID can be spliced in
    // as its first column: substr(7) drops those seven characters and the rest follows
    // "<alias>.ROWID, ".
    const std::string rows = query(qb, qe, nullptr, false);
    if (rows.rfind("SELECT ", 0) != 0)
        fail(3001, qb);
    Translation::CollectionTarget &target = out_.collection;
    target.present = true;
    target.parentSql = "SELECT " + quoteName(tableAlias) + ".ROWID, " + rows.substr(7);
    target.table = name(tableAt);
    target.tableName = tok(tableAt).upper;
    target.column = name(columnAt);
    // k moves past the TABLE(...) expression; a name after it is the elements table's alias unless
    // it is one of stops.
    k = c + 1;
    Target elements;
    elements.text = std::string("temp.") + collectionElementsTable;
    elements.name = collectionElementsTable;
    bool stop = false;
    for (std::string_view w : stops)
        stop |= is(k, w);
    if (!stop && tok(k).isName()) {
        elements.alias = tok(k).upper;
        ++k;
    }
    return elements;
}

// INSERT INTO target [(columns)] VALUES (...) | query [RETURNING ... INTO ...]. Besides the SQLite
// text it records the target in out_, applies the identity rules, and wraps values whose column
// stores them in a converted form through storedValue or storedRows.
std::string Translator::insert()
{
    size_t k = 1;
    if (!is(k, "INTO"))
        fail(925, k);
    ++k;
    // The stops keep VALUES, a query's first word or RETURNING from being read as an alias.
    const Target target = changeTarget(k, { "VALUES", "SELECT", "WITH", "RETURNING" });
    out_.targetOwner = target.owner;
    Scope scope;
    scope.tables.push_back({ .name = target.name,
        .alias = target.alias.empty() ? target.name : target.alias,
        .owner = target.owner });
    out_.tables = { target.name };
    out_.objectName = target.name;
    out_.from = scope.tables;
    // An alias is carried into the SQLite text with SQLite's "INSERT INTO t AS a" form.
    std::string out = "INSERT INTO " + target.text
        + (target.alias.empty() ? "" : " AS " + quoteName(target.alias));
    // Identity columns: a GENERATED ALWAYS one takes no value (ORA-32795); an ON NULL one takes
    // its sequence's next number in place of a null (the value at `onNullAt` of the list).
    const auto identities = identityColumns(target);
    auto identityKind = [&](const std::string &column) {
        for (const auto &[c, kind] : identities)
            if (c == column)
                return kind;
        return IdentityKind::None;
    };
    std::string onNullColumn;
    size_t onNullAt = SIZE_MAX;
    // The columns the values go to, in order, and how each stores what it is given.
    const auto columns = targetColumns(target);
    std::vector<std::string> valueColumns;
    // A "(" followed by SELECT or WITH is a query in parentheses, not a column list.
    if (is(k, "(") && !is(k + 1, "SELECT") && !is(k + 1, "WITH")) {
        const size_t c = closing(k);
        std::string cols;
        size_t position = 0;
        // Each entry is col or qualifier.col; tok(ce - 1) is the column in both, and only the bare
        // name goes into the SQLite list. position counts entries so onNullAt lines up with the
        // VALUES entry of the same index.
        for (auto [cb, ce] : splitTop(k + 1, c, ",")) {
            // t.col → col: SQLite's column list takes bare names
            if (!(ce == cb + 1 && tok(cb).isName())
                && !(ce == cb + 3 && tok(cb).isName() && tok(cb + 1).is(".")
                    && tok(cb + 2).isName()))
                fail(904, cb);
            const IdentityKind kind = identityKind(tok(ce - 1).upper);
            if (kind == IdentityKind::Always)
                fail(32795, ce - 1);
            if (kind == IdentityKind::OnNull)
                onNullColumn = tok(ce - 1).upper, onNullAt = position;
            cols += (cols.empty() ? "" : ", ") + name(ce - 1);
            valueColumns.push_back(tok(ce - 1).upper);
            ++position;
        }
        out += " (" + cols + ")";
        k = c + 1;
    } else if (!identities.empty() && target.viewColumns.empty()) {
        for (size_t position = 0; position < identities.size(); ++position) {
            if (identities[position].second == IdentityKind::Always)
                fail(32795, k);
            if (identities[position].second == IdentityKind::OnNull)
                onNullColumn = identities[position].first, onNullAt = position;
        }
    } else if (!target.viewColumns.empty()) {
        // The values fill the view's columns, not every column of its table.
        std::string cols;
        for (const std::string &column : target.viewColumns) {
            cols += (cols.empty() ? "" : ", ") + quoteName(column);
            valueColumns.push_back(upperCase(column));
        }
        out += " (" + cols + ")";
    }
    // Without a column list valueColumns takes the table's column order, so the nth value is
    // converted for the nth column. A query in parentheses as the source leaves it empty, and
    // storedRows then returns the rows unchanged.
    if (valueColumns.empty() && !is(k, "(") && target.viewColumns.empty())
        for (const auto &column : columns)
            valueColumns.push_back(upperCase(column.first));
    // Both searches start after the columns; the VALUES list or the query must end exactly where
    // RETURNING begins, or at end_ when there is none.
    size_t retAt = std::min(findTop(k, end_, "RETURNING"), findTop(k, end_, "RETURN"));
    if (is(k, "VALUES")) {
        if (!is(k + 1, "("))
            fail(906, k + 1);
        const size_t c = closing(k + 1);
        std::string values;
        size_t position = 0;
        for (auto [vb, ve] : splitTop(k + 2, c, ",")) {
            std::string value = expr(vb, ve, scope);
            // An ON NULL identity column draws its sequence's next number in place of a NULL: with
            // onNullAt 0, the value NULL becomes "coalesce(NULL, QD_IDENTITY(<table>, <column>))",
            // table and column as quoted literals.
            if (position == onNullAt)
                value = "coalesce(" + value + ", QD_IDENTITY(" + quoteLiteral(target.name) + ", "
                    + quoteLiteral(onNullColumn) + "))";
            // Values past the known columns, or with no columns known, are kept as translated.
            if (position < valueColumns.size())
                value = storedValue(columns, valueColumns[position], value, vb, ve, scope);
            ++position;
            values += (values.empty() ? "" : ", ") + value;
        }
        out += " VALUES (" + values + ")";
        expectEnd(c + 1, retAt);
    } else if (is(k, "SELECT") || is(k, "WITH") || is(k, "(")) {
        // The inner query records its select items and FROM tables only while recordItems_ is set;
        // out_.selectItems is saved and put back so those items do not replace the statement's
        // own.
        const std::vector<SelectItem> savedItems = std::move(out_.selectItems);
        out_.selectItems.clear();
        recordItems_ = true;
        recordedFrom_.clear();
        const std::string rows = query(k, retAt, nullptr, false);
        recordItems_ = false;
        std::vector<SelectItem> items = std::move(out_.selectItems);
        out_.selectItems = savedItems;
        // oneRow is false: an INSERT ... SELECT may write any number of rows.
        out += " " + storedRows(rows, items, recordedFrom_, columns, valueColumns, false);
    } else {
        fail(926, k);
    }
    if (retAt < end_)
        out += returning(retAt, end_, scope);
    return out;
}

// UPDATE target SET assignments [WHERE ...] [RETURNING ...]. Each assignment is a column, a column
// list set from a subquery, or an attribute path into an object column; attribute changes are
// gathered per column and written after the plain ones.
std::string Translator::update()
{
    size_t k = 1;
    // SET is the only stop, so "UPDATE emp e SET" reads E as the alias; a missing SET then fails
    // 971 at the token where it should be.
    const Target target = changeTarget(k, { "SET" });
    out_.targetOwner = target.owner;
    if (!is(k, "SET"))
        fail(971, k);
    Scope scope;
    scope.tables.push_back({ .name = target.name,
        .alias = target.alias.empty() ? target.name : target.alias,
        .owner = target.owner });
    out_.tables = { target.name };
    out_.objectName = target.name;
    out_.from = scope.tables;
    const size_t whereAt = findTop(k, end_, "WHERE");
    const size_t retAt = std::min(findTop(k, end_, "RETURNING"), findTop(k, end_, "RETURN"));
    // The SET list runs to WHERE or RETURNING, whichever comes first.
    const size_t setEnd = std::min(whereAt, retAt);
    const auto identities = identityColumns(target);
    // Called on a column name's token; an assignment to an ALWAYS identity column fails there.
    auto checkIdentity = [&](size_t at) {
        for (const auto &[column, kind] : identities)
            if (kind == IdentityKind::Always && column == tok(at).upper)
                fail(32796, at); // cannot update a generated always identity column
    };
    const auto columns = targetColumns(target);
    std::string sets;
    std::vector<std::pair<std::string, std::string>> attributeSets; // column, its new object
    // Starting at k + 1 skips the SET keyword itself.
    for (auto [ab, ae] : splitTop(k + 1, setEnd, ",")) {
        std::string lhs;
        size_t eq = ab;
        if (is(ab, "(")) {
            const size_t c = closing(ab);
            std::string cols;
            for (auto [cb, ce] : splitTop(ab + 1, c, ",")) {
                if (ce > cb)
                    checkIdentity(ce - 1);
                // An empty entry, as in "(a, , b)", fails 904; the comma expression only gives
                // both arms of the conditional a string type.
                cols += (cols.empty() ? "" : ", ") + (ce > cb ? name(ce - 1) : (fail(904, cb), ""));
            }
            lhs = "(" + cols + ")";
            eq = c + 1;
        } else if (ab < ae && tok(ab).isName()) {
            eq = ab + 1;
            // Walks a dotted name: for "e.addr.city = 'X'" eq stops on "=" with eq - ab equal to
            // 5.
            while (is(eq, ".") && eq + 1 < ae && tok(eq + 1).isName())
                eq += 2;
            // alias.column.attribute[...] = value: the attribute replaced in the column's object
            // (several of one column nest, each reading the object the one before made).
            const std::string alias = target.alias.empty() ? target.name : target.alias;
            // Five or more tokens (alias . column . attribute) whose first is the target's alias,
            // or its name when unaliased, form an attribute path when the callback gives the
            // column an object type; otherwise the last name is a plain column.
            const std::string objectType
                = eq - ab >= 5 && tok(ab).upper == alias && context_.objectColumnType
                ? context_.objectColumnType(target.name, tok(ab + 2).upper)
                : std::string();
            if (!objectType.empty()) {
                if (eq >= ae || !is(eq, "="))
                    fail(927, eq);
                std::string path;
                // path joins the attribute names after the column: "e.addr.geo.lat" gives
                // "GEO.LAT".
                for (size_t p = ab + 4; p < eq; p += 2)
                    path += (path.empty() ? "" : ".") + tok(p).upper;
                const std::string column = name(ab + 2);
                auto it = std::find_if(attributeSets.begin(), attributeSets.end(),
                    [&](const auto &set) { return set.first == column; });
                if (it == attributeSets.end())
                    it = attributeSets.insert(attributeSets.end(), { column, column });
                // A second assignment to the same column wraps the first: "e.addr.city = 'X',
                // e.addr.zip = 1" gives QD_OBJ_SET(QD_OBJ_SET(<addr>, <type>, <CITY>, 'X'),
                // <type>, <ZIP>, 1), each call reading the object the one inside made.
                it->second = "QD_OBJ_SET(" + it->second + ", " + quoteLiteral(objectType) + ", "
                    + quoteLiteral(path) + ", " + expr(eq + 1, ae, scope) + ")";
                continue;
            }
            // Only the last name is the column: "e.sal" checks and writes SAL.
            checkIdentity(eq - 1);
            lhs = name(eq - 1); // SQLite's SET takes bare column names
        } else {
            fail(904, ab);
        }
        if (eq >= ae || !is(eq, "="))
            fail(927, eq);
        std::string value;
        // Only "(a, b) = (SELECT ...)" with the subquery filling the whole right side takes this
        // path; "(a, b) = (x, y)" and a single column set from a subquery go through expr.
        if (is(ab, "(") && is(eq + 1, "(") && closing(eq + 1) + 1 == ae
            && (is(eq + 2, "SELECT") || is(eq + 2, "WITH"))) {
            // (a, b) = (subquery): its row made what each column stores, as a SET of one does.
            std::vector<std::string> setColumns;
            for (auto [cb, ce] : splitTop(ab + 1, eq - 1, ","))
                setColumns.push_back(tok(ce - 1).upper);
            const std::vector<SelectItem> savedItems = std::move(out_.selectItems);
            out_.selectItems.clear();
            recordItems_ = true;
            recordedFrom_.clear();
            // The subquery is translated with the statement's scope, so it may refer to the
            // target's columns; oneRow true adds storedRows' one-row check to the result.
            const std::string rows = query(eq + 2, ae - 1, &scope, false);
            recordItems_ = false;
            std::vector<SelectItem> items = std::move(out_.selectItems);
            out_.selectItems = savedItems;
            value = "(" + storedRows(rows, items, recordedFrom_, columns, setColumns, true) + ")";
        } else {
            value = expr(eq + 1, ae, scope);
        }
        // Tuple assignments were converted in storedRows; a single column's value goes through
        // storedValue with its expression tokens.
        if (!is(ab, "("))
            value = storedValue(columns, tok(eq - 1).upper, value, eq + 1, ae, scope);
        sets += (sets.empty() ? "" : ", ") + lhs + " = " + value;
    }
    // Object attribute changes come last, one assignment per column.
    for (const auto &[column, value] : attributeSets)
        sets += (sets.empty() ? "" : ", ") + column + " = " + value;
    std::string out = "UPDATE " + target.text
        + (target.alias.empty() ? "" : " AS " + quoteName(target.alias)) + " SET " + sets;
    if (whereAt < end_) {
        // WHERE runs to RETURNING when that follows it.
        const size_t whereEnd = retAt > whereAt ? retAt : end_;
        // The NoSequences guard is held only while the WHERE expression is translated.
        const NoSequences noSequencesInWhere(noSequences_);
        out += " WHERE " + expr(whereAt + 1, whereEnd, scope);
    }
    if (retAt < end_)
        out += returning(retAt, end_, scope);
    return out;
}

// DELETE [FROM] target [WHERE ...] [RETURNING ...]; the WHERE clause runs to RETURNING, and
// without WHERE nothing but RETURNING may follow the target.
std::string Translator::remove()
{
    size_t k = 1;
    if (is(k, "FROM"))
        ++k;
    const Target target = changeTarget(k, { "WHERE", "RETURNING", "RETURN" });
    out_.targetOwner = target.owner;
    Scope scope;
    scope.tables.push_back({ .name = target.name,
        .alias = target.alias.empty() ? target.name : target.alias,
        .owner = target.owner });
    out_.tables = { target.name };
    out_.objectName = target.name;
    out_.from = scope.tables;
    const size_t retAt = std::min(findTop(k, end_, "RETURNING"), findTop(k, end_, "RETURN"));
    std::string out = "DELETE FROM " + target.text
        + (target.alias.empty() ? "" : " AS " + quoteName(target.alias));
    if (is(k, "WHERE")) {
        const NoSequences noSequencesInWhere(noSequences_);
        out += " WHERE " + expr(k + 1, retAt, scope);
    } else {
        expectEnd(k, retAt);
    }
    if (retAt < end_)
        out += returning(retAt, end_, scope);
    return out;
}

// Returns a space followed by oracleNote of the source text that tokens b..e-1 span, from the
// first token's offset to the last one's end; an empty range gives an empty string. CREATE VIEW,
// DEFAULT expressions and CHECK lists carry it next to their translation.
std::string Translator::originalNote(size_t b, size_t e) const
{
    if (b >= e)
        return {};
    const size_t from = static_cast<size_t>(tok(b).offset);
    const size_t to = static_cast<size_t>(tok(e - 1).end);
    std::string note(
        1, ' '); // appended: GCC 12 at -O3 warns falsely of overlapping copies on " " + text
    note += oracleNote(sql_.substr(from, to - from));
    return note;
}

// k is at SYNONYM. Only the synonym's name is kept, not a schema before it, since the row's owner
// is PUBLIC or the session user. "CREATE PUBLIC SYNONYM emps FOR hr.emp" writes the row PUBLIC,
// EMPS, HR, EMP, NULL; an unqualified object is taken as the session user's.
std::string Translator::synonym(size_t k, bool isPublic)
{
    // create [or replace] [public] synonym [schema.]name for [schema.]object[@link]: a row of
    // the schema's synonym table, which name resolution and the dictionary read.
    out_.kind = StatementKind::CreateOther, out_.ociStatementType = 5, out_.sqlFunctionCode = 30;
    ++k;
    if (!tok(k).isName())
        fail(903, k);
    std::string name = tok(k).upper;
    if (is(k + 1, ".") && tok(k + 2).isName())
        name = tok(k += 2).upper;
    out_.objectName = name;
    if (!is(++k, "FOR"))
        fail(905, k);
    ++k;
    if (!tok(k).isName())
        fail(903, k);
    std::string owner = context_.user, object = tok(k).upper, link;
    if (is(k + 1, ".") && tok(k + 2).isName()) {
        owner = object;
        object = tok(k += 2).upper;
    }
    ++k;
    if (is(k, "@") && tok(k + 1).isName()) {
        link = tok(k + 1).upper;
        k += 2;
        while (is(k, ".") && tok(k + 1).isName())
            link += "." + tok(k + 1).upper, k += 2;
    }
    expectEnd(k, end_);
    // OR REPLACE becomes SQLite's INSERT OR REPLACE.
    return std::string(out_.orReplace ? "INSERT OR REPLACE" : "INSERT")
        + " INTO QDSI_SYNONYMS (OWNER, SYNONYM_NAME, TABLE_OWNER, TABLE_NAME, DB_LINK) VALUES ("
        + quoteLiteral(isPublic ? "PUBLIC" : context_.user) + ", " + quoteLiteral(name) + ", "
        + quoteLiteral(owner) + ", " + quoteLiteral(object) + ", "
        + (link.empty() ? std::string("NULL") : quoteLiteral(link)) + ")";
}

// Reads the CREATE prefix words, then dispatches on the object word. Tables, views, indexes and
// synonyms yield SQLite text; sequences, users, roles and other objects leave it empty and carry
// what was read in out_.
std::string Translator::create()
{
    size_t k = 1;
    if (is(k, "OR") && is(k + 1, "REPLACE")) {
        out_.orReplace = true;
        k += 2;
    }
    // FORCE sets forceView; NO FORCE is accepted and dropped.
    if (is(k, "FORCE"))
        out_.forceView = true, ++k;
    else if (is(k, "NO") && is(k + 1, "FORCE"))
        k += 2;
    bool temporary = false;
    if (is(k, "GLOBAL") && is(k + 1, "TEMPORARY"))
        temporary = true, k += 2;
    auto kind = [&](StatementKind kd, int code) {
        out_.kind = kd, out_.ociStatementType = 5, out_.sqlFunctionCode = code;
    };
    if (is(k, "TABLE")) {
        kind(StatementKind::CreateTable, 1);
        std::string text = createTable(k);
        // createTable's text begins with "CREATE", so replacing those six characters turns "CREATE
        // TABLE" into "CREATE TEMP TABLE".
        if (temporary)
            text.replace(0, 6, "CREATE TEMP");
        return text;
    }
    if (is(k, "VIEW")) {
        kind(StatementKind::CreateView, 10);
        ++k;
        const Target target = readTarget(k, {}, false);
        out_.objectName = target.name;
        out_.viewText = target.text;
        std::string out = "CREATE VIEW " + target.text;
        // The view's column list takes bare names only.
        if (is(k, "(")) {
            const size_t c = closing(k);
            std::string cols;
            for (auto [cb, ce] : splitTop(k + 1, c, ","))
                cols += (cols.empty() ? "" : ", ")
                    + (ce == cb + 1 && tok(cb).isName() ? name(cb) : (fail(904, cb), ""));
            out += " (" + cols + ")";
            k = c + 1;
        }
        if (!is(k, "AS"))
            fail(905, k);
        // WITH READ ONLY or WITH CHECK OPTION ends the query and is dropped; every top-level WITH
        // is tried, because a query's own WITH clause ("AS WITH q AS (...) SELECT ...") may come
        // first.
        size_t bodyEnd = end_;
        for (size_t w = findTop(k, end_, "WITH"); w < end_; w = findTop(w + 1, end_, "WITH"))
            if (is(w + 1, "READ") || is(w + 1, "CHECK")) {
                bodyEnd = w;
                break;
            }
        // The query as written, for the dictionary's view text.
        return out + " " + originalNote(k + 1, bodyEnd) + " AS "
            + query(k + 1, bodyEnd, nullptr, false);
    }
    // BITMAP is accepted and dropped; UNIQUE is kept.
    bool unique = false;
    if (is(k, "UNIQUE") || is(k, "BITMAP"))
        unique = is(k, "UNIQUE"), ++k;
    if (is(k, "INDEX")) {
        kind(StatementKind::CreateIndex, 20);
        ++k;
        const Target index = readTarget(k, {}, false);
        out_.objectName = index.name;
        if (!is(k, "ON"))
            fail(969, k);
        ++k;
        const Target table = readTarget(k, {}, false);
        if (!is(k, "("))
            fail(906, k);
        out_.tables = { table.name };
        // The column list is translated as expressions against the indexed table, so expression
        // indexes pass as well as plain columns.
        Scope scope;
        scope.tables.push_back({ .name = table.name, .alias = table.name, .owner = table.owner });
        const size_t c = closing(k);
        return std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + index.text + " ON "
            + table.text + " (" + list(k + 1, c, scope) + ")";
    }
    // A sequence produces no SQLite text; its definition travels in out_.sequence.
    if (is(k, "SEQUENCE")) {
        kind(StatementKind::CreateSequence, 13);
        sequence(k);
        return {};
    }
    // PUBLIC is read before SYNONYM; PUBLIC USER or PUBLIC ROLE skips the next branch and falls to
    // the one after.
    const bool isPublic = is(k, "PUBLIC");
    if (isPublic)
        ++k;
    if (is(k, "SYNONYM"))
        return synonym(k, isPublic);
    if (!isPublic && (is(k, "USER") || is(k, "ROLE"))) {
        kind(StatementKind::UserAdmin, is(k, "USER") ? 51 : 52);
        return {};
    }
    // Other administrative objects are classified and named only, with empty SQLite text.
    if (is(k, "SYNONYM") || is(k, "USER") || is(k, "ROLE") || is(k, "TABLESPACE")
        || is(k, "DATABASE") || is(k, "DIRECTORY") || is(k, "PROFILE")) {
        kind(StatementKind::CreateOther, is(k, "SYNONYM") ? 30 : is(k, "USER") ? 19 : 0);
        if (tok(k + 1).isName())
            out_.objectName = tok(k + 1).upper;
        return {};
    }
    // Any other object word is refused at its token.
    fail(901, k);
}

// i is at TABLE. Besides the CREATE TABLE text it gathers per-column state through
// columnDefinition (key columns, DATE columns, REF columns, identities) and, from the DATE and REF
// columns, the triggers that go with the table.
std::string Translator::createTable(size_t i)
{
    size_t k = i + 1;
    const Target target = readTarget(k, {}, false);
    out_.objectName = target.name;
    out_.tables = { target.name };
    // columnDefinition names this table in an identity column's QD_IDENTITY default.
    currentTable_ = target.name;
    // CREATE TABLE ... AS query takes its columns from the query, translated as is.
    if (is(k, "AS"))
        return "CREATE TABLE " + target.text + " AS " + query(k + 1, end_, nullptr, false);
    if (is(k, "OF"))
        return objectTable(k + 1, target);
    if (!is(k, "("))
        fail(906, k);
    const size_t c = closing(k);
    Scope scope;
    scope.tables.push_back({ .name = target.name, .alias = target.name, .owner = target.owner });
    // Columns of a table-level primary key, for columnDefinition().
    for (auto [eb, ee] : splitTop(k + 1, c, ",")) {
        // First pass: the columns of a table-level PRIMARY KEY (...) go to keyColumns_ before any
        // column is translated, so "id NUMBER, PRIMARY KEY (id)" already treats ID as a key in its
        // own definition. The scan skips nested parentheses, and only entries starting with a
        // constraint word count.
        size_t p = eb;
        while (p + 2 < ee && !(tok(p).is("PRIMARY") && tok(p + 1).is("KEY") && tok(p + 2).is("(")))
            p = tok(p).is("(") ? closing(p) + 1 : p + 1;
        if (isTableConstraintStart(tok(eb)) && p + 2 < ee)
            for (size_t q = p + 3; q < closing(p + 2); ++q)
                if (tok(q).isName())
                    keyColumns_.push_back(tok(q).upper);
    }
    std::string body;
    std::vector<std::string> columnNames;
    for (auto [eb, ee] : splitTop(k + 1, c, ",")) {
        if (eb >= ee)
            fail(904, eb);
        // Duplicates are compared by upper field and fail 957 at the repeated name.
        if (!isTableConstraintStart(tok(eb)) && tok(eb).isName()) {
            // The server points at the second column of a name.
            if (std::find(columnNames.begin(), columnNames.end(), tok(eb).upper)
                != columnNames.end())
                fail(957, eb);
            columnNames.push_back(tok(eb).upper);
        }
        // Entries are translated in their written order, constraints and columns mixed.
        body += (body.empty() ? "" : ", ")
            + (isTableConstraintStart(tok(eb)) ? constraintTokens(eb, ee, scope)
                                               : columnDefinition(eb, ee, scope));
    }
    // Storage and physical clauses after the column list mean nothing to SQLite.
    if (findTop(c + 1, end_, "AS") < end_)
        fail(3001, findTop(c + 1, end_, "AS"));
    // For columns whose declared type came out "DATE TEXT": each trigger runs QD_TODATE on every
    // date column of the written row unless QD_ALLDATES already accepts all of them. The UPDATE
    // trigger fires only on changes to those columns.
    if (!dateColumns_.empty()) {
        // Text written into a DATE column ('17-DEC-80' in a VALUES list) is converted with the
        // session's date format right after the write, as the server converts it on the way in.
        std::string sets, args, cols;
        for (const std::string &col : dateColumns_) {
            sets += (sets.empty() ? "" : ", ") + col + " = QD_TODATE(" + col + ")";
            args += (args.empty() ? "" : ", ") + ("NEW." + col);
            cols += (cols.empty() ? "" : ", ") + col;
        }
        const std::string base = target.name;
        for (const char *event : { "INSERT", "UPDATE" }) {
            const bool insert = event[0] == 'I';
            // Trigger names combine the table name and event, e.g. QD_DATES_EMP_INSERT; they are
            // kept in followUp, apart from the CREATE TABLE text.
            out_.followUp.push_back("CREATE TRIGGER " + quoteName("QD_DATES_" + base + "_" + event)
                + " AFTER " + event + (insert ? "" : " OF " + cols) + " ON " + target.text
                + " WHEN NOT QD_ALLDATES(" + args + ") BEGIN UPDATE " + target.text + " SET " + sets
                + " WHERE rowid = NEW.rowid; END");
        }
    }
    // For REF columns a BEFORE trigger per event calls QD_REFCHECK on each new REF with its type
    // and scope table; the scope literal is empty when no SCOPE IS was given.
    if (!refColumns_.empty()) {
        // A REF column takes REFs to rows of its type (and of its scope table) only.
        std::string checks, cols;
        for (const RefColumn &r : refColumns_) {
            checks += "SELECT QD_REFCHECK(NEW." + r.column + ", " + quoteLiteral(r.type) + ", "
                + quoteLiteral(r.scope) + "); ";
            cols += (cols.empty() ? "" : ", ") + r.column;
        }
        // The UPDATE trigger fires only on changes to the REF columns.
        for (const char *event : { "INSERT", "UPDATE" }) {
            const bool insert = event[0] == 'I';
            out_.referenceChecks.push_back("CREATE TRIGGER "
                + quoteName("QD_REFS_" + target.name + "_" + event) + " BEFORE " + event
                + (insert ? "" : " OF " + cols) + " ON " + target.text + " BEGIN " + checks
                + "END");
        }
    }
    return "CREATE TABLE " + target.text + " (" + body + ")";
}

// CREATE TABLE t OF type: a table with one column per attribute of the type, each row an
// object that REFs point at. The column list comes from the type and is translated like any
// other; a comment at the head of the list names the type for the engine and the describe.
std::string Translator::objectTable(size_t k, const Target &target)
{
    // The type name must be a name token; with either callback missing, only the marker column
    // list naming the type as written is produced.
    if (!tok(k).isName())
        fail(902, k);
    if (!context_.objectTableColumns || !context_.objectTypeName)
        return "CREATE TABLE " + target.text + " (" + objectTableMark(tok(k).upper) + ")";
    // Only the session's own schema may hold an object table.
    if (!target.owner.empty())
        fail(1031, k); // object tables live in the session's own schema
    std::string typeName = tok(k).upper;
    ++k;
    if (is(k, ".") && tok(k + 1).isName()) {
        typeName += "." + tok(k + 1).upper;
        k += 2;
    }
    // Column constraints, OID and storage clauses of object tables are not kept.
    if (k < end_)
        fail(3001, k);
    // The qualified type name goes into the SQL text through objectTableMark, so only upper-case
    // letters, digits and _ $ # . are let through.
    const std::string qualified = context_.objectTypeName(typeName);
    if (qualified.empty()
        || qualified.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$#.")
            != std::string::npos)
        fail(902, k - 1);
    // The type's attributes come back as a column list and are translated by a nested translate()
    // as an ordinary CREATE TABLE under the target's bare name, so DATE, REF and identity handling
    // apply to them too.
    const std::string columns = context_.objectTableColumns(typeName);
    Translation inner
        = translate("CREATE TABLE " + quoteName(target.name) + " (" + columns + ")", context_);
    const std::string head = "CREATE TABLE " + quoteName(target.name) + " (";
    // The nested text must start with the expected head; its remainder, from the first column on,
    // is appended after the type marker, giving "(" + mark + "A NUMBER, ...)".
    if (inner.sqlite.compare(0, head.size(), head) != 0)
        fail(902, k - 1);
    // The nested statement's date triggers are added to this one's; its REF checks replace this
    // one's, which the object table path has not filled.
    for (std::string &f : inner.followUp)
        out_.followUp.push_back(std::move(f));
    out_.referenceChecks = std::move(inner.referenceChecks);
    return "CREATE TABLE " + target.text + " (" + objectTableMark(qualified)
        + inner.sqlite.substr(head.size());
}

// Translates one column entry b..e: name, declared type, DEFAULT, identity clause and constraints.
// Along the way it records DATE columns in dateColumns_, REF columns in refColumns_ and identities
// in out_.identities, which createTable and alter read afterwards.
std::string Translator::columnDefinition(size_t b, size_t e, const Scope &scope)
{
    if (!tok(b).isName())
        fail(904, b);
    std::string out = name(b);
    size_t k = b + 1;
    size_t typeEnd = k;
    // REF columns keep the type's owner and name as two words of the declared type; without the
    // engine an unqualified type is given the owner SCHEMA.
    if (is(k, "REF")) {
        // REF type [SCOPE IS table]: declared "REF SCHEMA TYPE" (no dots in a SQLite type).
        size_t t = k + 1;
        if (!tok(t).isName())
            fail(902, t);
        std::string typeName = tok(t++).upper;
        if (is(t, ".") && tok(t + 1).isName()) {
            typeName += "." + tok(t + 1).upper;
            t += 2;
        }
        // Without the engine (classifying a statement at prepare) the type stays as written.
        const std::string qualified = context_.objectTypeName
            ? context_.objectTypeName(typeName)
            : (typeName.find('.') == std::string::npos ? "SCHEMA." : "") + typeName;
        // The qualified name must hold a dot and only upper-case letters, digits, _ and ., since
        // it is written into the type text.
        const size_t dot = qualified.find('.');
        if (dot == std::string::npos
            || qualified.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.")
                != std::string::npos)
            fail(902, k + 1);
        std::string table;
        if (is(t, "SCOPE") && is(t + 1, "IS")) {
            t += 2;
            if (!tok(t).isName())
                fail(903, t);
            table = tok(t++).upper;
            // With the engine, a SCOPE IS table must be an object table of the same type: an
            // unknown table fails 942 and another type fails 932.
            if (context_.objectTableType) {
                const std::string tableType = context_.objectTableType(table);
                if (tableType.empty())
                    fail(942, t - 1);
                if (tableType != qualified)
                    fail(932, t - 1, "REF " + qualified);
            }
        }
        refColumns_.push_back({ name(b), qualified, table });
        // For qualified "HR.ADDR_T" the column becomes "<name> REF HR ADDR_T".
        out += " REF " + qualified.substr(0, dot) + " " + qualified.substr(dot + 1);
        return out + (t < e ? " " + constraintTokens(t, e, scope) : std::string());
    }
    // SYS.XMLTYPE is declared "XMLTYPE TEXT", which SQLite gives text affinity.
    if (is(k, "SYS") && is(k + 1, ".") && is(k + 2, "XMLTYPE")) {
        const std::string rest = k + 3 < e ? constraintTokens(k + 3, e, scope) : std::string();
        return out + " XMLTYPE TEXT" + (rest.empty() ? rest : " " + rest);
    }
    // Type words run up to a constraint word or non-identifier; a size in parentheses follows.
    // "TIMESTAMP(6) WITH TIME ZONE NOT NULL" first stops at "(", takes "(6)", then the loop below
    // takes WITH TIME ZONE and stops at NOT.
    while (typeEnd < e && tok(typeEnd).type == TokenType::Identifier
        && !isColumnConstraintWord(tok(typeEnd)))
        ++typeEnd;
    if (typeEnd < e && tok(typeEnd).is("("))
        typeEnd = closing(typeEnd) + 1;
    // TIMESTAMP(n) WITH [LOCAL] TIME ZONE: the zone words follow the precision.
    if (typeEnd > k && tok(k).is("TIMESTAMP"))
        while (typeEnd < e && tok(typeEnd).type == TokenType::Identifier
            && !isColumnConstraintWord(tok(typeEnd)))
            ++typeEnd;
    // No type words at all fails 902 at the token after the name.
    if (typeEnd == k)
        fail(902, k);
    std::string declared = declaredType(k, typeEnd);
    if (declared == "INTEGER" && isKeyColumn(b, e)) {
        // SQLite makes an INTEGER key the row number, which numbers a NULL silently where the
        // server raises ORA-01400; INT has the same affinity without that.
        declared = "INT";
    }
    // Each DATE column is noted for the conversion triggers createTable adds.
    if (declared == "DATE TEXT")
        dateColumns_.push_back(name(b));
    out += " " + declared;
    k = typeEnd;
    bool identity = false, hasDefault = false;
    // The tail after the type is read clause by clause: GENERATED, DEFAULT, or a run of
    // constraints up to the next GENERATED.
    while (k < e) {
        if (is(k, "GENERATED")) {
            IdentityDefinition d;
            d.column = tok(b).upper;
            const size_t at = k;
            k = identityClause(k, e, d);
            // The type is judged by its declared form: NUMBER..., FLOAT..., INTEGER or INT pass,
            // so "ID NUMBER GENERATED ALWAYS AS IDENTITY" is accepted and "ID VARCHAR2(10)
            // GENERATED ..." fails 30675.
            if (declared.rfind("NUMBER", 0) != 0 && declared != "INTEGER" && declared != "INT"
                && declared.rfind("FLOAT", 0) != 0)
                fail(30675, at); // identity column must be a numeric type
            if (hasDefault)
                fail(30674, at);
            // Any identity already recorded in this statement that is not a drop makes a second
            // one fail 30669.
            for (const IdentityDefinition &other : out_.identities)
                if (!other.drop)
                    fail(30669, at);
            identity = true;
            out_.identities.push_back(d);
            // The identity column's default draws from QD_IDENTITY with the table and column
            // names.
            out += " DEFAULT (QD_IDENTITY(" + quoteLiteral(currentTable_) + ", "
                + quoteLiteral(d.column) + "))";
        } else if (is(k, "DEFAULT")) {
            if (identity)
                fail(30674, k);
            hasDefault = true;
            size_t d = k + 1;
            // The default expression runs to the next constraint word, skipping whole
            // parenthesized groups so words inside them do not end it.
            while (d < e && !isColumnConstraintWord(tok(d)))
                d = tok(d).is("(") ? closing(d) + 1 : d + 1;
            out += " DEFAULT (" + expr(k + 1, d, scope) + ")" + originalNote(k + 1, d);
            k = d;
        } else {
            // Constraints, up to an identity clause that may follow them.
            size_t d = k;
            while (d < e && !tok(d).is("GENERATED"))
                d = tok(d).is("(") ? closing(d) + 1 : d + 1;
            const std::string rest = constraintTokens(k, d, scope);
            if (!rest.empty())
                out += " " + rest;
            k = d;
        }
    }
    // A key column is NOT NULL on the server; SQLite lets a NULL into a non-integer key.
    bool notNull = false;
    // NOT NULL is searched across the whole tail, so one written anywhere is not added twice.
    for (size_t i = typeEnd; i + 1 < e; ++i)
        notNull |= tok(i).is("NOT") && tok(i + 1).is("NULL");
    // "ID NUMBER PRIMARY KEY" comes out "<ID> NUMBER PRIMARY KEY NOT NULL".
    if ((isKeyColumn(b, e) || identity) && !notNull)
        out += " NOT NULL";
    return out;
}

// True when the column is in keyColumns_ from a table-level key, or its own tokens hold PRIMARY
// KEY.
bool Translator::isKeyColumn(size_t b, size_t e) const
{
    if (std::find(keyColumns_.begin(), keyColumns_.end(), tok(b).upper) != keyColumns_.end())
        return true;
    for (size_t i = b + 1; i + 1 < e; ++i)
        if (tok(i).is("PRIMARY") && tok(i + 1).is("KEY"))
            return true;
    return false;
}

// Translates a constraint run b..e into SQLite words: state words are dropped, USING INDEX and its
// options are skipped, DEFAULT and parenthesized lists are translated as expressions, and each
// other token goes through token().
std::string Translator::constraintTokens(size_t b, size_t e, const Scope &scope)
{
    std::string out;
    auto add = [&](const std::string &s) { out += (out.empty() ? "" : " ") + s; };
    size_t k = b;
    while (k < e) {
        const Token &t = tok(k);
        if (t.is("ENABLE") || t.is("DISABLE") || t.is("VALIDATE") || t.is("NOVALIDATE")
            || t.is("RELY") || t.is("DEFERRABLE")) {
            ++k;
        } else if (t.is("INITIALLY")) {
            // INITIALLY takes one word after it (DEFERRED or IMMEDIATE), and both are dropped.
            k += 2;
        } else if (t.is("USING") && is(k + 1, "INDEX")) {
            k += 2;
            if (is(k, "("))
                k = closing(k) + 1;
            // Words after USING INDEX are skipped up to an operator or the next constraint word.
            while (k < e && tok(k).type != TokenType::Operator && !isColumnConstraintWord(tok(k)))
                ++k; // tablespace and storage words
        } else if (t.is("DEFAULT")) {
            size_t d = k + 1;
            while (d < e && !isColumnConstraintWord(tok(d)))
                d = tok(d).is("(") ? closing(d) + 1 : d + 1;
            add("DEFAULT (" + expr(k + 1, d, scope) + ")" + originalNote(k + 1, d));
            k = d;
        } else if (t.is("(")) {
            // A list after CHECK also gets the original-text note; one after PRIMARY KEY, UNIQUE
            // or a REFERENCES table does not.
            const size_t c = closing(k);
            add("(" + list(k + 1, c, scope) + ")"
                + (k > b && tok(k - 1).is("CHECK") ? originalNote(k + 1, c) : std::string()));
            k = c + 1;
        } else {
            add(token(k, scope));
            ++k;
        }
    }
    return out;
}

// Maps an Oracle type b..e to the declared type SQLite stores. The result keeps the Oracle name
// readable while SQLite's affinity rules pick the storage from its words: "DATE TEXT" gets text
// affinity, "RAW BLOB(16)" blob, "NUMBER(10)" numeric, and BINARY_DOUBLE real.
std::string Translator::declaredType(size_t b, size_t e) const
{
    std::string words;
    size_t k = b;
    while (k < e && tok(k).type == TokenType::Identifier)
        words += (words.empty() ? "" : " ") + tok(k++).upper;
    std::vector<std::string> args;
    if (k < e && tok(k).is("(")) {
        const size_t c = closing(k);
        for (size_t a = k + 1; a < c; ++a) {
            // Sizes may be numbers, * (taken as 38) or negative numbers; CHAR and BYTE units and
            // commas are skipped. "NUMBER(*,2)" gives args 38 and 2, and "VARCHAR2(20 CHAR)" gives
            // 20.
            if (tok(a).type == TokenType::Number)
                args.push_back(tok(a).text);
            else if (tok(a).is("*"))
                args.push_back("38");
            else if (tok(a).is("-") && tok(a + 1).type == TokenType::Number)
                args.push_back("-" + tok(++a).text);
            else if (!(tok(a).is(",") || tok(a).is("CHAR") || tok(a).is("BYTE")))
                fail(902, a);
        }
        k = c + 1;
    }
    // TIMESTAMP(n) WITH [LOCAL] TIME ZONE: the zone words follow the precision.
    while (words.rfind("TIMESTAMP", 0) == 0 && k < e && tok(k).type == TokenType::Identifier)
        words += " " + tok(k++).upper;
    // Tokens left over, or no type words at all, fail 902.
    if (k != e || words.empty())
        fail(902, std::min(k, e));
    // Writes base, then affinity words, then up to the first two sizes: sized("RAW", true, "
    // BLOB") on args 16 gives "RAW BLOB(16)". A required size that is missing fails 906 at the end
    // of the type.
    auto sized = [&](const std::string &base, bool required, const std::string &affinity = {}) {
        if (args.empty() && required)
            fail(906, e);
        std::string out = base + affinity;
        if (!args.empty()) {
            out += "(" + args[0];
            if (args.size() > 1)
                out += "," + args[1];
            out += ")";
        }
        return out;
    };
    if (words == "VARCHAR2" || words == "VARCHAR" || words == "CHARACTER VARYING"
        || words == "CHAR VARYING")
        return sized("VARCHAR2", true);
    if (words == "NVARCHAR2")
        return sized("NVARCHAR2", true);
    // CHAR with no length gets 1.
    if (words == "CHAR" || words == "CHARACTER" || words == "NCHAR") {
        if (args.empty())
            args.push_back("1");
        return sized(words == "NCHAR" ? "NCHAR" : "CHAR", false);
    }
    if (words == "NUMBER" || words == "NUMERIC" || words == "DECIMAL" || words == "DEC")
        return sized("NUMBER", false);
    // All three integer names collapse to INTEGER; columnDefinition turns it into INT for a key
    // column.
    if (words == "INTEGER" || words == "INT" || words == "SMALLINT")
        return "INTEGER";
    if (words == "FLOAT")
        return sized("FLOAT", false);
    // REAL and DOUBLE PRECISION become FLOAT of a fixed precision.
    if (words == "REAL")
        return "FLOAT(63)";
    if (words == "DOUBLE PRECISION")
        return "FLOAT(126)";
    if (words == "DATE")
        return "DATE TEXT";
    // SQLite takes no keyword (WITH) in a type name: the zoned kinds are written TZ and LTZ.
    if (words == "TIMESTAMP")
        return sized("TIMESTAMP", false, " TEXT");
    if (words == "TIMESTAMP WITH TIME ZONE")
        return sized("TIMESTAMP TZ", false, " TEXT");
    if (words == "TIMESTAMP WITH LOCAL TIME ZONE")
        return sized("TIMESTAMP LTZ", false, " TEXT");
    if (words == "RAW")
        return sized("RAW", true, " BLOB");
    if (words == "LONG")
        return "LONG TEXT";
    if (words == "LONG RAW")
        return "LONG RAW BLOB";
    if (words == "CLOB" || words == "NCLOB" || words == "BLOB" || words == "BINARY_FLOAT"
        || words == "BINARY_DOUBLE")
        return words;
    if (words == "BFILE")
        return "BFILE BLOB";
    if (words == "ROWID" || words == "UROWID" || words == "XMLTYPE")
        return words + " TEXT";
    // An object type's name is kept as the column's declared type (see engine/ObjectTypes).
    if (args.empty() && words.find(' ') == std::string::npos && context_.isObjectType
        && context_.isObjectType(words))
        return words;
    // Anything else, including an object type written with a size or several words, fails 902 at
    // the type's first token.
    fail(902, b);
}

// i is at SEQUENCE. The options are checked against the sequence rules and the result goes to
// out_.sequence; the statement has no SQLite text.
void Translator::sequence(size_t i)
{
    size_t k = i + 1;
    const Target target = readTarget(k, {}, false);
    IdentityDefinition options;
    // The SEQUENCE token is where whole-sequence errors such as 4002 are reported.
    sequenceOptions(k, end_, options, false, i);
    out_.sequence = options.sequence;
    out_.sequence.name = target.name;
    out_.objectName = target.name;
}

// Reads sequence options k..e into d.sequence and checks them; identity is set when called for an
// identity clause, which alone admits START WITH LIMIT VALUE. Errors about the sequence as a whole
// are reported at errorAt.
void Translator::sequenceOptions(
    size_t k, size_t e, IdentityDefinition &d, bool identity, size_t errorAt)
{
    SequenceDefinition &s = d.sequence;
    // Reads an optionally signed number at at and advances it. strtod takes any size, so the value
    // is clamped to ±9.2e18 before the cast, keeping it inside int64_t's range: "MAXVALUE
    // 99999999999999999999" gives 9200000000000000000.
    auto number = [&](size_t &at) -> int64_t {
        bool negative = false;
        if (is(at, "-") || is(at, "+"))
            negative = is(at++, "-");
        if (tok(at).type != TokenType::Number)
            fail(1722, at);
        const double v = std::strtod(tok(at++).text.c_str(), nullptr);
        const double clamped = std::max(-9.2e18, std::min(9.2e18, v));
        return static_cast<int64_t>(negative ? -clamped : clamped);
    };
    // cacheAt stays e unless CACHE was written; only then is a cache below 2 refused.
    size_t cacheAt = e;
    while (k < e) {
        if (is(k, "INCREMENT") && is(k + 1, "BY")) {
            k += 2;
            s.increment = number(k);
            d.incrementGiven = true;
        } else if (is(k, "START") && is(k + 1, "WITH")) {
            k += 2;
            if (identity && is(k, "LIMIT") && is(k + 1, "VALUE")) {
                d.limitValue = true;
                k += 2;
            } else {
                s.start = number(k);
            }
            d.startGiven = true;
        } else if (is(k, "MAXVALUE")) {
            ++k;
            s.maxValue = number(k);
        } else if (is(k, "MINVALUE")) {
            ++k;
            s.minValue = number(k);
        } else if (is(k, "CACHE")) {
            cacheAt = k++;
            s.cache = number(k);
        } else if (is(k, "NOCACHE")) {
            s.cache = 0;
            ++k;
        } else if (is(k, "CYCLE") || is(k, "NOCYCLE")) {
            s.cycle = is(k++, "CYCLE");
        } else if (is(k, "ORDER") || is(k, "NOORDER")) {
            s.order = is(k++, "ORDER");
        } else if (is(k, "NOMAXVALUE")) {
            s.maxValue.reset();
            ++k;
        } else if (is(k, "NOMINVALUE")) {
            s.minValue.reset();
            ++k;
        } else if (is(k, "KEEP") || is(k, "NOKEEP")) {
            // KEEP and NOKEEP are accepted and dropped.
            ++k;
        } else {
            fail(933, k);
        }
    }
    if (s.increment == 0)
        fail(4002, errorAt);
    // The bounds an ascending or descending sequence has when none is given.
    const bool ascending = s.increment > 0;
    // Unset bounds take the defaults of the sequence's direction: ascending 1 to INT64_MAX,
    // descending INT64_MIN to -1. Without START WITH the sequence starts at low when ascending and
    // high when descending, so "INCREMENT BY -1" alone starts at -1.
    const int64_t low = s.minValue.value_or(ascending ? 1 : INT64_MIN);
    const int64_t high = s.maxValue.value_or(ascending ? INT64_MAX : -1);
    if (!d.startGiven)
        s.start = ascending ? low : high;
    // "MINVALUE 10 MAXVALUE 10" fails 4004.
    if (low >= high)
        fail(4004, errorAt);
    // With LIMIT VALUE the start is not checked against the bounds; otherwise "START WITH 0" on an
    // ascending sequence with default bounds fails 4006.
    if (d.startGiven && !d.limitValue && s.start < low)
        fail(4006, errorAt);
    if (d.startGiven && !d.limitValue && s.start > high)
        fail(4008, errorAt);
    // "CACHE 1" fails 4010 at the CACHE token. Below, "MINVALUE 1 MAXVALUE 10 CYCLE CACHE 20"
    // fails 4013: a range of 9 is less than 20 times an increment of 1.
    if (cacheAt < e && s.cache < 2)
        fail(4010, cacheAt);
    // A cycle must hold more numbers than the cache.
    if (s.cycle && s.cache > 0
        && static_cast<double>(high) - static_cast<double>(low)
            < static_cast<double>(s.cache) * std::abs(static_cast<double>(s.increment)))
        fail(4013, errorAt);
}

// GENERATED { ALWAYS | BY DEFAULT [ON NULL] } AS IDENTITY [( options )] at k, up to e; returns
// the index past it. The column is NOT NULL and draws its default from its sequence.
size_t Translator::identityClause(size_t k, size_t e, IdentityDefinition &d)
{
    // generated marks where errors about the options are reported.
    const size_t generated = k;
    ++k;
    // With neither ALWAYS nor BY DEFAULT written the clause is still read, with both flags unset.
    if (is(k, "ALWAYS")) {
        d.always = true;
        ++k;
    } else if (is(k, "BY") && is(k + 1, "DEFAULT")) {
        k += 2;
        // ON NULL is read only after BY DEFAULT.
        if (is(k, "ON") && is(k + 1, "NULL")) {
            d.onNull = true;
            k += 2;
        }
    }
    if (!is(k, "AS"))
        fail(905, k);
    ++k;
    // "GENERATED ALWAYS AS (expr)" is a virtual column and is refused at the word before AS.
    if (is(k, "("))
        fail(3001, k - 2, "unimplemented feature: virtual column");
    if (!is(k, "IDENTITY"))
        fail(905, k);
    ++k;
    // Options are read only when their closing parenthesis lies before e.
    if (is(k, "(") && closing(k) < e) {
        const size_t c = closing(k);
        sequenceOptions(k + 1, c, d, true, generated);
        k = c + 1;
    }
    return k;
}

// DROP of tables, views and indexes reads the target and yields a SQLite DROP; sequences are
// dropped by name with no text; synonyms become a delete from QDSI_SYNONYMS; other objects are
// classified only.
std::string Translator::drop()
{
    size_t k = 1;
    auto kind = [&](StatementKind kd, int code) {
        out_.kind = kd, out_.ociStatementType = 6, out_.sqlFunctionCode = code;
    };
    if (is(k, "USER") || is(k, "ROLE")) {
        kind(StatementKind::UserAdmin, is(k, "USER") ? 53 : 54);
        return {};
    }
    std::string what;
    // what doubles as the keyword in the DROP text produced at the end.
    if (is(k, "TABLE") || is(k, "VIEW") || is(k, "INDEX") || is(k, "SEQUENCE"))
        what = tok(k).upper;
    if (what.empty()) {
        if (is(k, "PUBLIC"))
            ++k;
        if (!(is(k, "SYNONYM") || is(k, "PROCEDURE") || is(k, "FUNCTION") || is(k, "PACKAGE")
                || is(k, "TRIGGER") || is(k, "TYPE") || is(k, "USER") || is(k, "ROLE")))
            fail(950, k);
        kind(StatementKind::Drop, is(k, "SYNONYM") ? 31 : is(k, "TRIGGER") ? 61 : 0);
        // "DROP PACKAGE BODY p" records P as objectName, not BODY.
        if (is(k, "PACKAGE") && is(k + 1, "BODY"))
            ++k;
        if (tok(k + 1).isName())
            out_.objectName = tok(k + 1).upper;
        // The synonym row removed belongs to PUBLIC or the session user, the same owners synonym()
        // writes; nothing may follow the name.
        if (is(k, "SYNONYM") && tok(k + 1).isName()) {
            expectEnd(k + 2, end_);
            return "DELETE FROM QDSI_SYNONYMS WHERE OWNER = "
                + quoteLiteral(is(k - 1, "PUBLIC") ? "PUBLIC" : context_.user)
                + " AND SYNONYM_NAME = " + quoteLiteral(tok(k + 1).upper);
        }
        return {};
    }
    ++k;
    const Target target = readTarget(k, {}, false);
    out_.objectName = target.name;
    if (what == "SEQUENCE") {
        kind(StatementKind::DropSequence, 16);
        expectEnd(k, end_);
        return {};
    }
    if (what == "TABLE") {
        // CASCADE CONSTRAINTS and PURGE are accepted and dropped.
        if (is(k, "CASCADE") && is(k + 1, "CONSTRAINTS"))
            k += 2;
        if (is(k, "PURGE"))
            ++k;
        out_.tables = { target.name };
    }
    expectEnd(k, end_);
    kind(StatementKind::Drop, what == "TABLE" ? 8 : what == "VIEW" ? 7 : 21);
    // Under another user, "DROP TABLE hr.emp" keeps the owner in target.text.
    return "DROP " + what + " " + target.text;
}

// Dispatches ALTER SESSION, USER, TRIGGER, other objects and TABLE. For tables, MODIFY of a column
// and constraint changes are carried in out_ with no SQLite text, while ADD, RENAME and DROP of
// columns become SQLite ALTER TABLE statements.
std::string Translator::alter()
{
    size_t k = 1;
    if (is(k, "SESSION"))
        return alterSession(k);
    out_.kind = StatementKind::Alter, out_.ociStatementType = 7;
    if (is(k, "USER")) {
        out_.kind = StatementKind::UserAdmin, out_.sqlFunctionCode = 43;
        return {};
    }
    if (is(k, "TRIGGER")) {
        // ALTER TRIGGER [owner.]name ENABLE | DISABLE | COMPILE [DEBUG]
        out_.sqlFunctionCode = 60;
        ++k;
        const Target trigger = readTarget(k, {}, false);
        out_.triggerName = trigger.name;
        if (is(k, "ENABLE") || is(k, "DISABLE"))
            out_.triggerEnable = is(k, "ENABLE") ? 1 : -1;
        else if (!is(k, "COMPILE"))
            fail(922, k);
        return {};
    }
    // Other objects are classified and named only.
    if (!is(k, "TABLE")) {
        out_.sqlFunctionCode = is(k, "SEQUENCE") ? 14
            : is(k, "INDEX")                     ? 41
            : is(k, "USER")                      ? 53
                                                 : 0;
        if (tok(k + 1).isName())
            out_.objectName = tok(k + 1).upper;
        return {};
    }
    out_.sqlFunctionCode = 26;
    ++k;
    const Target target = readTarget(k, {}, false);
    out_.objectName = target.name;
    out_.tables = { target.name };
    Scope scope;
    scope.tables.push_back({ .name = target.name, .alias = target.name, .owner = target.owner });
    const std::string head = "ALTER TABLE " + target.text;
    currentTable_ = target.name;
    // MODIFY CONSTRAINT and MODIFY PRIMARY KEY go to alterConstraint instead.
    if (is(k, "MODIFY") && !is(k + 1, "CONSTRAINT") && !is(k + 1, "PRIMARY")) {
        if (!target.owner.empty())
            fail(1031, 1);
        return modifyIdentity(k + 1, target);
    }
    // When alterConstraint recognises the clause it has filled out_.constraintChange, and the
    // statement carries no SQLite text.
    if (alterConstraint(k, target, scope))
        return {};
    if (is(k, "ADD")) {
        ++k;
        size_t b = k, e = end_;
        // "ADD (col ...)" may hold one column only, and nothing may follow the parenthesis.
        if (is(k, "(")) {
            e = closing(k);
            b = k + 1;
            expectEnd(e + 1, end_);
            if (splitTop(b, e, ",").size() != 1)
                fail(3001, k);
        }
        std::string column = columnDefinition(b, e, scope);
        // columnDefinition pushed an IdentityDefinition when the new column has GENERATED, so a
        // non-empty list means an identity column, which is refused.
        if (!out_.identities.empty())
            fail(3001, b, "unimplemented feature: identity column added to a table");
        return head + " ADD COLUMN " + column;
    }
    if (is(k, "RENAME")) {
        if (is(k + 1, "TO") && tok(k + 2).isName()) {
            expectEnd(k + 3, end_);
            // The column's default names the table it draws its numbers for.
            if (!identityColumns(target).empty())
                fail(3001, k, "unimplemented feature: renaming a table with an identity column");
            return head + " RENAME TO " + name(k + 2);
        }
        // "RENAME COLUMN a TO b" maps straight to SQLite's own syntax.
        if (is(k + 1, "COLUMN") && tok(k + 2).isName() && is(k + 3, "TO") && tok(k + 4).isName()) {
            expectEnd(k + 5, end_);
            return head + " RENAME COLUMN " + name(k + 2) + " TO " + name(k + 4);
        }
        fail(940, k);
    }
    if (is(k, "DROP")) {
        // DROP COLUMN c, DROP (c) with one name, and DROP c are all taken; DROP CONSTRAINT and
        // DROP PRIMARY KEY were already handled by alterConstraint.
        size_t c = k + 1;
        if (is(c, "COLUMN"))
            ++c;
        else if (is(c, "(") && closing(c) == c + 2)
            ++c;
        if (!tok(c).isName())
            fail(904, c);
        return head + " DROP COLUMN " + name(c);
    }
    // Any other table change is refused at its first word.
    fail(3001, k);
}

// k is at SESSION. SET name = value settings, written one after another without commas, become
// out_.settings; the other listed ALTER SESSION forms are accepted with no effect.
std::string Translator::alterSession(size_t k)
{
    out_.kind = StatementKind::AlterSession, out_.ociStatementType = 7, out_.sqlFunctionCode = 52;
    ++k;
    if (!is(k, "SET")) {
        if (is(k, "ENABLE") || is(k, "DISABLE") || is(k, "FORCE") || is(k, "CLOSE")
            || is(k, "ADVISE"))
            return {};
        fail(922, k);
    }
    ++k;
    // Each step consumes name, "=", value: "SET NLS_DATE_FORMAT = 'DD-MON-RR' NLS_SORT = BINARY"
    // gives two settings.
    while (k < end_) {
        if (!tok(k).isName() || !is(k + 1, "="))
            fail(922, k);
        SessionSetting setting;
        setting.name = tok(k).upper;
        const Token &v = tok(k + 2);
        setting.literal = v.type == TokenType::String;
        if (setting.literal)
            setting.value = v.upper;
        // A format model is tried once on a default DateTime, so a model formatDateTime cannot
        // read fails now with its own error code, reported at the value token.
        if (setting.literal
            && (setting.name == "NLS_DATE_FORMAT" || setting.name == "NLS_TIMESTAMP_FORMAT")) {
            try { // a model the server cannot read is refused here, not at the next date
                formatDateTime(DateTime {}, setting.value, setting.name == "NLS_TIMESTAMP_FORMAT");
            } catch (const OraError &e) {
                fail(e.code, k + 2);
            }
        } else if (v.type == TokenType::Number || v.isName())
            setting.value = v.type == TokenType::Identifier ? v.upper : v.text;
        else
            fail(922, k + 2);
        out_.settings.push_back(setting);
        k += 3;
    }
    // "ALTER SESSION SET" with nothing after it fails 922.
    if (out_.settings.empty())
        fail(922, k);
    return {};
}

// Returns true and fills out_.constraintChange when the clause at k changes a constraint: ADD of a
// table constraint, DROP CONSTRAINT or PRIMARY KEY, ENABLE, DISABLE, or MODIFY CONSTRAINT or
// PRIMARY KEY. Returns false for any other clause, which alter() then handles.
bool Translator::alterConstraint(size_t k, const Target &target, const Scope &scope)
{
    auto &change = out_.constraintChange;
    // Computed first so a constraint change on a table named with another owner fails 1031 before
    // it is parsed; a '.' in target.text is how such an owner shows, since readTarget drops the
    // session's own.
    const bool constraintWords = (is(k, "ADD") && isTableConstraintStart(tok(k + 1)))
        || (is(k, "ADD") && is(k + 1, "(") && isTableConstraintStart(tok(k + 2)))
        || (is(k, "DROP") && (is(k + 1, "CONSTRAINT") || is(k + 1, "PRIMARY"))) || is(k, "ENABLE")
        || is(k, "DISABLE") || is(k, "MODIFY");
    // Constraints of another schema's tables are not ours to change.
    if (constraintWords && target.text.find('.') != std::string::npos)
        fail(1031, 1);
    if ((is(k, "ADD") && isTableConstraintStart(tok(k + 1)))
        || (is(k, "ADD") && is(k + 1, "(") && isTableConstraintStart(tok(k + 2)))) {
        // The engine rebuilds the table with the constraint in its definition.
        size_t b = k + 1, e = end_;
        // "ADD (CONSTRAINT ...)" must end with its parenthesis.
        if (is(b, "(")) {
            e = closing(b);
            expectEnd(e + 1, end_);
            ++b;
        }
        change.action = Translation::ConstraintChange::Add;
        if (is(b, "CONSTRAINT")) {
            if (!tok(b + 1).isName())
                fail(902, b + 1);
            change.name = tok(b + 1).upper;
        }
        // A DISABLE anywhere in the constraint, outside nested parentheses, marks it as added
        // disabled; constraintTokens drops the word itself from change.sqlite.
        for (size_t d = b; d < e; d = tok(d).is("(") ? closing(d) + 1 : d + 1)
            if (tok(d).is("DISABLE"))
                change.disabled = true;
        change.sqlite = constraintTokens(b, e, scope);
        return true;
    }
    if ((is(k, "DROP") && (is(k + 1, "CONSTRAINT") || is(k + 1, "PRIMARY"))) || is(k, "ENABLE")
        || is(k, "DISABLE")) {
        change.action = is(k, "DROP") ? Translation::ConstraintChange::Drop
            : is(k, "ENABLE")         ? Translation::ConstraintChange::Enable
                                      : Translation::ConstraintChange::Disable;
        // VALIDATE or NOVALIDATE after ENABLE or DISABLE is accepted and dropped.
        size_t at = k + 1;
        if (is(at, "VALIDATE") || is(at, "NOVALIDATE"))
            ++at;
        expectEnd(constraintTarget(at), end_);
        return true;
    }
    // MODIFY CONSTRAINT c [RELY|NORELY] ENABLE|DISABLE [VALIDATE|NOVALIDATE]: only the enable
    // state is kept.
    if (is(k, "MODIFY") && (is(k + 1, "CONSTRAINT") || is(k + 1, "PRIMARY"))) {
        size_t at = constraintTarget(k + 1);
        if (is(at, "RELY") || is(at, "NORELY"))
            ++at;
        if (!is(at, "ENABLE") && !is(at, "DISABLE"))
            fail(3001, at);
        change.action = is(at, "ENABLE") ? Translation::ConstraintChange::Enable
                                         : Translation::ConstraintChange::Disable;
        ++at;
        if (is(at, "VALIDATE") || is(at, "NOVALIDATE"))
            ++at;
        expectEnd(at, end_);
        return true;
    }
    return false;
}

// Reads CONSTRAINT name or PRIMARY KEY at at, then CASCADE and KEEP|DROP INDEX, into
// out_.constraintChange, and returns the index past them for expectEnd.
size_t Translator::constraintTarget(size_t at)
{
    auto &change = out_.constraintChange;
    // CONSTRAINT name | PRIMARY KEY, then [CASCADE] [KEEP|DROP INDEX]
    if (is(at, "PRIMARY") && is(at + 1, "KEY")) {
        change.primaryKey = true;
        at += 2;
    } else if (is(at, "CONSTRAINT") && tok(at + 1).isName()) {
        change.name = tok(at + 1).upper;
        at += 2;
    } else {
        // "CONSTRAINT" without a name fails 904; any other word fails 3001.
        fail(is(at, "CONSTRAINT") ? 904 : 3001, at);
    }
    if (is(at, "CASCADE"))
        change.cascade = true, ++at;
    // The index choice is read and not kept.
    if ((is(at, "KEEP") || is(at, "DROP")) && is(at + 1, "INDEX"))
        at += 2;
    return at;
}

// k is past MODIFY. Only DROP IDENTITY or a new GENERATED clause is accepted; the change goes to
// out_.identities with no SQLite text.
std::string Translator::modifyIdentity(size_t k, const Target &target)
{
    size_t e = end_;
    // "MODIFY (id GENERATED ...)" must end with its parenthesis.
    if (is(k, "(")) {
        e = closing(k);
        expectEnd(e + 1, end_);
        ++k;
    }
    if (!tok(k).isName())
        fail(904, k);
    IdentityDefinition d;
    d.column = tok(k).upper;
    const size_t columnAt = k;
    ++k;
    if (is(k, "DROP") && is(k + 1, "IDENTITY")) {
        d.drop = true;
        k += 2;
    } else if (is(k, "GENERATED")) {
        k = identityClause(k, e, d);
    } else {
        // Other column changes (type, size, default, NOT NULL) would need the table rebuilt.
        fail(3001, k, "unimplemented feature: ALTER TABLE MODIFY of a column");
    }
    expectEnd(k, e);
    // With the callback, a column that is not an identity column fails: 904 with the quoted name
    // when columnType says the table has no such column, otherwise 30673. Without columnType the
    // 904 check is skipped.
    if (context_.identityColumns) {
        bool isIdentity = false;
        for (const auto &[column, kind] : context_.identityColumns(target.name))
            isIdentity |= column == d.column && kind != IdentityKind::None;
        if (!isIdentity) {
            ColumnDescription type;
            if (context_.columnType && !context_.columnType(target.name, d.column, type))
                fail(904, columnAt, "\"" + d.column + "\"");
            fail(30673, columnAt); // column to be modified is not an identity column
        }
    }
    out_.identities.push_back(d);
    return {};
}

// Empty for another owner's table, a collection target or a missing callback, so inserts and
// updates then apply no identity rules.
std::vector<std::pair<std::string, IdentityKind>> Translator::identityColumns(
    const Target &target) const
{
    if (!target.owner.empty() || !context_.identityColumns || target.name.empty()
        || out_.collection.present)
        return {};
    return context_.identityColumns(target.name);
}

// Like identityColumns, but other owners' tables are listed too; a collection target has no column
// list here.
std::vector<std::pair<std::string, ColumnDescription>> Translator::targetColumns(
    const Target &target) const
{
    if (!context_.tableColumns || target.name.empty() || out_.collection.present)
        return {};
    return context_.tableColumns(target.owner, target.name);
}

// Wraps the translated value in QD_STORE when the target column stores values in a converted form;
// b..e are the value's tokens, used to judge what is written. A column missing from columns leaves
// the value as is.
std::string Translator::storedValue(
    const std::vector<std::pair<std::string, ColumnDescription>> &columns,
    const std::string &column, const std::string &value, size_t b, size_t e, const Scope &scope)
{
    const auto found = std::find_if(columns.begin(), columns.end(),
        [&](const auto &c) { return upperCase(c.first) == column; });
    if (found == columns.end())
        return value;
    WrittenValue written = WrittenValue::Plain;
    // Only columns whose dataType is 1 or 96 look at what is written; for others written stays
    // Plain and storeForm decides from the column alone.
    if (b < e && (found->second.dataType == 1 || found->second.dataType == 96)) {
        // A lone placeholder used once in the whole statement has its SQLite index added to
        // textBinds and counts as Plain; one used more than once, or not numbered, counts as
        // Unknown.
        if (e == b + 1 && tok(b).type == TokenType::Placeholder) {
            // A bind's type is the client's: a date bound here is given to the statement as its
            // text in the session's format, when the bind is used nowhere else.
            const size_t uses = static_cast<size_t>(
                std::count_if(tokens_.begin(), tokens_.end(), [&](const Token &t) {
                    return t.type == TokenType::Placeholder && t.upper == tok(b).upper;
                }));
            const auto index = index_.find(tok(b).upper);
            if (uses == 1 && index != index_.end())
                out_.textBinds.push_back(index->second);
            else
                written = WrittenValue::Unknown;
        } else {
            // infer reads inferScope_, so the scope is set for the call and the previous one
            // restored after it.
            const Scope *saved = inferScope_;
            inferScope_ = &scope;
            const Inferred type = infer(b, e);
            inferScope_ = saved;
            // A known type with dataType 12, which rowValues also treats as a date, marks a value
            // written as a date.
            written = !type.known          ? WrittenValue::Unknown
                : type.type.dataType == 12 ? WrittenValue::Date
                                           : WrittenValue::Plain;
        }
    }
    // An empty form means the column takes the value unchanged.
    const std::string form = storeForm(found->second, written);
    if (form.empty())
        return value;
    return "QD_STORE(" + quoteLiteral(form) + ", " + value + ")";
}

// Gives one WrittenValue per column a query yields, from its select items and FROM tables, for
// storedRows. It may return fewer than the query's columns when a star's table cannot be listed;
// storedRows treats the missing positions as Unknown.
std::vector<WrittenValue> Translator::rowValues(
    const std::vector<SelectItem> &items, const std::vector<TableRef> &from) const
{
    // A column of a named table (or view): a date, or not; a VARCHAR2(4000) may be a view's
    // expression, whose type SQLite does not keep.
    auto columnValue = [](const ColumnDescription &d) {
        // dataType 12 is a date; dataType 1 with size 4000 is Unknown, as the comment above gives.
        if (d.dataType == 12)
            return WrittenValue::Date;
        if (d.dataType == 1 && d.dataSize == 4000)
            return WrittenValue::Unknown;
        return WrittenValue::Plain;
    };
    std::vector<WrittenValue> values;
    for (const SelectItem &item : items) {
        if (item.star) {
            // "E.*" gives qualifier "E" by dropping the last two characters; a bare "*" expands
            // over every FROM table.
            const std::string qualifier
                = item.name == "*" ? std::string() : item.name.substr(0, item.name.size() - 2);
            for (const TableRef &t : from) {
                if (!qualifier.empty() && upperCase(t.alias) != qualifier
                    && upperCase(t.name) != qualifier)
                    continue;
                const auto tableColumns = t.name.empty() || t.collection || !context_.tableColumns
                    ? std::vector<std::pair<std::string, ColumnDescription>>()
                    : context_.tableColumns(t.owner, t.name);
                // Stops at the first table whose columns are unknown, since the positions after it
                // cannot be placed.
                if (tableColumns.empty())
                    return values; // the rest cannot be told
                for (const auto &c : tableColumns)
                    values.push_back(columnValue(c.second));
            }
            continue;
        }
        // A computed item, with no source column, uses its own inferred type.
        if (item.sourceColumn.empty()) {
            values.push_back(!item.typeKnown   ? WrittenValue::Unknown
                    : item.type.dataType == 12 ? WrittenValue::Date
                                               : WrittenValue::Plain);
            continue;
        }
        WrittenValue v = WrittenValue::Unknown;
        for (const TableRef &t : from) {
            ColumnDescription d;
            // The first FROM table matching the qualifier (any table when unqualified) that has no
            // other owner and holds the column decides; none leaves Unknown.
            if ((item.sourceQualifier.empty() || item.sourceQualifier == t.alias) && !t.name.empty()
                && t.owner.empty() && context_.columnType
                && context_.columnType(t.name, item.sourceColumn, d)) {
                // The item's own type, or the one it has over a DATE column (col + 1, ...).
                if (d.dataType == 12 && item.typeIfSourceIsDate.dataType != 0)
                    v = columnValue(item.typeIfSourceIsDate);
                else if (item.typeKnown)
                    v = columnValue(item.type);
                else
                    v = columnValue(d);
                break;
            }
        }
        values.push_back(v);
    }
    return values;
}

// Wraps rows in a WITH that names their columns QD_V1..QD_Vn and selects each back, through
// QD_STORE where its column needs conversion. With oneRow, a row-count check is added and the
// wrapper is used even when nothing is converted.
std::string Translator::storedRows(const std::string &rows, const std::vector<SelectItem> &items,
    const std::vector<TableRef> &from,
    const std::vector<std::pair<std::string, ColumnDescription>> &columns,
    const std::vector<std::string> &valueColumns, bool oneRow) const
{
    const std::vector<WrittenValue> known = rowValues(items, from);
    std::string names, values;
    bool converted = false;
    for (size_t i = 0; i < valueColumns.size(); ++i) {
        // Each item's form depends on its column's description and the WrittenValue at the same
        // position.
        const std::string item = "QD_V" + std::to_string(i + 1);
        names += (i ? ", " : "") + item;
        std::string v = item;
        const auto found = std::find_if(columns.begin(), columns.end(),
            [&](const auto &c) { return upperCase(c.first) == valueColumns[i]; });
        if (found != columns.end()) {
            const std::string form
                = storeForm(found->second, i < known.size() ? known[i] : WrittenValue::Unknown);
            if (!form.empty())
                v = "QD_STORE(" + quoteLiteral(form) + ", " + item + ")";
        }
        converted = converted || v != item;
        values += (i ? ", " : "") + v;
    }
    // Rows come back unchanged when nothing is converted (without oneRow), when rows is empty or
    // when no value columns are known.
    if ((!converted && !oneRow) || rows.empty() || valueColumns.empty())
        return rows;
    // A query written in parentheses is read as a derived table (SQLite's WITH takes none).
    const std::string query = rows.front() == '(' ? "SELECT * FROM (" + rows + ")" : rows;
    // For value columns HIREDATE, needing form F, and ENAME the result is "WITH QD_ROWS(QD_V1,
    // QD_V2) AS (<rows>) SELECT QD_STORE(<F>, QD_V1), QD_V2 FROM QD_ROWS". The one-row check reads
    // at most two rows of QD_ROWS through its LIMIT 2 subquery.
    return "WITH QD_ROWS(" + names + ") AS (" + query + ") SELECT " + values + " FROM QD_ROWS"
        + (oneRow ? " WHERE (SELECT QD_ONE_ROW(1) FROM (SELECT 1 FROM QD_ROWS LIMIT 2)) IS NOT NULL"
                  : "");
}

} // namespace qdsi::sql
