// The FTP component against the scripted server: logon, reply assembly, the completion order,
// listeners, time-outs, retries, keep-alive and hostile replies.
#include "ftp/Ftp.h"
#include "ftp/FtpCache.h"

#include "FtpProbe.h"
#include "FtpTestSupport.h"
#include "ScriptedFtpServer.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace qd {
namespace {

using test::FtpProbe;
using test::ScriptedFtpServer;

// Each test gets a fresh scripted server on its own port and a probe; ftp is a reference to the
// probe's client.
class FtpEngineTest : public ::testing::Test {
protected:
    // server is declared first, so it outlives the probe whose client talks to it.
    ScriptedFtpServer server;
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;

    void SetUp() override
    {
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPortValue(server.Port());
        ftp.Username = QStringLiteral("joe");
        ftp.Password = QStringLiteral("secret");
        ftp.Retries = 0;
        ftp.TimeOut = 5;
        // Retries 0 ends a failed logon at once, and interval 0 keeps keep-alive NOOPs out of the
        // exact command lists checked below. The keep-alive test sets its own interval.
        ftp.SetNoopInterval(0);
    }
    void LogOn()
    {
        // An ASSERT inside this void helper returns only from LogOn, so the calling test goes on
        // after a failed logon.
        ASSERT_TRUE(probe.Run([&] { ftp.Connect(); })) << "never ready";
    }
};

TEST_F(FtpEngineTest, LogsOnWithUserPasswordAndProbesResumeInImageType)
{
    LogOn();
    EXPECT_TRUE(ftp.LoggedIn());
    // REST 100 followed by REST 0 is the resume probe, and it is sent after TYPE I.
    EXPECT_EQ(server.Commands,
        (QStringList { "USER joe", "PASS secret", "SYST", "TYPE I", "REST 100", "REST 0", "FEAT",
            "OPTS UTF8 ON", "PWD" }));
    EXPECT_EQ(ftp.ServerType, ftpstUNIX);
    EXPECT_TRUE(ftp.ResumeSupported());
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/"));
    EXPECT_TRUE(probe.InfoCodes().contains(FtpInfo::CanResume));
    EXPECT_TRUE(probe.InfoCodes().contains(FtpInfo::LoggedIn));
    // The password is shown masked in CommandSent info and never appears in any of those texts.
    EXPECT_TRUE(probe.InfoTexts(FtpInfo::CommandSent).contains(QStringLiteral("PASS *****\r\n")));
    EXPECT_FALSE(
        probe.InfoTexts(FtpInfo::CommandSent).join(u' ').contains(QStringLiteral("secret")));
    EXPECT_TRUE(probe.events.contains(QStringLiteral("loggedIn")));
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n11")));
    EXPECT_TRUE(probe.errors.isEmpty());
}

TEST_F(FtpEngineTest, ResumeRefusedAndNeedCodesAskedForMissingValues)
{
    server.SetReply(QStringLiteral("PASS"), "332 Need account\r\n");
    server.SetReply(QStringLiteral("REST"), "502 No restart\r\n");
    ftp.Username.clear();
    ftp.Password.clear();
    QList<int> needs;
    // The handler writes "v" plus the need code, so USER v6, PASS v5 and ACCT v0 show that each
    // answer went to its own command.
    ftp.OnFtpNeedInfo = [&](QObject *, int need, QString &value, const QString &) {
        needs << need;
        value = QStringLiteral("v%1").arg(need);
    };
    LogOn();
    EXPECT_EQ(needs, (QList<int> { FtpNeed::UserName, FtpNeed::Password, FtpNeed::Account }));
    EXPECT_EQ(server.Commands.mid(0, 3), (QStringList { "USER v6", "PASS v5", "ACCT v0" }));
    EXPECT_FALSE(ftp.ResumeSupported());
    EXPECT_TRUE(probe.InfoCodes().contains(FtpInfo::CannotResume));
    // When REST is refused, the second REST is never sent.
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("REST")) == QStringList { "REST 100" });
}

