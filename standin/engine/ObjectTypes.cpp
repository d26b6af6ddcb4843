// Object types read from their stored source, their layout, the text encoding of object values
// and the constructor functions. Scalars are kept in text form: VARCHAR2 and CHAR as they are,
// NUMBER as SQLite writes the number, DATE as "YYYY-MM-DD HH24:MI:SS", TIMESTAMP with its
// fraction, RAW as upper-case hexadecimal, XMLTYPE as the document.
#include "engine/ObjectTypes.h"

#include "engine/OraErrors.h"
#include "engine/Session.h"
#include "engine/StoredCode.h"
#include "sql/Lexer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace qdsi::engine {

namespace {

// Width of every pointer-held attribute and the boundary that embedded objects and pointer-sized
// values are aligned to.
constexpr size_t pointerSize = sizeof(void *);
// Limit on how deeply type lookups may recurse: findObjectType counts its depth in the
// thread-local nesting and refuses with ORA-22303 once it reaches this.
constexpr int maxNesting = 16; // a type that contains itself inline is refused

// Rounds an offset up to the next pointer boundary. With 8-byte pointers, 22 becomes (22 + 7) / 8
// * 8 = 24, and 24 stays 24.
size_t alignUp(size_t offset)
{
    return (offset + pointerSize - 1) / pointerSize * pointerSize;
}

// Lays the attributes out as the client computes it (see the header).
void layOut(ObjectType &type)
{
    // Value offsets start at 0. Null offsets start at 2 because the first sb2 (offset 0) is the
    // object's own indicator.
    size_t value = 0, null = 2;
    for (ObjectAttribute &a : type.attributes) {
        a.nullOffset = null;
        // An XMLTYPE is held by pointer, like a collection.
        const bool embedded
            = a.typeCode == tcObject && a.type && !a.type->isCollection() && !a.type->isXml;
        // An attribute counts as embedded only when it is an object type that is neither a
        // collection nor XMLTYPE. Only these are placed inline; every other object-coded attribute
        // is a pointer.
        if (embedded)
            null += a.type->nullSize; // its own indicator and those of its attributes
        else
            null += 2;
        // Example with 8-byte pointers for (NUMBER, VARCHAR2): NUMBER at 0 with size 22, VARCHAR2
        // aligned to 24 with size 8, so instanceSize is 32. Null offsets are 2 and 4, so nullSize
        // is 6.
        if (a.typeCode == tcNumber)
            a.valueSize = 22;
        else if (a.typeCode == tcDate)
            a.valueSize = 8;
        else if (embedded)
            a.valueSize = a.type->instanceSize;
        else
            a.valueSize = pointerSize;
        // Alignment is chosen by size, so any attribute whose size equals a pointer's is aligned,
        // as well as every embedded object.
        if (embedded || a.valueSize == pointerSize)
            value = alignUp(value);
        a.valueOffset = value;
        value += a.valueSize;
    }
    // A type with no attributes (a collection, XMLTYPE) ends with instanceSize 0 and nullSize 2.
    type.instanceSize = value;
    type.nullSize = null;
}

// Recursive-descent reader over the tokens of one stored type's source. Nested type names are
// resolved through findObjectType, which builds a fresh Parser for each referenced type.
struct Parser {
    Session &session;
    const std::vector<sql::Token> &tokens;
    size_t at = 0;
    // Set from the caller's nesting count; namedType refuses to resolve further types once it
    // reaches maxNesting.
    int depth = 0;

    // Looks k tokens ahead and clamps to the last token, so reading past the end keeps returning
    // that token. The token list must therefore not be empty.
    const sql::Token &tok(size_t k = 0) const
    {
        return tokens[std::min(at + k, tokens.size() - 1)];
    }
    bool accept(std::string_view word)
    {
        if (!tok().is(word))
            return false;
        ++at;
        return true;
    }
    void expect(std::string_view word)
    {
        if (!accept(word))
            throw oraFail(902);
    }
    int number()
    {
        if (tok().type != sql::TokenType::Number)
            throw oraFail(902);
        // Only reached after the token was checked to be a Number, so a bad size or limit fails
        // with ORA-00902 before conversion.
        return sql::boundedInt(tokens[at++].text.c_str());
    }

