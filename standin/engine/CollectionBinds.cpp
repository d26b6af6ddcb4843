/*
 * Each collection bind's value is replaced by the stored text of its value under its resolved
 * type, and its type marker is cleared. The name of its type's rows function is then registered in
 * the session's map of collection binds under the bind's name. The constructor saves the map of an
 * enclosing statement and the destructor puts it back, so a nested statement sees only its own
 * collections. checkReadAsRows then rejects a translation that uses such a bind other than as
 * TABLE(:name).
 */
#include "engine/CollectionBinds.h"

#include "engine/CollectionRows.h"
#include "engine/ObjectTypes.h"
#include "engine/OraErrors.h"
#include "engine/PlsqlObjectValues.h"
#include "engine/Session.h"

#include <memory>

namespace qdsi::engine {

using plsql::NamedValue;
using plsql::SqlType;
using plsql::Value;

namespace {

ObjectAttribute scalarAttribute(const std::string &name, SqlType::Scalar kind)
{
    ObjectAttribute a;
    a.name = name;
    switch (kind) {
    case SqlType::Scalar::Number:
        a.typeCode = tcNumber;
        a.dataSize = 22;
        break;
    case SqlType::Scalar::Date:
        a.typeCode = tcDate;
        a.dataSize = 7;
        break;
    case SqlType::Scalar::Text:
        a.typeCode = tcVarchar2;
        a.dataSize = 4000; // PL/SQL keeps no length SQL could describe
        break;
    }
    return a;
}

// The type SQL reads a collection of a type declared in PL/SQL with. Its name (that of the
// server's hidden types for them) only tells layouts apart.
std::shared_ptr<const ObjectType> declaredInPlsql(const SqlType &shape)
{
    // A shape of records gets an element whose type is a record with one scalar attribute per
    // field, in the shape's order; any other shape gets a single scalar COLUMN_VALUE.
    auto element = std::make_unique<ObjectAttribute>();
    if (shape.objectElements) {
        auto record = std::make_shared<ObjectType>();
        record->schema = "SYS";
        record->name = "SYS_PLSQL_RECORD";
        for (const auto &[name, kind] : shape.attributes)
            record->attributes.push_back(scalarAttribute(name, kind));
        element->name = "COLUMN_VALUE";
        element->typeCode = tcObject;
        element->type = std::move(record);
    } else {
        *element = scalarAttribute("COLUMN_VALUE", shape.element);
    }
    // The collection is built afresh on each call and is always marked as a nested table, whatever
    // kind of collection PL/SQL declared.
    auto collection = std::make_shared<ObjectType>();
    collection->schema = "SYS";
    collection->name = "SYS_PLSQL_TABLE";
    collection->typeCode = tcNamedCollection;
    collection->collectionCode = tcTable;
    collection->element = std::move(element);
    return collection;
}

std::shared_ptr<const ObjectType> typeOf(Session &session, const SqlType &shape)
{
    // An unnamed shape is a type declared in PL/SQL. A named one is looked up, split at its first
    // dot when qualified: "HR.NUM_LIST" is looked for as schema HR, type NUM_LIST.
    if (shape.name.empty())
        return declaredInPlsql(shape);
    const size_t dot = shape.name.find('.');
    std::shared_ptr<const ObjectType> type = dot == std::string::npos
        ? findObjectType(session, shape.name)
        : findObjectType(session, shape.name.substr(0, dot), shape.name.substr(dot + 1));
    // A name of no type, of a type that is not a collection, or of a collection without an element
    // type fails alike with ORA-22905.
    if (!type || !type->isCollection() || !type->element)
        throw oraFail(22905);
    return type;
}

} // namespace

CollectionBinds::CollectionBinds(Session &session, const std::vector<NamedValue> &binds)
    : m_session(session)
    , m_given(binds)
{
    // The map is only installed after the loop, so a lookup that throws leaves the session's map
    // as it was.
    std::map<std::string, std::string> rows;
    for (const NamedValue &b : binds) {
        if (!b.collection)
            continue;
        // The copy is made at the first collection only, so binds without one are served from
        // m_given with no copy.
        if (!m_converted) {
            m_own = binds;
            m_converted = true;
        }
        const std::shared_ptr<const ObjectType> type = typeOf(session, *b.collection);
        rows[b.name] = collectionRowsFunction(session, type);
        // Every bind of the same name is converted, not only the first.
        for (NamedValue &own : m_own)
            if (own.name == b.name) {
                // An uninitialised collection reads as a null one: no rows.
                own.value = b.value.isNull()
                    ? Value::null()
                    : Value::fromText(encodeObjectValue(plsqlObjectValue(*type, b.value)));
                own.collection = nullptr;
            }
    }
    // m_given refers to the caller's vector, which must outlive this object for binds() and
    // checkReadAsRows.
    m_outer = std::move(session.collectionBinds());
    session.collectionBinds() = std::move(rows);
}

void CollectionBinds::checkReadAsRows(const sql::Translation &translation) const
{
    for (const NamedValue &b : m_given) {
        if (!b.collection)
            continue;
        // A collection used twice, once inside TABLE, gives uses 2 against asRows 1 and fails with
        // ORA-00932, naming the type, or "-" for one declared in PL/SQL.
        size_t asRows = 0, uses = 0;
        for (const std::string &name : translation.collectionBinds)
            asRows += name == b.name ? 1 : 0;
        for (const sql::Placeholder &p : translation.placeholders)
            uses += p.name == b.name ? 1 : 0;
        if (uses > asRows)
            throw oraFail(932,
                "- got " + (b.collection->name.empty() ? std::string("-") : b.collection->name));
    }
}

CollectionBinds::~CollectionBinds()
{
    // Drops this statement's rows functions along with the restore.
    m_session.collectionBinds() = std::move(m_outer);
}

} // namespace qdsi::engine
