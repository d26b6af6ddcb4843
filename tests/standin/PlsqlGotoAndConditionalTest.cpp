// GOTO and labels, and conditional compilation ($IF … $END, $ERROR, $$ inquiry directives,
// DBMS_DB_VERSION) in the stand-in's PL/SQL interpreter.

#include "PlsqlTestHost.h"
#include "plsql/ConditionalCompilation.h"

#include <gtest/gtest.h>

namespace qdsi::plsql::test {
namespace {

class PlsqlGotoAndConditional : public PlsqlFixture { };

TEST_F(PlsqlGotoAndConditional, GotoJumpsForwardBackwardAndOutOfBlocksAndLoops)
{
    struct Case {
        const char *what;
        const char *block;
        const char *expected;
    };
    // Backward case: n goes 1, 2, 3, 4 and the IF stops jumping at 4. Loop-label case: the for
    // loop adds 1 + 2 = 3, and since 3 < 6 the GOTO reruns the labelled loop, adding 3 more to
    // reach 6, after which the block falls through.
    const Case cases[] = {
        { "forward, skipping statements",
            "begin :r := 'a'; goto done; :r := :r || 'b'; <<done>> :r := :r || 'c'; end;", "ac" },
        { "backward, as a loop",
            "declare n number := 0; begin <<again>> n := n + 1; if n < 4 then goto again; "
            "end if; :r := n; end;",
            "4" },
        { "out of a loop and a nested block to an enclosing list",
            "declare n number := 0; begin loop n := n + 1; begin if n = 3 then goto leave; end if; "
            "end; end loop; <<leave>> :r := 'left at ' || n; end;",
            "left at 3" },
        { "a label of a loop is also a target",
            "declare n number := 0; begin <<count_up>> for i in 1 .. 2 loop n := n + i; end loop; "
            "if n < 6 then goto count_up; end if; :r := n; end;",
            "6" },
        { "two labels on one statement",
            "begin goto second; :r := 'no'; <<first>> <<second>> :r := 'yes'; end;", "yes" },
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE tags any failure below with the case's description, since every case shares
        // one EXPECT.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result(c.block), c.expected);
    }
    // A GOTO into an IF or to no label at all finds no label where it may go.
    const sql::OraError into
        = failure("begin goto inside; if 1 = 1 then <<inside>> null; end if; end;");
    EXPECT_NE(into.text.find("PLS-00375"), std::string::npos) << into.text;
    EXPECT_NE(failure("begin goto nowhere; end;").text.find("PLS-00375"), std::string::npos);
}

TEST_F(PlsqlGotoAndConditional, ConditionsChooseTheCompiledText)
{
    struct Case {
        const char *what;
        const char *block;
        const char *expected;
    };
    // The first two cases together pin the reported version: at least 12, not at most 11.2, yet at
    // most 19, hence 'le 19'. In an anonymous block $$plsql_unit is null, which is why nvl yields
    // 'none', and the one-line block gives $$plsql_line 1.
    const Case cases[] = {
        { "version comparison",
            "begin $if dbms_db_version.version >= 12 $then :r := 'new'; $else :r := 'old'; $end "
            "end;",
            "new" },
        { "ver_le constants",
            "begin $if dbms_db_version.ver_le_11_2 $then :r := 'le 11.2'; "
            "$elsif dbms_db_version.ver_le_19 $then :r := 'le 19'; $else :r := 'later'; $end end;",
            "le 19" },
        { "the untaken branch may hold what does not compile",
            "begin $if false $then this is not pl/sql at all; $else :r := 'fine'; $end end;",
            "fine" },
        { "nested directives and an unset flag",
            "begin $if $$my_flag is null $then $if not false and true $then :r := 'inner'; $end "
            "$else :r := 'set'; $end end;",
            "inner" },
        { "inquiry directives as values",
            "begin :r := $$plsql_unit_type || ' ' || $$plsql_line || ' ' || "
            "nvl($$plsql_unit, 'none'); end;",
            "ANONYMOUS BLOCK 1 none" },
        { "dollar signs in names and strings stay",
            "declare v$n varchar2(10) := '$if'; begin :r := v$n; end;", "$if" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result(c.block), c.expected);
    }
    // The condition version < 99 holds, so the $ERROR inside is compiled and stops compilation
    // with its text, here 'too old: ' concatenated with 19.
    const sql::OraError stop = failure(
        "begin $if dbms_db_version.version < 99 $then $error 'too old: ' || 19 $end $end end;");
    EXPECT_NE(stop.text.find("PLS-00179: $ERROR: too old: 19"), std::string::npos) << stop.text;
    // A $IF condition that is a number rather than a boolean is refused with PLS-00174.
    EXPECT_NE(
        failure("begin $if 1 $then null; $end end;").text.find("PLS-00174"), std::string::npos);
    // A $IF with no closing $END is a parse error, PLS-00103.
    EXPECT_NE(failure("begin $if true $then null; end;").text.find("PLS-00103"), std::string::npos);
}

TEST_F(PlsqlGotoAndConditional, StoredUnitsSeeTheirOwnNameAndKeepLines)
{
    create("create or replace package body_check as\n"
           "  function name_of return varchar2;\n"
           "end;");
    create("create or replace package body body_check as\n"
           "  function name_of return varchar2 is\n"
           "  begin\n"
           "    $if $$plsql_debug $then return 'debug'; $end\n"
           "    return $$plsql_unit || ':' || $$plsql_line;\n"
           "  end;\n"
           "end;");
    // $$plsql_unit comes back as the upper-case unit name.
    EXPECT_EQ(result("begin :r := body_check.name_of; end;"), "BODY_CHECK:5");
    // Lines after a removed branch keep their numbers.
    const std::string text = applyConditionalCompilation("a\n$if false $then b\nc\n$end d");
    // Each character of a removed branch becomes a space and each newline stays. '$if false $then
    // b' is 17 characters, 'c' is 1 and '$end ' is 5, so d keeps its line and column.
    EXPECT_EQ(
        text, std::string("a\n") + std::string(17, ' ') + "\n \n" + std::string(5, ' ') + "d");
}

} // namespace
} // namespace qdsi::plsql::test
