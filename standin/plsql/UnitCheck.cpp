/*
 * Checks a parsed PL/SQL unit before it is stored, the way the server's compiler reports it: a
 * Checker walks declarations, blocks, statements and expressions through a chain of Names scopes.
 * A name is checked against its scope, the predeclared names, stored units and package headers
 * loaded through the host, standard functions, and finally the SQL dialect. Embedded SQL is
 * rebuilt with rebuildSql, as the executor rebuilds it, and parsed by the host. Lookups of stored
 * units are cached per Checker. Errors and table or unit references are de-duplicated as they are
 * added, and the errors are sorted by position when the walk ends.
 */
#include "plsql/UnitCheck.h"

#include "plsql/CompileError.h"
#include "plsql/Executor.h"
#include "plsql/MultiTableInsert.h"
#include "plsql/Parser.h"
#include "plsql/ServerPackages.h"
#include "plsql/SqlRebuild.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

namespace qdsi::plsql {

namespace {

// The names a block, subprogram or package declares, innermost first through `parent`.
struct Names {
    // Scopes live on the stack of the walking calls, so a parent always outlives the scopes that
    // point to it.
    const Names *parent = nullptr;
    std::set<std::string> names;

    // Looks outward until a scope holds the name; names are compared exactly as the parser gave
    // them.
    bool has(const std::string &n) const
    {
        for (const Names *s = this; s; s = s->parent)
            if (s->names.count(n))
                return true;
        return false;
    }
};

// Names every unit sees without declaring them.
bool predeclared(const std::string &n)
{
    static const std::set<std::string> names = { "SQLCODE", "SQLERRM", "USER", "SYSDATE",
        "SYSTIMESTAMP", "SQL", "INSERTING", "UPDATING", "DELETING", "RAISE_APPLICATION_ERROR",
        "STANDARD", "SYS", "OTHERS", "TRUE", "FALSE", "NULL", "DBMS_DB_VERSION",
        // the event attributes a system trigger reads
        "ORA_SYSEVENT", "ORA_DICT_OBJ_NAME", "ORA_DICT_OBJ_TYPE", "ORA_DICT_OBJ_OWNER",
        "ORA_LOGIN_USER" };
    // Besides the fixed list, every predefined exception and every server package name counts as
    // predeclared.
    return names.count(n) || predefinedExceptions().count(n) || isServerPackage(n);
}

class Checker {
public:
    // The current user is read once; every load and every recorded reference uses it as the owner.
    Checker(PlsqlHost &host, int lineShift)
        : host_(host)
        , lineShift_(lineShift)
        , user_(host.currentUser())
    {
    }

    // Meant to be called once per Checker, since it moves the result out at the end.
    UnitCheck run(const ParsedUnit &unit, const ParsedUnit *spec)
    {
        Names top;
        // A unit sees its own name (a procedure that calls itself, a package's own prefix).
        top.names.insert(unit.name);
        self_ = unit.name;
        switch (unit.kind) {
        case ParsedUnit::Kind::Procedure:
        case ParsedUnit::Kind::Function:
            subprogram(*unit.subprogram, top);
            break;
        case ParsedUnit::Kind::PackageSpec:
            declarations(unit.decls, top);
            break;
        case ParsedUnit::Kind::PackageBody: {
            // The spec's declarations are added so the body sees them, with bodies off so its
            // cursor queries and subprogram bodies are not walked here.
            if (spec)
                declarations(spec->decls, top, false);
            Names body;
            body.parent = &top;
            declarations(unit.decls, body);
            if (unit.block)
                block(*unit.block, body);
            break;
        }
        case ParsedUnit::Kind::Trigger:
            if (unit.block)
                block(*unit.block, top);
            break;
        // Other unit kinds get no checks and come back without errors.
        default:
            break;
        }
        // At one place the server lists what it ignored before why.
        auto rank = [](const UnitError &e) {
            // Messages of the form "PL/SQL: ... ignored" rank 0, so at the same line and position
            // "PL/SQL: SQL Statement ignored" lands before the detail error; the stable sort keeps
            // insertion order otherwise.
            return e.text.rfind("PL/SQL: ", 0) == 0 && e.text.find(" ignored") != std::string::npos
                ? 0
                : 1;
        };
        std::stable_sort(result_.errors.begin(), result_.errors.end(),
            [&](const UnitError &a, const UnitError &b) {
                if (a.line != b.line)
                    return a.line < b.line;
                if (a.position != b.position)
                    return a.position < b.position;
                return rank(a) < rank(b);
            });
        return std::move(result_);
    }

private:
    // ---------------------------------------------------------- reporting

