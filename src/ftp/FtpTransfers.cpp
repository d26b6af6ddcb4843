// Data connections and transfers of the FTP component: downloads to a file or to text, uploads
// from a file or from text, folder listings, resume by REST and the telnet abort. A transfer
// arrives byte for byte or fails visibly, and never costs the local file.
#include "ftp/Ftp.h"

#include "classlib/BackgroundJob.h"
#include "classlib/TextFile.h"
#include "ftp/FtpCache.h"
#include "ftp/FtpIndex.h"
#include "ftp/FtpNames.h"
#include "ftp/FtpPartial.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace qd {

namespace {

// Data moves in pieces of this size, and at most this many in one go before the event loop gets
// its turn again: a server that never stops sending must not freeze the program.
constexpr qint64 DataChunk = 256 * 1024;
constexpr int MaxDataChunksPerRead = 8;
// A download to a new file starts the disk writing it after each this many bytes, so that the
// file's completion at the end waits for the last part only, not for the whole file.
constexpr qint64 WriteBackBytes = 8 * 1024 * 1024;
constexpr int MaxListingLine = 64 * 1024;

// UTF-8, else Latin-1, like the class library's DecodeText, but keeping a byte-order mark, so
// that a text uploaded back is the bytes that came down.
QString decodeRemoteText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

} // namespace

bool TMFtp::ReplySize(const QString &reply, qint64 &size)
{
    // RFC 3659: the size is a plain decimal number, digits only. "1280000.0", "0x1F", "+5" or
    // a number too large for a file are no size at all.
    const QString text = reply.mid(4).trimmed();
    size = -1;
    if (text.isEmpty() || text.size() > 18 || !std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.isDigit() && c.unicode() < 0x80;
        }))
        return false;
    size = text.toLongLong();
    return true;
}

// --- addresses of data connections ------------------------------------------------------------

bool TMFtp::ParsePasvReply(const QString &reply, QString &address, quint16 &port)
{
    const qsizetype open = reply.indexOf(u'(');
    const qsizetype close = open < 0 ? -1 : reply.indexOf(u')', open + 1);
    if (close < 0)
        return false;
    const QStringList parts = reply.mid(open + 1, close - open - 1).trimmed().split(u',');
    if (parts.size() != 6)
        return false;
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || numbers[i] < 0 || numbers[i] > 255)
            return false;
    }
    const int value = numbers[4] * 256 + numbers[5];
    if (value == 0)
        return false;
    address = QStringLiteral("%1.%2.%3.%4")
                  .arg(numbers[0])
                  .arg(numbers[1])
                  .arg(numbers[2])
                  .arg(numbers[3]);
    port = quint16(value);
    return true;
}

QString TMFtp::BuildPortArgument(const QString &address, quint16 port)
{
    QString argument = address;
    argument.replace(u'.', u',');
    return argument + QStringLiteral(",%1,%2").arg(port >> 8).arg(port & 255);
}

// --- operations -------------------------------------------------------------------------------

void TMFtp::BeginTransfer(TransferKind kind)
{
    ResetTransfer();
    m_kind = kind;
    m_bytes = 0;
    m_remoteSize = 0;
    m_resumeAt = 0;
    m_announcedSize = -1;
    m_sizeFromServer = false;
    m_remoteDate.clear();
    m_written = 0;
    m_uploadTotal = -1;
    m_partialTarget.clear();
    m_pendingErrorCode = 0;
    m_pendingErrorText.clear();
    m_pendingFromServer = false;
    m_dataFinished = false;
    m_controlFinished = false;
    m_closeDataPending = false;
    m_asciiCr = false;
    m_unsyncedBytes = 0;
    m_uploadAllowed = false;
    m_uploadPending.clear();
    m_uploadSent = 0;
}

void TMFtp::TypeThen(std::function<void()> next)
{
    // An index file is text, read as such, and follows a listing's own TYPE A.
    const bool ascii = m_kind == TransferKind::Listing || m_indexFetch != IndexFetch::None
        || TransferMode == AsciiTransfer;
    m_ascii = ascii && m_kind != TransferKind::Listing;
    SetTransferType(ascii ? QStringLiteral("A") : QStringLiteral("I"),
        [this, next = std::move(next)](const QString &reply) {
            if (!reply.startsWith(u'2')) {
                ProtocolFailure(QString(), reply);
                return;
            }
            next();
        });
}

void TMFtp::ProtocolFailure(const QString &reason, const QString &reply)
{
    CloseDataSockets();
    DiscardStream();
    m_kind = TransferKind::None;
    // A refused or unreadable reply is told in the server's words.
    const QString server = reply.isEmpty() ? QString() : ServerText(reply).trimmed();
    QString text = reason.isEmpty() && server.isEmpty() ? FtpErrorText(FtpError::Protocol) : reason;
    if (!server.isEmpty())
        text = text.isEmpty() ? server : text + u'\n' + server;
    m_reporter.SetErrorText(text);
    m_reporter.Error(FtpError::Protocol);
    PostDone();
}

void TMFtp::Download(const QString &remote, const QString &local)
{
    // A step of another operation runs inside it and does not wait on its own.
    if (m_opCode == 10 || m_opCode == FtpOp::DownloadBatch) {
        DownloadStep(remote, local);
        return;
    }
    if (!StartOperation())
        return;
    m_opCode = FtpOp::Download;
    DownloadStep(remote, local);
    WaitWhileBusy();
}

void TMFtp::DownloadStep(const QString &remote, const QString &local)
{
    BeginTransfer(TransferKind::Download);
    m_toText = false;
    m_remoteName = remote;
    m_localName = local;
    if (remote.isEmpty() || local.isEmpty()) {
        m_kind = TransferKind::None;
        m_reporter.SetErrorText(QStringLiteral("Local file name not specified."));
        m_reporter.Error(FtpError::FileNotFound);
        PostDone();
        return;
    }
    // A partial of an earlier try of this download can be resumed too.
    const bool exists = QFileInfo::exists(local) || QFileInfo::exists(PartialFileName(local));
    AskRemoteSize([this, exists] {
        AskRemoteDate([this, exists] {
            TypeThen([this, exists] {
                if (exists)
                    DownloadResumeQuestion();
                else
                    StartRetr(false);
            });
        });
    });
}

