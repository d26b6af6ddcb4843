#include "TemporaryJournal.h"

#include "StateFile.h"
#include "StateFileReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd {

namespace {

const QString Prefix = QStringLiteral(".QuarloDesk-");
const QString Marker = QStringLiteral(".qdtmp");
// The longest file name the usual file systems take, in bytes.
constexpr qsizetype NameMax = 255;
// A temporary of another host's copy is left this long after its last change: this host cannot
// tell whether that copy still runs.
constexpr qint64 OtherHostGraceSecs = 24 * 3600;
// Far more than the lines of the saves in flight of any number of copies: a larger journal is
// no journal of this program's, and reading it would hold the start.
constexpr qint64 MaxJournalBytes = 4 * 1024 * 1024;

QMutex journalMutex;
QString journalName;
int journalFd = -1;

QByteArray encodeField(const QByteArray &raw)
{
    return raw.toPercentEncoding("/");
}

// The start time of a process in clock ticks since boot, from /proc; empty when it is not
// running (or cannot be seen).
QByteArray processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold blanks: the fields after its end count.
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0)
        return {};
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    // Field 22 of the line, the 20th after the name.
    return fields.size() > 19 ? fields[19] : QByteArray();
}

const QByteArray &ownIdentity()
{
    static const QByteArray identity = encodeField(QSysInfo::machineHostName().toUtf8()) + ' '
        + QByteArray::number(qint64(::getpid())) + ' ' + processStart(::getpid());
    return identity;
}

void closeJournal()
{
    if (journalFd >= 0)
        ::close(journalFd);
    journalFd = -1;
}

// Without the journal, temporaries a kill leaves behind stay for good: the user hears of it once.
// Told by the callers after the journal's lock is released, as telling may show a box whose
// event loop saves a file.
QString journalUnusable(const QString &why)
{
    return QStringLiteral("The journal of unfinished saves \"%1\" cannot be used: %2. Files left "
                          "behind by an interrupted save may not be cleaned up.")
        .arg(journalName, why);
}

// Something other than a journal of ours stands under its name (a link, a pipe, a device, an
// oversized or unreadable file): it is moved aside, and a proper journal starts anew. The message
// that tells it.
QString setJournalAside(const QString &why)
{
    try {
        const QString aside = SetStateFileAside(journalName);
        return QStringLiteral("The journal of unfinished saves \"%1\" was not used: %2. It was "
                              "moved to \"%3\", and a new journal is kept.")
            .arg(journalName, why, aside);
    } catch (const Exception &e) {
        return journalUnusable(why + QStringLiteral("; ") + e.Message());
    }
}

// The journal open for appending; -1 when there is none (problem then says why, when there
// is a journal name). A journal removed meanwhile is made again, so lines never go to a file
// nobody reads.
int openJournal(QString &problem)
{
    if (journalName.isEmpty())
        return -1;
    struct stat st { };
    if (journalFd >= 0 && (::fstat(journalFd, &st) != 0 || st.st_nlink == 0))
        closeJournal();
    if (journalFd < 0) {
        QString refusal;
        journalFd = OpenStateFile(journalName, true, StateFileLinks::Refuse, refusal);
        if (journalFd < 0) {
            problem = journalUnusable(refusal);
            return -1;
        }
        ::fcntl(journalFd, F_SETFL, ::fcntl(journalFd, F_GETFL) | O_APPEND);
    }
    return journalFd;
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

void append(char kind, const QString &temporary)
{
    const QByteArray line
        = kind + ownIdentity() + ' ' + encodeField(QFile::encodeName(temporary)) + '\n';
    QString problem;
    QString name;
    {
        QMutexLocker lock(&journalMutex);
        const int fd = openJournal(problem);
        if (fd >= 0) {
            // Shared: appends go on side by side (each one write of a whole line), while a
            // clean-up that rewrites the journal waits for them and they for it.
            ::flock(fd, LOCK_SH);
            writeAll(fd, line);
            ::flock(fd, LOCK_UN);
        }
        name = journalName;
    }
    if (!problem.isEmpty())
        ReportStateFileOnce(name, problem);
}

struct Entry {
    QByteArray host, pid, start;
    QString path;
    QByteArray line;
};

bool parse(const QByteArray &line, char &kind, Entry &entry)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 4 || fields[0].size() < 2)
        return false;
    kind = fields[0][0];
    if (kind != '+' && kind != '-')
        return false;
    entry.host = QByteArray::fromPercentEncoding(fields[0].mid(1));
    entry.pid = fields[1];
    entry.start = fields[2];
    entry.path = QFile::decodeName(QByteArray::fromPercentEncoding(fields[3]));
    entry.line = line;
    return true;
}

enum class Verdict { Keep, Drop, Remove };