    void error(int line, int column, const std::string &text)
    {
        // Lines are stored already shifted, so the duplicate test compares the shifted line.
        for (const UnitError &e : result_.errors)
            if (e.line == line - lineShift_ && e.position == column && e.text == text)
                return;
        result_.errors.push_back({ line - lineShift_, column, text });
    }

    void refer(const std::string &name, const std::string &type)
    {
        // De-duplicated on name and type only, since the owner is always the current user.
        for (const UnitReference &r : result_.references)
            if (r.name == name && r.type == type)
                return;
        result_.references.push_back({ user_, name, type });
    }

    // ---------------------------------------------------------- what the schema holds

    // The stored unit of that name (procedure, function, package or type), as a dependency.
    bool storedUnit(const std::string &name)
    {
        // Hits and misses are both cached, so each name costs the host at most four loads per
        // check.
        auto known = units_.find(name);
        if (known != units_.end())
            return known->second;
        bool found = false;
        for (UnitType t :
            { UnitType::Procedure, UnitType::Function, UnitType::Package, UnitType::Type })
            if (host_.loadUnit(user_, name, t)) {
                refer(name, unitTypeName(t));
                found = true;
                break;
            }
        units_[name] = found;
        return found;
    }

    // The names a stored package's header declares; null when there is no such package.
    const std::set<std::string> *packageNames(const std::string &name)
    {
        // A missing package and a header that fails to parse are both cached as nullopt and both
        // answer null.
        auto known = packages_.find(name);
        if (known != packages_.end())
            return known->second ? &*known->second : nullptr;
        std::optional<std::set<std::string>> names;
        if (auto spec = host_.loadUnit(user_, name, UnitType::Package)) {
            std::string source;
            for (const auto &l : spec->lines)
                source += l;
            try {
                const ParsedUnit parsed = parseStoredUnit(source);
                names.emplace();
                for (const Decl &d : parsed.decls)
                    names->insert(d.name);
            } catch (const CompileError &) {
                // An invalid header: its callers fail on PLS-00905 when they run.
            }
        }
        packages_[name] = names;
        // The pointer is into a std::map node, which does not move, so it stays valid for the
        // Checker's life.
        return names ? &*packages_[name] : nullptr;
    }

    // The stored subprograms a call names: a standalone procedure or function (`p`), or the
    // subprograms of that name of a stored package (`pkg.p`, `owner.pkg.p`). Empty when the
    // name is no stored subprogram or its unit does not parse.
    std::vector<const Subprogram *> storedSubprograms(Path p)
    {
        // A leading owner equal to the current user is dropped, so owner.pkg.p is looked up as
        // pkg.p; any longer path finds nothing.
        if (p.size() >= 2 && p[0] == user_)
            p.erase(p.begin());
        std::vector<const Subprogram *> found;
        if (p.size() == 1) {
            // A standalone procedure and a function of the same name are both collected.
            for (UnitType t : { UnitType::Procedure, UnitType::Function })
                if (const ParsedUnit *u = parsedStored(p[0], t); u && u->subprogram)
                    found.push_back(u->subprogram.get());
        } else if (p.size() == 2) {
            // Every overload of that name in the package header is collected.
            if (const ParsedUnit *u = parsedStored(p[0], UnitType::Package))
                for (const Decl &d : u->decls)
                    if (d.kind == Decl::Kind::Subprogram && d.name == p[1] && d.subprogram)
                        found.push_back(d.subprogram.get());
        }
        return found;
    }

    const ParsedUnit *parsedStored(const std::string &name, UnitType type)
    {
        // The key is the unit type name, a space and the name; misses are cached as a null
        // pointer.
        const std::string key = std::string(unitTypeName(type)) + " " + name;
        auto known = parsed_.find(key);
        if (known != parsed_.end())
            return known->second.get();
        std::shared_ptr<ParsedUnit> parsed;
        if (auto unit = host_.loadUnit(user_, name, type)) {
            std::string source;
            for (const auto &l : unit->lines)
                source += l;
            try {
                parsed = std::make_shared<ParsedUnit>(parseStoredUnit(source));
            } catch (const CompileError &) {
                // Its callers fail on PLS-00905 when they run.
            }
        }
        parsed_[key] = parsed;
        return parsed.get();
    }

