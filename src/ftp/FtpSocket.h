#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include <netinet/in.h>

class QSocketNotifier;
class QTimer;

namespace qd {

// Looks host names up for the sockets. The program uses the platform's resolver; tests put in
// one that answers from a table, so that no look-up leaves the machine.
class TMSocketResolver {
public:
    // socketError 0 and the first IPv4 address (network byte order), or a socket error number.
    using Done = std::function<void(int socketError, quint32 address)>;
    virtual ~TMSocketResolver() = default;
    // Starts a look-up whose result arrives later through done, called on the thread of context;
    // gives an id for Cancel.
    virtual int Start(const QString &name, QObject *context, Done done) = 0;
    virtual void Cancel(int id) = 0;
};

// The resolver every socket uses; nullptr puts the platform's back.
void SetSocketResolver(TMSocketResolver *resolver);
TMSocketResolver &SocketResolver();
// Look-ups of the platform's resolver whose result is still awaited.
int PendingPlatformLookups();

// One IPv4 TCP socket, non-blocking, whose readiness, connection, closing and look-ups arrive as
// events on the thread that owns it. A one-second countdown gives a pending look-up, connect or
// command a time-out. Errors are kept in LastError in the socket layer's numbering
// (SocketError); no operation throws.
class TMSocket : public QObject {
public:
    using Event = std::function<void(TMSocket *Sender)>;
    // A host name longer than this cannot be looked up.
    static constexpr int MaxHostName = 253;

    explicit TMSocket(QObject *parent = nullptr);
    ~TMSocket() override;
    TMSocket(const TMSocket &) = delete;
    TMSocket &operator=(const TMSocket &) = delete;

    Event OnHostResolved, OnConnected, OnDisconnected, OnTimeOut, OnRead, OnWrite, OnAccept;

    int TimeOut = 20; // seconds
    // False: a send or receive that would block is not an error (LastError stays 0).
    bool ReportWouldBlock = false;

    int Socket() const { return m_fd; }
    bool Connected() const { return m_connected; }
    int LastError() const { return m_lastError; }
    void SetLastError(int error) { m_lastError = error; }
    int Countdown() const { return m_countdown; }
    // Continues the countdown the last read notification stopped, from where it stood, so that
    // what was read does not renew it. False (nothing started) when none was running.
    bool ResumeTimeOut();
    bool LookupPending() const { return m_lookupPending; }

    // Trims the text; a dotted IPv4 address goes to Address (HostName emptied), anything else to
    // HostName (Address emptied). An empty text changes nothing.
    void SetServer(const QString &text);
    const QString &Server() const { return m_server; }
    const QString &Address() const { return m_address; }
    const QString &HostName() const { return m_hostName; }
    void SetAddressText(const QString &address) { m_address = address; }
    quint16 Port() const { return m_port; }
    void SetPortValue(quint16 port) { m_port = port; }

    void CreateSocket();
    void ResetSocket();
    // Remote endpoint: the address (an unparsable text gives the broadcast address, as the
    // classic routine does) and the port.
    void SetAddress(const QString &dotted);
    void SetPort(quint16 port);
    QString GetAddress() const;

    void ResolveHost(const QString &name);
    void UseResolvedAddress();
    void Connect();
    // Binds to the remote endpoint (then the local address and port to listen on) and listens
    // with a backlog of 2.
    void Listen();
    void Accept(TMSocket &listener);
    void Close();
    // Bytes moved; 0 when nothing was or the call failed.
    qint64 Send(const char *data, qint64 length);
    qint64 SendOutOfBand(const char *data, qint64 length);
    qint64 Receive(char *data, qint64 length);
    QString LocalAddress();
    quint16 LocalPort();
    void StartTimeOut(int seconds);

    // Read notifications can be held back while a reply is being handled; held data is reported
    // when they are on again.
    void SetReadEnabled(bool enabled);

protected:
    // A look-up finished (LastError tells how); fires OnHostResolved.
    virtual void HostResolved();

private:
    void Fire(const Event &event);
    void Watch(bool read, bool write);
    void ReadReady();
    void WriteReady();
    void TimerTick();
    void PeerClosed();
    void ReleaseSocket();
    void StoreErrno();

    int m_fd = -1;
    sockaddr_in m_remote {};
    bool m_connected = false;
    bool m_connecting = false;
    bool m_listening = false;
    bool m_readEnabled = true;
    int m_lastError = 0;
    int m_lookupId = 0;
    bool m_lookupPending = false;
    quint64 m_lookupGeneration = 0;
    quint64 m_generation = 0;
    quint32 m_resolved = 0;
    int m_countdown = 0;
    int m_countdownAtRead = 0;
    int m_tickLeftAtRead = 0; // milliseconds to the next tick when the read stopped it
    QString m_server, m_address, m_hostName;
    quint16 m_port = 0;
    std::unique_ptr<QSocketNotifier> m_readNotifier, m_writeNotifier;
    QTimer *m_timer;
};

} // namespace qd
