#include "platform/ProcessSignals.h"
#include "classlib/TextFile.h"
#include "shell/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace qd;

namespace {

// Run in a child process: with the signals as the program sets them at start, a save past the
// file size limit is a write error told as a full disk, and the old file stays whole. Exits 0
// when so, else prints what went wrong and exits 1. Without the start-up's handling the child
// dies of SIGXFSZ.
[[noreturn]] void saveOverTheLimit(const QString &folder)
{
    std::signal(SIGXFSZ, SIG_DFL);
    IgnoreFatalFileSignals();
    const QString fileName = QDir(folder).filePath(QStringLiteral("settings.ini"));
    const QByteArray old = "[General]\nkept=1\n";
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(old) != old.size())
            std::_Exit(2);
    }
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        std::_Exit(2);
    try {
        WriteFileAtomically(fileName, QByteArray(64 * 1024, 'x'));
        std::fprintf(stderr, "the save succeeded\n");
    } catch (const EFileWriteError &e) {
        QFile file(fileName);
        const bool kept = file.open(QIODevice::ReadOnly) && file.readAll() == old;
        const bool named = e.Message().contains(fileName);
        const bool toldAsFull = IOErrorText(e.ErrorCode()) == QStringLiteral("Disk is full.");
        if (kept && named && toldAsFull)
            std::_Exit(0);
        std::fprintf(stderr, "kept %d, named %d, told as a full disk %d: %s\n", kept, named,
            toldAsFull, qPrintable(e.Message()));
    }
    std::_Exit(1);
}

TEST(ProcessSignalsDeathTest, ASavePastTheFileSizeLimitFailsWithAMessageInsteadOfKilling)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EXIT(saveOverTheLimit(folder.path()), testing::ExitedWithCode(0), "");
}

} // namespace
