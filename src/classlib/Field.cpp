/*
 * Implements TField, a view of one column that keeps no value of its own, and TFields, the owning
 * list of a dataset's fields or of an object field's children. Values pass through GetData and
 * SetData to the dataset. The exception is while Validate runs, when GetData reads the candidate
 * buffer instead. The base typed accessors raise an access error, and each kind overrides those it
 * supports; text goes through OnGetText and OnSetText when they are set. TFields keeps each
 * field's dataset pointer in step with the list, recursively through object fields, and refuses to
 * add, remove or clear fields while the dataset is active.
 */
#include "Field.h"

#include "DataSet.h"
#include "ObjectField.h"

#include <cstring>

namespace qd {

TField::TField(TFieldType dataType)
    : m_dataType(dataType)
{
}

TField::~TField() = default;

void TField::SetFieldName(const QString &name)
{
    // A child's name is unique among its siblings, a field's among the dataset's fields.
    const TFields *siblings = m_parentField ? &m_parentField->Fields()
        : m_dataSet                         ? &m_dataSet->Fields()
                                            : nullptr;
    // Renaming to the same name in another case passes, because FindField would otherwise find the
    // field itself. A clash with a sibling raises before m_fieldName changes, and a field in no
    // list is not checked.
    if (siblings && name.compare(m_fieldName, Qt::CaseInsensitive) != 0
        && siblings->FindField(name))
        DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    m_fieldName = name;
}

void TField::SetDisplayLabel(const QString &label)
{
    m_displayLabel = label;
    if (m_dataSet)
        m_dataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetSize(int size)
{
    // The check applies only to a field attached to a dataset; a free field accepts any size.
    if (m_dataSet && m_dataSet->Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_size = size;
}

void TField::SetFieldKind(TFieldKind kind)
{
    if (m_dataSet && m_dataSet->Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_fieldKind = kind;
}

int TField::Index() const
{
    // Gives the position in the parent object field's child list, or else in the dataset's list; a
    // field in neither gives -1.
    if (m_parentField)
        return m_parentField->Fields().IndexOf(this);
    return m_dataSet ? m_dataSet->Fields().IndexOf(this) : -1;
}

void TField::SetIndex(int index)
{
    // SetFieldIndex clamps an out-of-range index, and a field in no list ignores the call.
    if (m_parentField)
        m_parentField->Fields().SetFieldIndex(this, index);
    else if (m_dataSet)
        m_dataSet->Fields().SetFieldIndex(this, index);
}

void TField::SetVisible(bool value)
{
    // An unchanged value sends no layout event.
    if (m_visible == value)
        return;
    m_visible = value;
    if (m_dataSet)
        m_dataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetDisplayWidth(int width)
{
    m_displayWidth = width;
    if (m_dataSet)
        m_dataSet->DataEvent(deLayoutChange, 0);
}

bool TField::CanModify() const
{
    if (m_readOnly || m_fieldKind == fkCalculated || m_fieldKind == fkLookup || !m_dataSet)
        return false;
    return m_dataSet->CanModify();
}

void TField::CheckDataSet() const
{
    if (!m_dataSet)
        DatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
}

bool TField::GetData(void *buffer)
{
    // While OnValidate runs, reads return the value being validated instead of the record's value;
    // a null candidate reads as null.
    if (m_validating) {
        if (!m_validateBuffer)
            return false;
        // A variant value owns shared data: copy it as an object, never as bytes.
        if (buffer && m_dataType == ftVariant)
            *static_cast<Variant *>(buffer) = *static_cast<const Variant *>(m_validateBuffer);
        else if (buffer)
            std::memcpy(buffer, m_validateBuffer, static_cast<size_t>(DataSize()));
        return true;
    }
    CheckDataSet();
    // Outside validation, a field with no dataset raises here.
    return m_dataSet->GetFieldData(this, buffer);
}

void TField::SetData(const void *buffer)
{
    CheckDataSet();
    // Writing outside an edit would change a buffer that the next scroll throws away.
    switch (m_dataSet->State()) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        break;
    default:
        // Any other state, such as browsing, raises with the dataset's name.
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"), m_dataSet->Name());
    }
    m_dataSet->SetFieldData(this, buffer);
}

void TField::Validate(const void *buffer)
{
    if (!OnValidate)
        return;
    // The guard clears the validation state even when the handler throws to refuse the value, so
    // later reads return to the record.
    struct Guard {
        TField *f;
        ~Guard()
        {
            f->m_validating = false;
            f->m_validateBuffer = nullptr;
        }
    } guard { this };
    m_validating = true;
    m_validateBuffer = buffer;
    OnValidate(this);
}

void TField::Change()
{
    if (OnChange)
        OnChange(this);
}

void TField::FocusControl()
{
    if (m_dataSet)
        m_dataSet->DataEvent(deFocusControl, reinterpret_cast<qintptr>(this));
}

bool TField::IsNull()
{
    // A free field is null without raising. During validation the candidate decides, even without
    // a dataset, because GetData checks validation first.
    if (!m_dataSet && !m_validating)
        return true;
    return !GetData(nullptr);
}

Variant TField::AsVariant()
{
    return GetValue();
}

void TField::SetAsVariant(const Variant &value)
{
    // Null and Unassigned clear the field; only other values reach the kind's SetVarValue.
    if (value.IsNullOrEmpty())
        Clear();
    else
        SetVarValue(value);
}

void TField::SetVarValue(const Variant &)
{
    AccessError(QStringLiteral("Variant"));
}

void TField::AccessError(const QString &typeName) const
{
    DatabaseError(
        QStringLiteral("Cannot access field '%1' as type %2").arg(DisplayName(), typeName));
}

// Each base accessor raises the access error naming its type. AccessError does not return, so no
// value is needed.
QString TField::AsString()
{
    AccessError(QStringLiteral("String"));
}
void TField::SetAsString(const QString &)
{
    AccessError(QStringLiteral("String"));
}
int TField::AsInteger()
{
    AccessError(QStringLiteral("Integer"));
}
void TField::SetAsInteger(int)
{
    AccessError(QStringLiteral("Integer"));
}
qint64 TField::AsLargeInt()
{
    AccessError(QStringLiteral("LargeInt"));
}
void TField::SetAsLargeInt(qint64)
{
    AccessError(QStringLiteral("LargeInt"));
}
double TField::AsFloat()
{
    AccessError(QStringLiteral("Float"));
}
void TField::SetAsFloat(double)
{
    AccessError(QStringLiteral("Float"));
}
bool TField::AsBoolean()
{
    AccessError(QStringLiteral("Boolean"));
}
void TField::SetAsBoolean(bool)
{
    AccessError(QStringLiteral("Boolean"));
}
double TField::AsDateTime()
{
    AccessError(QStringLiteral("DateTime"));
}
void TField::SetAsDateTime(double)
{
    AccessError(QStringLiteral("DateTime"));
}
QByteArray TField::AsBytes()
{
    AccessError(QStringLiteral("Bytes"));
}
void TField::SetAsBytes(const QByteArray &)
{
    AccessError(QStringLiteral("Bytes"));
}

Variant TField::StateValue(TDataSetState state)
{
    CheckDataSet();
    // temp is built with the dataset and the wanted state before AsVariant reads, and it lives
    // until the value is returned.
    TTempState temp(m_dataSet, state);
    return AsVariant();
}

Variant TField::OldValue()
{
    return StateValue(dsOldValue);
}

Variant TField::NewValue()
{
    return StateValue(dsNewValue);
}

Variant TField::CurValue()
{
    return StateValue(dsCurValue);
}

void TField::GetText(QString &text, bool)
{
    text = AsString();
}

QString TField::Text()
{
    QString text;
    // A handler replaces the kind's text form entirely, and displayText tells it which form is
    // asked for.
    if (OnGetText)
        OnGetText(this, text, false);
    else
        GetText(text, false);
    return text;
}

QString TField::DisplayText()
{
    QString text;
    if (OnGetText)
        OnGetText(this, text, true);
    else
        GetText(text, true);
    return text;
}

void TField::SetText(const QString &text)
{
    // A handler replaces SetTextValue, which otherwise parses through SetAsString.
    if (OnSetText)
        OnSetText(this, text);
    else
        SetTextValue(text);
}

// ---- TFields

TFields::~TFields()
{
    // Each field and its children lose their dataset before the list destroys them.
    for (auto &field : m_items)
        setDataSet(field.get(), nullptr);
}

TDataSet *TFields::DataSet() const
{
    // A child list has no dataset of its own, so it asks its parent field.
    return m_parent ? m_parent->DataSet() : m_dataSet;
}

void TFields::setDataSet(TField *field, TDataSet *dataSet)
{
    field->m_dataSet = dataSet;
    // Object fields pass the dataset on to every child, depth first.
    if (auto *object = dynamic_cast<TObjectField *>(field))
        for (TField *child : object->Fields())
            setDataSet(child, dataSet);
}

void TFields::AllFields(std::vector<TField *> &list) const
{
    for (const auto &field : m_items) {
        list.push_back(field.get());
        // Children follow their object field directly: ADDRESS, then ADDRESS.CITY, then the next
        // field.
        if (auto *object = dynamic_cast<const TObjectField *>(field.get()))
            object->Fields().AllFields(list);
    }
}

QString TField::FullName() const
{
    // Recurses up through the parents, so CITY under ADDRESS gives ADDRESS.CITY.
    return m_parentField ? m_parentField->FullName() + QLatin1Char('.') + m_fieldName : m_fieldName;
}

TField *TFields::Fields(int index) const
{
    if (index < 0 || index >= Count())
        DatabaseError(QStringLiteral("Field index out of range"));
    return m_items[static_cast<size_t>(index)].get();
}

TField *TFields::Add(std::unique_ptr<TField> field)
{
    if (!field)
        DatabaseError(QStringLiteral("Field missing"));
    // The checks run in this order before anything changes: a field, a closed dataset, a name, a
    // free name, and not the list's own parent. On a failure, the by-value parameter destroys the
    // field.
    TDataSet *const dataSet = DataSet();
    if (dataSet)
        dataSet->CheckInactive();
    if (field->FieldName().isEmpty())
        DatabaseError(QStringLiteral("Field name missing"));
    if (FindField(field->FieldName()))
        DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
    if (field.get() == m_parent)
        DatabaseError(QStringLiteral("Field '%1' cannot hold itself").arg(field->FieldName()));
    // Parent and dataset are set before the list takes ownership. The returned pointer stays valid
    // while the list owns the field.
    field->m_parentField = m_parent;
    setDataSet(field.get(), dataSet);
    m_items.push_back(std::move(field));
    return m_items.back().get();
}

std::unique_ptr<TField> TFields::Remove(TField *field)
{
    const int i = IndexOf(field);
    // A field not in this list gives nullptr before the closed-dataset check, so that case never
    // raises.
    if (i < 0)
        return nullptr;
    if (TDataSet *dataSet = DataSet())
        dataSet->CheckInactive();
    std::unique_ptr<TField> result = std::move(m_items[static_cast<size_t>(i)]);
    m_items.erase(m_items.begin() + i);
    result->m_parentField = nullptr;
    // The field and its children are detached from the dataset before ownership passes to the
    // caller.
    setDataSet(result.get(), nullptr);
    return result;
}

void TFields::Clear()
{
    if (TDataSet *dataSet = DataSet())
        dataSet->CheckInactive();
    // Fields are removed from the back, and each is detached before it is destroyed.
    while (!m_items.empty()) {
        setDataSet(m_items.back().get(), nullptr);
        m_items.pop_back();
    }
}

int TFields::IndexOf(const TField *field) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)].get() == field)
            return i;
    return -1;
}

