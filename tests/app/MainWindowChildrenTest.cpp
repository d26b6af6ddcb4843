// The program's child windows as the main window handles them: leaving the program asks every
// window before any closes, windows that close themselves take their frame along and open
// inside the visible area, Ctrl+F4 closes whichever child is current, and the title names the
// program once.
#include "shell/MainWindowFixture.h"

#include "browsers/DBNav.h"
#include "browsers/DBNavTreeView.h"
#include "browsers/FrameSQLBrowser.h"
#include "common/StandinSession.h"
#include "common/WaitFor.h"
#include "editor/SQLEditor.h"
#include "oracle_data/OracleDataSet.h"
#include "shell/AccountList.h"
#include "shell/FilesToOpen.h"
#include "shell/HtmlHelp.h"
#include "shell/MRUList.h"
#include "shell/MainSettings.h"
#include "shell/ModalDriver.h"
#include "shell/QDChangePassword.h"
#include "shell/Settings.h"
#include "shell/SettingsForm.h"
#include "shell/WizardFile.h"
#include "tools/plan/ShowPlan.h"
#include "tools/tuning/PowerTune.h"
#include "tools/tuning/TuningProjectFile.h"
#include "tools/wizard/WizardWizard.h"
#include "worksheet/EditorPane.h"
#include "worksheet/GridExpOpt.h"
#include "worksheet/SQLForm.h"
#include "worksheet/VarPrompt.h"
#include "worksheet/WizardForm.h"

#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>

#include <QDeadlineTimer>
#include <QThread>

using namespace qd;
using namespace qd::test;

namespace {

class MainWindowChildren : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        toolWindows().RegisterWorksheet([](QWidget *owner, const TLogonValues &logon,
                                            const QString &fileOrText, bool asFile) -> QWidget * {
            return TSQLForm::CreateWorksheet(owner, logon, fileOrText, asFile);
        });
        // Questions are answered in turn from the list; one asked past its end is Cancel.
        ScreenServices services;
        services.message = [this](TMessageKind, const QString &text) { messages.append(text); };
        services.confirm = [this](const QString &text, const QString &) {
            questions.append(text);
            return answers.isEmpty() ? int(mrCancel) : answers.takeFirst();
        };
        services.showException
            = [this](std::exception_ptr error) { messages.append(ExceptionMessage(error)); };
        InstallScreenServices(services);
        start();
        main().resize(900, 700);
        main().show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Whatever a test left open closes without questions.
        answers = QList<int>(20, mrNo);
        for (TSQLForm *form : forms())
            form->Editor()->setModified(false);
        MainWindowTest::TearDown();
    }

    TSQLForm *worksheet(const TLogonValues &logon = {}, const QString &text = QString())
    {
        auto *form = TSQLForm::CreateWorksheet(&main(), logon, text, false);
        main().AddMdiChild(form);
        return form;
    }
    QList<TSQLForm *> forms()
    {
        QList<TSQLForm *> list;
        if (!program)
            return list;
        for (QMdiSubWindow *sub : children()) {
            if (auto *form = qobject_cast<TSQLForm *>(sub->widget()))
                list.append(form);
        }
        return list;
    }
    static void modify(TSQLForm *form, const QString &text)
    {
        form->Editor()->setText(text);
        form->Editor()->setModified(true);
    }

    QList<int> answers;
};

