// Expressions: names, attributes, built-in and SQL functions, and operators with the three-valued
// logic of SQL.
#include "plsql/Executor.h"

#include "sql/Dialect.h"

#include <cmath>
#include <iterator>

namespace qdsi::plsql {

// Dispatches on the expression kind. Most kinds return null as soon as an operand is null,
// following SQL's three-valued logic.
Value Executor::evaluate(const Expr &e, const std::shared_ptr<Scope> &scope)
{
    switch (e.kind) {
    case Expr::Kind::Literal:
        return e.literal;
    case Expr::Kind::Bind:
        return bindValue(e.path[0]);
    case Expr::Kind::Name:
        return evaluateName(e, scope);
    case Expr::Kind::Call:
        return evaluateCall(e, scope);
    case Expr::Kind::Unary: {
        const Value v = evaluate(*e.operands[0], scope);
        // NOT NULL stays null, and the other unary operators also pass a null through. A boolean
        // operand is rejected for + and -.
        if (e.op == "NOT")
            return v.isNull() ? Value() : Value::fromBoolean(!isTrue(v));
        if (v.isNull())
            return v;
        if (v.kind == Value::Kind::Boolean)
            throw semanticError(e.line, e.column, "PLS-00382: expression is of wrong type");
        if (e.op == "+")
            return v.isNumber() ? v : Value::fromDecimal(v.toDecimal());
        // INT64_MIN has no int64 negation, so it goes through a decimal instead.
        if (v.kind == Value::Kind::Integer && v.integer != INT64_MIN)
            return Value::fromInteger(-v.integer);
        sql::Decimal negated = v.toDecimal();
        // Zero keeps its sign cleared, so negating 0 never gives a negative zero.
        negated.negative = !negated.isZero() && !negated.negative;
        return Value::fromDecimal(negated);
    }
    case Expr::Kind::Binary:
        return evaluateBinary(e, scope);
    case Expr::Kind::IsNull: {
        const bool isNull = evaluate(*e.operands[0], scope).isNull();
        return Value::fromBoolean(e.negated ? !isNull : isNull);
    }
    case Expr::Kind::Like: {
        // The escape is evaluated even when the value or pattern is null. Only the first character
        // of the escape's text is used, and a null escape means none ('\0').
        const Value v = evaluate(*e.operands[0], scope), p = evaluate(*e.operands[1], scope);
        Value esc;
        if (e.operands.size() > 2)
            esc = evaluate(*e.operands[2], scope);
        if (v.isNull() || p.isNull())
            return {};
        const bool m = like(v.toText(), p.toText(), esc.isNull() ? '\0' : esc.toText()[0]);
        return Value::fromBoolean(e.negated ? !m : m);
    }
    case Expr::Kind::Between: {
        const Value v = evaluate(*e.operands[0], scope);
        const Value lo = evaluate(*e.operands[1], scope), hi = evaluate(*e.operands[2], scope);
        // Built as v >= lo AND v <= hi in three-valued logic. Example: v=5, lo=NULL, hi=3 gives
        // NULL AND FALSE, which is FALSE, so NOT BETWEEN is TRUE.
        const Value a = compareOp(">=", v, lo, e), b = compareOp("<=", v, hi, e);
        const Value r = andOp(a, b);
        return e.negated ? notOp(r) : r;
    }
    case Expr::Kind::In: {
        const Value v = evaluate(*e.operands[0], scope);
        // Starts from FALSE and ORs every equality, evaluating every operand. A match beats a
        // null, but no match alongside a null gives null: 1 IN (2, NULL) is NULL.
        Value r = Value::fromBoolean(false);
        for (size_t i = 1; i < e.operands.size(); ++i)
            r = orOp(r, compareOp("=", v, evaluate(*e.operands[i], scope), e));
        return e.negated ? notOp(r) : r;
    }
    case Expr::Kind::Attribute:
        return attribute(e, scope);
    case Expr::Kind::Case: {
        Value selector;
        // A simple CASE has a selector compared with =, so a null selector matches no WHEN. A
        // searched CASE takes the first WHEN that is true. With no match and no ELSE, the result
        // is null.
        const bool simple = !e.operands.empty();
        if (simple)
            selector = evaluate(*e.operands[0], scope);
        for (const auto &[w, v] : e.whens) {
            const Value c = evaluate(*w, scope);
            const bool hit = simple ? isTrue(compareOp("=", selector, c, e)) : isTrue(c);
            if (hit)
                return evaluate(*v, scope);
        }
        return e.elseValue ? evaluate(*e.elseValue, scope) : Value();
    }
    }
    // Reached only for a kind the switch does not list.
    return {};
}

// '_' matches one character and '%' any run. On a mismatch, matching resumes after the last '%'
// with one more character of s absorbed. Example: "abc" against "a%c": after 'b' fails against
// 'c', si moves to 2 and 'c' matches. An escape matches the next pattern character literally; an
// escape at the very end is an ordinary character.
bool Executor::like(const std::string &s, const std::string &p, char esc)
{
    // Iterative wildcard match with backtracking on the last '%'.
    size_t si = 0, pi = 0, star = std::string::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && esc && p[pi] == esc && pi + 1 < p.size()) {
            if (p[pi + 1] == s[si]) {
                pi += 2;
                ++si;
                continue;
            }
        } else if (pi < p.size() && (p[pi] == '_' || p[pi] == s[si]) && p[pi] != '%') {
            ++pi;
            ++si;
            continue;
        } else if (pi < p.size() && p[pi] == '%') {
            star = pi++;
            mark = si;
            continue;
        }
        if (star == std::string::npos)
            return false;
        pi = star + 1;
        si = ++mark;
    }
    // Trailing '%'s match the empty rest of the string.
    while (pi < p.size() && p[pi] == '%')
        ++pi;
    return pi == p.size();
}

