// ALTER … COMPILE compiles stored code again from its source: a unit that now compiles becomes
// VALID and loses its old errors, one that does not records why; a missing object is an error.
// Calls whose arguments fit no parameter list of a stored subprogram make their unit INVALID.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

// Fixture shared by the tests below: each test gets its own logged-on connection and starts with
// none of the AC_ objects present.
class AlterCompile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logs on as DEMO; every name the tests look up in USER_OBJECTS and USER_ERRORS belongs to
        // that schema.
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // Drops each object a test may create, dependents before AC_T; results go unchecked
        // because on a fresh schema every one of these drops fails.
        for (const char *sql :
            { "DROP PROCEDURE AC_P", "DROP PROCEDURE AC_TARGET", "DROP PROCEDURE AC_CALLER",
                "DROP PACKAGE AC_PKG", "DROP VIEW AC_V", "DROP TABLE AC_T" })
            db.run(sql);
    }

    // Fails the test, printing the statement and the server's text, unless run returns exactly
    // SUCCESS; statements expected to warn with SUCCESS_WITH_INFO go through db.run instead.
    void exec(const std::string &sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    // The name and type are pasted into the SQL text, so callers pass uppercase names as the
    // catalogue stores them.
    std::string status(const std::string &name, const std::string &type)
    {
        const TextRows rows = fetchRows(db,
            "select status from user_objects where object_name = '" + name + "' and object_type = '"
                + type + "'");
        // "(none)" keeps a missing object apart from one whose status is INVALID.
        return rows.empty() ? "(none)" : rows[0][0];
    }

    TextRows errors(const std::string &name)
    {
        // Each error becomes one string "TYPE LINE/POSITION TEXT", for example "PROCEDURE 3/3
        // PLS-00306: …", ordered by type and then sequence; no errors gives an empty TextRows.
        return fetchRows(db,
            "select type || ' ' || line || '/' || position || ' ' || text from user_errors where "
            "name = '"
                + name + "' order by type, sequence");
    }

    Connection db;
};

// A procedure that compiles with errors while its table AC_T does not exist.
const char *const ProcedureOfAMissingTable = "CREATE OR REPLACE PROCEDURE AC_P IS\n"
                                             "  N NUMBER;\n"
                                             "BEGIN\n"
                                             "  SELECT COUNT(*) INTO N FROM AC_T;\n"
                                             "END;";

} // namespace

TEST_F(AlterCompile, InvalidUnitBecomesValidAndLosesItsErrors)
{
    // AC_T does not exist yet, so creation only warns and the procedure is stored INVALID with its
    // errors.
    EXPECT_EQ(db.run(ProcedureOfAMissingTable), SUCCESS_WITH_INFO);
    EXPECT_EQ(status("AC_P", "PROCEDURE"), "INVALID");
    EXPECT_FALSE(errors("AC_P").empty());
    exec("CREATE TABLE AC_T (ID NUMBER)");
    // Still INVALID until it is compiled: ALTER compiles it now.
    EXPECT_EQ(status("AC_P", "PROCEDURE"), "INVALID");
    // A Cursor is used rather than db.run so that a statement attribute can be read after it runs.
    Cursor alter(db, "ALTER PROCEDURE AC_P COMPILE");
    ASSERT_EQ(alter.execute(1), SUCCESS) << alter.errorText();
    EXPECT_EQ(alter.attribute2(ATTR_SQLFNCODE), 25);
    EXPECT_EQ(status("AC_P", "PROCEDURE"), "VALID");
    EXPECT_EQ(errors("AC_P"), TextRows());

    // Compiled while its table is gone, it records the error again and warns.
    exec("DROP TABLE AC_T");
    // The DEBUG form compiles the same way: with AC_T gone again, it warns with code 24344 and
    // records exactly two error rows.
    EXPECT_EQ(db.run("ALTER PROCEDURE AC_P COMPILE DEBUG"), SUCCESS_WITH_INFO);
    EXPECT_EQ(db.errorCode(), 24344);
    EXPECT_EQ(status("AC_P", "PROCEDURE"), "INVALID");
    EXPECT_EQ(errors("AC_P").size(), 2u);
}

