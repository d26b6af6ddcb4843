/*
 * Presents the SQL history files as a dataset whose record buffers hold an 8-byte header (record
 * index, bookmark flag) followed by, for the date, user name and instance columns in turn, a
 * presence byte and the native value, then the calculated fields. The memo text is not in the
 * buffer: it sits in a MemoSlot keyed by the buffer's address and is read from the files only when
 * first needed. GetRecord moves m_current over physical record indices, skipping deleted and
 * filtered-out records, and fills buffers with readIntoBuffer. Posting turns a buffer back into a
 * Record and appends or updates it through m_files. Packing and clearing rewrite the files, after
 * which afterRewrite moves to the first record or closes the dataset.
 */
#include "DbfTable.h"

#include "TextSearch.h"

#include "classlib/BlobField.h"
#include "classlib/DateTimeFields.h"
#include "classlib/DateTimeUtils.h"
#include "classlib/Stream.h"

#include <QDir>

#include <cstring>

namespace qd {

using namespace dbf;

namespace {

// Column numbers equal the field definitions' positions in InternalInitFieldDefs, since
// InternalOpen maps each field to its definition index.
constexpr int DateColumn = 0;
constexpr int UserColumn = 1;
constexpr int InstanceColumn = 2;
constexpr int MemoColumn = 3;
// Presence byte (0: a value, 1: null) and the native value of each column kept in the buffer.
constexpr int ColumnData[3] = { 4, UserNameLength + 1, InstanceLength + 1 };

// Offset of a column's presence byte: the 8-byte header, then one presence byte plus ColumnData
// bytes per earlier column. For example, column 1 starts at 8 + 1 + 4 = 13, and MemoColumn gives
// the end of the data area.
int columnStart(int column)
{
    int offset = 8;
    for (int c = 0; c < column; ++c)
        offset += 1 + ColumnData[c];
    return offset;
}

// Shared by SetFieldData and CreateBlobStream for writes in a state that allows none.
void notModifiable()
{
    DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
}

} // namespace

// A stream over the script text of one buffer; writing only while editing.
class DbfMemoStream : public TPositionedStream {
public:
    // slot is null when the dataset had no buffer for its state; every read and write then returns
    // 0. writable is false for bmRead streams.
    DbfMemoStream(TDbfTable *table, TField *field, TDbfTable::MemoSlot *slot, bool writable)
        : m_table(table)
        , m_field(field)
        , m_slot(slot)
        , m_writable(writable)
    {
    }
    ~DbfMemoStream() override
    {
        // The field-change event fires only if this stream wrote something and the dataset is
        // still editing. Exceptions are handled here because a destructor must not throw.
        if (!m_changed || (m_table->State() != dsEdit && m_table->State() != dsInsert))
            return;
        if (auto *blob = dynamic_cast<TBlobField *>(m_field))
            blob->SetModified(true);
        try {
            m_table->DataEvent(deFieldChange, reinterpret_cast<qintptr>(m_field));
        } catch (...) {
            m_table->InternalHandleException();
        }
    }
    qint64 Read(void *buffer, qint64 count) override
    {
        // Short read at the end of the text: size 10, position 8, count 5 gives n = 2.
        if (!m_slot || count <= 0 || m_position >= m_slot->text.size())
            return 0;
        const qint64 n = qMin(count, m_slot->text.size() - m_position);
        std::memcpy(buffer, m_slot->text.constData() + m_position, static_cast<size_t>(n));
        m_position += n;
        return n;
    }
    qint64 Write(const void *buffer, qint64 count) override
    {
        if (!m_slot || !m_writable || count <= 0)
            return 0;
        // Writing past the end grows the text, filling any gap with zeros; otherwise the bytes are
        // overwritten in place.
        if (m_position + count > m_slot->text.size())
            m_slot->text.resize(m_position + count, '\0');
        std::memcpy(m_slot->text.data() + m_position, buffer, static_cast<size_t>(count));
        m_position += count;
        changed();
        return count;
    }
    qint64 Size() override { return m_slot ? m_slot->text.size() : 0; }
    // Truncates or zero-extends the text and pulls the position back inside it.
    void SetSize(qint64 size) override
    {
        if (!m_slot || !m_writable)
            return;
        m_slot->text.resize(size, '\0');
        m_position = qMin(m_position, size);
        changed();
    }

private:
    // modified makes InternalPost write the memo text; m_changed drives the destructor's event.
    void changed()
    {
        m_slot->modified = true;
        m_changed = true;
    }

