// The dataset's record buffers, navigation over the record store, field access, bookmarks,
// record counts and filtering.
#include "OracleDataSet.h"

#include "ColumnExpression.h"
#include "DataSetFilter.h"
#include "PackedRecord.h"
#include "classlib/BlobField.h"

#include <algorithm>
#include <cstring>

namespace qd {

namespace {
// Size of the header that starts every record buffer and every stored record; field slots in a
// buffer begin after it.
constexpr int HeaderSize = static_cast<int>(sizeof(TRecordHeader));
}

// ---- Converting between stored records and buffers

void TOracleDataSet::DecodeRecord(const char *stored, char *buffer) const
{
    // The whole header is copied, the BlobList pointer included, so a decoded buffer points at the
    // stored record's blob list. EncodeRecord copies back only four header fields and never
    // touches the stored BlobList.
    std::memcpy(buffer, stored, HeaderSize);
    // In the buffer each slot is one null byte at bufferOffset (0 = value present, 1 = null)
    // followed by dataSize bytes of value.
    for (const FieldSlot &slot : m_slots) {
        char *target = buffer + slot.bufferOffset;
        // A blob slot carries only its null byte, and it is null when there is no blob list, no
        // blob for the field, or an empty blob. The contents are read through ReadBlob.
        if (slot.blob) {
            const TBlobList *blobs = RecordHeader(const_cast<char *>(stored))->BlobList;
            const TOracleBlob *blob = blobs ? blobs->BlobByField(slot.field) : nullptr;
            target[0] = blob && blob->Size() > 0 ? 0 : 1;
            continue;
        }
        const bool present = PackedRecord::IsPresent(stored, slot.nullBit);
        target[0] = present ? 0 : 1;
        if (!present)
            continue;
        const char *value = stored + slot.storedOffset;
        // Text is held elsewhere in the store and reached through a pointer. It is cut to dataSize
        // - 1 bytes so the terminator fits: with dataSize 11 and a 15-character text, 10 bytes
        // land at target[1..10] and '\0' lands at target[11], the last byte of the slot.
        if (slot.text) {
            const char *text = PackedRecord::Text(stored, slot.storedOffset);
            const size_t length
                = std::min(std::strlen(text), static_cast<size_t>(slot.dataSize - 1));
            std::memcpy(target + 1, text, length);
            target[1 + length] = '\0';
        } else {
            std::memcpy(target + 1, value, static_cast<size_t>(slot.dataSize));
        }
    }
}

// Writes an edited buffer back into a packed stored record. Blob slots are skipped because blob
// contents live in the record's blob list, which this method leaves untouched.
void TOracleDataSet::EncodeRecord(const char *buffer, char *stored)
{
    TRecordHeader *header = RecordHeader(stored);
    const TRecordHeader *source = reinterpret_cast<const TRecordHeader *>(buffer);
    header->Bookmark = source->Bookmark;
    header->MasterBookmark = source->MasterBookmark;
    header->BookmarkFlag = source->BookmarkFlag;
    header->Status = source->Status;
    for (const FieldSlot &slot : m_slots) {
        if (slot.blob)
            continue;
        const char *from = buffer + slot.bufferOffset;
        // A zero null byte means the value is present, as DecodeRecord writes it.
        const bool present = from[0] == 0;
        PackedRecord::SetPresent(stored, slot.nullBit, present);
        if (!present)
            continue;
        if (slot.text) {
            // strnlen is bounded by dataSize, so a full-width value without a terminator is taken
            // as exactly dataSize bytes. The text is copied into the store's own storage, and the
            // record keeps only the pointer.
            const qsizetype length
                = static_cast<qsizetype>(strnlen(from + 1, static_cast<size_t>(slot.dataSize)));
            PackedRecord::SetText(stored, slot.storedOffset, m_store->HoldText(from + 1, length));
        } else {
            std::memcpy(stored + slot.storedOffset, from + 1, static_cast<size_t>(slot.dataSize));
        }
    }
}

// Decodes into the single shared m_scratch buffer, so each call overwrites what the previous call
// returned.
char *TOracleDataSet::decodeScratch(const char *stored) const
{
    char *buffer = m_scratch.data();
    DecodeRecord(stored, buffer);
    return buffer;
}

// Frees the blob list owned by the record's header. Nulling the pointer makes a second call delete
// nothing.
void TOracleDataSet::ReleaseRecordContent(char *record)
{
    TRecordHeader *header = RecordHeader(record);
    delete header->BlobList;
    header->BlobList = nullptr;
}

// Returns an empty string when the dataset has no row id column or its offset is negative, and
// also when the stored pointer is null.
QString TOracleDataSet::RecordRowId(const char *record) const
{
    if (!m_hasRowId || m_rowIdOffset < 0)
        return QString();
    const char *rowId = PackedRecord::Text(record, m_rowIdOffset);
    return rowId ? QString::fromUtf8(rowId) : QString();
}

// A closed dataset raises before row id support is checked. An empty row id stores a null pointer,
// which RecordRowId reads back as an empty string.
void TOracleDataSet::SetRecordRowId(char *record, const QString &rowId)
{
    if (!m_store)
        DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"), Name());
    if (!m_hasRowId || m_rowIdOffset < 0)
        return;
    const QByteArray bytes = rowId.toUtf8();
    const char *held
        = bytes.isEmpty() ? nullptr : m_store->HoldText(bytes.constData(), bytes.size());
    PackedRecord::SetText(record, m_rowIdOffset, held);
}

// The cursor index is -1 before the first record and RecordCount() after the last; both positions
// yield null here.
char *TOracleDataSet::CurrentStoredRecord() const
{
    if (!m_store || m_currentIndex < 0 || m_currentIndex >= m_store->RecordCount())
        return nullptr;
    return m_store->Records(m_currentIndex);
}

// Only a buffer flagged bfCurrent stands for a stored record. The stored record is found by the
// buffer's bookmark rather than by m_currentIndex, which need not match the active buffer.
QString TOracleDataSet::RowId()
{
    if (!Active() || IsEmpty())
        return QString();
    TRecordBuffer active = ActiveBuffer();
    if (!active || GetBookmarkFlag(active) != bfCurrent)
        return QString();
    const char *stored = FindBookmark(RecordHeader(active)->Bookmark);
    return stored ? RecordRowId(stored) : QString();
}

// Uses three searches in turn. The first is a direct guess at index bookmark - 1, which hits while
// fetched records still sit at their fetch positions. Next comes a binary search over
// [VisibleBase, RecordCount), and last a linear scan. Example: after the record at index 2 is
// deleted, bookmark 5 sits at index 3, so the guess at index 4 fails and the binary search finds
// it. Non-positive bookmarks, such as 0 on a new record, and records below VisibleBase are never
// found.
char *TOracleDataSet::FindBookmark(qint32 bookmark, int *index) const
{
    if (!m_store || bookmark <= 0)
        return nullptr;
    const int low = m_store->VisibleBase();
    const int high = m_store->RecordCount();
    auto at = [&](int i) { return RecordHeader(m_store->Records(i))->Bookmark; };
    auto found = [&](int i) {
        if (index)
            *index = i;
        return m_store->Records(i);
    };
    const int guess = bookmark - 1;
    if (guess >= low && guess < high && at(guess) == bookmark)
        return found(guess);
    // Fetched records are in bookmark order; records inserted since may not be.
    int l = low;
    int h = high - 1;
    while (l <= h) {
        const int m = l + (h - l) / 2;
        const qint32 v = at(m);
        if (v == bookmark)
            return found(m);
        if (v < bookmark)
            l = m + 1;
        else
            h = m - 1;
    }
    // The linear scan covers records that the binary search can miss when inserts have broken the
    // order.
    for (int i = low; i < high; ++i)
        if (at(i) == bookmark)
            return found(i);
    return nullptr;
}

// ---- Buffers

TRecordBuffer TOracleDataSet::AllocRecordBuffer()
{
    // The trailing () zero-fills the buffer. MasterBookmark ties the buffer to the master record
    // that is current when it is allocated.
    auto *buffer = new char[static_cast<size_t>(RecordBufferSize())]();
    RecordHeader(buffer)->MasterBookmark = m_links->masterCurrentBookmark();
    return buffer;
}

void TOracleDataSet::FreeRecordBuffer(TRecordBuffer &buffer)
{
    // The pointer is taken by reference so the caller's copy is left null.
    delete[] buffer;
    buffer = nullptr;
}

// Bookmark 0 marks a record that has no stored counterpart yet. BookmarkFlag is not reset here.
void TOracleDataSet::InternalInitRecord(TRecordBuffer buffer)
{
    TRecordHeader *header = RecordHeader(buffer);
    header->Bookmark = 0;
    header->MasterBookmark = m_links->masterCurrentBookmark();
    header->Status = 0;
    header->BlobList = nullptr;
    // Filling every byte after the header with 1 sets each field's null byte, calculated fields
    // included, so a new record starts all-null.
    std::memset(buffer + HeaderSize, 1, static_cast<size_t>(RecordBufferSize() - HeaderSize));
}

void TOracleDataSet::ClearCalcFields(TRecordBuffer buffer)
{
    // The calculated-field area begins at m_recordSize, after the data fields. Setting all its
    // bytes to 1 marks every calculated field null.
    std::memset(buffer + m_recordSize, 1, static_cast<size_t>(CalcFieldsSize()));
}

void TOracleDataSet::CalculateFields(TRecordBuffer buffer)
{
    // Calculated fields are not computed while a record is in dsFilter, the state FilterRecord
    // uses to evaluate it.
    if (State() != dsFilter)
        TDataSet::CalculateFields(buffer);
}

bool TOracleDataSet::GetCurrentRecord(TRecordBuffer buffer)
{
    // A copy is made only in browse mode with a record present. The cursor is synced first so the
    // copy matches the cursor position.
    if (!Active() || IsEmpty() || State() != dsBrowse || !ActiveBuffer())
        return false;
    UpdateCursorPos();
    std::memcpy(buffer, ActiveBuffer(), static_cast<size_t>(RecordBufferSize()));
    return true;
}

// ---- Navigation

void TOracleDataSet::fetchBlock()
{
    // The busy cursor is restored when busy goes out of scope, even if the fetch throws.
    ScreenCursorSaver busy(Cursor());
    FetchRecord();
}

// Example with 3 records held and everything fetched: gmNext from -1 yields index 0. gmNext from 2
// sets m_currentIndex to 3 and returns grEOF. gmPrior from 3 yields 2. gmPrior from 0 sets
// m_currentIndex to -1 and returns grBOF.
TGetResult TOracleDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    if (!m_store)
        return grError;
    // The record is taken before the index moves: a record below the unidirectional window
    // raises and leaves the index where it was.
    int index = m_currentIndex;
    TGetResult result = grOK;
    switch (mode) {
    case gmCurrent:
        // Standing at or past the end, one more block is fetched so the position may become a real
        // record.
        if (index >= 0 && index >= m_store->RecordCount() && !m_allFetched)
            fetchBlock();
        if (index < 0 || index >= m_store->RecordCount())
            result = grError;
        break;
    case gmNext:
        // Reaching the last held record triggers a fetch before EOF is decided, so EOF is reported
        // only once the server has no more rows.
        if (index >= m_store->RecordCount() - 1 && !m_allFetched)
            fetchBlock();
        if (index >= m_store->RecordCount() - 1) {
            m_currentIndex = m_store->RecordCount();
            result = grEOF;
        } else {
            ++index;
        }
        break;
    case gmPrior:
        // The index is clamped because deletes can shrink the store below a cursor that stood
        // after the end.
        index = std::min(index, m_store->RecordCount());
        if (index > 0) {
            --index;
        } else {
            m_currentIndex = -1;
            result = grBOF;
        }
        break;
    }
    if (result == grOK) {
        const char *stored = m_store->Records(index);
        m_currentIndex = index;
        // The record is decoded, flagged current, and its calculated fields cleared and then
        // recomputed, so values from the previous record never show through.
        DecodeRecord(stored, buffer);
        SetBookmarkFlag(buffer, bfCurrent);
        ClearCalcFields(buffer);
        GetCalcFields(buffer);
    } else if (result == grError && doCheck) {
        DatabaseError(QStringLiteral("No Records"));
    }
    return result;
}

