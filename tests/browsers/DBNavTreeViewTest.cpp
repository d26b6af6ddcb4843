// The navigator tree against the stand-in: the owners query, the logon user's node, lazy
// reads of owners, sub-objects and built-ins, cancelling and errors, hints, description pages;
// and the navigator frame's buttons and popups.

#include "browsers/DBNavTreeView.h"
#include "browsers/DBNavTreeViewFrame.h"
#include "browsers/NavigatorImages.h"
#include "classlib/StringList.h"
#include "common/ScriptedScreensTest.h"
#include "common/StandinSession.h"
#include "shell/NodeHints.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QToolButton>
#include <QToolTip>

#include <memory>

namespace qd::test {
namespace {

// Two databases of the stand-in with the sample schema in DEMO: QDNAV with an unquoted SCOTT,
// QDMIX with a quoted mixed-case "Scott" who owns MIXED_ONLY. (The stand-in keeps schemas in
// files whose names ignore case, so the two cannot share a database.)
class NavigatorTest : public ScriptedScreensTest {
protected:
    // The unquoted-SCOTT database; logOn() uses it by default.
    static constexpr const char *Alias = "QDNAV";
    // The database where the quoted mixed-case user lives.
    static constexpr const char *MixedAlias = "QDMIX";

    void SetUp() override
    {
        ScriptedScreensTest::SetUp();
        ASSERT_TRUE(StandinHooks::get().complete());
        static const QString config = writeConfiguration();
        ASSERT_FALSE(config.isEmpty());
        qputenv("QD_STANDIN_CONFIG", QFile::encodeName(config));
        // Once per process, the quoted user "Scott" creates MIXED_ONLY in QDMIX, so the mixed-case
        // owner has a table of its own to show.
        static bool built = false;
        if (!built) {
            auto mixed = logOn(
                QStringLiteral("\"Scott\""), QStringLiteral("tiger"), QLatin1String(MixedAlias));
            RunSqlIgnoringErrors(*mixed, QStringLiteral("create table mixed_only (x number)"));
            mixed->LogOff();
            built = true;
        }
        LoadNavigatorImages();
    }

    void TearDown() override
    {
        // The tree goes before the session it reads on is logged off.
        tree.reset();
        LogOffQuietly(session);
        qunsetenv("QD_STANDIN_CONFIG");
        ScriptedScreensTest::TearDown();
    }

    static QString writeConfiguration()
    {
        // The file goes in the program directory; an empty path is returned when it cannot be
        // opened, which SetUp asserts against.
        const QString path = QDir(programDirectory()).filePath(QStringLiteral("nav-standin.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        // Each alias names its own directory and the sample schema. The user section for the
        // mixed-case user keeps the quotes in its name.
        file.write("[alias QDNAV]\ndirectory = nav-db\ndemo = yes\n"
                   "[user DEMO@QDNAV]\npassword = DEMO\n"
                   "[user SCOTT@QDNAV]\npassword = tiger\n"
                   "[alias QDMIX]\ndirectory = mix-db\ndemo = yes\n"
                   "[user DEMO@QDMIX]\npassword = DEMO\n"
                   "[user \"Scott\"@QDMIX]\npassword = tiger\n");
        return path;
    }

    // The session is made thread-safe before logon. The logon database defaults to the QDNAV
    // alias.
    static std::unique_ptr<TOracleSession> logOn(
        const QString &user, const QString &password, const QString &alias = QLatin1String(Alias))
    {
        auto s = std::make_unique<TOracleSession>();
        s->SetThreadSafe(true);
        s->SetLogonUsername(user);
        s->SetLogonPassword(password);
        s->SetLogonDatabase(alias);
        s->LogOn();
        return s;
    }

    // A tree on a session of user (logged on unless autoConnect) showing objects.
    void makeTree(TQDOracleObjectSet objects, const QString &user = QStringLiteral("DEMO"),
        const QString &password = QStringLiteral("DEMO"), bool showSubItems = false,
        const QString &alias = QLatin1String(Alias))
    {
        // Replaces any earlier session; the test that loops over cases resets the tree and logs
        // off before each new call.
        session = logOn(user, password, alias);
        tree = std::make_unique<TDBNavTreeView>();
        tree->SetOracleSession(session.get());
        tree->SetObjects(objects);
        tree->SetShowSubItems(showSubItems);
        // Discards what the logon itself traced, so the next takeTrace() holds only the tree's
        // statements.
        takeTrace();
    }

    QStringList takeTrace() const
    {
        return StandinHooks::get().takeTrace(StandinHooks::get().ServiceOf(*session));
    }

    bool idle(int timeoutMs = 60000)
    {
        // Waits up to 60 s by default for every reader of the tree to finish.
        return waitFor([&] { return tree->RunningReads() == 0; }, timeoutMs);
    }

    // Reads the owners (and the logon user's objects) to the end.
    void readAll()
    {
        // ReadDatabase starts the owners read, and the logon user's objects follow it; idle()
        // waits for both.
        tree->ReadDatabase();
        ASSERT_TRUE(idle());
    }

    QTreeWidgetItem *topNode(const QString &text) const
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == text)
                return tree->topLevelItem(i);
        return nullptr;
    }

    static QTreeWidgetItem *child(QTreeWidgetItem *node, const QString &text)
    {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    }

