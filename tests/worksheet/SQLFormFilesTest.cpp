// The worksheet's script files: what is opened comes back byte for byte when saved, and a large
// script is saved whole while the window goes on.
#include "WorksheetTestSupport.h"

#include "common/SendDrop.h"

#include "editor/CodeEditor.h"
#include "editor/FtpFileDialogs.h"
#include "shell/Settings.h"
#include "worksheet/EditorPane.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <atomic>
#include <functional>
#include <string>

#include <sys/stat.h>

using namespace qd;
using qd::test::SendDrop;
using qd::test::WorksheetTest;

namespace {

// On failure returns a marker text instead of an empty array, so a failed read cannot match an
// expected empty file.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Truncates any existing file; the ASSERTs return from this helper only, so the calling test goes
// on after a failed write.
void writeAll(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST_F(WorksheetTest, AScriptThatIsNotUtf8IsSavedBackInItsOwnBytes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("latin.sql"));
    // The lone byte 0xE9 is not valid UTF-8, and every line ends in CRLF, so a save in UTF-8 or
    // with LF breaks would show up in the bytes.
    writeAll(name, "select 'caf\xe9' from dual;\r\nselect 1 from dual;\r\n");
    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->OpenEditorFile(name, false);
    // The byte reads as U+00E9, so the file was decoded in a single-byte encoding rather than as
    // UTF-8.
    EXPECT_EQ(form->Editor()->line(0), QStringLiteral("select 'caf\u00e9' from dual;"));
    EXPECT_FALSE(form->Editor()->isModified());
    form->Editor()->setCaret(2, 0);
    form->Editor()->insertText(QStringLiteral("select 2 from dual;"));
    ASSERT_TRUE(form->Editor()->isModified());
    form->Action(QStringLiteral("SaveFile1"))->trigger();
    // The file's own line breaks and encoding.
    EXPECT_EQ(readAll(name),
        QByteArray("select 'caf\xe9' from dual;\r\nselect 1 from dual;\r\nselect 2 from dual;"));
    EXPECT_FALSE(form->Editor()->isModified());
    // A save in the file's own encoding gave no warning about characters that could not be
    // written.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(WorksheetTest, ALargeScriptIsSavedWholeWhileTheWindowGoesOn)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("large.sql"));
    QByteArray script;
    // Grows the script one numbered insert at a time until it is 100000 characters past the size
    // above which the editor writes in the background.
    for (int i = 0; script.size() < TCodeEditor::BackgroundWriteChars + 100000; ++i)
        script += "insert into emp (empno) values (" + QByteArray::number(i) + ");\n";
    writeAll(name, script);
    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->OpenEditorFile(name, false);
    form->Editor()->setCaret(0, 0);
    form->Editor()->insertText(QStringLiteral("-- edited\n"));
    // Atomic because the worker thread reads it in the hook while the GUI thread sets it in the
    // timer.
    std::atomic<bool> writing { false };
    // The timer can only fire if the GUI thread handles events while the save is going on; it
    // records whether the editor then reported itself as writing.
    QTimer::singleShot(0, [&] { writing = form->Editor()->memo()->Writing(); });
    // The worker waits (a while at most) until the GUI thread has run the timer above.
    TCodeEditor::WriteProgressHook = [&](qint64 done) {
        for (int waited = 0; done == 1 && !writing && waited < 20000; ++waited)
            QThread::msleep(1);
    };
    form->Action(QStringLiteral("SaveFile1"))->trigger();
    // Cleared at once, so no later save in this process meets the wait.
    TCodeEditor::WriteProgressHook = nullptr;
    EXPECT_TRUE(writing) << "the GUI thread ran events while the script was saved";
    EXPECT_TRUE(readAll(name) == "-- edited\n" + script);
    EXPECT_FALSE(form->Editor()->isModified());
    // The window title loses its leading '*' once the background save has finished.
    EXPECT_FALSE(form->windowTitle().startsWith(u'*'));
}

TEST_F(WorksheetTest, ABigScriptThatCannotBeReadToItsEndIsNotSavedOverTheFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.sql"));
    QByteArray script;
    // At least ChunkedLoadBytes plus three load slices, so the file is read in slices and is still
    // loading when OpenEditorFile returns, as asserted below.
    for (int i = 0; script.size() < TCodeEditor::ChunkedLoadBytes + 3 * TCodeEditor::LoadSliceBytes;
         ++i)
        script += "insert into emp (empno) values (" + QByteArray::number(i) + ");\n";
    writeAll(name, script);
    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->OpenEditorFile(name, false);
    ASSERT_TRUE(form->Editor()->memo()->Loading());
    EXPECT_EQ(form->WorksheetFileName(), QFileInfo(name).absoluteFilePath());
    // Typed while the rest arrives; then the file gets shorter and the save meets that.
    form->Editor()->setCaret(0, 0);
    form->Editor()->insertText(QStringLiteral("-- edited\n"));
    // Halving the file while it is still loading means the save, which needs the unread rest,
    // meets a file shorter than the one opened.
    ASSERT_TRUE(QFile::resize(name, script.size() / 2));
    form->Action(QStringLiteral("SaveFile1"))->trigger();
    // The save did not write the half-read text over the file: it still holds its first half only.
    EXPECT_TRUE(readAll(name) == script.left(script.size() / 2));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Read error"))) << messages[0].toStdString();
    // Reported: the part read is text of no file now, still modified, the typing in it.
    QApplication::processEvents();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Error accessing file ") + name))
        << messages[1].toStdString();
    // The editor text is no longer tied to the file: no file name, and the name is gone from the
    // title.
    EXPECT_TRUE(form->WorksheetFileName().isEmpty());
    EXPECT_FALSE(form->windowTitle().contains(QStringLiteral("big.sql")));
    EXPECT_TRUE(form->Editor()->isModified());
    // The typed line and the part already read stay in the editor.
    EXPECT_EQ(form->Editor()->line(0), QStringLiteral("-- edited"));
    EXPECT_EQ(form->Editor()->line(1), QStringLiteral("insert into emp (empno) values (0);"));
    EXPECT_TRUE(readAll(name) == script.left(script.size() / 2));
}

TEST_F(WorksheetTest, AFailedReadOfTheScriptLeftForAnotherOneLeavesTheOtherAlone)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.sql"));
    const QString other = dir.filePath(QStringLiteral("other.sql"));
    QByteArray script;
    for (int i = 0; script.size() < TCodeEditor::ChunkedLoadBytes + 3 * TCodeEditor::LoadSliceBytes;
         ++i)
        script += "insert into emp (empno) values (" + QByteArray::number(i) + ");\n";
    writeAll(name, script);
    writeAll(other, "select 1 from dual;\n");
    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->OpenEditorFile(name, false);
    ASSERT_TRUE(form->Editor()->memo()->Loading());
    form->Editor()->setCaret(0, 0);
    form->Editor()->insertText(QStringLiteral("-- edited\n"));
    // As in the test above: the edited script is still loading when its file is cut to half.
    ASSERT_TRUE(QFile::resize(name, script.size() / 2));
    // Opening the other script asks about the edited one, whose read fails on the way; the
    // answer drops it, and the report of its failure must not take the other script's name.
    answers = { int(mrNo) };
    // With true, opening first asks about the modified text it would replace.
    form->OpenEditorFile(other, true);
    QApplication::processEvents();
    EXPECT_EQ(form->WorksheetFileName(), QFileInfo(other).absoluteFilePath());
    EXPECT_FALSE(form->Editor()->isModified());
    EXPECT_EQ(form->Editor()->line(0), QStringLiteral("select 1 from dual;"));
    // Whatever was reported about the failed read, none of it names the script that replaced it.
    for (const QString &message : messages)
        EXPECT_FALSE(message.contains(QStringLiteral("other.sql"))) << message.toStdString();
}

