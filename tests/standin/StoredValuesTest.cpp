// What a column stores of the value it is given, as the server stores it: CHAR values padded to
// the column's length, NUMBER(p,s) values rounded to the scale, numbers and dates written into
// character columns as their text (".5", the session's date format), numbers refused by DATE
// columns, and a unique key of several columns that refuses a repeat beside a NULL; through
// literals, binds, queries, UPDATE, MERGE and PL/SQL alike. Also the null empty text and the
// case of letters beyond ASCII.
#include "StandinClient.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qd::test::standin;

namespace {

class StoredValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        db.run("DROP TABLE QS_VALUES");
        db.run("DROP TABLE QS_PAIRS");
        ASSERT_EQ(db.run("CREATE TABLE QS_VALUES (K NUMBER(4) PRIMARY KEY, C CHAR(5),"
                         " V VARCHAR2(30), N NUMBER(7,2), I NUMBER(3), NS NUMBER(6,-2), F NUMBER,"
                         " D DATE)"),
            SUCCESS)
            << db.errorText();
        ASSERT_EQ(db.run("INSERT INTO QS_VALUES (K, C, V) VALUES (1, 'ab', 'ab')"), SUCCESS)
            << db.errorText();
        ASSERT_EQ(db.commit(), SUCCESS);
    }
    void TearDown() override
    {
        db.rollback();
        db.run("DROP TABLE QS_VALUES");
        db.run("DROP TABLE QS_PAIRS");
    }

    void run(const std::string &sql)
    {
        SCOPED_TRACE(sql);
        Cursor c(db, sql);
        ASSERT_EQ(c.execute(1), SUCCESS) << c.errorText();
    }
    // The statement fails with the server's error text (its beginning).
    void expectRefused(const std::string &sql, const std::string &message)
    {
        SCOPED_TRACE(sql);
        Cursor c(db, sql);
        ASSERT_EQ(c.execute(1), ERROR) << "accepted";
        EXPECT_EQ(c.errorText().rfind(message, 0), 0u) << c.errorText();
    }
    // One value of the row with key k.
    std::string valueOf(const std::string &column, int k)
    {
        return fetchRows(db, "SELECT " + column + " FROM QS_VALUES WHERE K = " + std::to_string(k))
            .at(0)
            .at(0);
    }
    // Runs `sql` with one text bind (SQLT_STR, a VARCHAR2 on the server).
    sword runWithText(const std::string &sql, const char *value, std::string *error = nullptr)
    {
        Cursor c(db, sql);
        char buffer[64];
        std::strcpy(buffer, value);
        void *bind = nullptr;
        api().BindByPos(c.stmt, &bind, c.err, 1, buffer, sizeof buffer, SQLT_STR, nullptr, nullptr,
            nullptr, 0, nullptr, DEFAULT);
        const sword status = c.execute(1);
        if (error)
            *error = c.errorText();
        return status;
    }
    std::string countWithText(const std::string &where, const char *value)
    {
        Cursor c(db, "SELECT COUNT(*) FROM QS_VALUES WHERE " + where);
        char buffer[64];
        std::strcpy(buffer, value);
        void *bind = nullptr;
        api().BindByPos(c.stmt, &bind, c.err, 1, buffer, sizeof buffer, SQLT_STR, nullptr, nullptr,
            nullptr, 0, nullptr, DEFAULT);
        EXPECT_EQ(c.execute(0), SUCCESS) << c.errorText();
        const FetchedText rows = fetchAsText(c, 64);
        return rows.rows.empty() || !rows.rows[0][0] ? "?" : *rows.rows[0][0];
    }

    Connection db;
};

const char *const kNumberIntoDate = "ORA-00932: inconsistent datatypes: expected DATE got NUMBER";

} // namespace

