// Calls: matching arguments to parameters, finding the routine a name calls (local, packaged,
// stored or a server package's), and running it with its IN, OUT and IN OUT values.
#include "plsql/Executor.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

namespace qdsi::plsql {

// Builds the PLS-00306 error at the current frame's line and column rather than throwing it, so
// each caller writes `throw wrongArguments(...)`; inside call() that position is the call
// expression, because AtCall has moved it there.
PlsqlError Executor::wrongArguments(const std::string &routine)
{
    return semanticError(frame().line, frame().column,
        "PLS-00306: wrong number or types of arguments in call to '" + routine + "'");
}

// Checks only the number and names of the arguments, never their types. Positional arguments fill
// parameters in order, and a named one must name a parameter not yet filled. Every parameter left
// over must have a default. For example, with (a, b DEFAULT 1), (5) is accepted but (b => 2) is
// refused because a has no default.
bool Executor::acceptsArguments(const Subprogram &sub, const std::vector<Arg> &args)
{
    std::vector<bool> taken(sub.params.size(), false);
    size_t position = 0;
    for (const Arg &a : args) {
        if (a.name.empty()) {
            if (position >= sub.params.size())
                return false;
            taken[position++] = true;
            continue;
        }
        bool found = false;
        for (size_t i = 0; i < sub.params.size(); ++i)
            if (sub.params[i].name == a.name && !taken[i])
                taken[i] = found = true;
        if (!found)
            return false;
    }
    for (size_t i = 0; i < sub.params.size(); ++i)
        if (!taken[i] && !sub.params[i].defaultValue)
            return false;
    return true;
}

namespace {

// What kind of value an argument or a parameter is, as far as overloads tell them apart.
enum class Family { Unknown, Null, Number, Text, Date, Boolean, Other };

// Integer and Real both count as Number, so overloads are never told apart by those two kinds.
Family familyOf(const Value &v)
{
    switch (v.kind) {
    case Value::Kind::Integer:
    case Value::Kind::Real:
        return Family::Number;
    case Value::Kind::Text:
        return Family::Text;
    case Value::Kind::Date:
        return Family::Date;
    case Value::Kind::Boolean:
        return Family::Boolean;
    case Value::Kind::Null:
        return Family::Null;
    default:
        return Family::Other;
    }
}

// A parameter whose base is Any is Unknown, so any argument suits it with the middle score of 1.
Family familyOf(const RType &t)
{
    switch (t.base) {
    case RType::Base::Number:
    case RType::Base::Integer:
        return Family::Number;
    case RType::Base::Text:
    case RType::Base::Char:
        return Family::Text;
    case RType::Base::Date:
        return Family::Date;
    case RType::Base::Boolean:
        return Family::Boolean;
    case RType::Base::Any:
        return Family::Unknown;
    default:
        return Family::Other;
    }
}

// Exact, case-sensitive comparison, so only the spellings listed by callers match.
bool oneOf(const std::string &w, std::initializer_list<const char *> words)
{
    for (const char *x : words)
        if (w == x)
            return true;
    return false;
}

// How well an argument suits a parameter: 0 the same family, 1 not known here, 2 an
// implicit conversion, -1 none.
int suitability(Family arg, Family param)
{
    // An argument whose family can't be told here, a NULL, or a parameter of unknown family scores
    // 1. That ranks it between an exact match (0) and a conversion (2).
    if (arg == Family::Unknown || arg == Family::Null || param == Family::Unknown)
        return 1;
    if (arg == param)
        return 0;
    const auto convertible = [](Family a, Family b) {
        return (a == Family::Number && b == Family::Text)
            || (a == Family::Date && b == Family::Text);
    };
    if (convertible(arg, param) || convertible(param, arg))
        return 2;
    return -1;
}

} // namespace

// Overloads are first filtered by shape (acceptsArguments). When none fit, PLS-00306 names the
// first overload, and an empty list yields null. A single fitting overload is returned without any
// type scoring.
std::shared_ptr<Subprogram> Executor::pickOverload(
    const std::vector<std::shared_ptr<Subprogram>> &subs, const std::vector<Arg> &args,
    const std::shared_ptr<Scope> &scope)
{
    std::vector<std::shared_ptr<Subprogram>> shaped;
    for (const auto &s : subs)
        if (acceptsArguments(*s, args))
            shaped.push_back(s);
    if (shaped.empty()) {
        if (!subs.empty())
            throw wrongArguments(subs.front()->name);
        return nullptr;
    }
    if (shaped.size() == 1)
        return shaped.front();
    // The static family of each argument.
    std::function<Family(const Expr &)> argFamily = [&](const Expr &e) -> Family {
        // Guesses an argument's family from its form alone, without evaluating it, so no side
        // effect of the argument runs during overload choice.
        switch (e.kind) {
        case Expr::Kind::Literal:
            return familyOf(e.literal);
        case Expr::Kind::Name: {
            if (e.path.size() == 1 && (e.path[0] == "SYSDATE" || e.path[0] == "CURRENT_DATE"))
                return Family::Date;
            // A name with operands (such as t(i)) is Unknown, and so is any name when there is no
            // scope, as in a call from SQL.
            if (!e.operands.empty() || !scope)
                return Family::Unknown;
            // A failed variable lookup only leaves the family Unknown; it does not refuse the call
            // here.
            try {
                size_t used = 0;
                const Variable *v = resolveVariable(e.path, scope, used);
                // The family counts only when the whole path named the variable. For r.f,
                // resolveVariable uses 1 part of 2, so the result is Unknown.
                return v && used == e.path.size() ? familyOf(v->type) : Family::Unknown;
            } catch (const PlsqlError &) {
                return Family::Unknown;
            }
        }
        case Expr::Kind::Unary:
            return e.op == "NOT"     ? Family::Boolean
                : e.operands.empty() ? Family::Unknown
                                     : argFamily(*e.operands.front());
        case Expr::Kind::Binary:
            if (e.op == "||")
                return Family::Text;
            if (oneOf(e.op, { "*", "/", "**", "MOD" }))
                return Family::Number;
            if (oneOf(e.op, { "AND", "OR", "=", "<>", "!=", "<", ">", "<=", ">=" }))
                return Family::Boolean;
            // Number ± Number gives Number, Date ± Number gives Date, and Date - Date gives
            // Number. So SYSDATE - 1 is a Date, while 1 + SYSDATE stays Unknown.
            if ((e.op == "+" || e.op == "-") && e.operands.size() == 2) {
                const Family a = argFamily(*e.operands[0]), b = argFamily(*e.operands[1]);
                if (a == Family::Number && b == Family::Number)
                    return Family::Number;
                if (a == Family::Date && b == Family::Number)
                    return Family::Date;
                if (a == Family::Date && b == Family::Date && e.op == "-")
                    return Family::Number;
            }
            return Family::Unknown;
        case Expr::Kind::IsNull:
        case Expr::Kind::Like:
        case Expr::Kind::Between:
        case Expr::Kind::In:
            return Family::Boolean;
        case Expr::Kind::Call:
            if (e.path.size() == 1) {
                const std::string &f = e.path[0];
                if (oneOf(f, { "TO_DATE", "ADD_MONTHS", "LAST_DAY", "TRUNC_DATE", "NEXT_DAY" }))
                    return Family::Date;
                if (oneOf(f,
                        { "TO_CHAR", "SUBSTR", "UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "LPAD",
                            "RPAD", "REPLACE", "INITCAP", "CHR", "CONCAT" }))
                    return Family::Text;
                // ROUND is listed but still yields Unknown, unlike the other names in this group.
                if (oneOf(f,
                        { "TO_NUMBER", "LENGTH", "INSTR", "ABS", "MOD", "ROUND", "FLOOR", "CEIL",
                            "POWER", "SQRT", "SIGN" }))
                    return f == "ROUND" ? Family::Unknown : Family::Number;
            }
            return Family::Unknown;
        default:
            return Family::Unknown;
        }
    };
    // The families are kept in argument order, not parameter order. An argument with no expression
    // counts as Unknown.
    std::vector<Family> given;
    for (const Arg &a : args)
        given.push_back(a.value ? argFamily(*a.value) : Family::Unknown);
    // %TYPE anchors and dotted type names are Unknown, and %ROWTYPE is Other. A parameter declared
    // as emp.sal%TYPE therefore scores 1 against any argument.
    auto paramFamily = [&](const Param &p) {
        if (p.type.anchored || p.type.rowtype || p.type.name.size() != 1)
            return p.type.rowtype ? Family::Other : Family::Unknown;
        const std::string &t = p.type.name[0];
        if (oneOf(t,
                { "NUMBER", "INTEGER", "INT", "PLS_INTEGER", "BINARY_INTEGER", "NATURAL",
                    "NATURALN", "POSITIVE", "POSITIVEN", "SIGNTYPE", "SIMPLE_INTEGER", "FLOAT",
                    "REAL", "DECIMAL", "NUMERIC", "SMALLINT", "BINARY_FLOAT", "BINARY_DOUBLE",
                    "DOUBLE" }))
            return Family::Number;
        if (oneOf(t,
                { "VARCHAR2", "VARCHAR", "CHAR", "NCHAR", "NVARCHAR2", "STRING", "LONG", "CLOB",
                    "NCLOB" }))
            return Family::Text;
        if (oneOf(t, { "DATE", "TIMESTAMP" }))
            return Family::Date;
        if (t == "BOOLEAN")
            return Family::Boolean;
        return Family::Unknown;
    };
    std::shared_ptr<Subprogram> best;
    int bestScore = -1, ties = 0;
    for (const auto &s : shaped) {
        int score = 0;
        size_t position = 0;
        // Scoring stops at the first argument that can't convert, and that overload is skipped.
        for (size_t k = 0; k < args.size() && score >= 0; ++k) {
            // A positional argument takes the next parameter position. A named one finds its
            // parameter by name; acceptsArguments has already made sure such a parameter exists.
            size_t param = position;
            if (args[k].name.empty()) {
                ++position;
            } else {
                for (size_t i = 0; i < s->params.size(); ++i)
                    if (s->params[i].name == args[k].name)
                        param = i;
            }
            const int fit = suitability(given[k], paramFamily(s->params[param]));
            // Lower totals are better. With f(NUMBER) and f(VARCHAR2), f(1) scores 0 and 2, so the
            // NUMBER overload wins.
            score = fit < 0 ? -1 : score + fit;
        }
        if (score < 0)
            continue;
        // A strictly lower score replaces the best and clears the tie count. An equal score only
        // counts a tie, so the earlier overload in declaration order is kept.
        if (!best || score < bestScore) {
            best = s, bestScore = score, ties = 0;
        } else if (score == bestScore) {
            ++ties;
        }
    }
    // Reached when every overload of the right shape had an argument of an inconvertible family.
    if (!best)
        throw wrongArguments(shaped.front()->name);
    // Two overloads suit alike: ambiguous when every argument's family is known here;
    // otherwise the first of them is taken.
    const bool allKnown = std::find(given.begin(), given.end(), Family::Unknown) == given.end();
    // Null is not Unknown here. So f(NULL) against f(NUMBER) and f(VARCHAR2) ties at 1 and 1, and
    // raises PLS-00307.
    if (ties > 0 && allKnown)
        throw semanticError(frame().line, frame().column,
            "PLS-00307: too many declarations of '" + best->name + "' match this call");
    return best;
}

bool Executor::findRoutine(const Path &p, const std::vector<Arg> &args,
    const std::shared_ptr<Scope> &scope, Callee &callee)
{
    auto pick
        = [&](const std::vector<std::shared_ptr<Subprogram>> &subs) -> std::shared_ptr<Subprogram> {
        return pickOverload(subs, args, scope);
    };
    // A single name walks the scopes outward from the caller. The first scope that declares it
    // wins, even when none of its overloads fit, because pickOverload then throws instead of
    // searching further out.
    if (p.size() == 1) {
        for (Scope *s = scope.get(); s; s = s->parent.get()) {
            auto it = s->subs.find(p[0]);
            if (it == s->subs.end())
                continue;
            callee.sub = pick(it->second);
            // Declared in a package: run in the package body's scope.
            callee.scope = s->package ? s->package->body : findOwner(scope, s);
            // Packaged routines name their frame "OWNER.PACKAGE"; a local one reports under the
            // current frame's unit.
            callee.unit = s->package ? s->package->owner + "." + s->package->name : frame().unit;
            // A name found in a package spec has no body, so the matching declaration in the
            // package body is looked up.
            if (s->package && !callee.sub->body)
                callee.sub = implementation(*s->package, *callee.sub);
            return true;
        }
        // Nothing local declares it, so a stored procedure or function is sought in the current
        // user's schema.
        return standalone(currentUser(), p[0], callee);
    }
    Path q = p;
    // SYS.pkg.routine is reduced to pkg.routine for server packages, so both spellings reach the
    // same builtin.
    if (q.size() == 3 && q[0] == "SYS" && isServerPackage(q[1]))
        q.erase(q.begin());
    // A server package routine is a builtin. An unknown routine name returns false, and call()
    // then reports PLS-00201.
    if (q.size() == 2 && isServerPackage(q[0])) {
        callee.builtin = findServerRoutine(q[0], q[1]);
        callee.builtinName = q[1];
        return callee.builtin != nullptr;
    }
    // Two parts mean package.routine in the current schema (an empty owner) or, failing that,
    // owner.routine. Three parts mean owner.package.routine.
    if (q.size() == 2 || q.size() == 3) {
        const std::string owner = q.size() == 3 ? q[0] : std::string();
        const std::string &pkgName = q[q.size() - 2];
        if (PackageInstance *pkg = findPackage(pkgName, false, owner)) {
            auto it = pkg->spec->subs.find(q.back());
            // The package exists but its spec doesn't declare the routine, which is a compile-time
            // error rather than "not found".
            if (it == pkg->spec->subs.end())
                throw semanticError(frame().line, frame().column,
                    "PLS-00302: component '" + q.back() + "' must be declared");
            // The overload is chosen among the spec's declarations, then mapped to its body
            // implementation.
            callee.sub = implementation(*pkg, *pick(it->second));
            callee.scope = pkg->body;
            callee.unit = pkg->owner + "." + pkg->name;
            return true;
        }
        // A three-part path with no such package returns false.
        if (q.size() == 2)
            return standalone(q[0], q[1], callee);
    }
    return false;
}

// Falls back to `from` when target isn't on its chain, so callers always get a non-null scope when
// `from` is non-null.
std::shared_ptr<Scope> Executor::findOwner(const std::shared_ptr<Scope> &from, Scope *target)
{
    for (std::shared_ptr<Scope> s = from; s; s = s->parent)
        if (s.get() == target)
            return s;
    return from;
}

// A declaration that already has a body is returned through an aliasing shared_ptr with an empty
// owner. That pointer owns nothing, so the Subprogram must be kept alive by whatever holds it.
std::shared_ptr<Subprogram> Executor::implementation(PackageInstance &pkg, const Subprogram &decl)
{
    if (decl.body)
        return std::const_pointer_cast<Subprogram>(
            std::shared_ptr<const Subprogram>(std::shared_ptr<const Subprogram>(), &decl));
    auto it = pkg.body ? pkg.body->subs.find(decl.name) : decltype(pkg.body->subs.end())();
    if (pkg.body && it != pkg.body->subs.end())
        for (const auto &s : it->second)
            if (s->body && sameShape(*s, decl))
                return s;
    // Raised both when the package has no body and when its body has no implementation that
    // sameShape matches with the declaration.
    throw plsqlError(4067, "package body \"" + pkg.owner + "." + pkg.name + "\" does not exist");
}

bool Executor::standalone(const std::string &owner, const std::string &name, Callee &callee)
{
    // Procedures are looked up first, so a procedure and a function of the same name resolve to
    // the procedure.
    std::shared_ptr<const StoredUnit> u = host_.loadUnit(owner, name, UnitType::Procedure);
    if (!u)
        u = host_.loadUnit(owner, name, UnitType::Function);
    if (!u)
        return false;
    // requireValid may recompile the unit and replace u, so it runs before u is parsed.
    requireValid(u);
    auto parsed = parsedUnit(*u);
    callee.sub = parsed->subprogram;
    // A null scope makes the parameter scope the outermost one, so a stored routine's body sees
    // its parameters but none of the caller's variables.
    callee.scope = nullptr;
    callee.unit = u->owner + "." + u->name;
    // Keep the parsed unit alive while it runs.
    keep_.push_back(parsed);
    return true;
}

namespace {

// While a call's routine is looked up and its arguments matched, faults point at the call
// itself (an invalid unit, a missing component, wrong arguments), as the server's compiler
// reports them; the statement's own position comes back once the call is made.
class AtCall {
public:
    // Saves the frame's position and points it at the call expression.
    AtCall(Frame &f, const Expr &e)
        : frame_(f)
        , line_(f.line)
        , column_(f.column)
    {
        f.line = e.line;
        f.column = e.column;
    }
    // Restores the saved position, also when an exception unwinds through it.
    ~AtCall()
    {
        frame_.line = line_;
        frame_.column = column_;
    }
    // Copying is refused, so the position is restored exactly once.
    AtCall(const AtCall &) = delete;
    AtCall &operator=(const AtCall &) = delete;

private:
    Frame &frame_;
    int line_;
    int column_;
};

} // namespace

Value Executor::call(const Expr &e, const std::shared_ptr<Scope> &scope, bool wantResult)
{
    Callee callee;
    std::optional<AtCall> atCall(std::in_place, frame(), e);
    if (!findRoutine(e.path, e.args, scope, callee))
        throw semanticError(
            e.line, e.column, "PLS-00201: identifier '" + joinPath(e.path) + "' must be declared");
    // Builtins return here while AtCall is still active, so their argument errors point at the
    // call.
    if (callee.builtin)
        return callBuiltin(e, *callee.builtin, callee.builtinName, scope, wantResult);
    const Subprogram &sub = *callee.sub;
    if (wantResult && !sub.isFunction)
        throw semanticError(e.line, e.column,
            "PLS-00222: no function with name '" + sub.name + "' exists in this scope");
    if (!wantResult && sub.isFunction)
        throw semanticError(
            e.line, e.column, "PLS-00221: '" + sub.name + "' is not a procedure or is undefined");
    // More than maxCallDepth frames raises ORA-06500 marked fatal instead of recursing further.
    if (frames_.size() > maxCallDepth) {
        PlsqlError err = plsqlError(6500);
        err.fatal = true;
        throw err;
    }
    std::vector<const Expr *> given(sub.params.size(), nullptr);
    bindArguments(
        sub.params.size(), [&](size_t i) { return sub.params[i].name; }, e.args, given, sub.name);
    // Parameters live in a fresh scope whose parent is the callee's scope, so they shadow the
    // package body's or enclosing block's names.
    auto callScope = std::make_shared<Scope>();
    callScope->parent = callee.scope;
    for (size_t i = 0; i < sub.params.size(); ++i) {
        const Param &p = sub.params[i];
        auto var = std::make_shared<Variable>();
        var->type = resolveType(p.type, callee.scope ? callee.scope : callScope);
        var->value = initialValue(var->type);
        if (p.mode != Param::Mode::In && given[i] && !isAssignable(*given[i]))
            throw semanticError(given[i]->line, given[i]->column,
                "PLS-00363: expression cannot be used as an assignment "
                "target");
        // An argument may be omitted only for an IN parameter with a default. An omitted IN OUT
        // parameter with a default still gives PLS-00306.
        if (!given[i] && (!p.defaultValue || p.mode != Param::Mode::In))
            throw wrongArguments(sub.name);
        if (p.mode != Param::Mode::Out) {
            // Actuals are evaluated in the caller's scope. Defaults are evaluated in callScope,
            // where the earlier parameters have already been added.
            if (given[i])
                var->value = coerce(var->type, evaluate(*given[i], scope));
            else if (p.defaultValue)
                var->value = coerce(var->type, evaluate(*p.defaultValue, callScope));
        }
        // IN parameters become constants, so the body can't assign them.
        if (p.mode == Param::Mode::In)
            var->constant = true;
        callScope->vars[p.name] = var;
    }
    atCall.reset();
    // The frame lives on this stack, and its pointer is popped on both the normal and the error
    // path. frames_ never keeps it past this call.
    Frame f;
    f.unit = callee.unit;
    f.line = sub.line;
    if (sub.pipelined)
        f.piped = std::make_shared<IndexTable>();
    frames_.push_back(&f);
    try {
        unresolvedGoto(runBlock(*sub.body, callScope));
        // A function whose body ends without RETURN raises ORA-06503; pipelined functions are
        // exempt because their result is the piped rows.
        if (sub.isFunction && !f.returned && !sub.pipelined)
            throw plsqlError(6503);
    } catch (PlsqlError &err) {
        // The frame is added to the error's trace except for a fatal 1013.
        if (!err.fatal || err.code != 1013)
            noteFrame(err, f);
        frames_.pop_back();
        throw;
    }
    frames_.pop_back();
    // OUT and IN OUT values go back to the caller's variables.
    for (size_t i = 0; i < sub.params.size(); ++i)
        if (sub.params[i].mode != Param::Mode::In && given[i])
            assign(*given[i], callScope->vars[sub.params[i].name]->value, scope);
    // OUT values are copied back only after a normal return, in parameter order; when the body
    // raised, the caller's variables keep their old values.
    if (sub.pipelined) {
        // Its rows, in the order piped, as the collection its caller reads.
        Value rows;
        rows.kind = Value::Kind::Table;
        rows.table = f.piped;
        return rows;
    }
    // The function result is converted to the declared return type, with its length and precision
    // checks.
    if (sub.isFunction)
        return coerce(
            resolveType(sub.returnType, callee.scope ? callee.scope : callScope), f.result);
    return {};
}

// This is a static check of form only: a bind, a bare name, or a one-argument call form such as
// t(i). Whether the name is really a variable is left to assign().
bool Executor::isAssignable(const Expr &e)
{
    return e.kind == Expr::Kind::Bind || (e.kind == Expr::Kind::Name && e.operands.empty())
        || (e.kind == Expr::Kind::Call && e.args.size() == 1);
}

Value Executor::callBuiltin(const Expr &e, const Builtin &b, const std::string &name,
    const std::shared_ptr<Scope> &scope, bool wantResult)
{
    // Builtins that accept any arguments run with an empty list; the actual arguments and
    // wantResult are not examined.
    if (b.anyArguments) {
        std::vector<Value> none;
        return b.run(host_, none);
    }
    if (wantResult != b.isFunction)
        throw semanticError(e.line, e.column,
            wantResult ? "PLS-00222: no function with name '" + name + "' exists in this scope"
                       : "PLS-00221: '" + name + "' is not a procedure or is undefined");
    std::vector<const Expr *> given(b.params.size(), nullptr);
    bindArguments(
        b.params.size(), [&](size_t i) { return b.params[i].name; }, e.args, given, name);
    std::vector<Value> values(b.params.size());
    for (size_t i = 0; i < b.params.size(); ++i) {
        // An OUT argument must be present and assignable. Only IN OUT arguments pass their current
        // value in; a pure OUT slot starts as an empty Value.
        if (b.params[i].out) {
            if (!given[i] || !isAssignable(*given[i]))
                throw wrongArguments(name);
            if (b.params[i].inOut)
                values[i] = evaluate(*given[i], scope);
            continue;
        }
        if (given[i])
            values[i] = evaluate(*given[i], scope);
        else if (b.params[i].optional)
            values[i] = b.params[i].defaultValue;
        else
            throw wrongArguments(name);
    }
    // The builtin may change values in place, and each OUT slot is then assigned back in parameter
    // order.
    Value result = b.run(host_, values);
    for (size_t i = 0; i < b.params.size(); ++i)
        if (b.params[i].out)
            assign(*given[i], values[i], scope);
    return result;
}

void Executor::callStatement(const Expr &e, const std::shared_ptr<Scope> &scope)
{
    if (e.kind != Expr::Kind::Call && e.kind != Expr::Kind::Name)
        throw semanticError(e.line, e.column, "PLS-00221: not a procedure or is undefined");
    if (e.kind == Expr::Kind::Name && !e.operands.empty())
        throw semanticError(e.line, e.column, "PLS-00221: not a procedure or is undefined");
    // Collection methods used as statements: t.extend [(n)] adds null elements after the last.
    if (e.path.size() == 2 && e.path[1] == "EXTEND" && e.args.size() <= 1) {
        size_t used = 0;
        Variable *v = resolveVariable(e.path, scope, used);
        if (v && used == 1 && v->value.kind == Value::Kind::Table && !v->value.table->textKeys) {
            IndexTable &t = *v->value.table;
            const int64_t count
                = e.args.empty() ? 1 : evaluate(*e.args[0].value, scope).toInteger();
            // New elements follow the highest key. With keys 1..3, t.extend(2) adds 4 and 5; an
            // empty table starts at 1, and a count of zero or less adds nothing.
            int64_t last = t.empty() ? 0 : t.rbegin()->first.number;
            // Each new element is copied from one initial value of the element type.
            const Value blank = v->type.element ? initialValue(*v->type.element) : Value();
            for (int64_t i = 0; i < count; ++i)
                t[++last] = copyValue(blank);
            return;
        }
    }
    // t.delete
    if (e.path.size() == 2 && e.path[1] == "DELETE") {
        size_t used = 0;
        Variable *v = resolveVariable(e.path, scope, used);
        if (v && used == 1 && v->value.kind == Value::Kind::Table) {
            // With no argument the whole table is emptied; with one, only that key is erased. Any
            // other table-typed name such as pkg.delete is handled as an ordinary call.
            if (e.args.empty())
                v->value.table->clear();
            else
                v->value.table->erase(v->value.table->keyOf(evaluate(*e.args[0].value, scope)));
            return;
        }
    }
    // RAISE_APPLICATION_ERROR is handled directly, whether called bare or through DBMS_STANDARD or
    // STANDARD.
    if ((e.path.size() == 1 && e.path[0] == "RAISE_APPLICATION_ERROR")
        || (e.path.size() == 2 && e.path[1] == "RAISE_APPLICATION_ERROR"
            && (e.path[0] == "DBMS_STANDARD" || e.path[0] == "STANDARD")))
        raiseApplicationError(e, scope);
    call(e, scope, false);
}

} // namespace qdsi::plsql

