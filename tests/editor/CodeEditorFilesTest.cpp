// The file editor's documents: open, save, save as and close, their questions and failures.
#include "CodeEditorTestSupport.h"

#include "classlib/Exception.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace qd;
using qd::test::CodeEditorFixture;

namespace {

// An FTP window stand-in: hands out a remote file and records what is saved.
struct FakeFtp : TFtpFileDialogs {
    int openResult = ResultDone;
    int saveResult = ResultDone;
    // These are the bytes OpenDialog hands over as the remote file's contents. A test replaces
    // them to feed the editor any file case.
    QByteArray remoteBytes = "select 1\r\nfrom dual;";
    QByteArray saved;
    QString savedName;
    // These count calls, so a test can tell whether a save reached the FTP window at all, for
    // instance when a declined encoding question must stop SaveToFtpAs before its dialog.
    int directSaves = 0;
    int saveAsDialogs = 0;

    // The out-parameters are filled only on ResultDone. Any other result leaves the editor's
    // target, connection and name untouched, which lets the tests check that the editor keeps its
    // previous origin.
    int OpenDialog(QWidget *, const QString &, int, QByteArray &target, TFtpConnection &connection,
        QString &remoteName) override
    {
        if (openResult == ResultDone) {
            target = remoteBytes;
            // The first, second and last fields come back through FTPServer, FTPUsername and
            // FTPPassive in TheOriginChangesOnlyAfterASuccessfulLoad.
            connection = { QStringLiteral("ftp.example"), QStringLiteral("scott"),
                QStringLiteral("tiger"), true };
            remoteName = QStringLiteral("/home/scott/remote.sql");
        }
        return openResult;
    }
    // Records a save to the document's remembered remote name without asking anything. A test
    // reads savedName and saved to see that the editor sent its text back to where it came from.
    int DirectSaveDialog(QWidget *, const QString &remoteName, const TFtpConnection &,
        const QByteArray &source) override
    {
        ++directSaves;
        savedName = remoteName;
        saved = source;
        return saveResult;
    }
    // Records the bytes and hands back a new server and remote name, as a chosen destination
    // would. The counter lets a test prove this dialog was never reached.
    int SaveAsDialog(QWidget *, const QByteArray &source, TFtpConnection &connection,
        QString &remoteName) override
    {
        ++saveAsDialogs;
        saved = source;
        connection.Server = QStringLiteral("ftp.example");
        remoteName = QStringLiteral("/pub/new.sql");
        return saveResult;
    }
};

// Adds a FakeFtp to the shared fixture. Tests that need the FTP window register it with
// SetFtpFileDialogs themselves.
class CodeEditorFiles : public CodeEditorFixture {
protected:
    void TearDown() override { SetFtpFileDialogs(nullptr); }
    FakeFtp ftp;
};

} // namespace

