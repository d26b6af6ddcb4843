/*
 * Carries out PL/SQL statements for the host: running anonymous blocks and trigger bodies;
 * creating, altering, dropping and recompiling stored units; describing and calling stored
 * functions from SQL; and classifying statement text. Blocks and calls are parsed and handed to a
 * fresh Executor that shares the interpreter's budget, and any PlsqlError or CompileError that
 * leaves it becomes a sql::OraError. The host keeps stored units as source lines, which compile
 * joins, parses and checks while recording errors and references; a unit is valid exactly when no
 * error was recorded. Creating or dropping a unit other than a package or type body invalidates
 * its dependents.
 */
#include "plsql/Interpreter.h"

#include "plsql/CompileError.h"
#include "plsql/Dictionary.h"
#include "plsql/Executor.h"
#include "plsql/Parser.h"
#include "plsql/UnitCheck.h"
#include "sql/Dialect.h"

#include <cctype>
#include <optional>

namespace qdsi::plsql {

// Gives the keyword text of each unit type, and an empty string for a value outside the enum.
const char *unitTypeName(UnitType type)
{
    switch (type) {
    case UnitType::Procedure:
        return "PROCEDURE";
    case UnitType::Function:
        return "FUNCTION";
    case UnitType::Package:
        return "PACKAGE";
    case UnitType::PackageBody:
        return "PACKAGE BODY";
    case UnitType::Trigger:
        return "TRIGGER";
    case UnitType::Type:
        return "TYPE";
    case UnitType::TypeBody:
        return "TYPE BODY";
    }
    return "";
}

namespace {

// A user-defined exception that no handler caught is reported as error 6510 with that error's
// text, not under its own code 1 and name; a server error keeps its code and message. Backtrace
// lines follow, one per line. An offset into the client's text is given only for a compile-time
// error in the block itself, with no unit named, when that text is passed; otherwise the offset is
// 0.
sql::OraError toOraError(const PlsqlError &e, std::string_view block = {})
{
    std::string text = e.userException.empty() ? e.message : plsqlError(6510).message;
    for (const auto &line : e.backtrace)
        text += "\n" + line;
    // The client shows where in its own block a compile-time error is.
    const int offset
        = e.compileTime && e.unit.empty() && !block.empty() ? offsetOf(block, e.line, e.column) : 0;
    return sql::OraError(e.userException.empty() ? e.code : 6510, text, offset);
}

// Strips trailing white space, then a final line holding only "/", possibly indented with spaces
// or tabs, together with the white space before it. Example: "BEGIN NULL; END;\n/\n" gives "BEGIN
// NULL; END;", while "END; /" keeps its slash because it shares a line.
std::string trimmedSource(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    // A trailing "/" line left by a script belongs to the script, not to the unit.
    if (end > 0 && text[end - 1] == '/') {
        size_t k = end - 1;
        while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t'))
            --k;
        if (k == 0 || text[k - 1] == '\n') {
            end = k;
            while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])))
                --end;
        }
    }
    return std::string(text.substr(0, end));
}

// Each line keeps its own newline, so joining the lines gives the source back exactly, as compile
// does; a last line without a newline is kept as it is. Example: "a\nb" gives "a\n" and "b", and
// an empty source gives one empty line.
std::vector<std::string> splitLines(const std::string &source)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < source.size()) {
        size_t nl = source.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(source.substr(start));
            break;
        }
        lines.push_back(source.substr(start, nl - start + 1));
        start = nl + 1;
    }
    if (lines.empty())
        lines.push_back(std::string());
    return lines;
}

// Checks a package body against its header: every subprogram the header declares must
// have a body.
void checkPackageBody(
    const ParsedUnit &spec, const ParsedUnit &body, std::vector<UnitError> &errors)
{
    // A header subprogram counts as defined when the body has a subprogram with the same name and
    // the same number of parameters that has a body of its own. Parameter types are not compared,
    // so a single body satisfies several overloads that share a parameter count.
    for (const Decl &d : spec.decls) {
        if (d.kind != Decl::Kind::Subprogram)
            continue;
        bool found = false;
        for (const Decl &b : body.decls)
            if (b.kind == Decl::Kind::Subprogram && b.name == d.name
                && b.subprogram->params.size() == d.subprogram->params.size() && b.subprogram->body)
                found = true;
        if (!found)
            errors.push_back({ d.line, d.column,
                "PLS-00323: subprogram or cursor '" + d.name
                    + "' is declared in a package header and must be "
                      "defined in the package body" });
    }
}

} // namespace

