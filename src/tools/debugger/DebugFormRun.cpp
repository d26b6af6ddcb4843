// The debugger's run loop: starting the target, the waits for its stops, the stop line and the
// breakpoints.
#include "tools/debugger/DebugForm.h"

#include "editor/SQLEditor.h"
#include "oracle/DatabaseJob.h"
#include "oracle/OracleError.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "tools/debugger/TargetThread.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

namespace qd {

namespace {

// Paragraph colours as 0x00BBGGRR.
constexpr TColor kDarkRed = 0x000080;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;
// Given for both colours when a line has neither the stop nor a breakpoint.
constexpr TColor kDefaultColor = -1;

// ORA-01013: a call the user (or the window) broke.
constexpr int kCallCancelled = 1013;

// Seconds the first synchronisation waits for the target to start, and every later wait.
constexpr int32_t kSynchronizeTimeout = 2;
constexpr int32_t kRunTimeout = 60;

// Rethrows to look at the type: only an EOracleError with code 1013 counts, and any other error,
// Oracle or not, does not. waitEnded uses it to keep a broken wait quiet.
bool isCancelled(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EOracleError &e) {
        return e.ErrorCode() == kCallCancelled;
    } catch (...) {
        return false;
    }
}

} // namespace

// The three info flags added together; the value every synchronize and continue call asks for.
int32_t TDebugForm::infoRequested() const
{
    const TDebugConstants &c = DebugConstants();
    return c.info_getstackdepth + c.info_getbreakpoint + c.info_getLineInfo;
}

// True while the wait job runs on the debug session, and while a run that has ended is still
// letting go of the target session. Every run command checks it.
bool TDebugForm::Waiting() const
{
    return (m_waitJob && m_waitJob->Running()) || m_settling;
}

void TDebugForm::Run()
{
    // Zero break flags; stopped() warns of an exception or an entry into a handler only for this
    // command.
    DebugAction(0);
}

void TDebugForm::StepInto()
{
    DebugAction(DebugConstants().break_any_call);
}

void TDebugForm::StepOver()
{
    DebugAction(DebugConstants().break_next_line);
}

// Ignored while settling or after shutdown. While a wait runs, both the wait and the target's call
// are cancelled and m_aborting makes waitEnded go to abortEnded; when stopped, abort_execution is
// sent as the break flags of a continue.
void TDebugForm::Abort()
{
    if (m_settling || m_shutDown)
        return;
    if (m_waitJob->Running()) {
        // The target runs: the wait is broken and so is the target's call.
        m_aborting = true;
        m_waitJob->Cancel();
        if (m_targetThread && m_targetThread->Running())
            m_targetThread->Cancel();
        return;
    }
    DebugAction(DebugConstants().abort_execution);
}

void TDebugForm::DebugAction(int32_t breakFlags)
{
    // A second command while one waits is dropped, not queued.
    if (Waiting() || m_shutDown)
        return; // the run commands wait for the running one
    if (!m_targetSession->Connected() || !m_debugSession->Connected()) {
        ScreenMessage(mkError, QStringLiteral("Not Logged On"));
        return;
    }
    // Kept so that a first synchronisation, when it succeeds, continues with the flags of the
    // command that started it.
    m_waitFlags = breakFlags;
    if (!StartDebugging())
        return;
    // Before the first stop the synchronisation runs; it continues the target when it ends.
    if (FSynchronized)
        startWait(WaitKind::Continue, breakFlags);
}

