/*
 * Runs a background thread that watches directory trees with inotify and reports which of the
 * listed root directories changed. The constructor splits the ";"-list, makes an eventfd used only
 * for waking, and starts the thread at once. run adds a watch for each root and every subdirectory
 * below it, then polls the inotify descriptor and the wake descriptor. It drains all pending
 * events, follows new subdirectories, gathers the root indexes whose trees changed and reports
 * each of them once per batch. Terminate sets the stop flag and writes to the eventfd so that poll
 * returns.
 */
#include "platform/DirChangeNotify.h"

#include "classlib/StringTools.h"
#include "classlib/ThreadHandOver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace qd {

namespace {

// Poll timeout: the loop tests the stop flags at least this often, even without a wake descriptor.
constexpr int WaitTimeoutMs = 1000;
// These events make up the name changes that nfFileNameChange and nfDirNameChange ask for;
// IN_ISDIR tells which of the two applies.
constexpr quint32 NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Always asked for, so that new subdirectories are followed and gone ones forgotten.
constexpr quint32 FollowEvents = IN_CREATE | IN_MOVED_TO;

} // namespace

TDirWaitThread::TDirWaitThread(
    const QString &directories, ChangeHandler onChange, TNotifyFilter filter, QObject *parent)
    : QThread(parent)
    , m_onChange(std::move(onChange))
    , m_filter(filter)
{
    // An empty string gives no directories, and run then returns at once.
    if (!directories.isEmpty()) {
        for (const QString &entry : SplitString(directories, QStringLiteral(";")))
            m_directories.append(entry.trimmed());
    }
    // On failure m_wakeFd stays negative: Terminate writes nothing and the loop notices the stop
    // flag only at the next timeout.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    start();
}

