// The worksheet's script files: what is opened comes back byte for byte when saved, and a large
// script is saved whole while the window goes on.
#include "WorksheetTestSupport.h"

#include "editor/CodeEditor.h"
#include "worksheet/EditorPane.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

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
