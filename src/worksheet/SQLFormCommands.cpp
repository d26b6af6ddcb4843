// The worksheet's commands: runs, transactions, cancelling, connecting, files and drops.
#include "worksheet/SQLForm.h"

#include "classlib/TextFile.h"
#include "classlib/TextTools.h"
#include "editor/CodeEditor.h"
#include "oracle/LogonValues.h"
#include "oracle/OracleError.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "script/PasswordMasking.h"
#include "script/QueryThread.h"
#include "shell/FilesToOpen.h"
#include "shell/MRUList.h"
#include "shell/MessageBoxes.h"
#include "shell/SaveFileDialog.h"
#include "worksheet/EditorPane.h"
#include "worksheet/ErrorPane.h"
#include "worksheet/GridThread.h"
#include "worksheet/SQLBrowserFrame.h"
#include "worksheet/WorksheetRunSettings.h"
#include "worksheet/WorksheetSettings.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>

namespace qd {

namespace {

// Script files larger than this are refused rather than read into the editor.
constexpr qint64 kMaxEditorFileSize = 256LL * 1024 * 1024;

const QString kModifiedPrompt
    = QStringLiteral("File %1 has been modified.\nWould you like to save changes?");

const QString kSaveFilters = QStringLiteral("SQL files (*.sql);;All files (*)");

} // namespace

qint64 TSQLForm::MaxEditorFileSize()
{
    return kMaxEditorFileSize;
}

void TSQLForm::executeAll()
{
    RunSQL(kpmAll, m_editor->caretLine());
}

void TSQLForm::executeAtCursor()
{
    RunSQL(kpmAtCaret, m_editor->caretLine());
}

void TSQLForm::executeAfterCursor()
{
    RunSQL(kpmFromCaret, m_editor->caretLine());
}

void TSQLForm::RunSQL(TKXParseMode mode, int caretLine)
{
    if (m_running) {
        ShowInfoMessage(QStringLiteral("A query is already running."));
        return;
    }
    if (m_gridBusy) {
        // The grid thread is moving through the dataset a run would reopen.
        ShowInfoMessage(QStringLiteral("An operation is already being performed on the grid."));
        return;
    }
    if (!m_session->Connected()) {
        ShowInfoMessage(QStringLiteral("You are not connected to a database."));
        return;
    }
    startRun(m_editor->lines(), mode, caretLine, false, true);
}

bool TSQLForm::startRun(
    const QStringList &lines, TKXParseMode mode, int caretLine, bool transaction, bool addToHistory)
{
    if (lines.isEmpty())
        return false;
    TQueryThreadParams params;
    params.Lines = lines;
    params.Session = m_session.get();
    params.RunMode = mode;
    params.CaretLine = caretLine;
    params.PlaceCaretOnError = true;
    params.IsTransactionCommand = transaction;
    params.Settings = ReadScriptRunSettings(*m_settings);
    // The text is split here; a split error ends the run like any other error of it.
    params.Statements
        = ParseRunScript(lines, mode, caretLine, params.Settings, LoadRunState().ScriptDir);
    m_running = true;
    startRunClock();
    // Until the worker reaches its first call, a key pressed now (Escape above all, or typing
    // into the editor) must already meet the running state, not the idle one.
    BeginRunUI();
    const auto undoStart = [this] {
        EndRunUI({});
        m_running = false;
        stopRunClock();
    };
    TQueryThread *thread = nullptr;
    try {
        thread = TQueryThread::StartQueryThread(*this, params);
    } catch (...) {
        undoStart();
        throw;
    }
    if (!thread) {
        undoStart();
        return false;
    }
    m_thread = thread;
    // Re-running unchanged text adds no second history row: every edit sets the flag again.
    if (addToHistory && m_historyPending) {
        if (MainWindowInterface *main = mainWindow())
            // The history is a file others may read: no password of a logon string goes in.
            main->AddSQLHistory(m_session->LogonUsername(), m_session->LogonDatabase(),
                MaskLogonPasswords(lines.join(u'\n')));
        m_historyPending = false;
    }
    return true;
}

void TSQLForm::runTransactionCommand(const QString &statement, const QString &refusal)
{
    if (m_running) {
        ShowInfoMessage(refusal);
        return;
    }
    if (!m_session->Connected()) {
        ShowInfoMessage(QStringLiteral("You are not connected to a database."));
        return;
    }
    startRun({ statement }, kpmAll, 0, true, false);
}

void TSQLForm::CommitWork()
{
    runTransactionCommand(
        QStringLiteral("COMMIT"), QStringLiteral("Cannot commit while a statement is running."));
}

void TSQLForm::RollbackWork()
{
    runTransactionCommand(QStringLiteral("ROLLBACK"),
        QStringLiteral("Cannot rollback while a statement is running."));
}

void TSQLForm::CancelRun()
{
    if (!m_running || !m_thread) {
        if (m_gridBusy && m_gridThread)
            m_gridThread->Terminate();
        return;
    }
    m_thread->Cancel();
    // A break that arrives while the worker is between two calls finds nothing to break: the
    // request stands, and is sent again, until the run has ended.
    m_cancelTimer->start();
}

void TSQLForm::GotoError()
{
    m_errorPane->GotoError();
}

void TSQLForm::ToggleErrorMessages()
{
    QAction *action = Action(QStringLiteral("ErrorMessages1"));
    m_errorPane->setVisible(action->isChecked());
}

void TSQLForm::ConnectCommand()
{
    MainWindowInterface *main = mainWindow();
    if (!main) {
        notAvailableYet(QStringLiteral("The logon dialog"));
        return;
    }
    if (m_running) {
        ShowInfoMessage(QStringLiteral("A query is already running."));
        return;
    }
    TLogonValues logon { m_database, m_username, QString(), m_connectMode };
    if (!main->ExecuteLogon(logon))
        return;
    disconnectNavigator();
    ApplyLogonValues(*m_session, logon);
    try {
        m_session->LogOn();
        m_username = m_session->LogonUsername();
        m_password = m_session->LogonPassword();
        m_database = m_session->LogonDatabase();
        m_connectMode = ConnectAsToString(m_session->ConnectAs());
        main->LogonSucceeded();
        SetConnectedState(true);
        afterLogon();
        connectNavigator();
        m_textOutput->appendLines(
            { QStringLiteral("\rConnected To ") + m_username + QLatin1Char('@') + m_database,
                QString() },
            WorksheetInt(*m_settings, QStringLiteral("ScreenBufferSize"), 500));
    } catch (const EOracleError &e) {
        const QString message = QString::fromUtf8(e.what());
        ShowErrorMessage(QStringLiteral("Not Connected: \r\n") + message);
        m_textOutput->appendLines(
            { QStringLiteral("Warning, Not Connected: \r\n") + message, QString() },
            WorksheetInt(*m_settings, QStringLiteral("ScreenBufferSize"), 500));
        m_username.clear();
        m_password.clear();
        m_database.clear();
        setNavigatorAutoConnect(true);
        SetUnconnectedState(false);
    }
}

void TSQLForm::DuplicateSession()
{
    const TLogonValues logon { m_database.toUpper(), m_username, m_password, m_connectMode };
    const bool copy = WorksheetBool(*m_settings, QStringLiteral("CopyEditorOnDuplicate"), true);
    TSQLForm *form = nullptr;
    try {
        form = CreateWorksheet(this, logon, copy ? m_editor->text() : QString(), false);
    } catch (const std::exception &) {
        ShowCurrentException();
        return;
    }
    if (MainWindowInterface *main = mainWindow())
        main->AddMdiChild(form);
    else
        form->show();
}

// ---- Files ----------------------------------------------------------------------------------

void TSQLForm::OpenEditorFile(const QString &fileName, bool ask)
{
    openEditorFile(fileName, ask, nullptr);
}

void TSQLForm::OpenEditorFileOrRaise(const QString &fileName, bool ask)
{
    QString failure;
    if (!openEditorFile(fileName, ask, &failure) && !failure.isEmpty()) {
        // The reason reads as a clause of the caller's message.
        while (failure.endsWith(u'.'))
            failure.chop(1);
        throw EFileNotOpened(fileName, failure);
    }
}

bool TSQLForm::HoldsFile(const QString &fileName) const
{
    return FileName == fileName
        || (m_browserFrame && m_browserFrame->QDWorkspaceTreeView().FileName() == fileName);
}

bool TSQLForm::openEditorFile(const QString &fileName, bool ask, QString *failure)
{
    if (QFileInfo(fileName).suffix().toUpper() == QLatin1String("QDK")) {
        bool opened = false;
        workspaceCommand([this, &fileName, ask, &opened] {
            m_browserFrame->QDWorkspaceTreeView().Open(fileName, ask);
            opened = m_browserFrame->QDWorkspaceTreeView().FileName() == fileName;
        });
        return opened;
    }
    const auto refuse = [failure](const QString &why, bool error) {
        if (failure)
            *failure = why;
        else if (error)
            ShowErrorMessage(why);
        else
            ShowInfoMessage(why);
        return false;
    };
    if (m_running)
        return refuse(QStringLiteral("A query is already running."), false);
    // Replacing the text asks as closing it does.
    if (ask && !closeEditorFile(askOnNoFile()))
        return false;
    if (QFileInfo(fileName).size() > kMaxEditorFileSize)
        return refuse(QStringLiteral("The file ") + fileName
                + QStringLiteral(" is too large to open in the editor."),
            true);
    // The file editor's own open: a file that may not be written opens read-only, in silver;
    // its encoding and line breaks are kept for saving it. It reports its own failures, or
    // hands them back.
    if (!m_editor->openFile(fileName, failure))
        return false;
    m_historyPending = true;
    FileName = m_editor->memo()->FileName();
    if (MainWindowInterface *main = mainWindow()) {
        try {
            AddRecentFile(main->RecentFiles(), FileName, m_username, m_database, m_connectMode);
        } catch (const std::exception &) {
            // The recent list is a convenience; the file is open.
        }
    }
    updateCaption();
    SetComponentEnabled(Action(QStringLiteral("SaveFile1")), false);
    SetComponentEnabled(Button(QStringLiteral("btnSaveFile")), false);
    SetComponentEnabled(Action(QStringLiteral("CloseFile1")), true);
    SetComponentEnabled(Action(QStringLiteral("SaveAs1")), true);
    return true;
}

void TSQLForm::openFileCommand()
{
    const QString fileName = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"),
        FileName.isEmpty() ? QString() : QFileInfo(FileName).path(),
        QStringLiteral("SQL files (*.sql);;All files (*)"));
    if (!fileName.isEmpty())
        OpenEditorFile(fileName, true);
}

