#pragma once

#include "ftp/Ftp.h"

#include "RealFtpServers.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

namespace qd::test {

// The set-up the tests against pyftpdlib share: the server on a free loopback port with its one
// user, and a component aimed at it as that user. A test sets its server's faults before
// StartSite where they must be there from the start ("raw-names").
class PyFtpdSite {
protected:
    PyFtpdServer server;
    QDir root; // the folder the server serves, once started

    static QString User() { return QStringLiteral("alice"); }
    static QString Password() { return QStringLiteral("wonder"); }

    // Starts the server; a failure ends the test.
    void StartSite()
    {
        ASSERT_TRUE(PyFtpdServer::Available()) << "python3-pyftpdlib is not installed";
        ASSERT_TRUE(server.Start(User(), Password())) << server.Failure().toStdString();
        root = QDir(server.Root());
    }

    // Points ftp at the server as its user.
    void AimAt(TMFtp &ftp, bool passive) const
    {
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPortValue(server.Port());
        ftp.Username = User();
        ftp.Password = Password();
        ftp.Passive = passive;
    }
    // A bare component without the retries, keep-alive and listing cache that would blur what a
    // test sees of one exchange (the FTP window sets these itself).
    static void Quieten(TMFtp &ftp)
    {
        ftp.Retries = 0;
        ftp.SetNoopInterval(0);
        ftp.Cache = false;
    }
};

} // namespace qd::test