Value Executor::attribute(const Expr &e, const std::shared_ptr<Scope> &scope)
{
    // The implicit cursor: sqlFound_ < 0 means no SQL statement has run yet, so ROWCOUNT, FOUND
    // and NOTFOUND are null. ISOPEN is always FALSE.
    if (e.path.size() == 1 && e.path[0] == "SQL") {
        if (e.op == "ROWCOUNT")
            return sqlFound_ < 0 ? Value() : Value::fromInteger(sqlRowCount_);
        if (e.op == "ISOPEN")
            return Value::fromBoolean(false);
        if (sqlFound_ < 0)
            return {};
        return Value::fromBoolean(e.op == "FOUND" ? sqlFound_ == 1 : sqlFound_ == 0);
    }
    Cursor *c = findCursor(e.path, scope);
    if (!c)
        throw semanticError(
            e.line, e.column, "PLS-00201: identifier '" + joinPath(e.path) + "' must be declared");
    // ISOPEN works on a closed cursor, while the other attributes raise error 1001 on one.
    // ROWCOUNT is 0 and FOUND/NOTFOUND are null before the first fetch.
    if (e.op == "ISOPEN")
        return Value::fromBoolean(c->open);
    if (!c->open)
        throw plsqlError(1001);
    if (e.op == "ROWCOUNT")
        return Value::fromInteger(int64_t(c->lastFetch < 0 ? 0 : c->next));
    if (c->lastFetch < 0)
        return {};
    return Value::fromBoolean(e.op == "FOUND" ? c->lastFetch == 1 : c->lastFetch == 0);
}

