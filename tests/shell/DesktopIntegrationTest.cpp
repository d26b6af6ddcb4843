// The main window on the desktop: help and F1, files dropped or handed over from outside,
// the watch over the script directories, and the start-up's file association offer.
#include "shell/MainWindowFixture.h"

#include "common/WaitFor.h"
#include "platform/DirChangeNotify.h"
#include "platform/MILAssociate.h"
#include "platform/ShellOpen.h"
#include "shell/FileDrop.h"
#include "shell/FilesToOpen.h"
#include "shell/HtmlHelp.h"
#include "shell/Settings.h"

#include <QMimeData>
#include <QUrl>

using namespace qd;
using namespace qd::test;

namespace {

// An opener that records every url it is asked to open and reports success. Tests can then check
// which help page a command reached without starting a browser.
class RecordingShellOpen : public ShellOpen {
public:
    bool openUrl(const QUrl &url) override
    {
        urls.append(url);
        return true;
    }
    // The urls in the order openUrl received them; the tests index this list by call order.
    QList<QUrl> urls;
};

// The help folder the tests treat as shipped: data/HTML beside the tests' source directory. The
// path is cleaned so that it compares equal, as a string, with the paths the help code builds from
// it.
QString shippedHelp()
{
    return QDir::cleanPath(testsSourceDirectory() + QStringLiteral("/../data/HTML"));
}

// Empties a directory but keeps the directory itself. Hidden entries are included, and
// subdirectories go with everything in them. A directory that does not exist lists no entries, so
// nothing happens.
void removeContents(const QString &directory)
{
    QDir dir(directory);
    for (const QString &entry :
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = dir.filePath(entry);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

// Fixture that sends every url to the recorder and points help at the shipped folder. It also
// records wizard windows in the same request list the base fixture fills, so one list shows every
// file that opened and how.
class Desktop : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first; the overrides below replace what it prepared.
        MainWindowTest::SetUp();
        // The recorder is a member, so TearDown sets the current opener back to null before the
        // fixture goes away.
        ShellOpen::setCurrent(&shell);
        SetHelpDirectory(shippedHelp());
        // Wizard editors are recorded with the kind "Wizard" and their file and get a bare widget,
        // so openedFiles can tell .qdz files apart from SQL worksheets.
        toolWindows().Register(TToolWindowKind::WizardEditor,
            [this](QWidget *, const TLogonValues &, const QString &file) {
                requests.append({ QStringLiteral("Wizard"), {}, file });
                return new QWidget;
            });
        // The desktop's places are the test run's own; each test starts them empty.
        removeContents(qEnvironmentVariable("XDG_DATA_HOME"));
        removeContents(qEnvironmentVariable("XDG_CONFIG_HOME"));
    }
    void TearDown() override
    {
        // The base tear-down runs before the opener is cleared and the help folder is reset.
        MainWindowTest::TearDown();
        ShellOpen::setCurrent(nullptr);
        SetHelpDirectory(QString());
    }
    void showMain()
    {
        main().show();
        QTest::qWait(50); // the first showing's work runs once the window is up
    }
    QStringList openedFiles() const
    {
        // Each request becomes "kind:file", e.g. "SQL:" followed by the file's path, giving one
        // string list to compare with the expected order of opening.
        QStringList files;
        for (const WindowRequest &request : requests)
            files.append(request.kind + u':' + request.file);
        return files;
    }
    // Drags urls over the main window and drops them; whether the window took the drag.
    bool drop(const QList<QUrl> &urls)
    {
        // The data and both events live on the stack; sendEvent delivers them at once, so they are
        // still alive while the window handles them.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = main().rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&main(), &enter);
        // A rejected enter means no drop would follow, so the drop is not sent and false comes
        // back.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&main(), &dropped);
        return dropped.isAccepted();
    }

    // The recorder installed as the current opener in SetUp.
    RecordingShellOpen shell;
};

} // namespace

