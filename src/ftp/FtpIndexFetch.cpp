// The index file of a listed folder, fetched after the listing as background work: the user
// never waits for it, and a command of the user's abandons it.
#include "ftp/Ftp.h"

#include "ftp/FtpCache.h"
#include "ftp/FtpIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace qd {

const QStringList &TMFtp::IndexFileNames()
{
    // Archives' own index lists first, then the description files of DOS tools and bulletin
    // boards, which use the "name description" layout.
    static const QStringList names { QStringLiteral("00index.txt"), QStringLiteral("00_index.txt"),
        QStringLiteral("00-index.txt"), QStringLiteral("00index"), QStringLiteral("index.txt"),
        QStringLiteral("index"), QStringLiteral("descript.ion"), QStringLiteral("files.bbs") };
    return names;
}

QString TMFtp::IndexFileName(const TMFtpFileInfoList &files)
{
    QString best;
    qsizetype bestRank = IndexFileNames().size();
    for (int row = 0; row < files.Count(); ++row) {
        const QString &name = files.Name(row);
        if (name.size() > 12)
            continue;
        const qsizetype rank = IndexFileNames().indexOf(name.toLower());
        if (rank < 0 || rank >= bestRank)
            continue;
        bool known = false;
        const qint64 size = files.Size(row).toLongLong(&known);
        if (known && size > MaxIndexTextLength)
            continue;
        best = name;
        bestRank = rank;
    }
    return best;
}

void TMFtp::QueueIndexFetch()
{
    if (!std::exchange(m_indexCandidate, false))
        return;
    // After the listeners of the listing had their turn: a command one of them gives goes first.
    const QString folder = m_currentDirectory;
    QMetaObject::invokeMethod(
        this, [this, folder] { StartIndexFetch(folder); }, Qt::QueuedConnection);
}

void TMFtp::StartIndexFetch(const QString &folder)
{
    if (m_busy || !m_loggedIn || !m_controlConnected || m_indexFetch != IndexFetch::None
        || folder != m_currentDirectory)
        return;
    const QString name = IndexFileName(m_files);
    if (name.isEmpty())
        return;
    // An index file fetched before, listed with the same size and date, and no older than the
    // listing cache keeps a listing, is read again from memory rather than from the server.
    const int row = m_files.IndexOf(name);
    const QString key = IndexMemoKey(folder, name);
    const auto memo = m_indexMemo.constFind(key);
    if (memo != m_indexMemo.cend() && memo->size == m_files.Size(row)
        && memo->date == m_files.DateTime(row) && CacheExpire > 0
        && memo->fetched.secsTo(QDateTime::currentDateTimeUtc()) < qint64(CacheExpire) * 86400) {
        m_reporter.Info(FtpInfo::Debug,
            QStringLiteral("The index file %1 is unchanged: its descriptions are taken from "
                           "the last time it was read")
                .arg(name));
        m_remoteName = name;
        m_indexText = memo->text;
        ApplyIndexText();
        return;
    }
    m_indexFetch = IndexFetch::Running;
    m_indexFolder = folder;
    m_indexArrived = false;
    m_noopTimer->stop();
    m_reporter.SetBackground(true);
    BeginTransfer(TransferKind::Download);
    m_toText = true;
    m_remoteName = name;
    TypeThen([this] { StartRetr(false); });
}

bool TMFtp::AbandonIndexFetch()
{
    // From here on a failure is the user's concern: the user's command waits for it.
    m_indexFetch = IndexFetch::Abandoning;
    m_reporter.SetBackground(false);
    // With the transfer still under way it is stopped; otherwise its end is already queued.
    if (m_kind != TransferKind::None && !m_closeDataPending) {
        if ((m_continuation || m_outgoingContinuation) && !m_preliminaryWanted) {
            // A step before the transfer command (TYPE, PORT, PASV) awaits its reply: that reply
            // ends the fetch and nothing more goes out. An ABOR would cross a PORT the server is
            // acting on, and some servers then answer only one of the two.
            Continuation end = [this](const QString &) {
                CloseDataSockets();
                DiscardStream();
                m_kind = TransferKind::None;
                PostDone();
            };
            (m_outgoingContinuation ? m_outgoingContinuation : m_continuation) = std::move(end);
        } else {
            StopTransfer(false);
        }
    }
    // The server answers the stop (or the control time-out ends the session): the replies that
    // belong to the fetch are read before the user's command goes out.
    QPointer<TMFtp> self(this);
    while (self && m_indexFetch != IndexFetch::None)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return self && m_controlConnected;
}

void TMFtp::IndexFetchDone()
{
    const bool arrived = m_indexFetch == IndexFetch::Running && m_indexArrived
        && m_indexFolder == m_currentDirectory;
    EndIndexFetch();
    if (m_noopSeconds > 0 && m_loggedIn)
        m_noopTimer->start();
    if (!arrived)
        return;
    const int row = m_files.IndexOf(m_remoteName);
    if (row >= 0) {
        // Bounded: a session that reads many large index files keeps the latest only.
        qint64 kept = m_indexText.size();
        for (const IndexMemo &memo : std::as_const(m_indexMemo))
            kept += memo.text.size();
        if (kept > MaxIndexMemoChars)
            m_indexMemo.clear();
        m_indexMemo.insert(IndexMemoKey(m_currentDirectory, m_remoteName),
            IndexMemo { m_files.Size(row), m_files.DateTime(row), m_indexText,
                QDateTime::currentDateTimeUtc() });
    }
    ApplyIndexText();
}

QString TMFtp::IndexMemoKey(const QString &folder, const QString &name) const
{
    return QStringLiteral("%1\n%2\n%3\n%4\n%5")
        .arg(Server(), QString::number(Port()), Username, folder, name);
}

void TMFtp::ApplyIndexText()
{
    if (!ParseIndexFile(m_indexText, m_folders, m_files)) {
        m_reporter.Info(FtpInfo::Debug,
            QStringLiteral("The index file %1 was not read: it is too large").arg(m_remoteName));
        return;
    }
    if (Cache) {
        SaveListingCache(
            CacheFileName(Server(), Username, m_currentDirectory, Port(), true), m_folders);
        SaveListingCache(
            CacheFileName(Server(), Username, m_currentDirectory, Port(), false), m_files);
    }
    FireEvent(OnIndexFileReceived);
    Notify(FtpNotify::IndexFileReceived);
}

void TMFtp::EndIndexFetch()
{
    m_indexFetch = IndexFetch::None;
    m_indexArrived = false;
    m_reporter.SetBackground(false);
}

} // namespace qd
