// A compound query (UNION, UNION ALL, INTERSECT, MINUS) describes each column with the widest of
// its members: the product sizes its fetch buffers from the describe, so a column sized by the
// first member alone cuts every longer value of a later member short.
#include "common/StandinSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace qd;
using namespace qd::test;

namespace {

// Runs with the handle calls (false) and with the older cursor calls (true).
class CompoundDescribe : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks the older calls (true) or the handle calls (false). Both tables have the
    // same three column names, narrow in one and wide in the other, and each gets one committed
    // row.
    void SetUp() override
    {
        session = LogOnDemo(GetParam());
        CreateFreshTable(*session, QStringLiteral("COMPOUND_NARROW"),
            QStringLiteral("code varchar2(3), amount number(5,2), born date"));
        CreateFreshTable(*session, QStringLiteral("COMPOUND_WIDE"),
            QStringLiteral("code varchar2(40), amount number, born timestamp"));
        RunSql(*session,
            QStringLiteral("insert into compound_narrow values ('abc', 1.5, "
                           "to_date('2020-01-02', 'YYYY-MM-DD'))"));
        RunSql(*session,
            QStringLiteral("insert into compound_wide values ('a rather longer code value', "
                           "123456.789, null)"));
        RunSql(*session, QStringLiteral("commit"));
    }
    // The tables are dropped only when a session exists. LogOffQuietly is called either way.
    void TearDown() override
    {
        if (session) {
            RunSqlIgnoringErrors(*session, QStringLiteral("drop table compound_narrow"));
            RunSqlIgnoringErrors(*session, QStringLiteral("drop table compound_wide"));
        }
        LogOffQuietly(session);
    }

    // Every row's first column, in the order the query returns them.
    QStringList firstColumn(TOracleQuery &q)
    {
        QStringList values;
        // Reads the query to its end, so afterwards q is at Eof.
        for (; !q.Eof(); q.Next())
            values.append(q.FieldAsString(0));
        return values;
    }

    std::unique_ptr<TOracleSession> session;
};

TEST_P(CompoundDescribe, EachOperatorTakesTheWidestMember)
{
    // size is the FieldSize expected for column 0, and rows are the values expected in order.
    struct Case {
        const char *sql;
        int size;
        QStringList rows;
    };
    // Each case's size is the widest member. 'ab' beside 'abcd' gives 4. INTERSECT of two 3-wide
    // members gives 3. MINUS takes the wide table's 40 even though only the first member's row
    // comes back. A null member and a WITH subquery do not narrow the result.
    const Case cases[] = {
        { "select 'ab' x from dual union all select 'abcd' from dual", 4,
            { QStringLiteral("ab"), QStringLiteral("abcd") } },
        { "select 'ab' x from dual union select 'abcdef' from dual order by 1", 6,
            { QStringLiteral("ab"), QStringLiteral("abcdef") } },
        { "select 'ab' x from dual union all select 'abc' from dual union all "
          "select 'abcdefgh' from dual",
            8, { QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abcdefgh") } },
        { "select code from compound_narrow union all select code from compound_wide", 40,
            { QStringLiteral("abc"), QStringLiteral("a rather longer code value") } },
        { "select code from compound_narrow intersect select 'abc' from dual", 3,
            { QStringLiteral("abc") } },
        { "select 'xy' from dual minus select code from compound_wide", 40,
            { QStringLiteral("xy") } },
        { "select null x from dual union all select code from compound_wide", 40,
            { QString(), QStringLiteral("a rather longer code value") } },
        { "with w as (select code from compound_wide) select 'z' from dual union all "
          "select code from w",
            40, { QStringLiteral("z"), QStringLiteral("a rather longer code value") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        TOracleQuery q;
        q.SetSession(session.get());
        q.SQL().SetText(QString::fromLatin1(c.sql));
        q.Execute();
        // FieldSize is checked before firstColumn moves the query to its end.
        EXPECT_EQ(q.FieldSize(0), c.size);
        EXPECT_EQ(firstColumn(q), c.rows);
    }
}

TEST_P(CompoundDescribe, MixedMembersFollowTheServersTypeRules)
{
    TOracleQuery q;
    q.SetSession(session.get());
    q.SQL().SetText(QStringLiteral("select amount from compound_narrow union all "
                                   "select amount from compound_wide"));
    q.Execute();
    // NUMBER(5,2) beside a plain NUMBER is a plain NUMBER.
    EXPECT_EQ(q.FieldInternalType(0), 2);
    EXPECT_EQ(q.FieldPrecision(0), 0);
    QStringList amounts;
    for (; !q.Eof(); q.Next())
        amounts.append(q.FieldAsString(0));
    EXPECT_EQ(amounts, QStringList({ QStringLiteral("1.5"), QStringLiteral("123456.789") }));

    // Runs only with the handle calls, when the parameter is false.
    if (!GetParam()) { // the older calls take no timestamps
        TOracleQuery dates;
        dates.SetSession(session.get());
        dates.SQL().SetText(QStringLiteral(
            "select born from compound_narrow union all select born from compound_wide"));
        dates.Execute();
        EXPECT_EQ(dates.FieldInternalType(0), 187); // DATE beside TIMESTAMP: a TIMESTAMP
    }

    // Each pair mixes text with a number or with a date, so the server refuses them with
    // ORA-01790.
    const char *refused[] = {
        "select code from compound_narrow union select amount from compound_wide",
        "select 1 from dual minus select 'a' from dual",
        "select born from compound_narrow intersect select code from compound_wide",
    };
    for (const char *sql : refused) {
        SCOPED_TRACE(sql);
        TOracleQuery bad;
        bad.SetSession(session.get());
        bad.SQL().SetText(QString::fromLatin1(sql));
        // Execute must throw EOracleError. Returning normally records a failure, and any other
        // exception propagates out of the test.
        try {
            bad.Execute();
            ADD_FAILURE() << "no error";
        } catch (const EOracleError &error) {
            EXPECT_EQ(error.ErrorCode(), 1790);
        }
    }
}

// Names the instances OlderCalls for true and HandleCalls for false.
INSTANTIATE_TEST_SUITE_P(BothClientModes, CompoundDescribe, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &info) {
        return info.param ? std::string("OlderCalls") : std::string("HandleCalls");
    });

} // namespace