    TDbfTable *m_table;
    TField *m_field;
    TDbfTable::MemoSlot *m_slot;
    bool m_writable;
    bool m_changed = false;
};

TDbfTable::TDbfTable() = default;

// Close's exceptions are swallowed so destruction cannot throw.
TDbfTable::~TDbfTable()
{
    try {
        Close();
    } catch (...) {
    }
}

void TDbfTable::SetFilePath(const QString &directory)
{
    // The path may only change while the dataset is closed.
    CheckInactive();
    m_filePath = directory;
}

void TDbfTable::SetTableName(const QString &name)
{
    CheckInactive();
    m_tableName = name;
}

QString TDbfTable::TablePath() const
{
    // With no directory the table name is used alone, as a relative path.
    return m_filePath.isEmpty() ? m_tableName : QDir(m_filePath).filePath(m_tableName);
}

// ---- Buffers

TRecordBuffer TDbfTable::AllocRecordBuffer()
{
    // Zero-filled. m_bufferSize is set in InternalOpen, and each buffer gets its own MemoSlot
    // keyed by its pointer.
    TRecordBuffer buffer = new char[static_cast<size_t>(m_bufferSize)]();
    m_memos[buffer] = MemoSlot();
    return buffer;
}

void TDbfTable::FreeRecordBuffer(TRecordBuffer &buffer)
{
    // The slot is erased before the memory is freed, so a later buffer at the same address starts
    // from a fresh slot.
    m_memos.erase(buffer);
    delete[] buffer;
    buffer = nullptr;
}

TDbfTable::MemoSlot &TDbfTable::memoOf(TRecordBuffer buffer)
{
    // operator[] creates a default slot (not loaded) for a buffer that has none.
    return m_memos[buffer];
}

qint32 TDbfTable::recordIndexOf(TRecordBuffer buffer) const
{
    // The first 4 header bytes hold the physical record index, or -1 for a record not yet in the
    // files.
    qint32 index;
    std::memcpy(&index, buffer, 4);
    return index;
}

void TDbfTable::InternalInitRecord(TRecordBuffer buffer)
{
    // Index -1 marks the record as new. Every presence byte, including those of calculated fields,
    // is set to 1 (null).
    const qint32 none = -1;
    std::memset(buffer, 0, HeaderSize);
    std::memcpy(buffer, &none, 4);
    std::memset(buffer + HeaderSize, 1, static_cast<size_t>(m_bufferSize - HeaderSize));
    MemoSlot &memo = memoOf(buffer);
    memo.text.clear();
    memo.loaded = true; // a new record has no stored text to read
    memo.modified = false;
}

void TDbfTable::ClearCalcFields(TRecordBuffer buffer)
{
    // The calculated-field area follows the data area; 1 in each presence byte marks it null.
    std::memset(buffer + HeaderSize + m_dataSize, 1, static_cast<size_t>(CalcFieldsSize()));
}

// ---- Field access

TRecordBuffer TDbfTable::bufferForState()
{
    switch (State()) {
    case dsBrowse:
        // An empty table in browse mode has no valid buffer, so GetFieldData reports no value.
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsOldValue:
    case dsCurValue:
        return ActiveBuffer();
    case dsCalcFields:
        return CalcBuffer();
    case dsFilter:
        return m_filterBuffer;
    default:
        return nullptr;
    }
}

bool TDbfTable::isMemoField(TField *field) const
{
    auto it = m_columns.find(field);
    return it != m_columns.end() && it->second == MemoColumn;
}

int TDbfTable::columnOffset(TField *field) const
{
    // Calculated and lookup fields live after the data area at their own Offset, whose first byte
    // is the presence byte.
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup)
        return HeaderSize + m_dataSize + field->Offset();
    auto it = m_columns.find(field);
    if (it == m_columns.end() || it->second == MemoColumn)
        return -1;
    return columnStart(it->second);
}

