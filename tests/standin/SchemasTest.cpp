// Users of one alias are schemas that see each other: OWNER.OBJECT names in queries and
// changes, the dictionary's ALL_ views with every schema and the right owner (USER_ views the
// own one), ALL_USERS, and synonyms, private before public and in chains, also as the target of
// a change.
#include "DictionaryTestSupport.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace qd::test::standin;

namespace {

// Fixture with two sessions on one alias: db is FIX, who owns the tables, and user is USR; active
// starts at user, so exec and rows go through USR unless a test switches it.
class Schemas : public DictionarySchema {
protected:
    void SetUp() override
    {
        // Two users of one alias, no sample schema: FIX owns the tables, USR reads them.
        const std::string test = currentTestName();
        // The file and directory names use the test name, so each test gets its own schemas.
        useConfiguration(test + ".schemas.conf",
            "[alias SCH]\ndirectory = schemas-" + test
                + "\n[user FIX@SCH]\npassword = fix\n[user USR@SCH]\npassword = usr\n");
        ASSERT_EQ(db.logon("FIX", "fix", "SCH"), SUCCESS) << db.errorText();
        exec("create table dept (deptno number(2) constraint pk_dept primary key, "
             "dname varchar2(14) not null)");
        exec("create table emp (empno number(4) constraint pk_emp primary key, "
             "ename varchar2(10), deptno number(2) constraint fk_emp_dept references dept)");
        exec("create view emp_v as select empno, ename from emp");
        exec("insert into dept values (10, 'SALES')");
        exec("insert into emp values (1, 'KING', 10)");
        // Committing makes FIX's rows visible to the USR session opened next.
        exec("commit");
        ASSERT_EQ(user.logon("USR", "usr", "SCH"), SUCCESS) << user.errorText();
        active = &user;
    }

    void TearDown() override
    {
        // The USR session is closed before the base class tears down the rest.
        user.logoff();
        DictionarySchema::TearDown();
    }

    Connection user;
};

} // namespace

TEST_F(Schemas, OwnerQualifiedNamesReadAndChangeAnotherSchema)
{
    // USR gets its own EMP, whose name clashes with FIX's EMP.
    exec("create table emp (empno number(4) primary key, note varchar2(10))");
    exec("insert into emp values (7, 'MINE')");
    // The own EMP and FIX's EMP are different tables.
    EXPECT_EQ(rows("select empno from emp"), (Rows { { "7" } }));
    EXPECT_EQ(rows("select e.ename, d.dname from fix.emp e, fix.dept d "
                   "where e.deptno = d.deptno"),
        (Rows { { "KING", "SALES" } }));
    EXPECT_EQ(rows("select ename from FIX.EMP_V"), (Rows { { "KING" } }));
    // Qualifying with one's own user name reaches the same table as the bare name.
    EXPECT_EQ(rows("select empno from usr.emp"), (Rows { { "7" } }));
    exec("commit");
    exec("insert into fix.emp (empno, ename, deptno) values (2, 'CLARK', 10)");
    exec("update fix.emp set ename = 'ADAMS' where empno = 2");
    exec("commit");
    // FIX's session sees the committed insert and update made by USR.
    active = &db;
    EXPECT_EQ(rows("select ename from emp order by empno"), (Rows { { "KING" }, { "ADAMS" } }));
    active = &user;
    exec("delete from fix.emp where empno = 2");
    exec("commit");
    active = &db;
    EXPECT_EQ(rows("select count(*) from emp"), (Rows { { "1" } }));
    active = &user;
    std::string text;
    // Failure returns the server error number, here for a table the owner does not have.
    EXPECT_EQ(failure("select * from fix.missing", &text), 942) << text;
    // Both sessions change their own schemas at the same time: neither waits for the other.
    exec("insert into emp values (8, 'OURS')");
    active = &db;
    exec("insert into dept values (20, 'RESEARCH')");
    exec("commit");
    active = &user;
    exec("commit");
    // USR's EMP now holds rows 7 and 8; FIX's commit in between neither blocked nor disturbed it.
    EXPECT_EQ(rows("select count(*) from emp"), (Rows { { "2" } }));
}

