// The menu bar the user sees with each kind of window current (the window's menus merged into
// the main window's): every menu has an accelerator of its own, so Alt and a letter opens the
// menu it names, and within each menu every item's letter picks that item alone.
#include "app/ProgramWindows.h"

#include "common/TestSupport.h"
#include "oracle/OracleClientLibrary.h"
#include "shell/KXLogonForm.h"
#include "shell/LockOut.h"
#include "shell/MDIMainForm.h"
#include "shell/QtScreenServices.h"
#include "shell/QuarloDeskProgram.h"
#include "shell/SettingsForm.h"
#include "shell/ToolWindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

// The letter after a single "&" in text, upper-cased; none when the text has no accelerator.
QChar acceleratorOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return text.at(i + 1).toUpper();
    }
    return {};
}

// The visible menus of bar, each with its accelerator; a menu without one, or one that shares
// it with another, is a failure.
void expectDistinctAccelerators(const QMenuBar *bar, const std::string &where)
{
    QHash<QChar, QString> taken;
    for (QAction *action : bar->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        const QChar letter = acceleratorOf(action->text());
        EXPECT_FALSE(letter.isNull()) << where << ": " << action->text().toStdString();
        if (letter.isNull())
            continue;
        EXPECT_FALSE(taken.contains(letter))
            << where << ": " << action->text().toStdString() << " and "
            << taken.value(letter).toStdString() << " share Alt+" << QString(letter).toStdString();
        taken.insert(letter, action->text());
    }
}

// The items of menu and of its submenus: two visible items of one menu never share the letter
// that Alt or the menu's own key picks them by.
// The main File menu's two captions are fixed with the same letter; Qt moves between the two
// on that key.
const QSet<QString> kSharedOnPurpose
    = { QStringLiteral("C&hange Password"), QStringLiteral("View SQL &History") };

void expectDistinctItemAccelerators(const QMenu *menu, const std::string &where)
{
    QHash<QChar, QString> taken;
    for (QAction *action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        const QChar letter = acceleratorOf(action->text());
        if (!letter.isNull()) {
            EXPECT_TRUE(!taken.contains(letter)
                || (kSharedOnPurpose.contains(action->text())
                    && kSharedOnPurpose.contains(taken.value(letter))))
                << where << ": " << action->text().toStdString() << " and "
                << taken.value(letter).toStdString() << " share " << QString(letter).toStdString();
            taken.insert(letter, action->text());
        }
        if (action->menu())
            expectDistinctItemAccelerators(
                action->menu(), where + " > " + action->text().toStdString());
    }
}

void expectDistinctMenuItems(const QMenuBar *bar, const std::string &where)
{
    for (QAction *action : bar->actions())
        if (action->isVisible() && action->menu())
            expectDistinctItemAccelerators(
                action->menu(), where + ": " + action->text().toStdString());
}

// Boxes some windows put up as they open (the job queue's "not connected") are closed.
class DialogCloser : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow() && event->type() == QEvent::Show) {
            QPointer<QDialog> guard(dialog);
            QTimer::singleShot(0, this, [guard] {
                if (guard && guard->isVisible())
                    guard->done(0);
            });
        }
        return false;
    }
};

} // namespace

TEST(MenuAccelerators, EveryMenuBarHasDistinctAccelerators)
{
    SetOCIDLL(standinLibraryPath());
    DialogCloser closer;
    qApp->installEventFilter(&closer);
    RegisterProgramWindows();
    toolWindows().FileAssociate = nullptr;
    {
        QuarloDeskProgram program({});
        TMDIMainForm &main = *program.MainForm();
        main.show();
        expectDistinctAccelerators(main.menuBar(), "no window");
        expectDistinctMenuItems(main.menuBar(), "no window");
        const TLogonValues demo { QStringLiteral("DEMO"), QStringLiteral("DEMO"),
            QStringLiteral("DEMO"), QString() };
        int made = 0;
        for (const TToolWindowInfo &info : TToolWindowRegistry::Infos()) {
            QWidget *window = nullptr;
            if (info.Kind == TToolWindowKind::FTPClient)
                window = toolWindows().CreateFTPClient(
                    &main, QString(), &main.AccountList(), main.AccountFileName(), {});
            else if (info.Kind == TToolWindowKind::ShowPlan)
                window
                    = toolWindows().CreateShowPlan(&main, { QStringLiteral("select 1 from dual") },
                        { QStringLiteral("SELECT STATEMENT") }, QStringLiteral("1"));
            else
                window = toolWindows().Create(info.Kind, &main,
                    info.Kind == TToolWindowKind::Worksheet
                            || info.Kind == TToolWindowKind::SQLHistory
                            || info.Kind == TToolWindowKind::WizardEditor
                        ? TLogonValues()
                        : demo);
            ASSERT_NE(window, nullptr) << info.Caption.toStdString();
            if (!window->parentWidget())
                main.AddMdiChild(window);
            QTest::qWait(20);
            ++made;
            expectDistinctAccelerators(main.menuBar(), info.Caption.toStdString());
            expectDistinctMenuItems(main.menuBar(), info.Caption.toStdString());
            // Its own menus, as a window shown on its own would show them.
            for (QMenuBar *own : window->findChildren<QMenuBar *>())
                expectDistinctAccelerators(own, info.Caption.toStdString() + " (own bar)");
            if (QMdiSubWindow *sub = main.MdiArea()->activeSubWindow())
                sub->close();
            QTest::qWait(20);
        }
        EXPECT_EQ(made, ToolWindowKindCount);
    }
    qApp->removeEventFilter(&closer);
    toolWindows() = TToolWindowRegistry();
    QtScreenServices::uninstall();
}
