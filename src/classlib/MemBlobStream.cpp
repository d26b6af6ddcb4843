/*
 * Gives byte-stream access to one BLOB slot of an in-memory dataset record. That slot is either in
 * the record buffer or, when not cached, in the stored record at the dataset's position. The
 * constructor checks the field and decides whether the stream is opened and cached. Read, Write,
 * Assign and SetSize all act on the same slot, and writing needs it opened, cached and not bmRead.
 * The destructor reports a change once, as a field-change event.
 */
#include "MemBlobStream.h"

#include "BlobField.h"

#include <cstring>
#include <limits>

namespace qd {

TMemBlobStream::TMemBlobStream(TField *field, TBlobStreamMode mode)
    : m_field(field)
    , m_dataSet(dynamic_cast<TMemoryData *>(field->DataSet()))
    , m_mode(mode)
{
    if (!m_dataSet)
        DatabaseError(QStringLiteral("Field '%1' does not belong to an in-memory dataset")
                          .arg(field->DisplayName()));
    const TMemoryData::FieldPlace *place = m_dataSet->placeOf(field);
    if (!place || place->place != TMemoryData::Place::Blob)
        DatabaseError(QStringLiteral("Field '%1' is not a BLOB field").arg(field->DisplayName()),
            m_dataSet->Name());
    m_slot = place->offset;
    // Without an active record the stream stays unopened: Size and Read return 0 and writes are
    // refused.
    if (!m_dataSet->ActiveRecordBuffer(m_buffer))
        return; // no record: reads and writes do nothing
    auto *blob = dynamic_cast<TBlobField *>(field);
    // A write stream on a field not yet modified needs a writable field in edit or insert state
    // and works on the buffer. A read stream, or one on an already modified BLOB field, is cached
    // only when its buffer is the active one.
    if ((!blob || !blob->Modified()) && mode != bmRead) {
        if (field->ReadOnly())
            DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()),
                m_dataSet->Name());
        if (m_dataSet->State() != dsEdit && m_dataSet->State() != dsInsert)
            DatabaseError(QStringLiteral("Dataset not in edit or insert mode"), m_dataSet->Name());
        m_cached = true;
    } else {
        m_cached = m_buffer == m_dataSet->ActiveBuffer();
    }
    m_opened = true;
    if (mode == bmWrite)
        SetSize(0);
}

TMemBlobStream::~TMemBlobStream()
{
    if (!m_modified)
        return;
    if (m_opened)
        if (auto *blob = dynamic_cast<TBlobField *>(m_field))
            blob->SetModified(true);
    // Exceptions go to the dataset instead of leaving the destructor, where an escaping exception
    // would end the program.
    try {
        m_dataSet->DataEvent(deFieldChange, reinterpret_cast<qintptr>(m_field));
    } catch (...) {
        m_dataSet->InternalHandleException();
    }
}

const QByteArray *TMemBlobStream::value()
{
    if (!m_opened)
        return nullptr;
    if (m_cached)
        return &m_dataSet->blobsOf(m_buffer)[m_slot];
    const auto &records = m_dataSet->m_records;
    if (records.empty())
        return nullptr;
    // Example: dataset position 5 over 3 records reads record 2; a record holding m_slot or fewer
    // BLOBs gives no value.
    const int index = std::clamp(m_dataSet->m_position, 0, static_cast<int>(records.size()) - 1);
    const TMemoryRecord &record = records[static_cast<size_t>(index)];
    return record.m_blobCount > m_slot ? &record.blobs()[m_slot] : nullptr;
}

qint64 TMemBlobStream::Size()
{
    const QByteArray *bytes = value();
    return bytes ? bytes->size() : 0;
}

qint64 TMemBlobStream::Read(void *buffer, qint64 count)
{
    const QByteArray *bytes = value();
    if (!bytes || count <= 0 || m_position >= bytes->size())
        return 0;
    // Example: 10 bytes, position 8, count 5 copies 2 bytes; the next read returns 0.
    const qint64 n = std::min(count, bytes->size() - m_position);
    std::memcpy(buffer, bytes->constData() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

qint64 TMemBlobStream::Write(const void *buffer, qint64 count)
{
    if (!writable() || count <= 0)
        return 0;
    if (m_position + count > std::numeric_limits<int>::max())
        DatabaseError(
            QStringLiteral("BLOB value of field '%1' is too large").arg(m_field->DisplayName()),
            m_dataSet->Name());
    QByteArray &bytes = m_dataSet->blobsOf(m_buffer)[m_slot];
    if (bytes.isEmpty() && m_position == 0) {
        // A value written whole (a field set from a text) takes its own size: grown, it took
        // the next power of two, up to twice the text, for every record that keeps it.
        bytes = QByteArray(static_cast<const char *>(buffer), static_cast<qsizetype>(count));
        m_position = count;
        m_modified = true;
        return count;
    }
    // Example: 4 bytes, position 2, count 5 grows the value to 7 and writes bytes 2 to 6; a gap
    // past the old end is zero-filled.
    if (bytes.size() < m_position + count)
        bytes.resize(m_position + count, '\0');
    std::memcpy(bytes.data() + m_position, buffer, static_cast<size_t>(count));
    m_position += count;
    m_modified = true;
    return count;
}

bool TMemBlobStream::Assign(QByteArray bytes)
{
    if (!writable())
        return false;
    if (bytes.size() > std::numeric_limits<int>::max())
        DatabaseError(
            QStringLiteral("BLOB value of field '%1' is too large").arg(m_field->DisplayName()),
            m_dataSet->Name());
    QByteArray &value = m_dataSet->blobsOf(m_buffer)[m_slot];
    if (bytes.isEmpty()) {
        value.clear();
    } else if (!bytes.isDetached() || bytes.capacity() > bytes.size()) {
        // Shared with the caller, over bytes the caller owns, or with room to spare: copied,
        // the record keeping only its own bytes (cut in place, the spare room was left
        // between the records as a hole of touched memory).
        value = QByteArray(bytes.constData(), bytes.size());
    } else {
        value = std::move(bytes);
    }
    m_position = value.size();
    m_modified = true;
    return true;
}

void TMemBlobStream::SetSize(qint64 size)
{
    if (!writable())
        return;
    if (size > std::numeric_limits<int>::max())
        DatabaseError(
            QStringLiteral("BLOB value of field '%1' is too large").arg(m_field->DisplayName()),
            m_dataSet->Name());
    QByteArray &bytes = m_dataSet->blobsOf(m_buffer)[m_slot];
    if (size <= 0)
        bytes.clear();
    else
        bytes.resize(size, '\0');
    // Example: position 10 after SetSize(4) becomes 4; a negative size clears the value and sets
    // the position to 0.
    m_position = std::min(m_position, std::max<qint64>(0, size));
    m_modified = true;
}

} // namespace qd
