/*
 * Checks how TOracleDataSet posts, deletes and locks rows at edit start by comparing the statement
 * texts its session sends, as read from the test hooks' trace, with the expected SQL. SetUp
 * creates table EDT with two committed rows. openRowIdDataSet opens a rowid query with the chosen
 * locking, refresh and unique-field settings and then clears the trace, so each later sent() shows
 * only what one action sent. A second session from LogOnDemo either holds a lock against the
 * dataset or checks what was committed; TearDown rolls it back and logs it off before the base
 * teardown.
 */
#include "DataSetTestFixture.h"
#include "EditBackTestSupport.h"

#include "oracle/OracleCI.h"
#include "oracle_data/UpdatingTable.h"

#include <gtest/gtest.h>

namespace qd {
namespace {

// Posts, deletes and edit-start locks of a dataset, as the stand-in's statement trace shows
// them.
class OracleDataSetEdit : public test::DataSetFixture {
protected:
    // The trace hooks are checked first because every test reads the trace; the commit makes both
    // rows visible to the second session.
    void SetUp() override
    {
        DataSetFixture::SetUp();
        ASSERT_TRUE(test::StandinHooks::get().complete());
        createTable(
            QStringLiteral("EDT"), QStringLiteral("id number(6) primary key, name varchar2(20)"));
        exec(QStringLiteral("insert into EDT (id, name) values (1, 'one')"));
        exec(QStringLiteral("insert into EDT (id, name) values (2, 'two')"));
        session->Commit();
    }
    void TearDown() override
    {
        // Rolling back releases any row the second session locked before it logs off.
        if (other && other->Connected()) {
            other->Rollback();
            other->LogOff();
        }
        other.reset();
        DataSetFixture::TearDown();
    }

    // The statements sent since the last call, line breaks as "\n", without the
    // dataset's own select.
    QStringList sent() { return test::StandinHooks::get().takeTrace(session->ServiceContext()); }
    static std::unique_ptr<TOracleSession> otherSession() { return test::LogOnDemo(); }
    // The query selects rowid with every column, so edits find rows by address unless unique
    // fields are given. The sent() after Open discards the statements the open produced.
    TOracleDataSet &openRowIdDataSet(
        TLockingModeOptions mode, TRefreshOptions refresh, const QString &uniqueFields = {})
    {
        TOracleDataSet &ds
            = newDataSet(QStringLiteral("select EDT.rowid, EDT.* from DEMO.EDT order by id"));
        ds.SetLockingMode(mode);
        ds.SetRefreshOptions(refresh);
        ds.SetUniqueFields(uniqueFields);
        ds.Open();
        sent();
        return ds;
    }
    // Reading the rowid goes through the same session, so its select is taken out of the trace.
    QString rowIdOf(int id)
    {
        const QString rowId = scalar(QStringLiteral("select rowid from EDT where id = %1").arg(id));
        sent();
        return rowId;
    }

    std::unique_ptr<TOracleSession> other;
};

} // namespace

TEST_F(OracleDataSetEdit, EditInsertAndDeleteLockImmediatelyAndRefresh)
{
    TOracleDataSet &ds = openRowIdDataSet(
        lmLockImmediate, roBeforeEdit | roAfterInsert | roAfterUpdate, QStringLiteral("ID"));
    const QString lock
        = QStringLiteral("select * from DEMO.EDT where rowid = :zeb__rowid\nfor update nowait");
    const QString refresh = QStringLiteral("select * from DEMO.EDT where rowid = :zeb__rowid");
    const QString savepoint = QStringLiteral("savepoint ZEB__LOCKPOINT");

    // Under lmLockImmediate, the edit sets a savepoint and locks the row by rowid with nowait.
    ds.Edit();
    EXPECT_EQ(sent(), QStringList({ savepoint, lock }));
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("uno"));
    // With ID as the unique field, the update sets only the changed NAME and finds the row by key;
    // roAfterUpdate then re-reads it by rowid.
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList({ savepoint,
            QStringLiteral("update DEMO.EDT\nset NAME = :v2\nwhere ID = :zeb__key1"), refresh }));

    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(3);
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("three"));
    // The inserted row has no rowid yet, so it is looked up by the unique field before the
    // roAfterInsert re-read; RowId then matches the server's.
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList(
            { savepoint, QStringLiteral("insert into DEMO.EDT\n  (ID, NAME)\nvalues\n  (:v1, :v2)"),
                QStringLiteral("select rowid from DEMO.EDT where\nID = :ID"), refresh }));
    EXPECT_EQ(ds.RowId(), rowIdOf(3));
    EXPECT_EQ(ds.RecordCount(), 3);

    ds.First();
    // The delete locks the row first and removes it by key, and the cursor moves on to ID 2.
    ds.Delete();
    EXPECT_EQ(sent(),
        QStringList(
            { savepoint, lock, QStringLiteral("delete from DEMO.EDT\nwhere ID = :zeb__key1") }));
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);

    // CommitOnPost: another session sees every change.
    other = otherSession();
    // Rows 2 "two" and 3 "three" remain; "two" sorts after "three", which gives 2:2:two.
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) || ':' || min(id) || ':' || max(name) from EDT"),
            other.get()),
        QStringLiteral("2:2:two"));
    EXPECT_EQ(scalar(QStringLiteral("select name from EDT where id = 3"), other.get()),
        QStringLiteral("three"));
}

