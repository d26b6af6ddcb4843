// The FTP window as the program opens it from the main window: at the folder kept in
// "LastFTPLocalDir", connected to a real server on loopback, and storing the local folder it
// ends in when it closes.
#include "shell/MainWindowFixture.h"

#include "app/ProgramWindows.h"
#include "common/WaitFor.h"
#include "editor/EditorDialogs.h"
#include "editor/FtpFileDialogs.h"
#include "ftp/Ftp.h"
#include "ftp/RealFtpServers.h"
#include "shell/QtScreenServices.h"
#include "shell/Settings.h"
#include "tools/ftp/FtpClient.h"
#include "tools/ftp/FtpExplorerFrame.h"
#include "tools/ftp/FtpListModel.h"
#include "tools/ftp/FtpListView.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>

using namespace qd;
using namespace qd::test;

namespace {

class FtpClientWindow : public MainWindowTest {
protected:
    PyFtpdServer server;
    QTemporaryDir local;

    void SetUp() override
    {
        ASSERT_TRUE(PyFtpdServer::Available()) << "python3-pyftpdlib is not installed";
        ASSERT_TRUE(server.Start(QStringLiteral("bob"), QStringLiteral("builder")))
            << server.Failure().toStdString();
        MainWindowTest::SetUp();
        // The program's own registration, with the fixture's recording screen services.
        RegisterProgramWindows();
        toolWindows().FileAssociate = nullptr; // the desktop stays untouched
        ScreenServices services;
        services.message = [this](TMessageKind, const QString &text) { messages.append(text); };
        services.confirm = [this](const QString &text, const QString &) {
            questions.append(text);
            return answer;
        };
        InstallScreenServices(services);
        start();
        main().resize(1000, 800);
        main().show();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        SetFtpFileDialogs(nullptr);
        ResetEditorDialogs();
        QtScreenServices::uninstall();
    }
    TfrmFTPClient *ftpWindow()
    {
        for (QMdiSubWindow *sub : children())
            if (auto *window = dynamic_cast<TfrmFTPClient *>(sub->widget()))
                return window;
        return nullptr;
    }
    // Logs the window's component on to the test server, passive, without waiting.
    void connectToServer(TMFtp &ftp)
    {
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPortValue(server.Port());
        ftp.Username = QStringLiteral("bob");
        ftp.Password = QStringLiteral("builder");
        ftp.Passive = true;
        ftp.Connect();
    }

    QString lastLocalDir()
    {
        return main().Settings().FindSetting(QStringLiteral("LastFTPLocalDir"))->Value().toString();
    }
};

TEST_F(FtpClientWindow, OpensAtTheLastLocalFolderWorksAndStoresTheFolderOnClose)
{
    ASSERT_TRUE(QDir(local.path()).mkdir(QStringLiteral("later")));
    ASSERT_TRUE(QDir(server.Root()).mkdir(QStringLiteral("incoming")));
    main().Settings().FindSetting(QStringLiteral("LastFTPLocalDir"))->SetValue(local.path());
    QAction *command = main().MainAction(QStringLiteral("FTP1"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("&FTP Client"));
    command->trigger();
    TfrmFTPClient *window = ftpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_EQ(window->conExplorerFrame1->CurrentFolder(), QDir::cleanPath(local.path()));

    TMFtp &ftp = *window->MFtp;
    connectToServer(ftp);
    TMFtpListView *list = window->MFtpListView1;
    auto shown = [&](const QString &name) {
        for (int row = 0; row < list->Model()->rowCount(); ++row)
            if (list->Model()->Caption(row) == name)
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return ftp.LoggedIn() && !ftp.Busy() && shown("incoming"); }));

    // A file dragged from the local pane lands on the server.
    QFile file(QDir(local.path()).filePath(QStringLiteral("notes.sql")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("select 42 from dual;\n");
    file.close();
    window->UploadLocalFiles({ file.fileName() });
    ASSERT_TRUE(waitFor([&] { return !ftp.Busy() && shown("notes.sql"); }));
    QFile uploaded(QDir(server.Root()).filePath(QStringLiteral("notes.sql")));
    ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(uploaded.readAll(), "select 42 from dual;\n");

    window->conExplorerFrame1->SetFolder(QDir(local.path()).filePath(QStringLiteral("later")));
    ASSERT_EQ(children().size(), 1);
    children().first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(children().isEmpty());
    EXPECT_EQ(
        lastLocalDir(), QDir::cleanPath(QDir(local.path()).filePath(QStringLiteral("later"))));
}

} // namespace

// While an operation runs the remote views are disabled; the view with the focus must not hand it
// along the main window's tab chain to another window, which would come to the front.
TEST_F(FtpClientWindow, AnOperationKeepsTheWindowActiveAndGivesTheFocusBackToItsView)
{
    QAction *command = main().MainAction(QStringLiteral("FTP1"));
    ASSERT_NE(command, nullptr);
    command->trigger(); // the window opened first would take the focus
    command->trigger();
    ASSERT_EQ(children().size(), 2);
    QMdiSubWindow *frame = children().last();
    auto *window = dynamic_cast<TfrmFTPClient *>(frame->widget());
    ASSERT_NE(window, nullptr);
    QMdiArea *area = frame->mdiArea();
    area->setActiveSubWindow(frame);
    ASSERT_EQ(area->activeSubWindow(), frame);

    TMFtp &ftp = *window->MFtp;
    connectToServer(ftp);
    ASSERT_TRUE(waitFor([&] { return ftp.LoggedIn() && !ftp.Busy(); }));
    TMFtpListView *list = window->MFtpListView1;
    list->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(main().focusWidget(), list);

    bool sawBusy = false;
    ftp.Refresh();
    ASSERT_TRUE(waitFor([&] {
        if (!list->isEnabled()) {
            sawBusy = true;
            EXPECT_EQ(area->activeSubWindow(), frame);
            EXPECT_TRUE(
                window->isAncestorOf(main().focusWidget()) || main().focusWidget() == window);
        }
        return sawBusy && !ftp.Busy() && list->isEnabled();
    }));
    EXPECT_EQ(area->activeSubWindow(), frame);
    EXPECT_EQ(main().focusWidget(), list);
}
