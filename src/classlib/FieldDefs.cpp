/*
 * Keeps the column descriptions of a dataset as a tree and turns them into fields. Each TFieldDefs
 * owns its TFieldDef items in insertion order, and a definition owns the collection of its child
 * definitions. That child collection points back to the definition it belongs to, so ParentDef and
 * FullName climb the tree through the owning collections. CreateField walks the tree downwards,
 * adding each field to the dataset or to its parent object field. Bad input goes to DatabaseError,
 * which raises.
 */
#include "FieldDefs.h"

#include "DataSet.h"
#include "Field.h"
#include "ObjectField.h"

namespace qd {

TFieldDef::TFieldDef(
    TFieldDefs *owner, QString name, TFieldType dataType, int size, bool required, int fieldNo)
    : m_owner(owner)
    , m_name(std::move(name))
    , m_dataType(dataType)
    , m_size(size)
    , m_required(required)
    , m_fieldNo(fieldNo)
{
}

TFieldDef::~TFieldDef() = default;

TFieldDefs &TFieldDef::ChildDefs()
{
    // The collection is created on first call, even by a caller that only reads it, and shares the
    // owner's dataset. HasChildDefs does not create it.
    if (!m_childDefs)
        m_childDefs = std::make_unique<TFieldDefs>(m_owner ? m_owner->DataSet() : nullptr, this);
    return *m_childDefs;
}

bool TFieldDef::HasChildDefs() const
{
    return m_childDefs && m_childDefs->Count() > 0;
}

TFieldDef *TFieldDef::ParentDef() const
{
    return m_owner ? m_owner->ParentDef() : nullptr;
}

QString TFieldDef::FullName() const
{
    const TFieldDef *parent = ParentDef();
    // The name is built recursively from the top. For example, CITY under ADDRESS gives
    // "ADDRESS.CITY".
    return parent ? parent->FullName() + QLatin1Char('.') + m_name : m_name;
}

TField *TFieldDef::CreateField(TDataSet *dataSet, TObjectField *parent) const
{
    std::unique_ptr<TField> created = CreateFieldOfType(m_dataType);
    // DatabaseError raises, so the lines below only run with a created field.
    if (!created)
        DatabaseError(QStringLiteral("Field '%1' is of an unknown type").arg(m_name));
    created->SetFieldName(m_name);
    created->SetSize(m_size);
    created->SetRequired(m_required);
    created->SetFieldNo(m_fieldNo);
    TField *field = parent ? parent->Fields().Add(std::move(created))
                           : dataSet->Fields().Add(std::move(created));
    // Children are made only when the new field is an object field and this definition has child
    // definitions. Hidden children are skipped, and each child's own children follow recursively.
    if (auto *object = dynamic_cast<TObjectField *>(field); object && m_childDefs)
        for (int i = 0; i < m_childDefs->Count(); ++i)
            if (!m_childDefs->Items(i)->Hidden())
                m_childDefs->Items(i)->CreateField(dataSet, object);
    return field;
}

std::vector<TFieldDef *> TFieldDefs::Flattened() const
{
    std::vector<TFieldDef *> list;
    for (const auto &def : m_items) {
        list.push_back(def.get());
        // Checking HasChildDefs first keeps ChildDefs from creating empty collections while the
        // tree is walked.
        if (def->HasChildDefs()) {
            const std::vector<TFieldDef *> children = def->ChildDefs().Flattened();
            list.insert(list.end(), children.begin(), children.end());
        }
    }
    return list;
}

TFieldDef *TFieldDefs::Items(int index) const
{
    if (index < 0 || index >= Count())
        DatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[static_cast<size_t>(index)].get();
}

TFieldDef *TFieldDefs::Add(
    const QString &name, TFieldType dataType, int size, bool required, int fieldNo)
{
    if (name.isEmpty())
        DatabaseError(QStringLiteral("Field name missing"));
    // The check ignores case, so adding "name" after "Name" raises.
    if (IndexOf(name) >= 0)
        DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    m_items.push_back(std::make_unique<TFieldDef>(
        this, name, dataType, size, required, fieldNo > 0 ? fieldNo : Count() + 1));
    return m_items.back().get();
}

void TFieldDefs::Delete(int index)
{
    // Called only to raise for an index out of range before erase.
    Items(index);
    m_items.erase(m_items.begin() + index);
}

int TFieldDefs::IndexOf(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)]->Name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TFieldDef *TFieldDefs::Find(const QString &name) const
{
    const int i = IndexOf(name);
    if (i < 0)
        DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return m_items[static_cast<size_t>(i)].get();
}

void TFieldDefs::Update()
{
    // Without a dataset this does nothing.
    if (m_dataSet)
        m_dataSet->InitFieldDefs();
}

} // namespace qd
