// The transaction a session holds: an autonomous unit runs beside it without taking its locks
// or its work, and TRUNCATE, GRANT and REVOKE are data definition that commit and cannot be
// undone; a DDL trigger sees COMMENT.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

// Sessions a and b log on as the same user: a holds the transaction, and b checks what is
// committed or locked. No TearDown exists, so objects are left until the next SetUp drops them.
class SessionTransactions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(a.logon("DEMO", "DEMO"), SUCCESS) << a.errorText();
        ASSERT_EQ(b.logon("DEMO", "DEMO"), SUCCESS) << b.errorText();
        // Every object is dropped, ignoring errors, so the CREATEs that follow start fresh.
        for (const char *sql : { "DROP PROCEDURE DA_LOG", "DROP PROCEDURE DA_TOUCH",
                 "DROP TRIGGER DA_DDL", "DROP TABLE DA_LOG_T", "DROP TABLE DA_ROWS",
                 "DROP TABLE DA_OTHER", "DROP TABLE DA_EVENTS" })
            a.run(sql);
        exec(a, "CREATE TABLE DA_LOG_T (MSG VARCHAR2(40))");
        exec(a, "CREATE TABLE DA_ROWS (ID NUMBER PRIMARY KEY, V NUMBER)");
        exec(a, "CREATE TABLE DA_OTHER (ID NUMBER)");
        exec(a, "INSERT INTO DA_ROWS VALUES (1, 10)");
        exec(a, "INSERT INTO DA_ROWS VALUES (2, 20)");
        exec(a, "COMMIT");
        // DA_LOG inserts and commits in its own autonomous transaction. DA_TOUCH, below it, does
        // the same with an update of one row.
        exec(a,
            "CREATE OR REPLACE PROCEDURE DA_LOG(P_MSG VARCHAR2) IS\n"
            "  PRAGMA AUTONOMOUS_TRANSACTION;\n"
            "BEGIN\n"
            "  INSERT INTO DA_LOG_T VALUES (P_MSG);\n"
            "  COMMIT;\n"
            "END;");
        exec(a,
            "CREATE OR REPLACE PROCEDURE DA_TOUCH(P_ID NUMBER) IS\n"
            "  PRAGMA AUTONOMOUS_TRANSACTION;\n"
            "BEGIN\n"
            "  UPDATE DA_ROWS SET V = V + 1 WHERE ID = P_ID;\n"
            "  COMMIT;\n"
            "END;");
    }

    static void exec(Connection &db, const std::string &sql)
    {
        // A failed ASSERT returns only from this helper, not from the calling test.
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    static std::string one(Connection &db, const std::string &sql)
    {
        const TextRows rows = fetchRows(db, sql);
        // Anything but exactly one row with one column gives a marker string that fails a
        // comparison visibly.
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<not one value>";
    }

    Connection a, b;
};

} // namespace