TEST_F(FtpEngineTest, ThreeLineReplyCallsTheContinuationOnceAfterInfo16)
{
    const struct {
        const char *name;
        QByteArray reply;
        int lines;
    } cases[] = {
        { "free text inside", "230-Welcome\r\nfree text\r\n230 Done\r\n", 3 },
        { "230- inside an open 230 block", "230-Welcome\r\n230-more\r\n230 Done\r\n", 3 },
        { "arriving in chunks", "230-Wel", 0 },
    };
    for (const auto &c : cases) {
        ScriptedFtpServer local;
        FtpProbe p;
        p.ftp.SetServer(QStringLiteral("127.0.0.1"));
        p.ftp.SetPortValue(local.Port());
        p.ftp.Username = QStringLiteral("joe");
        p.ftp.Password = QStringLiteral("pw");
        p.ftp.Retries = 0;
        p.ftp.SetNoopInterval(0);
        // A lines value of 0 marks the chunked case, which still yields three lines.
        if (c.lines == 0) {
            // The reply comes in three writes, split inside lines.
            local.Handler = [&local](const QString &line) -> QByteArray {
                if (!line.startsWith(QLatin1String("PASS")))
                    return {};
                local.Send("230-Wel");
                QTimer::singleShot(50, &local, [&local] { local.Send("come\r\nmid"); });
                QTimer::singleShot(100, &local, [&local] { local.Send("dle\r\n230 Done\r\n"); });
                return QByteArray("");
            };
        } else {
            local.SetReply(QStringLiteral("PASS"), c.reply);
        }
        QStringList linesAtSyst;
        int infosBeforeSyst = -1;
        // This listener runs when the continuation sends SYST. It records the reply lines at that
        // moment and how many infos came before it.
        p.ftp.AddInfoListener([&](QObject *, int code, const QString &text) {
            if (code == FtpInfo::CommandSent && text == QLatin1String("SYST\r\n")) {
                linesAtSyst = p.ftp.ReplyLines();
                infosBeforeSyst = int(p.InfoCodes().size());
            }
        });
        ASSERT_TRUE(p.Run([&] { p.ftp.Connect(); })) << c.name;
        EXPECT_EQ(local.CommandsWith(QStringLiteral("SYST")).size(), 1) << c.name;
        const int expectedLines = c.lines == 0 ? 3 : c.lines;
        ASSERT_EQ(linesAtSyst.size(), expectedLines) << c.name;
        EXPECT_EQ(linesAtSyst.last(), QStringLiteral("230 Done")) << c.name;
        // Info 16 came before the continuation sent SYST.
        const QList<int> codes = p.InfoCodes().mid(0, infosBeforeSyst);
        EXPECT_TRUE(codes.contains(FtpInfo::MultiLineDone)) << c.name;
    }
}

TEST_F(FtpEngineTest, TheSameTransferTypeTwiceSendsOneTypeCommand)
{
    LogOn();
    QStringList replies;
    // The second SetTransferType asks for the type already set, so no command goes out and its
    // continuation receives "299" instead of a server reply. PostDone ends the operation, so Run
    // returns.
    ASSERT_TRUE(probe.Run([&] {
        ftp.SendCustomCommand(QStringLiteral("NOOP"), [&](const QString &) {
            ftp.SetTransferType(QStringLiteral("A"), [&](const QString &first) {
                replies << first;
                ftp.SetTransferType(QStringLiteral("A"), [&](const QString &second) {
                    replies << second;
                    ftp.PostDone();
                });
            });
        });
    }));
    EXPECT_EQ(server.CommandsWith(QStringLiteral("TYPE")), (QStringList { "TYPE I", "TYPE A" }));
    EXPECT_EQ(replies, (QStringList { "200 Type set", "299" }));
    EXPECT_EQ(ftp.TransferTypeText(), QStringLiteral("A"));
}