TEST_F(StoredValues, CharValuesArePaddedToTheColumnsLength)
{
    run("INSERT INTO QS_VALUES (K, C) VALUES (2, 'x')");
    run("INSERT INTO QS_VALUES (K, C) SELECT 3, 'abc' FROM DUAL");
    run("MERGE INTO QS_VALUES T USING (SELECT 4 K, 'mn' C FROM DUAL) S ON (T.K = S.K)"
        " WHEN NOT MATCHED THEN INSERT (K, C) VALUES (S.K, S.C)");
    run("BEGIN INSERT INTO QS_VALUES (K, C) VALUES (5, 'pl'); END;");
    ASSERT_EQ(runWithText("INSERT INTO QS_VALUES (K, C) VALUES (6, :1)", "bd"), SUCCESS);
    run("INSERT INTO QS_VALUES (K, C) VALUES (7, 'abcde')");
    EXPECT_EQ(fetchRows(db, "SELECT K, LENGTH(C), C || '|' FROM QS_VALUES ORDER BY K"),
        (TextRows { { "1", "5", "ab   |" }, { "2", "5", "x    |" }, { "3", "5", "abc  |" },
            { "4", "5", "mn   |" }, { "5", "5", "pl   |" }, { "6", "5", "bd   |" },
            { "7", "5", "abcde|" } }));
    run("UPDATE QS_VALUES SET C = 'z' WHERE K = 1");
    EXPECT_EQ(valueOf("C || '|'", 1), "z    |");
    run("UPDATE QS_VALUES SET C = 'ab', V = 'ab' WHERE K = 1");

    // A literal compares blank-padded; a VARCHAR2 bind or column compares with the padded value.
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM QS_VALUES WHERE C = 'ab'")[0][0], "1");
    EXPECT_EQ(countWithText("C = :1", "ab"), "0");
    EXPECT_EQ(countWithText("C = :1", "ab   "), "1");
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM QS_VALUES WHERE C = V")[0][0], "0");
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM QS_VALUES WHERE RTRIM(C) = V")[0][0], "1");
    // Still too long for the column.
    expectRefused("INSERT INTO QS_VALUES (K, C) VALUES (9, 'abcdef')",
        "ORA-12899: value too large for column \"DEMO\".\"QS_VALUES\".\"C\" (actual: 6, maximum: "
        "5)");
}

TEST_F(StoredValues, NumbersAreRoundedToTheColumnsScale)
{
    run("INSERT INTO QS_VALUES (K, N, I, NS, F) VALUES (2, 1.234, 2.5, 1250, 1.234)");
    run("INSERT INTO QS_VALUES (K, N, I) VALUES (3, -1.235, -999.4)");
    run("INSERT INTO QS_VALUES (K, N, I) SELECT 4, 12.345, 7.49 FROM DUAL");
    run("INSERT INTO QS_VALUES (K, N) VALUES (5, '99.999')");
    ASSERT_EQ(runWithText("INSERT INTO QS_VALUES (K, N) VALUES (6, :1)", "1.239"), SUCCESS);
    run("MERGE INTO QS_VALUES T USING (SELECT 7 K, 0.005 N FROM DUAL) S ON (T.K = S.K)"
        " WHEN NOT MATCHED THEN INSERT (K, N) VALUES (S.K, S.N)");
    run("DECLARE v NUMBER := 3.14159; BEGIN INSERT INTO QS_VALUES (K, N) VALUES (8, v); END;");
    EXPECT_EQ(fetchRows(db,
                  "SELECT K, TO_CHAR(N), TO_CHAR(I), TO_CHAR(NS), TO_CHAR(F) FROM QS_VALUES"
                  " WHERE K > 1 ORDER BY K"),
        (TextRows { { "2", "1.23", "3", "1300", "1.234" },
            { "3", "-1.24", "-999", "<null>", "<null>" }, { "4", "12.35", "7", "<null>", "<null>" },
            { "5", "100", "<null>", "<null>", "<null>" },
            { "6", "1.24", "<null>", "<null>", "<null>" },
            { "7", ".01", "<null>", "<null>", "<null>" },
            { "8", "3.14", "<null>", "<null>", "<null>" } }));
    run("UPDATE QS_VALUES SET N = N / 3, I = 0.5 WHERE K = 2");
    EXPECT_EQ(valueOf("TO_CHAR(N) || ' ' || TO_CHAR(I)", 2), ".41 1");
    // Exact once rounded: the sum of the stored values.
    EXPECT_EQ(
        fetchRows(db, "SELECT TO_CHAR(SUM(N)) FROM QS_VALUES WHERE K IN (4, 6)")[0][0], "13.59");
    // Past the precision once rounded.
    expectRefused("INSERT INTO QS_VALUES (K, I) VALUES (9, 999.5)",
        "ORA-01438: value larger than specified precision allowed for this column");
    expectRefused("UPDATE QS_VALUES SET N = 99999.995 WHERE K = 2", "ORA-01438");
}