TEST_F(Schemas, DictionaryShowsEverySchemaWithItsOwner)
{
    exec("create table notes (id number)");
    // Besides the two configured users, SYS and SYSTEM are listed.
    EXPECT_EQ(rows("select username from all_users order by username"),
        (Rows { { "FIX" }, { "SYS" }, { "SYSTEM" }, { "USR" } }));
    EXPECT_EQ(rows("select owner, table_name from all_tables order by owner, table_name"),
        (Rows { { "FIX", "DEPT" }, { "FIX", "EMP" }, { "USR", "NOTES" } }));
    EXPECT_EQ(rows("select table_name from user_tables"), (Rows { { "NOTES" } }));
    EXPECT_EQ(rows("select owner, object_name, object_type from all_objects "
                   "where object_type in ('TABLE', 'VIEW') order by 1, 2"),
        (Rows { { "FIX", "DEPT", "TABLE" }, { "FIX", "EMP", "TABLE" }, { "FIX", "EMP_V", "VIEW" },
            { "USR", "NOTES", "TABLE" } }));
    // The program's own statements for another schema's table.
    const Binds fixEmp = { { ":owner", "FIX" }, { ":table_name", "EMP" } };
    // The statements use \r\n line breaks, and these must parse like plain spaces.
    EXPECT_EQ(rows("select constraint_name from all_constraints\r\n"
                   "where owner = :owner and table_name = :table_name\r\n"
                   "and constraint_type in ('P', 'U')\r\n"
                   "order by constraint_type",
                  fixEmp),
        (Rows { { "PK_EMP" } }));
    EXPECT_EQ(rows("select fk.constraint_name, pk.owner, pk.table_name, pk.constraint_name\r\n"
                   "  from all_constraints fk,\r\n       all_constraints pk\r\n"
                   "  where fk.owner = upper(:owner)\r\n"
                   "    and fk.table_name = upper(:table_name)\r\n"
                   "    and fk.constraint_type = 'R'\r\n"
                   "    and fk.r_owner = pk.owner\r\n"
                   "    and fk.r_constraint_name = pk.constraint_name",
                  fixEmp),
        (Rows { { "FK_EMP_DEPT", "FIX", "DEPT", "PK_DEPT" } }));
    EXPECT_EQ(rows("select column_name from all_tab_columns where owner = :owner "
                   "and table_name = :table_name order by column_id",
                  fixEmp),
        (Rows { { "EMPNO" }, { "ENAME" }, { "DEPTNO" } }));
    // USR owns no EMP, so its own constraints view has nothing for that name.
    EXPECT_TRUE(rows("select * from user_constraints where table_name = 'EMP'").empty());
    // The owner's own view of it is the same.
    active = &db;
    EXPECT_EQ(rows("select owner, table_name from all_tables where owner = 'USR'"),
        (Rows { { "USR", "NOTES" } }));
    EXPECT_EQ(
        rows("select table_name from user_tables order by 1"), (Rows { { "DEPT" }, { "EMP" } }));
}

TEST_F(Schemas, SynonymsResolvePrivateFirstInChainsAndAsChangeTargets)
{
    // A private synonym for FIX's table, and a chain: A (private) → B (public) → FIX.DEPT.
    exec("create synonym staff for fix.emp");
    // A may name B before B exists; resolution happens when A is used.
    exec("create synonym a for b");
    exec("create public synonym b for fix.dept");
    EXPECT_EQ(rows("select ename from staff"), (Rows { { "KING" } }));
    EXPECT_EQ(rows("select staff.ename, a.dname from staff, a where staff.deptno = a.deptno"),
        (Rows { { "KING", "SALES" } }));
    // Changes and locks through a synonym reach its object.
    exec("insert into staff (empno, ename, deptno) values (3, 'BLAKE', 10)");
    exec("update staff set ename = 'WARD' where empno = 3");
    EXPECT_EQ(rows("select ename from fix.emp where empno = 3"), (Rows { { "WARD" } }));
    EXPECT_EQ(rows("select ename from staff where empno = 3 for update"), (Rows { { "WARD" } }));
    exec("delete from staff where empno = 3");
    // The insert follows the chain A, then public B, into FIX.DEPT.
    exec("insert into a values (30, 'VIA CHAIN')");
    exec("commit");
    active = &db;
    EXPECT_EQ(rows("select dname from dept where deptno = 30"), (Rows { { "VIA CHAIN" } }));
    // One employee: BLAKE, renamed WARD, was inserted and deleted again.
    EXPECT_EQ(rows("select count(*) from emp"), (Rows { { "1" } }));
    // The public synonym serves every user; FIX's own objects come before it.
    EXPECT_EQ(rows("select count(*) from b"), (Rows { { "2" } }));
    exec("create table b (x number)");
    // FIX's new table B takes precedence over the public synonym and is empty.
    EXPECT_EQ(rows("select count(*) from b"), (Rows { { "0" } }));
    active = &user;
    // The program's resolution statement: the private synonym comes first.
    exec("create synonym b for fix.emp");
    // The decode orders USR's private synonym before the public one; the NULL db_link comes back
    // as "<null>".
    EXPECT_EQ(rows("select table_owner, table_name, db_link\r\n  from all_synonyms\r\n"
                   "  where synonym_name = :syn\r\n"
                   "    and owner in ('PUBLIC', :schema)\r\n"
                   "  order by decode(owner, 'PUBLIC', 1, 0) asc",
                  { { ":syn", "B" }, { ":schema", "USR" } }),
        (Rows { { "FIX", "EMP", "<null>" }, { "FIX", "DEPT", "<null>" } }));
    // USR's private B now wins over the public one, so the count is FIX.EMP's single row.
    EXPECT_EQ(rows("select count(*) from b"), (Rows { { "1" } }));
    EXPECT_EQ(rows("select owner, synonym_name from all_synonyms order by 1, 2"),
        (Rows { { "PUBLIC", "B" }, { "USR", "A" }, { "USR", "B" }, { "USR", "STAFF" } }));
    // A synonym loop ends: the name stays unresolved.
    exec("create synonym loop1 for loop2");
    exec("create synonym loop2 for loop1");
    std::string text;
    // Resolution of a loop stops and reports the name as a missing table.
    EXPECT_EQ(failure("select * from loop1", &text), 942) << text;
    // Grants are accepted.
    EXPECT_EQ(failure("grant select on staff to fix"), 0);
}