void TMFtp::AskRemoteDate(std::function<void()> next)
{
    // The date, with the size, tells whether a partial kept from an earlier try is still the
    // start of this file.
    if (!m_askDate) {
        next();
        return;
    }
    SendCommand(QStringLiteral("MDTM ") + m_remoteName, [this, next](const QString &reply) {
        if (reply.startsWith(QLatin1String("50")))
            m_askDate = false;
        else if (reply.startsWith(QLatin1String("213 ")))
            m_remoteDate = reply.mid(4).trimmed();
        next();
    });
}

FtpPartialRecord TMFtp::PartialRecordNow() const
{
    FtpPartialRecord record;
    record.Server = Server();
    record.Port = Port();
    record.User = Username;
    const QString path = m_remoteName.startsWith(u'/') ? m_remoteName
        : m_currentDirectory.endsWith(u'/')            ? m_currentDirectory + m_remoteName
                                                       : m_currentDirectory + u'/' + m_remoteName;
    record.RemotePath = ServerNameBytes(path, m_folderLatin1 && !m_serverUtf8);
    record.RemoteSize = m_sizeFromServer ? m_announcedSize : -1;
    record.RemoteDate = m_remoteDate;
    record.Ascii = m_ascii;
    return record;
}

qint64 TMFtp::ListedSize(const QString &remote) const
{
    // Only a name of the folder the listing was made of; a path may name another file.
    if (remote.contains(u'/'))
        return -1;
    const int row = m_files.IndexOf(remote);
    if (row < 0)
        return -1;
    bool ok = false;
    const qint64 size = m_files.Size(row).trimmed().toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

void TMFtp::AskRemoteSize(std::function<void()> next)
{
    // The size is what tells a whole file from one the data connection cut short while the
    // server still said 226. Without SIZE the listing's size stands in for it.
    m_sizeReply = QStringLiteral("500");
    m_announcedSize = ListedSize(m_remoteName);
    if (!m_askResume) {
        next();
        return;
    }
    // Image type: some servers refuse SIZE in ASCII mode, and the stored size is what counts.
    SetTransferType(QStringLiteral("I"), [this, next = std::move(next)](const QString &reply) {
        if (!reply.startsWith(u'2')) {
            ProtocolFailure(QString(), reply);
            return;
        }
        SendCommand(QStringLiteral("SIZE ") + m_remoteName, [this, next](const QString &r) {
            m_sizeReply = r;
            qint64 size = -1;
            if (r.startsWith(QLatin1String("50"))) {
                m_askResume = false;
            } else if (r.startsWith(u'2') && ReplySize(r, size)) {
                m_announcedSize = size;
                m_sizeFromServer = true;
            }
            next();
        });
    });
}

void TMFtp::DownloadText(const QString &remote)
{
    if (!StartOperation())
        return;
    m_opCode = FtpOp::Download;
    BeginTransfer(TransferKind::Download);
    m_toText = true;
    m_remoteName = remote;
    m_downloadedText.clear();
    m_downloadedBytes.clear();
    m_textLines.clear();
    if (remote.isEmpty()) {
        m_kind = TransferKind::None;
        m_reporter.SetErrorText(QStringLiteral("Remote file name not specified."));
        m_reporter.Error(FtpError::FileNotFound);
        PostDone();
        return;
    }
    AskRemoteSize([this] { TypeThen([this] { StartRetr(false); }); });
    WaitWhileBusy();
}

void TMFtp::DownloadResumeQuestion()
{
    m_remoteSize = 0;
    QString answer;
    NeedInfo(FtpNeed::DownloadResume, answer, m_localName);
    if (answer == QLatin1String("Resume")) {
        if (!m_resumeSupported) {
            m_reporter.Info(FtpInfo::CannotResume, QString());
            EndWithoutTransfer();
        } else {
            ResumeDownload();
        }
    } else if (answer.isEmpty() || answer == QLatin1String("Overwrite")) {
        StartRetr(false);
    } else {
        EndWithoutTransfer();
    }
}

void TMFtp::ResumeDownload()
{
    // Only the partial an earlier try of this very download kept is continued, and only while
    // the remote file has the size and date it had then; the local file of the name may be
    // anything, and a resume onto it would build a file that is neither.
    const qint64 good = m_toText ? 0 : PreparePartialForResume(m_localName, PartialRecordNow());
    if (good <= 0) {
        m_reporter.Info(FtpInfo::Debug,
            QStringLiteral("No partial download of this file to resume: it is downloaded whole"));
        StartRetr(false);
        return;
    }
    m_remoteSize = m_announcedSize;
    if (good == m_announcedSize) {
        // The partial is the whole file: it only has to take the target's place.
        m_reporter.Info(FtpInfo::NothingToDo, QStringLiteral("I am afraid I have nothing to do"));
        auto file = std::make_shared<QFile>(PartialFileName(m_localName));
        if (!file->open(QIODevice::ReadWrite) || !file->seek(good)) {
            m_reporter.SetErrorText(FtpErrorText(FtpError::FileOpen) + u' ' + file->errorString());
            m_reporter.Error(FtpError::FileOpen);
            m_kind = TransferKind::None;
            PostDone();
            return;
        }
        m_kind = TransferKind::None;
        FinishLocalFile([file, target = m_localName] { return CommitPartial(*file, target); });
        return;
    }
    m_resumeAt = good;
    StartRetr(true);
}

void TMFtp::StartRetr(bool resume)
{
    if (m_toText) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        m_stream = std::move(buffer);
    } else {
        // The bytes go to the download's partial, which takes the target's place once they are
        // all there; the record says which remote file they are the start of, and how much of
        // them is known to be its own.
        FtpPartialRecord record = PartialRecordNow();
        record.GoodLength = resume ? m_resumeAt : -1;
        if (!resume)
            RemovePartial(m_localName);
        QString failure = WritePartialRecord(m_localName, record);
        auto file = std::make_unique<QFile>(PartialFileName(m_localName));
        // Unbuffered, so that a full disk shows in the write that meets it.
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
            | (resume ? QIODevice::Append : QIODevice::Truncate);
        if (failure.isEmpty() && !file->open(mode))
            failure = file->errorString();
        if (failure.isEmpty() && resume && file->size() != m_resumeAt)
            failure = QStringLiteral("The partial download changed");
        if (!failure.isEmpty()) {
            if (!resume)
                RemovePartial(m_localName);
            m_reporter.SetErrorText(FtpErrorText(FtpError::FileOpen) + u' ' + failure);
            m_reporter.Error(FtpError::FileOpen);
            m_kind = TransferKind::None;
            PostDone();
            return;
        }
        m_partialTarget = m_localName;
        m_stream = std::move(file);
        if (resume)
            m_bytes = m_resumeAt;
    }
    m_written = m_resumeAt;
    StartDataCommand(
        QStringLiteral("RETR "), resume, QStringLiteral("Failed to resume downloading file"));
}