void TOracleDataSet::InternalFirst()
{
    // Stands before the first record, so the next gmNext lands on index 0.
    m_currentIndex = -1;
}

void TOracleDataSet::InternalLast()
{
    // Everything is fetched first so the after-last position counts every record; gmPrior then
    // lands on the real last one.
    FetchAll();
    m_currentIndex = m_store ? m_store->RecordCount() : 0;
}

void TOracleDataSet::InternalGotoBookmark(const void *bookmark)
{
    qint32 number = 0;
    // A bookmark is four raw bytes holding the record's number. The cursor moves only if the
    // record is found, and an unknown bookmark raises.
    std::memcpy(&number, bookmark, sizeof number);
    int index = -1;
    if (!FindBookmark(number, &index))
        DatabaseError(QStringLiteral("Bookmark not found (%1)").arg(number));
    m_currentIndex = index;
}

void TOracleDataSet::InternalSetToRecord(TRecordBuffer buffer)
{
    // A new record stands before the record whose bookmark it carries (none when appended).
    if (GetBookmarkFlag(buffer) == bfInserted && RecordHeader(buffer)->Bookmark <= 0)
        return;
    // Otherwise the cursor goes to the stored record with the buffer's bookmark, which raises if
    // that record is gone.
    InternalGotoBookmark(&RecordHeader(buffer)->Bookmark);
}

int TOracleDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    // An empty bookmark sorts after any non-empty one, and two empty bookmarks compare equal.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? 1 : -1);
    qint32 x = 0;
    qint32 y = 0;
    // A bookmark shorter than four bytes fills only the low bytes of a zeroed number. The
    // comparison is numeric.
    std::memcpy(&x, a.constData(), std::min<size_t>(sizeof x, static_cast<size_t>(a.size())));
    std::memcpy(&y, b.constData(), std::min<size_t>(sizeof y, static_cast<size_t>(b.size())));
    return x < y ? -1 : x > y ? 1 : 0;
}

bool TOracleDataSet::BookmarkValid(const TBookmark &bookmark)
{
    // A bookmark is valid only when it is exactly four bytes long and its record is still in the
    // visible part of the store.
    if (bookmark.size() != static_cast<qsizetype>(sizeof(qint32)))
        return false;
    qint32 number = 0;
    std::memcpy(&number, bookmark.constData(), sizeof number);
    return FindBookmark(number) != nullptr;
}

// Passes to visit up to maxCount bookmarks that follow after, or that start at the first record
// when after is empty, fetching blocks as needed. Returns false when the records run out first.
// Example: 10 held and all fetched, after at index 7, maxCount 5: indexes 8 and 9 are visited,
// then it returns false.
bool TOracleDataSet::ReadBookmarks(const TBookmark &after, int maxCount,
    const std::function<void(const char *bookmark, int size)> &visit)
{
    CheckActive();
    int index = -1;
    if (!after.isEmpty()) {
        qint32 number = 0;
        if (after.size() != static_cast<qsizetype>(sizeof number))
            DatabaseError(QStringLiteral("Invalid bookmark"), Name());
        std::memcpy(&number, after.constData(), sizeof number);
        if (!FindBookmark(number, &index))
            DatabaseError(QStringLiteral("Bookmark not found (%1)").arg(number));
    }
    // Fetching may move the unidirectional window: the next operation brings the cursor back.
    CursorPosChanged();
    // The count changes only when a fetch adds records: a grid reading a million bookmarks
    // should not ask for it (and whether the dataset is filtered) a million times.
    int held = m_store->RecordCount();
    for (int n = 0; n < maxCount; ++n) {
        if (index >= held - 1 && !m_allFetched) {
            fetchBlock();
            held = m_store->RecordCount();
        }
        if (index >= held - 1)
            return false;
        ++index;
        const TRecordHeader *header = RecordHeader(m_store->Records(index));
        // visit receives a pointer to the four bookmark bytes inside the stored record's header.
        visit(reinterpret_cast<const char *>(&header->Bookmark), sizeof header->Bookmark);
    }
    return true;
}

