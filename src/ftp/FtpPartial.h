#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace qd {

// A download's partial file: the bytes of an unfinished download, kept beside its target under
// a hidden name, and a small record beside it that says which remote file they are the start
// of. Only such a partial is ever resumed; a local file of the target's name may be anything
// (an older copy, another file) and is replaced only by a finished download.
struct FtpPartialRecord {
    QString Server;
    quint16 Port = 21;
    QString User;
    QByteArray RemotePath; // the remote file's full path in the server's bytes
    qint64 RemoteSize = -1; // what SIZE gave when the download started; -1: unknown
    QString RemoteDate; // what MDTM gave then; empty: unknown
    bool Ascii = false;
    // The bytes known to be the remote file's own: a resume the server may answer from the
    // file's first byte (ignoring REST) writes beyond them until it is found out, and a kill
    // meanwhile must not make those bytes part of the file. -1: every byte of the partial.
    qint64 GoodLength = -1;

    // The same remote file in the same state: everything but GoodLength agrees, and the size
    // is known.
    bool SameRemoteFile(const FtpPartialRecord &other) const;
};

QString PartialFileName(const QString &target);
QString PartialRecordName(const QString &target);
// False when there is no readable record.
bool ReadPartialRecord(const QString &target, FtpPartialRecord &record);
// Replaces the record whole; the system's reason on failure, else empty.
QString WritePartialRecord(const QString &target, const FtpPartialRecord &record);
void RemovePartial(const QString &target);
// The length of the target's partial that can be resumed for the remote file current, after
// cutting off whatever lies beyond its good length; 0 when there is none to resume.
qint64 PreparePartialForResume(const QString &target, const FtpPartialRecord &current);
// Puts the finished partial (open for writing, positioned at its end) in place of the target,
// durably: what was written is cut at the position and synced, the partial takes the target's
// permissions and replaces it (the file a symbolic link points to, the link staying a link),
// and the record goes. The failure, or empty. Runs on any thread.
QString CommitPartial(QFile &partial, const QString &target);

} // namespace qd