TEST_F(Schemas, ViolationsInAnotherSchemaNameItsOwner)
{
    exec("create synonym staff for fix.emp");
    struct Case {
        const char *sql;
        int code;
        const char *text;
    } cases[] = {
        { "insert into fix.emp values (1, 'TWIN', 10)", 1,
            "ORA-00001: unique constraint (FIX.PK_EMP) violated" },
        { "insert into staff values (1, 'TWIN', 10)", 1,
            "ORA-00001: unique constraint (FIX.PK_EMP) violated" },
        { "insert into fix.emp values (5, 'LOST', 99)", 2291,
            "ORA-02291: integrity constraint (FIX.FK_EMP_DEPT) violated - parent key not found" },
        { "delete from fix.dept", 2292,
            "ORA-02292: integrity constraint (FIX.FK_EMP_DEPT) violated - child record found" },
        { "insert into fix.dept (deptno) values (50)", 1400,
            "ORA-01400: cannot insert NULL into (\"FIX\".\"DEPT\".\"DNAME\")" },
    };
    for (const Case &c : cases) {
        std::string text;
        // Whether reached by an owner-qualified name or a synonym, the error text names FIX as the
        // owner.
        EXPECT_EQ(failure(c.sql, &text), c.code) << c.sql;
        EXPECT_EQ(text, c.text) << c.sql;
    }
    // Undoes anything left open in USR's session before FIX makes changes of its own.
    exec("rollback");
    // The owner's own name qualifies its objects in changes too.
    active = &db;
    exec("insert into fix.dept values (60, 'OWN')");
    exec("update fix.dept set dname = 'MINE' where deptno = 60");
    EXPECT_EQ(rows("select dname from dept where deptno = 60"), (Rows { { "MINE" } }));
    exec("delete from fix.dept where deptno = 60");
    exec("commit");
}

TEST_F(Schemas, MoreUsersThanSqliteAttachesStillLogOn)
{
    // SQLite's default limit on attached databases is 10, so 14 users exceed it.
    const std::string path = qd::test::programDirectory().toStdString() + "/many.schemas.conf";
    std::ofstream out(path);
    out << "[alias MANY]\ndirectory = schemas-many\n";
    for (int i = 1; i <= 14; ++i)
        out << "[user U" << (i < 10 ? "0" : "") << i << "@MANY]\npassword = p\n";
    out.close();
    setenv("QD_STANDIN_CONFIG", path.c_str(), 1);
    Connection many;
    ASSERT_EQ(many.logon("U01", "p", "MANY"), SUCCESS) << many.errorText();
    active = &many;
    exec("create table t (x number)");
    EXPECT_EQ(rows("select username from all_users where username in ('U01', 'U02') "
                   "order by username"),
        (Rows { { "U01" }, { "U02" } }));
    // Only U01's table appears; the other users' schemas exist but are empty.
    EXPECT_EQ(rows("select owner, table_name from all_tables"), (Rows { { "U01", "T" } }));
    // active goes back to user before many is closed, so nothing later uses that session.
    active = &user;
    many.logoff();
}

