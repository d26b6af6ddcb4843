#pragma once

// The values the PL/SQL interpreter computes with, and the conversions between them. They
// follow the dialect layer's conventions so that values cross into SQL unchanged: numbers are
// 64-bit integers while they are whole and fit, exact decimals of up to 40 digits otherwise
// (as the server's NUMBER); dates are text "YYYY-MM-DD HH24:MI:SS"; an empty string is NULL.

#include "sql/Decimal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qdsi::plsql {

struct Value;
struct CursorQuery;
using Record = std::vector<std::pair<std::string, Value>>; // field name (upper case), value
struct IndexTable; // below

struct Value {
    enum class Kind { Null, Integer, Real, Text, Date, Boolean, Record, Table, Cursor };

    Kind kind = Kind::Null;
    int64_t integer = 0;
    sql::Decimal decimal; // Real: the exact value
    double real = 0; // Real: the nearest double
    std::string text; // Text and Date
    bool boolean = false;
    std::shared_ptr<Record> record;
    std::shared_ptr<IndexTable> table;
    std::shared_ptr<const CursorQuery> cursor; // Cursor: the query an OPEN ... FOR took

    static Value null() { return {}; }
    static Value fromInteger(int64_t v);
    static Value fromReal(double v); // at 15 digits; whole values that fit become Integer
    static Value fromDecimal(const sql::Decimal &d); // whole values that fit become Integer
    static Value fromText(std::string v); // "" becomes Null
    static Value fromDate(std::string iso);
    static Value fromBoolean(bool v);

    bool isNull() const { return kind == Kind::Null; }
    bool isNumber() const { return kind == Kind::Integer || kind == Kind::Real; }

    // Conversions as PL/SQL performs them implicitly; they throw PlsqlError (ORA-06502) when
    // the value does not convert.
    double toReal() const;
    sql::Decimal toDecimal() const;
    int64_t toInteger() const; // rounds half away from zero
    std::string toText() const; // numbers as Oracle prints them, dates as ISO text
    bool toBoolean() const;
};

// A key of an index-by table: a number, or a string in a table INDEX BY VARCHAR2. Numbers
// order before strings (a table holds one kind only).
struct TableKey {
    TableKey(int64_t n = 0)
        : number(n)
    {
    }
    explicit TableKey(std::string s)
        : text(std::move(s))
        , isText(true)
    {
    }
    int64_t number = 0;
    std::string text;
    bool isText = false;

    bool operator<(const TableKey &o) const
    {
        if (isText != o.isText)
            return !isText;
        return isText ? text < o.text : number < o.number;
    }
    bool operator==(const TableKey &o) const
    {
        return isText == o.isText && number == o.number && text == o.text;
    }
    Value value() const;
};

// An index-by table (also what the interpreter keeps for nested tables and varrays).
struct IndexTable : std::map<TableKey, Value> {
    bool textKeys = false; // INDEX BY VARCHAR2: keys are strings, ordered as text
    // The key a value names (ORA-06502 for a number table given text that is no number).
    TableKey keyOf(const Value &v) const;
};

// A number for the computations done in binary floating point (POWER, SQRT, **): ORA-03001
// for one of more than 15 digits, which a double would silently cut.
double binaryOperand(const Value &v);

// Deep copy: records and tables are values in PL/SQL, not references.
Value copyValue(const Value &v);

} // namespace qdsi::plsql
