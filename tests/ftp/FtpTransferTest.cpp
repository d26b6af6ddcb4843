// Transfers against the scripted server and a data peer the test controls: the order of data
// and control events, resume decisions, hostile PASV and PORT traffic, and the limits that keep
// a broken server from exhausting memory.
#include "ftp/Ftp.h"
#include "ftp/FtpCache.h"
#include "ftp/FtpNames.h"
#include "ftp/FtpPartial.h"

#include "FtpProbe.h"
#include "FtpTestSupport.h"
#include "ScriptedFtpServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace qd {
namespace {

using test::FtpProbe;
using test::ScriptedFtpServer;

// The far end of a passive data connection: it listens on 127.0.0.1, keeps what it receives,
// and sends what the test tells it to.
class DataPeer : public QObject {
public:
    // Listens from the constructor on; PasvReply reads its port.
    QTcpServer server;
    // The latest accepted connection. QPointer turns null once that socket object is deleted,
    // which the helpers test before writing.
    QPointer<QTcpSocket> socket;
    // Accepted connections so far. Tests compare it before and after an operation, or wait for a
    // given number.
    int connections = 0;
    // Everything read from any connection, appended in arrival order; uploads are checked against
    // it.
    QByteArray received;
    bool peerClosed = false;
    // Bytes handed to the socket by Flood and by some tests' slow-byte timers, not bytes the
    // client has read.
    qint64 flooded = 0;

    DataPeer()
    {
        // No port is given, so the system picks a free one on the loopback address.
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection in one signal, so socket ends up on the last of them.
            while (server.hasPendingConnections()) {
                QTcpSocket *s = server.nextPendingConnection();
                ++connections;
                socket = s;
                // Each lambda captures its own s, so bytes from an older connection are still kept
                // after socket has moved on.
                connect(s, &QTcpSocket::readyRead, this, [this, s] { received += s->readAll(); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    // Reads what is left before setting the flag, so received is complete once
                    // peerClosed is seen.
                    received += s->readAll();
                    peerClosed = true;
                });
            }
        });
    }
    // A PASV reply naming another host, with this peer's port.
    QByteArray PasvReply() const
    {
        // The port is split into high and low bytes, as PASV writes it. Port 5001 gives 19 and
        // 137, since 19 * 256 + 137 = 5001. The address names another host, so a transfer only
        // works if the client connects to the control connection's peer.
        const quint16 port = server.serverPort();
        return QStringLiteral("227 Entering Passive Mode (192,168,1,2,%1,%2)\r\n")
            .arg(port >> 8)
            .arg(port & 255)
            .toLatin1();
    }
    // Runs fn once the client has connected.
    void WhenConnected(std::function<void()> fn)
    {
        // Polls every 5 ms until a client has connected, then runs fn at once. If no client ever
        // connects, the retries go on for as long as the peer lives.
        if (socket) {
            fn();
            return;
        }
        QTimer::singleShot(5, this, [this, fn = std::move(fn)] { WhenConnected(fn); });
    }
    void SendAndClose(const QByteArray &bytes)
    {
        // bytes is copied into the lambda, so the caller's array may go away before the client
        // connects.
        WhenConnected([this, bytes] {
            socket->write(bytes);
            socket->disconnectFromHost();
        });
    }
    // Sends chunk again and again until limit bytes are out or the client goes away.
    void Flood(const QByteArray &chunk, qint64 limit)
    {
        // more writes chunks while the socket is connected, fewer than limit bytes have been
        // flooded, and less than 1 MiB is queued. bytesWritten calls it again as the queue drains,
        // so writing stops once the client goes away or stops reading.
        WhenConnected([this, chunk, limit] {
            auto more = [this, chunk, limit] {
                while (socket && socket->state() == QAbstractSocket::ConnectedState
                    && flooded < limit && socket->bytesToWrite() < (1 << 20)) {
                    socket->write(chunk);
                    flooded += chunk.size();
                }
            };
            // Connected once per Flood call. Two Flood calls on one socket would run two refills.
            connect(socket, &QTcpSocket::bytesWritten, this, more);
            more();
        });
    }
};

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives "<missing>" for a file that cannot be opened, so absent targets fail content checks
// visibly.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A scripted control server, a data peer on loopback, and a client logged on as joe in passive
// mode, with no retries and no listing cache.
class FtpTransferTest : public ::testing::Test {
protected:
    ScriptedFtpServer server;
    DataPeer peer;
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;
    QTemporaryDir local;

    void SetUp() override
    {
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPortValue(server.Port());
        ftp.Username = QStringLiteral("joe");
        ftp.Password = QStringLiteral("secret");
        ftp.Retries = 0;
        ftp.TimeOut = 5;
        ftp.SetNoopInterval(0);
        ftp.Passive = true;
        ftp.Cache = false;
        server.SetReply(QStringLiteral("PASV"), peer.PasvReply());
        ASSERT_TRUE(probe.Run([&] { ftp.Connect(); })) << "never ready";
        ASSERT_TRUE(ftp.LoggedIn());
        // Emptied after the logon, so tests see only what their own operations sent, and
        // Commands.value(0) is the first command of the test.
        server.Commands.clear();
    }
    QString Local(const QString &name) const { return local.filePath(name); }
    // What an earlier try of downloading remote (in "/") to target left when it was cut short:
    // the bytes it got and the record of the remote file (size; the server gives no date).
    bool LeavePartial(const QString &target, const QString &remote, const QByteArray &bytes,
        qint64 size, qint64 good = -1)
    {
        FtpPartialRecord record;
        record.Server = ftp.Server();
        record.Port = ftp.Port();
        record.User = ftp.Username;
        record.RemotePath = (u'/' + remote).toUtf8();
        record.RemoteSize = size;
        record.GoodLength = good;
        return WriteFile(PartialFileName(target), bytes)
            && WritePartialRecord(target, record).isEmpty();
    }
    // RETR or LIST answered with 150; the data follows after the given delays, and 226 after
    // its own, so tests can put either first.
    void ServeData(const QString &verb, const QByteArray &data, int dataDelay, int doneDelay,
        const QByteArray &preliminary = "150 Opening data connection (12 bytes)\r\n")
    {
        // Answers the first line that starts with verb with preliminary and schedules both ends
        // relative to that command. With dataDelay 0 and doneDelay 150, the data closes 150 ms
        // before the 226; swapped, the 226 comes first. Other lines get a null QByteArray; tests
        // return an empty non-null one where a command must stay unanswered.
        server.Handler
            = [this, verb, data, dataDelay, doneDelay, preliminary](const QString &line) {
                  if (!line.startsWith(verb))
                      return QByteArray();
                  QTimer::singleShot(dataDelay, &peer, [this, data] { peer.SendAndClose(data); });
                  QTimer::singleShot(doneDelay, &server, [this] { server.Send("226 Done\r\n"); });
                  // The default 150 announces 12 bytes, the length of the "hello world\n" most
                  // tests send.
                  return preliminary;
              };
    }
};

// Each reply is parsed alone. Accepted are the plain form and one with spaces and text before the
// bracket. Rejected are an octet of 256, port 0, five numbers, a negative number, no brackets, and
// letters.
TEST(FtpDataAddressTest, PasvRepliesAndPortArguments)
{
    const struct {
        const char *reply;
        bool ok;
        const char *address;
        quint16 port;
    } cases[] = {
        { "227 Entering Passive Mode (192,168,1,2,19,137)", true, "192.168.1.2", 5001 },
        { "227 =( 10, 0, 0, 1 , 0, 21 )", true, "10.0.0.1", 21 },
        { "227 Entering Passive Mode (192,168,1,256,19,137)", false, "", 0 },
        { "227 Entering Passive Mode (192,168,1,2,0,0)", false, "", 0 },
        { "227 Entering Passive Mode (192,168,1,2,19)", false, "", 0 },
        { "227 Entering Passive Mode (192,168,1,2,-1,137)", false, "", 0 },
        { "227 Entering Passive Mode 192,168,1,2,19,137", false, "", 0 },
        { "227 Entering Passive Mode (a,b,c,d,e,f)", false, "", 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        QString address;
        quint16 port = 0;
        // A failed parse is checked for its result only; address and port are not looked at then.
        EXPECT_EQ(TMFtp::ParsePasvReply(QString::fromLatin1(c.reply), address, port), c.ok);
        if (c.ok) {
            EXPECT_EQ(address, QString::fromLatin1(c.address));
            EXPECT_EQ(port, c.port);
        }
    }
    // 5001 becomes 19,137 and 65535 becomes 255,255, the reverse of the PASV split.
    EXPECT_EQ(TMFtp::BuildPortArgument(QStringLiteral("127.0.0.1"), 5001),
        QStringLiteral("127,0,0,1,19,137"));
    EXPECT_EQ(TMFtp::BuildPortArgument(QStringLiteral("10.1.2.3"), 65535),
        QStringLiteral("10,1,2,3,255,255"));
}

TEST_F(FtpTransferTest, PasvAddressIsIgnoredAndDataCloseMayComeBeforeOrAfter226)
{
    // Once with the data close 150 ms before the 226 and once 150 ms after it; both orders must
    // give the same file.
    for (const bool dataFirst : { true, false }) {
        SCOPED_TRACE(dataFirst);
        const QString target = Local(QStringLiteral("f%1.txt").arg(dataFirst));
        ServeData(
            QStringLiteral("RETR"), "hello world\n", dataFirst ? 0 : 150, dataFirst ? 150 : 0);
        const int before = peer.connections;
        ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f.txt"), target); }));
        EXPECT_EQ(peer.connections, before + 1) << "the data went to the control peer";
        EXPECT_EQ(ReadFile(target), "hello world\n");
        EXPECT_TRUE(probe.errors.isEmpty());
        // The "(12 bytes)" of the 150 is reported as the transfer size.
        EXPECT_TRUE(probe.InfoTexts(FtpInfo::TransferSize).contains(QStringLiteral("12")));
    }
}

// A bad octet, port 0 and a refused PASV all end as Protocol errors before any RETR. No local file
// is made, and the control connection stays up for the next command.
TEST_F(FtpTransferTest, HostilePasvRepliesAreProtocolErrors)
{
    for (const QByteArray &reply :
        { QByteArray("227 Entering Passive Mode (127,0,0,256,19,137)\r\n"),
            QByteArray("227 Entering Passive Mode (127,0,0,1,0,0)\r\n"),
            QByteArray("500 No passive mode\r\n") }) {
        SCOPED_TRACE(reply.toStdString());
        probe.errors.clear();
        server.SetReply(QStringLiteral("PASV"), reply);
        ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f.txt"), Local("x")); }));
        EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::Protocol });
        EXPECT_FALSE(QFile::exists(Local("x")));
        EXPECT_TRUE(server.CommandsWith(QStringLiteral("RETR")).isEmpty());
        EXPECT_TRUE(ftp.ControlConnected());
    }
}

TEST_F(FtpTransferTest, LfOnlyListingWithUnterminatedLastLine)
{
    // Lines end in LF, one in CR LF, and the last in nothing. Names with blanks must survive, and
    // "." and ".." are dropped, leaving one folder and two files.
    ServeData(QStringLiteral("LIST"),
        "drwxr-xr-x 2 joe users 4096 Jan  1  2024 .\n"
        "drwxr-xr-x 2 joe users 4096 Jan  1  2024 ..\n"
        "drwxr-xr-x 2 joe users 4096 Jan  1  2024 my dir\n"
        "-rw-r--r-- 1 joe users 12 Jan  1  2024 a b.txt\r\n"
        "-rw-r--r-- 1 joe users 7 Jan  1  2024 last.txt",
        0, 100);
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    EXPECT_TRUE(probe.errors.isEmpty());
    ASSERT_EQ(ftp.CurrentFolders().Count(), 1);
    EXPECT_EQ(ftp.CurrentFolders().Name(0), QStringLiteral("my dir"));
    ASSERT_EQ(ftp.CurrentFiles().Count(), 2);
    EXPECT_EQ(ftp.CurrentFiles().Name(0), QStringLiteral("a b.txt"));
    EXPECT_EQ(ftp.CurrentFiles().Name(1), QStringLiteral("last.txt"));
    EXPECT_EQ(ftp.CurrentFiles().Size(1), QStringLiteral("7"));
    // The listing sets the text type; TYPE A is the only TYPE sent.
    EXPECT_EQ(server.CommandsWith(QStringLiteral("TYPE")), QStringList { "TYPE A" });
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n10")));
}

