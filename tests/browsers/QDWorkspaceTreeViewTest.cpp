// The workspace file: open, save, save as and close with their questions and events, elements
// the tree does not show kept byte for byte, removal of a selection, drags in and out, and the
// hints of stored database objects.
#include "browsers/QDWorkspaceTreeView.h"
#include "browsers/DBNavDrag.h"
#include "browsers/QDWorkspaceModel.h"
#include "browsers/SQLTreeBrowser.h"
#include "classlib/AtomicFileSyncHook.h"
#include "classlib/FileTools.h"
#include "common/FileLoadAnswer.h"
#include "common/ScriptedScreensTest.h"
#include "common/StandinSession.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <memory>

namespace qd::test {
namespace {

class WorkspaceFileTest : public ScriptedScreensTest {
protected:
    void SetUp() override
    {
        ScriptedScreensTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        tree.InitRootNodes();
        tree.SetFileDialog([this](bool save, const QString &) {
            ++dialogs;
            return save ? saveChoice : openChoice;
        });
        tree.SetEvents({ [this](bool ok) { events << QStringLiteral("open %1").arg(ok); },
            [this](bool ok) { events << QStringLiteral("save %1").arg(ok); },
            [this](bool ok) { events << QStringLiteral("saveas %1").arg(ok); },
            [this](bool ok) { events << QStringLiteral("close %1").arg(ok); }, {} });
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    static QByteArray bytesOf(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    int entries(TQDWorkspaceTreeView::Category category) const
    {
        const int rows = tree.model()->rowCount(tree.CategoryNode(category));
        EXPECT_EQ(rows, tree.EntryCount(category));
        return rows;
    }
    // The row-th entry of a category, or the row-th node under another node.
    QModelIndex entry(TQDWorkspaceTreeView::Category category, int row) const
    {
        return tree.model()->index(row, 0, tree.CategoryNode(category));
    }
    QModelIndex child(const QModelIndex &node, int row) const
    {
        return tree.model()->index(row, 0, node);
    }
    static QString caption(const QModelIndex &node) { return node.data().toString(); }
    static qint64 iconKey(const QModelIndex &node)
    {
        return node.data(Qt::DecorationRole).value<QIcon>().cacheKey();
    }

    QTemporaryDir dir;
    TQDWorkspaceTreeView tree;
    QString openChoice, saveChoice;
    int dialogs = 0;
    QStringList events;
};

// As the program writes it: CR LF between lines, none after the last.
const QByteArray kWorkspace = QByteArrayList {
    "<?xml version='1.0' encoding='ISO-8859-1' ?>",
    "<Main>",
    "  <SQLTree Type='tbtSQL' DirName='/w/' FileName='/w/a.sql'/>",
    "  <Bookmark Line='12' FileName='/w/a.sql'/>",
    "  <DBObject Type='ooTable' ObjectInstance='DEMO' ObjectOwner='DEMO' ObjectName='EMP' "
    "DragData='EMP' HintText=''>",
    "    <DBSubObject SubType='osoColumn' SubObjectName='ENAME' DragData='ENAME' "
    "HintText='VARCHAR2 (10)'/>",
    "  </DBObject>",
    "  <FileObject FileName='/w/notes.txt'/>",
    "</Main>",
}.join("\r\n");

TEST_F(WorkspaceFileTest, AnUnknownElementSurvivesOpenAndSaveByteForByte)
{
    write(path("a.qdk"), kWorkspace);
    tree.Open(path("a.qdk"), false);
    EXPECT_EQ(events, QStringList { "open 1" });
    EXPECT_EQ(tree.FileName(), path("a.qdk"));
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catSQL), 1);
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catOtherFiles), 1);
    ASSERT_EQ(entries(TQDWorkspaceTreeView::catDatabase), 1);
    const QModelIndex emp = entry(TQDWorkspaceTreeView::catDatabase, 0);
    EXPECT_EQ(caption(emp), QStringLiteral("DEMO.EMP@DEMO"));
    ASSERT_EQ(tree.model()->rowCount(emp), 1);
    EXPECT_EQ(caption(child(emp, 0)), QStringLiteral("ENAME"));
    EXPECT_EQ(child(emp, 0).parent(), emp);
    // The column's record takes the object's names from its parent element.
    const TDBNavRec column = tree.ObjectInfo(child(emp, 0))->AsTDBNavRec();
    EXPECT_EQ(column.ObjectOwner, QStringLiteral("DEMO"));
    EXPECT_EQ(column.SubType, osoColumn);
    EXPECT_THROW(tree.ObjectInfo(emp)->AsTSQLBrowserFileInfo(), Exception);
    EXPECT_FALSE(tree.Modified());
    ASSERT_TRUE(tree.Save());
    EXPECT_EQ(bytesOf(path("a.qdk")), kWorkspace);
}

TEST_F(WorkspaceFileTest, PathsWithQuotesRoundTrip)
{
    const QStringList files = { QStringLiteral("/w/it's.sql"), QStringLiteral("/w/say \"hi\".tem"),
        QStringLiteral("/w/both ' and \".txt") };
    for (const QString &file : files)
        tree.AddFile(file);
    saveChoice = path("quotes.qdk");
    ASSERT_TRUE(tree.Save());
    EXPECT_EQ(tree.FileName(), path("quotes.qdk"));
    TQDWorkspaceTreeView reopened;
    reopened.Open(path("quotes.qdk"), false);
    QStringList read;
    for (auto category : { TQDWorkspaceTreeView::catSQL, TQDWorkspaceTreeView::catTemplates,
             TQDWorkspaceTreeView::catOtherFiles })
        for (int i = 0; i < reopened.EntryCount(category); ++i)
            read << reopened
                        .ObjectInfo(reopened.model()->index(i, 0, reopened.CategoryNode(category)))
                        ->XMLNode->Attribute("FileName");
    EXPECT_EQ(read, files);
}

