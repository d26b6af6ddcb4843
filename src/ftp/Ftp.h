#pragma once

#include "ftp/FtpFileInfoList.h"
#include "ftp/FtpMessages.h"
#include "ftp/FtpParse.h"
#include "ftp/FtpPartial.h"
#include "ftp/FtpReplyReader.h"
#include "ftp/FtpSocket.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QIODevice;
class QTimer;

namespace qd {

enum TMFtpTransferType { AsciiTransfer, BinaryTransfer };
enum TMFtpProxyType { proxyNone, proxyHost, proxyHostUser, proxyOpen, proxySite, proxyUserSite };

// What the application is asked for through OnFtpNeedInfo.
namespace FtpNeed {
enum : int {
    Account = 0,
    Server = 1,
    LocalFileName = 2,
    UploadResume = 3,
    DownloadResume = 4,
    Password = 5,
    UserName = 6,
};
} // namespace FtpNeed

// Notification codes listeners register for (1..16).
namespace FtpNotify {
enum : int {
    DirectoryChanged = 1,
    DirectoryCreated = 2,
    DirectoryDeleted = 3,
    FileDeleted = 4,
    FileReceived = 5,
    FileRenamed = 6,
    FileStored = 7,
    Quit = 8,
    Ready = 9,
    ListingDone = 10,
    LoggedIn = 11,
    Busy = 12,
    Aborted = 13,
    IndexFileReceived = 14,
    ResolvedLinks = 15,
    FileTransferred = 16,
};
} // namespace FtpNotify

// The operation under way (OpCode).
namespace FtpOp {
enum : int {
    None = 0,
    Logon = 1,
    ChangeDirectory = 2,
    MakeDirectory = 3,
    RemoveDirectories = 6,
    DeleteFiles = 8,
    DeleteItems = 9,
    Download = 11,
    DownloadBatch = 12,
    Upload = 13,
    UploadBatch = 14,
    List = 15,
    Rename = 16,
    ParentDirectory = 18,
    KeepAlive = 20,
};
} // namespace FtpOp

using TMFtpEvent = std::function<void(QObject *Sender)>;
using TMFtpInfoNeededEvent
    = std::function<void(QObject *Sender, int Need, QString &Value, const QString &ExtraData)>;

// The FTP client (RFC 959 control connection) on the GUI thread. A command goes out with a
// continuation, the routine that handles its final reply line; the continuation decides the next
// command. An operation ends with a completion queued to this object, which fires the public
// event of the finished operation and notifies the registered listeners. Failures are reported
// as numbered errors (FtpError) and never thrown.
class TMFtp : public TMSocket {
public:
    using Continuation = std::function<void(const QString &reply)>;
    static constexpr int ListenerSlots = 4;
    static constexpr int NotifyCodes = 16;

    explicit TMFtp(QObject *parent = nullptr);
    ~TMFtp() override;

    // Properties (defaults as constructed).
    bool Asynchronous() const { return m_asynchronous; }
    void SetAsynchronous(bool value); // only while not busy
    bool MultiThreaded = false;
    quint16 NoopInterval() const;
    void SetNoopInterval(quint16 seconds);
    QString Username, Password, Account, ProxyUsername, ProxyPassword;
    int Retries = 3;
    quint16 RetryInterval = 15;
    TMFtpServerType ServerType = ftpstAutoDetect;
    QString InitialDirectory, FileMask;
    bool Cache = true;
    int CacheExpire = 7;
    TMFtpTransferType TransferMode = BinaryTransfer;
    TMFtpProxyType ProxyType = proxyNone;
    QString ProxyServer;
    int ProxyPort = 21;
    bool Passive = false;
    QString Version() const;
    void SetVersion(const QString &text) { m_versionWritten = text; }

