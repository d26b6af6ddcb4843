// What the dictionary shows where it once differed from the server: an index a key reuses is
// one index, key columns are NOT NULL, `%type` arguments have the column's type, object type
// attributes their lengths, and a sequence's MAX_VALUE is the whole number.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

// Each test logs on as DEMO and runs cleanUp both before and after, so objects left by an earlier
// aborted run cannot make a CREATE in this one fail.
class DictionaryFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body when logon fails, and the connection's
        // error text is printed with the failure.
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        cleanUp();
    }
    void TearDown() override { cleanUp(); }
    void cleanUp()
    {
        // The results of these DROPs are not checked, so dropping an object that does not exist
        // does not fail the test. Triggers are not in this list, so the trigger test drops its
        // own.
        for (const char *sql :
            { "DROP TABLE QX_KEYED", "DROP PROCEDURE QX_ANCHORED", "DROP TYPE QX_ADDRESS" })
            db.run(sql);
    }
    // A fatal ASSERT inside a helper returns only from the helper, so the calling test body goes
    // on after a failed statement; the SQL and the error text are both printed.
    void run(const std::string &sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << ": " << db.errorText();
    }

    // One connection per test, shared by SetUp, TearDown, the helpers and the test body.
    Connection db;
};

} // namespace

TEST_F(DictionaryFaults, AKeyOverTheColumnsOfAnIndexMadeBeforeItIsListedOnce)
{
    // As the sample schemas' install scripts make their keys.
    run("CREATE TABLE QX_KEYED (ID NUMBER(6), CODE VARCHAR2(5), NAME VARCHAR2(20))");
    // The unique index is made before the key and carries the key's name. The primary key added on
    // ID afterwards must take it over rather than add a fourth index.
    run("CREATE UNIQUE INDEX QX_KEYED_PK ON QX_KEYED (ID)");
    run("CREATE INDEX QX_KEYED_NAME_IX ON QX_KEYED (NAME)");
    run("ALTER TABLE QX_KEYED ADD (CONSTRAINT QX_KEYED_PK PRIMARY KEY (ID))");
    run("ALTER TABLE QX_KEYED ADD CONSTRAINT QX_KEYED_CODE_UK UNIQUE (CODE)");
    // Three indexes are expected. The UNIQUE constraint on CODE had no index before it, so it gets
    // one of its own named like the constraint.
    EXPECT_EQ(fetchRows(db,
                  "SELECT INDEX_NAME, UNIQUENESS FROM USER_INDEXES WHERE TABLE_NAME = 'QX_KEYED'"
                  " ORDER BY INDEX_NAME"),
        (TextRows { { "QX_KEYED_CODE_UK", "UNIQUE" }, { "QX_KEYED_NAME_IX", "NONUNIQUE" },
            { "QX_KEYED_PK", "UNIQUE" } }));
    // Each index covers one column, so a count of 3 shows that the reused index is not listed
    // twice.
    EXPECT_EQ(
        fetchRows(db, "SELECT COUNT(*) FROM USER_IND_COLUMNS WHERE TABLE_NAME = 'QX_KEYED'")[0][0],
        "3");
    // The key's column is NOT NULL, in the dictionary and on insert.
    EXPECT_EQ(fetchRows(db,
                  "SELECT COLUMN_NAME, NULLABLE FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'QX_KEYED'"
                  " ORDER BY COLUMN_ID"),
        (TextRows { { "ID", "N" }, { "CODE", "Y" }, { "NAME", "Y" } }));
    // The insert must be refused with the server's ORA-01400 text, which quotes owner, table and
    // column.
    Cursor c(db, "INSERT INTO QX_KEYED (ID, CODE) VALUES (NULL, 'x')");
    ASSERT_EQ(c.execute(1), ERROR);
    EXPECT_EQ(c.errorText(), "ORA-01400: cannot insert NULL into (\"DEMO\".\"QX_KEYED\".\"ID\")");
}

