#pragma once

#include "ScriptedFtpServer.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace qd::test {

// A real FTP server process on a free loopback port, serving a folder the test owns, stopped by
// its process id when the object goes. Available() tells whether the server program is
// installed at all.
class RealFtpServer {
public:
    virtual ~RealFtpServer();
    quint16 Port() const { return m_port; }
    QString Root() const { return m_root.path(); }
    const QString &Failure() const { return m_failure; }

protected:
    bool WaitUntilListening();
    void Stop();

    QTemporaryDir m_root;
    QTemporaryDir m_state;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_failure;
};

// Debian's pyftpdlib with one user and password who may do everything in the root.
class PyFtpdServer : public RealFtpServer {
public:
    static bool Available();
    bool Start(const QString &user, const QString &password);
    // Faults it has from now on: "ignore-rest" (350 to REST, then the file from its first
    // byte), "keep-half" (226 for an upload of which it keeps half); and, set before Start,
    // "raw-names" (names are bytes, whatever their encoding, as vsftpd has them).
    bool SetFault(const QString &fault, bool on = true);
};

// vsftpd, unprivileged, anonymous logon without a password, read-only.
class VsftpdServer : public RealFtpServer {
public:
    static bool Available();
    bool Start();
    // Lines the server greets with (its banner file); none: its one-line greeting.
    QStringList BannerLines;
    // Chooses the port of each try; a port found unused may be taken before vsftpd binds it.
    std::function<quint16()> ChoosePort = UnusedLoopbackPort;

private:
    bool startOnce();
};

} // namespace qd::test
