// The executor's frame and budget bookkeeping, and the packages a block reaches: parsing stored
// units, instantiating package headers and bodies for the session.
#include "plsql/Executor.h"

#include "plsql/Parser.h"

#include <algorithm>
#include <cstdio>

namespace qdsi::plsql {

// The map is built once on the first call and returned by reference to every caller.
const std::map<std::string, int> &predefinedExceptions()
{
    static const std::map<std::string, int> names = {
        { "NO_DATA_FOUND", 1403 },
        { "TOO_MANY_ROWS", 1422 },
        { "ZERO_DIVIDE", 1476 },
        { "VALUE_ERROR", 6502 },
        { "INVALID_NUMBER", 1722 },
        { "DUP_VAL_ON_INDEX", 1 },
        { "INVALID_CURSOR", 1001 },
        { "CURSOR_ALREADY_OPEN", 6511 },
        { "CASE_NOT_FOUND", 6592 },
        { "LOGIN_DENIED", 1017 },
        { "NOT_LOGGED_ON", 1012 },
        { "PROGRAM_ERROR", 6501 },
        { "STORAGE_ERROR", 6500 },
        { "TIMEOUT_ON_RESOURCE", 51 },
        { "ROWTYPE_MISMATCH", 6504 },
    };
    return names;
}

std::string oraText(int code, const std::string &text)
{
    // "ORA-", the code padded to five digits and ": " fit in sixteen bytes; code 1 gives
    // "ORA-00001: ".
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    return head + text;
}

// A compile-time kind of error found while running: the server would have refused the block.
PlsqlError semanticError(int line, int column, const std::string &pls)
{
    // Both message lines carry the same position prefix, and marking the error compile-time makes
    // noteFrame record a unit instead of a backtrace line.
    const std::string at
        = "line " + std::to_string(line) + ", column " + std::to_string(column) + ":\n";
    PlsqlError e(
        6550, oraText(6550, at + pls) + "\n" + oraText(6550, at + "PL/SQL: Statement ignored"));
    e.fatal = true;
    e.compileTime = true;
    e.line = line;
    e.column = column;
    return e;
}

// Byte offset of a 1-based line and column in a text.
int offsetOf(std::string_view text, int line, int column)
{
    size_t pos = 0;
    for (int l = 1; l < line && pos < text.size(); ++l) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            return int(text.size());
        pos = nl + 1;
    }
    return int(std::min(text.size(), pos + size_t(std::max(column, 1) - 1)));
}

std::string joinPath(const Path &p)
{
    std::string s;
    for (const auto &part : p)
        s += (s.empty() ? "" : ".") + part;
    return s;
}

// A budget of zero or less turns off the step limit in tick.
Executor::Executor(PlsqlHost &host, int64_t budget, std::vector<Bind> *binds)
    : host_(host)
    , session_(host.sessionState())
    , budget_(budget)
    , binds_(binds)
{
}

// Only Flow::Goto raises here; any other flow returned by a statement list passes silently.
void Executor::unresolvedGoto(Flow flow)
{
    // A GOTO whose label no enclosing statement list holds: into an IF, a loop or a block, or
    // to no label at all. The server refuses it when it compiles the unit.
    if (flow == Flow::Goto)
        throw semanticError(frame().line, frame().column,
            "PLS-00375: illegal GOTO statement; this GOTO cannot transfer control to label '"
                + frame().flowLabel + "'");
}

void Executor::runAnonymous(
    const ParsedUnit &unit, std::string_view source, const std::string &trigger)
{
    // However the call ends, a debugger waiting on it learns that it did.
    struct DebugEnd {
        // The guard's destructor runs debugFinish on both normal return and exception, after
        // frames_ has already been popped.
        Executor &executor;
        ~DebugEnd() { executor.debugFinish(); }
    } debugEnd { *this };
    debugStart(unit, source);
    // Only the local frame's address goes on frames_, so every exit path must pop it before the
    // frame is destroyed.
    Frame frame;
    // A non-empty trigger name becomes the frame's unit, so backtrace lines name the trigger.
    frame.unit = trigger;
    frame.trigger = !trigger.empty();
    frames_.push_back(&frame);
    try {
        unresolvedGoto(runBlock(*unit.block, nullptr));
    } catch (PlsqlError &e) {
        // A fatal 1013 (the break thrown by tick) gets no frame noted; any other error records
        // this frame before being rethrown.
        if (!(e.fatal && e.code == 1013))
            noteFrame(e, frame);
        frames_.pop_back();
        throw;
    }
    frames_.pop_back();
}

void Executor::tick()
{
    // A break request is checked before the budget on every tick, and both errors are fatal.
    if (host_.breakRequested()) {
        PlsqlError e = plsqlError(1013);
        e.fatal = true;
        throw e;
    }
    // steps_ advances only while a budget is set; with a budget of 100 the 101st tick throws.
    if (budget_ > 0 && ++steps_ > budget_) {
        PlsqlError e = plsqlError(6500, "instruction budget exhausted");
        e.fatal = true;
        throw e;
    }
}