bool TDbfTable::GetFieldData(TField *field, void *buffer)
{
    TRecordBuffer record = bufferForState();
    if (!record)
        return false;
    // For the memo, only nullness is reported. Loaded text is tested directly; otherwise the
    // stored memo block number is checked, so the text need not be read.
    if (isMemoField(field)) {
        const MemoSlot &memo = memoOf(record);
        if (memo.loaded)
            return !memo.text.isEmpty();
        const qint32 index = recordIndexOf(record);
        return index >= 0 && quint32(index) < m_files.recordCount()
            && m_files.memoBlock(quint32(index)) != 0;
    }
    const int offset = columnOffset(field);
    // Presence byte 0 means a value is stored.
    if (offset < 0 || record[offset] != 0)
        return false;
    // A null buffer asks only whether a value exists.
    if (buffer)
        std::memcpy(buffer, record + offset + 1, static_cast<size_t>(field->DataSize()));
    return true;
}

void TDbfTable::SetFieldData(TField *field, const void *buffer)
{
    const TDataSetState state = State();
    TRecordBuffer record = bufferForState();
    const bool isData = field->FieldKind() == fkData;
    // Old and current values are read-only. Data fields also cannot be set while calculating or
    // filtering, but calculated fields can.
    if (!record || state == dsOldValue || state == dsCurValue
        || (isData && (state == dsCalcFields || state == dsFilter)))
        notModifiable();
    if (isData && field->ReadOnly() && state != dsNewValue)
        DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    if (state == dsEdit || state == dsInsert)
        field->Validate(buffer);
    const int offset = columnOffset(field);
    // The memo has no offset and is ignored here; it is written through CreateBlobStream.
    if (offset < 0)
        return;
    // An empty string is stored as null, so reading it back reports no value.
    const bool emptyText
        = buffer && field->DataType() == ftString && static_cast<const char *>(buffer)[0] == '\0';
    if (!buffer || emptyText) {
        record[offset] = 1;
        std::memset(record + offset + 1, 0, static_cast<size_t>(field->DataSize()));
    } else {
        record[offset] = 0;
        std::memcpy(record + offset + 1, buffer, static_cast<size_t>(field->DataSize()));
    }
    // No field-change event fires in the calculation, filter and new-value states.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}

std::unique_ptr<TStream> TDbfTable::CreateBlobStream(TField *field, TBlobStreamMode mode)
{
    if (!isMemoField(field))
        return TDataSet::CreateBlobStream(field, mode);
    const TDataSetState state = State();
    // Both bmWrite and bmReadWrite count as writing.
    const bool writing = mode != bmRead;
    if (writing) {
        if (field->ReadOnly() && state != dsNewValue)
            DatabaseError(
                QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
        if (state != dsEdit && state != dsInsert && state != dsNewValue)
            notModifiable();
    }
    TRecordBuffer record = bufferForState();
    MemoSlot *slot = nullptr;
    if (record) {
        slot = &memoOf(record);
        // The stored text is loaded once per buffer. A new record (index -1) or an out-of-range
        // index gives empty text.
        if (!slot->loaded) {
            const qint32 index = recordIndexOf(record);
            slot->text = index >= 0 && quint32(index) < m_files.recordCount()
                ? m_files.readMemo(quint32(index))
                : QByteArray();
            slot->loaded = true;
        }
    }
    auto stream = std::make_unique<DbfMemoStream>(this, field, slot, writing);
    // bmWrite starts from empty text, which also marks the slot modified even if nothing is
    // written.
    if (mode == bmWrite)
        stream->SetSize(0);
    return stream;
}

void TDbfTable::CloseBlob(TField *field)
{
    TRecordBuffer active = ActiveBuffer();
    if (!isMemoField(field) || !active)
        return;
    // A cancelled change goes back to the stored text, read again when asked for.
    MemoSlot &memo = memoOf(active);
    // After a cancel, an inserted record keeps empty loaded text, while an edited one is marked
    // unloaded so its stored text is read again.
    memo.loaded = State() == dsInsert;
    memo.modified = false;
    memo.text.clear();
}

// ---- Records and cursor

bool TDbfTable::acceptRecord(qint64 index)
{
    // Deleted records are rejected before the filter is consulted. The filter sees the record in
    // m_filterBuffer, which bufferForState returns during dsFilter.
    if (m_files.isDeleted(quint32(index)))
        return false;
    if (!Filtered())
        return true;
    readIntoBuffer(quint32(index), m_filterBuffer);
    TTempState temp(this, dsFilter);
    return FilterRecordAccepted();
}

void TDbfTable::readIntoBuffer(quint32 index, TRecordBuffer buffer)
{
    const Record record = m_files.readRecord(index);
    // Every column starts null and is filled only where the record has a value.
    std::memset(buffer + HeaderSize, 1, static_cast<size_t>(m_bufferSize - HeaderSize));
    const qint32 id = qint32(index);
    std::memcpy(buffer, &id, 4);
    SetBookmarkFlag(buffer, bfCurrent);
    char *date = buffer + columnStart(DateColumn);
    if (record.runDate.isValid()) {
        date[0] = 0;
        DateTimeToNative(ftDate, QDateToDateTime(record.runDate), date + 1);
    }
    auto putText = [&](int column, const QString &text) {
        char *at = buffer + columnStart(column);
        const QByteArray bytes = text.toUtf8();
        // Empty text stays null, matching SetFieldData's rule for empty strings.
        if (bytes.isEmpty())
            return;
        at[0] = 0;
        std::memset(at + 1, 0, static_cast<size_t>(ColumnData[column]));
        // At most ColumnData - 1 bytes are copied, so a trailing zero always remains; longer UTF-8
        // text is cut.
        std::memcpy(at + 1, bytes.constData(),
            static_cast<size_t>(qMin<qsizetype>(bytes.size(), ColumnData[column] - 1)));
    };
    putText(UserColumn, record.userName);
    putText(InstanceColumn, record.instance);
    MemoSlot &memo = memoOf(buffer);
    memo.text.clear();
    memo.loaded = false;
    memo.modified = false;
}

TGetResult TDbfTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    // m_current is -1 before the first record and count after the last. With count 3 and record 1
    // deleted, gmNext from 0 rejects 1 and stops at 2; from 2 it sets 3 and returns grEOF.
    const qint64 count = m_files.recordCount();
    TGetResult result = grOK;
    switch (mode) {
    case gmCurrent:
        if (m_current < 0 || m_current >= count || !acceptRecord(m_current))
            result = grError;
        break;
    case gmNext:
        for (;;) {
            if (m_current + 1 >= count) {
                m_current = count;
                result = grEOF;
                break;
            }
            ++m_current;
            if (acceptRecord(m_current))
                break;
        }
        break;
    case gmPrior:
        for (;;) {
            if (m_current <= 0) {
                m_current = -1;
                result = grBOF;
                break;
            }
            // A position beyond count is clamped before stepping back, so the first index tried is
            // count - 1.
            if (m_current > count)
                m_current = count;
            --m_current;
            if (acceptRecord(m_current))
                break;
        }
        break;
    }
    if (result == grOK) {
        readIntoBuffer(quint32(m_current), buffer);
        GetCalcFields(buffer);
    } else if (result == grError && doCheck) {
        DatabaseError(QStringLiteral("No Records"));
    }
    return result;
}

void TDbfTable::InternalGotoBookmark(const void *bookmark)
{
    qint32 index;
    std::memcpy(&index, bookmark, 4);
    // A deleted record's bookmark is refused as well as an out-of-range one.
    if (index < 0 || quint32(index) >= m_files.recordCount() || m_files.isDeleted(quint32(index)))
        DatabaseError(QStringLiteral("Bookmark not found (%1)").arg(index));
    m_current = index;
}

void TDbfTable::InternalSetToRecord(TRecordBuffer buffer)
{
    const qint32 index = recordIndexOf(buffer);
    // A new record's index of -1 leaves the cursor where it is.
    if (index >= 0)
        m_current = index;
}

bool TDbfTable::BookmarkValid(const TBookmark &bookmark)
{
    // Bookmarks are the 4-byte record index; any other size is invalid.
    if (bookmark.size() != 4 || !m_files.isOpen())
        return false;
    qint32 index;
    std::memcpy(&index, bookmark.constData(), 4);
    return index >= 0 && quint32(index) < m_files.recordCount()
        && !m_files.isDeleted(quint32(index));
}

int TDbfTable::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    // Empty bookmarks equal each other and sort before any non-empty one.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    qint32 x, y;
    std::memcpy(&x, a.constData(), 4);
    std::memcpy(&y, b.constData(), 4);
    // Bookmarks order by physical index, which is the table's only order.
    return x < y ? -1 : x > y ? 1 : 0;
}

