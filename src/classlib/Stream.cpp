/*
 * TStream builds ReadAll and WriteAll on the virtual Read, Write, Seek and SetSize.
 * TPositionedStream supplies the one seek rule its descendants share. TMemoryStream keeps its
 * bytes in a QByteArray, which limits it to int-sized content and positions inside it.
 */
#include "Stream.h"

#include "Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qd {

QByteArray TStream::ReadAll()
{
    const qint64 size = Size();
    // A QByteArray holds at most int max bytes, so a larger stream cannot be returned whole.
    if (size < 0 || size > std::numeric_limits<int>::max())
        throw Exception(QStringLiteral("Stream too large"));
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    Seek(0, soBeginning);
    const qint64 got = size > 0 ? Read(bytes.data(), size) : 0;
    // A short read trims the unfilled tail, and a negative Read result counts as nothing read.
    bytes.truncate(static_cast<int>(std::max<qint64>(got, 0)));
    return bytes;
}

void TStream::WriteAll(const QByteArray &bytes)
{
    Seek(0, soBeginning);
    // Emptied first, so no old tail survives: 10 bytes replaced by 4 leave a 4-byte stream.
    SetSize(0);
    if (!bytes.isEmpty() && Write(bytes.constData(), bytes.size()) != bytes.size())
        throw Exception(QStringLiteral("Stream write error"));
}

qint64 TMemoryStream::Read(void *buffer, qint64 count)
{
    if (count <= 0 || m_position >= m_data.size())
        return 0;
    const qint64 n = std::min(count, m_data.size() - m_position);
    std::memcpy(buffer, m_data.constData() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

qint64 TMemoryStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    if (m_position + count > std::numeric_limits<int>::max())
        throw Exception(QStringLiteral("Out of memory while expanding memory stream"));
    // A position past the end, left by a seek, is first filled up to with zeros, so the gap reads
    // back as zeros.
    if (m_position > m_data.size())
        SetSize(m_position); // a gap after a seek past the end reads as zeros
    if (m_position + count > m_data.size())
        m_data.resize(static_cast<int>(m_position + count));
    std::memcpy(m_data.data() + m_position, buffer, static_cast<size_t>(count));
    m_position += count;
    return count;
}

qint64 TPositionedStream::Seek(qint64 offset, TSeekOrigin origin)
{
    const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? m_position : Size();
    qint64 position = 0;
    // Overflow clamps instead of wrapping: soCurrent at 10 with offset qint64 max gives qint64
    // max. A negative result becomes 0: soEnd on 100 bytes with -150 gives 0.
    if (__builtin_add_overflow(base, offset, &position))
        position = offset < 0 ? 0 : std::numeric_limits<qint64>::max();
    m_position = std::max<qint64>(0, position);
    return m_position;
}

void TMemoryStream::SetSize(qint64 size)
{
    if (size < 0 || size > std::numeric_limits<int>::max())
        throw Exception(QStringLiteral("Out of memory while expanding memory stream"));
    const qsizetype old = m_data.size();
    m_data.resize(static_cast<int>(size));
    if (size > old)
        std::memset(m_data.data() + old, 0, static_cast<size_t>(size - old));
    // A cut pulls the position back to the new end.
    m_position = std::min(m_position, size);
}

} // namespace qd