// ---- Record counts

int TOracleDataSet::GetRecordCount()
{
    CheckActive();
    // While counting all records on an unfiltered dataset, the server count is taken once and
    // adjusted locally. Example: a count of 100, 2 inserts posted directly and a cached log net
    // change of +1 give 103.
    if (m_countAllRecords && !Filtered()) {
        // In QBE mode every count applies the criteria as they stand now.
        if (!m_counted || m_qbeMode) {
            m_countedTotal = CountQueryHits();
            m_counted = true;
        }
        return m_countedTotal + m_netInserts + m_cached->log().CachedNetCount();
    }
    // Otherwise the count is the number of records held in the store, which grows as blocks are
    // fetched.
    return m_store->RecordCount();
}

int TOracleDataSet::GetRecNo()
{
    if (!Active())
        return 0;
    UpdateCursorPos();
    if (m_currentIndex == -1)
        return m_store->RecordCount() > 0 ? 1 : 0;
    return m_currentIndex + 1;
}

void TOracleDataSet::SetRecNoValue(int value)
{
    CheckActive();
    // Moves within held records only. Value 0 maps to index -1, before the first record. The
    // scroll events wrap the move, and Resync rebuilds the buffers around the new record.
    if (value >= 0 && value <= m_store->RecordCount() && value - 1 != m_currentIndex) {
        CheckBrowseMode();
        DoBeforeScroll();
        m_currentIndex = value - 1;
        Resync(rmCenter);
        DoAfterScroll();
    }
    // With a server count, RecordCount() can exceed what is held. Example: 50 held of 200, value
    // 120: the first branch is skipped, and MoveBy walks forward 120 - RecNo() records, fetching
    // on the way.
    if (m_countAllRecords && value >= 1 && value <= RecordCount() && value != RecNo())
        MoveBy(value - RecNo());
}