// FileName is compared with the absolute path, so the editor stores the name resolved from the
// path it was given; AfterOpen must report success for a plain local file.
TEST_F(CodeEditorFiles, OpensAFileWithItsNameAndUnmodified)
{
    writeBytes(path(QStringLiteral("a.sql")), "select *\nfrom emp;\n");
    bool opened = false;
    editor.AfterOpen = [&](TCodeEditor *, bool success) { opened = success; };
    ASSERT_TRUE(editor.OpenFile(path(QStringLiteral("a.sql")), true, QString()));
    EXPECT_TRUE(opened);
    EXPECT_EQ(editor.FileName(), QFileInfo(path(QStringLiteral("a.sql"))).absoluteFilePath());
    EXPECT_EQ(editor.GetParagraphText(1), QStringLiteral("from emp;"));
    EXPECT_FALSE(editor.Modified());
    EXPECT_FALSE(editor.ReadOnly());
    EXPECT_FALSE(editor.FTPFile());
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(CodeEditorFiles, ReadOnlyFileOpensReadOnlyInSilverAndCloseRestores)
{
    const QString name = path(QStringLiteral("ro.sql"));
    writeBytes(name, "select 1 from dual;\n");
    // Permissions with no write bit for anyone make the editor open the file read-only in
    // ReadOnlyColor; CloseFile then returns it to clWindow, writable, unnamed and empty.
    QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    EXPECT_TRUE(editor.ReadOnly());
    EXPECT_EQ(editor.Color(), TCodeEditor::ReadOnlyColor);

    ASSERT_TRUE(editor.CloseFile());
    EXPECT_FALSE(editor.ReadOnly());
    EXPECT_EQ(editor.Color(), clWindow);
    EXPECT_TRUE(editor.FileName().isEmpty());
    EXPECT_EQ(editor.Text(), QString());
}

TEST_F(CodeEditorFiles, CloseAnsweredCancelKeepsTheTextAndReturnsFalse)
{
    // SetTextBuf without ClearUndo or SetModified leaves the text modified, which makes CloseFile
    // ask; eaCancel must abort the close and skip AfterClose.
    editor.SetTextBuf(QStringLiteral("unsaved work"));
    bool closed = false;
    editor.AfterClose = [&](TCodeEditor *, bool) { closed = true; };
    answers = { eaCancel };
    EXPECT_FALSE(editor.CloseFile());
    EXPECT_EQ(questions, QStringList { QStringLiteral("Save the current editor contents?") });
    EXPECT_EQ(editor.Text(), QStringLiteral("unsaved work"));
    EXPECT_TRUE(editor.Modified());
    EXPECT_FALSE(closed);

    // No discards; without askOnNoFile an unnamed text is not asked about at all.
    answers = { eaNo };
    // With eaNo the text is discarded, the close goes on and AfterClose fires. The later
    // CloseFile(false) asks nothing, so the count stays at two: the cancelled question and the
    // declined one.
    EXPECT_TRUE(editor.CloseFile());
    EXPECT_TRUE(closed);
    EXPECT_EQ(editor.Text(), QString());
    editor.SetTextBuf(QStringLiteral("more"));
    EXPECT_TRUE(editor.CloseFile(false));
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(CodeEditorFiles, CloseAnsweredYesSavesFirstAndAFailedSaveKeepsTheText)
{
    // With eaYes, CloseFile saves before it closes; the question names the file as FileName
    // returns it, and "new" lands after the old bytes.
    const QString name = path(QStringLiteral("c.sql"));
    writeBytes(name, "old\n");
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    editor.SetSelStart(editor.TextLength());
    editor.ReplaceSel(QStringLiteral("new"));
    answers = { eaYes };
    const QString openName = editor.FileName();
    ASSERT_TRUE(editor.CloseFile());
    EXPECT_EQ(questions.last(), QStringLiteral("Save changes to ") + openName + "?");
    EXPECT_EQ(readBytes(name), QByteArray("old\nnew"));

    // The file's folder disappears: the save fails and the text stays.
    QTemporaryDir gone;
    // The file lives in a temporary folder that is removed while the file is open, so the save
    // that eaYes asks for fails; CloseFile then returns false and keeps the text modified, with an
    // "Error: " message.
    const QString lost = gone.filePath(QStringLiteral("lost.sql"));
    writeBytes(lost, "x");
    ASSERT_TRUE(editor.OpenFile(lost, false, QString()));
    editor.ReplaceSel(QStringLiteral("keep me "));
    gone.remove();
    answers = { eaYes };
    EXPECT_FALSE(editor.CloseFile());
    EXPECT_EQ(editor.Text(), QStringLiteral("keep me x"));
    EXPECT_TRUE(editor.Modified());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("Error: ")))
        << messages.last().toStdString();
}

