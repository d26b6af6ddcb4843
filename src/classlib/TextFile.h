#pragma once

#include "Exception.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFile;

namespace qd {

// Whole-file reading and atomic writing shared by the text-based stores (string lists, ini
// files). Failures raise qd::Exception naming the file.
QByteArray ReadFileBytes(const QString &fileName);

// UTF-8 text without its byte-order mark; bytes that are not UTF-8 read as Latin-1 so that
// every byte survives a rewrite as a character.
QString DecodeText(const QByteArray &bytes);

// The lines of a small UTF-8 text file (LF or CR LF ends, no empty last line); a missing file
// or an empty name has none. Something that is not a file, or a file larger than maxBytes, is
// refused rather than cut, so a rewrite of the lines never loses the file's end.
QStringList ReadSmallTextLines(const QString &fileName, qint64 maxBytes);

// A file that could not be written. The message names the file; Reason() is the system's own
// words alone, for callers that frame the failure in their own message.
class EFileWriteError : public Exception {
public:
    EFileWriteError(QString message, QString reason, int errorCode = 0, bool creating = false,
        QString refusingFolder = QString())
        : Exception(std::move(message))
        , m_reason(std::move(reason))
        , m_errorCode(errorCode)
        , m_creating(creating)
        , m_refusingFolder(std::move(refusingFolder))
    {
    }
    const QString &Reason() const noexcept { return m_reason; }
    // The system's error number (errno) when one is known, else 0.
    int ErrorCode() const noexcept { return m_errorCode; }
    // The file could not be created at all (nothing was written).
    bool Creating() const noexcept { return m_creating; }
    // The folder that refused the new file written beside the target (see TAtomicFile), when
    // that was the cause: the file itself may well be writable, but not replaced safely there.
    const QString &RefusingFolder() const noexcept { return m_refusingFolder; }

private:
    QString m_reason;
    int m_errorCode;
    bool m_creating;
    QString m_refusingFolder;
};

// Files these create in a private directory (or below it) are readable and writable by their
// owner alone, whatever the umask; files that exist keep their permissions.
void AddPrivateDirectory(const QString &directory);

// The temporary files of atomic writes sit beside their target, hidden, named after the program
// and the target and marked as the program's own ("/dir/.QuarloDesk-ws.qdk.a1B2c3.qdtmp" for
// "/dir/ws.qdk"), so a left-over one cannot be taken for a file of the user's, nor a file of the
// user's for a left-over one. Each is listed in the temporary journal while it exists (see
// TemporaryJournal.h). The name of the temporary file for fileName up to its random end.
QString AtomicTemporaryPrefix(const QString &fileName);
// Removes the temporaries that writes left behind when the program was killed in the middle:
// those the journal lists for processes no longer running, wherever they lie, and those of the
// temporaries' own form in directory (the program's), except ones changed in the last minute,
// which another running copy may still be writing. Files of any other name are never touched.
// The names removed (file names in directory, absolute paths elsewhere).
QStringList RemoveStaleTemporaries(const QString &directory);

// A file that must not be replaced: one the user cannot write, or one that no one may write
// (every write bit off), which marks it read-only even for the superuser, who could write it
// anyway. A missing file is not read-only.
bool IsReadOnlyFile(const QString &fileName);

// A file replaced atomically and written piece by piece, also over time (a download): every
// write is checked, and once one fails the rest are refused (write() returns -1). Commit()
// replaces the target only when every write succeeded; Cancel(), a failed commit or destroying
// it uncommitted leaves the target as it was. Failure() and errorString() tell why. Opening it
// for a read-only target (IsReadOnlyFile) fails.
class TAtomicFile : public QIODevice {
public:
    explicit TAtomicFile(const QString &fileName);
    ~TAtomicFile() override;

    // Write-only; it may seek, for headers that are completed last.
    bool open(OpenMode mode) override;
    bool seek(qint64 pos) override;
    qint64 size() const override;
    // How Commit makes the replacement itself reach the disk: by waiting for the folder, or by
    // handing that wait to a worker thread and returning at once (the new contents are on the
    // disk before the rename either way).
    enum class FolderSync { Wait, InBackground };
    bool Commit(FolderSync folderSync = FolderSync::Wait);
    void Cancel();
    // Starts writing what was written so far to the disk without waiting for it, so that a
    // file written piece by piece between other work leaves Commit little to wait for. Even
    // starting it can wait for a busy disk, so it is started from a worker thread.
    void StartWriteBack();
    // Writes what was written so far to the disk and waits for it; false (Failure tells why)
    // when that fails. It may run on a worker thread while the owner leaves the file alone, so
    // that the owner's thread never waits for the disk: Commit then waits for nothing more
    // unless more was written since.
    bool Sync();
    const QString &Failure() const { return m_failure; }
    // The system's error number of the failure (of open, a write or the commit), 0 when none
    // is known.
    int ErrorCode() const { return m_errorCode; }
    // When open failed because the target's folder does not let the temporary be made in it:
    // that folder (the target may be writable all the same).
    const QString &RefusingFolder() const { return m_refusingFolder; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    void discard();

    QString m_target; // a symbolic link's target: the link stays a link
    QString m_temporary; // while the temporary file exists
    std::unique_ptr<QFile> m_file;
    QString m_failure;
    int m_errorCode = 0;
    QString m_refusingFolder;
    bool m_newPrivateFile;
    bool m_synced = false; // nothing written since the last Sync
};

// Starts writing what was written to fd so far to the disk, from a worker thread on a copy of
// fd, without waiting for it (see TAtomicFile::StartWriteBack).
void StartWriteBackInBackground(int fd);

// Closes fd on a worker thread. The last close of a file that a rename replaced frees its
// blocks and cached pages, which for a file of some hundred megabytes takes longer than a frame.
void CloseInBackground(int fd);
// Runs on the worker thread before each piece of work handed to one here (a close, a wait for
// the disk), when set: for tests.
std::function<void()> &BackgroundFileWorkHook();

// Every file the program writes goes through these (or TAtomicFile). The new contents go to a
// temporary file beside the old one, which replaces it only when every byte was written: a failed
// or short write (disk full, file size limit), or an exception from the producer, leaves the old
// file whole and raises EFileWriteError (or lets the producer's exception through). A replaced file
// keeps its permissions; a read-only one (IsReadOnlyFile) is refused.
void WriteFileAtomically(const QString &fileName, const QByteArray &bytes);

// The same for contents produced piece by piece. The device handed to produce checks every
// write: once one fails it refuses the rest (write() returns -1), and the file is not replaced.
// It may seek, for headers that are completed last.
void WriteFileAtomically(const QString &fileName, const std::function<void(QIODevice &)> &produce);

} // namespace qd
