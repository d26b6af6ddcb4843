// What a column's declared type refuses, as the server refuses it: values too long for a
// character or RAW column, too many digits for NUMBER(p,s), text that is no number, dates that
// do not match the session's format and NULLs in NOT NULL or key columns; on INSERT, UPDATE and
// MERGE, from literals, binds, queries and PL/SQL alike, leaving nothing of the failed change.
#include "StandinClient.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qd::test::standin;

namespace {

// Each test rebuilds QC_RULES and QC_KEYS and starts from one committed row, 'one', with S 'abc'
// and N 1.5. Tests check that row to prove that refused changes left nothing behind. M has a
// default and NOT NULL, and QC_KEYS has a two-column primary key.
class ColumnRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // Drops whose results are ignored clear tables left by an earlier run, so that CREATE does
        // not fail on them.
        db.run("DROP TABLE QC_RULES");
        db.run("DROP TABLE QC_KEYS");
        ASSERT_EQ(db.run("CREATE TABLE QC_RULES (K VARCHAR2(5) PRIMARY KEY, S VARCHAR2(3),"
                         " C CHAR(2), NS NVARCHAR2(3), N NUMBER(5,2), I NUMBER(3), F NUMBER,"
                         " R RAW(2), D DATE, M VARCHAR2(3) DEFAULT 'm' NOT NULL)"),
            SUCCESS)
            << db.errorText();
        ASSERT_EQ(db.run("CREATE TABLE QC_KEYS (A NUMBER, B VARCHAR2(4), V VARCHAR2(10),"
                         " CONSTRAINT QC_KEYS_PK PRIMARY KEY (A, B))"),
            SUCCESS)
            << db.errorText();
        ASSERT_EQ(db.run("INSERT INTO QC_RULES (K, S, N) VALUES ('one', 'abc', 1.5)"), SUCCESS)
            << db.errorText();
        // The commit keeps the 'one' row through the rollbacks made after failed statements and at
        // teardown.
        ASSERT_EQ(db.commit(), SUCCESS);
    }
    void TearDown() override
    {
        // The rollback discards uncommitted changes before both tables are dropped.
        db.rollback();
        db.run("DROP TABLE QC_RULES");
        db.run("DROP TABLE QC_KEYS");
    }

    // The statement fails with `code` and a text that begins with `message` (when given).
    void expectRefused(const std::string &sql, int code, const std::string &message = {})
    {
        // SCOPED_TRACE adds the statement to every failure reported inside this call.
        SCOPED_TRACE(sql);
        Cursor c(db, sql);
        // A fatal assertion here returns from this helper only, so a calling loop goes on with its
        // next case.
        ASSERT_EQ(c.execute(1), ERROR) << "accepted";
        EXPECT_EQ(c.errorCode(), code) << c.errorText();
        if (!message.empty()) {
            // rfind with position 0 can only match at the start, so this checks that the error
            // text begins with message and allows more text after it. An empty message skips the
            // check.
            EXPECT_EQ(c.errorText().rfind(message, 0), 0u) << c.errorText();
        }
    }
    void expectAccepted(const std::string &sql)
    {
        SCOPED_TRACE(sql);
        Cursor c(db, sql);
        // EXPECT rather than ASSERT, so the statements after a failed one still run.
        EXPECT_EQ(c.execute(1), SUCCESS) << c.errorText();
    }
    std::string count(const std::string &where = "1 = 1")
    {
        // The single count cell comes back as text, such as "1".
        return fetchRows(db, "SELECT COUNT(*) FROM QC_RULES WHERE " + where)[0][0];
    }

    Connection db;
};

// This is the text for four bytes in S. 'abcd', or 'abc' with 'd' appended, are both four bytes
// against a maximum of 3.
const std::string tooLargeS
    = "ORA-12899: value too large for column \"DEMO\".\"QC_RULES\".\"S\" (actual: 4, maximum: 3)";

} // namespace

