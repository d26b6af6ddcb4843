// The worksheet's script editor: a SQL editor with its gutter, keywords and editing commands.
#include "WorksheetTestSupport.h"

#include "editor/CodeGutter.h"
#include "editor/FindDialog.h"
#include "editor/SQLEditor.h"
#include "platform/ProgramDirectory.h"
#include "shell/SaveFileDialog.h"
#include "worksheet/EditorPane.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace qd;
using qd::test::WorksheetTest;

// With an empty database name the worksheet opens without logging on, and the two lines give the
// editor and its gutter something to number.
TEST_F(WorksheetTest, TheScriptEditorIsASQLEditorWithItsGutter)
{
    TSQLForm *form = open(QString(), QStringLiteral("select 1\nfrom dual;"));
    EditorPane *pane = form->Editor();
    ASSERT_NE(pane->sqlEditor(), nullptr);
    // The pane's generic control is the SQL editor itself, so code that only knows control()
    // reaches the same widget.
    EXPECT_EQ(pane->control(), pane->sqlEditor());
    TCodeGutter *gutter = pane->gutter();
    ASSERT_NE(gutter, nullptr);
    EXPECT_EQ(gutter->objectName(), QStringLiteral("CodeGutter1"));
    // The gutter is bound to this pane's editor, the one whose lines it numbers and whose
    // bookmarks it shows.
    EXPECT_EQ(gutter->CodeMemo(), pane->sqlEditor());
    EXPECT_TRUE(gutter->isVisible());
    // The comparison is strict: the gutter's right edge lies left of the editor's left edge, so
    // the two never overlap.
    EXPECT_LT(gutter->geometry().right(), pane->sqlEditor()->geometry().left());
    // The text output is a plain file editor without a gutter.
    EXPECT_EQ(form->TextOutput()->sqlEditor(), nullptr);
    EXPECT_EQ(form->TextOutput()->gutter(), nullptr);
}