TEST_F(WorkspaceFileTest, OpenAnsweredCancelChangesNothingAndFiresNoEvent)
{
    write(path("other.qdk"), kWorkspace);
    saveChoice = path("first.qdk");
    tree.AddFile(QStringLiteral("/w/mine.sql"));
    ASSERT_TRUE(tree.Save());
    tree.AddFile(QStringLiteral("/w/more.sql"));
    events.clear();
    answers = { mrCancel };
    tree.Open(path("other.qdk"), true);
    EXPECT_EQ(questions,
        QStringList { QStringLiteral("The workspace ") + path("first.qdk")
            + QStringLiteral(" has been modified.\nWould you like to save changes?") });
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(tree.FileName(), path("first.qdk"));
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catSQL), 2);
    EXPECT_TRUE(tree.Modified());
    // The dialog answered Cancel: an event with false, nothing else.
    openChoice.clear();
    tree.Open(QString(), false);
    EXPECT_EQ(events, QStringList { "open 0" });
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catSQL), 2);
}

TEST_F(WorkspaceFileTest, AFailedOpenLeavesNoFileNameSoSaveCannotEmptyTheOldFile)
{
    saveChoice = path("kept.qdk");
    tree.AddFile(QStringLiteral("/w/mine.sql"));
    ASSERT_TRUE(tree.Save());
    const QByteArray before = bytesOf(path("kept.qdk"));
    events.clear();
    tree.Open(path("missing.qdk"), false);
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("Could not open file ") + path("missing.qdk") + u'.' });
    EXPECT_EQ(events, QStringList { "open 0" });
    EXPECT_TRUE(tree.FileName().isEmpty());
    // A later save asks for a file; Cancel writes nothing.
    saveChoice.clear();
    EXPECT_FALSE(tree.Save());
    EXPECT_EQ(bytesOf(path("kept.qdk")), before);
}

TEST_F(WorkspaceFileTest, SaveDialogsAndCloseFireTheirEvents)
{
    tree.AddFile(QStringLiteral("/w/a.sql"));
    saveChoice = path("b.qdk");
    ASSERT_TRUE(tree.SaveAs());
    EXPECT_EQ(tree.FileName(), path("b.qdk"));
    EXPECT_TRUE(QFile::exists(path("b.qdk")));
    saveChoice.clear();
    EXPECT_FALSE(tree.SaveAs());
    EXPECT_EQ(tree.FileName(), path("b.qdk"));
    EXPECT_TRUE(tree.Close(false));
    EXPECT_TRUE(tree.FileName().isEmpty());
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catSQL), 0);
    EXPECT_EQ(events, (QStringList { "saveas 1", "saveas 0", "close 1" }));
}

// A write that fails is told with the standard file message for its error, the old file left
// whole; a file that cannot be made at all says why in full.
TEST_F(WorkspaceFileTest, WriteFailuresUseTheStandardFileMessage)
{
    tree.AddFile(QStringLiteral("/w/a.sql"));
    const QString file = path("full.qdk");
    write(file, "old");
    saveChoice = file;
    AtomicFileSyncHook() = [](int) { return ENOSPC; };
    const bool saved = tree.SaveAs();
    AtomicFileSyncHook() = nullptr;
    EXPECT_FALSE(saved);
    EXPECT_EQ(messages,
        QStringList {
            QStringLiteral("Error accessing file ") + file + u'\n' + FileErrorText(ENOSPC) });
    EXPECT_EQ(bytesOf(file), QByteArray("old"));
    EXPECT_TRUE(tree.Modified());

    messages.clear();
    saveChoice = path("missing/w.qdk");
    EXPECT_FALSE(tree.SaveAs());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(
        QStringLiteral("Error: Cannot create file \"") + path("missing/w.qdk") + u'"'))
        << messages[0].toStdString();
}

TEST_F(WorkspaceFileTest, AReadOnlyFileRefusesChanges)
{
    write(path("ro.qdk"), kWorkspace);
    QFile::setPermissions(path("ro.qdk"), QFile::ReadOwner);
    tree.Open(path("ro.qdk"), false);
    ASSERT_TRUE(tree.ReadOnly());
    EXPECT_EQ(tree.palette().color(QPalette::Base), QColor(192, 192, 192));
    tree.AddFile(QStringLiteral("/w/x.sql"));
    EXPECT_EQ(
        messages, QStringList { QStringLiteral("This workspace file is marked as read only.") });
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catSQL), 1);
    EXPECT_FALSE(tree.Modified());
    QFile::setPermissions(path("ro.qdk"), QFile::ReadOwner | QFile::WriteOwner);
    // A writable file opened next shows the usual background again.
    write(path("rw.qdk"), kWorkspace);
    tree.Open(path("rw.qdk"), false);
    EXPECT_FALSE(tree.ReadOnly());
    EXPECT_EQ(
        tree.palette().color(QPalette::Base), QApplication::palette(&tree).color(QPalette::Base));
}

