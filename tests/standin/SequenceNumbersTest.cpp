// Sequences live outside every transaction: NEXTVAL moves once per row, honours MAXVALUE,
// MINVALUE and CYCLE, is refused where a row has no number, and never hands a number out twice,
// whatever the sessions around it commit or roll back.
#include "StandinClient.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

using namespace qd::test::standin;

namespace {

// Every test starts logged on as DEMO with SN_S freshly created, so SN_S's first NEXTVAL in each
// test is 1 whatever earlier tests drew.
class SequenceNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs when the logon fails.
        ASSERT_EQ(a.logon("DEMO", "DEMO"), SUCCESS) << a.errorText();
        // Each sequence any test creates is dropped with the result ignored, because most of them
        // do not exist yet.
        for (const char *name : { "SN_S", "SN_MAX", "SN_CYCLE", "SN_DOWN", "SN_OPTS" })
            a.run(std::string("DROP SEQUENCE ") + name);
        // SN_T is dropped too, so the tests that create it do not meet a table left by an earlier
        // test.
        a.run("DROP TABLE SN_T");
        exec(a, "CREATE SEQUENCE SN_S");
    }

    // ASSERT_EQ inside a void helper returns only from exec, not from the test; the message
    // carries the statement and the server's text.
    static void exec(Connection &db, const std::string &sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    // The error a query's first fetch meets ("" when it gives a row).
    static std::string fetchError(Connection &db, const std::string &sql)
    {
        // The error may come when the statement executes or at its first fetch, and both are
        // returned as the server's text.
        Cursor c(db, sql);
        if (c.execute(0) != SUCCESS)
            return c.errorText();
        // Only ERROR counts, so a query that fetches no row also gives the empty string.
        return c.fetch(1) == ERROR ? c.errorText() : std::string();
    }

    static std::string one(Connection &db, const std::string &sql)
    {
        const TextRows rows = fetchRows(db, sql);
        // A placeholder instead of indexing keeps a wrong shape readable in the failed comparison,
        // since no real value equals it.
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<not one value>";
    }

    // The one session each test uses unless it opens another.
    Connection a;
};

} // namespace

TEST_F(SequenceNumbers, NextvalMovesOncePerRow)
{
    // Both NEXTVALs in a row give the same number, and CURRVAL in that row gives it too.
    EXPECT_EQ(fetchRows(a, "select sn_s.nextval, sn_s.nextval, sn_s.currval from dual"),
        TextRows({ { "1", "1", "1" } }));
    // The statement run again is at its next row.
    EXPECT_EQ(fetchRows(a, "select sn_s.nextval, sn_s.nextval, sn_s.currval from dual"),
        TextRows({ { "2", "2", "2" } }));
    // The table gets three rows: one from VALUES and two from the select that ROWNUM limits to
    // two.
    exec(a, "CREATE TABLE SN_T (A NUMBER, B NUMBER)");
    exec(a, "insert into sn_t values (sn_s.nextval, sn_s.nextval)");
    // Each row of a query has a number of its own.
    exec(a, "insert into sn_t select sn_s.nextval, sn_s.nextval from emp where rownum <= 2");
    // The VALUES row drew 3 for both columns and the two selected rows drew 4 and 5.
    EXPECT_EQ(fetchRows(a, "select a, b from sn_t order by a"),
        TextRows({ { "3", "3" }, { "4", "4" }, { "5", "5" } }));
    // PL/SQL's expressions each draw.
    EXPECT_EQ(blockResult(a,
                  "declare x number := sn_s.nextval; begin :r := x || ',' || "
                  "sn_s.nextval; end;"),
        "6,7");
}

TEST_F(SequenceNumbers, NextvalWhereNoRowHasANumberIsOra02287)
{
    // NEXTVAL or CURRVAL here sits in WHERE or GROUP BY, where no single row owns the number.
    for (const char *sql : { "select 1 from dual where sn_s.nextval > 0",
             "select count(*) from emp group by sn_s.nextval",
             "delete from emp where empno = sn_s.nextval",
             "update emp set sal = sal where empno = sn_s.currval" }) {
        EXPECT_EQ(a.run(sql), ERROR) << sql;
        EXPECT_EQ(a.errorText(), "ORA-02287: sequence number not allowed here") << sql;
    }
    // Nothing was drawn by the refused statements.
    EXPECT_EQ(one(a, "select sn_s.nextval from dual"), "1");
}

