// The FTP window connected to a local pyftpdlib server (listing, log and local pane), and the
// "FTP Logon" form over saved accounts.
#include "Scene.h"

#include "ftp/Ftp.h"
#include "shell/AccountList.h"
#include "tools/ftp/FtpClient.h"
#include "tools/ftp/FtpConnectForm.h"
#include "tools/ftp/FtpExplorerFrame.h"
#include "tools/ftp/FtpListModel.h"
#include "tools/ftp/FtpListView.h"

#include <QDir>
#include <memory>

#include <QFile>
#include <QProcess>
#include <QTreeWidget>

namespace {

// Serves root on a free loopback port and prints the port.
const char *const ServerScript = R"(
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_user('scott', 'tiger', sys.argv[1], perm='elradfmwMT')
handler = FTPHandler
handler.authorizer = authorizer
handler.banner = 'Quarlo Desk sample archive'
server = FTPServer(('127.0.0.1', 0), handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

// A file that cannot be opened is simply not written, and nothing reports it.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

QD_SCREENSHOT_SCENE(ftpClient, "ftp-client", QSize(1000, 760))
{
    // Under the scene's program directory are a server tree, served by the FTP process, and a
    // local tree for the window's local pane.
    const QDir home(context.programDirectory);
    home.mkpath(QStringLiteral("server/scripts/reports"));
    home.mkpath(QStringLiteral("server/archive"));
    home.mkpath(QStringLiteral("local/sql"));
    const QString server = home.filePath(QStringLiteral("server"));
    WriteFile(server + QStringLiteral("/scripts/emp_by_dept.sql"),
        "select deptno, count(*) from emp group by deptno;\n");
    // These two are filled with repeated characters so that the listing shows files of different
    // sizes.
    WriteFile(server + QStringLiteral("/scripts/payroll.sql"), QByteArray(5200, '-'));
    WriteFile(server + QStringLiteral("/scripts/README.txt"), "Scripts for the demo schema.\n");
    WriteFile(server + QStringLiteral("/scripts/nightly_load.pkb"), QByteArray(48000, ' '));
    WriteFile(home.filePath(QStringLiteral("local/sql/dept.sql")), "select * from dept;\n");
    WriteFile(home.filePath(QStringLiteral("local/notes.txt")), "to do\n");

    auto *window = qd::TfrmFTPClient::CreateWindow(
        nullptr, home.filePath(QStringLiteral("local")), nullptr, QString());
    auto *process = new QProcess(window); // ends with the window
    // python3 runs the script with the server directory as its argument, the root directory of the
    // script's one user.
    process->start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"), QString::fromLatin1(ServerScript), server });
    process->waitForStarted(5000);
    // The loop waits, 200 ms at a time, until the server prints its port line or the process
    // stops.
    while (!process->canReadLine() && process->state() == QProcess::Running)
        process->waitForReadyRead(200);
    // A process that ended without printing, or a line that is not a number, gives 0, and the
    // scene throws instead of connecting nowhere.
    const quint16 port = quint16(process->readLine().trimmed().toUInt());
    if (port == 0)
        throw std::runtime_error("the sample FTP server did not start");
    qd::TMFtp *ftp = window->MFtp;
    // The client connects to loopback on the printed port in passive mode and starts in /scripts.
    ftp->SetServer(QStringLiteral("127.0.0.1"));
    ftp->SetPortValue(port);
    ftp->Username = QStringLiteral("scott");
    ftp->Password = QStringLiteral("tiger");
    ftp->Passive = true;
    ftp->InitialDirectory = QStringLiteral("/scripts");
    ftp->Connect();
    window->setWindowTitle(QStringLiteral("FTP Client"));
    // /scripts holds the reports folder and four files, so more than three rows means the listing
    // has arrived.
    return { window, [window] {
                return window->MFtp->LoggedIn() && !window->MFtp->Busy()
                    && window->MFtpListView1->Model()->rowCount() > 3;
            } };
}

QD_SCREENSHOT_SCENE(ftpLogon, "ftp-logon", QSize(640, 360))
{
    auto accounts = std::make_shared<qd::TAccountList>();
    accounts->AddAccount(QStringLiteral("FTP"), QStringLiteral("scott"), QStringLiteral("tiger"),
        QStringLiteral("FILES.EXAMPLE.COM"), QStringLiteral("P"));
    accounts->AddAccount(QStringLiteral("FTP"), QStringLiteral("deploy"), QStringLiteral("x"),
        QStringLiteral("FILES.EXAMPLE.COM"), QStringLiteral("A"));
    accounts->AddAccount(QStringLiteral("FTP"), QStringLiteral("anonymous"), QStringLiteral("x"),
        QStringLiteral("MIRROR.EXAMPLE.ORG"), QStringLiteral("P"));
    auto *form = new qd::TfrmFTPConnect;
    auto *ftp = new qd::TMFtp(form);
    // The list lives as long as the form that shows it.
    QObject::connect(form, &QObject::destroyed, [accounts] {});
    // The form's security check is answered with false.
    form->SecurityActive = [] { return false; };
    form->Setup(ftp, accounts.get(), QString());
    // Every top-level entry is expanded, and the first child of the first entry is selected, so
    // the saved accounts are on show.
    for (int i = 0; i < form->tvwPrevLogon->topLevelItemCount(); ++i)
        form->tvwPrevLogon->topLevelItem(i)->setExpanded(true);
    form->tvwPrevLogon->setCurrentItem(form->tvwPrevLogon->topLevelItem(0)->child(0));
    return { form };
}