    // Column-0 texts of the direct children in order; a null node gives an empty list.
    static QStringList childTexts(const QTreeWidgetItem *node)
    {
        QStringList texts;
        for (int i = 0; node && i < node->childCount(); ++i)
            texts << node->child(i)->text(0);
        return texts;
    }

    // Counts the statements that contain part, ignoring case. Five owner-filtered object queries,
    // for example, give 5 for "where owner = :obj_owner".
    static int countMatching(const QStringList &trace, const QString &part)
    {
        int n = 0;
        for (const QString &text : trace)
            n += text.contains(part, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }

    // A delay per row longer than a test may run: a read that is not broken off never ends.
    static constexpr int Endless = 600000;

    void setRowDelay(int milliseconds)
    {
        using SetRowDelay = int (*)(void *, int);
        // The library handle is static and so loaded once. The hook is resolved on each call and
        // must return 0 for this session's service.
        static QLibrary library(standinLibraryPath());
        auto set = reinterpret_cast<SetRowDelay>(library.resolve("qdsi_set_row_delay"));
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set(StandinHooks::get().ServiceOf(*session), milliseconds), 0);
    }

    // The kind set most tests use: tables and views only.
    static constexpr TQDOracleObjectSet tablesAndViews
        = OracleObjectBit(ooTable) | OracleObjectBit(ooView);

