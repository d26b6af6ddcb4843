// The FTP window against a real server (pyftpdlib on loopback) and the scripted one: browsing,
// transfers both ways by double click and drags, folders, deletes, progress, banners, and the
// dialog modes the file editors use.
#include "tools/ftp/FtpClient.h"

#include "common/ScriptedScreensTest.h"
#include "editor/CodeEditor.h"
#include "editor/CodeMemoViews.h"
#include "editor/FtpFileDialogs.h"
#include "ftp/Ftp.h"
#include "ftp/FtpCache.h"
#include "ftp/FtpNames.h"
#include "ftp/PyFtpdSite.h"
#include "ftp/RealFtpServers.h"
#include "ftp/ScriptedFtpServer.h"
#include "tools/ftp/FtpExplorerFrame.h"
#include "tools/ftp/FtpListModel.h"
#include "tools/ftp/FtpListView.h"
#include "tools/ftp/FtpMessenger.h"
#include "tools/ftp/FtpSmallForms.h"
#include "tools/ftp/FtpTreeView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qd {
namespace {

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

int RowOf(TMFtpListView *view, const QString &caption)
{
    for (int row = 0; row < view->Model()->rowCount(); ++row)
        if (view->Model()->Caption(row) == caption)
            return row;
    return -1;
}

void SelectRows(TMFtpListView *view, const QList<int> &rows)
{
    QItemSelectionModel *selection = view->ReportView()->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(
            view->Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!rows.isEmpty())
        selection->setCurrentIndex(
            view->Model()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

// Sends a drag over target and drops it there; true when the drop was taken.
bool Drop(QWidget *target, QPoint at, const QMimeData &mime, Qt::KeyboardModifiers keys = {})
{
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST(FtpClientProgressTest, PanelsAndBarOfATransfer)
{
    const struct {
        qint64 bytes, elapsed, size;
        const char *percent, *transferred, *left;
        int bar;
    } cases[] = {
        { 5000, 0, 10000, "", "5,000 bytes transferred", "", 0 },
        { 5000, 1000, 10000, "50.0%", "5,000 bytes transferred ", "1s 0ms left", 500 },
        { 3000000000LL, 2000, 6000000000LL, "50.0%", "3,000,000,000 bytes transferred ",
            "2s 0ms left", 500 },
        // The size is not known: bytes, rate and time only.
        { 4096, 1000, 0, "", "4,096 bytes transferred ", "", 0 },
        // More than announced stays at the end.
        { 12000, 1000, 10000, "100.0%", "12,000 bytes transferred ", "0ms left", 1000 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const TfrmFTPClient::ProgressView view
            = TfrmFTPClient::TransferProgress(c.bytes, c.elapsed, c.size);
        EXPECT_EQ(view.Panels[1], QLatin1String(c.percent));
        EXPECT_EQ(view.Panels[2], QLatin1String(c.transferred));
        EXPECT_EQ(view.Panels[5], QLatin1String(c.left));
        EXPECT_EQ(view.Bar, c.bar);
        EXPECT_EQ(view.Panels[3].isEmpty(), c.elapsed == 0);
    }
    EXPECT_EQ(TfrmFTPClient::TransferProgress(4096, 1000, 0).Panels[3],
        QStringLiteral("4.00 KB per second"));
}

class FtpClientTest : public test::ScriptedScreensTest, protected test::PyFtpdSite {
protected:
    QTemporaryDir local;
    QPointer<TfrmFTPClient> window;
    QStringList closedAt;

    void SetUp() override
    {
        ScriptedScreensTest::SetUp();
        StartSite();
        ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("readme.txt")), "hello\n"));
        ASSERT_TRUE(root.mkdir(QStringLiteral("pub")));
        ASSERT_TRUE(WriteFile(local.filePath(QStringLiteral("upload.sql")), "select 1;\n"));
    }
    void TearDown() override
    {
        delete window;
        ScriptedScreensTest::TearDown();
    }

    void OpenWindow()
    {
        window = TfrmFTPClient::CreateWindow(nullptr, local.path(), nullptr, QString());
        window->OnLocalDirChanged = [this](QObject *, const QString &dir) { closedAt << dir; };
        window->resize(900, 700);
        window->show();
    }
    TMFtp &Ftp() { return *window->MFtp; }
    bool Idle()
    {
        return waitFor([&] { return Ftp().LoggedIn() && !Ftp().Busy(); });
    }
    void Connect()
    {
        AimAt(Ftp(), true);
        Ftp().Connect();
        ASSERT_TRUE(waitFor([&] {
            return Ftp().LoggedIn() && !Ftp().Busy()
                && RowOf(window->MFtpListView1, QStringLiteral("readme.txt")) >= 0;
        }));
    }
    bool ListShows(const QString &name, bool shown)
    {
        return waitFor(
            [&] { return !Ftp().Busy() && (RowOf(window->MFtpListView1, name) >= 0) == shown; });
    }
};

TEST_F(FtpClientTest, BrowsesDownloadsByDoubleClickUploadsByADragAndClosesWithTheFolder)
{
    OpenWindow();
    EXPECT_EQ(window->conExplorerFrame1->CurrentFolder(), QDir::cleanPath(local.path()));
    EXPECT_FALSE(window->pnlDialog->isVisible());
    Connect();
    EXPECT_EQ(
        window->edtRemoteURL->text(), QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port()));
    ASSERT_NE(window->MFtpTreeView1->SiteRoot(), nullptr);
    EXPECT_EQ(window->MFtpTreeView1->SiteRoot()->text(0),
        QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port()));

