/*
 * Encodes and decodes the bytes of a dBase III table and its memo file: the table header with four
 * fixed field descriptors, fixed-length records, the memo header block, and memo values padded to
 * whole blocks. The Fields array gives each field's offset within a record, and the encoders and
 * decoders both index it. Each decoder checks what it reads against the same constants the
 * encoders write, and throws EDbfError naming the file on any mismatch. Text is UTF-8,
 * blank-padded on write and stripped of trailing blanks or zeros on read.
 */
#include "DbfFormat.h"

#include <QtEndian>

#include <cstring>

namespace qd::dbf {

// Offsets are running sums of the lengths: RUNDATE at 0, USERNAME at 8, INSTANCE at 40 and SQL at
// 294. Since 294 + 10 = 304, adding the flag byte gives RecordLength 305.
const FieldLayout Fields[FieldCount] = {
    { "RUNDATE", 'D', RunDateLength, 0 },
    { "USERNAME", 'C', UserNameLength, RunDateLength },
    { "INSTANCE", 'C', InstanceLength, RunDateLength + UserNameLength },
    { "SQL", 'M', MemoRefLength, RunDateLength + UserNameLength + InstanceLength },
};

namespace {

void putDate(char *at, const QDate &date)
{
    // One byte holds the year as an offset from 1900, clamped to 0..255. For example, 2024 is
    // stored as 124, and any year before 1900 is stored as 0.
    at[0] = static_cast<char>(qBound(0, date.year() - 1900, 255));
    at[1] = static_cast<char>(date.month());
    at[2] = static_cast<char>(date.day());
}

// Field text without the blank (or zero) padding.
QByteArray unpad(const char *bytes, int length)
{
    int end = length;
    // Trailing blanks and NULs are both dropped, so an all-blank field yields an empty array. Text
    // that really ended in spaces loses them too.
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
        --end;
    return QByteArray(bytes, end);
}

void putPadded(char *at, const QByteArray &bytes, int length)
{
    // Blanks fill the field first, then at most length bytes are copied over them. Shorter input
    // is left blank-padded and longer input is cut. Text callers pass utf8Cut output so the cut
    // never falls inside a character.
    std::memset(at, ' ', static_cast<size_t>(length));
    std::memcpy(at, bytes.constData(), static_cast<size_t>(qMin<qsizetype>(bytes.size(), length)));
}

} // namespace

QByteArray utf8Cut(const QString &text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    // bytes[end] is the first byte that would be dropped. If it is a continuation byte, its
    // character began earlier, so end moves back to that character's lead byte and the whole
    // character goes. For example, "aé" (61 C3 A9) cut to 2 has bytes[2] = A9, so end becomes 1
    // and the result is "a".
    int end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

QByteArray encodeHeaderCounts(quint32 recordCount, const QDate &date)
{
    // These seven bytes fill header offsets 1..7: three date bytes, then the little-endian record
    // count. Rewriting only this range updates a table in place.
    QByteArray bytes(7, '\0');
    putDate(bytes.data(), date);
    qToLittleEndian<quint32>(recordCount, bytes.data() + 3);
    return bytes;
}

QByteArray encodeTableHeader(quint32 recordCount, const QDate &date)
{
    QByteArray header(HeaderLength, '\0');
    char *h = header.data();
    h[0] = VersionByte;
    std::memcpy(h + 1, encodeHeaderCounts(recordCount, date).constData(), 7);
    qToLittleEndian<quint16>(HeaderLength, h + 8);
    qToLittleEndian<quint16>(RecordLength, h + 10);
    for (int i = 0; i < FieldCount; ++i) {
        // Descriptors start at byte 32, 32 bytes each. The name stays zero-terminated because the
        // header is zero-filled, the type goes at 11 and the length at 16, and the decimal count
        // at 17 is left 0.
        char *d = h + 32 + DescriptorSize * i;
        std::memcpy(d, Fields[i].name, std::strlen(Fields[i].name));
        d[11] = Fields[i].type;
        d[16] = static_cast<char>(Fields[i].length);
    }
    h[HeaderLength - 1] = DescriptorEnd;
    return header;
}

quint32 decodeTableHeader(const QByteArray &header, const QString &fileName)
{
    auto fault
        = [&](const QString &what) { return EDbfError(fileName + QStringLiteral(": ") + what); };
    if (header.isNull() || header.size() < HeaderLength) // see decodeMemoHeader
        throw fault(
            QStringLiteral("the file is shorter than its %1-byte header").arg(HeaderLength));
    const char *h = header.constData();
    if (h[0] != VersionByte)
        throw fault(QStringLiteral("unknown version byte %1, expected 03")
                        .arg(static_cast<unsigned char>(h[0]), 2, 16, QLatin1Char('0')));
    const int headerLength = qFromLittleEndian<quint16>(h + 8);
    if (headerLength != HeaderLength)
        throw fault(
            QStringLiteral("header length %1, expected %2").arg(headerLength).arg(HeaderLength));
    const int recordLength = qFromLittleEndian<quint16>(h + 10);
    if (recordLength != RecordLength)
        throw fault(
            QStringLiteral("record length %1, expected %2").arg(recordLength).arg(RecordLength));
    for (int i = 0; i < FieldCount; ++i) {
        const char *d = h + 32 + DescriptorSize * i;
        // strnlen stops at 11 bytes, so a name with no zero byte does not run into the type byte.
        const QByteArray name(d, static_cast<int>(strnlen(d, 11)));
        const int length = static_cast<unsigned char>(d[16]);
        const int decimals = static_cast<unsigned char>(d[17]);
        // Name, type and length must all match the Fields entry, with no decimals. The message
        // then shows both the found and the expected values.
        if (name != Fields[i].name || d[11] != Fields[i].type || length != Fields[i].length
            || decimals != 0) {
            throw fault(
                QStringLiteral("field descriptor %1 is \"%2\" %3 %4, expected \"%5\" %6 %7")
                    .arg(i + 1)
                    .arg(QString::fromLatin1(name), QString(QLatin1Char(d[11])))
                    .arg(length)
                    .arg(QLatin1String(Fields[i].name), QString(QLatin1Char(Fields[i].type)))
                    .arg(Fields[i].length));
        }
    }
    if (h[HeaderLength - 1] != DescriptorEnd)
        throw fault(QStringLiteral("no end mark 0D after the field descriptors"));
    // The count sits at offset 4, after the version byte and the three date bytes. The caller must
    // check that the file is long enough to hold that many records.
    return qFromLittleEndian<quint32>(h + 4);
}

QByteArray encodeRecord(const Record &record)
{
    // The record starts all blanks. An invalid date or memoBlock 0 leaves its field blank, which
    // the decoders read back as a null date and as no memo.
    QByteArray bytes(RecordLength, ' ');
    char *r = bytes.data();
    r[0] = record.deleted ? DeletedFlag : LiveFlag;
    char *fields = r + 1;
    if (record.runDate.isValid())
        putPadded(fields + Fields[0].offset,
            record.runDate.toString(QStringLiteral("yyyyMMdd")).toLatin1(), RunDateLength);
    putPadded(fields + Fields[1].offset, utf8Cut(record.userName, UserNameLength), UserNameLength);
    putPadded(fields + Fields[2].offset, utf8Cut(record.instance, InstanceLength), InstanceLength);
    if (record.memoBlock != 0)
        putPadded(fields + Fields[3].offset,
            QByteArray::number(record.memoBlock).rightJustified(MemoRefLength, ' '), MemoRefLength);
    return bytes;
}

namespace {

// "yyyymmdd" as a date; null when the bytes are not eight digits of a real date.
QDate decodeDate(const char *digits)
{
    int value[8];
    for (int i = 0; i < RunDateLength; ++i) {
        // Any non-digit, including a blank, gives a null date. QDate then rejects digit strings
        // that are not real dates, such as month 13.
        if (digits[i] < '0' || digits[i] > '9')
            return {};
        value[i] = digits[i] - '0';
    }
    const int year = value[0] * 1000 + value[1] * 100 + value[2] * 10 + value[3];
    const QDate date(year, value[4] * 10 + value[5], value[6] * 10 + value[7]);
    return date.isValid() ? date : QDate();
}

} // namespace

Record decodeRecordHead(const char *bytes, quint32 recordNo, const QString &fileName)
{
    Record record;
    record.deleted = bytes[0] == DeletedFlag;
    const char *fields = bytes + 1;
    record.runDate = decodeDate(fields + Fields[0].offset);
    const char *ref = fields + Fields[3].offset;
    // The block number right-aligned in blanks; all blanks for none.
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    int end = MemoRefLength;
    // Trailing blanks or NULs are trimmed, then leading blanks. An empty remainder leaves block 0,
    // which means no memo.
    while (end > 0 && (isSpace(ref[end - 1]) || ref[end - 1] == '\0'))
        --end;
    int at = 0;
    while (at < end && isSpace(ref[at]))
        ++at;
    quint64 block = 0;
    bool ok = true;
    for (int i = at; i < end; ++i) {
        ok = ok && ref[i] >= '0' && ref[i] <= '9';
        // At most ten digits are read, so the 64-bit sum stays below 10^10 and cannot overflow.
        // Values above 0xFFFFFFFF are rejected below.
        block = block * 10 + quint64(ref[i] - '0');
    }
    if (!ok || block > 0xFFFFFFFFu)
        throw EDbfError(
            QStringLiteral("%1: record %2 has a memo reference that is not a block number")
                .arg(fileName)
                .arg(recordNo));
    record.memoBlock = static_cast<quint32>(block);
    return record;
}

Record decodeRecord(const char *bytes, quint32 recordNo, const QString &fileName)
{
    Record record = decodeRecordHead(bytes, recordNo, fileName);
    const char *fields = bytes + 1;
    record.userName = QString::fromUtf8(unpad(fields + Fields[1].offset, UserNameLength));
    record.instance = QString::fromUtf8(unpad(fields + Fields[2].offset, InstanceLength));
    return record;
}

QByteArray encodeMemoHeader(quint32 nextFree)
{
    // Block 0 is the header: the next free block at offset 0, the block size at offset 20, and
    // zeros elsewhere.
    QByteArray header(BlockSize, '\0');
    qToLittleEndian<quint32>(nextFree, header.data());
    qToLittleEndian<quint16>(BlockSize, header.data() + 20);
    return header;
}

quint32 decodeMemoHeader(const QByteArray &header, const QString &fileName)
{
    // A null array (fromRawData of no data) may claim any size while its bytes are a single
    // shared zero: reading the fields from it would run past that byte.
    if (header.isNull() || header.size() < BlockSize)
        throw EDbfError(QStringLiteral("%1: the file is shorter than its %2-byte header block")
                            .arg(fileName)
                            .arg(BlockSize));
    const int blockLength = qFromLittleEndian<quint16>(header.constData() + 20);
    if (blockLength != BlockSize)
        throw EDbfError(QStringLiteral("%1: block length %2, expected %3")
                            .arg(fileName)
                            .arg(blockLength)
                            .arg(BlockSize));
    const quint32 nextFree = qFromLittleEndian<quint32>(header.constData());
    // Block 0 is the header itself, so a counter below FirstFreeBlock would hand out the header as
    // a value's place.
    if (nextFree < FirstFreeBlock)
        throw EDbfError(QStringLiteral("%1: next free block %2 is inside the header")
                            .arg(fileName)
                            .arg(nextFree));
    return nextFree;
}

quint32 memoBlocksFor(qint64 textLength)
{
    // Rounds up, counting the 8-byte head. For example, 504 bytes of text give (504 + 8 + 511) /
    // 512 = 1 block and 505 bytes give 2. Empty text still counts as one block.
    return static_cast<quint32>((textLength + MemoValueHeader + BlockSize - 1) / BlockSize);
}

QByteArray encodeMemoValue(const QByteArray &text)
{
    const qint64 total = qint64(memoBlocksFor(text.size())) * BlockSize;
    QByteArray value(total, ' ');
    char *v = value.data();
    v[0] = '\xFF';
    v[1] = '\xFF';
    v[2] = '\x08';
    v[3] = '\x00';
    // The length field counts the head as well, so readers subtract MemoValueHeader to get the
    // text length. The rest of the last block stays blank.
    qToLittleEndian<quint32>(static_cast<quint32>(text.size() + MemoValueHeader), v + 4);
    std::memcpy(v + MemoValueHeader, text.constData(), static_cast<size_t>(text.size()));
    return value;
}

} // namespace qd::dbf