// ---- Field access

const char *TOracleDataSet::stateRecord(bool &isStored)
{
    // Chooses the record that field access reads in the current state. isStored is set when that
    // record is a packed stored record, which must be decoded before use.
    isStored = false;
    switch (State()) {
    case dsInactive:
    case dsSetKey:
        return nullptr;
    case dsCalcFields:
    case dsInternalCalc:
        return CalcBuffer() ? CalcBuffer() : ActiveBuffer();
    case dsOldValue:
    case dsNewValue: {
        // Old and new values come from the stored record found by bookmark, because the active
        // buffer holds the edits. Buffers not flagged current have no stored record.
        TRecordBuffer active = ActiveBuffer();
        if (!active || GetBookmarkFlag(active) != bfCurrent)
            return nullptr;
        // With cached updates the old value of a logged record is the one before its change.
        if (State() == dsOldValue && m_cachedUpdates)
            if (const TChangeLogItem *item = m_cached->log().Find(RecordHeader(active)->Bookmark);
                item && item->action != u'I' && item->oldRecord)
                return item->oldRecord->buffer.constData();
        const char *stored = FindBookmark(RecordHeader(active)->Bookmark);
        isStored = stored != nullptr;
        return stored;
    }
    case dsBrowse:
    case dsCurValue:
    case dsBlockRead:
        if (IsEmpty())
            return nullptr;
        return ActiveBuffer();
    default:
        // Other states, such as edit and insert, read the active buffer.
        return ActiveBuffer();
    }
}

bool TOracleDataSet::GetFieldData(TField *field, void *buffer)
{
    // For blob fields only emptiness is reported; no bytes are copied.
    if (field->IsBlob()) {
        const TOracleBlob *blob = ReadBlob(field);
        return blob && blob->Size() > 0;
    }
    bool isStored = false;
    const char *record = stateRecord(isStored);
    if (!record)
        return false;
    // Stored records are decoded into the scratch buffer. Calculated and lookup fields have no
    // place in a stored record, so they read as null there.
    if (isStored && field->FieldKind() != fkCalculated && field->FieldKind() != fkLookup)
        record = decodeScratch(record);
    else if (isStored)
        return false;
    const int offset = field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup
        ? m_recordSize + field->Offset()
        : field->Offset();
    // Calculated and lookup fields lie after m_recordSize. An offset of 0 would fall in the
    // header, and out-of-range offsets read as null.
    if (offset <= 0 || offset >= RecordBufferSize())
        return false;
    if (record[offset] != 0)
        return false;
    // A null buffer only tests whether the value is present.
    if (buffer)
        std::memcpy(buffer, record + offset + 1, static_cast<size_t>(field->DataSize()));
    return true;
}

