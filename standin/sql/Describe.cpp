// What the server reports about a select list: declared types decoded, computed columns from
// the types translate() inferred.
#include "sql/Dialect.h"
#include "sql/Lexer.h"
#include "sql/TypeFamily.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qdsi::sql {

// Upper-cases the text, splits it into the words before the first '(' and up to two arguments
// after it, then matches the words against type names in a fixed order, so that longer names
// sharing a leading word ("LONG RAW", "TIMESTAMP TZ") are tried before the shorter ones.
ColumnDescription describeDeclaredType(std::string_view declared)
{
    std::string text(declared);
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t open = text.find('(');
    std::string words = text.substr(0, open);
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    // Both arguments stay -1 when there is no parenthesis, and arg2 also stays -1 when there is no
    // comma; the branches below test for this to pick their defaults.
    int arg1 = -1, arg2 = -1;
    if (open != std::string::npos) {
        arg1 = boundedInt(text.c_str() + open + 1);
        const size_t comma = text.find(',', open);
        if (comma != std::string::npos)
            arg2 = boundedInt(text.c_str() + comma + 1);
    }
    // Matches whole leading words only: "INT" matches "INT" or "INT UNSIGNED" but not "INTEGER",
    // and "LONG" is reached for "LONG TEXT" only after "LONG RAW" has failed.
    auto startsWith = [&](std::string_view w) {
        return words.compare(0, w.size(), w) == 0
            && (words.size() == w.size() || words[w.size()] == ' ');
    };
    ColumnDescription d;
    if (startsWith("LONG RAW")) {
        d.dataType = 24, d.dataSize = 0;
    } else if (startsWith("LONG")) {
        d.dataType = 8, d.dataSize = 0;
    } else if (startsWith("VARCHAR2") || startsWith("VARCHAR") || startsWith("NVARCHAR2")) {
        d.dataType = 1, d.dataSize = arg1 > 0 ? arg1 : 4000;
        d.national = startsWith("NVARCHAR2");
    } else if (startsWith("CHAR") || startsWith("NCHAR") || startsWith("CHARACTER")) {
        d.dataType = 96, d.dataSize = arg1 > 0 ? arg1 : 1;
        d.national = startsWith("NCHAR");
    } else if (startsWith("NUMBER") || startsWith("NUMERIC") || startsWith("DECIMAL")) {
        // NUMBER(10,2) gives precision 10 and scale 2; NUMBER(5) gives scale max(-1,0) = 0; bare
        // NUMBER gives precision 0 and scale -127.
        d.dataType = 2, d.dataSize = 22;
        d.precision = arg1 > 0 ? arg1 : 0;
        d.scale = arg1 > 0 ? std::max(arg2, 0) : -127;
        // A negative scale other than -1 replaces the clamped 0 from the line above, so
        // NUMBER(5,-2) describes with scale -2.
        if (arg2 < 0 && arg2 != -1)
            d.scale = arg2;
    } else if (startsWith("INTEGER") || startsWith("INT") || startsWith("SMALLINT")) {
        d.dataType = 2, d.dataSize = 22, d.precision = 38, d.scale = 0;
    } else if (startsWith("FLOAT")) {
        d.dataType = 2, d.dataSize = 22, d.precision = arg1 > 0 ? arg1 : 126, d.scale = -127;
    } else if (startsWith("REAL") || startsWith("NUM") || startsWith("DOUBLE")) {
        d.dataType = 2, d.dataSize = 22, d.precision = 0, d.scale = -127;
    } else if (startsWith("BINARY_FLOAT")) {
        d.dataType = 100, d.dataSize = 4;
    } else if (startsWith("BINARY_DOUBLE")) {
        d.dataType = 101, d.dataSize = 8;
    } else if (startsWith("DATE")) {
        d.dataType = 12, d.dataSize = 7;
    } else if (startsWith("TIMESTAMP TZ")) {
        // A zero fraction is kept (TIMESTAMP(0) gives scale 0) because the test is >= 0; only a
        // missing argument falls back to 6.
        d.dataType = 188, d.dataSize = 13, d.scale = arg1 >= 0 ? arg1 : 6;
    } else if (startsWith("TIMESTAMP LTZ")) {
        d.dataType = 232, d.dataSize = 11, d.scale = arg1 >= 0 ? arg1 : 6;
    } else if (startsWith("TIMESTAMP")) {
        d.dataType = 187, d.dataSize = 11, d.scale = arg1 >= 0 ? arg1 : 6;
    } else if (startsWith("RAW")) {
        d.dataType = 23, d.dataSize = arg1 > 0 ? arg1 : 2000;
    } else if (startsWith("CLOB") || startsWith("NCLOB")) {
        d.dataType = 112, d.dataSize = 4000;
    } else if (startsWith("BLOB")) {
        d.dataType = 113, d.dataSize = 4000;
    } else if (startsWith("BFILE")) {
        d.dataType = 114, d.dataSize = 530;
    } else if (startsWith("REF")) {
        // "REF SCHEMA TYPE" (see the translation of REF columns)
        d.dataType = 110, d.dataSize = 0;
        // "REF SCOTT EMP_T" splits at the first space after "REF " into schema SCOTT and type
        // EMP_T; with no third word, both stay empty.
        const size_t second = words.find(' ', 4);
        if (second != std::string::npos) {
            d.typeSchema = words.substr(4, second - 4);
            d.typeName = words.substr(second + 1);
        }
    } else if (startsWith("ROWID") || startsWith("UROWID")) {
        d.dataType = 104, d.dataSize = 10;
    } else {
        d.dataType = 1, d.dataSize = 4000; // TEXT from CREATE TABLE AS, or no declared type
    }
    return d;
}

