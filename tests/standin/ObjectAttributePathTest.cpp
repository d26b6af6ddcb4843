// Attributes of object columns named by path (alias.column.attribute): read in queries and
// conditions, set on their own by UPDATE (several of one column together, nested ones too), a
// null object refusing an attribute, and NUMBER(p, s) attributes refusing a value too large.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

class StandinObjectAttributes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        db.run("drop table qd_at_boxes");
        for (const char *sql :
            { "create or replace type qd_at_pt as object (x number(2), y number)",
                "create or replace type qd_at_box as object (label varchar2(5), corner qd_at_pt)",
                "create table qd_at_boxes (id number, b qd_at_box)",
                "insert into qd_at_boxes values (1, qd_at_box('a', qd_at_pt(1, 2)))",
                "insert into qd_at_boxes values (2, qd_at_box('b', null))",
                "insert into qd_at_boxes values (3, null)" })
            ASSERT_EQ(db.run(sql), SUCCESS) << sql << ": " << db.errorText();
    }

    std::vector<std::string> values(const std::string &sql)
    {
        std::vector<std::string> result;
        for (const auto &row : fetchRows(db, sql)) {
            std::string line;
            for (const std::string &v : row)
                line += (line.empty() ? "" : "|") + v;
            result.push_back(line);
        }
        return result;
    }

    Connection db;
};

TEST_F(StandinObjectAttributes, PathsReadAttributesAndNullsInsideNullObjects)
{
    EXPECT_EQ(values("select id, t.b.label, t.b.corner.x, t.b.corner.y from qd_at_boxes t "
                     "order by id"),
        std::vector<std::string>({ "1|a|1|2", "2|b|<null>|<null>", "3|<null>|<null>|<null>" }));
    // In a condition, compared as a number; the table's name qualifies as its alias does.
    EXPECT_EQ(values("select id from qd_at_boxes t where t.b.corner.y >= 2"),
        std::vector<std::string>({ "1" }));
    EXPECT_EQ(values("select id from qd_at_boxes where qd_at_boxes.b.label = 'b'"),
        std::vector<std::string>({ "2" }));
}

TEST_F(StandinObjectAttributes, UpdateSetsAttributesOnTheirOwn)
{
    ASSERT_EQ(db.run("update qd_at_boxes t set t.b.label = 'c', id = 10, t.b.corner.y = 7 "
                     "where id = 1"),
        SUCCESS)
        << db.errorText();
    // A whole embedded object replaced, through its path.
    ASSERT_EQ(
        db.run("update qd_at_boxes t set t.b.corner = qd_at_pt(5, null) where id = 2"), SUCCESS)
        << db.errorText();
    EXPECT_EQ(values("select id, t.b.label, t.b.corner.x, t.b.corner.y from qd_at_boxes t "
                     "order by id"),
        std::vector<std::string>({ "2|b|5|<null>", "3|<null>|<null>|<null>", "10|c|1|7" }));
}

TEST_F(StandinObjectAttributes, RefusedAttributeValuesKeepTheRow)
{
    struct Case {
        const char *sql;
        int code;
    };
    const Case cases[] = {
        // An attribute of a null object, and of a null embedded object.
        { "update qd_at_boxes t set t.b.label = 'x' where id = 3", 2309 },
        { "update qd_at_boxes t set t.b.corner.x = 1 where id = 2", 2309 },
        // x is NUMBER(2): 100 has three digits, by attribute and by constructor.
        { "update qd_at_boxes t set t.b.corner.x = 100 where id = 1", 1438 },
        { "insert into qd_at_boxes values (4, qd_at_box('d', qd_at_pt(-100, 1)))", 1438 },
        // label is VARCHAR2(5).
        { "update qd_at_boxes t set t.b.label = 'longer' where id = 1", 12899 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(db.run(c.sql), ERROR);
        EXPECT_EQ(db.errorCode(), c.code) << db.errorText();
    }
    EXPECT_EQ(values("select id, t.b.label, t.b.corner.x from qd_at_boxes t order by id"),
        std::vector<std::string>({ "1|a|1", "2|b|<null>", "3|<null>|<null>" }));
    // Two digits fit.
    EXPECT_EQ(db.run("update qd_at_boxes t set t.b.corner.x = -99 where id = 1"), SUCCESS)
        << db.errorText();
}

} // namespace
