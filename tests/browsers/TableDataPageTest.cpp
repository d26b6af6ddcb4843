// The navigator window's Data page: the table query as a database job on the stand-in, its
// statements, the grid, editing back to the right row, the status texts, cancel and close.
#include "browsers/TableDataPage.h"

#include "browsers/PanelStatusBar.h"
#include "browsers/TableThread.h"
#include "classlib/DataSetModel.h"
#include "classlib/Field.h"
#include "common/ScriptedScreensTest.h"
#include "common/StandinSession.h"
#include "dbcontrols/DBNavigator.h"
#include "oracle_data/OracleDataSet.h"
#include "worksheet/PrintGrid.h"

#include <QAction>
#include <QFontDatabase>
#include <QLibrary>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace qd::test {
namespace {

// Each case passes owner DEMO, a table name, the memo's lines and the read-only flag to
// TableDataQuery and compares the statement lines it returns. An editable table gets the row
// address form, with "<table>".rowid ahead of "<table>".*, and a read-only one gets select *.
// Lines that are blank or hold only the word where, in any letter case, are dropped. Any other
// line is trimmed and added after the select. The mixed-case name stays quoted exactly as given.
TEST(TableDataQuery, BuildsThePlainOrTheRowAddressForm)
{
    // name is the table, readOnly picks the statement form, where holds the memo's lines and
    // expected holds the lines TableDataQuery should return.
    struct Case {
        const char *name;
        bool readOnly;
        QStringList where;
        QStringList expected;
    };
    // For the third case every line trims to "where" or to nothing, so only the select remains.
    // For the fifth, "  where sal > 3000  " trims to "where sal > 3000" and becomes a second line.
    const Case cases[] = {
        { "EMP_DEPT", true, {}, { "select * from \"DEMO\".\"EMP_DEPT\"" } },
        { "EMP", false, {}, { "select \"EMP\".rowid, \"EMP\".* from \"DEMO\".\"EMP\"" } },
        { "EMP", false, { "  where  ", "", "   " },
            { "select \"EMP\".rowid, \"EMP\".* from \"DEMO\".\"EMP\"" } },
        { "EMP", true, { "", "WhErE", "" }, { "select * from \"DEMO\".\"EMP\"" } },
        { "EMP", true, { "", "  where sal > 3000  ", "" },
            { "select * from \"DEMO\".\"EMP\"", "where sal > 3000" } },
        // The keyword on a line of its own with the condition below it stays whole.
        { "EMP", true, { "where", "  deptno = 20" },
            { "select * from \"DEMO\".\"EMP\"", "where", "deptno = 20" } },
        { "Mixed Case", false, {},
            { "select \"Mixed Case\".rowid, \"Mixed Case\".* from \"DEMO\".\"Mixed Case\"" } },
    };
    for (const Case &c : cases) {
        // Several cases share the name EMP, so the joined where lines are what tells a failing
        // case apart.
        SCOPED_TRACE(c.where.join(u'|').toStdString());
        EXPECT_EQ(
            TableDataQuery(QStringLiteral("DEMO"), QLatin1String(c.name), c.where, c.readOnly),
            c.expected);
    }
}

// Each test gets a fresh DEMO session and a shown TTableDataPage bound to it, with a QTreeWidget
// as the busy partner. It also gets the session's service handle, which the trace hooks and the
// row delay function take. messages, questions and answers come from ScriptedScreensTest: tests
// check the first two and preset the third.
class TableDataPageTest : public ScriptedScreensTest {
protected:
    void SetUp() override
    {
        // The base setup runs first. Everything after it relies on the session LogOnDemo returns.
        ScriptedScreensTest::SetUp();
        session = LogOnDemo();
        // The page takes the raw session pointer, so the session has to exist before the page and
        // outlive it.
        page = std::make_unique<TTableDataPage>(session.get());
        // The tree is handed over so the tests can check that a running query recolours it and
        // locks its editing.
        page->SetBusyPartner(&tree);
        page->resize(700, 500);
        // The page is shown so the grid has a real viewport; the column width test measures
        // against that viewport.
        page->show();
        const StandinHooks &hooks = StandinHooks::get();
        // ServiceOf and the trace hooks are only used once complete() holds.
        ASSERT_TRUE(hooks.complete());
        svc = hooks.ServiceOf(*session);
        standin.setFileName(standinLibraryPath());
        // The delay setter is looked up by its exported name. The assertion keeps tests from
        // calling a null pointer when the symbol is missing.
        setRowDelay = reinterpret_cast<int (*)(void *, int)>(standin.resolve("qdsi_set_row_delay"));
        ASSERT_NE(setRowDelay, nullptr);
    }

