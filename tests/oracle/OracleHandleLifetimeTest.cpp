// Client handles over a long run: a program that logs on and off and opens and closes queries
// for days must give back every handle it takes, also when an allocation fails on the way.
#include "classlib/Exception.h"
#include "common/StandinSession.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qd;
using namespace qd::test;

namespace {

// One piece of work a long-running program repeats: a logon, a few statements, a logoff.
void workCycle(bool olderCalls)
{
    auto session = LogOnDemo(olderCalls);
    {
        TOracleQuery query;
        query.SetSession(session.get());
        query.SQL().SetText(QStringLiteral("select n, t, rowid from HANDLE_CYCLE where n > :low"));
        query.DeclareVariable(QStringLiteral("low"), SQLT_INT);
        query.SetVariable(QStringLiteral("low"), Variant(0));
        query.Execute();
        int rows = 0;
        while (!query.Eof()) {
            ++rows;
            query.Next();
        }
        EXPECT_EQ(rows, 3);
        query.Close();
        // The same query run again, without a close in between.
        query.Execute();
        query.Execute();
        // A statement the server refuses.
        query.SQL().SetText(QStringLiteral("select * from NO_SUCH_TABLE"));
        EXPECT_THROW(query.Execute(), Exception);
    }
    session->ExecSQL(QStringLiteral("update HANDLE_CYCLE set t = 'b' where n = 1"));
    session->Rollback();
    session->LogOff();
}

class HandleLifetime : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        auto session = LogOnDemo();
        CreateFreshTable(
            *session, QStringLiteral("HANDLE_CYCLE"), QStringLiteral("n number, t varchar2(10)"));
        RunSql(*session, QStringLiteral("insert into HANDLE_CYCLE values (1, 'a')"));
        RunSql(*session, QStringLiteral("insert into HANDLE_CYCLE values (2, 'a')"));
        RunSql(*session, QStringLiteral("insert into HANDLE_CYCLE values (3, 'a')"));
        session->Commit();
        session->LogOff();
    }
    void SetUp() override
    {
        ASSERT_TRUE(hooks.complete());
        // The shared environment is made at the first logon and stays: count from after it.
        workCycle(GetParam());
        baseline = hooks.liveHandles();
    }
    void TearDown() override { hooks.failHandleAllocations(0, 0); }

    const StandinHooks &hooks = StandinHooks::get();
    int baseline = 0;
};

TEST_P(HandleLifetime, ManyLogonsAndQueriesGiveBackEveryHandle)
{
    // Every cycle is counted against the baseline, so a handle left behind shows in the cycle
    // that left it; the cycles that follow catch one given back only now and then.
    for (int i = 0; i < 20; ++i) {
        workCycle(GetParam());
        ASSERT_EQ(hooks.liveHandles(), baseline) << "after cycle " << i;
    }
}

// Every allocation of a cycle is made to fail in turn: each failure is a clear error of the
// step that needed the handle (or is passed over where the handle is optional), never a crash,
// and what was allocated before it is given back.
TEST_P(HandleLifetime, AFailedAllocationIsAnErrorAndLeavesNothingBehind)
{
    int failures = 0;
    int skip = 0;
    for (;; ++skip) {
        ASSERT_LT(skip, 1000) << "a cycle should need far fewer handles";
        hooks.failHandleAllocations(skip, 1);
        try {
            workCycle(GetParam());
        } catch (const Exception &e) {
            ++failures;
            EXPECT_FALSE(e.Message().isEmpty());
        }
        const bool reached = hooks.failHandleAllocations(0, 0) == 0;
        ASSERT_EQ(hooks.liveHandles(), baseline) << "when allocation " << skip << " failed";
        if (!reached)
            break; // every allocation of the cycle has had its turn
    }
    EXPECT_GT(skip, 5);
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(BothClientModes, HandleLifetime, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &info) {
        return info.param ? std::string("OlderCalls") : std::string("HandleCalls");
    });

} // namespace