TEST_F(WorkspaceFileTest, RemovingASelectionAnsweredYesThenCancelRemovesNothing)
{
    for (const char *file : { "/w/a.sql", "/w/b.sql", "/w/c.sql" })
        tree.AddFile(QLatin1String(file));
    const auto select = [this](int count) {
        for (int i = 0; i < count; ++i)
            tree.selectionModel()->select(
                entry(TQDWorkspaceTreeView::catSQL, i), QItemSelectionModel::Select);
        tree.selectionModel()->setCurrentIndex(
            entry(TQDWorkspaceTreeView::catSQL, 0), QItemSelectionModel::NoUpdate);
    };
    select(3);
    answers = { mrYes, mrCancel };
    tree.RemoveSelected();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catSQL), 3);
    EXPECT_EQ(tree.Document().Nodes.Count(), 3);
    // Yes, No, Yes to All: the first and the third go.
    questions.clear();
    answers = { mrYes, mrNo, mrAll };
    tree.AddFile(QStringLiteral("/w/d.sql"));
    select(4);
    tree.RemoveSelected();
    EXPECT_EQ(questions.size(), 3);
    ASSERT_EQ(entries(TQDWorkspaceTreeView::catSQL), 1);
    EXPECT_EQ(caption(entry(TQDWorkspaceTreeView::catSQL, 0)), QStringLiteral("/w/b.sql"));
    EXPECT_EQ(tree.Document().Nodes.Count(), 1);
}

TEST_F(WorkspaceFileTest, DragsInAndOut)
{
    // A column of the navigator is refused, a whole object taken.
    TDBNavRec column;
    column.ObjectInstance = column.ObjectOwner = QStringLiteral("DEMO");
    column.ObjectName = QStringLiteral("EMP");
    column.SubObjectName = column.DragData = QStringLiteral("ENAME");
    column.SubType = osoColumn;
    std::unique_ptr<QMimeData> columnData(TDBNavDrag(&column).ToMimeData());
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, columnData.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    TDBNavRec object = column;
    object.SubObjectName.clear();
    object.SubType = osoNone;
    object.DragData = QStringLiteral("EMP");
    object.ObjectOwner = QStringLiteral("SCOTT");
    std::unique_ptr<QMimeData> objectData(TDBNavDrag(&object).ToMimeData());
    QDragEnterEvent accepted(QPoint(5, 5), Qt::CopyAction, objectData.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &accepted);
    EXPECT_TRUE(accepted.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, objectData.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &drop);
    ASSERT_EQ(entries(TQDWorkspaceTreeView::catDatabase), 1);
    const QModelIndex scott = entry(TQDWorkspaceTreeView::catDatabase, 0);
    EXPECT_EQ(caption(scott), QStringLiteral("SCOTT.EMP@DEMO"));

    // Dragged out, it carries the stored owner; a drag copies.
    tree.setCurrentIndex(scott);
    EXPECT_TRUE(tree.model()->flags(scott) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(tree.model()->supportedDragActions(), Qt::CopyAction);
    EXPECT_EQ(tree.model()->mimeTypes(),
        (QStringList { TSQLTreeBrowserDrag::MimeType, TDBNavDrag::MimeType }));
    std::unique_ptr<QMimeData> out(tree.model()->mimeData({ scott }));
    TDBNavDrag carried;
    ASSERT_TRUE(carried.FromMimeData(out.get()));
    EXPECT_EQ(carried.ObjectOwner, QStringLiteral("SCOTT"));
    EXPECT_EQ(carried.DragData, QStringLiteral("EMP"));
    // A category node carries nothing.
    tree.setCurrentIndex(tree.CategoryNode(TQDWorkspaceTreeView::catSQL));
    EXPECT_EQ(tree.model()->mimeData({ tree.CategoryNode(TQDWorkspaceTreeView::catSQL) }), nullptr);
}

TEST_F(WorkspaceFileTest, HintsComeFromTheCacheOrTheSessionOfTheSameDatabase)
{
    auto session = LogOnDemo();
    const StandinHooks &hooks = StandinHooks::get();
    ASSERT_TRUE(hooks.complete());
    tree.AddDBObject(QStringLiteral("ooSequence"), QStringLiteral("OTHERDB"),
        QStringLiteral("DEMO"), QStringLiteral("EMP_SEQ"), QStringLiteral("EMP_SEQ"), QString());
    tree.AddDBObject(QStringLiteral("ooProcedure"), QStringLiteral("demo"), QStringLiteral("DEMO"),
        QStringLiteral("NO_SUCH_PROC"), QStringLiteral("NO_SUCH_PROC"),
        QStringLiteral("cached hint"));
    const QModelIndex db = tree.CategoryNode(TQDWorkspaceTreeView::catDatabase);
    hooks.takeTrace(hooks.ServiceOf(*session));
    QString hint = QStringLiteral("stale");
    tree.GetNodeHint(child(db, 0), session.get(), hint);
    EXPECT_TRUE(hint.isEmpty());
    tree.GetNodeHint(child(db, 1), session.get(), hint);
    EXPECT_EQ(hint, QStringLiteral("cached hint"));
    EXPECT_TRUE(hooks.takeTrace(hooks.ServiceOf(*session)).isEmpty());
    // A category node has no hint.
    tree.GetNodeHint(db, session.get(), hint);
    EXPECT_TRUE(hint.isEmpty());
    LogOffQuietly(session);
}

} // namespace
} // namespace qd::test