Record TDbfTable::recordFromBuffer(TRecordBuffer buffer)
{
    Record record;
    const char *date = buffer + columnStart(DateColumn);
    if (date[0] == 0)
        record.runDate = DateTimeToQDate(NativeToDateTime(ftDate, date + 1));
    auto text = [&](int column) {
        const char *at = buffer + columnStart(column);
        // strnlen is bounded by the column width, so a value without a terminator still stops
        // inside the column.
        return at[0] == 0 ? QString::fromUtf8(
                   at + 1, static_cast<qsizetype>(strnlen(at + 1, size_t(ColumnData[column]))))
                          : QString();
    };
    record.userName = text(UserColumn);
    record.instance = text(InstanceColumn);
    return record;
}

void TDbfTable::appendFromBuffer(TRecordBuffer buffer)
{
    MemoSlot &memo = memoOf(buffer);
    // The cursor moves to the appended record. A new record's memo slot is loaded, so its text is
    // what was written, possibly empty.
    const quint32 index = m_files.append(recordFromBuffer(buffer), memo.text);
    m_current = index;
}

void TDbfTable::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    (void)append; // the table has no order but its own: every new record goes at the end
    appendFromBuffer(buffer);
}

void TDbfTable::InternalPost()
{
    TDataSet::InternalPost();
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsInsert) {
        appendFromBuffer(buffer);
        return;
    }
    const qint32 index = recordIndexOf(buffer);
    if (index < 0 || quint32(index) >= m_files.recordCount())
        DatabaseError(QStringLiteral("Record not found"));
    MemoSlot &memo = memoOf(buffer);
    // The memo is rewritten only if a stream changed it; a null pointer keeps the stored memo.
    m_files.update(quint32(index), recordFromBuffer(buffer), memo.modified ? &memo.text : nullptr);
    memo.modified = false;
    m_current = index;
}