namespace qdsi::plsql {

namespace {

// Checks only the shape: digits where the pattern has 'd' and the exact separators elsewhere, 19
// characters in all. Month, day and time ranges are not checked.
bool isStoredDateText(const std::string &t)
{
    static const char pattern[] = "dddd-dd-dd dd:dd:dd";
    if (t.size() != sizeof pattern - 1)
        return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i]))
                              : t[i] != pattern[i])
            return false;
    return true;
}

} // namespace

Value Executor::callFromSql(const Path &path, const std::vector<Value> &args)
{
    Expr e;
    e.kind = Expr::Kind::Call;
    e.path = path;
    for (const Value &v : args) {
        Arg a;
        a.value = std::make_unique<Expr>();
        a.value->literal = v;
        // SQL hands a DATE over as its stored text; an overload for dates takes it as one.
        if (v.kind == Value::Kind::Text && isStoredDateText(v.text))
            a.value->literal = Value::fromDate(v.text);
        e.args.push_back(std::move(a));
    }
    // The statement that calls it is the outermost frame; errors name the function's lines only.
    Frame statement;
    frames_.push_back(&statement);
    try {
        // With a null scope, a single name finds no local routine and is sought as a stored unit
        // of the current user.
        Value result = call(e, nullptr, true);
        frames_.pop_back();
        return result;
    } catch (...) {
        frames_.pop_back();
        throw;
    }
}

} // namespace qdsi::plsql