    // name datatype, or a collection's element type (no name).
    void datatype(ObjectAttribute &a)
    {
        const sql::Token &t = tok();
        if (!t.isName())
            throw oraFail(902);
        // The upper-cased word is compared below, so datatype names match in any case.
        std::string word = t.upper;
        ++at;
        // Reads an optional "(p[, s] [BYTE|CHAR])" and returns false without consuming anything
        // when there is no '('. p and s keep their -1 defaults when absent. Example: VARCHAR2(20
        // CHAR) gives dataSize 20.
        auto sizeArgs = [&](int &first, int &second) {
            if (!accept("("))
                return false;
            first = number();
            if (accept(","))
                second = number();
            while (accept("BYTE") || accept("CHAR")) { }
            expect(")");
            return true;
        };
        // -1 marks an argument that was not given, so NUMBER(5) can be told apart from NUMBER(5,
        // 0).
        int p = -1, s = -1;
        if (word == "VARCHAR2" || word == "VARCHAR" || word == "NVARCHAR2") {
            // Without a length a VARCHAR2 gets 4000, a CHAR 1 and a RAW 2000.
            a.typeCode = tcVarchar2, a.dataSize = sizeArgs(p, s) ? p : 4000;
        } else if (word == "CHAR" || word == "NCHAR") {
            a.typeCode = tcChar, a.dataSize = sizeArgs(p, s) ? p : 1;
        } else if (word == "NUMBER" || word == "DECIMAL" || word == "NUMERIC") {
            a.typeCode = tcNumber, a.dataSize = 22;
            // NUMBER(p) gets scale 0. A bare NUMBER gets precision 0 and scale -127, and
            // argumentValue skips its digit check on that pair.
            if (sizeArgs(p, s))
                a.precision = p, a.scale = s < 0 ? 0 : s;
            else
                a.precision = 0, a.scale = -127;
        } else if (word == "INTEGER" || word == "INT" || word == "SMALLINT") {
            a.typeCode = tcNumber, a.dataSize = 22, a.precision = 38, a.scale = 0;
        } else if (word == "FLOAT") {
            a.typeCode = tcNumber, a.dataSize = 22, a.precision = 126, a.scale = -127;
            // FLOAT's own precision is read and dropped, and scale -127 keeps it out of the digit
            // check.
            sizeArgs(p, s);
        } else if (word == "DATE") {
            a.typeCode = tcDate, a.dataSize = 7;
        } else if (word == "RAW") {
            a.typeCode = tcRaw, a.dataSize = sizeArgs(p, s) ? p : 2000;
        } else if (word == "TIMESTAMP") {
            a.typeCode = tcTimestamp, a.dataSize = 11;
            // The fractional-second digits are kept in scale: 6 by default, or the first argument,
            // so TIMESTAMP(3) has scale 3.
            a.scale = sizeArgs(p, s) ? p : 6;
        } else if (word == "CLOB") {
            a.typeCode = tcClob, a.dataSize = 4000;
        } else if (word == "BLOB") {
            a.typeCode = tcBlob, a.dataSize = 4000;
        } else if (word == "REF") {
            a.typeCode = tcRef, a.dataSize = 36;
            // A REF keeps the target type it names, so an unknown target fails here with
            // ORA-22303.
            a.type = namedType();
        } else {
            // Anything that is not a built-in word is a type name. Stepping back one token lets
            // namedType reread it, with an optional schema prefix.
            --at;
            a.typeCode = tcObject;
            a.type = namedType();
            a.dataSize = 0;
        }
    }

    std::shared_ptr<const ObjectType> namedType()
    {
        // An unqualified name belongs to the session's user. "HR.ADDR_T" turns into schema HR and
        // name ADDR_T.
        std::string schema = session.user(), name = tok().upper;
        if (!tok().isName())
            throw oraFail(902);
        ++at;
        if (accept(".")) {
            schema = name;
            name = tok().upper;
            ++at;
        }
        if (depth >= maxNesting)
            throw oraFail(22303, schema + "\".\"" + name);
        auto type = findObjectType(session, schema, name);
        if (!type)
            throw oraFail(22303, schema + "\".\"" + name);
        return type;
    }