TEST_F(FtpTransferTest, ListUsesTheCacheAndRefreshBypassesIt)
{
    // With the cache on, Refresh goes to the server and fills the cache.
    ftp.Cache = true;
    ServeData(QStringLiteral("LIST"), "-rw-r--r-- 1 joe users 12 Jan  1  2024 one.txt\n", 0, 100);
    ASSERT_TRUE(probe.Run([&] { ftp.Refresh(); }));
    EXPECT_FALSE(ftp.ListingFromCache());
    EXPECT_EQ(server.CommandsWith(QStringLiteral("LIST")).size(), 1);

    ServeData(QStringLiteral("LIST"), "-rw-r--r-- 1 joe users 12 Jan  1  2024 two.txt\n", 0, 100);
    // List is answered from the cache: no second LIST goes out, and one.txt is shown although the
    // server would now send two.txt.
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    EXPECT_TRUE(ftp.ListingFromCache());
    EXPECT_EQ(server.CommandsWith(QStringLiteral("LIST")).size(), 1) << "served from the cache";
    EXPECT_EQ(ftp.CurrentFiles().Name(0), QStringLiteral("one.txt"));

    // Refresh ignores the cache and shows the new listing.
    ASSERT_TRUE(probe.Run([&] { ftp.Refresh(); }));
    EXPECT_EQ(server.CommandsWith(QStringLiteral("LIST")).size(), 2);
    EXPECT_EQ(ftp.CurrentFiles().Name(0), QStringLiteral("two.txt"));

    // A stored file makes the folder's cached listing stale.
    server.Handler = [this](const QString &line) {
        if (!line.startsWith(QLatin1String("STOR")))
            return QByteArray();
        // STOR is answered with 150. After 100 ms the server waits for the data connection, then
        // sends 226 another 100 ms later.
        QTimer::singleShot(100, &server, [this] {
            peer.WhenConnected([this] {
                QTimer::singleShot(100, &server, [this] { server.Send("226 Stored\r\n"); });
            });
        });
        return QByteArray("150 Ok to send\r\n");
    };
    ASSERT_TRUE(
        probe.Run([&] { ftp.UploadText(QStringLiteral("x\n"), QStringLiteral("up.txt")); }));
    EXPECT_TRUE(probe.errors.isEmpty());
    // After the upload, the cache file of folder "/" no longer exists, so the next List goes to
    // the server.
    EXPECT_FALSE(QFile::exists(
        CacheFileName(ftp.Server(), ftp.Username, QStringLiteral("/"), ftp.Port(), false)));
    // The data may reach the peer after the operation has ended, so its bytes are awaited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.received == "x\n"; }, 60000));
}

TEST_F(FtpTransferTest, ResumeDecisions)
{
    ftp.OnFtpNeedInfo
        = [](QObject *, int, QString &value, const QString &) { value = QStringLiteral("Resume"); };
    // A text-mode command before: the transfer sets binary again before it asks SIZE.
    ASSERT_TRUE(probe.Run([&] { ftp.SendCustomCommand(QStringLiteral("TYPE A")); }));
    server.Commands.clear();
    // An empty local file is overwritten even when the answer is "Resume".
    ASSERT_TRUE(WriteFile(Local("empty"), ""));
    // SIZE says 12 while the local file is empty. Nothing is resumed: no REST, and the file is
    // written whole.
    server.SetReply(QStringLiteral("SIZE"), "213 12\r\n");
    ServeData(QStringLiteral("RETR"), "hello world\n", 0, 100);
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("empty")); }));
    EXPECT_EQ(ReadFile(Local("empty")), "hello world\n");
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("REST")).isEmpty());
    EXPECT_EQ(server.Commands.value(0), QStringLiteral("TYPE I")) << "TYPE I before SIZE";

    // A size that is no plain number is no size: the partial cannot be known for the file's
    // start, and the file comes whole.
    for (const QByteArray &reply : { QByteArray("213 -5\r\n"), QByteArray("213 12.0\r\n"),
             QByteArray("213 0xC\r\n"), QByteArray("213 C\r\n") }) {
        SCOPED_TRACE(reply.toStdString());
        probe.errors.clear();
        server.Commands.clear();
        // Each round leaves a new partial, "hello", recorded as 12 bytes. Since none of the SIZE
        // replies parses, no REST goes out and the partial is removed.
        ASSERT_TRUE(LeavePartial(Local("odd"), QStringLiteral("f"), "hello", 12));
        server.SetReply(QStringLiteral("SIZE"), reply);
        ServeData(
            QStringLiteral("RETR"), "hello world\n", 0, 100, "150 Opening data connection\r\n");
        ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("odd")); }));
        EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
        EXPECT_TRUE(server.CommandsWith(QStringLiteral("REST")).isEmpty());
        EXPECT_EQ(ReadFile(Local("odd")), "hello world\n");
        EXPECT_FALSE(QFile::exists(PartialFileName(Local("odd"))));
        // Removed so that the next round starts without a target file.
        ASSERT_TRUE(QFile::remove(Local("odd")));
    }

    // A 64-bit size: resumed at 5, and seven bytes are not the rest of five gigabytes.
    probe.errors.clear();
    // 5000000000 is above 2^32 = 4294967296, so the size needs 64 bits. REST 5 follows from the
    // five kept bytes. 5 + 7 = 12 bytes falls far short of it, so the download fails with the
    // partial kept and no target.
    ASSERT_TRUE(LeavePartial(Local("part"), QStringLiteral("f"), "hello", 5000000000));
    server.SetReply(QStringLiteral("SIZE"), "213 5000000000\r\n");
    ServeData(QStringLiteral("RETR"), " world\n", 0, 100);
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("part")); }));
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("REST 5")));
    EXPECT_EQ(ReadFile(PartialFileName(Local("part"))), "hello");
    EXPECT_FALSE(QFile::exists(Local("part")));
    ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
    EXPECT_TRUE(probe.errors.first().second.contains(QStringLiteral("12 of the 5000000000")))
        << probe.errors.first().second.toStdString();

    // SIZE refused: nothing tells the partial for this file's start; it comes whole, and SIZE
    // is never asked again.
    server.Commands.clear();
    // A 500 to SIZE: the client sends SIZE once and no more in this session. Both downloads come
    // whole, without REST.
    ASSERT_TRUE(LeavePartial(Local("part"), QStringLiteral("f"), "hello", 12));
    server.SetReply(QStringLiteral("SIZE"), "500 Unknown command\r\n");
    ServeData(QStringLiteral("RETR"), "hello world\n", 0, 100);
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("part")); }));
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("part")); }));
    EXPECT_EQ(server.CommandsWith(QStringLiteral("SIZE")).size(), 1);
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("REST")).isEmpty());
    EXPECT_EQ(ReadFile(Local("part")), "hello world\n");
}

// Checks TMFtp::ReplySize alone: which reply texts give a byte count.
TEST_F(FtpTransferTest, SizesThatAreNoPlainDecimalAreNoSize)
{
    const struct {
        const char *reply;
        bool ok;
        qint64 size;
    } cases[] = {
        { "213 1280000", true, 1280000 }, { "213  42 ", true, 42 }, { "213 0", true, 0 },
        { "213 5000000000", true, 5000000000 }, { "213 1280000.0", false, -1 },
        { "213 0x1F", false, -1 }, { "213 1F", false, -1 }, { "213 +5", false, -1 },
        { "213 -5", false, -1 }, { "213 ", false, -1 }, { "213 12 bytes", false, -1 },
        { "213 99999999999999999999", false, -1 },
        { "213 \u0661\u0662", false, -1 }, // digits, but not ASCII ones
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        // Starts at 7 so that each case shows what a failed parse leaves: -1, not the old value.
        qint64 size = 7;
        // Accepted are plain ASCII digits with blanks around them, 0, and 5000000000.
        // 99999999999999999999 is above the qint64 maximum of 9223372036854775807 and is rejected.
        EXPECT_EQ(TMFtp::ReplySize(QString::fromUtf8(c.reply), size), c.ok);
        EXPECT_EQ(size, c.size);
    }
}

// Three cases must fail with DataError and keep the old file. In the first, the 150 says 20 bytes
// and SIZE says 12. In the second, twelve bytes arrive where SIZE says 5. In the third, ASCII
// mode, "hello\r\nworld\r\n" is 14 bytes on the wire and 12 without the CRs, still more than 5.
TEST_F(FtpTransferTest, ADownloadWhoseSizesDisagreeOrThatRunsPastItsSizeFails)
{
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    const struct {
        const char *name;
        QByteArray size, preliminary, sent;
        bool ascii;
        const char *says;
    } cases[] = {
        { "150 and SIZE disagree", "213 12\r\n",
            "150 Opening BINARY mode data connection for f (20 bytes)\r\n", "hello world\n", false,
            "announced 20 bytes for the file, but its SIZE reply gave 12" },
        { "more than SIZE", "213 5\r\n", "150 Opening data connection\r\n", "hello world\n", false,
            "more than the 5 bytes" },
        { "more than SIZE, ASCII", "213 5\r\n", "150 Opening data connection\r\n",
            "hello\r\nworld\r\n", true, "more than the 5 bytes" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        probe.errors.clear();
        probe.events.clear();
        ftp.TransferMode = c.ascii ? AsciiTransfer : BinaryTransfer;
        ASSERT_TRUE(WriteFile(Local("kept"), "old contents"));
        server.SetReply(QStringLiteral("SIZE"), c.size);
        ServeData(QStringLiteral("RETR"), c.sent, 0, 100, c.preliminary);
        ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("kept")); }));
        // Cleared after each case; the next ServeData installs a new handler.
        server.Handler = nullptr;
        ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
        EXPECT_TRUE(probe.errors.first().second.contains(QLatin1String(c.says)))
            << probe.errors.first().second.toStdString();
        EXPECT_EQ(ReadFile(Local("kept")), "old contents");
        EXPECT_FALSE(QFile::exists(PartialFileName(Local("kept"))));
        EXPECT_FALSE(probe.events.contains(QStringLiteral("n5")));
    }
    // In ASCII mode the CRs the server adds are no excess: the kept bytes count.
    probe.errors.clear();
    // SIZE 12 with the 14-byte CR LF text. The 12 bytes kept match SIZE, so the download succeeds
    // and the file has LF ends.
    ftp.TransferMode = AsciiTransfer;
    server.SetReply(QStringLiteral("SIZE"), "213 12\r\n");
    ServeData(QStringLiteral("RETR"), "hello\r\nworld\r\n", 0, 100, "150 Opening\r\n");
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("ascii")); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_EQ(ReadFile(Local("ascii")), "hello\nworld\n");
}

