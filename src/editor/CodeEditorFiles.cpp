// The file editor's documents: open, save, save as and close, locally and through FTP.
#include "editor/CodeEditor.h"

#include "classlib/Exception.h"
#include "classlib/TextFile.h"
#include "editor/CodeMemoViews.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>

namespace qd {

namespace {

const QString UnnamedModifiedPrompt = QStringLiteral(
    "The SQL Editor contents have been modified.  Save the current editor contents?");

QString formatPrompt(const QString &format, const QString &fileName)
{
    QString text = format.isEmpty() ? QStringLiteral("Save changes to %s?") : format;
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, fileName);
    return text;
}

} // namespace

void TCodeEditor::setReadOnlyLook(bool readOnly)
{
    SetReadOnly(readOnly);
    SetColor(readOnly ? ReadOnlyColor : clWindow);
}

void TCodeEditor::becomeLocal()
{
    m_ftpFile = false;
    m_ftp = TFtpConnection();
}

bool TCodeEditor::ConfirmEncoding()
{
    // A file still arriving may yet turn out to be Latin-1.
    CompleteText();
    if (!SaveRefusal().isEmpty()) {
        EditorMessage(Dialogs, this, SaveRefusal(), true);
        return false;
    }
    if (!IsSingleByte(Encoding()) || TextFitsEncoding())
        return true;
    const QString message = QStringLiteral("The file was read as %1, which cannot hold some "
                                           "characters of the text.\nSave it as UTF-8?")
                                .arg(EncodingName(Encoding()));
    if (EditorConfirm(Dialogs, this, message, QStringLiteral("YN")) != eaYes)
        return false;
    SetEncoding(TTextEncoding::Utf8);
    SetBom(false);
    return true;
}

void TCodeEditor::ResetFileFormat()
{
    SetLineBreak(pbLF);
    SetEncoding(TTextEncoding::Utf8);
    SetBom(false);
    ClearSaveRefusal();
}

QByteArray TCodeEditor::FileBytes()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(buffer);
    return buffer.data();
}

void TCodeEditor::LoadFileBytes(QIODevice &stream)
{
    // A file without line breaks gets LF ones when lines are added.
    SetLineBreak(pbLF);
    LoadFromStream(stream);
    ClearUndo();
    SetModified(false);
}

bool TCodeEditor::askToSave(bool askIfModified, const QString &promptFormat)
{
    if (!askIfModified || !Modified())
        return true;
    const QString message
        = m_fileName.isEmpty() ? UnnamedModifiedPrompt : formatPrompt(promptFormat, m_fileName);
    switch (EditorConfirm(Dialogs, this, message, QStringLiteral("YNC"))) {
    case eaYes:
        return Save();
    case eaNo:
        return true;
    default:
        return false;
    }
}

bool TCodeEditor::OpenFile(
    const QString &fileNameIn, bool askIfModified, const QString &promptFormat)
{
    WaitForWrite();
    QString fileName = fileNameIn;
    if (fileName.isEmpty()) {
        TFileDialogRequest request;
        request.Caption = QStringLiteral("Open");
        request.FileName
            = m_ftpFile || m_fileName.isEmpty() ? QString() : QFileInfo(m_fileName).path();
        request.Filter = FileFilter;
        fileName = EditorChooseFile(Dialogs, this, request);
        if (fileName.isEmpty())
            return false;
    }
    if (!askToSave(askIfModified, promptFormat))
        return false;
    const bool loaded = loadLocal(fileName);
    DoAfterOpen(loaded);
    return loaded;
}

bool TCodeEditor::OpenLocalFile(const QString &fileName, QString &failure)
{
    WaitForWrite();
    failure.clear();
    const bool loaded = loadLocal(fileName, &failure);
    DoAfterOpen(loaded);
    return loaded;
}

bool TCodeEditor::loadLocal(const QString &fileName, QString *failure)
{
    const auto fail = [&](const QString &why) {
        if (failure)
            *failure = why;
        else
            EditorMessage(Dialogs, this,
                QStringLiteral("Could not open file ") + fileName + QStringLiteral(".\n") + why,
                true);
        return false;
    };
    // The whole file is read before anything of the document changes, so a read that fails
    // midway leaves the old text and name as they were. A big file shows its first part at
    // once instead: only a read of that part has to succeed first, and a later failure is
    // reported on its own (LoadFailed).
    QString why;
    QByteArray bytes;
    QFile file(fileName);
    const QFileInfo info(fileName);
    bool inSlices = false;
    if (info.isDir()) {
        why = QStringLiteral("It is a folder.");
    } else if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
    } else if (!file.isSequential() && LoadsInSlices(file.size())) {
        inSlices = true;
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            why = file.errorString();
    }
    if (!why.isEmpty())
        return fail(why);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // A file without line breaks is saved with the platform's.
    SetLineBreak(pbLF);
    try {
        if (inSlices)
            Lines().LoadFromStream(file);
        else
            Lines().LoadFromStream(buffer);
    } catch (const Exception &error) {
        return fail(error.Message());
    }
    // A file that may not be written, or that could not be written back as it was read, is
    // only shown.
    setReadOnlyLook(IsReadOnlyFile(info.absoluteFilePath()) || !SaveRefusal().isEmpty());
    ++m_documentGeneration;
    m_fileName = info.absoluteFilePath();
    becomeLocal();
    SetModified(false);
    SetSelStart(0);
    viewport()->update();
    return true;
}