// ---------------------------------------------------------------- public entry points

Interpreter::Interpreter(PlsqlHost &host)
    : host_(host)
{
}

void Interpreter::executeBlock(std::string_view text, std::vector<Bind> &binds)
{
    run(text, binds, {});
}

void Interpreter::executeTrigger(
    const std::string &trigger, std::string_view text, std::vector<Bind> &binds)
{
    run(text, binds, trigger);
}

// Every bind's assigned flag is cleared before parsing, so flags from an earlier statement do not
// carry over. A parse error becomes error 6550 giving the line and column, with an offset into the
// text. Each run gets its own Executor over the shared budget, and its errors are mapped by
// toOraError with the block text used for offsets.
void Interpreter::run(std::string_view text, std::vector<Bind> &binds, const std::string &trigger)
{
    for (Bind &b : binds)
        b.assigned = false;
    ParsedUnit unit;
    try {
        unit = parseAnonymousBlock(text);
    } catch (const CompileError &e) {
        throw sql::OraError(6550,
            oraText(6550,
                "line " + std::to_string(e.line) + ", column " + std::to_string(e.column) + ":\n"
                    + e.text),
            offsetOf(text, e.line, e.column));
    } catch (const PlsqlError &e) {
        throw toOraError(e);
    }
    Executor ex(host_, budget_, &binds);
    try {
        ex.runAnonymous(unit, text, trigger);
    } catch (const PlsqlError &e) {
        throw toOraError(e, text);
    } catch (const CompileError &e) {
        // A stored unit that no longer parses (its source changed behind the dictionary).
        throw sql::OraError(6550,
            oraText(6550,
                "line " + std::to_string(e.line) + ", column " + std::to_string(e.column) + ":\n"
                    + e.text));
    }
}

// Only the header is parsed first, and an unreadable header is error 900. "OR" as the second token
// means OR REPLACE; without it, an existing unit with the same owner, name and type is error 955.
// The source after the header's offset is trimmed, split into lines, compiled, and stored even
// when it has errors, which the result reports through compiledWithErrors. With no owner written,
// the current user owns the unit.
CreateResult Interpreter::createUnit(std::string_view text)
{
    CreateHeader header;
    try {
        header = parseCreateHeader(text);
    } catch (const CompileError &) {
        throw sql::oraError(900, "invalid SQL statement");
    }
    CreateResult result;
    result.type = header.type;
    result.owner = header.owner.empty() ? host_.currentUser() : header.owner;
    result.name = header.name;
    const bool orReplace = [&] {
        auto toks = tokenize(text, 3);
        return toks.size() > 1 && toks[1].is("OR");
    }();
    if (!orReplace && host_.loadUnit(result.owner, result.name, header.type))
        throw sql::oraError(955, "name is already used by an existing object");

    StoredUnit unit;
    unit.owner = result.owner;
    unit.name = result.name;
    unit.type = header.type;
    const std::string source = trimmedSource(text.substr(header.sourceOffset));
    unit.lines = splitLines(source);
    if (unit.type == UnitType::Trigger) {
        // A kind of trigger that would never fire is refused rather than stored.
        if (const auto described = describeTrigger(unit))
            if (const std::string what = unservedTriggerFeature(*described); !what.empty())
                throw sql::oraError(3001, "unimplemented feature: " + what);
    }
    compile(unit);
    result.compiledWithErrors = !unit.valid;
    host_.storeUnit(unit);
    // Callers depend on a header, not on the body behind it.
    if (unit.type != UnitType::PackageBody && unit.type != UnitType::TypeBody)
        host_.invalidateDependents(unit.owner, unit.name, unit.type);
    return result;
}

