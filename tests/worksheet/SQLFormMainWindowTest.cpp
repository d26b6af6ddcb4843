// The worksheet inside a main window: settings from the main store, the SQL history, the logon
// dialog of Connect, recent files and files dropped several at a time, and the browser pane's
// navigator following the window's logon.
#include "BrowserPaneTestSupport.h"
#include "WorksheetTestSupport.h"
#include "common/SendDrop.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/FrameSQLBrowser.h"
#include "oracle/OracleError.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "shell/AccountList.h"
#include "shell/MRUList.h"
#include "shell/MainSettings.h"
#include "shell/SettingFont.h"
#include "shell/Settings.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLBrowserFrame.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

#include <functional>
#include <optional>

using namespace qd;
using qd::test::SendDrop;

namespace {

// A main window that records what the worksheet asks of it.
class RecordingMainWindow : public MainWindowInterface {
public:
    // Declares the main settings in the store, so FindSetting finds ContinueOnError,
    // SQLGridOutCell and the other settings the tests change.
    RecordingMainWindow() { declareMainSettings(settings); }

    QWidget *MainWidget() override { return nullptr; }
    // Windows the worksheet opens are only recorded; TearDown deletes them.
    void AddMdiChild(QWidget *window) override { children.append(window); }
    void CloseActiveChild() override { }
    TSettings &Settings() override { return settings; }
    TAccountList &AccountList() override { return accounts; }
    QString AccountFileName() const override { return QString(); }
    TMRUList &RecentFiles() override { return recentFiles; }
    TMRUList &RecentLogons() override { return recentLogons; }
    const QStringList &SQLKeywords() const override { return empty; }
    const QStringList &PLSQLKeywords() const override { return empty; }
    const QStringList &Hints() const override { return empty; }
    const QStringList &AliasList() const override { return empty; }
    bool SecurityActive() const override { return false; }
    bool ClosingAfterLock() const override { return closingAfterLock; }
    // Entries read user@instance:text, which the history tests compare whole.
    void AddSQLHistory(const QString &user, const QString &instance, const QString &text) override
    {
        history.append(user + u'@' + instance + u':' + text);
    }
    // Recorded as path|user@database; the fourth argument is ignored.
    void OpenOrActivateFile(const QString &fileName, const QString &userName,
        const QString &database, const QString &) override
    {
        opened.append(fileName + u'|' + userName + u'@' + database);
    }
    void OpenRecentLogon(const TMRUItem &item) override { recentLogonsOpened.append(item); }
    // Counts every dialog; with no answer set it returns false as a cancelled dialog, otherwise it
    // hands back the preset values.
    bool ExecuteLogon(TLogonValues &logon) override
    {
        ++logonDialogs;
        if (!logonAnswer)
            return false;
        logon = *logonAnswer;
        return true;
    }
    void LogonSucceeded() override { ++logonsSucceeded; }
    QAction *MainAction(const QString &) const override { return nullptr; }
    // Records the section asked for, counts the calls made with save set, lets the test hook
    // change the store it was handed, and returns the preset result.
    int EditSettings(TSettings &store, const QString &section, bool save) override
    {
        editedPages.append(section);
        savedEdits += save;
        if (editSettings)
            editSettings(store);
        return editResult;
    }

    TSettings settings;
    TAccountList accounts;
    TMRUList recentFiles;
    TMRUList recentLogons;
    QStringList empty;
    bool closingAfterLock = false;
    QStringList history;
    QStringList opened;
    QList<TMRUItem> recentLogonsOpened;
    QList<QWidget *> children;
    int logonDialogs = 0;
    int logonsSucceeded = 0;
    // Empty means the logon dialog is cancelled.
    std::optional<TLogonValues> logonAnswer;
    QStringList editedPages;
    std::function<void(TSettings &)> editSettings;
    // 2 is what the Fonts test treats as leaving with Cancel; it sets 1 for OK.
    int editResult = 2;
    int savedEdits = 0;
};

class WorksheetInMainWindow : public qd::test::WorksheetTest {
protected:
    // The recording window is installed after the base setup, so every worksheet the test opens
    // sees it.
    void SetUp() override
    {
        WorksheetTest::SetUp();
        setMainWindow(&main);
    }
    void TearDown() override
    {
        // The base teardown runs before the recorded child windows are deleted and before the main
        // window is unset.
        WorksheetTest::TearDown();
        for (QWidget *child : main.children)
            delete child;
        setMainWindow(nullptr);
    }
    RecordingMainWindow main;
};

} // namespace