bool TSQLForm::saveToFile(bool asNew)
{
    // The file editor's own save: a read-only file is refused with the offer of another name,
    // a text that its file's encoding cannot hold is asked about, and the write is atomic (a
    // large script written off the GUI thread). It reports its own failures.
    TCodeEditor *editor = m_editor->memo();
    if (!(asNew ? editor->SaveAs() : editor->Save()))
        return false;
    const bool renamed = FileName != editor->FileName();
    FileName = editor->FileName();
    if (renamed)
        updateCaption();
    if (MainWindowInterface *main = mainWindow()) {
        try {
            AddRecentFile(main->RecentFiles(), FileName, m_username, m_database, m_connectMode);
        } catch (const std::exception &) {
        }
    }
    SetComponentEnabled(Action(QStringLiteral("SaveFile1")), false);
    SetComponentEnabled(Button(QStringLiteral("btnSaveFile")), false);
    SetComponentEnabled(Action(QStringLiteral("CloseFile1")), true);
    SetComponentEnabled(Action(QStringLiteral("SaveAs1")), true);
    return true;
}

void TSQLForm::saveFileCommand()
{
    if (isFtpDocument())
        saveToFtpOrigin();
    else
        saveToFile(FileName.isEmpty());
}

void TSQLForm::saveAsCommand()
{
    saveToFile(true);
}

