/*
 * Holds TStringField's value in the record as a zero-terminated UTF-8 buffer of DataSize() bytes.
 * Its integer, float, boolean and date-time views parse the trimmed text and raise EConvertError
 * when the text does not fit. TBooleanField stores a qint16, where non-zero means true, and shows
 * and parses it through the two texts set by SetDisplayValues. Both classes read and write the
 * record only through GetData and SetData, where a false GetData means null.
 */
#include "StringField.h"

#include "DataSet.h"
#include "DateTimeFields.h"

#include <QVarLengthArray>

#include <cstring>
#include <limits>

namespace qd {

TStringField::TStringField(TFieldType type)
    : TField(type)
{
    // A new string field holds 20 characters unless resized.
    SetSize(20);
}

bool TStringField::readText(QString &text)
{
    // Built on the stack for fields of up to a kilobyte, the usual sizes: no allocation a value.
    QVarLengthArray<char, 1024> buffer(DataSize());
    if (!GetData(buffer.data())) {
        text.clear();
        return false;
    }
    // The last byte is forced to zero, so fromUtf8 stops inside the buffer even if the record
    // holds no terminator.
    buffer[DataSize() - 1] = '\0';
    text = QString::fromUtf8(buffer.data());
    return true;
}

Variant TStringField::GetValue()
{
    QString text;
    if (!readText(text))
        return Variant::Null();
    return Variant(text);
}

QString TStringField::AsString()
{
    QString text;
    readText(text);
    return text;
}

void TStringField::SetAsString(const QString &value)
{
    // Built on the stack for fields of up to a kilobyte, the usual sizes: no allocation a value.
    QVarLengthArray<char, 1024> buffer(DataSize());
    // Zero-filled, so every byte after the text is a terminator.
    std::memset(buffer.data(), 0, static_cast<size_t>(buffer.size()));
    // Plain ASCII that fits (the usual case) is narrowed in place, without a converted copy.
    if (value.size() <= Size() && value.size() < buffer.size()) {
        const QChar *chars = value.constData();
        qsizetype i = 0;
        while (i < value.size() && chars[i].unicode() < 0x80 && chars[i].unicode() != 0) {
            buffer[i] = static_cast<char>(chars[i].unicode());
            ++i;
        }
        if (i == value.size()) {
            SetData(buffer.data());
            return;
        }
        // Zeros the partly narrowed prefix again before the UTF-8 path copies.
        std::memset(buffer.data(), 0, static_cast<size_t>(i));
    }
    QByteArray utf8 = value.toUtf8();
    if (utf8.size() > Size()) {
        // Cut at a character boundary: never leave half a UTF-8 sequence in the record.
        int n = Size();
        // Steps back while the byte just past the cut is a UTF-8 continuation byte. With Size() 4,
        // "abcé" is a b c C3 A9, utf8[4] is A9, n becomes 3, and "abc" is kept.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
        utf8.truncate(n);
    }
    std::memcpy(buffer.data(), utf8.constData(), static_cast<size_t>(utf8.size()));
    SetData(buffer.data());
}

int TStringField::AsInteger()
{
    // Parsed as 64-bit and then range-checked: "3000000000" parses, but it exceeds int max and
    // raises EConvertError.
    const qint64 v = AsLargeInt();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AsString()));
    return static_cast<int>(v);
}

qint64 TStringField::AsLargeInt()
{
    // Trimmed, so " 42 " converts. A null field reads as empty text, which fails to parse and
    // raises.
    const QString text = AsString().trimmed();
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

double TStringField::AsFloat()
{
    const QString text = AsString().trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

bool TStringField::AsBoolean()
{
    const QString text = AsString().trimmed();
    // Accepts True and False in any case, or "1" and "0", which covers the "True" and "False" that
    // SetAsBoolean writes.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0
        || text == QLatin1String("0"))
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

void TStringField::SetAsBoolean(bool value)
{
    SetAsString(value ? QStringLiteral("True") : QStringLiteral("False"));
}

double TStringField::AsDateTime()
{
    const QString text = AsString().trimmed();
    double value = 0;
    if (!TextToDateTime(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

void TStringField::SetAsDateTime(double value)
{
    SetAsString(DateTimeToText(ftDateTime, value));
}

// ---- TBooleanField

TBooleanField::TBooleanField()
    : TField(ftBoolean)
{
}

void TBooleanField::SetDisplayValues(const QString &values)
{
    // "Yes;No" splits at the first ';', so "Yes;No;Maybe" gets the false text "No;Maybe". A
    // missing separator, an empty side or two sides equal ignoring case go to DatabaseError.
    const int sep = values.indexOf(QLatin1Char(';'));
    if (sep < 0 || values.left(sep).isEmpty() || values.mid(sep + 1).isEmpty()
        || values.left(sep).compare(values.mid(sep + 1), Qt::CaseInsensitive) == 0)
        DatabaseError(QStringLiteral("Invalid format: %1").arg(values));
    m_displayValues = values;
    m_trueText = values.left(sep);
    m_falseText = values.mid(sep + 1);
    // DefaultWidth and the shown text depend on these texts, so attached views are told the layout
    // changed.
    if (DataSet())
        DataSet()->DataEvent(deLayoutChange, 0);
}

Variant TBooleanField::GetValue()
{
    qint16 v = 0;
    if (!GetData(&v))
        return Variant::Null();
    return Variant(v != 0);
}

bool TBooleanField::AsBoolean()
{
    qint16 v = 0;
    // A null field reads as false.
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value)
{
    const qint16 v = value ? 1 : 0;
    SetData(&v);
}

QString TBooleanField::AsString()
{
    qint16 v = 0;
    if (!GetData(&v))
        return {};
    // A null field shows as empty text, not as the false text.
    return v ? m_trueText : m_falseText;
}

void TBooleanField::SetAsString(const QString &value)
{
    const QString text = value.trimmed();
    // Blank input makes the field null.
    if (text.isEmpty()) {
        Clear();
        return;
    }
    // Matches a case-insensitive prefix of either text: with "True;False", "t" gives true and "fa"
    // gives false. The true text is tried first, so input that prefixes both texts sets true.
    if (m_trueText.startsWith(text, Qt::CaseInsensitive))
        SetAsBoolean(true);
    else if (m_falseText.startsWith(text, Qt::CaseInsensitive))
        SetAsBoolean(false);
    else
        DatabaseError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                          .arg(value, DisplayName()));
}

void TBooleanField::SetVarValue(const Variant &value)
{
    // String variants go through the display texts, and all other kinds go through the variant's
    // boolean conversion.
    if (value.Kind() == VariantKind::String)
        SetAsString(value.AsString());
    else
        SetAsBoolean(value.AsBoolean());
}

void TBooleanField::GetText(QString &text, bool)
{
    text = AsString();
}

int TBooleanField::DefaultWidth() const
{
    // The widest display text in characters: "True;False" gives 5.
    return static_cast<int>(std::max(m_trueText.size(), m_falseText.size()));
}

} // namespace qd
