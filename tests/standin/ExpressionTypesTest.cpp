// What the demo server says an expression's type is, through the product's query with its
// default fetch buffers (described size + 1): a value must arrive whole, never cut to the width
// of one branch; and the order it gives to nulls.
#include "ServerFidelityTestSupport.h"

namespace qd::test {
namespace {

using Rows = std::vector<std::string>;

class ExpressionTypes : public StandinQueryTest {
protected:
    // The rows of a query fetched into buffers of the described size; a value the fetch cut
    // short is marked "<cut>".
    Rows fetched(const std::string &sql)
    {
        TOracleQuery q;
        q.SetSession(session.get());
        q.SQL().SetText(QString::fromStdString(sql));
        q.Execute();
        Rows out;
        for (; !q.Eof(); q.Next()) {
            std::string row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                row += (i ? "|" : "") + q.FieldAsString(i).toStdString();
                if (q.FieldTruncated(i))
                    row += "<cut>";
            }
            out.push_back(row);
        }
        return out;
    }
    // The described size of the query's first column.
    int describedSize(const std::string &sql)
    {
        TOracleQuery q;
        q.SetSession(session.get());
        q.SQL().SetText(QString::fromStdString(sql));
        q.Describe();
        return q.FieldItem(0).dataSize;
    }
};

TEST_F(ExpressionTypes, EveryBranchOfAnExpressionFitsItsDescribedWidth)
{
    EXPECT_EQ(fetched("select ename, case when sal > 3000 then 'high' else 'normal' end from emp "
                      "where empno in (101, 104) order by empno"),
        (Rows { "HALVORSEN|high", "NOWAK|normal" }));
    const struct {
        const char *expression;
        const char *value;
        int size;
    } cases[] = {
        { "case when 1 = 1 then 'a' else 'abcdef' end", "a", 6 },
        { "case when 1 = 0 then 'a' when 1 = 0 then 'abc' else 'abcdef' end", "abcdef", 6 },
        { "case when 1 = 0 then null else 'abcdef' end", "abcdef", 6 },
        // A nested CASE is one branch of the outer one.
        { "case when 1 = 0 then 'a' else case when 1 = 1 then 'abcd' else 'b' end end", "abcd", 4 },
        { "case when ename like 'K%' then ename else 'someone with a long name' end",
            "someone with a long name", 24 },
        { "case when ename like 'H%' then ename else 'x' end", "HALVORSEN", 10 },
        { "nvl2(null, 'a', 'abcdef')", "abcdef", 6 },
        { "nvl2(comm, 'a', 'abcdef')", "abcdef", 6 },
        { "nvl(null, 'abcdef')", "abcdef", 6 },
        { "nvl('a', ename)", "a", 10 },
        { "coalesce(null, 'a', 'abcdef')", "a", 6 },
        { "decode(empno, 1, 'a', 'abcdef')", "abcdef", 6 },
        { "decode(empno, 101, 'a', 'abcdef')", "a", 6 },
        { "greatest('a', 'abcdef')", "abcdef", 6 },
        { "least('zz', 'abcdef')", "abcdef", 6 },
        // Characters of more than one byte: the width holds every character whole.
        { "substr('h\xC3\xA9llo', 2, 1)", "\xC3\xA9", 4 },
        { "substr('hello', 2, 1)", "e", 1 },
        { "lpad('\xC3\xA9', 3, '\xC3\xA9')", "\xC3\xA9\xC3\xA9\xC3\xA9", 12 },
        // The padded value itself beyond ASCII, with blanks.
        { "lpad('\xC3\xA9', 3)", "  \xC3\xA9", 12 },
        { "rpad('\xC3\xA9', 2)", "\xC3\xA9 ", 8 },
        { "lpad('a', 3)", "  a", 3 },
        { "translate('abc', 'abc', '\xC3\xA9\xC3\xA8\xC3\xAA')", "\xC3\xA9\xC3\xA8\xC3\xAA", 12 },
    };
    for (const auto &c : cases) {
        const std::string sql
            = std::string("select ") + c.expression + " from emp where empno = 101";
        SCOPED_TRACE(sql);
        EXPECT_EQ(fetched(sql), (Rows { c.value }));
        EXPECT_EQ(describedSize(sql), c.size);
    }
}

TEST_F(ExpressionTypes, SetOperatorsTablesAndViewsTakeTheWidestBranch)
{
    EXPECT_EQ(fetched("select 'a' from dual union all select 'abcdef' from dual"),
        (Rows { "a", "abcdef" }));
    EXPECT_EQ(fetched("select case when 1 = 1 then 'a' else 'ab' end from dual union all "
                      "select case when 1 = 0 then 'a' else 'abcdef' end from dual"),
        (Rows { "a", "abcdef" }));

    runQuietly("drop table ET_CASE");
    runQuietly("drop view ET_CASE_V");
    run("create table ET_CASE as select case when 1 = 0 then 'a' else 'abc' end x, "
        "nvl2(null, 'a', 'abcde') y from dual");
    EXPECT_EQ(rows("select data_type, data_length from user_tab_columns where table_name = "
                   "'ET_CASE' order by column_id"),
        (Rows { "CHAR|3", "CHAR|5" }));
    EXPECT_EQ(fetched("select x, y from ET_CASE"), (Rows { "abc|abcde" }));
    run("create view ET_CASE_V as select case when 1 = 0 then 'a' else 'abc' end x, "
        "case when ename like 'K%' then ename else 'someone with a long name' end y "
        "from emp where empno = 101");
    EXPECT_EQ(fetched("select x, y from ET_CASE_V"), (Rows { "abc|someone with a long name" }));
    EXPECT_EQ(fetched("select * from ET_CASE_V"), (Rows { "abc|someone with a long name" }));
    run("drop view ET_CASE_V");
    run("drop table ET_CASE");
}

TEST_F(ExpressionTypes, NullsSortLastAscendingAndFirstDescending)
{
    // COMM is null for five of the eight employees.
    EXPECT_EQ(rows("select ename, rank() over (order by comm desc) from emp order by 2, 1"),
        (Rows { "ANDERSEN|1", "HALVORSEN|1", "MORETTI|1", "OKAFOR|1", "TANAKA|1", "NOWAK|6",
            "SILVA|7", "DUBOIS|8" }));
    EXPECT_EQ(rows("select ename, row_number() over (order by comm, ename) from emp order by 2"),
        (Rows { "DUBOIS|1", "SILVA|2", "NOWAK|3", "ANDERSEN|4", "HALVORSEN|5", "MORETTI|6",
            "OKAFOR|7", "TANAKA|8" }));
    // Explicit NULLS FIRST / LAST, a partition and a window frame keep their meaning.
    EXPECT_EQ(rows("select ename, row_number() over (order by comm nulls first, ename) from emp "
                   "where deptno = 30 or comm is null order by 2"),
        (Rows { "ANDERSEN|1", "HALVORSEN|2", "MORETTI|3", "OKAFOR|4", "TANAKA|5", "SILVA|6",
            "NOWAK|7" }));
    EXPECT_EQ(rows("select ename, sum(comm) over (partition by deptno order by comm desc rows "
                   "between unbounded preceding and current row) from emp where deptno = 30 "
                   "order by 1"),
        (Rows { "NOWAK|350", "SILVA|470" }));
    EXPECT_EQ(rows("select ename, count(comm) over (order by comm desc rows between unbounded "
                   "preceding and current row) from emp where deptno in (10, 30) order by 2, 1"),
        (Rows { "HALVORSEN|0", "NOWAK|1", "SILVA|2", "DUBOIS|3" }));
    EXPECT_EQ(rows("select ename from emp where deptno in (10, 30) order by comm"),
        (Rows { "DUBOIS", "SILVA", "NOWAK", "HALVORSEN" }));
    EXPECT_EQ(rows("select ename from emp where deptno in (10, 30) order by comm desc"),
        (Rows { "HALVORSEN", "NOWAK", "SILVA", "DUBOIS" }));
}

} // namespace
} // namespace qd::test