// MGR is not a key column and is expected to stay nullable, which shows that only key columns are
// marked N.
TEST_F(DictionaryFaults, KeyColumnsOfTheSampleSchemaAreNotNull)
{
    EXPECT_EQ(fetchRows(db,
                  "SELECT TABLE_NAME, COLUMN_NAME, NULLABLE FROM USER_TAB_COLUMNS"
                  " WHERE (TABLE_NAME = 'EMP' AND COLUMN_NAME IN ('EMPNO', 'MGR'))"
                  " OR (TABLE_NAME = 'DEPT' AND COLUMN_NAME = 'DEPTNO')"
                  " ORDER BY TABLE_NAME, COLUMN_NAME"),
        (TextRows { { "DEPT", "DEPTNO", "N" }, { "EMP", "EMPNO", "N" }, { "EMP", "MGR", "Y" } }));
    // SQLite would take a NULL into such a key.
    Cursor c(db, "INSERT INTO DEPT (DEPTNO, DNAME) VALUES (NULL, 'NOWHERE')");
    ASSERT_EQ(c.execute(1), ERROR);
    EXPECT_EQ(c.errorText(), "ORA-01400: cannot insert NULL into (\"DEMO\".\"DEPT\".\"DEPTNO\")");
    // Setting an existing key column to NULL is refused with a different code than inserting NULL:
    // ORA-01407 instead of ORA-01400.
    Cursor u(db, "UPDATE EMP SET EMPNO = NULL WHERE EMPNO = 101");
    ASSERT_EQ(u.execute(1), ERROR);
    EXPECT_EQ(u.errorText(), "ORA-01407: cannot update (\"DEMO\".\"EMP\".\"EMPNO\") to NULL");
}

TEST_F(DictionaryFaults, AnchoredArgumentsHaveTheTypeOfTheirColumn)
{
    // The arguments use a plain anchor, an owner-qualified anchor (DEMO.EMP.ENAME), an OUT
    // argument and a %ROWTYPE. The last is expected to be listed as PL/SQL RECORD rather than as a
    // column type.
    run("CREATE OR REPLACE PROCEDURE QX_ANCHORED (P_SAL EMP.SAL%TYPE, P_NAME IN "
        "DEMO.EMP.ENAME%TYPE,"
        " P_HIRED OUT EMP.HIREDATE%TYPE, P_ROW EMP%ROWTYPE) IS"
        " BEGIN NULL; END;");
    EXPECT_EQ(fetchRows(db,
                  "SELECT ARGUMENT_NAME, DATA_TYPE FROM USER_ARGUMENTS"
                  " WHERE OBJECT_NAME = 'QX_ANCHORED' ORDER BY POSITION"),
        (TextRows { { "P_SAL", "NUMBER" }, { "P_NAME", "VARCHAR2" }, { "P_HIRED", "DATE" },
            { "P_ROW", "PL/SQL RECORD" } }));
    // An argument anchored to what does not exist makes the unit invalid: no arguments listed.
    EXPECT_EQ(db.run("CREATE OR REPLACE PROCEDURE QX_ANCHORED (P_SAL EMP.SAL%TYPE,"
                     " P_OTHER NOSUCH.COL%TYPE) IS BEGIN NULL; END;"),
        SUCCESS_WITH_INFO);
    EXPECT_EQ(fetchRows(db, "SELECT TEXT FROM USER_ERRORS WHERE NAME = 'QX_ANCHORED'"),
        (TextRows { { "PL/SQL: Compilation unit analysis terminated" },
            { "PLS-00201: identifier 'NOSUCH.COL' must be declared" } }));
    // None of the arguments of the invalid unit are listed, not even P_SAL, whose anchor does
    // resolve.
    EXPECT_EQ(
        fetchRows(db, "SELECT COUNT(*) FROM USER_ARGUMENTS WHERE OBJECT_NAME = 'QX_ANCHORED'"),
        (TextRows { { "0" } }));
}