TEST_F(MainWindowChildren, ARefusalByAnyWindowStopsTheExitWithNothingClosed)
{
    // Each row: how many modified windows, the answers, how many windows stay open and how
    // many questions are asked.
    struct Case {
        const char *what;
        QList<int> answers;
        int open;
        int asked;
    };
    const Case cases[] = {
        { "Cancel on the first question", { mrCancel }, 3, 1 },
        { "No to the first, Cancel on the second", { mrNo, mrCancel }, 3, 2 },
        { "No to both", { mrNo, mrNo }, 0, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (forms().isEmpty()) {
            modify(worksheet(), QStringLiteral("select 1 from dual"));
            worksheet();
            modify(worksheet(), QStringLiteral("select 2 from dual"));
        }
        questions.clear();
        answers = c.answers;
        main().close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(children().size(), c.open);
        EXPECT_EQ(questions.size(), c.asked) << questions.join(u'|').toStdString();
        for (const QString &question : questions)
            EXPECT_TRUE(question.contains(QStringLiteral("has been modified")))
                << question.toStdString();
        // The windows kept are as they were: still modified, and they ask again next time.
        for (TSQLForm *form : forms())
            EXPECT_EQ(form->Editor()->isModified(), !form->Editor()->text().isEmpty());
    }
}

TEST_F(MainWindowChildren, NoToCancellingARunningQueryKeepsEveryWindow)
{
    modify(worksheet(), QStringLiteral("select 1 from dual"));
    TSQLForm *busy = worksheet({ QStringLiteral("DEMO"), QStringLiteral("demo"),
        QStringLiteral("DEMO"), QStringLiteral("NORMAL") });
    ASSERT_TRUE(busy->Session()->Connected());
    busy->Editor()->setText(QStringLiteral("begin dbms_lock.sleep(30); end;"));
    busy->Editor()->setModified(false);
    busy->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitFor([&] { return busy->Editor()->isReadOnly(); }));

    // No to saving the first window, No to cancelling the run: the first stays too.
    answers = { mrNo, mrNo };
    main().close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[1], QStringLiteral("Cancel the current query?"));
    EXPECT_EQ(children().size(), 2);
    EXPECT_TRUE(busy->Running());

    // Yes to both: the run is cancelled and the program's windows all go.
    questions.clear();
    answers = { mrNo, mrYes };
    main().close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(children().isEmpty());
}

TEST_F(MainWindowChildren, ChangePasswordExitClosesTheWholeWindowInsideTheArea)
{
    main().MainAction(QStringLiteral("ChangePassword1"))->trigger();
    ASSERT_EQ(children().size(), 1);
    QMdiSubWindow *frame = children().first();
    auto *window = qobject_cast<TQDChangePassword *>(frame->widget());
    ASSERT_NE(window, nullptr);
    const QRect visible = main().MdiArea()->viewport()->rect();
    EXPECT_LE((frame->geometry().center() - visible.center()).manhattanLength(), 2);
    EXPECT_TRUE(visible.contains(frame->geometry()))
        << frame->geometry().x() << ',' << frame->geometry().y() << ' ' << frame->geometry().width()
        << 'x' << frame->geometry().height() << " in " << visible.width() << 'x'
        << visible.height();

    QTest::mouseClick(window->btnExit(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return children().isEmpty(); })) << "an empty frame was left behind";
}

TEST_F(MainWindowChildren, AWindowLargerThanTheAreaIsShrunkIntoIt)
{
    main().resize(500, 400);
    QApplication::processEvents();
    auto *big = new QWidget;
    big->resize(1600, 1200);
    main().AddMdiChild(big);
    const QRect visible = main().MdiArea()->viewport()->rect();
    EXPECT_TRUE(visible.contains(children().first()->geometry()));
}

TEST_F(MainWindowChildren, CtrlF4ClosesTheCurrentChildOfEveryKind)
{
    worksheet();
    new TShowPlan(&main(), { QStringLiteral("select * from dual") },
        { QStringLiteral("SELECT STATEMENT") }, QStringLiteral("1"));
    main().MainAction(QStringLiteral("ChangePassword1"))->trigger();
    ASSERT_EQ(children().size(), 3);
    // From the last opened to the first: change password, explain plan, worksheet.
    for (int left = 2; left >= 0; --left) {
        QMdiSubWindow *current = main().MdiArea()->activeSubWindow();
        ASSERT_NE(current, nullptr);
        SCOPED_TRACE(current->widget()->metaObject()->className());
        QWidget *focus = current->widget()->focusWidget();
        QTest::keyClick(focus ? focus : current->widget(), Qt::Key_F4, Qt::ControlModifier);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(children().size(), left);
        if (children().size() != left)
            break;
        if (left > 0)
            main().MdiArea()->setActiveSubWindow(children().last());
    }
}

