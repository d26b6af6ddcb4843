/*
 * Tests TMSocket, an event-driven socket whose results come back through handlers such as
 * OnConnected, OnRead and OnDisconnected. The tests run it against Qt loopback servers and
 * sockets. EventLog records those handler calls in order, and each test waits with QTest::qWaitFor
 * or qWait, which process events while waiting, so that asynchronous results can arrive. The
 * countdown started by connects, look-ups and StartTimeOut is covered too, as are parsing of
 * server text into address or host name, look-ups through a table resolver and the platform
 * resolver, listening and accepting, held reads and sends to a broken connection.
 */
#include "ftp/FtpSocket.h"
#include "ftp/FtpMessages.h"

#include "FtpTestSupport.h"
#include "ScriptedFtpServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qd {
namespace {

using test::TableResolver;

// Records the socket's events in order.
struct EventLog {
    QStringList events;
    // Assigns every handler, so a test that sets one of them afterwards replaces the log's entry
    // for that event and must record it itself.
    void Attach(TMSocket &socket)
    {
        socket.OnHostResolved = [this](TMSocket *) { events << QStringLiteral("resolved"); };
        socket.OnConnected = [this](TMSocket *) { events << QStringLiteral("connected"); };
        socket.OnDisconnected = [this](TMSocket *) { events << QStringLiteral("disconnected"); };
        socket.OnTimeOut = [this](TMSocket *) { events << QStringLiteral("timeout"); };
        socket.OnRead = [this](TMSocket *) { events << QStringLiteral("read"); };
        socket.OnWrite = [this](TMSocket *) { events << QStringLiteral("write"); };
        socket.OnAccept = [this](TMSocket *) { events << QStringLiteral("accept"); };
    }
};

// Only starts the connect; its outcome arrives later as an OnConnected call.
void ConnectTo(TMSocket &socket, quint16 port)
{
    socket.CreateSocket();
    socket.SetAddress(QStringLiteral("127.0.0.1"));
    socket.SetPort(port);
    socket.Connect();
}

TEST(FtpSocketTest, ConnectReadAndPeerCloseArriveAsEventsInOrder)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TMSocket socket;
    EventLog log;
    log.Attach(socket);
    QByteArray received;
    // Replaces the log's read handler, so it records "read" itself and takes up to 64 bytes per
    // event.
    socket.OnRead = [&](TMSocket *s) {
        log.events << QStringLiteral("read");
        char buffer[64];
        const qint64 got = s->Receive(buffer, sizeof buffer);
        received += QByteArray(buffer, got);
    };
    ConnectTo(socket, server.serverPort());
    EXPECT_EQ(socket.LastError(), 0);
    // A pending connect arms the countdown at the full TimeOut.
    EXPECT_EQ(socket.Countdown(), socket.TimeOut) << "a started connect arms the countdown";
    EXPECT_TRUE(log.events.isEmpty()) << "the connect result arrives later";
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.Connected(); }, 60000));
    EXPECT_EQ(log.events, QStringList { QStringLiteral("connected") });
    // The connection may already be queued on the server; otherwise this waits for it.
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(60000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    EXPECT_EQ(socket.Send("hello", 5), 5);
    ASSERT_TRUE(peer->waitForReadyRead(60000));
    EXPECT_EQ(peer->readAll(), "hello");

    peer->write("reply");
    peer->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received == "reply"; }, 60000));
    log.events.clear();
    peer->write("tail");
    peer->flush();
    // "tail" is written right before the close, so data still queued must be delivered before the
    // disconnect event.
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.events.contains(QStringLiteral("disconnected")); }, 60000));
    EXPECT_EQ(received, "replytail") << "data queued before the close is still handed out";
    EXPECT_EQ(log.events.last(), QStringLiteral("disconnected"));
    EXPECT_EQ(log.events.mid(log.events.size() - 3),
        (QStringList {
            QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("disconnected") }))
        << "a peer's close drains with a read and a write, then disconnects";
    EXPECT_FALSE(socket.Connected());
    // After the peer's close the socket handle is released, shown as -1.
    EXPECT_EQ(socket.Socket(), -1);
}