TEST_F(Schemas, StoredCodeInErrorIsListedForItsOwnerAndOthers)
{
    active = &db;
    // Creating the procedure fails with 24344, yet the procedure is kept, as the INVALID status
    // below shows.
    EXPECT_EQ(failure("create or replace procedure broken is\n  x number;\nbegin\n  x := ;\nend;"),
        24344);
    // The worksheet's SHOW ERRORS statement.
    const Rows errors = rows("select line, position, text from user_errors "
                             "where upper(rtrim(name)) = upper(rtrim(:name)) "
                             "and upper(rtrim(type)) = upper(rtrim(:type)) order by sequence",
        { { ":name", "broken" }, { ":type", "procedure" } });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], "4");
    // Position 8 of "  x := ;" is the semicolon where a value was expected.
    EXPECT_EQ(errors[0][1], "8");
    // rfind from position 0 is a prefix test on the message.
    EXPECT_EQ(errors[0][2].rfind("PLS-00103: Encountered the symbol \";\"", 0), 0u) << errors[0][2];
    EXPECT_EQ(rows("select object_type, status from user_objects where object_name = 'BROKEN'"),
        (Rows { { "PROCEDURE", "INVALID" } }));
    // Another user sees it with its owner.
    active = &user;
    EXPECT_EQ(rows("select owner, object_type, status from all_objects "
                   "where object_name = 'BROKEN'"),
        (Rows { { "FIX", "PROCEDURE", "INVALID" } }));
    EXPECT_EQ(
        rows("select owner, name, line from all_errors"), (Rows { { "FIX", "BROKEN", "4" } }));
    EXPECT_EQ(rows("select owner, line, text from all_source where name = 'BROKEN' order by line"),
        (Rows { { "FIX", "1", "procedure broken is\n" }, { "FIX", "2", "  x number;\n" },
            { "FIX", "3", "begin\n" }, { "FIX", "4", "  x := ;\n" }, { "FIX", "5", "end;\n" } }));
    // The errors belong to FIX, so USR's own errors view is empty.
    EXPECT_TRUE(rows("select * from user_errors").empty());
}

TEST_F(Schemas, RowLocksOfAnotherSchemaMeetItsOwnersSessions)
{
    exec("create synonym staff for fix.emp");
    // USR locks FIX's KING row through the synonym.
    EXPECT_EQ(
        rows("select ename from staff where empno = 1 for update nowait"), (Rows { { "KING" } }));
    active = &db;
    std::string text;
    // FIX's session meets USR's lock, and NOWAIT turns the wait into error 54.
    EXPECT_EQ(failure("select ename from emp where empno = 1 for update nowait", &text), 54)
        << text;
    active = &user;
    exec("commit");
    active = &db;
    // USR's commit released the lock, so FIX can take it now.
    EXPECT_EQ(
        rows("select ename from emp where empno = 1 for update nowait"), (Rows { { "KING" } }));
    active = &user;
    // The lock now held by FIX blocks USR when it uses the owner-qualified name too.
    EXPECT_EQ(failure("select ename from fix.emp where empno = 1 for update nowait", &text), 54)
        << text;
    active = &db;
    // The rollback releases FIX's lock before the test ends.
    exec("rollback");
}

// Another user's schema file that exists but lacks what a session needs is completed when a
// session attaches it: the stored-code tables of a file made before them, the sample schema of a
// demo alias's file that is still empty. (Files that have both are attached as they are.)
class SchemaFiles : public ::testing::Test {
protected:
    // Clears QD_STANDIN_CONFIG so later tests do not read this fixture's configuration.
    void TearDown() override { unsetenv("QD_STANDIN_CONFIG"); }
};

TEST_F(SchemaFiles, AttachingCompletesAnIncompleteFile)
{
    struct Case {
        const char *name;
        bool demo;
        const char *setUp; // run on the owner's file before any session
        const char *query; // by the other user
        TextRows expected;
    };
    const std::vector<Case> cases = {
        { "nocode", false,
            "PRAGMA journal_mode=WAL; CREATE TABLE T (X NUMBER); INSERT INTO T VALUES (7);",
            "select (select count(*) from all_source where owner = 'OWN'), x from own.t",
            { { "0", "7" } } },
        { "nosample", true, "PRAGMA journal_mode=WAL;", "select count(*) from own.emp",
            { { "8" } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "schema-files-" + std::string(c.name);
        const std::string directory = qd::test::programDirectory().toStdString() + "/" + folder;
        // Removing any earlier directory ensures OWN.sqlite is created fresh by this test.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        sqlite3 *file = nullptr;
        // The owner's file is made with SQLite directly, so it lacks whatever a session would
        // normally add.
        ASSERT_EQ(sqlite3_open((directory + "/OWN.sqlite").c_str(), &file), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(file, c.setUp, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(file);
        // The demo setting decides which case applies: the nocode file keeps its table, the
        // nosample file of a demo alias is expected to gain the sample schema.
        useConfiguration(std::string("schema-files-") + c.name + ".conf",
            "[alias OLD]\ndirectory = " + folder + "\ndemo = " + (c.demo ? "yes" : "no")
                + "\n[user OWN@OLD]\npassword = own\n[user READER@OLD]\npassword = reader\n");
        Connection reader;
        ASSERT_EQ(reader.logon("READER", "reader", "OLD"), SUCCESS) << reader.errorText();
        // Zero source rows with x still 7 shows the stored-code tables were added and existing
        // data kept; eight EMP rows show the sample schema was filled in.
        EXPECT_EQ(fetchRows(reader, c.query), c.expected);
        reader.logoff();
    }
}
