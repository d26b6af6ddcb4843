#include "DbfHistoryFiles.h"

#include "classlib/BackgroundJob.h"
#include "classlib/StateFile.h"
#include "classlib/TextFile.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd {

using namespace dbf;

namespace {

QString baseName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// rename(2) replaces the target in one step, which QFile::rename refuses to do.
void replaceFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw EDbfError(
            QStringLiteral("%1: cannot be renamed to %2: %3")
                .arg(baseName(from), baseName(to), QString::fromLocal8Bit(std::strerror(errno))));
}

// Thrown through a pack when the test hook stops it, so no clean-up runs.
struct PackStopped { };

// Copies of the descriptors of the files a pack's renames replace, closed on a worker thread:
// the last close frees a replaced file's blocks and cached pages, which for a big history takes
// longer than a frame.
class ReplacedFiles {
public:
    ReplacedFiles() = default;
    ReplacedFiles(const ReplacedFiles &) = delete;
    ReplacedFiles &operator=(const ReplacedFiles &) = delete;
    ~ReplacedFiles()
    {
        for (int fd : m_fds)
            CloseInBackground(fd);
    }
    void hold(const QFile &file)
    {
        if (file.isOpen())
            m_fds.push_back(::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0));
    }

private:
    std::vector<int> m_fds;
};

} // namespace

std::function<void(DbfHistoryFiles::PackStep)> &DbfHistoryFiles::packStepHook()
{
    static std::function<void(PackStep)> hook;
    return hook;
}

DbfHistoryFiles::DbfHistoryFiles() = default;

DbfHistoryFiles::~DbfHistoryFiles()
{
    close();
}

QString DbfHistoryFiles::memoPathFor(const QString &tablePath)
{
    const QFileInfo info(tablePath);
    const QString name = info.suffix().isEmpty()
        ? info.fileName() + QStringLiteral(".dbt")
        : info.fileName().left(info.fileName().size() - info.suffix().size())
            + QStringLiteral("dbt");
    return info.dir().filePath(name);
}

QString DbfHistoryFiles::pendingPathFor(const QString &path)
{
    return path + QStringLiteral(".pack");
}

void DbfHistoryFiles::close()
{
    m_pending.reset();
    m_table.close();
    m_memo.close();
    m_open = false;
    m_pages.clear();
    unmapEntries();
    m_count = 0;
    m_liveCount = 0;
    m_checkedFrom = 0;
    m_memoSizeAtOpen = 0;
    m_nextFree = FirstFreeBlock;
}

void DbfHistoryFiles::fileError(const QFile &file, const QString &what) const
{
    throw EDbfError(
        QStringLiteral("%1: %2: %3").arg(baseName(file.fileName()), what, file.errorString()));
}