    std::shared_ptr<ObjectType> typeSpecification(
        const std::string &schema, const std::string &name)
    {
        auto type = std::make_shared<ObjectType>();
        type->schema = schema;
        type->name = name;
        // CREATE [OR REPLACE] TYPE name [FORCE] AS|IS ...
        while (tok().type != sql::TokenType::End && !tok().is("AS") && !tok().is("IS"))
            ++at;
        if (!accept("AS"))
            expect("IS");
        if (accept("OBJECT")) {
            expect("(");
            for (;;) {
                // Attributes come before methods, so the first method keyword ends the list. The
                // closing parenthesis and the rest of the source are never read.
                if (tok().is("MEMBER") || tok().is("STATIC") || tok().is("CONSTRUCTOR")
                    || tok().is("MAP") || tok().is("ORDER") || tok().is("FINAL") || tok().is("NOT")
                    || tok().is("OVERRIDING"))
                    break; // methods: the stand-in keeps no method code
                ObjectAttribute a;
                if (!tok().isName())
                    throw oraFail(902);
                a.name = tok().upper;
                ++at;
                datatype(a);
                type->attributes.push_back(std::move(a));
                if (!accept(","))
                    break;
            }
        } else {
            // Collections have no attributes. Their single element description goes in element,
            // and a varray's bound goes in limit.
            type->typeCode = tcNamedCollection;
            if (accept("TABLE")) {
                type->collectionCode = tcTable;
            } else {
                // Takes either VARRAY(n) or VARYING ARRAY(n).
                if (!accept("VARRAY")) {
                    expect("VARYING");
                    expect("ARRAY");
                }
                type->collectionCode = tcVarray;
                expect("(");
                type->limit = number();
                expect(")");
            }
            expect("OF");
            type->element = std::make_unique<ObjectAttribute>();
            datatype(*type->element);
        }
        // Offsets and sizes are computed only after every attribute, and every nested type, has
        // been resolved.
        layOut(*type);
        return type;
    }
};

// XMLTYPE is built once in a function-local static and shared by every caller. It has no
// attributes, so its layout is size 0 and nullSize 2.
std::shared_ptr<const ObjectType> xmlType()
{
    static const std::shared_ptr<const ObjectType> type = [] {
        auto t = std::make_shared<ObjectType>();
        t->schema = "SYS";
        t->name = "XMLTYPE";
        t->isXml = true;
        layOut(*t);
        return t;
    }();
    return type;
}

// Depth of findObjectType calls on this thread. Each parsed attribute of a named type re-enters
// findObjectType, so nested types count toward maxNesting.
thread_local int nesting = 0;

// ---- Encoding ---------------------------------------------------------------------------------

void encodeInto(const ObjectValue &value, std::string &out)
{
    // Identities are prefixes, so that a value without them reads as it always did.
    if (value.elementId > 0)
        out += 'I' + std::to_string(value.elementId) + ':';
    // A high-water mark is written only for a non-null composite value, because decodeFrom accepts
    // 'H' only before 'O'.
    if (value.lastElementId > 0 && !value.isNull && !value.isScalar)
        out += 'H' + std::to_string(value.lastElementId) + ':';
    // Grammar: [I<id>:][H<id>:] then N, S<len>:<bytes> or O<count>:<items>. An object (5, null)
    // encodes as "O2:S1:5N".
    if (value.isNull) {
        out += 'N';
    } else if (value.isScalar) {
        // Scalars are length-prefixed rather than delimited, so any byte, including ':' or 'O',
        // can appear in the text.
        out += 'S' + std::to_string(value.scalar.size()) + ':' + value.scalar;
    } else {
        out += 'O' + std::to_string(value.items.size()) + ':';
        for (const ObjectValue &item : value.items)
            encodeInto(item, out);
    }
}

// Reads decimal digits up to the ':' that must follow them and steps past it. More than nine
// digits is refused, which keeps n from overflowing.
size_t readCount(std::string_view text, size_t &at)
{
    size_t n = 0, digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        n = n * 10 + static_cast<size_t>(text[at++] - '0');
        if (++digits > 9)
            throw oraFail(932, "object value");
    }
    // An empty count, or one not followed by ':', is not a valid encoding.
    if (digits == 0 || at >= text.size() || text[at] != ':')
        throw oraFail(932, "object value");
    ++at;
    return n;
}

