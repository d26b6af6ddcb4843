// Sessions meeting each other: row locks of SELECT ... FOR UPDATE with and without NOWAIT,
// savepoints releasing locks, writers waiting a bounded time, and OCIBreak from another thread.
#include "StandinClient.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

using namespace qd::test::standin;

namespace {

// Two connections of the same user, so a lock one takes can be seen from the other. An ASSERT
// failure in SetUp skips the test body.
class TwoSessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(a.logon("DEMO", "DEMO"), SUCCESS) << a.errorText();
        ASSERT_EQ(b.logon("DEMO", "DEMO"), SUCCESS) << b.errorText();
    }
    Connection a, b;
};

// Fetches of cursor's first column go to name as text.
void defineName(Cursor &cursor, char (&name)[11])
{
    // Binds the cursor's first column as null-terminated text (SQLT_STR) into an 11-byte buffer. A
    // name of up to ten characters fits with its terminator. Each fetch overwrites the buffer.
    void *def = nullptr;
    api().DefineByPos(cursor.stmt, &def, cursor.err, 1, name, sizeof name, SQLT_STR, nullptr,
        nullptr, nullptr, DEFAULT);
}

} // namespace

TEST_F(TwoSessions, NowaitOnALockedRowFailsWith54)
{
    ASSERT_EQ(a.run("SELECT ENAME FROM EMP WHERE EMPNO = 101 FOR UPDATE"), SUCCESS)
        << a.errorText();
    // NOWAIT makes the conflict an immediate ORA-00054 instead of a wait.
    EXPECT_EQ(b.run("SELECT ENAME FROM EMP WHERE EMPNO = 101 FOR UPDATE NOWAIT"), ERROR);
    EXPECT_EQ(b.errorText(),
        "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
    // Another row is free.
    EXPECT_EQ(b.run("SELECT ENAME FROM EMP WHERE EMPNO = 102 FOR UPDATE NOWAIT"), SUCCESS)
        << b.errorText();
    // Rollback frees b's lock on 102, and commit frees a's lock on 101. After both, 101 can be
    // taken with NOWAIT.
    ASSERT_EQ(b.rollback(), SUCCESS);
    ASSERT_EQ(a.commit(), SUCCESS);
    EXPECT_EQ(b.run("SELECT ENAME FROM EMP WHERE EMPNO = 101 FOR UPDATE NOWAIT"), SUCCESS)
        << b.errorText();
}

TEST_F(TwoSessions, WithoutNowaitTheSecondSessionWaitsForTheCommit)
{
    // The test only works if employee 103 is in department 20, so that a's lock covers the row b
    // asks for.
    ASSERT_EQ(a.run("SELECT * FROM EMP WHERE DEPTNO = 20 FOR UPDATE"), SUCCESS) << a.errorText();
    // b runs on its own thread because its call blocks. waitForCall returns once b's call is under
    // way, so the 200 ms timeout below measures a real wait rather than a call that has not yet
    // started.
    auto waiting = std::async(std::launch::async,
        [&] { return b.run("SELECT ENAME FROM EMP E WHERE E.EMPNO = 103 FOR UPDATE"); });
    ASSERT_TRUE(waitForCall(b.svc));
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Commit releases a's locks. Only then does b's SELECT finish, with SUCCESS.
    ASSERT_EQ(a.commit(), SUCCESS);
    EXPECT_EQ(waiting.get(), SUCCESS) << b.errorText();
}

TEST_F(TwoSessions, BreakEndsAWaitForARowLock)
{
    ASSERT_EQ(a.run("SELECT ENAME FROM EMP WHERE EMPNO = 104 FOR UPDATE"), SUCCESS);
    auto waiting = std::async(std::launch::async,
        [&] { return b.run("SELECT ENAME FROM EMP WHERE EMPNO = 104 FOR UPDATE"); });
    ASSERT_TRUE(waitForCall(b.svc));
    // The break comes from this thread while b's call waits on a's lock. The waiting call then
    // fails with ORA-01013.
    EXPECT_EQ(api().Break(b.svc, b.err), SUCCESS);
    EXPECT_EQ(waiting.get(), ERROR);
    EXPECT_EQ(b.errorText(), "ORA-01013: user requested cancel of current operation");
    // The session stays usable after the cancel, and its wait left no lock behind on another row.
    EXPECT_EQ(b.run("SELECT ENAME FROM EMP WHERE EMPNO = 105 FOR UPDATE NOWAIT"), SUCCESS)
        << b.errorText();
}

TEST_F(TwoSessions, ChangeOfALockedRowWaitsForTheHolder)
{
    ASSERT_EQ(a.run("SELECT ENAME FROM EMP WHERE EMPNO = 101 FOR UPDATE NOWAIT"), SUCCESS);
    // A row nobody locked changes at once.
    EXPECT_EQ(b.run("UPDATE EMP SET SAL = 1 WHERE EMPNO = 102"), SUCCESS) << b.errorText();
    auto waiting = std::async(
        std::launch::async, [&] { return b.run("UPDATE EMP SET SAL = 2 WHERE EMPNO = 101"); });
    ASSERT_TRUE(waitForCall(b.svc));
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Rollback frees row 101, and b's waiting UPDATE completes. b then rolls back so the salaries
    // stay as they were.
    ASSERT_EQ(a.rollback(), SUCCESS);
    EXPECT_EQ(waiting.get(), SUCCESS) << b.errorText();
    EXPECT_EQ(b.rollback(), SUCCESS);
}

TEST_F(TwoSessions, RollbackToSavepointReleasesOnlyTheLaterLocks)
{
    ASSERT_EQ(a.run("SELECT ENAME FROM EMP WHERE EMPNO = 101 FOR UPDATE"), SUCCESS);
    ASSERT_EQ(a.run("SAVEPOINT before_second"), SUCCESS) << a.errorText();
    ASSERT_EQ(a.run("SELECT ENAME FROM EMP WHERE EMPNO = 102 FOR UPDATE"), SUCCESS);
    EXPECT_EQ(b.run("SELECT ENAME FROM EMP WHERE EMPNO = 102 FOR UPDATE NOWAIT"), ERROR);
    // Rolling back to the savepoint frees the lock on 102, taken after it. The lock on 101, taken
    // before, is kept, so b gets 102 but still meets ORA-00054 on 101.
    ASSERT_EQ(a.run("ROLLBACK TO SAVEPOINT before_second"), SUCCESS) << a.errorText();
    EXPECT_EQ(b.run("SELECT ENAME FROM EMP WHERE EMPNO = 102 FOR UPDATE NOWAIT"), SUCCESS)
        << b.errorText();
    EXPECT_EQ(b.run("SELECT ENAME FROM EMP WHERE EMPNO = 101 FOR UPDATE NOWAIT"), ERROR);
    EXPECT_EQ(b.errorCode(), 54);
    // A savepoint that was never set gives ORA-01086.
    EXPECT_EQ(a.run("ROLLBACK TO never_taken"), ERROR);
    EXPECT_EQ(a.errorCode(), 1086);
}

TEST_F(TwoSessions, SavepointRollbackUndoesLaterChangesOnly)
{
    ASSERT_EQ(a.run("UPDATE DEPT SET LOC = 'ONE' WHERE DEPTNO = 10"), SUCCESS);
    ASSERT_EQ(a.run("SAVEPOINT S1"), SUCCESS);
    ASSERT_EQ(a.run("UPDATE DEPT SET LOC = 'TWO' WHERE DEPTNO = 10"), SUCCESS);
    // This undoes 'TWO' but keeps 'ONE', and the commit makes 'ONE' visible. Reading it through b
    // proves it was committed. loc has room for 13 characters plus the terminator.
    ASSERT_EQ(a.run("ROLLBACK TO S1"), SUCCESS) << a.errorText();
    ASSERT_EQ(a.commit(), SUCCESS);
    Cursor c(b, "SELECT LOC FROM DEPT WHERE DEPTNO = 10");
    char loc[14] = {};
    ASSERT_EQ(c.execute(0), SUCCESS);
    void *def = nullptr;
    api().DefineByPos(
        c.stmt, &def, c.err, 1, loc, sizeof loc, SQLT_STR, nullptr, nullptr, nullptr, DEFAULT);
    ASSERT_EQ(c.fetch(1), SUCCESS);
    EXPECT_STREQ(loc, "ONE");
}

// This test writes its own configuration with lock_wait_ms = 150 and points QD_STANDIN_CONFIG at
// it before logging on to alias W. b changes a different department than a, yet it fails with 54
// after the bounded wait while a's change is uncommitted. Once a commits, the same UPDATE
// succeeds.
TEST(StandinWriters, ChangeMeetingAnUncommittedChangeFailsAfterABoundedWait)
{
    const std::string path = qd::test::programDirectory().toStdString() + "/writers.conf";
    std::ofstream(path)
        << "[alias W]\ndemo = yes\nlock_wait_ms = 150\n[user DEMO@W]\npassword = DEMO\n";
    setenv("QD_STANDIN_CONFIG", path.c_str(), 1);
    Connection a, b;
    ASSERT_EQ(a.logon("DEMO", "DEMO", "W"), SUCCESS) << a.errorText();
    ASSERT_EQ(b.logon("DEMO", "DEMO", "W"), SUCCESS) << b.errorText();
    ASSERT_EQ(a.run("UPDATE DEPT SET LOC = 'A' WHERE DEPTNO = 10"), SUCCESS);
    EXPECT_EQ(b.run("UPDATE DEPT SET LOC = 'B' WHERE DEPTNO = 20"), ERROR);
    EXPECT_EQ(b.errorCode(), 54);
    ASSERT_EQ(a.commit(), SUCCESS);
    EXPECT_EQ(b.run("UPDATE DEPT SET LOC = 'B' WHERE DEPTNO = 20"), SUCCESS) << b.errorText();
    unsetenv("QD_STANDIN_CONFIG");
}

// DDL shares its schema's one writer with the schema's open transaction: a new package of the
// same schema waits its bounded time and fails, one of another schema goes ahead at once.
TEST(StandinWriters, DdlWaitsOnlyForAnOpenTransactionOfItsOwnSchema)
{
    const std::string path = qd::test::programDirectory().toStdString() + "/ddl-writers.conf";
    std::ofstream(path) << "[alias W]\ndemo = yes\nlock_wait_ms = 150\n[user DEMO@W]\n"
                           "password = DEMO\n[user HR@W]\npassword = HR\n";
    setenv("QD_STANDIN_CONFIG", path.c_str(), 1);
    Connection a, b, hr;
    ASSERT_EQ(a.logon("DEMO", "DEMO", "W"), SUCCESS) << a.errorText();
    ASSERT_EQ(b.logon("DEMO", "DEMO", "W"), SUCCESS) << b.errorText();
    ASSERT_EQ(hr.logon("HR", "HR", "W"), SUCCESS) << hr.errorText();
    ASSERT_EQ(a.run("INSERT INTO DEPT (DEPTNO, DNAME) VALUES (77, 'HELD')"), SUCCESS)
        << a.errorText();
    const char *const create = "CREATE OR REPLACE PACKAGE unrelated_pkg IS n NUMBER; END;";
    // The elapsed-time check allows 10 ms under the configured 150 ms wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(b.run(create), ERROR);
    EXPECT_EQ(b.errorCode(), 54);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    // HR's DDL does not wait on DEMO's open transaction.
    EXPECT_EQ(hr.run(create), SUCCESS) << hr.errorText();
    // After a's rollback, DEMO's CREATE succeeds. Both schemas' packages are then dropped, so a
    // rerun starts without them.
    ASSERT_EQ(a.rollback(), SUCCESS);
    EXPECT_EQ(b.run(create), SUCCESS) << b.errorText();
    EXPECT_EQ(b.run("DROP PACKAGE unrelated_pkg"), SUCCESS) << b.errorText();
    EXPECT_EQ(hr.run("DROP PACKAGE unrelated_pkg"), SUCCESS) << hr.errorText();
    unsetenv("QD_STANDIN_CONFIG");
}

TEST(StandinWriters, BreakEndsAWriterWaitingForTheDatabase)
{
    const std::string path = qd::test::programDirectory().toStdString() + "/slow.conf";
    // With a wait of 600000 ms (ten minutes), only the Break can end b's DELETE in test time.
    std::ofstream(path)
        << "[alias W]\ndemo = yes\nlock_wait_ms = 600000\n[user DEMO@W]\npassword = DEMO\n";
    setenv("QD_STANDIN_CONFIG", path.c_str(), 1);
    Connection a, b;
    ASSERT_EQ(a.logon("DEMO", "DEMO", "W"), SUCCESS) << a.errorText();
    ASSERT_EQ(b.logon("DEMO", "DEMO", "W"), SUCCESS) << b.errorText();
    ASSERT_EQ(a.run("UPDATE DEPT SET LOC = 'A' WHERE DEPTNO = 10"), SUCCESS);
    auto waiting = std::async(
        std::launch::async, [&] { return b.run("DELETE FROM EMP WHERE EMPNO = 108"); });
    ASSERT_TRUE(waitForCall(b.svc));
    api().Break(b.svc, b.err);
    EXPECT_EQ(waiting.get(), ERROR);
    EXPECT_EQ(b.errorCode(), 1013);
    unsetenv("QD_STANDIN_CONFIG");
}

TEST(StandinBreak, BreakFromAnotherThreadEndsASlowFetchAndTheSessionGoesOn)
{
    Connection c;
    ASSERT_EQ(c.logon("DEMO", "DEMO"), SUCCESS);
    Cursor slow(c, "SELECT ENAME FROM EMP");
    ASSERT_EQ(slow.execute(0), SUCCESS);
    char name[11];
    defineName(slow, name);
    // The hook makes the next fetch hang until broken. That fetch runs on another thread, and
    // waitForCall confirms it has started before the Break.
    ASSERT_EQ(api().blockNextFetch(c.svc), 0);
    auto fetching = std::async(std::launch::async, [&] { return slow.fetch(5); });
    ASSERT_TRUE(waitForCall(c.svc));
    EXPECT_EQ(api().Break(c.svc, c.err), SUCCESS);
    EXPECT_EQ(fetching.get(), ERROR);
    EXPECT_EQ(slow.errorText(), "ORA-01013: user requested cancel of current operation");
    // No call is left in progress after the cancel. A new cursor on the same connection then
    // fetches normally.
    EXPECT_EQ(api().callInProgress(c.svc), 0);

    Cursor normal(c, "SELECT ENAME FROM EMP WHERE EMPNO = 103");
    ASSERT_EQ(normal.execute(0), SUCCESS) << normal.errorText();
    defineName(normal, name);
    ASSERT_EQ(normal.fetch(1), SUCCESS) << normal.errorText();
    EXPECT_STREQ(name, "MORETTI");
}

// The hook blocks the next fetch only: when a break kept between fetches ends that fetch before
// it waits, the fetch after it runs.
TEST(StandinBreak, ABlockedFetchThatABreakEndsFirstLeavesTheNextFetchFree)
{
    Connection c;
    ASSERT_EQ(c.logon("DEMO", "DEMO"), SUCCESS);
    Cursor first(c, "SELECT ENAME FROM EMP");
    ASSERT_EQ(first.execute(0), SUCCESS);
    char name[11];
    defineName(first, name);
    ASSERT_EQ(api().blockNextFetch(c.svc), 0);
    // The break comes before any fetch, so it is kept pending. The blocked fetch ends with 1013
    // before it waits.
    EXPECT_EQ(api().Break(c.svc, c.err), SUCCESS); // kept for the open query's next fetch
    EXPECT_EQ(first.fetch(1), ERROR);
    EXPECT_EQ(first.errorCode(), 1013);

    Cursor next(c, "SELECT ENAME FROM EMP WHERE EMPNO = 103");
    ASSERT_EQ(next.execute(0), SUCCESS) << next.errorText();
    defineName(next, name);
    auto fetching = std::async(std::launch::async, [&] { return next.fetch(1); });
    // The wait is bounded at 20 seconds. If the fetch is still held, a Break releases it so that
    // get() below cannot hang the run.
    const bool free = fetching.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!free)
        api().Break(c.svc, c.err); // lets the held fetch go, so the test ends
    EXPECT_TRUE(free) << "the block held the next fetch";
    EXPECT_EQ(fetching.get(), SUCCESS) << next.errorText();
    EXPECT_STREQ(name, "MORETTI");
}