    std::unique_ptr<TOracleSession> session;
    std::unique_ptr<TDBNavTreeView> tree;
};

// ---- Owners ----------------------------------------------------------------------------------

TEST_F(NavigatorTest, OwnersQueryListsTheCatalogueKindsInOrder)
{
    makeTree(tablesAndViews | OracleObjectBit(ooBuiltin));
    readAll();
    const QStringList trace = takeTrace();
    ASSERT_FALSE(trace.isEmpty());
    // The first traced statement is the owners query, with the catalogue kinds in the IN list in
    // the order TABLE, VIEW. The built-in kind adds nothing to it.
    EXPECT_EQ(trace.first(),
        QStringLiteral(
            "select distinct owner from all_objects where object_type IN ('TABLE', 'VIEW')"));
    for (const char *owner : { "DEMO", "SCOTT" }) {
        SCOPED_TRACE(owner);
        QTreeWidgetItem *node = topNode(QLatin1String(owner));
        ASSERT_NE(node, nullptr);
        // Each owner gets one category node per chosen kind, in the same order as the query's
        // kinds.
        EXPECT_EQ(childTexts(node), (QStringList { "Tables", "Views" }));
    }
    // The built-in root comes last, never from the owners query.
    QTreeWidgetItem *last = tree->topLevelItem(tree->topLevelItemCount() - 1);
    EXPECT_EQ(last->text(0), TDBNavTreeView::BuiltinRootText);
    EXPECT_EQ(childTexts(last), (QStringList { "Procedures", "Functions" }));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(NavigatorTest, WithoutKindsOrUnconnectedNothingIsRead)
{
    // An empty kind set makes ReadDatabase do nothing: no nodes, and no statements traced.
    makeTree(0);
    readAll();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(takeTrace().isEmpty());
    // Unconnected without AutoConnect: silent, unchanged.
    session->LogOff();
    tree->SetObjects(tablesAndViews);
    readAll();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_FALSE(session->Connected());
    EXPECT_TRUE(messages.isEmpty());
    // With AutoConnect the reader logs on.
    tree->SetAutoConnect(true);
    readAll();
    EXPECT_TRUE(session->Connected());
    EXPECT_NE(topNode(QStringLiteral("DEMO")), nullptr);
}

TEST_F(NavigatorTest, TheLogonUsersOwnerIsSelectedAndRead)
{
    struct Case {
        const char *alias;
        const char *user;
        const char *selected;
        const char *table; // a table that owner shows
    };
    // The quoted mixed-case user is selected under its exact name "Scott"; the unquoted user in
    // either case is selected as SCOTT.
    const Case cases[] = {
        { MixedAlias, "\"Scott\"", "Scott", "MIXED_ONLY" },
        { Alias, "scott", "SCOTT", "EMP" },
        { Alias, "SCOTT", "SCOTT", "EMP" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        makeTree(tablesAndViews, QLatin1String(c.user), QStringLiteral("tiger"), false,
            QLatin1String(c.alias));
        readAll();
        // After the read, the logon user's owner node is current, expanded and already read.
        QTreeWidgetItem *current = tree->currentItem();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->text(0), QLatin1String(c.selected));
        EXPECT_TRUE(current->isExpanded());
        EXPECT_TRUE(TDBNavTreeView::OwnerRead(current));
        const QStringList tables = childTexts(child(current, QStringLiteral("Tables")));
        EXPECT_TRUE(tables.contains(QLatin1String(c.table))) << tables.join(u',').toStdString();
        // The records carry the owner as the catalogue gave it.
        QTreeWidgetItem *table
            = child(child(current, QStringLiteral("Tables")), QLatin1String(c.table));
        ASSERT_NE(table, nullptr);
        const TDBNavRec *record = tree->NodeRecord(table);
        ASSERT_NE(record, nullptr);
        // The record's owner is the catalogue's spelling ("Scott" or "SCOTT"), not the logon text.
        // Its instance is the alias the session used.
        EXPECT_EQ(record->ObjectOwner, QLatin1String(c.selected));
        EXPECT_EQ(record->ObjectName, QLatin1String(c.table));
        EXPECT_EQ(record->ObjectType, ooTable);
        EXPECT_EQ(record->ObjectInstance, QLatin1String(c.alias));
        EXPECT_EQ(record->DragData, QLatin1String(c.table));
        // Reset and logged off at the end of each case, so the next makeTree starts on a fresh
        // session.
        tree.reset();
        LogOffQuietly(session);
    }
    EXPECT_TRUE(messages.isEmpty());
}

// ---- Lazy reads --------------------------------------------------------------------------------

TEST_F(NavigatorTest, AnOwnerIsReadOnceAndShowsItsObjectsInOrder)
{
    makeTree(tablesAndViews | OracleObjectBit(ooPackage) | OracleObjectBit(ooTrigger)
        | OracleObjectBit(ooSequence));
    readAll();
    // Drops the owners query's trace, so only SCOTT's object reads are counted below.
    takeTrace();
    QTreeWidgetItem *scott = topNode(QStringLiteral("SCOTT"));
    ASSERT_NE(scott, nullptr);
    EXPECT_FALSE(TDBNavTreeView::OwnerRead(scott));
    // Expanding an unread owner is undone at once while a reader starts. During the read the tree
    // is disabled with a yellow base colour, and the reader expands the node when it is done.
    scott->setExpanded(true);
    // The reader expands the node once its objects are read.
    EXPECT_FALSE(scott->isExpanded());
    EXPECT_EQ(tree->RunningReads(), 1);
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(Qt::yellow));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_NE(tree->palette().color(QPalette::Base), QColor(Qt::yellow));
    EXPECT_TRUE(scott->isExpanded());
    const QStringList first = takeTrace();
    // One owner-filtered query per chosen kind: tables, views, packages, triggers and sequences
    // make 5.
    EXPECT_EQ(countMatching(first, QStringLiteral("where owner = :obj_owner")), 5);
    const QStringList tables = childTexts(child(scott, QStringLiteral("Tables")));
    EXPECT_TRUE(tables.contains(QStringLiteral("DEPT")));
    EXPECT_TRUE(tables.contains(QStringLiteral("EMP")));
    // The table names must already be sorted, so sorting a copy leaves it equal.
    QStringList sorted = tables;
    sorted.sort();
    EXPECT_EQ(tables, sorted);
    EXPECT_EQ(childTexts(child(scott, QStringLiteral("Views"))), QStringList { "EMP_DEPT" });
    EXPECT_EQ(childTexts(child(scott, QStringLiteral("Packages"))), QStringList { "EMP_API" });
    EXPECT_EQ(childTexts(child(scott, QStringLiteral("Triggers"))), QStringList { "EMP_BIU" });
    EXPECT_EQ(childTexts(child(scott, QStringLiteral("Sequences"))), QStringList { "EMP_SEQ" });

    // Collapsing and expanding a read owner again starts no reader and traces no statement.
    scott->setExpanded(false);
    scott->setExpanded(true);
    EXPECT_TRUE(scott->isExpanded());
    EXPECT_EQ(tree->RunningReads(), 0);
    EXPECT_TRUE(takeTrace().isEmpty());
}

TEST_F(NavigatorTest, AnObjectNodeShowsItsRecordsNameAndItsKindsImage)
{
    // The last argument turns sub-items on, so table nodes can be expanded to their columns.
    makeTree(OracleObjectBit(ooTable) | OracleObjectBit(ooSequence), QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), true);
    readAll();
    QTreeWidgetItem *demo = topNode(QStringLiteral("DEMO"));
    struct Case {
        const char *category, *object;
        TQDOracleObjects kind;
    };
    for (const Case &c :
        { Case { "Tables", "EMP", ooTable }, Case { "Sequences", "EMP_SEQ", ooSequence } }) {
        SCOPED_TRACE(c.object);
        QTreeWidgetItem *node
            = child(child(demo, QLatin1String(c.category)), QLatin1String(c.object));
        ASSERT_NE(node, nullptr);
        const TDBNavRec *record = tree->NodeRecord(node);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->ObjectName, QLatin1String(c.object));
        EXPECT_EQ(record->ObjectOwner, QStringLiteral("DEMO"));
        EXPECT_EQ(record->ObjectType, c.kind);
        EXPECT_EQ(record->DragData, QLatin1String(c.object));
        // The record travels in the node's data as well, as the node's caption and image do.
        EXPECT_EQ(node->data(0, TDBNavTreeView::RecordRole).value<quintptr>(),
            reinterpret_cast<quintptr>(record));
        EXPECT_EQ(node->data(0, Qt::DisplayRole).toString(), QLatin1String(c.object));
        EXPECT_FALSE(node->icon(0).isNull());
        // The second argument of KindIcon picks the image: false for an object node, true for a
        // sub-object node, as the EMPNO check below uses.
        EXPECT_EQ(node->icon(0).cacheKey(), tree->KindIcon(c.kind, false).cacheKey());
        // What the view is given of the node is the same.
        const QModelIndex index = tree->indexFromItem(node);
        EXPECT_EQ(index.data().toString(), QLatin1String(c.object));
        EXPECT_EQ(index.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
            tree->KindIcon(c.kind, false).cacheKey());
    }
    // A sub-object node is named after the sub-object, with the kind's sub-object image.
    QTreeWidgetItem *emp = child(child(demo, QStringLiteral("Tables")), QStringLiteral("EMP"));
    emp->setExpanded(true);
    ASSERT_TRUE(idle());
    ASSERT_GT(emp->childCount(), 0);
    EXPECT_EQ(emp->child(0)->text(0), QStringLiteral("EMPNO"));
    EXPECT_EQ(tree->NodeRecord(emp->child(0))->SubObjectName, QStringLiteral("EMPNO"));
    EXPECT_EQ(emp->child(0)->icon(0).cacheKey(), tree->KindIcon(ooTable, true).cacheKey());
    // A caption set on a node takes the place of the record's name; the record stays.
    const TDBNavRec *record = tree->NodeRecord(emp);
    // A caption set by hand replaces the shown text, while the node keeps the same record, still
    // named EMP.
    emp->setText(0, QStringLiteral("renamed"));
    EXPECT_EQ(emp->text(0), QStringLiteral("renamed"));
    EXPECT_EQ(tree->NodeRecord(emp), record);
    EXPECT_EQ(record->ObjectName, QStringLiteral("EMP"));
}