std::string objectTableMark(const std::string &qualifiedType)
{
    return "/*QD_OF:" + qualifiedType + "*/ ";
}

std::string objectTableMarkType(std::string_view createText)
{
    // The mark is the first comment of the definition, right after the opening parenthesis.
    const size_t comment = createText.find("/*");
    if (comment == std::string_view::npos || comment == 0 || createText[comment - 1] != '('
        || createText.compare(comment, 8, "/*QD_OF:") != 0)
        return {};
    const size_t end = createText.find("*/", comment);
    if (end == std::string_view::npos)
        return {};
    return std::string(createText.substr(comment + 8, end - comment - 8));
}

TypeFamily typeFamily(const ColumnDescription &d)
{
    switch (d.dataType) {
    case 1:
        // A type-1 column of size 0 counts as the Null family, which widenForCompound lets any
        // other member's type replace.
        return d.dataSize == 0 ? TypeFamily::Null : TypeFamily::Character;
    case 96:
    case 8:
    case 112:
        return TypeFamily::Character;
    case 2:
    case 100:
    case 101:
        return TypeFamily::Number;
    case 12:
    case 187:
    case 188:
    case 232:
        return TypeFamily::DateTime;
    case 23:
        return TypeFamily::Raw;
    default:
        return TypeFamily::Other;
    }
}

