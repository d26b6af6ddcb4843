/*
 * Implements a test dataset that keeps fetched rows as whole record buffers in a vector and serves
 * the framework's record-buffer calls from them. Each buffer starts with an 8-byte header whose
 * first 4 bytes hold the record id, which is also the bookmark. Next come one null byte plus
 * DataSize bytes per data field, then the calculated area. BLOB values live outside the buffers:
 * per window buffer in a map, and per stored record in its Record. fetchBlock moves source rows
 * into stored records in blocks, GetRecord copies a stored record into a window buffer, and
 * posting copies the buffer back or inserts a new record.
 */
#include "VectorDataSet.h"

#include "classlib/BlobField.h"
#include "classlib/Stream.h"

#include <cstring>

namespace qd::test {

// A stream over one BLOB slot of a buffer; writing is allowed only while editing.
class VectorBlobStream : public TPositionedStream {
public:
    // slot may be null when no record is current; every operation then reads or writes nothing and
    // Size is 0.
    VectorBlobStream(VectorDataSet *ds, TField *field, QByteArray *slot, bool writable)
        : m_ds(ds)
        , m_field(field)
        , m_slot(slot)
        , m_writable(writable)
    {
    }
    // A stream only counts as a change when it wrote bytes and the dataset is editing or
    // inserting. A throwing DataEvent is routed to InternalHandleException, since an exception
    // must not leave a destructor.
    ~VectorBlobStream() override
    {
        // Values filled in while fetching are no change of the record.
        if (!m_modified || (m_ds->State() != dsEdit && m_ds->State() != dsInsert))
            return;
        if (auto *blob = dynamic_cast<TBlobField *>(m_field))
            blob->SetModified(true);
        try {
            m_ds->DataEvent(deFieldChange, reinterpret_cast<qintptr>(m_field));
        } catch (...) {
            m_ds->InternalHandleException();
        }
    }
    qint64 Read(void *buffer, qint64 count) override
    {
        // Reads stop at the end of the slot; a position past it, left by an earlier seek, reads 0
        // bytes.
        if (!m_slot || count <= 0 || m_position >= m_slot->size())
            return 0;
        const qint64 n = std::min(count, m_slot->size() - m_position);
        std::memcpy(buffer, m_slot->constData() + m_position, static_cast<size_t>(n));
        m_position += n;
        return n;
    }
    qint64 Write(const void *buffer, qint64 count) override
    {
        if (!m_slot || !m_writable || count <= 0)
            return 0;
        // Writing past the end pads the gap with zeros first. Example: slot of 3 bytes, position
        // 5, count 2 pads to 5, resizes to 7, then copies the 2 bytes.
        if (m_position > m_slot->size())
            m_slot->append(QByteArray(static_cast<int>(m_position - m_slot->size()), '\0'));
        if (m_position + count > m_slot->size())
            m_slot->resize(static_cast<int>(m_position + count));
        std::memcpy(m_slot->data() + m_position, buffer, static_cast<size_t>(count));
        m_position += count;
        m_modified = true;
        return count;
    }
    qint64 Size() override { return m_slot ? m_slot->size() : 0; }
    // Shrinking pulls the position back to the new end so the next Write appends there. Growing
    // zero-fills the new bytes.
    void SetSize(qint64 size) override
    {
        if (!m_slot || !m_writable)
            return;
        if (size > m_slot->size())
            m_slot->append(QByteArray(static_cast<int>(size - m_slot->size()), '\0'));
        else
            m_slot->truncate(static_cast<int>(size));
        m_position = std::min(m_position, size);
        m_modified = true;
    }

private:
    VectorDataSet *m_ds;
    TField *m_field;
    QByteArray *m_slot;
    bool m_writable;
    // Set by any Write or SetSize, including the SetSize(0) that bmWrite streams do at creation.
    bool m_modified = false;
};

VectorDataSet::VectorDataSet() = default;

// Close runs here so stored records and field bindings are released; its exceptions are swallowed
// because a destructor must not throw.
VectorDataSet::~VectorDataSet()
{
    try {
        Close();
    } catch (...) {
    }
}

// ---- Buffers

TRecordBuffer VectorDataSet::AllocRecordBuffer()
{
    // The buffer is zero-filled and gets one empty BLOB slot per BLOB field, keyed by its address
    // in m_bufferBlobs.
    TRecordBuffer buffer = new char[static_cast<size_t>(m_bufferSize)]();
    m_bufferBlobs[buffer].assign(m_blobFields.size(), QByteArray());
    return buffer;
}

void VectorDataSet::FreeRecordBuffer(TRecordBuffer &buffer)
{
    // Drops the BLOB slots before the memory goes, so a later buffer at the same address does not
    // inherit them.
    m_bufferBlobs.erase(buffer);
    delete[] buffer;
    buffer = nullptr;
}

// operator[] creates an entry for an unknown buffer, and resize matches it to the current BLOB
// field count, in case the buffer was allocated before open changed that count.
std::vector<QByteArray> &VectorDataSet::blobsOf(TRecordBuffer buffer)
{
    auto &blobs = m_bufferBlobs[buffer];
    blobs.resize(m_blobFields.size());
    return blobs;
}

void VectorDataSet::InternalInitRecord(TRecordBuffer buffer)
{
    // A zero header means id 0 and no bookmark flag. Setting every field byte to 1 marks every
    // data and calculated field null, because a null byte of 0 means present.
    std::memset(buffer, 0, headerSize);
    std::memset(buffer + headerSize, 1, static_cast<size_t>(m_bufferSize - headerSize));
    for (auto &blob : blobsOf(buffer))
        blob.clear();
}

void VectorDataSet::ClearCalcFields(TRecordBuffer buffer)
{
    // Only the calculated area after the data fields is reset to null; data fields keep their
    // values.
    std::memset(buffer + headerSize + m_recordSize, 1, static_cast<size_t>(CalcFieldsSize()));
}

// ---- Field access

TRecordBuffer VectorDataSet::bufferForState()
{
    // The state picks which buffer field access uses. A browse on an empty dataset has no record,
    // so reads return false and writes raise.
    switch (State()) {
    case dsBrowse:
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
        return ActiveBuffer();
    case dsCalcFields:
        return CalcBuffer();
    case dsFilter:
        return m_filterBuffer;
    case dsOldValue:
    // Old and current values come from the stored copy that shares the active buffer's id. That
    // copy still holds the last posted values while the window is being edited.
    case dsCurValue: {
        TRecordBuffer active = ActiveBuffer();
        if (!active || IsEmpty())
            return nullptr;
        qint32 id;
        std::memcpy(&id, active, 4);
        const int index = findRecord(id);
        return index >= 0 ? m_records[static_cast<size_t>(index)].data.data() : nullptr;
    }
    default:
        return nullptr;
    }
}

char *VectorDataSet::fieldPlace(TField *field, TRecordBuffer buffer)
{
    // Calculated and lookup fields sit in the calculated area at their own Offset. Data fields use
    // the offset computed at open, and a field without one yields null.
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup)
        return buffer + headerSize + m_recordSize + field->Offset();
    auto it = m_offsets.find(field);
    return it == m_offsets.end() ? nullptr : buffer + headerSize + it->second;
}

