// The PL/SQL interpreter's typing, through a client's block: overloads chosen by the types of
// the arguments, anchored types that carry their column's length and scale, PLS_INTEGER's
// range, where an exception of the declarations goes, record field defaults, SQLERRM of a code,
// and the subscripts of a nested table.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

class PlsqlTyping : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText(); }

    // Runs a block that assigns :r; its value, or the error's text in brackets.
    std::string result(const std::string &block) { return blockResult(db, block); }
    void create(const char *sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    Connection db;
};

// The start of an error's text in brackets, as blockResult gives it: "[ORA-06502" etc.; a
// compiler's error (ORA-06550) by its PLS code ("[PLS-00307").
std::string code(const std::string &r)
{
    const size_t pls = r.find("PLS-");
    if (r.rfind("[ORA-06550", 0) == 0 && pls != std::string::npos)
        return "[" + r.substr(pls, 9);
    return r.substr(0, 10);
}

} // namespace

TEST_F(PlsqlTyping, OverloadsAreChosenByTheArgumentsTypes)
{
    create("create or replace package pt_over is\n"
           "  function f(x varchar2) return varchar2;\n"
           "  function f(x number) return varchar2;\n"
           "  function f(x date) return varchar2;\n"
           "end;");
    create("create or replace package body pt_over is\n"
           "  function f(x varchar2) return varchar2 is begin return 'text'; end;\n"
           "  function f(x number) return varchar2 is begin return 'number'; end;\n"
           "  function f(x date) return varchar2 is begin return 'date'; end;\n"
           "end;");
    const struct {
        const char *argument;
        const char *chosen;
    } cases[] = {
        { "1", "number" },
        { "'a'", "text" },
        { "date '2020-01-01'", "date" },
        { "sysdate", "date" },
        { "n", "number" },
        { "s", "text" },
        { "d", "date" },
        { "n + 1", "number" },
        { "s || 'x'", "text" },
        { "x => 2", "number" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(result(std::string("declare n number := 5; s varchar2(5) := 'q'; d date := "
                                     "sysdate; begin :r := pt_over.f(")
                      + c.argument + "); end;"),
            c.chosen);
    }
    // From SQL the same.
    EXPECT_EQ(fetchRows(db, "select pt_over.f(1) from dual")[0][0], "number");
    EXPECT_EQ(fetchRows(db, "select pt_over.f('1') from dual")[0][0], "text");
    EXPECT_EQ(fetchRows(db, "select pt_over.f(date '2020-01-01') from dual")[0][0], "date");
    // A NULL suits every version.
    EXPECT_EQ(code(result("begin :r := pt_over.f(null); end;")), "[PLS-00307");

    // Local subprograms, the NUMBER version first: text goes to the text version.
    EXPECT_EQ(result("declare\n"
                     "  function p(x number) return varchar2 is begin return 'n'; end;\n"
                     "  function p(x varchar2) return varchar2 is begin return 'v'; end;\n"
                     "begin :r := p('a') || p(1); end;"),
        "vn");
    // Two versions of one family are ambiguous for an argument of it.
    EXPECT_EQ(code(result("declare\n"
                          "  function p(x number) return varchar2 is begin return 'n'; end;\n"
                          "  function p(x integer) return varchar2 is begin return 'i'; end;\n"
                          "begin :r := p(1); end;")),
        "[PLS-00307");
    // No version takes a boolean.
    EXPECT_EQ(code(result("begin :r := pt_over.f(true); end;")), "[PLS-00306");
    db.run("drop package pt_over");
}

TEST_F(PlsqlTyping, AnchoredTypesCarryTheColumnsLengthAndScale)
{
    // EMP.ENAME is VARCHAR2(10), EMP.SAL NUMBER(7,2).
    EXPECT_EQ(code(result("declare v emp.ename%type; begin v := 'abcdefghijk'; :r := v; end;")),
        "[ORA-06502");
    EXPECT_EQ(
        result("declare v emp.ename%type; begin v := 'abcdefghij'; :r := v; end;"), "abcdefghij");
    EXPECT_EQ(result("declare v emp.sal%type; begin v := 1.239; :r := v; end;"), "1.24");
    EXPECT_EQ(
        code(result("declare v emp.sal%type; begin v := 123456; :r := v; end;")), "[ORA-06502");
    EXPECT_EQ(result("declare v demo.emp.empno%type; begin v := 12.6; :r := v; end;"), "13");
    // A variable anchored to one of these is alike.
    EXPECT_EQ(
        code(result("declare v emp.ename%type; w v%type; begin w := 'abcdefghijk'; :r := w; end;")),
        "[ORA-06502");
}

TEST_F(PlsqlTyping, RowtypeFieldsCarryTheirColumnsLengthAndScale)
{
    // EMP.ENAME is VARCHAR2(10), EMP.SAL NUMBER(7,2), EMP.EMPNO NUMBER(4).
    EXPECT_EQ(code(result("declare r emp%rowtype; begin r.ename := 'abcdefghijk'; :r := r.ename;"
                          " end;")),
        "[ORA-06502");
    EXPECT_EQ(result("declare r emp%rowtype; begin r.ename := 'abcdefghij'; :r := r.ename; end;"),
        "abcdefghij");
    EXPECT_EQ(result("declare r emp%rowtype; begin r.sal := 1.239; :r := r.sal; end;"), "1.24");
    EXPECT_EQ(code(result("declare r demo.emp%rowtype; begin r.sal := 123456; :r := r.sal; end;")),
        "[ORA-06502");
    EXPECT_EQ(result("declare r emp%rowtype; begin r.empno := 12.6; :r := r.empno; end;"), "13");
    // A row fetched into it keeps its values; the fields still hold their columns' rules after.
    EXPECT_EQ(result("declare r emp%rowtype; begin select * into r from emp where empno = 101;"
                     " r.sal := r.sal + 0.005; :r := r.ename || ' ' || r.sal; end;"),
        fetchRows(
            db, "select ename || ' ' || to_char(sal + 0.01) from emp where empno = 101")[0][0]);
    // A cursor's %ROWTYPE takes its fields from the query's rows, as before.
    EXPECT_EQ(result("declare cursor c is select ename || 'xyz' n from emp; r c%rowtype; begin"
                     " open c; fetch c into r; close c; :r := length(r.n); end;"),
        fetchRows(db, "select length(ename) + 3 from emp where rownum = 1")[0][0]);
}

TEST_F(PlsqlTyping, PlsIntegerOverflowsPastThirtyTwoBits)
{
    EXPECT_EQ(code(result("declare v pls_integer := 2147483647; begin v := v + 1; :r := v; end;")),
        "[ORA-01426");
    EXPECT_EQ(
        code(result("declare v binary_integer := -2147483648; begin v := v - 1; :r := v; end;")),
        "[ORA-01426");
    EXPECT_EQ(result("declare v pls_integer := 2147483646; begin v := v + 1; :r := v; end;"),
        "2147483647");
    // INTEGER is a NUMBER(38): no such limit.
    EXPECT_EQ(
        result("declare v integer := 2147483647; begin v := v + 1; :r := v; end;"), "2147483648");
}

TEST_F(PlsqlTyping, NumberArithmeticIsExactDecimal)
{
    const struct {
        const char *block;
        const char *value;
    } cases[] = {
        { "declare n number := 0.1; begin n := n + 0.2; :r := case when n = 0.3 then 'equal' "
          "else 'not equal' end; end;",
            "equal" },
        { "declare n number := 1; begin :r := n / 3; end;",
            ".3333333333333333333333333333333333333333" },
        { "declare n number := 12345678901234567890123456789; begin :r := n + 1; end;",
            "12345678901234567890123456790" },
        { "declare n number := 0; begin for i in 1 .. 10 loop n := n + 0.1; end loop; :r := n; "
          "end;",
            "1" },
        { "declare a number := 12345678901234567890123456789; b number := a + 1; begin :r := "
          "case when b > a then 'greater' else 'not greater' end; end;",
            "greater" },
        { "begin :r := round(12345678901234567890.55, 1); end;", "12345678901234567890.6" },
        { "begin :r := mod(12345678901234567890123456789, 10); end;", "9" },
        { "begin :r := trunc(-2.5) || ' ' || floor(-2.5) || ' ' || ceil(2.1) || ' ' || abs(-0.5); "
          "end;",
            "-2 -3 3 .5" },
        { "declare v number(7, 2); begin v := 1.239; :r := v; end;", "1.24" },
        { "declare v number(5); begin v := 12.5; :r := v; end;", "13" },
        { "declare v number(5, -2); begin v := 12351; :r := v; end;", "12400" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(result(c.block), c.value);
    }
    // A long value stored and read back keeps its digits through PL/SQL.
    create("create table pt_long (n number)");
    EXPECT_EQ(result("declare v number; begin insert into pt_long values "
                     "(12345678901234567890123456789); select n + 1 into v from pt_long; "
                     "insert into pt_long values (v * 10); select max(n) into v from pt_long; "
                     ":r := v; end;"),
        "123456789012345678901234567900");
    db.run("drop table pt_long");
    // POWER computes in doubles: a value they would cut is refused.
    EXPECT_EQ(code(result("declare n number := 12345678901234567890123; begin :r := n ** 2; end;")),
        "[ORA-03001");
    EXPECT_EQ(result("begin :r := 2 ** 10; end;"), "1024");
}

TEST_F(PlsqlTyping, AnExceptionOfTheDeclarationsGoesToTheEnclosingBlock)
{
    EXPECT_EQ(result("begin\n"
                     "  declare v varchar2(2) := 'abc';\n"
                     "  begin :r := 'inner body';\n"
                     "  exception when value_error then :r := 'inner handler'; end;\n"
                     "exception when value_error then :r := 'outer handler'; end;"),
        "outer handler");
    EXPECT_EQ(result("begin\n"
                     "  declare v varchar2(2) := 'ab';\n"
                     "  begin v := 'abc';\n"
                     "  exception when value_error then :r := 'inner handler'; end;\n"
                     "exception when value_error then :r := 'outer handler'; end;"),
        "inner handler");
}

TEST_F(PlsqlTyping, RecordFieldsStartWithTheirDefaults)
{
    EXPECT_EQ(result("declare type t is record (a number := 7, b varchar2(5) default 'x', c "
                     "date);\n"
                     "  r t; begin :r := r.a || r.b || nvl(to_char(r.c), '-'); end;"),
        "7x-");
    // Each record starts afresh.
    EXPECT_EQ(result("declare type t is record (a number := 1); r t; s t;\n"
                     "begin r.a := 5; :r := r.a || s.a; end;"),
        "51");
}

TEST_F(PlsqlTyping, SqlerrmAndSubscriptsOfNestedTables)
{
    EXPECT_EQ(result("begin :r := sqlerrm(100); end;"), "ORA-01403: no data found");
    EXPECT_EQ(result("begin :r := sqlerrm(-1403); end;"), "ORA-01403: no data found");
    EXPECT_EQ(result("begin :r := sqlerrm(1); end;"), "User-Defined Exception");

    const char *nested = "declare type t is table of number; v t := t(1, 2, 3); x number;\n";
    EXPECT_EQ(code(result(std::string(nested) + "begin x := v(4); :r := x; end;")), "[ORA-06533");
    EXPECT_EQ(
        code(result(std::string(nested) + "begin v(4) := 4; :r := v(4); end;")), "[ORA-06533");
    EXPECT_EQ(code(result(std::string(nested) + "begin x := v(0); :r := x; end;")), "[ORA-06532");
    // A deleted element inside is no data; an extended one takes a value.
    EXPECT_EQ(code(result(std::string(nested) + "begin v.delete(2); x := v(2); :r := x; end;")),
        "[ORA-01403");
    EXPECT_EQ(
        result(std::string(nested) + "begin v.extend; v(4) := 4; :r := v(4) + v(3); end;"), "7");
    // An index-by table has no such bounds.
    EXPECT_EQ(code(result("declare type t is table of number index by pls_integer; v t; x "
                          "number;\n"
                          "begin v(1) := 1; x := v(5); :r := x; end;")),
        "[ORA-01403");
    EXPECT_EQ(result("declare type t is table of number index by pls_integer; v t;\n"
                     "begin v(7) := 1; :r := v.count; end;"),
        "1");
}

TEST_F(PlsqlTyping, ReturningIntoARecordTakesEveryColumn)
{
    db.run("drop table pt_ret");
    create("create table pt_ret (id number, name varchar2(10))");
    create("insert into pt_ret values (1, 'one')");
    EXPECT_EQ(result("declare type t is record (id number, name varchar2(10)); r t;\n"
                     "begin update pt_ret set name = 'uno' where id = 1 returning id, name into "
                     "r;\n"
                     "  :r := r.id || r.name; rollback; end;"),
        "1uno");
    EXPECT_EQ(result("declare r pt_ret%rowtype;\n"
                     "begin insert into pt_ret values (2, 'two') returning id, name into r;\n"
                     "  :r := r.id || r.name; rollback; end;"),
        "2two");
    // No row changed leaves the record's fields null.
    EXPECT_EQ(result("declare r pt_ret%rowtype;\n"
                     "begin delete from pt_ret where id = 9 returning id, name into r;\n"
                     "  :r := nvl(to_char(r.id), '-') || nvl(r.name, '-'); end;"),
        "--");
    db.run("drop table pt_ret");
}
