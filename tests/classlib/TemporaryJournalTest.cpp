// The temporaries of atomic writes: a kill between a finished temporary and its rename leaves a
// hidden copy beside the user's file, which the next start removes; the start-up clean-up never
// takes a file it cannot prove the program made.
#include "classlib/TemporaryJournal.h"
#include "classlib/AtomicFileSyncHook.h"
#include "classlib/StateFileReport.h"
#include "classlib/TextFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace qd;

namespace {

QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &name, const QByteArray &bytes, int ageSecs = 3600)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.flush();
    if (ageSecs > 0) {
        ASSERT_TRUE(file.setFileTime(
            QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
    }
}

QStringList entriesOf(const QString &directory)
{
    QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// The journal is process-wide: each test sets its own and leaves none behind.
struct JournalScope {
    explicit JournalScope(const QString &fileName) { SetTemporaryJournal(fileName); }
    ~JournalScope() { SetTemporaryJournal(QString()); }
};

// The number of a process that has ended.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("/bin/sleep"), { QStringLiteral("0.2") });
    process.waitForStarted(10000);
    const qint64 pid = process.processId();
    process.waitForFinished(10000);
    return pid > 0 ? pid : 999999;
}

} // namespace

// The child half of the kill test below, run as a process of its own: it writes the target
// named in its environment and is killed at the rename, as a crash or a kill -9 there would.
TEST(TemporaryJournal, DISABLED_ChildKilledAtTheRename)
{
    const QString target = qEnvironmentVariable("QD_TEST_KILL_TARGET");
    const QString journal = qEnvironmentVariable("QD_TEST_KILL_JOURNAL");
    ASSERT_FALSE(target.isEmpty());
    SetTemporaryJournal(journal);
    AtomicFileRenameHook() = [](const QString &, const QString &) { ::raise(SIGKILL); };
    WriteFileAtomically(target, QByteArray(3 << 20, 'n'));
    FAIL() << "the write went past the rename";
}

// A writer killed between its finished temporary and the rename leaves a whole hidden copy
// beside the user's file, in a folder far from the program's. The next start removes it, and
// the user's file is as it was.
TEST(TemporaryJournal, AKillAtTheRenameLeavesNothingAfterTheNextStart)
{
    QTemporaryDir program, user;
    ASSERT_TRUE(program.isValid() && user.isValid());
    const QString target = user.filePath(QStringLiteral("big50.sql"));
    const QString journal = QDir(program.path()).filePath(QStringLiteral("Temporaries.journal"));
    writeFile(target, "select 'old' from dual;\n", 0);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QD_TEST_KILL_TARGET"), target);
    environment.insert(QStringLiteral("QD_TEST_KILL_JOURNAL"), journal);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=TemporaryJournal.DISABLED_ChildKilledAtTheRename") });
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
        << child.readAllStandardOutput().toStdString();

    // Killed with the copy written whole: it is there, hidden, beside the untouched file.
    QStringList left = entriesOf(user.path());
    ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
    EXPECT_EQ(left.last(), QStringLiteral("big50.sql"));
    EXPECT_TRUE(IsTemporaryFileName(left.first())) << left.first().toStdString();
    EXPECT_EQ(QFileInfo(user.filePath(left.first())).size(), 3 << 20);
    EXPECT_EQ(readAll(target), QByteArray("select 'old' from dual;\n"));

    // The next start, with its own journal set: the copy goes, fresh as it is.
    const JournalScope scope(journal);
    const QStringList removed = RemoveStaleTemporaries(program.path());
    EXPECT_EQ(removed, QStringList { user.filePath(left.first()) });
    EXPECT_EQ(entriesOf(user.path()), QStringList { QStringLiteral("big50.sql") });
    EXPECT_EQ(readAll(target), QByteArray("select 'old' from dual;\n"));
    // Done with: the journal keeps no line of it.
    EXPECT_TRUE(readAll(journal).isEmpty()) << readAll(journal).toStdString();
}

