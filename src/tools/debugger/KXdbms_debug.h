#pragma once

// The debugger's way to the server's dbms_debug package (and dbms_sql, for one check): one
// anonymous block per routine, run synchronously on the session given, OUT values handed back.
// Server errors are not caught here; package failures come back as result codes that callers
// compare against the package's own constants, read once by DebugInitConstants.

#include <QString>

#include <cstdint>

namespace qd {

class TOracleSession;
class TStringList;

// The package's public constants, zero until DebugInitConstants fills them.
struct TDebugConstants {
    // break flags
    int32_t break_next_line = 0;
    int32_t break_any_call = 0;
    int32_t break_any_return = 0;
    int32_t break_return = 0;
    int32_t break_exception = 0;
    int32_t break_handler = 0;
    int32_t abort_execution = 0;
    // information requests
    int32_t info_getstackdepth = 0;
    int32_t info_getbreakpoint = 0;
    int32_t info_getLineInfo = 0;
    // stop reasons
    int32_t reason_none = 0;
    int32_t reason_interpreter_starting = 0;
    int32_t reason_breakpoint = 0;
    int32_t reason_enter = 0;
    int32_t reason_return = 0;
    int32_t reason_finish = 0;
    int32_t reason_line = 0;
    int32_t reason_interrupt = 0;
    int32_t reason_exception = 0;
    int32_t reason_exit = 0;
    int32_t reason_handler = 0;
    int32_t reason_timeout = 0;
    int32_t reason_instantiate = 0;
    int32_t reason_abort = 0;
    // result codes
    int32_t success = 0;
    int32_t error_timeout = 0;
    int32_t error_communication = 0;
    int32_t error_bogus_frame = 0;
    int32_t error_no_debug_info = 0;
    int32_t error_no_such_object = 0;
    int32_t error_unknown_type = 0;
    int32_t error_nullvalue = 0;
    int32_t error_indexed_table = 0;
    int32_t error_illegal_line = 0;
    int32_t error_bad_handle = 0;
    int32_t error_no_such_breakpt = 0;
    int32_t error_idle_breakpt = 0;
    int32_t error_stale_breakpt = 0;
    // namespaces
    int32_t namespace_cursor = 0;
    int32_t namespace_pkgspec_or_toplevel = 0;
    int32_t namespace_pkg_body = 0;
    int32_t namespace_trigger = 0;
};

// The one process-wide table: written by DebugInitConstants, only read everywhere else.
const TDebugConstants &DebugConstants();

// The server's runtime_info record as the debugger keeps it.
struct TDebugRuntimeInfo {
    int32_t Line = 0;
    int32_t Terminated = 0;
    int32_t Breakpoint = 0;
    int32_t StackDepth = 0;
    int32_t InterpreterDepth = 0;
    int32_t Reason = 0;
    int32_t Namespace = 0;
    QString Name;
    QString Owner;
    QString DBLink;
    int32_t ProgramLine = 0;
    int32_t LibUnitType = 0;
    QString EntryPointName;
};

void DebugInitConstants(TOracleSession *session);
void DebugAttachSession(TOracleSession *session, const QString &debugSessionId);
void DebugOn(TOracleSession *session);
QString DebugInitialize(TOracleSession *session);
void DebugProbeVersion(TOracleSession *session, QString &major, QString &minor);
int32_t DebugSetTimeout(TOracleSession *session, int32_t timeout);
// Line is the 0-based editor line; the server counts from 1.
int32_t DebugSetBreakpoint(TOracleSession *session, const QString &name, const QString &owner,
    const QString &dbLink, int32_t nameSpace, int32_t line, int32_t &breakpointNumber);
int32_t DebugDeleteBreakpoint(TOracleSession *session, int32_t breakpointNumber);
int32_t DebugContinue(
    TOracleSession *session, TDebugRuntimeInfo &info, int32_t breakFlags, int32_t infoRequested);
int32_t DebugSynchronize(TOracleSession *session, TDebugRuntimeInfo &info, int32_t infoRequested);
void DebugShowSource(TOracleSession *session, int32_t firstLine, int32_t lastLine, int32_t window,
    int32_t printArrow, QString &buffer, int32_t bufLen, int32_t &pieces);
void DebugGetMoreSource(TOracleSession *session, QString &buffer, int32_t bufLen, int32_t piece);
int32_t DebugGetValue(TOracleSession *session, const QString &variableName, int32_t frameNumber,
    QString &value, const QString &format);
int32_t DebugGetPackageValue(TOracleSession *session, const QString &variableName,
    const QString &packageOwner, const QString &packageName, QString &value, const QString &format);
bool DebugGetSource(TOracleSession *session, const QString &owner, const QString &name,
    int32_t nameSpace, TStringList &lines);
// Raises the server's parse error when the text does not parse; runs nothing.
void DebugParseCheck(TOracleSession *session, const QString &what);

} // namespace qd