TEST_F(MainWindowChildren, TheTitleNamesTheProgramOnce)
{
    worksheet()->parentWidget()->showMaximized();
    QApplication::processEvents();
    const QString title = main().windowTitle();
    EXPECT_EQ(title.count(QStringLiteral("Quarlo Desk")), 1) << title.toStdString();
    // The desktop appends an application display name to every title that does not end with
    // it; the program sets none, so the name a test gives the application shows through.
    const QString name = QApplication::applicationName();
    QApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("probe"));
    QApplication::setApplicationName(name);
}

TEST_F(MainWindowChildren, AFileOpenedInAConnectedWorksheetReopensWithItsLogon)
{
    // A secured start with the demo logon saved.
    program.reset();
    const QString password = QStringLiteral("Secret");
    {
        TSettings settings;
        declareMainSettings(settings);
        settings.SetIniFileName(mainSettingsFileName());
        settings.LoadSettings();
        settings.FindSetting(QStringLiteral("SecurityEnabled"))->SetValue(Variant(true));
        TSettingItem *secure = settings.FindSetting(QStringLiteral("SecurePassword"));
        secure->SetPassword(password);
        secure->SetValue(Variant(password));
        settings.SaveSettings();
        TAccountList accounts;
        accounts.SetKey(password);
        accounts.AddAccount(QStringLiteral("ORA"), QStringLiteral("demo"), QStringLiteral("DEMO"),
            QStringLiteral("DEMO"), QStringLiteral("N"));
        accounts.SaveAccounts(TAccountList::defaultFileName());
    }
    toolWindows().MaskedPrompt = &AskMaskedPromptValue;
    {
        ModalDriver driver;
        driver.prompt(password);
        start();
    }
    ASSERT_TRUE(main().SecurityActive());
    main().show();

    const QString path = QDir(programDirectory()).filePath(QStringLiteral("report.sql"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("select ename from emp;\n");
    file.close();

    TSQLForm *form = worksheet({ QStringLiteral("DEMO"), QStringLiteral("demo"),
        QStringLiteral("DEMO"), QStringLiteral("NORMAL") });
    form->OpenEditorFile(path, false);
    ASSERT_EQ(main().RecentFiles().Count(), 1) << messages.join(u'\n').toStdString();
    form->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(children().isEmpty());

    main().File1Click();
    QMenu *reopen = main().Menu(QStringLiteral("Reopen1"));
    ASSERT_NE(reopen, nullptr);
    ASSERT_FALSE(reopen->actions().isEmpty());
    reopen->actions().first()->trigger();
    ASSERT_EQ(forms().size(), 1) << messages.join(u'\n').toStdString();
    TSQLForm *reopened = forms().first();
    EXPECT_EQ(reopened->WorksheetFileName(), QFileInfo(path).absoluteFilePath());
    ASSERT_TRUE(reopened->Session()->Connected());
    EXPECT_EQ(reopened->Username().toUpper(), QStringLiteral("DEMO"));
}

// Only a file that opened enters Reopen: a file its window reported unreadable (the window
// stays, without it) or refused (no window) leaves the recent files as they were, whatever the
// kind of file and whether a worksheet already held it.
TEST_F(MainWindowChildren, OnlyFilesThatOpenedEnterTheRecentFiles)
{
    InstallSQLBrowserFrame(); // the worksheets' workspace pane
    toolWindows().Register(TToolWindowKind::WizardEditor,
        [](QWidget *owner, const TLogonValues &, const QString &fileName) -> QWidget * {
            return TfrmWizardWizard::CreateForFile(owner, fileName);
        });
    const auto write = [this](const QString &name, const QByteArray &data) {
        const QString path = scratchFile(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        return path;
    };
    const QString script = write(QStringLiteral("kept.sql"), "select 1 from dual;\n");
    const QString other = write(QStringLiteral("other.sql"), "select 2 from dual;\n");
    main().OpenOrActivateFile(script, {}, {}, {});
    main().OpenOrActivateFile(other, {}, {}, {});
    ASSERT_EQ(main().RecentFiles().Count(), 2) << messages.join(u'\n').toStdString();
    ASSERT_EQ(main().RecentFiles().Items(0).Path, other);
    const qsizetype windowsBefore = children().size();

    struct Case {
        const char *what;
        QString file;
        bool raises;
    };
    const QByteArray notXml = "this is no workspace at all\n";
    const Case cases[] = {
        { "a workspace file that is not a workspace", write(QStringLiteral("broken.qdk"), notXml),
            false },
        { "a wizard file that is not a wizard", write(QStringLiteral("broken.qdz"), notXml),
            false },
        { "a script too large for the editor", write(QStringLiteral("huge.sql"), "x"), true },
    };
    QFile huge(cases[2].file);
    ASSERT_TRUE(huge.resize(TSQLForm::MaxEditorFileSize() + 1)); // sparse: no disk is used

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        if (c.raises) {
            EXPECT_THROW(main().OpenOrActivateFile(c.file, {}, {}, {}), EFileNotOpened);
        } else {
            EXPECT_NO_THROW(main().OpenOrActivateFile(c.file, {}, {}, {}));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(messages.isEmpty() && !c.raises) << "the failure was not told";
        EXPECT_EQ(main().RecentFiles().Count(), 2);
        EXPECT_EQ(main().RecentFiles().Items(0).Path, other);
    }
    // The windows that reported their file stay, empty; the refused script made none.
    EXPECT_EQ(children().size(), windowsBefore + 2);

    // A worksheet holds the script; the file has grown too large since: the editor refuses it
    // and its entry stays below the other one.
    QFile grown(script);
    ASSERT_TRUE(grown.resize(TSQLForm::MaxEditorFileSize() + 1));
    EXPECT_THROW(main().OpenOrActivateFile(script, {}, {}, {}), EFileNotOpened);
    EXPECT_EQ(main().RecentFiles().Count(), 2);
    EXPECT_EQ(main().RecentFiles().Items(0).Path, other);

    // A tuning project that does not read leaves its window without the project.
    const QString project = write(QStringLiteral("broken.ptp"), notXml);
    const TLogonValues demo { QStringLiteral("DEMO"), QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), QString() };
    TPowerTune brokenTune(&main(), demo, nullptr, project);
    EXPECT_FALSE(brokenTune.HoldsFile(project));
    TTuningProject statements;
    statements.statements.push_back({});
    statements.statements.back().name = QStringLiteral("one");
    statements.statements.back().text = QStringLiteral("select 1 from dual");
    WriteTuningProject(project, statements);
    TPowerTune tune(&main(), demo, nullptr, project);
    EXPECT_TRUE(tune.HoldsFile(project));

    // The same names, now holding what they should, do enter.
    write(QStringLiteral("broken.qdk"), "<Main>\n</Main>\n");
    TWizardFile wizard;
    wizard.Title = QStringLiteral("Good");
    wizard.Pages = { { QStringLiteral("Only"), {} } };
    WriteWizardFile(cases[1].file, wizard);
    for (const QString &file : { cases[0].file, cases[1].file }) {
        messages.clear();
        main().OpenOrActivateFile(file, {}, {}, {});
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        EXPECT_EQ(main().RecentFiles().Items(0).Path, file);
    }
    EXPECT_EQ(main().RecentFiles().Count(), 4);
}

// Disabling the widget that holds the focus passes it along the main window's tab chain into
// another child: a run error shown over the editor, and Get All Rows while it runs, keep the
// keys in the worksheet and give them back to its editor.
TEST_F(MainWindowChildren, ARunErrorAndGetAllRowsKeepTheKeysInTheWorksheetsEditor)
{
    worksheet(); // the child the focus would wander into
    TSQLForm *form = worksheet({ QStringLiteral("DEMO"), QStringLiteral("demo"),
        QStringLiteral("DEMO"), QStringLiteral("NORMAL") });
    ASSERT_TRUE(form->Session()->Connected());
    QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    ASSERT_NE(frame, nullptr);
    QMdiArea *area = frame->mdiArea();
    area->setActiveSubWindow(frame);
    auto inEditor = [&] {
        QWidget *focus = main().focusWidget();
        return focus && (focus == form->Editor() || form->Editor()->isAncestorOf(focus));
    };
    auto focusInEditor = [&] {
        form->Editor()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        return inEditor();
    };

    // A run that ends with an error, shown while the editor is disabled.
    ASSERT_TRUE(focusInEditor());
    form->Editor()->setText(QStringLiteral("variable v\nprompt after"));
    form->Editor()->setModified(false);
    messages.clear();
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitFor([&] { return !form->Running() && !messages.isEmpty(); }));
    QApplication::processEvents();
    EXPECT_EQ(messages.first(), QStringLiteral("Variable declaration incomplete."));
    EXPECT_EQ(area->activeSubWindow(), frame);
    EXPECT_TRUE(inEditor());

    // Get All Rows disables the editor until every row is in.
    form->Editor()->setText(QStringLiteral("select level n from dual connect by level <= 3000"));
    form->Editor()->setModified(false);
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitFor([&] { return !form->Running() && form->DataSet()->Active(); }));
    ASSERT_TRUE(focusInEditor());
    bool sawBusy = false;
    form->GetAllRows();
    ASSERT_TRUE(waitFor([&] {
        if (form->GridBusy()) {
            sawBusy = true;
            EXPECT_EQ(area->activeSubWindow(), frame);
        }
        return !form->GridBusy();
    }));
    QApplication::processEvents();
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(form->DataSet()->RecordCount(), 3000);
    EXPECT_EQ(area->activeSubWindow(), frame);
    EXPECT_TRUE(inEditor());
}