// Reads one value starting at `at` and leaves `at` just past it. level caps the nesting at 64, so
// hostile text cannot exhaust the stack.
ObjectValue decodeFrom(std::string_view text, size_t &at, int level)
{
    // Reading past the end of the text or nesting too deeply both fail with ORA-00932.
    if (at >= text.size() || level > 64)
        throw oraFail(932, "object value");
    ObjectValue value;
    char kind = text[at++];
    // Identity prefixes come first: 'I' (element identity), optionally followed by 'H', or 'H'
    // alone. A zero identity is rejected.
    if (kind == 'I' || kind == 'H') {
        const int64_t id = static_cast<int64_t>(readCount(text, at));
        if (id == 0 || at >= text.size())
            throw oraFail(932, "object value");
        const bool element = kind == 'I';
        if (element)
            value.elementId = id;
        else
            value.lastElementId = id;
        kind = text[at++];
        if (element && kind == 'H') {
            value.lastElementId = static_cast<int64_t>(readCount(text, at));
            if (value.lastElementId == 0 || at >= text.size())
                throw oraFail(932, "object value");
            kind = text[at++];
        }
        // After the prefixes, a high-water mark requires an object, and a repeated prefix is
        // refused. So "I3:S1:x" is accepted, but "H3:N" and "I1:I2:..." are not.
        if (kind != 'O' && (value.lastElementId > 0 || kind == 'I' || kind == 'H'))
            throw oraFail(932, "object value");
    }
    // value starts with isNull true, so an 'N' needs no further fields.
    if (kind == 'N')
        return value;
    value.isNull = false;
    const size_t n = readCount(text, at);
    if (kind == 'S') {
        // Compares against the remaining length rather than adding to at, so a huge length cannot
        // overflow.
        if (n > text.size() - at)
            throw oraFail(932, "object value");
        value.isScalar = true;
        // substr copies exactly n bytes, whatever they contain.
        value.scalar = std::string(text.substr(at, n));
        at += n;
    } else if (kind == 'O') {
        if (n > text.size() - at)
            throw oraFail(932, "object value"); // every item takes at least one character
        for (size_t i = 0; i < n; ++i)
            value.items.push_back(decodeFrom(text, at, level + 1));
    } else {
        throw oraFail(932, "object value");
    }
    return value;
}

// ---- Constructors -----------------------------------------------------------------------------

std::string hexOf(const unsigned char *data, int size)
{
    // Two upper-case digits per byte, high nibble first, so the byte 0x0A becomes "0A".
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

} // namespace

// One argument of a constructor (or column of an object table) as the value of an attribute
// (or element) of that kind.
ObjectValue argumentValue(const ObjectAttribute &a, sqlite3_value *arg)
{
    // v starts out null, which becomes the result for an SQL NULL argument.
    ObjectValue v;
    if (sqlite3_value_type(arg) == SQLITE_NULL)
        return v;
    // An object-typed attribute takes the encoded text an inner constructor or a column returned.
    // An empty or missing text fails to decode and throws ORA-00932.
    if (a.typeCode == tcObject) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(arg));
        return decodeObjectValue(t ? std::string_view(t) : std::string_view());
    }
    v.isNull = false;
    v.isScalar = true;
    // A blob given for a RAW is stored as its hexadecimal text.
    if (a.typeCode == tcRaw && sqlite3_value_type(arg) == SQLITE_BLOB) {
        v.scalar = hexOf(
            static_cast<const unsigned char *>(sqlite3_value_blob(arg)), sqlite3_value_bytes(arg));
        return v;
    }
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(arg));
    // The byte count is read after the text, so it gives the length of the UTF-8 form and embedded
    // NULs survive.
    v.scalar = t ? std::string(t, static_cast<size_t>(sqlite3_value_bytes(arg))) : std::string();
    // Hex text is upper-cased and checked: odd length or a non-hex character throws ORA-01465. An
    // empty RAW stays non-null.
    if (a.typeCode == tcRaw) {
        // Text given for a RAW is read as hexadecimal, as the server converts it.
        v.scalar = sql::upperCase(v.scalar);
        if (v.scalar.size() % 2 != 0
            || v.scalar.find_first_not_of("0123456789ABCDEF") != std::string::npos)
            throw oraFail(1465);
    }
    // For NUMBER(5, 2) the limit is 10^(5-2) = 1000, so 999.99 passes and 1000 throws ORA-01438.
    // Text strtod cannot parse is not checked, and neither is an unconstrained NUMBER or a FLOAT.
    if (a.typeCode == tcNumber && a.precision > 0 && a.scale != -127) {
        // NUMBER(p, s) holds p - s digits before the decimal point.
        char *end = nullptr;
        const double number = std::strtod(v.scalar.c_str(), &end);
        if (end != v.scalar.c_str() && std::fabs(number) >= std::pow(10.0, a.precision - a.scale))
            throw oraFail(1438);
    }
    // The limit is in bytes of the stored text: a VARCHAR2(3) refuses "abcd" with ORA-12899.
    if ((a.typeCode == tcVarchar2 || a.typeCode == tcChar) && a.dataSize > 0
        && v.scalar.size() > static_cast<size_t>(a.dataSize))
        throw oraFail(12899, "value too large for attribute " + a.name);
    if (v.scalar.empty() && a.typeCode != tcRaw)
        v.isNull = true; // '' is null
    return v;
}

