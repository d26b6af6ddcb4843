#pragma once

// Logon checks shared by OCISessionBegin and OCIPasswordChange, and the injected logon fault.

#include "oci/Handles.h"

#include <string>

namespace qdsi::oci {

// The next session begin fails with this ORA code (0: none).
void failNextLogon(int code);

// Session begins on alias (empty: on every alias) wait, at most a minute, until the hold is
// released with null.
void holdLogons(const char *alias);
// Session begins waiting for the hold now.
int heldLogonCount();

// How a session logs on: as itself, AS SYSDBA, AS SYSOPER, or only to check a password (no
// privilege asked for, none refused).
enum class LogonRole { Normal, Sysdba, Sysoper, PasswordCheck };

// Checks user and password against the alias's users and opens the session. Throws OraError
// (1017, 28000, 28001 unless `allowExpired`, 28009 for a user that logs on only as SYSDBA when
// logging on as itself, 1031 for AS SYSDBA / AS SYSOPER that the users file does not allow);
// returns the warning code 28002/28011 or 0.
int beginSession(SvcCtxHandle &service, SessionHandle &user, const std::string &password,
    bool allowExpired, LogonRole role = LogonRole::Normal);

// User names fold to upper case unless double-quoted.
std::string foldUserName(const std::string &written);

} // namespace qdsi::oci
