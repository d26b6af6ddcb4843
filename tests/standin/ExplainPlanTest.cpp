// EXPLAIN PLAN on the stand-in: the plan rows it writes, in the session's transaction, and what
// it refuses.
#include "StandinClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qd::test::standin;

namespace {

// Logs on as DEMO for each test. The rollback in TearDown discards the plan rows and changes that
// each test leaves behind.
class StandinExplainPlan : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText(); }
    void TearDown() override { db.rollback(); }

    // Every row's columns joined with ",", the rows with "|"; "~" for a null.
    std::string rows(const std::string &sql)
    {
        Cursor c(db, sql);
        // An error comes back in parentheses in place of the rows, so a mismatch shows the
        // message.
        if (c.execute(0) != SUCCESS)
            return "(" + c.errorText() + ")";
        const FetchedText fetched = fetchAsText(c, 256);
        if (fetched.status != NO_DATA)
            return "(" + c.errorText() + ")";
        std::string out;
        for (const auto &row : fetched.rows) {
            if (!out.empty())
                out += "|";
            for (size_t i = 0; i < row.size(); ++i)
                out += (i ? "," : "") + row[i].value_or("~");
        }
        return out;
    }

    // The plan of a statement as an indented tree, a line per row: operation, options and
    // object, two blanks further in per level.
    std::string tree(const std::string &statement)
    {
        // Clearing plan_table first means only this statement's plan rows are read back.
        db.run("delete from plan_table");
        if (db.run("explain plan for " + statement) != SUCCESS)
            return "(" + db.errorText() + ")";
        Cursor c(db,
            "select id, parent_id, operation, options, object_name from plan_table order by id");
        if (c.execute(0) != SUCCESS)
            return "(" + c.errorText() + ")";
        const FetchedText fetched = fetchAsText(c, 256);
        std::vector<int> depth;
        std::string out;
        for (const auto &row : fetched.rows) {
            // depth is indexed by id, so this relies on ids running 0, 1, 2 in order. For example,
            // id 0 has no parent and is level 0, id 1 under 0 is level 1, and id 2 under 1 is
            // level 2, indented four blanks. A parent not yet seen makes at() throw.
            const int level = row[1] ? depth.at(std::stoul(*row[1])) + 1 : 0;
            depth.push_back(level);
            out += std::string(size_t(2 * level), ' ') + row[2].value_or("");
            // Options and object name are appended only when present, as in "TABLE ACCESS" plus "
            // FULL" plus " EMP".
            for (size_t i : { 3u, 4u })
                if (row[i])
                    out += " " + *row[i];
            out += "\n";
        }
        return out;
    }

    Connection db;
};

} // namespace