TEST_F(NavigatorTest, SubObjectsAreReadOnceAndOnlyForKindsThatHaveThem)
{
    makeTree(OracleObjectBit(ooTable) | OracleObjectBit(ooPackage) | OracleObjectBit(ooTrigger),
        QStringLiteral("DEMO"), QStringLiteral("DEMO"), true);
    readAll();
    QTreeWidgetItem *demo = topNode(QStringLiteral("DEMO"));
    QTreeWidgetItem *emp = child(child(demo, QStringLiteral("Tables")), QStringLiteral("EMP"));
    ASSERT_NE(emp, nullptr);
    // Before its sub-objects are read, a table node holds one placeholder child.
    EXPECT_EQ(childTexts(emp), QStringList { TDBNavTreeView::PlaceholderText });
    takeTrace();
    // Expanding EMP reads its columns with one all_tab_columns query. The first column comes
    // first, and each column record keeps the table name, with the column as sub-object name and
    // drag text.
    emp->setExpanded(true);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(emp->isExpanded());
    const QStringList columns = childTexts(emp);
    EXPECT_EQ(columns.value(0), QStringLiteral("EMPNO"));
    EXPECT_TRUE(columns.contains(QStringLiteral("DEPTNO")));
    const TDBNavRec *column = tree->NodeRecord(emp->child(0));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->SubType, osoColumn);
    EXPECT_EQ(column->ObjectName, QStringLiteral("EMP"));
    EXPECT_EQ(column->SubObjectName, QStringLiteral("EMPNO"));
    EXPECT_EQ(column->DragData, QStringLiteral("EMPNO"));
    // The SubObjectsRead flag on the record is what keeps the second expansion below from reading
    // again, so its trace is empty.
    EXPECT_TRUE(tree->NodeRecord(emp)->SubObjectsRead);
    EXPECT_EQ(countMatching(takeTrace(), QStringLiteral("from all_tab_columns")), 1);
    emp->setExpanded(false);
    emp->setExpanded(true);
    EXPECT_TRUE(takeTrace().isEmpty());

    // Package members are named after their package.
    QTreeWidgetItem *package
        = child(child(demo, QStringLiteral("Packages")), QStringLiteral("EMP_API"));
    ASSERT_NE(package, nullptr);
    package->setExpanded(true);
    ASSERT_TRUE(idle());
    // A package's members are listed under it, and a member's drag text is qualified by the
    // package, as in EMP_API.RAISE_SALARY.
    EXPECT_EQ(childTexts(package), (QStringList { "HEADCOUNT", "RAISE_SALARY" }));
    EXPECT_EQ(
        tree->NodeRecord(package->child(1))->DragData, QStringLiteral("EMP_API.RAISE_SALARY"));
    EXPECT_EQ(countMatching(takeTrace(), QStringLiteral("from all_arguments")), 1);

    // A trigger has no sub-objects: no placeholder, and its expansion starts no reader.
    QTreeWidgetItem *trigger
        = child(child(demo, QStringLiteral("Triggers")), QStringLiteral("EMP_BIU"));
    ASSERT_NE(trigger, nullptr);
    // A trigger node gets no placeholder child. Asking CanExpand leaves RunningReads at zero and
    // traces nothing.
    EXPECT_EQ(trigger->childCount(), 0);
    EXPECT_TRUE(tree->CanExpand(trigger));
    EXPECT_EQ(tree->RunningReads(), 0);
    EXPECT_TRUE(takeTrace().isEmpty());
}