void TMFtp::Upload(const QString &local, const QString &remote)
{
    if (m_opCode == FtpOp::UploadBatch) {
        UploadStep(local, remote);
        return;
    }
    if (!StartOperation())
        return;
    m_opCode = FtpOp::Upload;
    UploadStep(local, remote);
    WaitWhileBusy();
}

void TMFtp::UploadStep(const QString &local, const QString &remote)
{
    BeginTransfer(TransferKind::Upload);
    m_remoteName = remote;
    m_localName = local;
    if (remote.isEmpty() || local.isEmpty()) {
        m_kind = TransferKind::None;
        m_reporter.SetErrorText(remote.isEmpty()
                ? QStringLiteral("Remote file name not specified.")
                : QStringLiteral("Local file name not specified."));
        m_reporter.Error(FtpError::FileNotFound);
        PostDone();
        return;
    }
    auto file = std::make_unique<QFile>(local);
    if (!file->open(QIODevice::ReadOnly)) {
        m_kind = TransferKind::None;
        m_reporter.SetErrorText(FtpErrorText(FtpError::FileOpen) + u' ' + file->errorString());
        m_reporter.Error(FtpError::FileOpen);
        PostDone();
        return;
    }
    m_stream = std::move(file);
    m_uploadTotal = m_stream->size();
    ProbeRemoteName([this](bool taken) { UploadProbed(taken); });
}

void TMFtp::DownloadFiles(const QStringList &remotes, const QStringList &locals)
{
    StartTransferBatch(FtpOp::DownloadBatch, remotes, locals);
}

void TMFtp::UploadFiles(const QStringList &locals, const QStringList &remotes)
{
    StartTransferBatch(FtpOp::UploadBatch, remotes, locals);
}

void TMFtp::StartTransferBatch(int opCode, const QStringList &remotes, const QStringList &locals)
{
    if (remotes.isEmpty() && locals.isEmpty())
        return;
    if (!StartOperation())
        return;
    if (remotes.size() != locals.size()) {
        m_reporter.SetErrorText(QStringLiteral("The lists of file names differ in length."));
        m_reporter.Error(FtpError::FileNotFound);
        PostDone();
        WaitWhileBusy();
        return;
    }
    m_opCode = opCode;
    m_batchDone = false;
    m_abortRequested = false;
    m_batchFiles = remotes;
    m_batchFolders = locals;
    m_batchIndex = 0;
    BatchStep();
    WaitWhileBusy();
}

void TMFtp::EndWithoutTransfer()
{
    // A single transfer that did not happen is no received or stored file; a batch goes on.
    m_kind = TransferKind::None;
    if (m_opCode == FtpOp::Download || m_opCode == FtpOp::Upload)
        m_opCode = FtpOp::None;
    PostDone();
}

void TMFtp::UploadText(const QString &text, const QString &remote)
{
    if (!remote.isEmpty() && text.isEmpty()) {
        if (!StartOperation())
            return;
        m_opCode = FtpOp::Upload;
        BeginTransfer(TransferKind::Upload);
        m_remoteName = remote;
        m_kind = TransferKind::None;
        m_reporter.SetErrorText(QStringLiteral("No text to upload."));
        m_reporter.Error(FtpError::FileNotFound);
        PostDone();
        return;
    }
    UploadBytes(text.toUtf8(), remote);
}