    // Whether a call's arguments fit a subprogram: no more positional ones than it has
    // parameters, named ones that it has, and every parameter without a default given.
    static bool argumentsFit(const Subprogram &sub, const std::vector<Arg> &args)
    {
        // Only counts and names are compared, not types. With sub(a, b default 1), f(1) fits and
        // f(b => 2) does not, because a has no default. A positional argument after a named one
        // never fits, and names are compared uppercased.
        size_t positional = 0;
        std::set<std::string> named;
        for (const Arg &a : args) {
            if (a.name.empty()) {
                if (!named.empty())
                    return false;
                ++positional;
            } else {
                named.insert(sqlUpper(a.name));
            }
        }
        if (positional > sub.params.size())
            return false;
        for (const std::string &n : named)
            if (std::none_of(sub.params.begin(), sub.params.end(),
                    [&](const Param &p) { return sqlUpper(p.name) == n; }))
                return false;
        for (size_t i = 0; i < sub.params.size(); ++i) {
            const Param &p = sub.params[i];
            if (i >= positional && !named.count(sqlUpper(p.name)) && !p.defaultValue)
                return false;
        }
        return true;
    }

    // A call of a stored subprogram whose arguments fit none of that name: PLS-00306 at the
    // call. True when the call is fine or names no stored subprogram.
    bool callFits(
        const Path &path, const std::vector<Arg> &args, int line, int column, const Names &scope)
    {
        // A first part that the unit declares names its own item, not a stored subprogram, so it
        // is not checked here.
        if (path.empty() || scope.has(path[0]))
            return true;
        const std::vector<const Subprogram *> subs = storedSubprograms(path);
        // The call passes if any overload fits; a name with no stored subprogram passes here and
        // is left to resolve.
        if (subs.empty() || std::any_of(subs.begin(), subs.end(), [&](const Subprogram *s) {
                return argumentsFit(*s, args);
            }))
            return true;
        error(line, column,
            "PLS-00306: wrong number or types of arguments in call to '" + path.back() + "'");
        return false;
    }

    // Whether the SQL dialect knows a function of that name (with `arguments` arguments; -1
    // for a name used without parentheses).
    bool sqlKnows(const std::string &name, int arguments)
    {
        // Two arguments give "select NAME(null, null) from dual" and -1 gives "select NAME from
        // dual". Only ORA-00904 (invalid identifier) counts as unknown; any other outcome means
        // the server knows the name.
        std::string text = "select " + name;
        if (arguments >= 0) {
            text += "(";
            for (int i = 0; i < arguments; ++i)
                text += i ? ", null" : "null";
            text += ")";
        }
        text += " from dual";
        const SqlCheck c = host_.checkSql(text);
        return c.code != 904;
    }

    // ---------------------------------------------------------- names of PL/SQL

    // A name path is known when its first part is (components of a package are checked).
    // Reports PLS-00201 / PLS-00302 at the expression; false when it did.
    bool resolve(const Path &p, int line, int column, const Names &scope, int arguments)
    {
        // arguments is the call's argument count, -1 for a bare name, or -2 where only a PL/SQL
        // item fits, which skips the standard and SQL function lookups. Of a package path only the
        // second part is checked against the header.
        if (p.empty() || scope.has(p[0]) || predeclared(p[0]))
            return true;
        if (p.size() >= 2) {
            // A path led by the current user is checked again without that part.
            if (p[0] == user_) {
                Path rest(p.begin() + 1, p.end());
                return resolve(rest, line, column, scope, arguments);
            }
            if (const std::set<std::string> *names = packageNames(p[0])) {
                refer(p[0], "PACKAGE");
                if (!names->count(p[1])) {
                    error(line, column, "PLS-00302: component '" + p[1] + "' must be declared");
                    return false;
                }
                return true;
            }
            // A table's column, a sequence, another schema's object: left to run time.
            return true;
        }
        if (storedUnit(p[0]))
            return true;
        // standardFunction is called with null arguments only to learn whether it knows the name;
        // its value is dropped.
        Value ignored;
        if (arguments != -2) {
            // For a bare name, -1 becomes zero arguments.
            std::vector<Value> nulls(size_t(std::max(arguments, 0)));
            if (standardFunction(p[0], nulls, ignored) || sqlKnows(p[0], arguments))
                return true;
        }
        error(line, column, "PLS-00201: identifier '" + p[0] + "' must be declared");
        return false;
    }