TEST_F(SessionTransactions, AnAutonomousCommitKeepsTheCallersLocks)
{
    // Row 1 is now locked in a's open transaction.
    exec(a, "SELECT V FROM DA_ROWS WHERE ID = 1 FOR UPDATE");
    EXPECT_EQ(blockResult(a, "begin da_log('locked'); :r := 'logged'; end;"), "logged");
    // The unit's own work is committed: another session sees it.
    EXPECT_EQ(one(b, "select msg from da_log_t"), "locked");
    // The caller's lock stays until the caller ends its transaction.
    EXPECT_EQ(b.run("SELECT V FROM DA_ROWS WHERE ID = 1 FOR UPDATE NOWAIT"), ERROR);
    EXPECT_EQ(b.errorText(),
        "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
    // A row the caller did not lock is free.
    exec(b, "SELECT V FROM DA_ROWS WHERE ID = 2 FOR UPDATE NOWAIT");
    ASSERT_EQ(b.rollback(), SUCCESS);
    ASSERT_EQ(a.rollback(), SUCCESS);
    // Once a has rolled back, row 1 is free and b can lock it.
    exec(b, "SELECT V FROM DA_ROWS WHERE ID = 1 FOR UPDATE NOWAIT");
    ASSERT_EQ(b.rollback(), SUCCESS);
}

TEST_F(SessionTransactions, AnAutonomousUnitChangingItsCallersLockedRowIsADeadlock)
{
    // The savepoint is taken before the lock, so rolling back to it releases the lock.
    exec(a, "SAVEPOINT BEFORE_LOCK");
    exec(a, "SELECT V FROM DA_ROWS WHERE ID = 1 FOR UPDATE");
    const std::string answer = blockResult(a, "begin da_touch(1); :r := 'changed'; end;");
    // rfind with position 0 tests that the answer starts with the bracketed ORA-00060 text.
    EXPECT_EQ(answer.rfind("[ORA-00060: deadlock detected while waiting for resource", 0), 0u)
        << answer;
    // The caller keeps its lock and its savepoint; the row is unchanged.
    EXPECT_EQ(b.run("SELECT V FROM DA_ROWS WHERE ID = 1 FOR UPDATE NOWAIT"), ERROR);
    // 54 is the ORA-00054 busy error from NOWAIT.
    EXPECT_EQ(b.errorCode(), 54);
    exec(a, "ROLLBACK TO BEFORE_LOCK");
    exec(b, "SELECT V FROM DA_ROWS WHERE ID = 1 FOR UPDATE NOWAIT");
    ASSERT_EQ(b.rollback(), SUCCESS);
    // Row 1 still holds the 10 it was given in SetUp.
    EXPECT_EQ(one(a, "select v from da_rows where id = 1"), "10");
    // Another row it may change, and its commit is its own.
    EXPECT_EQ(blockResult(a, "begin da_touch(2); :r := 'changed'; end;"), "changed");
    // Row 2 went from 20 to 21, and b sees it because the autonomous unit committed.
    EXPECT_EQ(one(b, "select v from da_rows where id = 2"), "21");
}

TEST_F(SessionTransactions, TruncateGrantAndRevokeCommitTheWorkBeforeThem)
{
    const char *ddl[] = { "truncate table da_other", "grant select on da_rows to hr",
        "revoke select on da_rows from hr" };
    // Each statement follows an uncommitted insert and precedes a rollback. Session b counting one
    // row shows that the DDL committed the insert first. The GRANT and REVOKE need a user HR.
    for (const char *statement : ddl) {
        exec(a, "delete from da_log_t");
        exec(a, "insert into da_log_t values ('kept')");
        exec(a, statement);
        exec(a, "rollback");
        EXPECT_EQ(one(b, "select count(*) from da_log_t"), "1") << statement;
    }
}

TEST_F(SessionTransactions, ATruncateCannotBeRolledBack)
{
    exec(a, "truncate table da_rows");
    exec(a, "rollback");
    // The rollback brings nothing back, for a or for b.
    EXPECT_EQ(one(a, "select count(*) from da_rows"), "0");
    EXPECT_EQ(one(b, "select count(*) from da_rows"), "0");
}

TEST_F(SessionTransactions, ADdlTriggerSeesComment)
{
    exec(a, "CREATE TABLE DA_EVENTS (EV VARCHAR2(30), OBJ_TYPE VARCHAR2(30), OBJ VARCHAR2(30))");
    // The trigger fires after each DDL statement in the schema and records the event, object type
    // and name.
    exec(a,
        "create or replace trigger da_ddl after ddl on schema\n"
        "begin\n"
        "  insert into da_events values (ora_sysevent, ora_dict_obj_type, ora_dict_obj_name);\n"
        "end;");
    exec(a, "comment on table da_rows is 'numbered rows'");
    exec(a, "comment on column da_rows.v is 'a value'");
    // Both comments, even the one on a column, are reported as COMMENT on TABLE DA_ROWS. Session b
    // sees both rows.
    EXPECT_EQ(fetchRows(b, "select ev, obj_type, obj from da_events"),
        TextRows({ { "COMMENT", "TABLE", "DA_ROWS" }, { "COMMENT", "TABLE", "DA_ROWS" } }));
    // DA_EVENTS stays until the next SetUp drops it.
    exec(a, "drop trigger da_ddl");
}
