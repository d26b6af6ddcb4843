#include "script/ConnectStatement.h"
#include "script/StatementClassifier.h"

#include <gtest/gtest.h>

using namespace qd;

TEST(ConnectStatement, FormsOfACommandLineClient)
{
    struct Case {
        const char *text;
        const char *user;
        const char *password;
        const char *database;
        const char *mode;
    };
    const Case cases[] = {
        { "", "", "", "", "" },
        { "demo/DEMO@DEMO", "demo", "DEMO", "DEMO", "" },
        { "demo", "demo", "", "", "" },
        { "demo/Secret", "demo", "Secret", "", "" },
        { "demo@db", "demo", "", "db", "" },
        { "demo/pw@db as sysdba", "demo", "pw", "db", "SYSDBA" },
        { "demo/pw@db AS SysOper", "demo", "pw", "db", "SYSOPER" },
        { "demo/pw as sysdba", "demo", "pw", "", "SYSDBA" },
        { "u/\"Pa ss\"@db as sysdba", "u", "Pa ss", "db", "SYSDBA" },
        { "\"Mixed User\"/\"p/w@x\"@\"my db\"", "\"Mixed User\"", "p/w@x", "my db", "" },
        { "\"Scott\"/tiger@DEMO", "\"Scott\"", "tiger", "DEMO", "" },
        { "\"a/b\"@db as sysdba", "\"a/b\"", "", "db", "SYSDBA" },
        { "u/\"say \"\"hi\"\"\"@db", "u", "say \"hi\"", "db", "" },
        { "  demo/DEMO@DEMO  ", "demo", "DEMO", "DEMO", "" },
        { "demo/DEMO@host:1521/orcl", "demo", "DEMO", "host:1521/orcl", "" },
        { "demo/@db", "demo", "", "db", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString user = QStringLiteral("x"), password = QStringLiteral("x"),
                database = QStringLiteral("x"), mode = QStringLiteral("x"), error;
        ASSERT_TRUE(
            ParseConnectStatement(QString::fromUtf8(c.text), user, password, database, mode, error))
            << error.toStdString();
        EXPECT_EQ(user, QString::fromUtf8(c.user));
        EXPECT_EQ(password, QString::fromUtf8(c.password));
        EXPECT_EQ(database, QString::fromUtf8(c.database));
        EXPECT_EQ(mode, QString::fromUtf8(c.mode));
        EXPECT_TRUE(error.isEmpty());
    }
}

TEST(ConnectStatement, MalformedTextAndOperatingSystemLogons)
{
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        { "/", "OS Logon not supported" },
        { "/@db", "OS Logon not supported" },
        { "/ as sysdba", "OS Logon not supported" },
        { "u/pw@db as", "missing SYSDBA or SYSOPER after AS" },
        { "u/pw@db as sysasm", "unknown connect mode \"SYSASM\" (SYSDBA or SYSOPER expected)" },
        { "u/pw@db extra", "unexpected text \"extra\"" },
        { "u/pw@db as sysdba now", "unexpected text \"now\"" },
        { "u/\"open@db", "missing closing quote in password" },
        { "u/pw@", "missing database name after \"@\"" },
        { "@db", "missing user name" },
        { "\"u\"x/pw", "unexpected text \"x/pw\"" },
        { "\"say \"\"hi\"\"\"/pw", "a quoted user name cannot hold a double quote" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString user, password, database, mode, error;
        EXPECT_FALSE(ParseConnectStatement(
            QString::fromUtf8(c.text), user, password, database, mode, error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        // Nothing half-parsed is handed back.
        EXPECT_TRUE(user.isEmpty() && password.isEmpty() && database.isEmpty() && mode.isEmpty());
    }
}

// The password of each logon string is hidden; everything else is kept as it was.
TEST(ConnectStatement, MaskLogonPasswordsHidesEveryPasswordAndNothingElse)
{
    struct Case {
        const char *text;
        const char *masked;
    };
    const Case cases[] = {
        { "connect demo/secret@demo", "connect demo/********@demo" },
        { "  CONN scott/tiger", "  CONN scott/********" },
        { "Connect sys/\"pa ss@x\"@db as sysdba", "Connect sys/********@db as sysdba" },
        { "connect demo@demo", "connect demo@demo" },
        { "connect demo/@demo", "connect demo/@demo" },
        { "connect", "connect" },
        { "@setup.sql hr/hr@demo 10", "@setup.sql hr/********@demo 10" },
        { "@@nested a/b c/d@e", "@@nested a/******** c/********@e" },
        { "start run.sql x/y", "start run.sql x/********" },
        { "select 'connect a/b' from dual;", "select 'connect a/b' from dual;" },
        { "connected/x", "connected/x" },
        { "select 1 from dual;\r\nconnect a/b@c\r\n/",
            "select 1 from dual;\r\nconnect a/********@c\r\n/" },
        { "", "" },
        // Every abbreviation the runner takes as CONNECT.
        { "conne DEMO/secret@DEMO", "conne DEMO/********@DEMO" },
        { "connec DEMO/secret@DEMO;", "connec DEMO/********@DEMO;" },
        { "conn\tscott/tiger;", "conn\tscott/********;" },
        // Blanks around "/" and "@", and several logon strings on one line.
        { "connect demo / secret @ demo", "connect demo / ******** @ demo" },
        { "conn a/p1@db b/p2@db", "conn a/********@db b/********@db" },
        { "conn a/p1 b / p2", "conn a/******** b / ********" },
        // A single-quoted logon string is one value, blanks and all.
        { "connect 'demo/se cret@demo'", "connect 'demo/********@demo'" },
        // A connect descriptor keeps its "/"; a quoted user name may hold one.
        { "connect demo/pw@host:1521/orcl", "connect demo/********@host:1521/orcl" },
        { "connect \"a/b\"/pw@\"my db\"", "connect \"a/b\"/********@\"my db\"" },
        { "connect / as sysdba", "connect / as sysdba" },
        { "connect u/as", "connect u/********" },
        // A command continued with "-", blank lines in between passed over.
        { "connect demo/ -\n\n   secret@demo\nselect 1/2 from dual;",
            "connect demo/ -\n\n   ********@demo\nselect 1/2 from dual;" },
        { "connect demo -\n  /secret", "connect demo -\n  /********" },
        // Behind comments closed on the line; a comment's lines are not commands.
        { "/* again */ conn a/b@c", "/* again */ conn a/********@c" },
        { "/* one\nconn x/y\n */ conn a/b@c", "/* one\nconn x/y\n */ conn a/********@c" },
        { "@ setup.sql a/b@c", "@ setup.sql a/********@c" },
        // Words the runner does not take as CONNECT keep their text.
        { "con a/b", "con a/b" },
        { "connects a/b", "connects a/b" },
        { "-- connect a/b", "-- connect a/b" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            MaskLogonPasswords(QString::fromUtf8(c.text)).toStdString(), std::string(c.masked));
    }
}

// The lines masked as CONNECT are those the statement classifier takes as one, so the two
// cannot drift apart.
TEST(ConnectStatement, MaskedCommandWordsAreTheClassifiersConnectWords)
{
    for (const char *word :
        { "C", "CO", "CON", "CONN", "CONNE", "CONNEC", "CONNECT", "CONNECTS", "conNec", "CONNX" }) {
        SCOPED_TRACE(word);
        const QString command = QString::fromLatin1(word);
        const QStringView view(command);
        const bool connect = ClassifyWords(&view, 1) == skConnect;
        const QString masked = MaskLogonPasswords(command + QStringLiteral(" u/pw@db"));
        EXPECT_EQ(masked == command + QStringLiteral(" u/********@db"), connect)
            << masked.toStdString();
        EXPECT_EQ(masked == command + QStringLiteral(" u/pw@db"), !connect);
    }
}

// The secret of every IDENTIFIED BY clause, wherever the statement breaks its lines, and the
// old one of REPLACE; nothing that only looks like the clause.
TEST(ConnectStatement, MaskLogonPasswordsHidesIdentifiedBySecrets)
{
    struct Case {
        const char *text;
        const char *masked;
    };
    const Case cases[] = {
        { "alter user scott identified by tiger;", "alter user scott identified by ********;" },
        { "CREATE USER app IDENTIFIED BY \"Pa ss\" DEFAULT TABLESPACE users;",
            "CREATE USER app IDENTIFIED BY ******** DEFAULT TABLESPACE users;" },
        { "create database link l connect to u identified by pw using 'db';",
            "create database link l connect to u identified by ******** using 'db';" },
        { "alter user x\n  Identified\r\n  By\n  s3cret\n/",
            "alter user x\n  Identified\r\n  By\n  ********\n/" },
        { "alter user x identified by new1 replace old1;",
            "alter user x identified by ******** replace ********;" },
        { "alter user x identified by values 'S:AB12';",
            "alter user x identified by values ********;" },
        { "create role r identified by\"pw\";", "create role r identified by********;" },
        { "begin execute immediate 'alter user x identified by pw'; end;",
            "begin execute immediate 'alter user x identified by ********'; end;" },
        { "create user a identified by p1;\ncreate user b identified by p2;",
            "create user a identified by ********;\ncreate user b identified by ********;" },
        // Not the clause.
        { "alter user x identified externally;", "alter user x identified externally;" },
        { "select unidentified by from t;", "select unidentified by from t;" },
        { "select identified_by from t;", "select identified_by from t;" },
        { "alter user x identified by", "alter user x identified by" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            MaskLogonPasswords(QString::fromUtf8(c.text)).toStdString(), std::string(c.masked));
    }
}
