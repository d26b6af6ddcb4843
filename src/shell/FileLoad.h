#pragma once

// Reading a document file (a workspace, a tuning project) off the GUI thread: the read and parse
// run on a worker while the window goes on painting; a read that lasts longer than a moment
// shows a progress dialog whose Cancel stops it at the reader's next report.

#include <QString>

#include <atomic>
#include <exception>
#include <functional>

class QWidget;

namespace qd {

// Raised inside the reader by TFileLoadProgress::Report once the user has cancelled. Not an
// Exception: readers that turn their own errors into messages let it pass.
class EFileLoadCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "Cancelled."; }
};

// What the reader on the worker is given: it reports how far it has come (in any unit, such
// as characters of the text) between its steps.
class TFileLoadProgress {
public:
    // Raises EFileLoadCancelled when the user has cancelled.
    void Report(qint64 done, qint64 total);
    // As a reader's callback (for readers that take a std::function).
    std::function<void(qint64, qint64)> Callback()
    {
        return [this](qint64 done, qint64 total) { Report(done, total); };
    }

    // Tests: called on the worker at every report, before the cancel check.
    static std::function<void(qint64 done, qint64 total)> ReportHook;

private:
    friend bool LoadFileWithProgress(
        QWidget *, const QString &, const std::function<void(TFileLoadProgress &)> &);
    std::atomic<qint64> m_done { 0 };
    std::atomic<qint64> m_total { 0 };
    std::atomic<bool> m_cancelled { false };
};

// How long a read runs before the progress dialog shows (milliseconds); tests set 0.
extern int FileLoadDialogDelay;
// True runs each read straight through on the calling thread: no worker, no wait and no dialog
// (so no Cancel either); reports still reach ReportHook. For tests and fuzz targets that open
// many small files one after another, where a thread and an event loop per file cost far more
// than the read.
extern bool FileLoadInPlace;

// Runs read on a worker and waits for it without blocking the window; until the dialog shows,
// user input is held back, afterwards the dialog is modal. True when read ended normally, false
// when the user cancelled it; any other exception of read is raised again here. label is the
// dialog's text ("Reading workspace file ...").
bool LoadFileWithProgress(
    QWidget *parent, const QString &label, const std::function<void(TFileLoadProgress &)> &read);

} // namespace qd