    bool expression(const Expr *e, const Names &scope)
    {
        if (!e)
            return true;
        bool ok = true;
        switch (e->kind) {
        case Expr::Kind::Literal:
        case Expr::Kind::Bind:
            break;
        case Expr::Kind::Name:
            // A name with an operand is checked through that operand; its own path is not
            // resolved.
            if (!e->operands.empty())
                ok = expression(e->operands[0].get(), scope);
            else
                ok = resolve(e->path, e->line, e->column, scope, -1);
            break;
        case Expr::Kind::Call:
            ok = resolve(e->path, e->line, e->column, scope, int(e->args.size()));
            // The argument fit is checked only when the name resolved, so an undeclared call gets
            // one error, not two.
            ok = ok && callFits(e->path, e->args, e->line, e->column, scope);
            break;
        case Expr::Kind::Attribute:
            ok = resolve(e->path, e->line, e->column, scope, -2);
            break;
        default:
            break;
        }
        for (const Arg &a : e->args)
            ok = expression(a.value.get(), scope) && ok;
        if (e->kind != Expr::Kind::Name)
            for (const ExprPtr &o : e->operands)
                ok = expression(o.get(), scope) && ok;
        for (const auto &[when, then] : e->whens) {
            ok = expression(when.get(), scope) && ok;
            ok = expression(then.get(), scope) && ok;
        }
        return expression(e->elseValue.get(), scope) && ok;
    }

    // A procedure call statement: a name that is no routine anywhere is undeclared even where
    // SQL has a function of that name.
    bool callStatement(const Expr &e, const Names &scope)
    {
        bool ok = true;
        // A one-part statement name is not offered to the standard or SQL functions, so a SQL-only
        // function called as a procedure gets PLS-00201.
        if (e.path.size() == 1 && !scope.has(e.path[0]) && !predeclared(e.path[0])
            && !storedUnit(e.path[0])) {
            error(e.line, e.column, "PLS-00201: identifier '" + e.path[0] + "' must be declared");
            ok = false;
        } else if (e.path.size() != 1) {
            ok = resolve(e.path, e.line, e.column, scope, -2);
        }
        ok = ok && callFits(e.path, e.args, e.line, e.column, scope);
        for (const Arg &a : e.args)
            ok = expression(a.value.get(), scope) && ok;
        return ok;
    }

    // ---------------------------------------------------------- SQL

