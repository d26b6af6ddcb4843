// Stored PL/SQL is compiled when it is created: names of missing variables, routines, tables and
// columns make the unit INVALID with the server's errors; units whose tables or callees change
// become INVALID and compile again at their next use; triggers name themselves in error stacks.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

// Fixture for each test: it logs on as DEMO and clears the objects the tests make. Its helpers
// read the data dictionary through the same connection, so what they see follows the test's own
// creates and drops.
class StoredCodeCompile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // Each drop's result is ignored. On a first run, or after a test that never made the
        // object, the drop fails and SetUp goes on.
        for (const char *sql : { "DROP PROCEDURE SC_P", "DROP PROCEDURE SC_READER",
                 "DROP PROCEDURE SC_CALLER", "DROP FUNCTION SC_F", "DROP PACKAGE SC_PKG",
                 "DROP TABLE SC_T", "DROP TABLE SC_LOG" })
            db.run(sql);
    }

    // The ASSERT here leaves only this helper, so the calling test goes on after a failure. A
    // create that compiles with errors returns SUCCESS_WITH_INFO and also fails here, so tests
    // that expect such a create use a Cursor instead.
    void exec(const std::string &sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    // Rows of line, position and text for the unit, ordered by sequence so they compare in the
    // order the compiler reported them. The name must be upper case, as the dictionary keeps it.
    // The type is not filtered, so a package's header and body errors come back together.
    TextRows errors(const std::string &name)
    {
        return fetchRows(db,
            "select line, position, text from user_errors where name = '" + name
                + "' order by sequence");
    }

    std::string status(const std::string &name, const std::string &type = "PROCEDURE")
    {
        const TextRows rows = fetchRows(db,
            "select status from user_objects where object_name = '" + name + "' and object_type = '"
                + type + "'");
        // Returns "(none)" when no object of that name and type exists, so a dropped unit reads
        // apart from VALID and INVALID.
        return rows.empty() ? "(none)" : rows[0][0];
    }

    // Runs a block; its error text, empty on success.
    std::string runBlock(const std::string &block)
    {
        Cursor c(db, block);
        // Executes with one iteration, as for a statement that returns no rows. Any status but
        // SUCCESS, including SUCCESS_WITH_INFO, yields the cursor's error text.
        return c.execute(1) == SUCCESS ? std::string() : c.errorText();
    }

    // One session for the whole fixture: it is logged on in SetUp and used by every helper.
    Connection db;
};

} // namespace