TEST_F(StoredValues, NumbersAndDatesInCharacterColumnsAreStoredAsTheirText)
{
    run("INSERT INTO QS_VALUES (K, V, C) VALUES (2, 0.5, 0.5)");
    run("INSERT INTO QS_VALUES (K, V) VALUES (3, -0.5)");
    run("INSERT INTO QS_VALUES (K, V) VALUES (4, 100)");
    run("INSERT INTO QS_VALUES (K, V) VALUES (5, 1.50)");
    run("INSERT INTO QS_VALUES (K, V) VALUES (6, DATE '2021-01-05')");
    run("INSERT INTO QS_VALUES (K, V) SELECT 7, HIREDATE FROM EMP WHERE ENAME = 'HALVORSEN'");
    run("INSERT INTO QS_VALUES (K, V) SELECT 8, 6200 / 8 FROM DUAL");
    run("UPDATE QS_VALUES SET V = 0.25 WHERE K = 1");
    run("DECLARE n NUMBER := 2.5; BEGIN INSERT INTO QS_VALUES (K, V) VALUES (9, n); END;");
    {
        Cursor c(db, "INSERT INTO QS_VALUES (K, V) VALUES (10, :1)");
        int value = 42;
        void *bind = nullptr;
        api().BindByPos(c.stmt, &bind, c.err, 1, &value, sizeof value, SQLT_INT, nullptr, nullptr,
            nullptr, 0, nullptr, DEFAULT);
        ASSERT_EQ(c.execute(1), SUCCESS) << c.errorText();
    }
    EXPECT_EQ(fetchRows(db, "SELECT K, V FROM QS_VALUES ORDER BY K"),
        (TextRows { { "1", ".25" }, { "2", ".5" }, { "3", "-.5" }, { "4", "100" }, { "5", "1.5" },
            { "6", "05-JAN-21" }, { "7", "02-MAR-15" }, { "8", "775" }, { "9", "2.5" },
            { "10", "42" } }));
    EXPECT_EQ(valueOf("C || '|'", 2), ".5   |");
    // The date's text follows the session's format.
    ASSERT_EQ(db.run("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY/MM/DD'"), SUCCESS);
    run("UPDATE QS_VALUES SET V = DATE '2020-02-29' WHERE K = 6");
    EXPECT_EQ(valueOf("V", 6), "2020/02/29");
    // Text stays as written.
    run("UPDATE QS_VALUES SET V = '0.50' WHERE K = 4");
    EXPECT_EQ(valueOf("V", 4), "0.50");
}

TEST_F(StoredValues, ANumberIsNoDate)
{
    expectRefused("INSERT INTO QS_VALUES (K, D) VALUES (2, 5)", kNumberIntoDate);
    expectRefused("UPDATE QS_VALUES SET D = 20210105 WHERE K = 1", kNumberIntoDate);
    expectRefused("INSERT INTO QS_VALUES (K, D) SELECT 2, SAL FROM EMP WHERE ENAME = 'HALVORSEN'",
        kNumberIntoDate);
    {
        Cursor c(db, "INSERT INTO QS_VALUES (K, D) VALUES (2, :1)");
        int value = 5;
        void *bind = nullptr;
        api().BindByPos(c.stmt, &bind, c.err, 1, &value, sizeof value, SQLT_INT, nullptr, nullptr,
            nullptr, 0, nullptr, DEFAULT);
        ASSERT_EQ(c.execute(1), ERROR);
        EXPECT_EQ(c.errorText().rfind(kNumberIntoDate, 0), 0u) << c.errorText();
    }
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM QS_VALUES")[0][0], "1");
    // Text in the session's format and dates are taken.
    run("INSERT INTO QS_VALUES (K, D) VALUES (2, '05-JAN-21')");
    run("INSERT INTO QS_VALUES (K, D) VALUES (3, DATE '2021-01-06')");
    EXPECT_EQ(
        fetchRows(db, "SELECT TO_CHAR(D, 'YYYY-MM-DD') FROM QS_VALUES WHERE K > 1 ORDER BY K"),
        (TextRows { { "2021-01-05" }, { "2021-01-06" } }));
}