    // Rebuilds the statement with every PL/SQL name in it as a bind (as the executor does) and
    // has the server parse it.
    void sqlStatement(const SqlText &sql, const Names &scope, int line, int column)
    {
        const auto &tk = sql.tokens;
        // An empty statement is not sent to the server at all.
        if (tk.empty())
            return;
        // Every PL/SQL name becomes a bind, as the executor has it; its value does not matter.
        class Placeholders : public SqlNames {
        public:
            Placeholders(Checker &checker, const Names &scope)
                : checker(checker)
                , scope(scope)
            {
            }
            bool element(const SqlText &sql, size_t i, size_t &end) override
            {
                const auto &tk = sql.tokens;
                // Only the first token is looked up; end covers name, "(", x and ")", plus two per
                // ".field", so v(1).f gives end = i + 6.
                if (!scope.has(tk[i].text))
                    return false;
                end = i + 4;
                while (end + 1 < tk.size() && tk[end].is("."))
                    end += 2;
                return true;
            }
            size_t variable(const SqlText &, size_t, const Path &parts) override
            {
                // The whole dotted path is bound when its first part is in scope, or when it is a
                // stored package whose header declares the second part; otherwise 0 leaves the
                // name to SQL.
                const std::set<std::string> *package
                    = parts.size() > 1 ? checker.packageNames(parts[0]) : nullptr;
                return scope.has(parts[0]) || (package && package->count(parts[1])) ? parts.size()
                                                                                    : 0;
            }
            size_t bind(const SqlText &, size_t, const Path &parts) override
            {
                return parts.size();
            }

        private:
            Checker &checker;
            const Names &scope;
        } placeholders(*this, scope);
        const RebuiltSql rebuilt = rebuildSql(sql, placeholders);
        const std::string &text = rebuilt.text;
        const std::vector<size_t> &at = rebuilt.at;
        SqlCheck c;
        // A multi-table insert is checked as each INSERT ... SELECT it is split into; if the split
        // fails, the statement is not checked at all.
        if (isMultiTableInsert(text)) {
            // Each INSERT ... SELECT it runs as; an error is placed at the statement.
            std::vector<std::string> parts;
            try {
                parts = splitMultiTableInsert(text);
            } catch (const PlsqlError &) {
                return;
            }
            for (const std::string &part : parts) {
                SqlCheck one = host_.checkSql(part);
                for (const std::string &table : one.tables)
                    refer(table, "TABLE");
                // The first failing part's result is kept, with offset 0 so the error points at
                // the statement's first token.
                if (c.code == 0 && one.code != 0) {
                    c = std::move(one);
                    c.offset = 0;
                }
            }
        } else {
            c = host_.checkSql(text);
        }
        // For a multi-table insert, the kept result's tables were already recorded, and refer
        // drops the repeats.
        for (const std::string &table : c.tables)
            refer(table, "TABLE");
        // Only ORA-00942 (table or view does not exist) and ORA-00904 (invalid identifier) are
        // reported; any other server error is let through.
        if (c.code != 942 && c.code != 904)
            return;
        // A name the executor reads from PL/SQL (another package's variable, a stored
        // function) is no fault of the statement's.
        const std::string first = c.name.substr(0, c.name.find('.'));
        // The part before the first "." of the offending name is tried as a predeclared name, as
        // the unit itself, as a stored unit and as a package; uppercased for the last three.
        if (c.code == 904 && !first.empty()
            && (predeclared(first) || sqlUpper(first) == self_ || storedUnit(sqlUpper(first))
                || packageNames(sqlUpper(first))))
            return;
        // at is nondecreasing, so k becomes the last token starting at or before the offset: with
        // at = {0, 7, 9} and offset 8, k is 1. A negative offset counts as 0, and a bound token
        // maps to the bind's first token.
        size_t k = 0;
        for (size_t i = 0; i < tk.size(); ++i)
            if (at[i] <= size_t(std::max(c.offset, 0)))
                k = i;
        // The statement-level line goes at the statement and the server's text at the token, as
        // the server reports both.
        error(line, column, "PL/SQL: SQL Statement ignored");
        error(tk[k].line, tk[k].column, "PL/SQL: " + c.text);
    }

    static std::string sqlUpper(std::string s)
    {
        // Converted through unsigned char, because std::toupper on a negative char is undefined.
        for (char &ch : s)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    }

    // ---------------------------------------------------------- declarations

    void type(const TypeSpec &t, const Names &scope, const Decl *at)
    {
        // Only %TYPE and %ROWTYPE types are checked, and only when their first part is not a name
        // in scope.
        if (!(t.anchored || t.rowtype) || t.name.empty() || scope.has(t.name[0]))
            return;
        auto itemIgnored = [&](const std::string &what) {
            error(t.line, t.column, "PLS-00201: identifier '" + what + "' must be declared");
            if (at)
                error(at->line, at->column, "PL/SQL: Item ignored");
            else if (!terminated_) // a parameter's or result's type: nothing else is checked
                result_.errors.push_back({ 0, 0, "PL/SQL: Compilation unit analysis terminated" }),
                    terminated_ = true;
        };
        if (t.rowtype) {
            // A one-part %ROWTYPE that names a stored unit is accepted; otherwise the name is
            // queried as a table and only ORA-00942 is reported.
            if (t.name.size() == 1 && storedUnit(t.name[0]))
                return;
            const SqlCheck c = host_.checkSql("select * from " + joinPath(t.name));
            for (const std::string &table : c.tables)
                refer(table, "TABLE");
            if (c.code == 942)
                itemIgnored(joinPath(t.name));
            return;
        }
        // A one-part %TYPE whose name is not in scope is always undeclared; nothing is looked up.
        if (t.name.size() == 1) {
            itemIgnored(t.name[0]);
            return;
        }
        // A type anchored in a stored package, or a three-part name owned by another schema, is
        // not checked.
        if (packageNames(t.name[0]) || (t.name.size() > 2 && t.name[0] != user_))
            return;
        // owner.t.c becomes {t, c} and t.c stays as it is; the query is then "select c from t".
        const Path rel = t.name.size() > 2 ? Path(t.name.begin() + 1, t.name.end()) : t.name;
        const SqlCheck c = host_.checkSql("select " + rel[1] + " from " + rel[0]);
        for (const std::string &table : c.tables)
            refer(table, "TABLE");
        if (c.code == 942) {
            itemIgnored(joinPath(t.name));
        } else if (c.code == 904) {
            // The table is there; its column is not.
            error(t.line, t.column, "PLS-00302: component '" + rel[1] + "' must be declared");
            if (at)
                error(at->line, at->column, "PL/SQL: Item ignored");
        }
    }

