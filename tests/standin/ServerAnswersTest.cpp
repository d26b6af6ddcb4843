// Answers a server gives that the stand-in used to get wrong without an error: the types of
// NULL arguments, blank-padded CHAR comparison, exact NUMBER arithmetic, the server's functions
// and date formats, privileged logons and the optimizer's row estimates. Everything runs
// through the product's TOracleQuery against the stand-in.
#include "ServerFidelityTestSupport.h"

#include <algorithm>

namespace qd::test {
namespace {

using Rows = std::vector<std::string>;

// text returns every row as server text, and first returns the first row or a placeholder when
// there is none.
class ServerAnswers : public StandinQueryTest {
protected:
    // Rows with every column as the server's text.
    Rows text(const std::string &sql) { return TextRows(*session, sql); }
    std::string first(const std::string &sql)
    {
        const Rows r = text(sql);
        // No real row equals "<no row>", so an empty result fails the comparison readably.
        return r.empty() ? "<no row>" : r.front();
    }
};

TEST_F(ServerAnswers, ANullArgumentDoesNotDecideTheType)
{
    // Each row reads as its columns joined by "|"; a leading NULL leaves the type to the next
    // argument, so the results are 3 and x, not NULL-typed values.
    EXPECT_EQ(rows("select nvl(null, 3), coalesce(null, 3), coalesce(null, 'x') from dual"),
        Rows { "3|3|x" });
    EXPECT_EQ(rows("select nvl2(null, null, 'yes'), decode(1, 2, null, 'other'), "
                   "case when 1 = 2 then null else 42 end from dual"),
        Rows { "yes|other|42" });
    // The column a query makes is as wide as the widest argument that is not NULL.
    runQuietly("drop table qa_ctas");
    // runQuietly beforehand clears a table left over from a failed earlier run without failing
    // when none exists.
    run("create table qa_ctas as select coalesce(null, 'abc') c, nvl(null, 12.5) n from dual");
    EXPECT_EQ(rows("select c, n from qa_ctas"), Rows { "abc|12.5" });
    // The CHAR column is as wide as 'abc', and the number column has NUMBER's length of 22.
    EXPECT_EQ(rows("select data_type, data_length from user_tab_columns where table_name = "
                   "'QA_CTAS' order by column_id"),
        (Rows { "CHAR|3", "NUMBER|22" }));
    run("drop table qa_ctas");
}

TEST_F(ServerAnswers, CharValuesCompareBlankPadded)
{
    runQuietly("drop table qa_pad");
    run("create table qa_pad (id number, c char(5), v varchar2(5))");
    // 'a ' is padded to five characters in the CHAR column but kept as two in the VARCHAR2 column.
    run("insert into qa_pad values (1, 'a ', 'a ')");
    const struct {
        const char *where;
        const char *count;
    } cases[] = {
        // Two literals are CHAR values: trailing blanks do not count.
        { "'a ' = 'a'", "1" },
        { "'a' = 'a   '", "1" },
        { "'a ' <> 'a'", "0" },
        { "'ab' > 'a '", "1" },
        { "'a ' = 'b'", "0" },
        // A CHAR column against a literal likewise; a VARCHAR2 column compares as it is.
        { "c = 'a'", "1" },
        { "v = 'a'", "0" },
        { "v = 'a '", "1" },
    };
    // The table has one row, so each count is 1 when the condition holds and 0 when it does not.
    for (const auto &c : cases)
        EXPECT_EQ(first(std::string("select count(*) from qa_pad where ") + c.where), c.count)
            << c.where;
    run("drop table qa_pad");
}

TEST_F(ServerAnswers, NumberArithmeticIsExact)
{
    // Values are printed as the server prints them, so a fraction below one has no leading zero.
    const struct {
        const char *expression;
        const char *value;
    } cases[] = {
        { "0.1 + 0.2", ".3" },
        { "12345678901234567890 + 1", "12345678901234567891" },
        { "99999999999999999999999999999999999999 - 1", "99999999999999999999999999999999999998" },
        { "-10/4", "-2.5" },
        { "1.1 * 1.1", "1.21" },
        { "123456789.123456789 * 1000", "123456789123.456789" },
        { "0.3 - 0.1", ".2" },
        { "remainder(11, 4)", "-1" },
        { "remainder(10, 4)", "2" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(first(std::string("select ") + c.expression + " from dual"), c.value)
            << c.expression;
    // Values that print equal compare equal.
    EXPECT_EQ(first("select count(*) from dual where 0.1 + 0.2 = 0.3"), "1");
    // 1/3 holds 40 digits, so it equals the literal of forty threes.
    EXPECT_EQ(
        first("select count(*) from dual where 1/3 = .3333333333333333333333333333333333333333"),
        "1");
    // A quotient has the server's 40 digits, the last one rounded.
    EXPECT_EQ(first("select length(to_char(1/3)), substr(to_char(2/3), -3), "
                    "substr(to_char(1/7), 1, 8) from dual"),
        "41|667|.1428571");
    // Sums and averages of money columns.
    runQuietly("drop table qa_money");
    run("create table qa_money (id number, amount number(10, 2))");
    // CONNECT BY LEVEL makes ten rows, each with 0.1.
    run("insert into qa_money select level, 0.1 from dual connect by level <= 10");
    // HAVING finds the row only when ten 0.1s sum to exactly 1.
    EXPECT_EQ(
        text("select sum(amount), avg(amount), count(*) from qa_money having sum(amount) = 1"),
        Rows { "1|.1|10" });
    // At id 10 the window holds rows 8, 9 and 10, three times 0.1.
    EXPECT_EQ(first("select s from (select id, sum(amount) over (order by id rows between 2 "
                    "preceding and current row) s from qa_money) where id = 10"),
        ".3");
    run("drop table qa_money");
    // Errors of the server.
    EXPECT_EQ(error("select 1e125 * 10 from dual").rfind("ORA-01426", 0), 0u);
    EXPECT_EQ(error("select 1 / 0 from dual").rfind("ORA-01476", 0), 0u);
    EXPECT_EQ(error("select 'abc' + 1 from dual").rfind("ORA-01722", 0), 0u);
}

TEST_F(ServerAnswers, LongResultsStillCompareAndSortAsNumbers)
{
    // A third of a salary has 40 digits; ranges and ORDER BY still read it as the number.
    EXPECT_EQ(rows("select ename from emp where sal / 3 > 1000 and sal / 3 < 1300 "
                   "order by sal / 3 desc"),
        rows("select ename from emp where sal > 3000 and sal < 3900 order by sal desc"));
    // Every salary is positive, so every row passes the test on its third.
    EXPECT_EQ(
        first("select count(*) from emp where sal / 3 > 0"), first("select count(*) from emp"));
    // A computed item named or numbered by ORDER BY, and averages, sort as numbers too.
    EXPECT_EQ(text("select ename, sal / 3 s from emp order by s, ename"),
        text("select ename, sal / 3 s from emp order by sal, ename"));
    // ORDER BY 2 names the computed third of the salary, which must sort as a number, not as text.
    EXPECT_EQ(text("select ename, sal / 3 from emp order by 2 desc, 1"),
        text("select ename, sal / 3 from emp order by sal desc, ename"));
    EXPECT_EQ(text("select deptno, avg(sal) a from emp group by deptno order by a, deptno"),
        text("select deptno, avg(sal) a from emp group by deptno order by avg(sal), deptno"));
}

TEST_F(ServerAnswers, FunctionsOfTheServer)
{
    const struct {
        const char *expression;
        const char *value;
    } cases[] = {
        { "bitand(12, 10)", "8" },
        { "rawtohex(hextoraw('4a4b'))", "4A4B" },
        { "rawtohex('ab')", "AB" },
        { "sys_context('USERENV', 'SESSION_USER')", "DEMO" },
        { "sys_context('userenv', 'current_schema')", "DEMO" },
        { "sys_context('USERENV', 'ISDBA')", "FALSE" },
        { "regexp_substr('abc123def45', '[0-9]+', 1, 2)", "45" },
        { "regexp_replace('John Smith', '(\\w+) (\\w+)', '\\2, \\1')", "Smith, John" },
        { "regexp_replace('a.b.c', '\\.', '-', 1, 2)", "a.b-c" },
        { "regexp_instr('hello world', 'o', 1, 2)", "8" },
        { "regexp_instr('hello world', 'o', 1, 1, 1)", "6" },
        { "regexp_count('banana', 'an')", "2" },
        { "to_clob('abc')", "abc" },
        { "dump(1)", "Typ=2 Len=2: 193,2" },
        { "dump(-1)", "Typ=2 Len=3: 62,100,102" },
        { "dump(100.5, 16)", "Typ=2 Len=4: c2,2,1,33" },
        { "dump('ab')", "Typ=96 Len=2: 97,98" },
        { "numtodsinterval(90, 'MINUTE')", "+000000000 01:30:00.000000000" },
        { "to_char(date '2024-01-01' + numtodsinterval(36, 'HOUR'), 'YYYY-MM-DD HH24:MI')",
            "2024-01-02 12:00" },
        // Date formats.
        { "to_char(date '2024-12-30', 'IW IYYY')", "01 2025" },
        { "to_char(date '2024-01-01', 'J')", "2460311" },
        { "to_char(date '2024-03-02', 'fmDdth Month')", "2nd March" },
        { "to_char(date '2024-03-23', 'DDTH')", "23RD" },
        { "to_char(date '2024-03-11', 'fmddth')", "11th" },
        { "to_char(trunc(date '2024-03-21', 'IW'), 'YYYY-MM-DD')", "2024-03-18" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(first(std::string("select ") + c.expression + " from dual"), c.value)
            << c.expression;
    // Match parameter 'i' makes the pattern ignore case, so only this form matches 'Hello'.
    EXPECT_EQ(first("select count(*) from dual where regexp_like('Hello', '^h', 'i')"), "1");
    EXPECT_EQ(first("select count(*) from dual where regexp_like('Hello', '^h')"), "0");
    // Bad arguments get the server's errors.
    EXPECT_EQ(error("select hextoraw('xyz') from dual").rfind("ORA-01465", 0), 0u);
    EXPECT_EQ(error("select regexp_substr('a', '(a') from dual").rfind("ORA-12725", 0), 0u);
    EXPECT_EQ(error("select numtodsinterval(1, 'WEEK') from dual").rfind("ORA-01760", 0), 0u);
    EXPECT_EQ(
        error("select sys_context('USERENV', 'NO_SUCH') from dual").rfind("ORA-02003", 0), 0u);
    // 'TH' is a suffix with no element before it.
    EXPECT_EQ(error("select to_char(sysdate, 'TH') from dual").rfind("ORA-01821", 0), 0u);
}

TEST_F(ServerAnswers, PlsqlReachesTheSameFunctions)
{
    // The block raises -20001 with its values when any result differs; bitand(6, 3) is 2 and
    // remainder(7, 2) is -1, the tie 3.5 going to 4, so n is 1.
    run("declare v varchar2(100); n number; begin "
        "v := regexp_replace('2024-03-21', '(\\d+)-(\\d+)-(\\d+)', '\\3.\\2.\\1'); "
        "n := bitand(6, 3) + remainder(7, 2); "
        "if v <> '21.03.2024' or n <> 1 or sys_context('USERENV', 'SESSION_USER') <> user "
        "or to_char(date '2024-12-30', 'IW') <> '01' then "
        "raise_application_error(-20001, v || ' ' || n); end if; end;");
    runQuietly("drop procedure qa_uses_functions");
    // VALID afterwards shows the procedure compiled with every function it calls.
    run("create procedure qa_uses_functions (p in varchar2) is n number; begin "
        "n := regexp_count(p, 'a') + bitand(1, 1); "
        "dbms_output.put_line(rawtohex(hextoraw('ff')) || dump(n)); end;");
    EXPECT_EQ(
        first("select status from user_objects where object_name = 'QA_USES_FUNCTIONS'"), "VALID");
    run("drop procedure qa_uses_functions");
}

TEST_F(ServerAnswers, RownumAboveOneKeepsNoRow)
{
    // ROWNUM 1 goes to the first candidate row; a condition that rejects it leaves the next row at
    // 1 too, so no row ever passes, while the others keep all 8 rows of emp.
    const struct {
        const char *where;
        const char *count;
    } cases[] = {
        { "rownum > 1", "0" },
        { "rownum >= 2", "0" },
        { "2 <= rownum", "0" },
        { "rownum > 0", "8" },
        { "rownum >= 1", "8" },
        { "1 < rownum", "0" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(first(std::string("select count(*) from emp where ") + c.where), c.count)
            << c.where;
}

TEST_F(ServerAnswers, ATypeWithAnOidIsCreated)
{
    runQuietly("drop type qa_oid_t");
    // The OID clause must be accepted and still leave a valid type.
    run("create type qa_oid_t oid '19A57209ECB73F91E03400400B40BBE3' as object (a number)");
    EXPECT_EQ(first("select status from user_objects where object_name = 'QA_OID_T'"), "VALID");
    run("drop type qa_oid_t");
}

// A logon with a mode, through the product's session; the error code, 0 when it logged on.
int LogOnAs(TOracleSession &session, const char *user, const char *password, TConnectAsOption mode)
{
    SetOCIDLL(standinLibraryPath());
    session.SetLogonUsername(QString::fromLatin1(user));
    session.SetLogonPassword(QString::fromLatin1(password));
    session.SetLogonDatabase(QStringLiteral("DEMO"));
    session.SetConnectAs(mode);
    // LogOn reports failure as an EOracleError, whose code is returned; 0 means it connected.
    try {
        session.LogOn();
    } catch (const EOracleError &e) {
        return e.ErrorCode();
    }
    return 0;
}

// 1031 refuses the privileged mode, 1017 refuses the password, and a SYSDBA logon is SYS in the
// SYSTEM schema.
TEST(ServerLogons, OnlyUsersTheUsersFileNamesLogOnAsSysdbaOrSysoper)
{
    // The built-in users file lets SYSTEM log on AS SYSDBA; DEMO may not.
    const struct {
        const char *user, *password;
        TConnectAsOption mode;
        int code;
        const char *sessionUser;
    } cases[] = {
        { "DEMO", "DEMO", caSYSDBA, 1031, nullptr },
        { "DEMO", "DEMO", caSYSOPER, 1031, nullptr },
        { "DEMO", "DEMO", caNormal, 0, "DEMO|DEMO|FALSE" },
        { "SYSTEM", "MANAGER", caSYSDBA, 0, "SYS|SYSTEM|TRUE" },
        { "SYSTEM", "MANAGER", caNormal, 0, "SYSTEM|SYSTEM|FALSE" },
        { "SYSTEM", "wrong", caSYSDBA, 1017, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + ConnectAsToString(c.mode).toStdString());
        // A fresh session for each case, so no logon carries into the next.
        TOracleSession session;
        EXPECT_EQ(LogOnAs(session, c.user, c.password, c.mode), c.code);
        EXPECT_EQ(session.Connected(), c.code == 0);
        // Failed logons have no session to query.
        if (!c.sessionUser)
            continue;
        EXPECT_EQ(TextRows(session,
                      "select user, sys_context('USERENV', 'CURRENT_SCHEMA'), "
                      "sys_context('USERENV', 'ISDBA') from dual"),
            Rows { c.sessionUser });
        session.LogOff();
    }
}

class ServerPlans : public StandinQueryTest {
protected:
    // Operation, options, object and cardinality of each plan row, in order.
    Rows plan(const std::string &statement)
    {
        // Clearing PLAN_TABLE first leaves only this statement's rows.
        run("delete from plan_table");
        run("explain plan for " + statement);
        // Each level of the tree indents two spaces, and an empty options or object name still
        // leaves its separating spaces, as in "SELECT STATEMENT   50".
        return TextRows(*session,
            "select lpad(' ', 2 * (level - 1)) || operation || ' ' || options || ' ' || "
            "object_name || ' ' || cardinality from plan_table "
            "start with parent_id is null connect by prior id = parent_id order siblings by id");
    }
};

TEST_F(ServerPlans, EstimatesComeFromRowCountsAndDistinctKeys)
{
    runQuietly("drop table qa_rows");
    run("create table qa_rows (id number(9) primary key, grp number(9), pad varchar2(20))");
    run("create index qa_rows_grp on qa_rows (grp)");
    // mod(level, 40) spreads 2000 rows over 40 values, 50 rows each.
    run("insert into qa_rows select level, mod(level, 40), 'x' from dual connect by level <= 2000");
    // 40 distinct keys of 2000 rows: one key finds 50.
    EXPECT_EQ(plan("select * from qa_rows where grp = 7"),
        (Rows { "SELECT STATEMENT   50", "  TABLE ACCESS BY INDEX ROWID QA_ROWS 50",
            "    INDEX RANGE SCAN QA_ROWS_GRP 50" }));
    // Aggregates have their row: one row, or one per group.
    EXPECT_EQ(plan("select count(*) from qa_rows"),
        (Rows { "SELECT STATEMENT   1", "  SORT AGGREGATE  1",
            "    INDEX FULL SCAN QA_ROWS_GRP 2000" }));
    // Row 1 is the step just below SELECT STATEMENT.
    EXPECT_EQ(plan("select grp, count(*) from qa_rows group by grp").at(1), "  HASH GROUP BY  40");
    const Rows ordered = plan("select grp, count(*) from qa_rows group by grp order by 1");
    // With ORDER BY, the grouping is expected as SORT GROUP BY somewhere in the plan.
    EXPECT_NE(std::find(ordered.begin(), ordered.end(), "    SORT GROUP BY  40"), ordered.end());
    run("drop table qa_rows");
}

TEST_F(ServerPlans, AViewsTablesAreNamedAsTheDictionaryNamesThem)
{
    runQuietly("drop view qa_dept_emps");
    // The view names its tables by the aliases d and e.
    run("create view qa_dept_emps as select d.dname, e.ename from dept d, emp e "
        "where e.deptno = d.deptno");
    const Rows rows = plan("select * from qa_dept_emps where dname = 'SALES'");
    std::string objects;
    // Joining the rows lets each name be looked for with a blank on both sides, so " D " cannot
    // match inside another word.
    for (const std::string &r : rows)
        objects += r + "\n";
    EXPECT_NE(objects.find(" DEPT "), std::string::npos) << objects;
    EXPECT_NE(objects.find(" EMP "), std::string::npos) << objects;
    EXPECT_EQ(objects.find(" D "), std::string::npos) << objects;
    EXPECT_EQ(objects.find(" E "), std::string::npos) << objects;
    // No object name containing sqlite_ may show up in the plan.
    EXPECT_EQ(objects.find("sqlite_"), std::string::npos) << objects;
    run("drop view qa_dept_emps");
}

} // namespace
} // namespace qd::test