Value Executor::evaluateName(const Expr &e, const std::shared_ptr<Scope> &scope)
{
    // The name applies to the result of a call expression; only its first path part is looked up
    // as a field.
    if (!e.operands.empty()) { // f(x).field
        Value base = evaluate(*e.operands[0], scope);
        return *field(base, e.path[0], &e);
    }
    size_t used = 0;
    if (Variable *v = resolveVariable(e.path, scope, used)) {
        // A method name directly after an object-typed variable goes to objectMethod rather than
        // to field lookup.
        if (!v->type.objectType.empty() && used + 1 == e.path.size())
            return objectMethod(*v, e);
        Value *val = &v->value;
        for (size_t i = used; i < e.path.size(); ++i) {
            // COUNT, FIRST and LAST are answered at a table level; FIRST and LAST are null on an
            // empty table. Any other part is a field.
            if (val->kind == Value::Kind::Table) {
                const std::string &m = e.path[i];
                auto &t = *val->table;
                if (m == "COUNT")
                    return Value::fromInteger(int64_t(t.size()));
                if (m == "FIRST")
                    return t.empty() ? Value() : t.begin()->first.value();
                if (m == "LAST")
                    return t.empty() ? Value() : t.rbegin()->first.value();
            }
            val = field(*val, e.path[i], &e);
        }
        return *val;
    }
    if (e.path.size() == 1) {
        const std::string &n = e.path[0];
        // Outside a handler SQLCODE is 0. A user exception gives 1, no data found (1403) gives
        // 100, and anything else gives the negated code.
        if (n == "SQLCODE") {
            const PlsqlError *h = frame().handling;
            if (!h)
                return Value::fromInteger(0);
            if (!h->userException.empty())
                return Value::fromInteger(1);
            return Value::fromInteger(h->code == 1403 ? 100 : -h->code);
        }
        if (n == "SQLERRM") {
            const PlsqlError *h = frame().handling;
            return Value::fromText(h ? h->message : "ORA-0000: normal, successful completion");
        }
        if (n == "USER") // the session's user (SYS for AS SYSDBA)
            return Value::fromText(host_.sessionUser());
        if (n == "SYSDATE" || n == "SYSTIMESTAMP")
            return sqlFunction(e, "SYSDATE", {});
    }
    // seq.nextval, seq.currval (owner.seq.nextval): the sequence's value, as SQL gives it,
    // unless a package of that name answers.
    if ((e.path.size() == 2 || e.path.size() == 3)
        && (e.path.back() == "NEXTVAL" || e.path.back() == "CURRVAL")
        && !host_.loadUnit(e.path.size() == 3 ? e.path[0] : currentUser(),
            e.path[e.path.size() - 2], UnitType::Package)) {
        // The session's own schema is no qualifier SQL needs.
        const Path sequence = e.path.size() == 3 && e.path[0] == currentUser()
            ? Path(e.path.begin() + 1, e.path.end())
            : e.path;
        const SqlResult r = executeSql("SELECT " + joinPath(sequence) + " FROM DUAL", {});
        return r.rows.empty() || r.rows[0].empty() ? Value() : r.rows[0][0];
    }
    // Any other name is treated as a call without parentheses.
    return evaluateCall(e, scope);
}

// Mirrors SQLERRM(code). Null or 0 gives normal completion, 100 gives the text of 1403, and a
// positive code means user-defined. Below -99999, e.g. -100000, the result is "ORA-100000: Message
// 100000 not found"; otherwise -1476 gives the text of 1476.
Value Executor::sqlerrmOf(const Value &code)
{
    if (code.isNull())
        return Value::fromText("ORA-0000: normal, successful completion");
    const int64_t n = code.toInteger();
    if (n == 0)
        return Value::fromText("ORA-0000: normal, successful completion");
    if (n == 100) // NO_DATA_FOUND's SQLCODE
        return Value::fromText(sql::oraError(1403).text);
    if (n > 0)
        return Value::fromText("User-Defined Exception");
    if (n < -99999)
        return Value::fromText(
            "ORA" + std::to_string(n) + ": Message " + std::to_string(-n) + " not found");
    return Value::fromText(sql::oraError(static_cast<int>(-n)).text);
}

Value Executor::objectMethod(const Variable &v, const Expr &e)
{
    const std::string &method = e.path.back();
    // Only GETCLOBVAL and GETSTRINGVAL without arguments are accepted, and they return the stored
    // value itself.
    if ((method != "GETCLOBVAL" && method != "GETSTRINGVAL") || !e.args.empty())
        throw semanticError(
            e.line, e.column, "PLS-00302: component '" + method + "' must be declared");
    if (v.value.isNull())
        throw plsqlError(30625, "method dispatch on NULL SELF argument is disallowed");
    return v.value;
}

