// Tables made from a query and views over expressions keep the types the query gives, as the
// server's dictionary and describe show them: ROWNUM and arithmetic are NUMBER, a date plus
// days is DATE, a column keeps its declared type.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

// Each test logs on as DEMO and drops QT_COPY, QT_TOTALS and QT_LINES both before and after,
// ignoring the results. A missing object or a failed earlier run therefore does not matter. The
// view is dropped before the table it reads.
class ColumnTypesKept : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT here ends the test before any statement runs on a connection that did not log on.
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        for (const char *sql :
            { "DROP TABLE QT_COPY", "DROP VIEW QT_TOTALS", "DROP TABLE QT_LINES" })
            db.run(sql);
    }
    void TearDown() override
    {
        for (const char *sql :
            { "DROP TABLE QT_COPY", "DROP VIEW QT_TOTALS", "DROP TABLE QT_LINES" })
            db.run(sql);
    }
    // Gives one row per column of the named table, in declaration order: name, type, length,
    // precision, scale and nullable, with a null precision or scale read as '-'. The name is
    // pasted into the literal, so it must be given in upper case, as the dictionary holds it.
    TextRows columns(const std::string &table)
    {
        return fetchRows(db,
            "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, NVL(TO_CHAR(DATA_PRECISION), '-'),"
            " NVL(TO_CHAR(DATA_SCALE), '-'), NULLABLE FROM USER_TAB_COLUMNS WHERE TABLE_NAME = '"
                + table + "' ORDER BY COLUMN_ID");
    }
    // The data type code describe gives each column of a query.
    std::vector<int> describedTypes(const std::string &sql)
    {
        Cursor c(db, sql);
        // DESCRIBE_ONLY prepares the columns without fetching rows. EXPECT is used rather than
        // ASSERT because gtest's ASSERT macros can only return from a void function.
        EXPECT_EQ(c.execute(1, 0, DESCRIBE_ONLY), SUCCESS) << c.errorText();
        std::vector<int> types;
        // Parameters are numbered from 1 up to the count the statement reports.
        for (ub4 i = 1; i <= c.attribute4(ATTR_PARAM_COUNT); ++i) {
            void *param = nullptr;
            api().ParamGet(c.stmt, HTYPE_STMT, c.err, &param, i);
            ub2 type = 0;
            // The type code is read as a ub2 and widened into the int vector.
            api().AttrGet(param, DTYPE_PARAM, &type, nullptr, ATTR_DATA_TYPE, c.err);
            types.push_back(type);
        }
        return types;
    }

    Connection db;
};

} // namespace