namespace {

// An FTP window stand-in that hands out one remote script.
struct OneRemoteScript : TFtpFileDialogs {
    // Hands back the script bytes, sets the connection's server and the remote name, and reports
    // the dialog as done.
    int OpenDialog(QWidget *, const QString &, int, QByteArray &target, TFtpConnection &connection,
        QString &remoteName) override
    {
        target = "select 'remote' from dual;\r\n";
        connection.Server = QStringLiteral("ftp.example");
        remoteName = QStringLiteral("ftp://ftp.example/remote.sql");
        return ResultDone;
    }
    // Both save dialogs return 2 and write nothing anywhere.
    int DirectSaveDialog(
        QWidget *, const QString &, const TFtpConnection &, const QByteArray &) override
    {
        return 2;
    }
    int SaveAsDialog(QWidget *, const QByteArray &, TFtpConnection &, QString &) override
    {
        return 2;
    }
};

} // namespace

TEST_F(WorksheetTest, EveryWayOfReplacingTypedTextAsksAsClosingDoes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("other.sql"));
    writeAll(name, "select 'file' from dual;\n");
    OneRemoteScript ftp;
    // Every FTP command of the worksheet now goes to this object until it is unset at the end of
    // the test.
    SetFtpFileDialogs(&ftp);
    struct Way {
        const char *Name;
        std::function<void(TSQLForm *)> Replace;
        QString NewFirstLine;
    };
    const Way ways[] = {
        // File > Open, Reopen, a drop and the file tree all open through here.
        { "open a file", [&](TSQLForm *form) { form->OpenEditorFile(name, true); },
            QStringLiteral("select 'file' from dual;") },
        { "open from FTP",
            [](TSQLForm *form) { form->Action(QStringLiteral("OpenFromFTP1"))->trigger(); },
            QStringLiteral("select 'remote' from dual;") },
    };
    const QString typed = QStringLiteral("select 'typed' from dual;");
    for (const Way &way : ways) {
        // Two ways times two settings times two answers: eight runs, each on a fresh window with
        // typed text and no file.
        for (const bool askOnNoFile : { true, false }) {
            for (const int answer : { int(mrCancel), int(mrNo) }) {
                SCOPED_TRACE(std::string(way.Name) + (askOnNoFile ? " asking" : " not asking")
                    + (answer == mrCancel ? " cancel" : " no"));
                // No logon name, so the window has no session and no file, and its title shows
                // Untitled.
                TSQLForm *form = open(QStringLiteral(""));
                form->Settings()
                    .FindSetting(QStringLiteral("AskOnNoFile"))
                    ->SetValue(Variant(askOnNoFile));
                form->Editor()->insertText(typed);
                ASSERT_TRUE(form->Editor()->isModified());
                questions.clear();
                answers = { answer };
                way.Replace(form);
                // AskOnNoFile decides whether text without a file is asked about at all.
                if (askOnNoFile) {
                    ASSERT_EQ(questions.size(), 1);
                    // The question closing the window asks.
                    EXPECT_TRUE(questions[0].startsWith(
                        QStringLiteral("File Untitled has been modified.")));
                } else {
                    EXPECT_TRUE(questions.isEmpty());
                }
                // The typed text survives only when the question was asked and cancelled; with No,
                // or with no question, the new content replaces it.
                const bool kept = askOnNoFile && answer == mrCancel;
                EXPECT_EQ(form->Editor()->line(0), kept ? typed : way.NewFirstLine);
                answers.clear();
                // Cleared before the delete, so the window holds no unsaved text when it goes.
                form->Editor()->setModified(false);
                delete form;
            }
        }
    }
    SetFtpFileDialogs(nullptr);
}

