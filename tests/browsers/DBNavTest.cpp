// The DB Navigator window on the stand-in's DEMO schema: its two sessions, the pages and menus
// per object kind, the popup rule, the table data of the object shown, and closing.
#include "browsers/DBNav.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/DBNavTreeViewFrame.h"
#include "browsers/NavigatorImages.h"
#include "browsers/PanelStatusBar.h"
#include "browsers/TableDataPage.h"
#include "classlib/DataSetModel.h"
#include "common/ScriptedScreensTest.h"
#include "common/StandinConfiguration.h"
#include "common/StandinSession.h"
#include "editor/SQLEditor.h"
#include "oracle_data/OracleDataSet.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>

#include <memory>

namespace qd::test {
namespace {

class DBNavTest : public ScriptedScreensTest {
protected:
    // The base fixture is set up first; the navigator images are loaded after it and before any
    // test opens its window.
    void SetUp() override
    {
        ScriptedScreensTest::SetUp();
        LoadNavigatorImages();
    }

    void TearDown() override
    {
        // Deleting through the QPointer's raw pointer is a no-op when the window has already
        // deleted itself, as in the closing test, where the pointer is null by now. The window
        // goes before the base fixture is torn down.
        delete window.data();
        ScriptedScreensTest::TearDown();
    }

    // Opens the window and waits for its first read (owners and DEMO's objects).
    void open()
    {
        // Logs on as DEMO/DEMO to the DEMO database with an empty last argument, the place where
        // the SYSDBA test passes "SYSDBA".
        window = new TDBNav(nullptr, QStringLiteral("DEMO"), QStringLiteral("DEMO"),
            QStringLiteral("DEMO"), QString());
        // With delete-on-close off, a close only hides the window, and TearDown stays its one
        // owner.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        // ASSERT_TRUE in a void helper returns only from open(), so callers go on after a failed
        // wait; the failure is still recorded.
        ASSERT_TRUE(idle());
    }

    bool idle()
    {
        // The window counts as idle once its tree reports no running reads; the result is whatever
        // waitFor returns.
        return waitFor([this] { return window->Tree()->RunningReads() == 0; });
    }

    // Returns the first direct child whose column-0 text matches. A null node or no match gives
    // nullptr, so calls can nest as child(child(a, b), c) without a check in between.
    static QTreeWidgetItem *child(QTreeWidgetItem *node, const QString &text)
    {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    }

    // A linear search of the top-level items by column-0 text; the first match wins.
    QTreeWidgetItem *topNode(const QString &text) const
    {
        TDBNavTreeView *tree = window->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == text)
                return tree->topLevelItem(i);
        return nullptr;
    }

    // Selects an object of DEMO (or of the built-in root) and shows it as a double click does.
    bool show(const QString &category, const QString &name, const QString &owner = "DEMO")
    {
        // An owner that is not a top-level node yet gives false at once.
        QTreeWidgetItem *ownerNode = topNode(owner);
        if (!ownerNode)
            return false;
        // Expansion is only started when the owner already has children (its categories) but the
        // object is not among them yet. Expanding the owner and then the category starts the lazy
        // reads, and idle() waits for them before the lookup is tried again.
        if (ownerNode->childCount() > 0 && !child(child(ownerNode, category), name)) {
            window->Tree()->expandItem(ownerNode);
            window->Tree()->expandItem(child(ownerNode, category));
            if (!idle())
                return false;
        }
        // An owner without children skips the expansion, so this lookup fails and show() returns
        // false.
        QTreeWidgetItem *node = child(child(ownerNode, category), name);
        if (!node)
            return false;
        window->Tree()->setCurrentItem(node);
        // The signal is emitted straight away instead of simulating a mouse, so the window's
        // double-click handler runs at once with the node already current.
        emit window->Tree()->itemDoubleClicked(node, 0);
        return true;
    }

    // Only tabs that are visible are listed, in index order, so the comparisons below check both
    // which pages show and their order.
    QStringList visibleTabs() const
    {
        QStringList tabs;
        QTabWidget *pages = window->InfoPages();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                tabs << pages->tabText(i);
        return tabs;
    }