int VectorDataSet::blobIndex(TField *field) const
{
    for (size_t i = 0; i < m_blobFields.size(); ++i)
        if (m_blobFields[i] == field)
            return static_cast<int>(i);
    return -1;
}

bool VectorDataSet::GetFieldData(TField *field, void *buffer)
{
    TRecordBuffer record = bufferForState();
    if (!record)
        return false;
    // For BLOBs the result only reports whether the value is non-empty; the bytes are read through
    // CreateBlobStream.
    if (field->IsBlob()) {
        const int i = blobIndex(field);
        if (i < 0)
            return false;
        // An old value or a record being filtered is a stored record, whose BLOBs live in it.
        if (State() == dsOldValue || State() == dsCurValue || State() == dsFilter) {
            for (const Record &r : m_records)
                if (r.data.data() == record)
                    return !r.blobs[static_cast<size_t>(i)].isEmpty();
        }
        return !blobsOf(record)[static_cast<size_t>(i)].isEmpty();
    }
    char *place = fieldPlace(field, record);
    // place[0] is the null byte: 0 means a value follows, anything else means null.
    if (!place || place[0] != 0)
        return false;
    if (buffer)
        std::memcpy(buffer, place + 1, static_cast<size_t>(field->DataSize()));
    return true;
}

void VectorDataSet::SetFieldData(TField *field, const void *buffer)
{
    const TDataSetState state = State();
    TRecordBuffer record = bufferForState();
    if (!record || state == dsOldValue || state == dsCurValue)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    const bool isData = field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc;
    if (isData && (state == dsCalcFields || state == dsFilter))
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (isData && field->ReadOnly() && state != dsSetKey && state != dsNewValue)
        DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    if (state == dsEdit || state == dsInsert)
        field->Validate(buffer);
    char *place = fieldPlace(field, record);
    if (!place)
        return;
    // An empty string is stored as null, so a field set to "" reads back as IsNull.
    const bool emptyText = buffer
        && (field->DataType() == ftString || field->DataType() == ftFixedChar)
        && static_cast<const char *>(buffer)[0] == '\0';
    if (!buffer || emptyText) {
        place[0] = 1;
        std::memset(place + 1, 0, static_cast<size_t>(field->DataSize()));
    } else {
        place[0] = 0;
        std::memcpy(place + 1, buffer, static_cast<size_t>(field->DataSize()));
    }
    // Fetching, filtering and calculating write without a field-change event, so filling values
    // there does not count as editing.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}

std::unique_ptr<TStream> VectorDataSet::CreateBlobStream(TField *field, TBlobStreamMode mode)
{
    const int i = blobIndex(field);
    if (i < 0)
        return TDataSet::CreateBlobStream(field, mode);
    const TDataSetState state = State();
    const bool writing = mode != bmRead;
    if (writing) {
        if (field->ReadOnly() && state != dsNewValue)
            DatabaseError(
                QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
        if (state != dsEdit && state != dsInsert && state != dsNewValue)
            DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    }
    TRecordBuffer record = bufferForState();
    QByteArray *slot = nullptr;
    // Old, current and filter states point at stored records, so the stream reads and writes the
    // Record's own BLOB instead of a window slot.
    if (record && (state == dsOldValue || state == dsCurValue || state == dsFilter)) {
        for (Record &r : m_records)
            if (r.data.data() == record)
                slot = &r.blobs[static_cast<size_t>(i)];
    } else if (record) {
        slot = &blobsOf(record)[static_cast<size_t>(i)];
    }
    auto stream = std::make_unique<VectorBlobStream>(this, field, slot, writing);
    // bmWrite starts from empty bytes; this also marks the stream modified, so even an empty write
    // reports a change in edit or insert.
    if (mode == bmWrite)
        stream->SetSize(0);
    return stream;
}

void VectorDataSet::CloseBlob(TField *field)
{
    const int i = blobIndex(field);
    TRecordBuffer active = ActiveBuffer();
    if (i < 0 || !active)
        return;
    // Closing a BLOB puts back what the record had. In edit that is the stored record's value; in
    // insert there is none, so the slot becomes empty.
    QByteArray stored;
    qint32 id;
    std::memcpy(&id, active, 4);
    const int index = State() == dsEdit ? findRecord(id) : -1;
    if (index >= 0)
        stored = m_records[static_cast<size_t>(index)].blobs[static_cast<size_t>(i)];
    blobsOf(active)[static_cast<size_t>(i)] = stored;
}

// ---- Records and cursor

int VectorDataSet::findRecord(qint32 id) const
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        qint32 rid;
        std::memcpy(&rid, m_records[i].data.data(), 4);
        if (rid == id)
            return static_cast<int>(i);
    }
    return -1;
}