TEST_F(CodeEditorFiles, OpenAsksAboutModifiedTextWithThePromptFormat)
{
    // The format's %s is replaced with FileName in the question; eaCancel leaves both the text and
    // the first file as they were.
    const QString first = path(QStringLiteral("first.sql"));
    const QString second = path(QStringLiteral("second.sql"));
    writeBytes(first, "first");
    writeBytes(second, "second");
    ASSERT_TRUE(editor.OpenFile(first, true, QString()));
    editor.ReplaceSel(QStringLiteral("changed "));

    const QString format
        = QStringLiteral("File %s has been modified.\nWould you like to save changes?");
    answers = { eaCancel };
    EXPECT_FALSE(editor.OpenFile(second, true, format));
    EXPECT_EQ(questions.last(),
        QStringLiteral("File ") + editor.FileName()
            + QStringLiteral(" has been modified.\nWould you like to save changes?"));
    EXPECT_EQ(editor.Text(), QStringLiteral("changed first"));

    // eaYes writes the changed first file before the second file replaces it in the editor.
    answers = { eaYes };
    ASSERT_TRUE(editor.OpenFile(second, true, format));
    EXPECT_EQ(readBytes(first), QByteArray("changed first"));
    EXPECT_EQ(editor.Text(), QStringLiteral("second"));

    // An unnamed document has its own question.
    ASSERT_TRUE(editor.CloseFile());
    // Text set after a close has no file name, so the question is the fixed one for unnamed text
    // and the format passed in is not used; eaNo lets the open go ahead.
    editor.SetTextBuf(QStringLiteral("scratch"));
    answers = { eaNo };
    ASSERT_TRUE(editor.OpenFile(first, true, format));
    EXPECT_EQ(questions.last(),
        QStringLiteral(
            "The SQL Editor contents have been modified.  Save the current editor contents?"));
}

TEST_F(CodeEditorFiles, FailedLoadsLeaveTextNameAndOriginAsTheyWere)
{
    const QString good = path(QStringLiteral("good.sql"));
    writeBytes(good, "kept text");
    ASSERT_TRUE(editor.OpenFile(good, false, QString()));
    // lastOpen starts true so that each failed open has to set it to false through AfterOpen.
    bool lastOpen = true;
    editor.AfterOpen = [&](TCodeEditor *, bool success) { lastOpen = success; };

    // Missing, a folder, and a file that opens but fails while it is read.
    for (const QString &bad :
        { path(QStringLiteral("missing.sql")), dir.path(), QStringLiteral("/proc/self/mem") }) {
        // Each bad path must give exactly one message; the earlier document's text, absolute name
        // and unmodified state must all survive it.
        messages.clear();
        EXPECT_FALSE(editor.OpenFile(bad, false, QString())) << bad.toStdString();
        ASSERT_EQ(messages.size(), 1) << bad.toStdString();
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Could not open file ") + bad + "."))
            << messages[0].toStdString();
        EXPECT_FALSE(lastOpen);
        EXPECT_EQ(editor.Text(), QStringLiteral("kept text"));
        EXPECT_EQ(editor.FileName(), QFileInfo(good).absoluteFilePath());
        EXPECT_FALSE(editor.Modified());
    }
}

