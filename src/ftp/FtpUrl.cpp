// "ftp://" addresses on the FTP component: opening one (connect, log on, enter the folder,
// download a named file) and giving the address of the current folder.
#include "ftp/Ftp.h"

#include "ftp/FtpNames.h"
#include "ftp/FtpUtils.h"

namespace qd {

// Stores the message before raising FtpError::BadUrl; every rejection of an address's form in
// OpenUrl goes through here, before any state has changed.
void TMFtp::UrlError(const QString &text)
{
    m_reporter.SetErrorText(text);
    m_reporter.Error(FtpError::BadUrl);
}

// The whole address is checked before anything changes. Then either a logged-on session with the
// same logon is reused at once, or the new logon data is stored and the client connects, or it
// quits the open session first.
void TMFtp::OpenUrl(const QString &address)
{
    // While another operation runs, the address is not even parsed: only the Busy info is
    // reported.
    if (m_busy) {
        m_reporter.Info(FtpInfo::Busy, QString());
        return;
    }
    const QString text = address.trimmed();
    if (text.left(6).toLower() != QLatin1String("ftp://")) {
        UrlError(QStringLiteral("The protocol is not supported"));
        return;
    }
    // The address is cut into its parts before anything is unescaped: an escaped "@", ":" or
    // "/" inside a password or a name is data, not a separator.
    const QString rest = text.mid(6);
    // The first "/" ends the authority and the path keeps its leading slash:
    // "u:p@host:2121/pub/a.txt" gives the authority "u:p@host:2121" and the path "/pub/a.txt".
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    // The path's escaped bytes are the server's own, whether they make UTF-8 or not.
    const QString path = slash < 0 ? QString() : FromAddressPath(rest.mid(slash));
    // The last "@" is the separator, so "a@b:c@host" gives the user part "a@b:c" and the host part
    // "host".
    const qsizetype at = authority.lastIndexOf(u'@');
    QString hostPart = at < 0 ? authority : authority.mid(at + 1);

    QString user, password;
    // Without a user part, empty logon data is replaced in the members themselves, so the
    // comparison with the session below already sees the anonymous values.
    if (at < 0) {
        if (Username.isEmpty())
            Username = QStringLiteral("anonymous");
        if (Password.isEmpty())
            Password = QString::fromLatin1(AnonymousPassword);
        user = Username;
        password = Password;
    } else {
        const QString userPart = authority.left(at);
        // The first colon splits the user from the password, so "u:p:q" logs on as "u" with the
        // password "p:q"; a user part without a colon is rejected.
        const qsizetype colon = userPart.indexOf(u':');
        if (colon < 0) {
            UrlError(QStringLiteral("Invalid sytax"));
            return;
        }
        user = UnEscape(userPart.left(colon));
        password = UnEscape(userPart.mid(colon + 1));
    }
    // The current port stays unless the host part names one; "host:" and "host:0" both fail,
    // because an empty text does not convert and zero is out of range.
    quint16 port = Port();
    const qsizetype colon = hostPart.indexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        const uint value = hostPart.mid(colon + 1).toUInt(&ok, 10);
        if (!ok || value == 0 || value > 65535) {
            UrlError(QStringLiteral("Unexpected error occured in parsing URL"));
            return;
        }
        port = quint16(value);
        hostPart = hostPart.left(colon);
    }
    const QString host = UnEscape(hostPart).trimmed();
    // User and password are unescaped by now, so an escaped "%0A" is caught here too.
    if (host.isEmpty() || user.contains(u'\n') || password.contains(u'\n')
        || host.contains(u'\n')) {
        UrlError(QStringLiteral("Unexpected error occured in parsing URL"));
        return;
    }

    // m_urlFile is cleared so that a file name from an earlier address cannot be downloaded again.
    m_busy = true;
    FireEvent(OnFtpBusy);
    Notify(FtpNotify::Busy);
    m_urlPath = path;
    m_urlFile.clear();
    // Username and Password may just have been given anonymous defaults above; any difference in
    // host, user, password or port, or no logon, leads to a new connection.
    if (host == Server() && user == Username && password == Password && port == Port()
        && m_loggedIn) {
        UrlFolderStage();
        WaitWhileBusy();
        return;
    }
    Username = user;
    Password = password;
    SetServer(host);
    SetPortValue(port);
    // The QUIT reply only clears the logon; a reply not starting with "2" fails the operation.
    if (!m_controlConnected) {
        ReconnectMode = 2;
        Connect();
    } else {
        // The session ends and the end connects again with the new logon data.
        ReconnectMode = 1;
        SendCommand(QStringLiteral("QUIT"), [this](const QString &reply) {
            m_loggedIn = false;
            if (!reply.startsWith(u'2'))
                Fail(0);
        });
    }
}