// The port is added only when it is not 21, in the user@site and host!user forms.
TEST_F(FtpEngineTest, ProxyVariantsSendTheirFirstCommand)
{
    const struct {
        TMFtpProxyType type;
        int port;
        const char *first;
    } cases[] = {
        { proxyUserSite, 2121, "USER joe@real.example:2121" },
        { proxyUserSite, 21, "USER joe@real.example" },
        { proxyHostUser, 21, "USER real.example!joe" },
        { proxyHostUser, 2121, "USER real.example:2121!joe" },
        { proxyHost, 21, "HOST real.example" },
        { proxyOpen, 21, "OPEN real.example" },
        { proxySite, 21, "USER pjoe" },
    };
    test::TableResolver resolver; // nothing may be looked up: the proxy is the endpoint
    for (const auto &c : cases) {
        ScriptedFtpServer proxy;
        // With no reply, the client stays on its first command, which is all this test reads.
        proxy.Handler = [](const QString &) { return QByteArray(""); }; // answers nothing
        TMFtp client;
        client.SetServer(QStringLiteral("real.example"));
        client.SetPortValue(quint16(c.port));
        client.Username = QStringLiteral("joe");
        client.ProxyUsername = QStringLiteral("pjoe");
        client.ProxyType = c.type;
        client.ProxyServer = QStringLiteral("127.0.0.1");
        client.ProxyPort = proxy.Port();
        client.Retries = 0;
        client.Connect();
        // Without a probe, the test waits on the server's command log, for up to 60 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !proxy.Commands.isEmpty(); }, 60000)) << c.first;
        EXPECT_EQ(proxy.Commands.first(), QString::fromLatin1(c.first));
        EXPECT_EQ(client.Server(), QStringLiteral("real.example"));
        client.Close();
    }
    EXPECT_TRUE(resolver.Asked.isEmpty());
}

TEST_F(FtpEngineTest, ProxySiteLogsOnThroughTheWholeChain)
{
    ScriptedFtpServer proxy;
    // SetReplies hands out its replies in turn: the first USER and PASS go to the proxy, and the
    // second pair, after SITE, goes to the real server.
    proxy.SetReplies(QStringLiteral("USER"), { "331 Proxy password\r\n", "331 Password\r\n" });
    proxy.SetReplies(QStringLiteral("PASS"), { "230 Proxy ok\r\n", "230 Logged in\r\n" });
    proxy.SetReply(QStringLiteral("SITE"), "220 Connected to real\r\n");
    ftp.SetServer(QStringLiteral("10.9.9.9"));
    ftp.SetPortValue(21);
    ftp.ProxyType = proxySite;
    ftp.ProxyServer = QStringLiteral("127.0.0.1");
    ftp.ProxyPort = proxy.Port();
    ftp.ProxyUsername = QStringLiteral("pjoe");
    ftp.ProxyPassword = QStringLiteral("ppw");
    ASSERT_TRUE(probe.Run([&] { ftp.Connect(); }));
    EXPECT_TRUE(ftp.LoggedIn());
    EXPECT_EQ(proxy.Commands.mid(0, 5),
        (QStringList { "USER pjoe", "PASS ppw", "SITE 10.9.9.9", "USER joe", "PASS secret" }));
}

// The more specific VMS MultiNet and VM/CMS VPS replies must win over plain VMS and VM/CMS. A
// refused SYST still logs on, with the default style.
TEST_F(FtpEngineTest, SystRepliesSelectTheListingStyle)
{
    const struct {
        const char *reply;
        TMFtpServerType type;
    } cases[] = {
        { "215 UNIX Type: L8", ftpstUNIX },
        { "215 Windows_NT", ftpstMSFTP },
        { "215 VMS MultiNet V5.5", ftpstVmsMultinet },
        { "215 VMS", ftpstVmsUcx },
        { "215 VM/CMS VPS", ftpstVMVPS },
        { "215 VM/CMS", ftpstVM },
        { "215 MVS is the operating system", ftpstMVS },
        { "215 NetBSD", ftpstBSD },
        { "215 Something else", ftpstDefault },
        { "500 SYST not understood", ftpstDefault },
    };
    for (const auto &c : cases) {
        ScriptedFtpServer local;
        local.SetReply(QStringLiteral("SYST"), QByteArray(c.reply) + "\r\n");
        FtpProbe p;
        p.ftp.SetServer(QStringLiteral("127.0.0.1"));
        p.ftp.SetPortValue(local.Port());
        p.ftp.Username = QStringLiteral("joe");
        p.ftp.Retries = 0;
        p.ftp.SetNoopInterval(0);
        ASSERT_TRUE(p.Run([&] { p.ftp.Connect(); })) << c.reply;
        EXPECT_TRUE(p.ftp.LoggedIn()) << c.reply;
        EXPECT_EQ(p.ftp.ServerType, c.type) << c.reply;
    }
    // A style set by the user is kept, whatever SYST would say.
    EXPECT_EQ(TMFtp::ServerTypeFromSyst(QStringLiteral("215 UNIX"), ftpstVM), ftpstVM);
}