// The worksheet opens and saves through the file editor: a script marked read-only opens
// read-only in silver (and closing it brings the usual editor back), and a save over a script
// that became read-only is refused with the offer of another name, which the worksheet's own
// save dialog then takes.
TEST_F(WorksheetTest, AReadOnlyScriptIsShownReadOnlyAndNeverSavedOver)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("script.sql"));
    writeAll(name, "select 1 from dual;\n");
    // Mode 0444 makes the script read-only for everyone before it is opened.
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0444), 0);
    TSQLForm *form = open(QStringLiteral("DEMO"));
    TCodeEditor *editor = form->Editor()->memo();
    form->OpenEditorFile(name, false);
    EXPECT_EQ(form->WorksheetFileName(), QFileInfo(name).absoluteFilePath());
    EXPECT_TRUE(editor->ReadOnly());
    EXPECT_EQ(editor->Color(), TCodeEditor::ReadOnlyColor);
    // Closing the file clears the read-only state and colour on the same editor object.
    form->Action(QStringLiteral("CloseFile1"))->trigger();
    EXPECT_FALSE(editor->ReadOnly());
    EXPECT_EQ(editor->Color(), clWindow);

    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0644), 0);
    form->OpenEditorFile(name, false);
    ASSERT_FALSE(editor->ReadOnly());
    form->Editor()->setCaret(0, 0);
    form->Editor()->insertText(QStringLiteral("-- edited\n"));
    // Made read-only only after it was opened writable, so the editor accepts the typing and it is
    // the save that must meet the read-only file.
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0444), 0);
    // No turns down the offer of another name: the file keeps its bytes and the text stays
    // modified.
    answers = { int(mrNo) };
    form->Action(QStringLiteral("SaveFile1"))->trigger();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("read-only"))) << questions[0].toStdString();
    EXPECT_EQ(readAll(name), QByteArray("select 1 from dual;\n"));
    EXPECT_TRUE(form->Editor()->isModified());

    // Taken: the editor's save dialog (the worksheet's own) asks for the other name.
    answers = { int(mrYes) };
    bool answered = false;
    const QString copy = dir.filePath(QStringLiteral("copy.sql"));
    // Replaces the file dialog; records whether it was asked as a save dialog and answers with the
    // copy's name.
    editor->Dialogs.ChooseFile = [&](QWidget *, const TFileDialogRequest &request) {
        answered = request.Save;
        return copy;
    };
    form->Action(QStringLiteral("SaveFile1"))->trigger();
    EXPECT_TRUE(answered);
    EXPECT_EQ(readAll(copy), QByteArray("-- edited\nselect 1 from dual;\n"));
    // The read-only original still holds its first bytes; the worksheet now belongs to the copy.
    EXPECT_EQ(readAll(name), QByteArray("select 1 from dual;\n"));
    EXPECT_EQ(form->WorksheetFileName(), QFileInfo(copy).absoluteFilePath());
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("copy.sql")));
    EXPECT_FALSE(form->Editor()->isModified());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Every command that edits leaves a read-only script as it was read, the tool bar's Cut and
