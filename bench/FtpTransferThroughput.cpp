// Throughput of downloads and uploads of one large file (1 GiB; a first argument gives another
// size in MiB) on loopback, passive and binary, next to curl doing the same transfers against
// the same server, in interleaved rounds: pyftpdlib both ways, vsftpd (anonymous, read-only)
// downloads. Downloads run five rounds; uploads eleven of their own (see UploadRounds). Both
// sides are timed on a logged-on session: the component runs each transfer on a session that
// logged on before the rounds; curl's own timing of the transfer (its total time less its
// pre-transfer time) leaves out its start, connect and logon.
// Like with like: a download of the component ends when the file is on the disk under its name
// (written to a temporary file beside it, synced and renamed, the folder synced), because a
// download must never leave half a file or lose one that was reported received. curl only
// writes to the page cache, so its download goes to a temporary file too and the same step
// follows in the same round, timed with it: sync the file, rename it over the target, sync the
// folder. Uploads end when the server has the file, for both sides (neither syncs a server's
// file).
// Aim: at least 0.9 of curl's throughput, wall time, median of the rounds. Processor time is
// printed beside it: the component's is the process's during the transfer (the worker that
// syncs included); curl's is its process's less the median of a curl run that only starts and
// logs on, plus what the durability step cost this process.
#include "BenchSupport.h"

#include "ftp/Ftp.h"

#include "ftp/RealFtpServers.h" // the tests' server helpers

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr int Rounds = 5;
// The upload pair runs in rounds of its own, more of them: an upload round is cheap (no
// durability step on either side), and the rate pyftpdlib's one Python thread takes in moves by
// half from round to round on both sides alike (per-round ratios 0.58-1.88 in one run), so the
// median of five rounds moved between 0.83 and 1.13 from run to run while the rates stayed the
// same; the median of eleven is the steadier figure to hold against the aim.
constexpr int UploadRounds = 11;

QByteArray FileHash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

