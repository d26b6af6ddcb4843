// The target's side of debugging: before each new line of a call the executor asks whether a
// breakpoint or the last step wants it to stop; at a stop it publishes where it stands and waits
// on the channel, running the debugger's value requests meanwhile.
#include "plsql/DebugConstants.h"
#include "plsql/Executor.h"
#include "sql/DateFormat.h"

#include <cctype>
#include <chrono>

namespace qdsi::plsql {

// Gives a request callback the executor's two value lookups. debugStop builds one of these for
// each request and runs the request on the executor's own thread while it is stopped.
class ExecutorDebugView {
public:
    explicit ExecutorDebugView(Executor &e)
        : e_(e)
    {
    }
    int value(const std::string &name, int frame, const std::string &format, std::string &out)
    {
        return e_.debugValueOf(name, frame, format, out);
    }
    int packageValue(const std::string &owner, const std::string &package, const std::string &name,
        const std::string &format, std::string &out)
    {
        return e_.debugPackageValueOf(owner, package, name, format, out);
    }

private:
    // Not owned: the view lives only for the single request that debugStop runs with it.
    Executor &e_;
};

// Forwards to the view. Frame 0 is the innermost frame, as debugValueOf counts them.
int debugViewValue(ExecutorDebugView &view, const std::string &name, int frame,
    const std::string &format, std::string &out)
{
    return view.value(name, frame, format, out);
}

int debugViewPackageValue(ExecutorDebugView &view, const std::string &owner,
    const std::string &package, const std::string &name, const std::string &format,
    std::string &out)
{
    return view.packageValue(owner, package, name, format, out);
}

namespace {

// Error 1013 with fatal set. debugStop throws it when the host asks for a break during a stop, or
// when the debugger resumes with the abort flag.
PlsqlError cancelled()
{
    PlsqlError e = plsqlError(1013);
    e.fatal = true;
    return e;
}

} // namespace

// Binds the executor to the session's channel only when a channel exists and debugging is on. The
// channel's calls counter tracks nested executions. Only the outermost one (calls going from 0 to
// 1) records the anonymous source and its statement lines, and arms the starting stop.
void Executor::debugStart(const ParsedUnit &unit, std::string_view source)
{
    DebugChannel *c = session_.debug.own.get();
    if (!c)
        return;
    std::lock_guard lock(c->mutex);
    if (!c->debugOn)
        return;
    debug_ = c;
    if (c->calls++ == 0) {
        debugStarting_ = true;
        c->anonymousSource = std::string(source);
        c->anonymousLines = statementLines(unit);
    }
}

// Counterpart of debugStart. When the last nested call ends (calls drops to 0), it publishes a
// fresh runtime record marked terminated with the finish reason. It also bumps events and wakes
// any waiter. debug_ is cleared in every case, so later statements no longer consult the channel.
void Executor::debugFinish()
{
    if (!debug_)
        return;
    std::lock_guard lock(debug_->mutex);
    if (--debug_->calls == 0) {
        debug_->info = DebugRuntime();
        debug_->info.terminated = 1;
        debug_->info.reason = debugValue("REASON_FINISH");
        ++debug_->events;
        debug_->changed.notify_all();
    }
    debug_ = nullptr;
}

// Runs before every statement, but a line holding several statements (`a := 1; b := 2;` on one
// line) is checked only at its first, because the frame remembers the last line it saw.
void Executor::debugBeforeStatement(const Stmt &s)
{
    Frame &f = frame();
    if (f.debugLine == s.line)
        return; // the debugger steps by lines, not statements
    f.debugLine = s.line;
    const size_t depth = frames_.size();
    if (debugStarting_) {
        // The call's first stop comes before its first line runs: the debugger's first step or
        // breakpoint still has that line to stop on.
        debugStarting_ = false;
        debugStop(debugValue("REASON_INTERPRETER_STARTING"), 0);
    }
    int reason = -1, breakpoint = 0;
    // A pending exception handler, with break-on-handler asked for, takes precedence over
    // breakpoints and stepping.
    if (debugHandlerPending_ && (debugFlags_ & debugValue("BREAK_HANDLER"))) {
        reason = debugValue("REASON_HANDLER");
    } else {
        // The unit is "OWNER.NAME", or empty for an anonymous block. For "SCOTT.PKG", owner is
        // SCOTT and name is PKG. For an empty unit, owner is empty and name is forced to "".
        const std::string unit = f.unit;
        const std::string owner = unit.substr(0, unit.find('.'));
        const std::string name = unit.empty() ? "" : unit.substr(unit.find('.') + 1);
        {
            // The debugger edits breakpoints from its own side, so the map is read under the
            // channel mutex. The first match in map order wins. A match needs the same line and
            // name, the same owner unless the block is anonymous, and a trigger namespace exactly
            // when the frame is a trigger.
            std::lock_guard lock(debug_->mutex);
            for (const auto &[number, b] : debug_->breakpoints)
                if (b.line == s.line && b.name == name && (name.empty() || b.owner == owner)
                    && (b.nameSpace == debugValue("NAMESPACE_TRIGGER")) == f.trigger) {
                    breakpoint = number;
                    break;
                }
        }
        // debugDepth_ is the stack depth at the last resume. Any-call stops on every new line.
        // Next-line stops at the same or a shallower depth. Any-return stops only when shallower.
        // Example: resumed at depth 3 with next-line, lines at depth 4 run on and the next line at
        // depth 3 stops.
        if (breakpoint)
            reason = debugValue("REASON_BREAKPOINT");
        else if ((debugFlags_ & debugValue("BREAK_ANY_CALL"))
            || ((debugFlags_ & debugValue("BREAK_NEXT_LINE")) && depth <= debugDepth_)
            || ((debugFlags_ & debugValue("BREAK_ANY_RETURN")) && depth < debugDepth_))
            reason = debugValue("REASON_LINE");
    }
    // The handler flag is consumed by the first new line, whether or not it stopped there.
    debugHandlerPending_ = false;
    if (reason >= 0)
        debugStop(reason, breakpoint);
}

// Marking the error keeps its passage through outer frames from stopping again for the same error.
void Executor::debugException(PlsqlError &e)
{
    if (e.debugReported)
        return;
    e.debugReported = true;
    if (debugFlags_ & debugValue("BREAK_EXCEPTION"))
        debugStop(debugValue("REASON_EXCEPTION"), 0);
}

// Publishes the current frame's position and blocks this thread until the debugger resumes.
// Anonymous blocks get the cursor namespace. Named units are a trigger, a package body (when a
// session package has that key), or anything else, and libUnitType follows the same three-way
// choice.
void Executor::debugStop(int reason, int breakpoint)
{
    DebugChannel &c = *debug_;
    const Frame &f = frame();
    DebugRuntime info;
    info.line = f.line;
    info.breakpoint = breakpoint;
    info.stackDepth = int(frames_.size());
    info.interpreterDepth = 1;
    info.reason = reason;
    info.programLine = f.line;
    if (f.unit.empty()) {
        info.nameSpace = debugValue("NAMESPACE_CURSOR");
    } else {
        const size_t dot = f.unit.find('.');
        info.owner = f.unit.substr(0, dot);
        info.name = f.unit.substr(dot + 1);
        const bool package = session_.packages.count(f.unit) != 0;
        info.nameSpace = debugValue(f.trigger ? "NAMESPACE_TRIGGER"
                : package                     ? "NAMESPACE_PKG_BODY"
                                              : "NAMESPACE_PKGSPEC_OR_TOPLEVEL");
        info.libUnitType = f.trigger ? 12 : package ? 11 : 7;
    }
    // events is bumped so a waiter can tell this stop from an earlier one; resume is cleared so a
    // stale resume cannot end the stop at once.
    std::unique_lock lock(c.mutex);
    c.info = info;
    c.stopped = true;
    c.resume = false;
    ++c.events;
    c.changed.notify_all();
    for (;;) {
        // Waits in 50 ms slices so a host break request is noticed even without a notification.
        c.changed.wait_for(
            lock, std::chrono::milliseconds(50), [&] { return c.resume || c.request != nullptr; });
        if (c.request) {
            // The request is taken out and run with the mutex released. The debugger can then wait
            // on requestDone, and a lookup that runs package initialisation does not block on the
            // channel.
            auto work = std::move(c.request);
            c.request = nullptr;
            lock.unlock();
            ExecutorDebugView view(*this);
            work(view);
            lock.lock();
            c.requestDone = true;
            c.changed.notify_all();
            continue;
        }
        if (c.resume)
            break;
        // Clears stopped before throwing, so the channel does not stay marked as stopped after the
        // cancel.
        if (host_.breakRequested()) {
            c.stopped = false;
            throw cancelled();
        }
    }
    c.stopped = false;
    c.resume = false;
    // The debugger's choice for the next step takes effect here, measured from the depth at this
    // point.
    debugFlags_ = c.resumeFlags;
    debugDepth_ = frames_.size();
    if (debugFlags_ & debugValue("ABORT_EXECUTION"))
        throw cancelled();
}

// Turns a value into the debugger's text. Null, table, record and cursor values return error codes
// and leave out untouched. A date is reformatted only when a format is given and its text parses
// as ISO; otherwise its stored text is returned.
int Executor::debugFormat(const Value &v, const std::string &format, std::string &out)
{
    switch (v.kind) {
    case Value::Kind::Null:
        return debugValue("ERROR_NULLVALUE");
    case Value::Kind::Table:
        return debugValue("ERROR_INDEXED_TABLE");
    case Value::Kind::Record:
    case Value::Kind::Cursor:
        return debugValue("ERROR_UNKNOWN_TYPE");
    case Value::Kind::Boolean:
        out = v.boolean ? "TRUE" : "FALSE";
        return debugValue("SUCCESS");
    case Value::Kind::Date: {
        sql::DateTime d;
        if (!format.empty() && sql::parseIsoDate(v.text, d)) {
            try {
                out = sql::formatDateTime(d, format);
            } catch (...) {
                // A format the date does not take gives no text: the caller may ask again
                // without one.
                out.clear();
            }
            return debugValue("SUCCESS");
        }
        out = v.text;
        return debugValue("SUCCESS");
    }
    default:
        out = v.toText();
        return debugValue("SUCCESS");
    }
}

namespace {

// "v", "pkg.v", "r.field", "t(3)": the path in upper case and an optional index.
bool splitName(const std::string &name, Path &path, std::string &index)
{
    // The index is the text between the first '(' and the next ')', and anything after that ')' is
    // dropped. Spaces are removed and parts are upper-cased. Appending "." flushes the last part.
    // An empty part (a leading, trailing or doubled dot) rejects the name. Example: "t (3)" gives
    // path {T} and index "3".
    std::string text = name;
    const size_t open = text.find('(');
    if (open != std::string::npos) {
        const size_t close = text.find(')', open);
        if (close == std::string::npos)
            return false;
        index = text.substr(open + 1, close - open - 1);
        text.erase(open);
    }
    std::string part;
    for (char ch : text + ".") {
        if (ch == '.') {
            if (part.empty())
                return false;
            path.push_back(part);
            part.clear();
        } else if (!std::isspace(static_cast<unsigned char>(ch))) {
            part += char(std::toupper(static_cast<unsigned char>(ch)));
        }
    }
    return !path.empty();
}

} // namespace

int Executor::debugValueOf(
    const std::string &name, int frameNumber, const std::string &format, std::string &out)
{
    // Frames count outward from the innermost. With three frames, frame 0 is frames_[2] and frame
    // 2 is frames_[0].
    if (frameNumber < 0 || size_t(frameNumber) >= frames_.size())
        return debugValue("ERROR_BOGUS_FRAME");
    const Frame &f = *frames_[frames_.size() - 1 - size_t(frameNumber)];
    // A block is compiled with what a debugger reads only when the session asked for it.
    if (!f.scope || (f.unit.empty() && !session_.debug.plsqlDebug))
        return debugValue("ERROR_NO_DEBUG_INFO");
    Path path;
    std::string index;
    if (!splitName(name, path, index))
        return debugValue("ERROR_NO_SUCH_OBJECT");
    // A lookup may instantiate a package whose initialisation runs statements: they must not
    // stop again while the debugger waits for this answer.
    struct Quiet {
        DebugChannel *&slot;
        DebugChannel *saved;
        ~Quiet() { slot = saved; }
    } quiet { debug_, debug_ };
    debug_ = nullptr;
    try {
        size_t used = 0;
        Variable *var = resolveVariable(path, *f.scope, used);
        if (!var)
            return debugValue("ERROR_NO_SUCH_OBJECT");
        Value v = var->value;
        // Path parts left over after resolveVariable name record fields, one level each. If a
        // record holds the same field name twice, the last one is taken.
        for (size_t i = used; i < path.size(); ++i) {
            if (v.kind != Value::Kind::Record || !v.record)
                return debugValue("ERROR_NO_SUCH_OBJECT");
            Value *field = nullptr;
            for (auto &[n, fv] : *v.record)
                if (n == path[i])
                    field = &fv;
            if (!field)
                return debugValue("ERROR_NO_SUCH_OBJECT");
            v = *field;
        }
        if (!index.empty()) {
            if (v.kind != Value::Kind::Table)
                return debugValue("ERROR_UNKNOWN_TYPE");
            // The index text becomes a text value and goes through the table's keyOf before the
            // lookup.
            const auto it = v.table->find(v.table->keyOf(Value::fromText(index)));
            if (it == v.table->end())
                return debugValue("ERROR_NO_SUCH_OBJECT");
            v = it->second;
        }
        return debugFormat(v, format, out);
    } catch (const PlsqlError &) {
        return debugValue("ERROR_NO_SUCH_OBJECT");
    }
}

// Looks only at packages already loaded in the session, searching spec variables before body
// variables. The key is upper-cased, and an empty owner means the current user: owner "", package
// "pkg" and user SCOTT give "SCOTT.PKG".
int Executor::debugPackageValueOf(const std::string &owner, const std::string &package,
    const std::string &name, const std::string &format, std::string &out)
{
    auto upper = [](std::string s) {
        for (char &ch : s)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    };
    const std::string key = upper(owner.empty() ? currentUser() : owner) + "." + upper(package);
    const auto it = session_.packages.find(key);
    if (it == session_.packages.end())
        return debugValue("ERROR_NO_SUCH_OBJECT");
    const std::string n = upper(name);
    for (const auto &scope : { it->second->spec, it->second->body }) {
        if (!scope)
            continue;
        const auto v = scope->vars.find(n);
        if (v != scope->vars.end())
            return debugFormat(v->second->value, format, out);
    }
    return debugValue("ERROR_NO_SUCH_OBJECT");
}

} // namespace qdsi::plsql
