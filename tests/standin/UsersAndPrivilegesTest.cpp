// Users, roles and system privileges made by statements of a privileged session, the current
// schema of a session, and the dictionary views install scripts read about them.
#include "StandinClient.h"

#include "common/TestSupport.h"
#include "engine/Config.h"
#include "engine/Security.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qd::test::standin;

namespace {

using Rows = TextRows;

// An alias of its own for each test, with SYSTEM and an ordinary configured user FIX.
class UsersAndPrivileges : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string test = currentTestName();
        // One directory per test name, so the user files of one test never meet another's.
        directory = qd::test::programDirectory().toStdString() + "/sec-" + test;
        useConfiguration(test + ".security.conf",
            "[alias SEC]\ndirectory = " + directory
                + "\n[user SYSTEM@SEC]\npassword = manager\n[user FIX@SEC]\npassword = fix\n");
        ASSERT_EQ(system.logon("SYSTEM", "manager", "SEC"), SUCCESS) << system.errorText();
    }
    void TearDown() override
    {
        system.logoff();
        // Clears the variable after each test, so a later test does not read this test's
        // configuration through it.
        unsetenv("QD_STANDIN_CONFIG");
    }

    static void run(Connection &db, const std::string &sql)
    {
        EXPECT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }
    static int failure(Connection &db, const std::string &sql)
    {
        // Success gives 0, so expecting a code also fails when the statement was wrongly accepted.
        return db.run(sql) == SUCCESS ? 0 : db.errorCode();
    }

    std::string directory;
    Connection system;
};

TEST_F(UsersAndPrivileges, CreatedUserLogsOnOnceItMayAndKeepsItsGrants)
{
    // The quota and the default tablespace name USERS, which has to be among the listed
    // tablespaces.
    run(system,
        "create user app_owner identified by Secret1 default tablespace users "
        "quota unlimited on users");
    // TEMP is filled in although the statement named no temporary tablespace.
    EXPECT_EQ(fetchRows(system,
                  "select username, account_status, default_tablespace, temporary_tablespace "
                  "from dba_users where username = 'APP_OWNER'"),
        (Rows { { "APP_OWNER", "OPEN", "USERS", "TEMP" } }));
    {
        Connection early;
        // Being created is not enough to log on: without CREATE SESSION the logon fails with 1045,
        // not with the 1017 given for an unknown user or a wrong password.
        EXPECT_NE(early.logon("APP_OWNER", "Secret1", "SEC"), SUCCESS);
        EXPECT_EQ(early.errorCode(), 1045) << early.errorText();
    }
    run(system, "grant create session, create table to app_owner");
    run(system, "grant resource to app_owner with admin option");
    // Only direct grants are listed here: the RESOURCE role and its admin option show in
    // dba_role_privs instead.
    EXPECT_EQ(fetchRows(system,
                  "select privilege, admin_option from dba_sys_privs where grantee = 'APP_OWNER' "
                  "order by privilege"),
        (Rows { { "CREATE SESSION", "NO" }, { "CREATE TABLE", "NO" } }));
    EXPECT_EQ(fetchRows(system,
                  "select granted_role, admin_option from dba_role_privs "
                  "where grantee = 'APP_OWNER'"),
        (Rows { { "RESOURCE", "YES" } }));

    Connection owner;
    ASSERT_EQ(owner.logon("APP_OWNER", "Secret1", "SEC"), SUCCESS) << owner.errorText();
    run(owner, "create table things (id number primary key)");
    run(owner, "insert into things values (1)");
    run(owner, "commit");
    // Its schema starts empty: no sample objects beside what it made.
    EXPECT_EQ(fetchRows(owner, "select table_name from user_tables"), (Rows { { "THINGS" } }));
    // user_sys_privs also lists only direct grants; nothing from RESOURCE is expanded into it.
    EXPECT_EQ(fetchRows(owner, "select privilege from user_sys_privs order by 1"),
        (Rows { { "CREATE SESSION" }, { "CREATE TABLE" } }));
    // The committed row is visible to SYSTEM through the schema prefix.
    EXPECT_EQ(fetchRows(system, "select count(*) from app_owner.things"), (Rows { { "1" } }));

    run(system, "revoke create table from app_owner");
    // Revoking a privilege no longer held fails with 1952; revoking a role that was never granted
    // fails with 1951.
    EXPECT_EQ(failure(system, "revoke create table from app_owner"), 1952);
    EXPECT_EQ(failure(system, "revoke dba from app_owner"), 1951);
    // Only CREATE SESSION is left.
    EXPECT_EQ(fetchRows(system, "select count(*) from dba_sys_privs where grantee = 'APP_OWNER'"),
        (Rows { { "1" } }));

    // Another process reads the users back from the alias's files.
    qdsi::engine::AliasEntry fresh;
    // A fresh entry that carries only the name and the directory, as another process would start;
    // syncUsers fills its users from the files.
    fresh.name = "SEC";
    fresh.directory = directory;
    qdsi::engine::syncUsers(fresh);
    ASSERT_EQ(fresh.users.count("APP_OWNER"), 1u);
    EXPECT_EQ(fresh.users.at("APP_OWNER").password, "Secret1");
    // The created user is not marked as a sample user.
    EXPECT_FALSE(fresh.users.at("APP_OWNER").sample);
}