TEST_F(StandinExplainPlan, ThePlanIsTheAccessPathTheStatementRunsWith)
{
    struct Case {
        const char *statement;
        const char *plan;
    };
    // Each plan is the whole indented tree that tree() builds, with the statement row at the top
    // and a newline after every row.
    const Case cases[] = {
        { "select * from emp", "SELECT STATEMENT\n  TABLE ACCESS FULL EMP\n" },
        { "select * from emp where empno = 101",
            "SELECT STATEMENT\n  TABLE ACCESS BY INDEX ROWID EMP\n    INDEX UNIQUE SCAN PK_EMP\n" },
        { "select empno from emp where empno = 101",
            "SELECT STATEMENT\n  INDEX UNIQUE SCAN PK_EMP\n" },
        { "select * from emp where deptno = 10",
            "SELECT STATEMENT\n  TABLE ACCESS BY INDEX ROWID EMP\n    INDEX RANGE SCAN "
            "EMP_DEPTNO_IX\n" },
        { "select * from emp order by sal",
            "SELECT STATEMENT\n  SORT ORDER BY\n    TABLE ACCESS FULL EMP\n" },
        { "select job, count(*) from emp group by job",
            "SELECT STATEMENT\n  HASH GROUP BY\n    TABLE ACCESS FULL EMP\n" },
        { "select count(*) from dept",
            "SELECT STATEMENT\n  SORT AGGREGATE\n    INDEX FULL SCAN PK_DEPT\n" },
        { "select distinct job from emp",
            "SELECT STATEMENT\n  SORT UNIQUE\n    TABLE ACCESS FULL EMP\n" },
        { "select ename from emp union all select dname from dept",
            "SELECT STATEMENT\n  UNION-ALL\n    INDEX FULL SCAN UK_EMP_ENAME\n    TABLE ACCESS "
            "FULL DEPT\n" },
        { "select * from emp where sal > (select avg(sal) from emp)",
            "SELECT STATEMENT\n  FILTER\n    TABLE ACCESS FULL EMP\n    VIEW\n      TABLE ACCESS "
            "FULL EMP\n" },
        { "select 1 from dual", "SELECT STATEMENT\n  FAST DUAL\n" },
        // Hints change the path.
        { "select /*+ full(emp) */ * from emp where empno = 101",
            "SELECT STATEMENT\n  TABLE ACCESS FULL EMP\n" },
        { "select /*+ no_index(e pk_emp) */ * from emp e where empno = 101",
            "SELECT STATEMENT\n  TABLE ACCESS FULL EMP\n" },
        { "select /*+ index(e) */ * from emp e where deptno = 10",
            "SELECT STATEMENT\n  TABLE ACCESS BY INDEX ROWID EMP\n    INDEX RANGE SCAN "
            "EMP_DEPTNO_IX\n" },
        { "select /*+ index(e pk_emp) */ ename from emp e",
            "SELECT STATEMENT\n  TABLE ACCESS BY INDEX ROWID EMP\n    INDEX FULL SCAN PK_EMP\n" },
        // A hint SQLite cannot follow (no such index, no such table) changes nothing.
        { "select /*+ index(e no_such_ix) full(x) */ * from emp e where empno = 101",
            "SELECT STATEMENT\n  TABLE ACCESS BY INDEX ROWID EMP\n    INDEX UNIQUE SCAN PK_EMP\n" },
        // The join in the written order: every department, its employees through the index.
        { "select /*+ ordered */ d.dname, e.ename from dept d, emp e where e.deptno = d.deptno",
            "SELECT STATEMENT\n  NESTED LOOPS\n    TABLE ACCESS FULL DEPT\n    TABLE ACCESS BY "
            "INDEX ROWID EMP\n      INDEX RANGE SCAN EMP_DEPTNO_IX\n" },
        { "select /*+ ordered full(e) */ d.dname, e.ename from dept d join emp e on e.deptno = "
          "d.deptno",
            "SELECT STATEMENT\n  NESTED LOOPS\n    TABLE ACCESS FULL DEPT\n    TABLE ACCESS FULL "
            "EMP\n" },
        // A join over columns without an index: SQLite hashes the inner side for the statement.
        { "select /*+ ordered */ d.dname, e.ename from dept d, emp e where e.job = d.loc",
            "SELECT STATEMENT\n  HASH JOIN\n    TABLE ACCESS FULL DEPT\n    TABLE ACCESS FULL "
            "EMP\n" },
        { "update emp set sal = sal where empno = 101",
            "UPDATE STATEMENT\n  UPDATE EMP\n    TABLE ACCESS BY INDEX ROWID EMP\n      INDEX "
            "UNIQUE SCAN PK_EMP\n" },
        { "delete /*+ full(emp) */ from emp where deptno = 10",
            "DELETE STATEMENT\n  DELETE EMP\n    TABLE ACCESS FULL EMP\n" },
    };
    // The statement is printed beside a mismatch so that the failing case can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(tree(c.statement), c.plan) << c.statement;
}

TEST_F(StandinExplainPlan, CostAndCardinalityFollowTheRowCount)
{
    // 20000 rows with grp = mod(level, 50) give 50 keys of 20000 / 50 = 400 rows each, the
    // cardinality that the index plan below reports.
    ASSERT_EQ(db.run("create table qp_rows (id number(9) primary key, grp number(9), pad "
                     "varchar2(20))"),
        SUCCESS)
        << db.errorText();
    // The index on grp is what lets the unhinted equality on grp below use a range scan.
    ASSERT_EQ(db.run("create index qp_rows_grp on qp_rows (grp)"), SUCCESS) << db.errorText();
    ASSERT_EQ(db.run("insert into qp_rows select level, mod(level, 50), 'x' from dual connect by "
                     "level <= 20000"),
        SUCCESS)
        << db.errorText();
    // Clears plan_table, explains the statement and returns each plan row's operation, options,
    // cost and cardinality, with "~" for a null.
    auto costs = [&](const std::string &statement) {
        db.run("delete from plan_table");
        EXPECT_EQ(db.run("explain plan for " + statement), SUCCESS) << db.errorText();
        return rows("select operation, options, cost, cardinality from plan_table order by id");
    };
    // A full scan: every row; its cost grows with them.
    EXPECT_EQ(costs("select /*+ full(q) */ * from qp_rows q where grp = 7"),
        "SELECT STATEMENT,~,52,20000|TABLE ACCESS,FULL,52,20000");
    // An equality on a non-unique index: the rows of one of its 50 keys, far cheaper.
    EXPECT_EQ(costs("select * from qp_rows q where grp = 7"),
        "SELECT STATEMENT,~,43,400|TABLE ACCESS,BY INDEX ROWID,43,400|INDEX,RANGE SCAN,3,400");
    // The key: one row.
    EXPECT_EQ(costs("select * from qp_rows where id = 5"),
        "SELECT STATEMENT,~,1,1|TABLE ACCESS,BY INDEX ROWID,1,1|INDEX,UNIQUE SCAN,1,1");
    // The rule hint has no cost.
    EXPECT_EQ(costs("select /*+ rule */ * from qp_rows where id = 5"),
        "SELECT STATEMENT,~,~,~|TABLE ACCESS,BY INDEX ROWID,~,~|INDEX,UNIQUE SCAN,~,~");
    // The drop commits: the plans go first.
    db.run("delete from plan_table");
    ASSERT_EQ(db.run("drop table qp_rows"), SUCCESS) << db.errorText();
}

