#include "RealFtpServers.h"

#include "ScriptedFtpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <csignal>

#include <unistd.h>

namespace qd::test {

namespace {

const char *const Python = "/usr/bin/python3";
const char *const Vsftpd = "/usr/sbin/vsftpd";

// Prints the port it listens on, then serves until it is told to stop.
const char *const PyFtpdScript = R"(
import os, sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib import handlers
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
root, user, password, faults = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm='elradfmwMT')
def fault(name):
    return os.path.exists(os.path.join(faults, name))
class Handler(FTPHandler):
    # Names as bytes, whatever their encoding: what a command names is what the disk has.
    if fault('raw-names'):
        unicode_errors = 'surrogateescape'
        def push(self, s):
            handlers.asynchat.async_chat.push(self, s.encode('utf8', 'surrogateescape'))
    # 350 to REST, then the file from its first byte.
    def ftp_REST(self, line):
        if not fault('ignore-rest'):
            return FTPHandler.ftp_REST(self, line)
        self.respond('350 Restarting at position %s.' % line)
    # 226 for an upload of which only half is kept.
    def on_file_received(self, file):
        if fault('keep-half'):
            with open(file, 'r+b') as f:
                f.truncate(f.seek(0, 2) // 2)
handler = Handler
handler.authorizer = authorizer
handler.masquerade_address = '127.0.0.1'
server = FTPServer(('127.0.0.1', 0), handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

// Whether the process holds a socket listening on 127.0.0.1:port: a connection alone may reach
// another program that took the port first.
bool listensOn(qint64 pid, quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local
        = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QStringList sockets;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local remote state tx:rx tr:when retrnsmt uid timeout inode
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A")
            sockets << QStringLiteral("socket:[%1]").arg(QString::fromLatin1(fields[9]));
    }
    if (sockets.isEmpty())
        return false;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &name : QDir(fds).entryList(QDir::Files | QDir::System)) {
        char target[128] = {};
        const QByteArray path = QFile::encodeName(fds + u'/' + name);
        if (::readlink(path.constData(), target, sizeof target - 1) > 0
            && sockets.contains(QString::fromLatin1(target)))
            return true;
    }
    return false;
}

} // namespace

RealFtpServer::~RealFtpServer()
{
    Stop();
}

void RealFtpServer::Stop()
{
    const qint64 pid = m_process.processId();
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGTERM);
    if (!m_process.waitForFinished(3000)) {
        ::kill(pid_t(pid), SIGKILL);
        m_process.waitForFinished(3000);
    }
}

bool RealFtpServer::WaitUntilListening()
{
    // A minute only catches a server that never comes up: on a busy machine a start takes long.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            m_failure = QStringLiteral("server exited: ")
                + QString::fromLocal8Bit(m_process.readAllStandardError());
            return false;
        }
        if (listensOn(m_process.processId(), m_port))
            return true;
        // Waiting on the process, so that its end is seen without an event loop.
        m_process.waitForFinished(50);
    }
    m_failure = QStringLiteral("server did not listen");
    return false;
}

bool PyFtpdServer::Available()
{
    return QFileInfo::exists(QString::fromLatin1(Python))
        && QProcess::execute(QString::fromLatin1(Python),
               { QStringLiteral("-c"), QStringLiteral("import pyftpdlib") })
        == 0;
}

bool PyFtpdServer::Start(const QString &user, const QString &password)
{
    m_process.start(QString::fromLatin1(Python),
        { QStringLiteral("-c"), QString::fromLatin1(PyFtpdScript), m_root.path(), user, password,
            m_state.path() });
    if (!m_process.waitForStarted(60000)) {
        m_failure = QStringLiteral("python did not start");
        return false;
    }
    QDeadlineTimer deadline(60000);
    while (!m_process.canReadLine() && !deadline.hasExpired()
        && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(200);
    m_port = quint16(m_process.readLine().trimmed().toUInt());
    if (m_port == 0) {
        m_failure = QStringLiteral("no port: ")
            + QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    return WaitUntilListening();
}

bool PyFtpdServer::SetFault(const QString &fault, bool on)
{
    const QString marker = QDir(m_state.path()).filePath(fault);
    if (!on)
        return !QFile::exists(marker) || QFile::remove(marker);
    QFile file(marker);
    return file.open(QIODevice::WriteOnly);
}

bool VsftpdServer::Available()
{
    return QFileInfo::exists(QString::fromLatin1(Vsftpd));
}

bool VsftpdServer::Start()
{
    // vsftpd cannot listen on a port of the system's choosing and tell it, so the port is
    // chosen here and may be taken by another program before vsftpd binds it: vsftpd then
    // ends, and another port is tried.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (startOnce())
            return true;
        if (m_process.state() != QProcess::NotRunning)
            return false; // running, but not listening: no port would help
    }
    return false;
}

bool VsftpdServer::startOnce()
{
    m_port = ChoosePort();
    // Unprivileged it must run as the user who starts it, and it reads only a configuration file
    // that user owns (else it exits without a word).
    const QString config = m_state.filePath(QStringLiteral("vsftpd.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_failure = QStringLiteral("cannot write the configuration");
        return false;
    }
    const QString text = QStringLiteral(
        "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
        "run_as_launching_user=YES\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=%2\n"
        "local_enable=NO\nwrite_enable=NO\nseccomp_sandbox=NO\nxferlog_enable=NO\n"
        "pasv_address=127.0.0.1\npasv_min_port=0\npasv_max_port=0\n")
                             .arg(m_port)
                             .arg(m_root.path());
    file.write(text.toUtf8());
    if (!BannerLines.isEmpty()) {
        const QString bannerFile = m_state.filePath(QStringLiteral("banner.txt"));
        QFile banner(bannerFile);
        if (!banner.open(QIODevice::WriteOnly)) {
            m_failure = QStringLiteral("cannot write the banner");
            return false;
        }
        banner.write((BannerLines.join(u'\n') + u'\n').toUtf8());
        file.write(("banner_file=" + bannerFile + u'\n').toUtf8());
    }
    file.close();
    m_process.start(QString::fromLatin1(Vsftpd), { config });
    if (!m_process.waitForStarted(60000)) {
        m_failure = QStringLiteral("vsftpd did not start");
        return false;
    }
    return WaitUntilListening();
}

} // namespace qd::test