void TOracleDataSet::SetFieldData(TField *field, const void *buffer)
{
    const TDataSetState state = State();
    char *record = nullptr;
    char *stored = nullptr;
    // In dsNewValue the write goes to the stored record: it is decoded into scratch, changed here,
    // and encoded back below.
    if (state == dsNewValue) {
        bool isStored = false;
        stored = const_cast<char *>(stateRecord(isStored));
        if (stored)
            record = decodeScratch(stored);
    } else {
        bool isStored = false;
        record = const_cast<char *>(stateRecord(isStored));
    }
    if (!record)
        return;
    // Validation runs only in edit or insert state, outside QBE mode, and while m_fillingNewRecord
    // is clear.
    const bool editing
        = (state == dsEdit || state == dsInsert) && !m_qbeMode && !m_fillingNewRecord;
    if (editing)
        field->Validate(buffer);
    const bool calculated = field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup;
    const int offset = calculated ? m_recordSize + field->Offset() : field->Offset();
    if (offset <= 0 || offset >= RecordBufferSize())
        return;
    // An empty string in a string or fixed-char field is stored as null.
    const bool isNull = !buffer
        || ((field->DataType() == ftString || field->DataType() == ftFixedChar)
            && static_cast<const char *>(buffer)[0] == '\0');
    // The null byte and value are saved first, so a constraint that throws restores them before
    // the exception leaves. Writes to a stored record skip the check.
    const bool check = !stored && checksFieldChanges(field);
    const QByteArray previous
        = check ? QByteArray(record + offset, field->DataSize() + 1) : QByteArray();
    record[offset] = isNull ? 1 : 0;
    if (!isNull)
        std::memcpy(record + offset + 1, buffer, static_cast<size_t>(field->DataSize()));
    if (check) {
        try {
            enforceFieldConstraints(field);
        } catch (...) {
            std::memcpy(
                record + offset, previous.constData(), static_cast<size_t>(previous.size()));
            throw;
        }
    }
    if (stored)
        EncodeRecord(record, stored);
    // No field-change event is sent while calculating, filtering or writing new values.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
    // A change made by the user on a master with attached details is passed on through m_links.
    if (editing && !Details().empty() && !Detached())
        m_links->masterFieldChanged();
}

// ---- BLOB values

TBlobList *TOracleDataSet::blobListOf(const char *buffer) const
{
    if (!buffer || !m_store)
        return nullptr;
    const TRecordHeader *header = reinterpret_cast<const TRecordHeader *>(buffer);
    // Only a buffer flagged bfCurrent has a stored record whose blob list applies.
    if (header->BookmarkFlag != bfCurrent)
        return nullptr;
    // The buffer's own pointer may outlive its record (a unidirectional window moved on):
    // the stored record decides.
    const char *stored = FindBookmark(header->Bookmark);
    return stored ? reinterpret_cast<const TRecordHeader *>(stored)->BlobList : nullptr;
}

TOracleBlob *TOracleDataSet::ReadBlob(TField *field)
{
    const char *record = nullptr;
    switch (State()) {
    case dsInactive:
    case dsSetKey:
        return nullptr;
    case dsFilter:
        // The record being filtered is a stored record decoded a moment ago.
        record = ActiveBuffer();
        if (!record)
            return nullptr;
        if (TBlobList *blobs = reinterpret_cast<const TRecordHeader *>(record)->BlobList)
            return blobs->BlobByField(field);
        return nullptr;
    case dsCalcFields:
    case dsInternalCalc:
        record = CalcBuffer() ? CalcBuffer() : ActiveBuffer();
        break;
    case dsBrowse:
    case dsCurValue:
        if (IsEmpty())
            return nullptr;
        record = ActiveBuffer();
        break;
    default:
        record = ActiveBuffer();
        break;
    }
    TBlobList *blobs = blobListOf(record);
    return blobs ? blobs->BlobByField(field) : nullptr;
}

std::unique_ptr<TStream> TOracleDataSet::CreateBlobStream(TField *field, TBlobStreamMode mode)
{
    // A field that is not a TBlobField raises instead of getting a stream.
    auto *blobField = dynamic_cast<TBlobField *>(field);
    if (!blobField)
        DatabaseError(
            QStringLiteral("Field '%1' is not a BLOB field").arg(field->DisplayName()), Name());
    return std::make_unique<TOracleBlobStream>(blobField, mode);
}

void TOracleDataSet::CloseBlob(TField *field)
{
    // Closing a blob discards the edit copy held for that field.
    if (TOracleBlob *blob = m_editBlobs.BlobByField(field))
        blob->Clear();
}

// ---- Editing: the store side (the statements that write to the server are in
// OracleDataSetEditBack.cpp; OnApplyRecord may take them over)

