// The kinds of trigger beyond a table's row and statement triggers: INSTEAD OF triggers of a
// view, the target's triggers under MERGE, triggers ON SCHEMA around data definition, sequences
// read by trigger bodies, and the kinds the server has that are refused rather than ignored.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

class TriggerKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        for (const char *sql : { "DROP TRIGGER TK_NO_DROP", "DROP TRIGGER TK_AUDIT_DDL",
                 "DROP VIEW TK_V", "DROP VIEW TK_JOINED", "DROP TABLE TK_BASE", "DROP TABLE TK_LOG",
                 "DROP TABLE TK_KEEP", "DROP TABLE TK_GONE", "DROP SEQUENCE TK_SEQ",
                 "DROP TABLE TK_SRC" })
            db.run(sql);
        exec("CREATE TABLE TK_BASE (ID NUMBER PRIMARY KEY, NAME VARCHAR2(20))");
        exec("CREATE TABLE TK_LOG (MSG VARCHAR2(100))");
        exec("CREATE SEQUENCE TK_SEQ START WITH 7");
        exec("INSERT INTO TK_BASE VALUES (1, 'one')");
        exec("COMMIT");
    }

    void exec(const std::string &sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    TextRows rows(const std::string &sql) { return fetchRows(db, sql); }

    Connection db;
};

} // namespace

TEST_F(TriggerKinds, InsteadOfTriggerRunsInPlaceOfTheChange)
{
    exec("CREATE VIEW TK_V AS SELECT ID, NAME FROM TK_BASE");
    exec("CREATE OR REPLACE TRIGGER TK_V_IO INSTEAD OF INSERT OR UPDATE OR DELETE ON TK_V\n"
         "FOR EACH ROW\n"
         "BEGIN\n"
         "  IF INSERTING THEN\n"
         "    INSERT INTO TK_LOG VALUES ('insert ' || :NEW.ID || ' ' || :NEW.NAME);\n"
         "  ELSIF UPDATING THEN\n"
         "    INSERT INTO TK_LOG VALUES ('update ' || :OLD.NAME || '>' || :NEW.NAME);\n"
         "  ELSE\n"
         "    INSERT INTO TK_LOG VALUES ('delete ' || :OLD.ID);\n"
         "  END IF;\n"
         "END;");
    Cursor insert(db, "INSERT INTO TK_V VALUES (2, 'two')");
    ASSERT_EQ(insert.execute(1), SUCCESS) << insert.errorText();
    EXPECT_EQ(insert.attribute4(ATTR_ROW_COUNT), 1u);
    Cursor update(db, "UPDATE TK_V SET NAME = 'uno' WHERE ID = 1");
    ASSERT_EQ(update.execute(1), SUCCESS) << update.errorText();
    EXPECT_EQ(update.attribute4(ATTR_ROW_COUNT), 1u);
    exec("DELETE FROM TK_V");
    // The base table is untouched: the trigger's body is all that ran.
    EXPECT_EQ(rows("SELECT ID || NAME FROM TK_BASE"), TextRows({ { "1one" } }));
    EXPECT_EQ(rows("SELECT MSG FROM TK_LOG ORDER BY MSG"),
        TextRows({ { "delete 1" }, { "insert 2 two" }, { "update one>uno" } }));

    // A join, which takes no change of its own, takes them through its trigger.
    exec("CREATE VIEW TK_JOINED AS SELECT B.ID, B.NAME, L.MSG FROM TK_BASE B, TK_LOG L");
    EXPECT_EQ(db.run("INSERT INTO TK_JOINED (ID, NAME) VALUES (3, 'three')"), ERROR);
    EXPECT_EQ(db.errorCode(), 1732);
    exec("CREATE OR REPLACE TRIGGER TK_JOINED_IO INSTEAD OF INSERT ON TK_JOINED\n"
         "BEGIN\n"
         "  INSERT INTO TK_BASE VALUES (:NEW.ID, UPPER(:NEW.NAME));\n"
         "END;");
    exec("INSERT INTO TK_JOINED (ID, NAME) VALUES (3, 'three')");
    EXPECT_EQ(rows("SELECT NAME FROM TK_BASE WHERE ID = 3"), TextRows({ { "THREE" } }));
}

TEST_F(TriggerKinds, MergeFiresTheTargetsCurrentRowTriggers)
{
    exec("CREATE TABLE TK_SRC (ID NUMBER, NAME VARCHAR2(20))");
    exec("INSERT INTO TK_SRC VALUES (1, 'eins')");
    exec("INSERT INTO TK_SRC VALUES (2, 'zwei')");
    const char *merge = "MERGE INTO TK_BASE T USING TK_SRC S ON (T.ID = S.ID) "
                        "WHEN MATCHED THEN UPDATE SET T.NAME = S.NAME "
                        "WHEN NOT MATCHED THEN INSERT (ID, NAME) VALUES (S.ID, S.NAME)";
    // The session's last plain change is of another table, with no triggers.
    exec("INSERT INTO TK_LOG VALUES ('before')");
    exec("CREATE OR REPLACE TRIGGER TK_BASE_BIU BEFORE INSERT OR UPDATE ON TK_BASE\n"
         "FOR EACH ROW\n"
         "BEGIN\n"
         "  :NEW.NAME := UPPER(:NEW.NAME);\n"
         "  INSERT INTO TK_LOG VALUES (CASE WHEN INSERTING THEN 'I' ELSE 'U' END || :NEW.ID);\n"
         "END;");
    Cursor c(db, merge);
    ASSERT_EQ(c.execute(1), SUCCESS) << c.errorText();
    EXPECT_EQ(c.attribute4(ATTR_ROW_COUNT), 2u);
    EXPECT_EQ(
        rows("SELECT ID || NAME FROM TK_BASE ORDER BY ID"), TextRows({ { "1EINS" }, { "2ZWEI" } }));
    EXPECT_EQ(rows("SELECT MSG FROM TK_LOG WHERE MSG <> 'before' ORDER BY MSG"),
        TextRows({ { "I2" }, { "U1" } }));

    // Dropped, it fires no more.
    exec("DROP TRIGGER TK_BASE_BIU");
    exec("DELETE FROM TK_LOG");
    exec("UPDATE TK_SRC SET NAME = 'neu'");
    exec(merge);
    EXPECT_EQ(rows("SELECT DISTINCT NAME FROM TK_BASE"), TextRows({ { "neu" } }));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TK_LOG"), TextRows({ { "0" } }));
}