// Each case replaces the same procedure SC_P, so its status and stored errors always come from the
// latest case's compile. Positions are 1-based columns that count the two-space indent: in "  n :=
// nvl(y, 0) + 1;" the Y sits at column 12 and the statement starts at column 3.
TEST_F(StoredCodeCompile, MissingNamesAreStoredAsTheServersErrors)
{
    struct Case {
        const char *what;
        const char *source;
        TextRows errors;
    };
    const Case cases[] = {
        { "an undeclared variable", "create or replace procedure sc_p is\nbegin\n  x := 1;\nend;",
            { { "3", "3", "PL/SQL: Statement ignored" },
                { "3", "3", "PLS-00201: identifier 'X' must be declared" } } },
        { "an undeclared variable read in an expression",
            "create or replace procedure sc_p is\n  n number;\nbegin\n  n := nvl(y, 0) + 1;\n"
            "end;",
            { { "4", "3", "PL/SQL: Statement ignored" },
                { "4", "12", "PLS-00201: identifier 'Y' must be declared" } } },
        { "a missing table",
            "create or replace procedure sc_p is\nbegin\n  insert into sc_nosuch values (1);\n"
            "end;",
            { { "3", "3", "PL/SQL: SQL Statement ignored" },
                { "3", "15", "PL/SQL: ORA-00942: table or view does not exist" } } },
        { "a missing column of a SELECT INTO",
            "create or replace procedure sc_p is\n  n number;\nbegin\n"
            "  select nosuch into n from emp where rownum = 1;\nend;",
            { { "4", "3", "PL/SQL: SQL Statement ignored" },
                { "4", "10", "PL/SQL: ORA-00904: \"NOSUCH\": invalid identifier" } } },
        { "a missing table of a cursor",
            "create or replace procedure sc_p is\n  cursor c is select * from sc_nosuch;\n"
            "begin\n  null;\nend;",
            { { "2", "3", "PL/SQL: SQL Statement ignored" },
                { "2", "29", "PL/SQL: ORA-00942: table or view does not exist" } } },
        { "an undeclared procedure",
            "create or replace procedure sc_p is\nbegin\n  sc_nothing(1);\nend;",
            { { "3", "3", "PL/SQL: Statement ignored" },
                { "3", "3", "PLS-00201: identifier 'SC_NOTHING' must be declared" } } },
        { "an undeclared function",
            "create or replace procedure sc_p is\n  n number;\nbegin\n  n := sc_nofunc(1);\n"
            "end;",
            { { "4", "3", "PL/SQL: Statement ignored" },
                { "4", "8", "PLS-00201: identifier 'SC_NOFUNC' must be declared" } } },
        { "a %TYPE of a missing column",
            "create or replace procedure sc_p is\n  n emp.nosuch%type;\nbegin\n  null;\nend;",
            { { "2", "3", "PL/SQL: Item ignored" },
                { "2", "5", "PLS-00302: component 'NOSUCH' must be declared" } } },
        { "a %ROWTYPE of a missing table",
            "create or replace procedure sc_p is\n  r sc_nosuch%rowtype;\nbegin\n  null;\nend;",
            { { "2", "3", "PL/SQL: Item ignored" },
                { "2", "5", "PLS-00201: identifier 'SC_NOSUCH' must be declared" } } },
        { "an undeclared exception",
            "create or replace procedure sc_p is\nbegin\n  raise sc_oops;\nend;",
            { { "3", "3", "PL/SQL: Statement ignored" },
                { "3", "3", "PLS-00201: identifier 'SC_OOPS' must be declared" } } },
        { "a component a package does not declare",
            "create or replace procedure sc_p is\nbegin\n  sc_pkg.nothing;\nend;",
            { { "3", "3", "PL/SQL: Statement ignored" },
                { "3", "3", "PLS-00302: component 'NOTHING' must be declared" } } },
    };
    // The header alone is enough for the last case. SC_PKG resolves, so the unknown member gives
    // PLS-00302 rather than the PLS-00201 that a wholly missing name gives.
    exec("create or replace package sc_pkg is\n  procedure run;\nend;");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Cursor create(db, c.source);
        // The create is not refused. It returns SUCCESS_WITH_INFO with code 24344, and the unit is
        // stored INVALID with its errors.
        EXPECT_EQ(create.execute(1), SUCCESS_WITH_INFO);
        EXPECT_EQ(create.errorCode(), 24344);
        EXPECT_EQ(status("SC_P"), "INVALID");
        EXPECT_EQ(errors("SC_P"), c.errors);
        // Calling the invalid unit fails at the call. The find checks only that PLS-00905 naming
        // DEMO.SC_P appears somewhere in the text.
        const std::string call = runBlock("begin sc_p; end;");
        EXPECT_NE(call.find("PLS-00905: object DEMO.SC_P is invalid"), std::string::npos) << call;
    }
}

// Every name the procedure uses exists before it is created: the table, the package header and
// body, and SC_F. With built-ins and its own declarations added, it must compile to VALID with no
// stored errors.
TEST_F(StoredCodeCompile, WhatTheUnitDeclaresOrTheSchemaHoldsCompilesClean)
{
    exec("create table sc_t (id number, name varchar2(20))");
    exec("create or replace package sc_pkg is\n  counter number := 0;\n"
         "  function next_id return number;\nend;");
    exec("create or replace package body sc_pkg is\n  function next_id return number is\n"
         "  begin\n    counter := counter + 1;\n    return counter;\n  end;\nend;");
    exec("create or replace function sc_f(p number) return number is\nbegin\n  return p * 2;\n"
         "end;");
    const char *source
        = "create or replace procedure sc_p(p_name in varchar2 default 'X') is\n"
          "  type names_t is table of sc_t.name%type index by pls_integer;\n"
          "  r sc_t%rowtype;\n"
          "  v_id sc_t.id%type := sc_pkg.next_id;\n"
          "  names names_t;\n"
          "  cursor c(p_min number) is select id, name from sc_t where id >= p_min;\n"
          "  oops exception;\n"
          "begin\n"
          "  insert into sc_t (id, name) values (v_id, upper(p_name));\n"
          "  update sc_t set name = lower(name) where id = sc_pkg.counter;\n"
          "  for x in c(1) loop\n"
          "    names(x.id) := x.name || to_char(sysdate, 'YYYY') || user;\n"
          "  end loop;\n"
          "  for x in (select id from sc_t where name = p_name) loop\n"
          "    r.id := sc_f(x.id) + sql%rowcount + nvl(length(sqlerrm), 0);\n"
          "  end loop;\n"
          "  select count(*) into r.id from sc_t where id = v_id;\n"
          "  dbms_output.put_line(names.count || demo.sc_f(1));\n"
          "  if r.id = 0 then raise oops; end if;\n"
          "exception\n"
          "  when oops or no_data_found then raise_application_error(-20001, 'none');\n"
          "end;";
    Cursor create(db, source);
    // On failure the stored errors are printed beside the message, because the create's text alone
    // does not list them.
    ASSERT_EQ(create.execute(1), SUCCESS) << create.errorText() << "\n"
                                          << ::testing::PrintToString(errors("SC_P"));
    EXPECT_EQ(status("SC_P"), "VALID");
    // Traced: NEXT_ID makes V_ID 1 in the freshly replaced package, and the insert stores (1,
    // 'ANN'). The update lowers that to 'ann' where id = counter = 1. The count into R.ID is then
    // 1, so OOPS is not raised and the block returns "".
    EXPECT_EQ(runBlock("begin sc_p('ann'); end;"), "");
    // Only the three schema objects the procedure names are expected, sorted by name. SC_F used
    // plain and as DEMO.SC_F gives a single row.
    EXPECT_EQ(fetchRows(db,
                  "select referenced_name, referenced_type from user_dependencies where name = "
                  "'SC_P' order by referenced_name"),
        (TextRows { { "SC_F", "FUNCTION" }, { "SC_PKG", "PACKAGE" }, { "SC_T", "TABLE" } }));
}

