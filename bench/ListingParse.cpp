// What a folder listing costs the user, the whole way: LIST over loopback from vsftpd, the bytes
// cut into lines and parsed into entries, sorted by name and the remote file list view rebuilt
// from them, for folders of 10,000 and 100,000 files, next to the same work done by standard
// tools: curl fetching the same listing from the same server (its own transfer time: start,
// connect and logon left out, as the component's session is logged on before the rounds), then
// GNU sort ordering its lines by the name field with case ignored (sort -f -k9), in the same
// locale. Seven interleaved rounds per size. Aim: at most 3 times the tools' wall time, median of
// the rounds; processor time beside it (curl's less the median of a run that only starts and
// logs on, plus sort's). Printed for information: the ratio against curl's fetch alone, which
// neither parses nor sorts (its processor time is a copy of the bytes into a file, while both
// sides' wall time is mostly the server listing its folder, so that processor time ratio is
// ten times the wall one and says nothing), and the view's rebuild alone.
#include "BenchSupport.h"

#include "ftp/Ftp.h"
#include "tools/ftp/FtpListModel.h"
#include "tools/ftp/FtpListView.h"

#include "ftp/RealFtpServers.h" // the tests' server helpers

#include <QApplication>
#include <QDir>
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

constexpr int Rounds = 7;

// The loop a run waits in; the listeners end it.
QEventLoop *g_waiting = nullptr;

void Finished(bool &flag)
{
    flag = true;
    if (g_waiting)
        g_waiting->quit();
}

// Runs one operation and waits in a real event loop until done is set; its times.
std::optional<qd::bench::Times> Run(
    qd::TMFtp &ftp, const std::function<void()> &operation, bool &done)
{
    QEventLoop loop;
    int failures = 0;
    done = false;
    ftp.OnFtpError = [&](QObject *, int, const QString &text) {
        std::fprintf(stderr, "FTP error: %s\n", qPrintable(text));
        ++failures;
        loop.quit();
    };
    QTimer::singleShot(300000, &loop, [&] {
        ++failures;
        loop.quit();
    });
    QElapsedTimer timer;
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    const double cpu = qd::bench::ProcessCpuClockSeconds();
    timer.start();
    g_waiting = &loop;
    operation();
    while (!done && failures == 0)
        loop.exec();
    g_waiting = nullptr;
    const double wall = double(timer.nsecsElapsed()) * 1e-9;
    const double used = qd::bench::ProcessCpuClockSeconds() - cpu;
    const double touched = qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - pages;
    if (failures || !done)
        return std::nullopt;
    return qd::bench::Times { wall, used, touched };
}

std::optional<qd::bench::Times> RunCurl(const QStringList &arguments, qint64 *bytes = nullptr)
{
    QProcess curl;
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Children);
    const double cpu = qd::bench::ChildrenCpuClockSeconds();
    curl.start(QStringLiteral("curl"),
        QStringList {
            "-s", "-S", "--ftp-pasv", "-w", "%{time_pretransfer} %{time_total} %{size_download}" }
            + arguments);
    if (!curl.waitForFinished(300000) || curl.exitStatus() != QProcess::NormalExit
        || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl: %s\n", curl.readAllStandardError().constData());
        return std::nullopt;
    }
    const QList<QByteArray> timing = curl.readAllStandardOutput().trimmed().split(' ');
    if (timing.size() != 3)
        return std::nullopt;
    if (bytes)
        *bytes = timing[2].toLongLong();
    return qd::bench::Times { timing[1].toDouble() - timing[0].toDouble(),
        qd::bench::ChildrenCpuClockSeconds() - cpu,
        qd::bench::MinorFaults(qd::bench::FaultsOf::Children) - pages };
}

// Runs a tool to its end; its wall time from start to end and its processor time.
std::optional<qd::bench::Times> RunTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Children);
    const double cpu = qd::bench::ChildrenCpuClockSeconds();
    QElapsedTimer timer;
    timer.start();
    tool.start(program, arguments);
    if (!tool.waitForFinished(300000) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0) {
        std::fprintf(
            stderr, "%s: %s\n", qPrintable(program), tool.readAllStandardError().constData());
        return std::nullopt;
    }
    return qd::bench::Times { double(timer.nsecsElapsed()) * 1e-9,
        qd::bench::ChildrenCpuClockSeconds() - cpu,
        qd::bench::MinorFaults(qd::bench::FaultsOf::Children) - pages };
}