bool TDebugForm::StartDebugging()
{
    if (!FRunning) {
        // The last run has ended (its worker too): it goes at once.
        delete m_targetThread;
        m_targetThread = nullptr;
        // The target thread reports its running state and asks for parse checks through these
        // hooks; the parse check runs on the debug session.
        TTargetThread::Hooks hooks;
        hooks.SetRunning = [this](bool running) {
            FRunning = running;
            updateRunCommands();
        };
        hooks.ParseCheck
            = [this](const QString &script) { DebugParseCheck(m_debugSession.get(), script); };
        try {
            // The script goes to the target with CR removed and split on LF, so CRLF and LF text
            // give the same lines.
            m_targetThread = new TTargetThread(m_targetSession.get(), m_targetQuery.get(),
                m_seMain->Text().remove(u'\r').split(u'\n'), std::move(hooks), this);
            // targetEnded follows the worker's end; it copies the error text and clears settling.
            connect(m_targetThread, &TTargetThread::Finished, this, &TDebugForm::targetEnded);
        } catch (...) {
            FRunning = false;
            ScreenMessage(mkError,
                QStringLiteral("An error has occurred.  Tracing not started.\nReason:\n")
                    + ExceptionMessage(std::current_exception()));
            return false;
        }
    }
    if (!FSynchronized) {
        try {
            // A short timeout first, so the wait for the target to start does not hold long;
            // synchronized() sets the longer one after.
            DebugSetTimeout(m_debugSession.get(), kSynchronizeTimeout);
        } catch (...) {
            ShowCurrentException();
            return false;
        }
        startWait(WaitKind::Synchronize, m_waitFlags);
    }
    return true;
}

void TDebugForm::startWait(WaitKind kind, int32_t breakFlags)
{
    // The outcome fields are reset before the job starts, so a wait that is cancelled or fails
    // leaves code 0 and empty info.
    m_waitKind = kind;
    m_waitFlags = breakFlags;
    m_waitCode = 0;
    m_waitInfo = TDebugRuntimeInfo();
    // The worker gets the session pointer and flags by value, so it reads no window state while it
    // runs.
    TOracleSession *session = m_debugSession.get();
    const int32_t requested = infoRequested();
    // FBreakOptions are added to the command's flags for a continue; a synchronisation does not
    // use them.
    const int32_t flags = FBreakOptions + breakFlags;
    // The worker writes only the outcome, which the window reads once the worker has ended.
    m_waitJob->Start(session, [this, kind, session, requested, flags](DatabaseJob::Context &job) {
        // A stop asked for before the wait reached the server: its break found no call to end.
        if (job.StopRequested())
            return;
        TDebugRuntimeInfo info;
        const int32_t code = kind == WaitKind::Synchronize
            ? DebugSynchronize(session, info, requested)
            : DebugContinue(session, info, flags, requested);
        m_waitCode = code;
        m_waitInfo = info;
    });
    // Called after Start so the run commands go disabled while the job runs.
    updateRunCommands();
}

// Runs when the wait job ends. The abort flag is checked and cleared before the error, so the
// cancellation an abort causes is never shown, and ORA-01013 is otherwise kept quiet too. On
// success a synchronisation goes to synchronized() and a continue to stopped(); their errors are
// shown.
void TDebugForm::waitEnded(std::exception_ptr error)
{
    updateRunCommands();
    if (m_shutDown)
        return;
    if (std::exchange(m_aborting, false)) {
        abortEnded();
        return;
    }
    if (error) {
        if (!isCancelled(error))
            ShowException(error);
    } else {
        try {
            if (m_waitKind == WaitKind::Synchronize)
                synchronized(m_waitCode);
            else
                stopped(m_waitCode, m_waitInfo, m_waitFlags);
        } catch (...) {
            ShowCurrentException();
        }
    }
    // The target ended while this wait ran: what it left to tell is told now.
    if (!FRunning && !Waiting() && !m_targetError.isEmpty())
        announceEnd();
}