bool VectorDataSet::fetchBlock()
{
    // Returns false once every source row has been taken, which GetRecord treats as the end of
    // data.
    if (m_sourcePos >= m_source.size())
        return false;
    // ReadBuffer 0 or less takes all remaining rows at once; otherwise at most ReadBuffer rows per
    // call.
    const size_t n = m_readBuffer > 0 ? static_cast<size_t>(m_readBuffer) : m_source.size();
    TRecordBuffer buffer = AllocRecordBuffer();
    // The guard frees the temporary buffer on return and when a field's SetAsVariant throws
    // midway.
    struct Free {
        VectorDataSet *ds;
        TRecordBuffer &b;
        ~Free() { ds->FreeRecordBuffer(b); }
    } guard { this, buffer };
    for (size_t k = 0; k < n && m_sourcePos < m_source.size(); ++k, ++m_sourcePos) {
        InternalInitRecord(buffer);
        const VariantArray &row = m_source[m_sourcePos];
        {
            // dsNewValue lets SetFieldData write read-only fields without validation or events.
            // Row cell c goes to the field of FieldDefs entry c; cells with no such field or def
            // are skipped.
            TTempState temp(this, dsNewValue, buffer);
            for (int c = 0; c < FieldDefs().Count() && c < static_cast<int>(row.size()); ++c)
                if (TField *field = FindField(FieldDefs()[c]->Name()))
                    field->SetAsVariant(row[static_cast<size_t>(c)]);
        }
        // Ids rise by one per fetched or inserted record and are never reused within one open.
        ++m_lastId;
        std::memcpy(buffer, &m_lastId, 4);
        Record record;
        record.data.assign(buffer, buffer + m_bufferSize);
        record.blobs = blobsOf(buffer);
        m_records.push_back(std::move(record));
    }
    return true;
}