    // Events: the two reporting channels live in the reporter.
    TMFtpInfoEvent &OnFtpInfo;
    TMFtpErrorEvent &OnFtpError;
    TMFtpInfoNeededEvent OnFtpNeedInfo;
    TMFtpEvent OnFtpReady, OnLoggedIn, OnDirectoryChanged, OnDirectoryCreated, OnFileRenamed,
        OnDirectoryDeleted, OnFileDeleted, OnIndexFileReceived, OnFileReceived, OnFtpQuit,
        OnFtpBusy, OnAborted, OnFileStored, OnListingDone, OnResolvedLinks, OnFileTransferred;

    // Listeners: slot 1..4, or -1 for an empty handler, a code outside 1..16 or a full table.
    int AddListener(int code, TMFtpEvent handler);
    void RemoveListener(int code, int slot);
    int AddInfoListener(TMFtpInfoEvent handler)
    {
        return m_reporter.AddInfoListener(std::move(handler));
    }
    int AddErrorListener(TMFtpErrorEvent handler)
    {
        return m_reporter.AddErrorListener(std::move(handler));
    }
    void RemoveInfoListener(int slot) { m_reporter.RemoveInfoListener(slot); }
    void RemoveErrorListener(int slot) { m_reporter.RemoveErrorListener(slot); }
    void Notify(int code);

    // State.
    bool Busy() const { return m_busy; }
    bool LoggedIn() const { return m_loggedIn; }
    bool ControlConnected() const { return m_controlConnected; }
    bool ResumeSupported() const { return m_resumeSupported; }
    // The server takes and gives names in UTF-8 (it listed UTF8 in FEAT or took OPTS UTF8 ON).
    bool ServerUtf8() const { return m_serverUtf8; }
    bool KeepAlive() const { return m_keepAlive; }
    int OpCode() const { return m_opCode; }
    int LastErrorCode() const { return m_reporter.LastErrorCode(); }
    bool OperationOk() const { return m_reporter.OperationOk(); }
    const QString &CurrentDirectory() const { return m_currentDirectory; }
    const QString &LastReply() const { return m_reader.LastReply(); }
    const QStringList &ReplyLines() const { return m_reader.ReplyLines(); }
    const QString &TransferTypeText() const { return m_transferType; }
    int ReconnectMode = 0;

    // The two data connections; closed with the control connection by Fail, and after a
    // completion when marked for closing.
    TMSocket &DataSocket1() { return *m_data1; }
    TMSocket &DataSocket2() { return *m_data2; }
    void MarkDataForClosing() { m_closeData = true; }

    TMFtpFileInfoList &CurrentFolders() { return m_folders; }
    TMFtpFileInfoList &CurrentFiles() { return m_files; }

    // Logon.
    void Connect();
    // Ends the session at once: a running transfer gets the telnet abort and ABOR, then QUIT goes
    // out and the connection closes without waiting for either reply.
    void Disconnect();
    // Stops what runs: a logon, a transfer, or a batch before its next step. Asked again while
    // the server has not confirmed the stop, it closes the connection.
    void Abort();

    // Operations; each refuses (info 1 or 5) when not connected or busy.
    void ChangeDirectory(const QString &folder);
    void ParentDirectory();
    void MakeDirectory(const QString &name);
    void RemoveDirectories(const QStringList &names);
    void DeleteFiles(const QStringList &names);
    void DeleteItems(const QStringList &files, const QStringList &folders);
    void Rename(const QString &oldName, const QString &newName);
    void SendCustomCommand(const QString &text, Continuation continuation = {});

