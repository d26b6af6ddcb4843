#include "script/QueryThread.h"

#include <QThread>

namespace qd {

void TQueryThread::synchronize(const std::function<void(TScriptHost &host)> &call)
{
    if (QThread::currentThread() == thread()) {
        // Called on the GUI thread itself (the constructor): no waiting.
        if (!m_hostDetached && m_host)
            call(*m_host);
        return;
    }
    // A detached job runs nothing and lets this thread go on at once.
    m_context->Call([this, &call] {
        if (!m_host)
            return;
        deliverOutput();
        call(*m_host);
    });
}

void TQueryThread::post(std::function<void(TScriptHost &host)> call)
{
    if (QThread::currentThread() == thread()) {
        if (!m_hostDetached && m_host)
            call(*m_host);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_syncMutex);
        m_syncDone.wait(lock, [&] { return m_hostDetached || m_callsInFlight < MaxCallsInFlight; });
        if (m_hostDetached)
            return;
        ++m_callsInFlight;
    }
    // Dropped unrun once the host is detached; nothing waits for the count any more then.
    m_context->Post([this, call = std::move(call)] {
        if (m_host) {
            try {
                deliverOutput();
                call(*m_host);
            } catch (...) {
                // Output and status only: nothing the run depends on.
            }
        }
        std::lock_guard<std::mutex> lock(m_syncMutex);
        --m_callsInFlight;
        m_syncDone.notify_all();
    });
}

void TQueryThread::showRunStatus(const QString &text)
{
    if (m_statusShown && text == m_lastStatus)
        return;
    m_statusShown = true;
    m_lastStatus = text;
    post([text](TScriptHost &host) { host.ShowRunStatus(text); });
}

void TQueryThread::DetachHost()
{
    {
        std::lock_guard<std::mutex> lock(m_syncMutex);
        m_hostDetached = true;
        m_host = nullptr;
    }
    m_syncDone.notify_all();
    m_job->Detach();
}

void TQueryThread::deliverOutput()
{
    QStringList lines;
    {
        std::lock_guard<std::mutex> lock(m_syncMutex);
        lines.swap(m_outbox);
        m_outboxScheduled = false;
    }
    if (lines.isEmpty() || m_hostDetached || !m_host)
        return;
    try {
        m_host->AppendTextOutput(lines, m_settings.ScreenBufferSize);
    } catch (...) {
        // Output only: neither the run nor the call that follows depends on it.
    }
}

void TQueryThread::finishedOnGuiThread()
{
    m_outputTimer->stop();
    deliverOutput();
    TScriptHost *host = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_syncMutex);
        host = m_hostDetached ? nullptr : m_host;
    }
    if (host)
        host->QueryThreadFinished();
    deleteLater();
}

} // namespace qd