void TDebugForm::synchronized(int32_t code)
{
    // A failed synchronisation leaves FSynchronized false, so the next command tries to
    // synchronise again.
    if (code != DebugConstants().success) {
        updateRunCommands();
        ScreenMessage(mkError,
            QStringLiteral("Could not synchronize with target session: ") + QString::number(code));
        return;
    }
    FSynchronized = true;
    m_seMain->SetReadOnly(true);
    updateRunCommands();
    // Breakpoints set while not synchronised reach the server before the first continue, so that
    // continue can already stop at them.
    SyncBreakpoints();
    DebugSetTimeout(m_debugSession.get(), kRunTimeout);
    startWait(WaitKind::Continue, m_waitFlags);
}

void TDebugForm::stopped(int32_t code, const TDebugRuntimeInfo &info, int32_t breakFlags)
{
    const TDebugConstants &c = DebugConstants();
    if (code != c.success) {
        ScreenMessage(mkInformation, QStringLiteral("Continue failed: ") + QString::number(code));
        return;
    }
    m_edtCurrProgram->setText(
        info.Name.isEmpty() ? QStringLiteral("Anonymous Block") : info.Owner + u'.' + info.Name);
    // The old stop line gets its plain or breakpoint colour back before anything else, including
    // the end of the run.
    if (FCurrentEditor && FCurrentLine >= 0)
        SetLineColors(
            FCurrentEditor, FCurrentLine, IsBreakpointLine(FCurrentEditor, FCurrentLine), false);
    if (info.Terminated == 1) {
        runFinished();
        return;
    }
    if (breakFlags == 0 && info.Reason == c.reason_exception)
        ScreenMessage(mkWarning, QStringLiteral("An exception was raised."));
    else if (breakFlags == 0 && info.Reason == c.reason_handler)
        ScreenMessage(mkWarning, QStringLiteral("Entering an exception handler."));
    // Opens or reloads the stopped unit's page, or fills the anonymous block page when the
    // dictionary has no source.
    ShowProgramSource(info.Owner, info.Name, info.Namespace);
    TSQLEditor *editor = ActiveEditor();
    if (!editor)
        return;
    const qint64 last = qMax<qint64>(0, editor->ParagraphCount() - 1);
    editor->SetCaretParagraph(qBound(qint64(0), qint64(info.Line) - 1, last));
    editor->SetCaretColumn(0);
    FCurrentEditor = editor;
    // The stop line is read back from the caret, so it is the clamped value.
    FCurrentLine = int32_t(editor->GetCaretParagraph());
    HighlightCurrentLine(FCurrentLine);
    // Watches are read at every stop; their errors reach waitEnded's handler.
    RefreshWatches();
}

// The target's call has ended: the window is idle again once the run has let go of the target
// session (the run commands wait till then).
void TDebugForm::runEnded()
{
    FSynchronized = false;
    m_seMain->SetReadOnly(false);
    m_seAnonBlock->Clear();
    m_edtCurrProgram->clear();
    FCurrentEditor = nullptr;
    FCurrentLine = -1;
    // If the target thread still reports running, settling keeps the run commands off until
    // targetEnded clears it.
    m_settling = FRunning;
    updateRunCommands();
}

void TDebugForm::runFinished()
{
    runEnded();
    // announceEnd tells this once, either at once or from targetEnded.
    m_finishPending = true;
    // While the target's call is still letting go, its end tells (with its error, if any).
    if (!m_settling)
        announceEnd();
}

void TDebugForm::announceEnd()
{
    // Both are cleared as they are read, so when waitEnded and targetEnded both reach here, each
    // message is shown once.
    const QString error = std::exchange(m_targetError, QString());
    const bool finished = std::exchange(m_finishPending, false);
    if (!error.isEmpty())
        ScreenMessage(mkError, error);
    if (finished)
        ScreenMessage(mkInformation, QStringLiteral("Program finished."));
}

void TDebugForm::targetEnded()
{
    if (m_shutDown)
        return;
    // Copied first so announceEnd can tell it, here or from the wait that still runs.
    if (m_targetThread && !m_targetThread->ErrorText().isEmpty())
        m_targetError = m_targetThread->ErrorText();
    // An abort that found the target still running left the draining to here, once the target's
    // call has ended.
    if (std::exchange(m_drainPending, false))
        drainEvents();
    m_settling = false;
    updateRunCommands();
    // A wait still running ends with the target's last stop, which tells.
    if (m_waitJob && m_waitJob->Running())
        return;
    announceEnd();
}

