// Throughput of 100 MB downloads and uploads on loopback against pyftpdlib (passive, binary),
// next to curl doing the same transfers against the same server, interleaved round by round.
// Aim: at least 0.9 of curl's throughput both ways.
#include "ftp/Ftp.h"

#include "ftp/RealFtpServers.h" // the tests' server helpers

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 FileSize = qint64(100) * 1000 * 1000;
constexpr int Rounds = 3;

QByteArray FileHash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

bool WriteRandomFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 done = 0; done < FileSize; done += block.size()) {
        for (char &c : block) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        const qint64 n = std::min<qint64>(block.size(), FileSize - done);
        if (file.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

// Runs one transfer of the component; seconds, or -1 on failure.
double RunFtp(qd::TMFtp &ftp, const std::function<void()> &operation)
{
    // A real event loop, as the program runs one: a polling wait would sleep between reads.
    QEventLoop loop;
    int failures = 0;
    ftp.OnFtpReady = [&](QObject *) { loop.quit(); };
    ftp.OnFtpError = [&](QObject *, int, const QString &) { ++failures; };
    QTimer::singleShot(120000, &loop, [&] {
        ++failures;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    operation();
    loop.exec();
    if (failures || ftp.Busy())
        return -1;
    return double(timer.nsecsElapsed()) * 1e-9;
}

double RunCurl(const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    const int rc = QProcess::execute(QStringLiteral("curl"), arguments);
    return rc == 0 ? double(timer.nsecsElapsed()) * 1e-9 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!qd::test::PyFtpdServer::Available()
        || QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::fprintf(stderr, "pyftpdlib and curl are needed\n");
        return 1;
    }
    qd::test::PyFtpdServer server;
    if (!server.Start(QStringLiteral("bench"), QStringLiteral("mark"))) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.Failure()));
        return 1;
    }
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("source.bin"));
    const QString remoteSource = server.Root() + QStringLiteral("/big.bin");
    if (!WriteRandomFile(source) || !QFile::copy(source, remoteSource)) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }
    const QByteArray expected = FileHash(source);

    qd::TMFtp ftp;
    ftp.SetServer(QStringLiteral("127.0.0.1"));
    ftp.SetPortValue(server.Port());
    ftp.Username = QStringLiteral("bench");
    ftp.Password = QStringLiteral("mark");
    ftp.Passive = true;
    ftp.Cache = false;
    ftp.Retries = 0;
    ftp.SetNoopInterval(0);
    if (RunFtp(ftp, [&] { ftp.Connect(); }) < 0 || !ftp.LoggedIn()) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
    const QString base = QStringLiteral("ftp://bench:mark@127.0.0.1:%1/").arg(server.Port());
    double ours[2] = { 1e300, 1e300 }, curls[2] = { 1e300, 1e300 };
    for (int round = 0; round < Rounds; ++round) {
        const QString down = local.filePath(QStringLiteral("down.bin"));
        QFile::remove(down);
        const double d = RunFtp(ftp, [&] { ftp.Download(QStringLiteral("big.bin"), down); });
        const QString curlDown = local.filePath(QStringLiteral("curl.bin"));
        const double cd = RunCurl({ "-s", "--ftp-pasv", "-o", curlDown, base + "big.bin" });
        const double u = RunFtp(ftp, [&] { ftp.Upload(source, QStringLiteral("up.bin")); });
        const double cu = RunCurl({ "-s", "--ftp-pasv", "-T", source, base + "curlup.bin" });
        if (d < 0 || cd < 0 || u < 0 || cu < 0 || FileHash(down) != expected
            || FileHash(server.Root() + QStringLiteral("/up.bin")) != expected) {
            std::fprintf(stderr, "a transfer failed or differs (round %d)\n", round);
            return 1;
        }
        ours[0] = std::min(ours[0], d);
        curls[0] = std::min(curls[0], cd);
        ours[1] = std::min(ours[1], u);
        curls[1] = std::min(curls[1], cu);
    }
    const double mb = double(FileSize) / 1e6;
    const char *names[2] = { "download", "upload" };
    for (int i = 0; i < 2; ++i) {
        const double ratio = curls[i] / ours[i];
        std::printf("%s: %.0f MB/s, curl %.0f MB/s, ratio %.2f (aim: at least 0.9; %s)\n", names[i],
            mb / ours[i], mb / curls[i], ratio, ratio >= 0.9 ? "holds" : "MISSED");
    }
    return 0;
}
