// SYSTEM may use another schema's stored code: call it (its unqualified names are its owner's
// tables and sequences) and set a debugger's breakpoint in it.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

// Each test starts with two sessions: DEMO owns the table, the sequence and the procedure, and
// SYSTEM reaches them from outside the owning schema.
class OtherSchemasCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(demo.logon("DEMO", "DEMO"), SUCCESS) << demo.errorText();
        ASSERT_EQ(system.logon("SYSTEM", "MANAGER"), SUCCESS) << system.errorText();
        // These drops run without checks, so a first run, where the objects do not exist yet,
        // still reaches the creates.
        for (const char *sql : { "DROP TABLE OS_ROWS", "DROP SEQUENCE OS_SEQ" })
            demo.run(sql);
        exec("CREATE TABLE OS_ROWS (ID NUMBER)");
        exec("INSERT INTO OS_ROWS VALUES (1)");
        exec("INSERT INTO OS_ROWS VALUES (2)");
        exec("COMMIT");
        // The sequence starts at 50, so the procedure's first call after setup hands back 50 as
        // p_next.
        exec("CREATE SEQUENCE OS_SEQ START WITH 50");
        // The procedure names os_rows and os_seq unqualified; since DEMO creates it, those names
        // resolve to DEMO's objects whoever calls it.
        exec("create or replace procedure os_count(p_n out number, p_next out number) is\n"
             "begin\n"
             "  select count(*) into p_n from os_rows;\n"
             "  p_next := os_seq.nextval;\n"
             "end;");
    }

    void exec(const std::string &sql)
    {
        // Any failing setup statement stops the test, with the SQL and the server's text in the
        // message.
        ASSERT_EQ(demo.run(sql), SUCCESS) << sql << "\n" << demo.errorText();
    }

    Connection demo, system;
};

} // namespace

TEST_F(OtherSchemasCode, SystemCallsAnotherSchemasProcedureWhichReadsItsOwnersObjects)
{
    // The two committed rows and the sequence's first value give "2:50".
    EXPECT_EQ(blockResult(system,
                  "declare n number; s number; begin demo.os_count(n, s); :r := n || ':' || s; "
                  "end;"),
        "2:50");
    // Outside the unit SYSTEM's own names stay its own.
    EXPECT_EQ(system.run("select count(*) from os_rows"), ERROR);
    // 942 is the code of the ORA-00942 "table or view does not exist" error, since SYSTEM has no
    // OS_ROWS of its own.
    EXPECT_EQ(system.errorCode(), 942);
}

TEST_F(OtherSchemasCode, SystemSetsABreakpointInAnotherSchemasProcedure)
{
    Connection target;
    ASSERT_EQ(target.logon("SYSTEM", "MANAGER"), SUCCESS) << target.errorText();
    // A second SYSTEM session becomes the debug target; initialize returns the id the debugging
    // session attaches with, and a leading "[" would mean blockResult returned an error's text
    // instead.
    const std::string id = blockResult(target, "begin :r := dbms_debug.initialize; end;");
    ASSERT_FALSE(id.empty());
    ASSERT_NE(id[0], '[') << id;
    ASSERT_EQ(blockResult(
                  system, "begin dbms_debug.attach_session('" + id + "'); :r := 'attached'; end;"),
        "attached");
    const std::string setAt = "declare\n"
                              "  pi dbms_debug.program_info;\n"
                              "  n binary_integer;\n"
                              "begin\n"
                              "  pi.namespace := dbms_debug.namespace_pkgspec_or_toplevel;\n"
                              "  pi.name := 'OS_COUNT';\n"
                              "  pi.owner := 'DEMO';\n"
                              "  if dbms_debug.set_breakpoint(pi, 3, n) = dbms_debug.success then\n"
                              "    :r := 'set';\n"
                              "  else\n"
                              "    :r := 'refused';\n"
                              "  end if;\n"
                              "end;";
    EXPECT_EQ(blockResult(system, setAt), "set");
    // The detach's result is not checked; only the breakpoint's outcome is under test.
    blockResult(system, "begin dbms_debug.detach_session; :r := 'detached'; end;");
}