TEST_F(MainWindowChildren, ANavigatorReadKeepsTheKeysInItsTree)
{
    worksheet(); // the child the focus would wander into
    auto *navigator = new TDBNav(
        nullptr, QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString());
    main().AddMdiChild(navigator);
    TDBNavTreeView *tree = navigator->Tree();
    ASSERT_TRUE(waitFor([&] { return tree->RunningReads() == 0; }));
    QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(navigator->parentWidget());
    ASSERT_NE(frame, nullptr);
    QMdiArea *area = frame->mdiArea();
    area->setActiveSubWindow(frame);
    tree->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(main().focusWidget(), tree);

    // Expanding the server's built-in root reads it with the tree disabled.
    QTreeWidgetItem *owner = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == TDBNavTreeView::BuiltinRootText)
            owner = tree->topLevelItem(i);
    ASSERT_NE(owner, nullptr);
    tree->expandItem(owner);
    EXPECT_GT(tree->RunningReads(), 0);
    EXPECT_FALSE(tree->isEnabled());
    ASSERT_TRUE(waitFor([&] { return tree->RunningReads() == 0 && tree->isEnabled(); }));
    QApplication::processEvents();
    EXPECT_GT(owner->childCount(), 0);
    EXPECT_EQ(area->activeSubWindow(), frame);
    EXPECT_EQ(main().focusWidget(), tree);
}

