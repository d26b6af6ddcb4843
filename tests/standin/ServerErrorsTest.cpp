// The server's errors for statements a user gets wrong, through the C interface: code, message
// and parse error offset, and what a failed statement leaves behind.
#include "StandinClient.h"
#include "common/ServerErrorCases.h"

#include <gtest/gtest.h>

using namespace qd::test;
using namespace qd::test::standin;

namespace {

// The statement attribute that carries a parse error's position, read as a 2-byte value through
// attribute2.
constexpr ub4 ATTR_PARSE_ERROR_OFFSET = 129;

// Each test logs on as DEMO and runs the shared setup statements before its body.
class ServerErrors : public ::testing::Test {
protected:
    // A failed logon stops the test before any statement runs. The setup statements' status is not
    // checked, so one that fails does not stop the test.
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        for (const char *sql : serverErrorSetup)
            db.run(sql);
    }

    // Defines column 1 as a zero-terminated string of up to 256 bytes and executes with one
    // iteration, so the first row arrives with the execute. Any status but SUCCESS,
    // SUCCESS_WITH_INFO included, gives the error text in parentheses, so a failed comparison
    // shows the server's message.
    std::string firstRow(const std::string &sql)
    {
        Cursor c(db, sql);
        char value[256] = {};
        void *def = nullptr;
        api().DefineByPos(
            c.stmt, &def, c.err, 1, value, sizeof value, SQLT_STR, nullptr, nullptr, nullptr, 0);
        const sword status = c.execute(1);
        return status == SUCCESS ? std::string(value) : "(" + c.errorText() + ")";
    }

    Connection db;
};

} // namespace

TEST_F(ServerErrors, EachStatementGetsTheServersCodeMessageAndOffset)
{
    for (const ServerErrorCase &c : serverErrorCases) {
        SCOPED_TRACE(c.sql);
        // The Cursor constructor expects each case to prepare successfully, so the error must come
        // from the execute.
        Cursor cursor(db, c.sql);
        // A query fails at its first fetch at the latest.
        ASSERT_EQ(cursor.execute(1), ERROR);
        EXPECT_EQ(cursor.errorCode(), c.code) << cursor.errorText();
        // rfind at position 0 finds the message only as the text's start: a message "abc" matches
        // "abcdef" but not "xabc".
        EXPECT_EQ(cursor.errorText().rfind(c.message, 0), 0u) << cursor.errorText();
        // A negative offset in a case means its parse error offset is not checked.
        if (c.offset() >= 0) {
            EXPECT_EQ(cursor.attribute2(ATTR_PARSE_ERROR_OFFSET), c.offset());
        }
    }
    // None of them changed anything.
    EXPECT_EQ(firstRow("SELECT COUNT(*) FROM QE_CHILD"), "1");
    EXPECT_EQ(firstRow("SELECT COUNT(*) FROM QE_INT_KEY"), "0");
    // Compares two counts, so the check holds whatever number of rows EMP has.
    EXPECT_EQ(firstRow("SELECT COUNT(*) FROM EMP WHERE ENAME IS NOT NULL"),
        firstRow("SELECT COUNT(*) FROM EMP"));
    // Neither name exists as an object after all the cases ran.
    EXPECT_EQ(firstRow("SELECT COUNT(*) FROM USER_OBJECTS WHERE OBJECT_NAME IN "
                       "('QE_VIEW', 'QE_ORPHAN')"),
        "0");
}