TEST_F(ColumnRules, LiteralsThatBreakTheColumnTypeAreRefusedWithTheServersError)
{
    struct Case {
        const char *sql;
        int code;
        const char *message;
    };
    // NUMBER(5,2) keeps three digits before the point. So 999.995 rounds to 1000.00 and is
    // refused, while NUMBER(3) refuses 999.5 because it rounds to 1000. A null message checks the
    // error code only.
    const Case cases[] = {
        { "INSERT INTO QC_RULES (K, S) VALUES ('a', 'abcd')", 12899, tooLargeS.c_str() },
        // Byte semantics: three two-byte letters are six bytes.
        { "INSERT INTO QC_RULES (K, S) VALUES ('a', '\xc3\xa9\xc3\xa9\xc3\xa9')", 12899,
            "ORA-12899: value too large for column \"DEMO\".\"QC_RULES\".\"S\" (actual: 6, "
            "maximum: 3)" },
        { "INSERT INTO QC_RULES (K, C) VALUES ('a', 'xyz')", 12899,
            "ORA-12899: value too large for column \"DEMO\".\"QC_RULES\".\"C\" (actual: 3, "
            "maximum: 2)" },
        // A number written into a character column is measured as its text.
        { "INSERT INTO QC_RULES (K, S) VALUES ('a', 12345)", 12899,
            "ORA-12899: value too large for column \"DEMO\".\"QC_RULES\".\"S\" (actual: 5, "
            "maximum: 3)" },
        { "INSERT INTO QC_RULES (K, R) VALUES ('a', 'AABBCC')", 12899,
            "ORA-12899: value too large for column \"DEMO\".\"QC_RULES\".\"R\" (actual: 3, "
            "maximum: 2)" },
        { "INSERT INTO QC_RULES (K, N) VALUES ('a', 1000)", 1438,
            "ORA-01438: value larger than specified precision allowed for this column" },
        { "INSERT INTO QC_RULES (K, N) VALUES ('a', 999.995)", 1438, nullptr },
        { "INSERT INTO QC_RULES (K, N) VALUES ('a', -1000)", 1438, nullptr },
        { "INSERT INTO QC_RULES (K, I) VALUES ('a', 1000)", 1438, nullptr },
        { "INSERT INTO QC_RULES (K, I) VALUES ('a', 999.5)", 1438, nullptr },
        { "INSERT INTO QC_RULES (K, I) VALUES ('a', 12345678901234567890123)", 1438, nullptr },
        { "INSERT INTO QC_RULES (K, N) VALUES ('a', 'abc')", 1722, "ORA-01722: invalid number" },
        { "INSERT INTO QC_RULES (K, F) VALUES ('a', '1,5')", 1722, "ORA-01722: invalid number" },
        { "INSERT INTO QC_RULES (K, D) VALUES ('a', 'hello')", 1858,
            "ORA-01858: a non-numeric character was found where a numeric was expected" },
        { "INSERT INTO QC_RULES (K, D) VALUES ('a', '32-JAN-20')", 1847,
            "ORA-01847: day of month must be between 1 and last day of month" },
        { "INSERT INTO QC_RULES (K, D) VALUES ('a', '31-FEB-20')", 1839,
            "ORA-01839: date not valid for month specified" },
        { "INSERT INTO QC_RULES (K, S) VALUES (NULL, 'x')", 1400,
            "ORA-01400: cannot insert NULL into (\"DEMO\".\"QC_RULES\".\"K\")" },
        { "INSERT INTO QC_RULES (K, M) VALUES ('a', NULL)", 1400,
            "ORA-01400: cannot insert NULL into (\"DEMO\".\"QC_RULES\".\"M\")" },
        { "INSERT INTO QC_KEYS (A, B) VALUES (1, NULL)", 1400,
            "ORA-01400: cannot insert NULL into (\"DEMO\".\"QC_KEYS\".\"B\")" },
        { "INSERT INTO QC_KEYS (B, V) VALUES ('b', 'v')", 1400,
            "ORA-01400: cannot insert NULL into (\"DEMO\".\"QC_KEYS\".\"A\")" },
        { "INSERT INTO QC_KEYS (A, B) VALUES (1, 'abcde')", 12899,
            "ORA-12899: value too large for column \"DEMO\".\"QC_KEYS\".\"B\" (actual: 5, "
            "maximum: 4)" },
        // Changes of the stored row.
        { "UPDATE QC_RULES SET S = 'abcd' WHERE K = 'one'", 12899, tooLargeS.c_str() },
        { "UPDATE QC_RULES SET S = S || 'd'", 12899, tooLargeS.c_str() },
        { "UPDATE QC_RULES SET N = N * 1000", 1438, nullptr },
        { "UPDATE QC_RULES SET N = 'x'", 1722, nullptr },
        { "UPDATE QC_RULES SET K = NULL", 1407,
            "ORA-01407: cannot update (\"DEMO\".\"QC_RULES\".\"K\") to NULL" },
        { "UPDATE QC_RULES SET M = NULL", 1407,
            "ORA-01407: cannot update (\"DEMO\".\"QC_RULES\".\"M\") to NULL" },
        // Rows a query gives.
        { "INSERT INTO QC_RULES (K, S) SELECT 'q' || DEPTNO, DNAME FROM DEPT", 12899, nullptr },
        { "INSERT INTO QC_RULES (K, N) SELECT 'q' || EMPNO, SAL * 100 FROM EMP", 1438, nullptr },
        { "INSERT INTO QC_RULES (K, N) SELECT 'q' || EMPNO, ENAME FROM EMP", 1722, nullptr },
        // Both parts of a MERGE.
        { "MERGE INTO QC_RULES T USING (SELECT 'one' K, 'abcd' S FROM DUAL) X ON (T.K = X.K)"
          " WHEN MATCHED THEN UPDATE SET T.S = X.S",
            12899, tooLargeS.c_str() },
        { "MERGE INTO QC_RULES T USING (SELECT 'two' K, 'abcd' S FROM DUAL) X ON (T.K = X.K)"
          " WHEN NOT MATCHED THEN INSERT (K, S) VALUES (X.K, X.S)",
            12899, tooLargeS.c_str() },
        { "MERGE INTO QC_RULES T USING (SELECT 'two' K, 12345 N FROM DUAL) X ON (T.K = X.K)"
          " WHEN NOT MATCHED THEN INSERT (K, N) VALUES (X.K, X.N)",
            1438, nullptr },
        // PL/SQL's changes are the same changes.
        { "BEGIN INSERT INTO QC_RULES (K, S) VALUES ('p', 'long text'); END;", 12899, nullptr },
        { "DECLARE v VARCHAR2(20) := 'abcd'; BEGIN UPDATE QC_RULES SET S = v; END;", 12899,
            nullptr },
    };
    // A null message becomes an empty string, which makes expectRefused skip the prefix check.
    for (const Case &c : cases)
        expectRefused(c.sql, c.code, c.message ? c.message : "");
    // Nothing of a refused change stays.
    EXPECT_EQ(count(), "1");
    // The updates ran over every row without a WHERE clause and were all refused; for example, N *
    // 1000 gives 1500, which is too large for NUMBER(5,2). The row still reads 'abc' and 1.5.
    EXPECT_EQ(fetchRows(db, "SELECT S, TO_CHAR(N) FROM QC_RULES"), (TextRows { { "abc", "1.5" } }));
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM QC_KEYS")[0][0], "0");
}