bool VectorDataSet::acceptRecord(int index)
{
    if (!Filtered())
        return true;
    // Fields read the stored record in the filter state; the previous record and state come
    // back even when the dataset's filter fails.
    struct Restore {
        TRecordBuffer &place;
        TRecordBuffer previous;
        ~Restore() { place = previous; }
    } restore { m_filterBuffer, m_filterBuffer };
    // Fields read the stored record directly, through bufferForState's filter case.
    m_filterBuffer = m_records[static_cast<size_t>(index)].data.data();
    TTempState temp(this, dsFilter);
    return FilterRecordAccepted();
}

void VectorDataSet::copyToBuffer(int index, TRecordBuffer buffer)
{
    const Record &record = m_records[static_cast<size_t>(index)];
    std::memcpy(buffer, record.data.data(), static_cast<size_t>(m_bufferSize));
    // The stored copy carries no bookmark flag of its own, so each copy into the window marks the
    // record current.
    SetBookmarkFlag(buffer, bfCurrent);
    blobsOf(buffer) = record.blobs;
    GetCalcFields(buffer);
}

TGetResult VectorDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    auto count = [this] { return static_cast<int>(m_records.size()); };
    TGetResult result = grOK;
    switch (mode) {
    case gmCurrent:
        // A cursor at or past the fetched end pulls more blocks until it is inside them or the
        // source is exhausted.
        while (m_current >= count() && fetchBlock()) { }
        if (m_current < 0 || m_current >= count() || !acceptRecord(m_current))
            result = grError;
        break;
    case gmNext:
        for (;;) {
            // Example with ReadBuffer 2 and 5 rows: at index 1 of 2 fetched rows the next block is
            // fetched before stepping to 2. When nothing is left the cursor rests at count as the
            // EOF position.
            if (m_current + 1 >= count() && !fetchBlock()) {
                m_current = count();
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
            // A cursor parked at EOF is brought to count, so the decrement lands on the last
            // fetched record.
            if (m_current > count())
                m_current = count();
            --m_current;
            if (acceptRecord(m_current))
                break;
        }
        break;
    }
    if (result == grOK)
        copyToBuffer(m_current, buffer);
    else if (result == grError && doCheck)
        DatabaseError(QStringLiteral("No Records"));
    return result;
}

void VectorDataSet::InternalLast()
{
    // The last record is only known after every row is fetched; the cursor then sits one past it,
    // and the framework steps back from there with gmPrior.
    while (fetchBlock()) { }
    m_current = static_cast<int>(m_records.size());
}

void VectorDataSet::InternalGotoBookmark(const void *bookmark)
{
    qint32 id;
    std::memcpy(&id, bookmark, 4);
    const int index = findRecord(id);
    if (index < 0)
        DatabaseError(QStringLiteral("Bookmark not found (%1)").arg(id));
    m_current = index;
}

void VectorDataSet::InternalSetToRecord(TRecordBuffer buffer)
{
    InternalGotoBookmark(buffer);
}

bool VectorDataSet::BookmarkValid(const TBookmark &bookmark)
{
    if (bookmark.size() != 4 || !m_open)
        return false;
    qint32 id;
    std::memcpy(&id, bookmark.constData(), 4);
    return findRecord(id) >= 0;
}

int VectorDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    // An empty bookmark orders after any non-empty one, and two empty ones are equal.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? 1 : -1);
    qint32 x, y;
    std::memcpy(&x, a.constData(), 4);
    std::memcpy(&y, b.constData(), 4);
    // Bookmarks compare by id, which follows creation order rather than list position. A record
    // inserted before index 0 gets a larger id than every record fetched earlier.
    return x < y ? -1 : x > y ? 1 : 0;
}

void VectorDataSet::storeBuffer(TRecordBuffer buffer, int index)
{
    Record &record = m_records[static_cast<size_t>(index)];
    // Copies everything except the id, so a window buffer never renumbers the stored record it
    // came from.
    const qint32 id = *reinterpret_cast<qint32 *>(record.data.data());
    std::memcpy(record.data.data() + 4, buffer + 4, static_cast<size_t>(m_bufferSize - 4));
    std::memcpy(record.data.data(), &id, 4);
    record.blobs = blobsOf(buffer);
}

void VectorDataSet::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    // Appending fetches every row first and leaves the cursor at the end, so the new record goes
    // after the last one.
    if (append)
        InternalLast();
    Record record;
    record.data.assign(static_cast<size_t>(m_bufferSize), 0);
    ++m_lastId;
    std::memcpy(record.data.data(), &m_lastId, 4);
    // Inserts at the cursor: -1 (before the first record) becomes 0, and a cursor past the end
    // becomes the end.
    int at = m_current < 0 ? 0 : std::min(m_current, static_cast<int>(m_records.size()));
    m_records.insert(m_records.begin() + at, std::move(record));
    storeBuffer(buffer, at);
    m_current = at;
}

void VectorDataSet::InternalEdit()
{
    if (BeforeInternal)
        BeforeInternal("edit");
}

void VectorDataSet::InternalPost()
{
    // The base class runs first; then the hook may throw before any stored record changes.
    TDataSet::InternalPost();
    if (BeforeInternal)
        BeforeInternal("post");
    if (State() == dsEdit)
        storeBuffer(ActiveBuffer(), m_current);
    else
        InternalAddRecord(ActiveBuffer(), false);
}

void VectorDataSet::InternalDelete()
{
    if (BeforeInternal)
        BeforeInternal("delete");
    if (m_current < 0 || m_current >= static_cast<int>(m_records.size()))
        DatabaseError(QStringLiteral("No Records"));
    m_records.erase(m_records.begin() + m_current);
    // Deleting the last record moves the cursor to the new last one, or to -1 when none remain.
    if (m_current >= static_cast<int>(m_records.size()))
        m_current = static_cast<int>(m_records.size()) - 1;
}

void VectorDataSet::InternalRefresh()
{
    // Records are their own source once fetched; refreshing keeps them.
}

// ---- Open and close

void VectorDataSet::InternalInitFieldDefs()
{
    // Field defs are built from persistent data fields only when none exist yet and fields were
    // created.
    if (FieldDefs().Count() > 0 || FieldCount() == 0)
        return;
    for (TField *field : Fields())
        if (field->FieldKind() == fkData)
            FieldDefs().Add(
                field->FieldName(), field->DataType(), field->Size(), field->Required());
}

void VectorDataSet::InternalOpen()
{
    InternalInitFieldDefs();
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    m_offsets.clear();
    m_blobFields.clear();
    m_recordSize = 0;
    // Only data and internal-calc fields get a slot; BLOB fields get none. Example: fields of
    // DataSize 4 and 11 get offsets 0 and 5, so m_recordSize is 17.
    for (TField *field : Fields()) {
        if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc)
            continue;
        if (field->IsBlob()) {
            m_blobFields.push_back(field);
            continue;
        }
        m_offsets[field] = m_recordSize;
        m_recordSize += field->DataSize() + 1;
    }
    m_bufferSize = headerSize + m_recordSize + CalcFieldsSize();
    // The 4-byte bookmark is the id at the start of the buffer.
    SetBookmarkSize(4);
    SetBookmarkPlace(0, 4);
    m_records.clear();
    m_sourcePos = 0;
    m_lastId = 0;
    m_current = -1;
    m_open = true;
    // Only ReadBuffer 0 fetches at open, and then fetches everything; otherwise blocks come as
    // GetRecord moves past the fetched ones.
    if (m_readBuffer == 0)
        fetchBlock();
}