namespace qd::test {
namespace {

TEST_F(WorkspaceFileTest, AnObjectAddedOnAConnectedSessionBringsItsColumnsAndTheirHints)
{
    auto session = LogOnDemo();
    tree.SetOracleSession(session.get());
    tree.AddDBObject(QStringLiteral("ooTable"), QStringLiteral("DEMO"), QStringLiteral("DEMO"),
        QStringLiteral("EMP"), QStringLiteral("EMP"), QString());
    const QModelIndex emp = entry(TQDWorkspaceTreeView::catDatabase, 0);
    ASSERT_TRUE(emp.isValid());
    QStringList columns;
    for (int i = 0; i < tree.model()->rowCount(emp); ++i)
        columns << caption(child(emp, i));
    EXPECT_EQ(columns.mid(0, 3), (QStringList { "EMPNO", "ENAME", "JOB" }));
    const TDBNavRec empno = tree.ObjectInfo(child(emp, 0))->AsTDBNavRec();
    EXPECT_EQ(empno.DragData, QStringLiteral("EMPNO"));
    EXPECT_EQ(empno.SubType, osoColumn);
    // The column's hint is asked of the server for an object of the session's database.
    QString hint;
    tree.GetNodeHint(child(emp, 0), session.get(), hint);
    EXPECT_TRUE(hint.contains(QStringLiteral("PK"))) << hint.toStdString();
    tree.SetOracleSession(nullptr);
    LogOffQuietly(session);
}

// A file that is no workspace, or one beyond the limits, is not opened: a message says what is
// wrong with it, nothing of it shows, its name is not taken and the file stays as it is. The
// limits are set small here, so that small files meet them; the stated ones a tree has unless
// set otherwise are checked at the end.
TEST_F(WorkspaceFileTest, FilesThatAreNoWorkspaceOrTooLargeAreRefusedWithAMessage)
{
    const TQDWorkspaceTreeView::FileLimits limits { 64 * 1024, 100, 600, 64 };
    tree.SetLimits(limits);
    // The root is an element too.
    QByteArray justEnough = "<Main>";
    for (qsizetype i = 1; i < limits.Elements; ++i)
        justEnough += "<FileObject FileName='/w/a.txt'/>";
    const QByteArray manyElements
        = QByteArray(justEnough).append("<FileObject FileName='/w/a.txt'/></Main>");
    justEnough += "</Main>";
    const QByteArray longValue
        = "<Main><FileObject FileName='" + QByteArray(limits.ValueLength + 1, 'x') + "'/></Main>";
    // Attributes that take little of the file each: the same limit holds, whatever tags they are
    // in.
    QByteArray manyAttributes = "<Main><a";
    for (qsizetype i = 0; i < limits.Attributes; ++i)
        manyAttributes += " b" + QByteArray::number(i, 36) + "=''";
    const QByteArray attributesJustEnough = manyAttributes + "/></Main>";
    manyAttributes += " x=''/></Main>";
    QByteArray largeFile = "<Main><FileObject FileName='/w/a.txt'/>";
    largeFile += QByteArray(limits.FileBytes, ' ') + "</Main>";
    // A refusal names the character just past the tag that broke the limit.
    const auto pastLastTag
        = [](const QByteArray &bytes) { return QString::number(bytes.indexOf("</Main>") + 1); };
    const struct {
        const char *what;
        QByteArray bytes;
        QString failure; // empty: opens
    } cases[] = {
        { "empty", "", "it is empty" },
        { "garbage", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "it is not a workspace: Missing <" },
        { "cut short", kWorkspace.left(kWorkspace.indexOf("<FileObject") + 20),
            "it is not a workspace: Missing > at character 397" },
        { "another document", "<?xml version='1.0'?><html><body/></html>",
            "it is not a workspace: its root element is \"html\", not \"Main\"" },
        { "too many elements", manyElements,
            "it is not a workspace: more than 100 elements at character "
                + pastLastTag(manyElements) },
        { "as many as may be", justEnough, QString() },
        { "too many attributes", manyAttributes,
            "it is not a workspace: more than 600 attributes at character "
                + pastLastTag(manyAttributes) },
        { "as many attributes as may be", attributesJustEnough, QString() },
        { "a long value", longValue,
            "it is not a workspace: a name, value or text longer than 64 characters at "
            "character "
                + pastLastTag(longValue) },
        { "a large file", largeFile, "it is larger than 65536 bytes, the most a workspace may be" },
    };
    const QString file = path("refused.qdk");
    const auto expectRefused = [&](const QByteArray &bytes, const QString &failure) {
        write(file, bytes);
        messages.clear();
        events.clear();
        tree.Open(file, false);
        EXPECT_EQ(messages,
            QStringList { QStringLiteral("The workspace file \"%1\" was not opened: %2.")
                              .arg(file, failure) });
        EXPECT_EQ(events, QStringList { "open 0" });
        EXPECT_TRUE(tree.FileName().isEmpty());
        for (auto category : { TQDWorkspaceTreeView::catSQL, TQDWorkspaceTreeView::catDatabase,
                 TQDWorkspaceTreeView::catOtherFiles })
            EXPECT_EQ(entries(category), 0);
        EXPECT_EQ(tree.Document().Nodes.Count(), 0);
        // Nor is the text it was read from kept, nor an error text holding what was read.
        EXPECT_TRUE(tree.Document().XML.isEmpty());
        EXPECT_TRUE(tree.Document().LastError.isEmpty());
        EXPECT_EQ(bytesOf(file), bytes);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.failure.isEmpty()) {
            expectRefused(c.bytes, c.failure);
            continue;
        }
        write(file, c.bytes);
        messages.clear();
        events.clear();
        tree.Open(file, false);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        EXPECT_EQ(events, QStringList { "open 1" });
        const bool elements = c.bytes == justEnough;
        EXPECT_EQ(entries(TQDWorkspaceTreeView::catOtherFiles), elements ? limits.Elements - 1 : 0);
        EXPECT_EQ(tree.Document().Nodes.Count(), elements ? limits.Elements - 1 : 1);
    }