TEST_F(StoredValues, AUniqueKeyOfSeveralColumnsRefusesARepeatBesideANull)
{
    ASSERT_EQ(db.run("CREATE TABLE QS_PAIRS (A NUMBER, B NUMBER, C NUMBER, D NUMBER,"
                     " CONSTRAINT QS_PAIRS_AB UNIQUE (A, B))"),
        SUCCESS)
        << db.errorText();
    ASSERT_EQ(db.run("CREATE UNIQUE INDEX QS_PAIRS_CD ON QS_PAIRS (C, D)"), SUCCESS)
        << db.errorText();
    run("INSERT INTO QS_PAIRS (A, B) VALUES (1, NULL)");
    expectRefused("INSERT INTO QS_PAIRS (A, B) VALUES (1, NULL)",
        "ORA-00001: unique constraint (DEMO.QS_PAIRS_AB) violated");
    expectRefused("INSERT INTO QS_PAIRS (A, B) SELECT 1, NULL FROM DUAL",
        "ORA-00001: unique constraint (DEMO.QS_PAIRS_AB) violated");
    run("INSERT INTO QS_PAIRS (C, D) VALUES (NULL, 2)");
    expectRefused("INSERT INTO QS_PAIRS (C, D) VALUES (NULL, 2)",
        "ORA-00001: unique constraint (DEMO.QS_PAIRS_CD) violated");
    // Rows where every column of the key is null never clash; other values go in.
    run("INSERT INTO QS_PAIRS (A, B) VALUES (NULL, NULL)");
    run("INSERT INTO QS_PAIRS (A, B) VALUES (NULL, NULL)");
    run("INSERT INTO QS_PAIRS (A, B) VALUES (1, 2)");
    run("INSERT INTO QS_PAIRS (A, B) VALUES (NULL, 1)");
    // An update that makes a row repeat another is refused; one that keeps its own values not.
    expectRefused("UPDATE QS_PAIRS SET A = 1, B = NULL WHERE A IS NULL AND B = 1",
        "ORA-00001: unique constraint (DEMO.QS_PAIRS_AB) violated");
    run("UPDATE QS_PAIRS SET A = 1 WHERE A = 1 AND B IS NULL");
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM QS_PAIRS")[0][0], "6");
}

TEST_F(StoredValues, EmptyTextIsNullAndCaseCoversLettersBeyondAscii)
{
    EXPECT_EQ(fetchRows(db,
                  "SELECT CASE WHEN '' = '' THEN 'true' ELSE 'not true' END,"
                  " CASE WHEN '' IS NULL THEN 'null' END, NVL('', 'x') FROM DUAL"),
        (TextRows { { "not true", "null", "x" } }));
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM DUAL WHERE '' = ''")[0][0], "0");
    EXPECT_EQ(fetchRows(db,
                  "SELECT UPPER('\xc3\xa9t\xc3\xa9'), LOWER('\xc3\x89T\xc3\x89'),"
                  " INITCAP('\xc3\xa9"
                  "cole') FROM DUAL"),
        (TextRows { { "\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9",
            "\xc3\x89"
            "cole" } }));
}

