// The logon of the FTP component: greeting, proxy variants, user, password and account,
// detection of the server's listing style, the resume probe and the first folder.
#include "ftp/Ftp.h"

#include "ftp/FtpUtils.h"

namespace qd {

namespace {

// True when the reply's first character is c. Replies begin with their three-digit code, so c
// picks the class: '2' means done, '3' means more is needed and '5' means refused.
bool Begins(const QString &reply, char c)
{
    return reply.startsWith(QLatin1Char(c));
}

} // namespace

// Copies the text between the first double quote and its closing quote into folder and returns
// true. For 257 "/a ""b""" is current, the folder is /a "b". Without an opening or a closing quote
// it returns false and leaves folder unchanged.
bool TMFtp::QuotedFolder(const QString &reply, QString &folder)
{
    const qsizetype open = reply.indexOf(u'"');
    if (open < 0)
        return false;
    QString text;
    for (qsizetype i = open + 1; i < reply.size(); ++i) {
        if (reply.at(i) != u'"') {
            text += reply.at(i);
            continue;
        }
        if (i + 1 < reply.size() && reply.at(i + 1) == u'"') {
            text += u'"'; // a doubled quote stands for one
            ++i;
            continue;
        }
        // The first single quote closes the name, and whatever follows it in the reply is ignored.
        folder = text;
        return true;
    }
    return false;
}

// Maps a SYST reply to a server type. A refused SYST (5xx) gives the default type even when a type
// was already chosen. Otherwise a type that is already set is kept, and only auto-detection reads
// the reply.
TMFtpServerType TMFtp::ServerTypeFromSyst(const QString &reply, TMFtpServerType current)
{
    if (Begins(reply, '5'))
        return ftpstDefault;
    if (current != ftpstAutoDetect)
        return current;
    // Skips the code and its separator and upper-cases at most 99 characters. So "215 UNIX Type:
    // L8" becomes "UNIX TYPE: L8", which matches ftpstUNIX.
    const QString text = reply.mid(4, 99).toUpper();
    auto has = [&text](const char *token) { return text.contains(QLatin1String(token)); };
    static const struct {
        const char *token;
        TMFtpServerType type;
    } tokens[] = {
        { "UNIX", ftpstUNIX },
        { "BSD", ftpstBSD },
        { "SUNOS", ftpstSunOS },
        { "CLIX", ftpstClix },
        { "ULTRIX", ftpstULTRIX },
        { "MVS", ftpstMVS },
        { "QVT", ftpstQVT },
        { "NCSA", ftpstNCSA },
        { "WFTPD", ftpstWFTPD },
        { "WINDOWS_NT", ftpstMSFTP },
        { "CHAMELEON", ftpstChameleon },
    };
    // The first token found in table order wins, so a reply that names both UNIX and BSD is taken
    // as UNIX.
    for (const auto &entry : tokens)
        if (has(entry.token))
            return entry.type;
    // VMS is tested before VM because any text that contains VMS also contains VM.
    if (has("VMS"))
        return has("MULTINET") ? ftpstVmsMultinet : ftpstVmsUcx;
    if (has("VM"))
        return has("VPS") ? ftpstVMVPS : ftpstVM;
    return ftpstDefault;
}

// A first connection marks the operation as a logon. A reconnect instead sets ReconnectMode to 2,
// which makes FolderStage go to the URL's folder. Any greeting other than 2xx ends the attempt as
// ServerDown.
void TMFtp::GreetingReply(const QString &reply)
{
    if (ReconnectMode == 0)
        m_opCode = FtpOp::Logon;
    else
        ReconnectMode = 2;
    if (!Begins(reply, '2')) {
        FailWithReply(FtpError::ServerDown, reply);
        return;
    }
    NeedInfo(FtpNeed::UserName, Username);
    if (ProxyType == proxyNone) {
        if (ServerType == ftpstAutoDetect && reply.contains(QLatin1String("NetTerm FTP server")))
            ServerType = ftpstNetTerm;
    } else {
        // The proxy was only the endpoint; the commands name the real server.
        SetServer(m_realServer);
        SetPortValue(m_realPort);
    }
    // The port appears in the proxy user forms only when it is not 21. With port 2121 and user
    // anon, proxyHostUser sends USER host:2121!anon and proxyUserSite sends USER anon@host:2121.
    const QString port = QString::number(Port());
    switch (ProxyType) {
    case proxyNone:
        UserCommand(QStringLiteral("USER ") + Username);
        break;
    case proxyHost:
        // HOST and OPEN name the real server first. Their replies (3xx for HOST, 2xx for OPEN)
        // lead to the plain USER command.
        SendCommand(QStringLiteral("HOST ") + Server(), [this](const QString &r) { HostReply(r); });
        break;
    case proxyHostUser:
        UserCommand(QStringLiteral("USER ") + Server()
            + (Port() == 21 ? QString() : QLatin1Char(':') + port) + QLatin1Char('!') + Username);
        break;
    case proxyOpen:
        SendCommand(QStringLiteral("OPEN ") + Server(), [this](const QString &r) { OpenReply(r); });
        break;
    case proxySite:
        // proxySite logs on to the proxy with the proxy's own user name, and password if asked,
        // before SITE picks the real server.
        SendCommand(QStringLiteral("USER ") + ProxyUsername,
            [this](const QString &r) { ProxyUserReply(r); });
        break;
    case proxyUserSite:
        UserCommand(QStringLiteral("USER ") + Username + QLatin1Char('@') + Server()
            + (Port() == 21 ? QString() : QLatin1Char(':') + port));
        break;
    }
}

void TMFtp::UserCommand(const QString &text)
{
    SendCommand(text, [this](const QString &r) { UserReply(r); });
}

void TMFtp::HostReply(const QString &reply)
{
    if (Begins(reply, '3'))
        UserCommand(QStringLiteral("USER ") + Username);
    else
        FailWithReply(FtpError::ServerDown, reply);
}

void TMFtp::OpenReply(const QString &reply)
{
    if (Begins(reply, '2'))
        UserCommand(QStringLiteral("USER ") + Username);
    else
        FailWithReply(FtpError::ServerDown, reply);
}

// After the proxy's USER, a 2xx goes straight to SITE and a 3xx first sends the proxy password.
// Any other reply counts as access denied.
void TMFtp::ProxyUserReply(const QString &reply)
{
    NeedInfo(FtpNeed::UserName, ProxyUsername);
    if (Begins(reply, '2')) {
        SendCommand(QStringLiteral("SITE ") + Server(), [this](const QString &r) { SiteReply(r); });
    } else if (Begins(reply, '3')) {
        NeedInfo(FtpNeed::Password, ProxyPassword);
        SendCommand(QStringLiteral("PASS ") + ProxyPassword,
            [this](const QString &r) { ProxyPassReply(r); });
    } else {
        FailWithReply(FtpError::AccessDenied, reply);
    }
}

void TMFtp::ProxyPassReply(const QString &reply)
{
    if (Begins(reply, '2'))
        SendCommand(QStringLiteral("SITE ") + Server(), [this](const QString &r) { SiteReply(r); });
    else
        FailWithReply(FtpError::AccessDenied, reply);
}

// Only a 2xx to SITE leads on to the real user's logon. A refusal counts as a protocol error.
void TMFtp::SiteReply(const QString &reply)
{
    if (Begins(reply, '2'))
        UserCommand(QStringLiteral("USER ") + Username);
    else
        FailWithReply(FtpError::Protocol, reply);
}

// A 2xx to USER completes the logon without a password, a 3xx asks for the password, and any other
// reply denies access. PassReply repeats this pattern one step on, sending ACCT for a 3xx.
void TMFtp::UserReply(const QString &reply)
{
    if (Begins(reply, '2')) {
        NextStage();
    } else if (Begins(reply, '3')) {
        NeedInfo(FtpNeed::Password, Password);
        SendCommand(QStringLiteral("PASS ") + Password, [this](const QString &r) { PassReply(r); });
    } else {
        FailWithReply(FtpError::AccessDenied, reply);
    }
}

void TMFtp::PassReply(const QString &reply)
{
    if (Begins(reply, '2')) {
        NextStage();
    } else if (Begins(reply, '3')) {
        NeedInfo(FtpNeed::Account, Account);
        SendCommand(QStringLiteral("ACCT ") + Account, [this](const QString &r) { AcctReply(r); });
    } else {
        FailWithReply(FtpError::AccessDenied, reply);
    }
}

void TMFtp::AcctReply(const QString &reply)
{
    if (Begins(reply, '2'))
        NextStage();
    else
        FailWithReply(FtpError::AccessDenied, reply);
}

// SYST is sent only while the server type is still to be auto-detected.
void TMFtp::NextStage()
{
    if (ServerType == ftpstAutoDetect)
        SendCommand(QStringLiteral("SYST"), [this](const QString &r) { SystReply(r); });
    else
        RestProbe();
}

void TMFtp::SystReply(const QString &reply)
{
    ServerType = ServerTypeFromSyst(reply, ServerType);
    RestProbe();
}

void TMFtp::RestProbe()
{
    // Image type first: some servers refuse a restart marker in ASCII mode, and the site would
    // wrongly count as unable to resume.
    SetTransferType(QStringLiteral("I"), [this](const QString &) {
        SendCommand(QStringLiteral("REST 100"), [this](const QString &r) { RestReply(r); });
    });
}

// A 3xx to REST 100 means the restart marker was accepted. REST 0 then sets it back so the next
// transfer starts at the beginning. The UTF-8 stage follows either way.
void TMFtp::RestReply(const QString &reply)
{
    if (Begins(reply, '3')) {
        m_resumeSupported = true;
        m_reporter.Info(
            FtpInfo::CanResume, QStringLiteral("This site can resume broken downloads/uploads"));
        SendCommand(QStringLiteral("REST 0"), [this](const QString &) { Utf8Stage(); });
    } else {
        m_resumeSupported = false;
        m_reporter.Info(FtpInfo::CannotResume, QString());
        Utf8Stage();
    }
}

void TMFtp::Utf8Stage()
{
    // A server that speaks UTF-8 (RFC 2640) takes typed names in it, whatever encoding the names
    // of a folder it lists are in.
    SendCommand(QStringLiteral("FEAT"), [this](const QString &reply) {
        m_serverUtf8 = false;
        // A multi-line FEAT reply lists one feature per line, each indented by a space. The
        // reader's lines are used only when its last closed multi-line reply is this one;
        // otherwise the reply is read as a single line.
        if (Begins(reply, '2')) {
            const QStringList lines = m_reader.ClosedMultiLine() && m_reader.LastReply() == reply
                ? m_reader.ReplyLines()
                : QStringList { reply };
            for (const QString &line : lines) {
                const QString feature = line.trimmed().section(u' ', 0, 0).toUpper();
                if (line.startsWith(u' ') && feature == QLatin1String("UTF8"))
                    m_serverUtf8 = true;
            }
        }
        // OPTS UTF8 ON goes out whatever FEAT said. A 2xx turns UTF-8 on even when FEAT did not
        // list it, and the folder stage follows on any reply.
        SendCommand(QStringLiteral("OPTS UTF8 ON"), [this](const QString &r) {
            if (Begins(r, '2'))
                m_serverUtf8 = true;
            FolderStage();
        });
    });
}

void TMFtp::FolderStage()
{
    // A reconnect goes to the URL's folder instead of the initial or current one.
    if (ReconnectMode == 2) {
        UrlFolderStage();
        return;
    }
    if (!InitialDirectory.isEmpty())
        SendCommand(QStringLiteral("CWD ") + InitialDirectory,
            [this](const QString &r) { LogonCwdReply(r); });
    else
        SendCommand(QStringLiteral("PWD"), [this](const QString &r) { LogonPwdReply(r); });
}

// A 2xx to CWD that quotes the folder sets it. If no folder is known after that, PWD asks for it.
void TMFtp::LogonCwdReply(const QString &reply)
{
    QString folder;
    if (Begins(reply, '2') && QuotedFolder(reply, folder))
        m_currentDirectory = folder;
    if (!m_currentDirectory.isEmpty())
        LoggedInDone();
    else
        SendCommand(QStringLiteral("PWD"), [this](const QString &r) { LogonPwdReply(r); });
}

void TMFtp::LogonPwdReply(const QString &reply)
{
    // The first PWD must succeed, and its failure ends the logon. When a folder is already known,
    // a failed PWD is only reported and the logon still completes.
    if (m_currentDirectory.isEmpty()) {
        if (!Begins(reply, '2')) {
            FailWithReply(FtpError::Protocol, reply);
            return;
        }
        QString folder;
        // Without its closing quote the folder stays unknown rather than half read.
        if (QuotedFolder(reply, folder))
            m_currentDirectory = (ServerType == ftpstNetTerm || ServerType == ftpstServU)
                ? BackslashPath(folder)
                : folder;
    } else if (!Begins(reply, '2')) {
        ReplyError(FtpError::PermissionDenied, reply);
    }
    LoggedInDone();
}

// Reports the logon, then ends the operation through PostDone.
void TMFtp::LoggedInDone()
{
    m_reporter.Info(FtpInfo::LoggedIn, QString());
    PostDone();
}

} // namespace qd
