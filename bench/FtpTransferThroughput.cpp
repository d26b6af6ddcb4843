// Throughput of 100 MB downloads and uploads on loopback against pyftpdlib (passive, binary),
// next to curl doing the same transfers against the same server, interleaved round by round
// (five rounds). Aim: at least 0.9 of curl's throughput both ways, wall time, median of the
// rounds; the processor time of each side is printed beside it.
#include "BenchSupport.h"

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

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr qint64 FileSize = qint64(100) * 1000 * 1000;
constexpr int Rounds = 5;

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

// The process's processor seconds (the component may transfer on threads of its own).
double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The processor seconds of the children waited for so far (curl's, once it has ended).
double ChildrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Runs one transfer of the component; its times, or nothing on failure.
std::optional<qd::bench::Times> RunFtp(qd::TMFtp &ftp, const std::function<void()> &operation)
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
    const double cpu = ProcessCpuSeconds();
    timer.start();
    operation();
    loop.exec();
    if (failures || ftp.Busy())
        return std::nullopt;
    return qd::bench::Times { double(timer.nsecsElapsed()) * 1e-9, ProcessCpuSeconds() - cpu };
}

std::optional<qd::bench::Times> RunCurl(const QStringList &arguments)
{
    QElapsedTimer timer;
    const double cpu = ChildrenCpuSeconds();
    timer.start();
    const int rc = QProcess::execute(QStringLiteral("curl"), arguments);
    if (rc != 0)
        return std::nullopt;
    return qd::bench::Times { double(timer.nsecsElapsed()) * 1e-9, ChildrenCpuSeconds() - cpu };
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
    if (!RunFtp(ftp, [&] { ftp.Connect(); }) || !ftp.LoggedIn()) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
    const QString base = QStringLiteral("ftp://bench:mark@127.0.0.1:%1/").arg(server.Port());
    const QString down = local.filePath(QStringLiteral("down.bin"));
    const QString curlDown = local.filePath(QStringLiteral("curl.bin"));
    // Each side checks what it transferred, outside its timing.
    const auto checked = [](std::optional<qd::bench::Times> times, const QString &path,
                             const QByteArray &hash) -> std::optional<qd::bench::Times> {
        if (!times || FileHash(path) != hash)
            return std::nullopt;
        return times;
    };
    qd::bench::Rounds rounds;
    const bool transferred = rounds.Run(
        {
            [&] {
                QFile::remove(down);
                return checked(RunFtp(ftp, [&] { ftp.Download(QStringLiteral("big.bin"), down); }),
                    down, expected);
            },
            [&] {
                QFile::remove(curlDown);
                return checked(RunCurl({ "-s", "--ftp-pasv", "-o", curlDown, base + "big.bin" }),
                    curlDown, expected);
            },
            [&] {
                return checked(RunFtp(ftp, [&] { ftp.Upload(source, QStringLiteral("up.bin")); }),
                    server.Root() + QStringLiteral("/up.bin"), expected);
            },
            [&] {
                return checked(RunCurl({ "-s", "--ftp-pasv", "-T", source, base + "curlup.bin" }),
                    server.Root() + QStringLiteral("/curlup.bin"), expected);
            },
        },
        Rounds);
    if (!transferred) {
        std::fprintf(stderr, "a transfer failed or differs\n");
        return 1;
    }
    const double mb = double(FileSize) / 1e6;
    const char *names[2] = { "download", "upload" };
    for (size_t i = 0; i < 2; ++i) {
        const size_t oursSide = 2 * i, curlSide = 2 * i + 1;
        const auto rate = [&](size_t side) {
            return rounds.SpreadOfSide(side, [&](const qd::bench::Times &t) { return mb / t.wall; })
                .median;
        };
        const auto cpuMs = [&](size_t side) {
            return rounds.SpreadOfSide(side, [](const qd::bench::Times &t) { return t.cpu * 1e3; })
                .median;
        };
        std::printf("%s: %.0f MB/s, curl %.0f MB/s (medians); CPU time %.0f ms, curl %.0f ms\n",
            names[i], rate(oursSide), rate(curlSide), cpuMs(oursSide), cpuMs(curlSide));
        // A transfer's throughput is what a user waits for: judged on the wall time.
        const std::string label = std::string(names[i]) + " throughput / curl's";
        rounds.PrintRatio(label.c_str(), curlSide, oursSide, 0.9, qd::bench::AimKind::AtLeast,
            qd::bench::JudgedOn::Wall);
    }
    return 0;
}