// Two tables and a chain SC_CALLER -> SC_READER -> SC_T. Each section changes one link, then
// checks what goes INVALID and what the next call makes of it.
TEST_F(StoredCodeCompile, ChangedOrDroppedDependenciesInvalidateAndRecompileOnUse)
{
    exec("create table sc_t (id number)");
    exec("create table sc_log (n number)");
    exec("create or replace procedure sc_reader is\n  n number;\nbegin\n"
         "  select count(*) into n from sc_t;\n  insert into sc_log values (n);\nend;");
    exec("create or replace procedure sc_caller is\nbegin\n  sc_reader;\nend;");
    ASSERT_EQ(status("SC_READER"), "VALID");
    ASSERT_EQ(status("SC_CALLER"), "VALID");

    // A dropped table makes its reader and the reader's caller invalid.
    exec("drop table sc_t");
    // The drop invalidates the direct reader and, through it, the reader's caller, before anything
    // runs.
    EXPECT_EQ(status("SC_READER"), "INVALID");
    EXPECT_EQ(status("SC_CALLER"), "INVALID");
    // Calling the caller reports the reader, whose own compile fails, not SC_CALLER.
    const std::string failed = runBlock("begin sc_caller; end;");
    EXPECT_NE(failed.find("PLS-00905: object DEMO.SC_READER is invalid"), std::string::npos)
        << failed;
    // Column 31 is where SC_T begins in "  select count(*) into n from sc_t;".
    EXPECT_EQ(errors("SC_READER"),
        (TextRows { { "4", "3", "PL/SQL: SQL Statement ignored" },
            { "4", "31", "PL/SQL: ORA-00942: table or view does not exist" } }));

    // Back again: the next call compiles both and runs.
    exec("create table sc_t (id number)");
    // SC_T now holds one row, so the reader's count logs 1 once the call recompiles both units.
    exec("insert into sc_t values (7)");
    EXPECT_EQ(runBlock("begin sc_caller; end;"), "");
    EXPECT_EQ(status("SC_READER"), "VALID");
    EXPECT_EQ(status("SC_CALLER"), "VALID");
    // A clean recompile removes the errors that the failed one stored.
    EXPECT_TRUE(errors("SC_READER").empty());
    EXPECT_EQ(fetchRows(db, "select n from sc_log"), (TextRows { { "1" } }));

    // A callee made again invalidates its caller; a changed table its reader.
    exec("create or replace procedure sc_reader is\nbegin\n  insert into sc_log values (2);\nend;");
    EXPECT_EQ(status("SC_CALLER"), "INVALID");
    EXPECT_EQ(runBlock("begin sc_caller; end;"), "");
    EXPECT_EQ(status("SC_CALLER"), "VALID");
    exec("create or replace procedure sc_reader is\n  n number;\nbegin\n"
         "  select count(*) into n from sc_t;\nend;");
    // Adding a column, not only dropping the table, invalidates a reader of it.
    exec("alter table sc_t add (extra number)");
    EXPECT_EQ(status("SC_READER"), "INVALID");
    EXPECT_EQ(runBlock("begin sc_reader; end;"), "");
    EXPECT_EQ(status("SC_READER"), "VALID");

    // A dropped callee: the caller stays invalid with the server's error.
    exec("drop procedure sc_reader");
    // With the callee gone the caller's recompile fails. The error now names SC_CALLER itself, and
    // its stored error is PLS-00201 at the call.
    EXPECT_EQ(status("SC_CALLER"), "INVALID");
    const std::string gone = runBlock("begin sc_caller; end;");
    EXPECT_NE(gone.find("PLS-00905: object DEMO.SC_CALLER is invalid"), std::string::npos) << gone;
    EXPECT_EQ(errors("SC_CALLER"),
        (TextRows { { "3", "3", "PL/SQL: Statement ignored" },
            { "3", "3", "PLS-00201: identifier 'SC_READER' must be declared" } }));
}