TEST_F(OracleDataSetEdit, RowIdFormInsertsReturningTheRowAddressAndDeletesByIt)
{
    // Without unique fields, the insert returns the new row's rowid and the delete goes by rowid.
    // lmCheckImmediate sends no lock for the insert but does lock before the delete.
    TOracleDataSet &ds = openRowIdDataSet(lmCheckImmediate, 0);
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(3);
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList({ QStringLiteral("savepoint ZEB__LOCKPOINT"),
            QStringLiteral("insert into DEMO.EDT\n  (ID)\nvalues\n  (:v1)\n"
                           "returning rowid into :zeb__rowid") }));
    EXPECT_EQ(ds.RowId(), rowIdOf(3));

    ds.Delete();
    const QString lock
        = QStringLiteral("select * from DEMO.EDT where rowid = :zeb__rowid\nfor update nowait");
    EXPECT_EQ(sent(),
        QStringList({ QStringLiteral("savepoint ZEB__LOCKPOINT"), lock,
            QStringLiteral("delete from DEMO.EDT\nwhere rowid = :zeb__rowid") }));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from EDT where id = 3")), QStringLiteral("0"));

    // The update by ROWID returns the row address into the variable it is found by.
    ds.First();
    // Under lmNone the edit sends no lock, and the sent() just before Post clears whatever the
    // edit produced.
    ds.SetLockingMode(lmNone);
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("uno"));
    sent();
    ds.Post();
    const QStringList texts = sent();
    // Only the last statement, the update itself, is checked.
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(),
        QStringLiteral("update DEMO.EDT\nset NAME = :v2\nwhere rowid = :zeb__rowid\n"
                       "returning rowid into :zeb__rowid"));
    EXPECT_EQ(scalar(QStringLiteral("select name from EDT where id = 1")), QStringLiteral("uno"));
    EXPECT_EQ(ds.RowId(), rowIdOf(1));
}

TEST_F(OracleDataSetEdit, RowHeldByAnotherSessionIsLocked)
{
    TOracleDataSet &ds = openRowIdDataSet(lmLockImmediate, 0);
    other = otherSession();
    TOracleQuery theirs;
    theirs.SetSession(other.get());
    theirs.SQL().SetText(QStringLiteral("select * from EDT where id = 1 for update nowait"));
    // The second session locks row 1 with nowait, so the dataset's own nowait lock fails at once.
    theirs.Execute();

    // After the failed edit, the dataset stays in browse state.
    EXPECT_EQ(messageOf([&] { ds.Edit(); }), QStringLiteral("Record is locked by another user"));
    EXPECT_EQ(ds.State(), dsBrowse);

    // A translation hook sees the message and the lock action.
    QChar seen;
    ds.OnTranslateMessage
        = [&](TOracleDataSet *, int code, const QString &, QChar action, QString &msg) {
              seen = action;
              // 54 is Oracle's error code for a resource busy under NOWAIT. The hook receives 'L'
              // for the lock action and may rewrite the message.
              EXPECT_EQ(code, 54);
              msg = QStringLiteral("held: ") + msg;
          };
    EXPECT_EQ(
        messageOf([&] { ds.Edit(); }), QStringLiteral("held: Record is locked by another user"));
    EXPECT_EQ(seen, QLatin1Char('L'));

    // Once they let go, the edit locks the row.
    other->Rollback();
    ds.Edit();
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();
}

TEST_F(OracleDataSetEdit, RowDeletedElsewhereFailsTheUpdate)
{
    TOracleDataSet &ds = openRowIdDataSet(lmNone, 0, QStringLiteral("ID"));
    // The row is deleted and committed after the dataset read it, so the cursor still shows ID 1.
    exec(QStringLiteral("delete from EDT where id = 1"));
    session->Commit();
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("uno"));
    // The post fails with the deleted-row message, and the dataset stays in edit mode so the
    // change can still be cancelled.
    EXPECT_EQ(
        messageOf([&] { ds.Post(); }), QStringLiteral("Record has been deleted by another user"));
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();
}

TEST_F(OracleDataSetEdit, UnchangedEditSendsNothingButReleasesTheLock)
{
    TOracleDataSet &ds = openRowIdDataSet(lmLockImmediate, 0);
    ds.Edit();
    sent();
    ds.Post();
    // A post with no changed field sends no statement.
    EXPECT_EQ(sent(), QStringList());
    // The commit ended the edit-start lock: another session can lock the row now.
    other = otherSession();
    TOracleQuery theirs;
    theirs.SetSession(other.get());
    theirs.SQL().SetText(QStringLiteral("select * from EDT where id = 1 for update nowait"));
    EXPECT_NO_THROW(theirs.Execute());
}