TEST_F(FtpTransferTest, UploadsAskBeforeReplacingANonEmptyRemoteFile)
{
    // The server stores whatever comes and says so.
    // After a STOR, SIZE tells what it holds: the ten bytes sent.
    bool stored = false;
    // std::exchange clears stored, so only the first SIZE after each STOR gets 10. Every later
    // SIZE falls back to the case's reply.
    server.Handler = [this, &stored](const QString &line) {
        if (line.startsWith(QLatin1String("SIZE")) && std::exchange(stored, false))
            return QByteArray("213 10\r\n");
        if (!line.startsWith(QLatin1String("STOR")))
            return QByteArray();
        stored = true;
        // The 226 follows 50 ms after the data connection opens.
        peer.WhenConnected(
            [this] { QTimer::singleShot(50, &server, [this] { server.Send("226 Stored\r\n"); }); });
        return QByteArray("150 Ok to send\r\n");
    };
    QStringList asked;
    QString answer;
    // Records each question as its need and name, and answers with the current case's answer.
    ftp.OnFtpNeedInfo = [&](QObject *, int need, QString &value, const QString &name) {
        asked << QStringLiteral("%1 %2").arg(need).arg(name);
        value = answer;
    };
    ASSERT_TRUE(WriteFile(Local("up.sql"), "select 1;\n"));
    // In order: a SIZE of 500 leaves the session asking MDTM only.
    const struct {
        const char *size, *mdtm, *answer;
        bool asks, stores;
    } cases[] = {
        { "213 12", "213 20240101000000", "Cancel", true, false },
        { "213 12", "213 20240101000000", "Overwrite", true, true },
        { "213 0", "213 20240101000000", "Cancel", false, true },
        { "550 No such file", "550 No such file", "Cancel", false, true },
        // Without SIZE, a date says the name is taken.
        { "500 Unknown command", "213 20240101000000", "Cancel", true, false },
        { "500 Unknown command", "213 20240101000000", "Overwrite", true, true },
        { "500 Unknown command", "550 No such file", "Cancel", false, true },
    };
    for (const auto &c : cases) {
        // Each case runs once for a text upload and once for a file upload.
        for (const bool text : { true, false }) {
            SCOPED_TRACE(std::string(text ? "text " : "file ") + c.size + " / " + c.mdtm);
            server.SetReply(QStringLiteral("SIZE"), QByteArray(c.size) + "\r\n");
            server.SetReply(QStringLiteral("MDTM"), QByteArray(c.mdtm) + "\r\n");
            answer = QString::fromLatin1(c.answer);
            asked.clear();
            server.Commands.clear();
            probe.errors.clear();
            probe.events.clear();
            peer.received.clear();
            ASSERT_TRUE(probe.Run([&] {
                if (text)
                    ftp.UploadText(QStringLiteral("select 1;\n"), QStringLiteral("up.sql"));
                else
                    ftp.Upload(Local("up.sql"), QStringLiteral("up.sql"));
            }));
            // There is exactly one question, about up.sql, when a non-empty SIZE or, with SIZE
            // refused, a date shows the name is taken. "Cancel" then stores nothing, and
            // "Overwrite" stores once. A SIZE of 0, or 550 to both, stores without asking.
            EXPECT_EQ(asked, c.asks ? QStringList { "3 up.sql" } : QStringList());
            EXPECT_EQ(server.CommandsWith(QStringLiteral("STOR")).size(), c.stores ? 1 : 0);
            EXPECT_EQ(
                probe.events.contains(QStringLiteral("n%1").arg(FtpNotify::FileStored)), c.stores);
            if (c.stores) {
                // The uploaded text reaches the peer; it is awaited because the data may come
                // after the operation ended.
                EXPECT_TRUE(QTest::qWaitFor([&] { return peer.received == "select 1;\n"; }, 60000));
            }
            EXPECT_TRUE(probe.errors.isEmpty());
        }
    }
    // Counts only the last round, since Commands is cleared each round. By then SIZE had been
    // refused, and no SIZE went out.
    EXPECT_EQ(server.CommandsWith(QStringLiteral("SIZE")).size(), 0) << "SIZE is not asked again";
}

// A 550 to RETR gives PermissionDenied. The old file stays as it was, no other visible file
// appears, and there is no "n5".
TEST_F(FtpTransferTest, RefusedRetrKeepsTheOldFile)
{
    ASSERT_TRUE(WriteFile(Local("keep"), "old"));
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    server.SetReply(QStringLiteral("RETR"), "550 No such file\r\n");
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("keep")); }));
    EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::PermissionDenied });
    EXPECT_EQ(ReadFile(Local("keep")), "old");
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList { "keep" });
    EXPECT_FALSE(probe.events.contains(QStringLiteral("n5")));
}

TEST_F(FtpTransferTest, LimitsEndHostileTransfersWithADataError)
{
    // Small bounds, so that a short flood meets each of them; the one line of a listing that may
    // be held keeps its own (64 KiB), well below the bound of the whole listing, which also
    // passes what one read of the data connection takes.
    const TMFtp::TransferLimits limits { 500, 1024 * 1024, 256 * 1024 };
    // The three bounds, in order: 500 entries, 1048576 listing bytes and 262144 text bytes, as the
    // expected messages below show.
    ftp.SetLimits(limits);
    struct Case {
        const char *name;
        std::function<void()> operation;
        QByteArray chunk;
        const char *reason;
    };
    // One entry. The chunk of 100 of them reaches the 500-entry bound by its fifth copy.
    const QByteArray line = "-rw-r--r-- 1 joe users 1 Jan  1  2024 f\r\n";
    const Case cases[] = {
        { "endless listing", [&] { ftp.List(); }, line.repeated(100),
            "The listing has more than 500 entries" },
        // Blank lines make no entries: only the bound of the bytes stops them.
        { "endless blank lines", [&] { ftp.List(); }, QByteArray("\r\n").repeated(2048),
            "The listing is larger than 1048576 bytes" },
        { "listing without line ends", [&] { ftp.List(); }, QByteArray(65536, 'x'),
            "A listing line is too long" },
        { "oversized text", [&] { ftp.DownloadText(QStringLiteral("big")); },
            QByteArray(16384, 'y'), "The text is larger than 262144 bytes" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        probe.errors.clear();
        peer.flooded = 0;
        // Captures c by reference, valid for this round. ABOR gets 426 and 226 in one answer. LIST
        // and RETR start a flood of up to 1 << 32 bytes with a 150.
        server.Handler = [&](const QString &cmd) {
            if (cmd.endsWith(QLatin1String("ABOR")))
                return QByteArray("426 Aborted\r\n226 ABOR done\r\n");
            if (!cmd.startsWith(QLatin1String("LIST")) && !cmd.startsWith(QLatin1String("RETR")))
                return QByteArray();
            peer.Flood(c.chunk, qint64(1) << 32);
            return QByteArray("150 Here it comes\r\n");
        };
        // 60 s wait, so that a bound that never fires ends as a failed Run and not as a hang.
        ASSERT_TRUE(probe.Run(c.operation, 60000));
        ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
        EXPECT_TRUE(probe.errors.first().second.contains(QLatin1String(c.reason)))
            << probe.errors.first().second.toStdString();
        // The client stopped reading at the bound: what the peer got out beyond it is what the
        // sockets' buffers held.
        EXPECT_LT(peer.flooded, limits.ListingBytes + (qint64(8) << 20));
        // A failed operation leaves no text and no listing behind.
        EXPECT_TRUE(ftp.DownloadedText().isEmpty());
        EXPECT_LE(ftp.CurrentFiles().Count(), 0);
        // The telnet interrupt bytes come first on the line.
        EXPECT_TRUE(server.Commands.last().endsWith(QLatin1String("ABOR")))
            << server.Commands.last().toStdString();
    }
}

TEST_F(FtpTransferTest, StopDuringAListingSendsTheTelnetAbortAndKeepsTheSession)
{
    server.Handler = [&](const QString &cmd) {
        if (cmd.endsWith(QLatin1String("ABOR")))
            return QByteArray("426 Aborted\r\n226 ABOR done\r\n");
        if (!cmd.startsWith(QLatin1String("LIST")))
            return QByteArray();
        // An endless listing of one-entry lines, so the stop below lands mid-transfer.
        peer.Flood("-rw-r--r-- 1 joe users 1 Jan  1  2024 f\r\n", qint64(1) << 32);
        return QByteArray("150 Here it comes\r\n");
    };
    bool stopped = false;
    // The first EntryFound stops the listing while the peer floods it.
    ftp.AddInfoListener([&](QObject *, int code, const QString &) {
        if (code == FtpInfo::EntryFound && !stopped) {
            stopped = true;
            ftp.Abort();
        }
    });
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(probe.errors.isEmpty());
    EXPECT_TRUE(probe.events.contains(QStringLiteral("aborted")));
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n13")));
    EXPECT_FALSE(probe.events.contains(QStringLiteral("n10"))) << "a stopped listing is not done";
    EXPECT_EQ(ftp.CurrentFiles().Count(), 0) << "the half listing is not shown";
    // The client closes the data connection; that close is awaited before the commands are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.peerClosed; }, 60000));
    // The telnet bytes (IAC IP, IAC DM) lead the ABOR line and nothing follows it: the next
    // command arrives clean.
    const QString abort = server.Commands.last();
    EXPECT_TRUE(abort.endsWith(QLatin1String("ABOR"))) << abort.toStdString();
    // Eight characters at most: the two telnet pairs named above are four, and "ABOR" is the other
    // four.
    EXPECT_LE(abort.size(), 8) << abort.toStdString();
    // The NOOP arrives as the last command seen.
    ASSERT_TRUE(probe.Run([&] { ftp.SendCustomCommand(QStringLiteral("NOOP")); }));
    EXPECT_EQ(server.Commands.last(), QStringLiteral("NOOP"));
    EXPECT_TRUE(probe.errors.isEmpty());
}

// After the stop, the client must wait for the 225 that follows the 226 by 100 ms. If it sent CWD
// after the 226 alone, the late 225 would be read as the CWD's reply. The change would then end
// before cwdAnswered is set at 250 ms.
TEST_F(FtpTransferTest, StopAwaitsBothRepliesSoTheNextCommandGetsItsOwn)
{
    bool cwdAnswered = false;
    // The transfer ended on the server just as the stop went out: its 226 comes first and the
    // ABOR's own reply later.
    server.Handler = [this, &cwdAnswered](const QString &cmd) {
        if (cmd.endsWith(QLatin1String("ABOR"))) {
            QTimer::singleShot(
                100, &server, [this] { server.Send("225 No transfer to abort\r\n"); });
            return QByteArray("226 Transfer complete\r\n");
        }
        if (cmd == QLatin1String("CWD sub")) {
            // Slower than the late ABOR reply.
            QTimer::singleShot(250, &server, [this, &cwdAnswered] {
                cwdAnswered = true;
                server.Send("250 Directory changed\r\n");
            });
            return QByteArray("");
        }
        if (cmd.startsWith(QLatin1String("RETR"))) {
            peer.Flood(QByteArray(4096, 'q'), qint64(1) << 32);
            return QByteArray("150 Here it comes\r\n");
        }
        return QByteArray();
    };
    // PWD after the change names "/sub".
    server.SetReply(QStringLiteral("PWD"), "257 \"/sub\" is the current directory\r\n");
    bool stopped = false;
    ftp.AddInfoListener([&](QObject *, int code, const QString &) {
        // Stops at the first progress report.
        if (code == FtpInfo::Progress && !stopped) {
            stopped = true;
            ftp.Abort();
        }
    });
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("f")); }));
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("sub")); }));
    EXPECT_TRUE(cwdAnswered) << "the change ended on a reply that was not its own";
    // Waits past both delayed replies, so a stray one has the chance to change the directory
    // shown.
    QTest::qWait(300);
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/sub"));
    EXPECT_TRUE(probe.errors.isEmpty());
    EXPECT_FALSE(QFile::exists(Local("f")));
}

TEST_F(FtpTransferTest, TransferLongerThanTheTimeOutCompletes)
{
    // A 1 s time-out. Eight bytes at 400 ms intervals take about 3.2 s in all, but never leave the
    // data connection idle for a whole second, so the download must finish.
    ftp.TimeOut = 1;
    server.Handler = [this](const QString &line) {
        if (!line.startsWith(QLatin1String("RETR")))
            return QByteArray();
        // A byte every 400 ms for about three seconds: slow, never idle for a whole second.
        peer.WhenConnected([this] {
            auto *timer = new QTimer(&peer);
            timer->setInterval(400);
            QObject::connect(timer, &QTimer::timeout, &peer, [this, timer] {
                if (!peer.socket)
                    return;
                peer.socket->write("z");
                // After the eighth byte the timer stops, the data connection closes, and the 226
                // follows 50 ms later.
                if (++peer.flooded == 8) {
                    timer->stop();
                    peer.socket->disconnectFromHost();
                    QTimer::singleShot(50, &server, [this] { server.Send("226 Done\r\n"); });
                }
            });
            timer->start();
        });
        return QByteArray("150 Opening\r\n");
    };
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("slow"), Local("slow")); }, 15000));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_EQ(ReadFile(Local("slow")), "zzzzzzzz");
    // The control connection is still up afterwards.
    EXPECT_TRUE(ftp.ControlConnected());
}

