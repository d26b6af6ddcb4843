// The worksheet's script files: what is opened comes back byte for byte when saved, and a large
// script is saved whole while the window goes on.
#include "WorksheetTestSupport.h"

#include "editor/CodeEditor.h"
#include "editor/FtpFileDialogs.h"
#include "shell/Settings.h"
#include "worksheet/EditorPane.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <functional>
#include <string>

using namespace qd;
using qd::test::WorksheetTest;

namespace {

QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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
    writeAll(name, "select 'caf\xe9' from dual;\r\nselect 1 from dual;\r\n");
    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->OpenEditorFile(name, false);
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
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(WorksheetTest, ALargeScriptIsSavedWholeWhileTheWindowGoesOn)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("large.sql"));
    QByteArray script;
    for (int i = 0; script.size() < TCodeEditor::BackgroundWriteChars + 100000; ++i)
        script += "insert into emp (empno) values (" + QByteArray::number(i) + ");\n";
    writeAll(name, script);
    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->OpenEditorFile(name, false);
    form->Editor()->setCaret(0, 0);
    form->Editor()->insertText(QStringLiteral("-- edited\n"));
    std::atomic<bool> writing { false };
    QTimer::singleShot(0, [&] { writing = form->Editor()->memo()->Writing(); });
    // The worker waits (a while at most) until the GUI thread has run the timer above.
    TCodeEditor::WriteProgressHook = [&](qint64 done) {
        for (int waited = 0; done == 1 && !writing && waited < 20000; ++waited)
            QThread::msleep(1);
    };
    form->Action(QStringLiteral("SaveFile1"))->trigger();
    TCodeEditor::WriteProgressHook = nullptr;
    EXPECT_TRUE(writing) << "the GUI thread ran events while the script was saved";
    EXPECT_TRUE(readAll(name) == "-- edited\n" + script);
    EXPECT_FALSE(form->Editor()->isModified());
    EXPECT_FALSE(form->windowTitle().startsWith(u'*'));
}

TEST_F(WorksheetTest, ABigScriptThatCannotBeReadToItsEndIsNotSavedOverTheFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.sql"));
    QByteArray script;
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
    ASSERT_TRUE(QFile::resize(name, script.size() / 2));
    form->Action(QStringLiteral("SaveFile1"))->trigger();
    EXPECT_TRUE(readAll(name) == script.left(script.size() / 2));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Read error"))) << messages[0].toStdString();
    // Reported: the part read is text of no file now, still modified, the typing in it.
    QApplication::processEvents();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Error accessing file ") + name))
        << messages[1].toStdString();
    EXPECT_TRUE(form->WorksheetFileName().isEmpty());
    EXPECT_FALSE(form->windowTitle().contains(QStringLiteral("big.sql")));
    EXPECT_TRUE(form->Editor()->isModified());
    EXPECT_EQ(form->Editor()->line(0), QStringLiteral("-- edited"));
    EXPECT_EQ(form->Editor()->line(1), QStringLiteral("insert into emp (empno) values (0);"));
    EXPECT_TRUE(readAll(name) == script.left(script.size() / 2));
}

namespace {

// An FTP window stand-in that hands out one remote script.
struct OneRemoteScript : TFtpFileDialogs {
    int OpenDialog(QWidget *, const QString &, int, QByteArray &target, TFtpConnection &connection,
        QString &remoteName) override
    {
        target = "select 'remote' from dual;\r\n";
        connection.Server = QStringLiteral("ftp.example");
        remoteName = QStringLiteral("ftp://ftp.example/remote.sql");
        return ResultDone;
    }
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
        for (const bool askOnNoFile : { true, false }) {
            for (const int answer : { int(mrCancel), int(mrNo) }) {
                SCOPED_TRACE(std::string(way.Name) + (askOnNoFile ? " asking" : " not asking")
                    + (answer == mrCancel ? " cancel" : " no"));
                TSQLForm *form = open(QStringLiteral(""));
                form->Settings()
                    .FindSetting(QStringLiteral("AskOnNoFile"))
                    ->SetValue(Variant(askOnNoFile));
                form->Editor()->insertText(typed);
                ASSERT_TRUE(form->Editor()->isModified());
                questions.clear();
                answers = { answer };
                way.Replace(form);
                if (askOnNoFile) {
                    ASSERT_EQ(questions.size(), 1);
                    // The question closing the window asks.
                    EXPECT_TRUE(questions[0].startsWith(
                        QStringLiteral("File Untitled has been modified.")));
                } else {
                    EXPECT_TRUE(questions.isEmpty());
                }
                const bool kept = askOnNoFile && answer == mrCancel;
                EXPECT_EQ(form->Editor()->line(0), kept ? typed : way.NewFirstLine);
                answers.clear();
                form->Editor()->setModified(false);
                delete form;
            }
        }
    }
    SetFtpFileDialogs(nullptr);
}