TEST_F(ColumnTypesKept, CreateTableAsSelectGivesEachColumnTheTypeOfItsExpression)
{
    ASSERT_EQ(db.run("CREATE TABLE QT_COPY AS SELECT ROWNUM RN, HIREDATE + 1 NEXT_DAY,"
                     " SAL * 12 YEARLY, EMPNO, ENAME, HIREDATE, ENAME || '!' SHOUT FROM EMP"),
        SUCCESS)
        << db.errorText();
    const TextRows emp = columns("EMP");
    // Finds a column's row by name and keeps type, length, precision and scale, dropping the name
    // and NULLABLE. An unknown name gives an empty vector, so two unknown names would compare
    // equal.
    auto columnOf = [](const TextRows &rows, const std::string &name) {
        for (const auto &r : rows)
            if (r[0] == name)
                return std::vector<std::string>(r.begin() + 1, r.end() - 1); // without NULLABLE
        return std::vector<std::string> {};
    };
    const TextRows copy = columns("QT_COPY");
    ASSERT_EQ(copy.size(), 7u);
    // ROWNUM comes out as an unconstrained NUMBER: length 22, with no precision or scale.
    EXPECT_EQ(copy[0], (std::vector<std::string> { "RN", "NUMBER", "22", "-", "-", "Y" }));
    EXPECT_EQ(copy[1], (std::vector<std::string> { "NEXT_DAY", "DATE", "7", "-", "-", "Y" }));
    EXPECT_EQ(copy[2][1], "NUMBER");
    // Columns keep their declared types, and NOT NULL (of a key column too) as on the server.
    for (const char *name : { "EMPNO", "ENAME", "HIREDATE" })
        EXPECT_EQ(columnOf(copy, name), columnOf(emp, name)) << name;
    // Index 3 is EMPNO and index 4 is ENAME, by the order of the select list. Field 5 is NULLABLE.
    EXPECT_EQ(copy[3][5], "N"); // a key column
    EXPECT_EQ(copy[4][5], "N");
    EXPECT_EQ(copy[6][1], "VARCHAR2");
    // Appending one character widens the column by one. For example, an ENAME declared 10 long
    // would give SHOUT a length of 11.
    EXPECT_EQ(std::stoi(copy[6][2]), std::stoi(columnOf(emp, "ENAME")[1]) + 1);
    // The rows came along and read back as their types.
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM QT_COPY")[0][0],
        fetchRows(db, "SELECT COUNT(*) FROM EMP")[0][0]);
    // A null SAL makes YEARLY null, so its comparison is not true and that row drops out. The
    // count therefore matches EMP's rows that have a salary.
    EXPECT_EQ(fetchRows(db,
                  "SELECT COUNT(*) FROM QT_COPY WHERE NEXT_DAY - HIREDATE = 1"
                  " AND YEARLY = (SELECT SAL * 12 FROM EMP E WHERE E.EMPNO = QT_COPY.EMPNO)")[0][0],
        fetchRows(db, "SELECT COUNT(*) FROM EMP WHERE SAL IS NOT NULL")[0][0]);
    // By select order RN, NEXT_DAY, YEARLY, EMPNO, ENAME, HIREDATE and SHOUT give the codes 2, 12,
    // 2, 2, 1, 12, 1: NUMBER is 2, DATE is 12 and VARCHAR2 is 1.
    EXPECT_EQ(
        describedTypes("SELECT * FROM QT_COPY"), (std::vector<int> { 2, 12, 2, 2, 1, 12, 1 }));
}

TEST_F(ColumnTypesKept, CreateTableAsSelectNeedsANameForEachExpression)
{
    Cursor c(db, "CREATE TABLE QT_COPY AS SELECT ENAME, SAL * 12 FROM EMP");
    // SAL * 12 has no alias, so the statement fails.
    ASSERT_EQ(c.execute(1), ERROR);
    EXPECT_EQ(c.errorText(), "ORA-00998: must name this expression with a column alias");
    // The failed statement leaves no table behind.
    EXPECT_EQ(
        fetchRows(db, "SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'QT_COPY'")[0][0], "0");
    // An empty copy (WHERE 1 = 0) still has the columns.
    ASSERT_EQ(db.run("CREATE TABLE QT_COPY AS SELECT * FROM DEPT WHERE 1 = 0"), SUCCESS)
        << db.errorText();
    // WHERE 1 = 0 copies no rows, but the copy still gets all of DEPT's columns.
    EXPECT_EQ(columns("QT_COPY").size(), columns("DEPT").size());
    EXPECT_EQ(fetchRows(db, "SELECT COUNT(*) FROM QT_COPY")[0][0], "0");
}

TEST_F(ColumnTypesKept, AViewColumnOverAnExpressionHasTheExpressionsType)
{
    ASSERT_EQ(
        db.run("CREATE TABLE QT_LINES (QTY NUMBER(5), PRICE NUMBER(7,2), SOLD DATE)"), SUCCESS)
        << db.errorText();
    ASSERT_EQ(db.run("CREATE VIEW QT_TOTALS AS SELECT SUM(QTY * PRICE) TOTAL, COUNT(*) N,"
                     " MAX(SOLD) + 1 AFTER_LAST, MAX(PRICE) TOP FROM QT_LINES"),
        SUCCESS)
        << db.errorText();
    const TextRows view = columns("QT_TOTALS");
    ASSERT_EQ(view.size(), 4u);
    EXPECT_EQ(view[0][1], "NUMBER");
    EXPECT_EQ(view[1][1], "NUMBER");
    EXPECT_EQ(view[2][1], "DATE");
    // MAX keeps PRICE's declared NUMBER(7,2): precision 7, scale 2, length 22.
    EXPECT_EQ(view[3], (std::vector<std::string> { "TOP", "NUMBER", "22", "7", "2", "Y" }));
    // Both the SUM and the COUNT describe as NUMBER (code 2).
    EXPECT_EQ(describedTypes("SELECT TOTAL, N FROM QT_TOTALS"), (std::vector<int> { 2, 2 }));
}