namespace {

using Family = TypeFamily;

// LONG and CLOB combine only with their own kind (a CLOB also with text: see widenForCompound).
Family familyOf(const ColumnDescription &d)
{
    // Putting LONG and CLOB in Other makes widenForCompound accept them only beside the same
    // dataType, apart from the CLOB-with-text case it handles.
    return d.dataType == 8 || d.dataType == 112 ? Family::Other : typeFamily(d);
}

// The column of a compound query as the server types it from two members' columns: the wider
// of the two within one family, ORA-01790 across families.
void widenForCompound(ColumnDescription &column, const ColumnDescription &member)
{
    const Family a = familyOf(column), b = familyOf(member);
    const bool nullable = column.nullable || member.nullable;
    // The first member's column name is kept whatever the widening copies in, and it is restored
    // at the end.
    const std::string name = column.name;
    // A Null-family member only makes the column nullable; the column's type stays.
    if (b == Family::Null) {
        column.nullable = true;
        return;
    }
    if (a == Family::Null) {
        // The whole member description is taken over, including its precision, scale and size;
        // only the name and nullability are put back below.
        column = member;
    } else if (a != b || (a == Family::Other && column.dataType != member.dataType)) {
        // A CLOB takes character text beside it; every other mix is refused.
        const bool clobAndText = (column.dataType == 112 && b == Family::Character)
            || (member.dataType == 112 && a == Family::Character);
        if (!clobAndText)
            throw oraError(1790);
        // The result is the CLOB side, whichever member it came from.
        column = member.dataType == 112 ? member : column;
    } else if (a == Family::Character) {
        // CHAR survives only when both sides are CHAR: CHAR(3) beside VARCHAR2(10) gives VARCHAR2
        // of size 10.
        column.dataType = column.dataType == 96 && member.dataType == 96 ? 96 : 1;
        column.dataSize = std::max(column.dataSize, member.dataSize);
    } else if (a == Family::Number) {
        // BINARY_DOUBLE over BINARY_FLOAT over NUMBER; NUMBERs of another precision or scale
        // give a plain NUMBER.
        if (column.dataType == 101 || member.dataType == 101) {
            column.dataType = 101, column.dataSize = 8;
        } else if (column.dataType == 100 || member.dataType == 100) {
            column.dataType = 100, column.dataSize = 4;
        } else if (column.precision != member.precision || column.scale != member.scale) {
            // NUMBER(5,2) beside NUMBER(5,0) gives precision 0 and scale -127, the bare NUMBER's
            // description.
            column.precision = 0, column.scale = -127;
        }
    } else if (a == Family::DateTime) {
        if (column.dataType != member.dataType) {
            // DATE beside TIMESTAMP WITH TIME ZONE (188) gives 188; any other mixed pair,
            // including one with 232, gives plain TIMESTAMP (187). The larger fractional scale is
            // then kept.
            const bool zoned = column.dataType == 188 || member.dataType == 188;
            column.dataType = zoned ? 188 : 187;
            column.dataSize = zoned ? 13 : 11;
        }
        column.scale = std::max(column.scale, member.scale);
    } else if (a == Family::Raw) {
        column.dataSize = std::max(column.dataSize, member.dataSize);
    }
    column.name = name;
    column.nullable = nullable;
}

} // namespace

