// The dictionary views read only what a statement's conditions on the owner, the table's name
// or the object type ask for. Each case compares the rows of a condition the views are searched
// by with the rows of the same condition written so that they cannot be (`owner || ''`): both
// must give the same rows, also after tables are dropped and renamed.
#include "DictionaryTestSupport.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace qd::test::standin;

namespace {

// Two users of one alias, both with the sample schema: SCOTT logs on, ADAMS is attached.
class DictionaryFilters : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string test = currentTestName();
        useConfiguration(test + ".filters.conf",
            "[alias FILT]\ndemo = yes\ndirectory = filters-" + test
                + "\n[user SCOTT@FILT]\npassword = tiger\n[user ADAMS@FILT]\npassword = adams\n");
        ASSERT_EQ(db.logon("SCOTT", "tiger", "FILT"), SUCCESS) << db.errorText();
        for (const char *sql : {
                 "CREATE TABLE QF_PARENT (ID NUMBER(6) PRIMARY KEY, CODE VARCHAR2(5) UNIQUE)",
                 "CREATE TABLE QF_CHILD (ID NUMBER(6) CONSTRAINT QF_CHILD_PK PRIMARY KEY, "
                 "PARENT_ID NUMBER(6) CONSTRAINT QF_CHILD_FK REFERENCES QF_PARENT, "
                 "NOTE VARCHAR2(20) NOT NULL)",
                 "CREATE INDEX QF_CHILD_NOTE_IX ON QF_CHILD (NOTE)",
                 "CREATE TABLE QF_PLAIN (A NUMBER, B DATE)",
                 "CREATE VIEW QF_VIEW AS SELECT ID, NOTE FROM QF_CHILD",
                 "CREATE SEQUENCE QF_SEQ",
                 "CREATE SYNONYM QF_SYN FOR QF_PLAIN",
                 "COMMENT ON TABLE QF_PLAIN IS 'plain'",
                 "COMMENT ON COLUMN QF_PLAIN.A IS 'a column'",
                 "CREATE PROCEDURE QF_PROC IS BEGIN NULL; END;",
             })
            exec(sql);
    }
    void TearDown() override
    {
        db.logoff();
        unsetenv("QD_STANDIN_CONFIG");
    }

    void exec(const std::string &sql)
    {
        ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    // The rows of a query with string binds, NULL as "<null>".
    Rows rows(const std::string &sql, const Binds &binds = {})
    {
        Cursor c(db, sql);
        std::vector<std::string> values;
        values.reserve(binds.size());
        for (const auto &[name, value] : binds) {
            values.push_back(value);
            void *bind = nullptr;
            EXPECT_EQ(
                api().BindByName(c.stmt, &bind, c.err, reinterpret_cast<const text *>(name.c_str()),
                    -1, const_cast<char *>(values.back().c_str()),
                    static_cast<sb4>(values.back().size() + 1), SQLT_STR, nullptr, nullptr, nullptr,
                    0, nullptr, DEFAULT),
                SUCCESS);
        }
        Rows out;
        EXPECT_EQ(c.execute(0), SUCCESS) << sql << "\n" << c.errorText();
        const FetchedText fetched = fetchAsText(c, 4001, true);
        EXPECT_EQ(fetched.status, NO_DATA) << sql << "\n" << c.errorText();
        for (const auto &values : fetched.rows) {
            std::vector<std::string> row;
            for (const auto &value : values)
                row.push_back(value.value_or("<null>"));
            out.push_back(row);
        }
        return out;
    }

    // The rows of `select <columns> from <view> where <condition> order by <order>`, once with
    // the condition as given and once with every column of it written as `(column || '')`.
    void expectSame(const std::string &columns, const std::string &view,
        const std::string &condition, const std::string &order, const Binds &binds = {},
        size_t atLeast = 1)
    {
        std::string unsearched = condition;
        for (const char *column :
            { "OWNER", "SEQUENCE_OWNER", "OBJECT_TYPE", "OBJECT_NAME", "TABLE_NAME", "USERNAME" }) {
            const std::string word = column;
            for (size_t at = unsearched.find(word + " ="); at != std::string::npos;
                 at = unsearched.find(word + " =", at + word.size() + 10))
                if (at == 0 || unsearched[at - 1] == ' ' || unsearched[at - 1] == '(')
                    unsearched.replace(at, word.size(), "(" + word + " || '')");
        }
        ASSERT_NE(unsearched, condition) << "nothing to compare for " << condition;
        const std::string head = "SELECT " + columns + " FROM " + view + " WHERE ";
        const Rows searched = rows(head + condition + " ORDER BY " + order, binds);
        const Rows plain = rows(head + unsearched + " ORDER BY " + order, binds);
        EXPECT_EQ(searched, plain) << view << " where " << condition;
        EXPECT_GE(searched.size(), atLeast) << view << " where " << condition;
    }

    Connection db;
};

} // namespace

