// The remote folder tree: one root per site, nodes for the folders met and cached, and folder
// changes by click that wait for the component to be idle.
#include "tools/ftp/FtpTreeView.h"
#include "ftp/Ftp.h"
#include "ftp/FtpCache.h"
#include "ftp/FtpNames.h"

#include "ftp/FtpProbe.h"
#include "ftp/FtpTestSupport.h"
#include "ftp/ScriptedFtpServer.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace qd {
namespace {

using test::FtpProbe;
using test::ScriptedFtpServer;

// Adds one folder entry to a listing with a directory permission string; every other field is the
// same for each entry, so entries differ only by name.
void AddFolder(TMFtpFileInfoList &list, const QString &name)
{
    list.Add(name, QStringLiteral("drwxr-xr-x"), QStringLiteral("Jan 01 2020"), QStringLiteral("0"),
        QString(), QStringLiteral("joe"), QStringLiteral("staff"), QString());
}

// Collects the texts of the node's direct children in the tree's current order. A null node gives
// an empty list, because the loop tests the node before it calls childCount.
QStringList ChildNames(const QTreeWidgetItem *node)
{
    QStringList names;
    for (int i = 0; node && i < node->childCount(); ++i)
        names << node->child(i)->text(0);
    return names;
}

// Each test gets a fresh scripted server, a probe holding the client, and a tree bound to that
// client. The ftp reference must stay declared after probe, since members initialise in
// declaration order and the reference binds to probe.ftp.
class FtpTreeViewTest : public ::testing::Test {
protected:
    ScriptedFtpServer server;
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;
    TMFtpTreeView tree;

    // The cache folder is deleted between the two InitFtpCache calls, so listings cached by an
    // earlier test are never preloaded into this test's tree.
    void SetUp() override
    {
        InitFtpCache();
        QDir(FtpCacheFolder()).removeRecursively();
        InitFtpCache();
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPortValue(server.Port());
        ftp.Username = QStringLiteral("joe");
        ftp.Password = QStringLiteral("pw");
        // Retries, the client's own caching and the noop interval are all set to zero or off. This
        // way the server sees only the commands a test drives, and cache files come only from the
        // Cache helper.
        ftp.Retries = 0;
        ftp.Cache = false;
        ftp.SetNoopInterval(0);
        // The tree is bound to the client before any logon, so it receives the logon and listing
        // notifications that build its nodes.
        tree.SetClient(&ftp);
        tree.resize(300, 400);
        tree.show();
    }
    void TearDown() override { InitFtpCache(); }