    // A tree nobody set limits for holds to the stated ones.
    const TQDWorkspaceTreeView::FileLimits stated = TQDWorkspaceTreeView().Limits();
    EXPECT_EQ(stated.FileBytes, 16 * 1024 * 1024);
    EXPECT_EQ(stated.Elements, 100000);
    EXPECT_EQ(stated.Attributes, 600000);
    EXPECT_EQ(stated.ValueLength, 65536);
    tree.SetLimits(stated);
    {
        SCOPED_TRACE("the stated size");
        expectRefused("<Main>" + QByteArray(stated.FileBytes, ' ') + "</Main>",
            "it is larger than 16777216 bytes, the most a workspace may be");
    }
    {
        SCOPED_TRACE("the stated length");
        const QByteArray value = "<Main><FileObject FileName='"
            + QByteArray(stated.ValueLength + 1, 'x') + "'/></Main>";
        expectRefused(value,
            "it is not a workspace: a name, value or text longer than 65536 characters at "
            "character 65569");
    }
}

// The entries of a file go into the tree a category at a time: each change of the tree is work
// for its view, and one per entry made a large workspace take minutes to open.
TEST_F(WorkspaceFileTest, OpeningPutsTheEntriesIntoTheTreeACategoryAtATime)
{
    QByteArray bytes = "<Main>";
    for (int i = 0; i < 500; ++i)
        bytes += QStringLiteral("<SQLTree Type='tbtSQL' DirName='/w/' FileName='/w/%1.sql'/>"
                                "<FileObject FileName='/w/%1.txt'/>")
                     .arg(i)
                     .toUtf8();
    bytes += "</Main>";
    write(path("many.qdk"), bytes);
    int changes = 0;
    QObject::connect(tree.model(), &QAbstractItemModel::rowsInserted,
        [&changes](const QModelIndex &, int, int) { ++changes; });
    tree.Open(path("many.qdk"), false);
    EXPECT_EQ(events, QStringList { "open 1" });
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(entries(TQDWorkspaceTreeView::catSQL), 500);
    ASSERT_EQ(entries(TQDWorkspaceTreeView::catOtherFiles), 500);
    EXPECT_EQ(caption(entry(TQDWorkspaceTreeView::catSQL, 499)), "/w/499.sql");
    EXPECT_TRUE(tree.isExpanded(tree.CategoryNode(TQDWorkspaceTreeView::catOtherFiles)));
    // Files of one kind share their icon.
    EXPECT_EQ(iconKey(entry(TQDWorkspaceTreeView::catOtherFiles, 0)),
        iconKey(entry(TQDWorkspaceTreeView::catOtherFiles, 499)));
}

// An entry's kind and its file's suffix are worked out for every entry of a workspace without a
// copy of its name or a QFileInfo, and come out as those would.
TEST(WorkspaceEntries, KindsAndSuffixesReadAsTheLibraryReadsThem)
{
    for (const char *name :
        { "/w/a.sql", "a.tar.gz", "/w/.bashrc", "/w.d/noext", "/w/", "", ".", "..", "a.",
            "/a/b.c/d", "x.SQL", "C:\\dir\\file.txt", "/w/f.s12", "/w/caf\u00e9.\u00fc" }) {
        const QString file = QString::fromUtf8(name);
        EXPECT_EQ(FileNameSuffix(file), QFileInfo(file).suffix()) << name;
    }
    struct Case {
        QString name;
        bool isFileObject;
    };
    const Case cases[] = {
        { QStringLiteral("FileObject"), true },
        { QStringLiteral("fileobject"), true },
        { QStringLiteral("FILEOBJECT"), true },
        { QStringLiteral("FileObjects"), false },
        { QStringLiteral("FileObjec"), false },
        { QString(), false },
        // Beyond ASCII a name may grow in capitals: the ligature "fi" is two capitals.
        { QStringLiteral("\ufb01leObject"), true },
        { QStringLiteral("F\u00efleObject"), false },
    };
    for (const Case &c : cases) {
        const TXMLNode2 element(c.name);
        EXPECT_EQ(XMLElementIs(&element, "FILEOBJECT"), c.isFileObject) << c.name.toStdString();
    }
    EXPECT_FALSE(XMLElementIs(nullptr, "FILEOBJECT"));
}

// Other files get the icon of their suffix, each suffix looked up once; past a bound of distinct
// suffixes they show the plain file icon, so that a file of made-up suffixes costs no lookup and
// no icon per entry. An entry's caption and icon change as any item's do.
TEST_F(WorkspaceFileTest, FilesOfManySuffixesShowThePlainIconPastABound)
{
    const int count = TQDWorkspaceTreeView::MaxSuffixIcons + 20;
    QByteArray bytes = "<Main><SQLTree Type='tbtSQL' DirName='/w/' FileName='/w/a.sql'/>";
    for (int i = 0; i < count; ++i)
        bytes += QStringLiteral("<FileObject FileName='/w/f.s%1'/>").arg(i).toUtf8();
    bytes += "</Main>";
    write(path("suffixes.qdk"), bytes);
    tree.Open(path("suffixes.qdk"), false);
    ASSERT_EQ(entries(TQDWorkspaceTreeView::catOtherFiles), count);
    const qint64 plain = iconKey(entry(TQDWorkspaceTreeView::catSQL, 0));
    // Asked for from the last row up, as a view may: the bound still counts in file order.
    for (int i = count - 1; i >= TQDWorkspaceTreeView::MaxSuffixIcons; --i)
        EXPECT_EQ(iconKey(entry(TQDWorkspaceTreeView::catOtherFiles, i)), plain) << i;
    for (int i = 0; i < TQDWorkspaceTreeView::MaxSuffixIcons; ++i)
        EXPECT_NE(iconKey(entry(TQDWorkspaceTreeView::catOtherFiles, i)), plain) << i;
    EXPECT_EQ(caption(entry(TQDWorkspaceTreeView::catOtherFiles, count - 1)),
        QStringLiteral("/w/f.s%1").arg(count - 1));
}

// A workspace is read on a worker while the window paints, behind a progress dialog whose
// Cancel leaves an empty workspace that belongs to no file, and says nothing.
TEST_F(WorkspaceFileTest, AWorkspaceIsReadOnAWorkerBehindAProgressDialogWithCancel)
{
    QByteArray bytes = "<Main>";
    for (int i = 0; i < 10000; ++i)
        bytes += QStringLiteral("<FileObject FileName='/w/%1.txt'/>").arg(i).toUtf8();
    bytes += "</Main>";
    write(path("many.qdk"), bytes);
    for (const bool cancel : { true, false }) {
        SCOPED_TRACE(cancel ? "cancelled" : "read");
        events.clear();
        FileLoadAnswer answer(cancel);
        tree.Open(path("many.qdk"), false);
        EXPECT_NE(answer.ReaderThread(), nullptr);
        EXPECT_NE(answer.ReaderThread(), QThread::currentThread());
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(events, QStringList { cancel ? "open 0" : "open 1" });
        EXPECT_EQ(entries(TQDWorkspaceTreeView::catOtherFiles), cancel ? 0 : 10000);
        EXPECT_EQ(tree.Document().Nodes.Count(), cancel ? 0 : 10000);
        EXPECT_EQ(tree.FileName(), cancel ? QString() : path("many.qdk"));
        if (cancel) {
            EXPECT_EQ(answer.DialogText(), QStringLiteral("Reading workspace ") + path("many.qdk"));
        }
    }
    EXPECT_EQ(bytesOf(path("many.qdk")), bytes);
}

// A file refused after the progress dialog has shown is told as one refused at once: each limit
// of a workspace file (set small), met by a file whose reader is held until the dialog shows.
TEST_F(WorkspaceFileTest, ARefusalAfterTheProgressDialogShowedIsTold)
{
    const TQDWorkspaceTreeView::FileLimits limits { 64 * 1024, 100, 600, 64 };
    tree.SetLimits(limits);
    QByteArray flat = "<Main>";
    for (qsizetype i = 0; i < limits.Elements + 10; ++i)
        flat += "<FileObject FileName='/w/a.txt'/>";
    flat += "</Main>";
    QByteArray nested = "<Main>";
    for (qsizetype i = 0; i < 2 * limits.Elements; ++i)
        nested += "<a>";
    for (qsizetype i = 0; i < 2 * limits.Elements; ++i)
        nested += "</a>";
    nested += "</Main>";
    QByteArray attributes = "<Main><a";
    for (qsizetype i = 0; i <= limits.Attributes; ++i)
        attributes += " b" + QByteArray::number(i, 36) + "=''";
    attributes += "/></Main>";
    const QByteArray value
        = "<Main><FileObject FileName='" + QByteArray(16 * limits.ValueLength, 'x') + "'/></Main>";
    const struct {
        const char *what;
        const QByteArray &bytes;
        const char *failure;
    } cases[] = {
        { "110 flat entries", flat, "more than 100 elements" },
        { "200 nested elements", nested, "more than 100 elements" },
        { "601 attributes in one tag", attributes, "more than 600 attributes" },
        { "a value of 1024 characters", value, "longer than 64 characters" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("refused.qdk"));
        write(file, c.bytes);
        messages.clear();
        events.clear();
        {
            FileLoadAnswer answer(false, true);
            tree.Open(file, false);
            EXPECT_FALSE(answer.DialogText().isEmpty()) << "the progress dialog never showed";
        }
        ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(messages[0].startsWith(
            QStringLiteral("The workspace file \"%1\" was not opened: ").arg(file)))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.failure))) << messages[0].toStdString();
        EXPECT_EQ(events, QStringList { "open 0" });
        EXPECT_TRUE(tree.FileName().isEmpty());
        EXPECT_EQ(tree.Document().Nodes.Count(), 0);
    }
}

} // namespace
} // namespace qd::test