TEST_F(FtpTransferTest, FinalReplyGetsAWholeTimeOutAfterTheData)
{
    // The data ends just before the control countdown's next round; the final reply comes
    // 1.5 s later, within the 2 s time-out counted from the end of the data.
    ftp.TimeOut = 2;
    server.Handler = [this](const QString &line) {
        if (!line.startsWith(QLatin1String("RETR")))
            return QByteArray();
        peer.WhenConnected([this] {
            auto *timer = new QTimer(&peer);
            timer->setInterval(300);
            QObject::connect(timer, &QTimer::timeout, &peer, [this, timer] {
                if (!peer.socket)
                    return;
                peer.socket->write("y");
                // Six bytes at 300 ms take about 1.8 s. Then the 226 comes 1.5 s after the data
                // ends.
                if (++peer.flooded == 6) {
                    timer->stop();
                    peer.socket->disconnectFromHost();
                    QTimer::singleShot(1500, &server, [this] { server.Send("226 Done\r\n"); });
                }
            });
            timer->start();
        });
        return QByteArray("150 Opening\r\n");
    };
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("late"), Local("late")); }, 15000));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_EQ(ReadFile(Local("late")), "yyyyyy");
}

TEST_F(FtpTransferTest, StalledDataConnectionTimesOut)
{
    ftp.TimeOut = 2;
    // RETR gets 150, but the peer never sends; only ABOR is answered. After the 2 s time-out the
    // download fails with "idle" in its text, and the old file is kept.
    server.SetReply(QStringLiteral("RETR"), "150 Here it comes\r\n");
    server.Handler = [](const QString &cmd) {
        return cmd.endsWith(QLatin1String("ABOR")) ? QByteArray("426 Aborted\r\n226 ABOR done\r\n")
                                                   : QByteArray();
    };
    ASSERT_TRUE(WriteFile(Local("keep"), "old"));
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("keep")); }, 15000));
    EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
    EXPECT_TRUE(probe.errors.value(0).second.contains(QStringLiteral("idle")));
    EXPECT_EQ(ReadFile(Local("keep")), "old");
}

TEST_F(FtpTransferTest, PortListenerTakesOnlyTheControlPeer)
{
    ftp.Passive = false;
    QString argument;
    // Active mode: the handler keeps the PORT argument and answers 200.
    server.Handler = [&](const QString &cmd) {
        if (cmd.startsWith(QLatin1String("PORT ")))
            argument = cmd.mid(5);
        if (!cmd.startsWith(QLatin1String("LIST")))
            return cmd.startsWith(QLatin1String("PORT ")) ? QByteArray("200 Ok\r\n") : QByteArray();
        const QStringList n = argument.split(u',');
        // The fifth and sixth numbers give the port: "127,0,0,1,19,137" is 19 * 256 + 137 = 5001.
        const quint16 port = quint16(n.value(4).toInt() * 256 + n.value(5).toInt());
        // A stranger first: it is turned away.
        auto *stranger = new QTcpSocket(&server);
        // The stranger connects from 127.0.0.2. 200 ms after it connected, it must no longer be
        // connected.
        stranger->bind(QHostAddress(QStringLiteral("127.0.0.2")));
        stranger->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        QObject::connect(stranger, &QTcpSocket::connected, &server, [this, stranger, port] {
            QTimer::singleShot(200, &server, [this, stranger, port] {
                EXPECT_NE(stranger->state(), QAbstractSocket::ConnectedState)
                    << "the stranger was kept";
                auto *real = new QTcpSocket(&server);
                real->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
                QObject::connect(real, &QTcpSocket::connected, &server, [this, real] {
                    real->write("-rw-r--r-- 1 joe users 1 Jan  1  2024 f\r\n");
                    real->disconnectFromHost();
                    server.Send("226 Done\r\n");
                });
            });
        });
        return QByteArray("150 Here it comes\r\n");
    };
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    // The PORT argument names the loopback address that the control connection uses.
    EXPECT_TRUE(argument.startsWith(QLatin1String("127,0,0,1,"))) << argument.toStdString();
    EXPECT_TRUE(probe.errors.isEmpty());
    ASSERT_EQ(ftp.CurrentFiles().Count(), 1);
    EXPECT_EQ(ftp.CurrentFiles().Name(0), QStringLiteral("f"));
}

// Each empty name or empty text fails at once with FileNotFound and its own text. In no case is
// anything sent to the server.
TEST_F(FtpTransferTest, MissingNamesAndTexts)
{
    const struct {
        std::function<void()> operation;
        const char *text;
    } cases[] = {
        { [&] { ftp.Download(QString(), Local("x")); }, "Local file name not specified." },
        { [&] { ftp.Upload(Local("x"), QString()); }, "Remote file name not specified." },
        { [&] { ftp.Upload(QString(), QStringLiteral("r")); }, "Local file name not specified." },
        { [&] { ftp.UploadText(QString(), QStringLiteral("r")); }, "No text to upload." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        probe.errors.clear();
        ASSERT_TRUE(probe.Run(c.operation));
        ASSERT_EQ(probe.errors.size(), 1);
        EXPECT_EQ(probe.errors.first().first, FtpError::FileNotFound);
        EXPECT_EQ(probe.errors.first().second, QString::fromLatin1(c.text));
    }
    EXPECT_TRUE(server.Commands.isEmpty());
}

// --- failures that must not look like success -------------------------------------------------

TEST_F(FtpTransferTest, DataEndingBeforeTheAnnouncedSizeFailsEvenAfter226)
{
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    // The 150 announces 12 bytes; five arrive, then the data connection closes and the server
    // still says the transfer is complete.
    const struct {
        const char *name;
        std::function<void()> operation;
    } cases[] = {
        { "to a file", [&] { ftp.Download(QStringLiteral("f"), Local("keep")); } },
        { "to text", [&] { ftp.DownloadText(QStringLiteral("f")); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(Local("keep"), "old"));
        probe.errors.clear();
        probe.events.clear();
        // "hello" with the default 150, which announces 12 bytes. The data ends 150 ms before the
        // 226.
        ServeData(QStringLiteral("RETR"), "hello", 0, 150);
        ASSERT_TRUE(probe.Run(c.operation));
        ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
        EXPECT_TRUE(probe.errors.first().second.contains(QStringLiteral("5 of the 12 bytes")))
            << probe.errors.first().second.toStdString();
        EXPECT_EQ(ReadFile(Local("keep")), "old");
        EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList { "keep" })
            << "the temporary file stays behind";
        EXPECT_FALSE(probe.events.contains(QStringLiteral("n5")));
        // The text case also leaves DownloadedText empty.
        EXPECT_TRUE(ftp.DownloadedText().isEmpty());
    }
    // The whole file, announced the same way, still arrives.
    probe.errors.clear();
    // The same 150 with all 12 bytes succeeds.
    ServeData(QStringLiteral("RETR"), "hello world\n", 0, 150);
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("keep")); }));
    EXPECT_TRUE(probe.errors.isEmpty());
    EXPECT_EQ(ReadFile(Local("keep")), "hello world\n");
}

TEST_F(FtpTransferTest, DataCutShortWithoutACountInThe150FailsInBothModes)
{
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    // pyftpdlib's and IIS's 150 name no size: the size comes from SIZE, or from the listing
    // where the server has no SIZE. Stored "hello\nworld\n" is 12 bytes; in ASCII mode the
    // server sends CR LF, 14 bytes.
    const QByteArray announcedNothing = "150 File status okay. About to open data connection.\r\n";
    const struct {
        const char *name;
        TMFtpTransferType mode;
        const char *sizeReply; // null: SIZE is not known to the server
        QByteArray sent;
        bool whole;
    } cases[] = {
        { "binary, half", BinaryTransfer, "213 12\r\n", "hello", false },
        { "ascii, half", AsciiTransfer, "213 12\r\n", "hello\r\nwo", false },
        { "binary, whole", BinaryTransfer, "213 12\r\n", "hello\nworld\n", true },
        { "ascii, whole with CR LF", AsciiTransfer, "213 12\r\n", "hello\r\nworld\r\n", true },
        // Last: a server without SIZE is not asked again in the session.
        { "binary, half, size from the listing", BinaryTransfer, nullptr, "hello", false },
        { "ascii, half, size from the listing", AsciiTransfer, nullptr, "hello\r\n", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ftp.TransferMode = c.mode;
        // With SIZE answered 502, a Refresh first lists f.txt with its 12 bytes; that is the only
        // size the client then has.
        if (c.sizeReply) {
            server.SetReply(QStringLiteral("SIZE"), c.sizeReply);
        } else {
            server.SetReply(QStringLiteral("SIZE"), "502 Command not implemented\r\n");
            ServeData(
                QStringLiteral("LIST"), "-rw-r--r-- 1 joe users 12 Jan  1  2024 f.txt\r\n", 0, 100);
            ASSERT_TRUE(probe.Run([&] { ftp.Refresh(); }));
            ASSERT_EQ(ftp.CurrentFiles().Count(), 1);
        }
        ASSERT_TRUE(WriteFile(Local("keep"), "old"));
        probe.errors.clear();
        probe.events.clear();
        server.Commands.clear();
        ServeData(QStringLiteral("RETR"), c.sent, 0, 150, announcedNothing);
        ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f.txt"), Local("keep")); }));
        server.Handler = nullptr;
        if (c.whole) {
            EXPECT_TRUE(probe.errors.isEmpty());
            EXPECT_EQ(ReadFile(Local("keep")), "hello\nworld\n");
            EXPECT_TRUE(probe.events.contains(QStringLiteral("n5")));
            continue;
        }
        ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
        // The count is what came over the wire, CRs included. "hello\r\nwo" is 9 bytes, so the
        // text says "9 of the 12 bytes".
        EXPECT_TRUE(probe.errors.first().second.contains(
            QStringLiteral("%1 of the 12 bytes").arg(c.sent.size())))
            << probe.errors.first().second.toStdString();
        EXPECT_EQ(ReadFile(Local("keep")), "old");
        EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList { "keep" })
            << "the temporary file stays behind";
        EXPECT_FALSE(probe.events.contains(QStringLiteral("n5")));
        // SIZE f.txt precedes RETR f.txt, and any TYPE before it is TYPE I. The client's type
        // afterwards is the case's mode.
        if (c.sizeReply) {
            // SIZE in image type, before the transfer and its own type.
            const qsizetype size = server.Commands.indexOf(QStringLiteral("SIZE f.txt"));
            ASSERT_GE(size, 0);
            EXPECT_EQ(ftp.TransferTypeText(), c.mode == AsciiTransfer ? "A" : "I");
            const QStringList types = server.Commands.mid(0, size).filter(QStringLiteral("TYPE"));
            if (!types.isEmpty()) {
                EXPECT_EQ(types.last(), QStringLiteral("TYPE I"));
            }
            EXPECT_LT(size, server.Commands.indexOf(QStringLiteral("RETR f.txt")));
        }
    }
}