    // An ASSERT inside this helper only leaves the helper, so a failed connect does not by itself
    // stop the calling test.
    void LogOn()
    {
        ASSERT_TRUE(probe.Run([&] { ftp.Connect(); }));
    }
    // The file name is built from the client's current server, user and port, the same values the
    // tree uses at logon. It must therefore be written before LogOn and after any change of user
    // or port.
    void Cache(const QString &path, const QStringList &folders)
    {
        TMFtpFileInfoList list;
        for (const QString &name : folders)
            AddFolder(list, name);
        SaveListingCache(CacheFileName(ftp.Server(), ftp.Username, path, ftp.Port(), true), list);
    }
    // Fills the component's folder list as a listing from the server would and announces it.
    void Listing(const QStringList &folders)
    {
        // Files are cleared as well as folders, so entries from an earlier call never carry into
        // this listing. The ListingDone notice then makes the tree add nodes under its current
        // folder without any traffic to the server.
        ftp.CurrentFolders().Clear();
        ftp.CurrentFiles().Clear();
        for (const QString &name : folders)
            AddFolder(ftp.CurrentFolders(), name);
        ftp.Notify(FtpNotify::ListingDone);
    }
    // The CWD reply is scripted for this exact path; a change to "/pub/deep" makes the tree create
    // and select nodes for both levels.
    void EnterFolder(const QString &path)
    {
        server.SetReply(
            QStringLiteral("CWD ") + path, "250 \"" + path.toUtf8() + "\" is current\r\n");
        ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(path); }));
        ASSERT_EQ(ftp.CurrentDirectory(), path);
    }
    // The node is scrolled into view first, because the rectangle of a node outside the viewport
    // would place the click where no item is.
    void Click(QTreeWidgetItem *node, bool twice)
    {
        tree.scrollToItem(node);
        const QPoint at = tree.visualItemRect(node).center();
        if (twice)
            QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(FtpTreeViewTest, OneRootPerSiteReusedAtTheNextLogon)
{
    LogOn();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port()));
    EXPECT_EQ(tree.SiteRoot(), root);
    EXPECT_EQ(tree.CurrentFolderNode(), root);
    EXPECT_EQ(tree.currentItem(), root);
    EXPECT_EQ(tree.SiteInfo().Count(), 1);

    // QUIT is answered with 221 and awaited, so the next LogOn starts from a closed connection
    // rather than a busy one.
    server.SetReply(QStringLiteral("QUIT"), "221 Bye\r\n");
    ftp.SendCustomCommand(QStringLiteral("QUIT"));
    ASSERT_TRUE(probe.WaitQuit());
    LogOn();
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0), root);
    EXPECT_EQ(tree.SiteInfo().Count(), 1);

    // Another user on the same host is another site.
    server.SetReply(QStringLiteral("QUIT"), "221 Bye\r\n");
    ftp.SendCustomCommand(QStringLiteral("QUIT"));
    ASSERT_TRUE(probe.WaitQuit());
    ftp.Username = QStringLiteral("ann");
    LogOn();
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.SiteInfo().Count(), 2);
    EXPECT_NE(tree.SiteRoot(), root);

    // A second server on the same host is told apart by its port.
    ScriptedFtpServer other;
    server.SetReply(QStringLiteral("QUIT"), "221 Bye\r\n");
    ftp.SendCustomCommand(QStringLiteral("QUIT"));
    ASSERT_TRUE(probe.WaitQuit());
    // Only the port changes, while host and user stay the same; the tree still adds a third root
    // for it.
    ftp.SetPortValue(other.Port());
    LogOn();
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.SiteRoot()->text(0), QStringLiteral("ftp://127.0.0.1:%1/").arg(other.Port()));
    // The usual port goes without saying.
    ftp.SetPortValue(21);
    EXPECT_EQ(TMFtpTreeView::SiteCaption(ftp), QStringLiteral("ftp://127.0.0.1/"));

    // Clearing the site list removes the roots from the tree along with it.
    tree.SiteInfo().Clear();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(tree.SiteInfo().Count(), 0);
}

TEST_F(FtpTreeViewTest, ALatin1FolderIsOneNodeAskedForInTheServersBytes)
{
    // The PWD reply carries bytes that are not valid UTF-8, and the node for the current folder is
    // made from them at logon.
    server.SetReply(QStringLiteral("PWD"), "257 \"/dossier-\xe9t\xe9\" is current\r\n");
    LogOn();
    // The node is keyed by the server's bytes and reads as their Latin-1 characters.
    const QString name = ServerNameFromBytes("dossier-\xe9t\xe9");
    const QString shown = QString::fromLatin1("dossier-\xe9t\xe9");
    ASSERT_NE(tree.CurrentFolderNode(), nullptr);
    EXPECT_EQ(tree.CurrentFolderNode()->text(0), shown);
    EXPECT_EQ(TMFtpTreeView::NodeName(tree.CurrentFolderNode()), name);
    EXPECT_EQ(TMFtpTreeView::NodePath(tree.CurrentFolderNode()), u'/' + name);
    // The same name in UTF-8 is another folder of the server, not this node.
    EXPECT_EQ(tree.FindNode(tree.SiteRoot(), u'/' + shown, false), nullptr);
    // Its listing adds below that node: still one node at the root, not a second one.
    Listing({ "sub" });
    ASSERT_EQ(tree.SiteRoot()->childCount(), 1);
    QTreeWidgetItem *sub
        = tree.FindNode(tree.SiteRoot(), u'/' + name + QStringLiteral("/sub"), false);
    ASSERT_NE(sub, nullptr);
    server.SetReply(QStringLiteral("CWD"), "250 OK\r\n");
    server.SetReply(QStringLiteral("PWD"), "257 \"/dossier-\xe9t\xe9/sub\" is current\r\n");
    ASSERT_TRUE(probe.Run([&] { Click(sub, false); }));
    // The CWD must carry the original bytes, not a UTF-8 re-encoding of the displayed name.
    EXPECT_TRUE(server.RawCommands.contains(QByteArray("CWD /dossier-\xe9t\xe9/sub")));
    EXPECT_EQ(ftp.CurrentDirectory(), u'/' + name + QStringLiteral("/sub"));
    EXPECT_TRUE(probe.errors.isEmpty());
}