namespace qd::test {
namespace {

// A workspace of every kind of entry, elements the tree does not show among them, and database
// objects with their columns, as the program writes it.
QByteArray mixedWorkspace(int objects)
{
    QByteArrayList lines { "<?xml version='1.0' encoding='ISO-8859-1' ?>", "<Main>" };
    for (int i = 0; i < objects; ++i) {
        const QByteArray n = QByteArray::number(i);
        lines << "  <SQLTree Type='tbtSQL' DirName='/w/' FileName='/w/" + n + ".sql'/>"
              << "  <SQLTree Type='tbtTemplate' DirName='/w/' FileName='/w/" + n + ".tem'/>"
              << "  <Bookmark Line='" + n + "' FileName='/w/" + n + ".sql'/>"
              << "  <DBObject Type='ooTable' ObjectInstance='DEMO' ObjectOwner='DEMO' "
                 "ObjectName='T"
                + n + "' DragData='T" + n + "' HintText=''>";
        for (const char *column : { "A", "B", "C" })
            lines << QByteArray("    <DBSubObject SubType='osoColumn' SubObjectName='") + column + n
                    + "' DragData='" + column + n + "' HintText='NUMBER'/>";
        lines << "  </DBObject>"
              << "  <FileObject FileName='/w/notes" + n + ".txt'/>";
    }
    lines << "</Main>";
    return lines.join("\r\n");
}

// The rows are worked out from the document as the view asks for them: once every node has been
// shown and expanded, the file still saves byte for byte as it was read, and removing a column
// takes exactly its element out.
TEST_F(WorkspaceFileTest, TheTreeShownWholeSavesExactlyWhatWasRead)
{
    const QByteArray bytes = mixedWorkspace(60);
    write(path("mixed.qdk"), bytes);
    tree.resize(400, 300);
    tree.show();
    tree.Open(path("mixed.qdk"), false);
    ASSERT_EQ(events, QStringList { "open 1" });
    ASSERT_EQ(entries(TQDWorkspaceTreeView::catDatabase), 60);
    tree.expandAll();
    // Every node is asked for its caption and icon, from the top down as the view paints.
    int nodes = 0;
    for (QModelIndex node = tree.model()->index(0, 0); node.isValid();
         node = tree.indexBelow(node)) {
        tree.scrollTo(node);
        EXPECT_FALSE(caption(node).isEmpty()) << nodes;
        node.data(Qt::DecorationRole); // read as a paint does; the test has no images loaded
        ++nodes;
    }
    EXPECT_EQ(nodes, 5 + 60 * (1 + 1 + 1 + 3 + 1));
    QApplication::processEvents();
    saveChoice = path("again.qdk");
    ASSERT_TRUE(tree.SaveAs());
    EXPECT_EQ(bytesOf(path("again.qdk")), bytes);

    // The second column of the 42nd table goes, and its line with it.
    const QModelIndex column = child(entry(TQDWorkspaceTreeView::catDatabase, 41), 1);
    ASSERT_EQ(caption(column), QStringLiteral("B41"));
    tree.setCurrentIndex(column);
    answers = { mrYes };
    tree.RemoveSelected();
    EXPECT_EQ(questions, QStringList { QStringLiteral("Remove B41 from the workspace?") });
    EXPECT_TRUE(tree.Modified());
    EXPECT_EQ(tree.model()->rowCount(entry(TQDWorkspaceTreeView::catDatabase, 41)), 2);
    ASSERT_TRUE(tree.Save());
    QByteArray expected = bytes;
    const QByteArray line
        = "\r\n    <DBSubObject SubType='osoColumn' SubObjectName='B41' DragData='B41' "
          "HintText='NUMBER'/>";
    ASSERT_TRUE(expected.contains(line));
    expected.replace(line, "");
    EXPECT_EQ(bytesOf(path("again.qdk")), expected);
}

// Removing a selection takes its rows out a run of neighbours at a time and the elements out of
// the document in one pass: what is left, in the tree and in the file, is exactly the rest.
TEST_F(WorkspaceFileTest, RemovingScatteredRowsOfSeveralCategoriesLeavesExactlyTheRest)
{
    const QByteArray bytes = mixedWorkspace(20);
    write(path("mixed.qdk"), bytes);
    tree.Open(path("mixed.qdk"), false);
    const struct {
        TQDWorkspaceTreeView::Category category;
        std::vector<int> rows;
        const char *line; // %1 the row
    } picks[] = {
        { TQDWorkspaceTreeView::catSQL, { 0, 1, 2, 5, 7, 8, 19 },
            "\r\n  <SQLTree Type='tbtSQL' DirName='/w/' FileName='/w/%1.sql'/>" },
        { TQDWorkspaceTreeView::catOtherFiles, { 4, 3 },
            "\r\n  <FileObject FileName='/w/notes%1.txt'/>" },
        { TQDWorkspaceTreeView::catTemplates, { 0 },
            "\r\n  <SQLTree Type='tbtTemplate' DirName='/w/' FileName='/w/%1.tem'/>" },
    };
    QByteArray expected = bytes;
    for (const auto &pick : picks) {
        for (const int row : pick.rows) {
            tree.selectionModel()->select(entry(pick.category, row), QItemSelectionModel::Select);
            const QByteArray line = QString::fromLatin1(pick.line).arg(row).toLatin1();
            ASSERT_TRUE(expected.contains(line)) << line.constData();
            expected.replace(line, "");
        }
    }
    tree.selectionModel()->setCurrentIndex(
        entry(TQDWorkspaceTreeView::catSQL, 0), QItemSelectionModel::NoUpdate);
    answers = { mrAll };
    tree.RemoveSelected();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catSQL), 13);
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catOtherFiles), 18);
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catTemplates), 19);
    EXPECT_EQ(entries(TQDWorkspaceTreeView::catDatabase), 20);
    QStringList sql;
    for (int i = 0; i < entries(TQDWorkspaceTreeView::catSQL); ++i)
        sql << caption(entry(TQDWorkspaceTreeView::catSQL, i)).mid(3).chopped(4);
    EXPECT_EQ(sql.join(u','), QStringLiteral("3,4,6,9,10,11,12,13,14,15,16,17,18"));
    EXPECT_EQ(caption(entry(TQDWorkspaceTreeView::catOtherFiles, 3)), "/w/notes5.txt");
    saveChoice = path("rest.qdk");
    ASSERT_TRUE(tree.SaveAs());
    EXPECT_EQ(bytesOf(path("rest.qdk")), expected);
}