// The refused port of the tests stays refused while they run: a port merely found unused was
// now and then taken by a server of a test running beside them, which the connect then reached.
TEST(FtpSocketTest, ARefusingTestPortCannotBeTakenByAnotherServer)
{
    // RefusingLoopbackPort holds its port so that listening on it fails and connecting to it is
    // refused.
    const test::RefusingLoopbackPort refusing;
    QTcpServer other;
    EXPECT_FALSE(other.listen(QHostAddress::LocalHost, refusing.Port()));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, refusing.Port());
    EXPECT_FALSE(client.waitForConnected(5000));
    EXPECT_EQ(client.error(), QAbstractSocket::ConnectionRefusedError);
}

TEST(FtpSocketTest, RefusedConnectReportsItsErrorWithoutReadOrWrite)
{
    TMSocket socket;
    EventLog log;
    log.Attach(socket);
    const test::RefusingLoopbackPort refusing;
    ConnectTo(socket, refusing.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.isEmpty(); }, 60000));
    // A refused connect is still reported through OnConnected, so a handler must check Connected
    // or LastError to tell success from failure.
    EXPECT_EQ(log.events, QStringList { QStringLiteral("connected") });
    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(socket.LastError(), SocketError::ConnectionRefused);
    EXPECT_EQ(socket.Countdown(), 0) << "the connect result stops the countdown";
    // Closing after a failed connect still fires the disconnect event.
    socket.Close();
    EXPECT_EQ(log.events.last(), QStringLiteral("disconnected"));
}

TEST(FtpSocketTest, CloseDisconnectsAtOnce)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TMSocket socket;
    EventLog log;
    log.Attach(socket);
    ConnectTo(socket, server.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.Connected(); }, 60000));
    log.events.clear();
    socket.Close();
    EXPECT_EQ(log.events, QStringList { QStringLiteral("disconnected") });
    EXPECT_EQ(socket.Socket(), -1);
    EXPECT_FALSE(socket.Connected());
    socket.Close(); // nothing left to close: no second event
    EXPECT_EQ(log.events.size(), 1);
}

TEST(FtpSocketTest, CountdownFiresOnceAtZero)
{
    TMSocket socket;
    EventLog log;
    log.Attach(socket);
    // Arms a countdown of 1 with no connection at all. The timeout fires once at zero, and the
    // countdown then keeps running below zero with no further events.
    socket.StartTimeOut(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.isEmpty(); }, 60000));
    // The timer keeps counting until someone stops it, and fires no more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.Countdown() < 0; }, 60000));
    EXPECT_EQ(log.events, QStringList { QStringLiteral("timeout") });
    // Zero stops the countdown; its value then stays the same through the 1200 ms wait.
    socket.StartTimeOut(0);
    const int stopped = socket.Countdown();
    QTest::qWait(1200);
    EXPECT_EQ(socket.Countdown(), stopped);
}

TEST(FtpSocketTest, CountdownWithoutHandlerClosesTheSocket)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TMSocket socket;
    bool disconnected = false;
    socket.OnDisconnected = [&](TMSocket *) { disconnected = true; };
    ConnectTo(socket, server.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.Connected(); }, 60000));
    // With no OnTimeOut handler set, reaching zero closes the socket, which fires OnDisconnected
    // and releases the handle.
    socket.StartTimeOut(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected; }, 60000));
    EXPECT_EQ(socket.Socket(), -1);
}

TEST(FtpSocketTest, ServerTextIsAnAddressOnlyWhenItParsesAsOne)
{
    const struct {
        const char *text;
        const char *address;
        const char *hostName;
    } cases[] = {
        { " 127.0.0.1 ", "127.0.0.1", "" },
        { "10.1.2.3", "10.1.2.3", "" },
        { "3host.example", "", "3host.example" },
        { "1.2.3", "", "1.2.3" },
        { "ftp.example.org", "", "ftp.example.org" },
        { "999.1.1.1", "", "999.1.1.1" },
    };
    for (const auto &c : cases) {
        TMSocket socket;
        socket.SetServer(QString::fromLatin1(c.text));
        EXPECT_EQ(socket.Address(), QLatin1String(c.address)) << c.text;
        EXPECT_EQ(socket.HostName(), QLatin1String(c.hostName)) << c.text;
        EXPECT_EQ(socket.Server(), QString::fromLatin1(c.text).trimmed());
    }
    TMSocket socket;
    socket.SetServer(QStringLiteral("ftp.example.org"));
    // Blank text is ignored, so the earlier host name survives.
    socket.SetServer(QStringLiteral("   "));
    EXPECT_EQ(socket.HostName(), QStringLiteral("ftp.example.org"))
        << "an empty text changes nothing";
}