TEST_F(AlterCompile, PackageBodyLackingASubprogramRecordsItsError)
{
    exec("CREATE OR REPLACE PACKAGE AC_PKG IS PROCEDURE A; END;");
    exec("CREATE OR REPLACE PACKAGE BODY AC_PKG IS PROCEDURE A IS BEGIN NULL; END; END;");
    EXPECT_EQ(status("AC_PKG", "PACKAGE BODY"), "VALID");
    // A header that now declares B leaves the body without it.
    exec("CREATE OR REPLACE PACKAGE AC_PKG IS PROCEDURE A; PROCEDURE B; END;");
    // COMPILE BODY compiles only the body, so the header stays VALID while the body turns INVALID.
    EXPECT_EQ(db.run("ALTER PACKAGE AC_PKG COMPILE BODY"), SUCCESS_WITH_INFO);
    EXPECT_EQ(status("AC_PKG", "PACKAGE BODY"), "INVALID");
    EXPECT_EQ(status("AC_PKG", "PACKAGE"), "VALID");
    EXPECT_EQ(errors("AC_PKG"),
        TextRows({ { "PACKAGE BODY 1/32 PLS-00323: subprogram or cursor 'B' is declared in a "
                     "package header and must be defined in the package body" } }));

    // Mended, the whole package compiles (header and body) and the errors go.
    exec("CREATE OR REPLACE PACKAGE AC_PKG IS PROCEDURE A; END;");
    // Without a qualifier, COMPILE compiles the header and then the body, which clears the body's
    // errors.
    exec("ALTER PACKAGE AC_PKG COMPILE");
    EXPECT_EQ(status("AC_PKG", "PACKAGE BODY"), "VALID");
    EXPECT_EQ(errors("AC_PKG"), TextRows());
    // The SPECIFICATION and PACKAGE REUSE SETTINGS forms need only succeed.
    exec("ALTER PACKAGE AC_PKG COMPILE SPECIFICATION");
    exec("ALTER PACKAGE AC_PKG COMPILE PACKAGE REUSE SETTINGS");
}

TEST_F(AlterCompile, MissingObjectsAreTheServersErrors)
{
    // Each case holds a statement, the error code expected, and the exact error text.
    struct Case {
        const char *statement;
        int code;
        const char *text;
    };
    const Case cases[] = {
        { "ALTER PROCEDURE AC_NO_SUCH COMPILE", 4043,
            "ORA-04043: object AC_NO_SUCH does not exist" },
        { "ALTER FUNCTION AC_NO_SUCH COMPILE", 4043,
            "ORA-04043: object AC_NO_SUCH does not exist" },
        { "ALTER PACKAGE AC_NO_SUCH COMPILE BODY", 4043,
            "ORA-04043: object AC_NO_SUCH does not exist" },
        { "ALTER TRIGGER AC_NO_SUCH COMPILE", 4080,
            "ORA-04080: trigger 'AC_NO_SUCH' does not exist" },
        { "ALTER VIEW AC_NO_SUCH COMPILE", 942, "ORA-00942: table or view does not exist" },
        { "DROP TRIGGER AC_NO_SUCH", 4080, "ORA-04080: trigger 'AC_NO_SUCH' does not exist" },
    };
    // The statement is streamed with every check so that a failure names its case.
    for (const Case &c : cases) {
        EXPECT_EQ(db.run(c.statement), ERROR) << c.statement;
        EXPECT_EQ(db.errorCode(), c.code) << c.statement;
        EXPECT_EQ(db.errorText(), c.text) << c.statement;
    }
    // A package without a body has no body to compile.
    exec("CREATE OR REPLACE PACKAGE AC_PKG IS PROCEDURE A; END;");
    // Asking for the body of a package that has none gives the same 4043 as a missing object,
    // while a plain COMPILE of that package succeeds.
    EXPECT_EQ(db.run("ALTER PACKAGE AC_PKG COMPILE BODY"), ERROR);
    EXPECT_EQ(db.errorCode(), 4043);
    exec("ALTER PACKAGE AC_PKG COMPILE");
}