    // A double click on a file asks, then downloads it into the local folder.
    TMFtpListView *list = window->MFtpListView1;
    const int row = RowOf(list, QStringLiteral("readme.txt"));
    SelectRows(list, { row });
    const QRect rect = list->ReportView()->visualRect(list->Model()->index(row, 0));
    answers = { mrYes };
    // A double click: the press and release of its first click, then the second.
    QTest::mouseClick(list->ReportView()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->ReportView()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(questions, QStringList { "Download selected files?" });
    ASSERT_TRUE(
        waitFor([&] { return QFile::exists(local.filePath("readme.txt")) && !Ftp().Busy(); }));
    EXPECT_EQ(ReadFile(local.filePath("readme.txt")), "hello\n");

    // Local files dragged onto the remote list are uploaded into the folder shown.
    std::unique_ptr<QMimeData> drag(TDragLocalFile::Create({ local.filePath("upload.sql") }));
    ASSERT_TRUE(Drop(list->ReportView()->viewport(), QPoint(30, 30), *drag));
    ASSERT_TRUE(ListShows(QStringLiteral("upload.sql"), true));
    EXPECT_EQ(ReadFile(root.filePath("upload.sql")), "select 1;\n");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();

    window->close();
    EXPECT_EQ(closedAt, QStringList { QDir::cleanPath(local.path()) });
}

TEST_F(FtpClientTest, MakesEntersLeavesAndDeletesRemoteFolders)
{
    OpenWindow();
    Connect();
    window->InputQuery = [](const QString &caption, const QString &prompt, QString &value) {
        EXPECT_EQ(caption, QStringLiteral("FTP Panel"));
        EXPECT_EQ(prompt, QStringLiteral("New directory name:"));
        value = QStringLiteral("made");
        return true;
    };
    window->tbRemoteNewDirClick();
    ASSERT_TRUE(ListShows(QStringLiteral("made"), true));
    EXPECT_TRUE(QFileInfo(root.filePath("made")).isDir());

    // Into "pub" by double click, out again through the parent row.
    TMFtpListView *list = window->MFtpListView1;
    SelectRows(list, { RowOf(list, QStringLiteral("pub")) });
    window->MFtpListView1DblClick();
    ASSERT_TRUE(waitFor([&] { return Ftp().CurrentDirectory() == "/pub" && !Ftp().Busy(); }));
    ASSERT_TRUE(waitFor([&] { return list->Model()->HasParentRow(); }));
    SelectRows(list, { 0 });
    EXPECT_TRUE(list->SelectedFolders().isEmpty());
    window->MFtpListView1DblClick();
    ASSERT_TRUE(waitFor([&] { return Ftp().CurrentDirectory() == "/" && !Ftp().Busy(); }));
    ASSERT_TRUE(ListShows(QStringLiteral("made"), true));

    SelectRows(list, { RowOf(list, QStringLiteral("made")) });
    answers = { mrNo };
    window->tbRemoteDeleteClick();
    EXPECT_EQ(questions.last(), QStringLiteral("Delete these remote folders:\n\nmade"));
    EXPECT_TRUE(QFileInfo(root.filePath("made")).isDir());
    // The Delete key in the list does the same.
    answers = { mrYes };
    QTest::keyClick(list->ReportView(), Qt::Key_Delete);
    ASSERT_TRUE(ListShows(QStringLiteral("made"), false));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("made")));
}

TEST_F(FtpClientTest, TypedRenameCommandsAreNoErrorsAndTheListShowsTheNewName)
{
    OpenWindow();
    Connect();
    QStringList typed { QStringLiteral("RNFR readme.txt"), QStringLiteral("RNTO renamed.txt") };
    window->InputQuery = [&](const QString &, const QString &, QString &value) {
        value = typed.takeFirst();
        return true;
    };
    // "350 Ready for destination name." asks for the next command: no error box, nothing
    // logged as an error.
    window->tbCommandClick();
    ASSERT_TRUE(waitFor([&] { return !Ftp().Busy(); }));
    QTest::qWait(50);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_FALSE(window->MFtpMessenger1->toPlainText().contains(QStringLiteral("ERROR")));
    window->tbCommandClick();
    ASSERT_TRUE(ListShows(QStringLiteral("renamed.txt"), true));
    EXPECT_EQ(RowOf(window->MFtpListView1, QStringLiteral("readme.txt")), -1);
    EXPECT_TRUE(QFile::exists(root.filePath("renamed.txt")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();

    // A raw folder change shows the new folder.
    typed = QStringList { QStringLiteral("CWD pub") };
    window->tbCommandClick();
    ASSERT_TRUE(waitFor([&] { return Ftp().CurrentDirectory() == "/pub" && !Ftp().Busy(); }));
    ASSERT_TRUE(waitFor([&] { return window->MFtpListView1->Model()->HasParentRow(); }));
    EXPECT_EQ(
        window->edtRemoteURL->text(), QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.Port()));

    // A refused parameter is told in the server's words, not as a missing permission.
    typed = QStringList { QStringLiteral("MODE X") };
    window->tbCommandClick();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty() && !Ftp().Busy(); }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages[0].startsWith(FtpErrorText(FtpError::PermissionDenied)))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("501"))) << messages[0].toStdString();
}

TEST_F(FtpClientTest, ADoubleClickInTheOpenDialogOpensTheFileUnasked)
{
    QByteArray target;
    std::unique_ptr<QDialog> dialog(TfrmFTPClient::CreateOpenDialog(nullptr, &target, nullptr,
        QString(), QStringLiteral("ftp://alice:wonder@127.0.0.1:%1/").arg(server.Port())));
    TfrmFTPClient *client = TfrmFTPClient::OfDialog(dialog.get());
    dialog->open();
    ASSERT_TRUE(waitFor([&] {
        return client->MFtp->LoggedIn() && !client->MFtp->Busy()
            && RowOf(client->MFtpListView1, QStringLiteral("readme.txt")) >= 0;
    }));
    SelectRows(client->MFtpListView1, { RowOf(client->MFtpListView1, "readme.txt") });
    client->MFtpListView1DblClick();
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));
    EXPECT_TRUE(questions.isEmpty()) << questions.join(" | ").toStdString();
    EXPECT_EQ(dialog->result(), int(mrOk));
    EXPECT_EQ(target, "hello\n");
}

TEST_F(FtpClientTest, FortyNineItemsAskFiftyAreTooMany)
{
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(WriteFile(
            root.filePath(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))), "x"));
    OpenWindow();
    Connect();
    ASSERT_TRUE(ListShows(QStringLiteral("f59.txt"), true));
    TMFtpListView *list = window->MFtpListView1;
    QList<int> rows;
    for (int i = 0; i < 49; ++i)
        rows << RowOf(list, QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    SelectRows(list, rows);
    answers = { mrNo };
    window->tbRemoteDeleteClick();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("Delete these remote files:\n\nf00.txt\nf01.txt"));
    EXPECT_TRUE(messages.isEmpty());

    rows << RowOf(list, QStringLiteral("pub"));
    SelectRows(list, rows);
    window->tbRemoteDeleteClick();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(messages,
        QStringList { "Too many files selected.  Please select less than 50 files to delete." });
    EXPECT_TRUE(QFile::exists(root.filePath("f00.txt")));
}