// Every window and dialog with a help keyword has its page, and the contents page leads to it.
TEST_F(MainWindowChildren, EveryHelpKeywordHasAPageListedInTheContents)
{
    const QString helpFolder
        = QDir::cleanPath(testsSourceDirectory() + QStringLiteral("/../data/HTML"));
    SetHelpDirectory(helpFolder);
    QFile contentsFile(QDir(helpFolder).filePath(QStringLiteral("contents.htm")));
    ASSERT_TRUE(contentsFile.open(QIODevice::ReadOnly));
    const QString contents = QString::fromUtf8(contentsFile.readAll());

    TGridExpOptForm gridOptions;
    gridOptions.Prepare(0);
    const QString gridKeyword = HelpKeyword(&gridOptions);
    gridOptions.Prepare(1);
    const QString procedureKeyword = HelpKeyword(&gridOptions);
    TQDChangePassword changePassword(nullptr);
    TfrmWizard wizard(nullptr, QString());
    std::unique_ptr<TfrmWizardWizard> wizardEditor(new TfrmWizardWizard(nullptr, QString()));
    wizardEditor->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *plan = new TShowPlan(&main(), { QStringLiteral("select 1 from dual") }, {}, QString());
    std::unique_ptr<TDBNav> navigator(new TDBNav(nullptr, QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString()));
    navigator->setAttribute(Qt::WA_DeleteOnClose, false);
    const std::pair<const char *, QString> windows[] = {
        { "main window", HelpKeyword(&main()) },
        { "logon", HelpKeyword(&logon()) },
        { "settings", HelpKeyword(program->SettingsForm()) },
        { "change password", HelpKeyword(&changePassword) },
        { "wizard", HelpKeyword(&wizard) },
        { "wizard editor", HelpKeyword(wizardEditor.get()) },
        { "grid export options", gridKeyword },
        { "PL/SQL export options", procedureKeyword },
        { "explain plan", HelpKeyword(plan) },
        { "DB navigator", HelpKeyword(navigator.get()) },
    };
    QSet<QString> keywords;
    for (const auto &[what, keyword] : windows) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(keyword.isEmpty());
        keywords.insert(keyword);
        const QString page = HelpTopicFile(keyword);
        ASSERT_FALSE(page.isEmpty()) << keyword.toStdString();
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("<h1>"))) << keyword.toStdString();
        EXPECT_TRUE(contents.contains(QStringLiteral("href=\"%1.htm\"").arg(keyword)))
            << keyword.toStdString();
    }
    EXPECT_EQ(keywords.size(), int(std::size(windows))) << "two windows share a page";
    SetHelpDirectory(QString());
}