// Returns false only when no such unit is stored. A valid unit is accepted as it is; an invalid
// one is compiled from a copy, stored back through storeRecompiled, and its new validity is
// returned.
bool Interpreter::recompile(const std::string &owner, const std::string &name, UnitType type)
{
    auto stored = host_.loadUnit(owner, name, type);
    if (!stored)
        return false;
    if (stored->valid)
        return true;
    StoredUnit unit = *stored;
    compile(unit);
    host_.storeRecompiled(unit);
    return unit.valid;
}

// Errors and references are reset first, so a recompile starts clean. For a package body, an
// invalid header is recompiled first. With no header, two errors are recorded; with a valid
// header, the body is checked against it and a PACKAGE reference is recorded; with a header still
// invalid, PLS-00905 is recorded. checkUnit runs only while no error has been recorded, and
// references back to the unit's own owner and name are dropped. A parse error becomes one recorded
// error, while a PlsqlError leaves as an OraError before validity is set.
void Interpreter::compile(StoredUnit &unit)
{
    unit.errors.clear();
    unit.references.clear();
    std::string source;
    for (const auto &l : unit.lines)
        source += l;
    try {
        ParsedUnit parsed = parseStoredUnit(source);
        std::optional<ParsedUnit> spec;
        if (unit.type == UnitType::PackageBody) {
            auto header = host_.loadUnit(unit.owner, unit.name, UnitType::Package);
            if (header && !header->valid)
                recompile(unit.owner, unit.name, UnitType::Package);
            header = host_.loadUnit(unit.owner, unit.name, UnitType::Package);
            if (!header) {
                unit.errors.push_back(
                    { 1, 14, "PLS-00201: identifier '" + unit.name + "' must be declared" });
                unit.errors.push_back({ 1, 14,
                    "PLS-00304: cannot compile body of '" + unit.name + "' without its header" });
            } else if (header->valid) {
                std::string specSource;
                for (const auto &l : header->lines)
                    specSource += l;
                spec = parseStoredUnit(specSource);
                checkPackageBody(*spec, parsed, unit.errors);
                unit.references.push_back({ unit.owner, unit.name, "PACKAGE" });
            } else {
                // A body cannot be checked against a header that did not compile.
                unit.errors.push_back(
                    { 1, 14, "PLS-00905: object " + unit.owner + "." + unit.name + " is invalid" });
            }
        }
        if (unit.errors.empty()) {
            UnitCheck check = checkUnit(parsed, host_, spec ? &*spec : nullptr);
            unit.errors = std::move(check.errors);
            for (UnitReference &r : check.references)
                if (!(r.name == unit.name && r.owner == unit.owner))
                    unit.references.push_back(std::move(r));
        }
    } catch (const CompileError &e) {
        unit.errors.push_back({ e.line, e.column, e.text });
    } catch (const PlsqlError &e) {
        throw toOraError(e);
    }
    unit.valid = unit.errors.empty();
}
// Standalone names are looked up as a FUNCTION unit. Packaged names are looked up in the PACKAGE
// header, where the first function declared with that name is described. found stays false when
// the unit is missing, when a standalone unit is not a function, or when no packaged function has
// the name. outArguments is true when any parameter is not IN.
SqlFunction Interpreter::describeFunction(
    const std::string &owner, const std::string &package, const std::string &name)
{
    SqlFunction f;
    const UnitType type = package.empty() ? UnitType::Function : UnitType::Package;
    const std::shared_ptr<const StoredUnit> unit
        = host_.loadUnit(owner, package.empty() ? name : package, type);
    if (!unit)
        return f;
    std::string source;
    for (const auto &l : unit->lines)
        source += l;
    ParsedUnit parsed;
    try {
        parsed = parseStoredUnit(source);
    } catch (const CompileError &) {
        // Called, it reports that it does not compile.
        f.found = true;
        return f;
    }
    const auto describe = [&](const Subprogram &sub) {
        f.found = sub.isFunction;
        f.pipelined = sub.pipelined;
        for (const Param &p : sub.params)
            f.outArguments = f.outArguments || p.mode != Param::Mode::In;
        f.returnType = joinPath(sub.returnType.name);
    };
    if (package.empty()) {
        if (parsed.subprogram)
            describe(*parsed.subprogram);
        return f;
    }
    for (const Decl &d : parsed.decls)
        if (d.kind == Decl::Kind::Subprogram && d.name == name && d.subprogram->isFunction) {
            describe(*d.subprogram);
            break;
        }
    return f;
}

