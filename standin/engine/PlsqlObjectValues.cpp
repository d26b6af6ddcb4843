/*
 * Turns interpreter values into the engine's stored object values, recursing into nested object
 * attributes and collection elements. Records map to the type's attributes by position, and tables
 * map to the collection's items in the table's iteration order. Text is taken as an already stored
 * value and decoded. Any other mismatch of value and type raises error 932.
 */
#include "engine/PlsqlObjectValues.h"

#include "engine/OraErrors.h"

namespace qdsi::engine {

using plsql::Value;

namespace {

// One attribute's or element's stored value.
ObjectValue itemValue(const ObjectAttribute &a, const Value &v)
{
    // A non-XML object attribute recurses with its own type. Any other attribute becomes a scalar
    // holding the value as text. A null value is returned as a default-constructed ObjectValue.
    if (a.typeCode == tcObject && a.type && !a.type->isXml)
        return plsqlObjectValue(*a.type, v);
    ObjectValue out;
    if (v.isNull())
        return out;
    if (v.kind == Value::Kind::Record || v.kind == Value::Kind::Table
        || v.kind == Value::Kind::Boolean || v.kind == Value::Kind::Cursor)
        throw oraFail(932, "-");
    out.isNull = false;
    out.isScalar = true;
    out.scalar = v.toText();
    return out;
}

} // namespace

ObjectValue plsqlObjectValue(const ObjectType &type, const Value &v)
{
    ObjectValue out;
    if (v.isNull())
        return out;
    if (v.kind == Value::Kind::Text)
        return decodeObjectValue(v.text);
    if (type.isCollection() && v.kind == Value::Kind::Table && type.element) {
        out.isNull = false;
        for (const auto &[key, element] : *v.table)
            out.items.push_back(itemValue(*type.element, element));
        return out;
    }
    if (!type.isCollection() && v.kind == Value::Kind::Record) {
        // Fields pair with attributes only by position and count; field names are not compared.
        if (v.record->size() != type.attributes.size())
            throw oraFail(932, type.qualifiedName());
        out.isNull = false;
        for (size_t i = 0; i < type.attributes.size(); ++i)
            out.items.push_back(itemValue(type.attributes[i], (*v.record)[i].second));
        return out;
    }
    throw oraFail(932, type.qualifiedName());
}

} // namespace qdsi::engine
