// The record-buffer window of TDataSet: BufferCount buffers hold consecutive records around
// the active one; one spare buffer (index m_recordCount) receives the record being read.
#include "DataSet.h"

#include "DataLink.h"
#include "DataSource.h"

#include <algorithm>
#include <cstring>

namespace qd {

// The window size is the largest BufferCount asked for by any link of any attached data source,
// and at least 1; nothing changes while the dataset is inactive.
void TDataSet::UpdateBufferCount()
{
    if (m_state == dsInactive)
        return;
    int count = 1;
    for (TDataSource *source : m_dataSources)
        for (TDataLink *link : source->m_dataLinks)
            count = std::max(count, link->BufferCount());
    SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count)
{
    if (count == m_bufferCount)
        return;
    // Shrinking with records in the window rotates the oldest buffers to the back so the active
    // record lands in the last slot. For example, going from 10 to 4 with the active record at 6
    // gives drop = 6 - 4 + 1 = 3, so the active record becomes 3 and the record count becomes 4.
    if (count < m_bufferCount && m_recordCount > 0) {
        // Keep the active record inside the smaller window.
        const int drop = std::max(0, m_activeRecord - count + 1);
        for (int i = 0; i < drop; ++i)
            MoveBuffer(0, m_recordCount - 1);
        m_activeRecord -= drop;
        m_recordCount = std::min(m_recordCount, count);
        CursorPosChanged();
    }
    // One buffer more than the window: the spare at index m_recordCount receives each record read.
    // A count of zero holds no buffers at all.
    const size_t wanted = count > 0 ? static_cast<size_t>(count) + 1 : 0;
    while (m_buffers.size() > wanted) {
        FreeRecordBuffer(m_buffers.back());
        m_buffers.pop_back();
    }
    while (m_buffers.size() < wanted)
        m_buffers.push_back(AllocRecordBuffer());
    m_bufferCount = count;
    if (count > 0 && m_state != dsInactive) {
        // Growing fills forward first. If the end comes before the window is full, it fills
        // backward, and the active index shifts by the number of records read in front of it.
        GetNextRecords();
        if (m_recordCount < m_bufferCount)
            m_activeRecord += GetPriorRecords();
    }
    for (TDataSource *source : m_dataSources)
        for (TDataLink *link : source->m_dataLinks)
            link->UpdateRange();
}

// Only the buffer handle moves, not the record data. The buffers between from and to shift by one
// place.
void TDataSet::MoveBuffer(int from, int to)
{
    if (from == to)
        return;
    TRecordBuffer buffer = m_buffers[static_cast<size_t>(from)];
    m_buffers.erase(m_buffers.begin() + from);
    m_buffers.insert(m_buffers.begin() + to, buffer);
}

void TDataSet::ActivateBuffers()
{
    m_recordCount = 1;
    m_activeRecord = 0;
    m_currentRecord = 0;
    m_bof = false;
    m_eof = false;
}

// A current index of -1 matches no buffer, so the next SetCurrentRecord always repositions the
// cursor.
void TDataSet::ClearBuffers()
{
    m_recordCount = 0;
    m_activeRecord = 0;
    m_currentRecord = -1;
    m_bof = true;
    m_eof = true;
}

// The early return relies on m_currentRecord matching where the descendant's cursor really is.
void TDataSet::SetCurrentRecord(int index)
{
    if (m_currentRecord == index)
        return;
    TRecordBuffer buffer = m_buffers[static_cast<size_t>(index)];
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(buffer);
        break;
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    m_currentRecord = index;
}

void TDataSet::UpdateCursorPos()
{
    if (m_recordCount > 0)
        SetCurrentRecord(m_activeRecord);
}

// Reads the record after the last buffered one into the spare. When the window is full, buffer 0
// is rotated to the spare slot, dropping the first record. The active index is not adjusted here;
// MoveBy accounts for that through its shift. For example, with a window of 3, A B C plus D read
// becomes B C D.
bool TDataSet::GetNextRecord()
{
    TGetMode mode = gmNext;
    if (m_recordCount > 0) {
        SetCurrentRecord(m_recordCount - 1);
        // An inserted record not yet posted puts the cursor on the record it stands before,
        // which is the next one to read.
        if (m_state == dsInsert && m_currentRecord == m_activeRecord
            && GetBookmarkFlag(ActiveBuffer()) == bfInserted)
            mode = gmCurrent;
    }
    // On failure the descendant's cursor may have moved, so the buffers no longer match it; the
    // window itself is left as it was.
    if (GetRecord(m_buffers[static_cast<size_t>(m_recordCount)], mode, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (m_recordCount == 0)
        ActivateBuffers();
    else if (m_recordCount < m_bufferCount)
        ++m_recordCount;
    else
        MoveBuffer(0, m_recordCount);
    m_currentRecord = m_recordCount - 1;
    return true;
}

// The spare moves to the front. If the window is not full, the active index grows so it stays on
// the same record. If it is full, the last record's buffer falls into the spare slot.
bool TDataSet::GetPriorRecord()
{
    if (m_recordCount > 0)
        SetCurrentRecord(0);
    if (GetRecord(m_buffers[static_cast<size_t>(m_recordCount)], gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (m_recordCount == 0) {
        ActivateBuffers();
    } else {
        MoveBuffer(m_recordCount, 0);
        if (m_recordCount < m_bufferCount) {
            ++m_recordCount;
            ++m_activeRecord;
        }
    }
    m_currentRecord = 0;
    return true;
}

int TDataSet::GetNextRecords()
{
    int n = 0;
    while (m_recordCount < m_bufferCount && GetNextRecord())
        ++n;
    return n;
}

int TDataSet::GetPriorRecords()
{
    int n = 0;
    while (m_recordCount < m_bufferCount && GetPriorRecord())
        ++n;
    return n;
}

// bof is set and links are told of the change even when a read throws. DoAfterScroll runs only on
// success.
void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        m_bof = true;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    m_bof = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

// Filling backward from the end leaves the active record on the last record, because each
// GetPriorRecord in a window that is not full advances the active index.
void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        m_eof = true;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    m_eof = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

// Returns the signed number of records actually moved. Inside the window only the active index
// changes. At an edge a record is read, and shift records how far the buffers moved for the links'
// windows: for example, a full window of 3 with the active record at 2 moved by 2 reads twice,
// giving shift -2 and result 2.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    // A distance of 0, or moving toward an edge already reached, sends no scroll event, but the
    // before- and after-scroll handlers still run.
    if ((distance > 0 && !m_eof) || (distance < 0 && !m_bof)) {
        m_bof = false;
        m_eof = false;
        int shift = 0; // how far the buffers moved, for the links' windows
        auto finish = [&] { DataEvent(deDataSetScroll, shift); };
        try {
            while (distance > 0) {
                if (m_activeRecord < m_recordCount - 1) {
                    ++m_activeRecord;
                } else {
                    const bool full = m_recordCount == m_bufferCount;
                    if (!GetNextRecord()) {
                        m_eof = true;
                        break;
                    }
                    if (full)
                        --shift;
                    else
                        ++m_activeRecord;
                }
                --distance;
                ++result;
            }
            while (distance < 0) {
                if (m_activeRecord > 0) {
                    --m_activeRecord;
                } else {
                    if (!GetPriorRecord()) {
                        m_bof = true;
                        break;
                    }
                    ++shift;
                    m_activeRecord = 0;
                }
                ++distance;
                --result;
            }
        } catch (...) {
            // Links get the scroll event even when a read throws, so their windows follow the
            // buffers that did move.
            finish();
            throw;
        }
        finish();
    }
    DoAfterScroll();
    return result;
}

// Rebuilds the window around the descendant's current record, read into the spare. rmExact
// requires that exact record; otherwise it falls back to the next record, then the prior one, and
// empties the window if none is found.
void TDataSet::Resync(TResyncModes mode)
{
    TRecordBuffer spare = m_buffers[static_cast<size_t>(m_recordCount)];
    if (mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK)
            DatabaseError(QStringLiteral("Record not found"), m_name);
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK
        && GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // The number of records to read in front of it: centred, a window of 7 gives 3; otherwise the
    // old active index is kept. GetPriorRecord advances the active index, so the active index ends
    // on the resynced record.
    int count = (mode & rmCenter) ? (m_bufferCount - 1) / 2 : m_activeRecord;
    MoveBuffer(m_recordCount, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord())
            --count;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
}

// ---- Bookmarks

TBookmark TDataSet::GetBookmark()
{
    // An inserted record, a BOF or EOF buffer, or an empty dataset gives an empty bookmark.
    if ((m_state == dsBrowse || m_state == dsEdit || m_state == dsInsert) && !IsEmpty()
        && m_recordCount > 0 && m_bookmarkSize > 0
        && GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
        TBookmark bookmark(m_bookmarkSize, '\0');
        GetBookmarkData(ActiveBuffer(), bookmark.data());
        return bookmark;
    }
    return {};
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    if (bookmark.isEmpty())
        return;
    CheckBrowseMode();
    if (bookmark.size() != m_bookmarkSize)
        DatabaseError(QStringLiteral("Invalid bookmark"), m_name);
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.constData());
    // Centring places the target record in the middle of the window.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark)
{
    // Only the size is checked, not whether the record still exists.
    return !bookmark.isEmpty() && bookmark.size() == m_bookmarkSize;
}

// An empty bookmark sorts before any other. Only the common prefix is compared, byte by byte, and
// the result is reduced to -1, 0 or 1.
int TDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    const int c = std::memcmp(
        a.constData(), b.constData(), static_cast<size_t>(std::min(a.size(), b.size())));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---- Reading without moving

bool TDataSet::ReadRecords(
    const TBookmark &after, int maxCount, const std::function<void(const TBookmark &)> &visit)
{
    // Visits up to maxCount records after `after`, or from the first record when it is empty,
    // without touching the buffer window. It returns false when the end comes first; a maxCount of
    // 0 returns true.
    CheckActive();
    if (m_bookmarkSize <= 0)
        DatabaseError(QStringLiteral("Dataset has no bookmarks"), m_name);
    // The destructor runs on every exit, including DatabaseError and exceptions thrown by visit,
    // so the scratch buffer is always freed.
    struct Scratch {
        TDataSet *ds;
        TRecordBuffer buffer;
        ~Scratch()
        {
            ds->FreeRecordBuffer(buffer);
            // The descendant's cursor has moved: the next operation brings it back.
            ds->CursorPosChanged();
        }
    } scratch { this, AllocRecordBuffer() };
    CursorPosChanged();
    if (after.isEmpty()) {
        InternalFirst();
    } else {
        if (after.size() != m_bookmarkSize)
            DatabaseError(QStringLiteral("Invalid bookmark"), m_name);
        InternalGotoBookmark(after.constData());
    }
    TBookmark bookmark(m_bookmarkSize, '\0');
    for (int n = 0; n < maxCount; ++n) {
        if (GetRecord(scratch.buffer, gmNext, false) != grOK)
            return false;
        GetBookmarkData(scratch.buffer, bookmark.data());
        // While visit runs, field reads see the scratch record in browse state.
        TTempState temp(this, dsBrowse, scratch.buffer);
        visit(bookmark);
    }
    return true;
}

bool TDataSet::ReadBookmarks(const TBookmark &after, int maxCount,
    const std::function<void(const char *bookmark, int size)> &visit)
{
    // The bookmark's bytes are overwritten by the next record, so the pointer passed to visit is
    // only good during that call.
    return ReadRecords(after, maxCount, [&visit](const TBookmark &bookmark) {
        visit(bookmark.constData(), static_cast<int>(bookmark.size()));
    });
}

TBookmarkFlag TDataSet::ActiveBookmarkFlag()
{
    CheckActive();
    // A dataset with no records reports bfBOF.
    return m_recordCount > 0 ? GetBookmarkFlag(ActiveBuffer()) : bfBOF;
}

// The bookmark stored in the inserted buffer is that of the record it stands before (see
// GetNextRecord). It is empty outside insert state.
TBookmark TDataSet::InsertedBeforeBookmark()
{
    if (m_state != dsInsert || m_recordCount == 0 || m_bookmarkSize <= 0
        || GetBookmarkFlag(ActiveBuffer()) != bfInserted)
        return {};
    TBookmark bookmark(m_bookmarkSize, '\0');
    GetBookmarkData(ActiveBuffer(), bookmark.data());
    return bookmark;
}

} // namespace qd