TEST_F(FtpClientTest, RemoteFilesDroppedOnTheLocalTreeAreDownloadedThere)
{
    OpenWindow();
    Connect();
    ASSERT_TRUE(QDir(local.path()).mkdir("into"));
    const QString into = QDir::cleanPath(local.filePath("into"));
    TconExplorerFrame *frame = window->conExplorerFrame1;
    QTreeView *tree = frame->shlltrvwFolders;
    const QModelIndex node = frame->FolderModel()->index(into);
    ASSERT_TRUE(waitFor([&] {
        tree->scrollTo(node);
        const QRect rect = tree->visualRect(node);
        return rect.isValid() && tree->indexAt(rect.center()) == node;
    }));
    std::unique_ptr<QMimeData> drag(TDragRemoteFiles::Create({ "readme.txt" }));
    ASSERT_TRUE(Drop(tree->viewport(), tree->visualRect(node).center(), *drag));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(into + "/readme.txt") && !Ftp().Busy(); }));
    EXPECT_EQ(ReadFile(into + "/readme.txt"), "hello\n");
}

TEST_F(FtpClientTest, TheOpenDialogFetchesAFileIntoTheEditorAndADirectSaveWritesItBack)
{
    ASSERT_TRUE(root.mkdir("scripts"));
    // A Latin-1 script from a Windows host, without a final line break.
    const QByteArray script = "select '\xe9'\r\nfrom emp;";
    ASSERT_TRUE(WriteFile(root.filePath("scripts/emp.sql"), script));
    InstallFtpFileDialogs();
    TCodeEditor editor;
    editor.SetFtpStartDirectory(
        QStringLiteral("ftp://alice:wonder@127.0.0.1:%1/scripts/").arg(server.Port()));
    // The dialog runs modally: the user waits for the listing, names the file and opens it.
    QStringList seen;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        TfrmFTPClient *client = TfrmFTPClient::OfDialog(dialog);
        if (!client || !client->MFtp->LoggedIn() || client->MFtp->Busy()
            || RowOf(client->MFtpListView1, "emp.sql") < 0 || client->Busy())
            return;
        seen << dialog->windowTitle() << client->btnDialogAction->text();
        SelectRows(client->MFtpListView1, { RowOf(client->MFtpListView1, "emp.sql") });
        client->MFtpListView1Click();
        client->btnDialogAction->click();
    });
    driver.start();
    ASSERT_TRUE(editor.OpenFromFtp(false, QString()));
    driver.stop();
    EXPECT_EQ(seen.mid(0, 2), (QStringList { "FTP Open", "Open" }));
    EXPECT_EQ(editor.Lines().Get(0), QStringLiteral(u"select '\u00e9'"));
    EXPECT_TRUE(editor.FTPFile());
    EXPECT_EQ(
        editor.FileName(), QStringLiteral("ftp://127.0.0.1:%1/scripts/emp.sql").arg(server.Port()));
    EXPECT_EQ(editor.FTPServer(), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    EXPECT_EQ(editor.FTPUsername(), QStringLiteral("alice"));

    // Saved unchanged: the same bytes come back.
    ASSERT_TRUE(WriteFile(root.filePath("scripts/emp.sql"), "changed meanwhile"));
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(ReadFile(root.filePath("scripts/emp.sql")), script);
    // Edited and saved: straight back to the server, nothing asked, only the line changed.
    editor.SetSelStart(0);
    editor.ReplaceSel(QStringLiteral("-- emp\r\n"));
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(ReadFile(root.filePath("scripts/emp.sql")), "-- emp\r\n" + script);
    EXPECT_TRUE(questions.isEmpty()) << questions.join(" | ").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    SetFtpFileDialogs(nullptr);
}

// Files and folders named by bytes that need not be UTF-8, as the disk has them.
bool WriteRaw(const QByteArray &path, const QByteArray &bytes)
{
    FILE *file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    const bool ok
        = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    return std::fclose(file) == 0 && ok;
}

QByteArray ReadRaw(const QByteArray &path)
{
    FILE *file = std::fopen(path.constData(), "rb");
    if (!file)
        return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(got));
    std::fclose(file);
    return bytes;
}

TEST_F(FtpClientTest, ALatin1ScriptOpenedFromFtpIsSavedBackToItsOwnName)
{
    // A server whose names are bytes (as vsftpd's): a Latin-1 folder and script, and a UTF-8
    // folder whose name reads the same.
    test::PyFtpdServer raw;
    ASSERT_TRUE(raw.SetFault(QStringLiteral("raw-names")));
    ASSERT_TRUE(raw.Start(QStringLiteral("alice"), QStringLiteral("wonder")))
        << raw.Failure().toStdString();
    const QByteArray rawRoot = QFile::encodeName(raw.Root());
    ASSERT_EQ(::mkdir((rawRoot + "/caf\xe9").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((rawRoot + "/caf\xc3\xa9").constData(), 0755), 0);
    const QByteArray script = rawRoot + "/caf\xe9/r\xe9sum\xe9.sql";
    ASSERT_TRUE(WriteRaw(script, "select 1 from dual;\n"));

    InstallFtpFileDialogs();
    TCodeEditor editor;
    editor.SetFtpStartDirectory(
        QStringLiteral("ftp://alice:wonder@127.0.0.1:%1/caf%E9/").arg(raw.Port()));
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        TfrmFTPClient *client = TfrmFTPClient::OfDialog(dialog);
        const QString shown = QStringLiteral(u"r\u00e9sum\u00e9.sql");
        const QString listed = ServerNameFromBytes("r\xe9sum\xe9.sql");
        if (!client || !client->MFtp->LoggedIn() || client->MFtp->Busy()
            || RowOf(client->MFtpListView1, listed) < 0 || client->Busy())
            return;
        SelectRows(client->MFtpListView1, { RowOf(client->MFtpListView1, listed) });
        client->MFtpListView1Click();
        // The edit shows the name as it reads.
        EXPECT_EQ(client->edtDialogFilename->text(), shown);
        client->btnDialogAction->click();
    });
    driver.start();
    ASSERT_TRUE(editor.OpenFromFtp(false, QString()));
    driver.stop();
    EXPECT_EQ(editor.FileName(),
        QStringLiteral("ftp://127.0.0.1:%1/caf%E9/r%E9sum%E9.sql").arg(raw.Port()));

    // Edited and saved: the same file, by the server's bytes, and nothing else on the server.
    editor.SetSelStart(0);
    editor.ReplaceSel(QStringLiteral("-- saved\n"));
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(ReadRaw(script), "-- saved\nselect 1 from dual;\n");
    EXPECT_NE(::access((rawRoot + "/caf\xc3\xa9/r\xc3\xa9sum\xc3\xa9.sql").constData(), F_OK), 0)
        << "saved to the UTF-8 spelling of the path";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();

    // A save the server refuses is one message, the window's.
    ASSERT_EQ(::unlink(script.constData()), 0);
    ASSERT_EQ(::rmdir((rawRoot + "/caf\xe9").constData()), 0);
    editor.ReplaceSel(QStringLiteral("-- again\n"));
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    SetFtpFileDialogs(nullptr);
}

