// Declarations and names: resolving declared types, initial values and conversions on
// assignment, declaring a block's items, and finding variables, cursors and exceptions.
#include "plsql/Executor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace qdsi::plsql {

// Turns a parsed type into its runtime RType. The checks run in a fixed order: %TYPE anchors, then
// %ROWTYPE, then XMLTYPE, then one-part names, then dotted package names. A name that no step
// resolves raises PLS-00201.
RType Executor::resolveType(const TypeSpec &t, const std::shared_ptr<Scope> &scope)
{
    // It stays default-constructed when an anchor can be neither a variable nor a column, so such
    // a declaration takes whatever type that default allows.
    RType r;
    if (t.anchored) {
        // variable%type copies the variable's type; table.column%type takes any value.
        if (Variable *v = findVariablePath(t.name, scope))
            return v->type;
        // Two or three parts are read as table.column or owner.table.column and looked up in the
        // dictionary. A one-part anchor that names no variable falls through to the default type.
        if (t.name.size() == 2 || t.name.size() == 3)
            return columnType(t.name);
        return r;
    }
    if (t.rowtype) {
        r.base = RType::Base::Record;
        // A cursor's %ROWTYPE gets no field list or row source here. Only a table or view name is
        // looked up, and rowFields may still give null when the dictionary does not list it.
        if (!findCursor(t.name, scope)) {
            r.rowSource = joinPath(t.name);
            r.fields = rowFields(t.name);
        }
        return r;
    }
    // The type is accepted both bare and qualified by SYS, and both forms are tagged with the same
    // qualified objectType.
    if ((t.name.size() == 1 && t.name[0] == "XMLTYPE")
        || (t.name.size() == 2 && t.name[0] == "SYS" && t.name[1] == "XMLTYPE")) {
        // The one object type a block may hold: its value is the document's text.
        r.base = RType::Base::Text;
        r.objectType = "SYS.XMLTYPE";
        return r;
    }
    if (t.name.size() == 1) {
        const std::string &n = t.name[0];
        // Types the block declared are searched first, innermost scope outward, so a local TYPE or
        // SUBTYPE shadows any built-in name below.
        if (const RType *declared = declaredType(n, scope))
            return *declared;
        static const std::set<std::string> numbers = { "NUMBER", "NUMERIC", "DECIMAL", "DEC",
            "FLOAT", "REAL", "DOUBLE PRECISION", "BINARY_DOUBLE", "BINARY_FLOAT" };
        static const std::set<std::string> integers
            = { "INTEGER", "INT", "SMALLINT", "PLS_INTEGER", "BINARY_INTEGER", "NATURAL",
                  "NATURALN", "POSITIVE", "POSITIVEN", "SIGNTYPE", "SIMPLE_INTEGER" };
        static const std::set<std::string> texts = { "VARCHAR2", "VARCHAR", "STRING", "NVARCHAR2",
            "LONG", "CLOB", "NCLOB", "RAW", "LONG RAW", "ROWID", "UROWID", "BLOB" };
        if (numbers.count(n)) {
            // NUMBER(p) has scale 0; FLOAT(b) counts binary digits and rounds nothing here.
            const bool decimal = n == "NUMBER" || n == "NUMERIC" || n == "DECIMAL" || n == "DEC";
            // Worked cases: NUMBER(5) has length 5 and no scale, so scale becomes 0 and the type
            // is Integer. NUMBER(8,2) keeps scale 2 and is Number. Plain NUMBER and FLOAT(10) both
            // get scale -1 and no length, and are Number with no rounding.
            const int scale = t.scale != TypeSpec::kNoScale ? t.scale
                : decimal && t.length > 0                   ? 0
                                                            : -1;
            r.length = decimal ? t.length : -1;
            r.scale = scale;
            r.base = scale == 0 && r.length > 0 ? RType::Base::Integer : RType::Base::Number;
        } else if (integers.count(n)) {
            r.base = RType::Base::Integer;
            // Only the PLS_INTEGER-style names set int32, which enables the 32-bit range check in
            // coerce. INTEGER, INT and SMALLINT stay unbounded.
            r.int32 = n != "INTEGER" && n != "INT" && n != "SMALLINT";
        } else if (texts.count(n)) {
            r.base = RType::Base::Text;
            r.length = t.length;
        } else if (n == "CHAR" || n == "NCHAR" || n == "CHARACTER") {
            r.base = RType::Base::Char;
            // A CHAR with no length means one character, and coerce pads every value out to this
            // length.
            r.length = t.length < 0 ? 1 : t.length;
        } else if (n == "DATE" || n == "TIMESTAMP") {
            r.base = RType::Base::Date;
        } else if (n == "BOOLEAN") {
            r.base = RType::Base::Boolean;
        } else if (n == "SYS_REFCURSOR") {
            r.base = RType::Base::Cursor;
        } else if (const std::optional<SqlType> sql = host_.sqlType(n)) {
            return sqlRType(*sql);
        } else {
            throw semanticError(
                t.line, t.column, "PLS-00201: identifier '" + n + "' must be declared");
        }
        return r;
    }
    // dbms_output.chararr and types declared in package specs
    Path p = t.name;
    // Dropping a leading SYS lets SYS.DBMS_OUTPUT.CHARARR match the same two-part check as
    // DBMS_OUTPUT.CHARARR.
    if (p.size() == 3 && p[0] == "SYS")
        p.erase(p.begin());
    if (p.size() == 2 && p[0] == "DBMS_OUTPUT" && p[1] == "CHARARR") {
        r.base = RType::Base::Table;
        r.indexBy = true;
        r.element = std::make_shared<RType>();
        r.element->base = RType::Base::Text;
        return r;
    }
    // debugPackageType is given the two parts first and fills r when it recognises them.
    if (p.size() == 2 && debugPackageType(p[0], p[1], r))
        return r;
    // Otherwise the second part must be a type published in the named package's spec.
    if (p.size() == 2)
        if (PackageInstance *pkg = findPackage(p[0], false)) {
            auto it = pkg->spec->types.find(p[1]);
            if (it != pkg->spec->types.end())
                return it->second;
        }
    throw semanticError(
        t.line, t.column, "PLS-00201: identifier '" + joinPath(t.name) + "' must be declared");
}