TEST_F(FtpEngineTest, NetTermGreetingSkipsSystAndConvertsTheFolder)
{
    server.Greeting = "220 NetTerm FTP server ready\r\n";
    server.SetReply(QStringLiteral("PWD"), "257 \"C:\\home\\joe\" is current\r\n");
    LogOn();
    EXPECT_EQ(ftp.ServerType, ftpstNetTerm);
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("SYST")).isEmpty());
    // The drive and backslashes of the NetTerm PWD reply are turned into a slash path.
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/home/joe"));

    // A style the user chose: no SYST and no NetTerm test.
    ScriptedFtpServer local;
    local.Greeting = "220 NetTerm FTP server ready\r\n";
    FtpProbe p;
    p.ftp.SetServer(QStringLiteral("127.0.0.1"));
    p.ftp.SetPortValue(local.Port());
    p.ftp.Username = QStringLiteral("joe");
    p.ftp.Retries = 0;
    p.ftp.ServerType = ftpstUNIX;
    ASSERT_TRUE(p.Run([&] { p.ftp.Connect(); }));
    EXPECT_EQ(p.ftp.ServerType, ftpstUNIX);
    EXPECT_TRUE(local.CommandsWith(QStringLiteral("SYST")).isEmpty());
}

TEST_F(FtpEngineTest, USER230GoesStraightOnWithoutPassword)
{
    server.SetReply(QStringLiteral("USER"), "230 Anonymous access granted\r\n");
    LogOn();
    EXPECT_TRUE(ftp.LoggedIn());
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("PASS")).isEmpty());
}

// An empty verb puts the reply in the greeting. Each failure must end the session with exactly one
// error, whose text is the server's trimmed reply.
TEST_F(FtpEngineTest, LogonFailuresEndTheSessionWithTheirCodes)
{
    const struct {
        const char *verb;
        const char *reply;
        int error;
    } cases[] = {
        { "", "421 Too many users\r\n", FtpError::ServerDown },
        { "USER", "530 Not allowed\r\n", FtpError::AccessDenied },
        { "PASS", "530 Login incorrect\r\n", FtpError::AccessDenied },
        { "PWD", "550 No folder\r\n", FtpError::Protocol },
    };
    for (const auto &c : cases) {
        ScriptedFtpServer local;
        if (*c.verb)
            local.SetReply(QString::fromLatin1(c.verb), c.reply);
        else
            local.Greeting = c.reply;
        FtpProbe p;
        p.ftp.SetServer(QStringLiteral("127.0.0.1"));
        p.ftp.SetPortValue(local.Port());
        p.ftp.Username = QStringLiteral("joe");
        p.ftp.Password = QStringLiteral("pw");
        p.ftp.Retries = 0;
        p.ftp.Connect();
        ASSERT_TRUE(p.WaitQuit()) << c.reply;
        ASSERT_EQ(p.ErrorCodes(), QList<int> { c.error }) << c.reply;
        // One message, in the server's words (not the code's text twice).
        EXPECT_EQ(p.errors.first().second, QString::fromLatin1(c.reply).trimmed());
        EXPECT_FALSE(p.ftp.LoggedIn());
        EXPECT_FALSE(p.ftp.ControlConnected());
        EXPECT_TRUE(p.events.contains(QStringLiteral("n8")));
    }
}

