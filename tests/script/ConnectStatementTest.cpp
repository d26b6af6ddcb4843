/*
 * Checks ParseConnectStatement, which splits the text of a connect command into user, password,
 * database and connect mode, and returns false with an error text when the text is refused. The
 * first table lists the accepted forms. These include quoted names, doubled quotes in a quoted
 * password, surrounding blanks, an empty password, a database given as host, port and service, and
 * AS in any case. The second table lists the refused forms, each with the exact message expected.
 */
#include "script/ConnectStatement.h"

#include <gtest/gtest.h>

using namespace qd;

TEST(ConnectStatement, FormsOfACommandLineClient)
{
    // One accepted text and the four parts expected from it. An empty string means that part must
    // come back empty.
    struct Case {
        const char *text;
        const char *user;
        const char *password;
        const char *database;
        const char *mode;
    };
    // Worked rows. In u/"say ""hi"""@db the doubled quotes of the quoted password become one,
    // giving say "hi". A quoted user name keeps its quotes, as in "Scott", while a quoted password
    // or database loses them. The mode comes back upper case however it was typed.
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
        // Each output starts as "x", so a part the parser forgets to set shows as a mismatch
        // instead of passing as already empty.
        QString user = QStringLiteral("x"), password = QStringLiteral("x"),
                database = QStringLiteral("x"), mode = QStringLiteral("x"), error;
        // ASSERT ends this case at the first refusal and prints the parser's error text. On
        // success the error must also stay empty.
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
    // A bare "/" is an operating-system logon and is refused, not read as an empty user. A quoted
    // user name may hold "/" but not a doubled quote, though a quoted password may hold one, as
    // the first table shows.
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
        // The outputs start empty here, so the check after the call shows that none were filled
        // before the failure.
        QString user, password, database, mode, error;
        EXPECT_FALSE(ParseConnectStatement(
            QString::fromUtf8(c.text), user, password, database, mode, error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        // Nothing half-parsed is handed back.
        EXPECT_TRUE(user.isEmpty() && password.isEmpty() && database.isEmpty() && mode.isEmpty());
    }
}
