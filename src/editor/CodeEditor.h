#pragma once

#include "editor/CodeMemo.h"
#include "editor/EditorDialogs.h"
#include "editor/FindDialog.h"
#include "editor/FtpFileDialogs.h"
#include "editor/TextFinder.h"

#include <QPointer>

#include <functional>
#include <memory>

class QTimer;

namespace qd {

// The editor control with a document around it: a file name and where it came from (a local
// file or a file on an FTP server), open, save, save as and close with the question about
// unsaved changes, find and replace, go to a line, and a prefix put on or taken off a block of
// lines (commenting). Four events tell the owner that a document was opened, saved, saved under
// a new name or closed.
//
// The origin changes only when a load or a save succeeded, so a failed or cancelled command
// leaves the document where it came from. Local saves are atomic and keep the file's
// permissions; a failed save leaves the old file whole and the document modified. A file that
// may not be written (IsReadOnlyFile) opens read-only in silver, and a save to one is refused
// with the offer of another name.
class TCodeEditor : public TCodeMemo {
    Q_OBJECT
public:
    // Background of a read-only file (silver).
    static constexpr TColor ReadOnlyColor = 12632256;
    static inline const QString FileFilter = QStringLiteral(
        "SQL Files (*.sql);;Quarlo Desk Template Files (*.tem);;Text Files (*.txt);;All Files (*)");

    explicit TCodeEditor(QWidget *parent = nullptr);
    ~TCodeEditor() override;

    // --- the document
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName) { m_fileName = fileName; }
    bool FTPFile() const { return m_ftpFile; }
    void SetFTPFile(bool on) { m_ftpFile = on; }
    QString FTPUsername() const { return m_ftp.Username; }
    void SetFTPUsername(const QString &name) { m_ftp.Username = name; }
    // Kept in memory only.
    QString FTPPassword() const { return m_ftp.Password; }
    void SetFTPPassword(const QString &password) { m_ftp.Password = password; }
    QString FTPServer() const { return m_ftp.Server; }
    void SetFTPServer(const QString &server) { m_ftp.Server = server; }
    bool FTPPassive() const { return m_ftp.Passive; }
    void SetFTPPassive(bool on) { m_ftp.Passive = on; }
    // Handed to the FTP open dialog.
    QString FtpStartDirectory() const { return m_ftpStartDirectory; }
    void SetFtpStartDirectory(const QString &directory) { m_ftpStartDirectory = directory; }
    int FtpMode() const { return m_ftpMode; }
    void SetFtpMode(int mode) { m_ftpMode = mode; }

    // Questions and messages of this editor (empty hooks use the process-wide ones).
    TEditorDialogs Dialogs;

    // --- file commands
    // Opens fileName (the open dialog first when it is empty). With askIfModified a modified
    // text is first offered for saving: promptFormat with "%s" standing for the file name, or
    // for an unnamed document the fixed question. False when nothing was opened.
    bool OpenFile(const QString &fileName, bool askIfModified, const QString &promptFormat);
    // Opens the local file fileName as OpenFile does, without asking, but a file that cannot
    // be read is not told: failure receives why, for a caller that tells it along with others.
    bool OpenLocalFile(const QString &fileName, QString &failure);
    // The same through the FTP window's open dialog.
    bool OpenFromFtp(bool askIfModified, const QString &promptFormat);
    // Saves where the document came from: to its FTP server, else to its local file (the save
    // dialog first when it has no name).
    bool Save();
    bool SaveToFtp();
    bool SaveAs();
    bool SaveToFtpAs();
    // Empties the document, first asking to save a modified text (only when it has a name or
    // askOnNoFile). False when the user cancelled or the save failed: nothing changed then.
    bool CloseFile(bool askOnNoFile = true);

    // Writes the whole text to fileName atomically (a failed write leaves the old file whole
    // and throws EFileWriteError or Exception). A text of BackgroundWriteChars or more is
    // written by a worker thread from a snapshot, while this thread waits in an event loop that
    // paints, runs timers and queued calls and takes the user's input: what is typed meanwhile
    // changes the text, not the file being written, and a command that needs the file (save,
    // open, close) waits for the write first. The modified flag is cleared once the file is
    // written, unless the text changed meanwhile.
    // A write asked for while one runs waits for it first. A deferred deletion (deleteLater,
    // a window closed with WA_DeleteOnClose) of the editor or its window asked for meanwhile is
    // held back until the write has ended.
    void WriteFile(const QString &fileName);
    // A file is saved as it was read: its line breaks, its encoding (UTF-8 with or without a
    // byte-order mark, Latin-1, Windows-1252, or UTF-16 or UTF-32 with their mark) and whether
    // its last line ends with a break. When the text holds characters that a single-byte
    // encoding cannot, asks whether to save it as UTF-8 instead; a text that cannot be saved
    // in its file's encoding at all (SaveRefusal) is refused with a message. False when the
    // user declined or it was refused (then nothing may be saved).
    bool ConfirmEncoding();
    // A document that no file gave: LF line breaks, UTF-8 without a byte-order mark.
    void ResetFileFormat();
    // The bytes the text is saved as (what WriteFile writes).
    QByteArray FileBytes();
    // Replaces the text by a file's bytes, taking their line breaks and encoding over (a text
    // without a break keeps LF). Clears the undo history and the modified flag.
    void LoadFileBytes(QIODevice &stream);
    static constexpr qint64 BackgroundWriteChars = qint64(1) << 20;
    // A write is under way.
    bool Writing() const { return m_write != nullptr; }
    // Returns once no write is under way (waiting as WriteFile does).
    void WaitForWrite();
    // Called on the worker thread with the paragraphs written so far, now and then: lets tests
    // hold a write under way. Set it only while no write runs.
    static inline std::function<void(qint64 paragraphsWritten)> WriteProgressHook;
    // The most paragraphs this thread takes into a write's snapshot in one part (a part also
    // ends after a few milliseconds); tests lower it. Set it only while no write runs.
    static inline qint64 SnapshotPartParagraphs = qint64(1) << 20;

