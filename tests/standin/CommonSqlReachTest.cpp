// Common SQL the demo server either answers as a server does (row limiting, NEXT_DAY, LENGTHB)
// or refuses with the error for an unimplemented feature, never with a wrong answer.
#include "ServerFidelityTestSupport.h"

namespace qd::test {
namespace {

using Rows = std::vector<std::string>;
using CommonSqlReach = StandinQueryTest;

// Keeps the first nine characters, "ORA-" and five digits, so "ORA-03001: ..." gives "ORA-03001".
// Shorter text comes back whole.
std::string code(const std::string &error)
{
    return error.substr(0, 9);
}

TEST_F(CommonSqlReach, OffsetAndFetchLimitTheRows)
{
    // OFFSET 2 skips the first two employees by number, and FETCH NEXT 2 keeps the two after them.
    EXPECT_EQ(rows("select ename from emp order by empno offset 2 rows fetch next 2 rows only"),
        (Rows { "MORETTI", "NOWAK" }));
    EXPECT_EQ(rows("select ename from emp order by empno fetch first 1 row only"),
        (Rows { "HALVORSEN" }));
    // With eight rows in EMP, skipping six of the descending order leaves the two lowest employee
    // numbers.
    EXPECT_EQ(rows("select ename from emp order by empno desc offset 6 rows"),
        (Rows { "OKAFOR", "HALVORSEN" }));
    EXPECT_EQ(rows("select ename from emp order by empno fetch first 0 rows only"), Rows {});
    // The limit applies inside the subquery to the two highest salaries, before the outer ORDER BY
    // sorts them by name.
    EXPECT_EQ(rows("select * from (select ename from emp order by sal desc fetch first 2 rows "
                   "only) order by 1"),
        (Rows { "HALVORSEN", "OKAFOR" }));
    // WITH TIES and PERCENT row limits are refused with ORA-03001 rather than answered.
    EXPECT_EQ(code(error("select ename from emp order by sal fetch first 2 rows with ties")),
        "ORA-03001");
    EXPECT_EQ(code(error("select ename from emp order by sal fetch first 10 percent rows only")),
        "ORA-03001");
}

TEST_F(CommonSqlReach, NextDayAndLengthb)
{
    // 2024-01-01 was a Monday.
    const struct {
        const char *expression;
        const char *value;
    } cases[] = {
        { "to_char(next_day(date '2024-01-01', 'FRIDAY'), 'YYYY-MM-DD')", "2024-01-05" },
        { "to_char(next_day(date '2024-01-05', 'fri'), 'YYYY-MM-DD')", "2024-01-12" },
        { "to_char(next_day(to_date('2024-01-31 10:30', 'YYYY-MM-DD HH24:MI'), 'Monday'), "
          "'YYYY-MM-DD HH24:MI')",
            "2024-02-05 10:30" },
        { "lengthb('h\xC3\xA9llo')", "6" },
        { "length('h\xC3\xA9llo')", "5" },
        { "lengthb(12.5)", "4" },
        { "nvl(to_char(lengthb('')), 'null')", "null" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(scalar(std::string("select ") + c.expression + " from dual"), c.value);
    }
    // A day name the server does not know gives ORA-01846.
    EXPECT_EQ(code(error("select next_day(sysdate, 'FUNDAY') from dual")), "ORA-01846");
}

TEST_F(CommonSqlReach, WhatIsOutOfReachIsRefused)
{
    const char *refused[] = {
        "select sysdate + interval '1' day from dual",
        "select count(*) from emp where sal > all (select sal from emp where deptno = 30)",
        "select count(*) from emp where deptno = any (select deptno from dept)",
        "select count(*) from emp where sal < some (1000, 2000)",
        "select stddev(sal) from emp",
        "select variance(sal) from emp",
        "select timestamp '2020-01-01 10:00:00.5' from dual",
    };
    for (const char *sql : refused) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(code(error(sql)), "ORA-03001");
    }
    // A change limited by ROWNUM: refused, and nothing is deleted.
    runQuietly("drop table CSR_ROWS");
    run("create table CSR_ROWS as select empno from emp");
    EXPECT_EQ(code(error("delete from CSR_ROWS where rownum <= 2")), "ORA-03001");
    // All eight copied rows remain, so the refused DELETE removed none.
    EXPECT_EQ(scalar("select count(*) from CSR_ROWS"), "8");
    run("drop table CSR_ROWS");
    // A UNION ALL and a count of ALL values are no comparisons.
    EXPECT_EQ(scalar("select count(all comm) from emp"), "3");
}

} // namespace
} // namespace qd::test
