// The worksheet's describe features against the stand-in: the popup describe of the name at the
// caret, the text window of a long grid cell, describe columns dropped on the editor, and
// DESCRIBE of stored code in a script.
#include "WorksheetTestSupport.h"
#include "common/SendDrop.h"

#include "browsers/OracleDescriber.h"
#include "browsers/PopupDesc.h"
#include "classlib/DataSetModel.h"
#include "editor/CodeEditor.h"
#include "shell/Settings.h"
#include "worksheet/DragColumn.h"
#include "worksheet/EditorPane.h"
#include "worksheet/MemoDisplay.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QAction>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace qd;
using qd::test::DropAnswer;
using qd::test::SendDrop;
using qd::test::WorksheetTest;

namespace {

// Opens worksheets with InstallOracleDescriber in place and checks four describe paths. Ctrl+D on
// the word at the caret opens a TPopupDesc, or a TMemoDisplay of the text for a package. Clicking
// a long CLOB cell in the result grid opens a TMemoDisplay with the whole value. A TDragColumn
// payload dropped on the editor is inserted with a comma and padding set by DragAndDropComma and
// DragAndDropSpaces, and describe commands in a script write to the text output. openWindows finds
// the visible windows these features open, and TearDown deletes any that are left so that each
// test starts with none.
template <class Window> QList<Window *> openWindows()
{
    QList<Window *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
            found.append(window);
    return found;
}

// Sends a drag of payload over the editor at point and drops it there.
void dropOnEditor(TSQLForm *form, const QMimeData &payload, QPoint point)
{
    // The events go to the widget dropTarget returns, which is where the editor takes drags.
    QWidget *target = form->Editor()->dropTarget();
    const DropAnswer answer = SendDrop(target, point, payload);
    // An ASSERT in a void helper only returns from the helper; the calling test carries on after a
    // failed drop.
    ASSERT_TRUE(answer.entered);
    ASSERT_TRUE(answer.dropped);
}

} // namespace

class WorksheetDescribe : public WorksheetTest {
protected:
    void SetUp() override
    {
        WorksheetTest::SetUp();
        // Installed after the base setup and before any worksheet opens, so each test below can
        // describe objects.
        InstallOracleDescriber();
    }
    void TearDown() override
    {
        // Popups and memo windows are deleted here so that openWindows in the next test starts
        // from none.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TPopupDesc *>(w) || qobject_cast<TMemoDisplay *>(w))
                delete w;
        WorksheetTest::TearDown();
    }
};