// Resolution order: an element or collection method of a variable; a declared routine; a local
// collection or SQL type constructor; a standard function; SQLERRM(code); SQLCODE, SQLERRM or
// USER; and a SQL function. Names qualified by STANDARD skip the routine lookup. Everything left
// becomes a routine call.
Value Executor::evaluateCall(const Expr &e, const std::shared_ptr<Scope> &scope)
{
    // Element of an index-by table, or a collection method with an argument.
    size_t used = 0;
    if (Variable *v = resolveVariable(e.path, scope, used)) {
        if (!v->type.objectType.empty() && used + 1 == e.path.size())
            return objectMethod(*v, e);
        if (v->value.kind == Value::Kind::Table && e.args.size() == 1) {
            const Value key = evaluate(*e.args[0].value, scope);
            auto &t = *v->value.table;
            // The whole path names the table, so this is t(k). A null key is rejected. A missing
            // key first goes through checkSubscript and then raises no data found (1403).
            if (used == e.path.size()) {
                if (key.isNull())
                    throw valueError("NULL index table key value");
                auto it = t.find(t.keyOf(key));
                if (it == t.end()) {
                    checkSubscript(v->type, t, key);
                    throw plsqlError(1403);
                }
                return it->second;
            }
            if (used + 1 == e.path.size()) {
                const std::string &m = e.path.back();
                if (m == "EXISTS")
                    return Value::fromBoolean(!key.isNull() && t.count(t.keyOf(key)));
                // The key after or before the given one, in the table's order; null at the end.
                if (m == "NEXT") {
                    if (key.isNull())
                        return Value();
                    // The key need not exist. With keys 1, 3 and 5: NEXT(3)=5, NEXT(4)=5,
                    // PRIOR(3)=1 and PRIOR(1) is null.
                    auto it = t.upper_bound(t.keyOf(key));
                    return it == t.end() ? Value() : it->first.value();
                }
                if (m == "PRIOR") {
                    if (key.isNull())
                        return Value();
                    auto it = t.lower_bound(t.keyOf(key));
                    return it == t.begin() ? Value() : std::prev(it)->first.value();
                }
            }
        }
        // A resolved variable that none of the collection cases handled is read as a plain name
        // (fields, COUNT and so on).
        if (e.kind == Expr::Kind::Name)
            return evaluateName(e, scope);
    }
    if (e.path.size() == 1) {
        const std::string &n = e.path[0];
        if (n == "RAISE_APPLICATION_ERROR")
            raiseApplicationError(e, scope);
        // A routine of the block, package or schema comes first; otherwise a standard or
        // SQL function. Arguments are evaluated once, by whichever runs.
        Callee routine;
        if (!findRoutine(e.path, e.args, scope, routine)) {
            // A nested table or varray type of the block has a constructor; an associative
            // array's type has none.
            if (const RType *local = declaredType(n, scope);
                local && local->base == RType::Base::Table && !local->indexBy)
                return constructCollection(*local, e, scope);
            if (const std::optional<SqlType> type = host_.sqlType(n))
                return construct(*type, e, scope);
            // Named arguments, or an unknown name with no arguments, skip the built-in paths and
            // fall through to call.
            std::vector<Value> args;
            bool named = false;
            for (const Arg &a : e.args) {
                named = named || !a.name.empty();
                args.push_back(evaluate(*a.value, scope));
            }
            Value r;
            if (!named && standardFunction(n, args, r))
                return r;
            if (!named && n == "SQLERRM" && args.size() == 1)
                return sqlerrmOf(args[0]);
            if (!named && (n == "SQLCODE" || n == "SQLERRM" || n == "USER"))
                return evaluateName(e, scope);
            if (!named && !e.args.empty())
                return sqlFunction(e, n, args);
        }
    } else if ((e.path.size() == 2 && e.path[0] == "STANDARD")
        || (e.path.size() == 3 && e.path[0] == "SYS" && e.path[1] == "STANDARD")) {
        const std::string &n = e.path.back();
        std::vector<Value> args;
        for (const Arg &a : e.args)
            args.push_back(evaluate(*a.value, scope));
        Value r;
        if (standardFunction(n, args, r))
            return r;
        return sqlFunction(e, n, args);
    }
    return call(e, scope, true);
}

// Takes two or three arguments, and only the first two are evaluated here. The code must lie in
// -20999..-20000; a null code counts as 0 and fails with 21000. The message is cut to 2048 bytes,
// and the thrown code is positive: -20001 throws 20001.
void Executor::raiseApplicationError(const Expr &e, const std::shared_ptr<Scope> &scope)
{
    if (e.args.size() < 2 || e.args.size() > 3)
        throw wrongArguments("RAISE_APPLICATION_ERROR");
    const Value code = evaluate(*e.args[0].value, scope);
    const Value text = evaluate(*e.args[1].value, scope);
    const int64_t n = code.isNull() ? 0 : code.toInteger();
    if (n > -20000 || n < -20999)
        throw plsqlError(21000,
            "error number argument to raise_application_error of " + std::to_string(n)
                + " is out of range");
    std::string message = text.toText();
    if (message.size() > 2048)
        message.resize(2048);
    throw PlsqlError(int(-n), oraText(int(-n), message));
}

