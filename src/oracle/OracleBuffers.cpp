/*
 * Holds the buffers through which bind variables and fetched columns pass to and from the Oracle
 * call interface. From an SQLT_ code, the type-code helpers decide a variable's buffer size and
 * whether its slot holds raw bytes or a pointer to a descriptor, object or handle. BufferToVariant
 * and TVariableData::setValue convert in the two directions, with CR/LF conversion controlled by
 * the session. TVariableData owns one contiguous buffer of elements, each bufferSize bytes long,
 * plus one indicator per element (-1 null, 0 set). TFieldData holds the rows of a fetch with their
 * indicators and lengths, and frees the descriptors, handles and objects of each row when it is
 * destroyed.
 */
#include "oracle/OracleBuffers.h"

#include "classlib/Exception.h"
#include "oracle/OracleDate.h"
#include "oracle/OracleError.h"
#include "oracle/OracleSessionInterface.h"

#include <cstring>
#include <limits>

namespace qd {

// ---- Type codes ---------------------------------------------------------------------------------

int DeclaredBufferSize(int type)
{
    // 0 means no size yet: the buffer is sized on assignment, or, for complex types, the slot
    // holds a pointer instead. -1 marks an unsupported type, which the TVariableData constructor
    // refuses.
    switch (type) {
    case SQLT_CHR:
    case SQLT_LNG:
    case SQLT_LBI:
        return 0; // sized when a value is assigned
    case SQLT_INT:
        return 4;
    case SQLT_FLT:
        return 8;
    case SQLT_STR:
    case SQLT_AVC:
        // The one byte beyond MaxStringBytes holds the terminating zero of the value.
        return MaxStringBytes + 1;
    case otLongPLSQLString:
        return 32513;
    case SQLT_DAT:
        return OracleDateSize;
    default:
        return IsComplexType(type) ? 0 : -1;
    }
}

bool IsStringType(int type)
{
    // SQLT_LNG is not a string type here, so a LONG value is read by its length rather than up to
    // a zero byte.
    return type == SQLT_CHR || type == SQLT_STR || type == otLongPLSQLString || type == SQLT_AVC;
}

bool IsComplexType(int type)
{
    switch (type) {
    case SQLT_NTY:
    case SQLT_REF:
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILEE:
    case SQLT_RSET:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        return true;
    default:
        return false;
    }
}

bool IsLobType(int type)
{
    return type == SQLT_CLOB || type == SQLT_BLOB || type == SQLT_BFILEE;
}

bool IsTimestampType(int type)
{
    return type == SQLT_TIMESTAMP || type == SQLT_TIMESTAMP_TZ || type == SQLT_TIMESTAMP_LTZ;
}

// The OCI descriptor kind used to free a column's row slots. It is 0 for objects, refs and
// cursors, which the field destructor frees in other ways.
ub4 DescriptorKind(int type)
{
    if (type == SQLT_BFILEE)
        return OCI_DTYPE_FILE;
    if (type == SQLT_CLOB || type == SQLT_BLOB)
        return OCI_DTYPE_LOB;
    if (IsTimestampType(type))
        return TimestampDescriptorKind(type);
    return 0;
}

// ---- Conversions --------------------------------------------------------------------------------

QString ToOracleText(const QString &text, const OracleSessionInterface *session)
{
    // Without a session the conversion always happens; with a session, only when it asks for CR/LF
    // conversion. Going out, every CR is dropped, so "a\r\nb" becomes "a\nb".
    if (session && !session->ConvertCRLF())
        return text;
    QString result = text;
    result.remove(u'\r');
    return result;
}

QString FromOracleText(const QString &text, const OracleSessionInterface *session)
{
    if (session && !session->ConvertCRLF())
        return text;
    // Coming back, CR LF, a lone CR and a lone LF each become CR LF, so "a\rb\nc" becomes
    // "a\r\nb\r\nc". The reserve leaves room for one added CR per 16 characters.
    QString result;
    result.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            result += QStringLiteral("\r\n");
        } else if (c == u'\n') {
            result += QStringLiteral("\r\n");
        } else {
            result += c;
        }
    }
    return result;
}