TEST_F(CodeEditorFiles, TheOriginChangesOnlyAfterASuccessfulLoad)
{
    SetFtpFileDialogs(&ftp);
    ASSERT_TRUE(editor.OpenFromFtp(false, QString()));
    EXPECT_TRUE(editor.FTPFile());
    EXPECT_EQ(editor.FileName(), QStringLiteral("/home/scott/remote.sql"));
    EXPECT_EQ(editor.FTPServer(), QStringLiteral("ftp.example"));
    EXPECT_EQ(editor.FTPUsername(), QStringLiteral("scott"));
    EXPECT_TRUE(editor.FTPPassive());
    EXPECT_EQ(editor.Text(), QStringLiteral("select 1\r\nfrom dual;"));

    // A local open that fails keeps the FTP origin: the next save goes back to the server.
    EXPECT_FALSE(editor.OpenFile(path(QStringLiteral("missing.sql")), false, QString()));
    EXPECT_TRUE(editor.FTPFile());
    editor.ReplaceSel(QStringLiteral("-- edited\r\n"));
    // Save on an FTP document goes through DirectSaveDialog with the remembered remote name, not
    // to a local file, and clears Modified on ResultDone.
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(ftp.directSaves, 1);
    EXPECT_EQ(ftp.savedName, QStringLiteral("/home/scott/remote.sql"));
    EXPECT_EQ(ftp.saved, QByteArray("-- edited\r\nselect 1\r\nfrom dual;"));
    EXPECT_FALSE(editor.Modified());

    // A cancelled FTP open keeps a local origin.
    const QString local = path(QStringLiteral("local.sql"));
    writeBytes(local, "local");
    ASSERT_TRUE(editor.OpenFile(local, false, QString()));
    EXPECT_FALSE(editor.FTPFile());
    EXPECT_TRUE(editor.FTPServer().isEmpty());
    // openResult 2 is neither ResultDone nor ResultError; OpenFromFtp returns false and the local
    // name and empty server stay.
    ftp.openResult = 2;
    EXPECT_FALSE(editor.OpenFromFtp(false, QString()));
    EXPECT_FALSE(editor.FTPFile());
    EXPECT_EQ(editor.FileName(), QFileInfo(local).absoluteFilePath());

    // An FTP error, which the FTP window has told already, fails the open and changes nothing
    // either; no second message follows it.
    ftp.openResult = TFtpFileDialogs::ResultError;
    messages.clear();
    EXPECT_FALSE(editor.OpenFromFtp(false, QString()));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_FALSE(editor.FTPFile());
    EXPECT_EQ(editor.Text(), QStringLiteral("local"));
}

TEST_F(CodeEditorFiles, WithoutAnFtpWindowTheFtpCommandsSaySoAndChangeNothing)
{
    editor.SetTextBuf(QStringLiteral("text"));
    EXPECT_FALSE(editor.OpenFromFtp(false, QString()));
    EXPECT_FALSE(editor.SaveToFtpAs());
    EXPECT_FALSE(editor.SaveToFtp());
    EXPECT_EQ(messages, QStringList(3, QStringLiteral("The FTP window is not available.")));
    EXPECT_EQ(editor.Text(), QStringLiteral("text"));
    EXPECT_TRUE(editor.Modified());
    EXPECT_FALSE(editor.FTPFile());
}

TEST_F(CodeEditorFiles, SaveWithoutANameAsksForOneAndSaveAsMovesTheDocument)
{
    editor.SetTextBuf(QStringLiteral("select 1"));
    int saves = 0;
    int savesAs = 0;
    // success converts to 0 or 1, so each counter counts only successful calls: the cancelled
    // first Save adds nothing, the named Save adds one to saves, and SaveAs adds one to savesAs.
    editor.AfterSave = [&](TCodeEditor *, bool success) { saves += success; };
    editor.AfterSaveAs = [&](TCodeEditor *, bool success) { savesAs += success; };
    EXPECT_FALSE(editor.Save()); // the dialog is cancelled
    EXPECT_TRUE(editor.Modified());

    // Once a name is chosen, Save writes there and the document takes that absolute name.
    const QString first = path(QStringLiteral("one.sql"));
    chosenFiles = { first };
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(readBytes(first), QByteArray("select 1"));
    EXPECT_EQ(editor.FileName(), QFileInfo(first).absoluteFilePath());
    EXPECT_FALSE(editor.Modified());

    const QString second = path(QStringLiteral("two.sql"));
    chosenFiles = { second };
    ASSERT_TRUE(editor.SaveAs());
    EXPECT_EQ(editor.FileName(), QFileInfo(second).absoluteFilePath());
    EXPECT_EQ(readBytes(second), QByteArray("select 1"));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(savesAs, 1);
}