// What the journal lists goes only when it is of the temporaries' own form, a file, and its
// writer no longer runs; lines of running writers stay for a later start.
TEST(TemporaryJournal, RemovesOnlyTheOwnTemporariesOfEndedWriters)
{
    QTemporaryDir program, user;
    ASSERT_TRUE(program.isValid() && user.isValid());
    const QString journal = QDir(program.path()).filePath(QStringLiteral("Temporaries.journal"));
    const QByteArray host = QSysInfo::machineHostName().toUtf8().toPercentEncoding("/");
    QFile self(QStringLiteral("/proc/self/stat"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray selfStat = self.readAll();
    const QByteArray ownStart = selfStat.mid(selfStat.lastIndexOf(')') + 2).split(' ').value(19);
    const QByteArray ended = host + ' ' + QByteArray::number(endedProcess()) + " 1 ";
    const QByteArray running
        = host + ' ' + QByteArray::number(qint64(::getpid())) + ' ' + ownStart + ' ';
    struct Case {
        const char *name;
        const char *writer; // "ended", "running", or "renamed": an ended writer that finished
        bool removed;
    };
    const Case cases[] = {
        { ".QuarloDesk-a.sql.Ab12Cd.qdtmp", "ended", true },
        { ".QuarloDesk-b.sql.Ab12Cd.qdtmp", "running", false },
        { ".QuarloDesk-c.sql.Ab12Cd.qdtmp", "renamed", false },
        // Named in the journal but none of the program's: a damaged or doctored journal.
        { "report.sql", "ended", false },
        { "QuarloDesk.Ini.backup", "ended", false },
        { ".QuarloDesk-d.sql.Ab12Cd", "ended", false },
    };
    QByteArray lines;
    for (const Case &c : cases) {
        const QString path = user.filePath(QLatin1String(c.name));
        writeFile(path, "x", 0);
        const QByteArray encoded = QFile::encodeName(path).toPercentEncoding("/");
        const QByteArray &who = QByteArray(c.writer) == "running" ? running : ended;
        lines += '+' + who + encoded + '\n';
        if (QByteArray(c.writer) == "renamed")
            lines += '-' + who + encoded + '\n';
    }
    writeFile(journal, lines, 0);
    const JournalScope scope(journal);
    RemoveStaleTemporaries(program.path());
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(user.filePath(QLatin1String(c.name))), !c.removed) << c.name;
    // Only the running writer's line is left.
    const QByteArray kept = readAll(journal);
    EXPECT_EQ(kept.count('\n'), 1) << kept.toStdString();
    EXPECT_TRUE(kept.contains(".QuarloDesk-b.sql.Ab12Cd.qdtmp")) << kept.toStdString();
}

// A start removes from the program directory only what it can tell is its own temporary: the
// user's copies of the state files stay, whatever their names end with.
TEST(TemporaryJournal, TheStartUpCleanUpKeepsTheUsersBackups)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const JournalScope scope { QString() };
    const QStringList stale = { QStringLiteral(".QuarloDesk-QuarloDesk.Ini.a1B2c3.qdtmp"),
        QStringLiteral(".QuarloDesk-MRU.dat.ZZZ999.qdtmp") };
    const QStringList kept = { QStringLiteral("QuarloDesk.Ini"),
        QStringLiteral("QuarloDesk.Ini.backup"), QStringLiteral("MRU.dat.before"),
        QStringLiteral("FormState.Ini.orig01"), QStringLiteral("QuarloDesk.Ini.Xy12Ab"),
        QStringLiteral(".QuarloDesk-MRU.dat.before"), QStringLiteral("notes.qdtmp"),
        // Changed a moment ago: another running copy may be writing it.
        QStringLiteral(".QuarloDesk-FormState.Ini.fresh1.qdtmp") };
    for (const QString &name : stale + kept)
        writeFile(program.filePath(name), "[General]\n", name.contains(u"fresh1") ? 0 : 3600);
    QStringList removed = RemoveStaleTemporaries(program.path());
    removed.sort();
    QStringList expected = stale;
    expected.sort();
    EXPECT_EQ(removed, expected);
    QStringList keptSorted = kept;
    keptSorted.sort();
    EXPECT_EQ(entriesOf(program.path()), keptSorted);
}

// The temporary's name stays within the system's limit for a target whose own name is at it,
// so such a file can be saved at all.
TEST(TemporaryJournal, ATargetWithTheLongestNameIsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QString(250, u'n') + QStringLiteral(".sql"));
    const JournalScope scope { QString() };
    WriteFileAtomically(name, QByteArray("first"));
    WriteFileAtomically(name, QByteArray("second"));
    EXPECT_EQ(readAll(name), QByteArray("second"));
    EXPECT_EQ(entriesOf(dir.path()).size(), 1);
    EXPECT_TRUE(IsTemporaryFileName(
        QFileInfo(TemporaryFileName(name, QStringLiteral("Ab12Cd"))).fileName()));
}

// Only a regular file of a bounded size serves as the journal. Anything else under its name (a
// link, which the rewrite would empty; a FIFO, which would hold the start; a link to an endless
// device; a huge file; one the user may not write) is moved aside and told once, the thing it
// pointed to is left as it was, and the next save keeps a new journal that the clean-up reads.
TEST(TemporaryJournal, WhatIsNoJournalIsSetAsideAndTold)
{
    // A folder per case: each case's journal is told of once in the run.
    QString journal, pointedTo;
    QStringList told;
    SetStateFileReporter([&told](const QString &message) { told.append(message); });
    const struct {
        const char *what;
        std::function<void()> make;
        const char *told;
    } cases[] = {
        { "a link to a file of the user's",
            [&] {
                writeFile(pointedTo, "the user's own notes\n");
                ASSERT_TRUE(QFile::link(pointedTo, journal));
            },
            "symbolic link" },
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0); },
            "pipe" },
        { "a link to an endless device",
            [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), journal)); },
            "symbolic link" },
        { "a huge file",
            [&] {
                QFile file(journal);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_TRUE(file.resize(200LL * 1024 * 1024)); // sparse: costs no disk
            },
            "larger than" },
        { "a file the user may not write",
            [&] {
                writeFile(journal, "");
                ASSERT_EQ(::chmod(QFile::encodeName(journal).constData(), 0400), 0);
            },
            "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        journal = dir.filePath(QStringLiteral("Temporaries.journal"));
        pointedTo = dir.filePath(QStringLiteral("notes.txt"));
        c.make();
        told.clear();
        JournalScope scope(journal);
        EXPECT_TRUE(RemoveJournalledTemporaries().isEmpty());
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].contains(journal)) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QLatin1String(c.told))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(journal + QStringLiteral(".damaged")))
            << told[0].toStdString();
        if (QFileInfo::exists(pointedTo)) {
            EXPECT_EQ(readAll(pointedTo), "the user's own notes\n");
        }
        // A new journal serves the next saves, and the clean-up reads it without a word more.
        WriteFileAtomically(dir.filePath(QStringLiteral("state.ini")), QByteArray("[S]\n"));
        struct stat st { };
        ASSERT_EQ(::lstat(QFile::encodeName(journal).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_TRUE(RemoveJournalledTemporaries().isEmpty());
        EXPECT_EQ(told.size(), 1);
    }
    SetStateFileReporter(nullptr);
}