namespace {

// SQL function registered under each type's name. It builds one value from its arguments and
// returns it encoded as text.
void construct(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // The user data is the heap shared_ptr that define passed to SQLite.
    const auto &type
        = *static_cast<std::shared_ptr<const ObjectType> *>(sqlite3_user_data(context));
    try {
        ObjectValue value;
        value.isNull = false;
        // An XMLTYPE value is an object whose single item is the document text. A NULL document is
        // refused with ORA-00932.
        if (type->isXml) {
            if (argc != 1)
                throw oraFail(909);
            ObjectValue text;
            text.isNull = sqlite3_value_type(argv[0]) == SQLITE_NULL;
            if (text.isNull)
                throw oraFail(932, "XML document");
            text.isScalar = true;
            text.scalar = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
            value.items.push_back(std::move(text));
        } else if (type->isCollection()) {
            // A varray refuses more arguments than its limit with ORA-22165. A nested table has
            // limit 0 and so has no bound. Each argument is converted by the element's rules.
            if (type->limit > 0 && argc > type->limit)
                throw oraFail(22165);
            for (int i = 0; i < argc; ++i)
                value.items.push_back(argumentValue(*type->element, argv[i]));
        } else {
            // An object constructor needs exactly one argument per attribute, otherwise ORA-00909.
            if (static_cast<size_t>(argc) != type->attributes.size())
                throw oraFail(909);
            for (int i = 0; i < argc; ++i)
                value.items.push_back(
                    argumentValue(type->attributes[static_cast<size_t>(i)], argv[i]));
        }
        const std::string text = encodeObjectValue(value);
        // SQLITE_TRANSIENT makes SQLite copy the text before the local string is destroyed.
        sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } catch (const sql::OraError &e) {
        // Every OraError is reported as the SQL function's error, with its message text.
        sqlite3_result_error(context, e.what(), -1);
    }
}

// The connection keeps a reference to the type while its constructor is defined.
void define(sqlite3 *db, const std::shared_ptr<const ObjectType> &type)
{
    // Each definition owns its own heap copy of the shared_ptr. The destructor given below
    // releases it when SQLite drops the function.
    auto *held = new std::shared_ptr<const ObjectType>(type);
    // nArg -1 lets the function take any argument count; construct checks the count itself.
    sqlite3_create_function_v2(db, type->name.c_str(), -1, SQLITE_UTF8, held, construct, nullptr,
        nullptr, [](void *p) { delete static_cast<std::shared_ptr<const ObjectType> *>(p); });
}

} // namespace

// Elements without an identity are numbered by position, so with identities (0, 7, 0) the rowids
// are 1, 7 and 3.
int64_t elementRowid(const ObjectValue &collection, size_t index)
{
    const int64_t id = collection.items[index].elementId;
    return id > 0 ? id : static_cast<int64_t>(index) + 1;
}

std::string encodeObjectValue(const ObjectValue &value)
{
    std::string out;
    encodeInto(value, out);
    return out;
}

// The whole text must be one value: anything left after it, as in "NN", throws ORA-00932.
ObjectValue decodeObjectValue(std::string_view text)
{
    size_t at = 0;
    ObjectValue value = decodeFrom(text, at, 0);
    if (at != text.size())
        throw oraFail(932, "object value");
    return value;
}

