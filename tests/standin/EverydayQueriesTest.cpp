// Queries that reports and scripts write, through the product's query: TO_TIMESTAMP with the
// format models, ROLLUP / CUBE / GROUPING SETS with GROUPING() and GROUPING_ID(), and the
// hierarchical extras (SYS_CONNECT_BY_PATH, CONNECT_BY_ROOT, CONNECT_BY_ISLEAF, ORDER SIBLINGS BY).
#include "ServerFidelityTestSupport.h"

namespace qd::test {
namespace {

using Rows = std::vector<std::string>;
using EverydayQueries = StandinQueryTest;

// Keeps the first nine characters of an error text, so "ORA-01843: ..." gives "ORA-01843" and
// tests compare codes rather than message wording. A shorter text comes back whole.
std::string code(const std::string &error)
{
    return error.substr(0, 9);
}

TEST_F(EverydayQueries, ToTimestampReadsTheFormatModelsWithFractions)
{
    // Each expression is run as select ... from dual and its text compared. For example,
    // to_timestamp('20240101', ...) + 1.5 adds a day and a half, giving 2024-01-02 12:00, and
    // trunc to 'MM' drops the day and time to give 2024-05-01 00:00:00.
    const struct {
        const char *expression;
        const char *text;
    } cases[] = {
        { "to_char(to_timestamp('2024-02-29 13:45:10.123456', 'YYYY-MM-DD HH24:MI:SS.FF'), "
          "'DD.MM.YYYY HH24:MI:SS.FF3')",
            "29.02.2024 13:45:10.123" },
        // The session's timestamp format, with X for the radix and a 12-hour clock.
        { "to_char(to_timestamp('05-MAR-24 01.02.03.5 PM'), 'YYYY-MM-DD HH24:MI:SS.FF2')",
            "2024-03-05 13:02:03.50" },
        { "to_char(to_timestamp('7/1/2023 8:05', 'MM/DD/YYYY HH24:MI'), 'YYYY-MM-DD "
          "HH24:MI:SS.FF')",
            "2023-07-01 08:05:00.000000000" },
        { "to_char(to_timestamp('2023-07-01 00:00:00.000000007', 'YYYY-MM-DD HH24:MI:SSXFF9'), "
          "'FF9')",
            "000000007" },
        { "to_char(to_timestamp('20240101', 'YYYYMMDD') + 1.5, 'YYYY-MM-DD HH24:MI')",
            "2024-01-02 12:00" },
        { "nvl(to_char(to_timestamp(null, 'YYYY')), 'null')", "null" },
        { "to_char(trunc(to_timestamp('2024-05-17 10:11:12.9', 'YYYY-MM-DD HH24:MI:SS.FF'), 'MM'), "
          "'YYYY-MM-DD HH24:MI:SS')",
            "2024-05-01 00:00:00" },
    };
    for (const auto &c : cases) {
        // Labels any failing comparison with the expression that produced it.
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(scalar(std::string("select ") + c.expression + " from dual"), c.text);
    }

    // Only the code prefix of each error is checked, through code().
    const struct {
        const char *expression;
        const char *code;
    } errors[] = {
        { "to_timestamp('2024-13-01', 'YYYY-MM-DD')", "ORA-01843" },
        { "to_timestamp('2024-01-01 10', 'YYYY-MM-DD')", "ORA-01830" },
        { "to_timestamp('abc', 'YYYY')", "ORA-01858" },
        { "to_timestamp('2024', 'YYYY ZZ')", "ORA-01821" },
        // A DATE has no fraction.
        { "to_date('2024-01-01 10:00:00.5', 'YYYY-MM-DD HH24:MI:SS.FF')", "ORA-01821" },
        { "to_char(sysdate, 'FF3')", "ORA-01821" },
    };
    for (const auto &c : errors) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(code(error(std::string("select ") + c.expression + " from dual")), c.code);
    }
}

TEST_F(EverydayQueries, ToTimestampValuesStoreCompareAndSort)
{
    // The drop runs quietly so that a table left by an earlier run does not make the create fail.
    runQuietly("drop table TS_EVENTS");
    run("create table TS_EVENTS (id number, at timestamp(6))");
    // The rows go in out of time order, so the sorted result below shows that ORDER BY compares
    // the timestamps with their fractions: .125 sorts before .250.
    run("insert into TS_EVENTS values (1, to_timestamp('2024-03-01 10:00:00.250000', "
        "'YYYY-MM-DD HH24:MI:SS.FF'))");
    run("insert into TS_EVENTS values (2, to_timestamp('2024-03-01 10:00:00.125', "
        "'YYYY-MM-DD HH24:MI:SS.FF'))");
    run("insert into TS_EVENTS values (3, to_timestamp('2024-02-28 23:59:59', "
        "'YYYY-MM-DD HH24:MI:SS'))");
    EXPECT_EQ(
        rows("select id, to_char(at, 'YYYY-MM-DD HH24:MI:SS.FF3') from TS_EVENTS order by at"),
        (Rows { "3|2024-02-28 23:59:59.000", "2|2024-03-01 10:00:00.125",
            "1|2024-03-01 10:00:00.250" }));
    // Only id 1, at .250 seconds, is later than .2 seconds on that day, while id 2 at .125 is
    // earlier.
    EXPECT_EQ(scalar("select count(*) from TS_EVENTS where at > to_timestamp("
                     "'2024-03-01 10:00:00.2', 'YYYY-MM-DD HH24:MI:SS.FF')"),
        "1");
    // TO_TIMESTAMP is described as a TIMESTAMP: the query shows it as it shows the column.
    const std::string column = scalar("select at from TS_EVENTS where id = 2");
    EXPECT_NE(column.find("2024"), std::string::npos) << column;
    // The same instant produced by to_timestamp must print exactly as the stored column did.
    EXPECT_EQ(scalar("select to_timestamp('2024-03-01 10:00:00.125', 'YYYY-MM-DD HH24:MI:SS.FF') "
                     "from dual"),
        column);
    run("drop table TS_EVENTS");
}

// Five sales rows: R1 sums to 10+20+5 = 35, R2 to 7+3 = 10, product A to 10+5+7 = 22, and all of
// them to 45.
class GroupingQueries : public StandinQueryTest {
protected:
    void SetUp() override
    {
        StandinQueryTest::SetUp();
        runQuietly("drop table GS_SALES");
        run("create table GS_SALES (region varchar2(5), product varchar2(5), amount number)");
        for (const char *row :
            { "'R1', 'A', 10", "'R1', 'B', 20", "'R1', 'A', 5", "'R2', 'A', 7", "'R2', 'C', 3" })
            run(std::string("insert into GS_SALES values (") + row + ")");
    }
    void TearDown() override
    {
        runQuietly("drop table GS_SALES");
        StandinQueryTest::TearDown();
    }
};

TEST_F(GroupingQueries, RollupCubeAndGroupingSetsGiveEachSetsRows)
{
    // GROUPING_ID weighs region as 2 and product as 1, so a region subtotal gives 0*2+1 = 1 and
    // the grand total gives 1*2+1 = 3. The nulls in the subtotal columns sort last.
    EXPECT_EQ(rows("select region, product, sum(amount), grouping(region), grouping(product), "
                   "grouping_id(region, product) from GS_SALES "
                   "group by rollup(region, product) order by region, product"),
        (Rows { "R1|A|15|0|0|0", "R1|B|20|0|0|0", "R1|(null)|35|0|1|1", "R2|A|7|0|0|0",
            "R2|C|3|0|0|0", "R2|(null)|10|0|1|1", "(null)|(null)|45|1|1|3" }));
    // CUBE adds the per-product totals across regions, the rows (null)|A|22 through (null)|C|3,
    // which ROLLUP leaves out.
    EXPECT_EQ(rows("select region, product, sum(amount) from GS_SALES "
                   "group by cube(region, product) order by region, product"),
        (Rows { "R1|A|15", "R1|B|20", "R1|(null)|35", "R2|A|7", "R2|C|3", "R2|(null)|10",
            "(null)|A|22", "(null)|B|20", "(null)|C|3", "(null)|(null)|45" }));
    // Only the three listed sets appear: per region, per product and the grand total, with no rows
    // for region and product together.
    EXPECT_EQ(rows("select region, product, sum(amount) from GS_SALES "
                   "group by grouping sets ((region), (product), ()) order by region, product"),
        (Rows { "R1|(null)|35", "R2|(null)|10", "(null)|A|22", "(null)|B|20", "(null)|C|3",
            "(null)|(null)|45" }));
    // A plain expression combines with every set of the ROLLUP after it.
    EXPECT_EQ(rows("select region, product, sum(amount) from GS_SALES "
                   "group by region, rollup(product) order by 1, 2"),
        (Rows { "R1|A|15", "R1|B|20", "R1|(null)|35", "R2|A|7", "R2|C|3", "R2|(null)|10" }));
    // Aggregates read the rows' own values; a qualified column is the grouped one.
    EXPECT_EQ(rows("select s.region, count(region), count(*) from GS_SALES s "
                   "group by rollup(region) order by s.region"),
        (Rows { "R1|3|3", "R2|2|2", "(null)|5|5" }));
    // HAVING and ORDER BY read the grouping too.
    EXPECT_EQ(rows("select nvl(region, 'ALL'), sum(amount) from GS_SALES "
                   "group by rollup(region, product) having grouping(product) = 1 "
                   "order by grouping(region), region"),
        (Rows { "R1|35", "R2|10", "ALL|45" }));
    // Without a rollup every expression is grouped in every row.
    EXPECT_EQ(rows("select region, grouping(region) from GS_SALES group by region order by 1"),
        (Rows { "R1|0", "R2|0" }));
    // GROUPING on a column outside the grouping, and a selected column missing from the ROLLUP,
    // are both refused with the same code.
    EXPECT_EQ(code(error("select region, grouping(amount) from GS_SALES group by rollup(region)")),
        "ORA-00979");
    EXPECT_EQ(code(error("select region, product, sum(amount) from GS_SALES "
                         "group by rollup(region)")),
        "ORA-00979");
}

// Ids 2 'B' and 3 'A' are stored against their names' order, and likewise 5 'Z' before 6 'Y'.
class TreeQueries : public StandinQueryTest {
protected:
    void SetUp() override
    {
        StandinQueryTest::SetUp();
        runQuietly("drop table CB_ORG");
        run("create table CB_ORG (id number primary key, parent number, name varchar2(10))");
        // Inserted so that rowid order differs from name order among siblings.
        for (const char *row :
            { "1, null, 'CEO'", "2, 1, 'B'", "3, 1, 'A'", "4, 2, 'X'", "5, 3, 'Z'", "6, 3, 'Y'" })
            run(std::string("insert into CB_ORG values (") + row + ")");
    }
    void TearDown() override
    {
        runQuietly("drop table CB_ORG");
        StandinQueryTest::TearDown();
    }
};

TEST_F(TreeQueries, PathsRootsLeavesAndSiblingOrder)
{
    // Ascending names put A before B under CEO and Y before Z under A. Only the three level-3 rows
    // are leaves.
    EXPECT_EQ(rows("select level, sys_connect_by_path(name, '/') path, connect_by_isleaf "
                   "from CB_ORG start with parent is null connect by prior id = parent "
                   "order siblings by name"),
        (Rows { "1|/CEO|0", "2|/CEO/A|0", "3|/CEO/A/Y|1", "3|/CEO/A/Z|1", "2|/CEO/B|0",
            "3|/CEO/B/X|1" }));
    // Descending names happen to match the stored order here, so this query and the next give the
    // same rows. The ascending query above is the one whose order differs from storage.
    EXPECT_EQ(rows("select name from CB_ORG start with parent is null "
                   "connect by prior id = parent order siblings by name desc"),
        (Rows { "CEO", "B", "X", "A", "Z", "Y" }));
    // Without ORDER SIBLINGS BY siblings come in the order they were stored.
    EXPECT_EQ(
        rows("select name from CB_ORG start with parent is null connect by prior id = parent"),
        (Rows { "CEO", "B", "X", "A", "Z", "Y" }));
    // Starting at parent = 1 makes B and A the roots of their own trees, so each path begins at
    // them, with the separator in front.
    EXPECT_EQ(rows("select connect_by_root name as root, name, sys_connect_by_path(id, ' > ') "
                   "from CB_ORG start with parent = 1 connect by prior id = parent "
                   "order siblings by id"),
        (Rows { "B|B| > 2", "B|X| > 2 > 4", "A|A| > 3", "A|Z| > 3 > 5", "A|Y| > 3 > 6" }));
    // WHERE filters the tree's rows after it is built; leaves stay leaves.
    EXPECT_EQ(rows("select name from CB_ORG where connect_by_isleaf = 1 "
                   "start with parent is null connect by prior id = parent order by name"),
        (Rows { "X", "Y", "Z" }));
    // Starting at parent = 3 yields Z and Y, neither of which has children, so each row is its own
    // root.
    EXPECT_EQ(rows("select name, connect_by_root name from CB_ORG start with parent = 3 "
                   "connect by prior id = parent order by connect_by_root name, name"),
        (Rows { "Y|Y", "Z|Z" }));

    // A hierarchy function without CONNECT BY, ORDER SIBLINGS BY without a hierarchy, and a column
    // used as the path separator are each refused with their own code.
    EXPECT_EQ(code(error("select sys_connect_by_path(name, '/') from CB_ORG")), "ORA-30002");
    EXPECT_EQ(code(error("select name from CB_ORG order siblings by name")), "ORA-30929");
    EXPECT_EQ(code(error("select sys_connect_by_path(name, name) from CB_ORG "
                         "start with parent is null connect by prior id = parent")),
        "ORA-30003");
}

} // namespace
} // namespace qd::test
