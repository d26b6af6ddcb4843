// Writing a large text to its file off the GUI thread: the window goes on, the file is whole.
#include "CodeEditorTestSupport.h"

#include "common/FileSizeLimit.h"
#include "editor/CodeMemoViews.h"
#include "editor/ParagraphsList.h"
#include "editor/TextWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace qd;
using qd::test::CodeEditorFixture;

namespace {

// Holds the writing worker at its first progress report until the GUI thread lets it go, so a
// test can act while a write is surely under way. The worker gives up waiting after a while,
// so a GUI thread that never runs its loop fails the test instead of hanging it.
class WriteGate {
public:
    WriteGate()
    {
        TCodeEditor::WriteProgressHook = [this](qint64) {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_held)
                return;
            m_held = true;
            m_workerHeld = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
        };
    }
    ~WriteGate() { TCodeEditor::WriteProgressHook = nullptr; }
    WriteGate(const WriteGate &) = delete;
    WriteGate &operator=(const WriteGate &) = delete;

    // Waits (briefly) until the worker is held.
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_workerHeld; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_workerHeld = false;
    bool m_open = false;
};

// Lines enough for a text above the background threshold.
QByteArray largeScript()
{
    QByteArray script;
    const qint64 size = TCodeEditor::BackgroundWriteChars + 200000;
    script.reserve(size + 100);
    for (int i = 0; script.size() < size; ++i)
        script += "insert into emp (empno) values (" + QByteArray::number(i) + ");\n";
    return script;
}

// Runs action once the GUI thread's loop runs while the worker is held, then lets it go.
void duringTheWrite(WriteGate &gate, std::function<void()> action, bool &ran)
{
    QTimer::singleShot(0, [&gate, action = std::move(action), &ran] {
        if (gate.WaitUntilHeld()) {
            ran = true;
            action();
        }
        gate.Open();
    });
}

class CodeEditorWrite : public CodeEditorFixture {
protected:
    void openLarge()
    {
        script = largeScript();
        name = path(QStringLiteral("large.sql"));
        writeBytes(name, script);
        ASSERT_TRUE(editor.OpenFile(name, false, QString()));
        ASSERT_GE(editor.TextLength(), TCodeEditor::BackgroundWriteChars);
    }
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files); }

    QByteArray script;
    QString name;
};

} // namespace

TEST_F(CodeEditorWrite, TheWindowPaintsWhileALargeTextIsWrittenAndTheFileIsWhole)
{
    openLarge();
    editor.SetSelStart(editor.TextLength());
    editor.ReplaceSel(QStringLiteral("commit;"));
    editor.show();
    WriteGate gate;
    bool ran = false;
    bool writingSeen = false;
    bool painted = false;
    duringTheWrite(
        gate,
        [&] {
            writingSeen = editor.Writing();
            // A paint asked for now is done now: the GUI thread is free.
            editor.viewport()->repaint();
            painted = true;
        },
        ran);
    ASSERT_TRUE(editor.Save());
    EXPECT_TRUE(ran) << "the GUI thread ran no events while the file was written";
    EXPECT_TRUE(writingSeen);
    EXPECT_TRUE(painted);
    EXPECT_FALSE(editor.Writing());
    EXPECT_FALSE(editor.Modified());
    EXPECT_TRUE(readBytes(name) == script + "commit;");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(filesInDir(), QStringList { QStringLiteral("large.sql") });
}