// Closing the current child brings another to the front, and the keys go to the widget the
// user left in it: typing goes on there without a click.
TEST_F(MainWindowChildren, TheChildThatComesToTheFrontAfterACloseHasTheKeys)
{
    QList<TSQLForm *> sheets;
    for (int i = 0; i < 8; ++i)
        sheets.append(worksheet());
    main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
    auto frameOf
        = [](TSQLForm *form) { return qobject_cast<QMdiSubWindow *>(form->parentWidget()); };
    auto keysIn = [](TSQLForm *form) {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == form->Editor() || form->Editor()->isAncestorOf(focus));
    };
    TSQLForm *seventh = sheets[6];
    TSQLForm *fifth = sheets[4];
    main().MdiArea()->setActiveSubWindow(frameOf(seventh));
    seventh->Editor()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(keysIn(seventh));
    main().MdiArea()->setActiveSubWindow(frameOf(fifth));
    fifth->Editor()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(keysIn(fifth));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    ASSERT_EQ(children().size(), 7);
    EXPECT_EQ(main().MdiArea()->activeSubWindow(), frameOf(seventh));
    EXPECT_TRUE(keysIn(seventh)) << (QApplication::focusWidget()
            ? QApplication::focusWidget()->metaObject()->className()
            : "no focus");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xyz"));
    EXPECT_TRUE(seventh->Editor()->text().contains(QStringLiteral("xyz")));
}

// Leaving the program, each window that has a question is in front while it asks.
TEST_F(MainWindowChildren, ExitAsksEachWindowWithItInFront)
{
    TSQLForm *first = worksheet();
    modify(first, QStringLiteral("select 1 from dual"));
    TSQLForm *second = worksheet();
    modify(second, QStringLiteral("select 2 from dual"));
    worksheet(); // unchanged, current, and asks nothing
    QList<QWidget *> inFront;
    ScreenServices services;
    services.message = [this](TMessageKind, const QString &text) { messages.append(text); };
    services.confirm = [&](const QString &text, const QString &) {
        questions.append(text);
        QMdiSubWindow *active = main().MdiArea()->activeSubWindow();
        inFront.append(active ? active->widget() : nullptr);
        return int(mrNo);
    };
    InstallScreenServices(services);
    main().close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(questions.size(), 2) << questions.join(u'|').toStdString();
    EXPECT_EQ(inFront, (QList<QWidget *> { first, second }));
    EXPECT_TRUE(children().isEmpty());
}