TEST_F(CodeEditorFiles, SaveKeepsTheFilesPermissions)
{
    const QString name = path(QStringLiteral("perm.sql"));
    writeBytes(name, "a");
    // The ReadUser, WriteUser and ExeUser flags describe the running user rather than the file's
    // mode, so they are masked off before the comparison with the mode that was set.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(name, mode));
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    editor.ReplaceSel(QStringLiteral("b"));
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(readBytes(name), QByteArray("ba"));
    EXPECT_EQ(
        QFileInfo(name).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
        mode);
}

// A writable file in a folder that takes no new file cannot be replaced safely: the folder is
// named as the cause and another name is offered; declined, the file is as it was; taken, the
// text goes there.
TEST_F(CodeEditorFiles, ASaveIntoAnUnwritableFolderNamesTheFolderAndOffersAnotherName)
{
    // The folder starts writable so the file can be made, and is set to 0555 below; the file
    // itself is writable by anyone, so only the folder can refuse the save.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString name = path(QStringLiteral("orig.sql"));
    writeBytes(name, "original contents\n");
    ASSERT_TRUE(QFile::setPermissions(name,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ReadOther | QFile::WriteOther));
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    editor.SelectAll();
    editor.ReplaceSel(QStringLiteral("replacement"));
    QTemporaryDir elsewhere;
    // The other folder is open to every user, so the second save can still create copy.sql there
    // under a changed user id.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0777), 0);
    const QString copy = QDir(elsewhere.path()).filePath(QStringLiteral("copy.sql"));
    // No new file can be made in the folder: as root only another user is refused.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    // Root ignores a folder's missing write bit, so under root the effective user id is switched
    // for both saves; checks come only after it is restored, so a failing check cannot leave the
    // process running as the other user.
    const uid_t user = ::geteuid();
    if (user == 0) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    answers = { eaNo };
    const bool declined = editor.Save();
    // The questions are copied right after the declined save, because the accepted save that
    // follows may add to the list.
    const QStringList declinedQuestions = questions;
    answers = { eaYes };
    chosenFiles = { copy };
    const bool saved = editor.Save();
    if (user == 0) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_FALSE(declined);
    ASSERT_EQ(declinedQuestions.size(), 1);
    const QString folder = QFileInfo(name).absolutePath();
    EXPECT_TRUE(declinedQuestions[0].startsWith(QStringLiteral("Error: ")))
        << declinedQuestions[0].toStdString();
    EXPECT_TRUE(declinedQuestions[0].contains(u'"' + folder + u'"'))
        << declinedQuestions[0].toStdString();
    EXPECT_TRUE(declinedQuestions[0].endsWith(QStringLiteral("Save it under another name?")))
        << declinedQuestions[0].toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_TRUE(saved);
    EXPECT_EQ(readBytes(name), QByteArray("original contents\n"));
    EXPECT_EQ(readBytes(copy), QByteArray("replacement"));
    EXPECT_EQ(editor.FileName(), QFileInfo(copy).absoluteFilePath());
    EXPECT_FALSE(editor.Modified());
    // The folder must still hold only orig.sql, which shows the refused save left no other file
    // behind in it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("orig.sql") });
}

TEST_F(CodeEditorFiles, ASaveIntoAFullPlaceKeepsTheOriginalWhole)
{
    const QString name = path(QStringLiteral("full.sql"));
    const QByteArray original(3000, 'o');
    writeBytes(name, original);
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    editor.SetSelStart(editor.TextLength());
    editor.ReplaceSel(QString(20000, QLatin1Char('n')));

    // Files cannot grow past 4096 bytes: the place is full for this text.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool ok = editor.Save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    // The original 3000 bytes are intact and the folder holds only full.sql, so the failed write
    // of about 23000 bytes touched neither the file nor left a partial copy beside it.
    EXPECT_EQ(readBytes(name), original);
    EXPECT_TRUE(editor.Modified());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error: "))) << messages[0].toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("full.sql") });
}