    void declarations(const std::vector<Decl> &decls, Names &scope, bool bodies = true)
    {
        // Subprograms may call one another in any order once declared in the same part.
        for (const Decl &d : decls)
            if (d.kind == Decl::Kind::Subprogram)
                scope.names.insert(d.name);
        for (const Decl &d : decls) {
            switch (d.kind) {
            case Decl::Kind::Variable:
                type(d.type, scope, &d);
                if (d.init && !expression(d.init.get(), scope))
                    error(d.line, d.column, "PL/SQL: Item ignored");
                break;
            case Decl::Kind::Cursor:
                // Cursor parameters are in scope only for the cursor's query.
                if (bodies && !d.sql.tokens.empty()) {
                    Names params;
                    params.parent = &scope;
                    for (const Param &p : d.params)
                        params.names.insert(p.name);
                    sqlStatement(d.sql, params, d.line, d.column);
                }
                break;
            case Decl::Kind::Subprogram:
                if (bodies && d.subprogram && d.subprogram->body)
                    subprogram(*d.subprogram, scope);
                break;
            case Decl::Kind::TableType:
                type(d.type, scope, &d);
                break;
            default:
                break;
            }
            scope.names.insert(d.name);
            for (const auto &f : d.fields)
                type(f.second, scope, &d);
        }
    }

    void subprogram(const Subprogram &sub, const Names &outer)
    {
        Names params;
        params.parent = &outer;
        for (const Param &p : sub.params) {
            // Parameter and result types are checked in the outer scope, so one parameter cannot
            // anchor to another.
            type(p.type, outer, nullptr);
            params.names.insert(p.name);
        }
        if (sub.isFunction)
            type(sub.returnType, outer, nullptr);
        // Once analysis has terminated, no more bodies are walked.
        if (sub.body && !terminated_)
            block(*sub.body, params);
    }

    void block(const Block &b, const Names &outer)
    {
        Names scope;
        scope.parent = &outer;
        declarations(b.decls, scope);
        statements(b.body, scope);
        for (const Handler &h : b.handlers) {
            for (const Path &p : h.names)
                if (!p.empty() && p.size() == 1 && !scope.has(p[0]) && !predeclared(p[0]))
                    error(b.line, 1, "PLS-00201: identifier '" + p[0] + "' must be declared");
            statements(h.body, scope);
        }
    }

    // ---------------------------------------------------------- statements

    void statements(const StmtList &list, const Names &scope)
    {
        for (const StmtPtr &s : list)
            statement(*s, scope);
    }

