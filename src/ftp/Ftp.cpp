#include "ftp/Ftp.h"

#include "ftp/FtpCache.h"
#include "ftp/FtpNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace qd {

namespace {

const char *const VersionText = "Quarlo Desk FTP 1.0";
// Data read in one go before the event loop gets its turn again: a server that never stops
// sending must not freeze the program.
constexpr int MaxChunksPerRead = 16;
constexpr qint64 ChunkSize = 4096;

template <typename Handler, typename... Args>
void CallQuietly(const Handler &handler, Args &&...args)
{
    if (!handler)
        return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        // A handler's failure is not the component's.
    }
}

} // namespace

TMFtp::TMFtp(QObject *parent)
    : TMSocket(parent)
    , OnFtpInfo(m_reporter.OnFtpInfo)
    , OnFtpError(m_reporter.OnFtpError)
    , m_reporter(this)
    , m_noopTimer(new QTimer(this))
    , m_data1(new TMSocket(this))
    , m_data2(new TMSocket(this))
{
    m_noopTimer->setInterval(m_noopSeconds * 1000);
    connect(m_noopTimer, &QTimer::timeout, this, [this] { NoopTick(); });
    SetPortValue(21);
    TMSocket::OnConnected = [this](TMSocket *) { ControlConnectedEvent(); };
    TMSocket::OnDisconnected = [this](TMSocket *) { SessionClosed(); };
    TMSocket::OnRead = [this](TMSocket *) { ReadReplies(); };
    TMSocket::OnWrite = [this](TMSocket *) { FlushCommand(); };
    TMSocket::OnTimeOut = [this](TMSocket *) {
        // A session that has ended has nothing left to time out; its end was reported already.
        if (Socket() < 0 && !LookupPending())
            return;
        // While a data connection has a countdown of its own, a transfer longer than the
        // time-out is no silent server: the final reply comes when the data is through.
        if (m_data1->Countdown() > 0 || m_data2->Countdown() > 0) {
            StartTimeOut(TimeOut);
            return;
        }
        m_reporter.SetErrorText(QStringLiteral("Connection timed out"));
        Fail(FtpError::ConnectionTimeOut);
    };
}

TMFtp::~TMFtp()
{
    // The owner is going away: nothing may call back into it.
    TMSocket::OnDisconnected = nullptr;
    Close();
}

void TMFtp::SetAsynchronous(bool value)
{
    if (!m_busy)
        m_asynchronous = value;
}

quint16 TMFtp::NoopInterval() const
{
    return m_noopSeconds;
}

void TMFtp::SetNoopInterval(quint16 seconds)
{
    m_noopSeconds = seconds;
    if (seconds == 0)
        m_noopTimer->stop();
    else
        m_noopTimer->setInterval(int(seconds) * 1000);
}

QString TMFtp::Version() const
{
    return QString::fromLatin1(VersionText);
}

int TMFtp::AddListener(int code, TMFtpEvent handler)
{
    if (!handler || code < 1 || code > NotifyCodes)
        return -1;
    auto &table = m_listeners[std::size_t(code - 1)];
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i]) {
            table[i] = std::move(handler);
            return int(i) + 1;
        }
    }
    return -1;
}

void TMFtp::RemoveListener(int code, int slot)
{
    if (code < 1 || code > NotifyCodes || slot < 1 || slot > ListenerSlots)
        return;
    m_listeners[std::size_t(code - 1)][std::size_t(slot - 1)] = nullptr;
}

void TMFtp::Notify(int code)
{
    if (code < 1 || code > NotifyCodes)
        return;
    for (int slot = 0; slot < ListenerSlots; ++slot) {
        // A copy: the listener may remove itself while it runs.
        const TMFtpEvent listener = m_listeners[std::size_t(code - 1)][std::size_t(slot)];
        CallQuietly(listener, this);
    }
}

