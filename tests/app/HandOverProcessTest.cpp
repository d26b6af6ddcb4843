// Hand-overs from a real later start to a running copy that has the program's own windows and
// real message boxes: a file that cannot be opened puts up a modal box, whose event loop runs
// while the later start reads the acknowledgement and closes its connection. The running copy
// lives on through every kind of file and takes the next hand-over.
#include "app/ProgramWindows.h"

#include "common/MapEnvironment.h"
#include "common/ProgramBinary.h"
#include "common/TestSupport.h"
#include "common/WaitFor.h"
#include "oracle/OracleClientLibrary.h"
#include "platform/Environment.h"
#include "platform/MainInstance.h"
#include "shell/KXLogonForm.h"
#include "shell/LockOut.h"
#include "shell/MDIMainForm.h"
#include "shell/QtScreenServices.h"
#include "shell/QuarloDeskProgram.h"
#include "shell/SettingsForm.h"
#include "shell/ToolWindowRegistry.h"
#include "worksheet/SQLForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace qd;
using namespace qd::test;

namespace {

class HandOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid() && work.isValid() && childHome.isValid());
        SetOCIDLL(standinLibraryPath());
        qApp->installEventFilter(&boxes);
        RegisterProgramWindows();
        // No offer to associate file types at start: only the hand-overs' boxes come up.
        toolWindows().FileAssociate = nullptr;
        program = std::make_unique<QuarloDeskProgram>(QStringList());
        program->MainForm()->show();
        instance = std::make_unique<TMainInstance>(environment);
        ASSERT_FALSE(instance->CheckInstance({}, work.path()));
        instance->SetOnOpenFiles([this](TMainInstance *, const QStringList &files) {
            program->MainForm()->OpenFilesFromOutside(files);
        });
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&boxes);
        instance.reset();
        program.reset();
        toolWindows() = TToolWindowRegistry();
        QtScreenServices::uninstall();
    }

    // A later start of the program with these arguments, run to its end.
    void handOver(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QD_HOME"), childHome.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work.path());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(programBinaryPath(), arguments);
        ASSERT_TRUE(process.waitForStarted(60000));
        ASSERT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    QStringList worksheetFiles() const
    {
        QStringList names;
        for (QMdiSubWindow *child : program->MainForm()->MdiArea()->subWindowList())
            if (auto *worksheet = dynamic_cast<TSQLForm *>(child->widget()))
                names.append(worksheet->WorksheetFileName());
        return names;
    }

    // Each message box is read and closed once it has been up a while: long enough for the
    // later start to have read its answer and gone. Any other dialog is a failure, and closed.
    class BoxCloser : public QObject {
    public:
        QStringList texts;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isWindow() && event->type() == QEvent::Show) {
                QPointer<QDialog> guard(dialog);
                QTimer::singleShot(700, this, [this, guard] {
                    if (!guard || !guard->isVisible())
                        return;
                    if (auto *box = qobject_cast<QMessageBox *>(guard.data()))
                        texts.append(box->text());
                    else
                        ADD_FAILURE() << "unexpected dialog " << guard->objectName().toStdString();
                    guard->done(0);
                });
            }
            return false;
        }
    };

    QTemporaryDir runtime;
    QTemporaryDir work;
    QTemporaryDir childHome;
    MapEnvironment environment { { { QStringLiteral("XDG_RUNTIME_DIR"), runtime.path() } } };
    std::unique_ptr<QuarloDeskProgram> program;
    std::unique_ptr<TMainInstance> instance;
    BoxCloser boxes;
};

} // namespace

