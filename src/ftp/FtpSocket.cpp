/*
 * Wraps a non-blocking IPv4 TCP socket and drives it from the Qt event loop. QSocketNotifiers on
 * the descriptor call ReadReady and WriteReady, which turn readiness into the OnConnected, OnRead,
 * OnWrite, OnAccept and OnDisconnected callbacks. Host names go through a replaceable resolver, by
 * default one built on QHostInfo, and a result that arrives after its look-up was cancelled or
 * replaced is ignored. A one-second QTimer counts down a time-out that calls OnTimeOut or closes
 * the socket. m_generation rises on every release of the descriptor, so code that fires callbacks
 * can tell that a handler closed or reopened the socket meanwhile.
 */
#include "ftp/FtpSocket.h"

#include "ftp/FtpMessages.h"

#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace qd {

namespace {

// The platform's look-up. Qt keeps a functor handed to lookupHost beyond an aborted look-up, so
// the callbacks stay here, keyed by look-up id: a cancelled look-up drops its callback at once and
// a late result finds nothing to call.
class PlatformResolver final : public QObject, public TMSocketResolver {
    Q_OBJECT
public:
    // The callback is kept with a QPointer to its context, so a result that arrives after the
    // context is destroyed is dropped without a call.
    int Start(const QString &name, QObject *context, Done done) override
    {
        const int id = QHostInfo::lookupHost(name, this, SLOT(LookedUp(QHostInfo)));
        m_pending.insert(id, Pending { QPointer<QObject>(context), std::move(done) });
        return id;
    }
    void Cancel(int id) override
    {
        // The entry is removed before aborting, so a result already queued finds nothing in
        // LookedUp.
        if (m_pending.remove(id))
            QHostInfo::abortHostLookup(id);
    }
    int PendingCount() const { return int(m_pending.size()); }

private slots:
    void LookedUp(const QHostInfo &info)
    {
        const auto found = m_pending.find(info.lookupId());
        if (found == m_pending.end())
            return;
        // The entry is moved out and erased before the callback runs, so a callback that starts or
        // cancels a look-up does not touch it.
        const Pending pending = std::move(found.value());
        m_pending.erase(found);
        if (!pending.context)
            return;
        if (info.error() != QHostInfo::NoError) {
            pending.done(SocketError::HostNotFound, 0);
            return;
        }
        // Only the first IPv4 address is handed on, converted to network byte order; a host with
        // only IPv6 addresses reports NoData.
        for (const QHostAddress &address : info.addresses()) {
            bool isIpv4 = false;
            const quint32 value = address.toIPv4Address(&isIpv4);
            if (isIpv4) {
                pending.done(SocketError::None, htonl(value));
                return;
            }
        }
        pending.done(SocketError::NoData, 0);
    }

private:
    struct Pending {
        QPointer<QObject> context;
        Done done;
    };
    QHash<int, Pending> m_pending;
};

PlatformResolver &Platform()
{
    // Built on first use and kept until the program ends, so it outlives every socket's pending
    // look-up.
    static PlatformResolver platform;
    return platform;
}

// When set, it replaces the platform resolver for every later Start and Cancel; nothing here
// deletes it.
TMSocketResolver *g_resolver = nullptr;

bool IsWouldBlock(int error)
{
    // EINPROGRESS comes from a non-blocking connect; the others come from send or recv on a full
    // or empty socket.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

} // namespace

void SetSocketResolver(TMSocketResolver *resolver)
{
    g_resolver = resolver;
}

TMSocketResolver &SocketResolver()
{
    return g_resolver ? *g_resolver : Platform();
}

// Counts only the platform resolver's look-ups, even while another resolver is set.
int PendingPlatformLookups()
{
    return Platform().PendingCount();
}

TMSocket::TMSocket(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // Only the family is set here; the address comes from SetAddress or UseResolvedAddress and the
    // port from SetPort.
    m_remote.sin_family = AF_INET;
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { TimerTick(); });
}

