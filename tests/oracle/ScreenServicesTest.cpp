/*
 * Checks the screen service hooks. The defaults need no user interface, an installed set replaces
 * only the hooks it gives, and the Qt services show confirmations and exceptions as message boxes,
 * set override cursors and list windows. MessageBoxAnswer polls every 5 ms for the modal box and
 * clicks the button a test chooses, so a blocking ScreenConfirm can return. Calls made from worker
 * threads must reach the GUI thread, which is checked by comparing the box's thread with the
 * application's. The fixture installs the Qt services before each test and removes them
 * afterwards, along with every override cursor left behind.
 */
#include "oracle/ScreenServices.h"
#include "classlib/Exception.h"
#include "shell/QtScreenServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace qd;

namespace {

// Waits (running the event loop) for the next modal message box and hands it to act.
// Records the thread the box lives in.
class MessageBoxAnswer : public QObject {
public:
    // The timer is created in the thread that builds this object. It keeps firing inside the
    // message box's own modal event loop, which is how the callback reaches a box whose exec has
    // not returned.
    explicit MessageBoxAnswer(std::function<void(QMessageBox *)> act)
        : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Ticks that come before the box is shown are ignored. Stopping the timer before
            // acting makes each object answer a single box.
            if (!box || !box->isVisible())
                return;
            m_timer.stop();
            // Thread, text and buttons are recorded before act, because a click closes the box.
            boxThread = box->thread();
            text = box->text();
            buttons = box->standardButtons();
            m_act(box);
            answered = true;
        });
        m_timer.start();
    }
    QThread *boxThread = nullptr;
    QString text;
    QMessageBox::StandardButtons buttons;
    bool answered = false;

private:
    QTimer m_timer;
    std::function<void(QMessageBox *)> m_act;
};

class QtScreenServicesTest : public ::testing::Test {
protected:
    void SetUp() override { QtScreenServices::install(); }
    // Override cursors form a stack. Restoring until none is left means the next test starts
    // without one.
    void TearDown() override
    {
        QtScreenServices::uninstall();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
};

} // namespace

TEST(ScreenServicesHooks, DefaultsNeedNoUserInterface)
{
    // With the defaults, confirm answers mrNone, and the cursor value is only stored.
    // ScreenCursorSaver puts back the previous value when it leaves scope.
    ResetScreenServices();
    EXPECT_EQ(ScreenConfirm(QStringLiteral("Continue?"), QStringLiteral("YN")), mrNone);
    SetScreenCursor(crSQLWait);
    EXPECT_EQ(GetScreenCursor(), crSQLWait);
    {
        ScreenCursorSaver busy(crHourGlass);
        EXPECT_EQ(GetScreenCursor(), crHourGlass);
    }
    EXPECT_EQ(GetScreenCursor(), crSQLWait);
    {
        ScreenCursorSaver none(crDefault); // a Cursor of 0 leaves the screen alone
        EXPECT_EQ(GetScreenCursor(), crSQLWait);
    }
    SetScreenCursor(crDefault);
    EXPECT_EQ(ApplicationComponentCount(), 0);
    EXPECT_EQ(ApplicationComponent(0), nullptr);
}

TEST(ScreenServicesHooks, InstalledHooksReplaceOnlyWhatTheyGive)
{
    QString asked;
    // Only confirm and showException are set, so the cursor hooks keep their defaults.
    // ResetScreenServices later brings confirm back to answering mrNone.
    ScreenServices hooks;
    hooks.confirm = [&](const QString &message, const QString &buttons) {
        asked = message + QLatin1Char('|') + buttons;
        return int(mrYes);
    };
    QString shown;
    hooks.showException = [&](std::exception_ptr e) { shown = ExceptionMessage(e); };
    InstallScreenServices(hooks);
    EXPECT_EQ(ScreenConfirm(QStringLiteral("Sure?"), QStringLiteral("YNC")), mrYes);
    EXPECT_EQ(asked, QStringLiteral("Sure?|YNC"));
    try {
        throw Exception(QStringLiteral("ORA-00942: table or view does not exist"));
    } catch (...) {
        // ShowCurrentException hands the exception in flight to the hook, which turns it back into
        // its message.
        ShowCurrentException();
    }
    EXPECT_EQ(shown, QStringLiteral("ORA-00942: table or view does not exist"));
    SetScreenCursor(crHourGlass); // default cursor hook still there
    EXPECT_EQ(GetScreenCursor(), crHourGlass);
    ResetScreenServices();
    SetScreenCursor(crDefault);
    EXPECT_EQ(ScreenConfirm(QStringLiteral("Sure?"), QStringLiteral("Y")), mrNone);
}

