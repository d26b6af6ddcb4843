/*
 * Keeps an unfinished download resumable: its bytes go to a hidden file beside the target, and a
 * small key=value record beside that names the remote file they came from. A resume reads the
 * record, compares it with the current remote file through SameRemoteFile, and cuts the partial
 * back to its good length before more bytes are added. When the download ends, CommitPartial
 * trims, syncs and renames the partial over the target, then drops the record. On any failure
 * before the rename, both files are removed so that doubtful bytes are not resumed.
 */
#include "ftp/FtpPartial.h"

#include "classlib/AtomicFileSyncHook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd {

namespace {

const char RecordHeader[] = "Quarlo Desk partial download 1";

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Gives a hidden name in the target's folder: "/d/a.iso" with suffix ".qdpart" gives
// "/d/.a.iso.qdpart".
QString Beside(const QString &target, const QString &suffix)
{
    const QFileInfo info(target);
    return info.dir().filePath(u'.' + info.fileName() + suffix);
}

// The file a rename must replace: a symbolic link's target, so that the link stays a link.
QString Resolved(const QString &target)
{
    const QFileInfo info(target);
    return info.isSymLink() ? info.symLinkTarget() : target;
}

} // namespace

// An unknown size (-1) here never matches, because the sizes must also be equal, so a download
// that never learned its size is not resumed.
bool FtpPartialRecord::SameRemoteFile(const FtpPartialRecord &other) const
{
    return RemoteSize >= 0 && Server == other.Server && Port == other.Port && User == other.User
        && RemotePath == other.RemotePath && RemoteSize == other.RemoteSize
        && RemoteDate == other.RemoteDate && Ascii == other.Ascii;
}

QString PartialFileName(const QString &target)
{
    return Beside(target, QStringLiteral(".qdpart"));
}

QString PartialRecordName(const QString &target)
{
    return Beside(target, QStringLiteral(".qdpart.info"));
}

// The 64 KiB cap keeps a stray large file from being read whole. Lines without a key and unknown
// keys are skipped; a number that does not parse fails the whole read, and record is written only
// on success.
bool ReadPartialRecord(const QString &target, FtpPartialRecord &record)
{
    QFile file(PartialRecordName(target));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.value(0) != RecordHeader)
        return false;
    FtpPartialRecord read;
    int seen = 0;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        bool ok = true;
        if (key == "server")
            read.Server = QString::fromUtf8(value);
        else if (key == "port")
            read.Port = value.toUShort(&ok);
        else if (key == "user")
            read.User = QString::fromUtf8(value);
        else if (key == "remote")
            read.RemotePath = QByteArray::fromHex(value);
        else if (key == "size")
            read.RemoteSize = value.toLongLong(&ok);
        else if (key == "date")
            read.RemoteDate = QString::fromUtf8(value);
        else if (key == "mode")
            read.Ascii = value == "A";
        else if (key == "good")
            read.GoodLength = value.toLongLong(&ok);
        else
            continue;
        if (!ok)
            return false;
        ++seen;
    }
    // Each recognised line counts, including a key written twice, so the test checks lines seen,
    // not distinct keys.
    if (seen != 8)
        return false; // a record cut short says nothing
    record = read;
    return true;
}

QString WritePartialRecord(const QString &target, const FtpPartialRecord &record)
{
    QByteArray text = RecordHeader;
    text += "\nserver=" + record.Server.toUtf8();
    text += "\nport=" + QByteArray::number(record.Port);
    text += "\nuser=" + record.User.toUtf8();
    // The remote path goes out as hex so its raw bytes survive unchanged; the other texts go as
    // UTF-8.
    text += "\nremote=" + record.RemotePath.toHex();
    text += "\nsize=" + QByteArray::number(record.RemoteSize);
    text += "\ndate=" + record.RemoteDate.toUtf8();
    text += QByteArray("\nmode=") + (record.Ascii ? "A" : "I");
    text += "\ngood=" + QByteArray::number(record.GoodLength) + '\n';
    // The header and eight keys make exactly nine line feeds; any more means a text field held a
    // line break, which would split a line and change how the record reads back.
    if (text.count('\n') != 9)
        return QStringLiteral("A line break in the partial download's record");
    // Whole or not at all, without waiting for the disk on the caller's (the GUI) thread: a
    // record lost in a crash only makes a partial that is not resumed.
    QSaveFile file(PartialRecordName(target));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return QString();
}

void RemovePartial(const QString &target)
{
    // The record first: a partial without one is never resumed.
    QFile::remove(PartialRecordName(target));
    QFile::remove(PartialFileName(target));
}

qint64 PreparePartialForResume(const QString &target, const FtpPartialRecord &current)
{
    FtpPartialRecord record;
    if (!ReadPartialRecord(target, record) || !record.SameRemoteFile(current))
        return 0;
    QFile partial(PartialFileName(target));
    const qint64 size = partial.size();
    if (!partial.exists() || size <= 0)
        return 0;
    // Example: a 1000-byte partial with GoodLength 600 and RemoteSize 2000 is cut to 600 and 600
    // is returned; with GoodLength -1 all 1000 bytes count. A good length past the remote size
    // cannot be that file's start, so nothing is resumed and the partial is left as is.
    const qint64 good = record.GoodLength < 0 ? size : std::min(record.GoodLength, size);
    if (good > record.RemoteSize)
        return 0;
    // What a resume killed on its way wrote past the good bytes goes before anything else.
    if (good < size && !partial.resize(good))
        return 0;
    return good;
}

QString CommitPartial(QFile &partial, const QString &target)
{
    QString failure;
    const QString destination = Resolved(target);
    // The order matters: cut and sync the data, copy permissions, close, rename, then sync the
    // folder.
    if (!partial.flush() || !partial.resize(partial.pos())) {
        failure = partial.errorString();
    } else {
        // A hook that is set takes the place of fsync; its non-zero result is treated as an errno
        // value.
        const auto &hook = AtomicFileSyncHook();
        const int error
            = hook ? hook(partial.handle()) : (::fsync(partial.handle()) == 0 ? 0 : errno);
        if (error != 0)
            failure = SystemError(error);
    }
    // Permissions come from the existing destination, which is the link's target when the target
    // is a link. With no destination, the partial keeps its own mode, and a failing fchmod is
    // ignored.
    if (failure.isEmpty()) {
        struct stat old { };
        if (::stat(QFile::encodeName(destination).constData(), &old) == 0)
            ::fchmod(partial.handle(), old.st_mode & 07777);
    }
    const QString name = partial.fileName();
    // Closed whether or not anything failed, so the caller's file is never left open.
    partial.close();
    if (failure.isEmpty()
        && ::rename(QFile::encodeName(name).constData(), QFile::encodeName(destination).constData())
            != 0)
        failure = SystemError(errno);
    if (!failure.isEmpty()) {
        // Bytes the disk may not hold are no start to resume from.
        RemovePartial(target);
        return failure;
    }
    // The record goes only after a successful rename. If its removal fails, the leftover record
    // has no partial beside it, which PreparePartialForResume reads as nothing to resume.
    QFile::remove(PartialRecordName(target));
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(QFile::encodeName(QFileInfo(destination).absolutePath()).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not fail the commit.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return QString();
}

} // namespace qd