void DbfHistoryFiles::readInto(QFile &file, qint64 offset, qint64 length, char *into)
{
    // pread leaves the file's position alone: one system call where a seek and a read take two.
    qint64 done = 0;
    while (done < length) {
        const ssize_t n
            = ::pread(file.handle(), into + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EDbfError(QStringLiteral("%1: cannot read %2 bytes at offset %3")
                                .arg(baseName(file.fileName()))
                                .arg(length)
                                .arg(offset));
        done += n;
    }
}

QByteArray DbfHistoryFiles::readAt(QFile &file, qint64 offset, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    readInto(file, offset, length, bytes.data());
    return bytes;
}

void DbfHistoryFiles::writeAt(QFile &file, qint64 offset, const QByteArray &bytes)
{
    if (!file.seek(offset) || file.write(bytes) != bytes.size() || !file.flush())
        fileError(file, QStringLiteral("cannot write"));
}

void DbfHistoryFiles::finishPendingPack(const QString &tablePath, const QString &memoPath)
{
    const QString pendingTable = pendingPathFor(tablePath);
    const QString pendingMemo = pendingPathFor(memoPath);
    if (QFile::exists(pendingTable)) {
        // The temporary table is written only after the temporary memo file is complete, so
        // the new pair is whole: the memo file may already have been renamed.
        if (QFile::exists(pendingMemo))
            replaceFile(pendingMemo, memoPath);
        replaceFile(pendingTable, tablePath);
    } else if (QFile::exists(pendingMemo) && !QFile::remove(pendingMemo)) {
        throw EDbfError(QStringLiteral("%1: an unfinished pack left it and it cannot be removed")
                            .arg(baseName(pendingMemo)));
    }
}

void DbfHistoryFiles::open(const QString &tablePath)
{
    close();
    m_tablePath = tablePath;
    m_memoPath = memoPathFor(tablePath);
    // Two copies starting at once must not both make the pair, nor finish each other's renames:
    // the table is locked first (an empty one is made to hold the lock when there is none) and
    // the files are looked at under the lock.
    const StateFileLock lock(m_tablePath, !QFile::exists(m_memoPath));
    finishPendingPack(m_tablePath, m_memoPath);
    const QFileInfo table(m_tablePath);
    const bool haveMemo = QFile::exists(m_memoPath);
    // An empty table without a memo file is only the lock's (or one whose making was cut short).
    const bool haveTable = table.exists() && (haveMemo || table.size() > 0);
    if (!haveTable && !haveMemo) {
        startPack(false, {}, {});
        packMore(0);
    } else if (haveTable != haveMemo) {
        const QString missing = haveTable ? m_memoPath : m_tablePath;
        const QString present = haveTable ? m_tablePath : m_memoPath;
        throw EDbfError(QStringLiteral("%1: the file is missing while %2 exists")
                            .arg(baseName(missing), baseName(present)));
    }
    openChecked();
}

void DbfHistoryFiles::openChecked()
{
    m_table.setFileName(m_tablePath);
    m_memo.setFileName(m_memoPath);
    try {
        // Unbuffered: every read and write is at a place of its own, and a buffer would read
        // many kilobytes around the eight bytes of a memo value's head.
        if (!m_table.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            fileError(m_table, QStringLiteral("cannot open"));
        if (!m_memo.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            fileError(m_memo, QStringLiteral("cannot open"));
        // A pipe or a device under either name would be read without end or hold the program.
        for (const QFile *file : { &m_table, &m_memo }) {
            struct stat st { };
            if (::fstat(file->handle(), &st) != 0 || !S_ISREG(st.st_mode))
                throw EDbfError(
                    QStringLiteral("%1: it is not a regular file").arg(baseName(file->fileName())));
        }
        m_tableName = baseName(m_tablePath);
        m_memoName = baseName(m_memoPath);
        const QString &tableName = m_tableName;
        const QByteArray header = m_table.read(HeaderLength);
        const quint32 count = decodeTableHeader(header, tableName);
        const qint64 needed = HeaderLength + qint64(count) * RecordLength;
        if (m_table.size() < needed)
            throw EDbfError(QStringLiteral("%1: the header counts %2 records but the file holds %3")
                                .arg(tableName)
                                .arg(count)
                                .arg((m_table.size() - HeaderLength) / RecordLength));
        const quint32 counter = decodeMemoHeader(m_memo.read(BlockSize), m_memoName);
        m_memoSizeAtOpen = m_memo.size();
        // Never hand out a block a value may occupy, whatever the counter says: every value a
        // record may refer to lies within the file.
        const qint64 fileBlocks = (m_memoSizeAtOpen + BlockSize - 1) / BlockSize;
        m_nextFree = quint32(qBound<qint64>(counter, fileBlocks, 0xFFFFFFFFLL));
        m_count = count;
        mapEntries(count);
    } catch (...) {
        close();
        throw;
    }
    m_open = true;
}

void DbfHistoryFiles::checkRecords(quint32 first, quint32 count)
{
    const QByteArray bytes = readAt(
        m_table, HeaderLength + qint64(first) * RecordLength, qint64(count) * RecordLength);
    // The records are decoded first, then checked in order with the heads of their memo values,
    // which are read a run of neighbouring values at a time: in a history written in order the
    // values of a piece of records lie together, and one read of them all costs about as much
    // as one read of eight bytes, where a read per record would make the system calls most of
    // the check's cost. A fault is raised at the first record that has one, as if each record
    // were checked on its own.
    struct Decoded {
        quint32 index;
        Entry entry;
        quint32 memoBlock; // 0 when there is no value to check
    };
    std::vector<Decoded> decoded;
    decoded.reserve(count);
    std::optional<EDbfError> decodeFault;
    for (quint32 k = 0; k < count; ++k) {
        const quint32 index = first + k;
        if (slot(index).checked)
            continue;
        try {
            const Record record
                = decodeRecordHead(bytes.constData() + k * RecordLength, index + 1, m_tableName);
            Decoded d { index, {}, 0 };
            d.entry.deleted = record.deleted;
            d.entry.runDay
                = record.runDate.isValid() ? qint32(record.runDate.toJulianDay()) : NoRunDay;
            // A deleted record's memo value is never read again, so only live ones must hold.
            if (!record.deleted)
                d.memoBlock = record.memoBlock;
            decoded.push_back(d);
        } catch (const EDbfError &e) {
            // Raised once the records before it are checked.
            decodeFault = e;
            break;
        }
    }

    // Records appended since opening are checked when written, so every record read here was in
    // the files at opening and its value must lie within the memo file as it was then.
    const auto within = [this](quint32 block) {
        return qint64(block) * BlockSize + MemoValueHeader <= m_memoSizeAtOpen;
    };
    qint64 spanStart = 0, spanEnd = 0; // the part of the memo file in m_memoSpan
    for (size_t i = 0; i < decoded.size(); ++i) {
        Decoded &d = decoded[i];
        if (d.memoBlock != 0) {
            const qint64 at = qint64(d.memoBlock) * BlockSize;
            if (!within(d.memoBlock))
                throw EDbfError(QStringLiteral("%1: block %2 of record %3 is outside the memo file")
                                    .arg(m_memoName)
                                    .arg(d.memoBlock)
                                    .arg(d.index + 1));
            if (at < spanStart || at + MemoValueHeader > spanEnd) {
                // Read from this value's head to the head of the last of the values after it
                // that follow in the file within the span's bound.
                spanStart = at;
                spanEnd = at + MemoValueHeader;
                for (size_t j = i + 1; j < decoded.size(); ++j) {
                    const quint32 block = decoded[j].memoBlock;
                    if (block == 0)
                        continue;
                    const qint64 next = qint64(block) * BlockSize + MemoValueHeader;
                    if (next < spanEnd || next - spanStart > MemoSpanBytes || !within(block))
                        break;
                    spanEnd = next;
                }
                m_memoSpan.resize(spanEnd - spanStart);
                readInto(m_memo, spanStart, spanEnd - spanStart, m_memoSpan.data());
            }
            const char *head = m_memoSpan.constData() + (at - spanStart);
            if (std::memcmp(head, "\xFF\xFF\x08\x00", 4) != 0)
                throw EDbfError(
                    QStringLiteral("%1: block %2 of record %3 does not start with FF FF 08 00")
                        .arg(m_memoName)
                        .arg(d.memoBlock)
                        .arg(d.index + 1));
            const quint32 length = qFromLittleEndian<quint32>(head + 4);
            if (length < MemoValueHeader || at + length > m_memoSizeAtOpen)
                throw EDbfError(
                    QStringLiteral("%1: the value at block %2 of record %3 has length %4, "
                                   "past the end of the file")
                        .arg(m_memoName)
                        .arg(d.memoBlock)
                        .arg(d.index + 1)
                        .arg(length));
            d.entry.memoBlock = d.memoBlock;
            d.entry.memoLength = length - MemoValueHeader;
        }
        d.entry.checked = true;
        slot(d.index) = d.entry;
        if (!d.entry.deleted)
            ++m_liveCount;
    }
    if (decodeFault)
        throw *decodeFault;
}

void DbfHistoryFiles::mapEntries(quint32 count)
{
    static_assert(std::is_trivially_destructible_v<Entry> && std::is_trivially_copyable_v<Entry>);
    if (count == 0)
        return;
    const size_t bytes = size_t(count) * sizeof(Entry);
    void *at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without the mapping the records get pages of their own, as appended ones do.
    if (at == MAP_FAILED)
        return;
    m_mapped.entries = static_cast<Entry *>(at);
    m_mapped.bytes = bytes;
    m_mapped.count = count;
}

void DbfHistoryFiles::unmapEntries()
{
    if (m_mapped.entries)
        ::munmap(m_mapped.entries, m_mapped.bytes);
    m_mapped = {};
}

DbfHistoryFiles::Entry &DbfHistoryFiles::slot(quint32 index)
{
    if (index < m_mapped.count)
        return m_mapped.entries[index];
    const size_t page = size_t(index) >> PageBits;
    if (page >= m_pages.size())
        m_pages.resize(page + 1);
    if (!m_pages[page])
        m_pages[page] = std::make_unique<Entry[]>(size_t(1) << PageBits);
    return m_pages[page][index & ((1u << PageBits) - 1)];
}

DbfHistoryFiles::Entry &DbfHistoryFiles::entry(quint32 index)
{
    if (index >= m_count)
        throw std::out_of_range("no such history record");
    Entry &found = slot(index);
    if (!found.checked)
        checkRecords(index, 1);
    return found;
}

bool DbfHistoryFiles::checkMore(quint32 maxRecords)
{
    // Records are read in chunks of this many, which keeps one read small and still sequential.
    constexpr quint32 chunk = 256;
    const quint32 count = recordCount();
    quint32 budget = maxRecords;
    while (m_checkedFrom < count && budget > 0) {
        const quint32 n = std::min({ chunk, budget, count - m_checkedFrom });
        checkRecords(m_checkedFrom, n);
        m_checkedFrom += n;
        budget -= n;
    }
    return allChecked();
}

quint32 DbfHistoryFiles::liveCount()
{
    checkAll();
    return m_liveCount;
}

QDate DbfHistoryFiles::runDate(quint32 index)
{
    const qint32 day = entry(index).runDay;
    return day == NoRunDay ? QDate() : QDate::fromJulianDay(day);
}

Record DbfHistoryFiles::readRecord(quint32 index)
{
    if (index >= recordCount())
        throw EDbfError(
            QStringLiteral("%1: no record %2").arg(baseName(m_tablePath)).arg(index + 1));
    const QByteArray bytes
        = readAt(m_table, HeaderLength + qint64(index) * RecordLength, RecordLength);
    return decodeRecord(bytes.constData(), index + 1, baseName(m_tablePath));
}

QByteArray DbfHistoryFiles::readMemo(quint32 index)
{
    const Entry &found = entry(index);
    if (found.memoBlock == 0)
        return {};
    return readAt(m_memo, qint64(found.memoBlock) * BlockSize + MemoValueHeader, found.memoLength);
}

void DbfHistoryFiles::writeMemoValue(quint32 block, const QByteArray &text)
{
    writeAt(m_memo, qint64(block) * BlockSize, encodeMemoValue(text));
}

void DbfHistoryFiles::writeCounts()
{
    QByteArray next(4, '\0');
    qToLittleEndian<quint32>(m_nextFree, next.data());
    writeAt(m_memo, 0, next);
    writeAt(m_table, 1, encodeHeaderCounts(recordCount(), QDate::currentDate()));
}

bool DbfHistoryFiles::replacedOnDisk() const
{
    for (const QFile *file : { &m_table, &m_memo }) {
        struct stat onDisk { };
        struct stat held { };
        if (::stat(QFile::encodeName(file->fileName()).constData(), &onDisk) != 0
            || ::fstat(file->handle(), &held) != 0 || onDisk.st_dev != held.st_dev
            || onDisk.st_ino != held.st_ino)
            return true;
    }
    return false;
}

void DbfHistoryFiles::catchUp()
{
    if (replacedOnDisk()) {
        // The other copy packed or cleared the pair: this one's view of it, and a pack of its
        // own under way, are of files that are gone.
        m_pending.reset();
        close();
        openChecked();
        return;
    }
    const quint32 count = decodeTableHeader(readAt(m_table, 0, HeaderLength), m_tableName);
    if (count > m_count) {
        if (m_table.size() < HeaderLength + qint64(count) * RecordLength)
            throw EDbfError(QStringLiteral("%1: the header counts %2 records but the file holds %3")
                                .arg(m_tableName)
                                .arg(count)
                                .arg((m_table.size() - HeaderLength) / RecordLength));
        // Their entries are not checked yet; they are checked, as the others, when first used.
        m_count = count;
    }
    const quint32 counter = decodeMemoHeader(readAt(m_memo, 0, BlockSize), m_memoName);
    // The values of the records the other copy appended lie within the file as it is now.
    m_memoSizeAtOpen = std::max(m_memoSizeAtOpen, m_memo.size());
    const qint64 fileBlocks = (m_memo.size() + BlockSize - 1) / BlockSize;
    m_nextFree
        = quint32(qBound<qint64>(std::max<qint64>(counter, m_nextFree), fileBlocks, 0xFFFFFFFFLL));
}

quint32 DbfHistoryFiles::append(const Record &record, const QByteArray &memo)
{
    if (!m_open)
        throw EDbfError(QStringLiteral("The SQL history is not open"));
    // Two copies of the program (one per desktop) may share the pair: each append goes where the
    // files end now, under a lock, not where this copy last left them.
    StateFileLock lock(m_tablePath, false);
    catchUp();
    if (recordCount() == 0xFFFFFFFFu || memo.size() > 0x7FFFFFFF - 2 * BlockSize)
        throw EDbfError(QStringLiteral("%1: the history is full").arg(baseName(m_tablePath)));
    Record stored = record;
    stored.deleted = false;
    stored.memoBlock = memo.isEmpty() ? 0 : m_nextFree;
    if (!memo.isEmpty())
        writeMemoValue(stored.memoBlock, memo);
    const quint32 index = recordCount();
    writeAt(m_table, HeaderLength + qint64(index) * RecordLength, encodeRecord(stored));
    const quint32 nextFree = memo.isEmpty() ? m_nextFree : m_nextFree + memoBlocksFor(memo.size());
    // The counts last: until the record count grows, the new record does not exist.
    QByteArray next(4, '\0');
    qToLittleEndian<quint32>(nextFree, next.data());
    writeAt(m_memo, 0, next);
    writeAt(m_table, 1, encodeHeaderCounts(index + 1, QDate::currentDate()));
    m_nextFree = nextFree;
    Entry added;
    added.memoBlock = stored.memoBlock;
    added.memoLength = static_cast<quint32>(memo.size());
    added.runDay = stored.runDate.isValid() ? qint32(stored.runDate.toJulianDay()) : NoRunDay;
    added.checked = true;
    slot(index) = added;
    ++m_count;
    ++m_liveCount;
    if (m_checkedFrom == index)
        m_checkedFrom = index + 1;
    return index;
}

void DbfHistoryFiles::lockedChange()
{
    if (replacedOnDisk()) {
        close();
        openChecked();
        throw EDbfError(QStringLiteral("%1: another copy of the program has rewritten the history "
                                       "meanwhile; nothing was changed")
                            .arg(m_tableName));
    }
    catchUp();
}

void DbfHistoryFiles::update(quint32 index, const Record &record, const QByteArray *memo)
{
    StateFileLock lock(m_tablePath, false);
    lockedChange();
    Entry entry = this->entry(index);
    Record stored = record;
    stored.deleted = entry.deleted;
    entry.runDay = stored.runDate.isValid() ? qint32(stored.runDate.toJulianDay()) : NoRunDay;
    if (memo) {
        if (memo->isEmpty()) {
            entry.memoBlock = 0;
        } else if (entry.memoBlock != 0
            && memoBlocksFor(memo->size()) <= memoBlocksFor(entry.memoLength)) {
            writeMemoValue(entry.memoBlock, *memo);
        } else {
            entry.memoBlock = m_nextFree;
            writeMemoValue(entry.memoBlock, *memo);
            m_nextFree += memoBlocksFor(memo->size());
            writeCounts();
        }
        entry.memoLength = static_cast<quint32>(memo->size());
    }
    stored.memoBlock = entry.memoBlock;
    writeAt(m_table, HeaderLength + qint64(index) * RecordLength, encodeRecord(stored));
    slot(index) = entry;
    changedDuringPack(index);
}

void DbfHistoryFiles::setDeleted(quint32 index, bool deleted)
{
    StateFileLock lock(m_tablePath, false);
    lockedChange();
    Entry &entry = this->entry(index);
    if (entry.deleted == deleted)
        return;
    writeAt(m_table, HeaderLength + qint64(index) * RecordLength,
        QByteArray(1, deleted ? DeletedFlag : LiveFlag));
    entry.deleted = deleted;
    m_liveCount += deleted ? -1 : 1;
    changedDuringPack(index);
}

namespace {

// Runs the writes of a pack's new pair in order on a thread of its own: even a write into the
// system's cache can wait for the disk, which holds back a program with much unwritten data. The
// first failure stops the rest and is kept for the owner. Destroying the writer drops what is
// not written yet.
class PackWriter {
public:
    // drained is called on the writer's thread once the bytes waiting fall below the mark
    // WakeBelow set.
    explicit PackWriter(std::function<void()> drained)
        : m_drained(std::move(drained))
        , m_thread([this] { run(); })
    {
    }
    ~PackWriter()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    PackWriter(const PackWriter &) = delete;
    PackWriter &operator=(const PackWriter &) = delete;

    void Post(qint64 bytes, std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back({ bytes, std::move(work) });
            m_waiting += bytes;
        }
        m_changed.notify_all();
    }
    qint64 Waiting() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_waiting;
    }
    // Asks for drained once fewer than bytes wait; false (and no call) when that is so already.
    bool WakeBelow(qint64 bytes)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_waiting < bytes)
            return false;
        m_wakeBelow = bytes;
        return true;
    }
    // Waits until every posted write has run; raises the first failure.
    void Finish()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
        if (m_error)
            std::rethrow_exception(m_error);
    }
    void RaiseFailure() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    struct Work {
        qint64 bytes;
        std::function<void()> run;
    };
    void run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            Work work = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            const bool failed = m_error != nullptr;
            lock.unlock();
            std::exception_ptr error;
            if (!failed) {
                try {
                    work.run();
                } catch (...) {
                    error = std::current_exception();
                }
            }
            lock.lock();
            m_busy = false;
            m_waiting -= work.bytes;
            if (error && !m_error)
                m_error = error;
            const bool wake = m_wakeBelow > 0 && m_waiting < m_wakeBelow;
            if (wake)
                m_wakeBelow = 0;
            m_changed.notify_all();
            if (wake) {
                lock.unlock();
                m_drained();
                lock.lock();
            }
        }
    }

    std::function<void()> m_drained;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Work> m_queue;
    qint64 m_waiting = 0;
    qint64 m_wakeBelow = 0;
    bool m_busy = false;
    bool m_stop = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: it starts once the rest is ready
};

} // namespace