TEST_F(StoredValues, RowsOfAQueryAreStoredAsTheirColumnsStoreThem)
{
    db.run("DROP TABLE QS_SOURCE");
    // The shape of QS_VALUES with other types: a date and plain numbers.
    ASSERT_EQ(db.run("CREATE TABLE QS_SOURCE (K NUMBER, C VARCHAR2(5), V DATE, N NUMBER,"
                     " I NUMBER, NS NUMBER, F NUMBER, D DATE)"),
        SUCCESS)
        << db.errorText();
    run("INSERT INTO QS_SOURCE VALUES (2, 'x', DATE '2021-01-05', 1.234, 2.5, 1250, 1.234,"
        " DATE '2021-01-06')");
    run("INSERT INTO QS_VALUES SELECT * FROM QS_SOURCE");
    run("INSERT INTO QS_VALUES (K, C, V, N) (SELECT K + 1, C, 0.5, N FROM QS_SOURCE)");
    run("INSERT INTO QS_VALUES (K, V) SELECT K + 2, C FROM (SELECT K, C FROM QS_SOURCE)");
    EXPECT_EQ(fetchRows(db,
                  "SELECT K, C || '|', V, TO_CHAR(N), TO_CHAR(I), TO_CHAR(NS), TO_CHAR(D,"
                  " 'YYYY-MM-DD') FROM QS_VALUES WHERE K > 1 ORDER BY K"),
        (TextRows { { "2", "x    |", "05-JAN-21", "1.23", "3", "1300", "2021-01-06" },
            { "3", "x    |", ".5", "1.23", "<null>", "<null>", "<null>" },
            { "4", "|", "x", "<null>", "<null>", "<null>", "<null>" } }));

    // A SET of several columns from one row of a subquery, correlated or not.
    run("UPDATE QS_VALUES T SET (C, V, N) = (SELECT 'q', S.D, 2.345 FROM QS_SOURCE S"
        " WHERE S.K = T.K - 1) WHERE K = 3");
    EXPECT_EQ(fetchRows(db, "SELECT C || '|', V, TO_CHAR(N) FROM QS_VALUES WHERE K = 3"),
        (TextRows { { "q    |", "06-JAN-21", "2.35" } }));
    // No row sets nulls; a second row is the server's error.
    run("UPDATE QS_VALUES SET (C, N) = (SELECT C, N FROM QS_SOURCE WHERE 1 = 0) WHERE K = 3");
    EXPECT_EQ(valueOf("NVL(C, '-') || NVL(TO_CHAR(N), '-')", 3), "--");
    run("INSERT INTO QS_SOURCE (K) VALUES (9)");
    expectRefused("UPDATE QS_VALUES SET (C, N) = (SELECT C, N FROM QS_SOURCE) WHERE K = 3",
        "ORA-01427: single-row subquery returns more than one row");
    // The count of values is the server's concern as before.
    expectRefused(
        "INSERT INTO QS_VALUES (K, C) SELECT * FROM QS_SOURCE", "ORA-00913: too many values");
    expectRefused(
        "INSERT INTO QS_VALUES SELECT K, C FROM QS_SOURCE", "ORA-00947: not enough values");
    // A date whose type the statement cannot tell (a derived table's column) is refused rather
    // than stored as text the server would not write.
    expectRefused("INSERT INTO QS_VALUES (K, V) SELECT K + 10, V FROM (SELECT K, V FROM QS_SOURCE"
                  " WHERE K = 2)",
        "ORA-03001: unimplemented feature");
    db.run("DROP TABLE QS_SOURCE");
}

