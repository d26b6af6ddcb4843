// Statement kinds, placeholders, DDL encoding and parse errors of the translation.
#include "DialectTestSupport.h"

namespace qdsi::sql::test {
namespace {

// An empty subclass gives TEST_F a name while each test gets DialectDb's fresh database and
// context.
class DialectTranslate : public DialectDb { };

TEST_F(DialectTranslate, KindTypeAndFunctionCodeOfEachStatement)
{
    struct Case {
        const char *sql;
        StatementKind kind;
        int type, code;
        bool sqlite; // has SQLite text
    };
    // Rows with sqlite false carry only kind, codes and names; run() returns those without
    // touching SQLite. Leading blanks, DELETE without FROM and ROLLBACK WORK TO without SAVEPOINT
    // are still recognised.
    const Case cases[] = {
        { "select 1 from dual", StatementKind::Select, 1, 4, true },
        { "  WITH a AS (select 1 x from dual) select x from a", StatementKind::Select, 1, 4, true },
        { "insert into t values (1)", StatementKind::Insert, 4, 3, true },
        { "update t set a = 1", StatementKind::Update, 2, 5, true },
        { "delete t where a = 1", StatementKind::Delete, 3, 9, true },
        { "merge into t using s on (t.a = s.a) when matched then update set b = 1",
            StatementKind::Merge, 16, 189, true },
        { "create table t (a number)", StatementKind::CreateTable, 5, 1, true },
        { "create or replace view v as select 1 x from dual", StatementKind::CreateView, 5, 10,
            true },
        { "create unique index i on t (a)", StatementKind::CreateIndex, 5, 20, true },
        { "create sequence s", StatementKind::CreateSequence, 5, 13, false },
        { "create or replace procedure p is begin null; end;", StatementKind::CreateOther, 5, 24,
            false },
        { "drop table t cascade constraints purge", StatementKind::Drop, 6, 8, true },
        { "drop view v", StatementKind::Drop, 6, 7, true },
        { "drop sequence s", StatementKind::DropSequence, 6, 16, false },
        { "alter table t add (b varchar2(5))", StatementKind::Alter, 7, 26, true },
        { "alter session set nls_date_format = 'DD.MM.YYYY'", StatementKind::AlterSession, 7, 52,
            false },
        { "commit work", StatementKind::Commit, 21, 54, false },
        { "rollback", StatementKind::Rollback, 17, 55, false },
        { "savepoint before_edit", StatementKind::Savepoint, 0, 56, false },
        { "rollback to savepoint before_edit", StatementKind::RollbackToSavepoint, 17, 55, false },
        { "rollback work to before_edit", StatementKind::RollbackToSavepoint, 17, 55, false },
        { "begin null; end;", StatementKind::PlSqlBlock, 8, 34, false },
        { "declare x number; begin x := 1; end;", StatementKind::PlSqlBlock, 9, 34, false },
        { "call p(1)", StatementKind::Call, 10, 170, false },
        { "explain plan for select 1 from dual", StatementKind::Explain, 15, 27, false },
        { "grant select on t to public", StatementKind::Grant, 0, 28, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const Translation t = translate(c.sql, context);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.ociStatementType, c.type);
        EXPECT_EQ(t.sqlFunctionCode, c.code);
        EXPECT_EQ(!t.sqlite.empty(), c.sqlite) << t.sqlite;
    }
    // Unquoted object names come back upper-cased.
    EXPECT_EQ(translate("rollback to savepoint before_edit", context).objectName, "BEFORE_EDIT");
    EXPECT_TRUE(translate("create or replace view v as select 1 x from dual", context).orReplace);
}

TEST_F(DialectTranslate, PlaceholdersOutsideStringsAndComments)
{
    // The colons inside the string literal, the block comment and the line comment must all be
    // skipped.
    const std::string sql = "select ':no', a /* :nor */ from t -- :neither\n"
                            "where b = :First and c = :2 and d = :first and e := 1";
    // ":=" is not a placeholder but an assignment, which plain SQL cannot hold.
    EXPECT_EQ(error(sql).code, 911);
    // The offset is the zero-based position of ":=" in the whole statement text.
    EXPECT_EQ(error(sql).offset, static_cast<int>(sql.find(":=")));
    const std::string ok = "select ':no', a /* :nor */ from t -- :neither\n"
                           "where b = :First and c = :2 and d = :first";
    // Names are upper-cased, so :First and :first share the name FIRST and SQLite parameter 1. The
    // numeric name "2" takes the next index. Each occurrence gets its own entry, giving three
    // entries for two parameters.
    const Translation t = translate(ok, context);
    ASSERT_EQ(t.placeholders.size(), 3u);
    EXPECT_EQ(t.placeholders[0].name, "FIRST");
    EXPECT_EQ(t.placeholders[0].sqliteIndex, 1);
    EXPECT_EQ(t.placeholders[0].offset, static_cast<int>(ok.find(":First")));
    EXPECT_EQ(t.placeholders[1].name, "2");
    EXPECT_EQ(t.placeholders[1].sqliteIndex, 2);
    EXPECT_EQ(t.placeholders[2].sqliteIndex, 1); // same name, same SQLite parameter
    // Placeholders become numbered ?N parameters.
    EXPECT_NE(t.sqlite.find("?1"), std::string::npos);
    // The first colon left in the SQLite text is the one inside the literal ':no', so no
    // placeholder before it kept its colon.
    EXPECT_EQ(t.sqlite.find(":"), t.sqlite.find("':no'") + 1);

    // In a trigger body :new is a row reference, so nothing is collected.
    EXPECT_TRUE(translate("create trigger trg before insert on t for each row "
                          "begin :new.a := 1; end;",
        context)
                    .placeholders.empty());
    // Inside an anonymous block := is an assignment, so :result is a placeholder here, unlike in
    // plain SQL.
    const Translation plsql = translate("begin :result := f(:arg); end;", context);
    ASSERT_EQ(plsql.placeholders.size(), 2u);
    EXPECT_EQ(plsql.placeholders[0].name, "RESULT");
    EXPECT_EQ(plsql.placeholders[1].name, "ARG");
}

TEST_F(DialectTranslate, ParseErrorsCarryServerCodesAndOffsets)
{
    struct Case {
        const char *sql;
        int code;
        int offset;
    };
    // Offsets are zero-based positions where parsing stopped. In "select 1" FROM is expected at 8,
    // the end of the text, and in "select 1 2 from dual" 9 points at the "2". Empty, blank and
    // comment-only statements report 900 at offset 0.
    const Case cases[] = {
        { "", 900, 0 },
        { "   \n\t ", 900, 0 },
        { "-- only a comment", 900, 0 },
        { "frobnicate the table", 900, 0 },
        { "select 1", 923, 8 },
        { "select 1 2 from dual", 923, 9 },
        { "select a b c from t", 923, 11 },
        { "select from t", 936, 7 },
        { "select a,, b from t", 936, 9 },
        { "select a from t where", 936, 21 },
        { "select a from", 903, 13 },
        { "select (a from t", 907, 16 },
        { "select a) from t", 933, 8 },
        { "select 'abc from dual", 1756, 7 },
        { "select \"abc from dual", 1740, 7 },
        { "select a from t;", 911, 15 },
        { "select a # b from t", 911, 9 },
        { "commit now", 933, 7 },
        { "create table t (a varchar2)", 906, 26 },
        { "create table t (a blah)", 902, 18 },
        { "create frobs x", 901, 7 },
        { "drop frobs x", 950, 5 },
        { "insert t values (1)", 925, 7 },
        { "update t a = 1", 971, 11 },
        { "create sequence s increment by 0", 4002, 7 },
        { "select a from t start with a = 1", 1788, 16 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            translate(c.sql, context);
            ADD_FAILURE() << "no error";
        } catch (const OraError &e) {
            EXPECT_EQ(e.code, c.code) << e.text;
            EXPECT_EQ(e.offset, c.offset) << e.text;
        }
    }
    // The message prefixes the code as ORA- with five zero-padded digits.
    try {
        translate("select 1", context);
    } catch (const OraError &e) {
        EXPECT_EQ(e.text, "ORA-00923: FROM keyword not found where expected");
    }
}

TEST_F(DialectTranslate, OraErrorWordingAndRecovery)
{
    // The detail argument is placed where the message wording needs it: in parentheses for 1 and
    // 1400, and before the colon for 904.
    EXPECT_EQ(oraError(900).text, "ORA-00900: invalid SQL statement");
    EXPECT_EQ(
        oraError(1, "SCOTT.PK_EMP").text, "ORA-00001: unique constraint (SCOTT.PK_EMP) violated");
    EXPECT_EQ(oraError(942).text, "ORA-00942: table or view does not exist");
    EXPECT_EQ(oraError(904, "\"FOO\"").text, "ORA-00904: \"FOO\": invalid identifier");
    EXPECT_EQ(oraError(1400, "\"SCOTT\".\"EMP\".\"EMPNO\"").text,
        "ORA-01400: cannot insert NULL into (\"SCOTT\".\"EMP\".\"EMPNO\")");
    // The detail of a role that was never granted already says so: the wording must not repeat it.
    EXPECT_EQ(oraError(1951, "'DBA' not granted to 'APP_OWNER'").text,
        "ORA-01951: ROLE 'DBA' not granted to 'APP_OWNER'");
    // oraErrorFromMessage reads the code from an "ORA-nnnnn:" prefix. A message without one, such
    // as SQLite's own, yields code 0, which the fixture helpers use to choose runtime_error
    // instead.
    const OraError back = oraErrorFromMessage("ORA-01722: invalid number");
    EXPECT_EQ(back.code, 1722);
    EXPECT_EQ(oraErrorFromMessage("no such table: X").code, 0);
}

TEST_F(DialectTranslate, DdlKeepsOracleTypesAndGivesSqliteTheRightAffinity)
{
    // Storage clauses such as TABLESPACE and PCTFREE are accepted and dropped.
    run("create table all_types (v varchar2(20) not null, vc varchar(5), n number, np number(5), "
        "nps number(7,2), i integer, f float, d date default sysdate, c char(3), r raw(16), "
        "l long, cl clob, bl blob, constraint pk_all primary key (v)) tablespace users pctfree 10");
    struct Case {
        const char *column;
        const char *declared;
        const char *storedType; // SQLite's typeof() after inserting text '12'
    };
    // R, D and BL get no value, so D takes its default and R and BL stay NULL.
    run("insert into all_types (v, vc, n, np, nps, i, f, c, l, cl) values ('12', '12', '12', '12', "
        "'12', '12', '12', '12', '12', '12')");
    // Declared types keep the server's names so metadata shows them, with SQLite type words added
    // where its affinity rules would misread them. NUMBER gets numeric affinity, so text '12' is
    // stored as an integer, even for NUMBER(7,2). FLOAT contains FLOA and becomes real. VARCHAR is
    // rewritten as VARCHAR2. Plain DATE or LONG would get numeric affinity, so TEXT is appended.
    // RAW gains BLOB, which means no affinity.
    const Case cases[] = {
        { "V", "VARCHAR2(20)", "text" },
        { "VC", "VARCHAR2(5)", "text" },
        { "N", "NUMBER", "integer" },
        { "NP", "NUMBER(5)", "integer" },
        { "NPS", "NUMBER(7,2)", "integer" },
        { "I", "INTEGER", "integer" },
        { "F", "FLOAT", "real" },
        { "D", "DATE TEXT", "text" },
        { "C", "CHAR(3)", "text" },
        { "R", "RAW BLOB(16)", "null" },
        { "L", "LONG TEXT", "text" },
        { "CL", "CLOB", "text" },
        { "BL", "BLOB", "null" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        const char *decl = nullptr;
        ASSERT_EQ(sqlite3_table_column_metadata(db, nullptr, "ALL_TYPES", c.column, &decl, nullptr,
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        EXPECT_STREQ(decl, c.declared);
        EXPECT_EQ(
            value(std::string("select typeof(") + c.column + ") from all_types"), c.storedType);
    }
    // The default sysdate is evaluated by the registered function.
    EXPECT_EQ(value("select length(d) from all_types"), "19");
    // Key columns refuse NULL as on the server, whether the key is declared on the column or
    // on the table.
    run("create table keyed1 (a varchar2(5) primary key, b number)");
    run("create table keyed2 (c number, d number, constraint pk_k2 primary key (c, d))");
    // sqlite3_exec bypasses the translation, so the SQLite schema itself must refuse NULL. SQLite
    // otherwise allows NULL in non-integer primary keys, so each key column, including both
    // columns of the composite key, needs an added NOT NULL.
    for (const char *insert : { "insert into KEYED1 (B) values (1)",
             "insert into KEYED2 (C) values (1)", "insert into KEYED2 (D) values (1)" }) {
        SCOPED_TRACE(insert);
        EXPECT_EQ(sqlite3_exec(db, insert, nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
        EXPECT_EQ(oraErrorFromSqlite(db, "SCOTT").code, 1400);
    }
    // Describe reports the key column as not nullable.
    EXPECT_FALSE(describeQuery("select a from keyed1")[0].nullable);
    // tableConstraints reads the DDL text without running it. It lists constraints in the order
    // written, column-level and table-level alike, and keeps unnamed ones such as the NOT NULL on
    // ENAME, the reference to DEPT and the CHECK.
    const auto constraints = tableConstraints(
        "create table emp (empno number(4) constraint pk_emp primary key, ename varchar2(10) not "
        "null, "
        "deptno number(2) references dept, mgr number constraint fk_mgr references emp(empno), "
        "constraint uk_name unique (ename, deptno), check (empno > 0))");
    ASSERT_EQ(constraints.size(), 6u);
    EXPECT_EQ(constraints[0].name, "PK_EMP");
    EXPECT_EQ(constraints[0].kind, "PRIMARY KEY");
    EXPECT_EQ(constraints[0].columns, std::vector<std::string> { "EMPNO" });
    EXPECT_EQ(constraints[1].kind, "NOT NULL");
    EXPECT_EQ(constraints[1].columns, std::vector<std::string> { "ENAME" });
    EXPECT_EQ(constraints[2].kind, "FOREIGN KEY");
    EXPECT_EQ(constraints[2].columns, std::vector<std::string> { "DEPTNO" });
    EXPECT_EQ(constraints[3].name, "FK_MGR");
    EXPECT_EQ(constraints[3].columns, std::vector<std::string> { "MGR" });
    EXPECT_EQ(constraints[4].name, "UK_NAME");
    EXPECT_EQ(constraints[4].columns, (std::vector<std::string> { "ENAME", "DEPTNO" }));
    EXPECT_EQ(constraints[5].kind, "CHECK");
    // The unique violation SQLite reports for the named key.
    EXPECT_EQ(
        sqlite3_exec(db, "insert into ALL_TYPES (V) values ('12')", nullptr, nullptr, nullptr),
        SQLITE_CONSTRAINT);
}

TEST_F(DialectTranslate, ViewsIndexesAndAlterTable)
{
    run("create table t (a number, b varchar2(10))");
    run("create index t_b on t (b)");
    // A column list, FORCE and WITH READ ONLY are accepted, and nvl works inside the view.
    run("create or replace force view v (x, y) as select a, nvl(b, 'none') from t with read only");
    run("insert into t values (1, null)");
    EXPECT_EQ(value("select y from v"), "none");
    run("alter table t add (c date)");
    // ADD without parentheses works, and the default fills the existing row with 7.
    run("alter table t add d number(3) default 7 not null");
    EXPECT_EQ(value("select d from t"), "7");
    run("alter table t rename column c to cc");
    // The count is 0 because the renamed date column is NULL in the one existing row.
    EXPECT_EQ(value("select count(cc) from t"), "0");
    // Changing a column's type is rejected with 3001 instead of being executed.
    EXPECT_EQ(error("alter table t modify (b varchar2(20))").code, 3001);
    run("create table t_copy as select a, nvl(b, 'none') b from t");
    // t_copy ends with two rows: the copied (1, 'none') and the inserted (2, 'none'), so only a =
    // 1 matches b = 'none' once.
    run("insert into t_copy (a, b) select a + 1, b from t where a = 1");
    EXPECT_EQ(value("select count(*) from t_copy"), "2");
    EXPECT_EQ(value("select a from t_copy where b = 'none'"), "1");
    run("drop view v");
    run("drop table t_copy");
    run("drop table t");
    // An empty sqlite_master also shows that index t_b went away with its table.
    EXPECT_EQ(value("select count(*) from sqlite_master"), "0");
    // TRUNCATE is only translated here, into an unconditional DELETE.
    const Translation truncate = translate("truncate table some_table", context);
    EXPECT_EQ(truncate.objectName, "SOME_TABLE");
    EXPECT_EQ(truncate.sqlite, "DELETE FROM SOME_TABLE");
}

TEST_F(DialectTranslate, AlterSessionReportsItsSettings)
{
    const Translation t = translate("alter session set nls_date_format = 'DD.MM.YYYY HH24:MI' "
                                    "nls_language = american",
        context);
    // Settings keep their order. Names are upper-cased, a quoted value is kept as written, and an
    // unquoted value is upper-cased.
    ASSERT_EQ(t.settings.size(), 2u);
    EXPECT_EQ(t.settings[0].name, "NLS_DATE_FORMAT");
    EXPECT_EQ(t.settings[0].value, "DD.MM.YYYY HH24:MI");
    EXPECT_EQ(t.settings[1].value, "AMERICAN");
    // A missing name or a missing value both give 922.
    EXPECT_EQ(error("alter session set").code, 922);
    EXPECT_EQ(error("alter session set nls_date_format").code, 922);
}

TEST_F(DialectTranslate, SessionDateFormatDrivesDefaultConversion)
{
    // Every helper translates afresh with context, so the new session date format applies at once.
    context.dateFormat = "DD.MM.YYYY";
    // Without a model, to_char and to_date use the session's date format, while dates come back in
    // ISO text form.
    EXPECT_EQ(value("select to_char(to_date('2024-03-05', 'yyyy-mm-dd')) from dual"), "05.03.2024");
    EXPECT_EQ(value("select to_date('05.03.2024') from dual"), "2024-03-05 00:00:00");
}

} // namespace
} // namespace qdsi::sql::test