void TDbfTable::InternalDelete()
{
    if (m_current < 0 || m_current >= qint64(m_files.recordCount()))
        DatabaseError(QStringLiteral("No Records"));
    // The record is only marked; it stays in the files until a pack, and the counts skip it.
    m_files.setDeleted(quint32(m_current), true);
}

// ---- Open and close

void TDbfTable::InternalInitFieldDefs()
{
    // The order here fixes the column numbers: RUNDATE 0, USERNAME 1, INSTANCE 2, SQL 3.
    FieldDefs().Clear();
    FieldDefs().Add(QStringLiteral("RUNDATE"), ftDate);
    FieldDefs().Add(QStringLiteral("USERNAME"), ftString, UserNameLength);
    FieldDefs().Add(QStringLiteral("INSTANCE"), ftString, InstanceLength);
    FieldDefs().Add(QStringLiteral("SQL"), ftMemo);
}

void TDbfTable::InternalOpen()
{
    InternalInitFieldDefs();
    if (DefaultFields())
        CreateFields();
    m_columns.clear();
    for (TField *field : Fields()) {
        // Only data fields get columns; calculated and lookup fields use the calculation area.
        if (field->FieldKind() != fkData)
            continue;
        const int def = FieldDefs().IndexOf(field->FieldName());
        // A persistent field must match its definition's type, and a string field may be no wider
        // than the definition. The buffer always reserves the definition's width.
        const bool sameKind = def >= 0 && FieldDefs()[def]->DataType() == field->DataType()
            && (field->DataType() != ftString || field->Size() <= FieldDefs()[def]->Size());
        if (!sameKind)
            DatabaseError(QStringLiteral("Field '%1' not found").arg(field->FieldName()), Name());
        m_columns[field] = def;
    }
    BindFields(true);
    // The memo is kept outside the buffer, so the data area ends where column 3 would start.
    m_dataSize = columnStart(MemoColumn) - HeaderSize;
    m_bufferSize = HeaderSize + m_dataSize + CalcFieldsSize();
    SetBookmarkSize(4);
    SetBookmarkPlace(0, 4); // the record index, then the flag
    m_files.open(TablePath());
    // The filter buffer is allocated after m_bufferSize is known.
    m_filterBuffer = AllocRecordBuffer();
    m_current = -1;
}

void TDbfTable::InternalClose()
{
    if (m_filterBuffer)
        FreeRecordBuffer(m_filterBuffer);
    m_files.close();
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    m_columns.clear();
}