TEST_F(ColumnRules, ValuesWithinTheRulesAreStored)
{
    // Each statement is within its column's rules: -999.994 rounds to -999.99 in N and -999.4 to
    // -999 in I, the text ' 7 ' converts to 7, and 123 into S is three characters long. The
    // unconstrained F takes 23 digits and 1e30.
    for (const char *sql : {
             "INSERT INTO QC_RULES (K, S, C, NS) VALUES ('a', 'xyz', 'xy', "
             "'\xc3\xa9\xc3\xa9\xc3\xa9')",
             "INSERT INTO QC_RULES (K, N, I) VALUES ('b', 999.99, 999)",
             "INSERT INTO QC_RULES (K, N, I) VALUES ('c', -999.994, -999.4)",
             "INSERT INTO QC_RULES (K, N, F) VALUES ('d', '12.5', ' 7 ')",
             "INSERT INTO QC_RULES (K, F) VALUES ('e', 12345678901234567890123)",
             "INSERT INTO QC_RULES (K, R, D) VALUES ('f', 'AABB', '17-DEC-80')",
             "INSERT INTO QC_RULES (K, S, N, D, M) VALUES ('g', NULL, NULL, NULL, 'm')",
             "INSERT INTO QC_RULES (K, S) VALUES ('h', 123)",
             "INSERT INTO QC_KEYS VALUES (1, 'b', 'v')",
             "UPDATE QC_RULES SET S = 'ab' || 'c', N = N + 1 WHERE K = 'one'",
             "UPDATE QC_RULES SET F = 1e30 WHERE K = 'one'",
         })
        expectAccepted(sql);
    // Nine rows: 'one' plus the eight inserted keys a to h. The QC_KEYS row is counted separately.
    EXPECT_EQ(count(), "9");
    EXPECT_EQ(fetchRows(db, "SELECT TO_CHAR(N), TO_CHAR(F) FROM QC_RULES WHERE K = 'd'"),
        (TextRows { { "12.5", "7" } }));
    // The date literal was read in the session's date format and stored with the year 1980.
    EXPECT_EQ(fetchRows(db, "SELECT TO_CHAR(D, 'YYYY-MM-DD') FROM QC_RULES WHERE K = 'f'"),
        (TextRows { { "1980-12-17" } }));
}