// The notifiers go before the descriptor they watch is closed. No OnDisconnected is fired here.
TMSocket::~TMSocket()
{
    if (m_lookupPending)
        SocketResolver().Cancel(m_lookupId);
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void TMSocket::Fire(const Event &event)
{
    if (!event)
        return;
    try {
        event(this);
    } catch (...) {
        // A handler's failure must not unwind through the event loop.
    }
}

void TMSocket::StoreErrno()
{
    m_lastError = SocketErrorFromErrno(errno);
}

void TMSocket::SetServer(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_server = trimmed;
    in_addr parsed {};
    // Only a text that really is a dotted address counts as one: "3host.example" is a name.
    if (::inet_pton(AF_INET, trimmed.toLatin1().constData(), &parsed) == 1
        && trimmed == QString::fromLatin1(trimmed.toLatin1())) {
        m_address = trimmed;
        m_hostName.clear();
    } else {
        m_hostName = trimmed;
        m_address.clear();
    }
}

void TMSocket::CreateSocket()
{
    if (m_fd >= 0)
        return;
    // Does nothing while a descriptor is open; on failure m_fd stays -1 and m_lastError holds the
    // reason.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m_lastError = m_fd < 0 ? SocketErrorFromErrno(errno) : 0;
}

void TMSocket::ReleaseSocket()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_connected = false;
    m_connecting = false;
    m_listening = false;
    // A new generation tells PeerClosed, and anything holding the old value, that this descriptor
    // is gone, even if a new one has since taken its place.
    ++m_generation;
}

void TMSocket::ResetSocket()
{
    ReleaseSocket();
    CreateSocket();
}

void TMSocket::SetAddress(const QString &dotted)
{
    // inet_addr gives INADDR_NONE for text that is not an address, which is the same value as
    // 255.255.255.255.
    m_remote.sin_addr.s_addr = ::inet_addr(dotted.toLatin1().constData());
}

void TMSocket::SetPort(quint16 port)
{
    m_remote.sin_port = htons(port);
}

QString TMSocket::GetAddress() const
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &m_remote.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

void TMSocket::ResolveHost(const QString &name)
{
    // A second call while a look-up is pending is ignored.
    if (m_lookupPending)
        return;
    if (name.isEmpty() || name.size() > MaxHostName) {
        m_lastError = SocketError::HostNotFound;
        return;
    }
    m_lastError = 0;
    m_lookupPending = true;
    const quint64 generation = ++m_lookupGeneration;
    const int id
        = SocketResolver().Start(name, this, [this, generation](int error, quint32 address) {
              // A result from an earlier look-up that was cancelled, or replaced by a newer one,
              // fails the generation test and is dropped.
              if (!m_lookupPending || generation != m_lookupGeneration)
                  return; // cancelled
              m_lookupPending = false;
              m_lookupId = 0;
              StartTimeOut(0);
              m_lastError = error;
              if (error == 0)
                  m_resolved = address;
              HostResolved();
          });
    // A resolver may call back before Start returns. Then m_lookupPending is already false, and no
    // id or time-out is kept.
    if (m_lookupPending) {
        m_lookupId = id;
        StartTimeOut(TimeOut);
    }
}

void TMSocket::HostResolved()
{
    Fire(OnHostResolved);
}

void TMSocket::UseResolvedAddress()
{
    // Copies the last successful look-up's address, already in network order, into the connect
    // target.
    m_remote.sin_addr.s_addr = m_resolved;
}

void TMSocket::Watch(bool read, bool write)
{
    if (m_fd < 0)
        return;
    // Notifiers are made once per descriptor, and ReleaseSocket drops them. Reading stays off
    // while SetReadEnabled has turned it off.
    if (!m_readNotifier) {
        m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_readNotifier.get(), &QSocketNotifier::activated, this, [this] { ReadReady(); });
    }
    if (!m_writeNotifier) {
        m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] { WriteReady(); });
    }
    m_readNotifier->setEnabled(read && m_readEnabled);
    m_writeNotifier->setEnabled(write);
}

void TMSocket::SetReadEnabled(bool enabled)
{
    m_readEnabled = enabled;
    // Applied to the notifier only on a connected or listening socket; otherwise it takes effect
    // at the next Watch.
    if (m_readNotifier && (m_connected || m_listening))
        m_readNotifier->setEnabled(enabled);
}

