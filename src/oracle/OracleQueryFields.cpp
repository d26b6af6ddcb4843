// The select list of TOracleQuery: describe, define, array buffers and field access.

#include "oracle/OracleQuery.h"

#include "classlib/DateTimeUtils.h"
#include "classlib/Exception.h"
#include "oracle/OracleCodes.h"
#include "oracle/OracleDate.h"
#include "oracle/OracleError.h"
#include "oracle/OracleQueryExtensions.h"
#include "oracle/OracleSession.h"
#include "oracle/OracleStatementCalls.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qd {

namespace {

QString longTimeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Drops the 't' time-zone field of the Qt time format, then the blanks left beside it.
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

// The short date, and with a time part the long time after a blank.
QString dateTimeText(double value)
{
    const QDateTime dt = DateTimeToQDateTime(value);
    const QLocale locale;
    QString text = locale.toString(dt.date(), QLocale::ShortFormat);
    double whole = 0;
    // A value with a fractional part carries a time of day. For example, 2.0 gives only a date,
    // while 2.5 also gets a time.
    if (std::modf(value, &whole) != 0.0)
        text += QLatin1Char(' ') + locale.toString(dt.time(), longTimeFormat(locale));
    return text;
}

double textToDateTime(const QString &text)
{
    const QLocale locale;
    const QString trimmed = text.trimmed();
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    QDateTime dt
        = locale.toDateTime(trimmed, dateFormat + QLatin1Char(' ') + longTimeFormat(locale));
    // Tried in order: short date with long time, short date alone, then ISO 8601. If all fail, an
    // EConvertError is thrown.
    if (!dt.isValid()) {
        const QDate date = locale.toDate(trimmed, dateFormat);
        if (date.isValid())
            return QDateToDateTime(date);
        dt = QDateTime::fromString(trimmed, Qt::ISODate);
    }
    if (!dt.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return QDateTimeToDateTime(dt);
}

int textToInteger(const QString &text)
{
    bool ok = false;
    // Blanks around the text are ignored. Anything else that is not a decimal int fails.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

double textToFloat(const QString &text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    // The locale form is tried first, so a decimal comma works under such a locale. The C form is
    // the fallback.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = trimmed.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

// A double keeps every decimal of at most 15 significant digits. FLOAT (scale -127) and a
// NUMBER without precision hold up to 38.
bool MayExceedDoubleDigits(int precision, int scale)
{
    // NUMBER(10,2) fits a double, while NUMBER(20) and a NUMBER with no precision do not.
    if (scale == -127 || precision == 0)
        return true;
    return precision > 15;
}

QString bufferText(const ub1 *row, int size, const OracleSessionInterface *session)
{
    const char *chars = reinterpret_cast<const char *>(row);
    // Reads up to the first NUL or the element size, whichever comes first. A negative size reads
    // nothing.
    const std::size_t n = strnlen(chars, static_cast<std::size_t>(std::max(size, 0)));
    QString text = QString::fromUtf8(chars, static_cast<qsizetype>(n));
    // FromOracleText is applied only when the text contains a line break.
    if (std::memchr(chars, '\n', n) || std::memchr(chars, '\r', n))
        text = FromOracleText(text, session);
    return text;
}

} // namespace

// Both lengths start at the full size; the client writes the received length into length.
TOracleQuery::LongPiece::LongPiece(ub4 size)
    : capacity(size)
    , length(size)
    , buffer(std::make_unique<ub1[]>(size))
{
}

// ---- Describe and define -----------------------------------------------------------------------

void TOracleQuery::clearFields()
{
    m_fields.clear();
    m_fieldExtras.clear();
    m_hasComplexFields = false;
    m_hasLongFields = false;
}

void TOracleQuery::describeFields()
{
    TOracleSession &s = requireSession();
    const OracleEntryPoints &oci = s.entryPoints();
    // Starts at m_readBuffer; a LONG column in chooseFetchBuffer lowers it to 1 for the whole
    // query.
    m_rowsPerFetch = m_readBuffer;
    clearFields();
    m_calls->startDescribe();

    std::vector<std::unique_ptr<TFieldData>> fields;
    std::vector<std::unique_ptr<FieldExtra>> extras;
    // Columns are numbered from 1 until the client reports a position past the last. They are
    // gathered in local vectors, so a failure part way leaves m_fields empty.
    for (int position = 1;; ++position) {
        auto field = std::make_unique<TFieldData>(&oci);
        auto extra = std::make_unique<FieldExtra>();
        OCIParam *parameter = nullptr;
        bool past = false;
        if (FailedCall call = m_calls->describeColumn(position, *field, parameter, past)) {
            clearFields();
            raiseStatementError(call);
        }
        if (past)
            break;
        // A column with scale -127 and precision 0 is given scale 0 before its fetch type is
        // chosen.
        if (field->scale == -127 && field->precision == 0)
            field->scale = 0;
        chooseFetchBuffer(*field, *extra, parameter);
        fields.push_back(std::move(field));
        extras.push_back(std::move(extra));
    }

    m_fields = std::move(fields);
    m_fieldExtras = std::move(extras);
    const bool longPieces = m_calls->fetchesLongPieces();
    // Buffers are allocated only after every column is seen, because m_rowsPerFetch is final only
    // then.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        TFieldData &field = *m_fields[i];
        FieldExtra &extra = *m_fieldExtras[i];
        // Gives longPieceCallback, which receives only the extra, a way back to the field's
        // indicator buffer.
        extra.field = &field;
        field.AllocateBuffers(m_rowsPerFetch, field.elementSize);
        if (extra.handler) {
            m_hasComplexFields = true;
            extra.handler->setUpBuffers(*this, field);
        }
        // Long-field handling is set up only for families that fetch LONG data in pieces.
        if (longPieces && (field.defineType == SQLT_LNG || field.defineType == SQLT_LBI))
            m_hasLongFields = true;
    }
    m_described = true;
}

// The fetch type and element size of a described column, by its internal type; kinds served by
// a column handler get it here.
void TOracleQuery::chooseFetchBuffer(TFieldData &field, FieldExtra &extra, OCIParam *parameter)
{
    TOracleSession &s = requireSession();
    const int internal = field.dataType;
    const bool timestampAsString = s.Preferences().TimestampAsString();
    const QString feature = OracleQueryExtensions::ColumnFeature(internal);
    // A column served by a handler is described by it, except a timestamp when the preferences
    // want timestamps as text; such a timestamp falls through to a text define.
    if (!feature.isEmpty() && !(IsTimestampType(internal) && timestampAsString)) {
        if (IsTimestampType(internal))
            CheckNet9(&s, feature);
        else
            CheckOCI8(&s, feature);
        extra.handler = OracleQueryExtensions::ColumnHandler(internal);
        // A kind with a feature name but no registered handler cannot be fetched at all.
        if (!extra.handler)
            throw Exception(feature + QStringLiteral(" is not supported"));
        extra.handler->describe(*this, field, parameter);
        return;
    }
    int type = SQLT_STR;
    // The default is a text define, with one extra byte for the terminator.
    int size = field.dataSize + 1;
    switch (internal) {
    case SQLT_NUM:
        s.ChooseNumberType(field.precision, field.scale, size, type, m_stringFieldsOnly);
        // With m_exactNumbers, a float choice that may lose digits is replaced by calling
        // ChooseNumberType again with its last argument true.
        if (m_exactNumbers && type == SQLT_FLT
            && MayExceedDoubleDigits(field.precision, field.scale))
            s.ChooseNumberType(field.precision, field.scale, size, type, true);
        break;
    case SQLT_LNG:
    case SQLT_LBI:
        type = internal;
        size = m_calls->longDefineSize();
        // A LONG column forces one row per fetch for every column of the query.
        m_rowsPerFetch = 1;
        break;
    case SQLT_RID:
    case SQLT_RDD:
        // At least 19 bytes: a dataSize of 10 gives 19, and 30 gives 31.
        size = field.dataSize < 19 ? 19 : field.dataSize + 1;
        break;
    case SQLT_DAT:
        if (m_stringFieldsOnly) {
            size = s.DateFormatLength() + 1;
        } else {
            type = SQLT_DAT;
            size = OracleDateSize;
        }
        break;
    case SQLT_BIN:
        // Two text characters per byte plus the terminator: 16 bytes need 33.
        size = 2 * field.dataSize + 1;
        break;
    case SQLT_OSL:
        size = 255;
        break;
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        // 50 characters for timestamps and 20 for intervals, each scaled by bytes per character.
        size = s.BytesPerChar() * 50;
        break;
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS:
        size = s.BytesPerChar() * 20;
        break;
    default:
        break;
    }
    field.defineType = static_cast<ub2>(type);
    field.elementSize = size;
}

void TOracleQuery::defineFields()
{
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const TFieldData &field = *m_fields[i];
        // SQLT_OSL columns are defined with that type whatever was chosen; all others use the
        // define type picked in chooseFetchBuffer.
        const ub2 type = field.dataType == SQLT_OSL ? SQLT_OSL : field.defineType;
        if (FailedCall call = m_calls->define(static_cast<int>(i), type)) {
            // The next execute describes and defines again.
            forgetParse();
            m_described = false;
            raiseError(call);
        }
    }
}

sb4 TOracleQuery::longPieceCallback(void *context, OCIDefine *, ub4, void **buffer, ub4 **length,
    ub1 *, void **indicator, ub2 **returnCode)
{
    // Each call adds a new piece to the field's list. Sizes run 4096, 8192, 16384, 32768, then
    // 32768 for every further piece.
    auto *extra = static_cast<FieldExtra *>(context);
    // Pieces start at 4 KB and double up to 32 KB.
    ub4 size = 4096;
    if (!extra->pieces.empty()) {
        const ub4 previous = extra->pieces.back().capacity;
        size = previous < 32768 ? previous * 2 : previous;
    }
    LongPiece &piece = extra->pieces.emplace_back(size);
    *buffer = piece.buffer.get();
    *length = &piece.length;
    *indicator = extra->field->indicatorBuffer.data();
    // The return-code slot is filled only when the client asks for one.
    if (returnCode)
        *returnCode = &extra->returnCode;
    return OCI_CONTINUE;
}

void TOracleQuery::resetBeforeFetch()
{
    // Queries with neither LONG nor handler fields skip this entirely. Otherwise the pieces of the
    // last row are dropped and each handler gets beforeFetch.
    if (!m_hasLongFields && !m_hasComplexFields)
        return;
    for (std::size_t i = 0; i < m_fieldExtras.size(); ++i) {
        FieldExtra &extra = *m_fieldExtras[i];
        extra.pieces.clear();
        if (extra.handler)
            extra.handler->beforeFetch(*this, *m_fields[i]);
    }
}

void TOracleQuery::prepareRowObjects()
{
    // Each handler builds the objects for the row at m_bufferIndex.
    if (!m_hasComplexFields)
        return;
    for (std::size_t i = 0; i < m_fieldExtras.size(); ++i) {
        if (m_fieldExtras[i]->handler)
            m_fieldExtras[i]->handler->prepareRow(*this, *m_fields[i], m_bufferIndex);
    }
}

// ---- Field information
// -----------------------------------------------------------------------------

void TOracleQuery::fieldIndexError(int index)
{
    throw Exception(QStringLiteral("Field %1 does not exist").arg(index));
}

void TOracleQuery::eofError()
{
    throw Exception(QStringLiteral("You cannot access field data beyond Eof"));
}

void TOracleQuery::checkRowData() const
{
    if (m_eof)
        eofError();
}

QString TOracleQuery::FieldName(int index) const
{
    return FieldItem(index).name;
}

int TOracleQuery::FieldIndex(const QString &name) const
{
    // Names are compared without case. The first match wins, and -1 means no match.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (QString::compare(m_fields[i]->name, name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int TOracleQuery::fieldIndexOrRaise(const QString &name) const
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw Exception(QStringLiteral("Field ") + name + QStringLiteral(" does not exist"));
    return index;
}

int TOracleQuery::FieldType(int index) const
{
    return FieldItem(index).defineType;
}

int TOracleQuery::FieldInternalType(int index) const
{
    return FieldItem(index).dataType;
}

QString TOracleQuery::FieldTypeName(int index) const
{
    const TFieldData &field = FieldItem(index);
    // A type name is returned only for object and reference columns; all others give an empty
    // string.
    return field.defineType == SQLT_NTY || field.defineType == SQLT_REF ? field.typeName
                                                                        : QString();
}

int TOracleQuery::FieldPrecision(int index) const
{
    return FieldItem(index).precision;
}

int TOracleQuery::FieldScale(int index) const
{
    return FieldItem(index).scale;
}

bool TOracleQuery::FieldOptional(int index) const
{
    return FieldItem(index).nullable != 0;
}

int TOracleQuery::FieldSize(int index) const
{
    const TFieldData &field = FieldItem(index);
    // Only text defines have a size, their buffer minus the terminator: a VARCHAR2(30) with a
    // 31-byte element gives 30. All others give 0.
    return field.defineType == SQLT_STR ? field.elementSize - 1 : 0;
}

int TOracleQuery::FieldPrecisionByName(const QString &name) const
{
    return m_fields[static_cast<std::size_t>(fieldIndexOrRaise(name))]->precision;
}

// ---- Row data
// ----------------------------------------------------------------------------------------

TOracleQuery::FieldExtra *TOracleQuery::handlerField(int index)
{
    // Returns null for a plain column, and for any column when the query has no complex fields,
    // without looking at the extras.
    if (!m_hasComplexFields)
        return nullptr;
    FieldExtra &extra = *m_fieldExtras[static_cast<std::size_t>(index)];
    return extra.handler ? &extra : nullptr;
}

bool TOracleQuery::rowIsNull(int index) const
{
    // An indicator of -1 at the current buffer row marks a null value.
    return m_fields[static_cast<std::size_t>(index)]
               ->indicatorBuffer[static_cast<std::size_t>(m_bufferIndex)]
        == -1;
}

Variant TOracleQuery::nullValue() const
{
    // Variant::Null is returned only when a session is set and asks for nvNull; otherwise an empty
    // Variant is returned.
    return m_session && m_session->NullValue() == nvNull ? Variant::Null() : Variant();
}

bool TOracleQuery::FieldIsNull(int index)
{
    checkFieldIndex(index);
    checkRowData();
    if (FieldExtra *extra = handlerField(index))
        return extra->handler->isNull(*this, *extra->field, m_bufferIndex);
    return rowIsNull(index);
}

bool TOracleQuery::FieldTruncated(int index)
{
    checkFieldIndex(index);
    checkRowData();
    if (handlerField(index))
        return false;
    // The indicator holds the value's full length when it was cut, -2 when that was too large
    // to tell.
    const sb2 indicator = m_fields[static_cast<std::size_t>(index)]
                              ->indicatorBuffer[static_cast<std::size_t>(m_bufferIndex)];
    return indicator > 0 || indicator == -2;
}

void *TOracleQuery::FieldData(int index) const
{
    checkFieldIndex(index);
    checkRowData();
    return m_fields[static_cast<std::size_t>(index)]->RowAddress(m_bufferIndex);
}

Variant TOracleQuery::Field(int index)
{
    // Checks the index itself, with a different message from the one FieldAsString gives.
    if (index < 0 || index >= static_cast<int>(m_fields.size()))
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    checkRowData();
    TFieldData &field = *m_fields[static_cast<std::size_t>(index)];
    if (FieldExtra *extra = handlerField(index)) {
        if (extra->handler->isNull(*this, field, m_bufferIndex))
            return nullValue();
        return extra->handler->value(*this, field, m_bufferIndex);
    }
    if (rowIsNull(index))
        return nullValue();
    // LONG values are read through the statement calls; every other type is converted from its
    // buffer with its received length.
    switch (field.defineType) {
    case SQLT_LNG:
        return longText(index);
    case SQLT_LBI:
        return longBytes(index);
    default:
        return BufferToVariant(field.RowAddress(m_bufferIndex), field.elementSize, field.defineType,
            field.lengthBuffer[static_cast<std::size_t>(m_bufferIndex)], m_session);
    }
}

Variant TOracleQuery::FieldByName(const QString &name)
{
    return Field(fieldIndexOrRaise(name));
}

void TOracleQuery::convertError(int index, const char *target) const
{
    throw Exception(QStringLiteral("Cannot convert field ") + FieldName(index)
        + QStringLiteral(" to ") + QLatin1String(target));
}

QString TOracleQuery::FieldAsString(int index)
{
    if (index < 0 || index >= static_cast<int>(m_fields.size()))
        fieldIndexError(index);
    if (m_eof)
        eofError();
    TFieldData &field = *m_fields[static_cast<std::size_t>(index)];
    if (FieldExtra *extra = handlerField(index)) {
        if (extra->handler->isNull(*this, field, m_bufferIndex))
            return QString();
        QString text;
        if (!extra->handler->asString(*this, field, m_bufferIndex, text))
            convertError(index, "a String");
        return text;
    }
    // A null value reads as an empty string.
    if (field.indicatorBuffer[static_cast<std::size_t>(m_bufferIndex)] == -1)
        return QString();
    // Rows lie one element size apart, so row 3 of a 31-byte field starts at byte 93.
    const ub1 *row = field.data.get() + static_cast<qint64>(m_bufferIndex) * field.elementSize;
    switch (field.defineType) {
    case SQLT_STR:
        return bufferText(row, field.elementSize, m_session);
    case SQLT_INT: {
        qint32 value;
        std::memcpy(&value, row, sizeof value);
        return QString::number(value);
    }
    case SQLT_FLT: {
        double value;
        std::memcpy(&value, row, sizeof value);
        // 15 significant digits, the most a double keeps exactly.
        return QString::number(value, 'g', 15);
    }
    case SQLT_DAT:
        return dateTimeText(DecodeOracleDate(row));
    case SQLT_LNG:
        return longText(index);
    case SQLT_LBI:
        // LONG RAW bytes are mapped one to one to characters.
        return QString::fromLatin1(longBytes(index));
    default:
        // Any other define type cannot be read as text, and convertError throws.
        convertError(index, "a String");
    }
}

int TOracleQuery::FieldAsInteger(int index)
{
    if (index < 0 || index >= static_cast<int>(m_fields.size()))
        fieldIndexError(index);
    if (m_eof)
        eofError();
    TFieldData &field = *m_fields[static_cast<std::size_t>(index)];
    if (FieldExtra *extra = handlerField(index)) {
        if (extra->handler->isNull(*this, field, m_bufferIndex))
            return 0;
        // A handler field reads as 0 only when it is null; any other value cannot be converted.
        convertError(index, "an Integer");
    }
    if (field.indicatorBuffer[static_cast<std::size_t>(m_bufferIndex)] == -1)
        return 0;
    const ub1 *row = field.data.get() + static_cast<qint64>(m_bufferIndex) * field.elementSize;
    switch (field.defineType) {
    case SQLT_INT: {
        qint32 value;
        std::memcpy(&value, row, sizeof value);
        return value;
    }
    case SQLT_FLT: {
        double value;
        std::memcpy(&value, row, sizeof value);
        // Also rejects NaN. Values are cut toward zero, so 3.9 gives 3 and -3.9 gives -3, while
        // 2147483648.0 throws.
        if (!(std::fabs(value) < 2147483648.0))
            throw EConvertError(QStringLiteral("Integer out of range"));
        return static_cast<int>(std::trunc(value));
    }
    case SQLT_STR:
        return textToInteger(bufferText(row, field.elementSize, m_session));
    case SQLT_DAT:
        // A date reads as its whole day number, without the time.
        return static_cast<int>(std::trunc(DecodeOracleDate(row)));
    default:
        convertError(index, "an Integer");
    }
}

double TOracleQuery::FieldAsFloat(int index)
{
    if (index < 0 || index >= static_cast<int>(m_fields.size()))
        fieldIndexError(index);
    if (m_eof)
        eofError();
    TFieldData &field = *m_fields[static_cast<std::size_t>(index)];
    if (FieldExtra *extra = handlerField(index)) {
        if (extra->handler->isNull(*this, field, m_bufferIndex))
            return 0;
        convertError(index, "a Float");
    }
    if (field.indicatorBuffer[static_cast<std::size_t>(m_bufferIndex)] == -1)
        return 0;
    const ub1 *row = field.data.get() + static_cast<qint64>(m_bufferIndex) * field.elementSize;
    switch (field.defineType) {
    case SQLT_INT: {
        qint32 value;
        std::memcpy(&value, row, sizeof value);
        // Numbers are returned as doubles. A date gives its day number with the time as a
        // fraction.
        return value;
    }
    case SQLT_FLT: {
        double value;
        std::memcpy(&value, row, sizeof value);
        return value;
    }
    case SQLT_STR:
        return textToFloat(bufferText(row, field.elementSize, m_session));
    case SQLT_DAT:
        return DecodeOracleDate(row);
    default:
        convertError(index, "a Float");
    }
}

double TOracleQuery::FieldAsDate(int index)
{
    if (index < 0 || index >= static_cast<int>(m_fields.size()))
        fieldIndexError(index);
    if (m_eof)
        eofError();
    TFieldData &field = *m_fields[static_cast<std::size_t>(index)];
    if (FieldExtra *extra = handlerField(index)) {
        if (extra->handler->isNull(*this, field, m_bufferIndex))
            return 0;
        double value = 0;
        if (!extra->handler->asDate(*this, field, m_bufferIndex, value))
            convertError(index, "a Date");
        return value;
    }
    if (field.indicatorBuffer[static_cast<std::size_t>(m_bufferIndex)] == -1)
        return 0;
    const ub1 *row = field.data.get() + static_cast<qint64>(m_bufferIndex) * field.elementSize;
    switch (field.defineType) {
    // Numeric columns are taken directly as day values.
    case SQLT_INT: {
        qint32 value;
        std::memcpy(&value, row, sizeof value);
        return value;
    }
    case SQLT_FLT: {
        double value;
        std::memcpy(&value, row, sizeof value);
        return value;
    }
    case SQLT_STR:
        return textToDateTime(bufferText(row, field.elementSize, m_session));
    case SQLT_DAT:
        return DecodeOracleDate(row);
    default:
        convertError(index, "a Date");
    }
}

// ---- LONG values
// ------------------------------------------------------------------------------------

int TOracleQuery::GetLongField(int index, void *buffer, int offset, int length)
{
    checkFieldIndex(index);
    TFieldData &field = *m_fields[static_cast<std::size_t>(index)];
    // The type is checked before the row, so a non-LONG field fails even at eof.
    if (field.defineType != SQLT_LNG && field.defineType != SQLT_LBI)
        throw Exception(QStringLiteral("Field %1 is not a Long").arg(index));
    checkRowData();
    // A negative offset, a length of zero or less, or a null buffer returns 0 without calling the
    // client.
    if (offset < 0 || length <= 0 || !buffer)
        return 0;
    requireSession();
    return m_calls->readLong(index, static_cast<ub1 *>(buffer), offset, length);
}

QByteArray TOracleQuery::longBytes(int index)
{
    requireSession();
    return m_calls->longBytes(index);
}

QString TOracleQuery::longText(int index)
{
    // The bytes are read as UTF-8, then passed through FromOracleText.
    return FromOracleText(QString::fromUtf8(longBytes(index)), m_session);
}

// ---- Value wrappers
// -------------------------------------------------------------------------------------

OracleValueObject *TOracleQuery::LOBField(int index)
{
    const TFieldData &field = FieldItem(index);
    if (!IsLobType(field.defineType))
        throw Exception(QStringLiteral("Field %1 is not a LOB").arg(index));
    // The object belongs to the field and goes away when clearFields drops the fields on a new
    // parse or describe.
    return field.valueObject.get();
}

OracleValueObject *TOracleQuery::FieldAsObject(int index)
{
    const TFieldData &field = FieldItem(index);
    if (field.defineType != SQLT_NTY)
        throw Exception(QStringLiteral("Field %1 is not an Object").arg(index));
    return field.valueObject.get();
}

OracleValueObject *TOracleQuery::RefField(int index)
{
    const TFieldData &field = FieldItem(index);
    if (field.defineType != SQLT_REF)
        throw Exception(QStringLiteral("Field %1 is not a Reference").arg(index));
    return field.valueObject.get();
}

} // namespace qd
