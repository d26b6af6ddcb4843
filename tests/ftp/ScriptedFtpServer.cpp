/*
 * Runs a scripted FTP server inside the test process, plus look-up and port helpers for tests. A
 * QTcpServer on a loopback port accepts clients, and each newer client replaces the one before.
 * Incoming bytes are split into CRLF lines, recorded and answered: first by Handler, then by the
 * scripted table, then by a table of standard replies. A flood set with Flood starts on connection
 * and is topped up on each bytesWritten. TableResolver answers from its table on a later
 * event-loop turn and skips cancelled ids.
 */
#include "ScriptedFtpServer.h"

#include "ftp/FtpMessages.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qd::test {

namespace {

// Fallback replies for verbs without a scripted reply; any other verb gets 500.
const QHash<QString, QByteArray> &StandardReplies()
{
    static const QHash<QString, QByteArray> replies = {
        { QStringLiteral("USER"), "331 Password required\r\n" },
        { QStringLiteral("PASS"), "230 Logged in\r\n" },
        { QStringLiteral("ACCT"), "230 Account accepted\r\n" },
        { QStringLiteral("SYST"), "215 UNIX Type: L8\r\n" },
        { QStringLiteral("TYPE"), "200 Type set\r\n" },
        { QStringLiteral("REST"), "350 Restarting\r\n" },
        { QStringLiteral("PWD"), "257 \"/\" is the current directory\r\n" },
        { QStringLiteral("CWD"), "250 Directory changed\r\n" },
        { QStringLiteral("CDUP"), "250 Directory changed\r\n" },
        { QStringLiteral("NOOP"), "200 NOOP ok\r\n" },
        { QStringLiteral("MKD"), "257 \"/new\" created\r\n" },
        { QStringLiteral("RMD"), "250 Removed\r\n" },
        { QStringLiteral("DELE"), "250 Deleted\r\n" },
        { QStringLiteral("RNFR"), "350 Ready for destination\r\n" },
        { QStringLiteral("RNTO"), "250 Renamed\r\n" },
        { QStringLiteral("QUIT"), "221 Goodbye\r\n" },
    };
    return replies;
}

} // namespace

ScriptedFtpServer::ScriptedFtpServer()
    : m_server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port, which Port() reads back.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] { NewConnection(); });
}

ScriptedFtpServer::~ScriptedFtpServer()
{
    if (m_client)
        m_client->abort();
}

quint16 ScriptedFtpServer::Port() const
{
    return m_server->serverPort();
}