TEST_F(QtScreenServicesTest, ConfirmShowsTheButtonsOfItsLetters)
{
    struct Case {
        const char *letters;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton click;
        int result;
    };
    // Each case gives the letters, the buttons they must produce, the button to click and the
    // result that click must yield. Lower-case letters match none, and the box then shows Ok
    // alone.
    const Case cases[] = {
        { "YNC", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No, mrNo },
        { "CY", QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, mrCancel },
        { "OI", QMessageBox::Ok | QMessageBox::Ignore, QMessageBox::Ignore, mrIgnore },
        { "yn", QMessageBox::Ok, QMessageBox::Ok, mrOk }, // letters are case-sensitive
    };
    for (const Case &c : cases) {
        MessageBoxAnswer answer([&](QMessageBox *box) { box->button(c.click)->click(); });
        EXPECT_EQ(ScreenConfirm(QStringLiteral("Apply?"), QString::fromLatin1(c.letters)), c.result)
            << c.letters;
        EXPECT_TRUE(answer.answered);
        EXPECT_EQ(answer.buttons, c.buttons) << c.letters;
        EXPECT_EQ(answer.text, QStringLiteral("Apply?"));
    }

    // The All button is found by its text, with the shortcut marker removed, instead of by a
    // standard button value.
    MessageBoxAnswer all([](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == QLatin1String("All"))
                button->click();
    });
    EXPECT_EQ(ScreenConfirm(QStringLiteral("Apply?"), QStringLiteral("YA")), mrAll);
}

TEST_F(QtScreenServicesTest, WorkerConfirmationIsAskedOnTheGuiThread)
{
    MessageBoxAnswer answer([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
    std::atomic<int> result { -1 };
    std::atomic<bool> done { false };
    std::thread worker([&] {
        result = ScreenConfirm(QStringLiteral("From a worker"), QStringLiteral("YN"));
        done = true;
    });
    // qWaitFor runs the event loop on the main thread, so the worker's request and the answering
    // timer can both run there. The 60-second limit bounds the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    worker.join();
    EXPECT_EQ(result.load(), mrYes);
    EXPECT_EQ(answer.boxThread, QApplication::instance()->thread());
}

TEST_F(QtScreenServicesTest, CursorFromAWorkerIsAppliedOnTheGuiThread)
{
    // GetScreenCursor reports crSQLWait as soon as the worker returns. The override cursor itself
    // appears only once the GUI thread's event loop runs, hence the wait.
    std::thread worker([] { SetScreenCursor(crSQLWait); });
    worker.join();
    EXPECT_EQ(GetScreenCursor(), crSQLWait);
    EXPECT_TRUE(
        QTest::qWaitFor([] { return QGuiApplication::overrideCursor() != nullptr; }, 60000));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // On the GUI thread the cursor changes without waiting. crAppStart shows the busy cursor, and
    // crDefault removes the override.
    SetScreenCursor(crAppStart); // on the GUI thread: at once
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    SetScreenCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtScreenServicesTest, ExceptionFromAWorkerIsShownOnTheGuiThread)
{
    MessageBoxAnswer answer([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    std::thread worker([] {
        try {
            throw Exception(QStringLiteral("Lost connection"));
        } catch (...) {
            ShowCurrentException();
        }
    });
    // The worker is joined before the box is answered, so ShowCurrentException on a worker returns
    // without waiting for the box.
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered; }, 60000));
    EXPECT_EQ(answer.text, QStringLiteral("Lost connection"));
    EXPECT_EQ(answer.boxThread, QApplication::instance()->thread());
}

TEST_F(QtScreenServicesTest, ComponentsAreWindowsAndOnlyForTheGuiThread)
{
    QWidget window;
    window.setObjectName(QStringLiteral("mainWindow"));
    // The window counts as a component even though it is never shown, and an index equal to the
    // count gives null.
    const int count = ApplicationComponentCount();
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || ApplicationComponent(i) == &window;
    EXPECT_TRUE(found);
    EXPECT_EQ(ApplicationComponent(count), nullptr);

    int fromWorker = -1;
    QObject *componentFromWorker = &window;
    // From a worker thread, the count is 0 and any index gives null.
    std::thread worker([&] {
        fromWorker = ApplicationComponentCount();
        componentFromWorker = ApplicationComponent(0);
    });
    worker.join();
    EXPECT_EQ(fromWorker, 0);
    EXPECT_EQ(componentFromWorker, nullptr);
}