TDirWaitThread::~TDirWaitThread()
{
    // Asking first makes the thread leave poll at once, so the wait below does not last up to a
    // second.
    Terminate();
    wait();
    ThreadJoined(this);
    // Closed only after wait, because run polls this descriptor until it ends.
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TDirWaitThread::Terminate()
{
    m_stop = true;
    requestInterruption();
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        // The counter is never read, so after this write the descriptor stays readable and every
        // later poll returns at once until the loop sees m_stop.
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

quint32 TDirWaitThread::InotifyMask(TNotifyFilter filter)
{
    // The follow events are always set, so new subdirectories are seen whatever the filter.
    // Matches decides whether they count: with nfSizeChange alone a newly created file arrives but
    // is not reported.
    quint32 mask = FollowEvents;
    if (filter & (nfFileNameChange | nfDirNameChange))
        mask |= NameEvents;
    if (filter & (nfAttributeChange | nfSecurityChange))
        mask |= IN_ATTRIB;
    if (filter & nfSizeChange)
        mask |= IN_MODIFY;
    if (filter & nfWriteChange)
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    return mask;
}

bool TDirWaitThread::Matches(quint32 eventMask, TNotifyFilter filter)
{
    // A name event counts for the file flag or the directory flag, never both.
    const bool isDirectory = eventMask & IN_ISDIR;
    if (eventMask & NameEvents) {
        if (isDirectory ? filter.testFlag(nfDirNameChange) : filter.testFlag(nfFileNameChange))
            return true;
    }
    if ((eventMask & IN_ATTRIB) && (filter & (nfAttributeChange | nfSecurityChange)))
        return true;
    if ((eventMask & IN_MODIFY) && (filter & (nfSizeChange | nfWriteChange)))
        return true;
    if ((eventMask & IN_CLOSE_WRITE) && filter.testFlag(nfWriteChange))
        return true;
    return false;
}

void TDirWaitThread::addTree(int inotifyFd, const QString &path, int root, bool reportExisting,
    QHash<int, Watch> &watches, QList<int> &changed)
{
    // Walks the tree breadth-first with its own queue instead of recursion.
    QStringList pending { path };
    while (!pending.isEmpty()) {
        const QString directory = pending.takeFirst();
        const QByteArray native = QFile::encodeName(directory);
        // IN_ONLYDIR refuses a path that is not a directory, and IN_DONT_FOLLOW refuses to follow
        // a symbolic link at the path itself.
        const int wd = ::inotify_add_watch(
            inotifyFd, native.constData(), InotifyMask(m_filter) | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd < 0)
            continue; // gone already, not readable, or the watch limit reached
        // inotify gives back the same descriptor for a directory that is already watched, so a
        // directory under two listed roots collects both root indexes.
        Watch &watch = watches[wd];
        watch.path = directory;
        if (!watch.roots.contains(root))
            watch.roots.append(root);
        QDir dir(directory);
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // A directory made while the watcher looked away may already hold what the user
        // made in it: that is a change of the tree too.
        if (reportExisting && !entries.isEmpty() && !changed.contains(root))
            changed.append(root);
        for (const QFileInfo &entry : entries) {
            // Symbolic links to directories are not followed, so a link cannot pull the walk into
            // a loop.
            if (entry.isDir() && !entry.isSymLink())
                pending.append(entry.filePath());
        }
    }
}

void TDirWaitThread::run()
{
    const ThreadRunScope scope(this);
    if (m_directories.isEmpty())
        return;
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        return;
    QHash<int, Watch> watches;
    QList<int> ignored;
    // The index i is what each watch records, and what report later uses to find the listed
    // directory again.
    for (int i = 0; i < m_directories.size(); ++i) {
        const QString &directory = m_directories.at(i);
        if (directory.isEmpty() || !QFileInfo(directory).isDir())
            continue;
        // The list that collects existing entries is thrown away here, so directories found at
        // start-up are not reported as changes.
        addTree(fd, QDir::cleanPath(QFileInfo(directory).absoluteFilePath()), i, false, watches,
            ignored);
    }
    // With nothing watched the thread ends, and Watching stays false.
    if (watches.isEmpty()) {
        ::close(fd);
        return;
    }
    m_watching = true;

    // Aligned so that each event header can be read in place; one read may bring many events.
    alignas(struct inotify_event) char buffer[16 * 1024];
    while (!m_stop && !isInterruptionRequested()) {
        pollfd fds[2] = { { fd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        const int ready = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, WaitTimeoutMs);
        if (ready < 0 && errno != EINTR)
            break;
        // A timeout, or a wake-up from the eventfd alone, goes back to test the stop flags.
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        QList<int> changed;
        // Reads until the non-blocking descriptor is empty, so a burst of events reports each root
        // once.
        for (;;) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                // Each record is a header followed by len bytes of name, so the next record starts
                // right after the name.
                offset += sizeof(inotify_event) + event->len;
                // inotify sends IN_IGNORED once a watch is gone (for example, its directory was
                // deleted), and the watch is forgotten.
                if (event->mask & IN_IGNORED) {
                    watches.remove(event->wd);
                    continue;
                }
                const auto it = watches.constFind(event->wd);
                if (it == watches.constEnd())
                    continue;
                // Copied, because addTree below may insert into the hash and leave the iterator
                // invalid.
                const Watch watch = *it;
                // A subdirectory created or moved in is watched with reportExisting set, so
                // anything already made inside it counts too.
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))
                    && event->len > 0) {
                    const QString child
                        = watch.path + u'/' + QFile::decodeName(QByteArray(event->name));
                    for (int root : watch.roots)
                        addTree(fd, child, root, true, watches, changed);
                }
                if (Matches(event->mask, m_filter)) {
                    for (int root : watch.roots) {
                        if (!changed.contains(root))
                            changed.append(root);
                    }
                }
            }
        }
        // Sorted, so the reports go out in the order of m_directories.
        std::sort(changed.begin(), changed.end());
        for (int root : changed)
            report(root);
    }
    ::close(fd);
}

void TDirWaitThread::report(int root)
{
    if (!m_onChange)
        return;
    // The path is copied into the lambda by value.
    const QString directory = m_directories.at(root);
    // The handler runs on the thread this object belongs to (the GUI thread); the thread does
    // not wait for it, and a call still queued when the object goes is dropped.
    PostCall(this, [this, directory] {
        // The handler is tested again when the posted call runs.
        if (m_onChange)
            m_onChange(this, directory);
    });
}

} // namespace qd