    void TearDown() override
    {
        // The page is destroyed before any log off, because it holds a pointer to session.
        page.reset();
        LogOffQuietly(session);
        // other exists only if a test called otherRuns or otherReads. It is logged off here too,
        // which ends any lock it still holds.
        LogOffQuietly(other);
        ScriptedScreensTest::TearDown();
    }

    // Runs the table query to its end.
    bool query(const QString &name, bool readOnly, const QString &where = QString())
    {
        page->SetTable(QStringLiteral("DEMO"), name, readOnly);
        page->WhereMemo()->setPlainText(where);
        page->Execute();
        return waitFor([this] { return !page->Busy(); });
    }

    // A second session of the DEMO user, running a statement of its own.
    void otherRuns(const QString &sql)
    {
        // The second session is created on first use and then kept. A lock it takes, such as
        // select for update, therefore lasts until TearDown.
        if (!other)
            other = LogOnDemo();
        TOracleQuery q;
        q.SetSession(other.get());
        q.SQL().Add(sql);
        q.Execute();
    }

    // Reading through a second session shows what the page's posts left in the database, not just
    // what the grid holds.
    QString otherReads(const QString &sql)
    {
        if (!other)
            other = LogOnDemo();
        TOracleQuery q;
        q.SetSession(other.get());
        q.SQL().Add(sql);
        q.Execute();
        // Returns the first column of the first row as text, or an empty string when no row comes
        // back.
        return q.Eof() ? QString() : q.FieldAsString(0);
    }

    // Scans the horizontal header titles one by one. The -1 for a missing title is also what lets
    // a test assert that ROWID is not shown.
    int column(const QString &title) const
    {
        DataSetModel *model = page->GridModel();
        for (int i = 0; i < model->columnCount(); ++i)
            if (model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() == title)
                return i;
        return -1;
    }

    // Finds a row by its EMPNO text, so it is only meaningful on tables with an EMPNO column.
    int rowOf(const QString &empno) const
    {
        DataSetModel *model = page->GridModel();
        const int col = column(QStringLiteral("EMPNO"));
        // The select has no order by, so the tests look rows up by key instead of trusting a
        // position.
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row, col)).toString() == empno)
                return row;
        return -1;
    }

    // Panel 0 of the grid's status bar holds the record text, for example "3/8" or "No Rows".
    QString status() const { return page->GridStatus()->PanelText(0); }

    std::unique_ptr<TOracleSession> session;
    std::unique_ptr<TOracleSession> other;
    // Declared after both sessions, and also reset first in TearDown.
    std::unique_ptr<TTableDataPage> page;
    QTreeWidget tree;
    // The service handle of the page's session, as returned by ServiceOf, which the trace, call
    // and delay hooks take.
    void *svc = nullptr;
    QLibrary standin;
    // Takes the service handle and a per-row delay. The cancel test passes 1000 and reads it as
    // one second per row; 0 removes the delay.
    int (*setRowDelay)(void *, int) = nullptr;
};