// A partial of 5 of 12 bytes, so REST 5. "hello world\n" from byte 0 makes 5 + 12 = 17 bytes, too
// many. " wo" makes 8, too few. " world\n" makes exactly 12 and completes.
TEST_F(FtpTransferTest, AResumeTheServerIgnoresLeavesThePartialFileAsItWas)
{
    ftp.OnFtpNeedInfo
        = [](QObject *, int, QString &value, const QString &) { value = QStringLiteral("Resume"); };
    // Five bytes of the twelve are here; the server says 350 to REST 5.
    server.SetReply(QStringLiteral("SIZE"), "213 12\r\n");
    const struct {
        const char *name;
        QByteArray sent;
        bool whole;
    } cases[] = {
        { "whole file from byte 0", "hello world\n", false },
        { "the rest, cut short", " wo", false },
        { "the rest", " world\n", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LeavePartial(Local("part"), QStringLiteral("f"), "hello", 12));
        probe.errors.clear();
        probe.events.clear();
        server.Commands.clear();
        // The 150 counts the whole file, as some servers do after a REST too.
        ServeData(QStringLiteral("RETR"), c.sent, 0, 150,
            "150 Opening BINARY mode data connection (12 bytes)\r\n");
        ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("part")); }));
        server.Handler = nullptr;
        EXPECT_TRUE(server.Commands.contains(QStringLiteral("REST 5")));
        if (c.whole) {
            EXPECT_TRUE(probe.errors.isEmpty());
            EXPECT_EQ(ReadFile(Local("part")), "hello world\n");
            EXPECT_FALSE(QFile::exists(PartialFileName(Local("part"))));
            continue;
        }
        ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
        // A failed round keeps the partial "hello" and makes no target.
        EXPECT_TRUE(probe.errors.first().second.contains(QStringLiteral("left as it was")))
            << probe.errors.first().second.toStdString();
        EXPECT_EQ(ReadFile(PartialFileName(Local("part"))), "hello");
        EXPECT_FALSE(QFile::exists(Local("part")));
        EXPECT_FALSE(probe.events.contains(QStringLiteral("n5")));
        EXPECT_TRUE(ftp.ControlConnected());
    }
}

TEST_F(FtpTransferTest, ALocalFileLargerThanTheRemoteOneIsDownloadedWholeWithoutBlamingTheSite)
{
    ftp.OnFtpNeedInfo
        = [](QObject *, int, QString &value, const QString &) { value = QStringLiteral("Resume"); };
    ASSERT_TRUE(ftp.ResumeSupported());
    // 39 bytes, longer than the 12 that SIZE gives, so the file is no partial of this download. No
    // REST goes out, there is no CannotResume info, and the file is replaced whole.
    ASSERT_TRUE(WriteFile(Local("big"), "a local file longer than the remote one"));
    server.SetReply(QStringLiteral("SIZE"), "213 12\r\n");
    ServeData(QStringLiteral("RETR"), "hello world\n", 0, 150);
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("big")); }));
    EXPECT_TRUE(probe.errors.isEmpty());
    EXPECT_EQ(ReadFile(Local("big")), "hello world\n");
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("REST")).isEmpty());
    // CannotResume stays empty; the only note is the Debug text checked below.
    EXPECT_TRUE(probe.InfoTexts(FtpInfo::CannotResume).isEmpty());
    // The local file is no partial of this download: nothing of it is resumed.
    const QStringList notes = probe.InfoTexts(FtpInfo::Debug);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("No partial download of this file")));
}

TEST_F(FtpTransferTest, RefusedRestAndPasvRepliesCarryTheServersWords)
{
    ftp.OnFtpNeedInfo
        = [](QObject *, int, QString &value, const QString &) { value = QStringLiteral("Resume"); };
    ASSERT_TRUE(LeavePartial(Local("part"), QStringLiteral("f"), "hello", 12));
    server.SetReply(QStringLiteral("SIZE"), "213 12\r\n");
    // REST refused: ResumeFailed, whose text is the client's line, a newline, and the server's
    // reply. The partial is kept.
    server.SetReply(QStringLiteral("REST"), "502 REST not allowed here\r\n");
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("part")); }));
    ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::ResumeFailed });
    EXPECT_EQ(probe.errors.first().second,
        QStringLiteral("Failed to resume downloading file\n502 REST not allowed here"));
    EXPECT_EQ(ReadFile(PartialFileName(Local("part"))), "hello");

    // A PASV with three numbers and a 425 both fail as Protocol errors, quoting the server's
    // reply.
    for (const QByteArray &reply : { QByteArray("227 Entering Passive Mode (1,2,3)\r\n"),
             QByteArray("425 Cannot open passive connection\r\n") }) {
        SCOPED_TRACE(reply.toStdString());
        probe.errors.clear();
        server.SetReply(QStringLiteral("PASV"), reply);
        ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("g"), Local("g")); }));
        ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::Protocol });
        EXPECT_TRUE(probe.errors.first().second.contains(QString::fromLatin1(reply.trimmed())))
            << probe.errors.first().second.toStdString();
    }
}

TEST_F(FtpTransferTest, AServerThatHangsUpAfterRefusingAResumeGivesOneFailure)
{
    ftp.OnFtpNeedInfo
        = [](QObject *, int, QString &value, const QString &) { value = QStringLiteral("Resume"); };
    ASSERT_TRUE(LeavePartial(Local("part"), QStringLiteral("f"), "hello", 12));
    server.SetReply(QStringLiteral("SIZE"), "213 12\r\n");
    // REST is answered with 502, and the control connection is closed right after. The handler
    // returns "" because it has already sent its reply itself.
    server.Handler = [this](const QString &line) {
        if (!line.startsWith(QLatin1String("REST")))
            return QByteArray();
        server.Send("502 REST not allowed here\r\n");
        server.CloseClient();
        return QByteArray("");
    };
    // Run's result is not checked; WaitQuit then waits for the session to end.
    probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("part")); });
    ASSERT_TRUE(probe.WaitQuit());
    // Whatever follows the refusal (the hang-up, the socket's end) is no second failure.
    ASSERT_EQ(probe.errors.size(), 1) << probe.errors.value(1).second.toStdString();
    EXPECT_EQ(probe.errors.first().first, int(FtpError::ResumeFailed));
    EXPECT_EQ(ReadFile(PartialFileName(Local("part"))), "hello");
}

TEST_F(FtpTransferTest, AFailedWriteSaysWhyAndKeepsTheOldFile)
{
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    ASSERT_TRUE(WriteFile(Local("big"), "old contents"));
    // 65536 bytes against a file size limit of 16384, so a write fails partway.
    const QByteArray data(65536, 'x');
    server.SetReply(QStringLiteral("SIZE"), "213 65536\r\n");
    ServeData(QStringLiteral("RETR"), data, 0, 100, "150 Opening data connection\r\n");
    // A file size limit stands in for a full disk: the write that meets it fails, and the
    // system says why.
    struct rlimit old { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the test
    // process.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16384;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ran = probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("big")); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and signal are both restored before any ASSERT can return from the test.
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(ran);
    ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::FileWrite });
    const QString text = probe.errors.first().second;
    EXPECT_TRUE(text.startsWith(QStringLiteral("File write error. "))) << text.toStdString();
    // The system's text for EFBIG follows the client's "File write error. ".
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << text.toStdString();
    EXPECT_EQ(ReadFile(Local("big")), "old contents");
}

TEST_F(FtpTransferTest, AClosedSessionStartsNoTimeOut)
{
    // Whatever was cut short (a download, a listing), the session's end is the one failure,
    // also long after the time-out would have run out.
    ftp.TimeOut = 1;
    // The time-out is 1 s, shorter than the checks below take, so a countdown left running would
    // show.
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    const struct {
        const char *name;
        const char *verb;
        std::function<void()> operation;
    } cases[] = {
        { "download", "RETR", [&] { ftp.Download(QStringLiteral("f"), Local("f")); } },
        { "listing", "LIST", [&] { ftp.Refresh(); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        probe.events.clear();
        // A round that ended the session logs on again, and waits until the client is idle.
        if (!ftp.ControlConnected()) {
            ftp.Connect();
            ASSERT_TRUE(probe.WaitLoggedIn());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !ftp.Busy(); }, 60000));
        }
        probe.errors.clear();
        probe.events.clear();
        const QString verb = QString::fromLatin1(c.verb);
        server.Handler = [this, verb](const QString &line) {
            if (!line.startsWith(verb))
                return QByteArray();
            // Part of the data, the data connection closes, then the server goes away.
            QTimer::singleShot(0, &peer,
                [this] { peer.SendAndClose("-rw-r--r-- 1 joe users 100 Jan  1  2024 half"); });
            // The 150 announces 100 bytes, and fewer arrive. The data connection closes, and 300
            // ms later the control connection goes too.
            QTimer::singleShot(300, &server, [this] { server.CloseClient(); });
            return QByteArray("150 Opening data connection (100 bytes)\r\n");
        };
        ASSERT_TRUE(probe.Run(c.operation));
        ASSERT_TRUE(probe.WaitQuit());
        server.Handler = nullptr;
        // The session has ended: nothing is under way and the connection is gone.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !ftp.Busy() && !ftp.ControlConnected() && ftp.Socket() < 0; }, 60000));
        // Delivers posted events, so a time-out queued late would show before the checks.
        QCoreApplication::sendPostedEvents();
        // Only a running countdown ends in a time-out; none runs on the closed session, so the
        // end stays its one failure.
        EXPECT_EQ(ftp.Countdown(), 0);
        // PrematureDisconnect is the only error, although the data was also cut short.
        ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::PrematureDisconnect });
    }
}

TEST_F(FtpTransferTest, ServerGoneInTheMiddleOfADownloadIsOneFailure)
{
    ASSERT_TRUE(WriteFile(Local("keep"), "old"));
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    server.Handler = [this](const QString &line) {
        if (!line.startsWith(QLatin1String("RETR")))
            return QByteArray();
        // Half the file, then the server goes away: data and control.
        peer.WhenConnected([this] {
            // 50 of the 100 announced bytes. Both connections close 100 ms later.
            peer.socket->write(QByteArray(50, 'x'));
            QTimer::singleShot(100, &server, [this] {
                peer.socket->disconnectFromHost();
                server.CloseClient();
            });
        });
        return QByteArray("150 Opening data connection (100 bytes)\r\n");
    };
    // What the folder holds while the message is shown: the old file, and the download's own
    // partial with its record, complete, for a resume.
    QStringList atMessage;
    // Takes a snapshot of the folder, hidden files included, while the error is being reported.
    ftp.AddErrorListener([&](QObject *, int, const QString &) {
        atMessage = QDir(local.path()).entryList(QDir::Files | QDir::Hidden);
    });
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("keep")); }));
    ASSERT_TRUE(probe.WaitQuit());
    ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::PrematureDisconnect });
    EXPECT_EQ(atMessage, (QStringList { ".keep.qdpart", ".keep.qdpart.info", "keep" }));
    // The partial holds exactly the 50 bytes that came, and its record names "/f".
    EXPECT_EQ(ReadFile(PartialFileName(Local("keep"))), QByteArray(50, 'x'));
    FtpPartialRecord record;
    ASSERT_TRUE(ReadPartialRecord(Local("keep"), record));
    EXPECT_EQ(record.RemotePath, "/f");
    EXPECT_FALSE(probe.errors.first().second.isEmpty());
    EXPECT_EQ(ReadFile(Local("keep")), "old");
    // Afterwards "keep" is the only visible file; the hidden partial does not show without
    // QDir::Hidden.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList { "keep" });
    EXPECT_FALSE(probe.events.contains(QStringLiteral("n5")));
}

TEST_F(FtpTransferTest, PreliminaryRepliesNeverEndACommandThatTakesNoData)
{
    server.Handler = [this](const QString &line) {
        if (line != QLatin1String("CWD sub"))
            return QByteArray();
        QTimer::singleShot(100, &server, [this] { server.Send("250 \"/sub\" is current\r\n"); });
        // A 150 to CWD must not end the change. The 250, 100 ms later, does, and the directory
        // becomes "/sub".
        return QByteArray("150 Stray preliminary reply\r\n");
    };
    server.SetReply(QStringLiteral("NOOP"), "200 NOOP ok\r\n");
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("sub")); }));
    EXPECT_TRUE(probe.errors.isEmpty());
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/sub"));
    // The NOOP must get its own "200 NOOP ok", not a leftover reply of the change.
    ASSERT_TRUE(probe.Run([&] { ftp.SendCustomCommand(QStringLiteral("NOOP")); }));
    EXPECT_EQ(ftp.LastReply(), QStringLiteral("200 NOOP ok"));
    EXPECT_TRUE(probe.errors.isEmpty());
}