void TCodeEditor::LoadFailed(const QString &why)
{
    TCodeMemo::LoadFailed(why);
    const QString fileName = m_fileName;
    ++m_documentGeneration;
    m_fileName.clear();
    becomeLocal();
    setReadOnlyLook(false);
    // An owner that listens (loadFailed) reports it in its own words.
    if (isSignalConnected(QMetaMethod::fromSignal(&TCodeMemo::loadFailed)))
        return;
    QPointer<TCodeEditor> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, fileName, why] {
            if (self)
                EditorMessage(self->Dialogs, self,
                    (fileName.isEmpty() ? QStringLiteral("Could not read the whole file.\n")
                                        : QStringLiteral("Could not open file ") + fileName
                                + QStringLiteral(".\n"))
                        + why
                        + QStringLiteral("\nOnly the part read is in the editor, as unsaved text."),
                    true);
        },
        Qt::QueuedConnection);
}

QString TCodeEditor::chooseSaveName(const QString &start)
{
    TFileDialogRequest request;
    request.Save = true;
    request.Caption = QStringLiteral("Save As");
    request.FileName = start;
    request.Filter = FileFilter;
    request.DefaultSuffix = QStringLiteral("sql");
    return EditorChooseFile(Dialogs, this, request);
}

bool TCodeEditor::saveLocal(const QString &fileName)
{
    // The atomic write would refuse it as well; here the user is offered another name.
    if (IsReadOnlyFile(fileName)) {
        const QString message = QStringLiteral("The file ") + QFileInfo(fileName).absoluteFilePath()
            + QStringLiteral(" is read-only and cannot be saved.\nSave it under another name?");
        if (EditorConfirm(Dialogs, this, message, QStringLiteral("YN")) != eaYes)
            return false;
        return SaveAs();
    }
    if (!ConfirmEncoding())
        return false;
    const quint64 generation = m_documentGeneration;
    try {
        // Atomic: a temporary file beside the target takes the text and replaces the target
        // only when it was written whole; the target's permissions carry over. It clears the
        // modified flag unless the text changed while it was written.
        WriteFile(fileName);
    } catch (const EFileWriteError &error) {
        if (error.RefusingFolder().isEmpty()) {
            EditorMessage(Dialogs, this, QStringLiteral("Error: ") + error.Message(), true);
            return false;
        }
        // The file may be writable, but it is replaced through a new file beside it, which its
        // folder refuses; writing over it in place would lose it to a full disk or a crash
        // halfway. Another place is offered instead.
        const QString message = QStringLiteral("Error: ") + error.Message()
            + QStringLiteral("\nSave it under another name?");
        if (EditorConfirm(Dialogs, this, message, QStringLiteral("YN")) != eaYes)
            return false;
        return SaveAs();
    } catch (const Exception &error) {
        EditorMessage(Dialogs, this, QStringLiteral("Error: ") + error.Message(), true);
        return false;
    }
    // A command that ran while the file was written (only a program's own call can) took the
    // document over: the file is written, but the document is no longer the one saved.
    if (generation != m_documentGeneration)
        return true;
    ++m_documentGeneration;
    m_fileName = QFileInfo(fileName).absoluteFilePath();
    becomeLocal();
    // Saved under a name that may be written: the text is editable there.
    setReadOnlyLook(false);
    return true;
}

bool TCodeEditor::Save()
{
    WaitForWrite();
    if (m_ftpFile)
        return SaveToFtp();
    QString fileName = m_fileName;
    if (fileName.isEmpty())
        fileName = chooseSaveName(QString());
    const bool saved = !fileName.isEmpty() && saveLocal(fileName);
    DoAfterSave(saved);
    return saved;
}

bool TCodeEditor::SaveAs()
{
    WaitForWrite();
    const QString fileName = chooseSaveName(m_ftpFile ? QString() : m_fileName);
    const bool saved = !fileName.isEmpty() && saveLocal(fileName);
    DoAfterSaveAs(saved);
    return saved;
}