TEST_F(ColumnRules, BoundValuesAreCheckedLikeLiterals)
{
    struct Case {
        const char *sql;
        const char *value;
        int code;
    };
    // Each value is bound as null-terminated text to position 1, so conversion and size checks
    // happen on the bound value, just as on a literal.
    const Case cases[] = {
        { "INSERT INTO QC_RULES (K, S) VALUES ('b', :1)", "abcd", 12899 },
        { "INSERT INTO QC_RULES (K, N) VALUES ('b', :1)", "12x", 1722 },
        { "INSERT INTO QC_RULES (K, N) VALUES ('b', :1)", "123456", 1438 },
        { "INSERT INTO QC_RULES (K, D) VALUES ('b', :1)", "hello", 1858 },
        { "UPDATE QC_RULES SET S = :1", "abcd", 12899 },
        { "INSERT INTO QC_RULES (K) VALUES (:1)", "", 1400 }, // an empty string is NULL
        { "INSERT INTO QC_RULES (K, S) VALUES (:1, 'x')", "abcdef", 12899 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        Cursor cursor(db, c.sql);
        char value[64];
        // The bind points at this buffer, which stays in scope until execute within the same
        // iteration.
        std::strcpy(value, c.value);
        void *bind = nullptr;
        ASSERT_EQ(api().BindByPos(cursor.stmt, &bind, cursor.err, 1, value, sizeof value, SQLT_STR,
                      nullptr, nullptr, nullptr, 0, nullptr, DEFAULT),
            SUCCESS);
        ASSERT_EQ(cursor.execute(1), ERROR);
        EXPECT_EQ(cursor.errorCode(), c.code) << cursor.errorText();
    }
    // A value that fits goes in through the same statement.
    Cursor fits(db, "INSERT INTO QC_RULES (K, S, N) VALUES ('b', :1, :2)");
    char s[8] = "xyz", n[8] = "123.45";
    void *b1 = nullptr, *b2 = nullptr;
    api().BindByPos(fits.stmt, &b1, fits.err, 1, s, sizeof s, SQLT_STR, nullptr, nullptr, nullptr,
        0, nullptr, DEFAULT);
    api().BindByPos(fits.stmt, &b2, fits.err, 2, n, sizeof n, SQLT_STR, nullptr, nullptr, nullptr,
        0, nullptr, DEFAULT);
    EXPECT_EQ(fits.execute(1), SUCCESS) << fits.errorText();
    // Two rows: 'one' plus 'b'. Every refused bound statement above added nothing.
    EXPECT_EQ(count(), "2");
}

TEST_F(ColumnRules, ColumnsAddedOrRenamedLaterAndOtherSchemasTablesAreChecked)
{
    // A column added after the table was created is checked against its own declared size.
    ASSERT_EQ(db.run("ALTER TABLE QC_RULES ADD (T VARCHAR2(2))"), SUCCESS) << db.errorText();
    expectRefused("INSERT INTO QC_RULES (K, T) VALUES ('a', 'abc')", 12899,
        "ORA-12899: value too large for column \"DEMO\".\"QC_RULES\".\"T\" (actual: 3, maximum: "
        "2)");
    // After the rename, the old limit of 3 stays with the new name, and the message uses the new
    // name.
    ASSERT_EQ(db.run("ALTER TABLE QC_RULES RENAME COLUMN S TO S2"), SUCCESS) << db.errorText();
    expectRefused("INSERT INTO QC_RULES (K, S2) VALUES ('a', 'abcd')", 12899,
        "ORA-12899: value too large for column \"DEMO\".\"QC_RULES\".\"S2\" (actual: 4, "
        "maximum: 3)");
    // Once T is dropped, an insert that names only existing columns is stored.
    ASSERT_EQ(db.run("ALTER TABLE QC_RULES DROP COLUMN T"), SUCCESS) << db.errorText();
    expectAccepted("INSERT INTO QC_RULES (K, S2) VALUES ('a', 'abc')");
    ASSERT_EQ(db.commit(), SUCCESS);

    Connection hr;
    // A session logged on as HR writing into DEMO's table gets the same check, and the message
    // names the owner DEMO rather than the session's user.
    ASSERT_EQ(hr.logon("HR", "HR"), SUCCESS) << hr.errorText();
    Cursor c(hr, "INSERT INTO DEMO.QC_RULES (K, S2) VALUES ('hr', 'abcd')");
    ASSERT_EQ(c.execute(1), ERROR);
    EXPECT_EQ(c.errorText().rfind("ORA-12899: value too large for column "
                                  "\"DEMO\".\"QC_RULES\".\"S2\" (actual: 4, maximum: 3)",
                  0),
        0u)
        << c.errorText();
}

TEST_F(ColumnRules, ARolledBackTransactionLeavesTheChecksInPlace)
{
    // The connection's checks are made inside the transaction of the first change; its
    // rollback must not take them away.
    expectAccepted("INSERT INTO QC_RULES (K) VALUES ('r')");
    ASSERT_EQ(db.rollback(), SUCCESS);
    // The check still applies after the rollback.
    expectRefused("INSERT INTO QC_RULES (K, S) VALUES ('a', 'abcd')", 12899, tooLargeS);
}
