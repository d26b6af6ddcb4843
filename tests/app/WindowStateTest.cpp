// The program's tool windows in the main window's area: each opens at the size it gives itself
// (not at the size its layout hints at), the explain-plan window wide enough for its plan, and
// each window class comes back at the size, state and splitter positions the user left its
// last window at, kept in "FormState.Ini".
#include "app/ProgramWindows.h"

#include "classlib/IniFile.h"
#include "common/TestSupport.h"
#include "common/WaitFor.h"
#include "editor/CodeMemo.h"
#include "editor/CodeMemoViews.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/ScreenServices.h"
#include "shell/KXLogonForm.h"
#include "shell/MDIMainForm.h"
#include "shell/QtScreenServices.h"
#include "shell/QuarloDeskProgram.h"
#include "shell/ToolWindowRegistry.h"
#include "tools/plan/ShowPlan.h"
#include "worksheet/SQLForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

using K = TToolWindowKind;

const QStringList PlanStatement = { QStringLiteral("select * from emp") };
// A plan as the worksheet formats it: three columns, the middle one 80 characters wide.
const QStringList WidePlan = {
    QStringLiteral(" Order                  Execution Plan") + QString(67, u' ')
        + QStringLiteral("Position"),
    QStringLiteral(" ") + QString(22, u'-') + QStringLiteral(" ") + QString(80, u'-')
        + QStringLiteral(" ") + QString(22, u'-'),
    QStringLiteral(" 0                      SELECT STATEMENT") + QString(65, u' ')
        + QStringLiteral("3"),
};

class WindowState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile::remove(TMDIMainForm::formStateFileName());
        // The fonts of an earlier test's settings are not this test's defaults.
        QFile::remove(QDir(programDirectory()).filePath(QStringLiteral("QuarloDesk.Ini")));
        SetOCIDLL(standinLibraryPath());
        RegisterProgramWindows();
        toolWindows().FileAssociate = nullptr;
        program = std::make_unique<QuarloDeskProgram>(QStringList());
        // Boxes a window puts up as it opens (the job queue's "not connected") are noted.
        ScreenServices services;
        services.message = [this](TMessageKind, const QString &text) { messages.append(text); };
        services.confirm = [](const QString &, const QString &) { return int(mrNo); };
        InstallScreenServices(services);
        main().setWindowState(Qt::WindowNoState);
        main().resize(1500, 1000);
        main().show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        program.reset();
        toolWindows() = TToolWindowRegistry();
        QtScreenServices::uninstall();
        QFile::remove(TMDIMainForm::formStateFileName());
    }

    TMDIMainForm &main() { return *program->MainForm(); }

    // A new window of the kind in the area; sizeBefore gets the size the window gave itself
    // before the main window took it (invalid for the explain-plan window, which adds itself).
    QWidget *open(K kind, QSize *sizeBefore = nullptr)
    {
        const TLogonValues demo { QStringLiteral("DEMO"), QStringLiteral("DEMO"),
            QStringLiteral("DEMO"), QString() };
        QWidget *window = nullptr;
        switch (kind) {
        case K::ShowPlan:
            return toolWindows().CreateShowPlan(&main(), PlanStatement, WidePlan, "3");
        case K::FTPClient:
            window = toolWindows().CreateFTPClient(
                &main(), folder.path(), &main().AccountList(), main().AccountFileName(), {});
            break;
        case K::Worksheet:
            window = toolWindows().CreateWorksheet(
                &main(), demo, QStringLiteral("select 1 from dual"), false);
            break;
        case K::SQLHistory:
        case K::WizardEditor:
            window = toolWindows().Create(kind, &main(), TLogonValues());
            break;
        default:
            window = toolWindows().Create(kind, &main(), demo);
        }
        if (sizeBefore)
            *sizeBefore = window->testAttribute(Qt::WA_Resized) ? window->size() : QSize();
        main().AddMdiChild(window);
        QApplication::processEvents();
        return window;
    }

    QMdiSubWindow *frameOf(const QWidget *window)
    {
        for (QMdiSubWindow *sub : main().MdiArea()->subWindowList())
            if (sub->widget() == window)
                return sub;
        return nullptr;
    }

    // Closes the window as its frame's close button does and waits until it is gone.
    bool close(QWidget *window)
    {
        QPointer<QWidget> guard(window);
        QMdiSubWindow *frame = frameOf(window);
        if (!frame)
            return false;
        frame->close();
        return waitFor([&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return guard.isNull();
        });
    }

    QTemporaryDir folder;
    std::unique_ptr<QuarloDeskProgram> program;
    QStringList messages;
};

