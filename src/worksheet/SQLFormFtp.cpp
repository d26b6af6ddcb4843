// The worksheet's scripts on FTP servers: opened and saved through the editor's FTP commands,
// which reach the FTP window's dialogs.
#include "worksheet/SQLForm.h"

#include "editor/CodeEditor.h"
#include "oracle/ScreenServices.h"
#include "shell/MessageBoxes.h"
#include "worksheet/EditorPane.h"

#include <QAction>
#include <QToolButton>

namespace qd {

bool TSQLForm::isFtpDocument() const
{
    return m_editor->memo()->FTPFile() && !FileName.isEmpty();
}

void TSQLForm::clearFtpOrigin()
{
    TCodeEditor *editor = m_editor->memo();
    editor->SetFTPFile(false);
    editor->SetFileName(QString());
    editor->SetFTPServer(QString());
    editor->SetFTPUsername(QString());
    editor->SetFTPPassword(QString());
    editor->SetFTPPassive(false);
}

void TSQLForm::ftpFileTaken()
{
    // A remote file is not a recent local file: only the caption and the commands follow it.
    FileName = m_editor->memo()->FileName();
    m_editor->setModified(false);
    m_historyPending = true;
    updateCaption();
    SetComponentEnabled(Action(QStringLiteral("SaveFile1")), false);
    SetComponentEnabled(Button(QStringLiteral("btnSaveFile")), false);
    SetComponentEnabled(Action(QStringLiteral("CloseFile1")), true);
    SetComponentEnabled(Action(QStringLiteral("SaveAs1")), true);
}

void TSQLForm::openFromFtpCommand()
{
    if (m_running) {
        ShowInfoMessage(QStringLiteral("A query is already running."));
        return;
    }
    // Replacing the text asks as closing it does.
    if (!closeEditorFile(askOnNoFile()))
        return;
    try {
        // The worksheet asked about its changes already.
        if (m_editor->memo()->OpenFromFtp(false, QString()))
            ftpFileTaken();
    } catch (...) {
        ShowCurrentException();
    }
}

void TSQLForm::saveAsFtpCommand()
{
    try {
        if (m_editor->memo()->SaveToFtpAs())
            ftpFileTaken();
    } catch (...) {
        ShowCurrentException();
    }
}

bool TSQLForm::saveToFtpOrigin()
{
    try {
        if (!m_editor->memo()->SaveToFtp())
            return false;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
    ftpFileTaken();
    return true;
}

} // namespace qd