TEST_F(HandOver, EveryKindOfFileLeavesTheRunningCopyAliveAndTheChannelOpen)
{
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("folder.sql")));
    QFile locked(dir.filePath(QStringLiteral("locked.sql")));
    ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
    locked.write("select 1 from dual;\n");
    locked.close();
    ASSERT_TRUE(locked.setPermissions(QFileDevice::WriteOwner));
    QFile good(dir.filePath(QStringLiteral("good.sql")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("select 2 from dual;\n");
    good.close();

    struct Case {
        const char *file;
        bool opens;
    };
    const Case cases[] = { { "missing.sql", false }, { "folder.sql", false },
        { "locked.sql", ::geteuid() == 0 }, { "good.sql", true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = dir.filePath(QLatin1String(c.file));
        const qsizetype boxesBefore = boxes.texts.size();
        handOver({ QLatin1String(c.file) });
        if (!c.opens) {
            // The running copy told the user, and the box has gone again.
            ASSERT_TRUE(waitFor([&] { return boxes.texts.size() > boxesBefore; }));
            EXPECT_TRUE(boxes.texts.last().contains(name)) << boxes.texts.last().toStdString();
        }
        // Time for anything left over from the connection to run after the box.
        QTest::qWait(500);
        EXPECT_TRUE(waitFor([&] { return worksheetFiles().contains(name) == c.opens; }));
    }
    // The channel still takes hand-overs: the missing file is told, the open one not opened
    // twice.
    const QString missing = dir.filePath(QStringLiteral("missing.sql"));
    const qsizetype boxesBefore = boxes.texts.size();
    handOver({ QStringLiteral("good.sql"), QStringLiteral("missing.sql") });
    ASSERT_TRUE(waitFor(
        [&] { return boxes.texts.size() > boxesBefore && boxes.texts.last().contains(missing); }));
    EXPECT_EQ(worksheetFiles().count(dir.filePath(QStringLiteral("good.sql"))), 1);
}

// A later start naming three files that cannot be opened: the running copy tells them in one
// box, each with its reason, and leaves no window for any of them.
TEST_F(HandOver, FilesThatCannotBeOpenedAreToldInOneBoxAndLeaveNoWindow)
{
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("some-folder")));
    handOver({ QStringLiteral("nothere.sql"), QStringLiteral("some-folder"),
        QStringLiteral("/dev/null") });
    ASSERT_TRUE(waitFor([&] { return !boxes.texts.isEmpty(); }));
    // Time for a second box, or a window, to come up if one were coming.
    QTest::qWait(1500);
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
    EXPECT_EQ(boxes.texts[0],
        QString("3 files could not be opened:\n\n"
                "%1: it does not exist\n%2: it is a directory\n/dev/null: it is not a regular file")
            .arg(dir.filePath(QStringLiteral("nothere.sql")),
                dir.filePath(QStringLiteral("some-folder"))));
    EXPECT_TRUE(program->MainForm()->MdiArea()->subWindowList().isEmpty());
}

// A file that opens but cannot be read (here the running copy's own memory, whose first page
// is not mapped: reading it fails with an input/output error) is told once, in the hand-over's
// one box, with the system's reason; in a hand-over with other files, in the same box as they.
// The box comes at the end of the hand-over, so any other box would have come before it.
TEST_F(HandOver, AFileThatCannotBeReadIsToldInTheHandOversOneBox)
{
    const QString unreadable = QStringLiteral("/proc/self/mem");
    const QDir dir(work.path());
    QFile good(dir.filePath(QStringLiteral("good.sql")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("select 2 from dual;\n");
    good.close();
    const auto toldOnce = [this](const QString &start) {
        EXPECT_TRUE(waitFor([&] {
            return std::any_of(boxes.texts.begin(), boxes.texts.end(),
                [&](const QString &text) { return text.startsWith(start); });
        }));
        EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
    };

    handOver({ unreadable });
    toldOnce(QStringLiteral("Cannot open \""));
    EXPECT_EQ(boxes.texts.value(0),
        QStringLiteral("Cannot open \"%1\": Input/output error.").arg(unreadable));
    EXPECT_TRUE(program->MainForm()->MdiArea()->subWindowList().isEmpty());

    boxes.texts.clear();
    handOver({ unreadable, QStringLiteral("good.sql"), QStringLiteral("missing.sql") });
    toldOnce(QStringLiteral("2 files could not be opened:"));
    EXPECT_EQ(boxes.texts.value(0),
        QStringLiteral("2 files could not be opened:\n\n%1: Input/output error\n%2: it does not "
                       "exist")
            .arg(unreadable, dir.filePath(QStringLiteral("missing.sql"))));
    EXPECT_EQ(worksheetFiles(), QStringList { dir.filePath(QStringLiteral("good.sql")) });
}