TEST(StandinBreak, BreakEndsRowsThatArriveSlowly)
{
    Connection c;
    ASSERT_EQ(c.logon("DEMO", "DEMO"), SUCCESS);
    Cursor slow(c, "SELECT ENAME FROM EMP");
    ASSERT_EQ(slow.execute(0), SUCCESS);
    char name[8][11];
    void *def = nullptr;
    // Eight 11-byte elements, one per employee, so a single fetch of 8 rows fills the array.
    api().DefineByPos(
        slow.stmt, &def, slow.err, 1, name, 11, SQLT_STR, nullptr, nullptr, nullptr, DEFAULT);
    // With a minute per row, eight rows would take eight minutes. Only the Break ends the fetch in
    // time.
    api().setRowDelay(c.svc, 60000); // a minute per row: only a break ends it in time
    auto fetching = std::async(std::launch::async, [&] { return slow.fetch(8); });
    ASSERT_TRUE(waitForCall(c.svc));
    api().Break(c.svc, c.err);
    EXPECT_EQ(fetching.get(), ERROR);
    EXPECT_EQ(slow.errorCode(), 1013);
}

TEST(StandinBreak, ABreakBetweenFetchesEndsTheNextOneOrLapsesWithItsCursor)
{
    Connection c;
    ASSERT_EQ(c.logon("DEMO", "DEMO"), SUCCESS);
    char name[11];
    // In the first pass the pending break ends the next fetch. In the second the cursor is
    // destroyed at the end of the block with the break still pending. Either way the UPDATE that
    // follows must succeed, so the break does not outlive its cursor.
    for (const bool fetchAgain : { true, false }) {
        SCOPED_TRACE(fetchAgain ? "fetched again" : "cursor freed");
        {
            Cursor open(c, "SELECT ENAME FROM EMP ORDER BY EMPNO");
            ASSERT_EQ(open.execute(0), SUCCESS);
            defineName(open, name);
            ASSERT_EQ(open.fetch(1), SUCCESS) << open.errorText();
            // No call runs: the break waits for the query's next fetch.
            EXPECT_EQ(api().Break(c.svc, c.err), SUCCESS);
            if (fetchAgain) {
                EXPECT_EQ(open.fetch(1), ERROR);
                EXPECT_EQ(open.errorCode(), 1013);
            }
        }
        // Whether it ended that fetch or its cursor went first, the next statement runs.
        EXPECT_EQ(c.run("UPDATE EMP SET SAL = SAL WHERE EMPNO = 101"), SUCCESS) << c.errorText();
    }
    EXPECT_EQ(c.commit(), SUCCESS);
}