TEST_F(FtpClientTest, TwoFoldersThatReadTheSameAreEachEnteredByTheirOwnBytes)
{
    test::PyFtpdServer raw;
    ASSERT_TRUE(raw.SetFault(QStringLiteral("raw-names")));
    ASSERT_TRUE(raw.Start(QStringLiteral("alice"), QStringLiteral("wonder")))
        << raw.Failure().toStdString();
    const QByteArray rawRoot = QFile::encodeName(raw.Root());
    ASSERT_EQ(::mkdir((rawRoot + "/caf\xe9").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((rawRoot + "/caf\xc3\xa9").constData(), 0755), 0);
    ASSERT_TRUE(WriteRaw(rawRoot + "/caf\xe9/latin1.txt", "1"));
    ASSERT_TRUE(WriteRaw(rawRoot + "/caf\xc3\xa9/utf8.txt", "2"));
    // Names with characters that act instead of showing.
    ASSERT_EQ(::mkdir((rawRoot + "/dir\xe2\x80\xaetxt.exe").constData(), 0755), 0);
    ASSERT_TRUE(WriteRaw(rawRoot + "/file\xe2\x80\x8b\xc2\x85txt.exe", "3"));
    OpenWindow();
    Ftp().SetServer(QStringLiteral("127.0.0.1"));
    Ftp().SetPortValue(raw.Port());
    Ftp().Username = QStringLiteral("alice");
    Ftp().Password = QStringLiteral("wonder");
    Ftp().Passive = true;
    Ftp().Connect();
    ASSERT_TRUE(waitFor([&] { return Idle() && Ftp().CurrentFolders().Count() == 3; }));

    QTreeWidgetItem *root = window->MFtpTreeView1->SiteRoot();
    ASSERT_NE(root, nullptr);
    QStringList captions;
    QList<QTreeWidgetItem *> cafes;
    for (int i = 0; i < root->childCount(); ++i) {
        captions << root->child(i)->text(0);
        if (root->child(i)->text(0) == QStringLiteral(u"caf\u00e9"))
            cafes << root->child(i);
    }
    ASSERT_EQ(cafes.size(), 2) << captions.join(u'|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("dir<U+202E>txt.exe")))
        << captions.join(u'|').toStdString();

    TMFtpTreeView *tree = window->MFtpTreeView1;
    for (QTreeWidgetItem *node : cafes) {
        // A click on the node, as the user gives it.
        tree->scrollToItem(node);
        ASSERT_TRUE(waitFor([&] { return tree->visualItemRect(node).isValid(); }));
        QTest::mouseClick(
            tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        ASSERT_TRUE(waitFor(
            [&] { return Idle() && Ftp().CurrentDirectory() == TMFtpTreeView::NodePath(node); }));
        ASSERT_TRUE(waitFor([&] { return Idle() && Ftp().CurrentFiles().Count() == 1; }));
        const bool latin1 = HoldsRawBytes(TMFtpTreeView::NodeName(node));
        EXPECT_EQ(Ftp().CurrentFiles().Name(0),
            latin1 ? QStringLiteral("latin1.txt") : QStringLiteral("utf8.txt"));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();

    // The Save dialog proposes the name as it is shown.
    Ftp().ChangeDirectory(QStringLiteral("/"));
    ASSERT_TRUE(waitFor([&] { return Idle() && Ftp().CurrentFiles().Count() == 1; }));
    const QString shown = QStringLiteral("file<U+200B><U+0085>txt.exe");
    const QString listed = QStringLiteral(u"file\u200b\u0085txt.exe");
    ASSERT_TRUE(waitFor([&] { return RowOf(window->MFtpListView1, listed) >= 0; }));
    SelectRows(window->MFtpListView1, { RowOf(window->MFtpListView1, listed) });
    QString proposed;
    window->ChooseLocalFile = [&](bool, const QString &name) {
        proposed = name;
        return QString();
    };
    window->tbRemoteDownloadClick();
    EXPECT_EQ(QFileInfo(proposed).fileName(), shown);
}

TEST_F(FtpClientTest, AServerErrorEndsADirectSaveWithTheErrorResult)
{
    QByteArray text = "select 1 from dual;\n";
    std::unique_ptr<QDialog> dialog(TfrmFTPClient::CreateDirectSaveDialog(nullptr, &text,
        QStringLiteral("ftp://127.0.0.1:%1/no/such/folder/x.sql").arg(server.Port()),
        QStringLiteral("alice"), QStringLiteral("wonder"),
        QStringLiteral("127.0.0.1:%1").arg(server.Port()), true, nullptr, QString()));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("FTP Save"));
    EXPECT_EQ(
        TfrmFTPClient::OfDialog(dialog.get())->btnDialogAction->text(), QStringLiteral("Save"));
    EXPECT_EQ(dialog->exec(), int(TFtpFileDialogs::ResultError));
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("no")));

    // Through the editor the window's message is the one the user sees: no second box.
    messages.clear();
    InstallFtpFileDialogs();
    TCodeEditor editor;
    editor.SetTextBuf(QStringLiteral("select 2 from dual;"));
    editor.SetFTPFile(true);
    editor.SetFileName(QStringLiteral("ftp://127.0.0.1:%1/no/such/x.sql").arg(server.Port()));
    editor.SetFTPServer(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    editor.SetFTPUsername(QStringLiteral("alice"));
    editor.SetFTPPassword(QStringLiteral("wonder"));
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    SetFtpFileDialogs(nullptr);
}

TEST_F(FtpClientTest, OnlyTheSaveAsDialogsOwnUploadEndsItWithSuccess)
{
    QByteArray text = "select 3 from dual;\n";
    std::unique_ptr<QDialog> dialog(TfrmFTPClient::CreateSaveDialog(nullptr, &text, QString(),
        QStringLiteral("alice"), QStringLiteral("wonder"),
        QStringLiteral("127.0.0.1:%1").arg(server.Port()), true, nullptr, QString()));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("FTP Save As"));
    TfrmFTPClient *client = TfrmFTPClient::OfDialog(dialog.get());
    EXPECT_EQ(client->tbRemoteUpload->toolTip(), QStringLiteral("Save to selected directory"));
    EXPECT_FALSE(client->tbRemoteDownload->isVisible());
    dialog->open();
    ASSERT_TRUE(waitFor([&] { return client->MFtp->LoggedIn() && !client->MFtp->Busy(); }));
    client->InputQuery = [](const QString &, const QString &, QString &value) {
        value = QStringLiteral("fresh");
        return true;
    };
    client->tbRemoteNewDirClick();
    ASSERT_TRUE(waitFor(
        [&] { return QFileInfo(root.filePath("fresh")).isDir() && !client->MFtp->Busy(); }));
    QTest::qWait(50);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(client->ModalResult(), int(mrNone));
    // Nor does a file dropped on it: the dialog takes no drops.
    EXPECT_FALSE(client->MFtpListView1->Accept());
    client->btnDialogCancel->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), int(mrCancel));

    // Saved for real: the text is on the server and the dialog says so.
    std::unique_ptr<QDialog> second(TfrmFTPClient::CreateSaveDialog(nullptr, &text, QString(),
        QStringLiteral("alice"), QStringLiteral("wonder"),
        QStringLiteral("127.0.0.1:%1").arg(server.Port()), true, nullptr, QString()));
    TfrmFTPClient *saver = TfrmFTPClient::OfDialog(second.get());
    second->open();
    ASSERT_TRUE(waitFor([&] { return saver->MFtp->LoggedIn() && !saver->MFtp->Busy(); }));
    saver->edtDialogFilename->setText(QStringLiteral("fresh/three.sql"));
    saver->btnDialogAction->click();
    ASSERT_TRUE(waitFor([&] { return !second->isVisible(); }));
    EXPECT_EQ(second->result(), int(mrOk));
    EXPECT_EQ(ReadFile(root.filePath("fresh/three.sql")), "select 3 from dual;\n");
    EXPECT_EQ(saver->BuildFileUrl(),
        QStringLiteral("ftp://127.0.0.1:%1/fresh/three.sql").arg(server.Port()));
}

