// The FTP component against real servers started on free loopback ports: pyftpdlib with a user
// and password, vsftpd anonymous.
#include "ftp/Ftp.h"

#include "FtpProbe.h"
#include "PyFtpdSite.h"
#include "RealFtpServers.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace qd {
namespace {

using test::FtpProbe;

// Aims the component at loopback with no retries, so a failed connect is reported at once instead
// of being attempted again.
void Prepare(TMFtp &ftp, quint16 port)
{
    ftp.SetServer(QStringLiteral("127.0.0.1"));
    ftp.SetPortValue(port);
    ftp.Retries = 0;
    ftp.TimeOut = 10;
    ftp.SetNoopInterval(0);
}

// Creates or truncates the file and writes four bytes; true only when the open and the whole write
// succeed.
bool Touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("data") == 4;
}

// Each test starts from a component already logged on to a fresh pyftpdlib site; root is the
// site's directory, used to check what the server actually did.
class PyFtpdTest : public ::testing::Test, protected test::PyFtpdSite {
protected:
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;

    void SetUp() override
    {
        StartSite();
        AimAt(ftp, false);
        Quieten(ftp);
        ftp.TimeOut = 10;
        // A fatal failure in SetUp keeps the test body from running, so every test may assume a
        // logged-on control connection.
        ASSERT_TRUE(probe.Run([&] { ftp.Connect(); }));
        ASSERT_TRUE(ftp.LoggedIn()) << "errors: " << probe.errors.size();
    }
};

TEST_F(PyFtpdTest, LogsOnWithUserAndPassword)
{
    const QStringList sent = probe.InfoTexts(FtpInfo::CommandSent);
    // USER and PASS must be the first two commands sent, with the password shown as asterisks in
    // the info report.
    EXPECT_EQ(sent.mid(0, 2), (QStringList { "USER alice\r\n", "PASS *****\r\n" }));
    EXPECT_EQ(ftp.ServerType, ftpstUNIX);
    EXPECT_TRUE(ftp.ResumeSupported())
        << "the probe runs in image type, where the server accepts REST";
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/"));
    EXPECT_TRUE(probe.errors.isEmpty());
}

TEST_F(PyFtpdTest, FolderOperations)
{
    ASSERT_TRUE(probe.Run([&] { ftp.MakeDirectory(QStringLiteral("docs")); }));
    EXPECT_TRUE(root.exists(QStringLiteral("docs")));

    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("docs")); }));
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/docs"));
    ASSERT_TRUE(probe.Run([&] { ftp.ParentDirectory(); }));
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/"));

    ASSERT_TRUE(probe.Run([&] { ftp.Rename(QStringLiteral("docs"), QStringLiteral("papers")); }));
    EXPECT_TRUE(root.exists(QStringLiteral("papers")));
    EXPECT_FALSE(root.exists(QStringLiteral("docs")));

    ASSERT_TRUE(probe.Run([&] { ftp.RemoveDirectories({ QStringLiteral("papers") }); }));
    EXPECT_FALSE(root.exists(QStringLiteral("papers")));
    EXPECT_TRUE(probe.errors.isEmpty());

    // Deleting a missing file still ends the operation with ready. It reports exactly one error,
    // PermissionDenied, and keeps the control connection up.
    ASSERT_TRUE(probe.Run([&] { ftp.DeleteFiles({ QStringLiteral("missing.txt") }); }));
    EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::PermissionDenied });
    EXPECT_TRUE(ftp.ControlConnected());
}

TEST_F(PyFtpdTest, BatchDeleteAbortedAfterTheFirstFile)
{
    for (const char *name : { "a.txt", "b.txt", "c.txt" })
        ASSERT_TRUE(Touch(root.filePath(QString::fromLatin1(name))));
    // Aborts at the moment DELE a.txt is reported sent, so that delete reaches the server but the
    // two later names are never sent.
    ftp.AddInfoListener([&](QObject *, int code, const QString &text) {
        if (code == FtpInfo::CommandSent && text.startsWith(QLatin1String("DELE a.txt")))
            ftp.Abort();
    });
    // Cleared so that the aborted and notification checks see only this run's events.
    probe.events.clear();
    ASSERT_TRUE(probe.Run([&] {
        ftp.DeleteFiles(
            { QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt") });
    }));
    EXPECT_FALSE(root.exists(QStringLiteral("a.txt")));
    EXPECT_TRUE(root.exists(QStringLiteral("b.txt")));
    EXPECT_TRUE(root.exists(QStringLiteral("c.txt")));
    QStringList deletes;
    for (const QString &line : probe.InfoTexts(FtpInfo::CommandSent))
        if (line.startsWith(QLatin1String("DELE")))
            deletes << line;
    EXPECT_EQ(deletes, QStringList { "DELE a.txt\r\n" });
    EXPECT_TRUE(probe.events.contains(QStringLiteral("aborted")));
    // "n13" is the probe's record of notification code 13 firing during the aborted batch.
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n13")));
}

TEST(VsftpdTest, AnonymousLogonWithoutPassword)
{
    ASSERT_TRUE(test::VsftpdServer::Available()) << "vsftpd is not installed";
    test::VsftpdServer server;
    ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
    FtpProbe probe;
    Prepare(probe.ftp, server.Port());
    probe.ftp.Username = QStringLiteral("anonymous");
    // No password is set; the server answers USER with 230, so the logon must finish without a
    // PASS.
    ASSERT_TRUE(probe.Run([&] { probe.ftp.Connect(); }));
    ASSERT_TRUE(probe.ftp.LoggedIn());
    const QStringList sent = probe.InfoTexts(FtpInfo::CommandSent);
    EXPECT_EQ(sent.first(), QStringLiteral("USER anonymous\r\n"));
    for (const QString &line : sent)
        EXPECT_FALSE(line.startsWith(QLatin1String("PASS"))) << "USER was answered 230";
    EXPECT_EQ(probe.ftp.ServerType, ftpstUNIX);
    EXPECT_TRUE(probe.ftp.ResumeSupported());
    EXPECT_FALSE(probe.ftp.CurrentDirectory().isEmpty());
    EXPECT_TRUE(probe.errors.isEmpty());
}

// vsftpd binds the port it is told: one another program took meanwhile makes it end, and the
// harness tries another rather than take the other program's listener for the server's.
TEST(VsftpdTest, APortTakenBeforeTheServerBindsItIsLeftForAnother)
{
    ASSERT_TRUE(test::VsftpdServer::Available()) << "vsftpd is not installed";
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost));
    test::VsftpdServer server;
    int tries = 0;
    // The first choice is the squatter's busy port, so the first start must fail and Start must
    // choose again; tries == 2 shows exactly one retry.
    server.ChoosePort
        = [&] { return ++tries == 1 ? squatter.serverPort() : test::UnusedLoopbackPort(); };
    ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
    EXPECT_EQ(tries, 2);
    EXPECT_NE(server.Port(), squatter.serverPort());
    FtpProbe probe;
    Prepare(probe.ftp, server.Port());
    probe.ftp.Username = QStringLiteral("anonymous");
    // Logging on proves that the chosen port belongs to the server and not to another listener.
    ASSERT_TRUE(probe.Run([&] { probe.ftp.Connect(); }));
    EXPECT_TRUE(probe.ftp.LoggedIn());
}

} // namespace
} // namespace qd