// A database object's columns are rows only under it: expanded deep in a long category, they
// show under their object, and still do once the rows above have moved.
TEST_F(WorkspaceFileTest, AnExpandedDeepNodeShowsItsChildrenUnderIt)
{
    write(path("mixed.qdk"), mixedWorkspace(300));
    tree.resize(400, 300);
    tree.show();
    tree.Open(path("mixed.qdk"), false);
    const QModelIndex deep = entry(TQDWorkspaceTreeView::catDatabase, 250);
    ASSERT_EQ(caption(deep), QStringLiteral("DEMO.T250@DEMO"));
    EXPECT_FALSE(tree.isExpanded(deep));
    EXPECT_TRUE(tree.model()->hasChildren(deep));
    tree.expand(deep);
    const QModelIndex last = child(deep, 2);
    tree.scrollTo(last);
    QApplication::processEvents();
    ASSERT_TRUE(tree.viewport()->rect().contains(tree.visualRect(last).center()));
    EXPECT_EQ(tree.indexAt(tree.visualRect(last).center()), last);
    EXPECT_EQ(caption(last), QStringLiteral("C250"));
    EXPECT_EQ(last.parent(), deep);
    EXPECT_EQ(tree.indexBelow(deep), child(deep, 0));
    EXPECT_EQ(tree.indexBelow(last), entry(TQDWorkspaceTreeView::catDatabase, 251));
    const TDBNavRec rec = tree.ObjectInfo(last)->AsTDBNavRec();
    EXPECT_EQ(rec.ObjectName, QStringLiteral("T250"));
    EXPECT_EQ(rec.SubObjectName, QStringLiteral("C250"));
    // Entries are not sub-objects: a file's row has none.
    EXPECT_EQ(tree.model()->rowCount(entry(TQDWorkspaceTreeView::catSQL, 0)), 0);
    EXPECT_FALSE(child(entry(TQDWorkspaceTreeView::catSQL, 0), 0).isValid());

    // Two objects above it go: its columns follow it to its new row.
    for (const int row : { 10, 0 }) {
        tree.setCurrentIndex(entry(TQDWorkspaceTreeView::catDatabase, row));
        answers = { mrYes };
        tree.RemoveSelected();
    }
    const QModelIndex moved = entry(TQDWorkspaceTreeView::catDatabase, 248);
    ASSERT_EQ(caption(moved), QStringLiteral("DEMO.T250@DEMO"));
    EXPECT_TRUE(tree.isExpanded(moved));
    EXPECT_EQ(child(moved, 2).parent(), moved);
    EXPECT_EQ(tree.indexBelow(moved), child(moved, 0));
    EXPECT_EQ(tree.Document().Nodes.Count(), 300 * 5 - 2);
}