TEST_F(AlterCompile, ViewCompilesOnceItsTableIsThere)
{
    // FORCE stores the view despite the missing AC_T, as INVALID, and compiling it before the
    // table exists only warns.
    exec("CREATE OR REPLACE FORCE VIEW AC_V AS SELECT ID FROM AC_T");
    EXPECT_EQ(status("AC_V", "VIEW"), "INVALID");
    EXPECT_EQ(db.run("ALTER VIEW AC_V COMPILE"), SUCCESS_WITH_INFO);
    exec("CREATE TABLE AC_T (ID NUMBER)");
    exec("ALTER VIEW AC_V COMPILE");
    EXPECT_EQ(status("AC_V", "VIEW"), "VALID");
}

TEST_F(AlterCompile, CallsWhoseArgumentsFitNoParametersArePls00306)
{
    // A has no default and B defaults to 0, so a call must supply A and may supply B.
    exec("CREATE OR REPLACE PROCEDURE AC_TARGET(A NUMBER, B NUMBER DEFAULT 0) IS BEGIN NULL; "
         "END;");
    struct Case {
        const char *call;
        bool valid;
    };
    // Valid calls give A by position or by name, through either a plain or a schema-qualified
    // name. Invalid calls pass a third argument, omit A entirely, name only B, or name a parameter
    // C that does not exist.
    const Case cases[] = {
        { "AC_TARGET(1)", true },
        { "AC_TARGET(1, 2)", true },
        { "AC_TARGET(B => 2, A => 1)", true },
        { "DEMO.AC_TARGET(1)", true },
        { "AC_TARGET(1, 2, 3)", false },
        { "AC_TARGET", false },
        { "AC_TARGET(B => 2)", false },
        { "AC_TARGET(1, C => 2)", false },
    };
    for (const Case &c : cases) {
        const std::string source
            = std::string("CREATE OR REPLACE PROCEDURE AC_CALLER IS\nBEGIN\n  ") + c.call
            + ";\nEND;";
        EXPECT_EQ(db.run(source), c.valid ? SUCCESS : SUCCESS_WITH_INFO) << c.call;
        EXPECT_EQ(status("AC_CALLER", "PROCEDURE"), c.valid ? "VALID" : "INVALID") << c.call;
        if (!c.valid) {
            // Ordered by sequence, the "Statement ignored" row comes before the PLS-00306 row.
            EXPECT_EQ(errors("AC_CALLER"),
                TextRows({ { "PROCEDURE 3/3 PL/SQL: Statement ignored" },
                    { "PROCEDURE 3/3 PLS-00306: wrong number or types of arguments in call to "
                      "'AC_TARGET'" } }))
                << c.call;
        }
    }
}

TEST_F(AlterCompile, UnitCompiledAgainOnUseStaysValidWhenTheCallersWorkIsRolledBack)
{
    EXPECT_EQ(db.run(ProcedureOfAMissingTable), SUCCESS_WITH_INFO);
    exec("CREATE TABLE AC_T (ID NUMBER)");
    // This row stays uncommitted, so the ROLLBACK below has work to undo.
    exec("INSERT INTO AC_T VALUES (1)");
    // The call compiles it again; the compilation is not the caller's work to undo.
    exec("BEGIN AC_P; END;");
    EXPECT_EQ(status("AC_P", "PROCEDURE"), "VALID");
    // The rollback removes the inserted row (the count goes to 0) but leaves the compilation VALID
    // and without errors.
    exec("ROLLBACK");
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM AC_T"), TextRows({ { "0" } }));
    EXPECT_EQ(status("AC_P", "PROCEDURE"), "VALID");
    EXPECT_EQ(errors("AC_P"), TextRows());
}
