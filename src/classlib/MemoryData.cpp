// TMemoryData: layout, open and close, record buffers, reading records, field access, posting
// and deleting. Searching, loading and sorting live in MemoryDataSearch.cpp and
// MemoryDataSort.cpp.
#include "MemoryData.h"

#include "MemBlobStream.h"

#include "BlobField.h"
#include "ObjectField.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qd {

namespace {

// Bytes reserved for BookmarkInfo in each record buffer: its 4-byte ID and 1-byte flag, padded.
// computeLayout places the BLOB area after these bytes, so they must cover sizeof(BookmarkInfo).
constexpr int bookmarkInfoSize = 8;

// Rounds value up to the next multiple of alignment, which must be positive. For example, 13 with
// alignment 8 gives (13 + 7) / 8 * 8 = 16, and 16 stays 16.
int alignUp(int value, int alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Text kinds of one byte a character, for which a zero first character means an empty text and so
// no value (see GetFieldData). Wide strings are tested on two bytes apart from these.
bool isTextType(TFieldType type)
{
    return type == ftString || type == ftFixedChar || type == ftGuid;
}

// A text field with more room than this is stored by the text it holds (see TMemoryData); a
// shorter one costs no more kept whole than its offset and terminator would.
constexpr int storedWholeTextRoom = 32;

// Reads through memcpy because an offset slot in a stored block follows presence-byte-and-value
// entries of any size, so it need not be 4-byte aligned.
quint32 offsetAt(const char *data)
{
    quint32 value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The bytes of a native text up to its first zero character, at most room.
int textBytes(const char *text, int room, int unit)
{
    // With one-byte characters, strnlen stops at the first zero or at room. A string of room 41
    // holding "Bob" gives 3.
    if (unit == 1)
        return static_cast<int>(strnlen(text, static_cast<size_t>(room)));
    // Wide text moves a whole two-byte character at a time and stops at a pair of zero bytes. The
    // bytes + 1 < room test keeps the pair inside room. With room 6 holding 'A', 'B' and a zero
    // character, the result is 4.
    int bytes = 0;
    while (bytes + 1 < room && (text[bytes] || text[bytes + 1]))
        bytes += 2;
    return bytes;
}

// Declared noreturn so that callers in a switch or an if need nothing after it. This relies on
// DatabaseError not returning.
[[noreturn]] void notEditing(const QString &name)
{
    DatabaseError(QStringLiteral("Dataset not in edit or insert mode"), name);
}

} // namespace

// ---- Stored records

quint32 TMemoryRecord::outsideOffset() const
{
    // The block rounded up to max_align_t. This must match the `outside` offset that allocate
    // used, or blobs() would point into the wrong bytes.
    return static_cast<quint32>(alignUp(static_cast<int>(m_dataSize), alignof(std::max_align_t)));
}

// Layout of one allocation: the block, padding to max_align_t, the QByteArrays, padding to
// alignof(Variant), then the Variants. For example, with a max_align_t alignment of 16, a 13-byte
// block puts the first byte string at 16. With no outside values the allocation is exactly
// dataSize bytes, with no padding.
void TMemoryRecord::allocate(int dataSize, int blobCount, int variantCount)
{
    // Frees any earlier block and its objects first, so a record that is allocated again does not
    // leak.
    release();
    const int outside = alignUp(dataSize, alignof(std::max_align_t));
    const int variantOffset
        = alignUp(outside + blobCount * static_cast<int>(sizeof(QByteArray)), alignof(Variant));
    const size_t bytes = blobCount > 0 || variantCount > 0
        ? static_cast<size_t>(variantOffset) + static_cast<size_t>(variantCount) * sizeof(Variant)
        : static_cast<size_t>(dataSize);
    // Nothing to hold: the record keeps a null block and zero counts, and loadBlock reads that as
    // an all-zero block.
    if (bytes == 0)
        return;
    // std::malloc returns storage aligned for max_align_t, so offsets rounded to these alignments
    // are valid places for the objects.
    static_assert(alignof(std::max_align_t) >= alignof(QByteArray)
        && alignof(std::max_align_t) >= alignof(Variant));
    char *data = static_cast<char *>(std::malloc(bytes));
    // On failure the record stays released (null block, zero counts), because release already ran.
    if (!data)
        throw std::bad_alloc();
    // Objects are made in place in malloc'd memory; release must run their destructors before
    // std::free.
    for (int i = 0; i < blobCount; ++i)
        new (data + outside + i * static_cast<int>(sizeof(QByteArray))) QByteArray();
    for (int i = 0; i < variantCount; ++i)
        new (data + variantOffset + i * static_cast<int>(sizeof(Variant))) Variant();
    // The members are set only after every object is constructed, so the record never describes
    // objects that do not exist.
    m_data = data;
    m_dataSize = static_cast<quint32>(dataSize);
    m_blobCount = static_cast<quint16>(blobCount);
    m_variantCount = static_cast<quint16>(variantCount);
}

// Repeats the variant offset computed in allocate (block rounded, then the byte strings, rounded
// to alignof(Variant)). The two must stay the same formula.
Variant *TMemoryRecord::variants() const
{
    const int offset = alignUp(
        static_cast<int>(outsideOffset()) + int(m_blobCount) * static_cast<int>(sizeof(QByteArray)),
        alignof(Variant));
    return reinterpret_cast<Variant *>(m_data + offset);
}

// Safe to call twice or on an empty record; the block is null after the first call.
void TMemoryRecord::release() noexcept
{
    if (!m_data)
        return;
    // Without outside values the allocation holds raw bytes only, and there are no destructors to
    // run.
    if (hasOutside()) {
        QByteArray *blobValues = blobs();
        for (int i = 0; i < m_blobCount; ++i)
            blobValues[i].~QByteArray();
        Variant *variantValues = variants();
        for (int i = 0; i < m_variantCount; ++i)
            variantValues[i].~Variant();
    }
    // Matches the std::malloc in allocate.
    std::free(m_data);
    m_data = nullptr;
    m_dataSize = 0;
    m_blobCount = 0;
    m_variantCount = 0;
}

// ---- The dataset

TMemoryData::TMemoryData() = default;

// Close can raise a database error; it is swallowed here. Clearing m_records then destroys each
// record and frees its block.
TMemoryData::~TMemoryData()
{
    try {
        Close();
    } catch (...) {
        // A destructor never throws; the records go below in any case.
    }
    m_records.clear();
}

// ---- Field kinds and layout

int TMemoryData::FieldDataSize(TFieldType type, int size)
{
    // Room of a native value in the block, not counting its presence byte. ftString of size 20
    // gives 21, counting the terminator, and ftWideString of size 20 gives (20 + 1) * 2 = 42.
    // ftADT, BLOBs and variants fall to the default 0, so an object field's block entry is its
    // presence byte alone.
    switch (type) {
    case ftString:
    case ftFixedChar:
        return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
        return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
    case ftBCD: // the class library keeps decimals as doubles
        return 8;
    case ftBytes:
        return size;
    case ftVarBytes:
        return size + 2;
    case ftWideString:
        return (size + 1) * 2;
    case ftGuid:
        return 39;
    default:
        return 0;
    }
}

// Kinds the dataset can keep, either in the block or outside it. checkFieldTypes refuses any other
// kind on open.
bool TMemoryData::IsSupportedType(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBytes:
    case ftVarBytes:
    case ftAutoInc:
    case ftFixedChar:
    case ftWideString:
    case ftLargeint:
    case ftVariant:
    case ftGuid:
    case ftADT: // a presence byte; its child definitions hold the values
        return true;
    default:
        return IsBlobType(type);
    }
}

// Only reserves room in the record list. Zero or less is ignored, and a smaller value never
// shrinks it.
void TMemoryData::SetCapacity(int value)
{
    if (value > 0)
        m_records.reserve(static_cast<size_t>(value));
}

namespace {

// The definitions of fields (children of object fields included) in defs.
void addDefsOfFields(TFieldDefs &defs, const TFields &fields)
{
    // Only data fields have stored values. Calculated and lookup fields get no definition, and an
    // object field's children become the child definitions of its own definition, at any depth.
    for (TField *field : fields) {
        if (field->FieldKind() != fkData)
            continue;
        TFieldDef *def
            = defs.Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
        if (auto *object = dynamic_cast<TObjectField *>(field))
            addDefsOfFields(def->ChildDefs(), object->Fields());
    }
}

} // namespace

// Must run before CreateFields and computeLayout, because both rely on the field numbers assigned
// at its end.
void TMemoryData::checkFieldTypes()
{
    if (DefaultFields()) {
        for (const TFieldDef *def : FieldDefs().Flattened())
            if (!IsSupportedType(def->DataType()))
                DatabaseError(
                    QStringLiteral("Field '%1' is of an unknown type").arg(def->FullName()),
                    Name());
    } else {
        // Persistent fields describe the records: the definitions are rebuilt from them.
        std::vector<TField *> all;
        Fields().AllFields(all);
        for (TField *field : all)
            if (field->FieldKind() == fkData && !IsSupportedType(field->DataType()))
                DatabaseError(
                    QStringLiteral("Field '%1' is of an unknown type").arg(field->DisplayName()),
                    Name());
        // The old definitions are discarded, together with the sort keys, before the definitions
        // are rebuilt from the persistent fields.
        FieldDefs().Clear();
        addDefsOfFields(FieldDefs(), Fields());
        dropSortKeys();
    }
    // Field numbers follow the flattened definitions, children after their object field, so
    // that every definition has a number of its own.
    int fieldNo = 0;
    // Numbers start at 1; placeOf treats 0 and below as "no place". An object field with two
    // children gets 1, its children 2 and 3, and the next field 4.
    for (TFieldDef *def : FieldDefs().Flattened())
        def->SetFieldNo(++fieldNo);
}

// Assigns each flattened definition a place, then derives the record buffer layout. For a string
// of size 10 followed by an integer, the string's presence byte is at 0 with dataSize 11, and the
// integer sits at 12 with dataSize 4, giving m_recordSize 17.
void TMemoryData::computeLayout()
{
    m_places.clear();
    m_placeByFieldNo.clear();
    m_blobCount = 0;
    m_variantCount = 0;
    int offset = 0;
    const std::vector<TFieldDef *> defs = FieldDefs().Flattened();
    // An unsupported definition still gets a FieldPlace (Place::None), so index i in m_places
    // matches index i in the flattened definitions.
    for (int i = 0; i < static_cast<int>(defs.size()); ++i) {
        const TFieldDef *def = defs[static_cast<size_t>(i)];
        FieldPlace place;
        place.type = def->DataType();
        if (IsBlobType(def->DataType())) {
            place.place = Place::Blob;
            place.offset = m_blobCount++;
        } else if (def->DataType() == ftVariant) {
            place.place = Place::Variant;
            place.offset = m_variantCount++;
        } else if (IsSupportedType(def->DataType())) {
            place.place = Place::Block;
            place.offset = offset;
            place.dataSize = FieldDataSize(def->DataType(), def->Size());
            offset += 1 + place.dataSize;
            // The running block size is checked at each field, so the error names the point where
            // the 16-bit limit is first crossed.
            if (offset > 0xFFFF)
                DatabaseError(QStringLiteral("Record size exceeds 65535 bytes"), Name());
        }
        m_places.push_back(place);
        const int fieldNo = def->FieldNo();
        if (fieldNo >= 0) {
            // Gaps in the numbering are filled with -1, which placeOf reads as "no place".
            if (static_cast<size_t>(fieldNo) >= m_placeByFieldNo.size())
                m_placeByFieldNo.resize(static_cast<size_t>(fieldNo) + 1, -1);
            m_placeByFieldNo[static_cast<size_t>(fieldNo)] = i;
        }
    }
    // A field's native value must fit the room the definitions give it, whatever class the
    // field has: a mismatch would read or write past the value.
    std::vector<TField *> all;
    Fields().AllFields(all);
    for (TField *field : all) {
        const FieldPlace *place = placeOf(field);
        // Compares the field class's DataSize with the room the definition gives. Only block
        // values are checked, since BLOBs and variants are not copied by size.
        if (place && place->place == Place::Block && field->DataSize() != place->dataSize)
            DatabaseError(QStringLiteral("Field '%1' does not match its definition (size %2)")
                              .arg(field->DisplayName())
                              .arg(field->Size()),
                Name());
    }
    // A stored record counts its outside values in 16 bits.
    if (m_blobCount > 0xFFFF || m_variantCount > 0xFFFF)
        DatabaseError(QStringLiteral("Too many BLOB or variant fields"), Name());
    // Cached so that FillAutoIncFields can skip its walk over the fields when no definition is
    // ftAutoInc.
    m_hasAutoInc = std::any_of(m_places.begin(), m_places.end(),
        [](const FieldPlace &place) { return place.type == ftAutoInc; });
    m_recordSize = offset;
    // Must follow the loop, because it reads each place's offset, type and dataSize, and sets
    // compact and stored on them.
    computeStoredLayout();
    // The bookmark information follows the block and the calculated-field area, rounded to 4 for
    // its qint32 ID.
    m_bookmarkOffset = alignUp(m_recordSize + CalcFieldsSize(), 4);
    // Tells the base dataset where the ID and the flag sit in every buffer.
    SetBookmarkPlace(m_bookmarkOffset + static_cast<int>(offsetof(BookmarkInfo, id)),
        m_bookmarkOffset + static_cast<int>(offsetof(BookmarkInfo, flag)));
    // The BLOB area is aligned like the records' outside values, so placement new of QByteArray is
    // valid there.
    m_blobOffset = alignUp(m_bookmarkOffset + bookmarkInfoSize, alignof(std::max_align_t));
    m_variantOffset = alignUp(
        m_blobOffset + m_blobCount * static_cast<int>(sizeof(QByteArray)), alignof(Variant));
    // All bytes AllocRecordBuffer asks for: block, calculated fields, bookmark information and
    // outside values.
    m_recordBufferSize = m_variantOffset + m_variantCount * static_cast<int>(sizeof(Variant));
}

// Two passes: the fixed-size values first, then one offset slot for each long text. Every text
// slot therefore follows all fixed values, and storeBlock can start writing text right after
// m_storedFixedSize.
void TMemoryData::computeStoredLayout()
{
    m_storedRuns.clear();
    m_storedTexts.clear();
    int stored = 0;
    for (FieldPlace &place : m_places) {
        if (place.place != Place::Block)
            continue;
        // A string of size 40 has dataSize 41, which exceeds 32, so it is kept by its length. A
        // string of size 20 (dataSize 21) is copied whole.
        place.compact
            = (place.type == ftString || place.type == ftFixedChar || place.type == ftWideString)
            && place.dataSize > storedWholeTextRoom;
        if (place.compact)
            continue;
        place.stored = stored;
        const int size = 1 + place.dataSize;
        // Values next to each other in both blocks are copied in one go.
        if (!m_storedRuns.empty()
            && m_storedRuns.back().from + m_storedRuns.back().size == place.offset)
            m_storedRuns.back().size += size;
        else
            m_storedRuns.push_back({ place.offset, stored, size });
        stored += size;
    }
    for (FieldPlace &place : m_places) {
        if (place.place != Place::Block || !place.compact)
            continue;
        place.stored = stored;
        // The text's slot is its `stored`. Its characters go after all the slots, written by
        // storeBlock in this order.
        m_storedTexts.push_back(
            { place.offset, stored, place.dataSize, place.type == ftWideString ? 2 : 1 });
        stored += static_cast<int>(sizeof(quint32));
    }
    // Also the offset at which the first text's characters begin in a stored block.
    m_storedFixedSize = stored;
}

// A text of room 41 holding "Bob" adds 1 + 3 + 1 = 5 bytes: presence byte, characters, terminator.
// A text filling its whole room adds no terminator.
int TMemoryData::storedSize(TRecordBuffer buffer) const
{
    int size = m_storedFixedSize;
    for (const StoredText &text : m_storedTexts) {
        const int bytes = textBytes(buffer + text.from + 1, text.room, text.unit);
        size += 1 + bytes + (bytes < text.room ? text.unit : 0);
    }
    return size;
}

// out must have storedSize(buffer) bytes. The texts are written one after another, in
// m_storedTexts order, which loadBlock relies on to find their ends.
void TMemoryData::storeBlock(TRecordBuffer buffer, char *out) const
{
    for (const StoredRun &run : m_storedRuns)
        std::memcpy(out + run.to, buffer + run.from, static_cast<size_t>(run.size));
    quint32 at = static_cast<quint32>(m_storedFixedSize);
    for (const StoredText &text : m_storedTexts) {
        const char *value = buffer + text.from;
        const int bytes = textBytes(value + 1, text.room, text.unit);
        // memcpy because the slot may be unaligned (see offsetAt).
        std::memcpy(out + text.slot, &at, sizeof at);
        out[at] = value[0];
        std::memcpy(out + at + 1, value + 1, static_cast<size_t>(bytes));
        at += 1 + static_cast<quint32>(bytes);
        if (bytes < text.room) {
            std::memset(out + at, 0, static_cast<size_t>(text.unit));
            at += static_cast<quint32>(text.unit);
        }
    }
}

// Every byte of the buffer's block is written: block places sit back to back there, and the runs
// and texts between them cover them all.
void TMemoryData::loadBlock(const TMemoryRecord &record, TRecordBuffer buffer) const
{
    const char *data = record.m_data;
    if (!data) {
        // Nothing stored yet (only while a record is being added).
        std::memset(buffer, 0, static_cast<size_t>(m_recordSize));
        return;
    }
    for (const StoredRun &run : m_storedRuns)
        std::memcpy(buffer + run.from, data + run.to, static_cast<size_t>(run.size));
    const size_t texts = m_storedTexts.size();
    for (size_t i = 0; i < texts; ++i) {
        const StoredText &text = m_storedTexts[i];
        // The text's length is not stored. It follows from where the next text starts, or from the
        // block's end for the last one, so record.m_dataSize must equal the size storeBlock
        // filled.
        const quint32 at = offsetAt(data + text.slot);
        // Each text ends where the next begins, the last at the end of the block.
        const quint32 end
            = i + 1 < texts ? offsetAt(data + m_storedTexts[i + 1].slot) : record.m_dataSize;
        const int span = static_cast<int>(end - at) - 1;
        // span counts the characters plus any terminator. With room 41, at 100 and end 105, span
        // is 4, which is not room, so the bytes are 3. Only a text that filled its whole room has
        // span equal to room and no terminator.
        const int bytes = span == text.room ? span : span - text.unit;
        char *value = buffer + text.from;
        value[0] = data[at];
        std::memcpy(value + 1, data + at + 1, static_cast<size_t>(bytes));
        // Pads with zeros up to the room, so the buffer holds the same bytes as a value copied
        // whole.
        std::memset(value + 1 + bytes, 0, static_cast<size_t>(text.room - bytes));
    }
}

const char *TMemoryData::storedValue(const TMemoryRecord &record, const FieldPlace &place) const
{
    // A compact text is reached through its offset slot. Any other value sits at a fixed place in
    // the stored block.
    return place.compact ? record.m_data + offsetAt(record.m_data + place.stored)
                         : record.m_data + place.stored;
}

const TMemoryData::FieldPlace *TMemoryData::placeOf(const TField *field) const
{
    const int fieldNo = field->FieldNo();
    // Fields with no number (0 or less) or a number beyond the table have no stored value.
    if (fieldNo <= 0 || static_cast<size_t>(fieldNo) >= m_placeByFieldNo.size())
        return nullptr;
    const int index = m_placeByFieldNo[static_cast<size_t>(fieldNo)];
    if (index < 0)
        return nullptr;
    const FieldPlace &place = m_places[static_cast<size_t>(index)];
    return place.place == Place::None ? nullptr : &place;
}

// ---- Open and close

void TMemoryData::InternalOpen()
{
    // The order matters: numbers are assigned before fields are created and bound, and the layout
    // is computed from them before any buffer is allocated at its size. The bookmark size is 4,
    // the qint32 ID.
    checkFieldTypes();
    SetBookmarkSize(4);
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    computeLayout();
    m_filterBuffer = AllocRecordBuffer();
    m_position = -1;
    m_cursorOpen = true;
}

// The filter buffer is freed while m_blobCount and m_variantCount still describe it, because
// FreeRecordBuffer destroys that many objects and sets the pointer to null.
void TMemoryData::InternalClose()
{
    freeAllRecords();
    m_nextAutoInc = 1;
    if (m_filterBuffer)
        FreeRecordBuffer(m_filterBuffer);
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    dropSortKeys();
    m_cursorOpen = false;
}

void TMemoryData::freeAllRecords()
{
    // shrink_to_fit also returns the list's capacity, and IDs start again from INT_MIN + 1.
    m_records.clear();
    m_records.shrink_to_fit();
    m_lastId = INT_MIN;
    m_position = -1;
}

// ---- Record buffers

TRecordBuffer TMemoryData::AllocRecordBuffer()
{
    // The trailing () zeroes every byte; the outside values are then constructed over the zeros at
    // their aligned offsets.
    TRecordBuffer buffer = new char[static_cast<size_t>(m_recordBufferSize)]();
    for (int i = 0; i < m_blobCount; ++i)
        new (blobsOf(buffer) + i) QByteArray();
    for (int i = 0; i < m_variantCount; ++i)
        new (variantsOf(buffer) + i) Variant();
    return buffer;
}

// Must be called with the same layout the buffer was allocated with, since the counts drive the
// destructor calls.
void TMemoryData::FreeRecordBuffer(TRecordBuffer &buffer)
{
    if (!buffer)
        return;
    for (int i = 0; i < m_blobCount; ++i)
        blobsOf(buffer)[i].~QByteArray();
    for (int i = 0; i < m_variantCount; ++i)
        variantsOf(buffer)[i].~Variant();
    delete[] buffer;
    buffer = nullptr;
}

void TMemoryData::InternalInitRecord(TRecordBuffer buffer)
{
    // Zeroes the block, the calculated fields and the bookmark information, but not the outside
    // objects. Those are reset by assignment, since zeroing their bytes would break them.
    std::memset(buffer, 0, static_cast<size_t>(m_blobOffset));
    for (int i = 0; i < m_blobCount; ++i)
        blobsOf(buffer)[i].clear();
    for (int i = 0; i < m_variantCount; ++i)
        variantsOf(buffer)[i] = Variant();
    // INT_MIN is never a record's ID, so the new buffer matches no record; BookmarkValid rejects
    // it.
    bookmarkInfo(buffer)->id = INT_MIN;
    bookmarkInfo(buffer)->flag = bfInserted;
}

void TMemoryData::ClearCalcFields(TRecordBuffer buffer)
{
    // Clears presence bytes and values of the calculated-field area only.
    std::memset(buffer + m_recordSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---- Records

TMemoryRecord TMemoryData::newRecord()
{
    // Stops before ++m_lastId could overflow. IDs restart only when the list empties.
    if (m_lastId == INT_MAX)
        DatabaseError(QStringLiteral("No more record IDs: empty the dataset first"), Name());
    // Its block is made when its values are written (its size follows them).
    TMemoryRecord record;
    // The first ID after a restart is INT_MIN + 1.
    record.m_id = ++m_lastId;
    return record;
}

void TMemoryData::insertRecord(int index, TRecordBuffer buffer)
{
    // The record enters the list before its values, since WriteRecordData finds it by index.
    m_records.insert(m_records.begin() + index, newRecord());
    try {
        // The values written are the buffer's; outside values start empty and are assigned in
        // WriteRecordData.
        WriteRecordData(buffer, index);
    } catch (...) {
        // No record without its values stays in the list.
        m_records.erase(m_records.begin() + index);
        throw;
    }
}

void TMemoryData::WriteRecordData(TRecordBuffer buffer, int index)
{
    // While filtering, field access works on m_filterBuffer, so a write to the list is refused.
    if (State() == dsFilter)
        notEditing(Name());
    // at() raises std::out_of_range for a bad index instead of writing outside the list.
    TMemoryRecord &record = m_records.at(static_cast<size_t>(index));
    const int size = storedSize(buffer);
    // A new block is needed when the stored size changes, for example a longer text, or when the
    // outside counts differ from the layout's. Otherwise the block is overwritten in place.
    if (!record.m_data || static_cast<int>(record.m_dataSize) != size
        || record.m_blobCount != m_blobCount || record.m_variantCount != m_variantCount) {
        // A new block, made before the old one goes: a failed allocation leaves the record as
        // it was. Its outside values are all written below.
        TMemoryRecord fresh;
        fresh.allocate(size, m_blobCount, m_variantCount);
        // After the swaps, fresh holds the old block, and its destructor frees it on leaving the
        // scope.
        std::swap(record.m_data, fresh.m_data);
        std::swap(record.m_dataSize, fresh.m_dataSize);
        std::swap(record.m_blobCount, fresh.m_blobCount);
        std::swap(record.m_variantCount, fresh.m_variantCount);
    }
    // The block is null only when it has no bytes and no outside values.
    if (record.m_data)
        storeBlock(buffer, record.m_data);
    if (record.hasOutside()) {
        for (int i = 0; i < m_blobCount; ++i)
            record.blobs()[i] = blobsOf(buffer)[i];
        for (int i = 0; i < m_variantCount; ++i)
            record.variants()[i] = variantsOf(buffer)[i];
    }
}

void TMemoryData::copyRecordToBuffer(int index, TRecordBuffer buffer, bool calculate)
{
    // Unchecked index: callers keep it within 0..count-1.
    const TMemoryRecord &record = m_records[static_cast<size_t>(index)];
    loadBlock(record, buffer);
    bookmarkInfo(buffer)->id = record.m_id;
    // bfCurrent marks the buffer as a stored record's; GetCurrentRecord requires it.
    bookmarkInfo(buffer)->flag = bfCurrent;
    if (record.hasOutside()) {
        for (int i = 0; i < m_blobCount; ++i)
            blobsOf(buffer)[i] = record.blobs()[i];
        for (int i = 0; i < m_variantCount; ++i)
            variantsOf(buffer)[i] = record.variants()[i];
    }
    // The filter reads calculated fields too, so recordAccepted passes true.
    if (calculate)
        GetCalcFields(buffer);
}

int TMemoryData::findRecordById(qint32 id) const
{
    // The cursor's own record and its neighbours are the usual targets.
    const int count = RecordListCount();
    // With m_position -1 only index 0 is tried first; the full scan then covers the rest, and -1
    // means no record has that ID.
    for (int i = std::max(0, m_position - 1); i <= std::min(count - 1, m_position + 1); ++i)
        if (m_records[static_cast<size_t>(i)].m_id == id)
            return i;
    for (int i = 0; i < count; ++i)
        if (m_records[static_cast<size_t>(i)].m_id == id)
            return i;
    return -1;
}

bool TMemoryData::recordAccepted(int index)
{
    if (!Filtered())
        return true;
    if (index < 0 || index >= RecordListCount())
        return false;
    // The record goes into m_filterBuffer, which ActiveRecordBuffer hands out in dsFilter, so the
    // filter event reads this record, not the active one.
    copyRecordToBuffer(index, m_filterBuffer, true);
    TTempState temp(this, dsFilter);
    return FilterRecordAccepted();
}

TGetResult TMemoryData::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    const int count = RecordListCount();
    TGetResult result = grOK;
    switch (mode) {
    case gmCurrent:
        // The current record counts as missing when the filter rejects it.
        if (m_position < 0 || m_position >= count || !recordAccepted(m_position))
            result = grError;
        break;
    case gmNext:
        // From -1 (before the first record) the first step lands on 0. With count 3 and m_position
        // 2, the cursor does not move and the result is EOF.
        if (m_position < count - 1) {
            bool accepted = false;
            while (!accepted && m_position < count - 1) {
                ++m_position;
                accepted = recordAccepted(m_position);
            }
            if (!accepted) {
                // Leaves the cursor on the last index rather than past it, whatever records were
                // skipped.
                m_position = count - 1;
                result = grEOF;
            }
        } else {
            result = grEOF;
        }
        break;
    case gmPrior:
        if (m_position > 0) {
            bool accepted = false;
            while (!accepted && m_position > 0) {
                --m_position;
                accepted = recordAccepted(m_position);
            }
            if (!accepted) {
                // Before the first record, as InternalFirst leaves it.
                m_position = -1;
                result = grBOF;
            }
        } else {
            m_position = -1;
            result = grBOF;
        }
        break;
    }
    // A buffer is filled only for grOK; grError raises "No data found" only when doCheck is set.
    if (result == grOK)
        copyRecordToBuffer(m_position, buffer, true);
    else if (result == grError && doCheck)
        DatabaseError(QStringLiteral("No data found"), Name());
    return result;
}

bool TMemoryData::GetCurrentRecord(TRecordBuffer buffer)
{
    // Only a buffer showing a stored record (flag bfCurrent) has one to reload, not a record being
    // inserted.
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
        return false;
    UpdateCursorPos();
    if (m_position < 0 || m_position >= RecordListCount())
        return false;
    // Only the data block is reloaded; the outside values and the bookmark information in buffer
    // are left as they were.
    loadBlock(m_records[static_cast<size_t>(m_position)], buffer);
    return true;
}

// ---- Field access

bool TMemoryData::ActiveRecordBuffer(TRecordBuffer &buffer)
{
    switch (State()) {
    case dsBrowse:
        // An empty dataset has no record to read while browsing.
        buffer = IsEmpty() ? nullptr : ActiveBuffer();
        break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
        buffer = ActiveBuffer();
        break;
    case dsCalcFields:
        buffer = CalcBuffer();
        break;
    case dsFilter:
        buffer = m_filterBuffer;
        break;
    default:
        buffer = nullptr;
        break;
    }
    return buffer != nullptr;
}

bool TMemoryData::GetFieldData(TField *field, void *buffer)
{
    TRecordBuffer record = nullptr;
    if (!ActiveRecordBuffer(record))
        return false;
    // Calculated and lookup values sit after the block at the field's Offset: a presence byte,
    // then DataSize bytes.
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
        switch (State()) {
        case dsBrowse:
        case dsEdit:
        case dsInsert:
        case dsCalcFields:
            break;
        default:
            return false;
        }
        const char *place = record + m_recordSize + field->Offset();
        if (!place[0])
            return false;
        if (buffer)
            std::memcpy(buffer, place + 1, static_cast<size_t>(field->DataSize()));
        return true;
    }
    // Fields with no place, such as unsupported kinds, read as null.
    const FieldPlace *place = placeOf(field);
    if (!place)
        return false;
    switch (place->place) {
    case Place::Block: {
        const char *data = record + place->offset;
        if (!data[0])
            return false;
        // An empty text is no value.
        if (isTextType(place->type) && data[1] == 0)
            return false;
        if (place->type == ftWideString && data[1] == 0 && data[2] == 0)
            return false;
        // A null buffer asks only whether a value is present.
        if (buffer)
            std::memcpy(buffer, data + 1, static_cast<size_t>(place->dataSize));
        return true;
    }
    case Place::Blob:
        // A BLOB has a value when its bytes are not empty.
        return !blobsOf(record)[place->offset].isEmpty();
    case Place::Variant: {
        const Variant &value = variantsOf(record)[place->offset];
        if (value.IsNullOrEmpty())
            return false;
        if (buffer)
            *static_cast<Variant *>(buffer) = value;
        return true;
    }
    case Place::None:
        break;
    }
    return false;
}

void TMemoryData::SetFieldData(TField *field, const void *buffer)
{
    const TDataSetState state = State();
    // States in which any field may be written; others raise "not in edit or insert mode".
    switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        break;
    default:
        notEditing(Name());
    }
    TRecordBuffer record = nullptr;
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
        // Calculated and filter states may set calculated fields but not stored ones.
        if (state == dsCalcFields || state == dsFilter)
            notEditing(Name());
        if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
            DatabaseError(
                QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()), Name());
        // Validation runs before anything is stored; an internal calculated field then returns
        // without a store.
        field->Validate(buffer);
        if (field->FieldKind() == fkInternalCalc || !ActiveRecordBuffer(record))
            return;
        const FieldPlace *place = placeOf(field);
        if (!place)
            return;
        if (place->place == Place::Variant) {
            const auto *value = static_cast<const Variant *>(buffer);
            // A null pointer or an empty variant is kept as Variant::Null, which GetFieldData
            // reads as no value.
            variantsOf(record)[place->offset]
                = value && !value->IsNullOrEmpty() ? *value : Variant::Null();
        } else if (place->place == Place::Block) {
            char *data = record + place->offset;
            // A null buffer clears the presence byte and zeroes the value, so copying the block
            // stays deterministic.
            data[0] = buffer ? 1 : 0;
            if (buffer)
                std::memcpy(data + 1, buffer, static_cast<size_t>(place->dataSize));
            else
                std::memset(data + 1, 0, static_cast<size_t>(place->dataSize));
        } else {
            return; // BLOB values are written through their streams
        }
    } else {
        if (!ActiveRecordBuffer(record))
            return;
        char *data = record + m_recordSize + field->Offset();
        // In the calculated area, a null buffer clears only the presence byte.
        data[0] = buffer ? 1 : 0;
        if (buffer)
            std::memcpy(data + 1, buffer, static_cast<size_t>(field->DataSize()));
    }
    // Data-aware controls are told of changes only for edits, not for values set while
    // calculating, filtering or in dsNewValue.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}