Value Executor::sqlFunction(const Expr &e, const std::string &name, const std::vector<Value> &args)
{
    // Builds "select NAME(:QDP1, :QDP2) from dual" with bound arguments, or "select NAME from
    // dual" with none. Booleans, records and tables cannot be bound.
    std::string text = "select " + name;
    std::vector<NamedValue> binds;
    if (!args.empty()) {
        text += "(";
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i].kind == Value::Kind::Boolean || args[i].kind == Value::Kind::Record
                || args[i].kind == Value::Kind::Table)
                throw wrongArguments(name);
            const std::string b = "QDP" + std::to_string(i + 1);
            text += (i ? ", :" : ":") + b;
            binds.push_back({ b, args[i] });
        }
        text += ")";
    }
    text += " from dual";
    SqlResult r;
    try {
        host_.setDefiner(currentUser());
        r = host_.executeSql(text, binds);
    } catch (const sql::OraError &err) {
        // These parse errors mean SQL does not know the name, so they are reported as an
        // undeclared identifier. Other SQL errors keep their code.
        if (err.code == 904 || err.code == 900 || err.code == 936)
            throw semanticError(
                e.line, e.column, "PLS-00201: identifier '" + name + "' must be declared");
        throw PlsqlError(err.code, err.text);
    }
    // Exactly one row with at least one column is required; anything else raises 1403.
    if (r.rows.size() != 1 || r.rows[0].empty())
        throw plsqlError(1403);
    return r.rows[0][0];
}

Value Executor::notOp(const Value &v)
{
    return v.isNull() ? Value() : Value::fromBoolean(!v.boolean);
}

// FALSE dominates NULL: FALSE AND NULL is FALSE, while TRUE AND NULL is NULL.
Value Executor::andOp(const Value &a, const Value &b)
{
    if ((!a.isNull() && !a.boolean) || (!b.isNull() && !b.boolean))
        return Value::fromBoolean(false);
    if (a.isNull() || b.isNull())
        return {};
    return Value::fromBoolean(true);
}

// TRUE dominates NULL: TRUE OR NULL is TRUE, while FALSE OR NULL is NULL.
Value Executor::orOp(const Value &a, const Value &b)
{
    if ((!a.isNull() && a.boolean) || (!b.isNull() && b.boolean))
        return Value::fromBoolean(true);
    if (a.isNull() || b.isNull())
        return {};
    return Value::fromBoolean(false);
}

// A null on either side gives null. Booleans compare only with = and <> against booleans, and
// records or tables never compare. Two integers compare directly; otherwise numbers compare as
// exact decimals, so integer 1 equals decimal 1.0. Other kinds compare their stored text byte by
// byte.
Value Executor::compareOp(const std::string &op, const Value &a, const Value &b, const Expr &e)
{
    if (a.isNull() || b.isNull())
        return {};
    int c = 0;
    if (a.kind == Value::Kind::Boolean || b.kind == Value::Kind::Boolean) {
        if (a.kind != b.kind || (op != "=" && op != "<>"))
            throw semanticError(e.line, e.column,
                "PLS-00306: wrong number or types of "
                "arguments in call to '"
                    + op + "'");
        c = a.boolean == b.boolean ? 0 : 1;
    } else if (a.kind == Value::Kind::Record || b.kind == Value::Kind::Record
        || a.kind == Value::Kind::Table || b.kind == Value::Kind::Table) {
        throw semanticError(e.line, e.column,
            "PLS-00306: wrong number or types of "
            "arguments in call to '"
                + op + "'");
    } else if (a.isNumber() || b.isNumber()) {
        if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer)
            c = a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
        else
            c = sql::compare(a.toDecimal(), b.toDecimal()); // exact, as NUMBER compares
    } else {
        const Value x = a.kind == Value::Kind::Date && b.kind == Value::Kind::Text ? a : a;
        const Value y = b.kind == Value::Kind::Date && a.kind == Value::Kind::Text ? b : b;
        const int r = x.text.compare(y.text);
        c = r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    // An operator not listed here leaves the result FALSE.
    bool r = false;
    if (op == "=")
        r = c == 0;
    else if (op == "<>")
        r = c != 0;
    else if (op == "<")
        r = c < 0;
    else if (op == "<=")
        r = c <= 0;
    else if (op == ">")
        r = c > 0;
    else if (op == ">=")
        r = c >= 0;
    return Value::fromBoolean(r);
}