std::shared_ptr<const ObjectType> findObjectType(
    Session &session, const std::string &schemaName, const std::string &typeName)
{
    // Names are upper-cased, so schema and type match in any case.
    const std::string schema = sql::upperCase(schemaName), name = sql::upperCase(typeName);
    // XMLTYPE in SYS, PUBLIC, no schema or the user's own schema is the built-in type. In any
    // other schema it is looked up like any stored type.
    if (name == "XMLTYPE"
        && (schema == "SYS" || schema == "PUBLIC" || schema.empty() || schema == session.user()))
        return xmlType();
    // Another user's type is read from that user's schema attached to the connection.
    const std::string owner = schema.empty() ? session.user() : schema;
    // No stored unit means no such type, which is reported by returning null rather than throwing.
    auto unit = readStoredUnit(session, owner, name, plsql::UnitType::Type);
    if (!unit)
        return nullptr;
    std::string source;
    // The stored lines are joined as they are, with nothing added between them.
    for (const std::string &line : unit->lines)
        source += line;
    const std::vector<sql::Token> tokens = sql::tokenize(source);
    // Checked before the counter is raised, so the 17th nested lookup throws ORA-22303.
    if (nesting >= maxNesting)
        throw oraFail(22303, owner + "\".\"" + name);
    // Any exception restores the counter before it is rethrown, so a failed lookup does not leave
    // the depth raised for later lookups on the thread.
    ++nesting;
    try {
        // The parser receives the raised count, so the types it names are refused once the chain
        // reaches maxNesting.
        Parser parser { session, tokens, 0, nesting };
        auto type = parser.typeSpecification(owner, name);
        --nesting;
        return type;
    } catch (...) {
        --nesting;
        throw;
    }
}

std::shared_ptr<const ObjectType> findObjectType(Session &session, const std::string &name)
{
    // Splits at the first dot: "HR.ADDR_T" gives schema HR. A name without a dot gives an empty
    // schema, which means the session's user.
    const size_t dot = name.find('.');
    if (dot == std::string::npos)
        return findObjectType(session, std::string(), name);
    return findObjectType(session, name.substr(0, dot), name.substr(dot + 1));
}

// Defines XMLTYPE and one constructor for every type the session's user owns in QDSI_UNITS.
void registerObjectConstructors(Session &session)
{
    sqlite3 *db = session.db();
    ensureStoredCodeTables(session);
    sqlite3_stmt *statement = nullptr;
    std::vector<std::string> names;
    // If the query cannot be prepared, no stored type is defined, but XMLTYPE still is.
    if (sqlite3_prepare_v2(db, "select NAME from QDSI_UNITS where TYPE = 'TYPE' and OWNER = ?", -1,
            &statement, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, session.user().c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    }
    // Finalizing is done whether or not prepare succeeded; a null statement is a no-op for SQLite.
    sqlite3_finalize(statement);
    define(db, xmlType());
    for (const std::string &name : names) {
        // Each type is read on its own, so one unreadable type does not stop the others.
        try {
            if (auto type = findObjectType(session, std::string(), name))
                define(db, type);
        } catch (const sql::OraError &) {
            // A type that cannot be read has no constructor; using it names the error.
        }
    }
}

namespace {

// Maps a column's declared type to an object type, or to null for built-in types, unknown names
// and unreadable types.
std::shared_ptr<const ObjectType> objectColumnType(
    Session &session, const char *declaredType, const std::string &owner = {})
{
    if (!declaredType || !*declaredType)
        return nullptr;
    std::string name = sql::upperCase(declaredType);
    // Trailing spaces are trimmed first, so "POINT_T " still names a type.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    // A column declared "XMLTYPE TEXT" is treated as XMLTYPE.
    if (name == "XMLTYPE TEXT")
        name = "XMLTYPE";
    if (name.find_first_of("( ") != std::string::npos)
        return nullptr; // built-in types carry sizes or words; object types are one name
    try {
        // An unqualified name on another user's table resolves in that owner's schema. XMLTYPE
        // always resolves to the built-in.
        if (!owner.empty() && name.find('.') == std::string::npos && name != "XMLTYPE")
            return findObjectType(session, owner, name);
        return findObjectType(session, name);
    } catch (const sql::OraError &) {
        return nullptr;
    }
}

} // namespace

// Looks only at error 904, and takes the name between its first two double quotes. Text with fewer
// than two quotes gives false.
bool namesObjectType(Session &session, const sql::OraError &error)
{
    if (error.code != 904)
        return false;
    const size_t open = error.text.find('"');
    const size_t close = open == std::string::npos ? open : error.text.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    try {
        // A quoted "HR.POINT_T" is looked up as schema HR, type POINT_T.
        return findObjectType(session, error.text.substr(open + 1, close - open - 1)) != nullptr;
    } catch (const sql::OraError &) {
        return false;
    }
}

// Columns are matched to statement columns shifted by hidden, since that many leading result
// columns are not in `columns`.
void describeObjectColumns(Session &session, sqlite3_stmt *statement, size_t hidden,
    std::vector<sql::ColumnDescription> &columns)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        // Only a declared type the describe did not know can name an object type.
        const char *declared = sqlite3_column_decltype(statement, static_cast<int>(i + hidden));
        const std::string word = declared ? sql::upperCase(declared) : std::string();
        // Only a column described as type 1 with size 4000 whose declared type is not a plain
        // string word is a candidate.
        if (columns[i].dataType != 1 || columns[i].dataSize != 4000 || word.empty()
            || word == "VARCHAR2" || word == "VARCHAR" || word == "NVARCHAR2" || word == "TEXT")
            continue;
        // A column of another user's table has a type of that user's schema.
        const char *database
            = sqlite3_column_database_name(statement, static_cast<int>(i + hidden));
        // An attached database's name, other than main or temp, is taken as the owning schema.
        const std::string owner = database && std::string_view(database) != "main"
                && std::string_view(database) != "temp"
            ? sql::upperCase(database)
            : std::string();
        auto type = objectColumnType(session, declared, owner);
        if (!type)
            continue;
        // The column is described as an object of its type, with no size, precision or scale.
        columns[i].dataType = tcObject;
        columns[i].dataSize = 0;
        columns[i].precision = columns[i].scale = 0;
        columns[i].typeSchema = type->schema;
        columns[i].typeName = type->name;
    }
}