// The tuning window answers in the same pass as every other window, in front while it asks
// and naming its project: Cancel there keeps every window open, those asked before included.
TEST_F(MainWindowChildren, CancelAtTheTuningWindowsQuestionKeepsEveryWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("kept.ptp"));
    TTuningProject statements;
    statements.statements.push_back({});
    statements.statements.back().name = QStringLiteral("one");
    statements.statements.back().text = QStringLiteral("select 1 from dual");
    WriteTuningProject(project, statements);

    TSQLForm *typed = worksheet();
    modify(typed, QStringLiteral("select 1 from dual"));
    QPointer<TPowerTune> tune = new TPowerTune(&main(),
        TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        nullptr, project);
    main().AddMdiChild(tune);
    tune->SetModified(true);
    worksheet(); // unchanged, current, and asks nothing
    QApplication::processEvents();
    ASSERT_EQ(children().size(), 3);

    QList<QWidget *> inFront;
    QList<int> replies = { mrNo, mrCancel };
    ScreenServices services;
    services.message = [this](TMessageKind, const QString &text) { messages.append(text); };
    services.confirm = [&](const QString &text, const QString &) {
        questions.append(text);
        QMdiSubWindow *active = main().MdiArea()->activeSubWindow();
        inFront.append(active ? active->widget() : nullptr);
        return replies.isEmpty() ? int(mrCancel) : replies.takeFirst();
    };
    InstallScreenServices(services);
    main().close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(questions.size(), 2) << questions.join(u'|').toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("has been modified")))
        << questions[0].toStdString();
    EXPECT_EQ(questions[1],
        QStringLiteral("Save changes to the current project?\n")
            + QDir::toNativeSeparators(project));
    EXPECT_EQ(inFront, (QList<QWidget *> { typed, tune.data() }));
    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(children().size(), 3);
    ASSERT_FALSE(tune.isNull());
    EXPECT_TRUE(tune->Modified());
    EXPECT_TRUE(typed->Editor()->isModified());

    // Asked again, No everywhere: every window goes, the project as it was on disk.
    questions.clear();
    replies = { mrNo, mrNo };
    main().close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(questions.size(), 2) << questions.join(u'|').toStdString();
    EXPECT_TRUE(children().isEmpty());
    EXPECT_EQ(ReadTuningProject(project).statements.size(), 1u);
}

// A maximised child's caption follows the program's name once, without its leading blanks or a
// bracket inside a bracket; restored, the caption is the program's name.
TEST_F(MainWindowChildren, TheCaptionWithAMaximisedChildIsPlain)
{
    TSQLForm *form = worksheet({ QStringLiteral("DEMO"), QStringLiteral("demo"),
        QStringLiteral("DEMO"), QStringLiteral("NORMAL") });
    ASSERT_EQ(form->windowTitle(), QStringLiteral("  SQL - [demo@demo]"));
    form->parentWidget()->showMaximized();
    QApplication::processEvents();
    const QString expected = QStringLiteral("Quarlo Desk - SQL - [demo@demo]");
    EXPECT_EQ(main().ShownCaption(), expected);
    ASSERT_NE(main().windowHandle(), nullptr);
    EXPECT_EQ(main().windowHandle()->title(), expected);
    // A caption that changes while maximised is followed.
    form->setWindowTitle(QStringLiteral("  SQL - [demo@demo] - [a.sql]"));
    QApplication::processEvents();
    EXPECT_EQ(main().windowHandle()->title(),
        QStringLiteral("Quarlo Desk - SQL - [demo@demo] - [a.sql]"));
    form->parentWidget()->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(main().windowHandle()->title(), QStringLiteral("Quarlo Desk"));
}