void VectorDataSet::InternalClose()
{
    m_records.clear();
    m_open = false;
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    m_offsets.clear();
    m_blobFields.clear();
}

// ---- Counts and positions

int VectorDataSet::GetRecordCount()
{
    CheckActive();
    int n = 0;
    // Counts only fetched records that pass the filter; unfetched source rows are not included.
    for (int i = 0; i < static_cast<int>(m_records.size()); ++i)
        if (acceptRecord(i))
            ++n;
    return n;
}

int VectorDataSet::GetRecNo()
{
    CheckActive();
    UpdateCursorPos();
    // The record number is the stored index plus one, ignoring the filter. Before the first record
    // it reports 1 when records exist and 0 when there are none.
    if (m_current < 0)
        return m_records.empty() ? 0 : 1;
    return m_current + 1;
}

void VectorDataSet::SetRecNoValue(int value)
{
    CheckBrowseMode();
    // Numbers outside 1 to the fetched count, or the current number, leave the cursor where it is.
    if (value < 1 || value > static_cast<int>(m_records.size()) || value - 1 == m_current)
        return;
    DoBeforeScroll();
    m_current = value - 1;
    Resync(rmCenter);
    DoAfterScroll();
}

Variant VectorDataSet::StoredValue(int record, const QString &fieldName)
{
    TField *field = FieldByName(fieldName);
    // Reads go through the field, with the stored record's buffer supplied for a temporary browse
    // state. An empty BLOB returns Null.
    TTempState temp(this, dsBrowse, m_records.at(static_cast<size_t>(record)).data.data());
    if (field->IsBlob()) {
        const QByteArray bytes = m_records.at(static_cast<size_t>(record))
                                     .blobs[static_cast<size_t>(blobIndex(field))];
        return bytes.isEmpty() ? Variant::Null() : Variant(bytes);
    }
    return field->AsVariant();
}

// ---- Searching

bool VectorDataSet::Locate(
    const QString &keyFields, const Variant &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    std::vector<TField *> fields;
    GetFieldList(fields, keyFields);
    auto matches = [&] {
        for (size_t i = 0; i < fields.size(); ++i) {
            // One key field takes keyValues as the value itself; several take its i-th array
            // element.
            const Variant key = fields.size() == 1 ? keyValues : keyValues.AsArray().at(i);
            if (options & (loCaseInsensitive | loPartialKey)) {
                QString text = fields[i]->AsString();
                const QString want = key.AsString();
                // Partial match cuts the field's text to the key's length, so a key "Smi" matches
                // "Smith".
                if (options & loPartialKey)
                    text.truncate(want.size());
                const auto cs
                    = options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                if (text.compare(want, cs) != 0)
                    return false;
            } else if (fields[i]->AsVariant() != key) {
                return false;
            }
        }
        return true;
    };
    if (IsEmpty())
        return false;
    // Search the stored records without moving, then move once.
    TBookmark found;
    // The callback keeps only the first matching bookmark. The cursor moves once, to it, and does
    // not move when nothing matches.
    ReadRecords({}, std::numeric_limits<int>::max(), [&](const TBookmark &bookmark) {
        if (found.isEmpty() && matches())
            found = bookmark;
    });
    if (found.isEmpty())
        return false;
    GotoBookmark(found);
    return true;
}

Variant VectorDataSet::Lookup(
    const QString &keyFields, const Variant &keyValues, const QString &resultFields)
{
    std::vector<TField *> fields;
    GetFieldList(fields, keyFields);
    Variant result = Variant::Null();
    bool done = false;
    if (!Active() || IsEmpty())
        return result;
    ReadRecords({}, std::numeric_limits<int>::max(), [&](const TBookmark &) {
        if (done)
            return;
        for (size_t i = 0; i < fields.size(); ++i) {
            // Lookup compares Variants exactly and ignores case and partial options. The first
            // matching record gives the result, and the done flag skips the rest.
            const Variant key = fields.size() == 1 ? keyValues : keyValues.AsArray().at(i);
            if (fields[i]->AsVariant() != key)
                return;
        }
        result = FieldValues(resultFields);
        done = true;
    });
    return result;
}

} // namespace qd::test