// ---- Cursor

void TMemoryData::InternalGotoBookmark(const void *bookmark)
{
    // memcpy because the bookmark bytes need not be aligned.
    qint32 id;
    std::memcpy(&id, bookmark, 4);
    const int index = findRecordById(id);
    // An unknown ID leaves the cursor where it was.
    if (index < 0)
        return;
    const int previous = m_position;
    m_position = index;
    // A record hidden by the filter cannot be reached; the cursor goes back.
    if (Filtered() && !recordAccepted(index))
        m_position = previous;
}

void TMemoryData::InternalSetToRecord(TRecordBuffer buffer)
{
    InternalGotoBookmark(&bookmarkInfo(buffer)->id);
}

bool TMemoryData::BookmarkValid(const TBookmark &bookmark)
{
    // Bookmarks are the 4-byte record ID, so any other size is rejected.
    if (!m_cursorOpen || bookmark.size() != 4)
        return false;
    qint32 id;
    std::memcpy(&id, bookmark.constData(), 4);
    // An ID is accepted when it lies in the range issued since IDs last restarted: above INT_MIN
    // and at most m_lastId.
    return id > INT_MIN && id <= m_lastId;
}

int TMemoryData::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    // A bookmark of the wrong size sorts before a 4-byte one: sizes 0 and 4 give 0 - 1 = -1, and
    // two wrong sizes compare equal.
    if (a.size() != 4 || b.size() != 4)
        return (a.size() == 4) - (b.size() == 4);
    qint32 x;
    qint32 y;
    std::memcpy(&x, a.constData(), 4);
    std::memcpy(&y, b.constData(), 4);
    // IDs compare in creation order, which after a sort need not be the list order.
    return x < y ? -1 : x > y ? 1 : 0;
}

