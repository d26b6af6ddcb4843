// Stored PL/SQL functions called from SQL through the client library: in select lists, WHERE
// clauses and changes, standalone and packaged, with the server's errors for what SQL may not
// call; pipelined functions and TABLE(f(...)) over the collection a function returns.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

// Fixture that logs on as DEMO before each test. It resets SF_T to three committed rows, (1 'a'),
// (2 'b') and (3 'c'), and leaves SF_LOG empty; every helper uses this one session.
class StoredFunctionsInSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // Drop failures are ignored, as the objects may not exist. ASCII is dropped so that a
        // schema function of that name left by an earlier run cannot shadow the built-in.
        for (const char *sql : { "DROP TABLE SF_T", "DROP TABLE SF_LOG", "DROP FUNCTION SF_LOGGED",
                 "DROP FUNCTION SF_COMMITS", "DROP FUNCTION ASCII" })
            db.run(sql);
        // The COMMIT makes these rows survive the rollbacks that tests use to undo their own
        // changes.
        for (const char *sql : { "CREATE TABLE SF_T (ID NUMBER, NAME VARCHAR2(20))",
                 "CREATE TABLE SF_LOG (N NUMBER)", "INSERT INTO SF_T VALUES (1, 'a')",
                 "INSERT INTO SF_T VALUES (2, 'b')", "INSERT INTO SF_T VALUES (3, 'c')", "COMMIT" })
            ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    // The ASSERT here leaves only this helper, so the test goes on after a failed create.
    void create(const std::string &sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    // The rows of a query, each row's columns joined with "|", or the error's text.
    std::vector<std::string> rows(const std::string &sql)
    {
        Cursor c(db, sql);
        // Executes with zero iterations, so a query only opens and its rows come from the fetch
        // below. An error at either step is returned as one bracketed element.
        if (c.execute(0) != SUCCESS)
            return { "[" + c.errorText() + "]" };
        const FetchedText fetched = fetchAsText(c, 4000);
        // Only NO_DATA means every row was read; any other status ends in the error text.
        if (fetched.status != NO_DATA)
            return { "[" + c.errorText() + "]" };
        // A null column reads "<null>", as the expectations show.
        return joinedRows(fetched);
    }

    // The error a statement raises ("" when it runs).
    std::string error(const std::string &sql)
    {
        // SUCCESS_WITH_INFO is not SUCCESS, so it returns the text. A create that compiles with
        // errors is therefore checked through db.run directly instead.
        return db.run(sql) == SUCCESS ? std::string() : db.errorText();
    }

    Connection db;
};

using Rows = std::vector<std::string>;