TEST_F(FtpTransferTest, StopEndsWithinTheTimeOutWhenTheServerOnlySaysWait)
{
    // ABOR gets 150 at once and again every 300 ms, never a final reply. The 2 s time-out must
    // still end the stop.
    ftp.TimeOut = 2;
    QTimer chatter;
    chatter.setInterval(300);
    QObject::connect(&chatter, &QTimer::timeout, &server, [this] { server.Send("150 Wait\r\n"); });
    server.Handler = [&](const QString &cmd) {
        if (cmd.endsWith(QLatin1String("ABOR"))) {
            chatter.start(); // preliminary replies, and never a final one
            return QByteArray("150 Wait\r\n");
        }
        if (!cmd.startsWith(QLatin1String("RETR")))
            return QByteArray();
        peer.Flood(QByteArray(4096, 'q'), qint64(1) << 32);
        return QByteArray("150 Here it comes\r\n");
    };
    bool stopped = false;
    ftp.AddInfoListener([&](QObject *, int code, const QString &) {
        if (code == FtpInfo::Progress && !stopped) {
            stopped = true;
            ftp.Abort();
        }
    });
    // Preliminary replies do not start the time-out again: without one, the stop never ends.
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("f")); }))
        << "the stop never ended";
    EXPECT_TRUE(stopped);
    // Afterwards the client is idle, with at most one error and no target file.
    EXPECT_FALSE(ftp.Busy());
    EXPECT_LE(probe.errors.size(), 1) << "one failure, one message";
    EXPECT_FALSE(QFile::exists(Local("f")));
}

TEST_F(FtpTransferTest, EachFailureIsOneMessageWithTheServersText)
{
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    struct Case {
        const char *name;
        std::function<void()> serve;
        std::function<void()> operation;
        int code;
        const char *text;
    };
    const Case cases[] = {
        { "426 after a broken data connection",
            [&] {
                server.Handler = [this](const QString &line) {
                    if (!line.startsWith(QLatin1String("RETR")))
                        return QByteArray();
                    peer.SendAndClose("part");
                    QTimer::singleShot(150, &server,
                        [this] { server.Send("426 Connection closed; transfer aborted.\r\n"); });
                    return QByteArray("150 Opening data connection\r\n");
                };
            },
            [&] { ftp.Download(QStringLiteral("f"), Local("a")); }, FtpError::DataError,
            "426 Connection closed; transfer aborted." },
        { "552 on upload",
            [&] {
                server.Handler = [](const QString &line) {
                    return line.startsWith(QLatin1String("STOR"))
                        ? QByteArray("552 Disk quota exceeded.\r\n")
                        : QByteArray();
                };
                server.SetReply(QStringLiteral("SIZE"), "550 No such file\r\n");
            },
            [&] { ftp.UploadText(QStringLiteral("text"), QStringLiteral("r")); },
            FtpError::PermissionDenied, "552 Disk quota exceeded." },
        { "refused folder change",
            [&] {
                server.Handler = nullptr;
                server.SetReply(QStringLiteral("CWD"), "550 No such folder.\r\n");
            },
            [&] { ftp.ChangeDirectory(QStringLiteral("nope")); }, FtpError::PermissionDenied,
            "550 No such folder." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        probe.errors.clear();
        // serve sets up the server for the case, then the operation runs. Each case must end with
        // one error carrying the code and the server's text, and the control connection still up.
        c.serve();
        ASSERT_TRUE(probe.Run(c.operation));
        ASSERT_EQ(probe.ErrorCodes(), QList<int> { c.code });
        EXPECT_TRUE(probe.errors.first().second.contains(QString::fromLatin1(c.text)))
            << probe.errors.first().second.toStdString();
        EXPECT_TRUE(ftp.ControlConnected());
    }
}

TEST_F(FtpTransferTest, StalledTransferWhoseAbortIsNeverAnsweredIsOneFailure)
{
    ftp.TimeOut = 1;
    server.SetReply(QStringLiteral("RETR"), "150 Here it comes\r\n");
    // RETR gets 150, and no data follows. ABOR is never answered, since the handler returns an
    // empty non-null reply.
    server.Handler = [](const QString &cmd) {
        return cmd.endsWith(QLatin1String("ABOR")) ? QByteArray("") : QByteArray();
    };
    // With a 1 s time-out the session must end with one DataError and no target file.
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("f"), Local("f")); }, 15000));
    ASSERT_TRUE(probe.WaitQuit());
    EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
    EXPECT_FALSE(QFile::exists(Local("f")));
}

TEST_F(FtpTransferTest, DisconnectEndsTheSessionAtOnce)
{
    // A time-out longer than the test may wait: only the disconnect can end the session.
    ftp.TimeOut = 3600;
    struct Case {
        const char *name;
        std::function<void()> operation;
        bool abortSent;
    };
    // RETR floods without end, while CWD and ABOR are never answered. With the 3600 s time-out,
    // only Disconnect can end either case.
    server.Handler = [this](const QString &line) {
        if (line.startsWith(QLatin1String("RETR"))) {
            peer.Flood(QByteArray(4096, 'q'), qint64(1) << 32);
            return QByteArray("150 Here it comes\r\n");
        }
        if (line.startsWith(QLatin1String("CWD")) || line.endsWith(QLatin1String("ABOR")))
            return QByteArray(""); // never answered
        return QByteArray();
    };
    const Case cases[] = {
        { "unanswered folder change", [&] { ftp.ChangeDirectory(QStringLiteral("slow")); }, false },
        { "running download", [&] { ftp.Download(QStringLiteral("f"), Local("f")); }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!ftp.LoggedIn()) {
            probe.events.clear();
            ASSERT_TRUE(probe.Run([&] { ftp.Connect(); }));
            ASSERT_TRUE(ftp.LoggedIn());
        }
        probe.events.clear();
        probe.errors.clear();
        server.Commands.clear();
        // Started without Run, so the test can act while the operation is under way.
        c.operation();
        // Waits until the client is busy and the server has seen a command.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ftp.Busy() && !server.Commands.isEmpty(); }, 60000));
        if (c.abortSent) {
            // For the download, waits until the flood has begun.
            ASSERT_TRUE(QTest::qWaitFor([&] { return peer.flooded > 0; }, 60000));
        }
        // Must end the session at once: WaitQuit returns, no error is reported, and QUIT is sent.
        // ABOR goes out only in the download case.
        ftp.Disconnect();
        ASSERT_TRUE(probe.WaitQuit()) << "the disconnect did not end it";
        EXPECT_FALSE(ftp.ControlConnected());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ftp.Busy(); }, 60000));
        EXPECT_TRUE(probe.errors.isEmpty()) << "what the user ended is no failure";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return server.Commands.contains(QStringLiteral("QUIT")); }, 60000));
        const bool aborted = std::any_of(server.Commands.cbegin(), server.Commands.cend(),
            [](const QString &cmd) { return cmd.endsWith(QLatin1String("ABOR")); });
        EXPECT_EQ(aborted, c.abortSent);
        EXPECT_FALSE(QFile::exists(Local("f")));
    }
}

TEST_F(FtpTransferTest, TheSessionLogSaysHowManyEntriesWereLeftOutAndWhy)
{
    // Five lines: the "." and ".." folders, a file named "..", a name with a control byte, and one
    // plain file.
    ServeData(QStringLiteral("LIST"),
        "drwxr-xr-x 2 u g 4096 Jan  1  2024 .\r\n"
        "drwxr-xr-x 2 u g 4096 Jan  1  2024 ..\r\n"
        "-rw-r--r-- 1 u g 1 Jan  1  2024 ..\r\n"
        "-rw-r--r-- 1 u g 1 Jan  1  2024 bell\x07.txt\r\n"
        "-rw-r--r-- 1 u g 1 Jan  1  2024 fine.txt\r\n",
        0, 150);
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    // Only fine.txt is kept. Of the four lines not kept, the note counts two.
    ASSERT_EQ(ftp.CurrentFiles().Count(), 1);
    EXPECT_EQ(ftp.CurrentFiles().Name(0), QStringLiteral("fine.txt"));
    // The note is a log line of its own; the end of the listing and of its data say no more
    // than that they ended.
    const QStringList notes = probe.InfoTexts(FtpInfo::Debug);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith(QStringLiteral("2 entries of the listing left out")))
        << notes[0].toStdString();
    // Both end reports carry an empty text.
    EXPECT_EQ(probe.InfoTexts(FtpInfo::ListingDone), QStringList { QString() });
    EXPECT_EQ(probe.InfoTexts(FtpInfo::TransferDone), QStringList { QString() });

    // A listing with nothing left out says nothing more.
    probe.infos.clear();
    // A clean listing after the infos are cleared adds no Debug note.
    ServeData(QStringLiteral("LIST"), "-rw-r--r-- 1 u g 1 Jan  1  2024 fine.txt\r\n", 0, 150);
    ASSERT_TRUE(probe.Run([&] { ftp.Refresh(); }));
    EXPECT_EQ(probe.InfoTexts(FtpInfo::ListingDone), QStringList { QString() });
    EXPECT_TRUE(probe.InfoTexts(FtpInfo::Debug).isEmpty());
}

TEST_F(FtpTransferTest, NamesThatAreNotUtf8AreSentBackInTheServersBytes)
{
    // A Latin-1 server: "café.txt" and "dür" in one byte per character.
    ServeData(QStringLiteral("LIST"),
        "-rw-r--r-- 1 joe users 12 Jan  1  2024 caf\xe9.txt\r\n"
        "drwxr-xr-x 2 joe users 0 Jan  1  2024 d\xfcr\r\n"
        "-rw-r--r-- 1 joe users 3 Jan  1  2024 na\xc3\xafve.txt\r\n",
        0, 150);
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    // Each name keeps the bytes it came in.
    const QString cafe = ServerNameFromBytes("caf\xe9.txt");
    const QString dur = ServerNameFromBytes("d\xfcr");
    ASSERT_EQ(ftp.CurrentFiles().Count(), 2);
    EXPECT_EQ(ftp.CurrentFiles().Name(0), cafe);
    // The valid UTF-8 name is read as UTF-8, beside the Latin-1 ones.
    EXPECT_EQ(ftp.CurrentFiles().Name(1), QString::fromUtf8("na\xc3\xafve.txt"));
    EXPECT_EQ(ftp.CurrentFolders().Name(0), dur);

    ServeData(QStringLiteral("RETR"), "hello world\n", 0, 150);
    ASSERT_TRUE(probe.Run([&] { ftp.Download(cafe, Local("cafe")); }));
    server.Handler = nullptr;
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("/pub/") + dur); }));
    ASSERT_TRUE(probe.Run([&] { ftp.DeleteFiles({ cafe }); }));
    ASSERT_TRUE(probe.Run([&] { ftp.Rename(cafe, QStringLiteral("new")); }));
    ASSERT_TRUE(probe.Run([&] { ftp.Rename(QString::fromUtf8("na\xc3\xafve.txt"), dur); }));
    for (const QByteArray &expected : { QByteArray("RETR caf\xe9.txt"),
             QByteArray("CWD /pub/d\xfcr"), QByteArray("DELE caf\xe9.txt"),
             QByteArray("RNFR caf\xe9.txt"), QByteArray("RNFR na\xc3\xafve.txt") }) {
        // RawCommands holds the bytes as they arrived, so each command must carry the original
        // bytes of its name. This includes a path built around one, as "/pub/" + dur.
        EXPECT_TRUE(server.RawCommands.contains(expected)) << expected.toStdString();
    }
    // The log reads the commands as they went, each byte that is no UTF-8 as its Latin-1
    // character, not as a character that cannot be shown.
    const QStringList sent = probe.InfoTexts(FtpInfo::CommandSent);
    for (const QString &line : { QStringLiteral(u"RETR caf\u00e9.txt\r\n"),
             QStringLiteral(u"CWD /pub/d\u00fcr\r\n"), QStringLiteral(u"DELE caf\u00e9.txt\r\n") })
        EXPECT_TRUE(sent.contains(line)) << line.toStdString();
    // No log line holds raw bytes.
    for (const QString &line : sent)
        EXPECT_FALSE(HoldsRawBytes(line)) << line.toStdString();
}