    void statement(const Stmt &s, const Names &scope)
    {
        bool ok = true;
        auto check = [&](const Expr *e) { ok = expression(e, scope) && ok; };
        switch (s.kind) {
        case Stmt::Kind::Assign:
            check(s.target.get());
            check(s.value.get());
            break;
        case Stmt::Kind::If:
            for (const auto &[condition, body] : s.branches) {
                check(condition.get());
                statements(body, scope);
            }
            statements(s.elseBody, scope);
            break;
        // The loop variable is visible only inside the body. A WHILE loop keeps its condition in
        // low.
        case Stmt::Kind::Loop: {
            Names inner;
            inner.parent = &scope;
            if (s.loopKind == Stmt::LoopKind::While) {
                check(s.low.get());
            } else if (s.loopKind == Stmt::LoopKind::ForRange) {
                check(s.low.get());
                check(s.high.get());
                if (!s.indicesOf.empty())
                    ok = resolve(s.indicesOf, s.line, s.column, scope, -2) && ok;
            } else if (s.loopKind == Stmt::LoopKind::ForCursor) {
                // An inline cursor query reports its own SQL errors and does not fail the
                // statement.
                if (!s.sql.tokens.empty())
                    sqlStatement(s.sql, scope, s.line, s.column);
                else if (!s.cursor.empty() && !scope.has(s.cursor[0]))
                    ok = resolve(s.cursor, s.line, s.column, scope, -2);
                for (const Arg &a : s.cursorArgs)
                    check(a.value.get());
            }
            if (!s.loopVar.empty())
                inner.names.insert(s.loopVar);
            statements(s.body, inner);
            break;
        }
        case Stmt::Kind::Exit:
        case Stmt::Kind::Continue:
        case Stmt::Kind::Return:
        case Stmt::Kind::PipeRow:
            check(s.value.get());
            break;
        case Stmt::Kind::Call:
            if (s.value)
                ok = callStatement(*s.value, scope);
            break;
        case Stmt::Kind::Sql:
            for (const ExprPtr &e : s.into)
                check(e.get());
            // Of the embedded SQL kinds, only queries and DML are parsed; the INTO targets are
            // checked in every case.
            if (s.sqlKind == Stmt::SqlKind::Query || s.sqlKind == Stmt::SqlKind::Dml)
                sqlStatement(s.sql, scope, s.line, s.column);
            break;
        case Stmt::Kind::Open:
        case Stmt::Kind::Close:
        case Stmt::Kind::Fetch:
            ok = resolve(s.cursor, s.line, s.column, scope, -2);
            for (const Arg &a : s.cursorArgs)
                check(a.value.get());
            for (const ExprPtr &e : s.into)
                check(e.get());
            check(s.limit.get());
            break;
        case Stmt::Kind::OpenFor:
            // The cursor name is resolved only for a cursor variable; the query is always passed
            // on, and an empty one is skipped there.
            if (s.cursorVariable)
                ok = resolve(s.cursor, s.line, s.column, scope, -2);
            sqlStatement(s.sql, scope, s.line, s.column);
            break;
        case Stmt::Kind::Raise:
            // Only a one-part exception name is resolved; a dotted one is not checked.
            if (s.exception.size() == 1)
                ok = resolve(s.exception, s.line, s.column, scope, -2);
            break;
        case Stmt::Kind::Block:
            if (s.block)
                block(*s.block, scope);
            break;
        case Stmt::Kind::ExecuteImmediate:
            // The dynamic text is not parsed; only its expressions and targets are checked.
            check(s.value.get());
            for (const ExprPtr &e : s.into)
                check(e.get());
            for (const ExprPtr &e : s.usingArgs)
                check(e.get());
            for (const ExprPtr &e : s.returningTargets)
                check(e.get());
            break;
        default:
            break;
        }
        // Added at most once per statement, for its own checks only; nested statements and SQL
        // report through their own calls.
        if (!ok)
            error(s.line, s.column, "PL/SQL: Statement ignored");
    }

    PlsqlHost &host_;
    std::string self_; // the unit's own name, which its SQL may call before it is stored
    int lineShift_;
    std::string user_;
    UnitCheck result_;
    bool terminated_ = false;
    // Caches keyed by name, living as long as one check.
    std::map<std::string, bool> units_;
    std::map<std::string, std::shared_ptr<ParsedUnit>> parsed_; // stored units, by type and name
    std::map<std::string, std::optional<std::set<std::string>>> packages_;
};

} // namespace

// A fresh Checker, with empty caches, is made for every call.
UnitCheck checkUnit(const ParsedUnit &unit, PlsqlHost &host, const ParsedUnit *spec)
{
    // A trigger's lines count from its block, as the server numbers them.
    const int shift
        = unit.kind == ParsedUnit::Kind::Trigger && unit.block ? unit.block->line - 1 : 0;
    return Checker(host, shift).run(unit, spec);
}

} // namespace qdsi::plsql