void TMFtp::UploadBytes(const QByteArray &bytes, const QString &remote)
{
    if (!StartOperation())
        return;
    m_opCode = FtpOp::Upload;
    BeginTransfer(TransferKind::Upload);
    m_remoteName = remote;
    if (remote.isEmpty()) {
        m_kind = TransferKind::None;
        m_reporter.SetErrorText(QStringLiteral("Remote file name not specified."));
        m_reporter.Error(FtpError::FileNotFound);
        PostDone();
        return;
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    m_stream = std::move(buffer);
    m_uploadTotal = bytes.size();
    // A text saved under a name the server already has asks first, like a file does.
    ProbeRemoteName([this](bool taken) { UploadProbed(taken); });
    WaitWhileBusy();
}

void TMFtp::ProbeRemoteName(std::function<void(bool)> next)
{
    // Image type first: some servers refuse SIZE in ASCII mode, and every name would look free.
    m_remoteSize = -1;
    SetTransferType(QStringLiteral("I"), [this, next = std::move(next)](const QString &reply) {
        if (!reply.startsWith(u'2')) {
            ProtocolFailure(QString(), reply);
            return;
        }
        if (!m_askResume) {
            ProbeRemoteDate(next);
            return;
        }
        SendCommand(QStringLiteral("SIZE ") + m_remoteName, [this, next](const QString &r) {
            if (r.startsWith(QLatin1String("50"))) {
                m_askResume = false;
                ProbeRemoteDate(next);
            } else if (!r.startsWith(u'2')) {
                m_remoteSize = 0;
                next(false);
            } else {
                // A size that is no plain number is no size: the name is taken, its size
                // unknown.
                if (!ReplySize(r, m_remoteSize))
                    m_remoteSize = -1;
                next(true);
            }
        });
    });
}

void TMFtp::ProbeRemoteDate(const std::function<void(bool)> &next)
{
    // A server without SIZE still dates its files: a date means the name is taken, size unknown.
    SendCommand(QStringLiteral("MDTM ") + m_remoteName, [this, next](const QString &reply) {
        if (!reply.startsWith(u'2'))
            m_remoteSize = 0;
        next(reply.startsWith(u'2'));
    });
}

void TMFtp::UploadProbed(bool taken)
{
    // An empty remote file has nothing to lose.
    if (!taken || m_remoteSize == 0) {
        TypeThen([this] { StartStor(false); });
        return;
    }
    QString answer;
    NeedInfo(FtpNeed::UploadResume, answer, m_remoteName);
    if (answer == QLatin1String("Resume")) {
        const qint64 localSize = m_stream->size();
        if (m_remoteSize == localSize) {
            m_reporter.Info(
                FtpInfo::NothingToDo, QStringLiteral("I am afraid I have nothing to do"));
            DiscardStream();
            EndWithoutTransfer();
        } else if (!m_resumeSupported || m_remoteSize < 0 || m_remoteSize > localSize
            || !m_stream->seek(m_remoteSize)) {
            // The site cannot restart, or the remote file is not a beginning of this one: send
            // it whole.
            m_reporter.Info(FtpInfo::CannotResume, QString());
            TypeThen([this] { StartStor(false); });
        } else {
            m_resumeAt = m_remoteSize;
            TypeThen([this] { StartStor(true); });
        }
    } else if (answer.isEmpty() || answer == QLatin1String("Overwrite")) {
        TypeThen([this] { StartStor(false); });
    } else {
        // Declined: the remote file stays as it is.
        DiscardStream();
        EndWithoutTransfer();
    }
}

void TMFtp::StartStor(bool resume)
{
    StartDataCommand(
        QStringLiteral("STOR "), resume, QStringLiteral("Failed to resume uploading file"));
}

// With the data connection set up, sends command + the remote name, after a REST to the resume
// point when resuming; a REST the server refuses ends the transfer with resumeFailure.
void TMFtp::StartDataCommand(const QString &command, bool resume, const QString &resumeFailure)
{
    SetupData([this, command, resume, resumeFailure] {
        if (!resume) {
            SendCommand(
                command + m_remoteName, [this](const QString &reply) { TransferReply(reply); });
            m_preliminaryWanted = true;
            return;
        }
        SendCommand(QStringLiteral("REST %1").arg(m_resumeAt),
            [this, command, resumeFailure](const QString &reply) {
                if (reply.startsWith(u'3')) {
                    SendCommand(
                        command + m_remoteName, [this](const QString &r) { TransferReply(r); });
                    m_preliminaryWanted = true;
                    return;
                }
                CloseDataSockets();
                DiscardStream();
                m_kind = TransferKind::None;
                // The server's words say why (no REST in this mode, a position it refuses).
                const QString server = ServerText(reply).trimmed();
                m_reporter.SetErrorText(
                    server.isEmpty() ? resumeFailure : resumeFailure + u'\n' + server);
                m_reporter.Error(FtpError::ResumeFailed);
                PostDone();
            });
    });
}

void TMFtp::List()
{
    ListFolder(true);
}

void TMFtp::Refresh()
{
    ListFolder(false);
}

void TMFtp::ListFolder(bool useCache)
{
    if (useCache && Cache && !m_busy) {
        TMFtpFileInfoList folders, files;
        if (LoadListingCache(CacheFileName(Server(), Username, m_currentDirectory, Port(), true),
                folders, CacheExpire)
            && LoadListingCache(
                CacheFileName(Server(), Username, m_currentDirectory, Port(), false), files,
                CacheExpire)) {
            m_busy = true;
            m_opCode = FtpOp::List;
            m_listingFromCache = true;
            m_folders.CopyFrom(folders);
            m_files.CopyFrom(files);
            PostDone();
            WaitWhileBusy();
            return;
        }
    }
    if (!StartOperation())
        return;
    m_opCode = FtpOp::List;
    m_listingFromCache = false;
    BeginTransfer(TransferKind::Listing);
    TypeThen([this] {
        SetupData([this] {
            m_rawLines.clear();
            m_incomingFolders.Clear();
            m_incomingFiles.Clear();
            m_pendingListing.clear();
            m_listingBytes = 0;
            m_parser.Reset();
            m_leftOutUnsafe = 0;
            // The folder's encoding is its listing's, or its own path's.
            m_folderLatin1 = HoldsRawBytes(m_currentDirectory);
            SendCommand(
                FileMask.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + FileMask,
                [this](const QString &reply) { TransferReply(reply); });
            m_preliminaryWanted = true;
            m_reporter.Info(FtpInfo::ListingStarted, QString());
        });
    });
    WaitWhileBusy();
}

// --- the data connection ----------------------------------------------------------------------

void TMFtp::SetupData(std::function<void()> step)
{
    CloseDataSockets();
    if (!Passive) {
        // The server connects to the address it already reaches us on; the port is the
        // system's choice.
        const QString local = LocalAddress();
        m_data2->ResetSocket();
        m_data2->SetAddress(local);
        m_data2->SetPort(0);
        m_data2->Listen();
        if (m_data2->LastError() != 0 || local.isEmpty()) {
            ProtocolFailure(QStringLiteral("Cannot listen for the data connection"));
            return;
        }
        m_data2->OnAccept = [this](TMSocket *) { ListenerAccept(); };
        m_data2->OnTimeOut = [this](TMSocket *) {
            StopWithError(FtpError::DataError, QStringLiteral("The server did not connect"));
        };
        SendCommand(QStringLiteral("PORT ") + BuildPortArgument(local, m_data2->LocalPort()),
            [this, step = std::move(step)](const QString &reply) {
                if (!reply.startsWith(u'2')) {
                    ProtocolFailure(QString(), reply);
                    return;
                }
                ArmDataSocket();
                m_data2->StartTimeOut(TimeOut);
                step();
            });
        return;
    }
    SendCommand(QStringLiteral("PASV"), [this, step = std::move(step)](const QString &reply) {
        QString named;
        quint16 port = 0;
        if (!reply.startsWith(u'2')) {
            ProtocolFailure(QString(), reply);
            return;
        }
        if (!ParsePasvReply(reply, named, port)) {
            ProtocolFailure(QStringLiteral("The PASV reply names no address and port"), reply);
            return;
        }
        // Only the port is taken: the address in the reply could point anywhere, and the
        // server's data connection is on the host we already talk to.
        m_data1->ResetSocket();
        m_data1->TimeOut = TimeOut;
        m_data1->SetAddress(GetAddress());
        m_data1->SetPort(port);
        ArmDataSocket();
        m_data1->OnConnected = [this](TMSocket *) { DataConnected(); };
        m_data1->Connect();
        if (m_data1->LastError() != 0) {
            StopWithError(FtpError::DataError, FtpErrorText(FtpError::DataError));
            return;
        }
        step();
    });
}

void TMFtp::ArmDataSocket()
{
    m_data1->OnRead = [this](TMSocket *) { ReceiveData(); };
    m_data1->OnWrite = [this](TMSocket *) { SendUpload(); };
    m_data1->OnDisconnected = [this](TMSocket *) { DataClosed(); };
    m_data1->OnTimeOut = [this](TMSocket *) {
        StopWithError(FtpError::DataError,
            QStringLiteral("The data connection was idle for %1 seconds").arg(TimeOut));
    };
}

void TMFtp::ListenerAccept()
{
    const auto closed = std::exchange(m_data1->OnDisconnected, nullptr);
    m_data1->Accept(*m_data2);
    if (m_data1->LastError() != 0)
        return;
    if (m_data1->GetAddress() != GetAddress()) {
        // Only the server may bring the data: anyone else is turned away.
        m_data1->Close();
        m_data1->OnDisconnected = closed;
        return;
    }
    m_data1->OnDisconnected = closed;
    m_data2->OnAccept = nullptr;
    m_data2->OnTimeOut = nullptr;
    m_data2->Close();
    DataConnected();
}

void TMFtp::DataConnected()
{
    if (m_data1->LastError() != 0 && m_data1->LastError() != SocketError::NotSocket) {
        if (!m_closeDataPending)
            StopWithError(FtpError::DataError, FtpErrorText(FtpError::DataError));
        return;
    }
    m_transferRunning = true;
    m_data1->StartTimeOut(TimeOut);
    if (m_kind == TransferKind::Upload) {
        m_reporter.Info(FtpInfo::TransferSize, QString::number(m_stream ? m_stream->size() : 0));
        SendUpload();
    }
}

void TMFtp::ReceiveData()
{
    if (m_closeDataPending || m_kind == TransferKind::None || m_kind == TransferKind::Upload)
        return;
    // One buffer for the whole transfer, and the bytes go from it to the file as they are: the
    // only copies are the system's, from the socket and to the file.
    if (m_receiveBuffer.size() != DataChunk)
        m_receiveBuffer = QByteArray(DataChunk, Qt::Uninitialized);
    char *const buffer = m_receiveBuffer.data();
    for (int i = 0; i < MaxDataChunksPerRead; ++i) {
        const qint64 got = m_data1->Receive(buffer, DataChunk);
        if (got <= 0) {
            const int error = m_data1->LastError();
            if (error != 0 && error != SocketError::NotSocket && !m_closeDataPending)
                StopWithError(FtpError::DataError, FtpErrorText(FtpError::DataError));
            break;
        }
        m_bytes += got;
        if (m_kind == TransferKind::Listing)
            ReceiveListing(QByteArray(buffer, got));
        else if (!StoreData(buffer, got))
            return;
        if (m_kind == TransferKind::None || m_closeDataPending)
            return;
        // Less than asked for: the socket is empty, and the notifier tells when it is not.
        if (got < DataChunk)
            break;
    }
    if (m_data1->Connected())
        m_data1->StartTimeOut(TimeOut);
}

bool TMFtp::StoreData(const char *data, qint64 length)
{
    QByteArray converted;
    if (m_ascii) {
        // CR LF becomes LF; a CR at the end of a chunk waits for the next byte.
        converted.reserve(length + 1);
        for (qint64 i = 0; i < length; ++i) {
            const char c = data[i];
            if (m_asciiCr && c != '\n')
                converted.append('\r');
            m_asciiCr = c == '\r';
            if (!m_asciiCr)
                converted.append(c);
        }
        data = converted.constData();
        length = converted.size();
    }
    // More than the file holds: after a resume the server ignored the REST and sends from the
    // first byte; in a plain download the file is not the one SIZE measured. Measured in the
    // bytes kept, so that an ASCII transfer's added CRs do not count. Not one of these bytes is
    // written.
    if (m_kind == TransferKind::Download && m_announcedSize >= 0
        && (m_resumeAt > 0 || m_sizeFromServer) && m_written + length > m_announcedSize) {
        if (m_resumeAt == 0 && !m_partialTarget.isEmpty()) {
            DiscardStream();
            RemovePartial(std::exchange(m_partialTarget, QString()));
        }
        StopWithError(FtpError::DataError,
            m_resumeAt > 0 ? ResumeOverrunText()
                           : QStringLiteral("The server sent more than the %1 bytes of the file; "
                                            "the local file was left as it was")
                                 .arg(m_announcedSize));
        return false;
    }
    const qint64 limit
        = m_indexFetch != IndexFetch::None ? qint64(MaxIndexTextLength) : m_limits.TextBytes;
    if (m_toText && m_stream->size() + length > limit) {
        StopWithError(
            FtpError::DataError, QStringLiteral("The text is larger than %1 bytes").arg(limit));
        return false;
    }
    m_reporter.Info(FtpInfo::Progress, QString());
    if (m_kind == TransferKind::None || m_closeDataPending)
        return false; // stopped by whoever heard of the progress
    errno = 0;
    if (!m_stream || m_stream->write(data, length) != length) {
        // The system's reason (a full disk, a file size limit) goes with the message.
        const int error = errno;
        QString reason = m_stream ? m_stream->errorString() : QString();
        if (error != 0 && !reason.contains(QString::fromLocal8Bit(std::strerror(error))))
            reason = QString::fromLocal8Bit(std::strerror(error));
        const QString text = reason.isEmpty() ? FtpErrorText(FtpError::FileWrite)
                                              : FtpErrorText(FtpError::FileWrite) + u' ' + reason;
        StopWithError(FtpError::FileWrite, text);
        return false;
    }
    m_written += length;
    m_unsyncedBytes += length;
    if (m_unsyncedBytes >= WriteBackBytes) {
        m_unsyncedBytes = 0;
        if (auto *file = dynamic_cast<QFile *>(m_stream.get()))
            StartWriteBackInBackground(file->handle());
    }
    return true;
}

void TMFtp::ReceiveListing(const QByteArray &bytes)
{
    m_listingBytes += bytes.size();
    if (m_listingBytes > m_limits.ListingBytes) {
        StopWithError(FtpError::DataError,
            QStringLiteral("The listing is larger than %1 bytes").arg(m_limits.ListingBytes));
        return;
    }
    m_pendingListing += bytes;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_pendingListing.indexOf('\n', start);
        if (end < 0)
            break;
        ListingLine(m_pendingListing.mid(start, end - start));
        start = end + 1;
        if (m_kind != TransferKind::Listing || m_closeDataPending)
            return;
    }
    m_pendingListing.remove(0, start);
    if (m_pendingListing.size() > MaxListingLine) {
        StopWithError(FtpError::DataError, QStringLiteral("A listing line is too long"));
    }
}