// The tuning window's menus stand in the main menu bar while it is current, as a worksheet's
// do: one File menu on screen, and its own bar hidden.
TEST_F(MainWindowChildren, TheTuningWindowsMenusJoinTheMainMenuBar)
{
    auto *tune = new TPowerTune(&main(),
        TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        nullptr, QString());
    main().AddMdiChild(tune);
    QApplication::processEvents();
    auto visibleMenus = [&](const QString &title) {
        QList<QAction *> found;
        for (QAction *action : main().menuBar()->actions())
            if (action->isVisible() && action->text().remove(u'&') == title)
                found.append(action);
        return found;
    };
    QMenuBar *own = tune->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isHidden());
    const QList<QAction *> files = visibleMenus(QStringLiteral("File"));
    ASSERT_EQ(files.size(), 1);
    ASSERT_NE(files.first()->menu(), nullptr);
    EXPECT_TRUE(own->actions().contains(files.first()));
    const QList<QAction *> sql = visibleMenus(QStringLiteral("SQL"));
    ASSERT_EQ(sql.size(), 1);
    EXPECT_TRUE(own->actions().contains(sql.first()));
    // Its commands still run from the keys: Ctrl+N adds a statement (named by the prompt).
    tune->AskText = [](const QString &, const QString &, QString &value) {
        value = QStringLiteral("Second");
        return true;
    };
    main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
    tune->Editor()->setFocus();
    QTest::keyClick(tune->Editor(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(tune->StatementList()->count(), 1);

    // Another child current: its menus instead, and the tuning window's leave the bar.
    TSQLForm *form = worksheet();
    QApplication::processEvents();
    EXPECT_FALSE(main().menuBar()->actions().contains(files.first()));
    EXPECT_EQ(visibleMenus(QStringLiteral("File")).size(), 1);
    form->Editor()->setModified(false);
}

} // namespace

// A worksheet's Connect logs on after the logon dialog has closed: the dialog's previous
// sessions gain the logon only once it has succeeded, under the user as typed, a quoted name
// in its own letter case.
TEST_F(MainWindowChildren, AWorksheetsConnectSavesOnlyALogonThatSucceeded)
{
    CreateFreshUser(QStringLiteral("\"Scott\""), QStringLiteral("tiger"));
    struct Case {
        const char *what;
        const char *user;
        const char *password;
        bool connects;
        QStringList saved; // the saved users afterwards
    };
    const Case cases[] = {
        { "a wrong password", "DEMO", "wrong", false, {} },
        { "a quoted user's wrong password", "\"Scott\"", "lion", false, {} },
        { "a quoted user", "\"Scott\"", "tiger", true, { QStringLiteral("\"Scott\"") } },
        { "a plain user", "demo", "DEMO", true,
            { QStringLiteral("\"Scott\""), QStringLiteral("DEMO") } },
    };
    TSQLForm *form = worksheet();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        whileLogonShown([&] { form->ConnectCommand(); },
            [&] {
                EXPECT_EQ(logon().windowTitle(), QStringLiteral("Logon"));
                QLineEdit *user = control<QLineEdit>("edt_username");
                user->clear();
                QTest::keyClicks(user, QLatin1String(c.user));
                control<QLineEdit>("edt_password")->setText(QLatin1String(c.password));
                control<QComboBox>("cb_instance")->setEditText(QStringLiteral("DEMO"));
                control<QPushButton>("btn_newLogon")->click();
            });
        EXPECT_EQ(form->Session()->Connected(), c.connects);
        EXPECT_EQ(messages.size(), c.connects ? 0 : 1) << messages.join(u'\n').toStdString();
        QStringList saved;
        for (int i = 0; i < main().AccountList().GetCount(QStringLiteral("ORA")); ++i) {
            TAccountRec rec;
            main().AccountList().GetAccount(QStringLiteral("ORA"), i, rec);
            EXPECT_EQ(rec.Server, QStringLiteral("DEMO"));
            saved.append(rec.Username);
        }
        saved.sort();
        EXPECT_EQ(saved, c.saved);
        // The dialog's tree shows what the list holds, by database.
        QTreeWidget *tree = control<QTreeWidget>("tvwPrevLogon");
        ASSERT_EQ(tree->topLevelItemCount(), c.saved.isEmpty() ? 0 : 1);
        if (!c.saved.isEmpty()) {
            EXPECT_EQ(tree->topLevelItem(0)->childCount(), c.saved.size());
        }
    }
    EXPECT_EQ(ScalarText(*form->Session(), QStringLiteral("select user from dual")),
        QStringLiteral("DEMO"));
    form->Session()->LogOff();
}
