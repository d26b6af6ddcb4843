// Writing the file editor's text to a file: a large text is written by a worker thread from a
// snapshot while the window goes on painting.
#include "editor/CodeEditor.h"

#include "classlib/BackgroundJob.h"
#include "classlib/TextFile.h"
#include "editor/TextWriter.h"

#include <QEventLoop>
#include <QPointer>

namespace qd {

struct TCodeEditor::WriteRun {
    BackgroundJob Job;
    QCursor Cursor; // the viewport's cursor before the write showed it busy
};

namespace {

// Waits in an event loop that holds user input back until job has ended.
void waitForJob(BackgroundJob &job)
{
    if (!job.Running())
        return;
    QEventLoop loop;
    QObject::connect(&job, &BackgroundJob::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void TCodeEditor::WaitForWrite()
{
    QPointer<TCodeEditor> self(this);
    while (self && m_write) {
        // Held here, so the job outlives the wait whatever its end handler does.
        const std::shared_ptr<WriteRun> run = m_write;
        waitForJob(run->Job);
        if (self && m_write == run && !run->Job.Running())
            m_write.reset();
    }
}

void TCodeEditor::WriteFile(const QString &fileName)
{
    WaitForWrite();
    if (TextLength() < BackgroundWriteChars) {
        SaveToFile(fileName);
        SetModified(false);
        return;
    }
    // The snapshot and the format are taken here; from now on the text may change freely.
    const quint64 version = Paragraphs().TextVersion();
    auto snapshot = std::make_shared<const TTextSnapshot>(Paragraphs());
    const TTextWriteFormat format = WriteFormat();
    const auto hook = WriteProgressHook;

    const auto run = std::make_shared<WriteRun>();
    WriteRun *const current = run.get();
    // Runs before any waiting loop returns, so whatever runs next sees the outcome.
    connect(&run->Job, &BackgroundJob::finished, this,
        [this, current, version](const std::exception_ptr &error) {
            if (m_write.get() != current)
                return;
            if (!error && Paragraphs().TextVersion() == version)
                SetModified(false);
            viewport()->setCursor(current->Cursor);
            m_write.reset();
        });
    m_write = run;
    run->Cursor = viewport()->cursor();
    viewport()->setCursor(Qt::BusyCursor);
    run->Job.Start([snapshot, format, fileName, hook](BackgroundJob::Context &) {
        std::function<void(qint64)> progress;
        if (hook)
            progress = [&hook](qint64 done) { hook(done + 1); };
        WriteFileAtomically(
            fileName, [&](QIODevice &file) { snapshot->Write(file, format, progress); });
    });
    waitForJob(run->Job);
    if (const std::exception_ptr error = run->Job.Error())
        std::rethrow_exception(error);
}

} // namespace qd