TEST_F(SequenceNumbers, MaxvalueEndsASequenceAndCycleStartsItAgain)
{
    // The default start is 1, so two draws reach MAXVALUE.
    exec(a, "create sequence sn_max maxvalue 2");
    EXPECT_EQ(one(a, "select sn_max.nextval from dual"), "1");
    EXPECT_EQ(one(a, "select sn_max.nextval from dual"), "2");
    // The third draw passes MAXVALUE 2 and fails at execution or fetch.
    EXPECT_EQ(fetchError(a, "select sn_max.nextval from dual"),
        "ORA-08004: sequence SN_MAX.NEXTVAL exceeds MAXVALUE and cannot be instantiated");
    // A spent sequence stays spent.
    EXPECT_EQ(fetchError(a, "select sn_max.nextval from dual"),
        "ORA-08004: sequence SN_MAX.NEXTVAL exceeds MAXVALUE and cannot be instantiated");

    // NOCACHE is needed: the default cache of 20 is larger than this cycle of three, which CREATE
    // refuses (see OptionsTheServerRefuses).
    exec(a, "create sequence sn_cycle start with 2 minvalue 1 maxvalue 3 cycle nocache");
    std::string seen;
    // Start 2, then 3, then past MAXVALUE back to MINVALUE 1, then 2 and 3: "23123".
    for (int i = 0; i < 5; ++i)
        seen += one(a, "select sn_cycle.nextval from dual");
    EXPECT_EQ(seen, "23123");

    // Counting down from 2 gives 2 and 1, and the third draw would be 0, below MINVALUE 1.
    exec(a, "create sequence sn_down increment by -1 start with 2 minvalue 1 maxvalue 5");
    EXPECT_EQ(one(a, "select sn_down.nextval from dual"), "2");
    EXPECT_EQ(one(a, "select sn_down.nextval from dual"), "1");
    EXPECT_EQ(fetchError(a, "select sn_down.nextval from dual"),
        "ORA-08004: sequence SN_DOWN.NEXTVAL goes below MINVALUE and cannot be instantiated");
}

TEST_F(SequenceNumbers, OptionsTheServerRefuses)
{
    // Each statement must fail with exactly its error text.
    const struct {
        const char *sql;
        const char *error;
    } cases[] = {
        { "create sequence sn_opts minvalue 5 maxvalue 5",
            "ORA-04004: MINVALUE must be less than MAXVALUE" },
        { "create sequence sn_opts start with 0 minvalue 1",
            "ORA-04006: START WITH cannot be less than MINVALUE" },
        { "create sequence sn_opts start with 9 maxvalue 5",
            "ORA-04008: START WITH cannot be more than MAXVALUE" },
        { "create sequence sn_opts cache 1",
            "ORA-04010: the number of values to CACHE must be greater than 1" },
        // A descending sequence's highest number is -1 unless given.
        { "create sequence sn_opts increment by -1 minvalue 1",
            "ORA-04004: MINVALUE must be less than MAXVALUE" },
        // The default cache of 20 does not fit a cycle of three numbers.
        { "create sequence sn_opts maxvalue 3 cycle",
            "ORA-04013: number to CACHE must be less than one cycle" },
    };
    // No case creates SN_OPTS, so every case can use the same name.
    for (const auto &c : cases) {
        EXPECT_EQ(a.run(c.sql), ERROR) << c.sql;
        EXPECT_EQ(a.errorText(), c.error) << c.sql;
    }
}