Value Executor::evaluateBinary(const Expr &e, const std::shared_ptr<Scope> &scope)
{
    const std::string &op = e.op;
    if (op == "AND" || op == "OR") {
        const Value a = evaluate(*e.operands[0], scope);
        // isTrue runs on each non-null operand before its value is used. The right operand is not
        // evaluated when the left one already decides.
        if (!a.isNull())
            isTrue(a);
        // Short-circuit as PL/SQL does.
        if (op == "AND" && !a.isNull() && !a.boolean)
            return a;
        if (op == "OR" && !a.isNull() && a.boolean)
            return a;
        const Value b = evaluate(*e.operands[1], scope);
        if (!b.isNull())
            isTrue(b);
        return op == "AND" ? andOp(a, b) : orOp(a, b);
    }
    const Value a = evaluate(*e.operands[0], scope);
    const Value b = evaluate(*e.operands[1], scope);
    if (op == "||") {
        if (a.kind == Value::Kind::Boolean || b.kind == Value::Kind::Boolean)
            throw semanticError(e.line, e.column,
                "PLS-00306: wrong number or types of "
                "arguments in call to '||'");
        // Exceeding 32767 bytes raises a value error rather than truncating.
        std::string joined = a.toText() + b.toText();
        // PL/SQL strings end at 32767 bytes.
        if (joined.size() > 32767)
            throw valueError("character string buffer too small");
        return Value::fromText(std::move(joined));
    }
    if (op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=")
        return compareOp(op, a, b, e);
    // Types are checked before nulls, so TRUE + NULL is an error, not null.
    for (const Value *v : { &a, &b })
        if (v->kind == Value::Kind::Boolean || v->kind == Value::Kind::Record
            || v->kind == Value::Kind::Table)
            throw semanticError(e.line, e.column,
                "PLS-00306: wrong number or types of "
                "arguments in call to '"
                    + op + "'");
    if (a.isNull() || b.isNull())
        return {};
    // Date arithmetic: date +/- days, date - date.
    if (a.kind == Value::Kind::Date || b.kind == Value::Kind::Date) {
        if (op == "+" && a.kind == Value::Kind::Date && b.kind != Value::Kind::Date)
            return Value::fromDate(addDays(a.text, b.toReal()));
        if (op == "+" && b.kind == Value::Kind::Date && a.kind != Value::Kind::Date)
            return Value::fromDate(addDays(b.text, a.toReal()));
        if (op == "-" && a.kind == Value::Kind::Date && b.kind == Value::Kind::Date)
            return Value::fromReal(daysBetween(a.text, b.text));
        if (op == "-" && a.kind == Value::Kind::Date)
            return Value::fromDate(addDays(a.text, -b.toReal()));
        throw semanticError(e.line, e.column,
            "PLS-00306: wrong number or types of "
            "arguments in call to '"
                + op + "'");
    }
    // On overflow the result falls through to decimal arithmetic: INT64_MAX + 1 becomes the
    // decimal 9223372036854775808.
    if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer) {
        int64_t r;
        if (op == "+" && !__builtin_add_overflow(a.integer, b.integer, &r))
            return Value::fromInteger(r);
        if (op == "-" && !__builtin_sub_overflow(a.integer, b.integer, &r))
            return Value::fromInteger(r);
        if (op == "*" && !__builtin_mul_overflow(a.integer, b.integer, &r))
            return Value::fromInteger(r);
    }
    // NUMBER arithmetic in decimal, rounded to 40 digits as the server's.
    const sql::Decimal x = a.toDecimal(), y = b.toDecimal();
    try {
        if (op == "+")
            return Value::fromDecimal(sql::add(x, y));
        if (op == "-")
            return Value::fromDecimal(sql::subtract(x, y));
        if (op == "*")
            return Value::fromDecimal(sql::multiply(x, y));
        if (op == "/") {
            // Division by zero is checked before dividing and raises 1476. ** is computed in
            // double precision and yields a real.
            if (y.isZero())
                throw plsqlError(1476);
            return Value::fromDecimal(sql::divide(x, y));
        }
        if (op == "MOD")
            return Value::fromDecimal(sql::remainderOf(x, y));
        if (op == "**")
            return Value::fromReal(std::pow(binaryOperand(a), binaryOperand(b)));
    } catch (const sql::OraError &) {
        throw plsqlError(1426); // past the range of NUMBER
    }
    // Any operator not handled above ends here.
    throw semanticError(e.line, e.column, "PLS-00103: unknown operator '" + op + "'");
}

} // namespace qdsi::plsql
