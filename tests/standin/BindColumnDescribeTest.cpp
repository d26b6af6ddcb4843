// A select-list item that is a bind variable alone describes as the server describes it: by the
// bind's type (a number as NUMBER, a date as DATE, text as VARCHAR2 of the bind's room), not as
// the widest text column.
#include "common/StandinSession.h"

#include "oracle/OracleCI.h"
#include "oracle/OracleCodes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qd;
using namespace qd::test;

namespace {

class BindColumnDescribe : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { session = LogOnDemo(GetParam()); }
    void TearDown() override { LogOffQuietly(session); }
    std::unique_ptr<TOracleSession> session;
};

TEST_P(BindColumnDescribe, ABindAloneTakesItsBindsType)
{
    TOracleQuery query;
    query.SetSession(session.get());
    query.SQL().Add(QStringLiteral("select :n, :t, :n + 1 plus_one from dual"));
    query.DeclareVariable(QStringLiteral("N"), SQLT_FLT);
    query.DeclareVariable(QStringLiteral("T"), SQLT_STR);
    query.SetVariable(QStringLiteral("N"), Variant(42.0));
    query.SetVariable(QStringLiteral("T"), Variant(QStringLiteral("abc")));
    query.Execute();
    ASSERT_EQ(query.FieldCount(), 3);
    EXPECT_EQ(query.FieldInternalType(0), SQLT_NUM);
    EXPECT_EQ(query.Field(0).AsString(), QStringLiteral("42"));
    EXPECT_EQ(query.FieldInternalType(1), SQLT_CHR);
    EXPECT_GE(query.FieldSize(1), 3);
    EXPECT_LE(query.FieldSize(1), 4000);
    EXPECT_EQ(query.Field(1).AsString(), QStringLiteral("abc"));
    // An expression over a bind is not a bind alone: it keeps the dialect's own describe.
    EXPECT_EQ(query.FieldName(2), QStringLiteral("PLUS_ONE"));
    query.Close();
}

INSTANTIATE_TEST_SUITE_P(BothClientModes, BindColumnDescribe, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &info) {
        return info.param ? std::string("OlderCalls") : std::string("HandleCalls");
    });

} // namespace
