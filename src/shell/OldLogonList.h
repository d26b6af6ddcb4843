#pragma once

#include <QString>

namespace qd {

class TAccountList;

// The logon list of earlier versions, "QuarloDesk.dat": one enciphered file of name=value lines,
// three per logon ("username0", "password0", "instance0", ...).
QString oldLogonListFileName();

// Moves the old logon list into the account list once: the logons are added to accounts as
// database logons (group "ORA"), the account file is saved and the old file is renamed with
// "~old" appended. Does nothing unless the old file exists, security is active with a
// password and saveLogonList is on. A file that cannot be deciphered with the password, or any
// failure on the way, is reported and leaves the old file where it was.
void ConvertOldLogonList(const QString &oldFile, const QString &accountFile, TAccountList &accounts,
    bool securityActive, const QString &securityPassword, bool saveLogonList);

} // namespace qd