void TMFtp::FireEvent(const TMFtpEvent &event)
{
    const TMFtpEvent copy = event;
    CallQuietly(copy, this);
}

void TMFtp::NeedInfo(int need, QString &value, const QString &extra)
{
    if (!value.isEmpty() || !OnFtpNeedInfo)
        return;
    const TMFtpInfoNeededEvent handler = OnFtpNeedInfo;
    CallQuietly(handler, this, need, value, extra);
}

void TMFtp::Queue(void (TMFtp::*member)())
{
    QMetaObject::invokeMethod(
        this, [this, member] { (this->*member)(); }, Qt::QueuedConnection);
}

bool TMFtp::CheckSocketError()
{
    return m_reporter.CheckSocketError(LastError(), [this](int code) { Fail(code); });
}

// --- primitives -------------------------------------------------------------------------------

bool TMFtp::StartOperation()
{
    if (!m_controlConnected) {
        m_reporter.SetOperationOk(false);
        m_reporter.Info(FtpInfo::NotConnected, QString());
        return false;
    }
    if (m_busy || m_indexFetch == IndexFetch::Abandoning) {
        m_reporter.SetOperationOk(false);
        m_reporter.Info(FtpInfo::Busy, QString());
        return false;
    }
    // The user's command goes before the index file of the last listing.
    if (m_indexFetch != IndexFetch::None && !AbandonIndexFetch()) {
        m_reporter.SetOperationOk(false);
        m_reporter.Info(FtpInfo::NotConnected, QString());
        return false;
    }
    if (m_busy) {
        // Something else started while the fetch was being stopped.
        m_reporter.SetOperationOk(false);
        m_reporter.Info(FtpInfo::Busy, QString());
        return false;
    }
    m_busy = true;
    FireEvent(OnFtpBusy);
    Notify(FtpNotify::Busy);
    m_reporter.SetOperationOk(true);
    m_noopTimer->stop();
    m_reporter.SetLastErrorCode(0);
    return true;
}

void TMFtp::SendCommand(const QString &text, Continuation continuation)
{
    if (text.contains(u'\r') || text.contains(u'\n')) {
        // A name with a line break would smuggle a second command to the server.
        m_reporter.SetErrorText(QStringLiteral("Invalid character in a command"));
        m_reporter.Error(FtpError::Protocol);
        PostDone();
        return;
    }
    // The log reads the line as the user does: a kept byte of the server's that is no UTF-8
    // shows as its Latin-1 character, as the replies do.
    m_reporter.Info(FtpInfo::CommandSent, ReadableText(text) + QLatin1String("\r\n"));
    if (!m_controlConnected || Socket() < 0)
        return;
    m_continuation = nullptr;
    m_preliminaryWanted = false;
    QByteArray line = EncodeCommand(text) + "\r\n";
    while (!line.isEmpty()) {
        const qint64 sent = Send(line.constData(), line.size());
        if (sent <= 0) {
            if (CheckSocketError())
                return;
            break; // no room now: the rest goes when the socket reports room
        }
        line.remove(0, sent);
    }
    StartTimeOut(TimeOut);
    if (line.isEmpty()) {
        m_continuation = std::move(continuation);
    } else {
        m_outgoing = line;
        m_outgoingContinuation = std::move(continuation);
    }
}

QByteArray TMFtp::EncodeCommand(const QString &text) const
{
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0)
        return text.toUtf8();
    const QString verb = text.left(blank).toUpper();
    if (verb == QLatin1String("USER") || verb == QLatin1String("PASS")
        || verb == QLatin1String("ACCT"))
        return text.toUtf8();
    // A name the server gave goes back in its own bytes. A typed name goes out in UTF-8, except
    // where the server speaks no UTF-8 and the folder's names are single-byte: there it goes
    // out in Latin-1, so that it lists the way it was typed.
    if (!m_folderLatin1 || m_serverUtf8)
        return text.left(blank + 1).toUtf8() + ServerNameBytes(QStringView(text).mid(blank + 1));
    // A part that names a listed entry or a folder of the current path is the server's own
    // name, UTF-8 or not; only what was typed goes out single-byte.
    const QStringList folderParts = m_currentDirectory.split(u'/', Qt::SkipEmptyParts);
    QByteArray line = text.left(blank + 1).toUtf8();
    const QStringList parts = text.mid(blank + 1).split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            line += '/';
        const QString &part = parts[i];
        const bool listed = m_files.IndexOf(part) >= 0 || m_folders.IndexOf(part) >= 0
            || folderParts.contains(part);
        line += ServerNameBytes(part, !listed);
    }
    return line;
}

