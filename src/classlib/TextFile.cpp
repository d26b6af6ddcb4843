#include "TextFile.h"

#include "AtomicFileSyncHook.h"
#include "TemporaryJournal.h"
#include "ThreadHandOver.h"

#include "Exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd {

QByteArray ReadFileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    return bytes;
}

QStringList ReadSmallTextLines(const QString &fileName, qint64 maxBytes)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists())
        return {};
    if (!info.isFile())
        throw Exception(QStringLiteral("Cannot read %1: it is not a file.").arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    // As much as the file holds and one byte more: asking for the limit itself would set aside
    // that much memory for every read of a small file. A file that has grown since its size was
    // seen is read on, to one byte past the limit.
    QByteArray data = file.read(std::min(info.size(), maxBytes) + 1);
    if (data.size() > info.size() && data.size() <= maxBytes)
        data += file.read(maxBytes + 1 - data.size());
    if (data.size() > maxBytes)
        throw Exception(QStringLiteral("Cannot read %1: the file is larger than %2 bytes.")
                            .arg(fileName)
                            .arg(maxBytes));
    QStringList lines = QString::fromUtf8(data).split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString DecodeText(const QByteArray &bytes)
{
    // Stateless, so that a sequence cut off at the end of the file is an error (the text is then
    // Latin-1) instead of state the decoder keeps and drops with the last bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

namespace {

[[noreturn]] void raiseWriteError(const QString &what, const QString &fileName,
    const QString &reason, int errorCode, const QString &refusingFolder = QString())
{
    // A folder that refuses the temporary is the cause, not the file: it is named.
    const QString why = refusingFolder.isEmpty()
        ? reason
        : QStringLiteral("No file can be made in its folder \"%1\": %2")
              .arg(refusingFolder, reason);
    throw EFileWriteError(QStringLiteral("Cannot %1 file \"%2\". %3").arg(what, fileName, why),
        reason, errorCode, what == u"create", refusingFolder);
}

QMutex privateDirectoriesMutex;
QStringList privateDirectories;

bool inPrivateDirectory(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QMutexLocker lock(&privateDirectoriesMutex);
    for (const QString &directory : privateDirectories) {
        if (path.startsWith(directory + u'/'))
            return true;
    }
    return false;
}

} // namespace

void AddPrivateDirectory(const QString &directory)
{
    const QString path = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    QMutexLocker lock(&privateDirectoriesMutex);
    if (!privateDirectories.contains(path))
        privateDirectories.append(path);
}

namespace {

const QString TemporaryPrefix = QStringLiteral(".QuarloDesk-");

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The process's file-creation mask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t creationMask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:"))
                    return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
            }
        }
        return mode_t(022);
    }();
    return mask;
}

QString resolvedTarget(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return fileName;
}

} // namespace

QString AtomicTemporaryPrefix(const QString &fileName)
{
    const QString sample = TemporaryFileName(fileName, QStringLiteral("XXXXXX"));
    return sample.left(sample.size() - QStringLiteral("XXXXXX.qdtmp").size());
}

QStringList RemoveStaleTemporaries(const QString &directory)
{
    QStringList removed = RemoveJournalledTemporaries();
    const QDir dir(directory);
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!IsTemporaryFileName(name) || entry.isSymLink()
            || entry.lastModified().toUTC() > recent)
            continue;
        if (QFile::remove(entry.filePath()))
            removed.append(name);
    }
    return removed;
}

bool IsReadOnlyFile(const QString &fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st { };
    if (::stat(name.constData(), &st) != 0)
        return false;
    // Checked with the effective user, the one that would write it.
    return (st.st_mode & 0222) == 0
        || ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0;
}

TAtomicFile::TAtomicFile(const QString &fileName)
    : m_target(resolvedTarget(fileName))
    , m_file(std::make_unique<QFile>())
    , m_newPrivateFile(!QFileInfo::exists(fileName) && inPrivateDirectory(fileName))
{
}

TAtomicFile::~TAtomicFile()
{
    discard();
}

void TAtomicFile::discard()
{
    m_file->close();
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        JournalTemporaryGone(m_temporary);
    }
    m_temporary.clear();
}

