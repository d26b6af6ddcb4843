#pragma once

#include "DbfFormat.h"

#include <QFile>

#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace qd {

// The SQL history's table file and memo file on disk (layout in DbfFormat.h).
//
// Appends and single-record changes write in place and never rewrite a file: an append writes
// the new memo blocks, then the record, then the memo file's next-free counter and last the
// table's record count, so an interrupted append leaves at most unreferenced bytes behind.
//
// Pack (and creating an empty pair) writes the whole new pair under temporary names, the memo
// file first and the table last, each complete through the atomic writer, then renames the memo
// file and the table into place. Opening finishes an interrupted pack: a complete temporary table
// means the new pair is whole and its renames are completed; a lone temporary memo file is removed.
// So a crash leaves the old pair or the new one, never a mix.
//
// Opening checks the two headers and the table's length, and refuses a damaged pair with
// EDbfError naming the file and the fault; nothing is then written, renamed or created. An empty
// pair is created only when neither file exists (an empty table without a memo file counts as
// none: it is what a copy locking the pair's making leaves). Opening reads no record, so it costs
// the same for any size of history: each record (its fields, its memo reference and the head of its
// memo value) is checked when it is first used, or in order by checkMore, and a damaged one raises
// EDbfError naming the file, the record and the fault every time it is used. New memo values go
// past both the memo file's end at opening and its counter, so an append never overwrites a
// value of a record that is not checked yet.
class DbfHistoryFiles {
public:
    // Steps of a pack, in order; the test hook runs after each.
    enum class PackStep { MemoWritten, TableWritten, MemoRenamed, TableRenamed };
    // Runs after each pack step when set. An exception from it stops the pack on the spot, as
    // a crash would: the files stay as they are and this object is closed.
    static std::function<void(PackStep)> &packStepHook();

    DbfHistoryFiles();
    ~DbfHistoryFiles();
    DbfHistoryFiles(const DbfHistoryFiles &) = delete;
    DbfHistoryFiles &operator=(const DbfHistoryFiles &) = delete;

    // The memo file of a table: the table's name with the extension ".dbt".
    static QString memoPathFor(const QString &tablePath);
    // The temporary names a pack writes under.
    static QString pendingPathFor(const QString &path);

    void open(const QString &tablePath);
    void close();
    bool isOpen() const { return m_open; }
    const QString &tablePath() const { return m_tablePath; }
    const QString &memoPath() const { return m_memoPath; }

    // Records in the table, deleted ones included.
    quint32 recordCount() const { return m_count; }
    // Records not deleted; checks every record not checked yet.
    quint32 liveCount();
    // What the table says of a record; each checks the record first (EDbfError when damaged).
    bool isDeleted(quint32 index) { return entry(index).deleted; }
    quint32 memoBlock(quint32 index) { return entry(index).memoBlock; }
    QDate runDate(quint32 index);
    quint32 nextFreeBlock() const { return m_nextFree; }

    // Checks up to maxRecords of the records not checked yet, from the first on; returns
    // whether every record is now checked. EDbfError on the first damaged one.
    bool checkMore(quint32 maxRecords);
    // Checks every record not checked yet.
    void checkAll() { checkMore(recordCount()); }
    bool allChecked() const { return m_checkedFrom >= recordCount(); }

    dbf::Record readRecord(quint32 index);
    // The record's script text as stored (UTF-8); empty when it has none.
    QByteArray readMemo(quint32 index);

    // Appends a live record with memo as its script text; returns its index.
    quint32 append(const dbf::Record &record, const QByteArray &memo);
    // Rewrites the record's fields; with memo, also its script text, in its own blocks when it
    // fits there, else at the next free block.
    void update(quint32 index, const dbf::Record &record, const QByteArray *memo);
    void setDeleted(quint32 index, bool deleted);
    // Replaces the pair by one holding only the live records and their memo values.
    void pack();
    // The same pack in steps, between which the files stay usable. beginPack checks every record
    // not checked yet (a damaged one stops it before anything is written) and starts the new
    // pair; it holds the live records for which keep (when given) holds. packMore copies up to
    // maxRecords more records into it; once all are copied, the next call gets the new pair to
    // the disk and the call after puts it in place (as pack does) and returns true. Records
    // appended meanwhile are copied too; a change to a record already copied starts the copy
    // over. Closing the files or cancelPack drops the new pair; the old one stays as it is.
    //
    // With resume, the waits for the disk run on a worker thread: packMore then returns at once
    // and leaves the new files alone until resume is called on this thread, and the files stay
    // usable meanwhile. What is appended or changed during the wait goes to the old pair, and
    // the next packMore copies it (or starts over) and waits for the disk again, so nothing
    // that came before the new pair took the old one's place is lost. Without resume,
    // packMore waits for the disk itself.
    void beginPack(std::function<bool(quint32 index)> keep = {}, std::function<void()> resume = {});
    bool packMore(quint32 maxRecords);
    bool packing() const { return m_pending != nullptr; }
    // Whether every record is copied, so the next packMore goes on to the disk or the switch.
    bool packCopied() const;
    // Whether the disk is being waited for on a worker thread (the new pair's syncs, or its
    // writes, which then run on a thread of their own, falling far behind): resume follows.
    bool packWaitsForDisk() const;
    void cancelPack();
    // Deletes every record and packs.
    void clear();

private:
    struct Entry {
        quint32 memoBlock = 0;
        quint32 memoLength = 0; // text bytes
        qint32 runDay = NoRunDay; // Julian day of RUNDATE (a dBase date is within 0001-9999)
        bool deleted = false;
        bool checked = false; // the fields above are read from the files
    };
    static constexpr qint32 NoRunDay = std::numeric_limits<qint32>::min();
    // The most of the memo file one read takes in to check the heads of neighbouring values.
    static constexpr qint64 MemoSpanBytes = 64 * 1024;
    // A pack in steps starts the disk writing its new files after about this many bytes.
    static constexpr qint64 WriteBackBytes = 1024 * 1024;
    // A pack in steps that runs between other work writes its new files on a thread of its own
    // and stops copying while this much waits to be written.
    static constexpr qint64 WritesAheadBytes = 8 * 1024 * 1024;