void TMFtp::FlushCommand()
{
    while (!m_outgoing.isEmpty() && Socket() >= 0) {
        const qint64 sent = Send(m_outgoing.constData(), m_outgoing.size());
        if (sent <= 0) {
            CheckSocketError();
            return;
        }
        m_outgoing.remove(0, sent);
    }
    if (m_outgoing.isEmpty() && m_outgoingContinuation)
        m_continuation = std::exchange(m_outgoingContinuation, nullptr);
}

void TMFtp::PostDone()
{
    m_continuation = nullptr;
    Queue(&TMFtp::OperationDone);
}

void TMFtp::SetTransferType(const QString &type, Continuation continuation)
{
    if (type != m_transferType) {
        m_transferType = type;
        SendCommand(QStringLiteral("TYPE ") + type, std::move(continuation));
    } else if (continuation) {
        continuation(QStringLiteral("299"));
    }
}

void TMFtp::SendCustomCommand(const QString &text, Continuation continuation)
{
    if (text.isEmpty()) {
        m_continuation = nullptr;
        PostDone();
        return;
    }
    if (!StartOperation())
        return;
    m_transferType.clear();
    if (!continuation) {
        const QString verb = text.section(u' ', 0, 0).toUpper();
        const QString argument = text.section(u' ', 1).trimmed();
        continuation
            = [this, verb, argument](const QString &reply) { CustomReply(verb, argument, reply); };
    }
    SendCommand(text, std::move(continuation));
    WaitWhileBusy();
}

QString TMFtp::ServerText(const QString &reply) const
{
    // Read by the user: a byte that is no UTF-8 shows as its Latin-1 character.
    if (m_reader.ClosedMultiLine() && m_reader.LastReply() == reply)
        return ReadableText(m_reader.ReplyLines().join(u'\n'));
    return ReadableText(reply);
}

void TMFtp::ReplyError(int code, const QString &reply)
{
    const QString text = ServerText(reply).trimmed();
    m_reporter.SetErrorText(
        text.isEmpty() ? QStringLiteral("Access denied or file not found") : text);
    m_reporter.Error(code);
}

void TMFtp::FailWithReply(int code, const QString &reply)
{
    m_reporter.SetErrorText(ServerText(reply).trimmed());
    Fail(code);
}

void TMFtp::Fail(int code)
{
    if (m_pendingErrorCode != 0) {
        // The transfer's own failure is the one to tell; the end of the session follows from it.
        m_reporter.SetErrorText(QString());
        ReportPendingError();
    } else {
        if (m_reporter.ErrorText().isEmpty())
            m_reporter.SetErrorText(FtpErrorText(code));
        m_reporter.Error(code);
    }
    // Reported once: the closing below is no second failure.
    m_continuation = nullptr;
    m_outgoing.clear();
    m_outgoingContinuation = nullptr;
    // A transfer cut short leaves the local file as it was.
    ResetTransfer();
    // Also a socket whose connect failed or is still pending: the session ends either way and
    // the retry logic takes over.
    if (Socket() >= 0 || LookupPending())
        Close();
}

