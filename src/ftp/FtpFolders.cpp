// Folder and file operations of the FTP component: change, create, remove, delete, rename. Every
// change drops the listing cache of the folders it touched, so that no view shows a folder the
// way it was before.
#include "ftp/Ftp.h"

#include "ftp/FtpUtils.h"

namespace qd {

void TMFtp::ChangeDirectory(const QString &folder)
{
    if (!StartOperation())
        return;
    m_opCode = FtpOp::ChangeDirectory;
    SendCommand(QStringLiteral("CWD ") + folder, [this](const QString &r) { CwdReply(r); });
    WaitWhileBusy();
}

void TMFtp::ParentDirectory()
{
    if (!StartOperation())
        return;
    m_opCode = FtpOp::ParentDirectory;
    SendCommand(QStringLiteral("CDUP"), [this](const QString &r) { CwdReply(r); });
    WaitWhileBusy();
}

void TMFtp::CwdReply(const QString &reply)
{
    if (!reply.startsWith(u'2')) {
        ReplyError(FtpError::PermissionDenied, reply);
        PostDone();
        return;
    }
    QString folder;
    if (QuotedFolder(reply, folder)) {
        m_currentDirectory = folder;
        PostDone();
        return;
    }
    SendCommand(QStringLiteral("PWD"), [this](const QString &r) { PwdReply(r); });
}

void TMFtp::PwdReply(const QString &reply)
{
    if (reply.startsWith(u'2')) {
        QString folder;
        if (QuotedFolder(reply, folder))
            m_currentDirectory = (ServerType == ftpstNetTerm || ServerType == ftpstServU)
                ? BackslashPath(folder)
                : folder;
        else
            m_currentDirectory.clear(); // unknown rather than half read
    } else {
        m_reporter.SetErrorText(FtpErrorText(FtpError::Protocol));
        m_reporter.Error(FtpError::Protocol);
    }
    PostDone();
}

void TMFtp::MakeDirectory(const QString &name)
{
    if (!StartOperation())
        return;
    m_opCode = FtpOp::MakeDirectory;
    SendCommand(QStringLiteral("MKD ") + name, [this](const QString &r) { ChangedFolderReply(r); });
    WaitWhileBusy();
}

void TMFtp::ChangedFolderReply(const QString &reply)
{
    if (reply.startsWith(u'2')) {
        DropFolderCache(m_currentDirectory);
    } else {
        ReplyError(FtpError::PermissionDenied, reply);
    }
    PostDone();
}

void TMFtp::RemoveDirectories(const QStringList &names)
{
    StartBatch(FtpOp::RemoveDirectories, {}, names);
}

void TMFtp::DeleteFiles(const QStringList &names)
{
    StartBatch(FtpOp::DeleteFiles, names, {});
}

void TMFtp::DeleteItems(const QStringList &files, const QStringList &folders)
{
    StartBatch(FtpOp::DeleteItems, files, folders);
}

void TMFtp::StartBatch(int opCode, QStringList files, QStringList folders)
{
    if (files.isEmpty() && folders.isEmpty())
        return;
    if (!StartOperation())
        return;
    m_opCode = opCode;
    m_batchDone = false;
    m_abortRequested = false;
    m_batchFiles = std::move(files);
    m_batchFolders = std::move(folders);
    m_batchIndex = 0;
    BatchStep();
    WaitWhileBusy();
}

void TMFtp::BatchStep()
{
    const bool transfers = m_opCode == FtpOp::DownloadBatch || m_opCode == FtpOp::UploadBatch;
    // A transfer batch pairs each remote name (files) with a local one (folders).
    const int total
        = int(transfers ? m_batchFiles.size() : m_batchFiles.size() + m_batchFolders.size());
    if (m_abortRequested || m_batchIndex >= total || !m_controlConnected) {
        m_batchDone = true;
        PostDone();
        return;
    }
    m_stepPending = true;
    const int index = m_batchIndex++;
    if (m_opCode == FtpOp::DownloadBatch) {
        DownloadStep(m_batchFiles.at(index), m_batchFolders.at(index));
    } else if (m_opCode == FtpOp::UploadBatch) {
        UploadStep(m_batchFolders.at(index), m_batchFiles.at(index));
    } else if (index < m_batchFiles.size()) {
        m_batchItem = m_batchFiles.at(index);
        SendCommand(QStringLiteral("DELE ") + m_batchItem,
            [this](const QString &r) { ChangedFolderReply(r); });
    } else {
        m_batchItem = m_batchFolders.at(index - int(m_batchFiles.size())).trimmed();
        SendCommand(
            QStringLiteral("RMD ") + m_batchItem, [this](const QString &r) { RmdReply(r); });
    }
}

QString TMFtp::ChildPath(const QString &name) const
{
    if (name.startsWith(u'/'))
        return name;
    if (m_currentDirectory.endsWith(u'/'))
        return m_currentDirectory + name;
    return m_currentDirectory + u'/' + name;
}

void TMFtp::RmdReply(const QString &reply)
{
    if (reply.startsWith(u'2')) {
        DropFolderCache(ChildPath(m_batchItem));
        DropFolderCache(m_currentDirectory);
    } else {
        ReplyError(FtpError::PermissionDenied, reply);
    }
    PostDone();
}

void TMFtp::Rename(const QString &oldName, const QString &newName)
{
    // Nothing to send: refused before the component counts as busy.
    if (oldName.isEmpty() || oldName == newName) {
        m_reporter.Info(FtpInfo::NothingToDo, QStringLiteral("I am afraid I have nothing to do"));
        return;
    }
    if (!StartOperation())
        return;
    m_opCode = FtpOp::Rename;
    m_renameTo = newName;
    SendCommand(QStringLiteral("RNFR ") + oldName, [this](const QString &r) { RnfrReply(r); });
    WaitWhileBusy();
}

void TMFtp::RnfrReply(const QString &reply)
{
    if (reply.startsWith(u'3')) {
        SendCommand(
            QStringLiteral("Rnto ") + m_renameTo, [this](const QString &r) { RntoReply(r); });
        return;
    }
    ReplyError(FtpError::PermissionDenied, reply);
    PostDone();
}

void TMFtp::RntoReply(const QString &reply)
{
    if (reply.startsWith(u'2')) {
        DropFolderCache(m_currentDirectory);
    } else {
        ReplyError(FtpError::PermissionDenied, reply);
    }
    PostDone();
}

// The error a refused command is reported with: a syntax or parameter error of the command
// itself is the client's protocol error, a login the server wants is an access error, the rest
// is the server's refusal. The server's own words always go with it.
int TMFtp::RefusalCode(const QString &reply)
{
    if (reply.startsWith(QLatin1String("50")))
        return FtpError::Protocol;
    if (reply.startsWith(QLatin1String("530")) || reply.startsWith(QLatin1String("532")))
        return FtpError::AccessDenied;
    return FtpError::PermissionDenied;
}

void TMFtp::CustomReply(const QString &verb, const QString &argument, const QString &reply)
{
    if (reply.startsWith(u'3')) {
        // Accepted, waiting for the command that completes it (RNFR before RNTO, USER before
        // PASS, REST before RETR): a success so far.
        PostDone();
        return;
    }
    if (!reply.startsWith(u'2')) {
        ReplyError(RefusalCode(reply), reply);
        PostDone();
        return;
    }
    // A command that changed the folder or its contents shows its result like the window's own
    // operations do: the same event, with the listing cache of what changed dropped.
    static const QStringList folderChanges { QStringLiteral("CWD"), QStringLiteral("XCWD"),
        QStringLiteral("CDUP"), QStringLiteral("XCUP") };
    if (folderChanges.contains(verb)) {
        m_opCode
            = verb.endsWith(QLatin1String("UP")) ? FtpOp::ParentDirectory : FtpOp::ChangeDirectory;
        CwdReply(reply);
        return;
    }
    if (verb == QLatin1String("RMD") || verb == QLatin1String("XRMD")) {
        DropFolderCache(ChildPath(argument));
        DropFolderCache(m_currentDirectory);
        m_opCode = FtpOp::RemoveDirectories;
    } else if (verb == QLatin1String("MKD") || verb == QLatin1String("XMKD")) {
        DropFolderCache(m_currentDirectory);
        m_opCode = FtpOp::MakeDirectory;
    } else if (verb == QLatin1String("DELE")) {
        DropFolderCache(m_currentDirectory);
        m_opCode = FtpOp::DeleteFiles;
    } else if (verb == QLatin1String("RNTO")) {
        DropFolderCache(m_currentDirectory);
        m_opCode = FtpOp::Rename;
    } else if (verb == QLatin1String("SITE")) {
        // CHMOD and the like change what the listing shows.
        DropFolderCache(m_currentDirectory);
    }
    PostDone();
}

} // namespace qd