TEST_F(FtpClientTest, SavingAsAnExistingNameAsksBeforeReplacingIt)
{
    QByteArray text = "select 4 from dual;\n";
    auto saveDialog = [&] {
        return std::unique_ptr<QDialog>(TfrmFTPClient::CreateSaveDialog(nullptr, &text, QString(),
            QStringLiteral("alice"), QStringLiteral("wonder"),
            QStringLiteral("127.0.0.1:%1").arg(server.Port()), true, nullptr, QString()));
    };
    std::unique_ptr<QDialog> dialog = saveDialog();
    TfrmFTPClient *client = TfrmFTPClient::OfDialog(dialog.get());
    dialog->open();
    ASSERT_TRUE(waitFor([&] {
        return client->MFtp->LoggedIn() && !client->MFtp->Busy()
            && RowOf(client->MFtpListView1, QStringLiteral("readme.txt")) >= 0;
    }));
    // In ASCII mode too: this server will not tell a file's size in that mode.
    client->tbASCII->trigger();
    ASSERT_EQ(client->MFtp->TransferMode, AsciiTransfer);

    // No: the server's file stays and the dialog stays open for another name.
    answers = { mrNo };
    client->edtDialogFilename->setText(QStringLiteral("readme.txt"));
    client->btnDialogAction->click();
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty() && !client->MFtp->Busy(); }));
    QTest::qWait(100);
    EXPECT_EQ(questions, QStringList { "Overwrite remote file readme.txt?" });
    EXPECT_EQ(ReadFile(root.filePath("readme.txt")), "hello\n");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(client->ModalResult(), int(mrNone));
    EXPECT_FALSE(client->Busy());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();

    // Yes: replaced, and the dialog ends with success.
    answers = { mrYes };
    client->btnDialogAction->click();
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), int(mrOk));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(ReadFile(root.filePath("readme.txt")), "select 4 from dual;\n");

    // A name the server does not have is saved without a question.
    questions.clear();
    std::unique_ptr<QDialog> second = saveDialog();
    TfrmFTPClient *saver = TfrmFTPClient::OfDialog(second.get());
    second->open();
    ASSERT_TRUE(waitFor([&] { return saver->MFtp->LoggedIn() && !saver->MFtp->Busy(); }));
    saver->edtDialogFilename->setText(QStringLiteral("pub/four.sql"));
    saver->btnDialogAction->click();
    ASSERT_TRUE(waitFor([&] { return !second->isVisible(); }));
    EXPECT_EQ(second->result(), int(mrOk));
    EXPECT_TRUE(questions.isEmpty()) << questions.join(" | ").toStdString();
    EXPECT_EQ(ReadFile(root.filePath("pub/four.sql")), "select 4 from dual;\n");
}

TEST_F(FtpClientTest, RefreshAsksTheServerWhateverTheCacheHolds)
{
    OpenWindow();
    Ftp().Cache = true;
    Connect();
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("late.txt")), "x"));
    // The folder's listing comes back from the cache: the new file is not there yet.
    Ftp().List();
    ASSERT_TRUE(waitFor([&] { return !Ftp().Busy(); }));
    EXPECT_TRUE(Ftp().ListingFromCache());
    EXPECT_LT(RowOf(window->MFtpListView1, QStringLiteral("late.txt")), 0);
    window->tbRemoteRefreshClick();
    ASSERT_TRUE(ListShows(QStringLiteral("late.txt"), true));
    EXPECT_FALSE(Ftp().ListingFromCache());
}