TEST_F(FtpEngineTest, ListenerTablesHoldFourPerCode)
{
    TMFtp client;
    QStringList calls;
    // Slots are numbered from 1 in the order added.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(client.AddListener(
                      FtpNotify::Ready, [&calls, i](QObject *) { calls << QString::number(i); }),
            i);
    EXPECT_EQ(
        client.AddListener(FtpNotify::Ready, [&calls](QObject *) { calls << QStringLiteral("5"); }),
        -1);
    // A fifth listener, a null one, and codes 0 and 17 are all refused with -1.
    EXPECT_EQ(client.AddListener(FtpNotify::Ready, nullptr), -1);
    EXPECT_EQ(client.AddListener(0, [](QObject *) {}), -1);
    EXPECT_EQ(client.AddListener(17, [](QObject *) {}), -1);
    client.Notify(FtpNotify::Ready);
    EXPECT_EQ(calls, (QStringList { "1", "2", "3", "4" }))
        << "the refused fifth is not in the table";

    calls.clear();
    client.RemoveListener(FtpNotify::Ready, 2);
    // The thrower is added after slot 2 was freed; Notify still calls every other listener, and no
    // exception leaves it.
    client.AddListener(
        FtpNotify::Ready, [](QObject *) { throw std::runtime_error("listener failed"); });
    client.Notify(FtpNotify::Ready);
    EXPECT_EQ(calls, (QStringList { "1", "3", "4" }))
        << "a throwing listener does not stop the others";

    int errors = 0;
    // The error listener table also holds four; Fail calls the listeners still in it.
    const int slot = client.AddErrorListener([&](QObject *, int, const QString &) { ++errors; });
    ASSERT_GE(slot, 1);
    for (int i = 0; i < 3; ++i)
        client.AddErrorListener([](QObject *, int, const QString &) {});
    EXPECT_EQ(client.AddErrorListener([](QObject *, int, const QString &) {}), -1);
    EXPECT_EQ(client.AddInfoListener(nullptr), -1);
    client.Fail(FtpError::Protocol);
    client.RemoveErrorListener(slot);
    client.Fail(FtpError::Protocol);
    EXPECT_EQ(errors, 1) << "a removed error listener is not called";
}

TEST_F(FtpEngineTest, SilentServerTimesOut)
{
    // With an empty greeting the server accepts the connection but says nothing, so the one-second
    // TimeOut ends it with ConnectionTimeOut.
    server.Greeting.clear();
    ftp.TimeOut = 1;
    ftp.Connect();
    ASSERT_TRUE(probe.WaitQuit(5000));
    EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::ConnectionTimeOut });
    EXPECT_EQ(probe.errors.first().second, QStringLiteral("Connection timed out"));
}

TEST_F(FtpEngineTest, ServerSilentAfterAPartialReplyTimesOut)
{
    // The 215- line opens a block that is never closed, so the timer must also cover a reply that
    // stopped halfway.
    server.SetReply(QStringLiteral("SYST"), "215-Partial\r\n");
    ftp.TimeOut = 1;
    ftp.Connect();
    ASSERT_TRUE(probe.WaitQuit(6000));
    EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::ConnectionTimeOut });
}

