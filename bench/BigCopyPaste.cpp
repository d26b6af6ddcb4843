// Another program pastes a big copy: 100 MB of text in the worksheet's script editor, Select All
// + Copy, then a second process (this program started again with --read) takes the clipboard's
// text through the window system, as a paste in another program does. Meanwhile a thread types a
// key every 5 ms through the window system's queue and the longest time a key waits to reach the
// editor is the figure. The aim: no key waits over 100 ms while the other program reads. Beside
// it, the same typing for as long without a reader (the editor's own pace).
//
// It needs a real X display (QT_QPA_PLATFORM=xcb and DISPLAY, e.g. under Xvfb): the offscreen
// platform's clipboard is the process's own and no other program can read it.
//
// The first reader comes 3 s after the copy (the user gets to the other program). Rounds alternate
// reader and no reader; the verdict is on the longest wait of every round with a reader, the first
// included (the user meets each).
#include "editor/CodeEditor.h"
#include "worksheet/EditorPane.h"

#include "BenchSupport.h"
#include "GuiWaits.h"
#include "SqlText.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace qd;

namespace {

constexpr qint64 TextBytes = 100 * 1024 * 1024;
constexpr int Rounds = 3;
constexpr double AimMs = 100;
// From the copy to the first paste elsewhere: the time a user takes to get to the other program.
constexpr double SwitchSeconds = 3;

// The other program: prints the size of the clipboard's text as it arrives.
int readClipboard(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QByteArray text = data ? data->data(QStringLiteral("text/plain")) : QByteArray();
    std::printf("%lld\n", static_cast<long long>(text.size()));
    return text.isEmpty() ? 1 : 0;
}

struct Round {
    double longestMs = 0;
    double seconds = 0;
    qint64 readBytes = -1; // -1: no reader
};

// Types keys while the reader (when given) runs; the round lasts as long as the reader, or
// seconds without one.
Round typeWhile(EditorPane *pane, const QString &program, bool reader, double seconds)
{
    Round r;
    TCodeEditor *memo = pane->memo();
    qd::bench::KeyTypist typist(pane->windowHandle(), memo, Qt::Key_Shift);
    QProcess other;
    QElapsedTimer clock;
    clock.start();
    typist.Start();
    if (reader) {
        other.start(program, { QStringLiteral("--read") });
        qd::bench::RunUntil([&] { return other.state() == QProcess::NotRunning; }, 120);
        r.readBytes = other.readAllStandardOutput().trimmed().toLongLong();
    } else {
        qd::bench::RunUntil([] { return false; }, seconds);
    }
    r.seconds = clock.nsecsElapsed() / 1e9;
    typist.Stop();
    qd::bench::RunUntil([&] { return typist.ArrivedCount() >= typist.Sent(); }, 10);
    r.longestMs = typist.Longest() * 1e3;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--read") == 0)
        return readClipboard(argc, argv);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != u"xcb") {
        std::fprintf(stderr,
            "%s: needs an X display (QT_QPA_PLATFORM=xcb, DISPLAY set); the platform is %s\n",
            argv[0], qPrintable(QGuiApplication::platformName()));
        return 2;
    }
    qd::bench::PrintFreshPageCost();
    const QString program = QCoreApplication::applicationFilePath();

    auto *pane = new EditorPane(EditorPane::SqlScript);
    pane->resize(1000, 700);
    pane->show();
    pane->activateWindow();
    TCodeEditor *memo = pane->memo();
    memo->setFocus();
    const QByteArray bytes = qd::bench::MakeSqlText(TextBytes, 62);
    {
        QBuffer file;
        file.setData(bytes);
        file.open(QIODevice::ReadOnly);
        memo->LoadFileBytes(file); // the bytes, line breaks and encoding kept for saving
        memo->SetSelStart(0);
    }
    qd::bench::RunUntil([&] { return memo->AllFormatted(); }, 300);
    memo->SelectAll();
    QElapsedTimer copyClock;
    copyClock.start();
    memo->CopyToClipboard();
    const double copyMs = copyClock.nsecsElapsed() / 1e6;
    // The user switches to the other program before pasting.
    qd::bench::RunUntil([] { return false; }, SwitchSeconds);

    std::vector<double> withReader, without;
    bool allRead = true;
    for (int round = 0; round < Rounds; ++round) {
        const Round read = typeWhile(pane, program, true, 0);
        allRead = allRead && read.readBytes == bytes.size();
        withReader.push_back(read.longestMs);
        const Round idle = typeWhile(pane, program, false, read.seconds);
        without.push_back(idle.longestMs);
        std::printf("round %d: another program read %lld of %lld bytes in %.2f s, the longest "
                    "key wait %.1f ms; without a reader %.1f ms\n",
            round + 1, static_cast<long long>(read.readBytes), static_cast<long long>(bytes.size()),
            read.seconds, read.longestMs, idle.longestMs);
        std::fflush(stdout);
    }
    const double worst = *std::max_element(withReader.begin(), withReader.end());
    const double idleWorst = *std::max_element(without.begin(), without.end());
    const bool holds = allRead && worst <= AimMs;
    std::printf("Paste of a 100 MB copy in another program: longest key wait %.1f ms (aim: at "
                "most %.0f ms; %s), %.1f times the %.1f ms longest wait without a reader; Copy "
                "took %.1f ms%s\n",
        worst, AimMs, holds ? "holds" : "MISSED", idleWorst > 0 ? worst / idleWorst : 0.0,
        idleWorst, copyMs, allRead ? "" : "; a reader did not get the whole text");
    delete pane;
    return holds ? 0 : 3;
}
