/*
 * Tests that ApplyLogonValues copies the database, user name, password and connect mode of a
 * TLogonValues into a TOracleSession, and that the mode text picks the session's ConnectAs value.
 * SetUp calls UseSessionStandin before every test, ahead of any session being built, so LogOn and
 * LogOff have a session back end to work against.
 */
#include "OracleSessionTestSupport.h"
#include "QStringPrinter.h"

#include "oracle/LogonValues.h"
#include "oracle/OracleSession.h"

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

class LogonValuesApplied : public ::testing::Test {
protected:
    void SetUp() override { UseSessionStandin(); }
};

TEST_F(LogonValuesApplied, EveryValueReachesTheSessionAndTheLogonUsesThem)
{
    TOracleSession session;
    // The mode is given in lower case here while the other test uses "SYSDBA", so the mapping to
    // caSYSOPER does not depend on letter case.
    ApplyLogonValues(session,
        TLogonValues { QStringLiteral("QDS"), QStringLiteral("scott"), QStringLiteral("tiger"),
            QStringLiteral("sysoper") });
    EXPECT_EQ(session.LogonDatabase(), QStringLiteral("QDS"));
    EXPECT_EQ(session.LogonUsername(), QStringLiteral("scott"));
    EXPECT_EQ(session.LogonPassword(), QStringLiteral("tiger"));
    EXPECT_EQ(session.ConnectAs(), caSYSOPER);
    // ConnectAs is checked again after LogOn to show that logging on keeps the mode applied before
    // it.
    session.LogOn();
    EXPECT_TRUE(session.Connected());
    EXPECT_EQ(session.ConnectAs(), caSYSOPER);
    session.LogOff();
}

TEST_F(LogonValuesApplied, AnEmptyOrUnknownModeIsAPlainLogonEvenAfterAPrivilegedOne)
{
    TOracleSession session;
    // Each mode is applied straight after a SYSDBA one on the same session, so the check proves
    // that an empty, "NORMAL" or unrecognized mode clears the earlier privileged mode rather than
    // leaving it in place.
    for (const char *mode : { "", "NORMAL", "whatever" }) {
        SCOPED_TRACE(mode);
        ApplyLogonValues(session,
            TLogonValues { QStringLiteral("DEMO"), QStringLiteral("scott"), QStringLiteral("tiger"),
                QStringLiteral("SYSDBA") });
        // ASSERT ends the whole test if SYSDBA does not take, since the caNormal check below would
        // then prove nothing.
        ASSERT_EQ(session.ConnectAs(), caSYSDBA);
        ApplyLogonValues(session,
            TLogonValues { QStringLiteral("DEMO"), QStringLiteral("scott"), QStringLiteral("tiger"),
                QString::fromLatin1(mode) });
        EXPECT_EQ(session.ConnectAs(), caNormal);
    }
}

} // namespace