TEST_F(FtpClientTest, AnUploadOverAnExistingFileAsksFirst)
{
    OpenWindow();
    Connect();
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("upload.sql")), "old"));
    answers = { mrNo };
    window->UploadLocalFiles({ local.filePath(QStringLiteral("upload.sql")) });
    ASSERT_TRUE(waitFor([&] { return !Ftp().Busy() && !window->Busy(); }));
    EXPECT_EQ(questions, QStringList { "Overwrite remote file upload.sql?" });
    EXPECT_EQ(ReadFile(root.filePath("upload.sql")), "old");

    // Yes to all: this file and every other of the drop go without asking again.
    ASSERT_TRUE(WriteFile(local.filePath(QStringLiteral("second.sql")), "two"));
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("second.sql")), "old two"));
    answers = { mrAll };
    window->UploadLocalFiles({ local.filePath(QStringLiteral("upload.sql")),
        local.filePath(QStringLiteral("second.sql")) });
    ASSERT_TRUE(waitFor([&] { return ReadFile(root.filePath("second.sql")) == "two"; }));
    EXPECT_EQ(ReadFile(root.filePath("upload.sql")), "select 1;\n");
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(FtpClientTest, TheFoldersIndexFileFillsTheDescriptionColumn)
{
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("00index.txt")),
        "readme.txt   Read this first\r\npub          Public files\r\n"));
    OpenWindow();
    Connect();
    TMFtpListView *list = window->MFtpListView1;
    const auto description = [&](const QString &name) {
        const int row = RowOf(list, name);
        return row < 0
            ? QString()
            : list->Model()
                  ->data(list->Model()->index(row, FtpListModel::ColDescription), Qt::DisplayRole)
                  .toString();
    };
    ASSERT_TRUE(waitFor([&] {
        return description(QStringLiteral("readme.txt")) == "Read this first";
    })) << description(QStringLiteral("readme.txt")).toStdString();
    EXPECT_EQ(description(QStringLiteral("pub")), QStringLiteral("Public files"));
    EXPECT_EQ(
        FtpListModel::ColumnCaption(FtpListModel::ColDescription), QStringLiteral("Description"));
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();

    // The user's next command needs no wait for it: entering a folder right after the listing
    // works as ever, and the folder's own listing follows.
    const int row = RowOf(list, QStringLiteral("pub"));
    SelectRows(list, { row });
    window->MFtpListView1DblClick();
    ASSERT_TRUE(waitFor(
        [&] { return Ftp().CurrentDirectory() == QLatin1String("/pub") && !Ftp().Busy(); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
}

TEST_F(FtpClientTest, ALocalFolderDraggedFromTheTreeIsUploadedWithEverythingInIt)
{
    QDir here(local.path());
    ASSERT_TRUE(here.mkpath(QStringLiteral("project/sub/deeper")));
    ASSERT_TRUE(here.mkpath(QStringLiteral("project/empty")));
    ASSERT_TRUE(WriteFile(local.filePath("project/a.sql"), "select 'a' from dual;\n"));
    ASSERT_TRUE(WriteFile(local.filePath("project/sub/b.sql"), "select 'b' from dual;\n"));
    ASSERT_TRUE(WriteFile(local.filePath("project/sub/deeper/c.txt"), "c\n"));
    OpenWindow();
    Connect();
    TconExplorerFrame *frame = window->conExplorerFrame1;
    EXPECT_TRUE(frame->shlltrvwFolders->dragEnabled()) << "the folder tree starts no drag";
    const QString project = QDir::cleanPath(local.filePath("project"));
    frame->SetFolder(project);
    ASSERT_TRUE(waitFor([&] { return frame->SelectedFolderPath() == project; }));
    std::unique_ptr<QMimeData> drag(frame->TreeDragData());
    ASSERT_NE(drag, nullptr);
    QStringList carried;
    ASSERT_TRUE(TDragLocalFile::Read(drag.get(), carried));
    EXPECT_EQ(carried, QStringList { project });

    TMFtpListView *list = window->MFtpListView1;
    ASSERT_TRUE(Drop(list->ReportView()->viewport(), QPoint(30, 30), *drag));
    ASSERT_TRUE(waitFor([&] {
        return QFile::exists(root.filePath("project/sub/deeper/c.txt")) && !Ftp().Busy()
            && !window->Busy() && RowOf(list, QStringLiteral("project")) >= 0;
    }));
    EXPECT_EQ(ReadFile(root.filePath("project/a.sql")), "select 'a' from dual;\n");
    EXPECT_EQ(ReadFile(root.filePath("project/sub/b.sql")), "select 'b' from dual;\n");
    EXPECT_EQ(ReadFile(root.filePath("project/sub/deeper/c.txt")), "c\n");
    EXPECT_TRUE(QFileInfo(root.filePath("project/empty")).isDir());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_TRUE(questions.isEmpty());

    // Dropped again: the remote folders are there and used as they are; the files ask first.
    ASSERT_TRUE(WriteFile(local.filePath("project/sub/b.sql"), "select 'b2' from dual;\n"));
    answers = { mrAll };
    ASSERT_TRUE(Drop(list->ReportView()->viewport(), QPoint(30, 30), *drag));
    ASSERT_TRUE(waitFor([&] {
        return ReadFile(root.filePath("project/sub/b.sql")) == "select 'b2' from dual;\n";
    }));
    ASSERT_TRUE(waitFor([&] { return !Ftp().Busy() && !window->Busy(); }));
    EXPECT_EQ(questions.size(), 1) << questions.join(" | ").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
}

TEST_F(FtpClientTest, DisconnectEmptiesTheRemoteViews)
{
    OpenWindow();
    Connect();
    window->tbDisconnectClick();
    ASSERT_TRUE(waitFor([&] { return !Ftp().ControlConnected(); }));
    ASSERT_TRUE(waitFor([&] { return window->MFtpListView1->Model()->rowCount() == 0; }));
    EXPECT_EQ(window->MFtpTreeView1->topLevelItemCount(), 0);
    EXPECT_TRUE(window->edtRemoteURL->text().isEmpty());
    EXPECT_EQ(window->StatusPanels[0]->text(), QStringLiteral("Disconnected"));
    EXPECT_TRUE(window->MFtpListView1->isEnabled());
}

TEST(FtpClientBanner, VsftpdsMultiLineGreetingOpensTheBanner)
{
    ASSERT_TRUE(test::VsftpdServer::Available()) << "vsftpd is not installed";
    test::VsftpdServer server;
    server.BannerLines = { "Welcome to the <i>sample</i> archive.", "Be nice." };
    ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
    std::unique_ptr<TfrmFTPClient> window(
        TfrmFTPClient::CreateWindow(nullptr, QString(), nullptr, QString()));
    window->show();
    window->MFtp->SetServer(QStringLiteral("127.0.0.1"));
    window->MFtp->SetPortValue(server.Port());
    window->MFtp->Passive = true;
    window->MFtp->Connect();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window->findChildren<TfrmFTPBanner *>().isEmpty(); }, 60000));
    const QString shown = window->findChildren<TfrmFTPBanner *>().first()->Banner->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Welcome to the <i>sample</i> archive.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Be nice.")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->MFtp->LoggedIn() && !window->MFtp->Busy(); }, 60000));
    EXPECT_EQ(window->findChildren<TfrmFTPBanner *>().size(), 1);
}