TEST_F(FtpTreeViewTest, CachedFoldersAppearBeforeTheyAreVisited)
{
    // Three levels are cached before logon; with Preload on, the tree builds all of them at once
    // and sends no LIST.
    Cache(QStringLiteral("/"), { "pub", "src" });
    Cache(QStringLiteral("/pub"), { "linux", "docs" });
    Cache(QStringLiteral("/pub/linux"), { "kernel" });
    LogOn();
    QTreeWidgetItem *root = tree.SiteRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(root), (QStringList { "pub", "src" }));
    QTreeWidgetItem *pub = tree.FindNode(root, QStringLiteral("/pub"), false);
    ASSERT_NE(pub, nullptr);
    // The cache holds "linux" before "docs", but the children show "docs" first because nodes are
    // sorted by text.
    EXPECT_EQ(ChildNames(pub), (QStringList { "docs", "linux" })); // sorted by text
    QTreeWidgetItem *kernel = tree.FindNode(root, QStringLiteral("/pub/linux/kernel"), false);
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(TMFtpTreeView::NodePath(kernel), QStringLiteral("/pub/linux/kernel"));
    EXPECT_EQ(server.CommandsWith(QStringLiteral("LIST")), QStringList());

    // With Preload off nothing comes from the cache.
    TMFtpTreeView plain;
    plain.Preload = false;
    plain.SetClient(&ftp);
    // LoggedIn is called directly because this view was bound after the client had already
    // connected, so it never saw that notification.
    plain.LoggedIn();
    ASSERT_NE(plain.SiteRoot(), nullptr);
    EXPECT_EQ(plain.SiteRoot()->childCount(), 0);
}

TEST_F(FtpTreeViewTest, AMalformedCacheFileAddsNothing)
{
    QFile file(CacheFileName(QStringLiteral("127.0.0.1"), QStringLiteral("joe"),
        QStringLiteral("/"), server.Port(), true));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A hand-written cache file whose entry name contains a slash takes the place of the one Cache
    // would write; logon must add no node from it.
    file.write("3\r\nevil/name\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n");
    file.close();
    LogOn();
    ASSERT_NE(tree.SiteRoot(), nullptr);
    EXPECT_EQ(tree.SiteRoot()->childCount(), 0);
}

