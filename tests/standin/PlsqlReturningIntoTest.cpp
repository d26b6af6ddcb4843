// RETURNING ... INTO inside PL/SQL hands the changed rows' values to the block's variables: one
// row into scalars or a record, every row into collections with BULK COLLECT, also from dynamic
// SQL, from a stored function, and for a key a BEFORE row trigger gave the row.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

class PlsqlReturningInto : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // The drops' statuses are ignored, as an object may not exist yet. Dropping and recreating
        // on each run restarts RI_SEQ at 1.
        for (const char *sql : { "DROP FUNCTION RI_ADD", "DROP TABLE RI_T", "DROP SEQUENCE RI_SEQ",
                 "DROP TABLE RI_K", "DROP SEQUENCE RI_KSEQ" })
            db.run(sql);
        exec("CREATE TABLE RI_T (ID NUMBER PRIMARY KEY, NAME VARCHAR2(20), SAL NUMBER)");
        // Starting at 1 is what makes the sequence-based cases below return 1 and then 2.
        exec("CREATE SEQUENCE RI_SEQ START WITH 1");
        exec("INSERT INTO RI_T VALUES (10, 'ANNA', 100)");
        exec("INSERT INTO RI_T VALUES (20, 'BORIS', 200)");
        exec("INSERT INTO RI_T VALUES (30, 'CLARA', 300)");
        exec("COMMIT");
    }

    void exec(const std::string &sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    // Returns the first column of the first row, or '(no row)' when the query gives none.
    std::string value(const std::string &sql)
    {
        const TextRows rows = fetchRows(db, sql);
        return rows.empty() || rows[0].empty() ? "(no row)" : rows[0][0];
    }

    Connection db;
};

} // namespace

TEST_F(PlsqlReturningInto, StaticChangesSetTheirTargets)
{
    struct Case {
        const char *what;
        const char *block;
        const char *expected;
    };
    // Traces: 100 + 1 gives '101/1'. Deleting ids over 10 removes 20 and 30, giving '2:20,30/2'.
    // With no row updated, v loses its 5 and sql%rowcount is 0.
    const Case cases[] = {
        { "update into a scalar",
            "declare v number; begin update ri_t set sal = sal + 1 where id = 10 returning sal "
            "into v; :r := v || '/' || sql%rowcount; end;",
            "101/1" },
        { "insert of a sequence's value",
            "declare v number; begin insert into ri_t (id, name) values (ri_seq.nextval, 'DORA') "
            "returning id into v; :r := v; end;",
            "1" },
        { "delete into two targets",
            "declare n varchar2(20); s number; begin delete from ri_t where id = 20 returning "
            "name, sal into n, s; :r := n || ':' || s; end;",
            "BORIS:200" },
        { "an expression into a record's field",
            "declare r ri_t%rowtype; begin update ri_t set name = lower(name) where id = 30 "
            "returning name || '!' into r.name; :r := r.name; end;",
            "clara!" },
        { "the RETURN spelling",
            "declare v varchar2(20); begin update ri_t set name = 'X' where id = 10 return name "
            "into v; :r := v; end;",
            "X" },
        { "no row changed leaves the target null",
            "declare v number := 5; begin update ri_t set sal = 0 where id = 99 returning sal "
            "into v; :r := nvl(to_char(v), 'null') || '/' || sql%rowcount; end;",
            "null/0" },
        { "a row a delete bulk collects",
            "declare type t is table of number; ids t; begin delete from ri_t where id > 10 "
            "returning id bulk collect into ids; :r := ids.count || ':' || ids(1) || ',' || "
            "ids(2) || '/' || sql%rowcount; end;",
            "2:20,30/2" },
    };
    // The ROLLBACK after each case restores the three committed rows, so every case starts from
    // ids 10, 20 and 30.
    for (const Case &c : cases) {
        EXPECT_EQ(blockResult(db, c.block), c.expected) << c.what;
        exec("ROLLBACK");
    }
}

TEST_F(PlsqlReturningInto, MoreRowsThanScalarTargetsFailAndUndoTheChange)
{
    // All three rows match but v takes one value, so TOO_MANY_ROWS is raised and sql%rowcount
    // reads 0 inside the handler. The 600 checked below is 100 + 200 + 300, the salaries before
    // the update.
    EXPECT_EQ(blockResult(db,
                  "declare v number; begin update ri_t set sal = 0 returning sal into v; "
                  "exception when too_many_rows then :r := 'too many/' || sql%rowcount; end;"),
        "too many/0");
    // The handler caught it, yet the update is gone, as the server undoes the statement.
    EXPECT_EQ(value("select sum(sal) from ri_t"), "600");
}