    // The entry of a record as it is, checked or not; index < recordCount().
    Entry &slot(quint32 index);
    // The entry of a record, checked first; std::out_of_range past the last record.
    Entry &entry(quint32 index);
    // Reads and checks the records first .. first + count - 1 that are not checked yet.
    void checkRecords(quint32 first, quint32 count);

    static void finishPendingPack(const QString &tablePath, const QString &memoPath);
    struct PendingPack;
    // Starts a new pair that holds the live records of this pair that keep accepts, or none.
    void startPack(
        bool withRecords, std::function<bool(quint32)> keep, std::function<void()> resume);
    void copyToPending(quint32 count);
    // The new pair's writes, on this thread or the pack's writer: EDbfError when one fails.
    static void checkPendingWrites(const PendingPack &pending);
    static void openMemoTail(PendingPack &pending);
    static void writePendingAt(QFile &file, qint64 offset, const QByteArray &bytes);
    static void writePieces(PendingPack &pending, qint64 memoAt, const QByteArray &memoBytes,
        qint64 tableAt, const QByteArray &tableBytes, bool writeBack);
    void writePendingCounts(PendingPack &pending);
    // Gets the new pair to the disk, the memo file complete under its temporary name: on any
    // thread, while nothing else uses the new pair.
    static void syncPending(PendingPack &pending);
    void syncInBackground();
    // Ends a pack that failed with error and raises it again (a stopped pack closes the files).
    [[noreturn]] void failPack(std::exception_ptr error);
    // Completes the new table and renames the pair into place.
    void finishPack();
    void changedDuringPack(quint32 index);
    void openChecked();
    // Whether the pair on the disk is no longer the one open here (another copy packed it).
    bool replacedOnDisk() const;
    // Takes in what another copy of the program did to the pair since this one last looked: its
    // appends (the counts in the headers), or a new pair that its pack put in place (opened
    // anew). Called with the table locked.
    void catchUp();
    // The same before a change of a record by its index, which means nothing in a pair another
    // copy has rewritten: that raises EDbfError (and the pair is opened anew) instead. Called
    // with the table locked.
    void lockedChange();
    void writeAt(QFile &file, qint64 offset, const QByteArray &bytes);
    QByteArray readAt(QFile &file, qint64 offset, qint64 length);
    void readInto(QFile &file, qint64 offset, qint64 length, char *into);
    void writeMemoValue(quint32 block, const QByteArray &text);
    void writeCounts();
    [[noreturn]] void fileError(const QFile &file, const QString &what) const;

    QString m_tablePath;
    QString m_memoPath;
    QString m_tableName; // the files' names, for messages
    QString m_memoName;
    QByteArray m_memoSpan; // heads of memo values read together, kept for the next piece
    QFile m_table;
    QFile m_memo;
    bool m_open = false;
    // What is known of each record. The records found at opening have their entries in one
    // mapping of zeroed memory that the system provides a page at a time as records are first
    // used (a zeroed entry is one not checked yet): opening costs the same for any number of
    // records, and first use costs the system one page every 256 records rather than a burst of
    // pages at once, which on a virtual machine can take milliseconds. Records appended later
    // get pages of their own.
    struct Mapping {
        Entry *entries = nullptr;
        size_t bytes = 0;
        quint32 count = 0;
    };
    void mapEntries(quint32 count);
    void unmapEntries();
    Mapping m_mapped;
    static constexpr int PageBits = 10;
    std::vector<std::unique_ptr<Entry[]>> m_pages; // for records past m_mapped.count
    quint32 m_count = 0;
    quint32 m_liveCount = 0; // among the checked records
    quint32 m_checkedFrom = 0; // every record before it is checked
    qint64 m_memoSizeAtOpen = 0; // the bound for memo values of the records found at opening
    quint32 m_nextFree = dbf::FirstFreeBlock;
    std::unique_ptr<PendingPack> m_pending;
};

} // namespace qd
