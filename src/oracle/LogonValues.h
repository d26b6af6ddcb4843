#pragma once

#include <QString>

namespace qd {

class TOracleSession;

// Logon values as the tool windows take them. Database is a network alias; Mode is "NORMAL",
// "SYSDBA", "SYSOPER" (any letter case) or empty (a plain logon).
struct TLogonValues {
    QString Database;
    QString Username;
    QString Password;
    QString Mode;
};

// Sets session's logon properties from logon: user name, password, database and the connect
// mode (StringToConnectAs). It does not log on, so the caller decides when and under which
// lock the logon runs.
void ApplyLogonValues(TOracleSession &session, const TLogonValues &logon);

} // namespace qd