TEST(FtpClientDialogNames, AddressesKeepTheirPathAndBuildFromTheServer)
{
    QByteArray text;
    std::unique_ptr<QDialog> dialog(TfrmFTPClient::CreateSaveDialog(nullptr, &text,
        QStringLiteral("FTP://other.host:2121/pub/a.sql"), QString(), QString(), QString(), false,
        nullptr, QString()));
    TfrmFTPClient *client = TfrmFTPClient::OfDialog(dialog.get());
    EXPECT_EQ(client->DialogFileName(), QStringLiteral("/pub/a.sql"));
    EXPECT_EQ(client->edtDialogFilename->text(), QStringLiteral("/pub/a.sql"));
    client->MFtp->SetServer(QStringLiteral("files.example"));
    EXPECT_EQ(client->BuildFileUrl(), QStringLiteral("ftp://files.example/pub/a.sql"));
    client->SetDialogFileName(QStringLiteral("ftp://host.only"));
    EXPECT_EQ(client->DialogFileName(), QString());
    client->SetDialogFileName(QStringLiteral("b.sql"));
    EXPECT_EQ(client->BuildFileUrl(), QStringLiteral("ftp://files.example/b.sql"));
}

// The scripted server: hostile names and multi-line replies.
class FtpClientScriptedTest : public test::ScriptedScreensTest {
protected:
    test::ScriptedFtpServer server;
    QTemporaryDir local;
    std::unique_ptr<TfrmFTPClient> window;

    void Open()
    {
        window.reset(TfrmFTPClient::CreateWindow(nullptr, local.path(), nullptr, QString()));
        window->resize(900, 700);
        window->show();
        TMFtp &ftp = *window->MFtp;
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPortValue(server.Port());
        ftp.Username = QStringLiteral("joe");
        ftp.Password = QStringLiteral("pw");
        // The folder's listing comes from the cache: no data connection needed.
        ftp.Cache = true;
        TMFtpFileInfoList folders, files;
        folders.Add(QStringLiteral("pub"), QStringLiteral("drwxr-xr-x"),
            QStringLiteral("1/1/2020 12:00 PM"), QStringLiteral("0"), QString(), QString(),
            QString(), QString());
        SaveListingCache(
            CacheFileName(ftp.Server(), ftp.Username, "/", server.Port(), true), folders);
        SaveListingCache(
            CacheFileName(ftp.Server(), ftp.Username, "/", server.Port(), false), files);
        ftp.Connect();
        ASSERT_TRUE(waitFor([&] { return ftp.LoggedIn() && !ftp.Busy(); }));
    }
    QList<TfrmFTPBanner *> Banners() const { return window->findChildren<TfrmFTPBanner *>(); }
};

TEST_F(FtpClientScriptedTest, ARemoteNameLeadingOutOfTheFolderWritesNothing)
{
    Open();
    TMFtp &ftp = *window->MFtp;
    // What a hostile listing leaves in the component's list.
    ftp.CurrentFiles().Clear();
    ftp.CurrentFiles().Add(QStringLiteral("../../.bashrc"), QStringLiteral("-rw-r--r--"),
        QStringLiteral("Jan 01 2020"), QStringLiteral("10"), QString(), QStringLiteral("x"),
        QStringLiteral("x"), QString());
    ftp.Notify(FtpNotify::ListingDone);
    ASSERT_TRUE(QDir(local.path()).mkpath("a/b"));
    const QString folder = QDir::cleanPath(local.filePath("a/b"));
    TMFtpListView *list = window->MFtpListView1;
    SelectRows(list, { RowOf(list, "../../.bashrc") });
    std::unique_ptr<QMimeData> drag(TDragRemoteFiles::Create(list->SelectedFiles()));
    messages.clear();
    window->conExplorerFrame1->OnForeignDrop(drag.get(), folder);
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    QTest::qWait(100);
    EXPECT_TRUE(server.CommandsWith(QStringLiteral("RETR")).isEmpty());
    EXPECT_FALSE(QFile::exists(local.filePath(".bashrc")));
    EXPECT_FALSE(QFile::exists(local.filePath("a/.bashrc")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("../../.bashrc"));
    EXPECT_FALSE(window->Busy());
}

TEST_F(FtpClientScriptedTest, AServerGoneInTheMiddleOfADownloadIsAFailureTheWindowSays)
{
    Open();
    TMFtp &ftp = *window->MFtp;
    ftp.Passive = true;
    ftp.TimeOut = 2;
    QTcpServer data;
    ASSERT_TRUE(data.listen(QHostAddress::LocalHost));
    const quint16 port = data.serverPort();
    server.SetReply(QStringLiteral("PASV"),
        QStringLiteral("227 Entering Passive Mode (127,0,0,1,%1,%2)\r\n")
            .arg(port >> 8)
            .arg(port & 255)
            .toLatin1());
    server.SetReply(QStringLiteral("RETR"), "150 Opening data connection for f (100 bytes)\r\n");
    // Half the file in two pieces (the rate and the percentage show from the second on); once
    // the window shows the half, the server goes away, data and control. Each step waits for
    // the window, not for a timer: a slow run could see the end before the half.
    QPointer<QTcpSocket> peer;
    QObject::connect(&data, &QTcpServer::newConnection, &data, [&] {
        peer = data.nextPendingConnection();
        peer->write(QByteArray(25, 'x'));
    });
    ftp.CurrentFiles().Clear();
    ftp.CurrentFiles().Add(QStringLiteral("f"), QStringLiteral("-rw-r--r--"),
        QStringLiteral("Jan 01 2020"), QStringLiteral("100"), QString(), QStringLiteral("x"),
        QStringLiteral("x"), QString());
    ftp.Notify(FtpNotify::ListingDone);
    TMFtpListView *list = window->MFtpListView1;
    SelectRows(list, { RowOf(list, "f") });
    std::unique_ptr<QMimeData> drag(TDragRemoteFiles::Create(list->SelectedFiles()));
    messages.clear();
    window->conExplorerFrame1->OnForeignDrop(drag.get(), local.path());
    ASSERT_TRUE(waitFor([&] { return window->StatusPanels[2]->text().startsWith("25 bytes"); }));
    QTest::qWait(20);
    ASSERT_TRUE(peer);
    peer->write(QByteArray(25, 'x'));
    ASSERT_TRUE(waitFor([&] { return window->StatusPanels[1]->text() == "50.0%"; }));
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_TRUE(peer);
    peer->disconnectFromHost();
    server.CloseClient();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty() && !ftp.ControlConnected(); }));
    // Long after the time-out would have run out: still the one message.
    QTest::qWait(ftp.TimeOut * 1000 + 1500);
    ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages[0].startsWith(FtpErrorText(FtpError::PrematureDisconnect)))
        << messages[0].toStdString();
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    for (int panel = 1; panel < 6; ++panel)
        EXPECT_TRUE(window->StatusPanels[panel]->text().isEmpty()) << panel;
    EXPECT_EQ(window->StatusPanels[0]->text(), QStringLiteral("Disconnected"));
    EXPECT_FALSE(QFile::exists(local.filePath("f")));
    EXPECT_FALSE(window->Busy());
}