TEST_F(PlsqlReturningInto, StoredFunctionReturnsTheGeneratedKey)
{
    // Each call draws RI_SEQ.NEXTVAL for the key and returns it through RETURNING INTO.
    exec("CREATE OR REPLACE FUNCTION RI_ADD(P_NAME VARCHAR2) RETURN NUMBER IS\n"
         "  V_ID NUMBER;\n"
         "BEGIN\n"
         "  INSERT INTO RI_T (ID, NAME) VALUES (RI_SEQ.NEXTVAL, P_NAME) RETURNING ID INTO V_ID;\n"
         "  RETURN V_ID;\n"
         "END;");
    EXPECT_EQ(value("select status from user_objects where object_name = 'RI_ADD'"), "VALID");
    EXPECT_EQ(blockResult(db, "begin :r := ri_add('EVA'); end;"), "1");
    EXPECT_EQ(blockResult(db, "begin :r := ri_add('FRED'); end;"), "2");
    // The second call's key, 2, belongs to FRED.
    EXPECT_EQ(value("select name from ri_t where id = 2"), "FRED");
}

TEST_F(PlsqlReturningInto, DynamicSqlReturnsIntoItsTargets)
{
    struct Case {
        const char *what;
        const char *block;
        const char *expected;
    };
    // Traces: 200 * 2 gives 400. sal >= 200 deletes BORIS and CLARA. Ordering ids gives 10, 20,
    // 30, so ids(3) is 30.
    const Case cases[] = {
        { "RETURNING INTO after USING",
            "declare v varchar2(20); begin execute immediate 'update ri_t set name = :1 where id "
            "= :2 returning name into :3' using 'ZED', 10 returning into v; :r := v; end;",
            "ZED" },
        { "OUT argument of USING",
            "declare v number; begin execute immediate 'update ri_t set sal = sal * 2 where id = "
            ":a returning sal into :b' using 20, out v; :r := v; end;",
            "400" },
        { "BULK COLLECT of a delete",
            "declare type t is table of varchar2(20) index by pls_integer; n t; begin execute "
            "immediate 'delete from ri_t where sal >= :s returning name into :n' using 200 "
            "returning bulk collect into n; :r := n.count || ':' || n(1) || ',' || n(2); end;",
            "2:BORIS,CLARA" },
        { "a query's BULK COLLECT",
            "declare type t is table of number; ids t; begin execute immediate 'select id from "
            "ri_t order by id' bulk collect into ids; :r := ids.count || ':' || ids(3); end;",
            "3:30" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(blockResult(db, c.block), c.expected) << c.what;
        exec("ROLLBACK");
    }
}

TEST_F(PlsqlReturningInto, ForallAppendsEachRunsRows)
{
    // FORALL runs the update once per id, and each run's returned sal is appended to s in order:
    // 10 gives 101 and 30 gives 301.
    EXPECT_EQ(blockResult(db,
                  "declare type t is table of number; ids t := t(10, 30); s t; begin "
                  "forall i in 1 .. ids.count update ri_t set sal = sal + 1 where id = ids(i) "
                  "returning sal bulk collect into s; :r := s.count || ':' || s(1) || ',' || "
                  "s(2); end;"),
        "2:101,301");
}

TEST_F(PlsqlReturningInto, KeyGivenByBeforeRowTriggerIsReturned)
{
    exec("CREATE TABLE RI_K (ID NUMBER PRIMARY KEY, NAME VARCHAR2(20))");
    // The trigger overwrites ID with the next sequence value, so the block's insert gets 500 and
    // the client's insert gets 501.
    exec("CREATE SEQUENCE RI_KSEQ START WITH 500");
    exec("CREATE OR REPLACE TRIGGER RI_K_BI BEFORE INSERT ON RI_K FOR EACH ROW\n"
         "BEGIN\n"
         "  :NEW.ID := RI_KSEQ.NEXTVAL;\n"
         "END;");
    EXPECT_EQ(value("select status from user_objects where object_name = 'RI_K_BI'"), "VALID");
    EXPECT_EQ(blockResult(db,
                  "declare v number; begin insert into ri_k (name) values ('A') returning id "
                  "into v; :r := v; end;"),
        "500");

    // A client's own RETURNING bind gets the trigger's key as well.
    Cursor c(db, "insert into ri_k (name) values ('B') returning id into :id");
    // SQLT_STR writes a null-terminated string into id. An indicator of 0 after execute means a
    // non-null value came back.
    char id[32] = {};
    sb2 indicator = 0;
    void *bind = nullptr;
    ASSERT_EQ(api().BindByName(c.stmt, &bind, c.err, reinterpret_cast<const text *>(":id"), -1, id,
                  sizeof id, SQLT_STR, &indicator, nullptr, nullptr, 0, nullptr, DEFAULT),
        SUCCESS);
    ASSERT_EQ(c.execute(1), SUCCESS) << c.errorText();
    EXPECT_EQ(indicator, 0);
    EXPECT_STREQ(id, "501");
    EXPECT_EQ(c.attribute4(ATTR_ROW_COUNT), 1u);
    // Two rows with keys 500 and 501 show that each insert drew exactly one sequence value.
    EXPECT_EQ(value("select count(*) || ':' || min(id) || ':' || max(id) from ri_k"), "2:500:501");
}
