/*
 * Converts between logon strings of the form user/password@database as mode and their parts, and
 * between connect modes and their names. ParseLogon first cuts the mode off with SplitConnectMode.
 * It then takes the database from after the last unquoted "@" and splits what is left at the first
 * unquoted "/". The display helpers run ParseLogon on a user field again, so a password typed into
 * that field is never put into the text they compose. Each scan flips a quoted flag at every
 * double quote, so separators inside a quoted stretch are passed over.
 */
#include "oracle/LogonString.h"

namespace qd {

namespace {

// Trim as the class library does it: blanks and control characters.
QString trimControl(const QString &text)
{
    // Every code point up to the space counts as trimmable, so tabs, newlines and other control
    // characters go with the blanks; an all-blank text gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString ConnectAsToString(TConnectAsOption mode)
{
    // caNormal, and any value outside the enum, leave the switch and give the empty string.
    switch (mode) {
    case caSYSDBA:
        return QStringLiteral("SYSDBA");
    case caSYSOPER:
        return QStringLiteral("SYSOPER");
    case caNormal:
        break;
    }
    return QString();
}

TConnectAsOption StringToConnectAs(const QString &text)
{
    // Upper-casing makes the match ignore letter case; "NORMAL", an empty text and anything
    // unknown all give caNormal.
    const QString upper = text.toUpper();
    if (upper == QLatin1String("SYSDBA"))
        return caSYSDBA;
    if (upper == QLatin1String("SYSOPER"))
        return caSYSOPER;
    return caNormal;
}

void SplitConnectMode(QString &logon, QString &mode)
{
    // Character by character so that positions in the copy match the original (a whole-string
    // upper-casing may change the length).
    QString upper(logon.size(), QChar());
    for (qsizetype i = 0; i < logon.size(); ++i) {
        const QChar c = logon.at(i);
        // Tabs become blanks, so "scott\tas\tsysdba" reads as "SCOTT AS SYSDBA" and its separator
        // is found.
        upper[i] = c == u'\t' ? QChar(u' ') : c.toUpper();
    }
    static const QString as = QStringLiteral(" AS ");
    qsizetype found = -1;
    bool quoted = false;
    // The loop stops as.size() short of the end, so a trailing " AS" with no blank after it is no
    // separator. Example: "scott/tiger as sysdba" finds " AS " at 11, which gives logon
    // "scott/tiger" and mode "SYSDBA".
    for (qsizetype i = 0; i + as.size() <= upper.size(); ++i) {
        if (upper.at(i) == u'"')
            quoted = !quoted;
        else if (!quoted && QStringView(upper).mid(i, as.size()) == as) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        mode.clear();
        return;
    }
    mode = trimControl(upper.mid(found + as.size()));
    logon = trimControl(logon.left(found));
}

QString ComposeLogonString(
    const QString &user, const QString &password, const QString &database, const QString &mode)
{
    QString result = user;
    if (!password.isEmpty())
        result += u'/' + password;
    if (!database.isEmpty())
        result += u'@' + database;
    if (!mode.isEmpty())
        result += QStringLiteral(" as ") + mode;
    return result;
}

bool ParseLogon(
    const QString &logon, QString &user, QString &password, QString &database, QString &mode)
{
    // The given parts are cleared only after they have been composed, because they are also the
    // input when logon is empty.
    QString text = logon.isEmpty() ? ComposeLogonString(user, password, database, mode) : logon;
    user.clear();
    password.clear();
    database.clear();
    SplitConnectMode(text, mode);

    qsizetype databaseStart = -1;
    bool quoted = false;
    // Every unquoted "@" overwrites databaseStart, so the last one wins: "scott/p@ss@orcl" gives
    // user "scott", password "p@ss" and database "orcl".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'"')
            quoted = !quoted;
        else if (!quoted && text.at(i) == u'@')
            databaseStart = i;
    }
    const qsizetype credentialsEnd = databaseStart < 0 ? text.size() : databaseStart;

    QString *part = &user;
    quoted = false;
    // Only the first unquoted "/" switches to the password. Later slashes, and the quote
    // characters themselves, are appended to the current part, so "a/b/c" gives user "a" and
    // password "b/c".
    for (qsizetype i = 0; i < credentialsEnd; ++i) {
        const QChar c = text.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'/' && part == &user) {
            part = &password;
            continue;
        }
        *part += c;
    }
    if (databaseStart >= 0)
        database = text.mid(databaseStart + 1);
    // A bare user name gives false, even though user has been filled.
    return !password.isEmpty() || !database.isEmpty() || !mode.isEmpty();
}

bool IsQuotedUserName(const QString &user)
{
    return trimControl(user).startsWith(u'"');
}

QString UserNameForDisplay(const QString &user)
{
    return IsQuotedUserName(user) ? user : user.toLower();
}

QString LogonStringWithoutPassword(
    const QString &user, const QString &database, const QString &mode)
{
    QString parsedUser = user;
    QString password;
    QString parsedDatabase = database;
    QString parsedMode = mode;
    // The user field may still hold a whole logon string; only its user part is shown.
    ParseLogon(user, parsedUser, password, parsedDatabase, parsedMode);
    // When the user field has no database or mode of its own, the ones passed in are kept;
    // ParseLogon clears them in every case.
    if (parsedDatabase.isEmpty())
        parsedDatabase = database;
    if (parsedMode.isEmpty())
        parsedMode = mode;
    // An empty password drops the "/" part altogether.
    return ComposeLogonString(parsedUser, QString(), parsedDatabase, parsedMode);
}

QStringList ConnectionDescription(const QString &user, const QString &database,
    TConnectAsOption mode, const QString &audsid, const QString &ociDll)
{
    QString parsedUser = user;
    QString password;
    QString parsedDatabase;
    QString parsedMode;
    ParseLogon(user, parsedUser, password, parsedDatabase, parsedMode);
    // A database passed in wins over one parsed from the user field. ConnectAs comes from mode,
    // not from any " as " text in the user field.
    return { QStringLiteral("Username"), parsedUser, QStringLiteral("Password"), QString(),
        QStringLiteral("Database"), database.isEmpty() ? parsedDatabase : database,
        QStringLiteral("ConnectAs"), ConnectAsToString(mode), QStringLiteral("AUDSID"), audsid,
        QStringLiteral("OCIDLL"), ociDll };
}

} // namespace qd