TEST_F(NavigatorTest, TheBuiltInRootListsStandardProceduresAndFunctions)
{
    makeTree(OracleObjectBit(ooTable) | OracleObjectBit(ooBuiltin));
    readAll();
    QTreeWidgetItem *root = topNode(TDBNavTreeView::BuiltinRootText);
    ASSERT_NE(root, nullptr);
    // Expanding the built-in root starts a reader; the procedures and the functions are split into
    // their own categories.
    root->setExpanded(true);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(root->isExpanded());
    const QStringList procedures = childTexts(child(root, QStringLiteral("Procedures")));
    const QStringList functions = childTexts(child(root, QStringLiteral("Functions")));
    EXPECT_TRUE(procedures.contains(QStringLiteral("COMMIT")));
    EXPECT_TRUE(procedures.contains(QStringLiteral("SAVEPOINT")));
    EXPECT_FALSE(procedures.contains(QStringLiteral("NVL")));
    EXPECT_TRUE(functions.contains(QStringLiteral("NVL")));
    EXPECT_TRUE(functions.contains(QStringLiteral("SYSDATE")));
    EXPECT_FALSE(functions.contains(QStringLiteral("COMMIT")));
    const TDBNavRec *nvl
        = tree->NodeRecord(child(child(root, QStringLiteral("Functions")), QStringLiteral("NVL")));
    ASSERT_NE(nvl, nullptr);
    // Built-in records are owned by SYS and have no sub-objects.
    EXPECT_EQ(nvl->ObjectOwner, QStringLiteral("SYS"));
    EXPECT_EQ(nvl->ObjectType, ooBuiltin);
    EXPECT_FALSE(nvl->HasSubObjects);
}

// ---- Cancelling and errors
// -----------------------------------------------------------------------

TEST_F(NavigatorTest, ASecondReadCancelsASlowOneSilentlyAndReadsOnceMore)
{
    makeTree(tablesAndViews);
    setRowDelay(Endless);
    int finished = 0;
    // The handler sets the row delay back to 0 after the first finished read, so the read that
    // follows the break goes at the usual pace.
    QObject::connect(tree.get(), &TDBNavTreeView::readFinished, [&] {
        // The read once more goes at the usual pace.
        if (++finished == 1)
            setRowDelay(0);
    });
    tree->ReadDatabase();
    ASSERT_TRUE(waitFor([&] {
        return StandinHooks::get().callInProgress(StandinHooks::get().ServiceOf(*session)) != 0;
    }));
    // Two more requests during the slow read: they break it off and are merged into one later
    // read.
    tree->ReadDatabase();
    tree->ReadDatabase();
    // The break ends the slow read, which would not end on its own.
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    // The broken-off read ends without reporting anything and leaves the tree empty.
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    // One more read, 2000 ms later, however often it was asked.
    ASSERT_TRUE(waitFor([&] { return topNode(QStringLiteral("DEMO")) != nullptr; }));
    ASSERT_TRUE(idle());
    // Sleeping 2300 ms and then processing events gives any further queued read time to start.
    // Only two owners queries are traced, the broken one and the single read after it.
    QThread::msleep(2300);
    QApplication::processEvents();
    EXPECT_EQ(tree->RunningReads(), 0);
    EXPECT_EQ(countMatching(takeTrace(), QStringLiteral("select distinct owner")), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(NavigatorTest, ALostConnectionIsShownOnce)
{
    makeTree(tablesAndViews);
    // The hook must return 0; the read that follows then fails on the lost connection.
    ASSERT_EQ(StandinHooks::get().loseConnection(StandinHooks::get().ServiceOf(*session)), 0);
    readAll();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    QApplication::processEvents();
    // Only one message is shown, carrying ORA-03113, and the tree is enabled again with no nodes.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("ORA-03113")))
        << messages.value(0).toStdString();
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(NavigatorTest, ClosingATreeDuringASlowReadIsClean)
{
    makeTree(tablesAndViews);
    setRowDelay(Endless);
    tree->ReadDatabase();
    ASSERT_TRUE(waitFor([&] {
        return StandinHooks::get().callInProgress(StandinHooks::get().ServiceOf(*session)) != 0;
    }));
    // The close breaks the read off: waiting for it, it would never end.
    tree.reset();
    setRowDelay(0);
    // The session is free again and nothing was reported.
    EXPECT_EQ(ScalarText(*session, QStringLiteral("select 'x' from dual")), QStringLiteral("x"));
    QApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty());
}

// ---- Hints and descriptions
// ----------------------------------------------------------------------

TEST_F(NavigatorTest, HintsAreKeptPerRecordButNeverForSequences)
{
    makeTree(OracleObjectBit(ooTable) | OracleObjectBit(ooSequence), QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), true);
    readAll();
    QTreeWidgetItem *demo = topNode(QStringLiteral("DEMO"));
    QTreeWidgetItem *emp = child(child(demo, QStringLiteral("Tables")), QStringLiteral("EMP"));
    emp->setExpanded(true);
    ASSERT_TRUE(idle());
    QTreeWidgetItem *empno = child(emp, QStringLiteral("EMPNO"));
    ASSERT_NE(empno, nullptr);
    takeTrace();
    QString hint;
    // The first hint for a column is read from the database, so statements are traced. The second
    // call gives the same text from the record's cache and traces none.
    tree->GetNodeHint(empno, *session, hint);
    EXPECT_FALSE(hint.isEmpty());
    EXPECT_FALSE(takeTrace().isEmpty());
    const QString first = hint;
    tree->GetNodeHint(empno, *session, hint);
    EXPECT_EQ(hint, first);
    EXPECT_TRUE(takeTrace().isEmpty());

    QTreeWidgetItem *sequence
        = child(child(demo, QStringLiteral("Sequences")), QStringLiteral("EMP_SEQ"));
    ASSERT_NE(sequence, nullptr);
    // A sequence's hint is never cached: each of the two calls traces statements again.
    for (int i = 0; i < 2; ++i) {
        tree->GetNodeHint(sequence, *session, hint);
        EXPECT_FALSE(takeTrace().isEmpty()) << "call " << i;
    }
    // Owner and category nodes have none.
    tree->GetNodeHint(demo, *session, hint);
    EXPECT_TRUE(hint.isEmpty());
    tree->GetNodeHint(child(demo, QStringLiteral("Tables")), *session, hint);
    EXPECT_TRUE(hint.isEmpty());
}

TEST_F(NavigatorTest, WhileAReaderRunsOnlyCachedHintsShow)
{
    makeTree(OracleObjectBit(ooTable) | OracleObjectBit(ooSequence), QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), true);
    readAll();
    QTreeWidgetItem *demo = topNode(QStringLiteral("DEMO"));
    QTreeWidgetItem *sequence
        = child(child(demo, QStringLiteral("Sequences")), QStringLiteral("EMP_SEQ"));
    QTreeWidgetItem *scott = topNode(QStringLiteral("SCOTT"));
    ASSERT_TRUE(sequence && scott);
    // With the endless delay, expanding SCOTT leaves a reader stuck on its first row.
    setRowDelay(Endless);
    scott->setExpanded(true);
    ASSERT_TRUE(waitFor([&] {
        return StandinHooks::get().callInProgress(StandinHooks::get().ServiceOf(*session)) != 0;
    }));
    // The hint does not wait for the reader, which would not end on its own.
    QString hint = QStringLiteral("stale");
    tree->GetNodeHint(sequence, *session, hint);
    EXPECT_TRUE(hint.isEmpty());
    setRowDelay(0);
    // The delay is reset first so the stopped reader can end, and idle() can then see no reads
    // running.
    tree->StopThreads();
    ASSERT_TRUE(idle());
}