QString kindName(K kind)
{
    return TToolWindowRegistry::Info(kind).Caption;
}

// The column views of the window that show fewer than all of their columns at its size, each
// as "<name>: <width of the columns> in <width of the view>".
QStringList cutOffColumns(const QWidget *window)
{
    QStringList cut;
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (qobject_cast<QHeaderView *>(view) || !view->isVisibleTo(window))
            continue;
        QHeaderView *header = nullptr;
        if (auto *table = qobject_cast<QTableView *>(view))
            header = table->horizontalHeader();
        else if (auto *tree = qobject_cast<QTreeView *>(view))
            header = tree->header();
        if (!header || header->isHidden() || header->count() - header->hiddenSectionCount() < 2)
            continue;
        if (header->length() > view->viewport()->width())
            cut.append(QStringLiteral("%1: %2 in %3")
                           .arg(view->objectName())
                           .arg(header->length())
                           .arg(view->viewport()->width()));
    }
    return cut;
}

} // namespace

TEST_F(WindowState, EveryToolWindowOpensAtTheSizeItGivesItself)
{
    for (const TToolWindowInfo &info : TToolWindowRegistry::Infos()) {
        if (info.Kind == K::ShowPlan)
            continue; // sized by its plan, below
        SCOPED_TRACE(info.Caption.toStdString());
        QSize chosen;
        QWidget *window = open(info.Kind, &chosen);
        ASSERT_NE(frameOf(window), nullptr);
        // Every window of the program sizes itself to show what it holds.
        ASSERT_TRUE(chosen.isValid());
        EXPECT_EQ(window->size(), chosen);
        EXPECT_EQ(cutOffColumns(window), QStringList());
        EXPECT_TRUE(main().MdiArea()->viewport()->rect().contains(frameOf(window)->geometry()));
        ASSERT_TRUE(close(window));
    }
}

TEST_F(WindowState, TheExplainPlanWindowIsWideEnoughForEveryColumnOfItsPlan)
{
    // The plan as the worksheet reads it from the server, and the made-up wide one.
    auto *worksheet = static_cast<TSQLForm *>(open(K::Worksheet));
    QWidget *fromServer = worksheet->ShowPlanForStatement(PlanStatement);
    ASSERT_NE(fromServer, nullptr);
    QApplication::processEvents();
    QWidget *wide = open(K::ShowPlan);
    for (QWidget *window : { fromServer, wide }) {
        auto *plan = qobject_cast<TShowPlan *>(window);
        ASSERT_NE(plan, nullptr);
        ASSERT_NE(frameOf(plan), nullptr);
        const QFontMetrics metrics(plan->PlanMemo()->font());
        int widest = 0;
        const QStringList lines = plan->PlanMemo()->Lines().Text().split(QStringLiteral("\r\n"));
        for (const QString &line : lines)
            widest = qMax(widest, metrics.horizontalAdvance(line));
        EXPECT_GT(widest, 600);
        EXPECT_GE(plan->PlanMemo()->viewport()->width(), widest)
            << "plan window " << plan->width() << " wide";
    }
}