TEST_F(StoredValues, ADateBoundIntoACharacterColumnIsStoredInTheSessionsFormat)
{
    // 2021-01-05 00:00:00 in the client's seven bytes.
    unsigned char date[7] = { 120, 121, 1, 5, 1, 1, 1 };
    auto withDate = [&](const std::string &sql) {
        Cursor c(db, sql);
        void *bind = nullptr;
        api().BindByPos(c.stmt, &bind, c.err, 1, date, sizeof date, SQLT_DAT, nullptr, nullptr,
            nullptr, 0, nullptr, DEFAULT);
        return c.execute(1) == SUCCESS ? std::string("ok") : c.errorText();
    };
    EXPECT_EQ(withDate("INSERT INTO QS_VALUES (K, V, C) VALUES (2, :1, 'c')"), "ok");
    EXPECT_EQ(withDate("UPDATE QS_VALUES SET V = :d WHERE K = 1"), "ok");
    // Its text, not the form a date is kept in, meets the column's length.
    EXPECT_EQ(withDate("UPDATE QS_VALUES SET C = :d WHERE K = 1"),
        "ORA-12899: value too large for column \"DEMO\".\"QS_VALUES\".\"C\" (actual: 9, "
        "maximum: 5)");
    run("DECLARE d DATE := DATE '2021-01-05'; BEGIN INSERT INTO QS_VALUES (K, V) VALUES (3, d);"
        " END;");
    ASSERT_EQ(db.run("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY/MM/DD'"), SUCCESS);
    EXPECT_EQ(withDate("INSERT INTO QS_VALUES (K, V) VALUES (4, :1)"), "ok");
    EXPECT_EQ(fetchRows(db, "SELECT K, V, C FROM QS_VALUES ORDER BY K"),
        (TextRows { { "1", "05-JAN-21", "ab   " }, { "2", "05-JAN-21", "c    " },
            { "3", "05-JAN-21", "<null>" }, { "4", "2021/01/05", "<null>" } }));
    // A date column beside it still gets the date; one bind in both is refused, not stored
    // as text the server would not write.
    EXPECT_EQ(withDate("INSERT INTO QS_VALUES (K, D) VALUES (5, :1)"), "ok");
    EXPECT_EQ(valueOf("TO_CHAR(D, 'YYYY-MM-DD')", 5), "2021-01-05");
    EXPECT_EQ(withDate("INSERT INTO QS_VALUES (K, V, D) VALUES (6, :1, :1)")
                  .rfind("ORA-03001: unimplemented feature", 0),
        0u);
    // Text bound stays as written, even in the form a date is kept in.
    ASSERT_EQ(
        runWithText("INSERT INTO QS_VALUES (K, V) VALUES (7, :1)", "2021-01-05 00:00:00"), SUCCESS);
    EXPECT_EQ(valueOf("V", 7), "2021-01-05 00:00:00");
}

TEST_F(StoredValues, NcharIsPaddedInCharactersAndCharInBytes)
{
    db.run("DROP TABLE QS_NATIONAL");
    ASSERT_EQ(db.run("CREATE TABLE QS_NATIONAL (K NUMBER, NC NCHAR(3), C CHAR(3))"), SUCCESS)
        << db.errorText();
    run("INSERT INTO QS_NATIONAL VALUES (1, 'é', 'é')");
    run("INSERT INTO QS_NATIONAL SELECT 2, 'ü', 'ü' FROM DUAL");
    run("UPDATE QS_NATIONAL SET NC = 'ñ' WHERE K = 2");
    EXPECT_EQ(
        fetchRows(
            db, "SELECT K, LENGTH(NC), NC || '|', LENGTH(C), C || '|' FROM QS_NATIONAL ORDER BY K"),
        (TextRows { { "1", "3", "é  |", "2", "é |" }, { "2", "3", "ñ  |", "2", "ü |" } }));
    db.run("DROP TABLE QS_NATIONAL");
}