int TMemoryData::GetRecordCount()
{
    return RecordListCount();
}

int TMemoryData::GetRecNo()
{
    CheckActive();
    UpdateCursorPos();
    // Before the first record (after First) the number is still 1; an empty dataset gives 0.
    if (m_position == -1 && RecordListCount() > 0)
        return 1;
    return m_position + 1;
}

void TMemoryData::SetRecNoValue(int value)
{
    // Numbers outside 1..count are ignored rather than raised.
    if (value < 1 || value > RecordListCount())
        return;
    // A pending edit belongs to the record it was started on.
    CheckBrowseMode();
    DoBeforeScroll();
    m_position = value - 1;
    Resync(0);
    DoAfterScroll();
}

// ---- Adding, posting, deleting

void TMemoryData::FillAutoIncFields(TRecordBuffer buffer)
{
    // Most datasets have none: no walk over every field for each record posted.
    if (!m_hasAutoInc)
        return;
    // Every auto-increment field of one record gets the same number. With m_nextAutoInc 5, two
    // such fields both get 5 and the counter becomes 6. Any value already there is overwritten.
    bool filled = false;
    std::vector<TField *> all;
    Fields().AllFields(all);
    for (TField *field : all) {
        if (field->FieldKind() != fkData || field->DataType() != ftAutoInc)
            continue;
        const FieldPlace *place = placeOf(field);
        if (!place || place->place != Place::Block)
            continue;
        char *data = buffer + place->offset;
        data[0] = 1;
        const qint32 value = m_nextAutoInc;
        std::memcpy(data + 1, &value, 4);
        filled = true;
    }
    // The counter moves only when a field was filled.
    if (filled)
        ++m_nextAutoInc;
}