// ---- Counts and positions

int TDbfTable::GetRecordCount()
{
    CheckActive();
    if (!Filtered())
        return int(qMin<quint32>(m_files.liveCount(), INT_MAX));
    int n = 0;
    for (qint64 i = 0; i < qint64(m_files.recordCount()); ++i)
        if (acceptRecord(i))
            ++n;
    return n;
}

int TDbfTable::GetRecNo()
{
    CheckActive();
    UpdateCursorPos();
    if (m_current < 0 || m_current >= qint64(m_files.recordCount()))
        return 0;
    // The 1-based number counts non-deleted records up to the current one, ignoring any filter.
    // With records 0..3 and record 1 deleted, record 3 is number 3.
    int n = 0;
    for (qint64 i = 0; i <= m_current; ++i)
        if (!m_files.isDeleted(quint32(i)))
            ++n;
    return n;
}

void TDbfTable::SetRecNoValue(int value)
{
    CheckBrowseMode();
    int n = 0;
    for (qint64 i = 0; i < qint64(m_files.recordCount()); ++i) {
        // n grows only for non-deleted records, because of the short circuit. A value with no
        // matching record leaves the cursor unchanged.
        if (m_files.isDeleted(quint32(i)) || ++n != value)
            continue;
        if (i == m_current)
            return;
        DoBeforeScroll();
        m_current = i;
        Resync(rmCenter);
        DoAfterScroll();
        return;
    }
}

// ---- Pack, clear, search

void TDbfTable::afterRewrite()
{
    // Whether the files are still open decides between closing the dataset and starting over at
    // the first record.
    if (!m_files.isOpen()) {
        // The files were replaced in part: opening again completes or refuses them.
        Close();
        return;
    }
    m_current = -1;
    First();
}

void TDbfTable::PackTable()
{
    CheckActive();
    CheckBrowseMode();
    try {
        // On failure the dataset is still brought in line with the files before the exception
        // continues.
        m_files.pack();
    } catch (...) {
        afterRewrite();
        throw;
    }
    afterRewrite();
}

void TDbfTable::BeginPack(std::function<bool(quint32)> keep, std::function<void()> resume)
{
    CheckActive();
    m_files.beginPack(std::move(keep), std::move(resume));
}

bool TDbfTable::PackMore(quint32 maxRecords)
{
    CheckActive();
    // An edit in progress is posted before the new pair takes the old one's place; a change it
    // makes to a copied record starts the copy over.
    if (m_files.packCopied())
        CheckBrowseMode();
    bool done = false;
    try {
        done = m_files.packMore(maxRecords);
    } catch (...) {
        afterRewrite();
        throw;
    }
    // Until the pack is done the old files remain in use, so the cursor stays.
    if (done)
        afterRewrite();
    return done;
}

void TDbfTable::EmptyTable()
{
    CheckActive();
    CheckBrowseMode();
    try {
        m_files.clear();
    } catch (...) {
        afterRewrite();
        throw;
    }
    afterRewrite();
}

bool TDbfTable::FindSQLText(
    const QString &text, bool matchCase, bool wholeWord, bool forward, bool fromNext)
{
    CheckActive();
    CheckBrowseMode();
    if (text.isEmpty() || IsEmpty())
        return false;
    const TBookmark here = GetBookmark();
    // A bookmark of any other size cannot hold a record index.
    if (here.size() != 4)
        return false;
    qint32 start;
    std::memcpy(&start, here.constData(), 4);
    const qint64 step = forward ? 1 : -1;
    // The search starts at the current record, or the next one in the chosen direction, and stops
    // at either end. Going backward from record 0 with fromNext tries nothing.
    for (qint64 i = fromNext ? start + step : start; i >= 0 && i < qint64(m_files.recordCount());
         i += step) {
        if (!acceptRecord(i))
            continue;
        // The memo is read from the files, not from the buffer, so an unposted edit of the current
        // record's memo is not searched.
        if (FindText(QString::fromUtf8(m_files.readMemo(quint32(i))), text, matchCase, wholeWord)
            < 0)
            continue;
        const qint32 index = qint32(i);
        GotoBookmark(TBookmark(reinterpret_cast<const char *>(&index), 4));
        return true;
    }
    return false;
}

} // namespace qd