// The new pair while a pack writes it: both files under their temporary names, each still a
// private temporary file until it is complete.
struct DbfHistoryFiles::PendingPack {
    PendingPack(const QString &memoPath, const QString &tablePath)
        : memoPath(pendingPathFor(memoPath))
        , tablePath(pendingPathFor(tablePath))
        , memo(this->memoPath)
        , table(this->tablePath)
    {
    }
    ~PendingPack()
    {
        // The wait for the disk and the writes end first; a memo file without its table is of no
        // use.
        disk.reset();
        writer.reset();
        if (memoCommitted && !tableCommitted)
            QFile::remove(memoPath);
    }
    QString memoPath, tablePath;
    TAtomicFile memo, table;
    // The memo file once it is complete under its temporary name, open again for the values of
    // records that came while the disk took the pair.
    QFile memoTail;
    std::function<bool(quint32)> keep; // empty: every live record stays
    bool withRecords = true;
    quint32 copied = 0; // records before it are looked at
    quint32 written = 0; // records in the new table
    quint32 nextBlock = FirstFreeBlock; // of the new memo file
    bool stale = false; // a record already looked at has changed since
    qint64 unsynced = 0; // bytes written since the last start of their write to the disk
    // Called on this thread once the disk has the new pair; when empty, the disk is waited for
    // here.
    std::function<void()> resume;
    bool synced = false; // the new files are on the disk as they stand
    bool memoCommitted = false; // the memo file is complete under its temporary name
    bool tableCommitted = false; // so is the table: the new pair is whole
    std::exception_ptr diskError; // of the last wait for the disk
    std::unique_ptr<BackgroundJob> disk; // the wait for the disk under way
    // With resume: receives the writer's call that the writes waiting have fallen behind the
    // mark, on this thread; the writer is gone before it.
    QObject context;
    bool throttled = false; // too much waits to be written: resume follows
    std::unique_ptr<PackWriter> writer;
};