TEST_F(FtpTreeViewTest, ListingsAndFolderChangesGrowAndSelectNodes)
{
    LogOn();
    // A name that cannot be one folder of a path is left out; markup stays text.
    Listing({ "pub", "<b>x", "a/b", "..", "." });
    QTreeWidgetItem *root = tree.SiteRoot();
    EXPECT_EQ(ChildNames(root), (QStringList { "<b>x", "pub" }));
    EXPECT_TRUE(root->isExpanded());

    // "deep" was never listed, yet entering the path creates its node under "pub" and makes it
    // current.
    EnterFolder(QStringLiteral("/pub/deep"));
    QTreeWidgetItem *deep = tree.FindNode(root, QStringLiteral("/pub/deep"), false);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(tree.currentItem(), deep);
    EXPECT_EQ(tree.CurrentFolderNode(), deep);

    Listing({ "one" });
    EXPECT_EQ(ChildNames(deep), QStringList { "one" });
    // The expand indicator follows the child count: ShowIndicator with one child, and
    // DontShowIndicator once an empty listing removes them.
    EXPECT_EQ(deep->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // A fresh listing replaces what an earlier one showed.
    Listing({ "two" });
    EXPECT_EQ(ChildNames(deep), QStringList { "two" });
    Listing({});
    EXPECT_EQ(deep->childCount(), 0);
    EXPECT_EQ(deep->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    EnterFolder(QStringLiteral("/"));
    EXPECT_EQ(tree.currentItem(), root);
}

// A folder of many thousand sub-folders, each named twice in its listing (as a server listing
// a link beside its target does): every one becomes exactly one node. Its speed is measured by
// bench/FtpTreeFill.
TEST_F(FtpTreeViewTest, ThousandsOfSubFoldersEachBecomeOneNode)
{
    LogOn();
    QStringList names;
    for (int i = 0; i < 20000; ++i)
        names << QStringLiteral("d%1").arg(i, 5, 10, QLatin1Char('0'));
    // Each name appears twice, so the listing has 40000 entries but must yield 20000 nodes.
    Listing(names + names);
    QTreeWidgetItem *root = tree.SiteRoot();
    ASSERT_EQ(root->childCount(), 20000);
    const QStringList shown = ChildNames(root);
    EXPECT_EQ(QSet<QString>(shown.cbegin(), shown.cend()).size(), 20000);
    EXPECT_EQ(shown.first(), QStringLiteral("d00000"));
    EXPECT_EQ(shown.last(), QStringLiteral("d19999"));
    EXPECT_EQ(
        tree.FindNode(root, QStringLiteral("/d12345"), false)->text(0), QStringLiteral("d12345"));
}

TEST_F(FtpTreeViewTest, OneClickChangesFolderInWebStyleADoubleClickWithout)
{
    LogOn();
    Listing({ "pub", "src" });
    QTreeWidgetItem *pub = tree.FindNode(tree.SiteRoot(), QStringLiteral("/pub"), false);
    QTreeWidgetItem *src = tree.FindNode(tree.SiteRoot(), QStringLiteral("/src"), false);
    ASSERT_TRUE(pub && src);

    server.SetReply(QStringLiteral("CWD /pub"), "250 \"/pub\" is current\r\n");
    // Web style is on by default: a single click on a folder node sends CWD for its path.
    ASSERT_TRUE(probe.Run([&] { Click(pub, false); }));
    EXPECT_EQ(server.CommandsWith(QStringLiteral("CWD")), QStringList { "CWD /pub" });
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub"));
    EXPECT_EQ(tree.CurrentFolderNode(), pub);

    tree.SetWebStyle(false);
    // With web style off, a single click must send nothing. The 100 ms wait gives any stray
    // command time to reach the server before the count is checked.
    Click(src, false);
    QTest::qWait(100);
    EXPECT_EQ(server.CommandsWith(QStringLiteral("CWD")).size(), 1);
    server.SetReply(QStringLiteral("CWD /src"), "250 \"/src\" is current\r\n");
    ASSERT_TRUE(probe.Run([&] { Click(src, true); }));
    EXPECT_EQ(server.CommandsWith(QStringLiteral("CWD")).last(), QStringLiteral("CWD /src"));
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/src"));
}

TEST_F(FtpTreeViewTest, NoFolderChangeWhileTheComponentIsBusy)
{
    LogOn();
    Listing({ "pub" });
    QTreeWidgetItem *pub = tree.FindNode(tree.SiteRoot(), QStringLiteral("/pub"), false);
    ASSERT_NE(pub, nullptr);
    // A command the server keeps unanswered holds the component busy.
    server.SetReply(QStringLiteral("STAT"), QByteArray(""));
    ftp.SendCustomCommand(QStringLiteral("STAT"));
    // The wait, bounded at 60 seconds, ensures STAT actually reached the server before Busy is
    // checked.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.Commands.contains(QStringLiteral("STAT")); }, 60000));
    ASSERT_TRUE(ftp.Busy());
    Click(pub, false);
    QTest::qWait(100);
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("CWD")).isEmpty());
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/"));
}

TEST_F(FtpTreeViewTest, NodesOfAnotherSiteAreNotFoldersOfThisOne)
{
    LogOn();
    // This root is added by hand and is not in the site list, so its child has no connection
    // behind it.
    auto *foreign = new QTreeWidgetItem(QStringList { QStringLiteral("ftp://elsewhere/") });
    tree.addTopLevelItem(foreign);
    auto *away = new QTreeWidgetItem(QStringList { QStringLiteral("away") });
    foreign->addChild(away);
    // The root is expanded so its child has a visible rectangle to click.
    foreign->setExpanded(true);
    Click(away, false);
    QTest::qWait(100);
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("CWD")).isEmpty());
}

TEST_F(FtpTreeViewTest, UnbindingEmptiesTheTreeAndDropsAreOffered)
{
    LogOn();
    Listing({ "pub" });
    QStringList announced;
    tree.OnFileDropped = [&](QObject *) { announced = tree.DroppedFiles(); };
    QMimeData mime;
    // This local path is 301 characters long; the test expects only the short path to be
    // announced.
    const QString longName = u'/' + QString(300, u'x');
    mime.setUrls(
        { QUrl::fromLocalFile(QStringLiteral("/tmp/a.sql")), QUrl::fromLocalFile(longName) });
    const QPoint at = tree.visualItemRect(tree.SiteRoot()).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_EQ(announced, QStringList { "/tmp/a.sql" });

    // Unbinding clears both the nodes and the site list, and later notifications from the old
    // client must not rebuild them.
    tree.SetClient(nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(tree.SiteInfo().Count(), 0);
    // Notifications of the component no longer reach the tree.
    ftp.Notify(FtpNotify::ListingDone);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

} // namespace
} // namespace qd