bool MakeFolder(const QString &root, const QString &name, int files)
{
    QDir dir(root);
    if (!dir.mkdir(name))
        return false;
    for (int i = 0; i < files; ++i) {
        QFile file(dir.filePath(
            name + QStringLiteral("/file number %1.dat").arg(i, 6, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QByteArray(i % 4096, 'x'));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    if (!qd::test::VsftpdServer::Available()
        || QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::fprintf(stderr, "vsftpd and curl are needed\n");
        return 1;
    }
    qd::test::VsftpdServer server;
    const int sizes[] = { 10000, 100000 };
    for (const int size : sizes) {
        if (!MakeFolder(server.Root(), QStringLiteral("n%1").arg(size), size)) {
            std::fprintf(stderr, "cannot make the folders\n");
            return 1;
        }
    }
    if (!server.Start()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.Failure()));
        return 1;
    }
    qd::TMFtp ftp;
    ftp.SetServer(QStringLiteral("127.0.0.1"));
    ftp.SetPortValue(server.Port());
    ftp.Username = QStringLiteral("anonymous");
    ftp.Passive = true;
    ftp.Cache = false;
    ftp.Retries = 0;
    ftp.TimeOut = 60;
    ftp.SetNoopInterval(0);
    qd::TMFtpListView view;
    view.resize(900, 600);
    view.show();
    view.SetClient(&ftp);
    // Registered after the view's own: the listing is done once the view has been rebuilt.
    bool listed = false, ready = false;
    ftp.AddListener(qd::FtpNotify::ListingDone, [&](QObject *) { Finished(listed); });
    ftp.AddListener(qd::FtpNotify::Ready, [&](QObject *) { Finished(ready); });
    if (!Run(
            ftp, [&] { ftp.Connect(); }, ready)
        || !ftp.LoggedIn()) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port());
    QTemporaryDir outputs;
    const QString curlOut = outputs.filePath(QStringLiteral("listing.txt"));
    const QString sortedOut = outputs.filePath(QStringLiteral("sorted.txt"));
    // The folder the anonymous session starts in (vsftpd, run unprivileged, shows it by its
    // path on the machine).
    QString home = ftp.CurrentDirectory();
    if (!home.endsWith(u'/'))
        home += u'/';
    for (const int size : sizes) {
        const QString folder = home + QStringLiteral("n%1").arg(size);
        if (!Run(
                ftp, [&] { ftp.ChangeDirectory(folder); }, ready)
            || ftp.CurrentDirectory() != folder) {
            std::fprintf(stderr, "cannot enter %s\n", qPrintable(folder));
            return 1;
        }
        qint64 curlBytes = 0;
        qd::bench::Rounds rounds;
        const bool ok = rounds.Run(
            {
                [&]() -> std::optional<qd::bench::Times> {
                    const auto times = Run(
                        ftp, [&] { ftp.Refresh(); }, listed);
                    // Every file is a row, with the parent row above them.
                    if (!times || view.Model()->rowCount() != size + 1) {
                        std::fprintf(stderr, "the view shows %d rows\n", view.Model()->rowCount());
                        return std::nullopt;
                    }
                    return times;
                },
                [&] {
                    return RunCurl(
                        { "-o", curlOut, base + QStringLiteral("n%1/").arg(size) }, &curlBytes);
                },
                [&] {
                    return RunCurl(
                        { "-o", "/dev/null", "-I", base + "n10000/file%20number%20000001.dat" });
                },
                // The view's rebuild alone, from the entries the listing left.
                [&]() -> std::optional<qd::bench::Times> {
                    return qd::bench::TimeOnce([&] { view.Rebuild(); });
                },
                // The lines curl fetched in this round ordered by name, case ignored.
                [&] {
                    return RunTool(
                        QStringLiteral("sort"), { "-f", "-k9", "-o", sortedOut, curlOut });
                },
            },
            Rounds);
        QFile::remove(curlOut);
        QFile::remove(sortedOut);
        if (!ok) {
            std::fprintf(stderr, "a listing failed\n");
            return 1;
        }
        const double curlStart
            = rounds.SpreadOfSide(2, [](const qd::bench::Times &t) { return t.cpu; }).median;
        const double curlStartPages
            = rounds.SpreadOfSide(2, [](const qd::bench::Times &t) { return t.pages; }).median;
        const auto ms = [&](size_t side, bool cpu, double less = 0) {
            return rounds
                .SpreadOfSide(side,
                    [&](const qd::bench::Times &t) {
                        return ((cpu ? t.cpu : t.wall) - less) * 1e3;
                    })
                .median;
        };
        std::printf("%d entries, %.1f MB of listing: whole path %.0f ms wall, %.0f ms CPU; curl "
                    "%.0f ms wall, %.0f ms CPU for its whole process (starting and logging on "
                    "alone take %.0f ms), sort %.0f ms wall, %.0f ms CPU; of ours the view's "
                    "rebuild alone %.0f ms CPU (medians)\n",
            size, double(curlBytes) / 1e6, ms(0, false), ms(0, true), ms(1, false), ms(1, true),
            curlStart * 1e3, ms(4, false), ms(4, true), ms(3, true));
        // Round by round: ours against curl's transfer and sort's run of the same round, and for
        // information against curl's transfer alone (whole process on the processor clock).
        // With the pages each side touched (ours in this process, the tools' in their children,
        // curl's start and logon taken off), and the ratios net of them.
        std::vector<double> wallRatios, cpuRatios, fetchWallRatios, fetchCpuRatios;
        std::vector<double> netWall, netCpu, oursPages, toolsPages;
        const auto &ours = rounds.Of(0);
        const auto &curl = rounds.Of(1);
        const auto &sorting = rounds.Of(4);
        for (size_t i = 0; i < ours.size() && i < curl.size() && i < sorting.size(); ++i) {
            const double toolsWall = curl[i].wall + sorting[i].wall;
            const double toolsCpu = std::max(0.0, curl[i].cpu - curlStart) + sorting[i].cpu;
            const double pages = std::max(0.0, curl[i].pages - curlStartPages) + sorting[i].pages;
            oursPages.push_back(ours[i].pages);
            toolsPages.push_back(pages);
            const qd::bench::Times netOurs = qd::bench::NetOfPages(ours[i]);
            const qd::bench::Times netTools = qd::bench::NetOfPages({ toolsWall, toolsCpu, pages });
            if (toolsWall > 0)
                wallRatios.push_back(ours[i].wall / toolsWall);
            if (toolsCpu > 0)
                cpuRatios.push_back(ours[i].cpu / toolsCpu);
            if (netTools.wall > 0)
                netWall.push_back(netOurs.wall / netTools.wall);
            if (netTools.cpu > 0)
                netCpu.push_back(netOurs.cpu / netTools.cpu);
            if (curl[i].wall > 0)
                fetchWallRatios.push_back(ours[i].wall / curl[i].wall);
            if (curl[i].cpu > 0)
                fetchCpuRatios.push_back(ours[i].cpu / curl[i].cpu);
        }
        const qd::bench::Spread fetchWall = qd::bench::SpreadOf(fetchWallRatios);
        const qd::bench::Spread fetchCpu = qd::bench::SpreadOf(fetchCpuRatios);
        std::printf("for information, %d entries, listing shown / curl's fetch alone: %.2f wall "
                    "time (range %.2f-%.2f), %.2f CPU time (range %.2f-%.2f), medians of %zu "
                    "rounds\n",
            size, fetchWall.median, fetchWall.low, fetchWall.high, fetchCpu.median, fetchCpu.low,
            fetchCpu.high, fetchWall.count);
        const std::string label
            = std::to_string(size) + " entries, listing shown / curl's fetch and sort";
        qd::bench::PagesTouched pages;
        pages.touched = qd::bench::Rounds::RatioPagesText(qd::bench::SpreadOf(oursPages).median,
            qd::bench::SpreadOf(toolsPages).median, "a round");
        pages.netCpu = qd::bench::SpreadOf(netCpu);
        pages.netWall = qd::bench::SpreadOf(netWall);
        qd::bench::PrintVerdict(label.c_str(), qd::bench::SpreadOf(cpuRatios),
            qd::bench::SpreadOf(wallRatios), 3.0, qd::bench::AimKind::AtMost,
            qd::bench::JudgedOn::Wall, "", pages);
    }
    return 0;
}