// A plain test without the fixture; it sets the help folder itself and resets it at the end.
TEST(Help, ShippedTopicsAreFoundAndKeywordsStayInsideTheHelpFolder)
{
    SetHelpDirectory(shippedHelp());
    // Every shipped topic name must map to an existing page.
    for (const char *topic :
        { "contents", "gettingstarted", "logon_window", "index", "options_window" })
        EXPECT_FALSE(HelpTopicFile(QLatin1String(topic)).isEmpty()) << topic;
    // Empty, relative or absolute paths, a name with its extension, and an unknown name must each
    // give an empty result.
    for (const char *keyword :
        { "", "../HTML/contents", "contents.htm", "/etc/passwd", "no_such_topic" })
        EXPECT_TRUE(HelpTopicFile(QLatin1String(keyword)).isEmpty()) << keyword;
    // Reset so that no later test inherits this folder.
    SetHelpDirectory(QString());
}

TEST_F(Desktop, F1OnTheLogonDialogOpensItsTopic)
{
    start();
    showMain();
    // The SQL1 action brings up the logon dialog. The second function presses F1 in the user name
    // field and then cancels the dialog.
    whileLogonShown([&] { main().MainAction(QStringLiteral("SQL1"))->trigger(); },
        [&] {
            QLineEdit *user = control<QLineEdit>("edt_username");
            user->setFocus();
            QTest::keyClick(user, Qt::Key_F1);
            logon().reject();
        });
    // Exactly one url, for the logon dialog's topic.
    ASSERT_EQ(shell.urls.size(), 1);
    EXPECT_TRUE(shell.urls[0].isLocalFile());
    EXPECT_TRUE(shell.urls[0].toLocalFile().endsWith(QStringLiteral("/HTML/logon_window.htm")))
        << shell.urls[0].toString().toStdString();
    // The whole path must match, not just its ending: the page lies in the shipped folder itself.
    EXPECT_EQ(shell.urls[0].toLocalFile(),
        QDir(shippedHelp()).filePath(QStringLiteral("logon_window.htm")));

    // On the main window itself: its own topic.
    QTest::keyClick(&main(), Qt::Key_F1);
    // The main window's F1 adds a second url, for index.htm.
    ASSERT_EQ(shell.urls.size(), 2);
    EXPECT_TRUE(shell.urls[1].toLocalFile().endsWith(QStringLiteral("/HTML/index.htm")));
}