TEST_F(CodeEditorFiles, ALargeScriptEditedAtItsEndSavesWithOnlyThatChange)
{
    // Both line-break styles are tried on a script just over 5 MiB. After appending "commit;", the
    // saved file must be exactly 7 bytes longer and equal to the script plus that text.
    // EXPECT_TRUE on == keeps a failure from printing both multi-megabyte arrays.
    for (const QByteArray &lineBreak : { QByteArray("\n"), QByteArray("\r\n") }) {
        QByteArray script;
        script.reserve(5 * 1024 * 1024 + 100);
        for (int i = 0; script.size() < 5 * 1024 * 1024; ++i)
            script += "insert into emp (empno, ename) values (" + QByteArray::number(i) + ", 'name "
                + QByteArray::number(i) + "');" + lineBreak;
        const QString name = path(QStringLiteral("big.sql"));
        writeBytes(name, script);
        ASSERT_TRUE(editor.OpenFile(name, false, QString()));
        editor.SetSelStart(editor.TextLength());
        editor.ReplaceSel(QStringLiteral("commit;"));
        ASSERT_TRUE(editor.Save());
        const QByteArray after = readBytes(name);
        EXPECT_EQ(after.size(), script.size() + 7);
        EXPECT_TRUE(after == script + "commit;") << "line break " << lineBreak.size();
    }
}

namespace {

// Files as other editors and hosts leave them.
struct FileCase {
    // Name labels the case in SCOPED_TRACE, and Bytes are written as the file.
    const char *Name;
    QByteArray Bytes;
    QString FirstLine; // what the editor shows on the first line
};

const FileCase FileCases[] = {
    { "CR LF with a final break", "select 1\r\nfrom dual;\r\n", "select 1" },
    { "CR LF without a final break", "select 1\r\nfrom dual;", "select 1" },
    { "LF", "select 1\nfrom dual;\n", "select 1" },
    { "CR", "select 1\rfrom dual;\r", "select 1" },
    { "Latin-1 with CR LF", "select 'caf\xe9'\r\nfrom na\xefve;\r\n",
        QStringLiteral(u"select 'café'") },
    { "UTF-8 with a byte-order mark", "\xEF\xBB\xBFselect '\xC3\xA9'\r\nfrom dual;",
        QStringLiteral(u"select 'é'") },
    { "UTF-8 without a mark", "select '\xC3\xA9'\nfrom dual;\n", QStringLiteral(u"select 'é'") },
    { "no line break", "select 1", "select 1" },
    { "empty", "", "" },
};

} // namespace

TEST_F(CodeEditorFiles, AFileIsSavedAsItWasReadLocallyAndThroughFtp)
{
    SetFtpFileDialogs(&ftp);
    for (const FileCase &c : FileCases) {
        SCOPED_TRACE(c.Name);
        const QString name = path(QStringLiteral("case.sql"));
        writeBytes(name, c.Bytes);
        ASSERT_TRUE(editor.OpenFile(name, false, QString()));
        // A mark is no character of the text.
        EXPECT_EQ(editor.GetParagraphText(0), c.FirstLine);
        // Saved unchanged: the same bytes.
        writeBytes(name, "overwritten");
        ASSERT_TRUE(editor.Save());
        EXPECT_EQ(readBytes(name), c.Bytes);

        // One line edited: only that line changes.
        editor.SetSelStart(0);
        editor.ReplaceSel(QStringLiteral("--"));
        ASSERT_TRUE(editor.Save());
        // With a UTF-8 mark, "--" must go after the three mark bytes; every other case gets it at
        // byte 0, so the LF case becomes "--select 1\nfrom dual;\n".
        EXPECT_EQ(readBytes(name),
            c.Bytes.startsWith("\xEF\xBB\xBF") ? QByteArray("\xEF\xBB\xBF--") + c.Bytes.mid(3)
                                               : QByteArray("--") + c.Bytes);

        // The same through the FTP window: the bytes come and go untouched.
        ftp.remoteBytes = c.Bytes;
        ASSERT_TRUE(editor.OpenFromFtp(false, QString()));
        EXPECT_EQ(editor.GetParagraphText(0), c.FirstLine);
        ASSERT_TRUE(editor.Save());
        EXPECT_EQ(ftp.saved, c.Bytes);
        ASSERT_TRUE(editor.SaveToFtpAs());
        EXPECT_EQ(ftp.saved, c.Bytes);
        EXPECT_TRUE(questions.isEmpty());
        // Closing between cases leaves no document or origin for the next case to inherit.
        ASSERT_TRUE(editor.CloseFile(false));
    }
}