// The trace is cleared first, so takeTrace returns only the statements of this query.
TEST_F(TableDataPageTest, AViewRunsThePlainSelectIntoAReadOnlyGrid)
{
    StandinHooks::get().traceClear(svc);
    ASSERT_TRUE(query(QStringLiteral("EMP_DEPT"), true));
    EXPECT_TRUE(StandinHooks::get().takeTrace(svc).contains(
        QStringLiteral("select * from \"DEMO\".\"EMP_DEPT\"")));
    ASSERT_TRUE(page->DataSet()->Active());
    // The view joins employees with their departments: one has none.
    EXPECT_EQ(page->GridModel()->rowCount(), 7);
    // The grid refuses editing at three levels: the view's edit triggers, the model's item flags,
    // and the navigator's Edit and Insert buttons.
    EXPECT_EQ(page->Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(page->GridModel()->flags(page->GridModel()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(page->RecordNavigator()->Button(nbEdit)->isEnabled());
    EXPECT_FALSE(page->RecordNavigator()->Button(nbInsert)->isEnabled());
    // Only moving through the rows stays possible, and the status starts at the first record.
    EXPECT_TRUE(page->RecordNavigator()->Button(nbNext)->isEnabled());
    EXPECT_EQ(status(), QStringLiteral("1/7"));
    // The message texts are joined into the failure output so an unexpected message can be read
    // there.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// An editable table's query carries the rowid, and the grid accepts edits without showing that
// column. An edit of one cell is posted and then checked through the other session.
TEST_F(TableDataPageTest, AnEditedSalaryIsPostedToItsRow)
{
    StandinHooks::get().traceClear(svc);
    ASSERT_TRUE(query(QStringLiteral("EMP"), false));
    EXPECT_TRUE(StandinHooks::get().takeTrace(svc).contains(
        QStringLiteral("select \"EMP\".rowid, \"EMP\".* from \"DEMO\".\"EMP\"")));
    EXPECT_NE(page->Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The row address is not shown.
    EXPECT_EQ(column(QStringLiteral("ROWID")), -1);
    const int row = rowOf(QStringLiteral("103"));
    const int sal = column(QStringLiteral("SAL"));
    ASSERT_GE(row, 0);
    ASSERT_GE(sal, 0);
    // setData alone puts the dataset into editing, and that is what enables Post on the navigator.
    ASSERT_TRUE(
        page->GridModel()->setData(page->GridModel()->index(row, sal), QStringLiteral("3333")));
    EXPECT_TRUE(page->RecordNavigator()->Button(nbPost)->isEnabled());
    page->RecordNavigator()->BtnClick(nbPost);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(otherReads(QStringLiteral("select sal from emp where empno = 103")),
        QStringLiteral("3333"));
    // No other row changed.
    EXPECT_EQ(otherReads(QStringLiteral("select count(*) from emp where sal = 3333")),
        QStringLiteral("1"));
}

// Numbers longer than a double holds are shown with all their digits; an edit of another column
// leaves them as they are, and one typed into them reaches the row digit for digit.
TEST_F(TableDataPageTest, LongNumbersKeepTheirDigitsThroughAnEdit)
{
    // big holds 29 digits and free holds 20 integer digits with a fraction. Both are more
    // significant digits than a double keeps, which is about 15 to 17.
    CreateFreshTable(*session, QStringLiteral("td_wide"),
        QStringLiteral("id number(9), note varchar2(20), big number(38), free number"));
    RunSql(*session,
        QStringLiteral("insert into td_wide values (1, 'one', 12345678901234567890123456789, "
                       "-98765432109876543210.5)"));
    RunSql(*session, QStringLiteral("commit"));
    // to_char runs on the server, so the comparison uses the server's own text of the numbers and
    // no conversion on the client.
    const auto stored = [this] {
        return otherReads(QStringLiteral("select to_char(big) || ' ' || to_char(free) || ' ' || "
                                         "note from td_wide where id = 1"));
    };
    ASSERT_TRUE(query(QStringLiteral("TD_WIDE"), false));
    DataSetModel *model = page->GridModel();
    ASSERT_EQ(model->rowCount(), 1);
    const int big = column(QStringLiteral("BIG"));
    const int free = column(QStringLiteral("FREE"));
    const int note = column(QStringLiteral("NOTE"));
    ASSERT_GE(big, 0);
    ASSERT_GE(free, 0);
    EXPECT_EQ(
        model->index(0, big).data().toString(), QStringLiteral("12345678901234567890123456789"));
    EXPECT_EQ(model->index(0, free).data().toString(), QStringLiteral("-98765432109876543210.5"));
    // EditRole is checked too, because an editor starts from that value.
    EXPECT_EQ(model->index(0, big).data(Qt::EditRole).toString(),
        QStringLiteral("12345678901234567890123456789"));

    // Only note changes here. The stored text then shows that posting the row left big and free
    // unrounded.
    ASSERT_TRUE(model->setData(model->index(0, note), QStringLiteral("two")));
    page->RecordNavigator()->BtnClick(nbPost);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(
        stored(), QStringLiteral("12345678901234567890123456789 -98765432109876543210.5 two"));

    // The new value differs from the old one only in its 29th digit, a difference a double could
    // not hold.
    ASSERT_TRUE(
        model->setData(model->index(0, big), QStringLiteral("12345678901234567890123456780")));
    page->RecordNavigator()->BtnClick(nbPost);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(
        stored(), QStringLiteral("12345678901234567890123456780 -98765432109876543210.5 two"));
    // After the post the grid shows the value as stored.
    EXPECT_EQ(
        model->index(0, big).data().toString(), QStringLiteral("12345678901234567890123456780"));
}

// The most common pair of a schema: a key from a sequence by a BEFORE INSERT trigger and an
// audit trigger. A row entered with its key left empty gets the trigger's key; every change
// leaves its audit row.
TEST_F(TableDataPageTest, ARowWithoutItsKeyGetsTheTriggersKeyAndEveryChangeIsAudited)
{
    // The DDL runs in the other session before the page queries ORDERS. The insert trigger sets
    // :new.id from the sequence unconditionally. The audit trigger writes I, U or D with the id
    // and item of the changed row.
    otherRuns(QStringLiteral("create table orders (id number primary key, item varchar2(20) "
                             "not null, qty number)"));
    otherRuns(QStringLiteral("create sequence orders_seq start with 41"));
    otherRuns(QStringLiteral("create table orders_audit (op varchar2(1), id number, item "
                             "varchar2(20))"));
    otherRuns(QStringLiteral("create trigger orders_key before insert on orders for each row "
                             "begin :new.id := orders_seq.nextval; end;"));
    otherRuns(QStringLiteral(
        "create trigger orders_aud after insert or update or delete on orders for each row "
        "begin if deleting then insert into orders_audit values ('D', :old.id, :old.item); "
        "elsif updating then insert into orders_audit values ('U', :new.id, :new.item); "
        "else insert into orders_audit values ('I', :new.id, :new.item); end if; end;"));
    // The query comes after the tables and triggers exist, so the grid gets the ORDERS columns.
    ASSERT_TRUE(query(QStringLiteral("ORDERS"), false));
    const int id = column(QStringLiteral("ID"));
    const int item = column(QStringLiteral("ITEM"));
    ASSERT_GE(id, 0);
    ASSERT_GE(item, 0);
    DataSetModel *model = page->GridModel();
    // Each audit row is joined as op, id and item, comma-separated in rowid order. For example,
    // the first insert gives "I41apple".
    const auto audit = [this] {
        return otherReads(QStringLiteral("select listagg(op || id || item, ',') within group "
                                         "(order by rowid) from orders_audit"));
    };

    // Insert on the empty grid puts the new row at index 0. ID stays empty and only ITEM is typed.
    page->RecordNavigator()->BtnClick(nbInsert);
    ASSERT_TRUE(model->setData(model->index(0, item), QStringLiteral("apple")));
    page->RecordNavigator()->BtnClick(nbPost);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // A successful post leaves insert mode for browsing.
    EXPECT_EQ(page->DataSet()->State(), dsBrowse);
    // The row is read back: the grid shows the key the trigger gave it.
    EXPECT_EQ(model->data(model->index(0, id)).toString(), QStringLiteral("41"));
    // The status counts the posted row.
    EXPECT_EQ(status(), QStringLiteral("1/1"));
    // The sequence starts with 41, so the first key the trigger hands out is 41.
    EXPECT_EQ(otherReads(QStringLiteral("select id from orders where item = 'apple'")),
        QStringLiteral("41"));
    EXPECT_EQ(audit(), QStringLiteral("I41apple"));

    // This edit is posted as an update (U41pear).
    ASSERT_TRUE(model->setData(model->index(0, item), QStringLiteral("pear")));
    page->RecordNavigator()->BtnClick(nbPost);
    // The scripted reply is preset before Delete, for the dialog that Delete raises; the deletion
    // is expected to go through.
    answers = { mrOk };
    page->RecordNavigator()->BtnClick(nbDelete);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(otherReads(QStringLiteral("select count(*) from orders")), QStringLiteral("0"));
    // The delete row carries the old values, id 41 and item pear, as the trigger writes :old.
    EXPECT_EQ(audit(), QStringLiteral("I41apple,U41pear,D41pear"));
}

// A NOT NULL column nothing fills is refused by the server, and the row keeps what was typed.
TEST_F(TableDataPageTest, AnEmptyNotNullColumnNoTriggerFillsShowsTheServersRefusal)
{
    // PARTS has no trigger, so the empty ITEM reaches the server as null.
    otherRuns(QStringLiteral("create table parts (id number primary key, item varchar2(20) "
                             "not null, qty number)"));
    ASSERT_TRUE(query(QStringLiteral("PARTS"), false));
    DataSetModel *model = page->GridModel();
    const int id = column(QStringLiteral("ID"));
    const int qty = column(QStringLiteral("QTY"));
    page->RecordNavigator()->BtnClick(nbInsert);
    ASSERT_TRUE(model->setData(model->index(0, id), QStringLiteral("7")));
    ASSERT_TRUE(model->setData(model->index(0, qty), QStringLiteral("3")));
    page->RecordNavigator()->BtnClick(nbPost);
    // Exactly one message is expected: the server's refusal, with its error code and the column
    // name.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("ORA-01400"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("ITEM"))) << messages[0].toStdString();
    // The dataset stays in insert mode and the typed quantity is kept, so the row can be completed
    // and posted again.
    EXPECT_EQ(page->DataSet()->State(), dsInsert);
    EXPECT_EQ(model->data(model->index(0, qty)).toString(), QStringLiteral("3"));
    // The refused insert leaves the table empty.
    EXPECT_EQ(otherReads(QStringLiteral("select count(*) from parts")), QStringLiteral("0"));
}

// After another table was shown, edits go to the table now shown.
TEST_F(TableDataPageTest, EditsOfTheNextTableReachThatTable)
{
    // The same page queries EMP and then DEPT. The edit posted afterwards must update dept.
    ASSERT_TRUE(query(QStringLiteral("EMP"), false));
    ASSERT_TRUE(query(QStringLiteral("DEPT"), false));
    const int dname = column(QStringLiteral("DNAME"));
    ASSERT_GE(dname, 0);
    ASSERT_TRUE(
        page->GridModel()->setData(page->GridModel()->index(1, dname), QStringLiteral("RESEARCH")));
    page->RecordNavigator()->BtnClick(nbPost);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(otherReads(QStringLiteral("select count(*) from dept where dname = 'RESEARCH'")),
        QStringLiteral("1"));
}

// The other session locks employee 101 and keeps the lock, because otherRuns keeps that session
// open without a commit.
TEST_F(TableDataPageTest, EditingARowAnotherSessionHoldsShowsTheLockError)
{
    otherRuns(QStringLiteral("select * from emp where empno = 101 for update nowait"));
    ASSERT_TRUE(query(QStringLiteral("EMP"), false));
    const int row = rowOf(QStringLiteral("101"));
    ASSERT_GE(row, 0);
    // SetCurrentRow moves the dataset's record, so Edit acts on that row.
    ASSERT_TRUE(page->GridModel()->SetCurrentRow(row));
    page->RecordNavigator()->BtnClick(nbEdit);
    ASSERT_EQ(messages.size(), 1);
    // The dataset's wording of the server's ORA-00054.
    EXPECT_EQ(messages[0], QStringLiteral("Record is locked by another user"));
    // The failed lock leaves the dataset browsing.
    EXPECT_EQ(page->DataSet()->State(), dsBrowse);
    // Another row can be edited.
    messages.clear();
    // Employee 102 is not locked, so Edit succeeds there; the lock covers single rows only.
    ASSERT_TRUE(page->GridModel()->SetCurrentRow(rowOf(QStringLiteral("102"))));
    page->RecordNavigator()->BtnClick(nbEdit);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(page->DataSet()->State(), dsEdit);
    // Cancel takes the dataset out of edit mode before TearDown.
    page->RecordNavigator()->BtnClick(nbCancel);
}

TEST_F(TableDataPageTest, ABareWhereRunsThePlainSelectAndABadOneShowsTheServerMessage)
{
    StandinHooks::get().traceClear(svc);
    // The memo holds only blank lines and the keyword, so the read-only plain select runs and all
    // 8 EMP rows come back.
    ASSERT_TRUE(query(QStringLiteral("EMP"), true, QStringLiteral("\n  where \n\n")));
    EXPECT_TRUE(StandinHooks::get().takeTrace(svc).contains(
        QStringLiteral("select * from \"DEMO\".\"EMP\"")));
    EXPECT_EQ(page->GridModel()->rowCount(), 8);

    // The unknown column makes the server refuse the statement. The page shows exactly one message
    // and leaves the dataset closed and the grid empty.
    ASSERT_TRUE(query(QStringLiteral("EMP"), true, QStringLiteral("where no_such_column = 1")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("ORA-00904"))) << messages[0].toStdString();
    EXPECT_FALSE(page->DataSet()->Active());
    EXPECT_EQ(page->GridModel()->rowCount(), 0);
    // Everything is usable again.
    EXPECT_TRUE(page->ExecuteButton()->isEnabled());
    EXPECT_TRUE(page->ExecuteAction()->isEnabled());
    EXPECT_FALSE(page->CancelButton()->isEnabled());
    EXPECT_FALSE(page->CancelAction()->isEnabled());
    EXPECT_FALSE(page->WhereMemo()->isReadOnly());
    // The busy colour is checked on both the memo and the partner tree, and both are back to
    // normal after the failure.
    EXPECT_NE(page->WhereMemo()->palette().color(QPalette::Base), TTableDataPage::BusyColor());
    EXPECT_NE(tree.palette().color(QPalette::Base), TTableDataPage::BusyColor());

    ASSERT_TRUE(query(QStringLiteral("EMP"), true, QStringLiteral("where deptno = 20")));
    EXPECT_EQ(page->GridModel()->rowCount(), 3);
    // The count is still one: the good query after the failure adds no message.
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(TableDataPageTest, TheStatusTellsNoRowsOrThePosition)
{
    // An empty table still opens the dataset, and the status reads "No Rows" instead of a
    // position.
    otherRuns(QStringLiteral("create table empty_one (x number)"));
    ASSERT_TRUE(query(QStringLiteral("EMPTY_ONE"), false));
    EXPECT_TRUE(page->DataSet()->Active());
    EXPECT_EQ(status(), QStringLiteral("No Rows"));

    ASSERT_TRUE(query(QStringLiteral("EMP"), false));
    // Two Next clicks from record 1 give "3/8".
    EXPECT_EQ(status(), QStringLiteral("1/8"));
    page->RecordNavigator()->BtnClick(nbNext);
    page->RecordNavigator()->BtnClick(nbNext);
    EXPECT_EQ(status(), QStringLiteral("3/8"));
    // The grid follows the record.
    EXPECT_EQ(page->GridModel()->CurrentRow(), 2);
    EXPECT_EQ(page->Grid()->currentIndex().row(), 2);
    page->RecordNavigator()->BtnClick(nbLast);
    EXPECT_EQ(status(), QStringLiteral("8/8"));
    // On the last record, Next is disabled.
    EXPECT_FALSE(page->RecordNavigator()->Button(nbNext)->isEnabled());
    // Clicking a row moves the record.
    page->Grid()->setCurrentIndex(page->GridModel()->index(1, 0));
    EXPECT_EQ(status(), QStringLiteral("2/8"));
}

// With a one-second delay per row, the eight EMP rows would take several seconds. That keeps the
// query running while the busy state is checked.
TEST_F(TableDataPageTest, WhileAQueryRunsTheControlsAreSwitchedAndCancelEndsItQuietly)
{
    setRowDelay(svc, 1000);
    page->SetTable(QStringLiteral("DEMO"), QStringLiteral("EMP"), false);
    page->Execute();
    ASSERT_TRUE(page->Busy());
    // Waiting for a call in progress makes sure the statement is already on the server before
    // controls are checked and cancel is sent.
    ASSERT_TRUE(waitFor([&] { return StandinHooks::get().callInProgress(svc) == 1; }));
    EXPECT_FALSE(page->ExecuteButton()->isEnabled());
    EXPECT_FALSE(page->ExecuteAction()->isEnabled());
    EXPECT_TRUE(page->CancelButton()->isEnabled());
    EXPECT_TRUE(page->CancelAction()->isEnabled());
    EXPECT_TRUE(page->WhereMemo()->isReadOnly());
    EXPECT_EQ(page->WhereMemo()->palette().color(QPalette::Base), TTableDataPage::BusyColor());
    EXPECT_EQ(tree.palette().color(QPalette::Base), TTableDataPage::BusyColor());
    // The partner tree also loses its edit triggers while the query runs.
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
    // A second start while one runs does nothing.
    page->Execute();

    // Ctrl+Break (Ctrl with the Pause key) cancels, wherever the focus is in the page.
    page->activateWindow();
    // A Qt shortcut only fires in the active window. The page is activated, and focus goes to the
    // grid, a child widget, before the key is sent.
    page->Grid()->setFocus();
    QTest::keyClick(page->Grid(), Qt::Key_Pause, Qt::ControlModifier);
    // Every row takes a second: only the break ends it this soon.
    EXPECT_TRUE(waitFor([&] { return !page->Busy(); }));
    // Cancelling produces no error message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_FALSE(page->DataSet()->Active());
    EXPECT_FALSE(page->WhereMemo()->isReadOnly());
    EXPECT_NE(tree.palette().color(QPalette::Base), TTableDataPage::BusyColor());

    // The next query runs.
    setRowDelay(svc, 0);
    ASSERT_TRUE(query(QStringLiteral("EMP"), false));
    EXPECT_EQ(page->GridModel()->rowCount(), 8);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Closing while a query runs asks the question. A No keeps the page open and the call running. A
// Yes cancels the call at once.
TEST_F(TableDataPageTest, ClosingDuringAQueryAsksAndYesCancelsIt)
{
    setRowDelay(svc, 1000);
    page->SetTable(QStringLiteral("DEMO"), QStringLiteral("EMP"), false);
    page->Execute();
    ASSERT_TRUE(waitFor([&] { return StandinHooks::get().callInProgress(svc) == 1; }));
    answers = { mrNo };
    // CloseQuery returns false, so the window stays.
    EXPECT_FALSE(page->CloseQuery());
    EXPECT_EQ(questions, QStringList { QStringLiteral("Cancel the current query?") });
    EXPECT_TRUE(page->Busy());
    EXPECT_EQ(StandinHooks::get().callInProgress(svc), 1);

    answers = { mrYes };
    // Busy and the call count are checked right after CloseQuery without waitFor, so the cancel
    // has already finished when it returns true.
    EXPECT_TRUE(page->CloseQuery());
    EXPECT_FALSE(page->Busy());
    EXPECT_FALSE(page->DataSet()->Active());
    EXPECT_EQ(StandinHooks::get().callInProgress(svc), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // The window goes now: its session is still fine to log off.
    page.reset();
    // The session is logged off directly here, not through LogOffQuietly.
    session->LogOff();
    EXPECT_FALSE(session->Connected());
}

// With no query running, CloseQuery returns true without a question and closes the dataset.
TEST_F(TableDataPageTest, ClosingWithoutAQueryAsksNothing)
{
    ASSERT_TRUE(query(QStringLiteral("EMP"), false));
    EXPECT_TRUE(page->CloseQuery());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(page->DataSet()->Active());
}

TEST_F(TableDataPageTest, AQuotedMixedCaseTableOpensItsData)
{
    otherRuns(
        QStringLiteral("create table \"Mixed Case\" (id number primary key, label varchar2(10))"));
    otherRuns(QStringLiteral("insert into \"Mixed Case\" values (1, 'one')"));
    otherRuns(QStringLiteral("insert into \"Mixed Case\" values (2, 'two')"));
    otherRuns(QStringLiteral("commit"));
    // The name goes to the page exactly as created, spaces and letter case included.
    ASSERT_TRUE(query(QStringLiteral("Mixed Case"), false));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(page->GridModel()->rowCount(), 2);
    EXPECT_EQ(status(), QStringLiteral("1/2"));
}

// The 300-character value would make column T wider than the grid. It is set to the viewport width
// minus 20, so a 680-pixel viewport gives it 660. ID, with short values, stays narrower.
TEST_F(TableDataPageTest, AColumnWiderThanTheGridIsNarrowed)
{
    otherRuns(QStringLiteral("create table wide_one (id number, t varchar2(400))"));
    otherRuns(QStringLiteral("insert into wide_one values (1, '") + QString(300, u'w')
        + QStringLiteral("')"));
    otherRuns(QStringLiteral("commit"));
    ASSERT_TRUE(query(QStringLiteral("WIDE_ONE"), true));
    const int client = page->Grid()->viewport()->width();
    EXPECT_EQ(page->Grid()->columnWidth(column(QStringLiteral("T"))), client - 20);
    EXPECT_LT(page->Grid()->columnWidth(column(QStringLiteral("ID"))), client - 20);
}

TEST_F(TableDataPageTest, PrintShowsTheRowsInThePreview)
{
    int previews = 0;
    // The preview hook counts calls and checks that pages were laid out. The 2 it returns ends the
    // preview without printing.
    page->GridPrinter().ShowPreview = [&](TGridPrint &print) {
        ++previews;
        EXPECT_GT(print.PagesCount(), 0);
        return 2; // closed without printing
    };
    // Nothing to print yet.
    page->PrintButton()->click();
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Grid not active") });
    ASSERT_TRUE(query(QStringLiteral("EMP"), true));
    page->PrintButton()->click();
    EXPECT_EQ(previews, 1);
    // The printer is set up with the title "Data Grid" and with row numbers; the 8 EMP rows fit on
    // one preview page.
    EXPECT_EQ(page->GridPrinter().PrintJobTitle(), QStringLiteral("Data Grid"));
    EXPECT_TRUE(page->GridPrinter().RowNumbers());
    EXPECT_EQ(page->GridPrinter().PreviewPages(), 1);
    // Still one message: the print after the query adds none.
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(TableDataPageTest, TheCommandsHaveKeysOfTheirOwn)
{
    EXPECT_EQ(page->ExecuteAction()->text(), QStringLiteral("&Execute Query"));
    EXPECT_EQ(page->ExecuteAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_EQ(page->CancelAction()->text(), QStringLiteral("&Cancel Query"));
    // Ctrl+Break: the key reaches Qt as Pause with Ctrl held.
    EXPECT_EQ(page->CancelAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Pause));
    // This checks that Ctrl+Break does not fall back to Copy, usually Ctrl+C, which would cancel
    // when the user copies from the grid.
    EXPECT_NE(page->CancelAction()->shortcut(), QKeySequence(QKeySequence::Copy));
    // Cancel stays disabled while nothing runs.
    EXPECT_FALSE(page->CancelAction()->isEnabled());
    // The hints are in TNavigateBtn order, so hints[i] is the tooltip of button i, from First to
    // Rollback.
    const QStringList hints = { "First Record", "Prior Record", "Next Record", "Last Record",
        "Insert Record", "Delete Record", "Edit Record", "Commit Changes", "Rollback Changes" };
    for (int i = 0; i < NavigateBtnCount; ++i)
        EXPECT_EQ(page->RecordNavigator()->Button(TNavigateBtn(i))->toolTip(), hints[i]);
    EXPECT_EQ(page->ExecuteButton()->toolTip(), QStringLiteral("Query table data"));
    EXPECT_EQ(page->CancelButton()->toolTip(), QStringLiteral("Cancel the query"));
    // The desktop's fixed font, whichever face the machine's font set gives it.
    EXPECT_EQ(page->WhereMemo()->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

} // namespace
} // namespace qd::test
