// The trigger patterns of everyday schemas: a key trigger beside an audit trigger, an INSTEAD
// OF trigger writing a table that has triggers of its own, and REFERENCING names.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

class TriggerPairs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(a.logon("DEMO", "DEMO"), SUCCESS) << a.errorText();
        ASSERT_EQ(b.logon("DEMO", "DEMO"), SUCCESS) << b.errorText();
        for (const char *sql :
            { "DROP VIEW TP_V", "DROP TABLE TP_T", "DROP TABLE TP_AUDIT", "DROP SEQUENCE TP_SEQ" })
            a.run(sql);
        exec("CREATE TABLE TP_T (ID NUMBER PRIMARY KEY, NAME VARCHAR2(20), SAL NUMBER)");
        exec("CREATE TABLE TP_AUDIT (ACTION VARCHAR2(1), ID NUMBER)");
        exec("CREATE SEQUENCE TP_SEQ");
        exec("create or replace trigger tp_bi before insert on tp_t for each row\n"
             "begin\n"
             "  :new.id := tp_seq.nextval;\n"
             "end;");
        exec("create or replace trigger tp_aud after insert or update or delete on tp_t\n"
             "for each row\n"
             "begin\n"
             "  if inserting then\n"
             "    insert into tp_audit values ('I', :new.id);\n"
             "  elsif updating then\n"
             "    insert into tp_audit values ('U', :new.id);\n"
             "  else\n"
             "    insert into tp_audit values ('D', :old.id);\n"
             "  end if;\n"
             "end;");
    }

    void exec(const std::string &sql)
    {
        ASSERT_EQ(a.run(sql), SUCCESS) << sql << "\n" << a.errorText();
    }

    Connection a, b;
};

} // namespace

TEST_F(TriggerPairs, AKeyTriggerAndAnAuditTriggerWorkTogether)
{
    exec("insert into tp_t (name, sal) values ('ANN', 100)");
    exec("insert into tp_t (id, name, sal) values (99, 'BOB', 200)");
    exec("update tp_t set sal = sal + 1 where name = 'ANN'");
    exec("delete from tp_t where name = 'BOB'");
    exec("commit");
    // The key comes from the sequence whatever the row gave; the audit sees the row as stored.
    EXPECT_EQ(fetchRows(b, "select id, name, sal from tp_t"), TextRows({ { "1", "ANN", "101" } }));
    EXPECT_EQ(fetchRows(b, "select action, id from tp_audit order by rowid"),
        TextRows({ { "I", "1" }, { "I", "2" }, { "U", "1" }, { "D", "2" } }));
}

TEST_F(TriggerPairs, AnInsteadOfTriggerWritesATableWithTriggersOfItsOwn)
{
    exec("create view tp_v as select id, name from tp_t");
    exec("create or replace trigger tp_v_ins instead of insert on tp_v for each row\n"
         "begin\n"
         "  insert into tp_t (name, sal) values (:new.name, 0);\n"
         "end;");
    exec("insert into tp_v (name) values ('CAT')");
    exec("insert into tp_v (id, name) values (7, 'DOG')");
    exec("commit");
    EXPECT_EQ(fetchRows(b, "select id, name from tp_t order by id"),
        TextRows({ { "1", "CAT" }, { "2", "DOG" } }));
    EXPECT_EQ(fetchRows(b, "select action, id from tp_audit order by id"),
        TextRows({ { "I", "1" }, { "I", "2" } }));
}

TEST_F(TriggerPairs, ReferencingNamesTheRowsValues)
{
    exec("create or replace trigger tp_ref before insert or update on tp_t\n"
         "referencing new as n old as o\n"
         "for each row when (n.sal > 1000)\n"
         "begin\n"
         "  :n.name := lower(:n.name) || nvl(:o.name, '-');\n"
         "end;");
    exec("insert into tp_t (name, sal) values ('RICH', 2000)");
    exec("insert into tp_t (name, sal) values ('POOR', 10)");
    exec("update tp_t set sal = 5000 where name = 'POOR'");
    EXPECT_EQ(fetchRows(a, "select name from tp_t order by id"),
        TextRows({ { "rich-" }, { "poorPOOR" } }));
    EXPECT_EQ(fetchRows(a,
                  "select referencing_names, when_clause from user_triggers where trigger_name "
                  "= 'TP_REF'"),
        TextRows({ { "REFERENCING NEW AS N OLD AS O", "n.sal > 1000" } }));
    // A name REFERENCING gave away is no longer the row's.
    exec("create or replace trigger tp_ref before insert on tp_t referencing new as n\n"
         "for each row begin :new.name := 'X'; end;");
    EXPECT_EQ(a.run("insert into tp_t (name, sal) values ('ANY', 1)"), ERROR);
    exec("drop trigger tp_ref");
}

TEST_F(TriggerPairs, ReferencingParentIsRefusedAtCreate)
{
    EXPECT_EQ(a.run("create or replace trigger tp_parent before insert on tp_t\n"
                    "referencing parent as p for each row begin null; end;"),
        ERROR);
    EXPECT_EQ(a.errorText(), "ORA-03001: unimplemented feature: REFERENCING PARENT");
}

TEST_F(TriggerPairs, TheKeyComesFirstWhateverOrderSqliteFiresTheTriggersIn)
{
    // Names whose temporary triggers SQLite once fired with the column checks first.
    for (const char *sql :
        { "DROP TABLE GUI_ORDERS", "DROP TABLE GUI_AUDIT", "DROP SEQUENCE GUI_SEQ" })
        a.run(sql);
    exec("CREATE TABLE GUI_ORDERS (ID NUMBER PRIMARY KEY, CUSTOMER VARCHAR2(30), AMOUNT NUMBER)");
    exec("CREATE TABLE GUI_AUDIT (ACTION VARCHAR2(1), ORDER_ID NUMBER, AT DATE)");
    exec("CREATE SEQUENCE GUI_SEQ START WITH 1001");
    exec("create or replace trigger gui_orders_bi before insert on gui_orders for each row\n"
         "begin\n"
         "  :new.id := gui_seq.nextval;\n"
         "end;");
    exec("create or replace trigger gui_orders_aud after insert or update or delete on "
         "gui_orders for each row\n"
         "begin\n"
         "  insert into gui_audit values ('I', nvl(:new.id, :old.id), sysdate);\n"
         "end;");
    exec("insert into gui_orders (customer, amount) values ('FIRST', 10)");
    exec("commit");
    EXPECT_EQ(
        fetchRows(b, "select id, customer from gui_orders"), TextRows({ { "1001", "FIRST" } }));
    EXPECT_EQ(
        fetchRows(b, "select action, order_id from gui_audit"), TextRows({ { "I", "1001" } }));
    // A trigger that leaves the key empty still meets the server's refusal.
    exec("create or replace trigger gui_orders_bi before insert on gui_orders for each row\n"
         "begin\n"
         "  null;\n"
         "end;");
    EXPECT_EQ(a.run("insert into gui_orders (customer, amount) values ('NONE', 1)"), ERROR);
    EXPECT_EQ(a.errorText().rfind(
                  "ORA-01400: cannot insert NULL into (\"DEMO\".\"GUI_ORDERS\".\"ID\")", 0),
        0u)
        << a.errorText();
    for (const char *sql :
        { "DROP TABLE GUI_ORDERS", "DROP TABLE GUI_AUDIT", "DROP SEQUENCE GUI_SEQ" })
        a.run(sql);
}
