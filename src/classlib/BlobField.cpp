/*
 * TBlobField reads and writes its value only through the dataset's blob streams and SetBlobBytes,
 * and never keeps the bytes itself. IsText chooses how bytes and strings convert: UTF-8 for text
 * blobs, Latin-1 for binary ones. The modified flag decides where IsNull looks, and FreeBuffers
 * closes the blob in the dataset. CreateFieldOfType maps a field type to the field class that
 * holds it and returns null for any type it does not list.
 */
#include "BlobField.h"

#include "BytesField.h"
#include "VariantField.h"
#include "WideStringField.h"

#include "DataSet.h"
#include "DateTimeFields.h"
#include "NumericFields.h"
#include "ObjectField.h"
#include "Stream.h"
#include "StringField.h"

namespace qd {

TBlobField::TBlobField(TFieldType type)
    : TField(type)
{
}

qint64 TBlobField::BlobSize()
{
    // The size is that of a new read stream, so each call opens one.
    CheckDataSet();
    return DataSet()->CreateBlobStream(this, bmRead)->Size();
}

bool TBlobField::IsNull()
{
    // Without a dataset the field counts as null, without any check raising.
    if (!DataSet())
        return true;
    // Once the value is modified, null is judged by the stream's size, so an emptied blob reads as
    // null. Otherwise it depends on whether the record holds data for the field.
    if (m_modified)
        return BlobSize() == 0;
    return !GetData(nullptr);
}

void TBlobField::Clear()
{
    CheckDataSet();
    // Opening for writing truncates the value.
    DataSet()->CreateBlobStream(this, bmWrite);
}

QByteArray TBlobField::AsBytes()
{
    CheckDataSet();
    return DataSet()->CreateBlobStream(this, bmRead)->ReadAll();
}

void TBlobField::SetAsBytes(const QByteArray &value)
{
    CheckDataSet();
    DataSet()->SetBlobBytes(this, value);
}

QString TBlobField::AsString()
{
    const QByteArray bytes = AsBytes();
    // Binary blobs map one byte to one character, so every byte value 0..255 comes back unchanged
    // through SetAsString's toLatin1.
    return IsText() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

namespace {

// A text's UTF-8 in bytes of its own size. Most texts are ASCII, narrowed straight into them;
// others are converted and copied, the conversion leaving room for three bytes a character.
QByteArray exactUtf8(const QString &text)
{
    const qsizetype size = text.size();
    const QChar *in = text.constData();
    // Two plain loops (the test, then the narrowing) that the compiler can vectorise.
    char16_t units = 0;
    // OR-ing every code unit lets one test find any non-ASCII unit. For "abc" the union stays
    // below 0x80, while for "aé" the 0xE9 sets it above.
    for (qsizetype i = 0; i < size; ++i)
        units |= in[i].unicode();
    if (units >= 0x80) {
        const QByteArray utf8 = text.toUtf8();
        return QByteArray(utf8.constData(), utf8.size());
    }
    QByteArray bytes(size, Qt::Uninitialized);
    char *out = bytes.data();
    // Every unit is below 0x80 here, so the narrowed byte is also its UTF-8 encoding.
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<char>(in[i].unicode());
    return bytes;
}

} // namespace

void TBlobField::SetAsString(const QString &value)
{
    // The converted bytes are handed over as they are: no copy of them is made on the way.
    CheckDataSet();
    // On the binary path, characters above U+00FF do not fit and become '?' under toLatin1.
    DataSet()->SetBlobBytes(this, IsText() ? exactUtf8(value) : value.toLatin1());
}

void TBlobField::FreeBuffers()
{
    // Only a modified blob has anything to close. The flag is cleared even when the dataset is
    // gone.
    if (m_modified) {
        m_modified = false;
        if (DataSet())
            DataSet()->CloseBlob(this);
    }
}

Variant TBlobField::GetValue()
{
    // The null test comes first, so an empty value yields a Null variant rather than an empty
    // string or byte array.
    if (IsNull())
        return Variant::Null();
    if (IsText())
        return Variant(AsString());
    return Variant(AsBytes());
}

void TBlobField::SetVarValue(const Variant &value)
{
    // Only a bytes variant is stored raw. Anything else goes through its string form and is then
    // encoded as IsText decides.
    if (value.Kind() == VariantKind::Bytes)
        SetAsBytes(value.AsBytes());
    else
        SetAsString(value.AsString());
}

void TBlobField::GetText(QString &text, bool displayText)
{
    if (!displayText) {
        text = AsString();
        return;
    }
    // Display text is the type name in parentheses, such as "(Blob)". It becomes "(BLOB)" when the
    // field holds a value, so the case shows whether the blob is empty.
    text = QLatin1Char('(') + FieldTypeName(DataType()) + QLatin1Char(')');
    if (!IsNull())
        text = text.toUpper();
}

std::unique_ptr<TField> CreateFieldOfType(TFieldType type)
{
    // The memo kinds share TMemoField and the binary kinds share TBlobField, each keeping the
    // given type. Types not listed, such as ftCursor or ftArray, give nullptr.
    switch (type) {
    case ftString:
    case ftFixedChar:
        return std::make_unique<TStringField>(type);
    case ftSmallint:
        return std::make_unique<TSmallintField>();
    case ftInteger:
        return std::make_unique<TIntegerField>();
    case ftWord:
        return std::make_unique<TWordField>();
    case ftAutoInc:
        return std::make_unique<TAutoIncField>();
    case ftLargeint:
        return std::make_unique<TLargeintField>();
    case ftBoolean:
        return std::make_unique<TBooleanField>();
    case ftFloat:
        return std::make_unique<TFloatField>();
    case ftCurrency:
        return std::make_unique<TCurrencyField>();
    case ftBCD:
        return std::make_unique<TBCDField>();
    case ftDate:
        return std::make_unique<TDateField>();
    case ftTime:
        return std::make_unique<TTimeField>();
    case ftDateTime:
        return std::make_unique<TDateTimeField>();
    case ftBytes:
        return std::make_unique<TBytesField>();
    case ftVarBytes:
        return std::make_unique<TVarBytesField>();
    case ftWideString:
        return std::make_unique<TWideStringField>();
    case ftGuid:
        return std::make_unique<TGuidField>();
    case ftVariant:
        return std::make_unique<TVariantField>();
    case ftADT:
        return std::make_unique<TADTField>();
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        return std::make_unique<TMemoField>(type);
    case ftGraphic:
        return std::make_unique<TGraphicField>();
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
        return std::make_unique<TBlobField>(type);
    default:
        return nullptr;
    }
}

} // namespace qd
