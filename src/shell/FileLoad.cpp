/*
 * Runs a reader as a background job and keeps the GUI thread in a local event loop until it ends,
 * first briefly with user input held back, then under a modal progress dialog. The reader and the
 * GUI thread share a TFileLoadProgress through atomics: the reader writes done and total and
 * checks the cancel flag in Report, the dialog's timer reads the counts, and Cancel sets the flag.
 * The job's exception is raised again once the worker has ended, with cancellation turned into
 * false.
 */
#include "shell/FileLoad.h"

#include "classlib/BackgroundJob.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

namespace qd {

std::function<void(qint64, qint64)> TFileLoadProgress::ReportHook;
int FileLoadDialogDelay = 400;
bool FileLoadInPlace = false;

void TFileLoadProgress::Report(qint64 done, qint64 total)
{
    // Relaxed order is enough: the counts only feed the progress bar and are read independently.
    m_done.store(done, std::memory_order_relaxed);
    m_total.store(total, std::memory_order_relaxed);
    if (ReportHook)
        ReportHook(done, total);
    // The check comes after the counts are stored, so the last report is still shown while
    // cancelling.
    if (m_cancelled.load())
        throw EFileLoadCancelled();
}

bool LoadFileWithProgress(
    QWidget *parent, const QString &label, const std::function<void(TFileLoadProgress &)> &read)
{
    // Shared with the worker, which may report once more after the wait below has ended.
    const auto progress = std::make_shared<TFileLoadProgress>();
    if (FileLoadInPlace) {
        try {
            read(*progress);
        } catch (const EFileLoadCancelled &) {
            return false;
        }
        return true;
    }
    BackgroundJob job;
    // The lambda holds its own shared_ptr, so the progress outlives this function if the worker
    // reports late.
    job.Start([progress, read](BackgroundJob::Context &) { read(*progress); });

    QEventLoop loop;
    // finished quits the loop in both waits below, since the same loop serves them.
    QObject::connect(&job, &BackgroundJob::finished, &loop, &QEventLoop::quit);
    // First a short wait that paints and runs timers but holds user input back: most files
    // are read in less time than a dialog would take to be noticed.
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(FileLoadDialogDelay);
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    // A job that ended within the delay needs no dialog.
    if (job.Running()) {
        // A range of 0 to 1000 gives tenths of a percent; the value is clamped to 999 so the bar
        // never shows complete while the job still runs.
        QProgressDialog dialog(label, QStringLiteral("Cancel"), 0, 1000, parent);
        dialog.setWindowTitle(QStringLiteral("Reading"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setMinimumDuration(0);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [progress, &dialog] {
            progress->m_cancelled.store(true);
            dialog.setLabelText(QStringLiteral("Cancelling..."));
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &dialog, [progress, &dialog] {
            const qint64 total = progress->m_total.load(std::memory_order_relaxed);
            const qint64 done = progress->m_done.load(std::memory_order_relaxed);
            if (total > 0)
                dialog.setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 999)));
        });
        poll.start(100);
        dialog.show();
        // The job may have ended while the dialog was being shown; finished was then already
        // emitted, and exec would wait with no signal left to quit it.
        if (job.Running())
            loop.exec();
        poll.stop();
        dialog.hide();
    }
    // The worker must have ended before Error is read.
    job.WaitForEnd();
    if (const std::exception_ptr error = job.Error()) {
        try {
            // Any exception other than EFileLoadCancelled leaves this function from here.
            std::rethrow_exception(error);
        } catch (const EFileLoadCancelled &) {
            return false;
        }
    }
    return true;
}

} // namespace qd
