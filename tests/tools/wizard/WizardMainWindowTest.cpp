// The main window opens the wizard file editor: Wizard > New, and a ".qdz" file by its type.
#include "shell/MainWindowFixture.h"

#include "shell/WizardFile.h"
#include "tools/wizard/WizardWizard.h"

#include <QAction>
#include <QListWidget>

namespace qd::test {
namespace {

// Fixture that lets the main window create a wizard editor, so these tests can check which MDI
// child a menu action or file open produces.
class WizardMainWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Registration must come after the base SetUp and before start(); the factory ignores the
        // logon values and passes the file name through, which is empty for a new wizard.
        toolWindows().Register(TToolWindowKind::WizardEditor,
            [](QWidget *owner, const TLogonValues &, const QString &fileName) -> QWidget * {
                return TfrmWizardWizard::CreateForFile(owner, fileName);
            });
    }

    TfrmWizardWizard *editorOf(QMdiSubWindow *sub)
    {
        // Gives null both for a missing sub-window and for one holding some other widget, so the
        // ASSERT_NE checks fail cleanly instead of crashing.
        return sub ? qobject_cast<TfrmWizardWizard *>(sub->widget()) : nullptr;
    }
};

TEST_F(WizardMainWindow, WizardNewOpensAnEmptyEditor)
{
    start();
    main().MainAction(QStringLiteral("New2"))->trigger();
    ASSERT_EQ(children().size(), 1);
    TfrmWizardWizard *editor = editorOf(children()[0]);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->FileName().isEmpty());
    EXPECT_EQ(editor->windowTitle(), "Wizard Editor");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(WizardMainWindow, WizardFileOpensInTheEditor)
{
    start();
    main().show();
    TWizardFile wizard;
    wizard.Title = QStringLiteral("Opened");
    wizard.Pages = { { QStringLiteral("Only"), {} } };
    // The upper-case extension checks that the file is still opened as a wizard file.
    const QString file = QDir(programDirectory()).filePath(QStringLiteral("open.QDZ"));
    WriteWizardFile(file, wizard);

    main().OpenOrActivateFile(file, QString(), QString(), QString());
    ASSERT_EQ(children().size(), 1);
    TfrmWizardWizard *editor = editorOf(children()[0]);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->FileName(), file);
    auto *pages = editor->findChild<QListWidget *>(QStringLiteral("lbPages"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 1);
    EXPECT_EQ(pages->item(0)->text(), "Only");

    // Its Close button closes the MDI child, asking nothing for an unchanged wizard.
    QPointer<TfrmWizardWizard> closing = editor;
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    // Deferred deletes are flushed before the QPointer is checked, because closing the child
    // schedules its deletion rather than destroying it at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(closing.isNull());
    EXPECT_TRUE(children().isEmpty());
    EXPECT_TRUE(questions.isEmpty());
}

} // namespace
} // namespace qd::test