namespace {

QString textOf(const void *buffer, qint64 bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return QString();
    const char *chars = static_cast<const char *>(buffer);
    // The text ends at the first zero byte, or at the buffer's end when there is none, so a full
    // buffer without a terminator is read whole.
    const void *zero = std::memchr(chars, 0, static_cast<std::size_t>(bufferSize));
    const qint64 length = zero ? static_cast<const char *>(zero) - chars : bufferSize;
    return QString::fromUtf8(chars, static_cast<qsizetype>(length));
}

template <typename T> Variant scalarOf(const void *buffer, qint64 bufferSize)
{
    // A buffer shorter than T gives an empty Variant rather than a partial read. memcpy copies the
    // bytes whatever the buffer's alignment.
    if (!buffer || bufferSize < static_cast<qint64>(sizeof(T)))
        return Variant();
    T value;
    std::memcpy(&value, buffer, sizeof(T));
    return Variant(value);
}

// Longest prefix of at most max bytes that does not end inside a UTF-8 sequence.
qsizetype utf8Cut(const QByteArray &bytes, qsizetype max)
{
    // UTF-8 continuation bytes have the form 10xxxxxx; the cut steps back over them to a lead
    // byte, so a split character is left out whole. Example: bytes a, b, a 3-byte character, c
    // with max 4: bytes 4 and 3 are continuations and byte 2 is a lead, so the cut is 2 and "ab"
    // is kept.
    if (bytes.size() <= max)
        return bytes.size();
    qsizetype cut = max;
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

Variant BufferToVariant(
    const void *buffer, qint64 bufferSize, int type, qint64 length, OracleSessionInterface *session)
{
    if (IsStringType(type))
        return FromOracleText(textOf(buffer, bufferSize), session);
    switch (type) {
    case SQLT_INT:
        return scalarOf<qint32>(buffer, bufferSize);
    case SQLT_FLT:
        return scalarOf<double>(buffer, bufferSize);
    case SQLT_LNG:
        if (!buffer)
            return QString();
        // LONG and LONG RAW are read by the length passed in, clamped to 0..bufferSize, so they
        // may hold zero bytes and are never read beyond the buffer.
        return QString::fromUtf8(static_cast<const char *>(buffer),
            static_cast<qsizetype>(qBound<qint64>(0, length, bufferSize)));
    case SQLT_DAT:
        if (!buffer || bufferSize < OracleDateSize)
            return Variant();
        return Variant::FromDateTime(DecodeOracleDate(static_cast<const ub1 *>(buffer)));
    case SQLT_LBI:
        if (!buffer)
            return QByteArray();
        return QByteArray(static_cast<const char *>(buffer),
            static_cast<qsizetype>(qBound<qint64>(0, length, bufferSize)));
    case SQLT_NTY:
    case SQLT_REF:
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILEE:
    case SQLT_RSET:
        // For descriptor, object, ref and cursor types, the buffer itself is the value, returned
        // as an integer; setValue takes the same integer form back.
        return Variant(static_cast<qint64>(reinterpret_cast<qintptr>(buffer)));
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ: {
        // A timestamp needs the session's OCI environment and error handles for its conversion;
        // without a session or an instance the value is empty.
        if (!session || !buffer)
            return Variant();
        double value = 0;
        const sword status = TimestampToDateTime(session->entryPoints(),
            session->environmentHandle(), session->errorHandle(),
            static_cast<OCIDateTime *>(const_cast<void *>(buffer)), value);
        CheckOracleResult(status, QStringLiteral("TOracleTimestamp"), session->entryPoints(),
            session->errorHandle(), session, nullptr, "OCIDateTimeGetDate, OCIDateTimeGetTime");
        // If CheckOracleResult returns, any status other than OCI_SUCCESS still gives an empty
        // Variant rather than the unconverted 0.
        if (status != OCI_SUCCESS)
            return Variant();
        return Variant::FromDateTime(value);
    }
    default:
        return Variant();
    }
}

// ---- TVariableData ----------------------------------------------------------------------------

TVariableData::TVariableData(const QString &variableName, int variableType)
    : name(variableName)
{
    const int size = DeclaredBufferSize(variableType);
    // Only -1 is refused. A size of 0 leaves the variable without a buffer until storeText or
    // storeBytes allocates one.
    if (size < 0)
        throw Exception(QStringLiteral("Unsupported variable type"));
    type = static_cast<ub2>(variableType);
    isComplex = IsComplexType(variableType);
    // One indicator, set to null, so a new variable reads as null.
    indicators.assign(1, -1);
    if (size > 0)
        AllocateBuffer(size);
}

TVariableData::~TVariableData()
{
    ClearBuffer();
}

void TVariableData::ClearBuffer()
{
    // buffer is cleared together with the owned array, so it does not point at released memory; a
    // pointer stored by setValue for a complex or timestamp type is not owned and is only
    // forgotten.
    m_ownedBuffer.reset();
    m_allocated = 0;
    bufferOwned = false;
    buffer = nullptr;
    bufferSize = 0;
}

void TVariableData::AllocateBuffer(qint64 size)
{
    // bufferSize is 32-bit, so sizes outside 0..INT32_MAX are refused.
    if (size < 0 || size > std::numeric_limits<qint32>::max())
        throw Exception(QStringLiteral("Value too large for variable ") + name);
    // At least one byte is allocated, so buffer is non-null even for size 0, while bufferSize
    // keeps the requested 0.
    const qint64 bytes = std::max<qint64>(size, 1);
    m_ownedBuffer = std::make_unique<ub1[]>(static_cast<std::size_t>(bytes)); // zero-filled
    m_allocated = bytes;
    buffer = m_ownedBuffer.get();
    bufferOwned = true;
    bufferSize = static_cast<qint32>(size);
}

ub1 *TVariableData::ElementAddress(int index) const
{
    if (!bufferOwned || index < 0 || bufferSize <= 0)
        return nullptr;
    // Element index covers bytes index*bufferSize up to (index+1)*bufferSize, computed in 64 bits.
    // For example, bufferSize 9 and index 2 start at 18 and need 27 allocated bytes. Unowned
    // buffers give null.
    const qint64 end = (static_cast<qint64>(index) + 1) * bufferSize;
    if (end > m_allocated)
        return nullptr;
    return m_ownedBuffer.get() + static_cast<qint64>(index) * bufferSize;
}

void TVariableData::SetArrayLength(int count, int stringSize, OracleSessionInterface *session)
{
    // Nothing changes when the count is the same and either no string size is asked for or each
    // element already holds stringSize plus a terminator.
    if (count == elementCount && (stringSize < 1 || bufferSize == stringSize + 1))
        return;
    if (count < 0)
        throw Exception(QStringLiteral("Invalid array length for variable ") + name);
    qint32 newSize = bufferSize;
    if (buffer && bufferOwned) {
        // Only an owned buffer is resized. String elements larger than the session's bind limit
        // (or the fixed fallback when there is no session) are cut to that limit plus one, and
        // then an explicit stringSize overrides it.
        const int maxString = session ? session->maxBindStringSize() : 2000;
        if ((type == SQLT_STR || type == SQLT_AVC) && newSize > maxString + 1)
            newSize = maxString + 1;
        if (stringSize > 0)
            newSize = stringSize + 1;
        // Checked before anything changes, so a refused size leaves the variable as it was.
        if (static_cast<qint64>(newSize) * count > std::numeric_limits<qint32>::max()
            || stringSize == std::numeric_limits<int>::max())
            throw Exception(QStringLiteral("Array too large for variable ") + name);
    }
    // AllocateBuffer replaces the buffer with zeros and every indicator becomes null, so earlier
    // values are lost. Example: count 10 and stringSize 99 give elements of 100 bytes, a buffer of
    // 1000 bytes and ten null indicators.
    indicators.assign(static_cast<std::size_t>(count), -1);
    if (buffer && bufferOwned)
        AllocateBuffer(static_cast<qint64>(newSize) * count);
    // AllocateBuffer left the whole size in bufferSize; it is set back to one element's size,
    // which ElementAddress steps by.
    bufferSize = newSize;
    elementCount = count;
}

bool TVariableData::IsNull(int index) const
{
    // An index outside the indicators counts as null rather than raising.
    return index < 0 || index >= static_cast<int>(indicators.size()) || indicators[index] < 0;
}

Variant TVariableData::GetValue(int index, OracleSessionInterface *session) const
{
    // Timestamp and complex values come from buffer itself, not from an element, so index has no
    // effect for them.
    if (IsTimestampType(type)) {
        // The slot holds a timestamp instance, not a descriptor; without one the variable
        // stands for its plain date-time value.
        if (!buffer)
            return Variant::FromDateTime(dateTimeValue);
        return Variant(static_cast<qint64>(reinterpret_cast<qintptr>(buffer)));
    }
    if (isComplex)
        return BufferToVariant(buffer, 0, type, 0, session);
    const ub1 *element = ElementAddress(index);
    if (!element)
        return BufferToVariant(nullptr, 0, type, 0, session);
    return BufferToVariant(element, bufferSize, type, length, session);
}

void TVariableData::SetValue(int index, const Variant &value, OracleSessionInterface *session)
{
    if (index < 0 || index >= elementCount || index >= static_cast<int>(indicators.size()))
        throw Exception(QStringLiteral("Element %1 out of range for variable ").arg(index) + name);
    // An EConvertError from a conversion is raised again under the variable's name; other
    // exceptions pass through unchanged.
    try {
        setValue(index, value, session);
    } catch (const EConvertError &) {
        throw Exception(QStringLiteral("Variant conversion error for variable ") + name);
    }
}

void TVariableData::storeText(const QByteArray &text)
{
    ClearBuffer();
    AllocateBuffer(static_cast<qint64>(text.size()) + 1);
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(text.size()));
    length = bufferSize - 1;
}

void TVariableData::storeBytes(const QByteArray &bytes)
{
    ClearBuffer();
    AllocateBuffer(bytes.size());
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    length = bufferSize;
}

void TVariableData::setValue(int index, const Variant &value, OracleSessionInterface *session)
{
    // A null or empty value sets only the indicator. The old bytes stay in the buffer, and a
    // complex pointer is forgotten.
    if (value.IsNullOrEmpty()) {
        indicators[index] = -1;
        if (isComplex)
            buffer = nullptr;
        return;
    }
    // Without a session, a zero date-time counts as null.
    const bool zeroIsNull = !session || session->ZeroDateIsNull();
    switch (type) {
    case SQLT_STR:
    case otLongPLSQLString:
    case SQLT_AVC: {
        ub1 *element = ElementAddress(index);
        if (!element)
            throw Exception(QStringLiteral("No buffer for variable ") + name);
        const QByteArray text = ToOracleText(value.AsString(), session).toUtf8();
        // The text is cut on a character boundary to fit bufferSize-1 bytes and is always
        // zero-terminated. For example, bufferSize 5 with "abcdef" stores "abcd" and a zero.
        const qsizetype n = utf8Cut(text, bufferSize - 1);
        std::memcpy(element, text.constData(), static_cast<std::size_t>(n));
        element[n] = 0;
        indicators[index] = 0;
        return;
    }
    case SQLT_CHR:
    case SQLT_LNG:
        // CHR and LONG get a new buffer sized to the value: the text plus a zero byte, with length
        // leaving the zero out. So they hold one element, and the first indicator is set.
        storeText(ToOracleText(value.AsString(), session).toUtf8());
        indicators.front() = 0;
        return;
    case SQLT_INT: {
        const qint64 number = value.AsInteger();
        // Values that do not fit 32 bits raise EConvertError, which SetValue turns into a
        // conversion error that names the variable.
        if (number < std::numeric_limits<qint32>::min()
            || number > std::numeric_limits<qint32>::max())
            throw EConvertError(QStringLiteral("Integer out of range"));
        const qint32 narrow = static_cast<qint32>(number);
        ub1 *element = ElementAddress(index);
        if (!element)
            throw Exception(QStringLiteral("No buffer for variable ") + name);
        std::memcpy(element, &narrow, sizeof narrow);
        indicators[index] = 0;
        return;
    }
    case SQLT_FLT: {
        const double number = value.AsFloat();
        ub1 *element = ElementAddress(index);
        if (!element)
            throw Exception(QStringLiteral("No buffer for variable ") + name);
        std::memcpy(element, &number, sizeof number);
        indicators[index] = 0;
        return;
    }
    case SQLT_DAT: {
        const double date = value.AsDateTime();
        // With zeroIsNull, a zero date-time is stored as null and the element's bytes stay as they
        // were.
        if (date == 0.0 && zeroIsNull) {
            indicators[index] = -1;
            return;
        }
        ub1 *element = ElementAddress(index);
        if (!element || bufferSize < OracleDateSize)
            throw Exception(QStringLiteral("No buffer for variable ") + name);
        EncodeOracleDate(date, element);
        indicators[index] = 0;
        return;
    }
    case SQLT_LBI:
        // Bytes are stored as given and a string as its UTF-8 bytes. The length equals the buffer
        // size, with no terminator.
        if (const QByteArray *bytes = value.BytesPtr())
            storeBytes(*bytes);
        else if (const QString *text = value.StringPtr())
            storeBytes(text->toUtf8());
        else
            throw Exception(
                QStringLiteral("Only one-dimensional array of bytes allowed for ") + name);
        indicators.front() = 0;
        return;
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        // Both fields are reset first, so a timestamp holds either a pointer passed as an integer
        // or a plain date-time value, never both; GetValue returns the date-time when buffer is
        // null.
        buffer = nullptr;
        dateTimeValue = 0;
        if (value.Kind() == VariantKind::Integer) {
            buffer = reinterpret_cast<void *>(static_cast<qintptr>(value.AsInteger()));
            indicators[index] = buffer ? 0 : -1;
            return;
        }
        dateTimeValue = value.AsDateTime();
        indicators[index] = dateTimeValue == 0.0 && zeroIsNull ? -1 : 0;
        return;
    default:
        // Other complex types accept only an integer that holds a pointer; a zero pointer makes
        // the value null.
        if (!isComplex)
            throw Exception(QStringLiteral("Unsupported variable type for ") + name);
        if (value.Kind() != VariantKind::Integer)
            throw Exception(QStringLiteral("Pass LongInt(Object) to complex variable ") + name);
        buffer = reinterpret_cast<void *>(static_cast<qintptr>(value.AsInteger()));
        indicators.front() = buffer ? 0 : -1;
        return;
    }
}

QString TVariableData::DisplayText(const Variant &currentValue) const
{
    // Arrays, PL/SQL tables and the listed composite types show a fixed label; the other types
    // show currentValue's text, or Null.
    if (isPLSQLTable)
        return QStringLiteral("(PL/SQL Table)");
    if (elementCount > 1)
        return QStringLiteral("(Array)");
    switch (type) {
    case SQLT_LNG:
        return QStringLiteral("(Long)");
    case SQLT_LBI:
        return QStringLiteral("(Long Raw)");
    case SQLT_NTY:
        return QStringLiteral("(Object)");
    case SQLT_REF:
        return QStringLiteral("(Reference)");
    case SQLT_CLOB:
        return QStringLiteral("(CLOB)");
    case SQLT_BLOB:
        return QStringLiteral("(BLOB)");
    case SQLT_BFILEE:
        return QStringLiteral("(BFile)");
    case SQLT_RSET:
        return QStringLiteral("(Cursor)");
    default:
        break;
    }
    if (currentValue.IsNullOrEmpty())
        return QStringLiteral("Null");
    return currentValue.AsString();
}

QByteArray TVariableData::StoredData() const
{
    // Only the first element's bytes are returned; null and complex variables, and variables
    // without an owned element, give empty data.
    if (FirstIndicator() < 0 || isComplex)
        return QByteArray();
    const ub1 *element = ElementAddress(0);
    if (!element)
        return QByteArray();
    const char *chars = reinterpret_cast<const char *>(element);
    if (IsStringType(type)) {
        const void *zero = std::memchr(chars, 0, static_cast<std::size_t>(bufferSize));
        const qint64 textLength = zero ? static_cast<const char *>(zero) - chars : bufferSize;
        // The text with its terminating zero, even when the buffer was full.
        QByteArray data(chars, static_cast<qsizetype>(textLength));
        data.append('\0');
        return data;
    }
    // For other types the whole element of bufferSize bytes is returned, with no terminator added.
    return QByteArray(chars, bufferSize);
}

// ---- Field buffers
// ---------------------------------------------------------------------------------

TLongPiece::TLongPiece(qint32 pieceCapacity)
    : capacity(std::max<qint32>(pieceCapacity, 0))
    , buffer(capacity > 0 ? std::make_unique<ub1[]>(static_cast<std::size_t>(capacity)) : nullptr)
{
}

// m_oci may be null; the destructor and ReleaseObjects then free nothing through OCI.
TFieldData::TFieldData(const OracleEntryPoints *oci)
    : m_oci(oci)
{
}

bool TFieldData::holdsReferences() const
{
    return IsComplexType(defineType);
}

void TFieldData::AllocateBuffers(int rows, int size)
{
    if (rows < 0 || size < 0)
        throw Exception(QStringLiteral("Invalid buffer size for field ") + name);
    // For complex types each row slot holds a pointer, so the requested size is replaced by a
    // pointer's size; for example, 100 rows of a CLOB column take 100 pointers.
    if (holdsReferences())
        size = static_cast<int>(sizeof(void *));
    const qint64 bytes = static_cast<qint64>(rows) * size;
    if (bytes > std::numeric_limits<qint32>::max())
        throw Exception(QStringLiteral("Buffer too large for field ") + name);
    // At least one byte is allocated, and the indicators and lengths of every row start at 0.
    data = std::make_unique<ub1[]>(static_cast<std::size_t>(std::max<qint64>(bytes, 1)));
    indicatorBuffer.assign(static_cast<std::size_t>(rows), 0);
    lengthBuffer.assign(static_cast<std::size_t>(rows), 0);
    // Null structures exist only for object and ref columns, one per row.
    nullStructures.assign(
        defineType == SQLT_NTY || defineType == SQLT_REF ? static_cast<std::size_t>(rows) : 0,
        nullptr);
    rowCount = rows;
    elementSize = size;
}

void *TFieldData::RowReference(int row) const
{
    // When the field holds no references, or RowAddress gives no address, the result is null.
    const ub1 *address = holdsReferences() ? RowAddress(row) : nullptr;
    if (!address)
        return nullptr;
    void *reference = nullptr;
    std::memcpy(&reference, address, sizeof reference);
    return reference;
}

void TFieldData::SetRowReference(int row, void *reference)
{
    ub1 *address = holdsReferences() ? RowAddress(row) : nullptr;
    // Unlike RowReference, a missing slot raises here.
    if (!address)
        throw Exception(QStringLiteral("Row %1 out of range for field ").arg(row) + name);
    std::memcpy(address, &reference, sizeof reference);
}

qint64 TFieldData::TotalLongLength() const
{
    qint64 total = 0;
    for (const TLongPiece &piece : pieces)
        total += piece.usedLength;
    return total;
}

void TFieldData::SetObjectHandles(
    OCIType *descriptor, OCIRef *reference, OCIEnv *env, OCIError *error)
{
    typeDescriptor = descriptor;
    typeReference = reference;
    environment = env;
    errorHandle = error;
}

void TFieldData::ReleaseObjects()
{
    // Only object and ref columns hold instances here. Each non-null instance is freed through
    // OCI, and then the slots are zeroed and the null structures cleared, so a second call frees
    // nothing.
    if (defineType != SQLT_NTY && defineType != SQLT_REF)
        return;
    for (int row = 0; row < rowCount; ++row) {
        void *instance = RowReference(row);
        if (instance && m_oci && m_oci->OCIObjectFree)
            m_oci->OCIObjectFree(environment, errorHandle, instance, 0);
    }
    if (data)
        std::memset(data.get(), 0, static_cast<std::size_t>(rowCount) * elementSize);
    std::fill(nullStructures.begin(), nullStructures.end(), nullptr);
}

TFieldData::~TFieldData()
{
    // valueObject goes first. Then each row's descriptor, or cursor handle, is freed according to
    // DescriptorKind; object and ref instances are left to the ReleaseObjects call at the end.
    valueObject.reset();
    if (m_oci) {
        const ub4 kind = DescriptorKind(defineType);
        for (int row = 0; row < rowCount; ++row) {
            void *reference = RowReference(row);
            if (!reference)
                continue;
            if (kind != 0 && m_oci->OCIDescriptorFree)
                m_oci->OCIDescriptorFree(reference, kind);
            else if (defineType == SQLT_RSET && m_oci->OCIHandleFree)
                m_oci->OCIHandleFree(reference, OCI_HTYPE_STMT);
        }
        // The type descriptor is unpinned and the type reference freed with the handles set by
        // SetObjectHandles.
        if (typeDescriptor && m_oci->OCIObjectUnpin)
            m_oci->OCIObjectUnpin(environment, errorHandle, typeDescriptor);
        if (typeReference && m_oci->OCIObjectFree)
            m_oci->OCIObjectFree(environment, errorHandle, typeReference, 0);
    }
    ReleaseObjects();
}

} // namespace qd