// A user made with a quoted name is that name as written: it logs on quoted, its name folded
// to upper case is another user, and it changes its own password by its quoted name.
TEST_F(UsersAndPrivileges, AQuotedUserNameIsTakenAsWritten)
{
    run(system, "create user \"Scott\" identified by tiger");
    run(system, "grant create session to \"Scott\"");
    // The stored name is mixed case, so the bare name, the upper-case name and the quoted
    // upper-case name all fail with 1017.
    for (const char *other : { "Scott", "SCOTT", "\"SCOTT\"" }) {
        Connection c;
        EXPECT_EQ(c.logon(other, "tiger", "SEC"), ERROR) << other;
        EXPECT_EQ(c.errorCode(), 1017) << other;
    }
    Connection scott;
    ASSERT_EQ(scott.logon("\"Scott\"", "tiger", "SEC"), SUCCESS) << scott.errorText();
    // USER returns the name exactly as it was written, without quotes.
    EXPECT_EQ(fetchRows(scott, "select user from dual"), (Rows { { "Scott" } }));
    const std::string user = "\"Scott\"", old = "tiger", fresh = "lion";
    // Turns a std::string into the text pointer the call takes; the strings outlive the call.
    const auto t = [](const std::string &v) { return reinterpret_cast<const text *>(v.c_str()); };
    // The password change is given the quoted name, quotes included, as the logon was.
    ASSERT_EQ(api().PasswordChange(scott.svc, scott.err, t(user), ub4(user.size()), t(old),
                  ub4(old.size()), t(fresh), ub4(fresh.size()), DEFAULT),
        SUCCESS)
        << scott.errorText();
    Connection again;
    EXPECT_EQ(again.logon("\"Scott\"", "lion", "SEC"), SUCCESS) << again.errorText();
}

TEST_F(UsersAndPrivileges, RefusalsCarryTheServersErrors)
{
    Connection fix;
    ASSERT_EQ(fix.logon("FIX", "fix", "SEC"), SUCCESS) << fix.errorText();
    run(system, "create user other identified by pw");
    run(system, "create role app_role");
    struct Case {
        Connection *db;
        const char *sql;
        int code;
    };
    // Users and roles share one namespace: an existing user, the configured user FIX and a role
    // name all give 1920 to CREATE USER. FIX lacks the privileges, so each of its statements gives
    // 1031.
    const Case cases[] = {
        { &fix, "create user intruder identified by pw", 1031 },
        { &fix, "grant dba to fix", 1031 },
        { &fix, "drop user other cascade", 1031 },
        { &system, "create user other identified by again", 1920 },
        { &system, "create user fix identified by again", 1920 },
        { &system, "create user app_role identified by pw", 1920 },
        { &system, "create user nowhere identified by pw default tablespace nosuch", 959 },
        { &system, "create user nopassword", 1935 },
        { &system, "drop user nobody", 1918 },
        { &system, "drop user system", 1031 },
        { &system, "grant fly a kite to other", 990 },
        { &system, "grant no_such_role to other", 1919 },
        { &system, "grant create session to nobody", 1917 },
        { &system, "create role app_role", 1921 },
        { &system, "alter session set current_schema = nobody", 1435 },
    };
    for (const Case &c : cases) {
        // Puts the statement into any failure report of this iteration.
        SCOPED_TRACE(c.sql);
        // The error text comes from the connection the case used.
        EXPECT_EQ(failure(*c.db, c.sql), c.code) << c.db->errorText();
    }
    // A role passes its privileges on to the user it is granted to.
    run(system, "grant create user to app_role");
    run(system, "grant app_role to fix");
    // User FIX gets CREATE USER only through APP_ROLE, and the statement now succeeds.
    run(fix, "create user made_by_fix identified by pw");
    EXPECT_EQ(fetchRows(system, "select role from dba_roles where role = 'APP_ROLE'"),
        (Rows { { "APP_ROLE" } }));
}