void TMFtp::WaitWhileBusy()
{
    // Synchronous callers wait here; completions, time-outs and replies arrive as events, so
    // the wait ends without sleeping.
    QPointer<TMFtp> self(this);
    while (self && m_busy && !m_asynchronous)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// --- connecting -------------------------------------------------------------------------------

void TMFtp::Connect()
{
    m_retryCounter = Retries;
    m_busy = false;
    m_batchDone = true;
    m_stepPending = false;
    m_loggedIn = false;
    m_retryFinished = false;
    DoConnect();
}

void TMFtp::DoConnect()
{
    m_retrying = false;
    if (m_busy) {
        m_reporter.Info(FtpInfo::Busy, QString());
        return;
    }
    SetLastError(0);
    m_closingByUser = false;
    m_folderLatin1 = false;
    m_serverUtf8 = false;
    m_pendingErrorCode = 0;
    m_pendingErrorText.clear();
    m_currentDirectory.clear();
    m_reader.Reset();
    m_reporter.SetLastErrorCode(0);
    m_reporter.SetOperationOk(true);
    m_askResume = true;
    m_askDate = true;
    m_keepAlive = true;
    m_transferType.clear();
    m_outgoing.clear();
    m_continuation = nullptr;
    m_disconnected = false;
    --m_retryCounter;
    ResetSocket();
    if (CheckSocketError())
        return;

    if (ProxyServer.trimmed().isEmpty()) {
        ProxyType = proxyNone;
    } else if (ProxyType != proxyNone) {
        m_realServer = Server();
        m_realPort = Port();
        SetServer(ProxyServer);
        SetPortValue(quint16(ProxyPort));
    }
    if (Server().trimmed().isEmpty()) {
        QString answer;
        NeedInfo(FtpNeed::Server, answer);
        SetServer(answer.trimmed());
        if (Server().trimmed().isEmpty()) {
            m_reporter.SetErrorText(FtpErrorText(FtpError::NoServer));
            m_reporter.Error(FtpError::NoServer);
            PostDone();
            return;
        }
    }
    if (Port() == 0)
        SetPortValue(21);
    if (!Address().isEmpty()) {
        SetAddress(Address());
        SetPort(Port());
        TMSocket::Connect();
        CheckSocketError();
    } else {
        m_reporter.Info(FtpInfo::Resolving, HostName());
        ResolveHost(HostName());
        CheckSocketError();
    }
}

void TMFtp::HostResolved()
{
    if (CheckSocketError())
        return;
    UseResolvedAddress();
    SetPort(Port());
    SetAddressText(GetAddress());
    m_reporter.Info(FtpInfo::ConnectingTo, Address());
    TMSocket::Connect();
    CheckSocketError();
}

void TMFtp::ControlConnectedEvent()
{
    if (CheckSocketError())
        return;
    m_reporter.Info(FtpInfo::Connected, GetAddress());
    m_controlConnected = true;
    m_disconnected = false;
    m_inReply = false;
    m_reader.Reset();
    m_preliminaryWanted = false; // "120 ready in n minutes" is no greeting yet
    m_continuation = [this](const QString &reply) { GreetingReply(reply); };
    // A server that never greets times out like one that never answers.
    StartTimeOut(TimeOut);
}

void TMFtp::SessionClosed()
{
    // The server went away while a command of the user's awaited its reply or data moved: that
    // operation failed, and says so once.
    const bool transferring = m_kind != TransferKind::None;
    const bool interrupted = !m_closingByUser && m_loggedIn && m_opCode != FtpOp::KeepAlive
        && (m_continuation || !m_outgoing.isEmpty() || transferring);
    // The half-written temporary goes before the message: the user reading it finds no trace
    // of the broken download.
    ResetTransfer();
    if (m_pendingErrorCode != 0) {
        ReportPendingError();
    } else if (interrupted) {
        m_reporter.SetErrorText(transferring
                ? QStringLiteral("The server closed the connection during the transfer")
                : QStringLiteral("The server closed the connection"));
        m_reporter.Error(FtpError::PrematureDisconnect);
    }
    m_continuation = nullptr;
    m_outgoing.clear();
    if (!m_retrying)
        RetryOrGiveUp();
    // A closed connection that is not tried again ends the session, whatever closed it.
    if (!m_retrying)
        SessionEnded();
}

void TMFtp::RetryOrGiveUp()
{
    if (m_retryCounter < 0) {
        m_reporter.Info(FtpInfo::RetryFinished, QStringLiteral("Retry Finished"));
        m_retryFinished = true;
        return;
    }
    if (m_loggedIn || m_reporter.LastErrorCode() == 0)
        return;
    m_reporter.Info(FtpInfo::Retrying, QStringLiteral("Retrying..."));
    m_retrying = true;
    m_retryFinished = false;
    const quint64 attempt = ++m_retryWait;
    QTimer::singleShot(int(RetryInterval) * 1000, this, [this, attempt] {
        if (attempt == m_retryWait && m_retrying && !m_retryFinished)
            DoConnect();
    });
}

void TMFtp::SessionEnded()
{
    const bool wasConnected = m_controlConnected || !m_disconnected;
    EndIndexFetch();
    m_controlConnected = false;
    m_inReply = false;
    if (!wasConnected)
        return; // already ended
    m_reporter.Info(FtpInfo::NotConnected, QString());
    ++m_session;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_busy = false;
            m_noopTimer->stop();
            m_loggedIn = false;
            FireEvent(OnFtpQuit);
            Notify(FtpNotify::Quit);
            if (ReconnectMode == 1)
                Connect();
        },
        Qt::QueuedConnection);
    m_opCode = FtpOp::None;
    m_disconnected = true;
    m_batchDone = true;
    PostDone();
}