void DbfHistoryFiles::startPack(
    bool withRecords, std::function<bool(quint32)> keep, std::function<void()> resume)
{
    // A damaged record stops the pack before anything is written.
    if (withRecords)
        checkAll();
    m_pending.reset();
    auto pending = std::make_unique<PendingPack>(m_memoPath, m_tablePath);
    pending->keep = std::move(keep);
    pending->withRecords = withRecords;
    pending->resume = std::move(resume);
    for (TAtomicFile *file : { &pending->memo, &pending->table })
        if (!file->open(QIODevice::WriteOnly))
            throw EDbfError(
                QStringLiteral("%1: cannot write: %2")
                    .arg(baseName(file == &pending->memo ? pending->memoPath : pending->tablePath),
                        file->errorString()));
    // The counts are known at the end; their places are written now and again then.
    pending->memo.write(encodeMemoHeader(FirstFreeBlock));
    pending->table.write(encodeTableHeader(0, QDate::currentDate()));
    checkPendingWrites(*pending);
    if (pending->resume) {
        PendingPack *p = pending.get();
        pending->writer = std::make_unique<PackWriter>([p] {
            QMetaObject::invokeMethod(
                &p->context,
                [p] {
                    p->throttled = false;
                    p->resume();
                },
                Qt::QueuedConnection);
        });
    }
    m_pending = std::move(pending);
}