TEST_F(CodeEditorFiles, ANewDocumentIsSavedWithLfInUtf8)
{
    const QString name = path(QStringLiteral("new.sql"));
    // Even after a Latin-1 CR LF file was closed.
    writeBytes(name, "a\xe9\r\nb");
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    ASSERT_TRUE(editor.CloseFile(false));
    editor.SetTextBuf(QStringLiteral(u"select 'é'\r\nfrom dual;\r\n"));
    chosenFiles = { name };
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(readBytes(name), QByteArray("select '\xC3\xA9'\nfrom dual;\n"));
}

TEST_F(CodeEditorFiles, ACharacterLatin1CannotHoldAsksBeforeTheFileBecomesUtf8)
{
    SetFtpFileDialogs(&ftp);
    const QString name = path(QStringLiteral("latin.sql"));
    const QByteArray latin1 = "-- na\xefve\r\nselect 1 from dual;\r\n";
    writeBytes(name, latin1);
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    editor.SetSelStart(0);
    // € has no Latin-1 byte, so the file could only be written as UTF-8, and the editor asks
    // before doing so.
    editor.ReplaceSel(QStringLiteral(u"-- 5 €\r\n"));

    // Declined: nothing is written, locally or to the server, and the text stays modified.
    answers = { eaNo, eaNo, eaNo };
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(readBytes(name), latin1);
    ftp.saved.clear();
    EXPECT_FALSE(editor.SaveToFtpAs());
    EXPECT_TRUE(ftp.saved.isEmpty());
    EXPECT_EQ(ftp.saveAsDialogs, 0);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("Latin-1")));
    EXPECT_TRUE(questions[0].contains(QStringLiteral("UTF-8")));
    EXPECT_TRUE(editor.Modified());

    // Accepted: the whole file becomes UTF-8, its line breaks stay.
    answers = { eaYes };
    // Once accepted, the ï already in the file is re-encoded as two UTF-8 bytes too, while CR LF
    // stays, so the expected bytes differ beyond the edited line.
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(readBytes(name),
        QByteArray("-- 5 \xE2\x82\xAC\r\n-- na\xC3\xAFve\r\nselect 1 from dual;\r\n"));
    EXPECT_EQ(questions.size(), 3);
    // From then on it is a UTF-8 file: no more questions.
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(questions.size(), 3);
}

namespace {

// A script big enough to load in slices.
QByteArray bigScript()
{
    // The script runs past ChunkedLoadBytes by three LoadSliceBytes, so OpenFile loads it in
    // slices and is still Loading when it returns; reserving four slices covers the last line's
    // overshoot.
    QByteArray bytes;
    bytes.reserve(TCodeEditor::ChunkedLoadBytes + 4 * TCodeEditor::LoadSliceBytes);
    for (int i = 0; bytes.size() < TCodeEditor::ChunkedLoadBytes + 3 * TCodeEditor::LoadSliceBytes;
         ++i)
        bytes += "insert into emp (empno) values (" + QByteArray::number(i) + ");\r\n";
    return bytes;
}

} // namespace