TEST_F(CodeEditorWrite, EditsMadeDuringTheWriteStayAndKeepTheDocumentModified)
{
    openLarge();
    editor.SetSelStart(0);
    editor.ReplaceSel(QStringLiteral("-- saved\r\n"));
    WriteGate gate;
    bool ran = false;
    duringTheWrite(
        gate,
        [&] {
            // Touches a loaded paragraph, one with a buffer of its own, and removes lines.
            editor.SetSelStart(0);
            editor.ReplaceSel(QStringLiteral("-- typed meanwhile "));
            const qint64 from = editor.Paragraphs().StartPos(5);
            editor.SetSelStart(from);
            editor.SetSelLength(editor.Paragraphs().StartPos(9) - from);
            editor.ReplaceSel(QString());
        },
        ran);
    ASSERT_TRUE(editor.Save());
    ASSERT_TRUE(ran);
    EXPECT_TRUE(readBytes(name) == "-- saved\n" + script) << "the file holds the text as saved";
    EXPECT_TRUE(editor.Modified()) << "the edits made meanwhile are not in the file";
    EXPECT_EQ(editor.GetParagraphText(0), QStringLiteral("-- typed meanwhile -- saved"));
}

// Keys come the way the platform delivers them (through the window system's queue), so a wait
// that held user input back would keep them there until the write ended.
TEST_F(CodeEditorWrite, KeysTypedDuringTheWriteReachTheTextWhileTheFileIsWritten)
{
    openLarge();
    editor.show();
    QApplication::setActiveWindow(&editor);
    editor.activateWindow();
    editor.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &editor);
    editor.SetSelStart(0);
    WriteGate gate;
    bool ran = false;
    bool typedWhileWriting = false;
    QTimer poll;
    QElapsedTimer waited;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (editor.GetParagraphText(0).startsWith(QStringLiteral("ok"))) {
            typedWhileWriting = editor.Writing();
            poll.stop();
            gate.Open();
        } else if (waited.elapsed() > 3000) {
            poll.stop();
            gate.Open();
        }
    });
    QTimer::singleShot(0, [&] {
        ran = gate.WaitUntilHeld();
        for (const char16_t c : { u'o', u'k' }) {
            const auto key = Qt::Key(QChar(c).toUpper().unicode());
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                editor.windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                editor.windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(c)));
        }
        waited.start();
        poll.start(5);
    });
    ASSERT_TRUE(editor.Save());
    ASSERT_TRUE(ran);
    QApplication::processEvents();
    EXPECT_TRUE(typedWhileWriting) << "the keys waited for the end of the write";
    EXPECT_TRUE(readBytes(name) == script) << "the file holds the text as it was saved";
    EXPECT_TRUE(editor.GetParagraphText(0).startsWith(QStringLiteral("okinsert into emp")))
        << editor.GetParagraphText(0).toStdString();
    EXPECT_TRUE(editor.Modified()) << "what was typed is not in the file";
}