TEST_F(FtpEngineTest, UnreachableServersGiveTheirErrors)
{
    test::TableResolver resolver;
    resolver.Names[QStringLiteral("known.test")] = "127.0.0.1";
    // asked is how many times the resolver was asked. A literal address needs no lookup; a name is
    // looked up even when it begins with a digit; a 254-character name fails without any lookup.
    const struct {
        QString server;
        int error;
        int asked;
    } cases[] = {
        { QStringLiteral("127.0.0.1"), FtpError::ConnectionRefused, 0 },
        { QStringLiteral("nowhere.test"), FtpError::AddressResolution, 1 },
        { QStringLiteral("3host.example"), FtpError::AddressResolution, 1 },
        { QString(254, u'h'), FtpError::AddressResolution, 0 },
    };
    const test::RefusingLoopbackPort refusing;
    for (const auto &c : cases) {
        resolver.Asked.clear();
        FtpProbe p;
        p.ftp.SetServer(c.server);
        p.ftp.SetPortValue(refusing.Port());
        p.ftp.Retries = 0;
        p.ftp.Connect();
        ASSERT_TRUE(p.WaitQuit(5000)) << c.server.left(20).toStdString();
        EXPECT_EQ(p.ErrorCodes(), QList<int> { c.error }) << c.server.left(20).toStdString();
        EXPECT_EQ(resolver.Asked.size(), c.asked) << c.server.left(20).toStdString();
    }
    // A resolved name connects to the address it resolved to.
    FtpProbe p;
    p.ftp.SetServer(QStringLiteral("known.test"));
    p.ftp.SetPortValue(server.Port());
    p.ftp.Username = QStringLiteral("joe");
    p.ftp.Retries = 0;
    ASSERT_TRUE(p.Run([&] { p.ftp.Connect(); }));
    EXPECT_TRUE(p.ftp.LoggedIn());
    EXPECT_TRUE(p.InfoTexts(FtpInfo::ConnectingTo).contains(QStringLiteral("127.0.0.1")));
}

TEST_F(FtpEngineTest, RetriesThenGivesUp)
{
    const test::RefusingLoopbackPort refusing;
    ftp.SetPortValue(refusing.Port());
    // Two retries mean three attempts: each reports ConnectionRefused, two Retrying infos come
    // between them, and RetryFinished comes last.
    ftp.Retries = 2;
    ftp.RetryInterval = 1;
    ftp.Connect();
    ASSERT_TRUE(probe.WaitQuit(10000));
    QList<int> retryInfos;
    for (const int code : probe.InfoCodes())
        if (code == FtpInfo::Retrying || code == FtpInfo::RetryFinished)
            retryInfos << code;
    EXPECT_EQ(
        retryInfos, (QList<int> { FtpInfo::Retrying, FtpInfo::Retrying, FtpInfo::RetryFinished }));
    EXPECT_EQ(probe.ErrorCodes(),
        (QList<int> { FtpError::ConnectionRefused, FtpError::ConnectionRefused,
            FtpError::ConnectionRefused }));
}

TEST_F(FtpEngineTest, KeepAliveSendsNoopWhenIdleAndStopsAfter502)
{
    // The first NOOP gets 200 and the second gets 502. After the 502 no NOOP follows: the
    // 2.5-second wait spans two more intervals, and KeepAlive reads false.
    server.SetReplies(QStringLiteral("NOOP"), { "200 ok\r\n", "502 Not implemented\r\n" });
    LogOn();
    ftp.SetNoopInterval(1);
    // The interval applies from the next completion on.
    ASSERT_TRUE(probe.Run([&] { ftp.SendCustomCommand(QStringLiteral("SITE IDLE")); }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.CommandsWith(QStringLiteral("NOOP")).size() == 2; }, 60000));
    QTest::qWait(2500);
    EXPECT_EQ(server.CommandsWith(QStringLiteral("NOOP")).size(), 2);
    EXPECT_FALSE(ftp.KeepAlive());
    EXPECT_FALSE(ftp.Busy());
}

TEST_F(FtpEngineTest, HostileRepliesEndInProtocolErrorWithBoundedMemory)
{
    const struct {
        const char *name;
        QByteArray prefix;
        QByteArray chunk;
    } cases[] = {
        { "endless line", "", QByteArray(4096, 'x') },
        { "endless 220- block", "220-Welcome\r\n", "220-and more and more text of the block\r\n" },
    };
    // The flood stops at 64 MiB. The client must end in a Protocol error before reading that much,
    // whether the line never ends or the block of continuation lines never does.
    for (const auto &c : cases) {
        const qint64 limit = 64 * 1024 * 1024;
        ScriptedFtpServer local;
        local.Greeting.clear();
        local.Flood(c.prefix, c.chunk, limit);
        FtpProbe p;
        p.ftp.SetServer(QStringLiteral("127.0.0.1"));
        p.ftp.SetPortValue(local.Port());
        p.ftp.Retries = 0;
        p.ftp.TimeOut = 20;
        p.ftp.Connect();
        ASSERT_TRUE(p.WaitQuit(30000)) << c.name;
        EXPECT_EQ(p.ErrorCodes(), QList<int> { FtpError::Protocol }) << c.name;
        EXPECT_LT(local.BytesFlooded(), limit) << c.name << ": the client stopped reading early";
        EXPECT_FALSE(p.ftp.LoggedIn());
    }
}