void TDebugForm::abortEnded()
{
    if (FCurrentEditor && FCurrentLine >= 0)
        SetLineColors(
            FCurrentEditor, FCurrentLine, IsBreakpointLine(FCurrentEditor, FCurrentLine), false);
    // The drain waits for targetEnded while the target still runs and is done at once otherwise;
    // runEnded does not touch m_drainPending.
    m_drainPending = FRunning;
    runEnded();
    if (!m_drainPending)
        drainEvents();
}

// The end of a broken call is still an event the debug session has not seen; taken now, it
// cannot pass for the next run's first stop.
void TDebugForm::drainEvents()
{
    try {
        TDebugRuntimeInfo info;
        // Timeout 0 so the call returns at once when nothing is pending, instead of holding the
        // window.
        DebugSetTimeout(m_debugSession.get(), 0);
        DebugSynchronize(m_debugSession.get(), info, infoRequested());
    } catch (...) {
        // Nothing was pending.
    }
}

void TDebugForm::updateRunCommands()
{
    const bool waiting = Waiting();
    for (const char *name : { "Run1", "StepInto1", "StepOver1", "ToggleBreakpoint1" })
        if (QAction *action = m_actions.Value(QLatin1String(name)))
            action->setEnabled(!waiting);
    if (QAction *open = m_actions.Value(QStringLiteral("Open1")))
        open->setEnabled(!waiting && m_objectPicker != nullptr);
    if (QAction *abort = m_actions.Value(QStringLiteral("Abort1")))
        abort->setEnabled(!m_settling && (FSynchronized || waiting));
    m_status[2]->setText(waiting ? QStringLiteral("Running") : QString());
}

// ---- the stop line and breakpoints

void TDebugForm::SetLineColors(TSQLEditor *editor, int32_t line, bool hasBreakpoint, bool isCurrent)
{
    // A null editor or a line outside the text changes nothing.
    if (!editor || line < 0 || line >= editor->ParagraphCount())
        return;
    // Stop and breakpoint together give dark red with white text, a breakpoint alone red with
    // white, the stop alone yellow with black, and neither gives the default colours.
    TColor back = kDefaultColor, text = kDefaultColor;
    if (isCurrent && hasBreakpoint) {
        back = kDarkRed;
        text = kWhite;
    } else if (hasBreakpoint) {
        back = kRed;
        text = kWhite;
    } else if (isCurrent) {
        back = kYellow;
        text = kBlack;
    }
    editor->SetParagraphBackColor(line, back);
    editor->SetParagraphTextColor(line, text);
}

void TDebugForm::HighlightCurrentLine(int32_t line)
{
    // The active editor is the one stopped() has just opened, so the line belongs to it.
    TSQLEditor *editor = ActiveEditor();
    if (!editor)
        return;
    SetLineColors(editor, line, IsBreakpointLine(editor, line), true);
    editor->ScrollInView();
}

bool TDebugForm::unitOf(TSQLEditor *editor, QString &owner, QString &name, int32_t &nameSpace)
{
    if (!editor)
        return false;
    // An editor given no Tag reads as 0 and is no unit, so its lines take no breakpoints.
    const int id = editor->property("Tag").toInt();
    if (id <= 0)
        return false;
    QString table;
    VariantArray values;
    if (!m_drecCodePage.FindRecord(id, table, values) || values.size() < 4)
        return false;
    owner = values[1].AsString();
    name = values[2].AsString();
    // A null namespace reads as 0.
    nameSpace = values[3].IsNullOrEmpty() ? 0 : int32_t(values[3].AsInteger());
    return true;
}