// Read in place, as tests and fuzz targets may ask for, a workspace opens and is refused exactly
// as on a worker: the reader runs on the calling thread, no dialog shows, a good file gives the
// same tree and a damaged one the same single message, leaving an empty tree of no file.
TEST_F(WorkspaceFileTest, AWorkspaceReadInPlaceOpensAndIsRefusedAsOnAWorker)
{
    write(path("good.qdk"), mixedWorkspace(3));
    write(path("bad.qdk"), "<Main><FileObject FileName='/w/a.txt'/>");
    struct Outcome {
        QStringList events;
        int messages = 0;
        int entries = 0;
        QString fileName;
        bool onCallingThread = false;
    };
    const auto open = [this](const QString &file, bool inPlace) {
        Outcome outcome;
        events.clear();
        messages.clear();
        FileLoadInPlace = inPlace;
        QThread *reader = nullptr;
        TFileLoadProgress::ReportHook
            = [&reader](qint64, qint64) { reader = QThread::currentThread(); };
        tree.Open(file, false);
        TFileLoadProgress::ReportHook = nullptr;
        FileLoadInPlace = false;
        outcome.events = events;
        outcome.messages = int(messages.size());
        for (int c = TQDWorkspaceTreeView::catSQL; c <= TQDWorkspaceTreeView::catOtherFiles; ++c)
            outcome.entries += entries(TQDWorkspaceTreeView::Category(c));
        outcome.fileName = tree.FileName();
        outcome.onCallingThread = reader == QThread::currentThread();
        return outcome;
    };
    for (const char *name : { "good.qdk", "bad.qdk" }) {
        SCOPED_TRACE(name);
        const Outcome worker = open(path(name), false);
        // Over an open workspace, so that a refusal has something to clear.
        open(path("good.qdk"), true);
        const Outcome inPlace = open(path(name), true);
        EXPECT_FALSE(worker.onCallingThread);
        EXPECT_TRUE(inPlace.onCallingThread);
        EXPECT_EQ(inPlace.events, worker.events);
        EXPECT_EQ(inPlace.messages, worker.messages);
        EXPECT_EQ(inPlace.entries, worker.entries);
        EXPECT_EQ(inPlace.fileName, worker.fileName);
    }
    const Outcome good = open(path("good.qdk"), true);
    EXPECT_EQ(good.events, QStringList { "open 1" });
    EXPECT_EQ(good.entries, 12);
    const Outcome bad = open(path("bad.qdk"), true);
    EXPECT_EQ(bad.events, QStringList { "open 0" });
    EXPECT_EQ(bad.messages, 1);
    EXPECT_EQ(bad.entries, 0);
    EXPECT_TRUE(bad.fileName.isEmpty());
}

} // namespace
} // namespace qd::test
