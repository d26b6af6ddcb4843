// Where the keyboard goes when a box or a child window closes: back to the window, the child and
// the widget the user was in, whatever became active while the box was up.
#include "shell/MainWindowFixture.h"

#include "shell/QtScreenServices.h"

#include <QMessageBox>

using namespace qd;
using namespace qd::test;

namespace {

class FocusReturn : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        start();
        main().show();
        QApplication::setActiveWindow(&main());
        for (int i = 0; i < 4; ++i)
            main().AddMdiChild(toolWindows().CreateWorksheet(&main(), {}, QString(), false));
        ASSERT_EQ(worksheets.size(), 4);
    }
    void TearDown() override
    {
        QtScreenServices::uninstall();
        MainWindowTest::TearDown();
    }

    // Makes worksheet index current with the focus in its editor.
    void enter(int index)
    {
        QMdiSubWindow *child = subWindowOf(index);
        main().MdiArea()->setActiveSubWindow(child);
        worksheets[index]->editor->setFocus();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::focusWidget() == worksheets[index]->editor; }, 60000));
    }
    QMdiSubWindow *subWindowOf(int index)
    {
        for (QMdiSubWindow *child : children())
            if (child->widget() == worksheets[index])
                return child;
        return nullptr;
    }
};

} // namespace

// While the box is up, the first child becomes active (as the window manager's choice may make
// it when the box goes); OK gives the keyboard back to the child and editor the user was in.
TEST_F(FocusReturn, ABoxGivesTheKeyboardBackToTheWindowTheUserWasIn)
{
    QtScreenServices::install();
    for (const bool question : { false, true }) {
        SCOPED_TRACE(question ? "question" : "message");
        enter(2);
        QTimer::singleShot(0, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            main().MdiArea()->setActiveSubWindow(subWindowOf(0));
            worksheets[0]->editor->setFocus();
            box->button(box->buttons().first() == box->button(QMessageBox::Yes) ? QMessageBox::Yes
                                                                                : QMessageBox::Ok)
                ->click();
        });
        if (question)
            ScreenConfirm(QStringLiteral("Go on?"), QStringLiteral("YN"));
        else
            ScreenMessage(mkError, QStringLiteral("It failed."));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return main().MdiArea()->activeSubWindow() == subWindowOf(2)
                    && QApplication::focusWidget() == worksheets[2]->editor;
            },
            60000));
        EXPECT_EQ(main().MdiArea()->activeSubWindow(), subWindowOf(2));
        EXPECT_EQ(QApplication::focusWidget(), worksheets[2]->editor);
        if (QWidget *focus = QApplication::focusWidget())
            QTest::keyClicks(focus, QStringLiteral("x"));
        EXPECT_EQ(worksheets[2]->editor->toPlainText().right(1), QStringLiteral("x"));
        EXPECT_FALSE(worksheets[0]->editor->toPlainText().contains(u'x'));
    }
}

// Closing a child makes the one active before it current again, not the first one opened.
TEST_F(FocusReturn, ClosingAChildReturnsToTheOneActiveBeforeIt)
{
    enter(2);
    enter(3);
    enter(1);
    subWindowOf(1)->close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return main().MdiArea()->activeSubWindow() == subWindowOf(3); }, 60000));
    EXPECT_EQ(main().MdiArea()->activeSubWindow(), subWindowOf(3));
    subWindowOf(3)->close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return main().MdiArea()->activeSubWindow() == subWindowOf(2)
                && QApplication::focusWidget() == worksheets[2]->editor;
        },
        60000));
    EXPECT_EQ(main().MdiArea()->activeSubWindow(), subWindowOf(2));
    EXPECT_EQ(QApplication::focusWidget(), worksheets[2]->editor);
}
