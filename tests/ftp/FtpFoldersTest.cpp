// Folder and file operations against the scripted server: replies, cache pairs dropped after a
// change, refusals and the batch state machine.
#include "ftp/Ftp.h"
#include "ftp/FtpCache.h"
#include "ftp/FtpFileInfoList.h"

#include "FtpProbe.h"
#include "FtpTestSupport.h"
#include "ScriptedFtpServer.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace qd {
namespace {

using test::FtpProbe;
using test::ScriptedFtpServer;

// Before each test, the fixture connects and logs in to a fresh scripted server. The server
// records every command it receives, and the probe collects the events, errors and info texts the
// component reports.
class FtpFoldersTest : public ::testing::Test {
protected:
    ScriptedFtpServer server;
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;

    void SetUp() override
    {
        InitFtpCache();
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPortValue(server.Port());
        ftp.Username = QStringLiteral("joe");
        ftp.Password = QStringLiteral("pw");
        // Retries and the noop interval are set to zero before connecting, so the server's command
        // log holds only what the tests trigger.
        ftp.Retries = 0;
        ftp.SetNoopInterval(0);
        // Connect completes asynchronously, so it runs inside probe.Run. The test stops unless
        // that run reports success and the session ends up logged in.
        ASSERT_TRUE(probe.Run([&] { ftp.Connect(); }));
        ASSERT_TRUE(ftp.LoggedIn());
    }
    QString CacheFile(const QString &folder, bool folders)
    {
        // A cache file name depends on server, user, folder, port and whether it lists folders or
        // files, so each folder has a pair of cache files.
        return CacheFileName(ftp.Server(), ftp.Username, folder, ftp.Port(), folders);
    }
    void WriteCachePair(const QString &folder)
    {
        TMFtpFileInfoList list;
        // A single folder entry is enough, because the tests only check whether the cache files
        // exist.
        list.Add(QStringLiteral("entry"), QStringLiteral("drwxr-xr-x"), QString(),
            QStringLiteral("0"), QString(), QString(), QString(), QString());
        for (const bool folders : { true, false })
            SaveListingCache(CacheFile(folder, folders), list);
        // Confirms that the pair was written, so a later "gone" check really shows a deletion.
        ASSERT_TRUE(QFile::exists(CacheFile(folder, true)));
    }
    bool CachePairGone(const QString &folder)
    {
        // True only when both the folders file and the files file of that folder are missing.
        return !QFile::exists(CacheFile(folder, true)) && !QFile::exists(CacheFile(folder, false));
    }
};

TEST_F(FtpFoldersTest, SuccessfulChangesDropTheCachePairs)
{
    const struct {
        const char *name;
        std::function<void(TMFtp &)> operation;
        QStringList droppedFolders;
        const char *event;
    } cases[] = {
        { "MKD", [](TMFtp &f) { f.MakeDirectory(QStringLiteral("new")); }, { "/" },
            "directoryCreated" },
        { "DELE", [](TMFtp &f) { f.DeleteFiles({ QStringLiteral("a.txt") }); }, { "/" },
            "fileDeleted" },
        { "RMD", [](TMFtp &f) { f.RemoveDirectories({ QStringLiteral(" old ") }); },
            { "/", "/old" }, "directoryDeleted" },
        { "RMD absolute", [](TMFtp &f) { f.RemoveDirectories({ QStringLiteral("/abs/old") }); },
            { "/", "/abs/old" }, "directoryDeleted" },
        { "RNFR/RNTO", [](TMFtp &f) { f.Rename(QStringLiteral("a"), QStringLiteral("b")); },
            { "/" }, "fileRenamed" },
    };
    for (const auto &c : cases) {
        // The pairs are written again for each case, so every case starts with its cache files
        // present.
        for (const QString &folder : c.droppedFolders)
            WriteCachePair(folder);
        // This pair belongs to an unrelated folder and must survive, which shows that only the
        // affected folders are dropped.
        WriteCachePair(QStringLiteral("/untouched"));
        // Events are cleared per case, so the event check below belongs to this operation alone.
        probe.events.clear();
        ASSERT_TRUE(probe.Run([&] { c.operation(ftp); })) << c.name;
        for (const QString &folder : c.droppedFolders)
            EXPECT_TRUE(CachePairGone(folder)) << c.name << " " << folder.toStdString();
        EXPECT_FALSE(CachePairGone(QStringLiteral("/untouched"))) << c.name;
        EXPECT_TRUE(probe.events.contains(QString::fromLatin1(c.event))) << c.name;
        EXPECT_TRUE(probe.errors.isEmpty()) << c.name;
    }
    // Names are trimmed before sending, so " old " goes out as "RMD old", while the absolute path
    // is sent unchanged. Both removals also drop the pair of the removed folder itself.
    EXPECT_EQ(
        server.CommandsWith(QStringLiteral("RMD")), (QStringList { "RMD old", "RMD /abs/old" }));
    // The log records the rename's second command exactly as it was sent, in this letter case.
    EXPECT_EQ(server.CommandsWith(QStringLiteral("RNTO")), QStringList { "Rnto b" });
}

TEST_F(FtpFoldersTest, RefusedChangesReportError29AndKeepTheCache)
{
    server.SetReply(QStringLiteral("MKD"), "550 Exists\r\n");
    server.SetReply(QStringLiteral("RNFR"), "550 No such file\r\n");
    server.SetReply(QStringLiteral("CWD"), "550 No such folder\r\n");
    WriteCachePair(QStringLiteral("/"));
    ASSERT_TRUE(probe.Run([&] { ftp.MakeDirectory(QStringLiteral("x")); }));
    ASSERT_TRUE(probe.Run([&] { ftp.Rename(QStringLiteral("a"), QStringLiteral("b")); }));
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("nope")); }));
    // Each 550 reply, whether to MKD, RNFR or CWD, is reported as PermissionDenied.
    EXPECT_EQ(probe.ErrorCodes(),
        (QList<int> {
            FtpError::PermissionDenied, FtpError::PermissionDenied, FtpError::PermissionDenied }));
    // Each message carries what the server said.
    EXPECT_EQ(probe.errors.first().second, QStringLiteral("550 Exists"));
    // The last error comes from the refused CWD.
    EXPECT_EQ(probe.errors.last().second, QStringLiteral("550 No such folder"));
    EXPECT_FALSE(CachePairGone(QStringLiteral("/")));
    // A refused RNFR ends the rename, so RNTO is never sent.
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("RNTO")).isEmpty());
    // The refused CWD leaves the current folder at the root.
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/"));
    EXPECT_TRUE(ftp.ControlConnected()) << "a refused command does not end the session";
}

