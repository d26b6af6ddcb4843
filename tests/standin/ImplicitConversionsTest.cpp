// How the demo server converts and compares values of different types, through the product's
// query: text beside a date under the session's date format, text beside a number, DECODE's
// comparisons, the empty string, the case of letters beyond ASCII; and what it refuses.
#include "ServerFidelityTestSupport.h"

namespace qd::test {
namespace {

using Rows = std::vector<std::string>;
using ImplicitConversions = StandinQueryTest;

// Keeps the first nine characters of an error text, which is the code alone. For example,
// "ORA-01438: ..." becomes "ORA-01438". Cases can then match on the code without depending on the
// message that follows it.
std::string code(const std::string &error)
{
    return error.substr(0, 9);
}

TEST_F(ImplicitConversions, TextBesideADateIsReadInTheSessionsFormat)
{
    // The date literals in the cases below are written as DD-MON-RR, so they are only read as
    // dates once the session uses this format.
    run("alter session set nls_date_format = 'DD-MON-RR'");
    // Hired 2015-03-02, 2016-07-18, 2017-01-09, then one a year to 2022.
    const struct {
        const char *condition;
        const char *count;
    } cases[] = {
        { "hiredate between '01-JAN-16' and '31-DEC-17'", "2" },
        { "hiredate not between '01-JAN-16' and '31-DEC-17'", "6" },
        { "hiredate in ('18-JUL-16', '09-JAN-17', '01-JAN-17')", "2" },
        { "hiredate not in ('18-JUL-16', '09-JAN-17')", "6" },
        { "hiredate >= '01-JAN-21'", "2" },
        { "'01-JAN-21' <= hiredate", "2" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.condition);
        // Traced against the hire dates above: BETWEEN '01-JAN-16' AND '31-DEC-17' takes
        // 2016-07-18 and 2017-01-09, giving "2". NOT BETWEEN takes the other six of the eight
        // employees. '01-JAN-17' in the IN list matches nobody, so that list also counts two.
        EXPECT_EQ(scalar(std::string("select count(*) from emp where ") + c.condition), c.count);
    }
    // The text on the right is turned into a date, not the date into text, so the two sides
    // compare as the same day.
    EXPECT_EQ(scalar("select case when date '2021-01-05' = '05-JAN-21' then 'y' else 'n' end "
                     "from dual"),
        "y");
    EXPECT_EQ(scalar("select case when to_date('2021-01-05', 'YYYY-MM-DD') < '06-JAN-21' then "
                     "'y' else 'n' end from dual"),
        "y");
    // In concatenation the date goes the other way and becomes text in the session format, giving
    // "05-JAN-21" followed by "x".
    EXPECT_EQ(scalar("select date '2021-01-05' || 'x' from dual"), "05-JAN-21x");
    EXPECT_EQ(scalar("select 'hired ' || hiredate from emp where empno = 101"), "hired 02-MAR-15");
    // A new format changes both directions at once. Dates print as 2015/03/02, and IN-list text is
    // read in the new shape.
    run("alter session set nls_date_format = 'YYYY/MM/DD'");
    EXPECT_EQ(scalar("select 'hired ' || hiredate from emp where empno = 101"), "hired 2015/03/02");
    EXPECT_EQ(
        scalar("select count(*) from emp where hiredate in ('2015/03/02', '2016/07/18')"), "2");
}

TEST_F(ImplicitConversions, TextBesideANumberIsReadAsANumber)
{
    const struct {
        const char *condition;
        const char *holds;
    } cases[] = {
        { "10 > '9'", "y" },
        { "'9' < 10", "y" },
        { "'1' in (1, 2)", "y" },
        { "'01' in (1, 2)", "y" },
        { "1 in ('1', '2')", "y" },
        { "'3' in (1, 2)", "n" },
        { "'' = ''", "n" },
        { "'' is null", "y" },
        { "'a' = 'a '", "y" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.condition);
        // Each condition is wrapped in a CASE so that its truth comes back as the text 'y' or 'n'.
        // '' = '' gives "n" because the empty string is null and null never equals null.
        EXPECT_EQ(scalar(std::string("select case when ") + c.condition
                      + " then 'y' else 'n' end from dual"),
            c.holds);
    }
    // Text that cannot be read as a number is an error (ORA-01722). It does not fall back to
    // comparing as text.
    EXPECT_EQ(code(error("select case when 10 > 'x' then 1 end from dual")), "ORA-01722");
    EXPECT_EQ(code(error("select case when 'x' in (1, 2) then 1 end from dual")), "ORA-01722");

    // DECODE compares in the type of its first search value.
    EXPECT_EQ(scalar("select decode(1, '01', 'match', 'no') from dual"), "no");
    // The number 1 is compared as the text '1', so it matches '1' but not '01'.
    EXPECT_EQ(scalar("select decode(1, '1', 'match', 'no') from dual"), "match");
    // Here the first search value is a number, so '01' is read as 1 and matches.
    EXPECT_EQ(scalar("select decode('01', 1, 'match', 'no') from dual"), "match");
    // Unlike =, DECODE treats two nulls as a match.
    EXPECT_EQ(scalar("select decode(null, null, 'null', 'no') from dual"), "null");
    // 'x' must be converted to the number type of the search value, and that conversion fails.
    EXPECT_EQ(code(error("select decode('x', 1, 'match', 'no') from dual")), "ORA-01722");
}

TEST_F(ImplicitConversions, CaseOfLettersBeyondAscii)
{
    const struct {
        const char *expression;
        const char *value;
    } cases[] = {
        { "upper('\xC3\xA9t\xC3\xA9')", "\xC3\x89T\xC3\x89" }, // été
        { "lower('\xC3\x89T\xC3\x89')", "\xC3\xA9t\xC3\xA9" },
        { "upper('\xC5\x82\xC3\xB3"
          "d\xC5\xBA')",
            "\xC5\x81\xC3\x93"
            "D\xC5\xB9" }, // łódź
        { "lower('\xD0\x96\xD0\x81')", "\xD0\xB6\xD1\x91" }, // ЖЁ
        { "upper('\xCE\xB1\xCF\x82')", "\xCE\x91\xCE\xA3" }, // ας
        { "upper('\xC3\x97\xC3\xB7')", "\xC3\x97\xC3\xB7" }, // × ÷ stay
        { "upper('\xC3\x9F')", "\xC3\x9F" }, // ß stays
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(scalar(std::string("select ") + c.expression + " from dual"), c.value);
    }
}

TEST_F(ImplicitConversions, MixedTypesAndUngroupedColumnsAreRefused)
{
    const struct {
        const char *sql;
        const char *error;
    } cases[] = {
        { "select case when 1 = 1 then 1 else 'a' end from dual", "ORA-00932" },
        { "select case when 1 = 1 then 'a' else sysdate end from dual", "ORA-00932" },
        { "select coalesce(1, 'a') from dual", "ORA-00932" },
        { "select deptno from emp group by deptno having sal > 1000", "ORA-00979" },
        { "select e.ename from emp e, dept d where e.deptno = d.deptno(+) or d.loc = 'X'",
            "ORA-01719" },
        { "select cast(12345 as number(3)) from dual", "ORA-01438" },
        { "select cast(999.96 as number(4,1)) from dual", "ORA-01438" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        // Only the ORA code is compared, so a server wording its messages differently still
        // passes.
        EXPECT_EQ(code(error(c.sql)), c.error);
    }
    // What a server takes beside them.
    EXPECT_EQ(scalar("select case when 1 = 1 then 1 else null end from dual"), "1");
    EXPECT_EQ(scalar("select nvl(comm, 0) from emp where empno = 101"), "0");
    EXPECT_EQ(scalar("select coalesce(null, 2, 3) from dual"), "2");
    EXPECT_EQ(scalar("select deptno from emp group by deptno having max(sal) > 6000"), "10");
    // Rounding to the declared scale: 1.26 becomes 1.3, and -12.5 rounds away from zero to -13.
    EXPECT_EQ(scalar("select cast(1.26 as number(3,1)) from dual"), "1.3");
    EXPECT_EQ(scalar("select cast(-12.5 as number(3)) from dual"), "-13");
    // 999.94 rounds to 999.9, which fits four digits. The refused 999.96 rounds to 1000.0, which
    // needs five and so gives ORA-01438.
    EXPECT_EQ(scalar("select cast(999.94 as number(4,1)) from dual"), "999.9");
}

} // namespace
} // namespace qd::test