void TMFtp::ListingLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    if (m_rawLines.size() >= m_limits.ListingEntries) {
        StopWithError(FtpError::DataError,
            QStringLiteral("The listing has more than %1 entries").arg(m_limits.ListingEntries));
        return;
    }
    // The names keep the server's bytes; the log shows the line as it reads.
    const QString text = ServerNameFromBytes(line);
    const bool notUtf8 = HoldsRawBytes(text);
    const QString readable = notUtf8 ? ReadableText(text) : text;
    m_reporter.Info(FtpInfo::Progress, readable);
    m_rawLines << readable;
    FtpListingEntry entry;
    if (!m_parser.ParseListingLineOther(ServerType, text, entry)) {
        if (m_parser.LastLineUnsafe())
            ++m_leftOutUnsafe;
        return;
    }
    if (notUtf8)
        m_folderLatin1 = true;
    if (entry.IsDir) {
        if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String(".."))
            return;
        m_incomingFolders.Add(entry.Name, entry.Attrib, entry.DateTime, entry.Size,
            entry.SymbolLink, entry.Owner, entry.Group, QString());
        m_reporter.Info(FtpInfo::EntryFound, QStringLiteral("Folder"));
    } else {
        m_incomingFiles.Add(entry.Name, entry.Attrib, entry.DateTime, entry.Size, entry.SymbolLink,
            entry.Owner, entry.Group, QString());
        m_reporter.Info(FtpInfo::EntryFound, QStringLiteral("File"));
    }
}