void TOracleDataSet::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    // Sending to the server, or to the apply handler, happens before the store changes, so a
    // failure there raises with the store untouched.
    if (buffer != ActiveBuffer())
        DatabaseError(QStringLiteral("InternalAddRecord: b <> buffer"));
    // Appending first moves past the last record, fetching all, so the new record goes at the end.
    if (append)
        InternalLast();
    QString rowId;
    bool sent = false;
    if (writesToServer()) {
        const PostOutcome outcome = postToServer(true, rowId);
        // A record without a single value is no record: nothing was sent, nothing is kept.
        if (outcome == PostOutcome::NothingToInsert)
            return;
        sent = outcome == PostOutcome::Sent;
    } else if (!DoApplyRecord(QLatin1Char('I'), rowId)) {
        DatabaseError(QStringLiteral("Records cannot be inserted into this dataset"), Name());
    }
    // An insert takes the cursor's index, and an append passes -1.
    const int at = append ? -1 : m_currentIndex;
    char *stored = m_store->NewRecord(at, Filtered());
    RecordHeader(buffer)->Bookmark = NextBookmark();
    SetBookmarkFlag(buffer, bfCurrent);
    EncodeRecord(buffer, stored);
    // Each blob field gets an entry in the new record's blob list, filled from the edit copy when
    // one exists.
    if (m_hasBlobFields) {
        auto *blobs = new TBlobList;
        RecordHeader(stored)->BlobList = blobs;
        for (const FieldSlot &slot : m_slots) {
            if (!slot.blob)
                continue;
            TOracleBlob *blob = blobs->Add(slot.field);
            if (const TOracleBlob *edited = m_editBlobs.BlobByField(slot.field))
                blob->SetData(edited->Data());
        }
    }
    if (!rowId.isEmpty())
        SetRecordRowId(stored, rowId);
    // An insert leaves the cursor on the index it took; an append leaves it on the last record.
    if (!append && at >= 0)
        m_currentIndex = at;
    else
        m_currentIndex = m_store->RecordCount() - 1;
    // Net inserts count only direct posts; cached inserts are counted through the log's
    // CachedNetCount in GetRecordCount.
    if (!m_cachedUpdates)
        ++m_netInserts;
    // The insert is logged with no old record.
    m_cached->logChange(QLatin1Char('I'), m_store->IndexOfRecord(stored), nullptr, stored);
    if (sent)
        refreshAfterPost(true);
}