TEST_F(WorksheetInMainWindow, HistoryRecordsARunOnlyAfterTheTextChanged)
{
    TSQLForm *form = open(QStringLiteral("DEMO"), QStringLiteral("select 1 from dual"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    // A second run of the same text adds nothing to the history.
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    ASSERT_EQ(main.history, QStringList({ QStringLiteral("DEMO@DEMO:select 1 from dual") }));
    // Column 8 is right after "select 1", so the insert makes "select 12".
    form->Editor()->setCaret(0, 8);
    form->Editor()->insertText(QStringLiteral("2"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    EXPECT_EQ(main.history.size(), 2);
    EXPECT_EQ(main.history.last(), QStringLiteral("DEMO@DEMO:select 12 from dual"));
    // Commit is not a run of the editor's text.
    form->CommitWork();
    ASSERT_TRUE(waitForRun(form));
    EXPECT_EQ(main.history.size(), 2);
}

// The history keeps the script without the passwords of its logon strings.
TEST_F(WorksheetInMainWindow, HistoryRecordsAScriptWithItsPasswordsMasked)
{
    TSQLForm *form = open(QStringLiteral("DEMO"),
        QStringLiteral("connect demo/demo@demo\nselect 1 from dual;\n@other.sql demo/demo@demo"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    ASSERT_EQ(main.history.size(), 1);
    EXPECT_EQ(main.history.first(),
        QStringLiteral("DEMO@DEMO:connect demo/********@demo\nselect 1 from dual;\n"
                       "@other.sql demo/********@demo"));
}

TEST_F(WorksheetInMainWindow, SettingsComeFromTheMainStore)
{
    TSettingItem *stopOnError = main.settings.FindSetting(QStringLiteral("ContinueOnError"));
    // What the settings editor shows is what True does.
    EXPECT_EQ(stopOnError->ShortDesc(), QStringLiteral("Stop executing after Oracle errors"));
    EXPECT_TRUE(stopOnError->LongDesc().contains(QStringLiteral("stops at the first statement")));
    // Set in the main store before the window opens, which is where the window reads it from.
    stopOnError->SetValue(Variant(true));
    TSQLForm *form = open(QStringLiteral("DEMO"),
        QStringLiteral("select 1 from no_such_table;\nselect 2 from dual;\nselect 3 from dual;"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    // The first error ends the run: nothing of the later statements reached the output.
    EXPECT_FALSE(form->TextOutput()->text().contains(QStringLiteral("Query returned")))
        << form->TextOutput()->text().toStdString();
}

// Format > Fonts opens the settings editor on the window's own fonts; the window takes the new
// fonts only when the editor was left with OK.
TEST_F(WorksheetInMainWindow, FontsCommandAppliesTheEditedFontsOnOk)
{
    TSQLForm *form = open(QString());
    auto *grid = form->findChild<QTableView *>();
    auto *fonts = form->findChild<QAction *>(QStringLiteral("Fonts1"));
    ASSERT_TRUE(grid && fonts);
    const int before = grid->font().pointSize();
    // Any size but the current one, so the change is visible: 21, or 22 when the grid is already
    // at 21.
    const int wanted = before == 21 ? 22 : 21;
    // Writes the new font into whatever store EditSettings was handed.
    main.editSettings = [wanted](TSettings &settings) {
        SettingFont font;
        font.name = QStringLiteral("DejaVu Sans");
        font.size = wanted;
        settings.FindSetting(QStringLiteral("SQLGridOutCell"))
            ->SetValue(Variant(FontToSettingString(font)));
    };
    fonts->trigger(); // left with Cancel
    EXPECT_EQ(main.editedPages, QStringList { QStringLiteral("Fonts") });
    EXPECT_EQ(grid->font().pointSize(), before);
    // Result 1 is what the window treats as leaving the editor with OK.
    main.editResult = 1;
    fonts->trigger();
    EXPECT_EQ(grid->font().pointSize(), wanted);
    // The window's own settings changed, not the program's, and nothing was written.
    EXPECT_EQ(main.savedEdits, 0);
    // The main store's font is unchanged, so the store handed to the editor was the window's own
    // copy.
    EXPECT_NE(main.settings.FindSetting(QStringLiteral("SQLGridOutCell"))->GetFont().size, wanted);
}

TEST_F(WorksheetInMainWindow, ConnectLogsOnWithTheDialogsValues)
{
    TSQLForm *form = open(QString());
    // No answer: the dialog counts as cancelled and the window stays unconnected.
    main.logonAnswer.reset();
    form->ConnectCommand();
    EXPECT_EQ(main.logonDialogs, 1);
    EXPECT_FALSE(form->Session()->Connected());

    main.logonAnswer = TLogonValues { QStringLiteral("DEMO"), QStringLiteral("HR"),
        QStringLiteral("HR"), QString() };
    form->ConnectCommand();
    ASSERT_TRUE(form->Session()->Connected());
    // Title and status panel show the logon in lower case.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("  SQL - [hr@demo]"));
    EXPECT_EQ(form->StatusPanels()->PanelText(0), QStringLiteral("hr@demo"));
    EXPECT_TRUE(form->Action(QStringLiteral("Execute1"))->isEnabled());
    EXPECT_TRUE(form->TextOutput()->text().contains(QStringLiteral("Connected To HR@DEMO")));

    // A refused logon leaves the window unconnected with its logon emptied.
    main.logonAnswer = TLogonValues { QStringLiteral("DEMO"), QStringLiteral("HR"),
        QStringLiteral("wrong"), QString() };
    form->ConnectCommand();
    EXPECT_FALSE(form->Session()->Connected());
    EXPECT_TRUE(form->Username().isEmpty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("SQL Editor"));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("Not Connected: \r\n")));
    EXPECT_TRUE(form->TextOutput()->text().contains(QStringLiteral("Warning, Not Connected:")));
}

// The dialog saves a logon it did not make itself only when told that it succeeded: the Connect
// command and a script's CONNECT that asked for the logon tell so once the session is on, and
// never for a refused logon or one that asked nothing.
TEST_F(WorksheetInMainWindow, ALogonFromTheDialogIsReportedOnlyOnceItSucceeded)
{
    const TLogonValues good { QStringLiteral("DEMO"), QStringLiteral("HR"), QStringLiteral("HR"),
        QString() };
    const TLogonValues wrong { QStringLiteral("DEMO"), QStringLiteral("HR"),
        QStringLiteral("wrong"), QString() };
    struct Case {
        const char *what;
        std::function<void(TSQLForm *)> logOn;
        std::optional<TLogonValues> answer;
        int reported;
        bool connected;
    };
    // The Connect command, whose refusals are reported inside the window rather than thrown.
    const auto connectCommand = [](TSQLForm *form) { form->ConnectCommand(); };
    // A CONNECT with only a user asks the dialog for the rest; a refused logon is thrown as
    // EOracleError here, caught so that case reaches its checks.
    const auto scriptAsking = [](TSQLForm *form) {
        try {
            static_cast<TScriptHost *>(form)->ConnectSession(
                TScriptLogon { QStringLiteral("HR"), {}, {}, {} }, true);
        } catch (const EOracleError &) {
        }
    };
    // A CONNECT that names user, password and database and passes false asks nothing, and so
    // reports no success to the dialog.
    const auto scriptWhole = [](TSQLForm *form) {
        static_cast<TScriptHost *>(form)->ConnectSession(
            TScriptLogon { QStringLiteral("HR"), QStringLiteral("HR"), QStringLiteral("DEMO"), {} },
            false);
    };
    const Case cases[] = {
        { "Connect, refused", connectCommand, wrong, 0, false },
        { "Connect, cancelled", connectCommand, std::nullopt, 0, false },
        { "Connect", connectCommand, good, 1, true },
        { "a script's CONNECT that asks, refused", scriptAsking, wrong, 0, false },
        { "a script's CONNECT that asks", scriptAsking, good, 1, true },
        { "a script's CONNECT that asks nothing", scriptWhole, std::nullopt, 0, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSQLForm *form = open(QString());
        // Counter and answer are reset per case, and each case opens its own window.
        main.logonsSucceeded = 0;
        main.logonAnswer = c.answer;
        c.logOn(form);
        EXPECT_EQ(main.logonsSucceeded, c.reported);
        EXPECT_EQ(form->Session()->Connected(), c.connected);
        // Logs off so the next case does not find this session on.
        form->Session()->LogOff();
    }
}

TEST_F(WorksheetInMainWindow, DroppingSeveralFilesOpensEachThroughTheMainWindow)
{
    QList<QUrl> urls;
    for (const char *name : { "a.sql", "b.sql", "c.sql" }) {
        // The files go into the program directory, since the drop hands them to the main window by
        // path.
        const QString path = QDir(qd::test::programDirectory()).filePath(QLatin1String(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("select 1 from dual;\n");
        urls.append(QUrl::fromLocalFile(path));
    }
    TSQLForm *form = open(QStringLiteral("DEMO"), QStringLiteral("-- keep me"));
    QMimeData mime;
    mime.setUrls(urls);
    EXPECT_TRUE(SendDrop(form->Editor()->dropTarget(), QPoint(5, 5), mime).entered);
    // Each dropped file went to the main window's OpenOrActivateFile with this window's logon, and
    // the editor kept its own text.
    ASSERT_EQ(main.opened.size(), 3);
    EXPECT_TRUE(main.opened.first().endsWith(QStringLiteral("a.sql|DEMO@DEMO")));
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("-- keep me"));
}

TEST_F(WorksheetInMainWindow, OpenedFileJoinsTheRecentList)
{
    const QString path = QDir(qd::test::programDirectory()).filePath(QStringLiteral("recent.sql"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("select 1 from dual;\n");
    file.close();
    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->OpenEditorFile(path, false);
    ASSERT_EQ(main.recentFiles.Count(), 1);
    EXPECT_EQ(main.recentFiles.Items(0).Path, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(form->WorksheetFileName(), QFileInfo(path).absoluteFilePath());
    // The logon sits where the main window's Reopen reads it, as in the main window's own
    // entries: user and database (and mode), and nothing in the first two texts.
    const TMRUItem &entry = main.recentFiles.Items(0);
    EXPECT_EQ(entry.Text3, form->Username());
    EXPECT_FALSE(entry.Text3.isEmpty());
    EXPECT_EQ(entry.LongText, QStringLiteral("DEMO"));
    EXPECT_TRUE(entry.Text1.isEmpty());
    EXPECT_TRUE(entry.Text2.isEmpty());
}

TEST_F(WorksheetInMainWindow, FileNewListsTheRecentLogonsAfterTheWindowCommands)
{
    // Two recent logons; the one added last, DBNav-hr@SALES, is listed first.
    main.recentLogons.Add(TMRUKind::Logon, QStringLiteral("SQL-scott@DEMO"), QStringLiteral("SQL"),
        QString(), QString(), QStringLiteral("scott"), QStringLiteral("DEMO"), QString(), true);
    main.recentLogons.Add(TMRUKind::Logon, QStringLiteral("DBNav-hr@SALES"),
        QStringLiteral("DBNav"), QString(), QString(), QStringLiteral("hr"),
        QStringLiteral("SALES"), QString(), true);
    TSQLForm *form = open(QString());
    auto *fileNew = form->findChild<QAction *>(QStringLiteral("New1"));
    ASSERT_NE(fileNew, nullptr);
    QMenu *menu = fileNew->menu();
    ASSERT_NE(menu, nullptr);
    // Opened twice: the entries are rebuilt, not added again.
    for (int showing = 0; showing < 2; ++showing) {
        emit menu->aboutToShow();
        QStringList captions;
        for (QAction *action : menu->actions())
            captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        // Only the part from the first separator on is compared, so the window commands before it
        // can change freely.
        EXPECT_EQ(captions.mid(captions.indexOf(QStringLiteral("-"))),
            (QStringList { "-", "DBNav-hr@SALES", "SQL-scott@DEMO" }));
    }
    // The last entry is the SQL logon for scott; triggering it hands that item to OpenRecentLogon.
    menu->actions().last()->trigger();
    ASSERT_EQ(main.recentLogonsOpened.size(), 1);
    EXPECT_EQ(main.recentLogonsOpened[0].Path, QStringLiteral("SQL"));
    EXPECT_EQ(main.recentLogonsOpened[0].Text3, QStringLiteral("scott"));
    EXPECT_EQ(main.recentLogonsOpened[0].LongText, QStringLiteral("DEMO"));
}

TEST_F(WorksheetInMainWindow, ClosingAfterTheScreenLockAsksNothing)
{
    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->Editor()->insertText(QStringLiteral("select 1 from dual"));
    // With the main window closing after the screen lock, close succeeds although the editor holds
    // typed text, and nothing is asked.
    main.closingAfterLock = true;
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(WorksheetInMainWindow, DuplicateSessionCopiesTheLogonAndText)
{
    TSQLForm *form = open(QStringLiteral("DEMO"), QStringLiteral("select * from dept"));
    // By default the new window starts empty.
    form->DuplicateSession();
    ASSERT_EQ(main.children.size(), 1);
    auto *empty = dynamic_cast<TSQLForm *>(main.children.first());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->Editor()->text().isEmpty());
    main.settings.FindSetting(QStringLiteral("CopyEditorOnDuplicate"))->SetValue(Variant(true));
    // The window keeps its own settings copy, so the main store's change reaches it only through
    // Assign.
    form->Settings().Assign(main.settings);
    form->DuplicateSession();
    ASSERT_EQ(main.children.size(), 2);
    auto *copy = dynamic_cast<TSQLForm *>(main.children.last());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Session()->Connected());
    EXPECT_EQ(copy->Editor()->text(), QStringLiteral("select * from dept"));
    // The copy logs on with the same logon but in a session of its own.
    EXPECT_NE(copy->Session(), form->Session());
}

// ---- The browser pane's navigator follows the window's logon ----------------------------------

namespace {

class PaneInMainWindow : public qd::test::WithBrowserPane<WorksheetInMainWindow> { };

// A navigator whose logon fails (the server refuses one more session, say).
class RefusingNavigator : public DBNavTreeInterface {
public:
    // Connect always throws ORA-00018 with code 18; the auto-connect flag is only stored.
    bool AutoConnect() const override { return autoConnect; }
    void SetAutoConnect(bool value) override { autoConnect = value; }
    void Connect(const QString &, const QString &, const QString &, const QString &) override
    {
        throw EOracleError(QStringLiteral("ORA-00018: maximum number of sessions exceeded"), 18);
    }
    void Disconnect() override { }
    void ReadDatabase() override { }
    bool autoConnect = false;
};

class PaneWithRefusingNavigator : public TFrameSQLBrowser {
public:
    using TFrameSQLBrowser::TFrameSQLBrowser;
    // The pane hands out the refusing navigator instead of its usual tree.
    DBNavTreeInterface &DBNavTreeView1() override { return navigator; }
    RefusingNavigator navigator;
};

} // namespace

TEST_F(PaneInMainWindow, ConnectMovesThePaneSessionToTheNewLogon)
{
    TSQLForm *form = open(QString());
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->OracleSession().Connected());

    main.logonAnswer = TLogonValues { QStringLiteral("DEMO"), QStringLiteral("HR"),
        QStringLiteral("HR"), QString() };
    form->ConnectCommand();
    ASSERT_TRUE(form->Session()->Connected());
    ASSERT_TRUE(frame->OracleSession().Connected());
    EXPECT_EQ(serverUser(frame->OracleSession()), QStringLiteral("HR"));
    EXPECT_TRUE(frame->DBNavTreeView1().AutoConnect());
    // Waits for the navigator's reads to end before the next logon is tried.
    ASSERT_TRUE(waitFor([&] { return frame->NavigatorTree()->RunningReads() == 0; }));

    // A refused logon: the navigator let go of the old logon first, and stays off.
    main.logonAnswer = TLogonValues { QStringLiteral("DEMO"), QStringLiteral("HR"),
        QStringLiteral("wrong"), QString() };
    form->ConnectCommand();
    EXPECT_FALSE(form->Session()->Connected());
    EXPECT_FALSE(frame->OracleSession().Connected());
    // After a refused logon the pane's session is off and the navigator no longer connects by
    // itself.
    EXPECT_FALSE(frame->DBNavTreeView1().AutoConnect());
}

TEST_F(PaneInMainWindow, ScriptConnectMovesTheNavigatorAtTheRunsEnd)
{
    TSQLForm *form = open(QStringLiteral("DEMO"), QStringLiteral("connect hr/hr@demo"));
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(waitFor([&] { return frame->NavigatorTree()->RunningReads() == 0; }));
    // Before the run the pane still follows the window's first logon.
    EXPECT_EQ(frame->OracleSession().LogonUsername(), QStringLiteral("DEMO"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    ASSERT_EQ(form->Session()->LogonUsername().toUpper(), QStringLiteral("HR"));
    // At the run's end the pane's session has taken the logon the script's CONNECT made.
    EXPECT_EQ(frame->OracleSession().LogonUsername(), form->Session()->LogonUsername());
    ASSERT_TRUE(frame->OracleSession().Connected());
    EXPECT_EQ(serverUser(frame->OracleSession()), QStringLiteral("HR"));
}

// The navigator's own logon failing after the window's succeeded is the navigator's error: the
// window, whose session is logged on, stays connected with its logon.
TEST_F(PaneInMainWindow, NavigatorLogonFailureLeavesTheWindowConnected)
{
    PaneWithRefusingNavigator *pane = nullptr;
    // The factory makes every worksheet opened after this take the refusing pane and keeps a
    // pointer to it for the checks.
    SetSQLBrowserFrameFactory([&pane](QWidget *parent) {
        pane = new PaneWithRefusingNavigator(parent);
        return pane;
    });
    TSQLForm *form = open(QString());
    ASSERT_NE(pane, nullptr);
    main.logonAnswer = TLogonValues { QStringLiteral("DEMO"), QStringLiteral("HR"),
        QStringLiteral("HR"), QString() };
    form->ConnectCommand();
    EXPECT_TRUE(form->Session()->Connected());
    EXPECT_EQ(form->Username(), QStringLiteral("HR"));
    EXPECT_TRUE(form->ConnectedState());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("  SQL - [hr@demo]"));
    EXPECT_TRUE(form->TextOutput()->text().contains(QStringLiteral("Connected To HR@DEMO")));
    // The flag was set before the navigator's Connect threw, and stays set.
    EXPECT_TRUE(pane->navigator.AutoConnect());
    // The navigator's failure is reported once, with its ORA code, while the window keeps its
    // logon.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("ORA-00018")));
}