TEST_F(WindowState, EachWindowClassComesBackAtTheSizeAndSplittersItWasLeftAt)
{
    // Each kind with its class, which names its section, and the splitter the user drags.
    struct Case {
        K kind;
        const char *section;
        const char *splitter;
    };
    const Case cases[] = {
        { K::DBNavigator, "TDBNav", "splTree" },
        { K::ShowPlan, "TShowPlan", "splPlan" },
        { K::FTPClient, "TfrmFTPClient", "splPanes" },
        { K::Tuning, "TPowerTune", "splStatements" },
        { K::Debugger, "TDebugForm", "splEditors" },
        { K::Worksheet, "TSQLForm", "SplitterLeft" },
    };
    for (const auto &[kind, section, splitterName] : cases) {
        SCOPED_TRACE(kindName(kind).toStdString());
        QWidget *window = open(kind);
        QMdiSubWindow *frame = frameOf(window);
        ASSERT_NE(frame, nullptr);
        const QSize size = frame->size() + QSize(-37, 23);
        frame->resize(size);
        QApplication::processEvents();
        auto *splitter = window->findChild<QSplitter *>(QLatin1String(splitterName));
        ASSERT_NE(splitter, nullptr);
        QList<int> sizes = splitter->sizes();
        ASSERT_GE(sizes.size(), 2);
        const int moved = (sizes[0] + sizes[1]) / 3 - sizes[0];
        sizes[0] += moved;
        sizes[1] -= moved;
        splitter->setSizes(sizes);
        QApplication::processEvents();
        const QList<int> left = splitter->sizes();
        ASSERT_NE(left.first(), 0);
        ASSERT_TRUE(close(window));

        const TIniFile state(TMDIMainForm::formStateFileName());
        EXPECT_EQ(
            state.ReadInteger(QLatin1String(section), QStringLiteral("Width"), 0), size.width());
        EXPECT_EQ(state.ReadString(QLatin1String(section), QStringLiteral("WindowState"), {}),
            QStringLiteral("wsNormal"));

        QWidget *again = open(kind);
        ASSERT_NE(frameOf(again), nullptr);
        EXPECT_EQ(frameOf(again)->size(), size);
        auto *restored = again->findChild<QSplitter *>(QLatin1String(splitterName));
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->sizes(), left);
        ASSERT_TRUE(close(again));
    }
}

TEST_F(WindowState, AMaximizedWindowComesBackMaximizedAndKeepsTheNormalSizeKeptBefore)
{
    QWidget *window = open(K::DBNavigator);
    const QSize normal(700, 450);
    frameOf(window)->resize(normal);
    ASSERT_TRUE(close(window));

    window = open(K::DBNavigator);
    ASSERT_EQ(frameOf(window)->size(), normal);
    frameOf(window)->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(close(window));
    const TIniFile state(TMDIMainForm::formStateFileName());
    EXPECT_EQ(state.ReadString(QStringLiteral("TDBNav"), QStringLiteral("WindowState"), {}),
        QStringLiteral("wsMaximized"));
    EXPECT_EQ(state.ReadInteger(QStringLiteral("TDBNav"), QStringLiteral("Width"), 0), 700);

    QWidget *again = open(K::DBNavigator);
    ASSERT_NE(frameOf(again), nullptr);
    EXPECT_TRUE(frameOf(again)->isMaximized());
    frameOf(again)->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(frameOf(again)->size(), normal);
    ASSERT_TRUE(close(again));
}

TEST_F(WindowState, ADamagedStateGivesTheDefaultLayout)
{
    // What a window of the kind looks like with no state at all.
    QWidget *fresh = open(K::DBNavigator);
    const QSize defaultSize = frameOf(fresh)->size();
    const QList<int> defaultSizes = fresh->findChild<QSplitter *>("splTree")->sizes();
    ASSERT_TRUE(close(fresh));

    const std::pair<const char *, const char *> cases[] = {
        { "negative and text sizes", "Width=-40\nHeight=abc\nsplTree=-5,300\n" },
        { "too many panes", "Width=0\nsplTree=100,200,300\n" },
        { "not numbers", "splTree=left,right\n" },
        { "all zero", "splTree=0,0\n" },
        { "minimised", "WindowState=wsMinimized\nsplTree=\n" },
        { "a binary line", "splTree=\x01\x02,\xff\n" },
    };
    for (const auto &[what, body] : cases) {
        SCOPED_TRACE(what);
        QFile file(TMDIMainForm::formStateFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[TDBNav]\n") + body);
        file.close();
        QWidget *window = open(K::DBNavigator);
        ASSERT_NE(frameOf(window), nullptr);
        EXPECT_EQ(frameOf(window)->size(), defaultSize);
        EXPECT_FALSE(frameOf(window)->isMinimized());
        EXPECT_EQ(window->findChild<QSplitter *>("splTree")->sizes(), defaultSizes);
        ASSERT_TRUE(close(window));
    }
}