TEST_F(FtpFoldersTest, RenameWithNothingToDoIsRefusedBeforeTheComponentIsBusy)
{
    // Commands are counted first, so the check below can show that nothing new was sent.
    const int sent = int(server.Commands.size());
    // An empty source name, and a rename to the same name.
    for (const auto &names : { std::pair { QString(), QStringLiteral("b") },
             std::pair { QStringLiteral("a"), QStringLiteral("a") } }) {
        ftp.Rename(names.first, names.second);
        // Both requests are refused within the call itself, so the component is not busy
        // afterwards.
        EXPECT_FALSE(ftp.Busy());
    }
    // A short wait lets any queued command reach the server before the count is compared.
    QTest::qWait(50);
    EXPECT_EQ(server.Commands.size(), sent);
    // Each refusal is reported once as a NothingToDo info text.
    EXPECT_EQ(probe.InfoTexts(FtpInfo::NothingToDo).size(), 2);
    // And the component still works.
    ASSERT_TRUE(probe.Run([&] { ftp.Rename(QStringLiteral("a"), QStringLiteral("b")); }));
}

TEST_F(FtpFoldersTest, ChangeDirectoryTakesTheQuotedFolderOrAsksPwd)
{
    // The first CWD reply quotes the new folder. The second does not.
    server.SetReplies(QStringLiteral("CWD"), { "250 \"/pub\" is current\r\n", "250 OK\r\n" });
    server.SetReply(QStringLiteral("PWD"), "257 \"/pub/sub\"\r\n");
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("pub")); }));
    // The folder is taken from the quoted text in the 250 reply.
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub"));
    const int pwdBefore = int(server.CommandsWith(QStringLiteral("PWD")).size());
    ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("sub")); }));
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub/sub"));
    // The unquoted reply led to exactly one PWD, whose quoted answer became the current folder.
    EXPECT_EQ(server.CommandsWith(QStringLiteral("PWD")).size(), pwdBefore + 1);
    EXPECT_TRUE(probe.events.contains(QStringLiteral("directoryChanged")));
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n1")));
}

TEST_F(FtpFoldersTest, SynchronousOperationsReturnAfterTheReplyWasHandled)
{
    ftp.SetAsynchronous(false);
    server.SetReply(QStringLiteral("CDUP"), "250 OK\r\n");
    server.SetReply(QStringLiteral("PWD"), "257 \"/up\"\r\n");
    // Both CDUP and the PWD that follows finish inside the call, since the folder is already /up
    // when it returns.
    ftp.ParentDirectory();
    EXPECT_FALSE(ftp.Busy());
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/up"));
    ftp.DeleteFiles({ QStringLiteral("a"), QStringLiteral("b") });
    EXPECT_FALSE(ftp.Busy());
    // Both deletions are sent in order before DeleteFiles returns.
    EXPECT_EQ(server.CommandsWith(QStringLiteral("DELE")), (QStringList { "DELE a", "DELE b" }));
}

