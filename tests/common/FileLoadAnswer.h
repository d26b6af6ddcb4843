#pragma once

// Drives the progress dialog of the next document read (shell/FileLoad.h): the dialog shows at
// once, and with cancel the reader is held on the worker at its first report until Cancel has
// been clicked, so that a file of any size is cancelled mid-read. With holdUntilShown (and no
// cancel) the reader is held there until the dialog has shown and then goes on, so that a small
// file is read to its end behind the dialog as a large one is. Records the reader's thread and
// what the dialog said.

#include "shell/FileLoad.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>
#include <mutex>

namespace qd::test {

class FileLoadAnswer {
public:
    explicit FileLoadAnswer(bool cancel, bool holdUntilShown = false)
        : m_cancel(cancel)
        , m_hold(cancel || holdUntilShown)
        , m_oldDelay(FileLoadDialogDelay)
    {
        FileLoadDialogDelay = 0;
        std::shared_future<void> clicked = m_clicked.get_future().share();
        TFileLoadProgress::ReportHook = [this, clicked](qint64, qint64) {
            bool first = false;
            {
                const std::lock_guard lock(m_lock);
                first = !m_reported;
                m_reported = true;
                m_readerThread = QThread::currentThread();
            }
            if (first && m_hold)
                clicked.wait_for(std::chrono::seconds(20));
        };
        QObject::connect(&m_poll, &QTimer::timeout, [this] { look(); });
        m_poll.start(5);
        // The text is taken when the dialog shows, however soon the read ends after it.
        qApp->installEventFilter(&m_shown);
    }
    ~FileLoadAnswer()
    {
        qApp->removeEventFilter(&m_shown);
        TFileLoadProgress::ReportHook = nullptr;
        FileLoadDialogDelay = m_oldDelay;
        if (m_hold && !m_answered)
            m_clicked.set_value();
    }
    FileLoadAnswer(const FileLoadAnswer &) = delete;
    FileLoadAnswer &operator=(const FileLoadAnswer &) = delete;

    // The thread the reader reported from; null when it never reported.
    QThread *ReaderThread()
    {
        const std::lock_guard lock(m_lock);
        return m_readerThread;
    }
    // The progress dialog's text while it showed; empty when it never showed.
    QString DialogText() const { return m_shown.text; }

private:
    void look()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QProgressDialog *>(w);
            if (!dialog || !dialog->isVisible() || m_answered)
                continue;
            if (!m_hold)
                continue;
            if (m_cancel)
                for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                    if (button->text() == QStringLiteral("Cancel"))
                        button->click();
            m_answered = true;
            m_clicked.set_value();
        }
    }

    const bool m_cancel;
    const bool m_hold; // the reader waits at its first report until the dialog shows
    const int m_oldDelay;
    std::promise<void> m_clicked;
    std::mutex m_lock;
    bool m_reported = false; // under m_lock
    QThread *m_readerThread = nullptr; // under m_lock
    bool m_answered = false;
    struct ShowWatch : QObject {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show) {
                if (auto *dialog = qobject_cast<QProgressDialog *>(watched))
                    text = dialog->labelText();
            }
            return false;
        }
        QString text;
    } m_shown;
    QTimer m_poll;
};

} // namespace qd::test