TEST_F(WorksheetTest, AWorksheetOnItsOwnColoursTheKeywordsOfTheShippedLists)
{
    // The keyword list is written into the program directory before the worksheet is created, so
    // the editor's highlighter can load it as it is built. The file is removed at the end.
    QFile list(ProgramDirectory::filePath(QStringLiteral("SQLKeywords.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("SELECT\nFROM\n");
    list.close();
    TSQLForm *form = open(QString(), QStringLiteral("select 1 from dual;"));
    TSQLEditor *editor = form->Editor()->sqlEditor();
    ASSERT_NE(editor, nullptr);
    // IndexOf gives -1 for a missing word, so a result of 0 or more means the keyword was loaded.
    EXPECT_GE(editor->SQLHighlighter().Keywords().IndexOf(QStringLiteral("SELECT")), 0);
    EXPECT_GE(editor->SQLHighlighter().Keywords().IndexOf(QStringLiteral("FROM")), 0);
    QFile::remove(list.fileName());
}

TEST_F(WorksheetTest, BookmarkKeysWorkInTheScriptEditor)
{
    TSQLForm *form = open(QString(), QStringLiteral("one\ntwo\nthree\nfour"));
    form->activateWindow();
    QWidget *editor = form->Editor()->control();
    editor->setFocus();
    form->Editor()->setCaret(2, 1);
    QTest::keyClick(editor, Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->Editor()->gutter()->BookmarkLine(4), 2);
    form->Editor()->setCaret(0, 0);
    QTest::keyClick(editor, Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(form->Editor()->caretLine(), 2);
    // Neither key press typed a "4": the text is still as it was opened.
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("one\ntwo\nthree\nfour"));
}

TEST_F(WorksheetTest, TheFindReplaceGotoAndCommentKeysReachTheEditor)
{
    TSQLForm *form = open(QString(), QStringLiteral("select 1\nfrom dual;\nselect 2"));
    form->activateWindow();
    TSQLEditor *editor = form->Editor()->sqlEditor();
    editor->setFocus();
    // processEvents lets activation and focus settle before the key clicks.
    QApplication::processEvents();

    // Ctrl+F shows the find dialog and Ctrl+R shows the replace dialog. Each is closed before the
    // next key so that it does not keep the focus.
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(editor->FindDialog()->isVisible());
    editor->CloseFind();
    QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(editor->ReplaceDialog()->isVisible());
    editor->CloseReplace();

    editor->Dialogs.InputQuery = [](QWidget *, const QString &, const QString &, QString &value) {
        value = QStringLiteral(" bot ");
        return true;
    };
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(form->Editor()->caretLine(), 2);

    form->Editor()->selectInLine(0, 0, 3);
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form->Editor()->line(0), QStringLiteral("--select 1"));
    QTest::keyClick(editor, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(form->Editor()->line(0), QStringLiteral("select 1"));

    // The editor's own messages reach the worksheet's message boxes.
    editor->FindDialog()->SetFindText(QStringLiteral("nowhere"));
    // A search for text the script lacks makes the editor report it. The fixture records message
    // boxes, so the last recorded one is checked.
    editor->FindNext(editor->FindDialog());
    EXPECT_EQ(messages.last(), QStringLiteral("Text not found."));
}

// The toolbar's Undo and Redo (and the menu's) follow the editor's undo state as the user types,
// undoes and redoes, without waiting for a focus change or an opened menu.
TEST_F(WorksheetTest, UndoAndRedoFollowTheEditorsUndoState)
{
    TSQLForm *form = open(QString());
    form->activateWindow();
    QWidget *editor = form->Editor()->control();
    editor->setFocus();
    QApplication::processEvents();
    QToolButton *undo = form->Button(QStringLiteral("btnUndo"));
    QToolButton *redo = form->Button(QStringLiteral("btnRedo"));
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    // Each pair is (undo enabled, redo enabled) from the toolbar buttons. Trace: the empty editor
    // gives (false,false); typing "select" gives (true,false); Undo empties the text, giving
    // (false,true); Redo restores it, giving (true,false).
    const auto state = [&] { return std::make_pair(undo->isEnabled(), redo->isEnabled()); };
    EXPECT_EQ(state(), std::make_pair(false, false));
    QTest::keyClicks(editor, QStringLiteral("select"));
    EXPECT_EQ(state(), std::make_pair(true, false));
    // The menu's Undo action follows the editor as well as the button does.
    EXPECT_TRUE(form->Action(QStringLiteral("Undo1"))->isEnabled());
    undo->click();
    EXPECT_EQ(form->Editor()->text(), QString());
    EXPECT_EQ(state(), std::make_pair(false, true));
    redo->click();
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select"));
    EXPECT_EQ(state(), std::make_pair(true, false));
    // Ctrl+Z reaches the editor through the window's shortcut; the buttons follow it too.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->Editor()->text(), QString());
    EXPECT_EQ(state(), std::make_pair(false, true));
    // Typing after an undo drops the redo step, so the state goes back to (true,false).
    QTest::keyClicks(editor, QStringLiteral("x"));
    EXPECT_EQ(state(), std::make_pair(true, false));
}

// The same after a file is opened into the worksheet: typing makes Undo available at once, and
// Ctrl+Z takes the typing back.
TEST_F(WorksheetTest, UndoFollowsTypingAfterAFileIsOpened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.sql"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file's lines end in CRLF. After Ctrl+Z the editor's text() reports them as "\n".
        file.write("select 1 from dual;\r\nselect 2 from dual;\r\n");
    }
    TSQLForm *form = open(QString());
    // Opening the file must leave nothing to undo, as the next check expects.
    form->OpenEditorFile(path, false);
    form->activateWindow();
    QWidget *editor = form->Editor()->control();
    editor->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(form->Action(QStringLiteral("Undo1"))->isEnabled());
    // Ctrl+End puts the caret at the end, so "abc" is appended. A single Ctrl+Z then takes all
    // three letters back.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("abc"));
    EXPECT_TRUE(form->Action(QStringLiteral("Undo1"))->isEnabled());
    EXPECT_TRUE(form->Button(QStringLiteral("btnUndo"))->isEnabled());
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select 1 from dual;\nselect 2 from dual;\n"));
}

// With word wrap on, the gutter, the status bar and Go to Line all count file lines.
TEST_F(WorksheetTest, GutterStatusBarAndGotoLineAgreeOnFileLines)
{
    // The first statement holds 400 x's so that it wraps, and two short lines follow: three
    // paragraphs spread over more screen lines.
    TSQLForm *form = open(QString(),
        QStringLiteral("select '") + QString(400, u'x')
            + QStringLiteral("' from dual;\nselect 2\nfrom dual;"));
    EditorPane *pane = form->Editor();
    TSQLEditor *editor = pane->sqlEditor();
    ASSERT_TRUE(editor->WordWrap());
    // Laying out every paragraph makes LineCount count wrapped screen lines. The ASSERT_GT checks
    // that wrapping really happened; otherwise file lines and screen lines could not be told
    // apart.
    editor->FormatRange(0, editor->ParagraphCount() - 1);
    ASSERT_GT(editor->LineCount(), editor->ParagraphCount());
    EXPECT_TRUE(pane->gutter()->ParagraphNumbers());
    EXPECT_TRUE(editor->GotoParagraphs());
    // "2:4" is a one-based line:column pair. The caret reports it zero-based as 1 and 3, and after
    // processEvents the status bar's panel at index 3 shows "2:4" again.
    ASSERT_TRUE(editor->GotoPosition(QStringLiteral("2:4")));
    EXPECT_EQ(pane->caretLine(), 1);
    EXPECT_EQ(pane->caretColumn(), 3);
    QApplication::processEvents();
    EXPECT_EQ(form->StatusPanels()->PanelText(3), QStringLiteral("2:4"));
    // The script pane's text output counts the same way.
    EXPECT_TRUE(qobject_cast<TCodeEditor *>(form->TextOutput()->control())->GotoParagraphs());
}

TEST_F(WorksheetTest, IndentAndUnindentSelectionKeysShiftTheSelectedLinesByOneBlank)
{
    TSQLForm *form = open(QString(), QStringLiteral("select 1\n  from dual;\nselect 2"));
    form->activateWindow();
    TSQLEditor *editor = form->Editor()->sqlEditor();
    editor->setFocus();
    QApplication::processEvents();
    // This takes a snapshot of the three lines after each key.
    auto lines = [form] {
        return QStringList { form->Editor()->line(0), form->Editor()->line(1),
            form->Editor()->line(2) };
    };
    // Lines 0 and 1 selected; the third stays as it is throughout.
    form->Editor()->setCaret(0, 2);
    QTest::keyClick(editor, Qt::Key_Down, Qt::ShiftModifier);
    struct Step {
        Qt::Key key;
        QStringList expected;
    };
    const Step steps[] = {
        { Qt::Key_I, { " select 1", "   from dual;", "select 2" } },
        { Qt::Key_I, { "  select 1", "    from dual;", "select 2" } },
        { Qt::Key_U, { " select 1", "   from dual;", "select 2" } },
        { Qt::Key_U, { "select 1", "  from dual;", "select 2" } },
        // A line without a leading blank keeps its text; the others still lose one.
        { Qt::Key_U, { "select 1", " from dual;", "select 2" } },
    };
    for (const Step &step : steps) {
        QTest::keyClick(editor, step.key, Qt::ControlModifier);
        EXPECT_EQ(lines(), step.expected);
    }
    // After the keys, the status bar's panel at index 4 shows no "not available" message.
    EXPECT_FALSE(form->StatusPanels()->PanelText(4).contains(QStringLiteral("not available")));
}

TEST(SaveFileDialog, FilterExtensionTakesTheFiltersOnePattern)
{
    // Each pair is a filter and the extension expected from it. The suffix of the first pattern is
    // taken as written ("QDZ", not "qdz"). A bare "*", a "*.*" or a filter with no pattern gives
    // no extension.
    const std::pair<const char *, const char *> cases[] = {
        { "SQL files (*.sql)", "sql" },
        { "Quarlo Desk Wizard (*.QDZ *.qdz)", "QDZ" },
        { "All files (*)", "" },
        { "All Files (*.*)", "" },
        { "Text", "" },
    };
    for (const auto &[filter, extension] : cases)
        EXPECT_EQ(FilterExtension(QLatin1String(filter)), QLatin1String(extension)) << filter;
}

// Save File As in an untitled worksheet: the name typed without an extension gets the one of
// the filter chosen.
TEST_F(WorksheetTest, SaveAsAddsTheChosenFiltersExtension)
{
    QTemporaryDir dir;
    struct Case {
        const char *typed;
        const char *filter;
        const char *written;
    };
    // Expected results: a name without an extension gets ".sql" from the SQL filter, a name that
    // has one keeps it, and the all-files filter adds nothing.
    const Case cases[] = {
        { "ws1", "SQL files (*.sql)", "ws1.sql" },
        { "ws2.txt", "SQL files (*.sql)", "ws2.txt" },
        { "ws3", "All files (*)", "ws3" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        TSQLForm *form = open(QString(), QStringLiteral("select 1 from dual;"));
        QAction *saveAs = form->Action(QStringLiteral("SaveAs1"));
        ASSERT_TRUE(saveAs->isEnabled());
        bool answered = false;
        // trigger() below blocks in the modal file dialog. This zero-delay timer runs inside that
        // dialog's event loop, where it picks the directory, filter and name and then accepts.
        // accept is queued so it runs after the lambda returns, and answered proves the dialog was
        // reached.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answered = true;
            dialog->setDirectory(dir.path());
            dialog->selectNameFilter(QLatin1String(c.filter));
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QLatin1String(c.typed));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        saveAs->trigger();
        ASSERT_TRUE(answered);
        const QString written = QDir(dir.path()).filePath(QLatin1String(c.written));
        EXPECT_TRUE(QFileInfo::exists(written)) << written.toStdString();
        // After saving, the worksheet takes the written file, as an absolute path, for its file
        // name.
        EXPECT_EQ(form->WorksheetFileName(), QFileInfo(written).absoluteFilePath());
        // Each form is deleted within its own case. The fixture holds forms through QPointer, so
        // TearDown skips one that is already gone.
        delete form;
    }
}