std::vector<ColumnDescription> describe(sqlite3_stmt *statement, const Translation &translation)
{
    // The statement's own columns, from the first member, are the base; each later member can only
    // widen them.
    std::vector<ColumnDescription> columns = describeMember(statement, translation);
    // Every later member of a compound query is prepared on its own and described the same way.
    sqlite3 *db = sqlite3_db_handle(statement);
    for (const Translation::CompoundMember &member : translation.laterMembers) {
        sqlite3_stmt *memberStatement = nullptr;
        // A member that fails to prepare is skipped, so its types do not widen the result.
        if (sqlite3_prepare_v2(db, member.sqlite.c_str(), -1, &memberStatement, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(memberStatement);
            continue; // the statement itself prepared, so this is a text we cannot split out
        }
        Translation memberTranslation;
        memberTranslation.selectItems = member.selectItems;
        memberTranslation.from = member.from;
        std::vector<ColumnDescription> described;
        // The member statement is finalized before any exception from describeMember propagates,
        // so it is not left open on failure.
        try {
            described = describeMember(memberStatement, memberTranslation);
        } catch (...) {
            sqlite3_finalize(memberStatement);
            throw;
        }
        sqlite3_finalize(memberStatement);
        // Only as many columns as both lists hold are widened; any extra columns on either side
        // are left unchanged.
        for (size_t i = 0; i < columns.size() && i < described.size(); ++i)
            widenForCompound(columns[i], described[i]);
    }
    return columns;
}

std::vector<ColumnDescription> describeMember(
    sqlite3_stmt *statement, const Translation &translation)
{
    std::vector<ColumnDescription> columns;
    sqlite3 *db = sqlite3_db_handle(statement);
    const int count = sqlite3_column_count(statement);
    // Declared type and NOT NULL of a table column, looked up by qualifier (alias or table).
    auto lookup
        = [&](const std::string &qualifier, const std::string &column, ColumnDescription &d) {
              for (const TableRef &t : translation.from) {
                  if (t.name.empty()
                      || (!qualifier.empty() && t.alias != qualifier && t.name != qualifier))
                      continue;
                  const char *decl = nullptr;
                  int notNull = 0;
                  if (sqlite3_table_column_metadata(db, nullptr, t.name.c_str(), column.c_str(),
                          &decl, nullptr, &notNull, nullptr, nullptr)
                      == SQLITE_OK) {
                      const std::string name = d.name;
                      d = describeDeclaredType(decl ? decl : "");
                      d.name = name;
                      d.nullable = !notNull;
                      return true;
                  }
              }
              return false;
          };
    int stars = 0, starAt = -1;
    const auto &items = translation.selectItems;
    for (size_t k = 0; k < items.size(); ++k)
        if (items[k].star)
            ++stars, starAt = static_cast<int>(k);
    // How many columns the one star stands for (-1: the items do not fit the columns).
    int expansion = stars == 0 ? (items.size() == static_cast<size_t>(count) ? 0 : -1)
                               : count - static_cast<int>(items.size()) + 1;
    for (int i = 0; i < count; ++i) {
        const char *name = sqlite3_column_name(statement, i);
        const char *decl = sqlite3_column_decltype(statement, i);
        ColumnDescription d;
        // Without stars the items line up with the columns; with them, match by the name
        // translate() gave each item as its alias.
        const SelectItem *item = nullptr;
        // In the example, column 0 maps to A, columns 1 to 4 map to the star (no item), and column
        // 5 maps to items[5 - 4 + 1] = B. With no star, before equals count, so column i maps to
        // items[i].
        if (stars <= 1 && expansion >= 0) {
            // Column i: items before the star one to one, the star's columns, then the rest.
            const int before = starAt < 0 ? count : starAt;
            if (i < before)
                item = &items[static_cast<size_t>(i)];
            else if (i >= before + expansion)
                item = &items[static_cast<size_t>(i - expansion + 1)];
        } else {
            // With several stars, or counts that do not fit, the first non-star item whose alias
            // equals the column name is used.
            for (const SelectItem &s : translation.selectItems)
                if (!item && !s.star && name && s.name == name)
                    item = &s;
        }
        // In order of preference: the inferred type (switched to typeIfSourceIsDate when the
        // source column is declared DATE), then SQLite's declared type, then the source column's
        // declared type, then VARCHAR2(4000).
        if (item && item->typeKnown) {
            d = item->type;
            ColumnDescription source;
            if (item->typeIfSourceIsDate.dataType != 0 && !item->sourceColumn.empty()
                && lookup(item->sourceQualifier, item->sourceColumn, source)
                && source.dataType == 12)
                d = item->typeIfSourceIsDate;
        } else if (decl) {
            d = describeDeclaredType(decl);
        } else if (item && !item->sourceColumn.empty()) {
            d.name = name ? name : "";
            if (!lookup(item->sourceQualifier, item->sourceColumn, d))
                d.dataSize = 4000;
        } else {
            d.dataType = 1, d.dataSize = 4000;
        }
        d.name = name ? name : "";
        // NOT NULL of a plain table column.
        const char *table = sqlite3_column_table_name(statement, i);
        const char *origin = sqlite3_column_origin_name(statement, i);
        // NOT NULL is only read for a column that comes straight from a table and has a declared
        // type; every other column keeps the nullability chosen above.
        if (table && origin && decl) {
            int notNull = 0;
            if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(statement, i), table,
                    origin, nullptr, nullptr, &notNull, nullptr, nullptr)
                == SQLITE_OK)
                d.nullable = !notNull;
        }
        columns.push_back(d);
    }
    return columns;
}

} // namespace qdsi::sql