// Paste too; a script dropped on its worksheet opens there all the same. Only a running script's
// worksheet leaves a drop to the main window.
TEST_F(WorksheetTest, AReadOnlyScriptRefusesEveryEditButTakesADroppedScript)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("script.sql"));
    writeAll(name, "select 1 from dual;\n");
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0444), 0);
    const QString other = dir.filePath(QStringLiteral("other.sql"));
    writeAll(other, "select 2 from dual;\n");
    TSQLForm *form = open(QString());
    form->OpenEditorFile(name, false);
    ASSERT_TRUE(form->Editor()->isReadOnly());
    // Set beforehand so that a Cut that went through would change the clipboard and a Paste would
    // show up as inserted text.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    const char *buttons[] = { "btnCut", "btnPaste", "btnUndo", "btnRedo" };
    const char *actions[] = { "Cut1", "Paste1", "Undo1", "Redo1", "Replace1", "IndentSelection1",
        "UnindentSelection1", "CommentSelection1", "UncommentSelection1", "UppercaseSelection1",
        "LowercaseSelection1" };
    // Each route must leave the text, the modified flag and the clipboard as they were.
    const auto unchanged = [&](const char *route) {
        SCOPED_TRACE(route);
        EXPECT_EQ(form->Editor()->text(), QStringLiteral("select 1 from dual;\n"));
        EXPECT_FALSE(form->Editor()->isModified());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
    };
    for (const char *button : buttons) {
        // Everything is selected before each command, so the selection commands have text to act
        // on.
        form->Editor()->selectAll();
        form->Button(QLatin1String(button))->click();
        unchanged(button);
    }
    for (const char *action : actions) {
        form->Editor()->selectAll();
        form->Action(QLatin1String(action))->trigger();
        unchanged(action);
    }
    // Nothing changed, so leaving asks nothing.
    EXPECT_TRUE(form->CloseQuery());
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'|').toStdString();

    QMimeData mime;
    // A local file URL dropped on the read-only script's editor opens that file here and makes the
    // editor writable again.
    mime.setUrls({ QUrl::fromLocalFile(other) });
    EXPECT_TRUE(SendDrop(form->Editor()->dropTarget(), QPoint(5, 5), mime).entered);
    EXPECT_EQ(form->WorksheetFileName(), QFileInfo(other).absoluteFilePath());
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select 2 from dual;\n"));
    EXPECT_FALSE(form->Editor()->isReadOnly());

    TSQLForm *running
        = open(QStringLiteral("DEMO"), QStringLiteral("begin dbms_lock.sleep(30); end;"));
    running->RunSQL(kpmAll, 0);
    // During the run the editor turns read-only, which is the state the drop is tried in.
    ASSERT_TRUE(waitFor([running] { return running->Editor()->isReadOnly(); }));
    // This worksheet refuses the drop already on enter, and its file name stays empty.
    EXPECT_FALSE(SendDrop(running->Editor()->dropTarget(), QPoint(5, 5), mime).entered);
    EXPECT_TRUE(running->WorksheetFileName().isEmpty());
    running->CancelRun();
    // Waits up to 20000 ms for the cancelled run to end; the editor text is unchanged by the run.
    ASSERT_TRUE(waitForRun(running, 20000));
    EXPECT_EQ(running->Editor()->text(), QStringLiteral("begin dbms_lock.sleep(30); end;"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Scripts in UTF-16 and in Windows-1252 read as text in the worksheet and are saved back in their
// own encoding: the line typed goes in the same way, nothing else of the file changes.
TEST_F(WorksheetTest, AScriptIsSavedInTheEncodingItWasReadIn)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray file;
        QString firstLine;
        QByteArray saved;
    } cases[] = {
        { "UTF-16",
            QByteArray("\xff\xfes\0e\0l\0\r\0\n\0"
                       "1\0",
                14),
            QStringLiteral("sel"),
            QByteArray("\xff\xfe-\0-\0\r\0\n\0s\0e\0l\0\r\0\n\0"
                       "1\0",
                22) },
        { "Windows-1252", QByteArray("select \x93x\x94 from dual; -- \x80\r\n"),
            QStringLiteral("select \u201cx\u201d from dual; -- \u20ac"),
            QByteArray("--\r\nselect \x93x\x94 from dual; -- \x80\r\n") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same file name is reused and overwritten for each case.
        const QString name = dir.filePath(QStringLiteral("script.sql"));
        writeAll(name, c.file);
        TSQLForm *form = open(QStringLiteral("DEMO"));
        form->OpenEditorFile(name, false);
        EXPECT_EQ(form->Editor()->line(0), c.firstLine);
        form->Editor()->setCaret(0, 0);
        form->Editor()->insertText(QStringLiteral("--\n"));
        form->Action(QStringLiteral("SaveFile1"))->trigger();
        EXPECT_EQ(readAll(name), c.saved);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        delete form;
    }
}