// Resets ReconnectMode, then tries the whole path as a folder, or asks for the current folder when
// the address has none; both replies go to UrlCwdReply.
void TMFtp::UrlFolderStage()
{
    ReconnectMode = 0;
    if (!m_urlPath.isEmpty())
        SendCommand(QStringLiteral("CWD ") + m_urlPath,
            [this](const QString &reply) { UrlCwdReply(reply); });
    else
        SendCommand(QStringLiteral("PWD"), [this](const QString &reply) { UrlCwdReply(reply); });
}

// Runs any number of times, but only the first call after a logon reports LoggedIn.
void TMFtp::UrlLoggedIn()
{
    if (m_loggedIn)
        return;
    m_loggedIn = true;
    m_retryFinished = true;
    m_reporter.Info(FtpInfo::LoggedIn, QString());
}

void TMFtp::UrlCwdReply(const QString &reply)
{
    if (reply.startsWith(u'2')) {
        m_opCode = FtpOp::ChangeDirectory;
        QString folder;
        // For a PWD reply this picks up the folder named in quotes; when none can be read,
        // m_currentDirectory keeps its value.
        if (QuotedFolder(reply, folder))
            m_currentDirectory = folder;
        UrlLoggedIn();
        CwdReply(reply);
        return;
    }
    // An empty path or one ending in "/" can only name a folder, so a refused CWD is final.
    if (m_urlPath.isEmpty() || m_urlPath.endsWith(u'/')) {
        m_opCode = FtpOp::ChangeDirectory;
        m_reporter.SetErrorText(QStringLiteral("Access denied or file not found"));
        m_reporter.Error(FtpError::PermissionDenied);
        PostDone();
        return;
    }
    // Not a folder: the last part names a file in the folder before it.
    const qsizetype slash = m_urlPath.lastIndexOf(u'/');
    m_urlFile = m_urlPath.mid(slash + 1);
    m_urlPath = m_urlPath.left(slash);
    if (m_urlPath.isEmpty())
        m_urlPath = QStringLiteral("/");
    SendCommand(
        QStringLiteral("CWD ") + m_urlPath, [this](const QString &r) { UrlFileCwdReply(r); });
}

// The file is only downloaded when an OnFtpNeedInfo handler answers with a local name. No handler,
// an exception or an empty answer closes the connection instead.
void TMFtp::UrlFileCwdReply(const QString &reply)
{
    if (!reply.startsWith(u'2')) {
        m_reporter.SetErrorText(QStringLiteral("File not found."));
        Fail(FtpError::FileNotFound);
        return;
    }
    UrlLoggedIn();
    m_currentDirectory = m_urlPath;
    QString local = m_urlFile;
    if (OnFtpNeedInfo) {
        const TMFtpInfoNeededEvent handler = OnFtpNeedInfo;
        try {
            handler(this, FtpNeed::LocalFileName, local, m_urlFile);
        } catch (...) {
            local.clear(); // a failing handler gives no answer
        }
    } else {
        local.clear();
    }
    if (local.isEmpty()) {
        Close();
        return;
    }
    // Busy state and operation are cleared first so that the download runs as an operation of its
    // own.
    m_busy = false;
    m_opCode = FtpOp::None;
    Download(m_urlFile, local);
}

QString TMFtp::CurrentUrl() const
{
    QString url = QStringLiteral("ftp://") + Server();
    if (Port() != 21)
        url += u':' + QString::number(Port());
    url += u'/';
    if (!m_currentDirectory.isEmpty() && m_currentDirectory != QLatin1String("/")) {
        QString folder = m_currentDirectory;
        if (folder.startsWith(u'/'))
            folder.remove(0, 1);
        if (!folder.endsWith(u'/'))
            folder += u'/';
        url += AddressPath(folder);
    }
    return url;
}

} // namespace qd