TEST_F(SequenceNumbers, TheDictionaryShowsTheDefinition)
{
    exec(a, "create sequence sn_opts start with 5 increment by 5 maxvalue 100 cycle cache 4 order");
    // Ordered by name, SN_OPTS comes before SN_S; SN_S shows every default, and LAST_NUMBER of
    // SN_OPTS is its START WITH before any draw.
    EXPECT_EQ(fetchRows(a,
                  "select min_value, max_value, increment_by, cycle_flag, order_flag, cache_size, "
                  "last_number from user_sequences where sequence_name in ('SN_S', 'SN_OPTS') "
                  "order by sequence_name"),
        TextRows({ { "1", "100", "5", "Y", "Y", "4", "5" },
            { "1", "9999999999999999999999999999", "1", "N", "N", "20", "1" } }));
    // One draw moves LAST_NUMBER by one increment of 5, from 5 to 10.
    one(a, "select sn_opts.nextval from dual");
    EXPECT_EQ(
        one(a, "select last_number from user_sequences where sequence_name = 'SN_OPTS'"), "10");
}

TEST_F(SequenceNumbers, ARollbackHandsNoNumberOutAgain)
{
    exec(a, "CREATE TABLE SN_T (A NUMBER, B NUMBER)");
    // This draws 1, which the rollback does not give back.
    exec(a, "insert into sn_t values (sn_s.nextval, 0)");
    ASSERT_EQ(a.rollback(), SUCCESS);
    EXPECT_EQ(one(a, "select sn_s.nextval from dual"), "2");
    // Neither does a rollback to a savepoint, nor a block that fails.
    exec(a, "savepoint sp");
    exec(a, "insert into sn_t values (sn_s.nextval, 0)");
    exec(a, "rollback to sp");
    // 'x' cannot become a NUMBER, so the block fails with ORA-01722.
    EXPECT_EQ(a.run("begin insert into sn_t values (sn_s.nextval, 'x'); end;"), ERROR);
    EXPECT_EQ(a.errorCode(), 1722);
    EXPECT_EQ(one(a, "select sn_s.nextval from dual"), "5");
}

TEST_F(SequenceNumbers, SessionsNeverWaitForEachOtherAndNeverShareANumber)
{
    exec(a, "CREATE TABLE SN_T (A NUMBER, B NUMBER)");
    Connection b;
    ASSERT_EQ(b.logon("DEMO", "DEMO"), SUCCESS) << b.errorText();
    // A holds an uncommitted change of the schema and a drawn number.
    exec(a, "insert into sn_t values (sn_s.nextval, 0)");
    // B draws 2 while A's insert still holds 1 uncommitted, and B does not wait for A.
    EXPECT_EQ(one(b, "select sn_s.nextval from dual"), "2");
    ASSERT_EQ(a.rollback(), SUCCESS);
    // A's rollback returns nothing to the sequence: B goes on with 3 and A with 4.
    EXPECT_EQ(one(b, "select sn_s.nextval from dual"), "3");
    EXPECT_EQ(one(a, "select sn_s.nextval from dual"), "4");

    // Drawn side by side, every number comes once.
    auto draw = [](Connection *db) {
        // Each caller draws 50 numbers on its own connection.
        std::vector<std::string> got;
        for (int i = 0; i < 50; ++i)
            got.push_back(one(*db, "select sn_s.nextval from dual"));
        return got;
    };
    // std::launch::async runs B's draws on another thread while A draws on this one, and each
    // connection stays with one thread.
    auto other = std::async(std::launch::async, draw, &b);
    const std::vector<std::string> mine = draw(&a);
    // The set also takes out any number A drew twice.
    std::set<std::string> all(mine.begin(), mine.end());
    for (const std::string &n : other.get())
        EXPECT_TRUE(all.insert(n).second) << "number " << n << " came twice";
    // 50 draws each and 100 distinct numbers mean no number came twice, within one session or
    // across both.
    EXPECT_EQ(all.size(), 100u);
}

TEST_F(SequenceNumbers, ASequenceMadeAgainStartsOver)
{
    // Draws 1 and 2, so a new sequence that kept its state would give 3.
    one(a, "select sn_s.nextval from dual");
    one(a, "select sn_s.nextval from dual");
    exec(a, "drop sequence sn_s");
    exec(a, "create sequence sn_s");
    EXPECT_EQ(one(a, "select sn_s.nextval from dual"), "1");
}