void TMSocket::Connect()
{
    if (m_fd < 0) {
        m_lastError = SocketError::NotSocket;
        return;
    }
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&m_remote), sizeof m_remote) == 0) {
        // Done at once (it happens on loopback): reported like a later completion, after the
        // caller has returned.
        m_lastError = 0;
        m_connecting = true;
        Watch(false, true);
        StartTimeOut(TimeOut);
        return;
    }
    const int error = errno;
    if (IsWouldBlock(error)) {
        m_connecting = true;
        Watch(false, true);
        // With ReportWouldBlock the caller sees WouldBlock and no countdown starts. Otherwise the
        // error reads 0 and the TimeOut countdown runs until WriteReady.
        m_lastError = ReportWouldBlock ? int(SocketError::WouldBlock) : 0;
        if (!ReportWouldBlock)
            StartTimeOut(TimeOut);
        return;
    }
    m_lastError = SocketErrorFromErrno(error);
}

void TMSocket::Listen()
{
    if (m_fd < 0) {
        m_lastError = SocketError::NotSocket;
        return;
    }
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Binds to m_remote, so the address and port set before name the local end. A failing
    // SO_REUSEADDR is ignored.
    if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&m_remote), sizeof m_remote) != 0) {
        StoreErrno();
        return;
    }
    if (::listen(m_fd, 2) != 0) {
        StoreErrno();
        return;
    }
    m_lastError = 0;
    m_listening = true;
    Watch(true, false);
}

void TMSocket::Accept(TMSocket &listener)
{
    socklen_t length = sizeof m_remote;
    // Takes the listener's pending connection into this socket, replacing any descriptor it had,
    // and m_remote becomes the peer's address. The listener keeps listening.
    const int fd = ::accept4(listener.m_fd, reinterpret_cast<sockaddr *>(&m_remote), &length,
        SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        StoreErrno();
        return;
    }
    ReleaseSocket();
    m_fd = fd;
    m_lastError = 0;
    m_connected = true;
    Watch(true, false);
}

void TMSocket::Close()
{
    // A pending look-up and countdown are cancelled even without a descriptor, but OnDisconnected
    // fires only when one was open.
    if (m_lookupPending) {
        SocketResolver().Cancel(m_lookupId);
        m_lookupPending = false;
        m_lookupId = 0;
    }
    StartTimeOut(0);
    if (m_fd < 0)
        return;
    ReleaseSocket();
    m_lastError = 0;
    Fire(OnDisconnected);
}

qint64 TMSocket::Send(const char *data, qint64 length)
{
    if (m_fd < 0) {
        m_lastError = SocketError::NotSocket;
        return 0;
    }
    // Returns the bytes taken, which may be fewer than length. MSG_NOSIGNAL turns a write to a
    // closed peer into an EPIPE error instead of a SIGPIPE.
    const ssize_t sent = ::send(m_fd, data, size_t(length), MSG_NOSIGNAL);
    if (sent > 0) {
        m_lastError = 0;
        return sent;
    }
    if (sent < 0 && IsWouldBlock(errno)) {
        m_lastError = ReportWouldBlock ? int(SocketError::WouldBlock) : 0;
        // Like the socket layer this copies: one write notification once there is room again.
        if (m_writeNotifier && m_connected)
            m_writeNotifier->setEnabled(true);
        return 0;
    }
    if (sent < 0)
        StoreErrno();
    return 0;
}

qint64 TMSocket::SendOutOfBand(const char *data, qint64 length)
{
    if (m_fd < 0) {
        m_lastError = SocketError::NotSocket;
        return 0;
    }
    const ssize_t sent = ::send(m_fd, data, size_t(length), MSG_NOSIGNAL | MSG_OOB);
    if (sent > 0) {
        m_lastError = 0;
        return sent;
    }
    // Unlike Send, a full buffer here does not arm the write notifier.
    if (sent < 0)
        m_lastError = IsWouldBlock(errno) && !ReportWouldBlock ? 0 : SocketErrorFromErrno(errno);
    return 0;
}

qint64 TMSocket::Receive(char *data, qint64 length)
{
    if (m_fd < 0) {
        m_lastError = SocketError::NotSocket;
        return 0;
    }
    const ssize_t got = ::recv(m_fd, data, size_t(length), 0);
    if (got > 0) {
        m_lastError = 0;
        return got;
    }
    // A closed peer (recv gives 0) leaves m_lastError unchanged and returns 0; closing is noticed
    // in ReadReady.
    if (got < 0)
        m_lastError = IsWouldBlock(errno) && !ReportWouldBlock ? 0 : SocketErrorFromErrno(errno);
    return 0;
}