// path is owner.function, or owner.package.function when it has three parts; path[1] names the
// unit in both forms. An invalid unit or package body is recompiled first, and if that fails the
// call raises error 6575 naming the unit. A call from SQL has no binds, hence the empty list, and
// its errors are mapped without offsets.
Value Interpreter::callFunction(
    const std::vector<std::string> &path, const std::vector<Value> &args)
{
    const bool packaged = path.size() == 3;
    const std::string &unitName = path[1];
    const UnitType type = packaged ? UnitType::Package : UnitType::Function;
    const std::shared_ptr<const StoredUnit> unit = host_.loadUnit(path[0], unitName, type);
    const std::shared_ptr<const StoredUnit> body
        = packaged ? host_.loadUnit(path[0], unitName, UnitType::PackageBody) : nullptr;
    if ((unit && !unit->valid && !recompile(path[0], unitName, type))
        || (body && !body->valid && !recompile(path[0], unitName, UnitType::PackageBody)))
        throw sql::oraError(6575, unitName);
    std::vector<Bind> none;
    Executor ex(host_, budget_, &none);
    try {
        return ex.callFromSql(path, args);
    } catch (const PlsqlError &e) {
        throw toOraError(e);
    } catch (const CompileError &e) {
        throw sql::OraError(6550,
            oraText(6550,
                "line " + std::to_string(e.line) + ", column " + std::to_string(e.column) + ":\n"
                    + e.text));
    }
}

// Accepts DROP, then the kind, with BODY allowed after PACKAGE or TYPE, then a name that may be
// owner-qualified; anything after the name is ignored. A missing unit is error 4080 for a trigger
// and 4043 otherwise. Example: DROP PACKAGE BODY hr.pay drops only that body, invalidates nothing,
// and resets the session's state kept under "hr.pay".
void Interpreter::dropUnit(std::string_view text)
{
    std::vector<Token> t;
    try {
        t = tokenize(text, 8);
    } catch (const CompileError &) {
        throw sql::oraError(900, "invalid SQL statement");
    }
    size_t i = 0;
    auto word = [&](const char *w) {
        if (i < t.size() && t[i].is(w)) {
            ++i;
            return true;
        }
        return false;
    };
    if (!word("DROP"))
        throw sql::oraError(900, "invalid SQL statement");
    UnitType type;
    if (word("PROCEDURE"))
        type = UnitType::Procedure;
    else if (word("FUNCTION"))
        type = UnitType::Function;
    else if (word("TRIGGER"))
        type = UnitType::Trigger;
    else if (word("PACKAGE"))
        type = word("BODY") ? UnitType::PackageBody : UnitType::Package;
    else if (word("TYPE"))
        type = word("BODY") ? UnitType::TypeBody : UnitType::Type;
    else
        throw sql::oraError(950, "invalid DROP option");
    auto isName = [&](size_t k) {
        return k < t.size()
            && (t[k].kind == Token::Kind::Name || t[k].kind == Token::Kind::QuotedName);
    };
    if (!isName(i))
        throw sql::oraError(903, "invalid table name");
    std::string owner, name = t[i++].text;
    if (i < t.size() && t[i].is(".") && isName(i + 1)) {
        owner = name;
        name = t[i + 1].text;
        i += 2;
    }
    if (owner.empty())
        owner = host_.currentUser();
    if (!host_.dropUnit(owner, name, type)) {
        if (type == UnitType::Trigger)
            throw sql::oraError(4080, name);
        throw sql::oraError(4043, "object " + name + " does not exist");
    }
    // A package goes with its body, a type with its type body.
    if (type == UnitType::Package)
        host_.dropUnit(owner, name, UnitType::PackageBody);
    if (type == UnitType::Type)
        host_.dropUnit(owner, name, UnitType::TypeBody);
    if (type != UnitType::PackageBody && type != UnitType::TypeBody)
        host_.invalidateDependents(owner, name, type);
    host_.sessionState().packages.erase(owner + "." + name);
}