    // Transfers. A download goes to its partial file beside the target (FtpPartial.h), which
    // replaces the target only when the transfer has completed; a download cut short keeps it,
    // and "Resume" continues only that partial, while the remote file has the size and date it
    // had when the partial began. A binary upload is measured by SIZE after its 226.
    void Download(const QString &remote, const QString &local);
    // Fills DownloadedText and TextLines: UTF-8 when the bytes are valid UTF-8, else Latin-1.
    void DownloadText(const QString &remote);
    // An upload over a non-empty remote file asks OnFtpNeedInfo (UploadResume) first:
    // "Overwrite" or no answer replaces it, "Resume" continues it, anything else leaves it.
    void Upload(const QString &local, const QString &remote);
    // One transfer after the other; remotes and locals pair up by position and must be as many.
    void DownloadFiles(const QStringList &remotes, const QStringList &locals);
    void UploadFiles(const QStringList &locals, const QStringList &remotes);
    // Sends the text as UTF-8 with the line ends it has; asks over an existing file as Upload.
    void UploadText(const QString &text, const QString &remote);
    // Sends the bytes as they are (an empty file too); asks over an existing file as Upload.
    void UploadBytes(const QByteArray &bytes, const QString &remote);
    // The current folder's listing, from the cache when it holds a fresh one.
    void List();
    // The current folder's listing from the server, whatever the cache holds.
    void Refresh();
    bool ListingFromCache() const { return m_listingFromCache; }
    const QString &DownloadedText() const { return m_downloadedText; }
    // The bytes of the last DownloadText, as the server sent them.
    const QByteArray &DownloadedBytes() const { return m_downloadedBytes; }
    const QStringList &TextLines() const { return m_textLines; }
    const QStringList &RawListing() const { return m_rawLines; }
    // A listing from the server that names an index file (IndexFileName) is followed by a
    // fetch of that file in the background: the component stays free for the user, and a
    // command the user gives meanwhile abandons the fetch and runs first. A fetch that arrives
    // fills the entries' descriptions, fires OnIndexFileReceived and notification 14.
    bool IndexFetchRunning() const { return m_indexFetch != IndexFetch::None; }
    // The text of the last index file received.
    const QString &IndexText() const { return m_indexText; }
    // The index file of a folder's files: the first listed, in the order of IndexFileNames,
    // whose size is not known to exceed MaxIndexTextLength; empty when there is none.
    static QString IndexFileName(const TMFtpFileInfoList &files);
    // The names (any case) archives give their index files, the preferred first.
    static const QStringList &IndexFileNames();
    qint64 BytesTransferred() const { return m_bytes; }

    // Connects, logs on and enters the folder of an "ftp://[user:password@]host[:port]/path"
    // address; an address naming a file asks for the local name (need 2) and downloads it.
    void OpenUrl(const QString &address);
    // The address of the current remote folder.
    QString CurrentUrl() const;
    // The password of an anonymous logon when none is set.
    static constexpr const char *AnonymousPassword = "quarlo-desk@example.com";

    // Bounds that keep a hostile or broken server from exhausting memory.
    static constexpr int MaxListingEntries = 200000;
    static constexpr qint64 MaxListingBytes = qint64(64) << 20;
    static constexpr qint64 MaxTextBytes = qint64(64) << 20;
    // The bounds in effect here: those above unless set otherwise (tests set small ones, so that
    // a short flood meets them).
    struct TransferLimits {
        int ListingEntries = MaxListingEntries;
        qint64 ListingBytes = MaxListingBytes;
        qint64 TextBytes = MaxTextBytes;
    };
    const TransferLimits &Limits() const { return m_limits; }
    void SetLimits(const TransferLimits &limits) { m_limits = limits; }

    // The port of a PASV reply's "(h1,h2,h3,h4,p1,p2)" and the address it names; false when a
    // number is missing or outside 0..255, or the port is 0.
    static bool ParsePasvReply(const QString &reply, QString &address, quint16 &port);
    // "h1,h2,h3,h4,p1,p2" for a PORT command.
    static QString BuildPortArgument(const QString &address, quint16 port);
    // The number of a SIZE reply ("213 n"); false for a negative number. Anything that is no
    // whole number reads as 0.
    static bool ReplySize(const QString &reply, qint64 &size);