namespace {

std::string quotedText(const std::string &s)
{
    // Doubles every single quote and wraps the result in quotes, so O'HARA becomes 'O''HARA'. This
    // keeps dictionary names safe to splice into the query text below.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The type of a column from the dictionary's data_type, data_length, data_precision and
// data_scale: its length, precision and scale kept; any value for a type without rules here.
RType dictionaryColumnType(const std::vector<Value> &row)
{
    RType r;
    // Row positions are fixed by the select lists below: type, length, precision and scale come at
    // indexes 0 to 3.
    const std::string type = row[0].toText();
    // A null dictionary value becomes -1, which the rest of the code reads as no limit.
    const auto number = [](const Value &v) { return v.isNull() ? -1 : int(v.toInteger()); };
    if (type == "VARCHAR2" || type == "VARCHAR" || type == "NVARCHAR2") {
        r.base = RType::Base::Text;
        r.length = number(row[1]);
    } else if (type == "CHAR" || type == "NCHAR") {
        r.base = RType::Base::Char;
        r.length = number(row[1]);
    } else if (type == "NUMBER") {
        r.length = number(row[2]);
        r.scale = number(row[3]);
        // Precision 10 with scale 0 gives Integer. A null precision gives length -1 and so Number,
        // whatever the scale.
        r.base = r.length > 0 && r.scale == 0 ? RType::Base::Integer : RType::Base::Number;
    } else if (type == "DATE" || type.rfind("TIMESTAMP", 0) == 0) {
        r.base = RType::Base::Date;
    }
    return r;
}

// The owner a path of `parts` names (owner.table[.column]), or the current schema.
std::string ownerOf(const Path &name, size_t parts)
{
    // With all parts present the first one is the owner, so HR.EMP.SAL with parts 3 gives 'HR'.
    // With one part fewer, the owner is left for SQL to evaluate as the session's current schema.
    return name.size() == parts ? quotedText(name[0])
                                : std::string("sys_context('USERENV', 'CURRENT_SCHEMA')");
}

} // namespace

RType Executor::columnType(const Path &name)
{
    // table.column%type (or owner.table.column): the column's type as the dictionary has it,
    // with its length, precision and scale; any value when the dictionary does not know it.
    SqlResult found;
    try {
        // The table name sits second from the end in both the two-part and the three-part form.
        found = executeSql("select data_type, data_length, data_precision, data_scale "
                           "from all_tab_columns where owner = "
                + ownerOf(name, 3) + " and table_name = " + quotedText(name[name.size() - 2])
                + " and column_name = " + quotedText(name.back()),
            {});
    } catch (const PlsqlError &) {
        // A failing dictionary query is not an error for the declaration: the column just gets the
        // default type.
        return {};
    }
    // Zero rows or an ambiguous match both give the default type. The width check guards the
    // row[3] read.
    if (found.rows.size() != 1 || found.rows[0].size() < 4)
        return {};
    return dictionaryColumnType(found.rows[0]);
}

std::shared_ptr<std::vector<std::pair<std::string, RType>>> Executor::rowFields(const Path &name)
{
    // table%rowtype (or owner.table%rowtype): one field per column, in the table's order, each
    // with its column's type as %TYPE takes it; null (fields taken from the rows) for a name the
    // dictionary does not list as a table or view.
    if (name.empty() || name.size() > 2)
        return nullptr;
    SqlResult found;
    try {
        found = executeSql("select data_type, data_length, data_precision, data_scale, column_name "
                           "from all_tab_columns where owner = "
                + ownerOf(name, 2) + " and table_name = " + quotedText(name.back())
                + " order by column_id",
            {});
    } catch (const PlsqlError &) {
        return nullptr;
    }
    // No columns means the dictionary does not know the name, so the fields are left to come from
    // the rows.
    if (found.rows.empty())
        return nullptr;
    auto fields = std::make_shared<std::vector<std::pair<std::string, RType>>>();
    for (const std::vector<Value> &row : found.rows) {
        // One short row discards the whole list rather than giving a partial record.
        if (row.size() < 5)
            return nullptr;
        fields->emplace_back(row[4].toText(), dictionaryColumnType(row));
    }
    return fields;
}

// Maps a host SQL type to an RType. Attributes become record fields whose type is Number, Date or
// else Text. A plain object is that record tagged with sqlType. A collection becomes a Table whose
// element is either that record or a scalar.
RType Executor::sqlRType(const SqlType &type)
{
    const auto scalar = [](SqlType::Scalar s) {
        RType r;
        r.base = s == SqlType::Scalar::Number ? RType::Base::Number
            : s == SqlType::Scalar::Date      ? RType::Base::Date
                                              : RType::Base::Text;
        return r;
    };
    RType object;
    object.base = RType::Base::Record;
    object.fields = std::make_shared<std::vector<std::pair<std::string, RType>>>();
    for (const auto &[name, kind] : type.attributes)
        object.fields->emplace_back(name, scalar(kind));
    if (!type.collection) {
        object.sqlType = type.name;
        return object;
    }
    RType r;
    r.base = RType::Base::Table;
    r.sqlType = type.name;
    // objectElements picks record elements, built from the attributes, over the scalar element
    // kind.
    r.element = std::make_shared<RType>(type.objectElements ? object : scalar(type.element));
    return r;
}

Value Executor::construct(const SqlType &type, const Expr &e, const std::shared_ptr<Scope> &scope)
{
    const RType r = sqlRType(type);
    // Constructors take positional arguments only. Any named argument reports wrong arguments with
    // the constructor's last name part.
    for (const Arg &a : e.args)
        if (!a.name.empty())
            throw wrongArguments(e.path.back());
    Value v = initialValue(r);
    if (!type.collection) {
        // An object's constructor takes one value per attribute, in order.
        if (e.args.size() != r.fields->size())
            throw wrongArguments(e.path.back());
        // Indexing the record by position works because initialValue built one entry per field, in
        // field order. Each argument is coerced to the type of the attribute at the same position.
        for (size_t i = 0; i < e.args.size(); ++i)
            (*v.record)[i].second
                = coerce((*r.fields)[i].second, evaluate(*e.args[i].value, scope));
        return v;
    }
    return constructCollection(r, e, scope);
}

Value Executor::constructCollection(
    const RType &type, const Expr &e, const std::shared_ptr<Scope> &scope)
{
    // Collections are built from positional arguments, each becoming one element in argument
    // order.
    for (const Arg &a : e.args)
        if (!a.name.empty())
            throw wrongArguments(e.path.back());
    Value v = initialValue(type);
    int64_t index = 0;
    // Keys run from 1 upward, so t(10, 20) gives {1: 10, 2: 20}. An element with no declared type
    // is stored exactly as evaluated.
    for (const Arg &a : e.args)
        (*v.table)[++index] = type.element ? coerce(*type.element, evaluate(*a.value, scope))
                                           : evaluate(*a.value, scope);
    return v;
}

const RType *Executor::declaredType(const std::string &name, const std::shared_ptr<Scope> &scope)
{
    // The returned pointer points into the scope's map, so it is valid only while that scope and
    // entry live.
    for (Scope *s = scope.get(); s; s = s->parent.get()) {
        auto it = s->types.find(name);
        if (it != s->types.end())
            return &it->second;
    }
    return nullptr;
}

Value Executor::initialValue(const RType &t)
{
    // A declared default, such as a record field's default, is passed through copyValue for each
    // new value.
    if (t.initial)
        return copyValue(*t.initial);
    Value v;
    // Records get one initialised entry per declared field, recursively. Tables start empty but
    // record whether their keys are text. Every other type is a default-constructed Value.
    if (t.base == RType::Base::Record) {
        v.kind = Value::Kind::Record;
        v.record = std::make_shared<Record>();
        if (t.fields)
            for (const auto &[name, ft] : *t.fields)
                v.record->emplace_back(name, initialValue(ft));
    } else if (t.base == RType::Base::Table) {
        v.kind = Value::Kind::Table;
        v.table = std::make_shared<IndexTable>();
        v.table->textKeys = t.textIndex;
    }
    return v;
}

Value Executor::coerce(const RType &t, const Value &v)
{
    // Null passes through for scalar types unless the type is NOT NULL. Records and tables skip
    // this test and go to their kind checks instead.
    if (v.isNull() && t.base != RType::Base::Record && t.base != RType::Base::Table) {
        if (t.notNull)
            throw valueError("NULL index table key value");
        return v;
    }
    switch (t.base) {
    case RType::Base::Any:
        return copyValue(v);
    case RType::Base::Number:
    case RType::Base::Integer: {
        if (v.kind == Value::Kind::Boolean || v.kind == Value::Kind::Date
            || v.kind == Value::Kind::Record || v.kind == Value::Kind::Table
            || v.kind == Value::Kind::Cursor)
            throw semanticError(
                frame().line, frame().column, "PLS-00382: expression is of wrong type");
        // In decimal: rounded to the scale (a whole number for the integer types), then
        // checked against the precision.
        sql::Decimal d = v.toDecimal();
        // Integer types round to a whole number. Numbers with a precision round to their scale, so
        // NUMBER(5,2) turns 3.14159 into 3.14, which 5 digits hold. Plain NUMBER keeps every
        // digit.
        if (t.base == RType::Base::Integer)
            d = sql::roundedToScale(d, 0);
        else if (t.length > 0)
            d = sql::roundedToScale(d, t.scale);
        if (t.length > 0 && !sql::fitsNumberType(d, t.length, t.scale))
            throw valueError("number precision too large");
        // The range check runs after rounding, so 2147483647.4 passes while 2147483648 raises the
        // error.
        if (t.int32
            && (sql::compare(d, sql::Decimal::fromInteger(2147483647)) > 0
                || sql::compare(d, sql::Decimal::fromInteger(-2147483648LL)) < 0))
            throw plsqlError(1426);
        // An integer stored into an integer type keeps its original Value and kind. Every other
        // case is rebuilt from the rounded decimal.
        if (v.kind == Value::Kind::Integer && t.base == RType::Base::Integer)
            return v;
        return Value::fromDecimal(d);
    }
    case RType::Base::Text:
    case RType::Base::Char: {
        if (v.kind == Value::Kind::Boolean || v.kind == Value::Kind::Record
            || v.kind == Value::Kind::Table || v.kind == Value::Kind::Cursor)
            throw semanticError(
                frame().line, frame().column, "PLS-00382: expression is of wrong type");
        std::string s = v.toText();
        // Length -1 means unbounded. VARCHAR2(3) rejects 'abcd', and CHAR(5) turns 'ab' into 'ab'
        // followed by three spaces.
        if (t.length >= 0 && int64_t(s.size()) > t.length)
            throw valueError("character string buffer too small");
        if (t.base == RType::Base::Char && t.length > 0)
            s.resize(size_t(t.length), ' ');
        return Value::fromText(s);
    }
    case RType::Base::Date:
        return toDate(v);
    case RType::Base::Boolean:
        if (v.kind != Value::Kind::Boolean)
            throw semanticError(
                frame().line, frame().column, "PLS-00382: expression is of wrong type");
        return v;
    case RType::Base::Record: {
        if (v.kind != Value::Kind::Record)
            throw semanticError(
                frame().line, frame().column, "PLS-00382: expression is of wrong type");
        // Records and tables go through copyValue. Cursors, below, are returned as given.
        return copyValue(v);
    }
    case RType::Base::Table:
        if (v.kind != Value::Kind::Table)
            throw semanticError(
                frame().line, frame().column, "PLS-00382: expression is of wrong type");
        return copyValue(v);
    case RType::Base::Cursor:
        if (v.kind != Value::Kind::Cursor)
            throw semanticError(
                frame().line, frame().column, "PLS-00382: expression is of wrong type");
        return v; // the opened query is shared, as the server shares the cursor
    }
    return v;
}

Value Executor::toDate(const Value &v)
{
    // Dates pass unchanged and text is parsed. Every other kind, numbers included, is a conversion
    // error.
    if (v.kind == Value::Kind::Date)
        return v;
    if (v.kind != Value::Kind::Text)
        throw valueError("character to date conversion error");
    int y, mo, d, h = 0, mi = 0, s = 0;
    char tail = 0;
    // sscanf reports how many fields it filled. 3 means date only and 6 means date and time. A
    // seventh, trailing character makes 7 and is rejected, as are 4 or 5 fields.
    const int got
        = std::sscanf(v.text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    if ((got != 3 && got != 6) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59
        || s > 59)
        throw plsqlError(1861, "literal does not match format string");
    char buf[64];
    // The output is normalised to zero-padded fields, so a month written as 3 is stored as 03.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return Value::fromDate(buf);
}

void Executor::declare(const std::vector<Decl> &decls, const std::shared_ptr<Scope> &scope)
{
    // Declarations are handled in source order, so each can use the types and values of those
    // before it. The frame's position is set first so errors raised while evaluating or coercing
    // point at the declaration.
    for (const Decl &d : decls) {
        frame().line = d.line;
        frame().column = d.column;
        switch (d.kind) {
        case Decl::Kind::Variable: {
            auto var = std::make_shared<Variable>();
            var->type = resolveType(d.type, scope);
            // NOT NULL is set on this variable's copy of the resolved type, which leaves any
            // shared declared type untouched.
            var->type.notNull = d.notNull;
            var->value = initialValue(var->type);
            // The default value is built first and then replaced by the initialiser, coerced to
            // the declared type.
            if (d.init)
                var->value = coerce(var->type, evaluate(*d.init, scope));
            var->constant = d.constant;
            // Redeclaring a name in the same scope replaces the earlier variable.
            scope->vars[d.name] = var;
            break;
        }
        case Decl::Kind::Exception:
            scope->exceptions[d.name] = exceptionIdentity(d);
            break;
        case Decl::Kind::ExceptionInit: {
            const std::string *id = findException(Path { d.name }, scope);
            if (!id)
                throw semanticError(d.line, d.column,
                    "PLS-00109: unknown exception name '" + d.name + "' in PRAGMA EXCEPTION_INIT");
            scope->exceptionCodes[*id] = d.errorCode < 0 ? -d.errorCode : d.errorCode;
            break;
        }
        case Decl::Kind::Cursor: {
            auto c = std::make_shared<Cursor>();
            c->decl = &d;
            c->scope = scope;
            // A body's "cursor c is ..." completes the header's "cursor c return ...".
            if (scope->package && d.sql.tokens.empty())
                break;
            scope->cursors[d.name] = c;
            if (scope->package && scope->parent && scope->parent->package)
                scope->parent->cursors.erase(d.name), scope->parent->cursors[d.name] = c;
            break;
        }
        case Decl::Kind::Subprogram: {
            // One name holds a list of overloads, created empty on first use.
            auto &list = scope->subs[d.name];
            // A body replaces a forward declaration of the same shape.
            bool replaced = false;
            // Only entries without a body are replaced. A second body of the same shape is
            // appended as another overload.
            for (auto &s : list)
                if (!s->body && sameShape(*s, *d.subprogram)) {
                    s = d.subprogram;
                    replaced = true;
                }
            if (!replaced)
                list.push_back(d.subprogram);
            break;
        }
        case Decl::Kind::RecordType: {
            RType t;
            t.base = RType::Base::Record;
            t.fields = std::make_shared<std::vector<std::pair<std::string, RType>>>();
            for (size_t i = 0; i < d.fields.size(); ++i) {
                RType ft = resolveType(d.fields[i].second, scope);
                // fieldDefaults may be shorter than fields. A default is evaluated once here and
                // then passed through copyValue by initialValue for each record.
                if (i < d.fieldDefaults.size() && d.fieldDefaults[i])
                    ft.initial = std::make_shared<const Value>(
                        coerce(ft, evaluate(*d.fieldDefaults[i], scope)));
                t.fields->emplace_back(d.fields[i].first, ft);
            }
            scope->types[d.name] = t;
            break;
        }
        case Decl::Kind::RefCursorType: {
            RType t;
            t.base = RType::Base::Cursor;
            scope->types[d.name] = t;
            break;
        }
        case Decl::Kind::TableType: {
            if (d.constant) { // subtype alias
                // The alias takes the resolved type whole, including its length, scale and NOT
                // NULL setting.
                scope->types[d.name] = resolveType(d.type, scope);
                break;
            }
            RType t;
            t.base = RType::Base::Table;
            // The element type is resolved now, in the scope of the declaration.
            t.element = std::make_shared<RType>(resolveType(d.type, scope));
            t.textIndex = d.textIndex;
            t.indexBy = d.indexBy;
            scope->types[d.name] = t;
            break;
        }
        }
    }
}

bool Executor::sameShape(const Subprogram &a, const Subprogram &b)
{
    // Shapes are compared by kind, parameter count, and each parameter's name, type name and %TYPE
    // or %ROWTYPE flags. Modes and return types are not compared.
    if (a.isFunction != b.isFunction || a.params.size() != b.params.size())
        return false;
    // Overloads may share their parameters' names: the types tell them apart.
    for (size_t i = 0; i < a.params.size(); ++i)
        if (a.params[i].name != b.params[i].name || a.params[i].type.name != b.params[i].type.name
            || a.params[i].type.anchored != b.params[i].type.anchored
            || a.params[i].type.rowtype != b.params[i].type.rowtype)
            return false;
    return true;
}

Variable *Executor::findVariable(const std::string &name, const std::shared_ptr<Scope> &scope)
{
    // Innermost scope first, so an inner declaration shadows an outer one of the same name.
    for (Scope *s = scope.get(); s; s = s->parent.get()) {
        auto it = s->vars.find(name);
        if (it != s->vars.end())
            return it->second.get();
    }
    return nullptr;
}

Variable *Executor::findVariablePath(const Path &p, const std::shared_ptr<Scope> &scope)
{
    // Only a local name or package.variable is accepted here. Three-part paths give null.
    if (p.size() == 1)
        return findVariable(p[0], scope);
    if (p.size() == 2)
        if (PackageInstance *pkg = findPackage(p[0], false)) {
            auto it = pkg->spec->vars.find(p[1]);
            return it == pkg->spec->vars.end() ? nullptr : it->second.get();
        }
    return nullptr;
}

Variable *Executor::resolveVariable(
    const Path &p, const std::shared_ptr<Scope> &scope, size_t &used)
{
    // Finds the longest known prefix of the path that names a variable and reports its part count
    // in used. A local variable wins, so with a local record R, the path R.X resolves R with used
    // = 1 and leaves X as a field. On null, used is not written.
    if (Variable *v = findVariable(p[0], scope)) {
        used = 1;
        return v;
    }
    // Server packages are skipped, so their names are not read as user package variables.
    if (p.size() >= 2 && !isServerPackage(p[0])) {
        if (PackageInstance *pkg = findPackage(p[0], false)) {
            auto it = pkg->spec->vars.find(p[1]);
            if (it != pkg->spec->vars.end()) {
                used = 2;
                return it->second.get();
            }
        }
    }
    if (p.size() >= 3 && !isServerPackage(p[1])) {
        // Three parts are read as schema.package.variable, with the first part passed as the
        // package's owner.
        if (PackageInstance *pkg = findPackage(p[1], false, p[0])) {
            auto it = pkg->spec->vars.find(p[2]);
            if (it != pkg->spec->vars.end()) {
                used = 3;
                return it->second.get();
            }
        }
    }
    return nullptr;
}

Value *Executor::field(Value &v, const std::string &name, const Expr *at)
{
    // Finds a field by name. A missing field is appended as a default Value only when there is no
    // source expression. With an expression it is PLS-00302 at that expression's position, and
    // column 1 when there is none.
    if (v.kind == Value::Kind::Record && v.record)
        for (auto &[n, f] : *v.record)
            if (n == name)
                return &f;
    if (v.kind == Value::Kind::Record && v.record && at == nullptr) {
        v.record->emplace_back(name, Value());
        return &v.record->back().second;
    }
    throw semanticError(at ? at->line : frame().line, at ? at->column : 1,
        "PLS-00302: component '" + name + "' must be declared");
}

Cursor *Executor::findCursor(const Path &p, const std::shared_ptr<Scope> &scope)
{
    if (p.size() == 1) {
        for (Scope *s = scope.get(); s; s = s->parent.get()) {
            auto it = s->cursors.find(p[0]);
            if (it != s->cursors.end())
                return it->second.get();
        }
        return nullptr;
    }
    // package.cursor and schema.package.cursor are looked up in the package spec. Longer paths
    // give null.
    PackageInstance *pkg = p.size() == 2 ? findPackage(p[0], false)
        : p.size() == 3                  ? findPackage(p[1], false, p[0])
                                         : nullptr;
    if (!pkg)
        return nullptr;
    auto it = pkg->spec->cursors.find(p.back());
    return it == pkg->spec->cursors.end() ? nullptr : it->second.get();
}

const std::string *Executor::findException(const Path &p, const std::shared_ptr<Scope> &scope)
{
    // One part is searched outward through the scopes. Two parts are read as package.exception in
    // the spec. Longer paths give null.
    if (p.size() == 1) {
        for (Scope *s = scope.get(); s; s = s->parent.get()) {
            auto it = s->exceptions.find(p[0]);
            if (it != s->exceptions.end())
                return &it->second;
        }
        return nullptr;
    }
    if (p.size() == 2)
        if (PackageInstance *pkg = findPackage(p[0], false)) {
            auto it = pkg->spec->exceptions.find(p[1]);
            if (it != pkg->spec->exceptions.end())
                return &it->second;
        }
    return nullptr;
}

int Executor::codeOfException(const std::string &id, Scope *from)
{
    for (const auto &[key, pkg] : session_.packages) {
        for (Scope *s : { pkg->spec.get(), pkg->body.get() })
            if (s) {
                auto it = s->exceptionCodes.find(id);
                if (it != s->exceptionCodes.end())
                    return it->second;
            }
    }
    for (Scope *s = from; s; s = s->parent.get()) {
        auto it = s->exceptionCodes.find(id);
        if (it != s->exceptionCodes.end())
            return it->second;
    }
    return 0;
}

} // namespace qdsi::plsql