// A caller depends on the package header only. A new body keeps SC_CALLER VALID, while a new
// header makes both the caller and the body INVALID.
TEST_F(StoredCodeCompile, APackageBodyFollowsItsHeader)
{
    exec("create or replace package sc_pkg is\n  procedure run;\nend;");
    exec("create or replace package body sc_pkg is\n  procedure run is\n  begin\n    null;\n"
         "  end;\nend;");
    exec("create or replace procedure sc_caller is\nbegin\n  sc_pkg.run;\nend;");
    // A new body leaves the callers alone; a new header invalidates them and the body.
    exec("create or replace package body sc_pkg is\n  procedure run is\n  begin\n"
         "    null;\n  end;\nend;");
    EXPECT_EQ(status("SC_CALLER"), "VALID");
    exec("create or replace package sc_pkg is\n  procedure run;\n  procedure other;\nend;");
    EXPECT_EQ(status("SC_CALLER"), "INVALID");
    EXPECT_EQ(status("SC_PKG", "PACKAGE BODY"), "INVALID");
    const std::string error = runBlock("begin sc_caller; end;");
    EXPECT_NE(error.find("PLS-00905: object DEMO.SC_PKG is invalid"), std::string::npos) << error;
    // errors() keys on the name alone, so this single row covers SC_PKG's header and body
    // together. It is the body's error about OTHER, which the header now declares; the check is a
    // prefix match.
    const TextRows bodyErrors = errors("SC_PKG");
    ASSERT_EQ(bodyErrors.size(), 1u);
    EXPECT_EQ(bodyErrors[0][2].rfind("PLS-00323: subprogram or cursor 'OTHER'", 0), 0u)
        << bodyErrors[0][2];
}

// Trigger lines are counted from the trigger's PL/SQL block, not from the CREATE statement, and
// the trigger's name appears in the error stack.
TEST_F(StoredCodeCompile, TriggersNameThemselvesInErrorStacksAndCountLinesFromTheirBlock)
{
    exec("create table sc_t (id number)");
    exec("create or replace trigger sc_trg\n"
         "before insert on sc_t\n"
         "for each row\n"
         "when (new.id < 100)\n"
         "begin\n" // the block's line 1
         "  if :new.id < 0 then\n"
         "    raise_application_error(-20001, 'negative');\n"
         "  end if;\n"
         "end;");
    // The value -1 passes both the WHEN clause and the IF. The trigger raises, and the insert
    // fails with ORA-20001, the trigger's line and ORA-04088 naming it.
    Cursor insert(db, "insert into sc_t values (-1)");
    EXPECT_EQ(insert.execute(1), ERROR);
    EXPECT_EQ(insert.errorText(),
        "ORA-20001: negative\nORA-06512: at \"DEMO.SC_TRG\", line 3\n"
        "ORA-04088: error during execution of trigger 'DEMO.SC_TRG'");
    // The value 1 passes the WHEN clause but not the IF, so the insert goes in.
    exec("insert into sc_t values (1)");

    // A name the trigger does not declare: stored INVALID, lines counted from its block.
    Cursor create(db,
        "create or replace trigger sc_trg\nbefore insert on sc_t\nfor each row\nbegin\n"
        "  :new.id := sc_missing;\nend;");
    EXPECT_EQ(create.execute(1), SUCCESS_WITH_INFO);
    EXPECT_EQ(status("SC_TRG", "TRIGGER"), "INVALID");
    EXPECT_EQ(errors("SC_TRG"),
        (TextRows { { "2", "3", "PL/SQL: Statement ignored" },
            { "2", "14", "PLS-00201: identifier 'SC_MISSING' must be declared" } }));
    // An invalid trigger is recompiled when it fires, fails again, and the insert is refused with
    // ORA-04098.
    Cursor refused(db, "insert into sc_t values (2)");
    EXPECT_EQ(refused.execute(1), ERROR);
    EXPECT_EQ(refused.errorText(),
        "ORA-04098: trigger 'DEMO.SC_TRG' is invalid and failed re-validation");

    // A trigger over a table that is changed compiles again when it next fires.
    Cursor early(db,
        "create or replace trigger sc_trg\nbefore insert on sc_t\nfor each row\nbegin\n"
        "  select count(*) into :new.id from sc_log;\nend;");
    EXPECT_EQ(early.execute(1), SUCCESS_WITH_INFO);
    exec("create table sc_log (n number)");
    // Creating the missing table does not revalidate the trigger by itself. The next firing
    // compiles it, and the insert succeeds.
    EXPECT_EQ(status("SC_TRG", "TRIGGER"), "INVALID");
    exec("insert into sc_t values (3)");
    EXPECT_EQ(status("SC_TRG", "TRIGGER"), "VALID");
    // SetUp's drops do not name SC_TRG, so the test removes it here.
    exec("drop trigger sc_trg");
}