// Accepts ALTER kind [owner.]name COMPILE. For a package or type, BODY, SPECIFICATION, or an
// optional PACKAGE word for both parts may follow; then optional DEBUG, REUSE SETTINGS and
// semicolons. Any other trailing token is error 922. The first part asked for must exist, and each
// part that does exist is compiled and stored, with compiledWithErrors set when any of them fails.
// Example: ALTER PACKAGE p COMPILE on a package without a body compiles the header alone.
CreateResult Interpreter::alterCompile(std::string_view text)
{
    std::vector<Token> t;
    try {
        t = tokenize(text);
    } catch (const CompileError &) {
        throw sql::oraError(900, "invalid SQL statement");
    }
    size_t i = 0;
    auto word = [&](const char *w) {
        if (i < t.size() && t[i].is(w)) {
            ++i;
            return true;
        }
        return false;
    };
    auto isName = [&](size_t k) {
        return k < t.size()
            && (t[k].kind == Token::Kind::Name || t[k].kind == Token::Kind::QuotedName);
    };
    if (!word("ALTER"))
        throw sql::oraError(900, "invalid SQL statement");
    std::vector<UnitType> kinds;
    bool package = false, type = false;
    if (word("PROCEDURE"))
        kinds = { UnitType::Procedure };
    else if (word("FUNCTION"))
        kinds = { UnitType::Function };
    else if (word("TRIGGER"))
        kinds = { UnitType::Trigger };
    else if (word("PACKAGE"))
        package = true;
    else if (word("TYPE"))
        type = true;
    else
        throw sql::oraError(940, "invalid ALTER command");
    if (!isName(i))
        throw sql::oraError(4050, "invalid or missing procedure, function, or package name");
    CreateResult result;
    std::string owner, name = t[i++].text;
    if (i < t.size() && t[i].is(".") && isName(i + 1)) {
        owner = name;
        name = t[i + 1].text;
        i += 2;
    }
    result.owner = owner.empty() ? host_.currentUser() : owner;
    result.name = name;
    if (!word("COMPILE"))
        throw sql::oraError(922, "missing or invalid option");
    if (package || type) {
        const UnitType head = package ? UnitType::Package : UnitType::Type;
        const UnitType body = package ? UnitType::PackageBody : UnitType::TypeBody;
        if (word("BODY"))
            kinds = { body };
        else if (word("SPECIFICATION"))
            kinds = { head };
        else {
            word("PACKAGE");
            kinds = { head, body };
        }
    }
    word("DEBUG");
    if (word("REUSE") && !word("SETTINGS"))
        throw sql::oraError(922, "missing or invalid option");
    while (i < t.size() && t[i].is(";"))
        ++i;
    if (i < t.size() && t[i].kind != Token::Kind::End)
        throw sql::oraError(922, "missing or invalid option");
    result.type = kinds.front();
    // A whole package compiles its body only when it has one; a part asked for must exist.
    if (!host_.loadUnit(result.owner, name, kinds.front())) {
        if (kinds.front() == UnitType::Trigger)
            throw sql::oraError(4080, name);
        throw sql::oraError(4043, "object " + name + " does not exist");
    }
    for (UnitType kind : kinds) {
        auto stored = host_.loadUnit(result.owner, name, kind);
        if (!stored)
            continue;
        StoredUnit unit = *stored;
        compile(unit);
        host_.storeUnit(unit);
        result.compiledWithErrors = result.compiledWithErrors || !unit.valid;
    }
    // The session's state of a package compiled again starts afresh.
    host_.sessionState().packages.erase(result.owner + "." + name);
    return result;
}

std::string Interpreter::compilationWarningText()
{
    return "ORA-24344: success with compilation error";
}

