// The job queue window: its layout, its one message at creation and on Refresh, and closing.
#include "browsers/JobForm.h"

#include "browsers/PanelStatusBar.h"
#include "common/ScriptedScreensTest.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace qd::test {
namespace {

// The scripted base fixture supplies the messages and questions lists that these tests read, so
// each message the window raises can be counted and compared.
class JobFormTest : public ScriptedScreensTest { };

TEST_F(JobFormTest, OpensWithItsMessageAndRefreshRepeatsIt)
{
    // Held in a QPointer and created with new because closing the window deletes it, and the
    // pointer turns null once that deletion has run.
    QPointer<TJobForm> window = new TJobForm(
        nullptr, QStringLiteral("DEMO"), QStringLiteral("Scott"), QStringLiteral("x"));
    // Construction alone has already raised exactly one message, since no session is connected.
    EXPECT_EQ(messages, QStringList { TJobForm::NotConnectedMessage() });
    EXPECT_EQ(
        TJobForm::NotConnectedMessage(), QStringLiteral("You are not connected to a database."));
    // The title lower-cases both names ("Scott" and "DEMO" become scott@demo), while the status
    // bar keeps them as given; the password "x" shows nowhere.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("  Job Queue Teluvo - [scott@demo]"));
    EXPECT_EQ(window->size(), QSize(776, 300));
    EXPECT_EQ(window->StatusBar()->PanelText(0), QStringLiteral("Scott"));
    EXPECT_EQ(window->StatusBar()->PanelText(1), QStringLiteral("DEMO"));
    EXPECT_EQ(window->StatusBar()->PanelText(2), QString());
    EXPECT_TRUE(window->StatusBar()->font().bold());

    window->show();
    // Refresh raises the same message again, taking the count from 1 to 2.
    QTest::mouseClick(window->RefreshButton(), Qt::LeftButton);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.last(), TJobForm::NotConnectedMessage());
    EXPECT_EQ(window->RefreshButton()->text(), QStringLiteral("Refresh"));

    // Closing asks nothing and frees the window.
    EXPECT_TRUE(window->close());
    // Closing only schedules the deletion; delivering the pending DeferredDelete events runs it,
    // so the QPointer can be checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(JobFormTest, TheGridIsLaidOutForTheJobQueue)
{
    TJobForm window(nullptr, QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString());
    // A window on the stack must not delete itself if it is closed, or the end of the scope would
    // destroy it a second time.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QTableView *grid = window.Grid();
    QAbstractItemModel *model = grid->model();
    struct Column {
        const char *field;
        const char *title;
        int width;
    };
    // A width of -1 leaves that column's width unchecked; the UserRole header data carries each
    // column's field name.
    const Column expected[]
        = { { "cStatus", "Status", -1 }, { "cJobNumber", "Job Number", 72 }, { "cJob", "Job", 365 },
              { "cLogUser", "Log User", 131 }, { "cNextDate", "Next Date", 115 } };
    ASSERT_EQ(model->columnCount(), int(std::size(expected)));
    for (int i = 0; i < model->columnCount(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(
            model->headerData(i, Qt::Horizontal).toString(), QLatin1String(expected[i].title));
        EXPECT_EQ(model->headerData(i, Qt::Horizontal, Qt::UserRole).toString(),
            QLatin1String(expected[i].field));
        if (expected[i].width > 0) {
            EXPECT_EQ(grid->columnWidth(i), expected[i].width);
        }
    }
    // Without a connection the grid has no rows.
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(grid->horizontalHeader()->font().bold());
}

TEST_F(JobFormTest, LongNamesAreKeptWhole)
{
    // Each length is past 32 characters (70 for the password), so any cut would show.
    const QString database = QString(40, u'D');
    const QString user = QString(35, u'u');
    const QString password = QString(70, u'p');
    TJobForm window(nullptr, database, user, password);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(window.Database(), database);
    EXPECT_EQ(window.Username(), user);
    EXPECT_EQ(window.Password(), password);
    EXPECT_EQ(window.StatusBar()->PanelText(1), database);
    EXPECT_TRUE(window.windowTitle().contains(user + u'@' + database.toLower()));
}

TEST_F(JobFormTest, ARaisedThirdPanelShowsItsTextWhenClicked)
{
    TJobForm window(nullptr, QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    // Construction already raised the not-connected message; clearing it leaves only what the
    // clicks raise.
    messages.clear();
    PanelStatusBar *bar = window.StatusBar();
    bar->SetPanelText(2, QStringLiteral("detail"));
    QTest::mouseClick(bar->Panel(2), Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()); // a sunken panel tells nothing
    bar->SetPanelRaised(2, true);
    QTest::mouseClick(bar->Panel(2), Qt::LeftButton);
    EXPECT_EQ(messages, QStringList { QStringLiteral("detail") });
    // Only the third panel tells its text.
    bar->SetPanelText(0, QStringLiteral("first"));
    bar->SetPanelRaised(0, true);
    QTest::mouseClick(bar->Panel(0), Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
} // namespace qd::test