TEST_F(FtpTransferTest, FoldersAndNewNamesGoOutInTheEncodingTheServerUses)
{
    // A UTF-8 folder first: a typed name goes out in UTF-8.
    server.SetReply(QStringLiteral("PWD"), "257 \"/\" is current\r\n");
    // A listing with one UTF-8 name decides the folder's encoding.
    ServeData(QStringLiteral("LIST"), "-rw-r--r-- 1 joe users 3 Jan  1  2024 na\xc3\xafve.txt\r\n",
        0, 150);
    ASSERT_TRUE(probe.Run([&] { ftp.Refresh(); }));
    server.Handler = nullptr;
    const QString typed = QString::fromUtf8("neu-\xc3\xb6");
    ASSERT_TRUE(probe.Run([&] { ftp.MakeDirectory(typed); }));
    // The typed name goes out as UTF-8 bytes.
    EXPECT_TRUE(server.RawCommands.contains(QByteArray("MKD neu-\xc3\xb6")));

    // PWD names a Latin-1 folder: it is read byte for byte, without replacement characters,
    // and a path through it goes out in the same bytes.
    server.SetReply(QStringLiteral("PWD"), "257 \"/dossier-\xe9t\xe9\" is current\r\n");
    // PWD then names a folder in Latin-1 bytes.
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("dossier")); }));
    const QString folder = ServerNameFromBytes("/dossier-\xe9t\xe9");
    EXPECT_EQ(ftp.CurrentDirectory(), folder);
    // Neither the URL nor any received line holds the replacement character U+FFFD.
    EXPECT_FALSE(ftp.CurrentUrl().contains(QChar(0xfffd)));
    for (const QString &received : probe.InfoTexts(FtpInfo::Received))
        EXPECT_FALSE(received.contains(QChar(0xfffd))) << received.toStdString();
    server.SetReply(QStringLiteral("PWD"), "257 \"/dossier-\xe9t\xe9/sub\" is current\r\n");
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(folder + QStringLiteral("/sub")); }));
    // The path typed through that folder goes out in its Latin-1 bytes.
    EXPECT_TRUE(server.RawCommands.contains(QByteArray("CWD /dossier-\xe9t\xe9/sub")));
    EXPECT_TRUE(probe.errors.isEmpty());

    // In that folder, even with a listing of plain ASCII names, a typed name goes out as Latin-1.
    ServeData(
        QStringLiteral("LIST"), "-rw-r--r-- 1 joe users 3 Jan  1  2024 plain.txt\r\n", 0, 150);
    ASSERT_TRUE(probe.Run([&] { ftp.Refresh(); }));
    server.Handler = nullptr;
    ASSERT_TRUE(probe.Run([&] { ftp.MakeDirectory(typed); }));
    // The non-ASCII letter of the typed name goes out as one byte in that folder.
    EXPECT_TRUE(server.RawCommands.contains(QByteArray("MKD neu-\xf6")));
    // A name Latin-1 cannot hold still goes out in UTF-8.
    ASSERT_TRUE(probe.Run([&] { ftp.MakeDirectory(QString::fromUtf8("\xe2\x82\xac")); }));
    // A name outside Latin-1 keeps its UTF-8 bytes.
    EXPECT_TRUE(server.RawCommands.contains(QByteArray("MKD \xe2\x82\xac")));
}

// --- the index file of a listed folder ----------------------------------------------------------

// A folder whose listing names an index file, served by the scripted server: the listing on the
// first data connection, the index file on the second.
class FtpIndexFetchTest : public FtpTransferTest {
protected:
    // Four entries, among them the 130-byte index file and a name with a blank.
    const QByteArray listing = "-rw-r--r-- 1 joe users 130 Jan  1  2024 00index.txt\r\n"
                               "-rw-r--r-- 1 joe users 12 Jan  1  2024 report.txt\r\n"
                               "-rw-r--r-- 1 joe users 12 Jan  1  2024 my notes.txt\r\n"
                               "drwxr-xr-x 2 joe users 4096 Jan  1  2024 pub\r\n";
    // The index lines use two blanks, a quoted name followed by a tab, one blank, and a name the
    // folder does not hold.
    const QByteArray index = "report.txt  The monthly report\r\n"
                             "\"my notes.txt\"\tNotes, with a quoted name\r\n"
                             "pub Public files\r\n"
                             "missing.txt Not in the folder\r\n";
    int served = 0; // data connections served so far

    // Sends data on the numbered data connection once the client has opened it, closes it and
    // says 226.
    void SendOnConnection(int number, const QByteArray &data)
    {
        // Polls every 5 ms until the numbered connection exists. Number 2, for instance, waits for
        // the second data connection, the fetch's.
        if (peer.connections < number || !peer.socket) {
            QTimer::singleShot(5, &peer, [this, number, data] { SendOnConnection(number, data); });
            return;
        }
        peer.socket->write(data);
        peer.socket->disconnectFromHost();
        QTimer::singleShot(50, &server, [this] { server.Send("226 Done\r\n"); });
    }
    // Sends bytes on the numbered data connection without end.
    void FloodOnConnection(int number)
    {
        if (peer.connections < number || !peer.socket) {
            QTimer::singleShot(5, &peer, [this, number] { FloodOnConnection(number); });
            return;
        }
        // Each chunk is 4096 bytes of 'x' plus CR LF.
        peer.Flood(QByteArray(4096, 'x') + "\r\n", qint64(1) << 32);
    }
    QString Description(const TMFtpFileInfoList &list, const QString &name) const
    {
        const int row = list.IndexOf(name);
        // "<not listed>" for a name absent from the list, so a missing entry fails the comparison
        // visibly.
        return row < 0 ? QStringLiteral("<not listed>") : list.Description(row);
    }
};

TEST_F(FtpIndexFetchTest, TheListedIndexFileIsFetchedAfterTheListingInTheBackground)
{
    // Starts true and is overwritten at LIST and again at RETR, so the value checked is Busy()
    // when the index RETR arrived.
    bool busyAtRetr = true;
    server.Handler = [&](const QString &line) {
        if (line == QLatin1String("LIST") || line == QLatin1String("RETR 00index.txt")) {
            busyAtRetr = ftp.Busy();
            SendOnConnection(++served, line.startsWith(u'L') ? listing : index);
            return QByteArray("150 Here it comes\r\n");
        }
        return QByteArray();
    };
    const int readyBefore = probe.ready;
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    // Infos from here on belong to the fetch.
    const qsizetype infosAtListingEnd = probe.infos.size();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return probe.events.contains(QLatin1String("n14")); }, 60000));
    EXPECT_FALSE(busyAtRetr) << "the fetch kept the component busy";
    EXPECT_FALSE(ftp.IndexFetchRunning());
    // Only the listing counted as an operation.
    EXPECT_EQ(probe.ready, readyBefore + 1) << "the fetch reported itself as an operation";
    EXPECT_LT(
        probe.events.indexOf(QLatin1String("n10")), probe.events.indexOf(QLatin1String("n14")));
    EXPECT_EQ(server.CommandsWith(QStringLiteral("RETR")), QStringList { "RETR 00index.txt" });
    EXPECT_EQ(server.CommandsWith(QStringLiteral("TYPE")), QStringList { "TYPE A" })
        << "the index file is text and follows the listing's type";
    EXPECT_TRUE(probe.errors.isEmpty());
    // Its bytes are no transfer of the user's: no size, progress or end is reported for them.
    for (qsizetype i = infosAtListingEnd; i < probe.infos.size(); ++i) {
        const int code = probe.infos[i].first;
        EXPECT_TRUE(code == FtpInfo::CommandSent || code == FtpInfo::Received) << code;
    }

    EXPECT_EQ(Description(ftp.CurrentFiles(), QStringLiteral("report.txt")),
        QStringLiteral("The monthly report"));
    EXPECT_EQ(Description(ftp.CurrentFiles(), QStringLiteral("my notes.txt")),
        QStringLiteral("Notes, with a quoted name"));
    EXPECT_EQ(
        Description(ftp.CurrentFolders(), QStringLiteral("pub")), QStringLiteral("Public files"));
    // IndexText is the index file with CR LF turned into LF.
    EXPECT_EQ(ftp.IndexText(),
        QString::fromLatin1(index).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    EXPECT_TRUE(ftp.DownloadedText().isEmpty()) << "the user's downloaded text was replaced";

    // The session goes on as before.
    server.Handler = nullptr;
    server.SetReply(QStringLiteral("PWD"), "257 \"/pub\"\r\n");
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("pub")); }));
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub"));
    EXPECT_TRUE(probe.errors.isEmpty());
}

TEST_F(FtpIndexFetchTest, AnUnchangedIndexFileIsNotFetchedAgainAtTheNextListing)
{
    // A copy the test can change between listings.
    QByteArray served_listing = listing;
    server.Handler = [&](const QString &line) {
        if (line == QLatin1String("LIST") || line == QLatin1String("RETR 00index.txt")) {
            SendOnConnection(++served, line.startsWith(u'L') ? served_listing : index);
            return QByteArray("150 Here it comes\r\n");
        }
        return QByteArray();
    };
    // Each call refreshes, waits for the descriptions and for the fetch's end, then checks one
    // description.
    auto listAndWaitForDescriptions = [&] {
        probe.events.clear();
        ASSERT_TRUE(probe.Run([&] { ftp.Refresh(); }));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return probe.events.contains(QLatin1String("n14")); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ftp.IndexFetchRunning(); }, 60000));
        EXPECT_EQ(Description(ftp.CurrentFiles(), QStringLiteral("report.txt")),
            QStringLiteral("The monthly report"));
    };
    listAndWaitForDescriptions();
    listAndWaitForDescriptions();
    EXPECT_EQ(server.CommandsWith(QStringLiteral("RETR")).size(), 1)
        << "the same index file was fetched again";
    EXPECT_EQ(server.CommandsWith(QStringLiteral("LIST")).size(), 2);

    // Listed with another size, it has changed: fetched again.
    served_listing.replace("130 Jan", "131 Jan");
    // Listed with 131 bytes instead of 130, the index file counts as changed and is fetched again.
    listAndWaitForDescriptions();
    EXPECT_EQ(server.CommandsWith(QStringLiteral("RETR")).size(), 2);

    // Kept no longer than the listing cache keeps a listing: none at all here.
    ftp.CacheExpire = 0;
    // With CacheExpire 0 the index file is fetched on every listing.
    listAndWaitForDescriptions();
    EXPECT_EQ(server.CommandsWith(QStringLiteral("RETR")).size(), 3);
    EXPECT_TRUE(probe.errors.isEmpty());
}

TEST_F(FtpIndexFetchTest, ACommandDuringTheFetchGoesFirstAndGetsItsOwnReply)
{
    bool abortAnswered = false, cwdAfterAbortAnswered = false;
    server.Handler = [&](const QString &line) {
        if (line == QLatin1String("LIST")) {
            SendOnConnection(++served, listing);
            return QByteArray("150 Here it comes\r\n");
        }
        if (line == QLatin1String("RETR 00index.txt")) {
            FloodOnConnection(++served);
            // Announces 900000000 bytes and floods, so the fetch is still running when the user's
            // command comes.
            return QByteArray("150 Opening data connection (900000000 bytes)\r\n");
        }
        if (line.endsWith(QLatin1String("ABOR"))) {
            // The transfer's own reply at once, the abort's a little later.
            QTimer::singleShot(150, &server, [&] {
                // The ABOR's own 226 comes 150 ms after the 426.
                abortAnswered = true;
                server.Send("226 ABOR command successful\r\n");
            });
            return QByteArray("426 Transfer aborted\r\n");
        }
        if (line == QLatin1String("CWD sub")) {
            // Records, as CWD arrives, whether the ABOR's 226 had already gone out.
            cwdAfterAbortAnswered = abortAnswered;
            return QByteArray("250 \"/sub\" is the current directory\r\n");
        }
        return QByteArray();
    };
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.flooded > 0; }, 60000)) << "no fetch";
    // The fetch runs, yet the component is not busy.
    ASSERT_TRUE(ftp.IndexFetchRunning());
    EXPECT_FALSE(ftp.Busy());

    const int readyBefore = probe.ready;
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("sub")); }));
    EXPECT_TRUE(cwdAfterAbortAnswered) << "the change went out before the fetch was answered for";
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/sub"));
    EXPECT_FALSE(ftp.IndexFetchRunning());
    // Only the change counts as an operation, and it reports the "n1" event.
    EXPECT_EQ(probe.ready, readyBefore + 1);
    EXPECT_TRUE(probe.events.contains(QLatin1String("n1")));
    // A pause, so that late replies of the abandoned fetch could still report a failure or
    // descriptions.
    QTest::qWait(200);
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_FALSE(probe.events.contains(QLatin1String("n14")));
    EXPECT_TRUE(ftp.CurrentFiles().Description(0).isEmpty());
    const QStringList commands = server.Commands;
    // Position of the first command that ends with prefix; commands led by telnet bytes still
    // match. If none matches it returns commands.size(), so a missing command sorts last.
    const auto at = [&](const QString &prefix) {
        return std::find_if(commands.begin(), commands.end(), [&](const QString &c) {
            return c.endsWith(prefix);
        }) - commands.begin();
    };
    EXPECT_LT(at(QStringLiteral("RETR 00index.txt")), at(QStringLiteral("ABOR")));
    EXPECT_LT(at(QStringLiteral("ABOR")), at(QStringLiteral("CWD sub")));
}

