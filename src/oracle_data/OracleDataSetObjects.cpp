// Object columns: the attribute entries and fields an object column gets, the values read from
// the fetched object, the edit-back's view of the column and the re-read of its attributes.
#include "EditValueComparison.h"
#include "FieldBindValue.h"
#include "OracleDataSet.h"
#include "PackedRecord.h"
#include "classlib/BlobField.h"
#include "classlib/DateTimeFields.h"
#include "oracle/OracleObject.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

#include <cstring>

namespace qd {

namespace {

bool isXmlTypeName(const QString &name)
{
    return name.compare(QLatin1String("SYS.XMLTYPE"), Qt::CaseInsensitive) == 0;
}

// An attribute entry that stands for an embedded object (its attributes follow it).
bool isObjectEntry(const TOracleFieldInfo &info)
{
    return info.DataType == SQLT_NTY && !info.XmlType;
}

} // namespace

void TOracleDataSet::expandObjectColumn(
    TOracleFieldInfo &column, const std::function<void(TOracleFieldInfo &)> &defineField)
{
    TOracleSession *session = Session();
    if (!session || !session->Connected() || column.TypeName.isEmpty())
        return;
    // The wrapper only describes the type and is released when the function returns.
    const std::unique_ptr<TOracleObject> type
        = TOracleObject::CreateWrapper(session, column.TypeName, nullptr);
    // A collection column is only its own entry: its elements are a detail's rows.
    if (type->IsCollection())
        return;
    // Copied: adding entries may move the column's entry.
    const QString columnName = column.Name;
    const QString columnText = column.Column;
    const int columnIndex = column.ColumnIndex;
    // The type lists an embedded object's attributes after it, under dotted names.
    const int count = type->AttributeCount();
    for (int k = 0; k < count; ++k) {
        TObjectAttribute *attribute = type->Attributes(k);
        TOracleFieldInfo *info = m_fieldInfo.Add(columnName + QLatin1Char('.') + attribute->Name());
        info->FieldKind = TOracleFieldInfo::kfAttribute;
        info->Column = columnText;
        info->Attribute = attribute->Name();
        info->DataType = attribute->DataType();
        info->TypeName = attribute->TypeName();
        info->Size = attribute->DataSize();
        info->Precision = attribute->Precision();
        info->Scale = attribute->Scale();
        info->ColumnIndex = columnIndex;
        info->AttributeIndex = k;
        // The flag makes attributeValue read the attribute as XML text; as a CLOB it gets a text
        // LOB field.
        if (isXmlTypeName(info->TypeName)) {
            info->XmlType = true;
            info->DataType = SQLT_CLOB;
        }
        // defineField numbers the field by the last entry's position, so it must run before the
        // next Add.
        defineField(*info);
    }
}

// Links each object entry to its direct attribute entries. With ADDR, ADDR.STREET, ADDR.INNER and
// ADDR.INNER.X, ADDR gets STREET and INNER, and INNER gets INNER.X. Only later entries are
// scanned, because attributes are always added after their object.
void TOracleDataSet::linkAttributeEntries()
{
    // The entry named N.A (A without a dot) is an attribute of the object entry N.
    for (int i = 0; i < m_fieldInfo.Count(); ++i) {
        TOracleFieldInfo *object = m_fieldInfo.Items(i);
        if (object->DataType != SQLT_NTY || object->FieldKind == TOracleFieldInfo::kfRowId)
            continue;
        const QString prefix = object->Name + QLatin1Char('.');
        for (int j = i + 1; j < m_fieldInfo.Count(); ++j) {
            TOracleFieldInfo *entry = m_fieldInfo.Items(j);
            if (entry->FieldKind != TOracleFieldInfo::kfAttribute
                || !entry->Name.startsWith(prefix, Qt::CaseInsensitive)
                || entry->Name.indexOf(QLatin1Char('.'), prefix.size()) >= 0)
                continue;
            entry->Parent = object;
            object->AddChild(entry);
        }
    }
}

// Returns Null for a missing or null object, a null enclosing object, a null attribute, an
// embedded object entry or an empty value; otherwise it returns the attribute's value. The parent
// walk stops at the column entry, whose kind is not kfAttribute.
Variant TOracleDataSet::attributeValue(TOracleQuery &query, const TOracleFieldInfo &info)
{
    auto *object = dynamic_cast<TOracleObject *>(query.FieldAsObject(info.ColumnIndex));
    if (!object || !object->Instance() || object->IsNull())
        return Variant::Null();
    // Inside a null embedded object every attribute is null, whatever its indicator says.
    for (const TOracleFieldInfo *p = info.Parent;
         p && p->FieldKind == TOracleFieldInfo::kfAttribute; p = p->Parent)
        if (object->Attributes(p->AttributeIndex)->IsNull())
            return Variant::Null();
    TObjectAttribute *attribute = object->Attributes(info.AttributeIndex);
    if (attribute->IsNull())
        return Variant::Null();
    Variant value;
    if (info.XmlType)
        value = object->XMLTypeAttribute(attribute->Name())->XMLText();
    else if (attribute->DataType() == SQLT_REF)
        value = object->RefAttribute(attribute->Name())->AsHex();
    else if (isObjectEntry(info))
        return Variant::Null(); // an embedded object has no value of its own
    else
        value = attribute->Value();
    // Empty values count as null, as they do for text columns.
    return value.IsNullOrEmpty() ? Variant::Null() : value;
}

// Writes one attribute's value into a stored record. A field's present bit is set only when a
// value is actually written, so a null value leaves the field absent.
void TOracleDataSet::readAttributeColumn(TOracleQuery &query, const FieldSlot &slot, char *record)
{
    const Variant value = attributeValue(query, *slot.info);
    TField *field = slot.field;
    if (slot.blob) {
        // The record's BLOB list is created on first use and owned by the record header.
        auto *blobs = RecordHeader(record)->BlobList;
        if (!blobs) {
            blobs = new TBlobList;
            RecordHeader(record)->BlobList = blobs;
        }
        // The entry is added before the null check, so a null value still leaves an empty BLOB for
        // the field.
        TOracleBlob *blob = blobs->Add(field);
        if (value.IsNull())
            return;
        QByteArray bytes
            = value.Kind() == VariantKind::Bytes ? value.AsBytes() : value.AsString().toUtf8();
        // Only BLOB data is decompressed; CLOB and XML text are stored as read.
        if (slot.info->DataType == SQLT_BLOB)
            DecompressBlob(static_cast<TBlobField *>(field), bytes);
        blob->SetData(std::move(bytes));
        return;
    }
    if (value.IsNull())
        return;
    char *target = record + slot.storedOffset;
    if (slot.text) {
        const QByteArray text = TrimmedString(value.AsString()).toUtf8();
        if (text.isEmpty())
            return; // an empty text is null
        qsizetype length = text.size();
        // Cut to the field's size without splitting a character.
        if (length > field->Size()) {
            length = field->Size();
            while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
                --length;
        }
        PackedRecord::SetText(
            record, slot.storedOffset, m_store->HoldText(text.constData(), length));
        PackedRecord::SetPresent(record, slot.nullBit, true);
        return;
    }
    // Integer kinds are narrowed by cast to the stored width; a Boolean is stored as a 16-bit
    // number.
    switch (field->DataType()) {
    case ftSmallint:
    case ftWord:
    case ftBoolean: {
        const auto n = static_cast<qint16>(value.AsInteger());
        std::memcpy(target, &n, sizeof n);
        break;
    }
    case ftInteger:
    case ftAutoInc: {
        const auto n = static_cast<qint32>(value.AsInteger());
        std::memcpy(target, &n, sizeof n);
        break;
    }
    case ftLargeint: {
        const qint64 n = value.AsInteger();
        std::memcpy(target, &n, sizeof n);
        break;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        const double d = value.AsFloat();
        std::memcpy(target, &d, sizeof d);
        break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
        DateTimeToNative(field->DataType(), value.AsDateTime(), target);
        break;
    default:
        DatabaseError(QStringLiteral("Unexpected datatype: ") + field->FieldName());
    }
    PackedRecord::SetPresent(record, slot.nullBit, true);
}

// Describes entry index for the edit-back statement. An object entry becomes a column whose
// attributes are built recursively from its children, so nested objects give nested columns.
EditColumn TOracleDataSet::editColumnOf(int index, bool inserting)
{
    TOracleFieldInfo *info = m_fieldInfo.Items(index);
    EditColumn column;
    // A top-level column has no Column text of its own only if it was never set, so its entry name
    // stands in.
    column.column = info->Column.isEmpty() ? info->Name : info->Column;
    column.attributePath = info->Attribute;
    column.index = index;
    column.isXml = info->XmlType;
    column.noLobDefault = info->NoDefault;
    if (isObjectEntry(*info)) {
        column.isObject = true;
        column.typeName = info->TypeName;
        column.type = SQLT_NTY;
        for (int c = 0; c < info->ChildCount(); ++c) {
            TOracleFieldInfo *child = info->Child(c);
            int childIndex = -1;
            // Children always come after their object, so the search starts past index.
            for (int k = index + 1; k < m_fieldInfo.Count() && childIndex < 0; ++k)
                if (m_fieldInfo.Items(k) == child)
                    childIndex = k;
            column.attributes.push_back(editColumnOf(childIndex, inserting));
        }
        return column;
    }
    TField *field = info->Field;
    if (!field) {
        // An attribute the dataset has no field for: a new object has none (null), an edited
        // one keeps whatever the server holds (no value at all: not known).
        column.dataField = false;
        column.type = info->DataType;
        column.oldValue = inserting ? Variant::Null() : Variant();
        column.newValue = column.oldValue;
        return column;
    }
    column.type = BindTypeOf(field);
    column.dataField = field->FieldKind() == fkData;
    column.oldValue = inserting ? Variant::Null() : field->OldValue();
    column.newValue = EditValueOf(field);
    column.fieldSize = IsTextField(field) ? field->Size() : 0;
    // Insert defaults: the field's default expression wins over a server sequence, which gives,
    // say, "S.nextval" for sequence S.
    if (inserting) {
        if (!field->DefaultExpression().isEmpty())
            column.defaultText = field->DefaultExpression();
        else if (m_sequenceField.IsServerSequence(field->FieldName()))
            column.defaultText = m_sequenceField.Sequence() + QStringLiteral(".nextval");
    }
    return column;
}

// Reads info's attribute from a query whose select list may place the object column elsewhere, by
// copying only what attributeValue uses with the given column index.
Variant TOracleDataSet::attributeValueAt(
    TOracleQuery &query, int column, const TOracleFieldInfo &info)
{
    TOracleFieldInfo probe;
    probe.ColumnIndex = column;
    probe.AttributeIndex = info.AttributeIndex;
    probe.Parent = info.Parent;
    probe.XmlType = info.XmlType;
    probe.DataType = info.DataType;
    return attributeValue(query, probe);
}

// Copies re-read attribute values into the data fields of the attribute entries belonging to the
// query's column at position column, matched by name, case-insensitively. Fields that already
// compare equal are skipped, so they are not written again.
void TOracleDataSet::refreshObjectColumn(TOracleQuery &query, int column)
{
    for (int i = 0; i < m_fieldInfo.Count(); ++i) {
        TOracleFieldInfo *info = m_fieldInfo.Items(i);
        TField *field = info->Field;
        if (info->FieldKind != TOracleFieldInfo::kfAttribute || !field
            || field->FieldKind() != fkData
            || info->Column.compare(query.FieldName(column), Qt::CaseInsensitive) != 0)
            continue;
        const Variant server = attributeValueAt(query, column, *info);
        if (SameEditValue(BindTypeOf(field), EditValueOf(field), server,
                IsTextField(field) ? field->Size() : 0))
            continue;
        // A null server value clears the field; text and BLOB fields take the trimmed string.
        if (server.IsNull())
            field->Clear();
        else if (IsTextField(field) || field->IsBlob())
            field->SetAsString(TrimmedString(server.AsString()));
        else
            field->SetAsVariant(server);
    }
}

// Returns true as soon as one data-field attribute of the column differs from the re-read value.
// BLOB fields are not compared here, unlike in refreshObjectColumn. Returns false when nothing
// matches.
bool TOracleDataSet::objectColumnChanged(TOracleQuery &query, int column)
{
    for (int i = 0; i < m_fieldInfo.Count(); ++i) {
        TOracleFieldInfo *info = m_fieldInfo.Items(i);
        TField *field = info->Field;
        if (info->FieldKind != TOracleFieldInfo::kfAttribute || !field
            || field->FieldKind() != fkData || field->IsBlob()
            || info->Column.compare(query.FieldName(column), Qt::CaseInsensitive) != 0)
            continue;
        if (!SameEditValue(BindTypeOf(field), EditValueOf(field),
                attributeValueAt(query, column, *info), IsTextField(field) ? field->Size() : 0))
            return true;
    }
    return false;
}

} // namespace qd