QString TSQLForm::chooseScriptFile(const TFileDialogRequest &request)
{
    if (request.Save)
        return GetSaveFileName(
            this, QStringLiteral("Save File As"), request.FileName, kSaveFilters);
    return QFileDialog::getOpenFileName(this, QStringLiteral("Open File"), request.FileName,
        QStringLiteral("SQL files (*.sql);;All files (*)"));
}

bool TSQLForm::closeEditorFile(bool askOnNoFile)
{
    // The question waits for a save under way, whose outcome decides it.
    m_editor->waitForWrite();
    if (m_editor->isModified() && (!FileName.isEmpty() || askOnNoFile)
        && !m_editor->text().isEmpty()) {
        const int answer = ScreenConfirm(
            kModifiedPrompt.arg(FileName.isEmpty() ? QStringLiteral("Untitled") : FileName),
            QStringLiteral("YNC"));
        if (answer == mrYes) {
            if (!(isFtpDocument() ? saveToFtpOrigin() : saveToFile(FileName.isEmpty())))
                return false;
        } else if (answer != mrNo) {
            return false;
        }
    }
    return true;
}

void TSQLForm::editorLoadFailed(const QString &why)
{
    const QString fileName = FileName;
    // The part read stays, as text of no file: saving it asks for a name instead of putting
    // it in place of the whole file.
    FileName.clear();
    clearFtpOrigin();
    m_editor->setModified(true);
    updateCaption();
    SetComponentEnabled(Action(QStringLiteral("SaveFile1")), true);
    SetComponentEnabled(Button(QStringLiteral("btnSaveFile")), true);
    ShowErrorMessage(QStringLiteral("Error accessing file ") + fileName + QLatin1Char('\n') + why
        + QStringLiteral("\nOnly the part read is in the editor, as unsaved text."));
}

bool TSQLForm::askOnNoFile() const
{
    return WorksheetBool(*m_settings, QStringLiteral("AskOnNoFile"), true);
}

void TSQLForm::closeFileCommand()
{
    if (!closeEditorFile(askOnNoFile()))
        return;
    // The file editor's close: the read-only look of a read-only file goes with it.
    m_editor->closeFile();
    FileName.clear();
    clearFtpOrigin();
    updateCaption();
    for (const char *name : { "CloseFile1", "SaveFile1" })
        SetComponentEnabled(Action(QLatin1String(name)), false);
    SetComponentEnabled(Button(QStringLiteral("btnSaveFile")), false);
}

void TSQLForm::clearTextOutput()
{
    m_textOutput->clear();
}

void TSQLForm::dropFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    MainWindowInterface *main = mainWindow();
    if (files.size() == 1 || !main) {
        activateWindow();
        show();
        OpenEditorFile(files.first(), true);
        return;
    }
    // Several files: each opens (or activates) a window of its own, this editor keeps its text;
    // the ones that fail are told together.
    const QList<FileNotOpened> failures = OpenEachFile(files, [&](const QString &file) {
        main->OpenOrActivateFile(file, m_username, m_database, m_connectMode);
    });
    activateWindow();
    if (!failures.isEmpty())
        ShowErrorMessage(FilesNotOpenedMessage(failures));
}

} // namespace qd