void TMFtp::Disconnect()
{
    if (!m_loggedIn)
        m_retryCounter = -1; // a logon under way is not tried again
    m_retryFinished = true;
    if (m_retrying) {
        m_retrying = false;
        SessionEnded();
        return;
    }
    if (Socket() < 0 && !LookupPending())
        return;
    m_closingByUser = true;
    // What the user ended is no failure, and no reply is waited for.
    m_pendingErrorCode = 0;
    m_pendingErrorText.clear();
    m_continuation = nullptr;
    m_outgoing.clear();
    m_outgoingContinuation = nullptr;
    if (m_controlConnected) {
        auto sendRaw = [this](const QByteArray &bytes, bool urgent) {
            if (Socket() >= 0)
                urgent ? SendOutOfBand(bytes.constData(), bytes.size())
                       : Send(bytes.constData(), bytes.size());
        };
        if (m_kind != TransferKind::None && !m_closeDataPending) {
            sendRaw(QByteArray("\xff\xf4", 2), false);
            sendRaw(QByteArray("\xff\xf2", 2), true);
            m_reporter.Info(FtpInfo::CommandSent, QStringLiteral("ABOR\r\n"));
            sendRaw("ABOR\r\n", false);
        }
        m_reporter.Info(FtpInfo::CommandSent, QStringLiteral("QUIT\r\n"));
        sendRaw("QUIT\r\n", false);
        SetLastError(0);
    }
    ResetTransfer();
    Close();
    if (m_controlConnected || !m_disconnected)
        SessionEnded();
}

