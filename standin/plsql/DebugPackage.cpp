// dbms_debug as a debugging session and its target call it, and dbms_sql's statement check.
// The target's stops happen in the executor (ExecutorDebug.cpp); here the debugger's calls wait
// for them on the channel.
#include "plsql/DebugPackage.h"

#include "plsql/CompileError.h"
#include "plsql/DebugConstants.h"
#include "plsql/Executor.h"
#include "plsql/Parser.h"
#include "sql/Dialect.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <mutex>

namespace qdsi::plsql {

namespace {

// Guards the registry map; newDebugChannel and findDebugChannel hold it around every access to the
// map.
std::mutex registryMutex;
// Channels are held weakly and keyed by id, so the registry never keeps a target's channel alive.
// Once every DebugLink drops it, a lookup by that id returns null, and the entry is pruned by the
// next newDebugChannel.
std::map<std::string, std::weak_ptr<DebugChannel>> &registry()
{
    static std::map<std::string, std::weak_ptr<DebugChannel>> channels;
    return channels;
}

// in, optional and out differ only in the first flag (set for OUT parameters) and the second flag
// with its default value (set for optional ones), as the routine tables below use them.
BuiltinParam in(const char *name)
{
    return { name, false, false, {}, false };
}
BuiltinParam optional(const char *name, Value v = {})
{
    return { name, false, true, v, false };
}
BuiltinParam out(const char *name)
{
    return { name, true, false, {}, false };
}

// Both go through debugValue, so only names present in the constants table may be passed; any
// other name throws logic_error instead of returning a number.
int code(const char *name)
{
    return debugValue(name);
}
Value codeValue(const char *name)
{
    return Value::fromInteger(debugValue(name));
}

// What a call of the package gives where the server has none.
void requirePackage(PlsqlHost &host, const std::string &routine)
{
    if (host.sessionState().debug.packageMissing)
        throw semanticError(
            1, 1, "PLS-00201: identifier 'DBMS_DEBUG." + routine + "' must be declared");
}

DebugLink &link(PlsqlHost &host)
{
    return host.sessionState().debug;
}

// A null becomes the empty string, so callers treat a null and an empty name alike; in
// setBreakpoint both mean the target's anonymous block.
std::string text(const Value &v)
{
    return v.isNull() ? std::string() : v.toText();
}

// Returns a null Value when the argument is not a record or has no field of that exact name; the
// first matching field wins.
Value field(const Value &record, const char *name)
{
    if (record.kind == Value::Kind::Record && record.record)
        for (const auto &[n, v] : *record.record)
            if (n == name)
                return v;
    return {};
}

RType integerType()
{
    RType t;
    t.base = RType::Base::Integer;
    return t;
}

RType textType()
{
    RType t;
    t.base = RType::Base::Text;
    return t;
}

RType recordType(std::vector<std::pair<std::string, RType>> fields)
{
    RType t;
    t.base = RType::Base::Record;
    t.fields = std::make_shared<std::vector<std::pair<std::string, RType>>>(std::move(fields));
    return t;
}

// The field names and their order match what runtimeValue builds, so a declared PROGRAM_INFO or
// RUNTIME_INFO variable can receive the record that synchronize and continue return.
RType programInfoType()
{
    return recordType({ { "NAMESPACE", integerType() }, { "NAME", textType() },
        { "OWNER", textType() }, { "DBLINK", textType() }, { "LINE#", integerType() },
        { "LIBUNITTYPE", integerType() }, { "ENTRYPOINTNAME", textType() } });
}

RType runtimeInfoType()
{
    return recordType({ { "LINE#", integerType() }, { "TERMINATED", integerType() },
        { "BREAKPOINT", integerType() }, { "STACKDEPTH", integerType() },
        { "INTERPRETERDEPTH", integerType() }, { "REASON", integerType() },
        { "PROGRAM", programInfoType() } });
}

Value record(Record fields)
{
    Value v;
    v.kind = Value::Kind::Record;
    v.record = std::make_shared<Record>(std::move(fields));
    return v;
}

Value runtimeValue(const DebugRuntime &r)
{
    auto i = [](int n) { return Value::fromInteger(n); };
    Value program = record({ { "NAMESPACE", i(r.nameSpace) }, { "NAME", Value::fromText(r.name) },
        { "OWNER", Value::fromText(r.owner) }, { "DBLINK", Value::fromText(r.dblink) },
        { "LINE#", i(r.programLine) }, { "LIBUNITTYPE", i(r.libUnitType) },
        { "ENTRYPOINTNAME", Value::fromText(r.entryPointName) } });
    return record({ { "LINE#", i(r.line) }, { "TERMINATED", i(r.terminated) },
        { "BREAKPOINT", i(r.breakpoint) }, { "STACKDEPTH", i(r.stackDepth) },
        { "INTERPRETERDEPTH", i(r.interpreterDepth) }, { "REASON", i(r.reason) },
        { "PROGRAM", program } });
}

PlsqlError cancelled()
{
    // ORA-01013 is marked fatal, so the break ends the debugging session's call rather than being
    // handled as an ordinary error.
    PlsqlError e = plsqlError(1013);
    e.fatal = true;
    return e;
}

// Waits until the target publishes an event the debugger has not seen yet: a stop or the end
// of its call. A break of the debugging session's call ends the wait with ORA-01013.
int awaitEvent(PlsqlHost &host, Value &info)
{
    // The record is assigned whatever comes back; only a success fills it with a stop.
    info = runtimeValue(DebugRuntime());
    DebugLink &l = link(host);
    if (!l.attached)
        return code("ERROR_COMMUNICATION");
    DebugChannel &c = *l.attached;
    // A negative timeout counts as zero: the loop then returns ERROR_TIMEOUT on its first pass
    // unless an unseen event is already waiting.
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(0, l.timeoutSeconds));
    std::unique_lock lock(c.mutex);
    // events only grows and seenEvents marks the last one handed to this debugger. For example,
    // attaching at events 4 sets seenEvents to 4; a stop raises events to 5, the loop ends and
    // seenEvents becomes 5. Several events between two calls collapse into one return with the
    // latest info.
    while (c.events <= l.seenEvents) {
        if (host.breakRequested())
            throw cancelled();
        if (std::chrono::steady_clock::now() >= deadline)
            return code("ERROR_TIMEOUT");
        // Polling every 50 ms lets a break request or the deadline end the wait even when the
        // target sends no notification.
        c.changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    l.seenEvents = c.events;
    info = runtimeValue(c.info);
    return code("SUCCESS");
}

// Runs work on the stopped target's thread and waits for it.
template <typename Work> bool onTarget(PlsqlHost &host, Work work)
{
    // Returns false without waiting when no session is attached or the target is not stopped
    // before a line, so work only ever runs on a waiting target.
    DebugLink &l = link(host);
    if (!l.attached)
        return false;
    DebugChannel &c = *l.attached;
    std::unique_lock lock(c.mutex);
    if (!c.stopped)
        return false;
    // Cleared before the request is published, so a true left over from an earlier request cannot
    // end this wait at once.
    c.requestDone = false;
    c.request = work;
    c.changed.notify_all();
    while (!c.requestDone) {
        // On a break the request is withdrawn before throwing; otherwise the call returns only
        // after the target thread has set requestDone, so work may refer to the caller's locals.
        if (host.breakRequested()) {
            c.request = nullptr;
            throw cancelled();
        }
        c.changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

std::shared_ptr<const StoredUnit> unitFor(
    PlsqlHost &host, const std::string &owner, const std::string &name, int nameSpace)
{
    // NAMESPACE_PKGSPEC_OR_TOPLEVEL tries procedure, function and package in that order and takes
    // the first unit found. A namespace matching none of the three leaves the list empty and
    // yields null; this includes the -1 that setBreakpoint uses for a null namespace.
    std::vector<UnitType> types;
    if (nameSpace == code("NAMESPACE_PKGSPEC_OR_TOPLEVEL"))
        types = { UnitType::Procedure, UnitType::Function, UnitType::Package };
    else if (nameSpace == code("NAMESPACE_PKG_BODY"))
        types = { UnitType::PackageBody };
    else if (nameSpace == code("NAMESPACE_TRIGGER"))
        types = { UnitType::Trigger };
    for (UnitType t : types)
        if (auto u = host.loadUnit(owner, name, t))
            return u;
    return nullptr;
}

std::string upper(std::string s)
{
    for (char &ch : s)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

Value setBreakpoint(PlsqlHost &host, std::vector<Value> &a)
{
    DebugLink &l = link(host);
    if (!l.attached)
        return codeValue("ERROR_COMMUNICATION");
    const Value &program = a[0];
    const int nameSpace
        = int(field(program, "NAMESPACE").isNull() ? -1 : field(program, "NAMESPACE").toInteger());
    const std::string name = upper(text(field(program, "NAME")));
    std::string owner = upper(text(field(program, "OWNER")));
    const int line = a[1].isNull() ? 0 : int(a[1].toInteger());
    std::set<int> lines;
    // A breakpoint in the anonymous block needs a call running on the target (calls above zero),
    // because only then do anonymousLines describe its source.
    if (name.empty()) {
        std::lock_guard lock(l.attached->mutex);
        if (l.attached->calls == 0)
            return codeValue("ERROR_BAD_HANDLE");
        lines = l.attached->anonymousLines;
    } else {
        // A missing owner defaults to the current user before the stored unit is looked up.
        if (owner.empty())
            owner = host.currentUser();
        auto unit = unitFor(host, owner, name, nameSpace);
        if (!unit)
            return codeValue("ERROR_BAD_HANDLE");
        // The stored lines are joined as they are and parsed again, so a breakpoint is accepted
        // only on a line where statementLines finds a statement; source that fails to parse gives
        // ERROR_NO_DEBUG_INFO.
        std::string source;
        for (const auto &s : unit->lines)
            source += s;
        try {
            const ParsedUnit parsed = parseStoredUnit(source);
            lines = statementLines(parsed);
            // A trigger's lines count from its block (as the body it runs and shows).
            if (parsed.kind == ParsedUnit::Kind::Trigger && parsed.block) {
                std::set<int> shifted;
                for (int n : lines)
                    shifted.insert(n - (parsed.block->line - 1));
                lines = std::move(shifted);
            }
        } catch (const CompileError &) {
            return codeValue("ERROR_NO_DEBUG_INFO");
        }
    }
    if (!lines.count(line))
        return codeValue("ERROR_ILLEGAL_LINE");
    std::lock_guard lock(l.attached->mutex);
    // Numbers come from nextBreakpoint under the channel lock: they start at 1, and a deleted
    // number is not handed out again by this counter.
    const int number = l.attached->nextBreakpoint++;
    // The owner is kept empty for an anonymous-block breakpoint so that it cannot match a stored
    // unit.
    l.attached->breakpoints[number] = { name.empty() ? "" : owner, name, nameSpace, line };
    a[2] = Value::fromInteger(number);
    return codeValue("SUCCESS");
}

Value getValue(PlsqlHost &host, std::vector<Value> &a)
{
    const std::string name = text(a[0]);
    const std::string format = text(a[3]);
    std::string value;
    int result = code("ERROR_NO_DEBUG_INFO");
    bool reached = false;
    // A record in FRAME# names a package (its OWNER and NAME fields) whose variable is read;
    // anything else is a frame number, with null meaning frame 0.
    if (a[1].kind == Value::Kind::Record) {
        const std::string owner = text(field(a[1], "OWNER")), package = text(field(a[1], "NAME"));
        reached = onTarget(host, [&](ExecutorDebugView &view) {
            result = debugViewPackageValue(view, owner, package, name, format, value);
        });
    } else {
        const int frame = a[1].isNull() ? 0 : int(a[1].toInteger());
        reached = onTarget(host, [&](ExecutorDebugView &view) {
            result = debugViewValue(view, name, frame, format, value);
        });
    }
    // SCALAR_VALUE is set only when the work ran on the target and reported SUCCESS. An unattached
    // or running target yields ERROR_NO_DEBUG_INFO and a null value.
    a[2] = reached && result == code("SUCCESS") ? Value::fromText(value) : Value();
    return Value::fromInteger(reached ? result : code("ERROR_NO_DEBUG_INFO"));
}

// The lines first..last of the target's anonymous block, cut into pieces of buflen characters.
Value showSource(PlsqlHost &host, std::vector<Value> &a)
{
    DebugLink &l = link(host);
    std::string source;
    if (l.attached) {
        std::lock_guard lock(l.attached->mutex);
        source = l.attached->anonymousSource;
    }
    const int64_t first = a[0].isNull() ? 1 : a[0].toInteger();
    const int64_t last = a[1].isNull() ? first : a[1].toInteger();
    std::string shown;
    int64_t line = 1;
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        end = end == std::string::npos ? source.size() : end + 1;
        if (line >= first && line <= last)
            shown.append(source, at, end - at);
        at = end;
        ++line;
    }
    // A null or non-positive BUFLEN keeps the text as one piece; otherwise it is cut every BUFLEN
    // characters, so 10 characters with BUFLEN 4 give pieces of 4, 4 and 2, and PIECES is 3.
    const int64_t buflen = a[5].isNull() ? 0 : a[5].toInteger();
    // The pieces are kept in the session's DebugLink, where get_more_source reads them by number.
    l.sourcePieces.clear();
    if (buflen <= 0) {
        l.sourcePieces.push_back(shown);
    } else {
        for (size_t p = 0; p < shown.size(); p += size_t(buflen))
            l.sourcePieces.push_back(shown.substr(p, size_t(buflen)));
    }
    // An empty range still leaves one empty piece, so front() is valid and PIECES reports 1.
    if (l.sourcePieces.empty())
        l.sourcePieces.emplace_back();
    a[4] = Value::fromText(l.sourcePieces.front());
    a[6] = Value::fromInteger(int64_t(l.sourcePieces.size()));
    return {};
}

Value getMoreSource(PlsqlHost &host, std::vector<Value> &a)
{
    DebugLink &l = link(host);
    // PIECE numbers count from 1 into the pieces of the last show_source; zero, null or a number
    // past the end gives a null BUFFER.
    const int64_t piece = a[2].isNull() ? 0 : a[2].toInteger();
    a[0] = piece >= 1 && size_t(piece) <= l.sourcePieces.size()
        ? Value::fromText(l.sourcePieces[size_t(piece - 1)])
        : Value();
    return {};
}

std::map<std::string, Builtin> debugRoutines()
{
    std::map<std::string, Builtin> r;
    r["INITIALIZE"] = { { optional("DEBUG_SESSION_ID"), optional("DIAGNOSTICS") }, true, false,
        [](PlsqlHost &host, std::vector<Value> &) {
            // Creates the session's own channel on the first call only; later calls return the
            // same id, and both arguments are ignored.
            DebugLink &l = link(host);
            if (!l.own)
                l.own = newDebugChannel();
            return Value::fromText(l.own->id);
        } };
    r["DEBUG_ON"] = { { optional("NO_CLIENT_SIDE_PLSQL_ENGINE"), optional("IMMEDIATE") }, false,
        false, [](PlsqlHost &host, std::vector<Value> &) {
            DebugLink &l = link(host);
            // debug_on also creates the channel when initialize has not been called.
            if (!l.own)
                l.own = newDebugChannel();
            std::lock_guard lock(l.own->mutex);
            l.own->debugOn = true;
            return Value();
        } };
    r["DEBUG_OFF"] = { {}, false, false, [](PlsqlHost &host, std::vector<Value> &) {
                          DebugLink &l = link(host);
                          if (l.own) {
                              std::lock_guard lock(l.own->mutex);
                              l.own->debugOn = false;
                          }
                          return Value();
                      } };
    r["ATTACH_SESSION"] = { { in("DEBUG_SESSION_ID"), optional("DIAGNOSTICS") }, false, false,
        [](PlsqlHost &host, std::vector<Value> &a) {
            // An id that was never issued, or whose channel has expired, raises ORA-20000.
            auto channel = findDebugChannel(text(a[0]));
            if (!channel)
                throw PlsqlError(20000, "ORA-20000: no debug session " + text(a[0]));
            DebugLink &l = link(host);
            l.attached = channel;
            std::lock_guard lock(channel->mutex);
            // Starting from the channel's current count means events published before the attach
            // are never reported; the first synchronize waits for the next one.
            l.seenEvents = channel->events;
            return Value();
        } };
    r["DETACH_SESSION"] = { {}, false, false, [](PlsqlHost &host, std::vector<Value> &) {
                               // Drops only this session's reference; the target keeps its channel
                               // and its breakpoints.
                               link(host).attached.reset();
                               return Value();
                           } };
    r["PROBE_VERSION"] = { { out("MAJOR"), out("MINOR") }, false, false,
        [](PlsqlHost &host, std::vector<Value> &a) {
            a[0] = Value::fromInteger(link(host).probeMajor);
            a[1] = Value::fromInteger(link(host).probeMinor);
            return Value();
        } };
    r["SET_TIMEOUT"]
        = { { in("TIMEOUT") }, true, false, [](PlsqlHost &host, std::vector<Value> &a) {
               // A null timeout is stored as 0, so the next wait times out at once unless an event
               // is already waiting; the stored value is returned.
               link(host).timeoutSeconds = a[0].isNull() ? 0 : int(a[0].toInteger());
               return Value::fromInteger(link(host).timeoutSeconds);
           } };
    r["SET_BREAKPOINT"] = { { in("PROGRAM"), in("LINE#"), out("BREAKPOINT#"),
                                optional("FETCH_EXPR"), optional("SKIP_COUNT") },
        true, false, setBreakpoint };
    r["DELETE_BREAKPOINT"]
        = { { in("BREAKPOINT") }, true, false, [](PlsqlHost &host, std::vector<Value> &a) {
               DebugLink &l = link(host);
               if (!l.attached)
                   return codeValue("ERROR_COMMUNICATION");
               std::lock_guard lock(l.attached->mutex);
               const int number = a[0].isNull() ? 0 : int(a[0].toInteger());
               // erase returns the number of entries removed, so an unknown or already deleted
               // number yields ERROR_NO_SUCH_BREAKPT.
               if (!l.attached->breakpoints.erase(number))
                   return codeValue("ERROR_NO_SUCH_BREAKPT");
               return codeValue("SUCCESS");
           } };
    r["SYNCHRONIZE"] = { { out("RUN_INFO"), optional("INFO_REQUESTED") }, true, false,
        [](PlsqlHost &host, std::vector<Value> &a) {
            return Value::fromInteger(awaitEvent(host, a[0]));
        } };
    r["CONTINUE"] = { { out("RUN_INFO"), in("BREAKFLAGS"), optional("INFO_REQUESTED") }, true,
        false, [](PlsqlHost &host, std::vector<Value> &a) {
            DebugLink &l = link(host);
            if (l.attached) {
                DebugChannel &c = *l.attached;
                std::lock_guard lock(c.mutex);
                // The target is resumed only when it is stopped and its stop has already been
                // reported. If an unseen event is pending, nothing is resumed and awaitEvent
                // returns that event at once.
                if (c.stopped && c.events <= l.seenEvents) {
                    c.resumeFlags = a[1].isNull() ? 0 : int(a[1].toInteger());
                    c.resume = true;
                    c.changed.notify_all();
                }
            }
            return Value::fromInteger(awaitEvent(host, a[0]));
        } };
    r["GET_VALUE"]
        = { { in("VARIABLE_NAME"), in("FRAME#"), out("SCALAR_VALUE"), optional("FORMAT") }, true,
              false, getValue };
    r["SHOW_SOURCE"] = { { in("FIRST_LINE"), in("LAST_LINE"), in("WINDOW"), in("PRINT_ARROW"),
                             out("BUFFER"), in("BUFLEN"), out("PIECES") },
        false, false, showSource };
    r["GET_MORE_SOURCE"]
        = { { out("BUFFER"), in("BUFLEN"), in("PIECE") }, false, false, getMoreSource };
    return r;
}

// dbms_sql as far as a statement check goes: parse reads the statement and runs nothing.
std::map<std::string, Builtin> sqlRoutines()
{
    std::map<std::string, Builtin> r;
    r["NATIVE"] = { {}, true, false,
        [](PlsqlHost &, std::vector<Value> &) { return Value::fromInteger(1); } };
    r["V7"] = { {}, true, false,
        [](PlsqlHost &, std::vector<Value> &) { return Value::fromInteger(2); } };
    r["OPEN_CURSOR"] = { {}, true, false, [](PlsqlHost &host, std::vector<Value> &) {
                            // Cursor numbers are per session, start at 1 and only grow;
                            // close_cursor has no effect on them.
                            return Value::fromInteger(link(host).nextCursor++);
                        } };
    r["CLOSE_CURSOR"]
        = { { in("C") }, false, false, [](PlsqlHost &, std::vector<Value> &) { return Value(); } };
    r["PARSE"] = { { in("C"), in("STATEMENT"), in("LANGUAGE_FLAG") }, false, false,
        [](PlsqlHost &host, std::vector<Value> &a) {
            const std::string statement = text(a[1]);
            std::string head;
            // The head is the first run of letters after any leading non-letters, upper-cased; for
            // example "  begin null; end;" gives "BEGIN" and "(select 1 from dual)" gives
            // "SELECT".
            for (char ch : statement) {
                if (std::isalpha(static_cast<unsigned char>(ch)))
                    head += char(std::toupper(static_cast<unsigned char>(ch)));
                else if (!head.empty())
                    break;
            }
            // PL/SQL blocks are only parsed. A compile error becomes ORA-06550 carrying its line,
            // column and message.
            if (head == "BEGIN" || head == "DECLARE") {
                try {
                    parseAnonymousBlock(statement);
                } catch (const CompileError &e) {
                    throw PlsqlError(6550,
                        oraText(6550,
                            "line " + std::to_string(e.line) + ", column "
                                + std::to_string(e.column) + ":\n" + e.text));
                }
                return Value();
            }
            // Any other statement goes through the SQL translation for the current user, and an
            // OraError keeps its own code and text.
            sql::SessionContext context;
            context.user = host.currentUser();
            try {
                sql::translate(statement, context);
            } catch (const sql::OraError &e) {
                throw PlsqlError(e.code, e.text);
            }
            return Value();
        } };
    return r;
}

} // namespace

std::shared_ptr<DebugChannel> newDebugChannel()
{
    // The counter is shared by the whole process, so ids differ across sessions. For example, the
    // 26th channel gets "0001001A0001"; %04X sets only a minimum width, so later counts produce
    // longer ids.
    static std::atomic<int> counter { 0 };
    auto c = std::make_shared<DebugChannel>();
    char id[32];
    std::snprintf(id, sizeof id, "0001%04X0001", unsigned(++counter));
    c->id = id;
    std::lock_guard lock(registryMutex);
    // Expired entries are pruned here, so the map does not keep ids of ended targets.
    for (auto it = registry().begin(); it != registry().end();)
        it = it->second.expired() ? registry().erase(it) : std::next(it);
    registry()[c->id] = c;
    return c;
}

std::shared_ptr<DebugChannel> findDebugChannel(const std::string &id)
{
    std::lock_guard lock(registryMutex);
    auto it = registry().find(id);
    // lock() yields null for a channel whose target has released it, so callers see an expired id
    // the same as an unknown one.
    return it == registry().end() ? nullptr : it->second.lock();
}

bool isDebugPackage(const std::string &name)
{
    return name == "DBMS_DEBUG" || name == "DBMS_SQL";
}

const Builtin *findDebugRoutine(const std::string &package, const std::string &routine)
{
    // Built once on first use by the thread-safe initialisation of a function-local static; the
    // returned pointers stay valid for the process.
    static const std::map<std::string, Builtin> sqlTable = sqlRoutines();
    if (package == "DBMS_SQL") {
        auto it = sqlTable.find(routine);
        return it == sqlTable.end() ? nullptr : &it->second;
    }
    // Every routine and constant of dbms_debug first checks that the server serves the package.
    static const std::map<std::string, Builtin> table = [] {
        std::map<std::string, Builtin> t;
        for (auto &[name, b] : debugRoutines()) {
            Builtin checked = b;
            // name and run are captured by copy because the map that debugRoutines returned no
            // longer exists once the table is built.
            checked.run = [name = name, run = b.run](PlsqlHost &host, std::vector<Value> &a) {
                requirePackage(host, name);
                return run(host, a);
            };
            t[name] = checked;
        }
        return t;
    }();
    auto it = table.find(routine);
    if (it != table.end())
        return &it->second;
    // A name that is not a routine may be a constant. Each constant gets a Builtin made on its
    // first lookup and kept in a map under a mutex; map nodes do not move, so the returned pointer
    // stays valid.
    int value = 0;
    if (!debugConstant(routine, value))
        return nullptr;
    static std::mutex constantsMutex;
    static std::map<std::string, Builtin> constants;
    std::lock_guard lock(constantsMutex);
    auto c = constants.find(routine);
    if (c == constants.end())
        c = constants
                .emplace(routine,
                    Builtin { {}, true, false,
                        [routine](PlsqlHost &host, std::vector<Value> &) {
                            requirePackage(host, routine);
                            // The number is read on each call rather than when the Builtin is
                            // made.
                            return Value::fromInteger(debugValue(routine.c_str()));
                        } })
                .first;
    return &c->second;
}

// Only dbms_debug declares types, and only these two; any other package or name returns false and
// leaves out unchanged.
bool debugPackageType(const std::string &package, const std::string &name, RType &out)
{
    if (package != "DBMS_DEBUG")
        return false;
    if (name == "PROGRAM_INFO")
        out = programInfoType();
    else if (name == "RUNTIME_INFO")
        out = runtimeInfoType();
    else
        return false;
    return true;
}

namespace {

void collect(const StmtList &list, std::set<int> &lines);

// Nested subprograms are visited before the block's own statements and handlers; the set keeps
// each line once, so the order does not change the result.
void collectBlock(const Block &b, std::set<int> &lines)
{
    for (const Decl &d : b.decls)
        if (d.subprogram && d.subprogram->body)
            collectBlock(*d.subprogram->body, lines);
    collect(b.body, lines);
    for (const Handler &h : b.handlers)
        collect(h.body, lines);
}

void collect(const StmtList &list, std::set<int> &lines)
{
    // Each statement adds its own line, then the lines inside its branches, else part, body and
    // nested block, at every depth.
    for (const StmtPtr &s : list) {
        lines.insert(s->line);
        for (const auto &[cond, body] : s->branches)
            collect(body, lines);
        collect(s->elseBody, lines);
        collect(s->body, lines);
        if (s->block)
            collectBlock(*s->block, lines);
    }
}

} // namespace

// The union of the statement lines found in the unit's block, its subprogram body and the bodies
// of its package-level subprograms; setBreakpoint accepts only these lines.
std::set<int> statementLines(const ParsedUnit &unit)
{
    std::set<int> lines;
    if (unit.block)
        collectBlock(*unit.block, lines);
    if (unit.subprogram && unit.subprogram->body)
        collectBlock(*unit.subprogram->body, lines);
    for (const Decl &d : unit.decls)
        if (d.subprogram && d.subprogram->body)
            collectBlock(*d.subprogram->body, lines);
    return lines;
}

} // namespace qdsi::plsql