TEST_F(CodeEditorFiles, ABigFileShowsAtOnceAndSavesBackWhole)
{
    // The editor is shown and the remaining slices arrive later from the event loop. The first
    // paragraph is already there while Loading is true, and Save finishes the load before it
    // writes.
    editor.show();
    const QString name = path(QStringLiteral("big.sql"));
    const QByteArray bytes = bigScript();
    writeBytes(name, bytes);
    ASSERT_TRUE(editor.OpenFile(name, true, QString()));
    ASSERT_TRUE(editor.Loading());
    EXPECT_FALSE(editor.Modified());
    EXPECT_EQ(editor.GetParagraphText(0), QStringLiteral("insert into emp (empno) values (0);"));
    // Saved while the rest still arrives: the whole file, its CR LF kept.
    ASSERT_TRUE(editor.Save());
    EXPECT_FALSE(editor.Loading());
    EXPECT_TRUE(readBytes(name) == bytes);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(CodeEditorFiles, ABigFileThatCannotBeReadToItsEndLeavesTheFileAlone)
{
    editor.show();
    const QString name = path(QStringLiteral("big.sql"));
    const QByteArray bytes = bigScript();
    writeBytes(name, bytes);
    ASSERT_TRUE(editor.OpenFile(name, true, QString()));
    ASSERT_TRUE(editor.Loading());
    // Cutting the file to half its size mid-load makes the rest of the read fail. Save must stop
    // with "Error: Read error: " and write nothing, leaving the half file as it is.
    ASSERT_TRUE(QFile::resize(name, bytes.size() / 2));
    // A save that meets the failure writes nothing.
    EXPECT_FALSE(editor.Save());
    EXPECT_FALSE(editor.Loading());
    EXPECT_TRUE(readBytes(name) == bytes.left(bytes.size() / 2));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error: Read error: ")))
        << messages[0].toStdString();
    // The failure is reported, and the part read is no longer the file's.
    QApplication::processEvents();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Could not open file ") + name))
        << messages[1].toStdString();
    EXPECT_TRUE(editor.FileName().isEmpty());
    EXPECT_TRUE(editor.Modified());
    EXPECT_TRUE(editor.LoadError().isEmpty());
    // Saving asks for a name now (cancelled here) instead of overwriting the file.
    EXPECT_FALSE(editor.Save());
    // fileRequests records the title of the file dialog asked for, which shows Save fell through
    // to Save As.
    EXPECT_EQ(fileRequests, QStringList { QStringLiteral("Save As") });
    EXPECT_TRUE(readBytes(name) == bytes.left(bytes.size() / 2));
}

TEST_F(CodeEditorFiles, ClosingABigFileWhileItArrivesEndsItsLoad)
{
    editor.show();
    const QString name = path(QStringLiteral("big.sql"));
    writeBytes(name, bigScript());
    ASSERT_TRUE(editor.OpenFile(name, true, QString()));
    ASSERT_TRUE(editor.Loading());
    // CloseFile during the load ends it at once and clears the text; processing events afterwards
    // must bring in no late slice and no message.
    ASSERT_TRUE(editor.CloseFile());
    EXPECT_FALSE(editor.Loading());
    EXPECT_EQ(editor.TextLength(), 0);
    QApplication::processEvents();
    EXPECT_EQ(editor.TextLength(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CodeEditorFiles, ABigFileFoundLatin1AfterTypingAsksBeforeItBecomesUtf8)
{
    editor.show();
    const QString name = path(QStringLiteral("big.sql"));
    // ASCII up to a Latin-1 byte near the end, well past the first screen.
    const QByteArray bytes = bigScript() + "-- na\xefve\r\n";
    writeBytes(name, bytes);
    ASSERT_TRUE(editor.OpenFile(name, true, QString()));
    ASSERT_TRUE(editor.Loading());
    editor.SetSelStart(0);
    editor.ReplaceSel(QStringLiteral(u"-- 5 €\r\n"));
    // The file's encoding is known only once all of it is read: the question comes all the same.
    answers = { eaNo };
    EXPECT_FALSE(editor.Save());
    EXPECT_FALSE(editor.Loading());
    EXPECT_TRUE(editor.Latin1());
    EXPECT_TRUE(readBytes(name) == bytes);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("Latin-1")));
    EXPECT_TRUE(editor.Modified());
}