void DbfHistoryFiles::checkPendingWrites(const PendingPack &p)
{
    for (const TAtomicFile *file : { &p.memo, &p.table })
        if (!file->Failure().isEmpty())
            throw EDbfError(
                QStringLiteral("%1: cannot write: %2")
                    .arg(baseName(file == &p.memo ? p.memoPath : p.tablePath), file->Failure()));
}

void DbfHistoryFiles::beginPack(std::function<bool(quint32)> keep, std::function<void()> resume)
{
    if (!m_open)
        throw EDbfError(QStringLiteral("The SQL history is not open"));
    startPack(true, std::move(keep), std::move(resume));
}

bool DbfHistoryFiles::packCopied() const
{
    return m_pending && !m_pending->stale && m_pending->copied >= recordCount();
}

bool DbfHistoryFiles::packWaitsForDisk() const
{
    return m_pending && (m_pending->disk || m_pending->throttled);
}

bool DbfHistoryFiles::packMore(quint32 maxRecords)
{
    if (!m_pending)
        throw EDbfError(QStringLiteral("%1: no pack is running").arg(m_tableName));
    if (m_pending->disk || m_pending->throttled)
        return false;
    if (m_pending->diskError)
        failPack(std::exchange(m_pending->diskError, nullptr));
    if (m_pending->writer) {
        try {
            m_pending->writer->RaiseFailure();
        } catch (...) {
            m_pending.reset();
            throw;
        }
    }
    if (m_pending->stale) {
        // A record already copied has changed: start again with the same choice of records.
        const bool withRecords = m_pending->withRecords;
        std::function<bool(quint32)> keep = std::move(m_pending->keep);
        std::function<void()> resume = std::move(m_pending->resume);
        startPack(withRecords, std::move(keep), std::move(resume));
    }
    PendingPack &p = *m_pending;
    if (!p.withRecords)
        p.copied = recordCount();
    try {
        if (p.copied < recordCount()) {
            copyToPending(std::min(maxRecords, recordCount() - p.copied));
            return false;
        }
        if (!p.synced)
            writePendingCounts(p);
    } catch (...) {
        m_pending.reset();
        throw;
    }
    if (!p.synced) {
        if (p.resume) {
            syncInBackground();
            return false;
        }
        try {
            syncPending(p);
        } catch (...) {
            failPack(std::current_exception());
        }
        p.synced = true;
    }
    // Nothing came from this copy since the disk took the new pair, and nothing can come before
    // it is in place; another copy sharing the pair waits for the lock.
    // (A new pair made at opening has nothing to catch up with.)
    StateFileLock lock(m_tablePath, false);
    if (m_open) {
        catchUp();
        if (!m_pending)
            return true; // another copy's pack has taken the old pair's place
        if (m_pending->copied < recordCount())
            return false; // what another copy appended is copied too
    }
    finishPack();
    return true;
}