TEST_F(UsersAndPrivileges, DropUserNeedsCascadeForASchemaWithObjects)
{
    run(system, "create user temp_owner identified by pw");
    run(system, "grant connect to temp_owner");
    {
        Connection owner;
        ASSERT_EQ(owner.logon("TEMP_OWNER", "pw", "SEC"), SUCCESS) << owner.errorText();
        run(owner, "create table kept (n number)");
    }
    // A schema that holds a table cannot be dropped without CASCADE: 1922.
    EXPECT_EQ(failure(system, "drop user temp_owner"), 1922);
    run(system, "drop user temp_owner cascade");
    // CASCADE also removes the user's .sqlite file from the alias directory.
    EXPECT_FALSE(std::filesystem::exists(directory + "/TEMP_OWNER.sqlite"));
    EXPECT_EQ(fetchRows(system, "select count(*) from dba_users where username = 'TEMP_OWNER'"),
        (Rows { { "0" } }));
    Connection gone;
    EXPECT_NE(gone.logon("TEMP_OWNER", "pw", "SEC"), SUCCESS);
    EXPECT_EQ(gone.errorCode(), 1017);
    // A user of that name made again starts over, with nothing of the old one.
    run(system, "create user temp_owner identified by pw2");
    run(system, "grant create session to temp_owner");
    Connection again;
    ASSERT_EQ(again.logon("TEMP_OWNER", "pw2", "SEC"), SUCCESS) << again.errorText();
    // The new user of the old name sees none of the dropped user's tables.
    EXPECT_EQ(fetchRows(again, "select count(*) from user_tables"), (Rows { { "0" } }));
    // An empty schema drops without CASCADE; a configured user stays dropped.
    run(system, "drop user fix");
    qdsi::engine::AliasEntry fresh;
    fresh.directory = directory;
    // Seeds the fresh entry with FIX, as the configuration would. syncUsers still removes it,
    // because the drop recorded in the directory outweighs the configured user.
    fresh.users["FIX"].name = "FIX";
    qdsi::engine::syncUsers(fresh);
    EXPECT_EQ(fresh.users.count("FIX"), 0u);
}

TEST_F(UsersAndPrivileges, CurrentSchemaDecidesWhereUnqualifiedNamesResolve)
{
    run(system, "create user app identified by pw quota 10M on users");
    // Only the schema used for unqualified names changes; the session's user stays SYSTEM.
    run(system, "alter session set current_schema = app");
    run(system, "create table settings (name varchar2(30), value number)");
    run(system, "insert into settings values ('depth', 3)");
    run(system, "commit");
    EXPECT_EQ(fetchRows(system, "select value from settings"), (Rows { { "3" } }));
    // The table made while the current schema was APP belongs to APP.
    EXPECT_EQ(fetchRows(system, "select owner from all_tables where table_name = 'SETTINGS'"),
        (Rows { { "APP" } }));
    // The session's user stays the one that logged on.
    EXPECT_EQ(fetchRows(system, "select user from dual"), (Rows { { "SYSTEM" } }));
    run(system, "alter session set current_schema = system");
    Cursor missing(system, "select value from settings");
    // Back in SYSTEM's schema the unqualified name is unknown: 942.
    EXPECT_NE(missing.execute(0), SUCCESS);
    EXPECT_EQ(missing.errorCode(), 942) << missing.errorText();
    EXPECT_EQ(fetchRows(system, "select value from app.settings"), (Rows { { "3" } }));
}