TEST_F(WorksheetDescribe, CtrlDOpensThePopupForTheNameAtTheCaret)
{
    TSQLForm *form = open(QStringLiteral("DEMO"), QStringLiteral("select * from demo.emp e"));
    QAction *action = form->Action(QStringLiteral("PopupDescribe1"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
    // The caret inside "demo.emp": the qualified name is one word.
    form->Editor()->setCaret(0, 17);
    action->trigger();
    const auto popups = openWindows<TPopupDesc>();
    ASSERT_EQ(popups.size(), 1) << form->StatusPanels()->PanelText(4).toStdString();
    EXPECT_EQ(popups[0]->windowTitle(), QStringLiteral("Popup Describe of DEMO.EMP"));
    EXPECT_EQ(popups[0]->RowCount(), 8);
    EXPECT_TRUE(form->StatusPanels()->PanelText(4).isEmpty());

    // A name that is nothing shows nothing; a blank at the caret asks nothing.
    form->Editor()->setText(QStringLiteral("no_such_object   x"));
    form->Editor()->setCaret(0, 3);
    action->trigger();
    form->Editor()->setCaret(0, 16);
    action->trigger();
    // Still only one popup: neither the unknown name at column 3 nor the blank at column 16 opened
    // a window.
    EXPECT_EQ(openWindows<TPopupDesc>().size(), 1);
    EXPECT_TRUE(openWindows<TMemoDisplay>().isEmpty());
}

TEST_F(WorksheetDescribe, PopupOfAPackageOpensItsDescriptionText)
{
    TSQLForm *form = open(QStringLiteral("DEMO"), QStringLiteral("emp_api"));
    // Column 2 lies inside emp_api, and a package is described into a text window rather than a
    // popup grid.
    form->Editor()->setCaret(0, 2);
    form->Action(QStringLiteral("PopupDescribe1"))->trigger();
    const auto memos = openWindows<TMemoDisplay>();
    ASSERT_EQ(memos.size(), 1);
    EXPECT_EQ(memos[0]->windowTitle(), QStringLiteral("Stored PL/SQL Description"));
    EXPECT_TRUE(memos[0]->memDisplay()->Text().contains(QStringLiteral("PROCEDURE RAISE_SALARY")));
}

TEST_F(WorksheetDescribe, ClickOnALobCellShowsItsWholeValueAndOtherCellsNothing)
{
    TSQLForm *form = open();
    QString value;
    // The loop stops once the value reaches 20000 characters.
    for (int i = 0; value.size() < 20000; ++i)
        value += QStringLiteral("row ") + QString::number(i) + QStringLiteral(" of the note; ");
    // Longer than a text literal of SQL may be (ORA-01704): the value comes from PL/SQL.
    form->Editor()->setText(QStringLiteral("create table memo_cells (id number, note clob);\n"
                                           "declare\n  v clob := '")
        + value
        + QStringLiteral("';\nbegin\n  insert into memo_cells values (1, v);\nend;\n/\n"
                         "commit;\n"));
    // The first run creates and fills the table; the second selects it into the grid.
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    form->Editor()->setText(QStringLiteral("select id, note from memo_cells"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    ASSERT_TRUE(waitFor([form] { return form->GridModel()->rowCount() == 1; }))
        << form->TextOutput()->text().toStdString() << messages.join(u'\n').toStdString();
    QTableView *grid = form->Grid();
    // Scrolling the CLOB cell into view gives it a usable visualRect for the clicks below.
    grid->scrollTo(form->GridModel()->index(0, 1));
    QApplication::processEvents();

    // The NUMBER cell opens nothing.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
        grid->visualRect(form->GridModel()->index(0, 0)).center());
    EXPECT_TRUE(openWindows<TMemoDisplay>().isEmpty());

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
        grid->visualRect(form->GridModel()->index(0, 1)).center());
    const auto memos = openWindows<TMemoDisplay>();
    ASSERT_EQ(memos.size(), 1);
    EXPECT_EQ(memos[0]->windowTitle(), QStringLiteral("CLOB Display"));
    // The memo holds the value exactly, with none of its 20000-plus characters cut off.
    EXPECT_EQ(memos[0]->memDisplay()->Text(), value);
}

TEST_F(WorksheetDescribe, DroppedColumnFollowsTheCommaRule)
{
    // Worked through: Before with 2 spaces puts two spaces and a comma ahead of the name, giving "
    // ,ENAME"; After adds ", " behind it; None pads with three spaces after it.
    struct Case {
        const char *placement;
        int spaces;
        const char *inserted;
    } const cases[] = {
        { "Before", 2, "  ,ENAME" },
        { "After", 1, "ENAME, " },
        { "None", 3, "ENAME   " },
    };
    TSQLForm *form = open();
    std::unique_ptr<QMimeData> payload(TDragColumn(QStringLiteral("ENAME")).ToMimeData());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.placement);
        form->Settings()
            .FindSetting(QStringLiteral("DragAndDropComma"))
            ->SetValue(Variant(QLatin1String(c.placement)));
        form->Settings()
            .FindSetting(QStringLiteral("DragAndDropSpaces"))
            ->SetValue(Variant(c.spaces));
        form->Editor()->setText(QStringLiteral("select "));
        // Dropped right of the text's end: the caret follows the mouse to the end of the line.
        dropOnEditor(form, *payload, QPoint(form->Editor()->dropTarget()->width() - 20, 5));
        EXPECT_EQ(form->Editor()->text(), QStringLiteral("select ") + QLatin1String(c.inserted));
    }

    // The "Type" cell of the popup's ENAME row drags the column's name, not its type.
    form->Editor()->setText(QStringLiteral("select emp"));
    form->Editor()->setCaret(0, 8);
    form->Action(QStringLiteral("PopupDescribe1"))->trigger();
    const auto popups = openWindows<TPopupDesc>();
    ASSERT_EQ(popups.size(), 1);
    ASSERT_EQ(
        static_cast<QLabel *>(popups[0]->Cell(1, 2))->text(), QStringLiteral("VARCHAR2 (10)"));
    // DragDataOf on the Type cell of row 1 must give a column payload; the drop with Before and 2
    // spaces then shows that it carries ENAME.
    std::unique_ptr<QMimeData> typeCell(popups[0]->DragDataOf(popups[0]->Cell(1, 2)));
    ASSERT_TRUE(typeCell);
    form->Settings().FindSetting(QStringLiteral("DragAndDropComma"))->SetValue(Variant("Before"));
    form->Settings().FindSetting(QStringLiteral("DragAndDropSpaces"))->SetValue(Variant(2));
    form->Editor()->setText(QStringLiteral("select empno"));
    dropOnEditor(form, *typeCell, QPoint(form->Editor()->dropTarget()->width() - 20, 5));
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select empno  ,ENAME"));

    // A running (read-only) editor refuses the drag; other payloads are left to the editor.
    form->Editor()->setReadOnly(true);
    // Only the enter event is sent, because refusing it is enough to stop the drop.
    QDragEnterEvent refused(
        QPoint(5, 5), Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Editor()->dropTarget(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(WorksheetDescribe, DescribeInAScriptListsAPackagesRoutines)
{
    // The script mixes DESCRIBE and DESC over a package, one of its functions, a trigger and a
    // sequence.
    TSQLForm *form = open(QStringLiteral("DEMO"),
        QStringLiteral("describe emp_api\ndesc emp_api.headcount\ndesc emp_biu\ndesc emp_seq\n"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    const QString text = form->TextOutput()->text();
    // Each fragment comes from one of the four commands, and a failure prints the missing fragment
    // together with the whole output.
    for (const char *expected : { "PACKAGE \"DEMO\".\"EMP_API\"", "PROCEDURE RAISE_SALARY",
             "FUNCTION HEADCOUNT RETURNS NUMBER", " P_EMPNO ", "Trigger Name:     EMP_BIU",
             "Sequence Name: EMP_SEQ" })
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n"
                                                            << text.toStdString();
}