bool TDebugForm::IsBreakpointLine(TSQLEditor *editor, int32_t line)
{
    QString owner, name;
    int32_t nameSpace = 0;
    if (!unitOf(editor, owner, name, nameSpace))
        return false;
    // The last matching entry decides; a disabled entry reads as no breakpoint.
    bool result = false;
    for (const auto &b : FBreakpoints)
        if (b->Owner == owner && b->Name == name && b->Namespace == nameSpace && b->Line == line)
            result = b->Enabled;
    return result;
}

TBreakpointInfo *TDebugForm::findBreakpoint(
    const QString &owner, const QString &name, int32_t nameSpace, int32_t line)
{
    // Returns the first match, a pointer owned by FBreakpoints.
    for (const auto &b : FBreakpoints)
        if (b->Owner == owner && b->Name == name && b->Namespace == nameSpace && b->Line == line)
            return b.get();
    return nullptr;
}

void TDebugForm::PaintBreakpoints(TSQLEditor *editor)
{
    QString owner, name;
    int32_t nameSpace = 0;
    if (!unitOf(editor, owner, name, nameSpace))
        return;
    // Only enabled lines are coloured; other lines keep their colours.
    for (const auto &b : FBreakpoints)
        if (b->Enabled && b->Owner == owner && b->Name == name && b->Namespace == nameSpace)
            SetLineColors(editor, b->Line, true, false);
}

// Three cases: a disabled entry is enabled, an enabled one is disabled, and a line with none gets
// a new entry. The server is told only while synchronised; otherwise only the list changes and
// SyncBreakpoints sends it later. The line is 0-based, and messages show line + 1.
void TDebugForm::ToggleBreakpoint(TSQLEditor *editor, int32_t line)
{
    if (Waiting())
        return; // the debug session is busy waiting for the target
    QString owner, name;
    int32_t nameSpace = 0;
    if (!unitOf(editor, owner, name, nameSpace))
        return;
    const TDebugConstants &c = DebugConstants();
    // The stop line keeps its stop colour on top of the breakpoint change.
    const bool isCurrent = editor == FCurrentEditor && line == FCurrentLine;
    try {
        if (TBreakpointInfo *entry = findBreakpoint(owner, name, nameSpace, line)) {
            if (!entry->Enabled) {
                int32_t code = c.success;
                // The server gives the entry a new number, written into it.
                if (FSynchronized)
                    code = DebugSetBreakpoint(m_debugSession.get(), name, owner, QString(),
                        nameSpace, line, entry->BreakpointNumber);
                if (FSynchronized && code != c.success) {
                    ScreenMessage(mkInformation,
                        code == c.error_no_such_breakpt ? QStringLiteral(
                            "Could not enable breakpoint, no such breakpoint exists")
                            : code == c.error_idle_breakpt
                            ? QStringLiteral("Could not enable breakpoint, breakpoint is idle")
                            : QStringLiteral("Could not enable breakpoint: ")
                                + QString::number(code));
                    return;
                }
                entry->Enabled = true;
                SetLineColors(editor, line, true, isCurrent);
                return;
            }
            int32_t code = c.success;
            if (FSynchronized) {
                code = DebugDeleteBreakpoint(m_debugSession.get(), entry->BreakpointNumber);
                entry->BreakpointNumber = 0;
            }
            if (FSynchronized && code != c.success) {
                ScreenMessage(mkInformation,
                    code == c.error_no_such_breakpt
                        ? QStringLiteral("Could not disable breakpoint, no such breakpoint exists")
                        : code == c.error_idle_breakpt
                        ? QStringLiteral("Could not disable breakpoint, breakpoint is idle")
                        : code == c.error_stale_breakpt
                        ? QStringLiteral("Could not disable breakpoint, breakpoint is expired "
                                         "(program unit was redefined)")
                        : QStringLiteral("Could not disable breakpoint: ") + QString::number(code));
                return;
            }
            entry->Enabled = false;
            SetLineColors(editor, line, false, isCurrent);
            return;
        }
        // When not synchronised the number stays 0, which SyncBreakpoints reads as not yet set on
        // the server.
        int32_t number = 0;
        int32_t code = c.success;
        if (FSynchronized)
            code = DebugSetBreakpoint(
                m_debugSession.get(), name, owner, QString(), nameSpace, line, number);
        if (FSynchronized && code != c.success) {
            ScreenMessage(mkInformation,
                code == c.error_illegal_line ? QStringLiteral(
                    "Could not set breakpoint, line %1 is not a valid breakpoint line")
                                                   .arg(line + 1)
                    : code == c.error_bad_handle
                    ? QStringLiteral("Could not set breakpoint, program unit ") + owner + u'.'
                        + name + QStringLiteral(" not found")
                    : QStringLiteral("Could not set breakpoint, error code is ")
                        + QString::number(code));
            return;
        }
        auto entry = std::make_unique<TBreakpointInfo>();
        entry->Owner = owner;
        entry->Name = name;
        entry->Namespace = nameSpace;
        entry->Line = line;
        entry->Editor = editor;
        entry->Enabled = true;
        entry->BreakpointNumber = number;
        FBreakpoints.push_back(std::move(entry));
        SetLineColors(editor, line, true, isCurrent);
    } catch (...) {
        ShowCurrentException();
    }
}