void TOracleDataSet::InternalPost()
{
    // The base post runs first; QBE mode then refuses any post.
    TDataSet::InternalPost();
    if (m_qbeMode)
        DatabaseError(QStringLiteral("Operation not allowed in QBE mode"), Name());
    if (State() == dsInsert) {
        InternalAddRecord(ActiveBuffer(), false);
        // The details of the new record are known to be none: no query for them.
        if (GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            m_links->setDetailsMasterBookmark(RecordHeader(ActiveBuffer())->Bookmark);
        return;
    }
    QString rowId;
    bool sent = false;
    bool changed = true;
    if (writesToServer()) {
        const PostOutcome outcome = postToServer(false, rowId);
        sent = outcome == PostOutcome::Sent;
        // Skipped means the edit changed nothing.
        changed = outcome != PostOutcome::Skipped;
    } else if (!DoApplyRecord(QLatin1Char('U'), rowId)) {
        DatabaseError(QStringLiteral("Records of this dataset cannot be updated"), Name());
    }
    char *stored = CurrentStoredRecord();
    if (!stored)
        DatabaseError(QStringLiteral("Record not found"), Name());
    // An edit that changed nothing is no change to log.
    std::unique_ptr<TLoggedRecord> before
        = changed && cachedUpdatesInEffect() ? m_cached->copyOf(stored) : nullptr;
    EncodeRecord(ActiveBuffer(), stored);
    if (TBlobList *blobs = RecordHeader(stored)->BlobList) {
        for (const FieldSlot &slot : m_slots) {
            auto *field = dynamic_cast<TBlobField *>(slot.field);
            // Only blob fields marked modified are replaced. A field without an edit copy is
            // cleared.
            if (!slot.blob || !field || !field->Modified())
                continue;
            TOracleBlob *blob = blobs->BlobByField(slot.field);
            const TOracleBlob *edited = m_editBlobs.BlobByField(slot.field);
            if (blob)
                blob->SetData(edited ? edited->Data() : QByteArray());
        }
    }
    if (!rowId.isEmpty())
        SetRecordRowId(stored, rowId);
    if (before)
        m_cached->logChange(
            QLatin1Char('U'), m_store->IndexOfRecord(stored), std::move(before), stored);
    if (sent)
        refreshAfterPost(false);
}

void TOracleDataSet::InternalDelete()
{
    // The record is checked before anything is sent, so a missing record never reaches the server.
    if (!CurrentStoredRecord())
        DatabaseError(QStringLiteral("Record not found"), Name());
    QString rowId;
    if (writesToServer())
        deleteOnServer();
    else if (!DoApplyRecord(QLatin1Char('D'), rowId))
        DatabaseError(QStringLiteral("Records of this dataset cannot be deleted"), Name());
    char *stored = CurrentStoredRecord();
    // The deleted record is copied into the log before the store removes it.
    if (cachedUpdatesInEffect())
        m_cached->logChange(
            QLatin1Char('D'), m_store->IndexOfRecord(stored), m_cached->copyOf(stored), nullptr);
    m_store->DeleteRecord(m_currentIndex, true);
    // Decremented only without cached updates, mirroring InternalAddRecord.
    if (!m_cachedUpdates)
        --m_netInserts;
    // The cursor moves to the new last record, or to -1 when the store is empty.
    if (m_currentIndex >= m_store->RecordCount())
        m_currentIndex = m_store->RecordCount() - 1;
}

void TOracleDataSet::InternalRefresh()
{
    // A detail re-queried without link values would lose which master its logged changes
    // belong to.
    if (HasCachedDetailChanges())
        DatabaseError(QStringLiteral("Refresh not allowed: detail records have cached "
                                     "updates.\r\nYou have to apply the updates first"),
            Name());
    if (m_qbeMode)
        DatabaseError(QStringLiteral("Operation not allowed in QBE mode"), Name());
    // The re-query makes the server count and the local insert tally stale, so both are reset.
    m_counted = false;
    m_netInserts = 0;
    RefreshDetails(true);
    ExecuteQuery(false);
    // After re-querying, the cursor stands before the first record.
    m_currentIndex = -1;
}

// ---- Filtering

bool TOracleDataSet::FilterAccept()
{
    // Without a parsed filter every record is accepted.
    return !m_filter || m_filter->Accept();
}

bool TOracleDataSet::FilterRecord(char *buffer)
{
    // The record is evaluated as the active buffer in dsFilter. m_filterBuffer points at it, and
    // the Restore destructor puts back the previous pointer even when evaluation throws.
    TTempState temp(this, dsFilter, buffer);
    char *saved = m_filterBuffer;
    m_filterBuffer = buffer;
    struct Restore {
        char *&slot;
        char *value;
        ~Restore() { slot = value; }
    } restore { m_filterBuffer, saved };
    return FilterRecordAccepted();
}

void TOracleDataSet::Refilter()
{
    if (!Active() || !m_store)
        return;
    // The old filtered view is cleared before evaluation starts.
    if (Filtered())
        m_store->ClearFiltered();
    std::vector<char *> accepted;
    // Every full record from Base() is decoded into scratch and tested. Only stored pointers are
    // kept, so reusing the scratch buffer on the next iteration is harmless.
    for (int i = m_store->Base(); i < m_store->Count(); ++i) {
        char *record = m_store->FullRecord(i);
        if (FilterRecord(decodeScratch(record)))
            accepted.push_back(record);
    }
    // The filtered view is rebuilt only after every record has been tested.
    m_store->ClearFiltered();
    for (char *record : accepted)
        m_store->AddFiltered(record, true);
}

void TOracleDataSet::SetFiltered(bool value)
{
    if (!Active()) {
        TDataSet::SetFiltered(value);
        return;
    }
    // When active, the filter is rebuilt before it is switched on. If the value does not change,
    // the cursor returns to the first record instead.
    CheckBrowseMode();
    if (value)
        Refilter();
    if (value != Filtered())
        TDataSet::SetFiltered(value);
    else
        First();
}

void TOracleDataSet::SetFilterText(const QString &text)
{
    if (!Active()) {
        TDataSet::SetFilterText(text);
        return;
    }
    CheckBrowseMode();
    // A text that does not parse changes nothing.
    m_filter->Parse(text, FilterOptions());
    if (Filtered())
        Refilter();
    TDataSet::SetFilterText(text);
}

void TOracleDataSet::SetFilterOptions(TFilterOptions options)
{
    if (!Active()) {
        TDataSet::SetFilterOptions(options);
        return;
    }
    CheckBrowseMode();
    // New options re-parse the current filter text, and the filter is applied at once when
    // filtering is on.
    m_filter->Parse(Filter(), options);
    if (Filtered())
        Refilter();
    TDataSet::SetFilterOptions(options);
}

} // namespace qd