    // Primitives shared with the transfers.
    bool StartOperation();
    void SendCommand(const QString &text, Continuation continuation);
    void PostDone();
    void SetTransferType(const QString &type, Continuation continuation);
    void Fail(int code);
    // Fail, with the server's reply as the error text.
    void FailWithReply(int code, const QString &reply);
    // Reports error code with the server's reply as its text; the operation goes on to its end.
    void ReplyError(int code, const QString &reply);
    // The server's words for a reply: every line of a multi-line reply, else the line itself.
    QString ServerText(const QString &reply) const;
    FtpReporter &Reporter() { return m_reporter; }
    // Drops the listing cache pair of a remote folder, so the next listing asks the server.
    void DropFolderCache(const QString &folder);

    // The folder between the first double quote and its closing one ("" inside is one quote);
    // false when there is no such pair.
    static bool QuotedFolder(const QString &reply, QString &folder);
    // The listing style a SYST reply names.
    static TMFtpServerType ServerTypeFromSyst(const QString &reply, TMFtpServerType current);

protected:
    void HostResolved() override;

private:
    void DoConnect();
    void ControlConnectedEvent();
    void ReadReplies();
    void HandleLine(const QString &line);
    void SessionClosed();
    void RetryOrGiveUp();
    void SessionEnded();
    void OperationDone();
    void NoopTick();
    void WaitWhileBusy();
    bool CheckSocketError();
    void NeedInfo(int need, QString &value, const QString &extra = {});
    void FireEvent(const TMFtpEvent &event);
    void Queue(void (TMFtp::*member)());
    void CustomReply(const QString &verb, const QString &argument, const QString &reply);
    static int RefusalCode(const QString &reply);
    void ChangedFolderReply(const QString &reply);
    void FlushCommand();

    // Logon steps.
    void GreetingReply(const QString &reply);
    void UserCommand(const QString &text);
    void HostReply(const QString &reply);
    void OpenReply(const QString &reply);
    void ProxyUserReply(const QString &reply);
    void ProxyPassReply(const QString &reply);
    void SiteReply(const QString &reply);
    void UserReply(const QString &reply);
    void PassReply(const QString &reply);
    void AcctReply(const QString &reply);
    void NextStage();
    void SystReply(const QString &reply);
    void RestProbe();
    void RestReply(const QString &reply);
    // Asks whether the server speaks UTF-8 (FEAT, then OPTS UTF8 ON), then the folder stage.
    void Utf8Stage();
    void FolderStage();
    void LogonCwdReply(const QString &reply);
    void LogonPwdReply(const QString &reply);
    void LoggedInDone();

    // Folder operations.
    void CwdReply(const QString &reply);
    void PwdReply(const QString &reply);
    void StartBatch(int opCode, QStringList files, QStringList folders);
    void BatchStep();
    void RmdReply(const QString &reply);
    void RnfrReply(const QString &reply);
    void RntoReply(const QString &reply);
    QString ChildPath(const QString &name) const;

    // The index file after a listing.
    enum class IndexFetch { None, Running, Abandoning };
    void QueueIndexFetch();
    void StartIndexFetch(const QString &folder);
    // Stops a running fetch and waits until the server has answered for it; false when the
    // session ended meanwhile.
    bool AbandonIndexFetch();
    void IndexFetchDone();
    void EndIndexFetch();
    IndexFetch m_indexFetch = IndexFetch::None;
    bool m_indexCandidate = false; // the listing just completed came from the server
    // Fills the descriptions from m_indexText and tells the listeners.
    void ApplyIndexText();
    // The index files read, by server, port, user, folder and name, with the size and date the
    // listing gave them then: an unchanged one is not fetched again while it is fresh.
    struct IndexMemo {
        QString size, date, text;
        QDateTime fetched;
    };
    QString IndexMemoKey(const QString &folder, const QString &name) const;
    QHash<QString, IndexMemo> m_indexMemo;
    static constexpr qint64 MaxIndexMemoChars = qint64(32) << 20;
    bool m_indexArrived = false;
    QString m_indexFolder, m_indexText;