void TMemoryData::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    int index;
    if (append) {
        index = RecordListCount();
    } else {
        // Inserting at -1 (before the first record) puts the record first; a position past the end
        // appends.
        index = std::clamp(m_position, 0, RecordListCount());
    }
    FillAutoIncFields(buffer);
    insertRecord(index, buffer);
    m_position = index;
}

void TMemoryData::InternalPost()
{
    TDataSet::InternalPost();
    TRecordBuffer buffer = ActiveBuffer();
    // Editing rewrites the current record in place, keeping its ID.
    if (State() == dsEdit) {
        if (m_position < 0 || m_position >= RecordListCount())
            DatabaseError(QStringLiteral("No data found"), Name());
        WriteRecordData(buffer, m_position);
        return;
    }
    FillAutoIncFields(buffer);
    // After Last, m_position equals the count, and the insert becomes an append.
    if (m_position >= RecordListCount()) {
        insertRecord(RecordListCount(), buffer);
        m_position = RecordListCount() - 1;
    } else {
        // -1 (before the first record) inserts at the front.
        const int index = std::max(m_position, 0);
        insertRecord(index, buffer);
        m_position = index;
    }
}

void TMemoryData::InternalDelete()
{
    if (m_position < 0 || m_position >= RecordListCount())
        DatabaseError(QStringLiteral("No data found"), Name());
    m_records.erase(m_records.begin() + m_position);
    // Deleting the last record moves the cursor to the new last one, or to -1 when none is left.
    if (m_position >= RecordListCount())
        --m_position;
    // With a filter, the cursor walks back to the nearest accepted record, or to -1 when there is
    // none.
    if (Filtered())
        while (m_position >= 0 && !recordAccepted(m_position))
            --m_position;
    // The last record gone, IDs restart from INT_MIN + 1.
    if (m_records.empty())
        m_lastId = INT_MIN;
}