// Returns the default class when tokenizing fails or when the text matches none of the forms
// below. Anonymous blocks, CREATE of stored code, ALTER … COMPILE and DROP of a unit kind each get
// a statement type and a function code, and the numbers are fixed for each form and kind.
StatementClass classifyStatement(std::string_view text)
{
    StatementClass c;
    std::vector<Token> t;
    try {
        t = tokenize(text, 6);
        // ALTER … COMPILE needs the words past an owner's name.
        if (!t.empty() && t[0].is("ALTER"))
            t = tokenize(text, 8);
    } catch (const CompileError &) {
        return c;
    }
    auto at = [&](size_t i, const char *w) { return i < t.size() && t[i].is(w); };
    if (at(0, "BEGIN") || at(0, "DECLARE")) {
        c.kind = StatementClass::Kind::Block;
        // BEGIN and DECLARE differ only in statement type.
        c.statementType = at(0, "BEGIN") ? 8 : 9;
        c.functionCode = 34;
        return c;
    }
    // A CREATE of anything other than stored code reaches the end and keeps the default class.
    if (at(0, "CREATE") && isCreateOfStoredCode(text)) {
        const CreateHeader h = parseCreateHeader(text);
        c.kind = StatementClass::Kind::CreateUnit;
        c.statementType = 5;
        switch (h.type) {
        case UnitType::Procedure:
            c.functionCode = 24;
            break;
        case UnitType::Function:
            c.functionCode = 91;
            break;
        case UnitType::Package:
            c.functionCode = 94;
            break;
        case UnitType::PackageBody:
            c.functionCode = 97;
            break;
        case UnitType::Trigger:
            c.functionCode = 59;
            break;
        case UnitType::Type:
            c.functionCode = 77;
            break;
        case UnitType::TypeBody:
            c.functionCode = 81;
            break;
        }
        return c;
    }
    if (at(0, "ALTER") && t.size() > 2) {
        // ALTER … COMPILE of stored code (ALTER TRIGGER's ENABLE and DISABLE are SQL's).
        static const std::map<std::string, int> codes = { { "PROCEDURE", 25 }, { "FUNCTION", 92 },
            { "PACKAGE", 95 }, { "TRIGGER", 60 }, { "TYPE", 80 }, { "VIEW", 88 } };
        const auto it = codes.find(t[1].text);
        // COMPILE is expected right after the name: at position 3 in ALTER PROCEDURE p COMPILE,
        // and at 5 in ALTER PROCEDURE s.p COMPILE. VIEW is in the table, so ALTER VIEW v COMPILE
        // is classed here too. BODY after COMPILE gives 98 for a package and 82 otherwise, and any
        // other ALTER keeps the default class.
        size_t k = 3;
        if (k < t.size() && t[k].is(".") && k + 1 < t.size())
            k += 2;
        if (it != codes.end() && t[1].kind == Token::Kind::Name && at(k, "COMPILE")) {
            c.kind = StatementClass::Kind::CompileUnit;
            c.statementType = 7;
            c.functionCode = it->second;
            if (at(k + 1, "BODY"))
                c.functionCode = t[1].text == "PACKAGE" ? 98 : 82;
        }
        return c;
    }
    if (at(0, "DROP")) {
        static const std::map<std::string, int> codes = { { "PROCEDURE", 68 }, { "FUNCTION", 93 },
            { "PACKAGE", 95 }, { "TRIGGER", 61 }, { "TYPE", 78 } };
        if (t.size() > 1) {
            auto it = codes.find(t[1].text);
            if (it != codes.end() && t[1].kind == Token::Kind::Name) {
                c.kind = StatementClass::Kind::DropUnit;
                c.statementType = 6;
                c.functionCode = it->second;
                // DROP PACKAGE BODY and DROP TYPE BODY get their own codes, 98 and 83. A kind
                // missing from the table, such as TABLE, keeps the default class.
                if (at(2, "BODY"))
                    c.functionCode = t[1].text == "PACKAGE" ? 98 : 83;
            }
        }
    }
    return c;
}

} // namespace qdsi::plsql
