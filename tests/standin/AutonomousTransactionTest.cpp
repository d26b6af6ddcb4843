// PRAGMA AUTONOMOUS_TRANSACTION: the unit's changes are a transaction of their own, which never
// takes its caller's uncommitted work with it.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

// SetUp recreates both tables and AT_LOG for every test, so each test starts with empty tables.
class AutonomousTransaction : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // Drop results go unchecked because these objects may not exist yet.
        for (const char *sql : { "DROP PROCEDURE AT_LOG", "DROP PROCEDURE AT_LEAVES_WORK",
                 "DROP PROCEDURE AT_NESTED", "DROP TABLE AT_LOG_T", "DROP TABLE AT_WORK" })
            db.run(sql);
        exec("CREATE TABLE AT_LOG_T (MSG VARCHAR2(40))");
        exec("CREATE TABLE AT_WORK (ID NUMBER)");
        // AT_LOG inserts its message and commits inside its own autonomous transaction.
        exec("CREATE OR REPLACE PROCEDURE AT_LOG(P_MSG VARCHAR2) IS\n"
             "  PRAGMA AUTONOMOUS_TRANSACTION;\n"
             "BEGIN\n"
             "  INSERT INTO AT_LOG_T VALUES (P_MSG);\n"
             "  COMMIT;\n"
             "END;");
    }

    void exec(const std::string &sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    std::string count(const std::string &table)
    {
        // Indexes the first row without checking, which is sound here because count(*) always
        // returns exactly one row.
        return fetchRows(db, "select count(*) from " + table)[0][0];
    }

    Connection db;
};

} // namespace

TEST_F(AutonomousTransaction, CommitsItsOwnWorkAndNeverTheCallers)
{
    // Called first, its commit ends its own work; the caller's later change stays undecided.
    EXPECT_EQ(
        blockResult(db, "begin at_log('start'); insert into at_work values (1); :r := 'ok'; end;"),
        "ok");
    // Only the caller's AT_WORK insert is still pending here, so the rollback leaves the log's
    // 'start' row in place.
    exec("ROLLBACK");
    EXPECT_EQ(count("AT_LOG_T"), "1");
    EXPECT_EQ(count("AT_WORK"), "0");

    // Leaves a change pending in the caller, which is the condition that makes the next autonomous
    // call fail.
    exec("INSERT INTO AT_WORK VALUES (1)");
    // The schema's one writing transaction is the caller's: the unit cannot run apart from it.
    const std::string answer = blockResult(db, "begin at_log('middle'); :r := 'ran'; end;");
    // blockResult returns the server's error text in place of the result, so the test searches
    // that text for ORA-03001.
    EXPECT_NE(
        answer.find("ORA-03001: unimplemented feature: autonomous transaction"), std::string::npos)
        << answer;
    exec("ROLLBACK");
    EXPECT_EQ(count("AT_WORK"), "0");
    // The log still holds only the 'start' row, so the failed call wrote nothing for 'middle'.
    EXPECT_EQ(count("AT_LOG_T"), "1");
}

TEST_F(AutonomousTransaction, LeavingWorkUncommittedIsRolledBackWithOra06519)
{
    exec("CREATE OR REPLACE PROCEDURE AT_LEAVES_WORK IS\n"
         "  PRAGMA AUTONOMOUS_TRANSACTION;\n"
         "BEGIN\n"
         "  INSERT INTO AT_LOG_T VALUES ('left');\n"
         "END;");
    const std::string answer = blockResult(db, "begin at_leaves_work; :r := 'ran'; end;");
    // rfind with position 0 checks for a prefix: the answer must begin with the bracketed
    // ORA-06519 text.
    EXPECT_EQ(
        answer.rfind("[ORA-06519: active autonomous transaction detected and rolled back", 0), 0u)
        << answer;
    // The commit after the call shows that the procedure's uncommitted insert was rolled back,
    // since the count stays 0.
    exec("COMMIT");
    EXPECT_EQ(count("AT_LOG_T"), "0");
}

TEST_F(AutonomousTransaction, PragmaOutsideAUnitsOwnDeclarationsIsPls00710)
{
    EXPECT_EQ(db.run("CREATE OR REPLACE PROCEDURE AT_NESTED IS\n"
                     "BEGIN\n"
                     "  DECLARE\n"
                     "    PRAGMA AUTONOMOUS_TRANSACTION;\n"
                     "  BEGIN\n"
                     "    NULL;\n"
                     "  END;\n"
                     "END;"),
        SUCCESS_WITH_INFO);
    EXPECT_EQ(fetchRows(db,
                  "select line || '/' || position || ' ' || text from user_errors where name = "
                  "'AT_NESTED'"),
        TextRows({ { "4/5 PLS-00710: Pragma AUTONOMOUS_TRANSACTION cannot be specified here" } }));
    // A top-level anonymous block may have it, and its commit ends only its own work.
    EXPECT_EQ(blockResult(db,
                  "declare pragma autonomous_transaction; begin insert into at_log_t values "
                  "('block'); commit; :r := 'ok'; end;"),
        "ok");
    // The single row is the one the anonymous block committed.
    EXPECT_EQ(count("AT_LOG_T"), "1");
}