TEST_F(NavigatorTest, DescriptionPagesFollowTheKind)
{
    makeTree(OracleObjectBit(ooTable));
    struct Case {
        TQDOracleObjects kind;
        QStringList pages;
    };
    // The expected description page captions per kind, in order. A type has no Description page,
    // only Attributes and Methods.
    const Case cases[] = {
        { ooTable, { "Description", "Foreign Keys", "Check Constraints", "Indexes" } },
        { ooView, { "Description", "Source" } },
        { ooMView, { "Description", "Source" } },
        { ooPackage, { "Description", "Package", "Package Body" } },
        { ooProcedure, { "Description", "Source" } },
        { ooFunction, { "Description", "Source" } },
        { ooTrigger, { "Description", "Source" } },
        { ooType, { "Attributes", "Methods" } },
        { ooBuiltin, { "Description" } },
        { ooSequence, { "Description" } },
    };
    // Owner, category and object nodes of a tree, the object carrying a record the test owns.
    auto *owner = new QTreeWidgetItem(tree.get(), QStringList { "DEMO" });
    auto *category = new QTreeWidgetItem(owner, QStringList { "Objects" });
    auto *object = new QTreeWidgetItem(category, QStringList { "EMP" });
    TDBNavRec record;
    record.ObjectOwner = QStringLiteral("DEMO");
    record.ObjectName = QStringLiteral("EMP");
    object->setData(
        0, TDBNavTreeView::RecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(&record)));
    // Change on a node without a record gives no current record; on the object it gives the test's
    // record.
    tree->Change(owner);
    EXPECT_EQ(tree->CurrentRec(), nullptr);
    tree->Change(object);
    EXPECT_EQ(tree->CurrentRec(), &record);
    for (const Case &c : cases) {
        SCOPED_TRACE(OracleObjectToString(c.kind).toStdString());
        // Only the record's kind changes between cases, so each GetDescription call pages the same
        // DEMO.EMP.
        record.ObjectType = c.kind;
        TStringList pages;
        tree->GetDescription(pages);
        QStringList captions;
        for (int i = 0; i < pages.Count(); ++i) {
            captions << pages[i];
            // Every page carries a TStringList in its object slot, which the caller deletes.
            auto *lines = static_cast<TStringList *>(pages.Objects(i));
            EXPECT_NE(lines, nullptr);
            delete lines;
        }
        EXPECT_EQ(captions, c.pages);
    }
    // The table's column page describes EMP for real.
    record.ObjectType = ooTable;
    TStringList pages;
    tree->GetDescription(pages);
    auto *columns = static_cast<TStringList *>(pages.Objects(0));
    // The first page of a table is its column description, naming EMPNO.
    EXPECT_TRUE(columns->Text().contains(QStringLiteral("EMPNO")));
    for (int i = 0; i < pages.Count(); ++i)
        delete static_cast<TStringList *>(pages.Objects(i));
    // A type's methods page is headed as the type, not as a package.
    record.ObjectType = ooType;
    TStringList typePages;
    tree->GetDescription(typePages);
    ASSERT_EQ(typePages.Count(), 2);
    auto *methods = static_cast<TStringList *>(typePages.Objects(1));
    ASSERT_GT(methods->Count(), 0);
    // For a type, the first line of the methods page is headed TYPE followed by the quoted owner
    // and name.
    EXPECT_EQ((*methods)[0], QStringLiteral("TYPE \"DEMO\".\"EMP\""));
    for (int i = 0; i < typePages.Count(); ++i)
        delete static_cast<TStringList *>(typePages.Objects(i));
    // The nodes are cleared while the stack record they point to still exists.
    tree->clear();
}