TEST_F(CodeEditorWrite, AFailedWriteIsReportedAfterTheWorkerEndedAndKeepsTheOldFile)
{
    openLarge();
    editor.SetSelStart(0);
    editor.ReplaceSel(QStringLiteral("-- changed\n"));
    bool saved = true;
    {
        // The file may not grow past 64 KB: the write fails after some blocks.
        qd::test::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        saved = editor.Save();
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(editor.Writing());
    EXPECT_TRUE(editor.Modified());
    EXPECT_TRUE(readBytes(name) == script) << "the old file is whole";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error: "))) << messages[0].toStdString();
    EXPECT_GT(messages[0].size(), 8);
    EXPECT_EQ(filesInDir(), QStringList { QStringLiteral("large.sql") }) << "no temporary file";
    // The next save, with room again, succeeds.
    ASSERT_TRUE(editor.Save());
    EXPECT_TRUE(readBytes(name) == "-- changed\n" + script);
}

TEST_F(CodeEditorWrite, ClosingTheDocumentDuringTheWriteWaitsForItsOutcome)
{
    struct Case {
        const char *what;
        bool editMeanwhile;
    };
    for (const Case &c :
        { Case { "unchanged since the save", false }, Case { "edited during the save", true } }) {
        SCOPED_TRACE(c.what);
        openLarge();
        editor.SetSelStart(editor.TextLength());
        editor.ReplaceSel(QStringLiteral("commit;"));
        questions.clear();
        answers = { eaNo };
        WriteGate gate;
        bool ran = false;
        bool closed = false;
        QTimer::singleShot(0, [&] {
            ran = gate.WaitUntilHeld();
            if (c.editMeanwhile)
                editor.ReplaceSel(QStringLiteral("\n-- more"));
            gate.Open();
            // Asked while the write runs: it waits for the write, then decides.
            closed = editor.CloseFile();
        });
        ASSERT_TRUE(editor.Save());
        ASSERT_TRUE(ran);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(readBytes(name) == script + "commit;");
        // Only text changed after the snapshot makes the close ask.
        EXPECT_EQ(questions.size(), c.editMeanwhile ? 1 : 0) << questions.join(u'|').toStdString();
        // The document the save started from is gone: the save does not bring its name back.
        EXPECT_TRUE(editor.FileName().isEmpty());
        EXPECT_EQ(editor.TextLength(), 0);
        EXPECT_FALSE(editor.Modified());
    }
}

TEST_F(CodeEditorWrite, AWindowClosedDuringTheWriteGoesOnlyAfterTheFileIsWritten)
{
    const QByteArray text = largeScript();
    const QString target = path(QStringLiteral("window.sql"));
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *memo = new TCodeEditor(window);
    memo->Dialogs = editor.Dialogs;
    memo->SetTextBuf(QString::fromLatin1(text));
    window->show();
    QPointer<TCodeEditor> alive(memo);
    WriteGate gate;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = gate.WaitUntilHeld();
        gate.Open();
        window->close();
    });
    memo->SetLineBreak(pbLF);
    memo->WriteFile(target);
    ASSERT_TRUE(ran);
    // The close came during the write; the window goes once the write's caller is done.
    ASSERT_FALSE(alive.isNull());
    EXPECT_FALSE(memo->Modified());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(readBytes(target) == text);
}

TEST(TextSnapshot, KeepsTheTextAsItWasWhateverChangesAfterwards)
{
    TCodeMemo memo;
    memo.SetTextBuf(QStringLiteral("loaded one\r\nloaded two\r\nloaded three\r\nlast"));
    memo.SetSelStart(0);
    memo.ReplaceSel(QStringLiteral("own "));
    const quint64 before = memo.Paragraphs().TextVersion();
    const TTextSnapshot snapshot(memo.Paragraphs());
    // Every kind of change: a loaded paragraph, an edited one, paragraphs removed, all replaced.
    memo.SetSelStart(memo.Paragraphs().StartPos(1));
    memo.ReplaceSel(QStringLiteral("x"));
    memo.SetSelStart(0);
    memo.ReplaceSel(QStringLiteral("y"));
    memo.SetSelStart(0);
    memo.SetSelLength(memo.Paragraphs().StartPos(3));
    memo.ReplaceSel(QString());
    EXPECT_GT(memo.Paragraphs().TextVersion(), before);
    memo.SetTextBuf(QStringLiteral("something else entirely"));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TTextWriteFormat format;
    format.LineBreak = QStringLiteral("\n");
    qint64 reported = 0;
    snapshot.Write(buffer, format, [&](qint64 done) { reported = done; });
    EXPECT_EQ(bytes, QByteArray("own loaded one\nloaded two\nloaded three\nlast"));
    EXPECT_EQ(reported, 3) << "progress names the last paragraph written";
}

TEST(TextSnapshot, TheVersionStaysWhileOnlyTheLooksChange)
{
    TCodeMemo memo;
    memo.SetTextBuf(QStringLiteral("select 1\r\nfrom dual"));
    const quint64 version = memo.Paragraphs().TextVersion();
    memo.SetSelStart(3);
    memo.SetSelLength(4);
    memo.FormatRange(0, memo.ParagraphCount() - 1, true);
    EXPECT_EQ(memo.Paragraphs().TextVersion(), version);
}
