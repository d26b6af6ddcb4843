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
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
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

    // Waits (a minute at most) until the worker is held, running this thread's events meanwhile:
    // the worker asks this thread for the parts of the text's snapshot before it writes.
    bool WaitUntilHeld()
    {
        QElapsedTimer waited;
        waited.start();
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_workerHeld && waited.elapsed() < 60000) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            lock.lock();
            m_changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_workerHeld; });
        }
        return m_workerHeld;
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
        } else if (waited.elapsed() > 60000) {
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

// The snapshot of a big text is taken in parts, with the user's edits handled between them: an
// edit above the part taken costs nothing, one below makes the rest be taken first, and the
// file holds the text as it was when the save began.
TEST_F(CodeEditorWrite, TheSnapshotIsTakenInPartsWithTheUsersEditsBetweenThem)
{
    openLarge();
    ASSERT_GT(editor.ParagraphCount(), 20000);
    const qint64 partBefore = TCodeEditor::SnapshotPartParagraphs;
    TCodeEditor::SnapshotPartParagraphs = 500;
    const auto restore
        = qScopeGuard([partBefore] { TCodeEditor::SnapshotPartParagraphs = partBefore; });
    bool takingWhenTyped = false;
    bool typedAtTheEnd = false;
    QTimer::singleShot(0, [&] {
        takingWhenTyped = editor.Paragraphs().PartReader() != nullptr;
        editor.SetSelStart(0);
        editor.ReplaceSel(QStringLiteral("-- typed at the top "));
        QTimer::singleShot(0, [&] {
            editor.SetSelStart(editor.TextLength());
            editor.ReplaceSel(QStringLiteral("-- typed at the end"));
            typedAtTheEnd = true;
        });
    });
    ASSERT_TRUE(editor.Save());
    QApplication::processEvents();
    EXPECT_TRUE(takingWhenTyped) << "no event ran while the snapshot was taken";
    EXPECT_TRUE(typedAtTheEnd);
    EXPECT_EQ(editor.Paragraphs().PartReader(), nullptr);
    EXPECT_TRUE(readBytes(name) == script) << "the file holds the text as it was saved";
    EXPECT_TRUE(
        editor.GetParagraphText(0).startsWith(QStringLiteral("-- typed at the top insert")));
    EXPECT_TRUE(editor.GetParagraphText(editor.ParagraphCount() - 1)
                    .endsWith(QStringLiteral("-- typed at the end")));
    EXPECT_TRUE(editor.Modified());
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

// A snapshot taken in parts while the list changes between them, in each way the list can
// change: it ends with the text as it was when it began. A change that reaches paragraphs not
// taken yet makes it take them first; one wholly before them only moves its place.
TEST(TextSnapshot, TakenInPartsKeepsTheTextAsItWasWhenItBegan)
{
    struct Case {
        const char *what;
        std::function<void(TParagraphsList &)> change; // made once paragraphs 0 and 1 are taken
        bool takesTheRest;
    };
    const QString loaded = QStringLiteral("p0\np1\np2\np3\np4\np5");
    const QString more = QStringLiteral("added");
    const TParagraphsList::TextSpan addedSpan { 0, more.size() };
    const Case cases[] = {
        { "typing in a paragraph taken",
            [](TParagraphsList &l) { l.ReplaceText(1, 0, 0, u"typed "); }, false },
        { "paragraphs inserted before the place", [](TParagraphsList &l) { l.Insert(1, 3); },
            false },
        { "paragraphs inserted at the place", [](TParagraphsList &l) { l.Insert(2, 2); }, false },
        { "a paragraph taken removed", [](TParagraphsList &l) { l.Remove(0, 1); }, false },
        { "a removal reaching past the place", [](TParagraphsList &l) { l.Remove(1, 2); }, true },
        { "typing in a paragraph not taken yet",
            [](TParagraphsList &l) { l.ReplaceText(4, 1, 1, u"changed"); }, true },
        { "a paragraph inserted past the place", [](TParagraphsList &l) { l.Insert(3, 1); }, true },
        { "a text added at the end",
            [&](TParagraphsList &l) { l.InsertShared(l.Count(), more, &addedSpan, 1); }, true },
        { "everything cleared", [](TParagraphsList &l) { l.Clear(); }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TParagraphsList list;
        std::vector<TParagraphsList::TextSpan> spans;
        for (qint64 i = 0; i < 6; ++i)
            spans.push_back({ 3 * i, 2 });
        list.InsertShared(0, loaded, spans.data(), qint64(spans.size()));
        // Paragraph 3 has a buffer of its own, as an edited one has.
        list.ReplaceText(3, 2, 0, u" own");
        TTextSnapshot snapshot;
        snapshot.Begin(list);
        ASSERT_FALSE(snapshot.TakePart(2));
        ASSERT_NE(list.PartReader(), nullptr);
        c.change(list);
        EXPECT_EQ(list.PartReader() == nullptr, c.takesTheRest);
        EXPECT_EQ(snapshot.Whole(), c.takesTheRest);
        // Typing in what is taken goes on freely.
        if (list.Count() > 0)
            list.ReplaceText(0, 0, 0, u"later ");
        while (!snapshot.TakePart(1)) { }
        EXPECT_EQ(list.PartReader(), nullptr);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TTextWriteFormat format;
        format.LineBreak = QStringLiteral("\n");
        snapshot.Write(buffer, format);
        EXPECT_EQ(bytes, QByteArray("p0\np1\np2\np3 own\np4\np5"));
    }
}

// Loaded paragraphs are kept as pieces of the loaded text and split again when written: every
// kind of line break, empty lines, lines joined or cut by edits and trimmed blanks come out as
// the paragraphs are.
TEST(TextSnapshot, LoadedTextIsWrittenParagraphByParagraph)
{
    struct Case {
        const char *what;
        QString text;
        std::function<void(TCodeMemo &)> change;
        bool trimBlanks = false;
    };
    const auto none = [](TCodeMemo &) {};
    const Case cases[] = {
        { "every kind of break", QStringLiteral("a\r\nb\n\nc\rd\n\re\r\r\n\n\r\rf"), none },
        { "empty lines at both ends", QStringLiteral("\n\r\nselect 1\n\n"), none },
        { "an empty line removed between two breaks", QStringLiteral("a\n\n\nb"),
            [](TCodeMemo &m) { m.Paragraphs().Remove(1, 1); } },
        { "a line's break removed", QStringLiteral("one\ntwo\nthree"),
            [](TCodeMemo &m) {
                m.SetSelStart(3);
                m.SetSelLength(2);
                m.ReplaceSel(QString());
            } },
        { "a line edited in the middle", QStringLiteral("one\ntwo\nthree"),
            [](TCodeMemo &m) { m.Paragraphs().ReplaceText(1, 1, 1, u"W"); } },
        { "a loaded line emptied", QStringLiteral("one\ntwo\n\nthree"),
            [](TCodeMemo &m) { m.Paragraphs().ReplaceText(1, 0, 3, u""); } },
        { "paragraphs swapped", QStringLiteral("one\ntwo\nthree"),
            [](TCodeMemo &m) {
                m.Paragraphs().Remove(0, 1);
                m.Paragraphs().Insert(1, 1);
                m.Paragraphs().ReplaceText(1, 0, 0, u"one");
            } },
        { "trailing blanks left out", QStringLiteral("a  \nb\t\n c \n"), none, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCodeMemo memo;
        if (c.trimBlanks)
            memo.SetOptions(memo.Options() | cmoDiscardTrailingSpaces);
        memo.SetTextBuf(c.text);
        c.change(memo);
        const TParagraphsList &pars = memo.Paragraphs();
        TTextWriteFormat format;
        format.LineBreak = QStringLiteral("|");
        QByteArray expected;
        {
            QBuffer buffer(&expected);
            buffer.open(QIODevice::WriteOnly);
            WriteParagraphs(
                buffer, pars.Count(), [&](qint64 i) { return pars.Text(i); }, format, {});
        }
        const TTextSnapshot snapshot(pars);
        EXPECT_EQ(snapshot.Count(), pars.Count());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        qint64 reported = -1;
        snapshot.Write(buffer, format, [&](qint64 done) { reported = done; });
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(reported, pars.Count() - 1);
    }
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