TEST_F(StoredValues, AnotherSchemasTableStoresWhatItsOwnerWouldStore)
{
    db.run("DROP TABLE QS_SHARED");
    ASSERT_EQ(db.run("CREATE TABLE QS_SHARED (K NUMBER, C CHAR(4), N NUMBER(5,1), D DATE,"
                     " P CHAR(3) DEFAULT 'p')"),
        SUCCESS)
        << db.errorText();
    Connection hr;
    ASSERT_EQ(hr.logon("HR", "HR"), SUCCESS) << hr.errorText();
    auto inHr = [&](const std::string &sql) {
        Cursor c(hr, sql);
        return c.execute(1) == SUCCESS ? std::string("ok") : c.errorText();
    };
    EXPECT_EQ(inHr("INSERT INTO DEMO.QS_SHARED (K, C, N, D, P) VALUES (1, 'x', 1.26, '05-JAN-21',"
                   " 'q')"),
        "ok");
    EXPECT_EQ(inHr("INSERT INTO DEMO.QS_SHARED (K, C, N, D, P) SELECT 2, 'y', 2.44, '06-JAN-21',"
                   " 'r' FROM DUAL"),
        "ok");
    EXPECT_EQ(inHr("UPDATE DEMO.QS_SHARED SET N = 3.05 WHERE K = 2"), "ok");
    // The column's default would be stored as given: refused instead.
    EXPECT_EQ(inHr("INSERT INTO DEMO.QS_SHARED (K) VALUES (3)")
                  .rfind("ORA-03001: unimplemented feature", 0),
        0u);
    ASSERT_EQ(hr.commit(), SUCCESS);
    EXPECT_EQ(fetchRows(db,
                  "SELECT K, C || '|', TO_CHAR(N), TO_CHAR(D, 'YYYY-MM-DD'), P || '|' FROM"
                  " QS_SHARED ORDER BY K"),
        (TextRows { { "1", "x   |", "1.3", "2021-01-05", "q  |" },
            { "2", "y   |", "3.1", "2021-01-06", "r  |" } }));
    // In the owner's own session the default is padded.
    run("INSERT INTO QS_SHARED (K) VALUES (3)");
    EXPECT_EQ(fetchRows(db, "SELECT P || '|' FROM QS_SHARED WHERE K = 3")[0][0], "p  |");
    db.rollback();
    db.run("DROP TABLE QS_SHARED");
}

TEST_F(StoredValues, LongNumbersBoundAsTextAndDerivedColumnsCompareAsTheServersNumbers)
{
    run("INSERT INTO QS_VALUES (K, F) VALUES (2, -12345678901234567890123)");
    run("INSERT INTO QS_VALUES (K, F) VALUES (3, 5)");
    // A long number bound as text finds its row; text that is no number is the server's error.
    EXPECT_EQ(countWithText("F = :1", "-12345678901234567890123"), "1");
    EXPECT_EQ(countWithText("F <> :1", "-12345678901234567890123"), "1");
    EXPECT_EQ(countWithText("F = :1", "5.0"), "1");
    std::string error;
    EXPECT_EQ(runWithText("DELETE FROM QS_VALUES WHERE F = :1", "abc", &error), ERROR);
    EXPECT_EQ(error.rfind("ORA-01722", 0), 0u) << error;
    // Columns of derived tables compare as numbers when they hold numbers (a long one too),
    // as text when they hold text.
    EXPECT_EQ(fetchRows(db,
                  "SELECT A.K FROM (SELECT K, F FROM QS_VALUES) A, (SELECT 5 X FROM DUAL) B"
                  " WHERE A.F < B.X ORDER BY A.K"),
        (TextRows { { "2" } }));
    EXPECT_EQ(fetchRows(db, "SELECT K FROM (SELECT K, F, 5 X FROM QS_VALUES) WHERE F < X"),
        (TextRows { { "2" } }));
    EXPECT_EQ(
        fetchRows(db, "SELECT K FROM (SELECT K, F, 5 X FROM QS_VALUES) WHERE X >= F ORDER BY K"),
        (TextRows { { "2" }, { "3" } }));
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM (SELECT 'b' A, 'ab' B FROM DUAL) WHERE A > B"),
        (TextRows { { "1" } }));
    // A compound query sorts a long number by its value, by position or by name.
    EXPECT_EQ(
        fetchRows(
            db, "SELECT F FROM QS_VALUES WHERE F IS NOT NULL UNION SELECT 7 FROM DUAL ORDER BY 1"),
        (TextRows { { "-12345678901234567890123" }, { "5" }, { "7" } }));
    EXPECT_EQ(
        fetchRows(db, "SELECT K, F FROM QS_VALUES UNION ALL SELECT 9, 6 FROM DUAL ORDER BY F DESC"),
        (TextRows {
            { "1", "<null>" }, { "9", "6" }, { "3", "5" }, { "2", "-12345678901234567890123" } }));
}