TEST_F(DictionaryFilters, AConditionOnOwnerTypeOrNameGivesTheRowsOfTheWholeView)
{
    struct Case {
        const char *columns, *view, *condition, *order;
        size_t atLeast;
    };
    const Case cases[] = {
        // The navigator's expansion of an owner, every column of ALL_OBJECTS.
        { "*", "ALL_OBJECTS", "OWNER = 'SCOTT'", "OBJECT_NAME, OBJECT_TYPE", 12 },
        { "*", "ALL_OBJECTS", "OWNER = 'SCOTT' AND OBJECT_TYPE = 'TABLE'", "OBJECT_NAME", 3 },
        { "*", "ALL_OBJECTS", "OWNER = 'SCOTT' AND OBJECT_TYPE = 'VIEW'", "OBJECT_NAME", 1 },
        { "*", "ALL_OBJECTS", "OWNER = 'SCOTT' AND OBJECT_TYPE = 'INDEX'", "OBJECT_NAME", 4 },
        { "*", "ALL_OBJECTS", "OWNER = 'SCOTT' AND OBJECT_TYPE = 'SEQUENCE'", "OBJECT_NAME", 1 },
        { "*", "ALL_OBJECTS", "OWNER = 'SCOTT' AND OBJECT_TYPE = 'SYNONYM'", "OBJECT_NAME", 1 },
        { "*", "ALL_OBJECTS", "OWNER = 'SCOTT' AND OBJECT_TYPE = 'PROCEDURE'", "OBJECT_NAME", 1 },
        { "*", "ALL_OBJECTS", "OBJECT_TYPE = 'PACKAGE'", "OWNER, OBJECT_NAME", 1 },
        { "*", "ALL_OBJECTS", "OWNER = 'ADAMS'", "OBJECT_NAME, OBJECT_TYPE", 1 },
        { "*", "ALL_OBJECTS", "OWNER = 'PUBLIC'", "OBJECT_NAME", 1 },
        { "*", "ALL_OBJECTS", "OWNER = 'SYS'", "OBJECT_NAME, OBJECT_TYPE", 2 },
        { "*", "ALL_OBJECTS", "OBJECT_NAME = 'QF_CHILD_PK'", "OWNER", 1 },
        { "*", "ALL_OBJECTS", "OBJECT_NAME = 'QF_PLAIN'", "OWNER, OBJECT_TYPE", 1 },
        { "*", "USER_OBJECTS", "OBJECT_TYPE = 'TABLE'", "OBJECT_NAME", 3 },
        { "*", "ALL_TABLES", "OWNER = 'SCOTT'", "TABLE_NAME", 3 },
        { "*", "ALL_TABLES", "TABLE_NAME = 'QF_PLAIN'", "OWNER", 1 },
        { "*", "ALL_TABLES", "OWNER = 'ADAMS'", "TABLE_NAME", 1 },
        { "*", "ALL_VIEWS", "OWNER = 'SCOTT'", "VIEW_NAME", 1 },
        { "*", "ALL_TAB_COLUMNS", "OWNER = 'SCOTT' AND TABLE_NAME = 'QF_CHILD'", "COLUMN_ID", 3 },
        { "*", "ALL_TAB_COLUMNS", "TABLE_NAME = 'QF_VIEW'", "OWNER, COLUMN_ID", 2 },
        { "*", "USER_TAB_COLUMNS", "TABLE_NAME = 'QF_PLAIN'", "COLUMN_ID", 2 },
        // SQLite searches once per term of an OR and keeps each row found once.
        { "*", "USER_TAB_COLUMNS", "TABLE_NAME = 'QF_PLAIN' OR TABLE_NAME = 'QF_CHILD'",
            "TABLE_NAME, COLUMN_ID", 5 },
        { "*", "ALL_OBJECTS", "OBJECT_TYPE = 'SEQUENCE' OR OBJECT_TYPE = 'VIEW'",
            "OWNER, OBJECT_NAME", 4 },
        // A foreign key names its parent's key, which is another table's.
        { "*", "ALL_CONSTRAINTS", "TABLE_NAME = 'QF_CHILD'", "CONSTRAINT_NAME", 3 },
        { "*", "ALL_CONSTRAINTS", "OWNER = 'SCOTT' AND TABLE_NAME = 'QF_PARENT'", "CONSTRAINT_NAME",
            2 },
        { "*", "ALL_CONS_COLUMNS", "TABLE_NAME = 'QF_CHILD'", "CONSTRAINT_NAME, COLUMN_NAME", 3 },
        { "*", "ALL_INDEXES", "TABLE_NAME = 'QF_CHILD'", "INDEX_NAME", 2 },
        { "*", "ALL_IND_COLUMNS", "TABLE_NAME = 'QF_PARENT'", "INDEX_NAME, COLUMN_POSITION", 2 },
        { "*", "ALL_TAB_COMMENTS", "TABLE_NAME = 'QF_PLAIN'", "OWNER", 1 },
        { "*", "ALL_COL_COMMENTS", "TABLE_NAME = 'QF_PLAIN'", "COLUMN_NAME", 2 },
        { "*", "ALL_SEQUENCES", "SEQUENCE_OWNER = 'SCOTT'", "SEQUENCE_NAME", 1 },
        { "USERNAME", "ALL_USERS", "USERNAME = 'ADAMS'", "USERNAME", 1 },
        { "*", "ALL_SYNONYMS", "OWNER = 'SCOTT'", "SYNONYM_NAME", 1 },
    };
    for (const Case &c : cases)
        expectSame(c.columns, c.view, c.condition, c.order, {}, c.atLeast);
    // As the navigator sends them: the owner bound.
    expectSame("OBJECT_NAME", "ALL_OBJECTS", "OWNER = :OBJ_OWNER AND OBJECT_TYPE = 'PROCEDURE'",
        "OBJECT_NAME", { { "OBJ_OWNER", "SCOTT" } });
    expectSame("TABLE_NAME", "ALL_TABLES", "OWNER = :OBJ_OWNER", "TABLE_NAME",
        { { "OBJ_OWNER", "SCOTT" } }, 3);
    // A condition in another collation is not searched by, and still holds.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM USER_OBJECTS WHERE OBJECT_NAME = 'qf_plain' "
                   "COLLATE NOCASE AND OBJECT_TYPE = 'TABLE'"),
        (Rows { { "1" } }));
}