TEST_F(NavigatorTest, TheMainWindowsHintFilterShowsNodeHintsOverTheNode)
{
    // Installs the navigator hooks before the tree is made.
    InstallNavigatorHooks();
    makeTree(OracleObjectBit(ooTable), QStringLiteral("DEMO"), QStringLiteral("DEMO"), true);
    tree->resize(300, 600);
    tree->show();
    readAll();
    QTreeWidgetItem *emp = child(
        child(topNode(QStringLiteral("DEMO")), QStringLiteral("Tables")), QStringLiteral("EMP"));
    ASSERT_NE(emp, nullptr);
    emp->setExpanded(true);
    ASSERT_TRUE(idle());
    QTreeWidgetItem *empno = child(emp, QStringLiteral("EMPNO"));
    ASSERT_NE(empno, nullptr);
    // The tree is shown, sized and scrolled so that EMPNO has an on-screen rectangle for the
    // tooltip event.
    tree->scrollToItem(empno);
    QObject owner;
    // The hint filter is parented to a local object, so it is deleted when the test ends.
    new TNodeHintFilter(&owner);

    QString expected;
    tree->GetNodeHint(empno, *session, expected);
    ASSERT_FALSE(expected.isEmpty());
    const QPoint onColumn = tree->visualItemRect(empno).center();
    // A tooltip help event over the column, sent to the viewport, must show exactly the node's
    // hint.
    QHelpEvent help(QEvent::ToolTip, onColumn, tree->viewport()->mapToGlobal(onColumn));
    QApplication::sendEvent(tree->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), expected);
    QToolTip::hideText();

    // A category node is no object: its hint is left to the tree.
    QString hint;
    QRect area;
    const QPoint onCategory = tree->visualItemRect(emp->parent()).center();
    // FindNodeHint reports no hint over the category node. Over the column it gives the hint and
    // the item's visual rectangle as the area.
    EXPECT_FALSE(FindNodeHint(tree->viewport(), onCategory, hint, area));
    EXPECT_TRUE(FindNodeHint(tree->viewport(), onColumn, hint, area));
    EXPECT_EQ(area, tree->visualItemRect(empno));
    EXPECT_EQ(hint, expected);
}

// ---- The frame
// -----------------------------------------------------------------------------------

class NavigatorFrameTest : public NavigatorTest {
protected:
    // The frame's own tree is used with the frame's defaults for kinds and sub-items; only the
    // session is set before the read.
    void makeFrame()
    {
        session = logOn(QStringLiteral("DEMO"), QStringLiteral("DEMO"));
        frame = std::make_unique<TDBNavTreeViewFrame>();
        frame->resize(300, 400);
        frame->DBNavTreeView1()->SetOracleSession(session.get());
        frame->DBNavTreeView1()->ReadDatabase();
        // Waits for the owners read and the logon user's read, then drops their trace.
        ASSERT_TRUE(waitFor([&] { return frame->DBNavTreeView1()->RunningReads() == 0; }));
        takeTrace();
    }
    void TearDown() override
    {
        // The frame, and with it its tree, goes before the base TearDown logs off the session.
        frame.reset();
        NavigatorTest::TearDown();
    }
    TDBNavTreeView &navigator() const { return *frame->DBNavTreeView1(); }
    QTreeWidgetItem *owner(const char *name) const
    {
        for (int i = 0; i < navigator().topLevelItemCount(); ++i)
            if (navigator().topLevelItem(i)->text(0) == QLatin1String(name))
                return navigator().topLevelItem(i);
        return nullptr;
    }
    std::unique_ptr<TDBNavTreeViewFrame> frame;
};

TEST_F(NavigatorFrameTest, LaysOutFourSmallButtonsAboveTheTree)
{
    makeFrame();
    // A row 18 pixels high holds four 18-by-18 buttons, each placed at 1 + 18 × i: 1, 19, 37 and
    // 55.
    EXPECT_EQ(frame->pnlButtons()->height(), 18);
    const QToolButton *buttons[] = { frame->btnTvwExpand(), frame->btnTvwExpandAll(),
        frame->btnTvwCollapse(), frame->btnTvwCollapseAll() };
    const int lefts[] = { 1, 19, 37, 55 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons[i]->geometry(), QRect(lefts[i], 0, 18, 18));
        EXPECT_TRUE(buttons[i]->autoRaise());
    }
    EXPECT_EQ(navigator().indentation(), 19);
    // The frame's default kinds leave out materialized views and sequences; sub-items and
    // AutoConnect are off.
    const TQDOracleObjectSet expected = OracleObjectBit(ooTable) | OracleObjectBit(ooView)
        | OracleObjectBit(ooPackage) | OracleObjectBit(ooProcedure) | OracleObjectBit(ooFunction)
        | OracleObjectBit(ooTrigger) | OracleObjectBit(ooType) | OracleObjectBit(ooBuiltin);
    EXPECT_EQ(navigator().Objects(), expected);
    EXPECT_FALSE(navigator().ShowSubItems());
    EXPECT_FALSE(navigator().AutoConnect());
}