TEST_F(Desktop, WithoutHelpNothingOpensAndNothingComplains)
{
    // An empty temporary folder holds no pages, so every topic lookup comes up empty.
    QTemporaryDir empty;
    SetHelpDirectory(empty.path());
    start();
    showMain();
    whileLogonShown([&] { main().MainAction(QStringLiteral("SQL1"))->trigger(); },
        [&] {
            QTest::keyClick(control<QLineEdit>("edt_username"), Qt::Key_F1);
            logon().reject();
        });
    main().MainAction(QStringLiteral("Contents1"))->trigger();
    // A help folder that does not exist at all is the second case.
    SetHelpDirectory(QDir(empty.path()).filePath(QStringLiteral("HTML")));
    main().MainAction(QStringLiteral("GettingStarted1"))->trigger();
    // No url reached the opener and no message came up: missing help stays silent.
    EXPECT_TRUE(shell.urls.isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(Desktop, HelpMenuOpensContentsAndGettingStarted)
{
    start();
    main().MainAction(QStringLiteral("Contents1"))->trigger();
    main().MainAction(QStringLiteral("GettingStarted1"))->trigger();
    ASSERT_EQ(shell.urls.size(), 2);
    EXPECT_EQ(
        shell.urls[0].toLocalFile(), QDir(shippedHelp()).filePath(QStringLiteral("contents.htm")));
    EXPECT_EQ(shell.urls[1].toLocalFile(),
        QDir(shippedHelp()).filePath(QStringLiteral("gettingstarted.htm")));
}

TEST_F(Desktop, WithoutABrowserTheHelpCommandsShowThePagesPath)
{
    // An opener that always fails, as if no browser were registered.
    class NoBrowser : public ShellOpen {
    public:
        bool openUrl(const QUrl &) override { return false; }
    } noBrowser;
    ShellOpen::setCurrent(&noBrowser);
    start();
    main().MainAction(QStringLiteral("Contents1"))->trigger();
    main().MainAction(QStringLiteral("GettingStarted1"))->trigger();
    ASSERT_EQ(messages.size(), 2);
    // Pairs each message with the page of the command that raised it, in trigger order.
    for (const auto &[message, page] :
        { std::pair { messages[0], "contents.htm" }, { messages[1], "gettingstarted.htm" } }) {
        EXPECT_TRUE(message.startsWith(QStringLiteral("No web browser is registered")))
            << message.toStdString();
        // The message ends with the page's full path, so the user can open it by hand.
        EXPECT_TRUE(message.endsWith(QDir(shippedHelp()).filePath(QLatin1String(page))))
            << message.toStdString();
    }
}

TEST_F(Desktop, ThreeDroppedFilesOpenInDropOrderByType)
{
    start();
    showMain();
    // Created in the order c, a, b, so the drop's order, not the names, must decide the opening
    // order.
    const QString c = scratchFile(QStringLiteral("c.sql"));
    const QString a = scratchFile(QStringLiteral("a.qdz"));
    const QString b = scratchFile(QStringLiteral("b.sql"));
    // The https url is not a local file; it is skipped, and the three local files still open.
    EXPECT_TRUE(drop({ QUrl::fromLocalFile(c), QUrl::fromLocalFile(a),
        QUrl(QStringLiteral("https://example.org/page.sql")), QUrl::fromLocalFile(b) }));
    // The drop is answered before any file opens (one that fails puts up a modal box).
    EXPECT_TRUE(requests.isEmpty());
    // Files open only after the drop has returned, so the test waits until three requests have
    // come in.
    ASSERT_TRUE(waitFor([this] { return requests.size() >= 3; })) << requests.size();
    // .sql files go to SQL worksheets and the .qdz file to the wizard editor, in the order they
    // were dropped.
    EXPECT_EQ(openedFiles(), (QStringList { "SQL:" + c, "Wizard:" + a, "SQL:" + b }));
    // The drop handler keeps the three local files; the web address is not among them.
    EXPECT_EQ(main().MainWindowFileDrop()->Files().size(), 3);

    // Only web addresses: no files, so the window does not take the drag.
    requests.clear();
    EXPECT_FALSE(drop({ QUrl(QStringLiteral("https://example.org/x.sql")) }));
    // Gives any queued opening time to run before checking that nothing opened.
    QTest::qWait(50);
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(Desktop, FilesFromOutsideWaitForTheWindowThenEachOpensOnItsOwn)
{
    const QString first = scratchFile(QStringLiteral("first.qdz"));
    const QString second = scratchFile(QStringLiteral("second.sql"));
    const QString handed = scratchFile(QStringLiteral("handed.sql"));
    // Two files come from the command line before the window is shown, and a third is handed over.
    start({ first, second });
    main().OpenFilesFromOutside({ handed });
    // Nothing opens before the window shows; all three files wait in the queue.
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(main().FilesToOpen().size(), 3);
    showMain();
    ASSERT_TRUE(waitFor([this] { return requests.size() >= 3; })) << requests.size();
    // Command-line files come first, then the handed one, each by its type.
    EXPECT_EQ(openedFiles(), (QStringList { "Wizard:" + first, "SQL:" + second, "SQL:" + handed }));
    // Once opened, the queue is empty.
    EXPECT_TRUE(main().FilesToOpen().isEmpty());

    // One that fails is reported; the others still open.
    toolWindows().Register(TToolWindowKind::WizardEditor,
        [](QWidget *, const TLogonValues &, const QString &) -> QWidget * {
            throw Exception(QStringLiteral("Cannot read the wizard file."));
        });
    requests.clear();
    const QString bad = scratchFile(QStringLiteral("bad.qdz"));
    const QString good = scratchFile(QStringLiteral("good.sql"));
    main().OpenFilesFromOutside({ bad, good });
    // Checked without waiting: with the window already shown, the files are opened by the time the
    // call returns, the good one despite the failing one before it.
    EXPECT_EQ(openedFiles(), QStringList { "SQL:" + good });
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    // The failure is reported with the file's path and the exception's message.
    EXPECT_EQ(messages[0], QString("Cannot open \"%1\": Cannot read the wizard file.").arg(bad));

    // Nothing handed over: nothing opens.
    requests.clear();
    main().OpenFilesFromOutside({});
    EXPECT_TRUE(requests.isEmpty());
}

// The files of one hand-over that cannot be opened are told together, each named with its
// reason, and none of them leaves a window or a recent entry behind.
TEST_F(Desktop, FilesThatCannotBeOpenedAreToldInOneBoxAndLeaveNoWindow)
{
    // This path is never created; the folder below it is.
    const QString missing = QDir(scratch.path()).filePath(QStringLiteral("nothere.sql"));
    const QString folder = QDir(scratch.path()).filePath(QStringLiteral("some-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString good = scratchFile(QStringLiteral("good.sql"));
    start();
    showMain();
    // /dev/null exists but is not a regular file. The three failures go into one box, in the order
    // they were handed over.
    main().OpenFilesFromOutside({ missing, folder, QStringLiteral("/dev/null"), good });
    EXPECT_EQ(openedFiles(), QStringList { "SQL:" + good });
    // Only the good file leaves a window and a recent entry.
    EXPECT_EQ(children().size(), 1);
    EXPECT_EQ(main().RecentFiles().Count(), 1);
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_EQ(messages[0],
        QString("3 files could not be opened:\n\n"
                "%1: it does not exist\n%2: it is a directory\n/dev/null: it is not a regular file")
            .arg(missing, folder));

    // A hundred missing files: one box, by reason and directory, naming each file.
    messages.clear();
    requests.clear();
    QStringList many, names;
    // A hundred missing files, gone0.sql to gone99.sql, all in the scratch folder.
    for (int i = 0; i < 100; ++i) {
        names << QStringLiteral("gone%1.sql").arg(i);
        many << QDir(scratch.path()).filePath(names.last());
    }
    // Put in the middle and in another directory, so the grouping by directory shows: scratch
    // first, where its first file came, then /nowhere.
    many.insert(50, QStringLiteral("/nowhere/else.sql"));
    // With the folder added, 101 files are missing and 1 is a directory: 102 in all.
    main().OpenFilesFromOutside(many + QStringList { folder });
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(children().size(), 1);
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    // Grouped by reason with its count, then by directory, with the file names joined by ", ".
    EXPECT_EQ(messages[0],
        QString("102 files could not be opened:\n\nit does not exist (101):\nin %1: %2\n"
                "in /nowhere: else.sql\n\nit is a directory (1):\nin %1: some-folder")
            .arg(scratch.path(), names.join(QStringLiteral(", "))));

    // A file opened alone says why in its own box, as every other road to a file does.
    messages.clear();
    // Opening one file directly throws EFileNotOpened and leaves no new window.
    EXPECT_THROW(main().OpenOrActivateFile(missing, {}, {}, {}), EFileNotOpened);
    EXPECT_EQ(children().size(), 1);
    // A hand-over of just one missing file gets the single-file wording, with its reason.
    main().OpenFilesFromOutside({ missing });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString("Cannot open \"%1\": it does not exist.").arg(missing));
}

TEST_F(Desktop, AChangeInAWatchedDirectoryRefreshesTheWorksheetsFileTrees)
{
    QTemporaryDir scripts;
    QTemporaryDir templates;
    // The settings file names the script and template directories that the watcher must follow.
    writeFile(QStringLiteral("QuarloDesk.Ini"),
        QStringLiteral("[SQL]\nSQLDir=%1\nTemplateDir=%2\n")
            .arg(scripts.path(), templates.path())
            .toUtf8());
    start();
    ASSERT_NE(main().DirectoryWatcher(), nullptr);
    // The watcher follows both directories in the order the settings give them.
    EXPECT_EQ(main().DirectoryWatcher()->Directories(),
        (QStringList { scripts.path(), templates.path() }));
    showMain();
    main().OpenOrActivateFile(scratchFile(QStringLiteral("one.sql")), {}, {}, {});
    main().OpenOrActivateFile(scratchFile(QStringLiteral("two.sql")), {}, {}, {});
    ASSERT_EQ(worksheets.size(), 2);
    // Waits up to a minute for watching to begin, so the change below comes after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().DirectoryWatcher()->Watching(); }, 60000));
    // A new file in a new subfolder of the templates directory must make both worksheets refresh
    // their file trees.
    QDir().mkpath(QDir(templates.path()).filePath(QStringLiteral("sub")));
    QFile made(QDir(templates.path()).filePath(QStringLiteral("sub/new.tem")));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    ASSERT_TRUE(waitFor(
        [&] { return worksheets[0]->treeRefreshes > 0 && worksheets[1]->treeRefreshes > 0; }));

    // The window going away stops the watcher.
    QPointer<TDirWaitThread> watcher = main().DirectoryWatcher();
    program.reset();
    EXPECT_TRUE(watcher.isNull());
}

TEST_F(Desktop, NoDirectoriesNoWatching)
{
    // Without directories in the settings the watcher still exists, but it must finish on its own;
    // wait returns true if it ends within a minute.
    start();
    ASSERT_NE(main().DirectoryWatcher(), nullptr);
    EXPECT_TRUE(main().DirectoryWatcher()->wait(60000));
}

TEST_F(Desktop, StartUpRegistersTheProgramAndOffersWhatIsNotAssociated)
{
    QList<QStringList> offers;
    // Stands in for the association dialog: it records the offered extensions and answers
    // Rejected, so start-up continues without associating anything.
    toolWindows().FileAssociate = [&](QWidget *, TMILAssociate &, TSettings &,
                                      const QStringList &extensions, const QStringList &) {
        offers.append(extensions);
        return int(QDialog::Rejected);
    };
    start();
    // Start-up writes a desktop entry into the test run's data place.
    const QString entry = QDir(qEnvironmentVariable("XDG_DATA_HOME"))
                              .filePath(QStringLiteral("applications/quarlodesk.desktop"));
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(
        main().Settings().FindSetting(QStringLiteral("AppShellRegistered"))->Value().toBool());
    EXPECT_EQ(main().MILAssociate1().PathToApp(), QCoreApplication::applicationFilePath());
    ASSERT_EQ(offers.size(), 1);
    // On a first start nothing is associated, so all five types are offered.
    EXPECT_EQ(offers[0],
        (QStringList { QStringLiteral("SQL"), QStringLiteral("QDK"), QStringLiteral("TEM"),
            QStringLiteral("QDZ"), QStringLiteral("PTP") }));

    // Two types associated: the offer leaves them out.
    main().MILAssociate1().Associate(
        QStringLiteral("QDK"), QStringLiteral("Quarlo Desk Workspace file"));
    main().MILAssociate1().Associate(QStringLiteral("SQL"), QStringLiteral("SQL file"));
    // A fresh start repeats the start-up check.
    program.reset();
    start();
    ASSERT_EQ(offers.size(), 2);
    EXPECT_EQ(offers[1],
        (QStringList { QStringLiteral("TEM"), QStringLiteral("QDZ"), QStringLiteral("PTP") }));

    // All associated: no offer.
    for (const char *extension : { "TEM", "QDZ", "PTP" })
        main().MILAssociate1().Associate(QLatin1String(extension), QStringLiteral("file"));
    program.reset();
    start();
    // Still two offers: the third start made none.
    EXPECT_EQ(offers.size(), 2);

    // The offer turned off: none either, whatever is associated.
    removeContents(qEnvironmentVariable("XDG_CONFIG_HOME"));
    main().Settings().FindSetting(QStringLiteral("CheckAssociation"))->SetValue(false);
    main().Settings().SaveSettings();
    program.reset();
    start();
    EXPECT_EQ(offers.size(), 2);
}

TEST_F(Desktop, WithoutTheProgramsDialogTheDesktopIsLeftAlone)
{
    // FileAssociate is left unset here, unlike in the test above. Start-up then writes nothing
    // into the data place and records no registration.
    start();
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_DATA_HOME")).isEmpty());
    EXPECT_FALSE(
        main().Settings().FindSetting(QStringLiteral("AppShellRegistered"))->Value().toBool());
}