void DbfHistoryFiles::copyToPending(quint32 count)
{
    PendingPack &p = *m_pending;
    const quint32 first = p.copied;
    // The records' own bytes in one read, the new files' bytes in one write each, after what
    // is there (the counts at their heads may have been written since).
    const QByteArray records = readAt(
        m_table, HeaderLength + qint64(first) * RecordLength, qint64(count) * RecordLength);
    const qint64 memoAt = qint64(p.nextBlock) * BlockSize;
    const qint64 tableAt = HeaderLength + qint64(p.written) * RecordLength;
    QByteArray memoBytes, tableBytes;
    for (quint32 k = 0; k < count; ++k) {
        const quint32 i = first + k;
        if (entry(i).deleted || (p.keep && !p.keep(i)))
            continue;
        const QByteArray text = readMemo(i);
        const quint32 block = text.isEmpty() ? 0 : p.nextBlock;
        if (!text.isEmpty()) {
            memoBytes += encodeMemoValue(text);
            p.nextBlock += memoBlocksFor(text.size());
        }
        // The record's own bytes, with only the flag and the memo reference renewed.
        QByteArray bytes = records.mid(qsizetype(k) * RecordLength, RecordLength);
        Record refs;
        refs.memoBlock = block;
        const QByteArray encoded = encodeRecord(refs);
        bytes[0] = LiveFlag;
        const int refAt = 1 + Fields[3].offset;
        bytes.replace(refAt, MemoRefLength, encoded.mid(refAt, MemoRefLength));
        tableBytes += bytes;
        ++p.written;
    }
    p.copied = first + count;
    if (memoBytes.isEmpty() && tableBytes.isEmpty())
        return;
    p.synced = false;
    // The disk gets the new pair while it is written, a few pieces at a time, rather than all
    // in the step that puts it in place.
    p.unsynced += memoBytes.size() + tableBytes.size();
    const bool writeBack = p.unsynced >= WriteBackBytes;
    if (writeBack)
        p.unsynced = 0;
    const qint64 bytes = memoBytes.size() + tableBytes.size();
    auto write = [&p, memoAt, memoBytes, tableAt, tableBytes, writeBack] {
        writePieces(p, memoAt, memoBytes, tableAt, tableBytes, writeBack);
    };
    if (!p.writer) {
        write();
        return;
    }
    p.writer->Post(bytes, std::move(write));
    // The copy waits while the disk is far behind, rather than keeping the new pair in memory.
    if (p.writer->Waiting() > WritesAheadBytes && p.writer->WakeBelow(WritesAheadBytes / 2))
        p.throttled = true;
}