void TDebugForm::SyncBreakpoints()
{
    const TDebugConstants &c = DebugConstants();
    for (const auto &b : FBreakpoints) {
        const QString unit = b->Owner + u'.' + b->Name;
        const QString line = QString::number(b->Line + 1);
        if (!b->Enabled && b->BreakpointNumber != 0) {
            const int32_t code = DebugDeleteBreakpoint(m_debugSession.get(), b->BreakpointNumber);
            b->BreakpointNumber = 0;
            if (code != c.success)
                ScreenMessage(mkWarning,
                    QStringLiteral("Could not disable breakpoint in ") + unit
                        + QStringLiteral(" line ") + line
                        + (code == c.error_no_such_breakpt
                                ? QStringLiteral(", no such breakpoint exists.")
                                : code == c.error_idle_breakpt
                                ? QStringLiteral(", breakpoint is idle.")
                                : code == c.error_stale_breakpt
                                ? QStringLiteral(
                                    ", breakpoint is expired (program unit was redefined).")
                                : QStringLiteral(", error code is ") + QString::number(code)));
        } else if (b->Enabled && b->BreakpointNumber == 0) {
            const int32_t code = DebugSetBreakpoint(m_debugSession.get(), b->Name, b->Owner,
                QString(), b->Namespace, b->Line, b->BreakpointNumber);
            if (code == c.success)
                continue;
            // The failed set leaves number 0, so the entry is tried again at the next
            // synchronisation unless the user disables it.
            b->BreakpointNumber = 0;
            const QString reason = code == c.error_illegal_line ? QStringLiteral(", line ") + line
                    + QStringLiteral(" is not a valid breakpoint line.")
                : code == c.error_bad_handle
                ? QStringLiteral(" line ") + line + QStringLiteral(", program unit not found.")
                : QStringLiteral(" line ") + line + QStringLiteral(", error code is ")
                    + QString::number(code);
            if (ScreenConfirm(QStringLiteral("Could not set breakpoint in ") + unit + reason
                        + QStringLiteral("\nDelete this breakpoint?"),
                    QStringLiteral("YN"))
                == mrYes) {
                // Answering yes disables the entry and recolours its line; the entry stays in the
                // list.
                b->Enabled = false;
                if (b->Editor)
                    SetLineColors(b->Editor, b->Line, false,
                        b->Editor == FCurrentEditor && b->Line == FCurrentLine);
            }
        }
    }
}

} // namespace qd