TEST(FtpSocketTest, LookUpsGoThroughTheResolver)
{
    // The table resolver answers only the names put in Names and records every query in Asked.
    TableResolver resolver;
    resolver.Names[QStringLiteral("ftp.test")] = "127.0.0.1";
    TMSocket socket;
    EventLog log;
    log.Attach(socket);

    socket.ResolveHost(QStringLiteral("ftp.test"));
    // A pending look-up arms the countdown at TimeOut; by the time the result has been used, the
    // countdown is back at 0.
    EXPECT_TRUE(socket.LookupPending());
    EXPECT_EQ(socket.Countdown(), socket.TimeOut);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.isEmpty(); }, 60000));
    EXPECT_EQ(socket.LastError(), 0);
    socket.UseResolvedAddress();
    EXPECT_EQ(socket.GetAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(socket.Countdown(), 0);

    log.events.clear();
    socket.ResolveHost(QStringLiteral("nowhere.test"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.isEmpty(); }, 60000));
    EXPECT_EQ(socket.LastError(), SocketError::HostNotFound);

    // A look-up cancelled by Close never reports; a new one then starts.
    log.events.clear();
    socket.ResolveHost(QStringLiteral("ftp.test"));
    socket.Close();
    EXPECT_FALSE(socket.LookupPending());
    socket.ResolveHost(QStringLiteral("ftp.test"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.isEmpty(); }, 60000));
    // The extra 50 ms gives a late report from the cancelled look-up time to arrive, so a single
    // "resolved" shows it never reported.
    QTest::qWait(50);
    EXPECT_EQ(log.events, QStringList { QStringLiteral("resolved") });
    // Four queries so far: ftp.test, nowhere.test, the cancelled ftp.test and the last ftp.test,
    // so a cancelled look-up still reached the resolver.
    EXPECT_EQ(resolver.Asked.size(), 4);

    // A name the socket layer could not look up is refused before asking.
    socket.ResolveHost(QString(254, u'a'));
    EXPECT_EQ(socket.LastError(), SocketError::HostNotFound);
    EXPECT_FALSE(socket.LookupPending());
    EXPECT_EQ(resolver.Asked.size(), 4);
}

// The platform's own resolver, on an address literal so that nothing leaves the machine: a
// look-up abandoned with its socket (destroyed or closed) drops its callback at once and never
// calls back; one that finishes calls back once and is forgotten.
TEST(FtpSocketTest, PlatformLookUpsAbandonedWithTheirSocketLeaveNothingBehind)
{
    // Starting from zero makes the counts below exact for this test's look-ups.
    ASSERT_EQ(PendingPlatformLookups(), 0);
    int resolved = 0;
    {
        TMSocket socket;
        socket.OnHostResolved = [&](TMSocket *) { ++resolved; };
        socket.ResolveHost(QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(socket.LookupPending());
        EXPECT_EQ(PendingPlatformLookups(), 1);
    }
    EXPECT_EQ(PendingPlatformLookups(), 0) << "the destroyed socket's callback is still held";

    TMSocket closed;
    closed.OnHostResolved = [&](TMSocket *) { ++resolved; };
    closed.ResolveHost(QStringLiteral("127.0.0.1"));
    closed.Close();
    EXPECT_EQ(PendingPlatformLookups(), 0);
    // The 200 ms wait gives a stray callback from the closed socket time to arrive; resolved must
    // stay 0.
    QTest::qWait(200);
    EXPECT_EQ(resolved, 0);

    TMSocket socket;
    socket.OnHostResolved = [&](TMSocket *) { ++resolved; };
    socket.ResolveHost(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolved == 1; }, 60000));
    EXPECT_EQ(socket.LastError(), 0);
    socket.UseResolvedAddress();
    // Setting the port after using the resolved address leaves the address unchanged.
    socket.SetPort(21);
    EXPECT_EQ(socket.GetAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(PendingPlatformLookups(), 0);
}