void TMFtp::SendUpload()
{
    if (m_kind != TransferKind::Upload || !m_transferRunning || !m_uploadAllowed || m_dataFinished
        || m_closeDataPending || !m_stream)
        return;
    for (int i = 0; i < MaxDataChunksPerRead; ++i) {
        if (m_uploadSent == m_uploadPending.size()) {
            // The next piece goes into the buffer of the last.
            m_uploadSent = 0;
            m_uploadPending.resize(DataChunk);
            const qint64 got = m_stream->read(m_uploadPending.data(), DataChunk);
            m_uploadPending.resize(std::max<qint64>(got, 0));
            if (got <= 0) {
                if (got < 0 || !m_stream->atEnd()) {
                    StopWithError(FtpError::FileRead, FtpErrorText(FtpError::FileRead));
                    return;
                }
                // Everything is out: closing the connection tells the server the file ends.
                m_transferRunning = false;
                m_reporter.Info(FtpInfo::TransferDone, QString());
                CloseDataSockets();
                DiscardStream();
                m_dataFinished = true;
                if (m_controlFinished)
                    CompleteTransfer();
                else
                    AwaitFinalReply();
                return;
            }
            if (m_ascii) {
                // LF becomes CR LF; a CR LF already there stays as it is.
                QByteArray converted;
                converted.reserve(m_uploadPending.size() * 2);
                for (const char c : std::as_const(m_uploadPending)) {
                    if (c == '\n' && !m_asciiCr)
                        converted.append('\r');
                    converted.append(c);
                    m_asciiCr = c == '\r';
                }
                m_uploadPending = converted;
            }
        }
        m_data1->ReportWouldBlock = true;
        const qint64 sent = m_data1->Send(
            m_uploadPending.constData() + m_uploadSent, m_uploadPending.size() - m_uploadSent);
        m_data1->ReportWouldBlock = false;
        if (sent <= 0) {
            const int error = m_data1->LastError();
            if (error == SocketError::WouldBlock)
                break; // the write notification brings us back
            if (!m_closeDataPending)
                StopWithError(FtpError::DataError, FtpErrorText(FtpError::DataError));
            return;
        }
        // The rest of the piece waits where it is, without moving it to the front.
        m_uploadSent += sent;
        m_bytes += sent;
        m_reporter.Info(FtpInfo::Progress, QString());
        if (m_kind != TransferKind::Upload || m_closeDataPending)
            return;
    }
    if (m_data1->Connected())
        m_data1->StartTimeOut(TimeOut);
    if (m_uploadSent == m_uploadPending.size() || m_data1->LastError() != SocketError::WouldBlock) {
        // More to send but the socket had room: come back after other events had their turn.
        QMetaObject::invokeMethod(
            this, [this] { SendUpload(); }, Qt::QueuedConnection);
    }
}

void TMFtp::DataClosed()
{
    if (m_closeDataPending || m_kind == TransferKind::None || m_dataFinished)
        return;
    const int error = m_data1->LastError();
    m_data1->OnDisconnected = nullptr;
    if (error != 0 && error != SocketError::NotSocket) {
        StopWithError(FtpError::DataError, FtpErrorText(FtpError::DataError));
        return;
    }
    if (m_kind == TransferKind::Upload) {
        // The server hung up before the file was sent.
        StopWithError(FtpError::DataError,
            QStringLiteral("The server closed the data connection before the end of the file"));
        return;
    }
    m_transferRunning = false;
    if (m_kind == TransferKind::Listing) {
        // The last line needs no line end.
        if (!m_pendingListing.isEmpty()) {
            const QByteArray rest = std::exchange(m_pendingListing, QByteArray());
            ListingLine(rest);
            if (m_kind != TransferKind::Listing || m_closeDataPending)
                return;
        }
        // The session log says what the listing held that is not shown.
        if (m_leftOutUnsafe > 0)
            m_reporter.Info(FtpInfo::Debug,
                QStringLiteral("%1 %2 of the listing left out: a name with \"..\", \"/\" or "
                               "control characters cannot be used safely")
                    .arg(m_leftOutUnsafe)
                    .arg(m_leftOutUnsafe == 1 ? QStringLiteral("entry")
                                              : QStringLiteral("entries")));
        m_reporter.Info(FtpInfo::ListingDone, QString());
    } else if (m_ascii && m_asciiCr && m_stream) {
        m_stream->write("\r", 1);
        m_asciiCr = false;
    }
    m_reporter.Info(FtpInfo::TransferDone, QString());
    CloseDataSockets();
    m_dataFinished = true;
    if (m_controlFinished)
        CompleteTransfer();
    else
        AwaitFinalReply();
}

