// Writing the file editor's text to a file: a large text is written by a worker thread from a
// snapshot while the window goes on painting and taking the user's input.
#include "editor/CodeEditor.h"

#include "classlib/BackgroundJob.h"
#include "classlib/Exception.h"
#include "classlib/TextFile.h"
#include "editor/TextWriter.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QPointer>

namespace qd {

struct TCodeEditor::WriteRun {
    // Declared before the job, so the job (and its worker) ends before the snapshot goes.
    std::shared_ptr<TTextSnapshot> Snapshot;
    BackgroundJob Job;
    QCursor Cursor; // the viewport's cursor before the write showed it busy
};

namespace {

// Time the editor's thread spends on one part of a snapshot before it turns to the user again.
constexpr qint64 SnapshotPartNs = 3'000'000;
// Paragraphs taken between two looks at the clock.
constexpr qint64 SnapshotStep = 8192;

// Takes a part of snapshot: at most partParagraphs paragraphs, for about SnapshotPartNs; true
// once the snapshot is whole.
bool takeSnapshotPart(TTextSnapshot &snapshot, qint64 partParagraphs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 taken = 0;
    while (true) {
        const qint64 n = qMin(SnapshotStep, partParagraphs - taken);
        if (snapshot.TakePart(n))
            return true;
        taken += n;
        if (taken >= partParagraphs || clock.nsecsElapsed() >= SnapshotPartNs)
            return false;
    }
}

// While alive, a deferred deletion of the editor or of a window holding it (a window closed by
// a timer or a queued call while the file is written) is held back and asked for again when
// this goes: the code that waits for the write, and its callers, still use the editor.
class DeletionHold : public QObject {
public:
    explicit DeletionHold(QWidget *editor)
    {
        for (QObject *o = editor; o; o = o->parent()) {
            o->installEventFilter(this);
            m_watched.append(o);
        }
    }
    ~DeletionHold() override
    {
        for (const QPointer<QObject> &o : std::as_const(m_watched))
            if (o)
                o->removeEventFilter(this);
        for (const QPointer<QObject> &o : std::as_const(m_held))
            if (o)
                o->deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        if (!m_held.contains(watched))
            m_held.append(watched);
        return true;
    }

private:
    QList<QPointer<QObject>> m_watched;
    QList<QPointer<QObject>> m_held;
};

// Waits in an event loop until job has ended. User input is handled meanwhile: the worker
// writes a snapshot, so what the user types changes the text and not the file, and a command
// that needs the file written (save, open, close) waits for the write first.
void waitForJob(QWidget *editor, BackgroundJob &job)
{
    if (!job.Running())
        return;
    const DeletionHold hold(editor);
    job.WaitForEnd();
}

} // namespace

void TCodeEditor::WaitForWrite()
{
    QPointer<TCodeEditor> self(this);
    while (self && m_write) {
        // Held here, so the job outlives the wait whatever its end handler does.
        const std::shared_ptr<WriteRun> run = m_write;
        waitForJob(this, run->Job);
        if (self && m_write == run && !run->Job.Running())
            m_write.reset();
    }
}

void TCodeEditor::WriteFile(const QString &fileName)
{
    WaitForWrite();
    // Nothing is written of a file that could not be read whole.
    RequireWholeText();
    if (TextLength() < BackgroundWriteChars) {
        SaveToFile(fileName);
        SetModified(false);
        return;
    }
    // The file gets the text and the format as they are now; from now on the text may change
    // freely. The snapshot of the text is taken in parts on this thread, a few milliseconds
    // each, which the worker asks for: the user's typing is handled between them (and typing
    // past the part already taken makes the snapshot take the rest first).
    const quint64 version = Paragraphs().TextVersion();
    const auto snapshot = std::make_shared<TTextSnapshot>();
    const TTextWriteFormat format = WriteFormat();
    const auto hook = WriteProgressHook;
    const qint64 partParagraphs = qMax<qint64>(1, SnapshotPartParagraphs);

    const auto run = std::make_shared<WriteRun>();
    run->Snapshot = snapshot;
    WriteRun *const current = run.get();
    // Runs before any waiting loop returns, so whatever runs next sees the outcome.
    connect(&run->Job, &BackgroundJob::finished, this,
        [this, current, version](const std::exception_ptr &error) {
            if (m_write.get() != current)
                return;
            current->Snapshot->Abandon();
            if (!error && Paragraphs().TextVersion() == version)
                SetModified(false);
            viewport()->setCursor(current->Cursor);
            m_write.reset();
        });
    m_write = run;
    run->Cursor = viewport()->cursor();
    viewport()->setCursor(Qt::BusyCursor);
    snapshot->Begin(Paragraphs());
    // The first part at once: typing at the top of the text, where a caret often is, then never
    // waits for the rest.
    const bool wholeAtOnce = takeSnapshotPart(*snapshot, partParagraphs);
    BackgroundJob::Work work = [snapshot, format, fileName, hook, partParagraphs, wholeAtOnce](
                                   BackgroundJob::Context &context) {
        bool whole = wholeAtOnce;
        while (!whole) {
            const bool called
                = context.Call([&] { whole = takeSnapshotPart(*snapshot, partParagraphs); });
            if (!called)
                throw Exception(QStringLiteral("The file was not written."));
        }
        std::function<void(qint64)> progress;
        if (hook)
            progress = [&hook](qint64 done) { hook(done + 1); };
        WriteFileAtomically(
            fileName, [&](QIODevice &file) { snapshot->Write(file, format, progress); });
        // Its pieces and texts go here, not on the editor's thread.
        snapshot->Release();
    };
    try {
        run->Job.Start(std::move(work));
    } catch (...) {
        // No worker: nothing was written and the document is as it was.
        snapshot->Abandon();
        viewport()->setCursor(run->Cursor);
        m_write.reset();
        throw;
    }
    waitForJob(this, run->Job);
    if (const std::exception_ptr error = run->Job.Error())
        std::rethrow_exception(error);
}

} // namespace qd