TEST_F(ServerErrors, GroupedQueriesThatAreRightStillRun)
{
    const char *const fine[] = {
        "SELECT DEPTNO, COUNT(*) FROM EMP GROUP BY DEPTNO",
        "SELECT E.DEPTNO, COUNT(*) FROM EMP E GROUP BY DEPTNO",
        "SELECT DEPTNO D, MAX(SAL) TOP FROM EMP GROUP BY DEPTNO",
        "SELECT COUNT(*), 'x', SYSDATE FROM EMP",
        "SELECT TO_CHAR(HIREDATE, 'YYYY'), COUNT(*) FROM EMP GROUP BY TO_CHAR(HIREDATE, 'YYYY')",
        "SELECT ENAME, COUNT(*) OVER () FROM EMP",
        "SELECT DEPTNO, (SELECT COUNT(*) FROM DEPT) FROM EMP GROUP BY DEPTNO",
        "SELECT COUNT(*) FROM EMP WHERE EMPNO = '104'",
        "SELECT COUNT(*) FROM EMP WHERE JOB > 0 AND 1 = 0",
        "SELECT E.ENAME, (SELECT D.DNAME FROM DEPT D WHERE D.DEPTNO = E.DEPTNO) FROM EMP E",
        "SELECT (SELECT MAX(SAL) FROM EMP), (SELECT ENAME FROM EMP WHERE 1 = 0) FROM DUAL",
        "SELECT ENAME FROM EMP WHERE DEPTNO IN (SELECT DEPTNO FROM DEPT)",
        "SELECT ENAME FROM EMP E WHERE EXISTS (SELECT DNAME FROM DEPT D WHERE D.DEPTNO = E.DEPTNO)",
        "SELECT ENAME FROM EMP WHERE (DEPTNO, JOB) IN (SELECT DEPTNO, JOB FROM EMP)",
        "SELECT * FROM EMP CROSS JOIN DEPT",
        "SELECT * FROM EMP NATURAL JOIN DEPT",
        "SELECT * FROM EMP JOIN DEPT USING (DEPTNO)",
        "SELECT DISTINCT DEPTNO, JOB FROM EMP ORDER BY JOB, 1",
        "SELECT DISTINCT E.DEPTNO D FROM EMP E ORDER BY D DESC",
        "SELECT DISTINCT * FROM DEPT ORDER BY LOC",
        "SELECT ENAME FROM EMP ORDER BY SAL",
    };
    for (const char *sql : fine) {
        SCOPED_TRACE(sql);
        Cursor cursor(db, sql);
        // Zero iterations executes the query without fetching, so only the execute is checked
        // here.
        EXPECT_EQ(cursor.execute(0), SUCCESS) << cursor.errorText();
    }
    // A text literal compared with the number column matches, and in the next line so does one
    // with a leading blank: ' 20' gives DEPTNO 20's three rows.
    EXPECT_EQ(firstRow("SELECT COUNT(*) FROM EMP WHERE EMPNO = '104'"), "1");
    EXPECT_EQ(firstRow("SELECT COUNT(*) FROM EMP WHERE DEPTNO = ' 20'"), "3");
}

TEST_F(ServerErrors, ForceViewOverAMissingTableIsInvalidUntilTheTableComes)
{
    // The drops' status is ignored, so an earlier run's objects, or their absence, make no
    // difference.
    db.run("DROP VIEW QE_FORCED");
    db.run("DROP TABLE QE_LATER");
    ASSERT_EQ(db.run("CREATE FORCE VIEW QE_FORCED AS SELECT N FROM QE_LATER"), SUCCESS)
        << db.errorText();
    const std::string status = "SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'QE_FORCED'";
    // The view exists while its table does not, and is INVALID.
    EXPECT_EQ(firstRow(status), "INVALID");
    ASSERT_EQ(db.run("CREATE TABLE QE_LATER (N NUMBER)"), SUCCESS) << db.errorText();
    // Creating the table alone makes the view VALID.
    EXPECT_EQ(firstRow(status), "VALID");

    // A replacement that fails leaves the view as it was.
    EXPECT_EQ(db.run("CREATE OR REPLACE VIEW QE_FORCED AS SELECT NX FROM QE_LATER"), ERROR);
    EXPECT_EQ(db.errorCode(), 904);
    EXPECT_EQ(firstRow(status), "VALID");
    // A correct replacement still succeeds after the failed one.
    EXPECT_EQ(
        db.run("CREATE OR REPLACE VIEW QE_FORCED AS SELECT N, N + 1 M FROM QE_LATER"), SUCCESS)
        << db.errorText();
}

TEST_F(ServerErrors, ATextLiteralOfSqlHoldsAtMost4000Bytes)
{
    const std::string fits(4000, 'x');
    EXPECT_EQ(firstRow("SELECT LENGTH('" + fits + "') FROM DUAL"), "4000");
    // One byte over the limit: 4001 bytes.
    Cursor tooLong(db, "SELECT LENGTH('" + fits + "y') FROM DUAL");
    ASSERT_EQ(tooLong.execute(1), ERROR);
    EXPECT_EQ(tooLong.errorText(), "ORA-01704: string literal too long");
    // A quote written twice is one byte of the value.
    EXPECT_EQ(firstRow("SELECT LENGTH('" + std::string(3998, 'x') + "''''') FROM DUAL"), "4000");
    // A 1 MiB literal gets the same error code as the 4001-byte one.
    Cursor big(
        db, "INSERT INTO DEPT (DEPTNO, DNAME) VALUES (77, '" + std::string(1 << 20, 'x') + "')");
    ASSERT_EQ(big.execute(1), ERROR);
    EXPECT_EQ(big.errorCode(), 1704);
    // PL/SQL's own literals may be longer.
    Cursor block(db, "DECLARE v VARCHAR2(5000) := '" + fits + "y'; BEGIN NULL; END;");
    EXPECT_EQ(block.execute(1), SUCCESS) << block.errorText();
}