void TMFtp::AwaitFinalReply()
{
    // The control countdown only ran on while the data moved; the server gets a whole time-out
    // for its final reply once the data is through, not what was left of the last round.
    StartTimeOut(TimeOut);
}

void TMFtp::TransferReply(const QString &reply)
{
    if (reply.startsWith(u'1')) {
        // The final reply is awaited from here on: a stop while the first bytes go out (asked
        // for by a listener of the progress) counts it among the replies it waits for.
        m_continuation = [this](const QString &r) { TransferReply(r); };
        if (m_kind == TransferKind::Download && m_resumeAt == 0) {
            // After a REST servers differ in what they count (the rest, or the whole file): a
            // resumed download is measured against SIZE alone.
            const qsizetype open = reply.lastIndexOf(u'(');
            if (open >= 0) {
                const QString rest = reply.mid(open + 1);
                const QString size = rest.left(rest.indexOf(u' '));
                qint64 announced = -1;
                if (ReplySize(QStringLiteral("150 ") + size, announced)) {
                    if (m_sizeFromServer && announced != m_announcedSize) {
                        // Two sizes for one file: whichever the bytes match, the file is not
                        // known.
                        StopWithError(FtpError::DataError,
                            QStringLiteral("The server announced %1 bytes for the file, but its "
                                           "SIZE reply gave %2; the local file was left as it was")
                                .arg(announced)
                                .arg(m_announcedSize));
                        return;
                    }
                    m_announcedSize = announced;
                    m_sizeFromServer = true;
                }
                m_reporter.Info(FtpInfo::TransferSize, size);
            }
        } else if (m_kind == TransferKind::Upload && !m_uploadAllowed) {
            // Some servers connect as soon as they learn the port: the bytes wait for the
            // server to have taken the command.
            m_uploadAllowed = true;
            SendUpload();
        }
        return;
    }
    if (reply.startsWith(u'2')) {
        m_controlFinished = true;
        if (m_dataFinished)
            CompleteTransfer();
        else
            m_continuation = nullptr;
        return;
    }
    CloseDataSockets();
    DiscardStream();
    m_kind = TransferKind::None;
    // A transient refusal (425, 426, 451: the data connection or the server's side failed) is a
    // data error; a permanent one (550, 552, ...) is a refusal. Either carries the server's text.
    ReplyError(reply.startsWith(u'4') ? FtpError::DataError : FtpError::PermissionDenied, reply);
    PostDone();
}

void TMFtp::CompleteTransfer()
{
    const TransferKind kind = std::exchange(m_kind, TransferKind::None);
    const QString damage
        = kind == TransferKind::Download && m_stream ? DownloadDamage() : QString();
    if (!damage.isEmpty()) {
        // The server said the transfer was complete, but the bytes say otherwise: half a file
        // is no download. The old local file stays; a resumed one is cut back to where it was.
        DiscardStream();
        m_downloadedText.clear();
        m_textLines.clear();
        m_reporter.SetErrorText(damage);
        m_reporter.Error(FtpError::DataError);
        PostDone();
        return;
    }
    if (kind == TransferKind::Download && m_stream && m_indexFetch != IndexFetch::None) {
        // The text the user last downloaded stays as it was.
        m_indexText = decodeRemoteText(static_cast<QBuffer *>(m_stream.get())->data());
        m_indexArrived = true;
        m_stream.reset();
    } else if (kind == TransferKind::Download && m_stream) {
        if (m_toText) {
            auto *buffer = static_cast<QBuffer *>(m_stream.get());
            m_downloadedBytes = buffer->data();
            m_downloadedText = decodeRemoteText(m_downloadedBytes);
            QString body = m_downloadedText;
            if (body.endsWith(u'\n'))
                body.chop(body.endsWith(QLatin1String("\r\n")) ? 2 : 1);
            static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
            m_textLines = body.isEmpty() && m_downloadedText.isEmpty() ? QStringList()
                                                                       : body.split(lineEnd);
        } else {
            // The whole file is in the partial: it takes the target's place.
            std::shared_ptr<QFile> file(static_cast<QFile *>(m_stream.release()));
            const QString target = std::exchange(m_partialTarget, QString());
            FinishLocalFile([file, target] { return CommitPartial(*file, target); });
            return;
        }
        m_stream.reset();
    } else if (kind == TransferKind::Upload) {
        DiscardStream();
        DropFolderCache(m_currentDirectory);
        // A 226 says the server has stopped reading, not that it kept every byte: where it
        // measures its files, a binary upload is measured.
        if (!m_ascii && m_askResume && m_uploadTotal >= 0) {
            CheckStoredSize();
            return;
        }
    } else if (kind == TransferKind::Listing) {
        m_folders.CopyFrom(m_incomingFolders);
        m_files.CopyFrom(m_incomingFiles);
        m_indexCandidate = true;
        if (Cache && m_reporter.OperationOk()) {
            SaveListingCache(
                CacheFileName(Server(), Username, m_currentDirectory, Port(), true), m_folders);
            SaveListingCache(
                CacheFileName(Server(), Username, m_currentDirectory, Port(), false), m_files);
        }
    }
    PostDone();
}

QString TMFtp::DownloadDamage() const
{
    if (m_announcedSize < 0)
        return QString();
    // In ASCII mode the server may turn each LF into CR LF: the wire carries at least the
    // stored size, never less.
    if (m_bytes < m_announcedSize) {
        if (m_resumeAt > 0)
            return QStringLiteral("The data connection closed after %1 of the %2 bytes of the "
                                  "file (resumed at %3); the local file was left as it was")
                .arg(m_bytes)
                .arg(m_announcedSize)
                .arg(m_resumeAt);
        return QStringLiteral("The data connection closed after %1 of the %2 bytes of the file")
            .arg(m_bytes)
            .arg(m_announcedSize);
    }
    if (m_resumeAt > 0 && !m_ascii && m_bytes > m_announcedSize)
        return ResumeOverrunText();
    return QString();
}

