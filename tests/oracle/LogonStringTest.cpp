/*
 * Checks the logon-string helpers against tables of inputs: splitting a logon into user, password,
 * database and connect mode, composing a logon and parsing it back, reading connect modes in any
 * letter case, and building descriptions that leave out the password. Each table row is reported
 * with its input, so a failure names the string that broke.
 */
#include "oracle/LogonString.h"

#include <gtest/gtest.h>

using namespace qd;

TEST(LogonString, ParsesUserPasswordDatabaseAndMode)
{
    // The rows pin the splitting rules: the password starts after the first slash, the database
    // after the last at-sign, quoted parts keep their quotes and hide the slashes and at-signs
    // inside them, and the mode after "as" is upper-cased whatever whitespace comes before it.
    // Only a bare user, with neither password nor database, returns false.
    const struct {
        const char *logon;
        const char *user, *password, *database, *mode;
        bool result;
    } cases[] = {
        { "scott/tiger@orcl as sysdba", "scott", "tiger", "orcl", "SYSDBA", true },
        { "scott/tiger@orcl AS SysOper", "scott", "tiger", "orcl", "SYSOPER", true },
        { "scott/tiger@orcl\tas\tsysdba", "scott", "tiger", "orcl", "SYSDBA", true },
        { "scott@orcl", "scott", "", "orcl", "", true },
        { "scott", "scott", "", "", "", false },
        { "scott/tiger", "scott", "tiger", "", "", true },
        { "\"a/b\"/pw@db", "\"a/b\"", "pw", "db", "", true },
        { "scott/\"p@ss/w\"@db", "scott", "\"p@ss/w\"", "db", "", true },
        { "scott/p@ss@db", "scott", "p@ss", "db", "", true },
        { "scott/a/b@db", "scott", "a/b", "db", "", true },
        { "scott/tiger@host:1521/service", "scott", "tiger", "host:1521/service", "", true },
        { "/@db", "", "", "db", "", true },
        { "sys/\"x as y\"@db as sysdba", "sys", "\"x as y\"", "db", "SYSDBA", true },
        { "Mixed/Case@Db", "Mixed", "Case", "Db", "", true },
    };
    for (const auto &c : cases) {
        QString user, password, database, mode;
        const bool result = ParseLogon(QString::fromUtf8(c.logon), user, password, database, mode);
        EXPECT_EQ(result, c.result) << c.logon;
        EXPECT_EQ(user, QString::fromUtf8(c.user)) << c.logon;
        EXPECT_EQ(password, QString::fromUtf8(c.password)) << c.logon;
        EXPECT_EQ(database, QString::fromUtf8(c.database)) << c.logon;
        EXPECT_EQ(mode, QString::fromUtf8(c.mode)) << c.logon;
    }
}

TEST(LogonString, EmptyLogonIsComposedFromTheParts)
{
    // With an empty logon, the user field carries "scott/tiger" and is split into user and
    // password, while database is kept and mode is upper-cased.
    QString user = "scott/tiger", password, database = "orcl", mode = "sysdba";
    EXPECT_TRUE(ParseLogon(QString(), user, password, database, mode));
    EXPECT_EQ(user, "scott");
    EXPECT_EQ(password, "tiger");
    EXPECT_EQ(database, "orcl");
    EXPECT_EQ(mode, "SYSDBA");
}

TEST(LogonString, SplitConnectModeKeepsLetterCaseOfTheRest)
{
    // Surrounding blanks are trimmed, and several blanks between "as" and the mode are accepted.
    QString logon = "  Scott/Tiger@Db  as   sysoper ";
    QString mode;
    SplitConnectMode(logon, mode);
    EXPECT_EQ(logon, "Scott/Tiger@Db");
    EXPECT_EQ(mode, "SYSOPER");

    logon = "scott/tiger@basis";
    SplitConnectMode(logon, mode);
    EXPECT_EQ(logon, "scott/tiger@basis");
    EXPECT_EQ(mode, "");

    // Upper-casing "ß" makes two letters; positions must still match the original.
    logon = "straße/pw@db as sysdba";
    SplitConnectMode(logon, mode);
    EXPECT_EQ(logon, "straße/pw@db");
    EXPECT_EQ(mode, "SYSDBA");
}

