#include "StateFile.h"

#include "Exception.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <map>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString notRegular(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link, not a regular file");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("it is a pipe (FIFO), not a regular file");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("it is a folder, not a regular file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("it is a device, not a regular file");
    return QStringLiteral("it is not a regular file");
}

// Opens without blocking and, when asked, without following a link; the descriptor is then
// switched back to blocking reads and writes, as a regular file never blocks anyway.
int openChecked(
    const QString &fileName, int flags, StateFileLinks links, QString &refusal, bool &exists)
{
    const QByteArray name = QFile::encodeName(fileName);
    flags |= O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == StateFileLinks::Refuse)
        flags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    struct stat st { };
    if (fd < 0) {
        const int error = errno;
        exists = ::lstat(name.constData(), &st) == 0;
        if (!exists) {
            // Nothing there is no fault for a reader; one that meant to create it is told why.
            if (flags & O_CREAT)
                refusal = systemError(error);
            return -1;
        }
        // O_NOFOLLOW refuses a link with ELOOP; say what stands there instead.
        refusal = (error == ELOOP || error == ENXIO || error == ENODEV) ? notRegular(st)
                                                                        : systemError(error);
        return -1;
    }
    exists = true;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refusal = notRegular(st);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

StateFileContents ReadStateFile(const QString &fileName, qint64 maxBytes, StateFileLinks links)
{
    StateFileContents contents;
    if (fileName.isEmpty())
        return contents;
    const int fd = openChecked(fileName, O_RDONLY, links, contents.refusal, contents.exists);
    if (fd < 0)
        return contents;
    struct stat st { };
    ::fstat(fd, &st);
    const QString tooLarge = QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
    if (st.st_size > maxBytes) {
        contents.refusal = tooLarge;
        ::close(fd);
        return contents;
    }
    // As much as the file holds and one byte more, so that one grown since fstat is seen.
    QByteArray bytes(qsizetype(std::min<qint64>(st.st_size, maxBytes) + 1), Qt::Uninitialized);
    qsizetype done = 0;
    while (true) {
        if (done == bytes.size()) {
            if (done > maxBytes)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            contents.refusal = systemError(errno);
            ::close(fd);
            return contents;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done > maxBytes) {
        contents.refusal = tooLarge;
        return contents;
    }
    bytes.truncate(done);
    contents.bytes = std::move(bytes);
    return contents;
}

int OpenStateFile(
    const QString &fileName, bool createIfMissing, StateFileLinks links, QString &refusal)
{
    bool exists = false;
    return openChecked(fileName, O_RDWR | (createIfMissing ? O_CREAT : 0), links, refusal, exists);
}

QString SetStateFileAside(const QString &fileName)
{
    QString aside = fileName + QStringLiteral(".damaged");
    struct stat st { };
    for (int n = 2; ::lstat(QFile::encodeName(aside).constData(), &st) == 0; ++n)
        aside = fileName + QStringLiteral(".damaged.%1").arg(n);
    // rename moves the entry itself: a link stays a link, pointing where it pointed.
    if (::rename(QFile::encodeName(fileName).constData(), QFile::encodeName(aside).constData())
        != 0)
        throw Exception(QStringLiteral("Cannot move \"%1\" aside to \"%2\". %3")
                            .arg(fileName, aside, systemError(errno)));
    return aside;
}

namespace {

// The files this process holds locked, by device and inode, with the thread that holds each.
// flock belongs to an open file, so a second lock of a file this thread already holds (a list
// that locks its file and then saves it through the ini file, which locks it too) would wait on
// itself; it is granted as part of the first instead.
struct HeldFile {
    Qt::HANDLE thread = nullptr;
    int depth = 0;
};
QMutex heldFilesMutex;
std::map<std::pair<dev_t, ino_t>, HeldFile> heldFiles;

} // namespace

StateFileLock::StateFileLock(const QString &fileName, bool createIfMissing, int waitMs)
{
    const QByteArray name = QFile::encodeName(fileName);
    QElapsedTimer waited;
    waited.start();
    while (true) {
        int fd = -1;
        do {
            fd = ::open(name.constData(),
                O_RDONLY | (createIfMissing ? O_CREAT : 0) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return;
        struct stat held { };
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return;
        }
        {
            const QMutexLocker guard(&heldFilesMutex);
            const auto it = heldFiles.find({ held.st_dev, held.st_ino });
            if (it != heldFiles.end() && it->second.thread == QThread::currentThreadId()) {
                ++it->second.depth;
                ::close(fd);
                m_nested = true;
                m_key = it->first;
                return;
            }
        }
        // Tried without blocking, so a holder that never lets go costs a bounded wait.
        bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        while (!locked && waited.elapsed() < waitMs) {
            QThread::msleep(5);
            locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        }
        if (!locked) {
            ::close(fd);
            return;
        }
        // Still the file the name stands for: a copy that held the lock may have replaced it.
        struct stat now { };
        if (::stat(name.constData(), &now) == 0 && now.st_dev == held.st_dev
            && now.st_ino == held.st_ino) {
            m_fd = fd;
            m_key = { held.st_dev, held.st_ino };
            const QMutexLocker guard(&heldFilesMutex);
            heldFiles[m_key] = { QThread::currentThreadId(), 1 };
            return;
        }
        ::close(fd);
        if (waited.elapsed() >= waitMs)
            return;
    }
}

StateFileLock::~StateFileLock()
{
    Release();
}

void StateFileLock::Release()
{
    if (m_fd < 0 && !m_nested)
        return;
    {
        const QMutexLocker guard(&heldFilesMutex);
        const auto it = heldFiles.find(m_key);
        if (it != heldFiles.end() && --it->second.depth == 0)
            heldFiles.erase(it);
    }
    if (m_fd >= 0)
        ::close(m_fd); // closing lets the lock go
    m_fd = -1;
    m_nested = false;
}

} // namespace qd