TEST_F(TriggerKinds, BeforeDropOnSchemaCanStopTheDrop)
{
    exec("CREATE TABLE TK_KEEP (ID NUMBER)");
    exec("CREATE OR REPLACE TRIGGER TK_NO_DROP BEFORE DROP ON SCHEMA\n"
         "BEGIN\n"
         "  IF ORA_DICT_OBJ_TYPE = 'TABLE' AND ORA_DICT_OBJ_NAME LIKE 'TK_KEEP%' THEN\n"
         "    RAISE_APPLICATION_ERROR(-20001, 'no dropping ' || ORA_DICT_OBJ_NAME);\n"
         "  END IF;\n"
         "END;");
    EXPECT_EQ(rows("SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'TK_NO_DROP'"),
        TextRows({ { "VALID" } }));
    EXPECT_EQ(db.run("DROP TABLE TK_KEEP"), ERROR);
    EXPECT_EQ(db.errorCode(), 604);
    EXPECT_EQ(db.errorText().rfind("ORA-00604: error occurred at recursive SQL level 1\n"
                                   "ORA-20001: no dropping TK_KEEP",
                  0),
        0u)
        << db.errorText();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TK_KEEP"), TextRows({ { "0" } }));
    // Other drops go ahead.
    exec("CREATE TABLE TK_GONE (ID NUMBER)");
    exec("DROP TABLE TK_GONE");

    // An AFTER trigger sees the statement that ran.
    exec("CREATE OR REPLACE TRIGGER TK_AUDIT_DDL AFTER CREATE OR DROP ON SCHEMA\n"
         "BEGIN\n"
         "  INSERT INTO TK_LOG VALUES (ORA_SYSEVENT || ' ' || ORA_DICT_OBJ_TYPE || ' ' ||\n"
         "    ORA_DICT_OBJ_OWNER || '.' || ORA_DICT_OBJ_NAME);\n"
         "END;");
    exec("CREATE TABLE TK_GONE (ID NUMBER)");
    exec("DROP TABLE TK_GONE");
    EXPECT_EQ(rows("SELECT MSG FROM TK_LOG ORDER BY MSG"),
        TextRows({ { "CREATE TABLE DEMO.TK_GONE" }, { "DROP TABLE DEMO.TK_GONE" } }));
    exec("DROP TRIGGER TK_NO_DROP");
    exec("DROP TRIGGER TK_AUDIT_DDL");
    exec("DROP TABLE TK_KEEP");
}

TEST_F(TriggerKinds, KindsThatWouldNeverFireAreRefusedAtCreate)
{
    struct Case {
        const char *source;
        const char *text;
    };
    const Case cases[] = {
        { "CREATE OR REPLACE TRIGGER TK_REFUSED AFTER LOGON ON SCHEMA\nBEGIN NULL; END;",
            "ORA-03001: unimplemented feature: LOGON trigger" },
        { "CREATE OR REPLACE TRIGGER TK_REFUSED AFTER LOGON ON DATABASE\nBEGIN NULL; END;",
            "ORA-03001: unimplemented feature: trigger on database" },
        { "CREATE OR REPLACE TRIGGER TK_REFUSED BEFORE GRANT ON SCHEMA\nBEGIN NULL; END;",
            "ORA-03001: unimplemented feature: GRANT trigger" },
        { "CREATE OR REPLACE TRIGGER TK_REFUSED FOR INSERT ON TK_BASE COMPOUND TRIGGER\n"
          "  BEFORE STATEMENT IS BEGIN NULL; END BEFORE STATEMENT;\n"
          "END TK_REFUSED;",
            "ORA-03001: unimplemented feature: compound trigger" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(db.run(c.source), ERROR) << c.source;
        EXPECT_EQ(db.errorText(), c.text) << c.source;
        EXPECT_EQ(rows("SELECT COUNT(*) FROM USER_OBJECTS WHERE OBJECT_NAME = 'TK_REFUSED'"),
            TextRows({ { "0" } }))
            << c.source;
    }
}

TEST_F(TriggerKinds, SequenceValuesAreReadInPlsql)
{
    EXPECT_EQ(blockResult(db,
                  "declare x number; begin x := tk_seq.nextval; :r := x || ',' || tk_seq.currval "
                  "|| ',' || demo.tk_seq.nextval; end;"),
        "7,7,8");
    exec("CREATE OR REPLACE TRIGGER TK_BASE_KEY BEFORE INSERT ON TK_BASE FOR EACH ROW\n"
         "BEGIN\n"
         "  :NEW.ID := TK_SEQ.NEXTVAL;\n"
         "END;");
    EXPECT_EQ(rows("SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'TK_BASE_KEY'"),
        TextRows({ { "VALID" } }));
    exec("INSERT INTO TK_BASE (NAME) VALUES ('keyed')");
    EXPECT_EQ(rows("SELECT ID FROM TK_BASE WHERE NAME = 'keyed'"), TextRows({ { "9" } }));
    exec("DROP TRIGGER TK_BASE_KEY");
}