TEST_F(UsersAndPrivileges, TablespacesAndDatabasePropertiesAreListed)
{
    EXPECT_EQ(fetchRows(system, "select tablespace_name, contents from dba_tablespaces order by 1"),
        (Rows { { "SYSAUX", "PERMANENT" }, { "SYSTEM", "PERMANENT" }, { "TEMP", "TEMPORARY" },
            { "USERS", "PERMANENT" } }));
    // user_tablespaces lists the same four as dba_tablespaces.
    EXPECT_EQ(fetchRows(system, "select count(*) from user_tablespaces"), (Rows { { "4" } }));
    EXPECT_EQ(fetchRows(system,
                  "select property_value from database_properties where property_name in "
                  "('DEFAULT_PERMANENT_TABLESPACE', 'DEFAULT_TEMP_TABLESPACE') order by 1"),
        (Rows { { "TEMP" }, { "USERS" } }));
    EXPECT_EQ(fetchRows(system,
                  "select username from dba_users where username in ('SYS', 'SYSTEM', "
                  "'FIX') order by 1"),
        (Rows { { "FIX" }, { "SYS" }, { "SYSTEM" } }));
}

TEST(DemoSystemUser, TheDemoConfigurationMatchesTheBuiltInOne)
{
    // ./run.sh serves the demo from data/demo; the tests from the built-in configuration.
    std::ifstream in(qd::test::testsSourceDirectory().toStdString() + "/../data/demo/standin.ini");
    ASSERT_TRUE(in.good());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "." is the directory that relative paths in the text are taken from.
    const auto fromFile = qdsi::engine::Config::parse(text, ".");
    const auto builtIn = qdsi::engine::Config::builtIn();
    const auto *file = fromFile->findAlias("DEMO");
    // The built-in configuration's alias is looked up by the empty name.
    const auto *own = builtIn->findAlias("");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(file->demo);
    // Both configurations must have the same users, each with the same password.
    ASSERT_EQ(file->users.size(), own->users.size());
    for (const auto &[name, entry] : own->users) {
        ASSERT_EQ(file->users.count(name), 1u) << name;
        EXPECT_EQ(file->users.at(name).password, entry.password) << name;
    }
    EXPECT_EQ(own->users.at("SYSTEM").password, "MANAGER");
    Connection system;
    // The built-in password, given as MANAGER, logs SYSTEM on through the DEMO alias.
    EXPECT_EQ(system.logon("SYSTEM", "MANAGER", "DEMO"), SUCCESS) << system.errorText();
}

TEST(DemoSystemUser, AnAliasNamesTheProbeVersionItReports)
{
    const auto config = qdsi::engine::Config::parse(
        "[alias OLD]\nprobe_version = 2.1\n[alias NEW]\ndemo = yes\n", ".");
    ASSERT_NE(config->findAlias("OLD"), nullptr);
    EXPECT_EQ(config->findAlias("OLD")->probeMajor, 2);
    EXPECT_EQ(config->findAlias("OLD")->probeMinor, 1);
    // An alias without probe_version reports 2.4.
    EXPECT_EQ(config->findAlias("NEW")->probeMajor, 2);
    EXPECT_EQ(config->findAlias("NEW")->probeMinor, 4);
    // Each form is rejected with runtime_error: a missing minor or major part, three parts, words,
    // a sign, and a major part too large.
    for (const char *bad : { "2", "2.", ".1", "2.1.3", "two.one", "-2.1", "1234567890.1" })
        EXPECT_THROW(qdsi::engine::Config::parse(
                         std::string("[alias OLD]\nprobe_version = ") + bad + "\n", "."),
            std::runtime_error)
            << bad;
}

} // namespace
