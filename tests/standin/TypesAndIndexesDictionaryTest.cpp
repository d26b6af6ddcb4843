// What the dictionary and the errors say about object types and indexes: a type's methods are
// methods, not attributes; another schema's object column is described as an object; a unique
// index over an expression is named in its violation.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

constexpr ub4 ATTR_TYPE_NAME = 8, ATTR_SCHEMA_NAME = 9;
// The data type an object column must describe as; it is compared with the ub2 read through
// ATTR_DATA_TYPE.
constexpr ub2 SQLT_NTY = 108;

class TypesAndIndexes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // The table goes before the type, so no column still uses TI_POINT when the type is
        // dropped.
        for (const char *sql : { "DROP TABLE TI_PLACES", "DROP TYPE TI_POINT", "DROP TABLE TI_U" })
            db.run(sql);
    }

    void exec(const std::string &sql)
    {
        // An ASSERT inside a helper returns only from the helper; the calling test goes on after a
        // failed statement.
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    Connection db;
};

std::string textAttribute(void *param, ub4 attribute, void *err)
{
    text *value = nullptr;
    ub4 size = 0;
    if (api().AttrGet(param, DTYPE_PARAM, &value, &size, attribute, err) != SUCCESS || !value)
        return "<none>";
    // The text is taken with the length the call returned, not up to a terminator.
    return std::string(reinterpret_cast<char *>(value), size);
}

} // namespace

TEST_F(TypesAndIndexes, ATypesMethodsAreListedAsMethods)
{
    exec("create or replace type ti_point as object (\n"
         "  x number,\n"
         "  y number,\n"
         "  member function dist(p_other ti_point, p_scale number) return number,\n"
         "  static function origin return ti_point,\n"
         "  map member function ord return number,\n"
         "  not final member procedure move(p_dx number)\n"
         ")");
    // Only X and Y are attributes: none of the four methods appears among them.
    EXPECT_EQ(fetchRows(db,
                  "select attr_name, attr_no from user_type_attrs where type_name = 'TI_POINT' "
                  "order by attr_no"),
        TextRows({ { "X", "1" }, { "Y", "2" } }));
    // The parameter counts include SELF for member methods: DIST has p_other, p_scale and SELF, so
    // 3; ORIGIN is static, so 0; ORD has only SELF, so 1; MOVE has SELF and p_dx, so 2, and as a
    // procedure it has 0 results.
    EXPECT_EQ(fetchRows(db,
                  "select method_name, method_no, method_type, parameters, results, final "
                  "from user_type_methods where type_name = 'TI_POINT' order by method_no"),
        TextRows({ { "DIST", "1", "PUBLIC", "3", "1", "NO" },
            { "ORIGIN", "2", "PUBLIC", "0", "1", "NO" }, { "ORD", "3", "MAP", "1", "1", "NO" },
            { "MOVE", "4", "PUBLIC", "2", "0", "NO" } }));
    EXPECT_EQ(
        fetchRows(db, "select attributes, methods from user_types where type_name = 'TI_POINT'"),
        TextRows({ { "2", "4" } }));
    // Grouping by owner shows that all four methods belong to one owner, DEMO.
    EXPECT_EQ(fetchRows(db,
                  "select owner, count(*) from all_type_methods where type_name = 'TI_POINT' "
                  "group by owner"),
        TextRows({ { "DEMO", "4" } }));
}

TEST_F(TypesAndIndexes, AnotherSchemasObjectColumnIsDescribedAsAnObject)
{
    exec("create or replace type ti_point as object (x number, y number)");
    exec("create table ti_places (id number, spot ti_point)");
    exec("insert into ti_places values (1, ti_point(1, 2))");
    exec("commit");
    Connection hr;
    ASSERT_EQ(hr.logon("HR", "HR"), SUCCESS) << hr.errorText();
    // HR reaches DEMO's table only through the schema prefix; DESCRIBE_ONLY gives the column's
    // metadata without fetching rows.
    Cursor select(hr, "select spot from demo.ti_places");
    ASSERT_EQ(select.execute(0, 0, DESCRIBE_ONLY), SUCCESS) << select.errorText();
    void *param = nullptr;
    // Position 1 is the first select-list column, spot.
    ASSERT_EQ(api().ParamGet(select.stmt, HTYPE_STMT, select.err, &param, 1), SUCCESS);
    ub2 type = 0;
    ASSERT_EQ(
        api().AttrGet(param, DTYPE_PARAM, &type, nullptr, ATTR_DATA_TYPE, select.err), SUCCESS);
    EXPECT_EQ(type, SQLT_NTY);
    EXPECT_EQ(textAttribute(param, ATTR_TYPE_NAME, select.err), "TI_POINT");
    // The schema is the type's owner, DEMO, not the describing session's user, HR.
    EXPECT_EQ(textAttribute(param, ATTR_SCHEMA_NAME, select.err), "DEMO");
}

TEST_F(TypesAndIndexes, AUniqueIndexOverAnExpressionNamesItsViolation)
{
    exec("create table ti_u (name varchar2(20))");
    // The index is over upper(name), so 'abc' and 'ABC' have the same key.
    exec("create unique index ti_u_upper on ti_u (upper(name))");
    exec("insert into ti_u values ('abc')");
    EXPECT_EQ(db.run("insert into ti_u values ('ABC')"), ERROR);
    // The message names the index, because no constraint of that name exists.
    EXPECT_EQ(db.errorText(), "ORA-00001: unique constraint (DEMO.TI_U_UPPER) violated");
    // Rolls back the insert of 'abc' that is still pending.
    exec("rollback");
}