TField *TFields::FindField(const QString &name) const
{
    // An exact, case-insensitive match comes first, so a field whose own name contains a dot wins
    // over a path.
    for (const auto &field : m_items)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    // "ADDRESS.CITY": the child CITY of the object field ADDRESS.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // The name is split at its first dot, and the rest is looked up among the object field's
    // children, so deeper paths resolve by recursion. A leading dot, or a non-object field before
    // the dot, gives nullptr.
    if (dot > 0)
        if (auto *object = dynamic_cast<TObjectField *>(FindField(name.left(dot))))
            return object->Fields().FindField(name.mid(dot + 1));
    return nullptr;
}

TField *TFields::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        DatabaseError(QStringLiteral("Field '%1' not found").arg(name),
            m_dataSet ? m_dataSet->Name() : QString());
    return field;
}

TField *TFields::FieldByNumber(int fieldNo) const
{
    // Only this list's own fields are searched, not the children of object fields; nullptr when
    // none has that number.
    for (const auto &field : m_items)
        if (field->FieldNo() == fieldNo)
            return field.get();
    return nullptr;
}

void TFields::SetFieldIndex(TField *field, int index)
{
    const int from = IndexOf(field);
    if (from < 0)
        return;
    // Clamped into the list: with 5 fields, index 9 moves the field to the end (4), and -2 moves
    // it to the front.
    index = std::clamp(index, 0, Count() - 1);
    if (from == index)
        return;
    // Erasing and then inserting puts the field exactly at index, because index counts positions
    // in the list without it: moving from 1 to 3 in 5 fields ends at position 3.
    auto owned = std::move(m_items[static_cast<size_t>(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + index, std::move(owned));
    // Only the dataset's own list sends a layout event, because child lists have no m_dataSet.
    if (m_dataSet)
        m_dataSet->DataEvent(deLayoutChange, 0);
}

} // namespace qd