    // Transfers.
    enum class TransferKind { None, Download, Upload, Listing };
    void ListFolder(bool useCache);
    void UrlFolderStage();
    void UrlCwdReply(const QString &reply);
    void UrlFileCwdReply(const QString &reply);
    void UrlLoggedIn();
    void UrlError(const QString &text);
    QString m_urlPath, m_urlFile;
    void StartTransferBatch(int opCode, const QStringList &remotes, const QStringList &locals);
    void DownloadStep(const QString &remote, const QString &local);
    void UploadStep(const QString &local, const QString &remote);
    void EndWithoutTransfer();
    void BeginTransfer(TransferKind kind);
    void TypeThen(std::function<void()> next);
    // Ends the transfer with error 12: reason, and the server's reply when one was refused.
    void ProtocolFailure(const QString &reason = {}, const QString &reply = {});
    void DownloadResumeQuestion();
    void ResumeDownload();
    // Asks MDTM before a download to a file; m_remoteDate gets the answer (empty: none).
    void AskRemoteDate(std::function<void()> next);
    // What a partial of the download under way records about its remote file.
    FtpPartialRecord PartialRecordNow() const;
    // After a binary upload: the size the server holds against the bytes sent.
    void CheckStoredSize();
    void StartRetr(bool resume);
    // Asks SIZE (in image type) before a download and keeps the answer in m_announcedSize and
    // m_sizeReply; the listing's size stands in where the server has no SIZE.
    void AskRemoteSize(std::function<void()> next);
    // The size the current folder's listing gave the file; -1 when unknown.
    qint64 ListedSize(const QString &remote) const;
    // Why the download that just ended is not the remote file (too few bytes, or more than the
    // rest after a resume); empty when its byte count agrees with the size.
    QString DownloadDamage() const;
    QString ResumeOverrunText() const;
    // Asks the server whether the upload's remote name is taken; next gets the answer and
    // m_remoteSize the size (-1 when the server only dates its files).
    void ProbeRemoteName(std::function<void(bool)> next);
    void ProbeRemoteDate(const std::function<void(bool)> &next);
    void UploadProbed(bool taken);
    void StartStor(bool resume);
    void StartDataCommand(const QString &command, bool resume, const QString &resumeFailure);
    void SetupData(std::function<void()> step);
    void ArmDataSocket();
    void ListenerAccept();
    void DataConnected();
    void ReceiveData();
    // Writes what arrived to the download's stream (line ends converted in ASCII mode); false
    // when the transfer stopped.
    bool StoreData(const char *data, qint64 length);
    void ReceiveListing(const QByteArray &bytes);
    void ListingLine(QByteArray line);
    void SendUpload();
    void DataClosed();
    void AwaitFinalReply();
    void TransferReply(const QString &reply);
    void CompleteTransfer();
    // The last step of a download to a file, its sync to the disk and its rename over the old
    // file, waits for the disk: it runs on a worker while the event loop goes on, and the
    // operation ends when the worker reports. finish gives the failure, empty for none.
    void FinishLocalFile(std::function<QString()> finish);
    void LocalFileFinished(const QString &failure, quint64 session);
    void StopTransfer(bool byUser);
    void StopWithError(int code, const QString &reason);
    // Reports an error held back while a stopped transfer waited for the server's replies.
    void ReportPendingError();
    void AbortReply(const QString &reply);
    void CloseDataSockets();
    void DiscardStream();
    void ResetTransfer();

