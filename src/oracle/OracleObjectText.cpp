/*
 * Builds the text declared in the header by recursing through an object's attributes. appendObject
 * writes the type name and the parenthesised list. appendAttribute formats each attribute by its
 * data type and calls appendObject again for an embedded object. XMLType attributes appear as
 * their quoted XML text and REFs as their hex form, unquoted.
 */
#include "oracle/OracleObjectText.h"

#include "oracle/OracleCI.h"
#include "oracle/OracleObject.h"

namespace qd {

namespace {

bool isXmlType(const QString &typeName)
{
    return typeName.compare(QLatin1String("SYS.XMLTYPE"), Qt::CaseInsensitive) == 0;
}

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

void appendObject(QString &out, TOracleObject &object, const QString &typeName);

void appendAttribute(QString &out, TOracleObject &object, TObjectAttribute &attribute)
{
    if (attribute.IsNull()) {
        out += QLatin1String("NULL");
        return;
    }
    const QString name = attribute.Name();
    switch (attribute.DataType()) {
    case SQLT_NTY:
        if (isXmlType(attribute.TypeName())) {
            out += quoted(object.XMLTypeAttribute(name)->XMLText());
            return;
        }
        appendObject(out, *object.ObjectAttribute(name), attribute.TypeName());
        return;
    case SQLT_REF:
        out += object.RefAttribute(name)->AsHex();
        return;
    case SQLT_INT:
    case SQLT_FLT:
        out += attribute.Value().AsString();
        return;
    default: {
        const Variant value = attribute.Value();
        // Raw bytes appear as upper-case hex inside the quotes; every other value uses its string
        // form.
        out += quoted(value.Kind() == VariantKind::Bytes
                ? QString::fromLatin1(value.AsBytes().toHex().toUpper())
                : value.AsString());
        return;
    }
    }
}

void appendObject(QString &out, TOracleObject &object, const QString &typeName)
{
    // section(-1) keeps the text after the last dot, or the whole name when there is none.
    out += typeName.section(QLatin1Char('.'), -1);
    out += QLatin1Char('(');
    if (object.IsCollection()) {
        out += QLatin1String("...)");
        return;
    }
    bool first = true;
    const int count = object.AttributeCount();
    for (int k = 0; k < count; ++k) {
        TObjectAttribute *attribute = object.Attributes(k);
        // An embedded object's own attributes follow it under dotted names: it shows them.
        if (attribute->Name().contains(QLatin1Char('.')))
            continue;
        if (!first)
            out += QLatin1String(", ");
        first = false;
        appendAttribute(out, object, *attribute);
    }
    out += QLatin1Char(')');
}

} // namespace

QString ObjectDisplayText(TOracleObject &object)
{
    // An object without an instance or a null object gives an empty text.
    if (!object.Instance() || object.IsNull())
        return QString();
    QString text;
    appendObject(text, object, object.ObjectType());
    return text;
}

} // namespace qd