    // --- search
    void ShowFind();
    void CloseFind();
    void ShowReplace();
    void CloseReplace();
    // Made on first use, owned by the editor.
    TFindDialog *FindDialog();
    TReplaceDialog *ReplaceDialog();
    // Searches from the caret with the dialog's choices, without wrapping; selects the hit or
    // says "Text not found.". A search that does not end within a few milliseconds (a big text,
    // or one still arriving) goes on in parts from the event loop and answers when it ends:
    // false meanwhile, and Searching() true. Moving the caret meanwhile, or another search,
    // ends it.
    bool FindNext(TFindDialog *dialog);
    bool Searching() const { return m_finder != nullptr; }
    // The replace dialog's Replace and Replace All.
    void Replace(TReplaceDialog *dialog);

    // --- lines
    // Asks for "Line", "Line:Col", "TOP" or "BOTTOM" and moves the caret there.
    void GotoLine();
    // Moves the caret to an answer of GotoLine; false (after the message) when it is invalid.
    bool GotoPosition(const QString &answer);
    // Go to Line counts file lines (paragraphs) and characters in them instead of display lines
    // and columns: what a window shows in a gutter numbering paragraphs, in its status bar and in
    // server error positions, whatever the word wrap.
    bool GotoParagraphs() const { return m_gotoParagraphs; }
    void SetGotoParagraphs(bool on) { m_gotoParagraphs = on; }
    void AddLinePrefix(const QString &prefix);
    void RemoveLinePrefix(const QString &prefix);
    // Caret to the display line and column under a client point (while dragging over it).
    void MoveCaretToPoint(int x, int y);

    // --- events (Success: the command did what it was asked)
    std::function<void(TCodeEditor *sender, bool success)> AfterOpen;
    std::function<void(TCodeEditor *sender, bool success)> AfterSave;
    std::function<void(TCodeEditor *sender, bool success)> AfterSaveAs;
    std::function<void(TCodeEditor *sender, bool success)> AfterClose;

protected:
    virtual void DoAfterOpen(bool success);
    virtual void DoAfterSave(bool success);
    virtual void DoAfterSaveAs(bool success);
    virtual void DoAfterClose(bool success);

    void keyPressEvent(QKeyEvent *event) override;
    // The rest of a file loaded in slices could not be read: the document keeps the part read
    // as unsaved text of no file, so a save cannot put the part in place of the whole file.
    void LoadFailed(const QString &why) override;

private:
    // Asks about a modified text; false when the user cancelled or the save failed.
    bool askToSave(bool askIfModified, const QString &promptFormat);
    // A failure is told, or with failure given only put there.
    bool loadLocal(const QString &fileName, QString *failure = nullptr);
    bool saveLocal(const QString &fileName);
    // Shows the save dialog at start; empty when cancelled.
    QString chooseSaveName(const QString &start);
    TFtpFileDialogs *ftpDialogs();
    void becomeLocal();
    void setReadOnlyLook(bool readOnly);
    bool selectionMatches(const QString &text, TFindOptions options) const;
    // One part of the search FindNext started; true when it found the text.
    bool continueFind();
    // Whole lines of the selection (or the caret line) selected; their text.
    QString selectWholeLines();
    void replaceLines(const QString &text);
    bool typeIntoColumnBlock(QKeyEvent *event);
    bool backspaceInColumnBlock();

    struct WriteRun;

    QString m_fileName;
    // Grows whenever the document changes identity (opened, closed, saved under a name), so a
    // save that waited can tell that another command took over meanwhile.
    quint64 m_documentGeneration = 0;
    std::shared_ptr<WriteRun> m_write;
    bool m_ftpFile = false;
    TFtpConnection m_ftp;
    QString m_ftpStartDirectory;
    int m_ftpMode = 0;
    bool m_gotoParagraphs = false;
    QPointer<TFindDialog> m_find;
    QPointer<TReplaceDialog> m_replace;
    // The search going on in parts, and where it left the caret and selection.
    std::unique_ptr<TTextFinder> m_finder;
    qint64 m_finderCaret = 0;
    qint64 m_finderSelLength = 0;
    QTimer *m_finderTimer = nullptr;
};

} // namespace qd