    // A QPointer so the window can delete itself on close: the closing test reads isNull()
    // afterwards, and TearDown then deletes nothing.
    QPointer<TDBNav> window;
};

TEST_F(DBNavTest, OpensOnItsTwoSessions)
{
    open();
    // The title starts with two spaces and names the logon as user@database in lower case, the
    // same text the status bar's first panel shows.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("  DB Navigator - [demo@demo]"));
    EXPECT_EQ(window->StatusBar()->PanelText(0), QStringLiteral("demo@demo"));
    EXPECT_TRUE(window->DataSession()->Connected());
    EXPECT_TRUE(window->TreeSession()->Connected());
    // The two sessions are separate objects. The grid's data set uses the data session, as the
    // table data test checks, and the tree reads on the tree session.
    EXPECT_NE(window->DataSession(), window->TreeSession());
    EXPECT_FALSE(window->InfoPages()->isVisible());
    // The tree shows every kind and its reads log its session on.
    TDBNavTreeView *tree = window->Tree();
    // Shifting 1 by the kind count and subtracting one sets every kind bit. With three kinds, for
    // example, this is 0b1000 - 1 = 0b111.
    EXPECT_EQ(tree->Objects(), TQDOracleObjectSet((1u << OracleObjectKindCount) - 1));
    EXPECT_TRUE(tree->AutoConnect());
    EXPECT_TRUE(tree->RightClickSelect());
    EXPECT_EQ(tree->PopupMenu(), window->Popup());
    ASSERT_NE(topNode(QStringLiteral("DEMO")), nullptr);
    EXPECT_NE(topNode(QStringLiteral("Built In Procedures and Functions")), nullptr);
    // The window's menus merge into the main window's bar: Table and View, hidden until a
    // table or a view is shown.
    auto *bar = qobject_cast<QMenuBar *>(window->menuWidget());
    ASSERT_NE(bar, nullptr);
    // Exactly two actions on the bar, the Table and View menus, both hidden while no object is
    // shown.
    EXPECT_EQ(bar->actions().size(), 2);
    EXPECT_FALSE(window->TableMenu()->menuAction()->isVisible());
    EXPECT_FALSE(window->ViewMenu()->menuAction()->isVisible());
    // Any reported message fails the test, and the messages are joined with '|' in the failure
    // text.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DBNavTest, AUserWhoLogsOnOnlyAsSysdbaGetsTheTreeToo)
{
    StandinConfiguration config(
        QStringLiteral("sysdba.ini"), StandinConfiguration::SysdbaOnlyText());
    ASSERT_TRUE(config.written());
    // The same user without a connect-as mode is refused, and the constructor throws.
    EXPECT_THROW(TDBNav(nullptr, QStringLiteral("DEMO"), QStringLiteral("SYS"),
                     QStringLiteral("ORACLE"), QString()),
        std::exception);
    // Passing "SYSDBA" as the last argument makes both the data and the tree session connect as
    // SYSDBA, and the tree still fills.
    window = new TDBNav(nullptr, QStringLiteral("DEMO"), QStringLiteral("SYS"),
        QStringLiteral("ORACLE"), QStringLiteral("SYSDBA"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    ASSERT_TRUE(idle());
    EXPECT_EQ(window->DataSession()->ConnectAs(), caSYSDBA);
    EXPECT_EQ(window->TreeSession()->ConnectAs(), caSYSDBA);
    EXPECT_TRUE(window->TreeSession()->Connected());
    EXPECT_GT(window->Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DBNavTest, AFailedLogonLeavesNoWindow)
{
    // Counts the top-level widgets before and after the throwing constructor, so a half-built
    // window left behind by the failed logon would raise the count.
    const int before = int(QApplication::topLevelWidgets().size());
    EXPECT_THROW(TDBNav(nullptr, QStringLiteral("DEMO"), QStringLiteral("DEMO"),
                     QStringLiteral("wrong"), QString()),
        std::exception);
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), before);
}

TEST_F(DBNavTest, PagesAndMenusFollowTheKind)
{
    {
        // The setup session lives only in this block, so it is logged off before the window opens
        // its own two sessions.
        auto setup = LogOnDemo();
        // Errors are ignored, so a schema that already has the procedure or the function does not
        // stop the test.
        RunSqlIgnoringErrors(
            *setup, QStringLiteral("create procedure touch_emp is begin null; end;"));
        RunSqlIgnoringErrors(*setup,
            QStringLiteral("create function emp_count return number is begin return 8; end;"));
        setup->LogOff();
    }
    open();
    struct Case {
        const char *category;
        const char *name;
        const char *type;
        QStringList tabs;
        bool tableMenu;
        bool viewMenu;
    };
    // The expected tabs for each kind, in tab order. Only a table shows the Table menu, only a
    // view shows the View menu, and a materialized view shows neither.
    const Case cases[] = {
        { "Tables", "EMP", "Table", { "Overview", "Data" }, true, false },
        { "Views", "EMP_DEPT", "View", { "Overview", "View Source", "Data" }, false, true },
        { "Materialized Views", "DEPT_SUMMARY", "Materialized View",
            { "Overview", "Materialized View Source", "Data" }, false, false },
        { "Packages", "EMP_API", "Package", { "Overview", "Package Specification", "Package Body" },
            false, false },
        { "Procedures", "TOUCH_EMP", "Procedure", { "Overview", "Source" }, false, false },
        { "Functions", "EMP_COUNT", "Function", { "Overview", "Source" }, false, false },
        { "Triggers", "EMP_BIU", "Trigger", { "Overview", "Source" }, false, false },
        { "Sequences", "EMP_SEQ", "Sequence", { "Overview" }, false, false },
    };
    // Each case goes through show(), so the owner and its category are expanded and read on the
    // first case that needs them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(show(QLatin1String(c.category), QLatin1String(c.name)));
        EXPECT_TRUE(window->InfoPages()->isVisible());
        // Every object opens on the Overview page, whatever page was current for the previous
        // object.
        EXPECT_EQ(window->InfoPages()->currentIndex(), int(TDBNav::PageOverview));
        EXPECT_EQ(visibleTabs(), c.tabs);
        EXPECT_EQ(window->ObjType()->text(), QLatin1String(c.type));
        EXPECT_EQ(window->ObjOwner()->text(), QStringLiteral("DEMO"));
        EXPECT_EQ(window->ObjName()->text(), QLatin1String(c.name));
        EXPECT_EQ(window->TableMenu()->menuAction()->isVisible(), c.tableMenu);
        EXPECT_EQ(window->ViewMenu()->menuAction()->isVisible(), c.viewMenu);
        // Every kind has its description on the Overview page.
        EXPECT_TRUE(window->Overview()->toPlainText().startsWith(QStringLiteral("Description")))
            << window->Overview()->toPlainText().left(200).toStdString();
        // The Data page is given the object's name only for kinds that have a Data tab. For the
        // others its table name is cleared, so nothing stale from the previous table stays behind.
        if (c.tabs.contains(QStringLiteral("Data")))
            EXPECT_EQ(window->DataPage()->TableName(), QLatin1String(c.name));
        else
            EXPECT_TRUE(window->DataPage()->TableName().isEmpty());
    }

    // The package's two sources go to their own pages.
    ASSERT_TRUE(show(QStringLiteral("Packages"), QStringLiteral("EMP_API")));
    EXPECT_TRUE(window->Source1()->Text().contains(QStringLiteral("package emp_api is")));
    EXPECT_FALSE(window->Source1()->Text().contains(QStringLiteral("package body")));
    EXPECT_TRUE(window->Source2()->Text().contains(QStringLiteral("package body emp_api")));
    // A sequence's description is all it shows; the sources are cleared.
    ASSERT_TRUE(show(QStringLiteral("Sequences"), QStringLiteral("EMP_SEQ")));
    EXPECT_TRUE(window->Source1()->Text().isEmpty());
    EXPECT_TRUE(window->Source2()->Text().isEmpty());
    // A built-in function of the server.
    QTreeWidgetItem *builtins = topNode(QStringLiteral("Built In Procedures and Functions"));
    ASSERT_NE(builtins, nullptr);
    // The built-in root is read lazily on expansion like an owner, so the test waits for the
    // reader before looking for its Functions category.
    window->Tree()->expandItem(builtins);
    ASSERT_TRUE(idle());
    QTreeWidgetItem *functions = child(builtins, QStringLiteral("Functions"));
    ASSERT_NE(functions, nullptr);
    ASSERT_GT(functions->childCount(), 0);
    // Makes the first built-in function current and uses Show Description instead of a double
    // click. A built-in shows only the Overview page, with type "Built In" and owner SYS.
    window->Tree()->setCurrentItem(functions->child(0));
    window->ShowDescriptionClick();
    EXPECT_EQ(visibleTabs(), QStringList { QStringLiteral("Overview") });
    EXPECT_EQ(window->ObjType()->text(), QStringLiteral("Built In"));
    EXPECT_EQ(window->ObjOwner()->text(), QStringLiteral("SYS"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DBNavTest, ThePopupOffersADescriptionForObjectsOnly)
{
    open();
    QTreeWidgetItem *demo = topNode(QStringLiteral("DEMO"));
    ASSERT_NE(demo, nullptr);
    // With the owner node current, the popup's about-to-show handler hides Show Description.
    window->Tree()->setCurrentItem(demo);
    window->mnuDBNavPopupPopup();
    EXPECT_FALSE(window->ShowDescriptionAction()->isVisible());
    // Without an object, Show Description does nothing.
    window->ShowDescriptionClick();
    EXPECT_FALSE(window->InfoPages()->isVisible());
    window->Tree()->setCurrentItem(
        child(child(demo, QStringLiteral("Tables")), QStringLiteral("DEPT")));
    window->mnuDBNavPopupPopup();
    EXPECT_TRUE(window->ShowDescriptionAction()->isVisible());
    // Triggering the now visible action shows the selected table as a double click would.
    window->ShowDescriptionAction()->trigger();
    EXPECT_EQ(window->ObjName()->text(), QStringLiteral("DEPT"));
    QStringList items;
    for (QAction *action : window->Popup()->actions())
        items << action->text();
    // The popup's actions in order; the empty text is the separator between Show Description and
    // the expand and collapse items.
    EXPECT_EQ(items,
        QStringList(
            { "Show Description", "", "Expand", "Expand All", "Collapse", "Collapse All" }));
}

TEST_F(DBNavTest, ATableShownHasItsRowsAndEditableGrid)
{
    open();
    ASSERT_TRUE(show(QStringLiteral("Tables"), QStringLiteral("EMP")));
    // The Table menu's Execute Query runs the query on the data session, also while the Data
    // page is not the one shown.
    window->TableMenu()->actions().at(0)->trigger();
    ASSERT_TRUE(waitFor([&] { return !window->DataPage()->Busy(); }));
    window->InfoPages()->setCurrentIndex(TDBNav::PageData);
    // Processing events after switching pages lets the grid show the rows already read.
    QApplication::processEvents();
    EXPECT_EQ(window->DataPage()->GridModel()->rowCount(), 8);
    EXPECT_FALSE(window->DataPage()->DataSet()->ReadOnly());
    // The status panel reads current row over row count: "1/8" is the first of EMP's 8 rows.
    EXPECT_EQ(window->DataPage()->GridStatus()->PanelText(0), QStringLiteral("1/8"));
    EXPECT_EQ(window->DataPage()->DataSet()->Session(), window->DataSession());
    // The columns fit what they show.
    QTableView *grid = window->DataPage()->Grid();
    const QFontMetrics metrics(grid->font());
    // For every column, the width must exceed the widest cell text, measured with the grid's own
    // font metrics.
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        int widest = 0;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            widest = std::max(widest,
                metrics.horizontalAdvance(grid->model()->index(row, column).data().toString()));
        EXPECT_GT(grid->columnWidth(column), widest) << column;
    }

    // Another object empties the grid and the WHERE text.
    window->DataPage()->WhereMemo()->setPlainText(QStringLiteral("where sal > 1"));
    ASSERT_TRUE(show(QStringLiteral("Views"), QStringLiteral("EMP_DEPT")));
    EXPECT_FALSE(window->DataPage()->DataSet()->Active());
    EXPECT_TRUE(window->DataPage()->WhereMemo()->toPlainText().isEmpty());
    EXPECT_TRUE(window->DataPage()->GridStatus()->PanelText(0).isEmpty());
    // The view's query runs through the page itself. Its data set is read-only, unlike the
    // table's, and it returns 7 rows.
    window->DataPage()->Execute();
    ASSERT_TRUE(waitFor([&] { return !window->DataPage()->Busy(); }));
    EXPECT_TRUE(window->DataPage()->DataSet()->ReadOnly());
    EXPECT_EQ(window->DataPage()->GridModel()->rowCount(), 7);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DBNavTest, ClosingDuringAQueryAsksAndClosesCleanlyOnYes)
{
    open();
    ASSERT_TRUE(show(QStringLiteral("Tables"), QStringLiteral("EMP")));
    QLibrary standin(standinLibraryPath());
    auto setRowDelay
        = reinterpret_cast<int (*)(void *, int)>(standin.resolve("qdsi_set_row_delay"));
    ASSERT_NE(setRowDelay, nullptr);
    void *svc = StandinHooks::get().ServiceOf(*window->DataSession());
    setRowDelay(svc, 1000);
    window->DataPage()->Execute();
    ASSERT_TRUE(waitFor([&] { return StandinHooks::get().callInProgress(svc) == 1; }));

    // The scripted answer to the question is No: close() returns false, the window stays visible,
    // and the query keeps running.
    answers = { mrNo };
    EXPECT_FALSE(window->close());
    EXPECT_EQ(questions, QStringList { QStringLiteral("Cancel the current query?") });
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->DataPage()->Busy());

    answers = { mrYes };
    // Delete-on-close is turned on before the Yes answer. Sending the deferred-delete events runs
    // the window's deletion now, so the QPointer is null right after. The question has been asked
    // once per close, two in all.
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

} // namespace
} // namespace qd::test