void TMFtp::CheckStoredSize()
{
    SendCommand(QStringLiteral("SIZE ") + m_remoteName, [this](const QString &reply) {
        qint64 stored = -1;
        if (reply.startsWith(QLatin1String("50"))) {
            m_askResume = false;
        } else if (reply.startsWith(u'2') && ReplySize(reply, stored) && stored != m_uploadTotal) {
            m_reporter.SetErrorText(
                QStringLiteral("The server holds %1 bytes of the file, but %2 were sent")
                    .arg(stored)
                    .arg(m_uploadTotal));
            m_reporter.Error(FtpError::TransferPut);
        }
        PostDone();
    });
}

QString TMFtp::ResumeOverrunText() const
{
    return QStringLiteral("The server sent more than the %1 bytes left after byte %2: it did not "
                          "resume where asked; the local file was left as it was")
        .arg(m_announcedSize - m_resumeAt)
        .arg(m_resumeAt);
}

void TMFtp::FinishLocalFile(std::function<QString()> finish)
{
    // The operation stays busy until the file is in place: a batch's next step, and the
    // report of the download, wait for it.
    auto *job = new BackgroundJob(this);
    connect(job, &BackgroundJob::finished, job, &QObject::deleteLater);
    const quint64 session = m_session;
    job->Start([this, finish = std::move(finish), session](BackgroundJob::Context &context) {
        const QString failure = finish();
        context.Post([this, failure, session] { LocalFileFinished(failure, session); });
    });
}

void TMFtp::LocalFileFinished(const QString &failure, quint64 session)
{
    if (!failure.isEmpty()) {
        // Also after the session ended meanwhile: the file the user waits for did not arrive.
        m_reporter.SetErrorText(FtpErrorText(FtpError::FileWrite) + u' ' + failure);
        m_reporter.Error(FtpError::FileWrite);
    }
    // A session that ended meanwhile has ended its operation already.
    if (session == m_session)
        PostDone();
}

// --- stopping ---------------------------------------------------------------------------------

void TMFtp::StopWithError(int code, const QString &reason)
{
    if (m_kind == TransferKind::None)
        return;
    // Told once the server has answered the abort, so that the message carries what the server
    // said about it (a 552 for a full disk, a 426 for a broken connection).
    m_pendingErrorCode = code;
    m_pendingErrorText = reason;
    StopTransfer(false);
    if (!m_closeDataPending)
        ReportPendingError();
}

void TMFtp::ReportPendingError()
{
    const int code = std::exchange(m_pendingErrorCode, 0);
    m_pendingFromServer = false;
    if (code == 0)
        return;
    m_reporter.SetErrorText(std::exchange(m_pendingErrorText, QString()));
    m_reporter.Error(code);
}

void TMFtp::StopTransfer(bool byUser)
{
    if (m_closeDataPending)
        return;
    m_closeDataPending = true;
    if (byUser)
        m_abortRequested = true;
    DiscardStream();
    m_kind = TransferKind::None;
    if (m_controlFinished && m_dataFinished) {
        CloseDataSockets();
        m_closeDataPending = false;
        PostDone();
        return;
    }
    // Telnet interrupt, then the synch mark as urgent data, then the command.
    static const char interrupt[] = { char(255), char(244) };
    static const char mark[] = { char(255), char(242) };
    // The ABOR gets its own reply, and a command still unanswered (the transfer's, or a step
    // before it) gets one too: both are awaited, so no late reply is taken for the next command.
    m_abortReplies = (m_continuation || !m_outgoing.isEmpty() ? 1 : 0) + 1;
    Send(interrupt, 2);
    SendOutOfBand(mark, 2);
    SetLastError(0);
    SendCommand(QStringLiteral("ABOR"), [this](const QString &reply) { AbortReply(reply); });
    m_preliminaryWanted = true;
    CloseDataSockets();
}

void TMFtp::AbortReply(const QString &reply)
{
    if (m_pendingErrorCode != 0 && (reply.startsWith(u'4') || reply.startsWith(u'5'))
        && !m_pendingFromServer) {
        // The server's own account of the failure goes with it.
        const QString server = ServerText(reply).trimmed();
        const bool generic = m_pendingErrorText == FtpErrorText(m_pendingErrorCode);
        m_pendingErrorText = generic ? server : m_pendingErrorText + u'\n' + server;
        m_pendingFromServer = true;
    }
    if (reply.startsWith(u'1') || --m_abortReplies > 0) {
        m_continuation = [this](const QString &r) { AbortReply(r); };
        return;
    }
    m_closeDataPending = false;
    ReportPendingError();
    // A stopped transfer is no received or stored file; a batch that was not stopped goes on.
    if (m_abortRequested || m_opCode == FtpOp::Download || m_opCode == FtpOp::Upload
        || m_opCode == FtpOp::List)
        m_opCode = FtpOp::None;
    PostDone();
}

void TMFtp::CloseDataSockets()
{
    for (TMSocket *socket : { m_data1, m_data2 }) {
        socket->OnRead = nullptr;
        socket->OnWrite = nullptr;
        socket->OnDisconnected = nullptr;
        socket->OnConnected = nullptr;
        socket->OnAccept = nullptr;
        socket->OnTimeOut = nullptr;
        socket->Close();
    }
}

void TMFtp::DiscardStream()
{
    if (auto *file = dynamic_cast<QFile *>(m_stream.get());
        file && (file->openMode() & QIODevice::WriteOnly) && m_resumeAt > 0) {
        // The target stays as it was, and so does the partial of a resume: what a failed resume
        // added cannot be trusted (the server may have sent from byte 0). The bytes of a first
        // try are the file's own, kept for a resume.
        file->resize(m_resumeAt);
    }
    const bool empty = m_stream && m_stream->size() == 0 && m_resumeAt == 0;
    m_stream.reset();
    // A first try that got no byte leaves nothing to resume.
    if (empty && !m_partialTarget.isEmpty())
        RemovePartial(m_partialTarget);
    m_partialTarget.clear();
}

void TMFtp::ResetTransfer()
{
    CloseDataSockets();
    DiscardStream();
    m_kind = TransferKind::None;
    m_transferRunning = false;
    m_closeDataPending = false;
}

} // namespace qd