TEST_F(StandinExplainPlan, HintedStatementsRunWithTheirRowsUnchanged)
{
    // Each pair holds a plain query and the same query with hints, and the hinted form must return
    // exactly the same rows. The last pair's "--+" hint ends at its newline.
    const char *const pairs[][2] = {
        { "select ename from emp where deptno = 10 order by ename",
            "select /*+ full(emp) */ ename from emp where deptno = 10 order by ename" },
        { "select ename from emp e where empno > 0 order by ename",
            "select /*+ index(e pk_emp) */ ename from emp e where empno > 0 order by ename" },
        { "select d.dname, e.ename from emp e, dept d where e.deptno = d.deptno order by 1, 2",
            "select /*+ ordered no_index(d) */ d.dname, e.ename from emp e, dept d where e.deptno "
            "= d.deptno order by 1, 2" },
        { "select count(*) from emp where deptno = 20",
            "select --+ index(emp emp_deptno_ix)\n count(*) from emp where deptno = 20" },
    };
    for (const auto &pair : pairs) {
        const std::string plain = rows(pair[0]);
        // Guards against both sides having no rows, which would compare equal without checking
        // anything.
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(rows(pair[1]), plain) << pair[1];
    }
    // A hinted change changes the same rows.
    ASSERT_EQ(db.run("update /*+ full(emp) */ emp set sal = sal + 1 where empno = 101"), SUCCESS)
        << db.errorText();
    // After the hinted update, exactly one row with key 101 is still there.
    EXPECT_EQ(rows("select count(*) from emp where empno = 101"), "1");
}

TEST_F(StandinExplainPlan, WritesTheTreeUnderTheStatementIdInTheTransaction)
{
    // The doubled quote makes the statement id it's, which the query below filters on.
    ASSERT_EQ(
        db.run("EXPLAIN PLAN SET STATEMENT_ID = 'it''s' FOR select * from emp where deptno = 10"),
        SUCCESS)
        << db.errorText();
    // The ids and parents chain 0 to 1 to 2: the statement, then the table access by rowid, then
    // the range scan, each at position 1.
    EXPECT_EQ(
        rows("select id, parent_id, operation, options, object_name, position from plan_table "
             "where statement_id = 'it''s' order by id"),
        "0,~,SELECT STATEMENT,~,~,1|1,0,TABLE ACCESS,BY INDEX ROWID,EMP,1|2,1,INDEX,RANGE "
        "SCAN,EMP_DEPTNO_IX,1");
    // The user's own tables do not list it.
    EXPECT_EQ(rows("select count(*) from user_tables where table_name = 'PLAN_TABLE'"), "0");
    // A rollback takes the plan away; the table stays.
    ASSERT_EQ(db.rollback(), SUCCESS);
    // After the rollback, plan_table can still be queried but holds no rows.
    EXPECT_EQ(rows("select count(*) from plan_table"), "0");
}

TEST_F(StandinExplainPlan, TheRuleHintHasNoCostAndChangesAreExplainedNotRun)
{
    // The hint is written in capitals here. Its root row gets RULE as the optimizer and a null
    // position.
    ASSERT_EQ(db.run("explain plan for select /*+ RULE */ ename from emp"), SUCCESS)
        << db.errorText();
    EXPECT_EQ(rows("select position, optimizer from plan_table where id = 0"), "~,RULE");
    // The row count before the explained delete, compared afterwards to show that the delete was
    // not run.
    const std::string before = rows("select count(*) from emp");
    ASSERT_NE(before, "0");
    ASSERT_EQ(db.run("explain plan for delete from emp"), SUCCESS) << db.errorText();
    EXPECT_EQ(rows("select count(*) from emp"), before);
    // The plan still records the delete: the row with id 1 is a DELETE on EMP.
    EXPECT_EQ(rows("select operation, object_name from plan_table where id = 1 and "
                   "operation = 'DELETE'"),
        "DELETE,EMP");
}

TEST_F(StandinExplainPlan, RefusesWhatItCannotExplain)
{
    // An explained insert and a missing FOR keyword fail with the same code, and an unknown table
    // fails with another.
    EXPECT_NE(db.run("explain plan for insert into dept values (60, 'A', 'B')"), SUCCESS);
    EXPECT_EQ(db.errorCode(), 905);
    EXPECT_NE(db.run("explain plan for select * from no_such_table"), SUCCESS);
    EXPECT_EQ(db.errorCode(), 942);
    EXPECT_NE(db.run("explain plan select * from emp"), SUCCESS);
    EXPECT_EQ(db.errorCode(), 905);
}