TEST_F(NavigatorFrameTest, ExpandAllOnAnUnreadOwnerStartsOneReaderAndGoesNoDeeper)
{
    makeFrame();
    QTreeWidgetItem *scott = owner("SCOTT");
    ASSERT_NE(scott, nullptr);
    navigator().setCurrentItem(scott);
    // Expand All on an unread owner starts one reader and expands only the owner once it is read,
    // not its categories. The owners query is not run again.
    frame->btnTvwExpandAll()->click();
    EXPECT_EQ(navigator().RunningReads(), 1);
    ASSERT_TRUE(waitFor([&] { return navigator().RunningReads() == 0; }));
    EXPECT_TRUE(scott->isExpanded());
    // The categories were not expanded in the same press.
    for (int i = 0; i < scott->childCount(); ++i)
        EXPECT_FALSE(scott->child(i)->isExpanded()) << scott->child(i)->text(0).toStdString();
    EXPECT_EQ(countMatching(takeTrace(), QStringLiteral("select distinct owner")), 0);
    // Now read, a second press opens everything below.
    frame->btnTvwExpandAll()->click();
    EXPECT_EQ(navigator().RunningReads(), 0);
    for (int i = 0; i < scott->childCount(); ++i)
        EXPECT_TRUE(scott->child(i)->isExpanded());
    // Collapse All closes the owner and its categories. Expand then opens only the current node,
    // and Collapse closes it again.
    frame->btnTvwCollapseAll()->click();
    EXPECT_FALSE(scott->isExpanded());
    EXPECT_FALSE(scott->child(0)->isExpanded());
    frame->btnTvwExpand()->click();
    EXPECT_TRUE(scott->isExpanded());
    EXPECT_FALSE(scott->child(0)->isExpanded());
    frame->btnTvwCollapse()->click();
    EXPECT_FALSE(scott->isExpanded());
}

TEST_F(NavigatorFrameTest, ButtonsDoNothingWhileAReaderRuns)
{
    makeFrame();
    QTreeWidgetItem *demo = owner("DEMO");
    QTreeWidgetItem *scott = owner("SCOTT");
    ASSERT_TRUE(demo && scott);
    ASSERT_TRUE(demo->isExpanded());
    navigator().setCurrentItem(demo);
    // A 300 ms delay per row keeps SCOTT's reader running while every button and click handler is
    // tried.
    setRowDelay(300);
    scott->setExpanded(true);
    ASSERT_EQ(navigator().RunningReads(), 1);
    frame->btnTvwCollapse()->click();
    frame->btnTvwCollapseAllClick();
    // Both collapses were ignored during the read, so DEMO is still expanded.
    EXPECT_TRUE(demo->isExpanded());
    navigator().setCurrentItem(demo->child(0));
    frame->ExpandAll1Click();
    frame->Expand1Click();
    EXPECT_FALSE(demo->child(0)->isExpanded());
    setRowDelay(0);
    // The delay is reset before StopThreads so the stopped reader can end; after that, the same
    // Expand press works.
    navigator().StopThreads();
    ASSERT_TRUE(waitFor([&] { return navigator().RunningReads() == 0; }));
    // Idle again, the same press works.
    frame->Expand1Click();
    EXPECT_TRUE(demo->child(0)->isExpanded());
}

TEST_F(NavigatorFrameTest, AMousePopupSelectsTheNodeUnderItAKeyboardPopupKeepsTheSelection)
{
    makeFrame();
    frame->show();
    QTreeWidgetItem *demo = owner("DEMO");
    QTreeWidgetItem *scott = owner("SCOTT");
    ASSERT_TRUE(demo && scott);
    navigator().setCurrentItem(demo);
    int popups = 0;
    // The hook passes each popup to the frame's handler and then marks it handled, so no menu
    // opens and the test does not block.
    navigator().OnContextPopup = [&](QObject *sender, const QPoint &pos, bool &handled) {
        ++popups;
        frame->DBNavTreeView1ContextPopup(sender, pos, handled);
        handled = true; // no menu in this test
    };
    const QPoint onScott = navigator().visualItemRect(scott).center();
    // A keyboard popup over SCOTT runs the handler but keeps DEMO current.
    QContextMenuEvent keyboard(
        QContextMenuEvent::Keyboard, onScott, navigator().viewport()->mapToGlobal(onScott));
    QApplication::sendEvent(navigator().viewport(), &keyboard);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(navigator().currentItem(), demo);
    // A mouse popup over SCOTT makes SCOTT current, since right-click selection is on.
    QContextMenuEvent mouse(
        QContextMenuEvent::Mouse, onScott, navigator().viewport()->mapToGlobal(onScott));
    QApplication::sendEvent(navigator().viewport(), &mouse);
    EXPECT_EQ(popups, 2);
    EXPECT_EQ(navigator().currentItem(), scott);
    // Without right-click selection the mouse leaves it too.
    navigator().setCurrentItem(demo);
    // With right-click selection off, the same mouse popup leaves DEMO current.
    navigator().SetRightClickSelect(false);
    QApplication::sendEvent(navigator().viewport(), &mouse);
    EXPECT_EQ(navigator().currentItem(), demo);
}

} // namespace
} // namespace qd::test