TEST_F(FtpEngineTest, FolderQuotesFollowTheRules)
{
    const struct {
        const char *reply;
        bool found;
        const char *folder;
    } cases[] = {
        { "257 \"/home/joe\" is current", true, "/home/joe" },
        { "257 \"/a\"\"b\" is current", true, "/a\"b" },
        { "257 \"\" empty", true, "" },
        { "257 \"/abc is current", false, "" },
        { "257 no quotes", false, "" },
        { "257 \"/x\"\"", false, "" },
    };
    for (const auto &c : cases) {
        QString folder;
        EXPECT_EQ(TMFtp::QuotedFolder(QString::fromLatin1(c.reply), folder), c.found) << c.reply;
        if (c.found) {
            EXPECT_EQ(folder, QString::fromLatin1(c.folder)) << c.reply;
        }
    }
}

TEST_F(FtpEngineTest, PwdReplyWithoutClosingQuoteLeavesTheFolderUnknown)
{
    server.SetReply(QStringLiteral("PWD"), "257 \"/abc is current\r\n");
    LogOn();
    EXPECT_TRUE(ftp.LoggedIn());
    // A PWD reply without its closing quote leaves the folder empty, yet logon still succeeds.
    EXPECT_EQ(ftp.CurrentDirectory(), QString());

    // A CWD reply with a half-quoted folder asks PWD instead of taking half of it.
    server.SetReply(QStringLiteral("CWD"), "250 \"/sub is current\r\n");
    server.SetReply(QStringLiteral("PWD"), "257 \"/sub\" is current\r\n");
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("sub")); }));
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/sub"));
    EXPECT_EQ(server.Commands.mid(server.Commands.size() - 2), (QStringList { "CWD sub", "PWD" }));
}

TEST_F(FtpEngineTest, CompletionRunsAfterTheContinuationReturned)
{
    LogOn();
    QStringList order;
    // PostDone only queues the completion, so OnFtpReady runs after the continuation has returned.
    ftp.OnFtpReady = [&](QObject *) { order << QStringLiteral("ready"); };
    ftp.SendCustomCommand(QStringLiteral("SITE X"), [&](const QString &) {
        ftp.PostDone();
        order << QStringLiteral("continuation returned");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains(QStringLiteral("ready")); }, 60000));
    EXPECT_EQ(order, (QStringList { "continuation returned", "ready" }));
}

TEST_F(FtpEngineTest, CloseDisconnectsAtOncePeerCloseLater)
{
    LogOn();
    // The NotConnected info arrives during Close; the quit event is delivered later, by the event
    // loop.
    ftp.Close();
    EXPECT_FALSE(ftp.ControlConnected()) << "Close ends the connection before it returns";
    EXPECT_TRUE(probe.InfoCodes().contains(FtpInfo::NotConnected));
    EXPECT_FALSE(probe.events.contains(QStringLiteral("quit")))
        << "the session end is a queued completion";
    ASSERT_TRUE(probe.WaitQuit(3000));
    const QStringList quitThenReady
        = probe.events.mid(probe.events.indexOf(QStringLiteral("quit")));
    EXPECT_LT(quitThenReady.indexOf(QStringLiteral("quit")),
        quitThenReady.indexOf(QStringLiteral("ready")))
        << "session end (1176) before operation done (1178)";
    EXPECT_TRUE(probe.errors.isEmpty());

    ScriptedFtpServer local;
    FtpProbe p;
    p.ftp.SetServer(QStringLiteral("127.0.0.1"));
    p.ftp.SetPortValue(local.Port());
    p.ftp.Username = QStringLiteral("joe");
    p.ftp.Retries = 0;
    ASSERT_TRUE(p.Run([&] { p.ftp.Connect(); }));
    // The server's close is seen only once the event loop runs, so just after it the control
    // connection still reads as connected.
    local.CloseClient();
    EXPECT_TRUE(p.ftp.ControlConnected()) << "a peer's close arrives later";
    ASSERT_TRUE(p.WaitQuit(3000));
    EXPECT_FALSE(p.ftp.ControlConnected());
    EXPECT_FALSE(p.ftp.LoggedIn());
}