TEST_F(DictionaryFilters, TheSearchedRowsAreThoseOfTheTablesAsTheyAreNow)
{
    // The expected rows written out, so that a search that lost rows in both forms shows.
    EXPECT_EQ(rows("SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = 'SCOTT' AND "
                   "OBJECT_NAME LIKE 'QF%' ORDER BY OBJECT_NAME, OBJECT_TYPE"),
        (Rows { { "QF_CHILD", "TABLE" }, { "QF_CHILD_NOTE_IX", "INDEX" },
            { "QF_CHILD_PK", "INDEX" }, { "QF_PARENT", "TABLE" }, { "QF_PLAIN", "TABLE" },
            { "QF_PROC", "PROCEDURE" }, { "QF_SEQ", "SEQUENCE" }, { "QF_SYN", "SYNONYM" },
            { "QF_VIEW", "VIEW" } }));
    // The parent's unnamed keys have generated names; the child's foreign key names its key.
    const Rows parentKeys = rows("SELECT CONSTRAINT_NAME FROM USER_CONSTRAINTS WHERE "
                                 "TABLE_NAME = 'QF_PARENT' AND CONSTRAINT_TYPE = 'P'");
    ASSERT_EQ(parentKeys.size(), 1u);
    EXPECT_EQ(rows("SELECT R_CONSTRAINT_NAME FROM USER_CONSTRAINTS WHERE TABLE_NAME = "
                   "'QF_CHILD' AND CONSTRAINT_TYPE = 'R'"),
        parentKeys);

    exec("DROP VIEW QF_VIEW");
    exec("DROP TABLE QF_CHILD");
    exec("ALTER TABLE QF_PLAIN RENAME TO QF_RENAMED");
    for (const char *name : { "QF_CHILD", "QF_PLAIN", "QF_CHILD_PK", "QF_CHILD_NOTE_IX" }) {
        const Binds bind { { "NAME", name } };
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ALL_OBJECTS WHERE OBJECT_NAME = :NAME", bind),
            (Rows { { "0" } }))
            << name;
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = :NAME", bind),
            (Rows { { "0" } }))
            << name;
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ALL_INDEXES WHERE TABLE_NAME = :NAME", bind),
            (Rows { { "0" } }))
            << name;
    }
    EXPECT_EQ(rows("SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = 'SCOTT' AND "
                   "OBJECT_NAME = 'QF_RENAMED'"),
        (Rows { { "TABLE" } }));
    EXPECT_EQ(rows("SELECT COLUMN_NAME, DATA_TYPE FROM USER_TAB_COLUMNS WHERE TABLE_NAME = "
                   "'QF_RENAMED' ORDER BY COLUMN_ID"),
        (Rows { { "A", "NUMBER" }, { "B", "DATE" } }));
    EXPECT_EQ(rows("SELECT OBJECT_NAME FROM ALL_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_TYPE = "
                   "'TABLE' AND OBJECT_NAME LIKE 'QF%' ORDER BY OBJECT_NAME"),
        (Rows { { "QF_PARENT" }, { "QF_RENAMED" } }));
    expectSame(
        "*", "ALL_OBJECTS", "OWNER = 'SCOTT' AND OBJECT_TYPE = 'INDEX'", "OBJECT_NAME", {}, 1);
    expectSame("*", "ALL_CONSTRAINTS", "TABLE_NAME = 'QF_PARENT'", "CONSTRAINT_NAME", {}, 2);
}