TEST(StandinBreak, BreakWithNoCallRunningDoesNothing)
{
    Connection c;
    ASSERT_EQ(c.logon("DEMO", "DEMO"), SUCCESS);
    // With nothing running, the Break leaves nothing behind to cancel a later call.
    EXPECT_EQ(api().Break(c.svc, c.err), SUCCESS);
    EXPECT_EQ(c.run("UPDATE EMP SET SAL = SAL WHERE EMPNO = 101"), SUCCESS) << c.errorText();
    EXPECT_EQ(c.commit(), SUCCESS);
}

TEST_F(TwoSessions, ChangeWhileACursorIsOpenAfterAnotherSessionCommitted)
{
    Cursor browse(a, "SELECT EMPNO FROM EMP ORDER BY EMPNO");
    ASSERT_EQ(browse.execute(0), SUCCESS);
    // Eight 4-byte integers match the size 4 given to SQLT_INT. Each fetch refills the array from
    // index 0.
    int32_t empno[8] = {};
    void *def = nullptr;
    api().DefineByPos(
        browse.stmt, &def, browse.err, 1, empno, 4, SQLT_INT, nullptr, nullptr, nullptr, DEFAULT);
    ASSERT_EQ(browse.fetch(2), SUCCESS);
    EXPECT_EQ(empno[1], 102);
    ASSERT_EQ(
        b.run("UPDATE DEPT SET LOC = 'ELSEWHERE' WHERE DEPTNO = 40", COMMIT_ON_SUCCESS), SUCCESS);
    // The browsing session edits a row while its cursor still has rows to give.
    EXPECT_EQ(a.run("UPDATE EMP SET SAL = SAL + 1 WHERE EMPNO = 101"), SUCCESS) << a.errorText();
    // Two of the eight rows were fetched before, so this fetch of 8 gives the remaining six and
    // reports NO_DATA. They land from empno[0] = 103 to empno[5] = 108.
    EXPECT_EQ(browse.fetch(8), NO_DATA) << browse.errorText();
    EXPECT_EQ(browse.attribute4(ATTR_ROWS_FETCHED), 6u);
    EXPECT_EQ(empno[0], 103);
    EXPECT_EQ(empno[5], 108);
    // DDL still succeeds from the session that browsed and edited.
    EXPECT_EQ(a.run("CREATE TABLE AFTER_BROWSE (N NUMBER)"), SUCCESS) << a.errorText();
}