Verdict judge(const Entry &entry)
{
    const QFileInfo info(entry.path);
    // Only the temporaries' own form, as a file of its own: never a link or anything else.
    struct stat st { };
    if (!QFileInfo(entry.path).isAbsolute() || !IsTemporaryFileName(info.fileName())
        || ::lstat(QFile::encodeName(entry.path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return Verdict::Drop;
    if (entry.host != QSysInfo::machineHostName().toUtf8()) {
        const qint64 age = QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtim.tv_sec);
        return age > OtherHostGraceSecs ? Verdict::Remove : Verdict::Keep;
    }
    bool ok = false;
    const qint64 pid = entry.pid.toLongLong(&ok);
    if (!ok || pid <= 0)
        return Verdict::Drop;
    const QByteArray start = processStart(pid);
    const bool running = start.isEmpty()
        // No /proc to ask: a process of that number still there counts as the writer.
        ? !QFileInfo::exists(QStringLiteral("/proc/self/stat"))
            && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
        : start == entry.start;
    return running ? Verdict::Keep : Verdict::Remove;
}

QByteArray readAllFrom(int fd)
{
    QByteArray bytes;
    char block[65536];
    ::lseek(fd, 0, SEEK_SET);
    while (bytes.size() <= MaxJournalBytes) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(block, n);
    }
    return bytes;
}

} // namespace

void SetTemporaryJournal(const QString &fileName)
{
    QMutexLocker lock(&journalMutex);
    closeJournal();
    journalName = fileName.isEmpty() ? QString() : QFileInfo(fileName).absoluteFilePath();
}

QString TemporaryJournal()
{
    QMutexLocker lock(&journalMutex);
    return journalName;
}

QString TemporaryFileName(const QString &target, const QString &random)
{
    const QFileInfo info(target);
    QString name = info.fileName();
    const auto build = [&] { return Prefix + name + u'.' + random + Marker; };
    while (!name.isEmpty() && QFile::encodeName(build()).size() > NameMax) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return QDir(info.absolutePath()).filePath(build());
}

bool IsTemporaryFileName(const QString &name)
{
    static const QRegularExpression form(
        QStringLiteral("^\\.QuarloDesk-.+\\.[A-Za-z0-9]{6}\\.qdtmp$"),
        QRegularExpression::DotMatchesEverythingOption);
    return form.match(name).hasMatch();
}

void JournalTemporaryMade(const QString &temporary)
{
    append('+', temporary);
}

void JournalTemporaryGone(const QString &temporary)
{
    append('-', temporary);
}

namespace {
QStringList removeJournalled(QString &problem);
} // namespace

QStringList RemoveJournalledTemporaries()
{
    QStringList removed;
    QString problem;
    QString name;
    {
        QMutexLocker lock(&journalMutex);
        name = journalName;
        removed = removeJournalled(problem);
    }
    if (!problem.isEmpty())
        ReportStateFileOnce(name, problem);
    return removed;
}

namespace {

QStringList removeJournalled(QString &problem)
{
    QStringList removed;
    if (journalName.isEmpty())
        return removed;
    QString refusal;
    const int fd = OpenStateFile(journalName, false, StateFileLinks::Refuse, refusal);
    if (fd < 0) {
        if (!refusal.isEmpty())
            problem = setJournalAside(refusal);
        return removed;
    }
    // Marked read-only (no write bit at all): it would refuse the lines of the next saves, also
    // where the superuser could write it anyway.
    struct stat st { };
    if (::fstat(fd, &st) == 0 && (st.st_mode & 0222) == 0) {
        ::close(fd);
        problem = setJournalAside(QStringLiteral("it is read-only"));
        return removed;
    }
    ::flock(fd, LOCK_EX);
    const QByteArray journal
        = st.st_size > MaxJournalBytes ? QByteArray(MaxJournalBytes + 1, ' ') : readAllFrom(fd);
    if (journal.size() > MaxJournalBytes) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
        problem
            = setJournalAside(QStringLiteral("it is larger than %1 bytes").arg(MaxJournalBytes));
        return removed;
    }
    // The last "+" line of each path that no "-" line followed.
    QList<Entry> pending;
    QHash<QString, qsizetype> at;
    for (const QByteArray &line : journal.split('\n')) {
        char kind = 0;
        Entry entry;
        if (!parse(line, kind, entry))
            continue;
        if (const auto found = at.constFind(entry.path); found != at.constEnd()) {
            pending[*found].path.clear();
            at.erase(found);
        }
        if (kind == '+') {
            at.insert(entry.path, pending.size());
            pending.append(entry);
        }
    }
    QByteArray kept;
    for (const Entry &entry : std::as_const(pending)) {
        if (entry.path.isEmpty())
            continue;
        switch (judge(entry)) {
        case Verdict::Keep:
            kept += entry.line + '\n';
            break;
        case Verdict::Remove:
            if (::unlink(QFile::encodeName(entry.path).constData()) == 0)
                removed.append(entry.path);
            break;
        case Verdict::Drop:
            break;
        }
    }
    // Rewritten in place, so a running copy appending through its own descriptor goes on
    // appending to the same file.
    if (::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0)
        writeAll(fd, kept);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return removed;
}

} // namespace

} // namespace qd
