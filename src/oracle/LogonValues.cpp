/*
 * Copies a TLogonValues record into a session's logon properties and turns the Mode text into a
 * connect option.
 */
#include "oracle/LogonValues.h"

#include "oracle/LogonString.h"
#include "oracle/OracleSession.h"

namespace qd {

void ApplyLogonValues(TOracleSession &session, const TLogonValues &logon)
{
    session.SetLogonUsername(logon.Username);
    session.SetLogonPassword(logon.Password);
    session.SetLogonDatabase(logon.Database);
    session.SetConnectAs(StringToConnectAs(logon.Mode));
}

} // namespace qd