bool WriteRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 done = 0; done < size; done += block.size()) {
        for (char &c : block) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        const qint64 n = std::min<qint64>(block.size(), size - done);
        if (file.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

// Runs one operation of the component; its times, or nothing on failure.
std::optional<qd::bench::Times> RunFtp(qd::TMFtp &ftp, const std::function<void()> &operation)
{
    // A real event loop, as the program runs one: a polling wait would sleep between reads.
    QEventLoop loop;
    int failures = 0;
    ftp.OnFtpReady = [&](QObject *) { loop.quit(); };
    ftp.OnFtpError = [&](QObject *, int, const QString &text) {
        std::fprintf(stderr, "FTP error: %s\n", qPrintable(text));
        ++failures;
    };
    QTimer::singleShot(600000, &loop, [&] {
        ++failures;
        loop.quit();
    });
    QElapsedTimer timer;
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    const double cpu = qd::bench::ProcessCpuClockSeconds();
    timer.start();
    operation();
    loop.exec();
    if (failures || ftp.Busy()) {
        std::fprintf(stderr, "the component's operation %s\n",
            failures ? "failed or took too long" : "did not end");
        return std::nullopt;
    }
    return qd::bench::Times { double(timer.nsecsElapsed()) * 1e-9,
        qd::bench::ProcessCpuClockSeconds() - cpu,
        qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - pages };
}

// Runs curl; wall: curl's own time of the transfer (total less pre-transfer), cpu: the whole
// process's processor time. Nothing on failure.
std::optional<qd::bench::Times> RunCurl(const QStringList &arguments)
{
    QProcess curl;
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Children);
    const double cpu = qd::bench::ChildrenCpuClockSeconds();
    curl.start(QStringLiteral("curl"),
        QStringList { "-s", "-S", "--ftp-pasv", "-w", "%{time_pretransfer} %{time_total}" }
            + arguments);
    if (!curl.waitForFinished(600000) || curl.exitStatus() != QProcess::NormalExit
        || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl: %s\n", curl.readAllStandardError().constData());
        return std::nullopt;
    }
    const QByteArray output = curl.readAllStandardOutput();
    const QList<QByteArray> timing = output.trimmed().split(' ');
    if (timing.size() != 2) {
        std::fprintf(stderr, "curl's timing unreadable: %s\n", output.right(200).constData());
        return std::nullopt;
    }
    const double pretransfer = timing[0].toDouble(), total = timing[1].toDouble();
    return qd::bench::Times { total - pretransfer, qd::bench::ChildrenCpuClockSeconds() - cpu,
        qd::bench::MinorFaults(qd::bench::FaultsOf::Children) - pages };
}

// What the component does to a downloaded file before it reports it received: the file synced,
// renamed over the target, the folder synced. Its wall and processor time, nothing on failure.
std::optional<qd::bench::Times> MakeDurable(const QString &temporary, const QString &target)
{
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    const double cpu = qd::bench::ProcessCpuClockSeconds();
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    ok = ok
        && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData())
            == 0;
    const int folder = ::open(
        QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (!ok) {
        std::fprintf(stderr, "%s: cannot sync and rename\n", qPrintable(temporary));
        return std::nullopt;
    }
    return qd::bench::Times { double(timer.nsecsElapsed()) * 1e-9,
        qd::bench::ProcessCpuClockSeconds() - cpu,
        qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - pages };
}

bool LogOn(qd::TMFtp &ftp, quint16 port, const QString &user, const QString &password)
{
    ftp.SetServer(QStringLiteral("127.0.0.1"));
    ftp.SetPortValue(port);
    ftp.Username = user;
    ftp.Password = password;
    ftp.Passive = true;
    ftp.Cache = false;
    ftp.Retries = 0;
    ftp.TimeOut = 60;
    ftp.SetNoopInterval(0);
    return RunFtp(ftp, [&] { ftp.Connect(); }) && ftp.LoggedIn();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    const qint64 fileSize = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024) << 20;
    if (fileSize <= 0 || !qd::test::PyFtpdServer::Available()
        || !qd::test::VsftpdServer::Available()
        || QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::fprintf(stderr, "pyftpdlib, vsftpd and curl are needed (argument: size in MiB)\n");
        return 1;
    }
    qd::test::PyFtpdServer py;
    qd::test::VsftpdServer vs;
    if (!py.Start(QStringLiteral("bench"), QStringLiteral("mark")) || !vs.Start()) {
        std::fprintf(stderr, "server: %s%s\n", qPrintable(py.Failure()), qPrintable(vs.Failure()));
        return 1;
    }
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("source.bin"));
    if (!WriteRandomFile(source, fileSize)
        || !QFile::copy(source, py.Root() + QStringLiteral("/big.bin"))
        || !QFile::copy(source, vs.Root() + QStringLiteral("/big.bin"))) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }
    const QByteArray expected = FileHash(source);

    qd::TMFtp pyFtp, vsFtp;
    if (!LogOn(pyFtp, py.Port(), QStringLiteral("bench"), QStringLiteral("mark"))
        || !LogOn(vsFtp, vs.Port(), QStringLiteral("anonymous"), QString())) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
    const QString pyBase = QStringLiteral("ftp://bench:mark@127.0.0.1:%1/").arg(py.Port());
    const QString vsBase = QStringLiteral("ftp://127.0.0.1:%1/").arg(vs.Port());
    const QString down = local.filePath(QStringLiteral("down.bin"));
    const QString curlDown = local.filePath(QStringLiteral("curl.bin"));
    // Each side checks what it transferred, outside its timing, and leaves no copy behind.
    const auto checked = [](std::optional<qd::bench::Times> times, const QString &path,
                             const QByteArray &hash) -> std::optional<qd::bench::Times> {
        const bool same = times && FileHash(path) == hash;
        QFile::remove(path);
        if (!same) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path),
                times ? "the file differs" : "the transfer failed");
            return std::nullopt;
        }
        return times;
    };
    const auto ours = [&](qd::TMFtp &ftp, const std::function<void()> &op, const QString &result) {
        return checked(RunFtp(ftp, op), result, expected);
    };
    const auto theirs = [&](const QStringList &arguments, const QString &result) {
        return checked(RunCurl(arguments), result, expected);
    };
    // curl's download into a temporary file, then what the component does to make it its file.
    const QString curlTemporary = local.filePath(QStringLiteral(".curl.bin.partial"));
    const auto theirsDurable = [&](const QString &url) {
        std::optional<qd::bench::Times> times = RunCurl({ "-o", curlTemporary, url });
        if (times) {
            const std::optional<qd::bench::Times> made = MakeDurable(curlTemporary, curlDown);
            times = made
                ? std::optional<qd::bench::Times>(qd::bench::Times {
                    times->wall + made->wall, times->cpu + made->cpu, times->pages + made->pages })
                : std::nullopt;
        }
        QFile::remove(curlTemporary);
        return checked(times, curlDown, expected);
    };
    const QString pyUp = py.Root() + QStringLiteral("/up.bin");
    const QString pyCurlUp = py.Root() + QStringLiteral("/curlup.bin");
    enum DownloadSide { PyDown, PyDownCurl, VsDown, VsDownCurl, CurlLogon };
    enum UploadSide { PyUp, PyUpCurl };
    qd::bench::Rounds downloads, uploads;
    const bool transferred
        = downloads.Run(
              {
                  [&] {
                      return ours(
                          pyFtp, [&] { pyFtp.Download(QStringLiteral("big.bin"), down); }, down);
                  },
                  [&] { return theirsDurable(pyBase + "big.bin"); },
                  [&] {
                      return ours(
                          vsFtp, [&] { vsFtp.Download(QStringLiteral("big.bin"), down); }, down);
                  },
                  [&] { return theirsDurable(vsBase + "big.bin"); },
                  // curl started and logged on, the file's size asked, nothing transferred.
                  [&] {
                      return RunCurl({ "-o", "/dev/null", "-I", pyBase + "big.bin" });
                  },
              },
              Rounds)
        && uploads.Run(
            {
                [&] {
                    return ours(
                        pyFtp, [&] { pyFtp.Upload(source, QStringLiteral("up.bin")); }, pyUp);
                },
                [&] {
                    return theirs({ "-T", source, pyBase + "curlup.bin" }, pyCurlUp);
                },
            },
            UploadRounds);
    if (!transferred) {
        std::fprintf(stderr, "a transfer failed or differs\n");
        return 1;
    }
    const double curlStartCpu
        = downloads.SpreadOfSide(CurlLogon, [](const qd::bench::Times &t) { return t.cpu; }).median;
    const double curlStartPages
        = downloads.SpreadOfSide(CurlLogon, [](const qd::bench::Times &t) { return t.pages; })
              .median;
    std::printf("%lld MiB per transfer; curl's start and logon alone take %.1f ms CPU time "
                "(median), taken off its figures\n",
        fileSize >> 20, curlStartCpu * 1e3);
    const double mb = double(fileSize) / 1e6;
    const struct {
        const char *name;
        const qd::bench::Rounds &rounds;
        size_t ours, curl;
        const char *baseline;
    } pairs[] = {
        { "pyftpdlib download", downloads, PyDown, PyDownCurl, "curl + sync and rename" },
        { "pyftpdlib upload", uploads, PyUp, PyUpCurl, "curl" },
        { "vsftpd download", downloads, VsDown, VsDownCurl, "curl + sync and rename" },
    };
    bool all = true;
    for (const auto &pair : pairs) {
        const qd::bench::Rounds &rounds = pair.rounds;
        const auto rate = [&](size_t side) {
            return rounds.SpreadOfSide(
                side, [&](const qd::bench::Times &t) { return mb / t.wall; });
        };
        const auto cpuMs = [&](size_t side, double less) {
            return rounds
                .SpreadOfSide(side, [&](const qd::bench::Times &t) { return (t.cpu - less) * 1e3; })
                .median;
        };
        const qd::bench::Spread oursRate = rate(pair.ours), curlRate = rate(pair.curl);
        std::printf("%s: %.0f MB/s (range %.0f-%.0f), %s %.0f MB/s (range %.0f-%.0f), "
                    "medians; CPU time %.0f ms, baseline %.0f ms\n",
            pair.name, oursRate.median, oursRate.low, oursRate.high, pair.baseline, curlRate.median,
            curlRate.low, curlRate.high, cpuMs(pair.ours, 0), cpuMs(pair.curl, curlStartCpu));
        // Throughput is what a user waits for: judged on the wall time. The processor time of
        // the same rounds goes beside it, with curl's start and logon taken off.
        // The pages each side touched (ours in this process, curl's in the child; curl's start
        // and logon taken off as from its time), and the ratios net of them.
        std::vector<double> wallRatios, cpuRatios, netWall, netCpu, oursPages, curlPages;
        const auto &a = rounds.Of(pair.ours);
        const auto &b = rounds.Of(pair.curl);
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const double pagesB = std::max(0.0, b[i].pages - curlStartPages);
            oursPages.push_back(a[i].pages);
            curlPages.push_back(pagesB);
            const qd::bench::Times netA = qd::bench::NetOfPages(a[i]);
            const qd::bench::Times netB
                = qd::bench::NetOfPages({ b[i].wall, b[i].cpu - curlStartCpu, pagesB });
            wallRatios.push_back(b[i].wall / a[i].wall);
            if (netA.wall > 0)
                netWall.push_back(netB.wall / netA.wall);
            if (a[i].cpu > 0)
                cpuRatios.push_back((b[i].cpu - curlStartCpu) / a[i].cpu);
            if (netA.cpu > 0)
                netCpu.push_back(netB.cpu / netA.cpu);
        }
        qd::bench::PagesTouched pages;
        pages.touched = qd::bench::Rounds::RatioPagesText(qd::bench::SpreadOf(oursPages).median,
            qd::bench::SpreadOf(curlPages).median, "a transfer");
        pages.netCpu = qd::bench::SpreadOf(netCpu);
        pages.netWall = qd::bench::SpreadOf(netWall);
        const std::string label = std::string(pair.name) + " throughput / " + pair.baseline + "'s";
        all = qd::bench::PrintVerdict(label.c_str(), qd::bench::SpreadOf(cpuRatios),
                  qd::bench::SpreadOf(wallRatios), 0.9, qd::bench::AimKind::AtLeast,
                  qd::bench::JudgedOn::Wall, "", pages)
            && all;
    }
    return 0;
}