TEST_F(FtpClientScriptedTest, MultiLineGreetingsLogonRepliesAndTypedCommandsOpenABanner)
{
    server.Greeting = "220-Welcome to <b>the</b> archive\r\n220 ready\r\n";
    Open();
    ASSERT_TRUE(waitFor([&] { return Banners().size() == 1; }));
    EXPECT_EQ(Banners()[0]->Banner->toPlainText(),
        QStringLiteral("220-Welcome to <b>the</b> archive\n220 ready"));
    Banners()[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Banners().isEmpty());

    server.SetReply(QStringLiteral("STAT"), "226-Transfer\r\n226 complete\r\n");
    window->MFtp->SendCustomCommand(QStringLiteral("STAT"));
    ASSERT_TRUE(waitFor([&] { return !window->MFtp->Busy(); }));
    QTest::qWait(50);
    EXPECT_TRUE(Banners().isEmpty());
    EXPECT_TRUE(window->MFtpMessenger1->toPlainText().contains(QStringLiteral("226 complete")));

    // A command the user types gets its whole answer shown, whatever its code.
    server.SetReply(QStringLiteral("HELP"), "214-Commands:\r\n USER PASS\r\n214 Help OK\r\n");
    window->InputQuery = [](const QString &, const QString &, QString &value) {
        value = QStringLiteral("HELP");
        return true;
    };
    window->tbCommandClick();
    ASSERT_TRUE(waitFor([&] { return Banners().size() == 1; }));
    EXPECT_EQ(Banners()[0]->Banner->toPlainText(),
        QStringLiteral("214-Commands:\n USER PASS\n214 Help OK"));
}

TEST_F(FtpClientScriptedTest, ConnectAsksForTheServerCommandsGoAsTypedModesSwitch)
{
    window.reset(TfrmFTPClient::CreateWindow(nullptr, local.path(), nullptr, QString()));
    window->show();
    // Without saved accounts the simple connect form asks for server, user and password.
    QString title;
    QTimer::singleShot(0, [&] {
        auto *form = dynamic_cast<TfrmFTPConnectSimple *>(QApplication::activeModalWidget());
        if (!form)
            return;
        title = form->windowTitle();
        form->edtServer->setText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        form->edtUsername->setText(QStringLiteral("joe"));
        form->edtPassword->setText(QStringLiteral("pw"));
        window->MFtp->Cache = true; // the listing of "/" comes from the cache below
        form->btnConnect->click();
    });
    SaveListingCache(
        CacheFileName(QStringLiteral("127.0.0.1"), QStringLiteral("joe"), "/", server.Port(), true),
        TMFtpFileInfoList());
    SaveListingCache(CacheFileName(QStringLiteral("127.0.0.1"), QStringLiteral("joe"), "/",
                         server.Port(), false),
        TMFtpFileInfoList());
    window->tbConnectClick();
    EXPECT_EQ(title, QStringLiteral("Connect to ..."));
    TMFtp &ftp = *window->MFtp;
    ASSERT_TRUE(waitFor([&] { return ftp.LoggedIn() && !ftp.Busy(); }));
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("USER joe")));

    window->InputQuery = [](const QString &caption, const QString &prompt, QString &value) {
        EXPECT_EQ(caption, QStringLiteral("FTP Command"));
        EXPECT_EQ(prompt, QStringLiteral("Enter FTP command:"));
        value = QStringLiteral("SITE CHMOD 600 a.sql");
        return true;
    };
    server.SetReply(QStringLiteral("SITE"), "200 done\r\n");
    window->tbCommandClick();
    ASSERT_TRUE(waitFor([&] { return !ftp.Busy(); }));
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("SITE CHMOD 600 a.sql")));

    EXPECT_EQ(ftp.TransferMode, BinaryTransfer);
    window->tbASCII->trigger();
    EXPECT_EQ(ftp.TransferMode, AsciiTransfer);
    EXPECT_FALSE(window->tbBinary->isChecked());
    window->tbBinary->trigger();
    EXPECT_EQ(ftp.TransferMode, BinaryTransfer);
}

} // namespace
} // namespace qd