namespace {

QString randomEnd()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString end(6, Qt::Uninitialized);
    for (QChar &c : end)
        c = QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return end;
}

} // namespace

bool TAtomicFile::open(OpenMode mode)
{
    if (!(mode & WriteOnly) || (mode & ReadOnly) || !m_temporary.isEmpty()) {
        setErrorString(QStringLiteral("Only writing is supported."));
        return false;
    }
    // The rename would replace a file that is marked read-only as readily as any other.
    if (IsReadOnlyFile(m_target)) {
        m_errorCode = EACCES;
        setErrorString(QStringLiteral("The file is read-only."));
        return false;
    }
    // In the journal before it exists, so that no kill can leave it unlisted.
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        const QString temporary = TemporaryFileName(m_target, randomEnd());
        JournalTemporaryMade(temporary);
        fd = ::open(QFile::encodeName(temporary).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_temporary = temporary;
            break;
        }
        const int error = errno;
        JournalTemporaryGone(temporary);
        if (error != EEXIST || attempt >= 100) {
            m_errorCode = error;
            if (error == EACCES || error == EPERM)
                m_refusingFolder = QFileInfo(temporary).absolutePath();
            setErrorString(systemError(error));
            return false;
        }
    }
    // The new file gets the old one's permissions, or those a newly created file would get.
    struct stat old { };
    // A new file in a private directory is the owner's alone from the start.
    const mode_t permissions = ::stat(QFile::encodeName(m_target).constData(), &old) == 0
        ? mode_t(old.st_mode & 07777)
        : m_newPrivateFile ? mode_t(0600)
                           : mode_t(0666 & ~creationMask());
    ::fchmod(fd, permissions);
    // Unbuffered, so a short write shows in write()'s count at once.
    if (!m_file->open(
            fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_errorCode = EIO;
        setErrorString(m_file->errorString());
        discard();
        return false;
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool TAtomicFile::seek(qint64 pos)
{
    if (!m_failure.isEmpty())
        return false;
    // Writes after a failed seek would land in the wrong place: the file is not replaced.
    if (!m_file->seek(pos) || !QIODevice::seek(pos)) {
        m_errorCode = errno != 0 ? errno : EIO;
        m_failure = QStringLiteral("Cannot seek to %1. %2").arg(pos).arg(m_file->errorString());
        setErrorString(m_failure);
        return false;
    }
    return true;
}

qint64 TAtomicFile::size() const
{
    return m_file->size();
}

std::function<void()> &BackgroundFileWorkHook()
{
    static std::function<void()> hook;
    return hook;
}

namespace {

// Runs work (when given) on fd in a worker thread, then closes fd there.
void runThenClose(int fd, void (*work)(int fd))
{
    if (fd < 0)
        return;
    // The pool hands the task over inside Qt, where the thread sanitizer cannot see it: mark it,
    // so that the descriptor's opening here and its closing there are seen in order.
    static const char handOver = 0;
    HandOverRelease(&handOver);
    QThreadPool::globalInstance()->start([fd, work] {
        HandOverAcquire(&handOver);
        if (const auto &hook = BackgroundFileWorkHook())
            hook();
        if (work)
            work(fd);
        ::close(fd);
    });
}

// Runs work (a call that waits for the disk) on a copy of fd in a worker thread and closes the
// copy there: the file's own descriptor may be closed, and its number reused, meanwhile.
void inBackground(int fd, void (*work)(int fd))
{
    const int copy = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    runThenClose(copy, work);
}

// The new contents on the disk: 0 or an errno value; tests may stand in a slow or failing disk.
int syncContents(int fd)
{
    const auto &hook = AtomicFileSyncHook();
    return hook ? hook(fd) : ::fsync(fd) == 0 ? 0 : errno;
}

// The folder of fileName on the disk, so that a rename in it is there too.
void syncFolder(const QString &fileName, TAtomicFile::FolderSync how)
{
    const int folder = ::open(
        QFile::encodeName(QFileInfo(fileName).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (folder < 0)
        return;
    if (how == TAtomicFile::FolderSync::InBackground) {
        runThenClose(folder, [](int fd) { ::fsync(fd); });
    } else {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

void CloseInBackground(int fd)
{
    runThenClose(fd, nullptr);
}

qint64 TAtomicFile::writeData(const char *data, qint64 length)
{
    if (!m_failure.isEmpty())
        return -1;
    m_synced = false;
    errno = 0;
    const qint64 written = m_file->write(data, length);
    if (written == length)
        return written;
    const int error = errno;
    if (written < 0 || m_file->error() != QFileDevice::NoError) {
        m_failure = m_file->errorString();
        m_errorCode = error != 0 ? error : EIO;
    } else {
        // A write that stops short has met the end of the room on the disk, or the file size
        // limit, which the write after the short one names.
        const bool limit = error == EFBIG || error == EDQUOT;
        m_failure = QStringLiteral("Only %1 of %2 bytes could be written.%3")
                        .arg(written)
                        .arg(length)
                        .arg(limit ? u' ' + systemError(error) + u'.' : QString());
        m_errorCode = limit ? error : ENOSPC;
    }
    setErrorString(m_failure);
    return -1;
}

bool TAtomicFile::Commit(FolderSync folderSync)
{
    close();
    if (m_failure.isEmpty() && m_temporary.isEmpty())
        m_failure = QStringLiteral("The file was not opened.");
    // On disk before it takes the old file's place, so a crash leaves one or the other whole.
    if (m_failure.isEmpty() && !m_synced) {
        if (const int error = syncContents(m_file->handle()); error != 0) {
            m_failure = systemError(error);
            m_errorCode = error;
        }
    }
    if (m_failure.isEmpty()) {
        m_file->close();
        if (const auto &hook = AtomicFileRenameHook())
            hook(m_temporary, m_target);
        if (::rename(
                QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData())
            != 0) {
            m_errorCode = errno;
            m_failure = systemError(m_errorCode);
        } else {
            JournalTemporaryGone(m_temporary);
            m_temporary.clear();
        }
    }
    if (!m_failure.isEmpty()) {
        setErrorString(m_failure);
        discard();
        return false;
    }
    // The rename itself reaches the disk with the folder.
    syncFolder(m_target, folderSync);
    return true;
}

std::function<int(int fd)> &AtomicFileSyncHook()
{
    static std::function<int(int fd)> hook;
    return hook;
}

std::function<void(const QString &temporary, const QString &target)> &AtomicFileRenameHook()
{
    static std::function<void(const QString &, const QString &)> hook;
    return hook;
}

void StartWriteBackInBackground(int fd)
{
    inBackground(fd, [](int copy) { ::sync_file_range(copy, 0, 0, SYNC_FILE_RANGE_WRITE); });
}

void TAtomicFile::StartWriteBack()
{
    if (m_file->isOpen() && m_failure.isEmpty())
        StartWriteBackInBackground(m_file->handle());
}

bool TAtomicFile::Sync()
{
    if (!m_failure.isEmpty())
        return false;
    if (!m_file->isOpen()) {
        m_failure = QStringLiteral("The file was not opened.");
    } else if (const int error = syncContents(m_file->handle()); error != 0) {
        m_failure = systemError(error);
        m_errorCode = error;
    } else {
        m_synced = true;
        return true;
    }
    setErrorString(m_failure);
    return false;
}

void TAtomicFile::Cancel()
{
    close();
    discard();
}

void WriteFileAtomically(const QString &fileName, const std::function<void(QIODevice &)> &produce)
{
    TAtomicFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        raiseWriteError(
            QFileInfo::exists(fileName) ? QStringLiteral("write") : QStringLiteral("create"),
            fileName, file.errorString(), file.ErrorCode(), file.RefusingFolder());
    // An exception leaves the temporary file to the atomic file, which removes it. One that
    // follows a failed write is most likely the producer giving up on it: the write failure is
    // the news.
    try {
        produce(file);
    } catch (...) {
        if (file.Failure().isEmpty())
            throw;
        raiseWriteError(QStringLiteral("write"), fileName, file.Failure(), file.ErrorCode());
    }
    if (!file.Commit())
        raiseWriteError(QStringLiteral("write"), fileName, file.Failure(), file.ErrorCode());
}

void WriteFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    WriteFileAtomically(fileName, [&bytes](QIODevice &device) { device.write(bytes); });
}

} // namespace qd