TEST_F(FtpEngineTest, OperationsRefusedWhenNotConnectedOrBusy)
{
    // Without a connection the call only reports NotConnected and sets OperationOk false.
    ftp.MakeDirectory(QStringLiteral("x"));
    EXPECT_EQ(probe.InfoCodes(), QList<int> { FtpInfo::NotConnected });
    EXPECT_FALSE(ftp.OperationOk());
    LogOn();
    probe.infos.clear();
    // MKD gets no reply, so the client stays busy. The CWD that follows is refused with a Busy
    // info and never reaches the server.
    server.Handler = [](const QString &line) {
        return line.startsWith(QLatin1String("MKD")) ? QByteArray("") : QByteArray();
    };
    ftp.MakeDirectory(QStringLiteral("x"));
    ftp.ChangeDirectory(QStringLiteral("y"));
    EXPECT_TRUE(probe.InfoCodes().contains(FtpInfo::Busy));
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("CWD")).isEmpty());
}

} // namespace
} // namespace qd

namespace qd {
namespace {

TEST(FtpDefaultsTest, ConstructedWithTheDocumentedDefaults)
{
    TMFtp ftp;
    EXPECT_EQ(ftp.Port(), 21);
    EXPECT_EQ(ftp.TimeOut, 20);
    EXPECT_TRUE(ftp.Asynchronous());
    EXPECT_FALSE(ftp.MultiThreaded);
    EXPECT_EQ(ftp.NoopInterval(), 30);
    EXPECT_EQ(ftp.Retries, 3);
    EXPECT_EQ(ftp.RetryInterval, 15);
    EXPECT_EQ(ftp.ServerType, ftpstAutoDetect);
    EXPECT_TRUE(ftp.Cache);
    EXPECT_EQ(ftp.CacheExpire, 7);
    EXPECT_EQ(ftp.TransferMode, BinaryTransfer);
    EXPECT_EQ(ftp.ProxyType, proxyNone);
    EXPECT_EQ(ftp.ProxyPort, 21);
    EXPECT_FALSE(ftp.Passive);
    EXPECT_FALSE(ftp.ReportWouldBlock);
    EXPECT_FALSE(ftp.Busy());
    EXPECT_FALSE(ftp.LoggedIn());
    const QString version = ftp.Version();
    EXPECT_FALSE(version.isEmpty());
    // SetVersion is ignored: Version keeps its first value.
    ftp.SetVersion(QStringLiteral("other"));
    EXPECT_EQ(ftp.Version(), version) << "the shown version never changes";
    ftp.SetAsynchronous(false);
    EXPECT_FALSE(ftp.Asynchronous());
}

TEST(FtpDefaultsTest, NoServerAndNoAnswerGivesError18)
{
    test::FtpProbe probe;
    probe.ftp.Retries = 0;
    int asked = 0;
    // The handler leaves value unchanged, so there is still no server. Connect then fails with
    // NoServer before it returns, which is why nothing is waited for.
    probe.ftp.OnFtpNeedInfo = [&](QObject *, int need, QString &, const QString &) {
        EXPECT_EQ(need, FtpNeed::Server);
        ++asked;
    };
    probe.ftp.Connect();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::NoServer });
    EXPECT_EQ(probe.errors.first().second, QStringLiteral("No server."));
}

} // namespace
} // namespace qd
