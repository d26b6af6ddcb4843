/*
 * Implements a field whose value lives entirely in its child fields. Null checks, clearing,
 * reading as an array or string, and assignment from an array all walk the children in order.
 * Assignment accepts fewer values than there are children.
 */
#include "ObjectField.h"

#include "DataSet.h"
#include "Exception.h"

#include <QStringList>

namespace qd {

TObjectField::TObjectField(TFieldType dataType)
    : TField(dataType)
    , m_fields(this)
{
}

TObjectField::~TObjectField() = default;

bool TObjectField::IsNull()
{
    // A field with no children counts as null.
    for (TField *child : m_fields)
        if (!child->IsNull())
            return false;
    return true;
}

void TObjectField::Clear()
{
    for (TField *child : m_fields)
        child->Clear();
}

Variant TObjectField::AsVariant()
{
    if (IsNull())
        return Variant::Null();
    VariantArray values;
    for (TField *child : m_fields)
        values.push_back(child->AsVariant());
    return Variant(std::move(values));
}

QString TObjectField::AsString()
{
    QStringList parts;
    for (TField *child : m_fields)
        parts << child->AsString();
    // Two children reading "Main St" and "Paris" give "(Main St, Paris)".
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void TObjectField::SetVarValue(const Variant &value)
{
    const VariantArray *values = value.ArrayPtr();
    if (!values)
        DatabaseError(QStringLiteral("Field '%1' takes an array of %2 values")
                          .arg(DisplayName())
                          .arg(m_fields.Count()));
    if (int(values->size()) > m_fields.Count())
        DatabaseError(QStringLiteral("Field '%1' has %2 child fields, %3 values were given")
                          .arg(DisplayName())
                          .arg(m_fields.Count())
                          .arg(values->size()));
    // With three children and two values, the third child is set to Null.
    for (int i = 0; i < m_fields.Count(); ++i)
        m_fields[i]->SetAsVariant(
            size_t(i) < values->size() ? (*values)[size_t(i)] : Variant::Null());
}

} // namespace qd