std::string objectColumnTypeName(
    Session &session, const std::string &table, const std::string &column)
{
    const char *declared = nullptr;
    // A null database name lets SQLite search every attached database for the table. Any failure
    // gives an empty name.
    if (sqlite3_table_column_metadata(session.db(), nullptr, table.c_str(), column.c_str(),
            &declared, nullptr, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return {};
    const auto type = objectColumnType(session, declared);
    // XMLTYPE and collection columns give an empty name, as do all non-object columns.
    if (!type || type->isXml || type->isCollection())
        return {};
    return type->qualifiedName();
}

namespace {

// The attributes a dotted path names, from the outermost; ORA-00904 for a name the type lacks
// and for a path through an attribute that is no embedded object.
std::vector<const ObjectAttribute *> attributePath(const ObjectType &type, const std::string &path)
{
    std::vector<const ObjectAttribute *> found;
    const ObjectType *level = &type;
    size_t at = 0;
    for (;;) {
        const size_t dot = path.find('.', at);
        // part is the text between at and the next dot, or the rest of the path. An empty part
        // never matches, so a path ending in a dot throws ORA-00904.
        const std::string part = path.substr(at, dot == std::string::npos ? dot : dot - at);
        // level is null after an attribute that is not an embedded object. A further part, such as
        // CITY in "NAME.CITY" where NAME is a VARCHAR2, throws ORA-00904.
        if (!level)
            throw oraFail(904, "\"" + part + "\"");
        const ObjectAttribute *attribute = nullptr;
        // The loop does not stop at a match, so if names repeat, the last attribute with that name
        // wins.
        for (const ObjectAttribute &a : level->attributes)
            if (a.name == part)
                attribute = &a;
        if (!attribute)
            throw oraFail(904, "\"" + part + "\"");
        found.push_back(attribute);
        if (dot == std::string::npos)
            return found;
        const bool embedded = attribute->typeCode == tcObject && attribute->type
            && !attribute->type->isCollection() && !attribute->type->isXml;
        level = embedded ? attribute->type.get() : nullptr;
        at = dot + 1;
    }
}

// Parses the common arguments of QD_OBJ_ATTR and QD_OBJ_SET: argv[0] value, argv[1] type name,
// argv[2] path. The session comes from the function's user data.
struct AttributeCall {
    Session &session;
    sqlite3_context *context;
    std::shared_ptr<const ObjectType> type;
    std::vector<const ObjectAttribute *> path;
    ObjectValue value; // the stored object (null when the argument is)

    AttributeCall(sqlite3_context *c, sqlite3_value **argv)
        : session(*static_cast<Session *>(sqlite3_user_data(c)))
        , context(c)
    {
        auto text = [&](int i) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
            return t ? std::string(t) : std::string();
        };
        // A missing type throws ORA-22303 with the name as given. The path is resolved before the
        // value is decoded, so a bad path fails even on a NULL value.
        type = findObjectType(session, text(1));
        if (!type)
            throw oraFail(22303, text(1));
        path = attributePath(*type, sql::upperCase(text(2)));
        if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
            value = decodeObjectValue(text(0));
    }
};

// Position of an attribute in its type's list. This is valid only because every pointer in path
// came from the attributes of the type at that step.
size_t indexIn(const ObjectType &type, const ObjectAttribute *attribute)
{
    return static_cast<size_t>(attribute - type.attributes.data());
}

void objectAttribute(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    try {
        if (argc != 3)
            throw oraFail(909);
        AttributeCall call(context, argv);
        const ObjectValue *level = &call.value;
        const ObjectType *type = call.type.get();
        // Walks the value and the type together, one attribute per step, so index always refers to
        // the current level's attribute list.
        for (const ObjectAttribute *attribute : call.path) {
            const size_t index = indexIn(*type, attribute);
            // A null or scalar level, or a value stored with fewer items than the type now has,
            // yields NULL instead of an error.
            if (level->isNull || level->isScalar || index >= level->items.size()) {
                sqlite3_result_null(context);
                return;
            }
            level = &level->items[index];
            type = attribute->type.get();
        }
        const ObjectAttribute &last = *call.path.back();
        if (level->isNull) {
            sqlite3_result_null(context);
        } else if (!level->isScalar) {
            const std::string text = encodeObjectValue(*level);
            sqlite3_result_text(
                context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else if (last.typeCode == tcNumber) {
            char *end = nullptr;
            const double number = std::strtod(level->scalar.c_str(), &end);
            // Integer text such as "42" comes back as an int64. Text with a '.', 'e' or 'E', or
            // text strtod stops short on, comes back as a double, so "4.5" gives 4.5.
            const bool whole = level->scalar.find_first_of(".eE") == std::string::npos;
            if (whole && end && *end == '\0')
                sqlite3_result_int64(context, std::strtoll(level->scalar.c_str(), nullptr, 10));
            else
                sqlite3_result_double(context, number);
        } else {
            sqlite3_result_text(context, level->scalar.data(),
                static_cast<int>(level->scalar.size()), SQLITE_TRANSIENT);
        }
    } catch (const sql::OraError &e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

// Returns the whole outer value, encoded again, with the attribute at the path replaced. The
// stored argument itself is not changed.
void setObjectAttribute(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    try {
        if (argc != 4)
            throw oraFail(909);
        AttributeCall call(context, argv);
        ObjectValue *level = &call.value;
        const ObjectType *type = call.type.get();
        for (const ObjectAttribute *attribute : call.path) {
            // An attribute of a null object cannot be set: the object must be made first.
            if (level->isNull || level->isScalar)
                throw oraFail(2309);
            const size_t index = indexIn(*type, attribute);
            // A value stored with fewer items than the type has cannot take the attribute and
            // throws ORA-00932.
            if (index >= level->items.size())
                throw oraFail(932, "object value");
            level = &level->items[index];
            type = attribute->type.get();
        }
        *level = argumentValue(*call.path.back(), argv[3]);
        // Encodes the outermost value, not the replaced part, so the caller can store the result
        // back in its column.
        const std::string text = encodeObjectValue(call.value);
        sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } catch (const sql::OraError &e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

} // namespace

void registerObjectAttributeFunctions(Session &session)
{
    // The session is passed by address with no destructor, so it has to outlive the connection's
    // use of both functions. The fixed argument counts make SQLite match only those arities.
    sqlite3_create_function_v2(session.db(), "QD_OBJ_ATTR", 3, SQLITE_UTF8, &session,
        objectAttribute, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(session.db(), "QD_OBJ_SET", 4, SQLITE_UTF8, &session,
        setObjectAttribute, nullptr, nullptr, nullptr);
}

} // namespace qdsi::engine