TEST_F(DictionaryFaults, ObjectTypeAttributesHaveTheirLengthsPrecisionAndScale)
{
    run("CREATE OR REPLACE TYPE QX_ADDRESS AS OBJECT (STREET VARCHAR2(40), ZIP CHAR(5),"
        " AREA NUMBER(7, 2), FLOOR INTEGER, SINCE DATE, CODE RAW(8))");
    // NVL(TO_CHAR(...), '-') turns each absent length, precision or scale into '-', so the
    // expected rows compare as text. INTEGER shows scale 0 with no precision, and NUMBER(7, 2)
    // shows no length.
    EXPECT_EQ(fetchRows(db,
                  "SELECT ATTR_NAME, ATTR_TYPE_NAME, NVL(TO_CHAR(LENGTH), '-'),"
                  " NVL(TO_CHAR(PRECISION), '-'), NVL(TO_CHAR(SCALE), '-'), ATTR_NO"
                  " FROM USER_TYPE_ATTRS WHERE TYPE_NAME = 'QX_ADDRESS' ORDER BY ATTR_NO"),
        (TextRows { { "STREET", "VARCHAR2", "40", "-", "-", "1" },
            { "ZIP", "CHAR", "5", "-", "-", "2" }, { "AREA", "NUMBER", "-", "7", "2", "3" },
            { "FLOOR", "INTEGER", "-", "-", "0", "4" }, { "SINCE", "DATE", "-", "-", "-", "5" },
            { "CODE", "RAW", "8", "-", "-", "6" } }));
}

TEST_F(DictionaryFaults, ASequencesMaxValueIsTheWholeNumber)
{
    // The WHERE clause compares MAX_VALUE with the full 28-digit number in SQL. A stored value
    // that differed by any digit would return no row rather than a wrong one.
    EXPECT_EQ(fetchRows(db,
                  "SELECT MAX_VALUE FROM USER_SEQUENCES WHERE SEQUENCE_NAME = 'EMP_SEQ'"
                  " AND MAX_VALUE = 9999999999999999999999999999"),
        (TextRows { { "9999999999999999999999999999" } }));
}

TEST_F(DictionaryFaults, TriggerSourceBeginsWithTheWordTriggerAsTheServersDoes)
{
    run("CREATE OR REPLACE EDITIONABLE TRIGGER QX_DEPT_BI\n  BEFORE INSERT ON DEPT FOR EACH ROW\n"
        "BEGIN\n  NULL;\nEND;");
    const TextRows source
        = fetchRows(db, "SELECT TEXT FROM USER_SOURCE WHERE NAME = 'QX_DEPT_BI' ORDER BY LINE");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(source[0][0], "TRIGGER QX_DEPT_BI\n");
    // ALL_TRIGGERS.DESCRIPTION is the text after CREATE TRIGGER, as the server gives it.
    EXPECT_EQ(fetchRows(db,
                  "SELECT DESCRIPTION FROM USER_TRIGGERS WHERE TRIGGER_NAME = 'QX_DEPT_BI'")[0][0],
        "QX_DEPT_BI\n  BEFORE INSERT ON DEPT FOR EACH ROW\n");
    run("DROP TRIGGER QX_DEPT_BI");
    // The WHEN clause has a column of its own and is not part of the description.
    run("CREATE TRIGGER QX_DEPT_BU BEFORE UPDATE ON DEPT FOR EACH ROW\n"
        "  WHEN (NEW.DEPTNO > 0)\nBEGIN\n  NULL;\nEND;");
    // DESCRIPTION stops before the WHEN line, and WHEN_CLAUSE holds the condition without its
    // parentheses.
    EXPECT_EQ(fetchRows(db,
                  "SELECT DESCRIPTION, WHEN_CLAUSE FROM USER_TRIGGERS"
                  " WHERE TRIGGER_NAME = 'QX_DEPT_BU'"),
        (TextRows { { "QX_DEPT_BU BEFORE UPDATE ON DEPT FOR EACH ROW\n", "NEW.DEPTNO > 0" } }));
    run("DROP TRIGGER QX_DEPT_BU");
}
