/*
 * Calls Oracle's DBMS_DEBUG package, plus a DBMS_SQL parse, through free functions that each build
 * a PL/SQL block or query on the caller's session, bind its variables, execute it in the calling
 * thread, read the OUT values and close it. DebugInitConstants reads the package's constants into
 * one shared table that DebugConstants returns and that return codes, flags and namespaces are
 * compared with, so it has to run before those are used. Continue and synchronize share one
 * runtime_info block, and the two value fetches share one retry loop. Source comes from the
 * dictionary views or, in pieces, from the debug session itself.
 */
#include "tools/debugger/KXdbms_debug.h"

#include "classlib/StringList.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

#include <array>
#include <iterator>

namespace qd {

namespace {

// Bind variable types of the blocks.
constexpr int otInteger = 3;
constexpr int otString = 5;
constexpr int readBufferRows = 25;

// A function-local static, so it exists from the first call; DebugInitConstants replaces its
// contents by assignment, and references handed out stay valid.
TDebugConstants &constantsTable()
{
    static TDebugConstants table;
    return table;
}

// A bind name with the field it fills, so one loop writes every constant.
struct ConstantName {
    const char *name;
    int32_t TDebugConstants::*member;
};

// In the order the block assigns them; the bind variables carry the constants' own names.
constexpr std::array<ConstantName, 42> constantNames = { {
    { "break_next_line", &TDebugConstants::break_next_line },
    { "break_any_call", &TDebugConstants::break_any_call },
    { "break_any_return", &TDebugConstants::break_any_return },
    { "break_return", &TDebugConstants::break_return },
    { "break_exception", &TDebugConstants::break_exception },
    { "break_handler", &TDebugConstants::break_handler },
    { "abort_execution", &TDebugConstants::abort_execution },
    { "info_getstackdepth", &TDebugConstants::info_getstackdepth },
    { "info_getbreakpoint", &TDebugConstants::info_getbreakpoint },
    { "info_getLineInfo", &TDebugConstants::info_getLineInfo },
    { "reason_none", &TDebugConstants::reason_none },
    { "reason_interpreter_starting", &TDebugConstants::reason_interpreter_starting },
    { "reason_breakpoint", &TDebugConstants::reason_breakpoint },
    { "reason_enter", &TDebugConstants::reason_enter },
    { "reason_return", &TDebugConstants::reason_return },
    { "reason_finish", &TDebugConstants::reason_finish },
    { "reason_line", &TDebugConstants::reason_line },
    { "reason_interrupt", &TDebugConstants::reason_interrupt },
    { "reason_exception", &TDebugConstants::reason_exception },
    { "reason_exit", &TDebugConstants::reason_exit },
    { "reason_handler", &TDebugConstants::reason_handler },
    { "reason_timeout", &TDebugConstants::reason_timeout },
    { "reason_instantiate", &TDebugConstants::reason_instantiate },
    { "reason_abort", &TDebugConstants::reason_abort },
    { "success", &TDebugConstants::success },
    { "error_timeout", &TDebugConstants::error_timeout },
    { "error_communication", &TDebugConstants::error_communication },
    { "error_bogus_frame", &TDebugConstants::error_bogus_frame },
    { "error_no_debug_info", &TDebugConstants::error_no_debug_info },
    { "error_no_such_object", &TDebugConstants::error_no_such_object },
    { "error_unknown_type", &TDebugConstants::error_unknown_type },
    { "error_nullvalue", &TDebugConstants::error_nullvalue },
    { "error_indexed_table", &TDebugConstants::error_indexed_table },
    { "error_illegal_line", &TDebugConstants::error_illegal_line },
    { "error_bad_handle", &TDebugConstants::error_bad_handle },
    { "error_no_such_breakpt", &TDebugConstants::error_no_such_breakpt },
    { "error_idle_breakpt", &TDebugConstants::error_idle_breakpt },
    { "error_stale_breakpt", &TDebugConstants::error_stale_breakpt },
    { "namespace_cursor", &TDebugConstants::namespace_cursor },
    { "namespace_pkgspec_or_toplevel", &TDebugConstants::namespace_pkgspec_or_toplevel },
    { "namespace_pkg_body", &TDebugConstants::namespace_pkg_body },
    { "namespace_trigger", &TDebugConstants::namespace_trigger },
} };

// A query of the common pattern: no owner, 25 rows a fetch, the caller's session, executed in
// the calling thread.
class DebugQuery {
public:
    // Each string becomes one SQL line. An empty list leaves the text for the caller to add, as
    // DebugInitConstants and DebugGetSource do.
    DebugQuery(TOracleSession *session, std::initializer_list<const char *> lines)
    {
        m_query.SetReadBuffer(readBufferRows);
        m_query.SetSession(session);
        m_query.SetThreaded(false);
        for (const char *line : lines)
            m_query.SQL().Add(QString::fromLatin1(line));
    }
    // The wrapper owns the query; these give the helpers q-> access, and the query goes when the
    // wrapper leaves scope.
    TOracleQuery &operator*() { return m_query; }
    TOracleQuery *operator->() { return &m_query; }

private:
    TOracleQuery m_query;
};

// Null OUT values (a block that did not reach its assignments) become 0 and "".
int32_t integerOf(const Variant &v)
{
    return v.IsNullOrEmpty() ? 0 : int32_t(v.AsInteger());
}
QString stringOf(const Variant &v)
{
    return v.IsNullOrEmpty() ? QString() : v.AsString();
}

// The runtime_info block of continue and synchronize; `call` is its fourth line.
int32_t runToStop(TOracleSession *session, TDebugRuntimeInfo &info, const char *call,
    bool withBreakFlags, int32_t breakFlags, int32_t infoRequested)
{
    // The block copies runtime_info into the binds only on success; on failure they stay null and
    // come back as 0 and "".
    DebugQuery q(session,
        { "DECLARE", "  ri dbms_debug.runtime_info;", "BEGIN", call,
            "  IF :return_value = dbms_debug.success", "    THEN", "      :ri_line := ri.line#;",
            "      :ri_terminated := ri.terminated;", "      :ri_breakpoint := ri.breakpoint;",
            "      :ri_stackDepth := ri.stackdepth;",
            "      :ri_Interpreterdepth := ri.interpreterdepth;", "      :ri_reason := ri.reason;",
            "      :ri_pi_namespace := ri.program.namespace;",
            "      :ri_pi_name := ri.program.name;", "      :ri_pi_owner := ri.program.owner;",
            "      :ri_pi_dblink := ri.program.dblink;", "      :ri_pi_line := ri.program.line#;",
            "      :ri_pi_libunittype := ri.program.libunittype;",
            "      :ri_pi_entrypointname := ri.program.entrypointname;", "  END IF;", "END;" });
    q->DeclareVariable(QStringLiteral("return_value"), otInteger);
    // Only continue's call line has :breakflags, so synchronize declares and sets no such bind.
    if (withBreakFlags)
        q->DeclareVariable(QStringLiteral("breakflags"), otInteger);
    q->DeclareVariable(QStringLiteral("info_requested"), otInteger);
    for (const char *name :
        { "ri_Line", "ri_Terminated", "ri_Breakpoint", "ri_StackDepth", "ri_InterpreterDepth",
            "ri_reason", "ri_pi_namespace", "ri_pi_line", "ri_pi_libunittype" })
        q->DeclareVariable(QString::fromLatin1(name), otInteger);
    for (const char *name : { "ri_pi_name", "ri_pi_owner", "ri_pi_dblink", "ri_pi_entrypointName" })
        q->DeclareVariable(QString::fromLatin1(name), otString);
    if (withBreakFlags)
        q->SetVariable(QStringLiteral("breakflags"), breakFlags);
    q->SetVariable(QStringLiteral("info_requested"), infoRequested);
    // Blocks the calling thread until the package call returns.
    q->Execute();
    info.Line = integerOf(q->GetVariable(QStringLiteral("ri_Line")));
    info.Terminated = integerOf(q->GetVariable(QStringLiteral("ri_Terminated")));
    info.Breakpoint = integerOf(q->GetVariable(QStringLiteral("ri_Breakpoint")));
    info.StackDepth = integerOf(q->GetVariable(QStringLiteral("ri_StackDepth")));
    info.InterpreterDepth = integerOf(q->GetVariable(QStringLiteral("ri_InterpreterDepth")));
    info.Reason = integerOf(q->GetVariable(QStringLiteral("ri_reason")));
    info.Namespace = integerOf(q->GetVariable(QStringLiteral("ri_pi_namespace")));
    info.Name = stringOf(q->GetVariable(QStringLiteral("ri_pi_name")));
    info.Owner = stringOf(q->GetVariable(QStringLiteral("ri_pi_owner")));
    info.DBLink = stringOf(q->GetVariable(QStringLiteral("ri_pi_dblink")));
    info.ProgramLine = integerOf(q->GetVariable(QStringLiteral("ri_pi_line")));
    info.LibUnitType = integerOf(q->GetVariable(QStringLiteral("ri_pi_libunittype")));
    info.EntryPointName = stringOf(q->GetVariable(QStringLiteral("ri_pi_entrypointName")));
    // The return code is read with the other OUT values, before Close.
    const int32_t result = integerOf(q->GetVariable(QStringLiteral("return_value")));
    q->Close();
    return result;
}

// The fixed texts that stand for a value the package could not give.
QString valueText(int32_t code, const QString &fetched)
{
    // Codes with no value map to fixed texts; success and any other code keep the fetched text.
    // error_nullvalue gives "NULL", so a null value never comes back empty and triggers no retry.
    const TDebugConstants &c = DebugConstants();
    if (code == c.error_bogus_frame)
        return QStringLiteral("Non Existent Frame");
    if (code == c.error_no_debug_info)
        return QStringLiteral("Debug Info Not Available");
    if (code == c.error_no_such_object)
        return QStringLiteral("Variable Does Not Exist");
    if (code == c.error_unknown_type)
        return QStringLiteral("Unknown Type");
    if (code == c.error_nullvalue)
        return QStringLiteral("NULL");
    if (code == c.error_indexed_table)
        return QStringLiteral("No Index Provided");
    return fetched;
}

// Up to two attempts on one query: the caller's format, then none (a format that does not
// suit the variable's type gives an empty value).
template <typename BindNames>
int32_t fetchValue(TOracleQuery &q, BindNames bindNames, QString &value, const QString &format)
{
    // The code of the last attempt is returned.
    int32_t code = 0;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        bindNames();
        q.SetVariable(QStringLiteral("format"), attempt == 1 ? format : QString());
        q.Execute();
        value = stringOf(q.GetVariable(QStringLiteral("scalarValue")));
        code = integerOf(q.GetVariable(QStringLiteral("return_value")));
        value = valueText(code, value);
        q.Close();
        // A second attempt runs only when the first gives empty text: a value that does not suit
        // the date format comes back empty and is asked again with no format.
        if (!value.isEmpty())
            break;
    }
    return code;
}

// A row of all_source without its line end: CR and LF only, so that the last line of a unit,
// which has none, keeps every character.
QString withoutLineEnd(QString text)
{
    // Strips every trailing CR and LF: "x := 1;\r\n" gives "x := 1;", and "end;" stays as it is.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

} // namespace

const TDebugConstants &DebugConstants()
{
    return constantsTable();
}

void DebugInitConstants(TOracleSession *session)
{
    // The block is built from the table: one ":name := dbms_debug.name;" line per entry, in array
    // order, each bound as an integer of the same name.
    DebugQuery q(session, {});
    q->SQL().Add(QStringLiteral("begin"));
    for (const ConstantName &c : constantNames) {
        const QString name = QString::fromLatin1(c.name);
        q->SQL().Add(QStringLiteral("  :") + name + QStringLiteral(" := dbms_debug.") + name
            + QStringLiteral(";"));
    }
    q->SQL().Add(QStringLiteral("end;"));
    for (const ConstantName &c : constantNames)
        q->DeclareVariable(QString::fromLatin1(c.name), otInteger);
    q->Execute();
    // Read into a local and assigned whole, so if Execute throws, the shared table keeps its old
    // values.
    TDebugConstants read;
    for (const ConstantName &c : constantNames)
        read.*c.member = integerOf(q->GetVariable(QString::fromLatin1(c.name)));
    q->Close();
    constantsTable() = read;
}

void DebugAttachSession(TOracleSession *session, const QString &debugSessionId)
{
    // Takes the id that DebugInitialize returns, as a string bind.
    DebugQuery q(session, { "begin", "  dbms_debug.attach_session(:session_id);", "end;" });
    q->DeclareVariable(QStringLiteral("session_id"), otString);
    q->SetVariable(QStringLiteral("session_id"), debugSessionId);
    q->Execute();
    q->Close();
}

void DebugOn(TOracleSession *session)
{
    DebugQuery q(session, { "begin", "  dbms_debug.debug_on;", "end;" });
    q->Execute();
    q->Close();
}

// A null result comes back as "".
QString DebugInitialize(TOracleSession *session)
{
    DebugQuery q(session, { "begin", "  :return_value := dbms_debug.initialize();", "end;" });
    q->DeclareVariable(QStringLiteral("return_value"), otString);
    q->Execute();
    const QString id = stringOf(q->GetVariable(QStringLiteral("return_value")));
    q->Close();
    return id;
}

// Kept as text; AddWatch compares them as numbers.
void DebugProbeVersion(TOracleSession *session, QString &major, QString &minor)
{
    DebugQuery q(session, { "BEGIN", "    dbms_debug.probe_version(:major, :minor);", "END;" });
    q->DeclareVariable(QStringLiteral("major"), otString);
    q->DeclareVariable(QStringLiteral("minor"), otString);
    q->Execute();
    major = stringOf(q->GetVariable(QStringLiteral("major")));
    minor = stringOf(q->GetVariable(QStringLiteral("minor")));
    q->Close();
}

// Callers pass seconds; the result is the package's, 0 when null.
int32_t DebugSetTimeout(TOracleSession *session, int32_t timeout)
{
    DebugQuery q(
        session, { "begin", "  :return_value := dbms_debug.set_timeout(:timeout);", "end;" });
    q->DeclareVariable(QStringLiteral("timeout"), otInteger);
    q->DeclareVariable(QStringLiteral("return_value"), otInteger);
    q->SetVariable(QStringLiteral("timeout"), timeout);
    q->Execute();
    const int32_t result = integerOf(q->GetVariable(QStringLiteral("return_value")));
    q->Close();
    return result;
}

int32_t DebugSetBreakpoint(TOracleSession *session, const QString &name, const QString &owner,
    const QString &dbLink, int32_t nameSpace, int32_t line, int32_t &breakpointNumber)
{
    DebugQuery q(session,
        { "DECLARE", "  pi dbms_debug.program_info;", "BEGIN", "  pi.namespace := :namespace;",
            "  pi.name := :programName;", "  pi.owner := :programOwner;",
            "  pi.dblink := :programDBLink;", "  pi.line# := :LineNum;", "",
            "  :return_value := dbms_debug.set_Breakpoint(pi, pi.line#, :breakpoint_number);",
            "END;" });
    q->DeclareVariable(QStringLiteral("programName"), otString);
    q->DeclareVariable(QStringLiteral("programOwner"), otString);
    q->DeclareVariable(QStringLiteral("programDBLink"), otString);
    q->DeclareVariable(QStringLiteral("namespace"), otInteger);
    q->DeclareVariable(QStringLiteral("LineNum"), otInteger);
    q->DeclareVariable(QStringLiteral("return_value"), otInteger);
    q->DeclareVariable(QStringLiteral("breakpoint_number"), otInteger);
    q->SetVariable(QStringLiteral("programName"), name);
    q->SetVariable(QStringLiteral("programOwner"), owner);
    q->SetVariable(QStringLiteral("programDBLink"), dbLink);
    q->SetVariable(QStringLiteral("namespace"), nameSpace);
    q->SetVariable(QStringLiteral("LineNum"), line + 1);
    q->Execute();
    const int32_t result = integerOf(q->GetVariable(QStringLiteral("return_value")));
    breakpointNumber = integerOf(q->GetVariable(QStringLiteral("breakpoint_number")));
    q->Close();
    return result;
}

// Takes the number set_breakpoint gave; the window zeros its copy afterwards.
int32_t DebugDeleteBreakpoint(TOracleSession *session, int32_t breakpointNumber)
{
    DebugQuery q(session,
        { "BEGIN", "  :return_value := dbms_debug.delete_Breakpoint(:breakpoint_number);",
            "END;" });
    q->DeclareVariable(QStringLiteral("return_value"), otInteger);
    q->DeclareVariable(QStringLiteral("breakpoint_number"), otInteger);
    q->SetVariable(QStringLiteral("breakpoint_number"), breakpointNumber);
    q->Execute();
    const int32_t result = integerOf(q->GetVariable(QStringLiteral("return_value")));
    q->Close();
    return result;
}

int32_t DebugContinue(
    TOracleSession *session, TDebugRuntimeInfo &info, int32_t breakFlags, int32_t infoRequested)
{
    return runToStop(session, info,
        "  :return_value := dbms_debug.continue(ri, :breakflags, :info_Requested);", true,
        breakFlags, infoRequested);
}

// No break flags; used for the first wait and, with timeout 0, to take a pending event.
int32_t DebugSynchronize(TOracleSession *session, TDebugRuntimeInfo &info, int32_t infoRequested)
{
    return runToStop(session, info,
        "  :return_value := dbms_debug.synchronize(ri, :info_Requested);", false, 0, infoRequested);
}

// buffer receives the first piece and pieces the count; the rest are fetched with
// DebugGetMoreSource from piece 2 onward.
void DebugShowSource(TOracleSession *session, int32_t firstLine, int32_t lastLine, int32_t window,
    int32_t printArrow, QString &buffer, int32_t bufLen, int32_t &pieces)
{
    DebugQuery q(session,
        { "BEGIN", "  dbms_debug.show_source(:firstLine, :lastLine,",
            "             :window, :printArrow, :buffer, :buflen, :pieces);", "END;" });
    for (const char *name : { "firstLine", "lastLine", "window", "printArrow", "buflen", "pieces" })
        q->DeclareVariable(QString::fromLatin1(name), otInteger);
    q->DeclareVariable(QStringLiteral("buffer"), otString);
    q->SetVariable(QStringLiteral("firstLine"), firstLine);
    q->SetVariable(QStringLiteral("lastLine"), lastLine);
    q->SetVariable(QStringLiteral("window"), window);
    q->SetVariable(QStringLiteral("printArrow"), printArrow);
    q->SetVariable(QStringLiteral("buflen"), bufLen);
    q->Execute();
    buffer = stringOf(q->GetVariable(QStringLiteral("buffer")));
    pieces = integerOf(q->GetVariable(QStringLiteral("pieces")));
    q->Close();
}

// piece is the number of the piece to fetch; bufLen matches the one given to DebugShowSource.
void DebugGetMoreSource(TOracleSession *session, QString &buffer, int32_t bufLen, int32_t piece)
{
    DebugQuery q(
        session, { "BEGIN", "  dbms_debug.get_more_source(:buffer, :buflen, :piece);", "END;" });
    q->DeclareVariable(QStringLiteral("buffer"), otString);
    q->DeclareVariable(QStringLiteral("buflen"), otInteger);
    q->DeclareVariable(QStringLiteral("piece"), otInteger);
    q->SetVariable(QStringLiteral("buflen"), bufLen);
    q->SetVariable(QStringLiteral("piece"), piece);
    q->Execute();
    buffer = stringOf(q->GetVariable(QStringLiteral("buffer")));
    q->Close();
}

// fetchValue sets the name and frame before each attempt and tries the caller's format first, then
// none.
int32_t DebugGetValue(TOracleSession *session, const QString &variableName, int32_t frameNumber,
    QString &value, const QString &format)
{
    DebugQuery q(session,
        { "begin",
            "  :return_value := dbms_debug.get_Value(:variableName, :FrameNum, :ScalarValue, "
            ":Format);",
            "end;" });
    q->DeclareVariable(QStringLiteral("return_value"), otInteger);
    q->DeclareVariable(QStringLiteral("variableName"), otString);
    q->DeclareVariable(QStringLiteral("frameNum"), otInteger);
    q->DeclareVariable(QStringLiteral("scalarValue"), otString);
    q->DeclareVariable(QStringLiteral("format"), otString);
    return fetchValue(
        *q,
        [&] {
            q->SetVariable(QStringLiteral("variableName"), variableName);
            q->SetVariable(QStringLiteral("frameNum"), frameNumber);
        },
        value, format);
}

// The namespace is fixed in the block, so only the variable name, owner and package name are
// bound.
int32_t DebugGetPackageValue(TOracleSession *session, const QString &variableName,
    const QString &packageOwner, const QString &packageName, QString &value, const QString &format)
{
    DebugQuery q(session,
        { "declare", "  pi dbms_debug.program_info;", "begin", "  pi.owner := :PackOwner;",
            "  pi.Name := :PackName;",
            "  pi.namespace := dbms_debug.namespace_pkgspec_or_toplevel;",
            "  :return_value := dbms_debug.get_Value(:variableName, pi, :ScalarValue, :Format);",
            "end;" });
    q->DeclareVariable(QStringLiteral("return_value"), otInteger);
    for (const char *name : { "variableName", "packOwner", "packName", "scalarValue", "format" })
        q->DeclareVariable(QString::fromLatin1(name), otString);
    return fetchValue(
        *q,
        [&] {
            q->SetVariable(QStringLiteral("variableName"), variableName);
            q->SetVariable(QStringLiteral("packOwner"), packageOwner);
            q->SetVariable(QStringLiteral("packName"), packageName);
        },
        value, format);
}

// Triggers come from all_triggers as one body split into lines by SetText; other units come from
// all_source one row per line, ordered by line, narrowed by type for the two namespaces named,
// while any other namespace gets no type filter. Owner and name are compared upper-cased. Returns
// false when nothing is found, which sends ShowProgramSource to the debug session's own text.
bool DebugGetSource(TOracleSession *session, const QString &owner, const QString &name,
    int32_t nameSpace, TStringList &lines)
{
    // Cleared first so a unit with no rows leaves an empty list.
    lines.Clear();
    const TDebugConstants &c = DebugConstants();
    const bool trigger = nameSpace == c.namespace_trigger;
    DebugQuery q(session, {});
    if (trigger) {
        q->SQL().Add(QStringLiteral("select trigger_body from all_triggers"));
        q->SQL().Add(QStringLiteral("  where owner = upper(:owner_in)"));
        q->SQL().Add(QStringLiteral("    and trigger_name = upper(:name_in)"));
    } else {
        q->SQL().Add(QStringLiteral("select text from all_source"));
        q->SQL().Add(QStringLiteral("  where owner = upper(:owner_in)"));
        q->SQL().Add(QStringLiteral("    and name = upper(:name_in)"));
        if (nameSpace == c.namespace_pkgspec_or_toplevel)
            q->SQL().Add(QStringLiteral("    and type IN ('PACKAGE', 'PROCEDURE', 'FUNCTION')"));
        else if (nameSpace == c.namespace_pkg_body)
            q->SQL().Add(QStringLiteral("    and type IN ('PACKAGE BODY')"));
        q->SQL().Add(QStringLiteral("  order by line"));
    }
    q->DeclareVariable(QStringLiteral("owner_in"), otString);
    q->DeclareVariable(QStringLiteral("name_in"), otString);
    q->SetVariable(QStringLiteral("owner_in"), owner);
    q->SetVariable(QStringLiteral("name_in"), name);
    q->Execute();
    if (trigger) {
        // Only the first row is read; no row leaves the list empty.
        if (!q->Eof())
            lines.SetText(q->FieldAsString(0));
    } else {
        for (; !q->Eof(); q->Next())
            lines.Add(withoutLineEnd(q->FieldAsString(0)));
    }
    q->Close();
    return lines.Count() > 0;
}

// Parses without executing: the cursor is closed on both paths and a parse error is raised again
// out of the block to the caller. The target thread's ParseCheck hook uses it.
void DebugParseCheck(TOracleSession *session, const QString &what)
{
    DebugQuery q(session,
        { "DECLARE", "    cursor_name INTEGER;", "    rows_processed INTEGER;", "BEGIN",
            "    cursor_name := dbms_sql.open_cursor;",
            "    dbms_sql.parse(cursor_name, :what, dbms_sql.native);",
            "    dbms_sql.close_cursor(cursor_name);", "EXCEPTION", "WHEN OTHERS THEN",
            "    dbms_sql.close_cursor(cursor_name);", "    RAISE;", "END;" });
    q->DeclareVariable(QStringLiteral("what"), otString);
    q->SetVariable(QStringLiteral("what"), what);
    q->Execute();
    q->Close();
}

} // namespace qd