TEST(LogonString, ConnectAsConversions)
{
    EXPECT_EQ(ConnectAsToString(caNormal), "");
    EXPECT_EQ(ConnectAsToString(caSYSDBA), "SYSDBA");
    EXPECT_EQ(ConnectAsToString(caSYSOPER), "SYSOPER");
}

// The one reading of a connect mode: every window hands its mode through here, whatever letter
// case the logon dialog, a saved account or a CONNECT statement gave it.
TEST(LogonString, ConnectModeIsReadInAnyLetterCase)
{
    // A mode is read only when it is an exact mode name, ignoring case; a trailing blank, a
    // leading "as", extra letters or a single letter all fall back to caNormal.
    const std::pair<const char *, TConnectAsOption> cases[] = {
        { "sysdba", caSYSDBA },
        { "SYSDBA", caSYSDBA },
        { "SysOper", caSYSOPER },
        { "sysoper", caSYSOPER },
        { "", caNormal },
        { "NORMAL", caNormal },
        { "normal", caNormal },
        { "sysdbax", caNormal },
        { "SYSDBA ", caNormal },
        { "as sysdba", caNormal },
        { "D", caNormal },
    };
    for (const auto &[mode, expected] : cases)
        EXPECT_EQ(StringToConnectAs(QString::fromLatin1(mode)), expected) << '"' << mode << '"';
}

TEST(LogonString, ComposeRoundTripsThroughParse)
{
    // The composed form puts " as " before the mode, and parsing it gives back the four parts.
    const QString logon = ComposeLogonString("scott", "tiger", "orcl", "SYSDBA");
    EXPECT_EQ(logon, "scott/tiger@orcl as SYSDBA");
    QString u, p, d, m;
    ParseLogon(logon, u, p, d, m);
    EXPECT_EQ(QStringList({ u, p, d, m }), QStringList({ "scott", "tiger", "orcl", "SYSDBA" }));
}

TEST(LogonString, DescriptionsForMonitorsNeverHoldThePassword)
{
    EXPECT_EQ(LogonStringWithoutPassword("scott", "orcl", ""), "scott@orcl");
    // Here the user argument is a whole logon with password and database; the result keeps only
    // the user and database and adds the mode.
    EXPECT_EQ(LogonStringWithoutPassword("scott/tiger@orcl", "", "SYSDBA"), "scott@orcl as SYSDBA");
    EXPECT_FALSE(LogonStringWithoutPassword("scott/tiger", "db", "").contains("tiger"));

    // The description is six name and value pairs, twelve entries in all, with the password value
    // left empty.
    const QStringList description
        = ConnectionDescription("scott/tiger@orcl", "", caSYSDBA, "1234", "/lib/libclntsh.so");
    ASSERT_EQ(description.size(), 12);
    EXPECT_EQ(description,
        QStringList({ "Username", "scott", "Password", "", "Database", "orcl", "ConnectAs",
            "SYSDBA", "AUDSID", "1234", "OCIDLL", "/lib/libclntsh.so" }));
    EXPECT_FALSE(description.join(u'\n').contains("tiger"));
}

// Windows show a plain user name in lower case and a quoted one as written.
TEST(LogonString, UserNamesForDisplay)
{
    const struct {
        const char *given;
        const char *shown;
        bool quoted;
    } cases[] = {
        { "SCOTT", "scott", false },
        { "Scott", "scott", false },
        { "\"Scott\"", "\"Scott\"", true },
        { "\"MiXed Name\"", "\"MiXed Name\"", true },
        { " \"Scott\"", " \"Scott\"", true },
        { "", "", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(UserNameForDisplay(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown));
        EXPECT_EQ(IsQuotedUserName(QString::fromUtf8(c.given)), c.quoted);
    }
}