    TransferKind m_kind = TransferKind::None;
    QString m_remoteName, m_localName;
    std::unique_ptr<QIODevice> m_stream;
    bool m_toText = false;
    bool m_ascii = false;
    bool m_asciiCr = false; // the last byte seen was a CR (line end conversion across chunks)
    qint64 m_bytes = 0, m_remoteSize = 0, m_resumeAt = 0;
    qint64 m_unsyncedBytes = 0; // written to the local file since the disk last started on it
    // The size of the file being downloaded as the server gave it (SIZE, or the "(n bytes)" of
    // its 150 reply); -1 while unknown.
    qint64 m_announcedSize = -1;
    QString m_sizeReply; // the reply to the SIZE asked before the download
    bool m_sizeFromServer = false; // m_announcedSize came from SIZE or the 150 reply
    QString m_remoteDate; // the MDTM of the file being downloaded; empty: unknown
    bool m_askDate = true; // the server has not refused MDTM this session
    qint64 m_written
        = 0; // bytes kept of the download (after line-end conversion), resumed ones too
    qint64 m_uploadTotal = -1; // the bytes the upload under way sends in all
    QString m_partialTarget; // the target whose partial the download writes
    // The command awaiting its reply takes preliminary (1xx) replies; for any other command
    // they are progress only and never its final reply.
    bool m_preliminaryWanted = false;
    // A transfer's error waits for the server's reply to the abort, whose text it then carries.
    int m_pendingErrorCode = 0;
    QString m_pendingErrorText;
    bool m_pendingFromServer = false;
    bool m_closingByUser = false;
    bool m_replyProgress = false; // a read brought more than preliminary replies
    // Names the server gave are kept in its bytes (FtpNames.h); EncodeCommand sends them so.
    QByteArray EncodeCommand(const QString &text) const;
    // The current folder's names (or its path) are no UTF-8: typed names go out in Latin-1
    // there, unless the server speaks UTF-8.
    bool m_folderLatin1 = false;
    // The server announced UTF8 in its FEAT reply or took OPTS UTF8 ON.
    bool m_serverUtf8 = false;
    bool m_dataFinished = false, m_controlFinished = false, m_closeDataPending = false;
    bool m_transferRunning = false, m_listingFromCache = false;
    bool m_uploadAllowed = false; // the server has taken the STOR
    int m_abortReplies = 0; // final replies still due after an ABOR
    QByteArray m_pendingListing, m_uploadPending;
    qsizetype m_uploadSent = 0; // of m_uploadPending
    QByteArray m_receiveBuffer;
    QStringList m_rawLines;
    qint64 m_listingBytes = 0;
    TransferLimits m_limits;
    int m_leftOutUnsafe = 0; // listing lines dropped for names not safe to use
    FtpListingParser m_parser;
    QString m_downloadedText;
    QByteArray m_downloadedBytes;
    QStringList m_textLines;

    FtpReporter m_reporter;
    QTimer *m_noopTimer;
    quint16 m_noopSeconds = 30;
    bool m_asynchronous = true;
    QString m_versionWritten;

    bool m_busy = false;
    bool m_retrying = false;
    bool m_stepPending = false;
    bool m_batchDone = true;
    bool m_abortRequested = false;
    bool m_retryFinished = false;
    int m_retryCounter = 0;
    quint64 m_retryWait = 0;
    QString m_realServer;
    quint16 m_realPort = 21;
    bool m_resumeSupported = false;
    bool m_keepAlive = true;
    bool m_askResume = true;

    QString m_currentDirectory;
    TMFtpFileInfoList m_folders, m_files, m_incomingFolders, m_incomingFiles;

    Continuation m_continuation;
    QByteArray m_outgoing; // a command still to be sent when the socket has room
    Continuation m_outgoingContinuation;
    FtpReplyReader m_reader;
    bool m_loggedIn = false;
    bool m_controlConnected = false;
    bool m_inReply = false;
    bool m_disconnected = false;
    quint64 m_session = 0; // counts the sessions that ended
    int m_opCode = 0;
    QString m_transferType;

    // The batch under way.
    QStringList m_batchFiles, m_batchFolders;
    int m_batchIndex = 0;
    QString m_batchItem;
    QString m_renameTo;

    TMSocket *m_data1;
    TMSocket *m_data2;
    bool m_closeData = false;

    std::array<std::array<TMFtpEvent, ListenerSlots>, NotifyCodes> m_listeners;
};

} // namespace qd