TEST_F(FtpIndexFetchTest, ACommandWhileTheDataConnectionIsSetUpWaitsForThatReplyAlone)
{
    bool pasvAnswered = false, cwdAfterPasv = false;
    int pasvs = 0;
    server.Handler = [&](const QString &line) {
        if (line == QLatin1String("LIST")) {
            SendOnConnection(++served, listing);
            return QByteArray("150 Here it comes\r\n");
        }
        // The second PASV is the fetch's; its reply comes 200 ms later.
        if (line == QLatin1String("PASV") && ++pasvs == 2) {
            // The fetch's data connection: the server takes its time.
            QTimer::singleShot(200, &server, [&] {
                // CWD must not go out before this reply has been read.
                pasvAnswered = true;
                server.Send(peer.PasvReply());
            });
            return QByteArray("");
        }
        if (line == QLatin1String("CWD sub")) {
            cwdAfterPasv = pasvAnswered;
            return QByteArray("250 \"/sub\" is the current directory\r\n");
        }
        return QByteArray();
    };
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasvs == 2; }, 60000));
    ASSERT_TRUE(ftp.IndexFetchRunning());
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("sub")); }));
    EXPECT_TRUE(cwdAfterPasv) << "the change went out before the pending reply was read";
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/sub"));
    // Nothing more of the fetch went out: no transfer command, and no abort to cross the reply.
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("RETR")).isEmpty());
    // No ABOR went out either.
    EXPECT_TRUE(std::none_of(server.Commands.begin(), server.Commands.end(),
        [](const QString &c) { return c.endsWith(QLatin1String("ABOR")); }));
    QTest::qWait(100);
    EXPECT_TRUE(probe.errors.isEmpty());
    EXPECT_FALSE(ftp.IndexFetchRunning());
}

TEST_F(FtpIndexFetchTest, AFetchThatFailsOnlyLeavesALineInTheSessionLog)
{
    server.Handler = [&](const QString &line) {
        if (line == QLatin1String("LIST")) {
            SendOnConnection(++served, listing);
            return QByteArray("150 Here it comes\r\n");
        }
        // The index RETR is refused with 550.
        if (line == QLatin1String("RETR 00index.txt"))
            return QByteArray("550 00index.txt: Permission denied\r\n");
        return QByteArray();
    };
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !server.CommandsWith(QStringLiteral("RETR")).isEmpty()
                && !ftp.IndexFetchRunning();
        },
        60000));
    EXPECT_TRUE(probe.errors.isEmpty());
    // The refusal is one Debug line, not an error.
    EXPECT_EQ(probe.InfoTexts(FtpInfo::Debug),
        QStringList { QStringLiteral("550 00index.txt: Permission denied") });
    EXPECT_FALSE(probe.events.contains(QLatin1String("n14")));
    // The session reports success and no error code.
    EXPECT_TRUE(ftp.OperationOk());
    EXPECT_EQ(ftp.LastErrorCode(), 0);
    // The next command of the user's finds the session as it was.
    server.Handler = nullptr;
    server.SetReply(QStringLiteral("MKD new"), "257 \"/new\" created\r\n");
    ASSERT_TRUE(probe.Run([&] { ftp.MakeDirectory(QStringLiteral("new")); }));
    EXPECT_TRUE(probe.errors.isEmpty());
    EXPECT_TRUE(probe.events.contains(QLatin1String("n2")));
}

TEST(FtpIndexFileNameTest, TheFirstKnownIndexFileNotTooLargeToRead)
{
    const struct {
        QStringList names;
        QStringList sizes;
        const char *expected;
    } cases[] = {
        { { "readme.txt", "report.txt" }, { "1", "2" }, "" },
        { { "files.bbs", "00index.txt" }, { "10", "10" }, "00index.txt" },
        { { "INDEX", "Descript.ion" }, { "10", "10" }, "INDEX" },
        { { "00_INDEX.TXT" }, { "99" }, "00_INDEX.TXT" },
        // Too large to be read as an index, or a size the server did not give as a number.
        { { "00index.txt", "index.txt" }, { "999999999", "5" }, "index.txt" },
        { { "index.txt" }, { "unknown" }, "index.txt" },
        { { "my index.txt", "index.txt.gz", "xindex" }, { "1", "1", "1" }, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        // Each case builds a file list with names and sizes only. IndexFileName returns the chosen
        // name, or an empty string.
        TMFtpFileInfoList files;
        for (qsizetype i = 0; i < c.names.size(); ++i)
            files.Add(c.names[i], {}, {}, c.sizes[i], {}, {}, {}, {});
        // "999999999" makes 00index.txt too large, so index.txt is chosen. A size of "unknown" is
        // still accepted. Names that only contain an index name are not chosen.
        EXPECT_EQ(TMFtp::IndexFileName(files), QLatin1String(c.expected));
    }
}

class FtpUrlTest : public ::testing::Test {
protected:
    ScriptedFtpServer server;
    DataPeer peer;
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;
    QTemporaryDir local;

    // No logon here; each test opens its session through OpenUrl.
    void SetUp() override
    {
        ftp.Retries = 0;
        ftp.TimeOut = 5;
        ftp.SetNoopInterval(0);
        ftp.Passive = true;
        ftp.Cache = false;
        server.SetReply(QStringLiteral("PASV"), peer.PasvReply());
    }
    QString Url(const QString &rest) const
    {
        // "user part|path"
        return QStringLiteral("ftp://") + rest.section(u'|', 0, 0) + QStringLiteral("127.0.0.1:")
            + QString::number(server.Port()) + rest.section(u'|', 1);
    }
    bool Open(const QString &url)
    {
        return probe.Run([&] { ftp.OpenUrl(url); });
    }
};

TEST_F(FtpUrlTest, FolderAddressLogsOnAnonymouslyAndEntersTheFolder)
{
    server.SetReply(QStringLiteral("CWD /pub/"), "250 Directory changed\r\n");
    server.SetReply(QStringLiteral("PWD"), "257 \"/pub\" is the current directory\r\n");
    ASSERT_TRUE(Open(Url(QStringLiteral("|/pub/"))));
    EXPECT_TRUE(ftp.LoggedIn());
    // Without a user name the logon is USER anonymous and PASS AnonymousPassword.
    EXPECT_EQ(server.Commands.value(0), QStringLiteral("USER anonymous"));
    EXPECT_EQ(server.Commands.value(1),
        QStringLiteral("PASS ") + QString::fromLatin1(TMFtp::AnonymousPassword));
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("CWD /pub/")));
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub"));
    EXPECT_TRUE(probe.events.contains(QStringLiteral("directoryChanged")));
    EXPECT_EQ(ftp.CurrentUrl(), QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.Port()));
    EXPECT_TRUE(probe.errors.isEmpty());

    // An existing user name stays; the same logon does not connect again.
    const int connections = server.Connections();
    // The same logon with another path reuses the connection: the count of connections does not
    // change.
    server.SetReply(QStringLiteral("CWD /"), "250 \"/\" is current\r\n");
    ASSERT_TRUE(Open(Url(QStringLiteral("|/"))));
    EXPECT_EQ(server.Connections(), connections);
    EXPECT_EQ(ftp.CurrentUrl(), QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port()));
}

TEST_F(FtpUrlTest, ExistingUserNameStaysAndEscapedPasswordKeepsItsAt)
{
    ftp.Username = QStringLiteral("joe");
    ftp.Password = QStringLiteral("pw");
    ASSERT_TRUE(Open(Url(QStringLiteral("|/"))));
    EXPECT_EQ(server.Commands.mid(0, 2), (QStringList { "USER joe", "PASS pw" }));

    // Logging on as someone else ends the session and connects again.
    server.Commands.clear();
    // A URL with another user ends the session and connects again, so the count rises by one.
    const int connections = server.Connections();
    bool changed = false;
    ftp.OnDirectoryChanged = [&](QObject *) { changed = true; };
    // Not run through Run: the test waits for OnDirectoryChanged instead.
    ftp.OpenUrl(Url(QStringLiteral("ann:p%40ss%3Aw@|/home/")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed; }, 60000));
    EXPECT_EQ(server.Connections(), connections + 1);
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("USER ann")));
    // %40 and %3A decode to "@" and ":", so "p%40ss%3Aw" goes out as "p@ss:w".
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("PASS p@ss:w")));
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("CWD /home/")));
}

TEST_F(FtpUrlTest, FileAddressAsksForTheLocalNameAndDownloads)
{
    // A CWD to the full path is refused with 550, so the address is taken as a file. The client
    // changes to its folder and sends RETR for its name.
    server.SetReply(QStringLiteral("CWD /pub/notes.txt"), "550 Not a directory\r\n");
    server.Handler = [this](const QString &line) {
        if (!line.startsWith(QLatin1String("RETR")))
            return QByteArray();
        QTimer::singleShot(0, &peer, [this] { peer.SendAndClose("remote notes\n"); });
        QTimer::singleShot(100, &server, [this] { server.Send("226 Done\r\n"); });
        return QByteArray("150 Opening\r\n");
    };
    const QString target = local.filePath(QStringLiteral("notes.txt"));
    QList<int> needs;
    QString preset;
    // The preset value is "notes.txt"; it is answered with the target path.
    ftp.OnFtpNeedInfo = [&](QObject *, int need, QString &value, const QString &) {
        needs << need;
        preset = value;
        value = target;
    };
    bool received = false;
    ftp.OnFileReceived = [&](QObject *) { received = true; };
    ftp.OpenUrl(Url(QStringLiteral("|/pub/notes.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received; }, 60000));
    EXPECT_EQ(needs, QList<int> { FtpNeed::LocalFileName });
    EXPECT_EQ(preset, QStringLiteral("notes.txt"));
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("CWD /pub")));
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("RETR notes.txt")));
    EXPECT_EQ(ReadFile(target), "remote notes\n");
    EXPECT_TRUE(probe.errors.isEmpty());
}

TEST_F(FtpUrlTest, BadAddressesStartNothing)
{
    const struct {
        const char *url;
        const char *text;
    } cases[] = {
        { "http://127.0.0.1/", "The protocol is not supported" },
        { "ftp://joe@127.0.0.1/", "Invalid sytax" },
        { "ftp://127.0.0.1:99999/", "Unexpected error occured in parsing URL" },
        { "ftp:///pub/", "Unexpected error occured in parsing URL" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        probe.errors.clear();
        // Called directly. The error is counted at once, so each bad address fails before OpenUrl
        // returns. 99999 is above the 65535 a port can hold.
        ftp.OpenUrl(QString::fromLatin1(c.url));
        ASSERT_EQ(probe.errors.size(), 1);
        EXPECT_EQ(probe.errors.first().first, FtpError::BadUrl);
        EXPECT_EQ(probe.errors.first().second, QString::fromLatin1(c.text));
        EXPECT_FALSE(ftp.Busy());
    }
    QTest::qWait(50);
    // After 50 ms no connection has reached the server.
    EXPECT_EQ(server.Connections(), 0);
}

} // namespace
} // namespace qd