void DbfHistoryFiles::writePieces(PendingPack &p, qint64 memoAt, const QByteArray &memoBytes,
    qint64 tableAt, const QByteArray &tableBytes, bool writeBack)
{
    if (!memoBytes.isEmpty()) {
        if (!p.memoCommitted) {
            if (p.memo.seek(memoAt))
                p.memo.write(memoBytes);
        } else {
            openMemoTail(p);
            writePendingAt(p.memoTail, memoAt, memoBytes);
        }
    }
    if (!tableBytes.isEmpty() && p.table.seek(tableAt))
        p.table.write(tableBytes);
    checkPendingWrites(p);
    if (writeBack) {
        p.memo.StartWriteBack();
        p.table.StartWriteBack();
    }
}

void DbfHistoryFiles::openMemoTail(PendingPack &p)
{
    if (p.memoTail.isOpen())
        return;
    p.memoTail.setFileName(p.memoPath);
    if (!p.memoTail.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw EDbfError(QStringLiteral("%1: cannot open: %2")
                            .arg(baseName(p.memoPath), p.memoTail.errorString()));
}

void DbfHistoryFiles::writePendingAt(QFile &file, qint64 offset, const QByteArray &bytes)
{
    if (!file.seek(offset) || file.write(bytes) != bytes.size())
        throw EDbfError(QStringLiteral("%1: cannot write: %2")
                            .arg(baseName(file.fileName()), file.errorString()));
}

void DbfHistoryFiles::writePendingCounts(PendingPack &p)
{
    QByteArray counter(4, '\0');
    qToLittleEndian<quint32>(p.nextBlock, counter.data());
    QByteArray header = encodeTableHeader(p.written, QDate::currentDate());
    auto write = [&p, counter, header] {
        if (!p.memoCommitted) {
            if (p.memo.seek(0))
                p.memo.write(counter);
        } else if (p.memoTail.isOpen()) {
            // Values came after the memo file was complete; without them its counter stands.
            writePendingAt(p.memoTail, 0, counter);
        }
        if (p.table.seek(0))
            p.table.write(header);
        checkPendingWrites(p);
    };
    if (p.writer)
        p.writer->Post(0, std::move(write));
    else
        write();
}

namespace {

// Runs the test hook after a pack step; an exception from it stops the pack as a crash would.
void packStep(DbfHistoryFiles::PackStep done)
{
    if (const auto &hook = DbfHistoryFiles::packStepHook()) {
        try {
            hook(done);
        } catch (...) {
            throw PackStopped();
        }
    }
}

} // namespace

void DbfHistoryFiles::syncPending(PendingPack &p)
{
    // The memo file complete under its temporary name first, then the table on the disk: a
    // complete temporary table means the new pair is whole. Values written to the memo file
    // after it was complete reach the disk before the table is complete.
    if (!p.memoCommitted) {
        if (!p.memo.Commit())
            throw EDbfError(
                QStringLiteral("%1: cannot write: %2").arg(baseName(p.memoPath), p.memo.Failure()));
        p.memoCommitted = true;
        packStep(PackStep::MemoWritten);
    } else if (p.memoTail.isOpen() && ::fsync(p.memoTail.handle()) != 0) {
        throw EDbfError(
            QStringLiteral("%1: cannot write: %2")
                .arg(baseName(p.memoPath), QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (!p.table.Sync())
        throw EDbfError(
            QStringLiteral("%1: cannot write: %2").arg(baseName(p.tablePath), p.table.Failure()));
}

void DbfHistoryFiles::syncInBackground()
{
    PendingPack *p = m_pending.get();
    p->disk = std::make_unique<BackgroundJob>();
    // The files are left alone here until the job has ended: packMore waits for it.
    QObject::connect(
        p->disk.get(), &BackgroundJob::finished, p->disk.get(), [p](std::exception_ptr error) {
            p->disk.release()->deleteLater();
            p->diskError = error;
            p->synced = !error;
            if (p->resume)
                p->resume();
        });
    p->disk->Start([p](BackgroundJob::Context &) {
        if (p->writer)
            p->writer->Finish();
        syncPending(*p);
    });
}

void DbfHistoryFiles::failPack(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PackStopped &) {
        close();
        throw EDbfError(QStringLiteral("%1: the pack was stopped").arg(baseName(m_tablePath)));
    } catch (...) {
        // The old pair is untouched and stays in use; what was written of the new one goes.
        m_pending.reset();
        throw;
    }
}

void DbfHistoryFiles::finishPack()
{
    std::unique_ptr<PendingPack> pending = std::move(m_pending);
    PendingPack &p = *pending;
    const QString tablePath = m_tablePath;
    const QString memoPath = m_memoPath;
    ReplacedFiles replaced;
    try {
        // The new pair is whole from here on. Its files are on the disk already; the rename
        // reaches it without this thread waiting when the pack runs between other work.
        if (!p.table.Commit(
                p.resume ? TAtomicFile::FolderSync::InBackground : TAtomicFile::FolderSync::Wait))
            throw EDbfError(QStringLiteral("%1: cannot write: %2")
                                .arg(baseName(p.tablePath), p.table.Failure()));
        p.tableCommitted = true;
        packStep(PackStep::TableWritten);
        replaced.hold(m_table);
        replaced.hold(m_memo);
        m_table.close();
        m_memo.close();
        p.memoTail.close();
        replaceFile(p.memoPath, memoPath);
        packStep(PackStep::MemoRenamed);
        replaceFile(p.tablePath, tablePath);
        packStep(PackStep::TableRenamed);
    } catch (const PackStopped &) {
        close();
        throw EDbfError(QStringLiteral("%1: the pack was stopped").arg(baseName(tablePath)));
    } catch (...) {
        // Before the new table is complete the old pair stays in use and the new one goes (with
        // pending); after, opening again completes the renames.
        if (p.tableCommitted)
            close();
        throw;
    }
    if (m_open) {
        close();
        openChecked();
    }
}

void DbfHistoryFiles::changedDuringPack(quint32 index)
{
    if (m_pending && index < m_pending->copied)
        m_pending->stale = true;
}

void DbfHistoryFiles::cancelPack()
{
    m_pending.reset();
}

void DbfHistoryFiles::pack()
{
    if (!m_open)
        throw EDbfError(QStringLiteral("The SQL history is not open"));
    startPack(true, {}, {});
    while (!packMore(recordCount())) { }
}

void DbfHistoryFiles::clear()
{
    if (!m_open)
        throw EDbfError(QStringLiteral("The SQL history is not open"));
    startPack(false, {}, {});
    packMore(0);
}

} // namespace qd