void Executor::noteFrame(PlsqlError &e, const Frame &f)
{
    // A compile-time error is named after the innermost unit that notes it and never gains
    // ORA-06512 lines. A runtime error gains one line per frame it unwinds through, with an
    // anonymous block shown without a unit name.
    if (e.compileTime) {
        if (!e.unitKnown) {
            e.unit = f.unit;
            e.unitKnown = true;
        }
        return;
    }
    e.backtrace.push_back(f.unit.empty()
            ? "ORA-06512: at line " + std::to_string(f.line)
            : "ORA-06512: at \"" + f.unit + "\", line " + std::to_string(f.line));
}

std::shared_ptr<const ParsedUnit> Executor::parsedUnit(const StoredUnit &u)
{
    // Parses are cached in the session under type, owner and name, and reused only while the
    // stored version matches; a new version reparses and replaces the entry.
    const std::string key = std::string(unitTypeName(u.type)) + " " + u.owner + "." + u.name;
    auto it = session_.parsed.find(key);
    if (it != session_.parsed.end() && it->second.first == u.version)
        return it->second.second;
    std::string source;
    for (const auto &l : u.lines)
        source += l;
    auto parsed = std::make_shared<const ParsedUnit>(parseStoredUnit(source));
    session_.parsed[key] = { u.version, parsed };
    return parsed;
}

void Executor::requireValid(std::shared_ptr<const StoredUnit> &u)
{
    if (u->valid)
        return;
    // An invalid unit is recompiled once; on success it is reloaded and the caller's pointer
    // replaced, otherwise PLS-00905 is raised at the current frame's position.
    if (Interpreter(host_).recompile(u->owner, u->name, u->type)) {
        if (auto now = host_.loadUnit(u->owner, u->name, u->type)) {
            u = std::move(now);
            return;
        }
    }
    throw semanticError(frame().line, frame().column,
        "PLS-00905: object " + u->owner + "." + u->name + " is invalid");
}

PackageInstance *Executor::findPackage(
    const std::string &name, bool mustExist, const std::string &ownerIn)
{
    // An empty owner resolves through currentUser, so code inside a stored unit looks up packages
    // under that unit's owner.
    const std::string owner = ownerIn.empty() ? currentUser() : ownerIn;
    const std::string key = owner + "." + name;
    auto spec = host_.loadUnit(owner, name, UnitType::Package);
    if (!spec) {
        if (mustExist)
            throw semanticError(frame().line, frame().column,
                "PLS-00201: identifier '" + name + "' must be declared");
        return nullptr;
    }
    auto body = host_.loadUnit(owner, name, UnitType::PackageBody);
    auto it = session_.packages.find(key);
    // The cached instance is reused only while header and body versions both match; a missing body
    // counts as -1, so adding or dropping a body forces a new instance.
    if (it != session_.packages.end() && it->second->specVersion == spec->version
        && it->second->bodyVersion == (body ? body->version : -1))
        return it->second.get();
    // Validity is checked only when an instance must be built, the header before the body.
    requireValid(spec);
    if (body)
        requireValid(body);
    auto pkg = std::make_shared<PackageInstance>();
    pkg->owner = owner;
    pkg->name = name;
    pkg->specVersion = spec->version;
    pkg->bodyVersion = body ? body->version : -1;
    pkg->specUnit = parsedUnit(*spec);
    if (body)
        pkg->bodyUnit = parsedUnit(*body);
    pkg->spec = std::make_shared<Scope>();
    pkg->spec->package = pkg.get();
    pkg->body = std::make_shared<Scope>();
    // The body scope's parent is the header scope, so body code sees the header's declarations.
    pkg->body->parent = pkg->spec;
    pkg->body->package = pkg.get();
    // Registering before elaboration lets a reference to the package during its own initialisation
    // find this instance instead of building another.
    session_.packages[key] = pkg;
    // Elaborate the header, then the body and its initialisation part, as the package's own
    // frame so that errors name it.
    Frame f;
    f.unit = key;
    frames_.push_back(&f);
    try {
        declare(pkg->specUnit->decls, pkg->spec);
        if (pkg->bodyUnit) {
            declare(pkg->bodyUnit->decls, pkg->body);
            if (pkg->bodyUnit->block)
                runStatements(pkg->bodyUnit->block->body, pkg->body);
        }
    } catch (PlsqlError &e) {
        // A failed elaboration removes the instance, so the next reference elaborates the package
        // afresh.
        session_.packages.erase(key);
        noteFrame(e, f);
        frames_.pop_back();
        throw;
    }
    frames_.pop_back();
    return pkg.get();
}

std::string Executor::currentUser()
{
    // A stored unit's unqualified names are its owner's, whoever called it.
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        // The innermost frame whose unit holds a dot supplies the owner; units without a dot are
        // skipped.
        const std::string &unit = (*it)->unit;
        const size_t dot = unit.find('.');
        if (dot != std::string::npos)
            return unit.substr(0, dot);
    }
    // With no qualified frame, the host's user is asked once and cached in user_.
    if (user_.empty())
        user_ = host_.currentUser();
    return user_;
}

} // namespace qdsi::plsql
