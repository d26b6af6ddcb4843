// The FTP window's dialog modes, and the file editors' FTP open and save through them.
#include "tools/ftp/FtpClient.h"

#include "editor/FtpFileDialogs.h"
#include "ftp/Ftp.h"
#include "ftp/FtpUtils.h"
#include "oracle/ScreenServices.h"
#include "shell/HtmlHelp.h"
#include "shell/WindowServices.h"
#include "tools/ftp/FtpExplorerFrame.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace qd {

namespace {

bool IsFtpAddress(const QString &text)
{
    return text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
}

// An empty second path never matches, so an unknown standard location cannot equal anything. The
// comparison ignores case, so "C:/Users/X/Desktop" matches "c:/users/x/desktop".
bool SameFolder(const QString &a, const QString &b)
{
    return !b.isEmpty() && QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Builds the non-modal window mode and hands it the shared account list and file. The local pane
// is pointed at the given folder only when that folder is not empty and is neither the user's
// desktop nor documents folder. In those cases the frame keeps whatever folder it already shows.
TfrmFTPClient *TfrmFTPClient::CreateWindow(
    QWidget *owner, const QString &localDir, TAccountList *accounts, const QString &accountFile)
{
    auto *window = new TfrmFTPClient(owner, WindowMode);
    window->m_accounts = accounts;
    window->m_accountFile = accountFile;
    SetHelpKeyword(window, QStringLiteral("ftp_client_m"));
    const QString dir = localDir.trimmed();
    if (!dir.isEmpty()
        && !SameFolder(dir, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
        && !SameFolder(dir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)))
        window->conExplorerFrame1->SetFolder(dir);
    return window;
}

// Returns the client and passes the new host dialog out through host. Adding the client to the
// host's layout reparents it into the host, so deleting the host also deletes the client, and
// OfDialog can find it again. The local pane and the download button are hidden because a dialog
// only moves text held in memory.
TfrmFTPClient *TfrmFTPClient::MakeDialog(QWidget *owner, int mode, const QString &caption,
    TAccountList *accounts, const QString &accountFile, QDialog *&host)
{
    host = new QDialog(owner);
    host->setWindowTitle(caption);
    SetHelpKeyword(host, QStringLiteral("ftp_file_dialogs_m"));
    auto *client = new TfrmFTPClient(owner, mode);
    client->m_host = host;
    client->m_accounts = accounts;
    client->m_accountFile = accountFile;
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(client);
    client->pnlDialog->setVisible(true);
    client->pnlLocal->setVisible(false);
    // The action button stays off until a logon enables it, through OnLoggedIn or
    // FtpInfo::LoggedIn, and OnFtpQuit turns it off again.
    client->btnDialogAction->setEnabled(false);
    client->tbRemoteDownload->setVisible(false);
    host->resize(client->width(), 400);
    return client;
}

// Returns null for a null dialog, and also when the dialog holds no client.
TfrmFTPClient *TfrmFTPClient::OfDialog(QDialog *dialog)
{
    return dialog ? dialog->findChild<TfrmFTPClient *>() : nullptr;
}

// When the text splits, the host is always set, and the port only when one was given: "host:2121"
// sets port 2121, while "host" keeps the port already set. Text that does not split is still used,
// trimmed, as the server. Empty credentials keep the component's current values, but the passive
// flag is always overwritten.
void TfrmFTPClient::SetLogon(
    const QString &server, const QString &username, const QString &password, bool passive)
{
    QString host;
    quint16 port = 0;
    if (SplitServerText(server, host, port)) {
        if (port != 0)
            MFtp->SetPortValue(port);
        MFtp->SetServer(host);
    } else if (!server.trimmed().isEmpty()) {
        MFtp->SetServer(server.trimmed());
    }
    if (!username.isEmpty())
        MFtp->Username = username;
    if (!password.isEmpty())
        MFtp->Password = password;
    MFtp->Passive = passive;
}

// The target pointer receives the downloaded bytes in OnFileReceived. The mode argument is not
// used.
QDialog *TfrmFTPClient::CreateOpenDialog(QWidget *owner, QByteArray *target, TAccountList *accounts,
    const QString &accountFile, const QString &startDirectory, int mode)
{
    Q_UNUSED(mode);
    QDialog *host = nullptr;
    TfrmFTPClient *client
        = MakeDialog(owner, OpenMode, QStringLiteral("FTP Open"), accounts, accountFile, host);
    client->m_text = target;
    client->btnDialogAction->setText(QStringLiteral("Open"));
    client->tbRemoteUpload->setVisible(false);
    const QString start = startDirectory.trimmed();
    QTimer::singleShot(0, client, [client, start] {
        if (IsFtpAddress(start))
            client->MFtp->OpenUrl(start);
        else
            client->tbConnectClick();
    });
    return host;
}

// Connects at once when server, username and password are all known. Otherwise the logon form is
// deferred until the dialog is running. A successful store closes the dialog with mrOk, and an
// error closes it with mrAbort.
QDialog *TfrmFTPClient::CreateSaveDialog(QWidget *owner, QByteArray *source, const QString &fileUrl,
    const QString &username, const QString &password, const QString &server, bool passive,
    TAccountList *accounts, const QString &accountFile)
{
    QDialog *host = nullptr;
    TfrmFTPClient *client
        = MakeDialog(owner, SaveAsMode, QStringLiteral("FTP Save As"), accounts, accountFile, host);
    client->m_text = source;
    client->btnDialogAction->setText(QStringLiteral("Save"));
    client->tbRemoteUpload->setToolTip(QStringLiteral("Save to selected directory"));
    client->SetDialogFileName(fileUrl);
    client->SetLogon(server, username, password, passive);
    if (!server.isEmpty() && !password.isEmpty() && !username.isEmpty())
        client->MFtp->Connect();
    else
        QTimer::singleShot(0, client, [client] { client->tbConnectClick(); });
    return host;
}

// When any credential is missing this becomes an ordinary Save As. With all three present,
// m_uploadOnLogon makes OnLoggedIn upload straight to remoteName, with no folder listing and no
// overwrite question.
QDialog *TfrmFTPClient::CreateDirectSaveDialog(QWidget *owner, QByteArray *source,
    const QString &remoteName, const QString &username, const QString &password,
    const QString &server, bool passive, TAccountList *accounts, const QString &accountFile)
{
    if (server.isEmpty() || username.isEmpty() || password.isEmpty())
        return CreateSaveDialog(
            owner, source, remoteName, username, password, server, passive, accounts, accountFile);
    QDialog *host = nullptr;
    TfrmFTPClient *client = MakeDialog(
        owner, DirectSaveMode, QStringLiteral("FTP Save"), accounts, accountFile, host);
    client->m_text = source;
    client->btnDialogAction->setText(QStringLiteral("Save"));
    client->tbRemoteUpload->setToolTip(QStringLiteral("Save to selected directory"));
    client->SetDialogFileName(remoteName);
    client->SetLogon(server, username, password, passive);
    client->m_uploadOnLogon = true;
    client->MFtp->Connect();
    return host;
}

namespace {

// The file editors' FTP commands on the window's dialog modes, with the main window's saved
// accounts when there is one.
class FtpClientFileDialogs : public TFtpFileDialogs {
public:
    // The unique_ptr deletes the host, and the client with it, on return. For that reason the URL
    // and the connection are read while the dialog still exists. Both out parameters are written
    // only on ResultDone.
    int OpenDialog(QWidget *owner, const QString &startDirectory, int mode, QByteArray &target,
        TFtpConnection &connection, QString &remoteName) override
    {
        std::unique_ptr<QDialog> dialog(TfrmFTPClient::CreateOpenDialog(
            owner, &target, accounts(), accountFile(), startDirectory, mode));
        const int result = dialog->exec();
        if (result == TFtpFileDialogs::ResultDone) {
            const TfrmFTPClient *client = TfrmFTPClient::OfDialog(dialog.get());
            remoteName = client->BuildFileUrl();
            connection = connectionOf(*client);
        }
        return result;
    }
    int DirectSaveDialog(QWidget *owner, const QString &remoteName,
        const TFtpConnection &connection, const QByteArray &source) override
    {
        // A copy is made because the dialog takes a mutable pointer while source is const.
        QByteArray text = source;
        std::unique_ptr<QDialog> dialog(TfrmFTPClient::CreateDirectSaveDialog(owner, &text,
            remoteName, connection.Username, connection.Password, connection.Server,
            connection.Passive, accounts(), accountFile()));
        return dialog->exec();
    }
    int SaveAsDialog(QWidget *owner, const QByteArray &source, TFtpConnection &connection,
        QString &remoteName) override
    {
        QByteArray text = source;
        std::unique_ptr<QDialog> dialog(TfrmFTPClient::CreateSaveDialog(owner, &text, QString(),
            connection.Username, connection.Password, connection.Server, connection.Passive,
            accounts(), accountFile()));
        const int result = dialog->exec();
        if (result == TFtpFileDialogs::ResultDone) {
            const TfrmFTPClient *client = TfrmFTPClient::OfDialog(dialog.get());
            remoteName = client->BuildFileUrl();
            connection = connectionOf(*client);
        }
        return result;
    }

private:
    // Without a main window both helpers give no account list and an empty file name, and the
    // dialogs then run with no saved accounts.
    static TAccountList *accounts()
    {
        MainWindowInterface *main = mainWindow();
        return main ? &main->AccountList() : nullptr;
    }
    static QString accountFile()
    {
        MainWindowInterface *main = mainWindow();
        return main ? main->AccountFileName() : QString();
    }
    // A server on another port than 21 keeps it in its name, so a later save finds it again.
    static TFtpConnection connectionOf(const TfrmFTPClient &client)
    {
        TFtpConnection connection;
        connection.Server = client.MFtp->Server();
        // For port 2121 and server "HOST" this stores "HOST:2121", which SetLogon splits back into
        // host and port. Port 21 stores "HOST" alone.
        if (client.MFtp->Port() != 21)
            connection.Server += u':' + QString::number(client.MFtp->Port());
        connection.Username = client.MFtp->Username;
        connection.Password = client.MFtp->Password;
        connection.Passive = client.MFtp->Passive;
        return connection;
    }
};

} // namespace

// The static instance lives until the program ends. Calling this again registers the same object
// again.
void InstallFtpFileDialogs()
{
    static FtpClientFileDialogs dialogs;
    SetFtpFileDialogs(&dialogs);
}

} // namespace qd