QString TMSocket::LocalAddress()
{
    if (m_fd < 0)
        return {};
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        StoreErrno();
        return {};
    }
    m_lastError = 0;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

quint16 TMSocket::LocalPort()
{
    if (m_fd < 0)
        return 0;
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        StoreErrno();
        return 0;
    }
    m_lastError = 0;
    return ntohs(local.sin_port);
}

void TMSocket::StartTimeOut(int seconds)
{
    // Zero or less only stops the countdown. Example: StartTimeOut(30) fires after 30 one-second
    // ticks.
    m_timer->stop();
    m_countdown = 0;
    if (seconds > 0) {
        m_countdown = seconds;
        m_timer->start(1000);
    }
}

bool TMSocket::ResumeTimeOut()
{
    // Restores the countdown that ReadReady stopped before OnRead; the first tick lasts what was
    // left of the interrupted second, at least 1 ms. Example: 12 ticks left with 400 ms remaining
    // resumes as 12 ticks, the first after 400 ms. The saved count is used up, so a second call
    // returns false.
    if (m_countdownAtRead <= 0)
        return false;
    m_timer->stop();
    m_countdown = std::exchange(m_countdownAtRead, 0);
    m_timer->start(std::max(1, m_tickLeftAtRead));
    return true;
}

void TMSocket::TimerTick()
{
    if (m_timer->interval() != 1000)
        m_timer->start(1000); // after a resumed countdown's first, shorter tick
    --m_countdown;
    if (m_countdown != 0)
        return;
    // Without OnTimeOut, the time-out closes the socket, which fires OnDisconnected.
    if (OnTimeOut)
        Fire(OnTimeOut);
    else
        Close();
}

void TMSocket::WriteReady()
{
    // The write notifier is one-shot: turned off on every call and turned on again by Send on a
    // full buffer.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_connecting) {
        m_connecting = false;
        int error = 0;
        socklen_t length = sizeof error;
        // A finished connect's outcome is read from SO_ERROR. OnConnected fires on success and
        // failure alike, and m_lastError tells which.
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        m_lastError = SocketErrorFromErrno(error);
        m_connected = error == 0;
        if (m_connected)
            Watch(true, false);
        StartTimeOut(0);
        Fire(OnConnected);
        return;
    }
    Fire(OnWrite);
}

void TMSocket::ReadReady()
{
    if (m_listening) {
        Fire(OnAccept);
        return;
    }
    char probe = 0;
    // A one-byte MSG_PEEK tells data from end of stream without taking anything: data fires
    // OnRead, while zero bytes or a hard error means the peer is gone.
    const ssize_t got = ::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) {
        // The countdown stops before the handler runs, so a command the handler sends keeps
        // the countdown it starts.
        m_countdownAtRead = m_countdown;
        m_tickLeftAtRead = m_countdown > 0 ? m_timer->remainingTime() : 0;
        StartTimeOut(0);
        Fire(OnRead);
        return;
    }
    if (got < 0 && IsWouldBlock(errno))
        return;
    m_lastError = got < 0 ? SocketErrorFromErrno(errno) : 0;
    PeerClosed();
}

void TMSocket::PeerClosed()
{
    QPointer<TMSocket> self(this);
    const quint64 generation = m_generation;
    // The error is saved first because the handlers below may change m_lastError.
    const int error = m_lastError;
    if (m_connected) {
        // Whatever is still queued is handed out first.
        Fire(OnRead);
        // A destroyed socket, or a changed generation because a handler closed or reopened it,
        // ends the work here so that a new descriptor is not shut down.
        if (!self || generation != m_generation)
            return;
        Fire(OnWrite);
        if (!self || generation != m_generation)
            return;
        ::shutdown(m_fd, SHUT_RDWR);
    }
    // On a socket that never connected, such as a failed connect or a listener, no handlers run
    // before the release.
    ReleaseSocket();
    // A closed connection waits for nothing: a countdown left running would report a time-out
    // after the close was already reported.
    StartTimeOut(0);
    m_lastError = error;
    Fire(OnDisconnected);
}

} // namespace qd

#include "FtpSocket.moc"
