// The wizard file editor driven through its controls: pages, variables, saving, reading,
// preview and the question on close.
#include "tools/wizard/WizardWizard.h"

#include "classlib/Variant.h"
#include "editor/CodeMemo.h"
#include "editor/SQLEditor.h"
#include "oracle/ScreenServices.h"
#include "shell/WizardFile.h"
#include "tools/common/DynamicRecord.h"
#include "tools/wizard/WizardTextEditor.h"
#include "worksheet/WizardForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qd;

namespace {

// Fixture that routes the message, exception and confirm hooks into lists, so each test can assert
// on what the user would have been told or asked; it also deletes every editor it opened.
class WizardWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenServices hooks;
        hooks.message = [this](TMessageKind, const QString &message) { messages.append(message); };
        hooks.showException
            = [this](std::exception_ptr error) { messages.append(ExceptionMessage(error)); };
        // Each question is recorded with its button letters after a '|', for example "Save
        // changes?|YNC", and is answered with whatever answer holds at that moment.
        hooks.confirm = [this](const QString &question, const QString &buttons) {
            questions.append(question + u'|' + buttons);
            return answer;
        };
        InstallScreenServices(hooks);
    }

    void TearDown() override
    {
        // Set back to mrNo before any editor is deleted, so a question asked during deletion is
        // answered No.
        answer = mrNo;
        // QPointer::data() is null for an editor a test already closed and destroyed, and deleting
        // null does nothing.
        for (const QPointer<TfrmWizardWizard> &window : windows)
            delete window.data();
        // Reset only after the windows are gone, so the hooks stay in place while they are
        // destroyed.
        ResetScreenServices();
    }

    // A shown, active editor on fileName (empty: a new wizard).
    TfrmWizardWizard *open(const QString &fileName = QString())
    {
        auto *window = TfrmWizardWizard::CreateForFile(nullptr, fileName);
        windows.append(window);
        window->resize(640, 440);
        window->show();
        // Key clicks and the focus checks in the tests need this window to be active.
        // qWaitForWindowActive records a failure if it never becomes active.
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // Every child lookup and helper below searches current, so opening a second editor
        // redirects them all to it.
        current = window;
        return window;
    }

    template <typename W> W *child(const char *name)
    {
        // Looks the control up by object name inside current. A missing control records a failure
        // that names it, then returns null.
        W *widget = current->findChild<W *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QListWidget *lbPages() { return child<QListWidget>("lbPages"); }
    QListWidget *lbVariables() { return child<QListWidget>("lbVariables"); }
    QLineEdit *edtNewPage() { return child<QLineEdit>("edtNewPage"); }
    QLineEdit *edtNewVar() { return child<QLineEdit>("edtNewVar"); }
    QComboBox *cbDataType() { return child<QComboBox>("cbDataType"); }
    QComboBox *cbPage() { return child<QComboBox>("cbPage"); }
    QLineEdit *edtPrompt() { return child<QLineEdit>("edtPrompt"); }
    void click(const char *button)
    {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }

    static QStringList texts(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    void showSheet(const char *name)
    {
        // Switching tabs makes that sheet's controls visible, and processing events lets them
        // settle before they are clicked or typed into.
        child<QTabWidget>("pcWizard")->setCurrentWidget(child<QWidget>(name));
        QApplication::processEvents();
    }

    // Types a title into the page edit and presses Enter, which moves on and ends the edit.
    void typePageTitle(const QString &title)
    {
        QTest::keyClicks(edtNewPage(), title);
        QTest::keyClick(edtNewPage(), Qt::Key_Return);
        QApplication::processEvents();
    }
    void newPage(const QString &title)
    {
        showSheet("tsPageLayout");
        click("btnNewPage");
        typePageTitle(title);
    }
    void renamePage(int row, const QString &title)
    {
        showSheet("tsPageLayout");
        lbPages()->setCurrentRow(row);
        click("btnRenamePage");
        typePageTitle(title);
    }

    // A new variable; moves down the type and page lists by the given steps and types a prompt.
    void newVariable(const QString &name, int typeSteps = 0, const QString &prompt = QString(),
        int pageSteps = 0)
    {
        // Each Down key moves the type one entry on from the default. In these tests 0 steps gives
        // String, 1 gives Number, 2 gives Date and 3 gives DateTime.
        showSheet("tsVariables");
        click("btnNewVar");
        QTest::keyClicks(edtNewVar(), name);
        QTest::keyClick(edtNewVar(), Qt::Key_Return);
        QApplication::processEvents();
        for (int i = 0; i < typeSteps; ++i)
            QTest::keyClick(cbDataType(), Qt::Key_Down);
        // Without a prompt the default "Enter value:" stays, as the expected file bytes show for
        // NAME.
        if (!prompt.isEmpty()) {
            edtPrompt()->selectAll();
            QTest::keyClicks(edtPrompt(), prompt);
        }
        // Down moves to the next page in the page box, so 1 step places the variable on the second
        // page.
        for (int i = 0; i < pageSteps; ++i)
            QTest::keyClick(cbPage(), Qt::Key_Down);
    }

    // Types the file name into the shown dialog and accepts it, as a user would.
    static void answerSaveDialog(QFileDialog *dialog, const QString &fileName)
    {
        // This line edit exists only in the widget-based dialog, which is why every caller first
        // sets DontUseNativeDialog.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(fileName);
        // Calls the dialog's accept slot, as pressing its OK button would.
        QMetaObject::invokeMethod(dialog, "accept");
    }

    // Saves through the save dialog, answering it with fileName.
    bool saveAs(const QString &fileName)
    {
        QFileDialog *dialog = current->SaveDialog();
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // A zero-delay timer fires only once the modal dialog runs its event loop inside
        // btnSaveClick. Parenting the timer to the dialog drops it if the dialog is destroyed
        // first.
        QTimer::singleShot(0, dialog, [dialog, fileName] { answerSaveDialog(dialog, fileName); });
        // The returned flag is what the tests assert, so a refused or cancelled save fails them.
        return current->btnSaveClick();
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    static QByteArray readRaw(const QString &fileName)
    {
        QFile file(fileName);
        // A file that cannot be opened reads as "<missing>", so a failed comparison shows that
        // plainly instead of an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static void writeRaw(const QString &fileName, const QByteArray &bytes)
    {
        QFile file(fileName);
        // Truncate makes the new bytes replace the whole of the old content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QStringList messages;
    QStringList questions;
    // Returned by the confirm hook; tests change it just before closing an editor.
    int answer = mrNo;
    // Every editor opened during the test, held as QPointers, so the ones already destroyed read
    // as null in TearDown.
    QList<QPointer<TfrmWizardWizard>> windows;
    TfrmWizardWizard *current = nullptr;

private:
    // The directory and all files saved into it are removed when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(WizardWizardTest, NewWizardSavesItsOneDefaultPage)
{
    open();
    EXPECT_EQ(current->windowTitle(), "Wizard Editor");
    EXPECT_EQ(texts(lbPages()), QStringList({ "Page 1" }));
    // The page and variable name boxes stay disabled until a new or rename button starts an edit.
    EXPECT_FALSE(edtNewPage()->isEnabled());
    EXPECT_FALSE(edtNewVar()->isEnabled());
    EXPECT_FALSE(current->Modified());

    const QString file = path(QStringLiteral("new.QDZ"));
    ASSERT_TRUE(saveAs(file));
    EXPECT_EQ(current->FileName(), file);
    EXPECT_EQ(current->windowTitle(), "Wizard Editor - [" + file + "]");
    // The exact bytes use CRLF endings. With no text lines and no variables this gives wizlines=0,
    // pages=1 and values=0 for the single page.
    EXPECT_EQ(readRaw(file),
        QByteArray("[wizard]\r\nversion=1\r\naction=drop\r\nwizdesc=\r\nwizlines=0\r\npages=1\r\n"
                   "\r\n[Page0]\r\ndesc=Page 1\r\n\r\nvalues=0\r\n"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(WizardWizardTest, WizardSurvivesWriteReadAndWriteByteForByte)
{
    // The wizard gets two pages, three variables and three text lines, and the saved file must
    // match byte for byte.
    open();
    QTest::keyClicks(child<QLineEdit>("edtWizDesc"), QStringLiteral("Employees"));
    renamePage(0, QStringLiteral("Department"));
    newPage(QStringLiteral("Dates"));
    EXPECT_EQ(texts(lbPages()), QStringList({ "Department", "Dates" }));
    newVariable(QStringLiteral("dept"), 1, QStringLiteral("Department number:"));
    newVariable(QStringLiteral("name"));
    // Two type steps give Date, and one page step puts SINCE on "Dates". DEPT and NAME stay on the
    // first page, so the file holds values=2 for Page0 and values=1 for Page1.
    newVariable(QStringLiteral("since"), 2, QStringLiteral("Hired after"), 1);
    EXPECT_EQ(texts(lbVariables()), QStringList({ "DEPT", "NAME", "SINCE" }));
    // The trailing blanks on the last line are expected back unchanged in wiz2.
    child<WizardTextEditor>("seText")->setLines({ QStringLiteral("select ename"),
        QStringLiteral("  from emp"), QStringLiteral("    where deptno = &dept  ") });

    const QString file = path(QStringLiteral("emp.qdz"));
    ASSERT_TRUE(saveAs(file));
    const QByteArray written = readRaw(file);
    EXPECT_EQ(written,
        QByteArray("[wizard]\r\nversion=1\r\naction=drop\r\nwizdesc=Employees\r\nwizlines=3\r\n"
                   "pages=2\r\nwiz0=select ename\r\nwiz1=  from emp\r\n"
                   "wiz2=    where deptno = &dept  \r\n"
                   "\r\n[Page0]\r\ndesc=Department\r\n\r\n"
                   "valtype0=Number\r\nvalname0=DEPT\r\nvalprompt0=Department number:\r\n\r\n"
                   "valtype1=String\r\nvalname1=NAME\r\nvalprompt1=Enter value:\r\n\r\n"
                   "values=2\r\n"
                   "\r\n[Page1]\r\ndesc=Dates\r\n\r\n"
                   "valtype0=Date\r\nvalname0=SINCE\r\nvalprompt0=Hired after\r\n\r\n"
                   "values=1\r\n"));

    // Read in a second editor and written again.
    open(file);
    EXPECT_EQ(current->windowTitle(), "Wizard Editor - [" + file + "]");
    EXPECT_EQ(texts(lbPages()), QStringList({ "Department", "Dates" }));
    EXPECT_EQ(texts(lbVariables()), QStringList({ "DEPT", "NAME", "SINCE" }));
    EXPECT_FALSE(current->Modified());
    // Without this overwrite, a save that wrote nothing would still leave the file equal to
    // written.
    writeRaw(file, "overwritten");
    ASSERT_TRUE(current->btnSaveClick());
    EXPECT_EQ(readRaw(file), written);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(WizardWizardTest, SelectingAVariableShowsItsRecord)
{
    open();
    newPage(QStringLiteral("Second"));
    newVariable(QStringLiteral("A"), 3, QStringLiteral("When?"), 1);
    newVariable(QStringLiteral("B"));
    lbVariables()->setCurrentRow(0);
    EXPECT_EQ(cbDataType()->currentText(), "DateTime");
    EXPECT_EQ(edtPrompt()->text(), "When?");
    EXPECT_EQ(cbPage()->currentText(), "Second");
    lbVariables()->setCurrentRow(1);
    EXPECT_EQ(cbDataType()->currentText(), "String");
    EXPECT_EQ(edtPrompt()->text(), "Enter value:");
    EXPECT_EQ(cbPage()->currentText(), "Page 1");

    QString table;
    VariantArray values;
    // The list item's UserRole holds the record id. The record lives in table "WizRec" with four
    // values, where index 1 is the type, 2 the prompt and 3 the page title.
    ASSERT_TRUE(current->drecVariables().FindRecord(
        lbVariables()->item(0)->data(Qt::UserRole).toInt(), table, values));
    EXPECT_EQ(table, "WizRec");
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[1].AsString(), "DateTime");
    EXPECT_EQ(values[2].AsString(), "When?");
    EXPECT_EQ(values[3].AsString(), "Second");
}

// Clicking elsewhere commits a typed name; a variable whose name is not typed yet stays in the
// making while its prompt is filled in first.
TEST_F(WizardWizardTest, LeavingTheNameBoxKeepsTheVariable)
{
    open();
    showSheet("tsVariables");
    // Typed, then another control clicked: the name is committed.
    click("btnNewVar");
    QTest::keyClicks(edtNewVar(), QStringLiteral("who"));
    // Moving focus to the prompt box commits the typed name without Return, and the name box is
    // disabled again.
    QTest::mouseClick(edtPrompt(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(texts(lbVariables()), QStringList { "WHO" });
    EXPECT_FALSE(edtNewVar()->isEnabled());

    // The prompt first, the name after.
    click("btnNewVar");
    // Here the name box loses focus while still empty, yet the half-made variable must stay in the
    // list.
    QTest::mouseClick(edtPrompt(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(lbVariables()->count(), 2) << "the variable being made was dropped";
    edtPrompt()->selectAll();
    QTest::keyClicks(edtPrompt(), QStringLiteral("Since when?"));
    // Returning to the name box afterwards must complete the same variable, so the prompt typed
    // meanwhile ends up in its record.
    QTest::mouseClick(edtNewVar(), Qt::LeftButton);
    QTest::keyClicks(edtNewVar(), QStringLiteral("since"));
    QTest::keyClick(edtNewVar(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(texts(lbVariables()), (QStringList { "WHO", "SINCE" }));
    QString table;
    VariantArray values;
    ASSERT_TRUE(current->drecVariables().FindRecord(
        lbVariables()->item(1)->data(Qt::UserRole).toInt(), table, values));
    EXPECT_EQ(values[2].AsString(), "Since when?");
    // The first variable kept its own prompt.
    ASSERT_TRUE(current->drecVariables().FindRecord(
        lbVariables()->item(0)->data(Qt::UserRole).toInt(), table, values));
    EXPECT_EQ(values[2].AsString(), "Enter value:");
}

TEST_F(WizardWizardTest, RenamedPageKeepsItsVariablesDeletedPageDropsThem)
{
    open();
    newPage(QStringLiteral("Second"));
    newVariable(QStringLiteral("ONE"));
    newVariable(QStringLiteral("TWO"), 0, QString(), 1);
    // Renaming the first page keeps ONE attached to it. Deleting the second page takes TWO with
    // it, so the saved file has one page holding one variable.
    renamePage(0, QStringLiteral("First"));
    lbPages()->setCurrentRow(1);
    click("btnDeletePage");
    EXPECT_EQ(texts(lbPages()), QStringList({ "First" }));

    const QString file = path(QStringLiteral("renamed.qdz"));
    ASSERT_TRUE(saveAs(file));
    TWizardFile read;
    // Reads the saved file back through the same reader mode the editor uses.
    ReadWizardFile(file, TWizardReader::Editor, read);
    ASSERT_EQ(read.Pages.size(), 1);
    EXPECT_EQ(read.Pages[0].Title, "First");
    ASSERT_EQ(read.Pages[0].Variables.size(), 1);
    EXPECT_EQ(read.Pages[0].Variables[0].Name, "ONE");
}

TEST_F(WizardWizardTest, PageTitlesMustDifferAndOnePageMustStay)
{
    open();
    newPage(QStringLiteral("Second"));
    // A duplicate is refused and the edit goes on until the title is changed.
    click("btnNewPage");
    // "Page 1" already exists, so the title is refused. The edit stays open with focus in the page
    // box, and New Page stays disabled until the title is fixed.
    typePageTitle(QStringLiteral("Page 1"));
    EXPECT_EQ(messages, QStringList({ "That page already exists" }));
    EXPECT_TRUE(edtNewPage()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), edtNewPage());
    EXPECT_FALSE(child<QPushButton>("btnNewPage")->isEnabled());
    edtNewPage()->clear();
    // The blanks around the title are trimmed, so "  Third " is listed as "Third".
    typePageTitle(QStringLiteral("  Third "));
    EXPECT_EQ(texts(lbPages()), QStringList({ "Page 1", "Second", "Third" }));
    EXPECT_FALSE(edtNewPage()->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btnNewPage")->isEnabled());

    // A new page left without a title goes; a retitled one blanked keeps its title.
    click("btnNewPage");
    // Committing an empty title on a new page removes that page.
    typePageTitle(QString());
    lbPages()->setCurrentRow(1);
    click("btnRenamePage");
    EXPECT_EQ(edtNewPage()->text(), "Second");
    // Starting a rename selects the whole title, so one Backspace empties it. Committing empty
    // then keeps "Second".
    QTest::keyClick(edtNewPage(), Qt::Key_Backspace); // the whole title is selected
    typePageTitle(QString());
    EXPECT_EQ(texts(lbPages()), QStringList({ "Page 1", "Second", "Third" }));

    // Deleting selects the page before; the last page stays.
    lbPages()->setCurrentRow(2);
    // Deleting row 2 selects row 1, and deleting that selects row 0. The third delete is refused
    // with a message, leaving "Page 1".
    click("btnDeletePage");
    EXPECT_EQ(lbPages()->currentRow(), 1);
    click("btnDeletePage");
    EXPECT_EQ(lbPages()->currentRow(), 0);
    messages.clear();
    click("btnDeletePage");
    EXPECT_EQ(texts(lbPages()), QStringList({ "Page 1" }));
    EXPECT_EQ(messages, QStringList({ "You must have at least one page in the wizard." }));
}

TEST_F(WizardWizardTest, VariableNamesAreCapitalsWithoutBlanksAndUnique)
{
    open();
    newVariable(QStringLiteral("dept no"));
    EXPECT_EQ(messages, QStringList({ "A variable cannot contain spaces or tabs." }));
    EXPECT_EQ(QApplication::focusWidget(), edtNewVar());
    // The refused name still shows in the list, upper-cased as typed, while the edit goes on.
    EXPECT_EQ(lbVariables()->item(0)->text(), "DEPT NO"); // shown as typed meanwhile
    edtNewVar()->clear();
    QTest::keyClicks(edtNewVar(), QStringLiteral("dept_no"));
    QTest::keyClick(edtNewVar(), Qt::Key_Return);
    EXPECT_EQ(texts(lbVariables()), QStringList({ "DEPT_NO" }));
    EXPECT_FALSE(edtNewVar()->isEnabled());

    messages.clear();
    // Names are upper-cased before the check, so "Dept_No" clashes with DEPT_NO.
    newVariable(QStringLiteral("Dept_No"));
    EXPECT_EQ(messages, QStringList({ "That variable already exists" }));
    edtNewVar()->clear();
    edtNewVar()->setText(QStringLiteral("TAB\tHERE"));
    // Moving focus away checks the name too, not only Return.
    cbPage()->setFocus(); // leaving checks too
    QApplication::processEvents();
    EXPECT_EQ(messages.last(), "A variable cannot contain spaces or tabs.");
    edtNewVar()->clear();
    QTest::keyClicks(edtNewVar(), QStringLiteral("loc"));
    // A valid name is committed by moving focus alone, giving LOC.
    cbPage()->setFocus();
    EXPECT_EQ(texts(lbVariables()), QStringList({ "DEPT_NO", "LOC" }));

    // Renaming keeps the record; deleting selects the one before, then clears the fields.
    const int id = lbVariables()->item(1)->data(Qt::UserRole).toInt();
    click("btnRenameVar");
    QTest::keyClicks(edtNewVar(), QStringLiteral("city"));
    QTest::keyClick(edtNewVar(), Qt::Key_Return);
    EXPECT_EQ(texts(lbVariables()), QStringList({ "DEPT_NO", "CITY" }));
    EXPECT_EQ(lbVariables()->item(1)->data(Qt::UserRole).toInt(), id);
    click("btnDeleteVar");
    EXPECT_EQ(texts(lbVariables()), QStringList({ "DEPT_NO" }));
    EXPECT_EQ(lbVariables()->currentRow(), 0);
    click("btnDeleteVar");
    EXPECT_EQ(lbVariables()->count(), 0);
    // With no variable left, the type box has no current entry and the prompt is empty.
    EXPECT_EQ(cbDataType()->currentIndex(), -1);
    EXPECT_TRUE(edtPrompt()->text().isEmpty());
}

TEST_F(WizardWizardTest, ClosingAsksOnlyAfterChanges)
{
    open();
    QPointer<TfrmWizardWizard> unchanged = current;
    // An unchanged editor closes without any question and is destroyed.
    current->close();
    QApplication::processEvents();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(unchanged.isNull());

    // Typing in the text counts as a change.
    open();
    QPointer<TfrmWizardWizard> window = current;
    child<WizardTextEditor>("seText")->setFocus();
    // Typing into the memo sets Modified, so closing now asks.
    QTest::keyClicks(child<WizardTextEditor>("seText")->memo(), QStringLiteral("select"));
    EXPECT_TRUE(current->Modified());
    // Cancel keeps the editor open and visible.
    answer = mrCancel;
    click("btnClose");
    QApplication::processEvents();
    EXPECT_EQ(questions, QStringList({ "Save changes?|YNC" }));
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());

    // Yes saves; a cancelled save dialog keeps the window too.
    answer = mrYes;
    // Yes opens the save dialog; rejecting it must also keep the window open.
    current->SaveDialog()->setOption(QFileDialog::DontUseNativeDialog);
    QTimer::singleShot(0, current->SaveDialog(), [this] { current->SaveDialog()->reject(); });
    current->close();
    QApplication::processEvents();
    ASSERT_FALSE(window.isNull());
    const QString file = path(QStringLiteral("closing.qdz"));
    // This time the dialog is answered with a file name, so the save succeeds and the window
    // closes. The saved text is checked by reading the file back.
    QTimer::singleShot(
        0, current->SaveDialog(), [this, file] { answerSaveDialog(current->SaveDialog(), file); });
    current->close();
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull());
    TWizardFile read;
    ReadWizardFile(file, TWizardReader::Editor, read);
    EXPECT_EQ(read.Lines, QStringList({ "select" }));

    // No closes without saving.
    open();
    window = current;
    // Starting a page edit happens before closing; with the answer No the window closes.
    click("btnNewPage");
    answer = mrNo;
    current->close();
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull());
}

TEST_F(WizardWizardTest, PreviewRunsTheWizardAndItsFileGoesOnClose)
{
    open();
    newVariable(QStringLiteral("n"), 1);
    child<WizardTextEditor>("seText")->setLines({ QStringLiteral("select &n from dual") });

    QStringList seen;
    QString firstPreview;
    // Queues a check that runs once the modal preview runner is up. It records the runner's file
    // name, expects one value control named "N" and rejects the runner.
    const auto answerRunner = [&seen] {
        QTimer::singleShot(0, [&seen] {
            auto *runner = qobject_cast<TfrmWizard *>(QApplication::activeModalWidget());
            ASSERT_NE(runner, nullptr);
            seen << runner->FileName();
            EXPECT_EQ(runner->ValueControlCount(), 1);
            EXPECT_EQ(runner->ValueControlName(0), "N");
            runner->reject();
        });
    };
    answerRunner();
    // btnPreviewClick stays inside the modal runner until the queued check rejects it.
    current->btnPreviewClick();
    ASSERT_EQ(seen.size(), 1);
    firstPreview = current->PreviewFileName();
    EXPECT_EQ(seen[0], firstPreview);
    EXPECT_TRUE(QFile::exists(firstPreview));

    answerRunner();
    current->btnPreviewClick();
    ASSERT_EQ(seen.size(), 2);
    const QString secondPreview = current->PreviewFileName();
    // Each preview writes a new file and removes the previous one. Closing the editor then removes
    // the last preview file.
    EXPECT_NE(secondPreview, firstPreview);
    EXPECT_FALSE(QFile::exists(firstPreview));
    EXPECT_TRUE(QFile::exists(secondPreview));

    answer = mrNo;
    current->close();
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(secondPreview));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(WizardWizardTest, UnreadableFilesAreReportedAndTheWindowStays)
{
    const QString corrupt = path(QStringLiteral("v2.qdz"));
    // The version=2 header is reported as corrupt, so nothing from this file reaches the editor.
    writeRaw(
        corrupt, "[wizard]\r\nversion=2\r\nwizdesc=Future\r\npages=1\r\n[Page0]\r\ndesc=P\r\n");
    const QString missing = path(QStringLiteral("missing.qdz"));
    const QString halfRead = path(QStringLiteral("half.qdz"));
    // pages=40 has no page sections behind it, so reading fails partway. The title "Half" and the
    // text line "kept" are kept, but the pages fall back to the single "Page 1".
    writeRaw(halfRead,
        "[wizard]\r\nversion=1\r\nwizdesc=Half\r\nwizlines=1\r\npages=40\r\nwiz0=kept\r\n");

    const struct {
        QString file;
        QString detail;
        QString title;
        QStringList pages;
    } cases[] = {
        { corrupt, WizardFileCorruptMessage(), QString(), { "Page 1" } },
        { missing, QString(), QString(), { "Page 1" } },
        { halfRead, WizardFileCorruptMessage(), QStringLiteral("Half"), { "Page 1" } },
    };
    // Each case opens its own editor and makes it current. The error is reported, and the window
    // stays open with whatever was read.
    for (const auto &c : cases) {
        messages.clear();
        open(c.file);
        ASSERT_EQ(messages.size(), 1) << c.file.toStdString();
        EXPECT_TRUE(messages[0].startsWith("Could not open wizard file " + c.file + "\n"))
            << messages[0].toStdString();
        // A missing file has no fixed detail text, so only the message prefix is checked for it.
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(messages[0], "Could not open wizard file " + c.file + "\n" + c.detail);
        }
        EXPECT_TRUE(current->isVisible());
        EXPECT_EQ(child<QLineEdit>("edtWizDesc")->text(), c.title);
        EXPECT_EQ(texts(lbPages()), c.pages);
    }
    // current is the editor for the half-read file, so its text holds the one line read before the
    // failure.
    EXPECT_EQ(child<WizardTextEditor>("seText")->lines(), QStringList({ "kept" }));
}

} // namespace