void TMFtp::Abort()
{
    if (m_busy && m_closeDataPending && m_controlConnected) {
        // Asked again while the server has not confirmed the first stop: the session ends
        // rather than waiting on.
        Disconnect();
        FireEvent(OnAborted);
        Notify(FtpNotify::Aborted);
        return;
    }
    switch (m_opCode) {
    case FtpOp::None:
    case FtpOp::Logon:
        if (m_loggedIn)
            return;
        m_retryCounter = -1;
        m_retryFinished = true;
        if (m_retrying) {
            m_retrying = false;
            SessionEnded();
        } else {
            Close();
        }
        FireEvent(OnAborted);
        Notify(FtpNotify::Aborted);
        return;
    case FtpOp::RemoveDirectories:
    case FtpOp::DeleteFiles:
    case FtpOp::DeleteItems:
        if (m_busy) {
            m_batchDone = true;
            m_abortRequested = true;
        }
        return;
    case FtpOp::Download:
    case FtpOp::Upload:
    case FtpOp::List:
        if (m_busy && m_kind != TransferKind::None)
            StopTransfer(true);
        return;
    case FtpOp::DownloadBatch:
    case FtpOp::UploadBatch:
        if (m_busy) {
            m_batchDone = true;
            m_abortRequested = true;
            if (m_kind != TransferKind::None)
                StopTransfer(true);
        }
        return;
    default:
        return;
    }
}

// --- replies ----------------------------------------------------------------------------------

void TMFtp::ReadReplies()
{
    if (m_inReply)
        return;
    QPointer<TMFtp> self(this);
    m_replyProgress = false;
    char buffer[ChunkSize];
    for (int chunk = 0; chunk < MaxChunksPerRead; ++chunk) {
        const qint64 got = Receive(buffer, ChunkSize);
        if (got <= 0) {
            if (CheckSocketError())
                return;
            break;
        }
        const QByteArray bytes(buffer, got);
        // The log shows what came as the reader reads it: UTF-8, else Latin-1.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString received = utf8(bytes);
        if (utf8.hasError())
            received = QString::fromLatin1(bytes);
        m_reporter.Info(FtpInfo::Received, received);
        if (!self || Socket() < 0)
            return;
        if (!m_reader.Append(bytes)) {
            m_reporter.SetErrorText(QStringLiteral("Reply line too long"));
            Fail(FtpError::Protocol);
            return;
        }
        QString line;
        while (m_reader.NextLine(line)) {
            m_inReply = true;
            SetReadEnabled(false);
            HandleLine(line);
            if (!self)
                return;
            m_inReply = false;
            SetReadEnabled(true);
            if (Socket() < 0 || !m_controlConnected)
                return;
        }
    }
    // A reply still awaited keeps its countdown, also after a partial reply; preliminary replies
    // alone do not renew it, so a server that only ever says "wait" still times out.
    if (self && m_continuation && Socket() >= 0 && Countdown() <= 0) {
        const bool preliminaryOnly = !m_replyProgress && m_reader.PendingBytes() == 0;
        if (!preliminaryOnly || !ResumeTimeOut())
            StartTimeOut(TimeOut);
    }
}

void TMFtp::HandleLine(const QString &line)
{
    switch (m_reader.Assemble(line)) {
    case FtpReplyReader::Step::Overflow:
        m_reporter.SetErrorText(QStringLiteral("Reply too long"));
        Fail(FtpError::Protocol);
        return;
    case FtpReplyReader::Step::Final: {
        // A folder the server names in bytes that are no UTF-8: new names there are
        // single-byte too.
        if (m_reader.LastLineLatin1() && line.startsWith(u'2')) {
            QString folder;
            if (QuotedFolder(line, folder) && HoldsRawBytes(folder))
                m_folderLatin1 = true;
        }
        if (m_reader.ClosedMultiLine())
            m_reporter.Info(FtpInfo::MultiLineDone, QString());
        // A preliminary reply never renews the time the command has left; to a command that
        // takes no data it is no reply at all: its own final reply is still to come.
        if (line.startsWith(u'1')) {
            if (!m_preliminaryWanted)
                return;
        } else {
            m_replyProgress = true;
        }
        // One reply, one call: a stray line later finds no continuation.
        const Continuation continuation = std::exchange(m_continuation, nullptr);
        if (continuation)
            continuation(line);
        if (!m_continuation)
            StartTimeOut(0);
        return;
    }
    default:
        m_replyProgress = true;
        return;
    }
}

// --- completion -------------------------------------------------------------------------------

