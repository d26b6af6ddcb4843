#pragma once

// How a debugging session meets its target. The target session (dbms_debug.initialize and
// debug_on) owns a channel that a registry finds by its id; the debugging session attaches to
// it. The target's executor stops on the channel before a line when a breakpoint or a step says
// so, publishes where it stands and waits; the debugging session's calls (synchronize, continue,
// get_value) run on its own thread and reach the stopped target only through the channel.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qdsi::plsql {

class ExecutorDebugView; // the stopped target, as its own thread sees it
int debugViewValue(ExecutorDebugView &view, const std::string &name, int frame,
    const std::string &format, std::string &out);
int debugViewPackageValue(ExecutorDebugView &view, const std::string &owner,
    const std::string &package, const std::string &name, const std::string &format,
    std::string &out);

// The package's runtime_info record as the target publishes it at a stop.
struct DebugRuntime {
    int line = 0;
    int terminated = 0;
    int breakpoint = 0;
    int stackDepth = 0;
    int interpreterDepth = 0;
    int reason = 0;
    int nameSpace = 0;
    std::string name, owner, dblink;
    int programLine = 0;
    int libUnitType = 0;
    std::string entryPointName;
};

struct DebugBreakpoint {
    std::string owner, name; // empty name: the target's anonymous block
    int nameSpace = 0;
    int line = 0;
};

struct DebugChannel {
    std::mutex mutex;
    std::condition_variable changed;
    std::string id;
    bool debugOn = false;

    // Target side, guarded by mutex.
    int calls = 0; // nesting of the target's running calls
    bool stopped = false; // the target waits before a line
    uint64_t events = 0; // counts stops and ends of calls
    DebugRuntime info; // what the last event published
    bool resume = false;
    int resumeFlags = 0;
    std::function<void(ExecutorDebugView &)>
        request; // work the waiting target runs for the debugger
    bool requestDone = false;

    // What the running anonymous block looks like (show_source, breakpoints in it).
    std::string anonymousSource;
    std::set<int> anonymousLines;

    std::map<int, DebugBreakpoint> breakpoints;
    int nextBreakpoint = 1;
};

// What a session keeps of debugging: its own channel as a target, the one it attached to as a
// debugger, and the debugger's timeout in seconds.
struct DebugLink {
    std::shared_ptr<DebugChannel> own;
    std::shared_ptr<DebugChannel> attached;
    int timeoutSeconds = 3600;
    uint64_t seenEvents = 0;
    // An alias may serve no debugging package: every call of it then fails to compile.
    bool packageMissing = false;
    // What probe_version reports.
    int probeMajor = 2;
    int probeMinor = 4;
    // alter session set plsql_debug: anonymous blocks keep their variables for a debugger.
    bool plsqlDebug = false;
    std::vector<std::string> sourcePieces; // of the last show_source
    int64_t nextCursor = 1; // dbms_sql cursor numbers
};

// Registry of the channels of live target sessions.
std::shared_ptr<DebugChannel> newDebugChannel();
std::shared_ptr<DebugChannel> findDebugChannel(const std::string &id);

} // namespace qdsi::plsql