void ScriptedFtpServer::NewConnection()
{
    // One client at a time: a newer connection aborts the older one, and the lambdas compare
    // against m_client so a replaced socket's signals are ignored.
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        ++m_connections;
        if (m_client)
            m_client->abort();
        m_client = client;
        // Drops any partial line of the previous client so it is not joined to the new client's
        // first command.
        m_buffer.clear();
        connect(client, &QTcpSocket::readyRead, this, [this, client] {
            if (client == m_client)
                ReadCommands();
        });
        connect(client, &QTcpSocket::bytesWritten, this, [this, client] {
            if (client == m_client)
                FloodMore();
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        if (!Greeting.isEmpty())
            client->write(Greeting);
        // m_flooded is not reset per connection, so the limit counts bytes over all connections
        // together.
        if (!m_floodChunk.isEmpty()) {
            client->write(m_floodPrefix);
            m_flooded += m_floodPrefix.size();
            FloodMore();
        }
    }
}

void ScriptedFtpServer::Flood(const QByteArray &prefix, const QByteArray &chunk, qint64 limit)
{
    m_floodPrefix = prefix;
    m_floodChunk = chunk;
    m_floodLimit = limit;
}

void ScriptedFtpServer::FloodMore()
{
    // Refilling stops once 256 KiB is queued; the next bytesWritten calls this again for more.
    if (m_floodChunk.isEmpty() || !m_client || m_client->state() != QAbstractSocket::ConnectedState)
        return;
    // A little in flight at a time: the client reads as the event loop turns.
    while (m_flooded < m_floodLimit && m_client->bytesToWrite() < 256 * 1024) {
        m_client->write(m_floodChunk);
        m_flooded += m_floodChunk.size();
    }
}

void ScriptedFtpServer::ReadCommands()
{
    m_buffer += m_client->readAll();
    qsizetype end;
    // For example, "USER a\r\nPA" yields the line "USER a" and keeps "PA" until the rest arrives.
    while ((end = m_buffer.indexOf("\r\n")) >= 0) {
        const QString line = QString::fromUtf8(m_buffer.left(end));
        RawCommands << m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        Commands << line;
        Answer(line);
        // Answer may close the client; once the socket is deleted the QPointer is null and reading
        // must stop.
        if (!m_client)
            return;
    }
}

void ScriptedFtpServer::Answer(const QString &line)
{
    QByteArray reply;
    if (Handler)
        reply = Handler(line);
    const QString verb = line.section(u' ', 0, 0).toUpper();
    if (reply.isNull()) {
        // A whole-line key such as "RETR a.txt" wins over the verb key "RETR".
        const QString key = m_replies.contains(line) ? line : verb;
        if (m_replies.contains(key)) {
            const QList<QByteArray> &list = m_replies[key];
            // With replies {r1, r2}, uses 0, 1, 2 pick r1, r2, r2. The count is per key and
            // survives new connections. An empty list gives a null reply, so nothing is sent.
            const int used = m_used[key]++;
            reply = list.isEmpty() ? QByteArray() : list.at(qMin<qsizetype>(used, list.size() - 1));
        } else {
            reply = StandardReplies().value(verb, "500 Unknown command\r\n");
        }
    }
    // An empty reply from Handler, as opposed to a null one, sends nothing.
    if (!reply.isEmpty() && m_client)
        m_client->write(reply);
    if (verb == QLatin1String("QUIT") && m_client)
        m_client->disconnectFromHost();
}

void ScriptedFtpServer::Send(const QByteArray &bytes)
{
    if (m_client)
        m_client->write(bytes);
}

void ScriptedFtpServer::CloseClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

bool ScriptedFtpServer::ClientConnected() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

QStringList ScriptedFtpServer::CommandsWith(const QString &verb) const
{
    QStringList result;
    for (const QString &line : Commands)
        if (line.section(u' ', 0, 0).toUpper() == verb)
            result << line;
    return result;
}

TableResolver::TableResolver()
{
    SetSocketResolver(this);
}

TableResolver::~TableResolver()
{
    SetSocketResolver(nullptr);
}

int TableResolver::Start(const QString &name, QObject *context, Done done)
{
    // Ids start at 1 and are never reused within one resolver.
    const int id = ++m_next;
    Asked << name;
    const QByteArray address = Names.value(name);
    // The zero-delay timer delivers the answer on a later turn, as a real resolver does; it is
    // dropped if context is destroyed first. A name missing from the table gives HostNotFound.
    QTimer::singleShot(0, context, [this, id, address, done] {
        if (m_cancelled.contains(id))
            return;
        if (address.isEmpty())
            done(SocketError::HostNotFound, 0);
        else
            done(SocketError::None, ::inet_addr(address.constData()));
    });
    return id;
}

quint16 UnusedLoopbackPort()
{
    QTcpServer probe;
    // The probe closes on return, so the port is free only at the moment of asking.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

RefusingLoopbackPort::RefusingLoopbackPort()
{
    // The socket is bound but never listens, so connections to its port are refused while it is
    // held. SOCK_CLOEXEC keeps child processes from inheriting it.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("RefusingLoopbackPort: cannot bind a loopback socket");
    // bind with port 0 chose the port, and getsockname read it back in network order.
    m_port = ntohs(address.sin_port);
}

RefusingLoopbackPort::~RefusingLoopbackPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace qd::test