TEST_F(OracleDataSetEdit, InsertWithoutAnyValueIsCancelled)
{
    createTable(QStringLiteral("EDN"), QStringLiteral("a number(4), b varchar2(10)"));
    exec(QStringLiteral("insert into EDN (a, b) values (1, 'x')"));
    session->Commit();
    TOracleDataSet &ds = newDataSet(QStringLiteral("select rowid, t.* from EDN t"));
    ds.Open();
    sent();
    ds.Append();
    // A text of spaces counts as no value here: the post sends nothing, drops the appended record
    // and returns to the existing row.
    ds.FieldByName(QStringLiteral("B"))->SetAsString(QStringLiteral("   "));
    ds.Post();
    EXPECT_EQ(sent(), QStringList());
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("A"))->AsInteger(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from EDN")), QStringLiteral("1"));
}

TEST_F(OracleDataSetEdit, AliasedTableIsEditedByItsPrimaryKey)
{
    createTable(
        QStringLiteral("EDEMP"), QStringLiteral("empno number(4) primary key, ename varchar2(10)"));
    exec(QStringLiteral("insert into EDEMP (empno, ename) values (7369, 'SMITH')"));
    session->Commit();
    TOracleDataSet &ds = newDataSet(QStringLiteral("select e.* from edemp e"));
    QString table, alias;
    // Table and alias are resolved from the statement before Open and come back in upper case.
    ds.UpdatingTableName(table);
    ds.UpdatingTableAlias(alias);
    EXPECT_EQ(table, QStringLiteral("EDEMP"));
    EXPECT_EQ(alias, QStringLiteral("E"));
    // The primary key found for the table becomes the unique field, so the update finds the row by
    // EMPNO.
    const QStringList keys = DetermineKeyFields(*session, QString(), table);
    EXPECT_EQ(keys, QStringList({ QStringLiteral("EMPNO") }));

    ds.SetUniqueFields(keys.join(QLatin1Char(';')));
    ds.SetLockingMode(lmNone);
    ds.Open();
    sent();
    ds.Edit();
    ds.FieldByName(QStringLiteral("ENAME"))->SetAsString(QStringLiteral("JONES"));
    ds.Post();
    // The update names the table without its alias, and the value variable carries the field's
    // index in the dataset's field info.
    EXPECT_EQ(sent(),
        QStringList({ QStringLiteral("savepoint ZEB__LOCKPOINT"),
            QStringLiteral("update EDEMP\nset ENAME = :v%1\nwhere EMPNO = :zeb__key1")
                .arg(test::fieldInfoIndex(ds, "ENAME")) }));
    EXPECT_EQ(scalar(QStringLiteral("select ename from edemp where empno = 7369")),
        QStringLiteral("JONES"));
}

TEST_F(OracleDataSetEdit, RowChangedElsewhereIsCheckedOrReRead)
{
    TOracleDataSet &ds = openRowIdDataSet(lmCheckImmediate, 0);
    exec(QStringLiteral("update EDT set name = 'eins' where id = 1"));
    session->Commit();
    // lmCheckImmediate compares the row with the server at edit start, so the committed rename
    // makes the edit fail and the dataset stays in browse state.
    EXPECT_EQ(
        messageOf([&] { ds.Edit(); }), QStringLiteral("Record has been changed by another user"));
    EXPECT_EQ(ds.State(), dsBrowse);

    // Re-reading before the edit takes the server's values and checks nothing.
    ds.SetRefreshOptions(roBeforeEdit);
    ds.Edit();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("eins"));
    // The re-read value also becomes the old value, so Cancel keeps "eins".
    EXPECT_EQ(
        ds.FieldByName(QStringLiteral("NAME"))->OldValue().AsString(), QStringLiteral("eins"));
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("eins"));
}

TEST_F(OracleDataSetEdit, StatementChangedThroughTheListEditsTheNewTable)
{
    createTable(
        QStringLiteral("EDT2"), QStringLiteral("id number(6) primary key, name varchar2(20)"));
    exec(QStringLiteral("insert into EDT2 (id, name) values (7, 'seven')"));
    session->Commit();
    // The dataset first resolves its updating table to DEMO.EDT.
    TOracleDataSet &ds = openRowIdDataSet(lmNone, 0);
    QString table;
    ds.UpdatingTableName(table);
    EXPECT_EQ(table, QStringLiteral("DEMO.EDT"));

    // Changing the statement through its list, as a caller reusing a dataset does, must move
    // the edits to the new table rather than to the one resolved before.
    ds.Close();
    ds.SQL().Clear();
    ds.SQL().Add(QStringLiteral("select EDT2.rowid, EDT2.* from DEMO.EDT2"));
    ds.UpdatingTableName(table);
    EXPECT_EQ(table, QStringLiteral("DEMO.EDT2"));
    ds.Open();
    sent();
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("sieben"));
    ds.Post();
    EXPECT_EQ(
        scalar(QStringLiteral("select name from EDT2 where id = 7")), QStringLiteral("sieben"));
    // Only EDT2 changes; row 1 of EDT keeps "one".
    EXPECT_EQ(scalar(QStringLiteral("select name from EDT where id = 1")), QStringLiteral("one"));
}

} // namespace qd