void TMFtp::OperationDone()
{
    if (m_indexFetch != IndexFetch::None) {
        // Background work: the user's operation ended long ago and is not reported again.
        IndexFetchDone();
        return;
    }
    if (m_batchDone) {
        m_busy = false;
        if (m_noopSeconds > 0)
            m_noopTimer->start();
        if (m_abortRequested) {
            m_abortRequested = false;
            FireEvent(OnAborted);
            Notify(FtpNotify::Aborted);
        }
        FireEvent(OnFtpReady);
        Notify(FtpNotify::Ready);
    } else {
        m_stepPending = false;
    }
    if (m_closeData) {
        m_data1->Close();
        m_data2->Close();
        m_closeData = false;
    }

    const int op = m_opCode;
    const bool done = m_batchDone;
    auto finish = [this] { m_opCode = FtpOp::None; };
    switch (op) {
    case FtpOp::Logon:
        finish();
        m_loggedIn = true;
        m_retryFinished = true;
        FireEvent(OnLoggedIn);
        Notify(FtpNotify::LoggedIn);
        break;
    case FtpOp::ChangeDirectory:
    case FtpOp::ParentDirectory:
        finish();
        FireEvent(OnDirectoryChanged);
        Notify(FtpNotify::DirectoryChanged);
        break;
    case FtpOp::MakeDirectory:
        if (done) {
            finish();
            FireEvent(OnDirectoryCreated);
            Notify(FtpNotify::DirectoryCreated);
        }
        break;
    case FtpOp::RemoveDirectories:
        if (done) {
            finish();
            FireEvent(OnDirectoryDeleted);
            Notify(FtpNotify::DirectoryDeleted);
        }
        break;
    case FtpOp::DeleteFiles:
        if (done) {
            finish();
            FireEvent(OnFileDeleted);
            Notify(FtpNotify::FileDeleted);
        }
        break;
    case FtpOp::DeleteItems:
        if (done) {
            finish();
            FireEvent(OnFileDeleted);
            Notify(FtpNotify::FileDeleted);
            FireEvent(OnDirectoryDeleted);
            Notify(FtpNotify::DirectoryDeleted);
        }
        break;
    case FtpOp::Download:
    case FtpOp::DownloadBatch:
        if (done) {
            finish();
            if (m_reporter.LastErrorCode() == 0) {
                FireEvent(OnFileReceived);
                Notify(FtpNotify::FileReceived);
            }
        }
        break;
    case FtpOp::Upload:
    case FtpOp::UploadBatch:
        if (done) {
            finish();
            FireEvent(OnFileStored);
            Notify(FtpNotify::FileStored);
        }
        break;
    case FtpOp::List:
        finish();
        FireEvent(OnListingDone);
        Notify(FtpNotify::ListingDone);
        QueueIndexFetch();
        break;
    case FtpOp::Rename:
        if (done) {
            finish();
            FireEvent(OnFileRenamed);
            Notify(FtpNotify::FileRenamed);
        }
        break;
    default:
        finish();
        break;
    }
    if (!m_batchDone && !m_stepPending
        && (op == FtpOp::RemoveDirectories || op == FtpOp::DeleteFiles || op == FtpOp::DeleteItems
            || op == FtpOp::DownloadBatch || op == FtpOp::UploadBatch))
        BatchStep();
}

void TMFtp::NoopTick()
{
    if (m_busy || !m_loggedIn || !m_keepAlive || m_indexFetch != IndexFetch::None)
        return;
    m_busy = true;
    m_opCode = FtpOp::KeepAlive;
    SendCommand(QStringLiteral("NOOP"), [this](const QString &reply) {
        if (reply.startsWith(QLatin1String("50")))
            m_keepAlive = false;
        m_busy = false;
    });
}

void TMFtp::DropFolderCache(const QString &folder)
{
    for (const bool folders : { true, false })
        QFile::remove(CacheFileName(Server(), Username, folder, Port(), folders));
}

} // namespace qd