TEST(FtpSocketTest, ListenAcceptAndOutOfBand)
{
    TMSocket listener, client, accepted;
    listener.CreateSocket();
    listener.SetAddress(QStringLiteral("127.0.0.1"));
    // Port 0 lets the system pick a free port, which LocalPort then reports.
    listener.SetPort(0);
    listener.Listen();
    ASSERT_EQ(listener.LastError(), 0);
    const quint16 port = listener.LocalPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(listener.LocalAddress(), QStringLiteral("127.0.0.1"));
    bool accept = false;
    // Each incoming connection is accepted onto the separate accepted socket from inside the
    // listener's accept event.
    listener.OnAccept = [&](TMSocket *) {
        accept = true;
        accepted.Accept(listener);
    };
    ConnectTo(client, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accept && client.Connected(); }, 60000));
    EXPECT_TRUE(accepted.Connected());
    EXPECT_EQ(accepted.GetAddress(), QStringLiteral("127.0.0.1"));

    QByteArray got;
    accepted.OnRead = [&](TMSocket *s) {
        char buffer[16];
        got += QByteArray(buffer, s->Receive(buffer, sizeof buffer));
    };
    EXPECT_EQ(client.Send("ab", 2), 2);
    // The out-of-band byte must be sent without error; the check below only needs the normal data
    // to arrive.
    EXPECT_EQ(client.SendOutOfBand("!", 1), 1);
    EXPECT_EQ(client.LastError(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.contains("ab"); }, 60000));

    // Nothing to read: not an error, unless would-block is to be reported.
    char buffer[8];
    // Nothing to read returns 0 with no error by default; with ReportWouldBlock set it still
    // returns 0 but sets WouldBlock.
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
    EXPECT_EQ(client.LastError(), 0);
    client.ReportWouldBlock = true;
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
    EXPECT_EQ(client.LastError(), SocketError::WouldBlock);
}

TEST(FtpSocketTest, ReportedWouldBlockOnConnectLeavesTheCountdownOff)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TMSocket socket;
    // With ReportWouldBlock the pending connect shows up as WouldBlock and the countdown is not
    // armed, unlike the plain connect of the first test.
    socket.ReportWouldBlock = true;
    bool connected = false;
    socket.OnConnected = [&](TMSocket *) { connected = true; };
    ConnectTo(socket, server.serverPort());
    EXPECT_EQ(socket.LastError(), SocketError::WouldBlock);
    EXPECT_EQ(socket.Countdown(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected; }, 60000)) << "the connect still completes";
    EXPECT_TRUE(socket.Connected());
}

TEST(FtpSocketTest, HeldReadsAreReportedWhenReadingResumes)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TMSocket socket;
    int reads = 0;
    socket.OnRead = [&](TMSocket *s) {
        ++reads;
        char buffer[64];
        s->Receive(buffer, sizeof buffer);
    };
    ConnectTo(socket, server.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.Connected(); }, 60000));
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(60000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // While reads are disabled, arriving data raises no read event; enabling them again reports
    // the held data once.
    socket.SetReadEnabled(false);
    peer->write("data");
    peer->flush();
    QTest::qWait(200);
    EXPECT_EQ(reads, 0);
    socket.SetReadEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads == 1; }, 60000));
}

TEST(FtpSocketTest, SendingToAClosedPeerReportsAnErrorInsteadOfKillingTheProgram)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TMSocket socket;
    ConnectTo(socket, server.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.Connected(); }, 60000));
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(60000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // The reset peer makes sends fail only after the system notices it. So 4 KiB blocks are sent
    // every 5 ms until LastError is set, and the process must survive these writes.
    peer->abort();
    const QByteArray block(4096, 'x');
    int error = 0;
    for (QDeadlineTimer deadline(60000); error == 0 && !deadline.hasExpired();) {
        socket.Send(block.constData(), block.size());
        error = socket.LastError();
        QTest::qWait(5);
    }
    EXPECT_NE(error, 0) << "a broken pipe is an error, not a signal";

    // A TMSocket whose socket was never created sends nothing and reports NotSocket.
    TMSocket none;
    EXPECT_EQ(none.Send("x", 1), 0);
    EXPECT_EQ(none.LastError(), SocketError::NotSocket);
}

} // namespace
} // namespace qd