// Traced: SF_DOUBLE(id) > 3 keeps ids 2 and 3, giving 'b' and 'c'. SF_PKG.LABEL(2) takes the
// default prefix 'no ' to give "no 2". ROWS_IN counts all three rows of SF_T for each row the
// query returns.
TEST_F(StoredFunctionsInSql, StandaloneAndPackagedFunctionsAnswerInQueriesAndChanges)
{
    create("create or replace function sf_double(x number) return number is\n"
           "begin\n  return x * 2;\nend;");
    create("create or replace package sf_pkg is\n"
           "  function label(n number, prefix varchar2 default 'no ') return varchar2;\n"
           "  function rows_in return number;\n"
           "end;");
    create("create or replace package body sf_pkg is\n"
           "  function label(n number, prefix varchar2 default 'no ') return varchar2 is\n"
           "  begin\n    return prefix || n;\n  end;\n"
           "  function rows_in return number is\n    c number;\n"
           "  begin\n    select count(*) into c from sf_t;\n    return c;\n  end;\n"
           "end;");
    create("create or replace function sf_next_day(d date) return date is\n"
           "begin\n  return d + 1;\nend;");
    // A schema function named like a built-in one is reached only through its schema.
    create("create or replace function ascii(s varchar2) return number is\n"
           "begin\n  return 0;\nend;");
    struct Case {
        const char *sql;
        Rows expected;
    };
    const Case cases[] = {
        { "select sf_double(id) from sf_t order by id", { "2", "4", "6" } },
        { "select name from sf_t where sf_double(id) > 3 order by id", { "b", "c" } },
        { "select demo.sf_double(21), sf_double(sf_double(1)) from dual", { "42|4" } },
        { "select sf_pkg.label(id) from sf_t where id = 2", { "no 2" } },
        { "select demo.sf_pkg.label(7, 'n=') from dual", { "n=7" } },
        { "select sf_double(null) from dual", { "<null>" } },
        // The function reads the table the query reads.
        { "select id, sf_pkg.rows_in() from sf_t where id < 3 order by id", { "1|3", "2|3" } },
        { "select to_char(sf_next_day(date '2024-02-28'), 'YYYY-MM-DD') from dual",
            { "2024-02-29" } },
        // Described as its declared result: a DATE comes in the session's date format.
        { "select sf_next_day(date '2024-02-28') from dual", { "29-FEB-24" } },
        { "select ascii('A'), demo.ascii('A') from dual", { "65|0" } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows(c.sql), c.expected) << c.sql;
    // PL/SQL would take it before the built-in one: it goes before other tests meet it.
    EXPECT_EQ(error("drop function ascii"), "");

    // Only id 3 doubles to 6, so only its name becomes 'u' || 3 = "u3".
    EXPECT_EQ(error("update sf_t set name = sf_pkg.label(id, 'u') where sf_double(id) = 6"), "");
    EXPECT_EQ(rows("select name from sf_t where id = 3"), Rows { "u3" });

    // SQL inside PL/SQL calls a function that runs SQL of its own.
    Cursor block(db,
        "declare v number; begin select sf_double(sf_pkg.rows_in()) into v from dual;"
        " insert into sf_log values (v); end;");
    EXPECT_EQ(block.execute(1), SUCCESS) << block.errorText();
    EXPECT_EQ(rows("select n from sf_log"), Rows { "6" });
}

// Each case is a call SQL must refuse: an unknown name, a procedure, DML or COMMIT inside a called
// function, a runtime error, an OUT parameter, and a unit stored INVALID. The error text must
// match exactly.
TEST_F(StoredFunctionsInSql, WhatSqlMayNotCallFailsAsOnTheServer)
{
    create("create or replace function sf_logged(x number) return number is\n"
           "begin\n  insert into sf_log values (x);\n  return x;\nend;");
    create("create or replace function sf_commits(x number) return number is\n"
           "begin\n  commit;\n  return x;\nend;");
    create("create or replace function sf_zero(x number) return number is\n"
           "begin\n  return x / 0;\nend;");
    create("create or replace function sf_out(x out number) return number is\n"
           "begin\n  x := 1;\n  return 1;\nend;");
    create("create or replace procedure sf_proc(x number) is begin null; end;");
    // SF_BROKEN names a missing identifier, so it is stored with errors and the create returns
    // SUCCESS_WITH_INFO.
    EXPECT_EQ(db.run("create or replace function sf_broken return number is\n"
                     "begin\n  return no_such_thing;\nend;"),
        SUCCESS_WITH_INFO);
    struct Case {
        const char *sql;
        const char *error;
    };
    const Case cases[] = {
        { "select sf_nothing(1) from dual", "ORA-00904: \"SF_NOTHING\": invalid identifier" },
        { "select sf_proc(1) from dual", "ORA-00904: \"SF_PROC\": invalid identifier" },
        { "select sf_logged(1) from dual",
            "ORA-14551: cannot perform a DML operation inside a query\n"
            "ORA-06512: at \"DEMO.SF_LOGGED\", line 3" },
        { "select id from sf_t where sf_logged(id) = 1",
            "ORA-14551: cannot perform a DML operation inside a query\n"
            "ORA-06512: at \"DEMO.SF_LOGGED\", line 3" },
        { "update sf_t set id = sf_commits(id)",
            "ORA-14552: cannot perform a DDL, commit or rollback inside a query or DML\n"
            "ORA-06512: at \"DEMO.SF_COMMITS\", line 3" },
        { "select sf_zero(1) from dual",
            "ORA-01476: divisor is equal to zero\nORA-06512: at \"DEMO.SF_ZERO\", line 3" },
        { "select sf_out(1) from dual", "ORA-06572: Function SF_OUT has out arguments" },
        { "select sf_broken() from dual",
            "ORA-06575: Package or function SF_BROKEN is in an invalid state" },
    };
    for (const Case &c : cases) {
        Cursor cursor(db, c.sql);
        // A query is executed with zero iterations and then fetched, since its error may come only
        // with the first row. An UPDATE runs once.
        const bool query = std::string(c.sql).rfind("select", 0) == 0;
        sword status = cursor.execute(query ? 0 : 1);
        if (status == SUCCESS && query)
            status = cursor.fetch(1);
        EXPECT_NE(status, SUCCESS) << c.sql;
        EXPECT_EQ(cursor.errorText(), c.error) << c.sql;
    }
    // Each SF_LOGGED insert was refused, so SF_LOG stays empty.
    EXPECT_EQ(rows("select count(*) from sf_log"), Rows { "0" }) << "nothing was written";

    // A function whose query calls itself without end.
    create("create or replace function sf_again(x number) return number is\n"
           "  v number;\n"
           "begin\n  select sf_again(x + 1) into v from dual;\n  return v;\nend;");
    // rows() returns the error as its single, bracketed element; only the prefix with the limit of
    // 50 is checked.
    const std::string endless = rows("select sf_again(1) from dual").front();
    EXPECT_EQ(
        endless.rfind("[ORA-00036: maximum number of recursive SQL levels (50) exceeded", 0), 0u)
        << endless;
    EXPECT_EQ(rows("select count(*) from sf_t"), Rows { "3" }) << "the session goes on";

    // Called from a change, a function may change other tables: in the change's transaction.
    EXPECT_EQ(error("update sf_t set name = 'x' where sf_logged(id) = 2"), "");
    EXPECT_EQ(rows("select n from sf_log order by n"), (Rows { "1", "2", "3" }));
    EXPECT_EQ(db.rollback(), SUCCESS);
    EXPECT_EQ(rows("select count(*) from sf_log"), Rows { "0" });
    EXPECT_EQ(rows("select name from sf_t where id = 2"), Rows { "b" });

    // A change that fails takes back what the functions it called wrote, and nothing before.
    create("create or replace function sf_picky(x number) return number is\n"
           "begin\n  insert into sf_log values (x);\n"
           "  if x = 3 then\n    raise_application_error(-20001, 'not three');\n  end if;\n"
           "  return x;\nend;");
    // Written before the failing change and left uncommitted.
    EXPECT_EQ(error("insert into sf_log values (100)"), "");
    EXPECT_EQ(error("update sf_t set name = 'y' where sf_picky(id) > 0"),
        "ORA-20001: not three\nORA-06512: at \"DEMO.SF_PICKY\", line 5");
    EXPECT_EQ(rows("select n from sf_log"), Rows { "100" });
    EXPECT_EQ(rows("select count(*) from sf_t where name = 'y'"), Rows { "0" });
}

// An object type SF_ROW, collections SF_ROWS and SF_NUMS, and functions over them, all queried
// through TABLE(...).
TEST_F(StoredFunctionsInSql, PipelinedFunctionsGiveTheRowsTheyPipe)
{
    // Failures are ignored, as the types may not exist.
    db.run("drop type sf_rows");
    db.run("drop type sf_nums");
    create("create or replace type sf_row as object (n number, s varchar2(20))");
    create("create or replace type sf_rows as table of sf_row");
    create("create or replace type sf_nums as table of number");
    create("create or replace function sf_gen(k number) return sf_rows pipelined is\n"
           "begin\n"
           "  for i in 1 .. k loop\n"
           "    pipe row(sf_row(i, 'row ' || i));\n"
           "  end loop;\n"
           "  return;\n"
           "end;");
    // A collection of NUMBER, so its rows come back as COLUMN_VALUE. The function ends without a
    // RETURN.
    create("create or replace function sf_count_to(k number) return sf_nums pipelined is\n"
           "begin\n"
           "  for i in 1 .. k loop\n    pipe row(i * 10);\n  end loop;\n"
           "end;");
    create("create or replace package sf_pipe is\n"
           "  function names(prefix varchar2) return sf_rows pipelined;\n"
           "end;");
    // Pipes SF_T in descending id order with PREFIX before each name, so 'x' gives "3|xc", "2|xb",
    // "1|xa".
    create("create or replace package body sf_pipe is\n"
           "  function names(prefix varchar2) return sf_rows pipelined is\n"
           "    r sf_row;\n"
           "  begin\n"
           "    for t in (select id, name from sf_t order by id desc) loop\n"
           "      r := sf_row(t.id, prefix || t.name);\n"
           "      pipe row(r);\n"
           "    end loop;\n"
           "    return;\n"
           "  end;\n"
           "end;");
    // Not pipelined: a nested table built and returned whole.
    create("create or replace function sf_list return sf_nums is\n"
           "  l sf_nums := sf_nums(7);\n"
           "begin\n"
           "  l.extend;\n  l(l.count) := 8;\n"
           "  return l;\n"
           "end;");
    struct Case {
        const char *sql;
        Rows expected;
    };
    // SF_COUNT_TO(4) pipes 10, 20, 30 and 40, which sum to 100. SF_GEN(0) pipes nothing, so its
    // count is 0.
    const Case cases[] = {
        { "select n, s from table(sf_gen(3))", { "1|row 1", "2|row 2", "3|row 3" } },
        { "select * from table(sf_gen(3)) where n > 1 order by n desc", { "3|row 3", "2|row 2" } },
        { "select count(*) from table(sf_gen(0))", { "0" } },
        { "select column_value from table(sf_count_to(3))", { "10", "20", "30" } },
        { "select sum(column_value) from table(demo.sf_count_to(4))", { "100" } },
        { "select t.name, g.s from sf_t t, table(sf_gen(2)) g where g.n = t.id order by t.id",
            { "a|row 1", "b|row 2" } },
        { "select n, s from table(sf_pipe.names('x')) ", { "3|xc", "2|xb", "1|xa" } },
        { "select column_value from table(sf_list())", { "7", "8" } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows(c.sql), c.expected) << c.sql;

    // The rows' columns are the element type's attributes.
    Cursor c(db, "select * from table(sf_gen(1))");
    ASSERT_EQ(c.execute(0), SUCCESS) << c.errorText();
    // SF_ROW has two attributes, N and S, so SELECT * describes two columns.
    EXPECT_EQ(c.attribute4(ATTR_PARAM_COUNT), 2u);

    // PL/SQL reads the rows too.
    Cursor block(db,
        "declare total number := 0; begin"
        " for r in (select n from table(sf_gen(4))) loop total := total + r.n; end loop;"
        " insert into sf_log values (total); end;");
    EXPECT_EQ(block.execute(1), SUCCESS) << block.errorText();
    EXPECT_EQ(rows("select n from sf_log"), Rows { "10" });
}

// Creates that misuse PIPE ROW or RETURN are stored INVALID with the server's errors. Misuse in an
// anonymous block, or of TABLE(), fails at once.
TEST_F(StoredFunctionsInSql, PipeRowOutsideAPipelinedFunctionIsACompileError)
{
    // The result is unchecked; the type only needs to exist for the functions to name it.
    db.run("create or replace type sf_nums as table of number");
    EXPECT_EQ(db.run("create or replace function sf_not_piped return sf_nums is\n"
                     "begin\n  pipe row(1);\n  return null;\nend;"),
        SUCCESS_WITH_INFO);
    EXPECT_EQ(rows("select line, position, text from user_errors where name = 'SF_NOT_PIPED'"),
        Rows { "3|3|PLS-00629: PIPE statement cannot be used in non-pipelined functions" });
    EXPECT_EQ(rows("select status from user_objects where object_name = 'SF_NOT_PIPED'"),
        Rows { "INVALID" });
    EXPECT_EQ(db.run("create or replace function sf_returns(k number) return sf_nums pipelined is\n"
                     "begin\n  pipe row(k);\n  return 5;\nend;"),
        SUCCESS_WITH_INFO);
    EXPECT_EQ(rows("select line, text from user_errors where name = 'SF_RETURNS'"),
        Rows { "4|PLS-00633: RETURN statement in a pipelined function cannot contain an "
               "expression" });

    const std::string block = error("begin pipe row(1); end;");
    EXPECT_EQ(block.rfind("ORA-06550: line 1, column 7:\nPLS-00629", 0), 0u) << block;

    create("create or replace function sf_scalar return number is begin return 1; end;");
    // TABLE() over a function that returns a NUMBER, not a collection, fails with ORA-22905 as a
    // single bracketed element.
    EXPECT_EQ(rows("select * from table(sf_scalar())"),
        Rows { "[ORA-22905: cannot access rows from a non-nested table item]" });
    EXPECT_EQ(rows("select * from table(sf_missing(1))"),
        Rows { "[ORA-00904: \"SF_MISSING\": invalid identifier]" });
}

} // namespace