TEST_F(TwoSessions, SessionsWaitingOnEachOtherGetADeadlockInsteadOfHanging)
{
    ASSERT_EQ(a.run("SELECT ENAME FROM EMP WHERE EMPNO = 101 FOR UPDATE"), SUCCESS);
    ASSERT_EQ(b.run("SELECT ENAME FROM EMP WHERE EMPNO = 102 FOR UPDATE"), SUCCESS);
    // a holds 101 and waits for 102. b holds 102 and then waits for 101, which closes the ring.
    auto first = std::async(std::launch::async,
        [&] { return a.run("SELECT ENAME FROM EMP WHERE EMPNO = 102 FOR UPDATE"); });
    ASSERT_TRUE(waitForCall(a.svc));
    auto second = std::async(
        std::launch::async, [&] { return b.run("UPDATE EMP SET SAL = 0 WHERE EMPNO = 101"); });
    // Whichever closes the ring fails; the other goes on once the loser rolls back.
    for (int i = 0; i < 2000; ++i) {
        if (first.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready
            || second.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
            break;
    }
    // The call that returned first is the one that got ORA-00060. Its rollback frees its lock, so
    // the other call can finish with SUCCESS.
    const bool firstLost
        = first.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    Connection &loser = firstLost ? a : b;
    EXPECT_EQ((firstLost ? first : second).get(), ERROR);
    EXPECT_EQ(loser.errorText(), "ORA-00060: deadlock detected while waiting for resource");
    ASSERT_EQ(loser.rollback(), SUCCESS);
    auto &winner = firstLost ? second : first;
    EXPECT_EQ(winner.get(), SUCCESS) << (firstLost ? b : a).errorText();
}