// ---- BLOBs

std::unique_ptr<TStream> TMemoryData::CreateBlobStream(TField *field, TBlobStreamMode mode)
{
    // Fields that are not BLOBs get the base class's stream.
    if (!field->IsBlob())
        return TDataSet::CreateBlobStream(field, mode);
    return std::make_unique<TMemBlobStream>(field, mode);
}

void TMemoryData::SetBlobBytes(TField *field, QByteArray bytes)
{
    if (!field->IsBlob()) {
        TDataSet::SetBlobBytes(field, std::move(bytes));
        return;
    }
    // A stream of its own on the stack, with the checks and the change signalled as any write
    // does; the bytes are moved into the record rather than copied through the stream.
    const bool empty = bytes.isEmpty();
    TMemBlobStream stream(field, bmWrite);
    if (!stream.Assign(std::move(bytes)) && !empty)
        throw Exception(QStringLiteral("Stream write error"));
}

void TMemoryData::CloseBlob(TField *field)
{
    const FieldPlace *place = placeOf(field);
    TRecordBuffer active = ActiveBuffer();
    if (!place || place->place != Place::Blob || !active)
        return;
    // Drops what a stream wrote to the active buffer: while editing, the stored record's bytes
    // come back; otherwise the value is cleared.
    QByteArray &value = blobsOf(active)[place->offset];
    if (m_position >= 0 && m_position < RecordListCount() && State() == dsEdit) {
        const TMemoryRecord &record = m_records[static_cast<size_t>(m_position)];
        value = record.blobs()[place->offset];
    } else {
        value.clear();
    }
}

bool TMemoryData::IsIndexField(TField *field)
{
    // The index fields are the last sort's keys, cleared when the dataset closes or its
    // definitions are rebuilt.
    return std::find(m_sortKeys.begin(), m_sortKeys.end(), field) != m_sortKeys.end();
}

} // namespace qd