TEST_F(FtpFoldersTest, BatchDeleteAbortedAfterTheFirstStopsBeforeTheNext)
{
    // The listener aborts as soon as the first DELE is reported as sent, so the abort lands in the
    // middle of the batch.
    ftp.AddInfoListener([&](QObject *, int code, const QString &text) {
        if (code == FtpInfo::CommandSent && text.startsWith(QLatin1String("DELE one")))
            ftp.Abort();
    });
    probe.events.clear();
    ASSERT_TRUE(probe.Run([&] {
        ftp.DeleteItems(
            { QStringLiteral("one"), QStringLiteral("two") }, { QStringLiteral("three") });
    }));
    // Only the first DELE reached the server. The second file and the folder were skipped.
    EXPECT_EQ(server.CommandsWith(QStringLiteral("DELE")), QStringList { "DELE one" });
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("RMD")).isEmpty());
    EXPECT_TRUE(probe.events.contains(QStringLiteral("aborted")));
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n13")));
    EXPECT_FALSE(ftp.Busy());

    // The next batch runs whole.
    probe.events.clear();
    ASSERT_TRUE(
        probe.Run([&] { ftp.DeleteItems({ QStringLiteral("x") }, { QStringLiteral("y") }); }));
    // The last two commands show that the new batch deletes the file before removing the folder.
    EXPECT_EQ(server.Commands.mid(server.Commands.size() - 2), (QStringList { "DELE x", "RMD y" }));
    EXPECT_FALSE(probe.events.contains(QStringLiteral("aborted")));
    EXPECT_EQ(probe.events.count(QStringLiteral("fileDeleted")), 1)
        << "one completion for the batch";
    EXPECT_EQ(probe.events.count(QStringLiteral("directoryDeleted")), 1);
}

TEST_F(FtpFoldersTest, ANameWithALineBreakIsNeverSentAsASecondCommand)
{
    ASSERT_TRUE(probe.Run([&] {
        // The first name embeds CR LF followed by a second command.
        ftp.DeleteFiles({ QStringLiteral("a\r\nDELE important"), QStringLiteral("b") });
    }));
    // The name containing the line break is dropped with a Protocol error, and the batch goes on
    // with b.
    EXPECT_EQ(server.CommandsWith(QStringLiteral("DELE")), QStringList { "DELE b" });
    EXPECT_TRUE(probe.HasError(FtpError::Protocol));
}

TEST_F(FtpFoldersTest, EmptyBatchDoesNothing)
{
    const int sent = int(server.Commands.size());
    // Empty lists send nothing and do not leave the component busy.
    ftp.DeleteFiles({});
    ftp.RemoveDirectories({});
    EXPECT_FALSE(ftp.Busy());
    QTest::qWait(50);
    EXPECT_EQ(server.Commands.size(), sent);
}

TEST_F(FtpFoldersTest, RawCommandsTellIntermediateRepliesFromRefusalsAndShowWhatTheyChanged)
{
    server.SetReply(QStringLiteral("PWD"), "257 \"/pub\" is the current directory\r\n");
    server.SetReply(QStringLiteral("FOO"), "501 Syntax error in parameters or arguments.\r\n");
    server.SetReply(QStringLiteral("DELE"), "550 gone.txt: No such file.\r\n");
    server.SetReply(QStringLiteral("STOU"), "530 Please log in with USER and PASS first.\r\n");
    // Each row gives a raw command, the error code and text it should produce, the event that
    // should show a change, and whether the root cache pair should be dropped.
    const struct {
        const char *command;
        int error; // 0: none
        const char *text; // the error's text
        const char *event; // the event that shows the change, or null
        bool cacheDropped;
    } cases[] = {
        // "350 Ready for destination" waits for RNTO: a success so far, and nothing changed yet.
        { "RNFR old.txt", 0, "", nullptr, false },
        { "RNTO new.txt", 0, "", "fileRenamed", true },
        { "FOO bar", FtpError::Protocol, "501 Syntax error in parameters or arguments.", nullptr,
            false },
        { "DELE gone.txt", FtpError::PermissionDenied, "550 gone.txt: No such file.", nullptr,
            false },
        { "STOU", FtpError::AccessDenied, "530 Please log in with USER and PASS first.", nullptr,
            false },
        { "MKD made", 0, "", "directoryCreated", true },
        { "CWD pub", 0, "", "directoryChanged", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        probe.errors.clear();
        probe.events.clear();
        // The root pair is rewritten before each command, so cacheDropped is judged for that
        // command alone.
        WriteCachePair(QStringLiteral("/"));
        ASSERT_TRUE(probe.Run([&] { ftp.SendCustomCommand(QString::fromLatin1(c.command)); }));
        if (c.error == 0) {
            EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
            // OperationOk also holds after RNFR's intermediate reply.
            EXPECT_TRUE(ftp.OperationOk());
        } else {
            ASSERT_EQ(probe.ErrorCodes(), QList<int> { c.error });
            // The server's own words, under the label of what failed.
            EXPECT_EQ(probe.errors.first().second, QString::fromLatin1(c.text));
        }
        // A command may raise only its own change event, if it has one, and none of the other two.
        for (const char *event : { "fileRenamed", "directoryCreated", "directoryChanged" }) {
            EXPECT_EQ(probe.events.contains(QLatin1String(event)),
                c.event != nullptr && qstrcmp(event, c.event) == 0)
                << event;
        }
        // Only commands that change the folder's contents drop its cache. CWD moves to another
        // folder and leaves the cache in place.
        EXPECT_EQ(CachePairGone(QStringLiteral("/")), c.cacheDropped);
    }
    // After "CWD pub" the current folder matches the PWD reply set at the start of this test.
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub"));
}

} // namespace
} // namespace qd