bool TCodeEditor::CloseFile(bool askOnNoFile)
{
    // Asked while the file is being written, the question waits for the outcome.
    WaitForWrite();
    if (Modified() && (!m_fileName.isEmpty() || askOnNoFile)) {
        const QString message = m_fileName.isEmpty()
            ? QStringLiteral("Save the current editor contents?")
            : QStringLiteral("Save changes to ") + m_fileName + QStringLiteral("?");
        const int answer = EditorConfirm(Dialogs, this, message, QStringLiteral("YNC"));
        if (answer != eaYes && answer != eaNo)
            return false;
        // A save that failed keeps the text: closing would lose it.
        if (answer == eaYes && !Save())
            return false;
    }
    Clear();
    ClearUndo();
    SetModified(false);
    ++m_documentGeneration;
    m_fileName.clear();
    becomeLocal();
    setReadOnlyLook(false);
    ResetFileFormat();
    viewport()->update();
    DoAfterClose(true);
    return true;
}

// --- FTP

TFtpFileDialogs *TCodeEditor::ftpDialogs()
{
    TFtpFileDialogs *dialogs = FtpFileDialogs();
    if (!dialogs)
        EditorMessage(Dialogs, this, QStringLiteral("The FTP window is not available."), true);
    return dialogs;
}

bool TCodeEditor::OpenFromFtp(bool askIfModified, const QString &promptFormat)
{
    WaitForWrite();
    TFtpFileDialogs *ftp = ftpDialogs();
    if (!ftp) {
        DoAfterOpen(false);
        return false;
    }
    QByteArray bytes;
    TFtpConnection connection;
    QString remoteName;
    const int result
        = ftp->OpenDialog(this, m_ftpStartDirectory, m_ftpMode, bytes, connection, remoteName);
    if (result == TFtpFileDialogs::ResultError) {
        // The FTP window has told the user what failed: one failure, one message.
        DoAfterOpen(false);
        return false;
    }
    if (result != TFtpFileDialogs::ResultDone) {
        // A cancelled open leaves the document where it came from.
        DoAfterOpen(false);
        return false;
    }
    if (!askToSave(askIfModified, promptFormat))
        return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The file's own bytes: saving it back keeps its line breaks and encoding.
    try {
        LoadFileBytes(buffer);
    } catch (const Exception &error) {
        EditorMessage(Dialogs, this,
            QStringLiteral("Could not open file ") + remoteName + QStringLiteral(".\n")
                + error.Message(),
            true);
        DoAfterOpen(false);
        return false;
    }
    m_ftp = connection;
    m_ftpFile = true;
    setReadOnlyLook(!SaveRefusal().isEmpty());
    ++m_documentGeneration;
    m_fileName = remoteName;
    SetModified(false);
    SetSelStart(0);
    viewport()->update();
    DoAfterOpen(true);
    return true;
}

bool TCodeEditor::SaveToFtp()
{
    WaitForWrite();
    // Only a document that came from a server goes straight back to it; any other picks its
    // place first.
    if (!m_ftpFile || m_fileName.isEmpty())
        return SaveToFtpAs();
    TFtpFileDialogs *ftp = ftpDialogs();
    if (!ftp) {
        DoAfterSave(false);
        return false;
    }
    if (!ConfirmEncoding()) {
        DoAfterSave(false);
        return false;
    }
    const int result = ftp->DirectSaveDialog(this, m_fileName, m_ftp, FileBytes());
    if (result == TFtpFileDialogs::ResultError) {
        // The FTP window has told the user what failed: one failure, one message.
        DoAfterSave(false);
        return false;
    }
    const bool saved = result == TFtpFileDialogs::ResultDone;
    if (saved)
        SetModified(false);
    DoAfterSave(saved);
    return saved;
}

bool TCodeEditor::SaveToFtpAs()
{
    WaitForWrite();
    TFtpFileDialogs *ftp = ftpDialogs();
    if (!ftp) {
        DoAfterSaveAs(false);
        return false;
    }
    if (!ConfirmEncoding()) {
        DoAfterSaveAs(false);
        return false;
    }
    TFtpConnection connection = m_ftp;
    QString remoteName;
    const int result = ftp->SaveAsDialog(this, FileBytes(), connection, remoteName);
    if (result == TFtpFileDialogs::ResultError) {
        // The FTP window has told the user what failed: one failure, one message.
        DoAfterSaveAs(false);
        return false;
    }
    const bool saved = result == TFtpFileDialogs::ResultDone;
    if (saved) {
        m_ftp = connection;
        m_ftpFile = true;
        ++m_documentGeneration;
        m_fileName = remoteName;
        SetModified(false);
    }
    DoAfterSaveAs(saved);
    return saved;
}

} // namespace qd
