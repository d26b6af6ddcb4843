// The PL/SQL export procedure generator.
#include "worksheet/ExportProcedure.h"

#include "classlib/TextFile.h"
#include "oracle/OracleCI.h"
#include "oracle/OracleObject.h"
#include "oracle/OracleQuery.h"
#include "shell/MessageBoxes.h"

#include <QDateTime>
#include <QLocale>

#include <iterator>
#include <memory>

namespace qd {

namespace {

// Printed after the generator line in the banner comment of every generated procedure.
const QString kProductAddress = QStringLiteral("https://www.quarlodesk.com");
// Oracle TO_CHAR mask applied to date and other non-number, non-text columns in every format. In
// fixed width those columns are padded to kDateWidth characters, which does not come from this
// mask.
const QString kDateFormat = QStringLiteral("MM-DD-YYYY HH24:MI:SS");
const QString kSeparatorLine
    = QStringLiteral("/*--------------------------------------------------------------*/");
// Double quote that wraps each value and heading in the comma separated format. In format 3 it
// also wraps the separator expression quoted in the banner.
const QString DQ = QStringLiteral("\"");
constexpr int kDateWidth = 21;

// Sorts a column by its Oracle type code. ExportProcedureText drops every column classed as Other,
// which includes objects, RAW and any code not listed.
enum class ColumnClass { Number, Text, Date, Other };

// Only the codes listed here are exported. For example, a RAW column kept as SQLT_BIN and an
// object column given as SQLT_NTY both fall to Other.
ColumnClass classOf(int typeCode)
{
    switch (typeCode) {
    case SQLT_INT:
    case SQLT_FLT:
        return ColumnClass::Number;
    case SQLT_STR:
    case SQLT_LNG:
    case SQLT_RID:
    case SQLT_AVC:
        return ColumnClass::Text;
    case SQLT_DAT:
        return ColumnClass::Date;
    default:
        return ColumnClass::Other;
    }
}

// A value pasted between single quotes of the generated code.
QString literal(const QString &text)
{
    QString quoted = text;
    // Doubling each single quote keeps the whole text inside one literal, so it's becomes it''s.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return quoted;
}

// A column name as a field of the cursor record: names that are no plain upper-case
// identifier (a quoted alias such as "Total $" or "it's") must be quoted to be found.
QString fieldName(const QString &name)
{
    // A name is plain when it starts with A–Z and the loop finds only A–Z, 0–9, _, $ and # after
    // that. For example, TOTAL_1 stays bare and Total $ becomes "Total $". An empty name is never
    // plain, so it comes back as a pair of quotes.
    bool plain = !name.isEmpty() && name.at(0) >= u'A' && name.at(0) <= u'Z';
    for (QChar c : name)
        plain = plain
            && ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$'
                || c == u'#');
    return plain ? name : QLatin1Char('"') + name + QLatin1Char('"');
}

// Returns the fixed-width column width as text. Numbers get precision + 1, or precision + 2 when
// the scale is not 0, so precision 7 with scale 2 gives 9. A precision of 0 gives 23 or 24
// instead. Text columns use their size, and everything else uses kDateWidth.
QString widthOf(const TExportColumn &column)
{
    switch (classOf(column.TypeCode)) {
    case ColumnClass::Number:
        if (column.Scale == 0) {
            const int width = column.Precision + 1;
            return QString::number(width == 1 ? 23 : width);
        } else {
            const int width = column.Precision + 2;
            return QString::number(width == 2 ? 24 : width);
        }
    case ColumnClass::Text:
        return QString::number(column.Size);
    default:
        return QString::number(kDateWidth);
    }
}

// Returns one PUT statement that writes a column's name into the heading line; first marks the
// leftmost written column. Format 0 writes "NAME" for the first column and ,"NAME" for later ones.
// Format 1 pads the name to widthOf, left-padding number columns so the heading lines up with
// their values. Formats 2 and 3 write sep||'NAME' for later columns, for example chr(9)||'NAME'.
QString headingLine(const TExportColumn &column, bool first, quint8 format, const QString &sep)
{
    const QString n = literal(column.Name);
    const ColumnClass kind = classOf(column.TypeCode);
    switch (format) {
    case 0:
        return first
            ? QStringLiteral("  UTL_FILE.PUT(fhandle, '") + DQ + n + DQ + QStringLiteral("');")
            : QStringLiteral("  UTL_FILE.PUT(fhandle, ',") + DQ + n + DQ + QStringLiteral("');");
    case 1:
        if (kind == ColumnClass::Number)
            return QStringLiteral("  UTL_FILE.PUT(fhandle, lpad('") + n + QStringLiteral("',")
                + widthOf(column) + QStringLiteral(",' '));");
        return QStringLiteral("  UTL_FILE.PUT(fhandle, rpad('") + n + QStringLiteral("',")
            + widthOf(column) + QStringLiteral(",' '));");
    default:
        return first ? QStringLiteral("  UTL_FILE.PUT(fhandle, '") + n + QStringLiteral("');")
                     : QStringLiteral("  UTL_FILE.PUT(fhandle, ") + sep + QStringLiteral("||'") + n
                + QStringLiteral("');");
    }
}

// How the cursor record reaches the column's value: its field, then the attributes of the path.
QString fieldPath(const TExportColumn &column)
{
    // With an empty path the column is read by its own name. Otherwise each step is quoted on its
    // own if needed, then joined with dots, so {P, ADDR, City} gives P.ADDR."City".
    if (column.Path.isEmpty())
        return fieldName(column.Name);
    QStringList parts;
    for (const QString &part : column.Path)
        parts.append(fieldName(part));
    return parts.join(QLatin1Char('.'));
}

// Returns one PUT statement, placed inside the cursor loop, that writes this column's value from
// the current row rec_exp. Numbers go through to_char, dates through to_char with kDateFormat, and
// text is written as it is.
QString dataLine(const TExportColumn &column, bool first, quint8 format, const QString &sep)
{
    const QString c = fieldPath(column);
    const QString f = kDateFormat;
    const ColumnClass kind = classOf(column.TypeCode);
    const QString put = QStringLiteral("    UTL_FILE.PUT(fhandle, ");
    switch (format) {
    case 0: {
        // Format 0 wraps each value in double quotes as '"'||value||'"'. Every column but the
        // first gets a comma ahead of its opening quote.
        const QString open = first ? QStringLiteral("'") + DQ + QStringLiteral("'||")
                                   : QStringLiteral("',") + DQ + QStringLiteral("'||");
        const QString close = QStringLiteral("||'") + DQ + QStringLiteral("');");
        if (kind == ColumnClass::Number)
            return put + open + QStringLiteral("to_char(rec_exp.") + c + QStringLiteral(")")
                + close;
        if (kind == ColumnClass::Text)
            return put + open + QStringLiteral("rec_exp.") + c + close;
        return put + open + QStringLiteral("to_char(rec_exp.") + c + QStringLiteral(",'") + f
            + QStringLiteral("')") + close;
    }
    case 1:
        // In fixed width, nvl turns NULL into a blank before padding, because Oracle's lpad and
        // rpad return NULL for NULL and the column would lose its width. Numbers are left-padded
        // and all other columns right-padded to widthOf.
        if (kind == ColumnClass::Number)
            return put + QStringLiteral("lpad(nvl(to_char(rec_exp.") + c + QStringLiteral("),' '),")
                + widthOf(column) + QStringLiteral(",' '));");
        if (kind == ColumnClass::Text)
            return put + QStringLiteral("rpad(nvl(rec_exp.") + c + QStringLiteral(",' '),")
                + widthOf(column) + QStringLiteral(",' '));");
        return put + QStringLiteral("rpad(nvl(to_char(rec_exp.") + c + QStringLiteral(",'") + f
            + QStringLiteral("'), ' '),") + widthOf(column) + QStringLiteral(",' '));");
    default: {
        // In formats 2 and 3, the separator expression followed by || goes ahead of every column
        // but the first.
        const QString lead = first ? QString() : sep + QStringLiteral("||");
        if (kind == ColumnClass::Number)
            return put + lead + QStringLiteral("to_char(rec_exp.") + c + QStringLiteral("));");
        if (kind == ColumnClass::Text)
            return put + lead + QStringLiteral("rec_exp.") + c + QStringLiteral(");");
        return put + lead + QStringLiteral("to_char(rec_exp.") + c + QStringLiteral(", '") + f
            + QStringLiteral("'));");
    }
    }
}

// Describes one exception handler of the generated EXCEPTION block: its WHEN line, the name put
// into the error message, and the number passed to RAISE_APPLICATION_ERROR.
struct Handler {
    const char *when;
    const char *name;
    int number;
};

// Handlers appear in the order they are written, numbered -20001 to -20009 as in the banner list
// of ExportProcedureText. WHEN OTHERS comes last, as PL/SQL requires.
const Handler kHandlers[] = {
    { "  WHEN UTL_FILE.INVALID_PATH", "UTL_FILE.INVALID_PATH", -20001 },
    { "  WHEN UTL_FILE.INVALID_MODE", "UTL_FILE.INVALID_MODE", -20002 },
    { "  WHEN UTL_FILE.INVALID_FILEHANDLE", "UTL_FILE.INVALID_FILEHANDLE", -20003 },
    { "  WHEN UTL_FILE.INVALID_OPERATION", "UTL_FILE.INVALID_OPERATION", -20004 },
    { "  WHEN UTL_FILE.READ_ERROR", "UTL_FILE.READ_ERROR", -20005 },
    { "  WHEN UTL_FILE.WRITE_ERROR", "UTL_FILE.WRITE_ERROR", -20006 },
    { "  WHEN VALUE_ERROR", "VALUE_ERROR", -20007 },
    { "  WHEN UTL_FILE.INTERNAL_ERROR", "UTL_FILE.INTERNAL_ERROR", -20008 },
    { "  WHEN OTHERS", "Unknown", -20009 },
};

// The attributes of an object column, as the type describes them (an embedded object's
// attributes follow it under dotted names): each a column named by its path. A collection or
// XML document has no attributes of its own and stays one column, which is not exported.
void addAttributeColumns(TOracleSession &session, const QString &column, const QString &typeName,
    QList<TExportColumn> &columns)
{
    // Describes the named object type on the session; the unique_ptr frees the wrapper on every
    // return.
    const std::unique_ptr<TOracleObject> type
        = TOracleObject::CreateWrapper(&session, typeName, nullptr);
    // An XMLTYPE or collection column is appended whole with code SQLT_NTY. classOf maps that code
    // to Other, so the generated procedure leaves the column out.
    if (typeName.compare(QLatin1String("SYS.XMLTYPE"), Qt::CaseInsensitive) == 0
        || type->IsCollection()) {
        columns.append({ column, SQLT_NTY, 0, 0, 0, {} });
        return;
    }
    for (int k = 0; k < type->AttributeCount(); ++k) {
        TObjectAttribute *attribute = type->Attributes(k);
        if (attribute->DataType() == SQLT_NTY
            && attribute->TypeName().compare(QLatin1String("SYS.XMLTYPE"), Qt::CaseInsensitive) != 0
            && !attribute->IsCollection())
            continue; // its attributes follow
        // RAW attributes keep their internal code, SQLT_BIN or SQLT_LBI, which classOf files under
        // Other. This drops them the same way GenerateExportProcedure drops top-level RAW columns.
        const int internal = attribute->RawDataType();
        const bool raw = internal == SQLT_BIN || internal == SQLT_LBI;
        // Name and path both start at the column. Column P with attribute ADDR.CITY gives the name
        // P.ADDR.CITY and the path {P, ADDR, CITY}, which the procedure reads as
        // rec_exp.P.ADDR.CITY.
        columns.append(
            { column + QLatin1Char('.') + attribute->Name(), raw ? internal : attribute->DataType(),
                attribute->DataSize(), attribute->Precision(), attribute->Scale(),
                QStringList { column } + attribute->Name().split(QLatin1Char('.')) });
    }
}

} // namespace

// Builds the script one line at a time: a banner comment, a cursor over the query, variable
// declarations, and a body. The body opens the file, writes the optional heading line and one line
// per row, closes the file, and ends with the exception handlers. Non-exported columns are dropped
// before any line is made, so first always means the first written column.
QStringList ExportProcedureText(const QStringList &query, const QList<TExportColumn> &columns,
    quint8 format, bool withHeader, const QString &fileName, const QString &dirName,
    const QString &procName, const QString &generatedAt)
{
    // Separator expression for formats 2 and 3: chr(9) for tab, '|' for everything else. Formats 0
    // and 1 build their own separators and ignore sep.
    const QString sep = format == 2 ? QStringLiteral("chr(9)") : QStringLiteral("'|'");
    QList<TExportColumn> exported;
    for (const TExportColumn &column : columns)
        if (classOf(column.TypeCode) != ColumnClass::Other)
            exported.append(column);

    QStringList out;
    out << QStringLiteral("CREATE OR REPLACE PROCEDURE ") + procName + QStringLiteral(" IS")
        << QString();
    out << kSeparatorLine;
    out << QStringLiteral("-- This procedure was generated by Quarlo Desk, ") + kProductAddress;
    out << QStringLiteral("-- Generated on ") + generatedAt;
    static const char *const formatComments[] = {
        "-- File format is comma separated, field values enclosed in quotes",
        "-- File format is fixed width",
        "-- File format is tab delimited",
    };
    // Formats 0 to 2 take their line from the table. Any higher format is described by its
    // separator expression, for example "'|'" for format 3.
    QString formatComment = format < 3
        ? QLatin1String(formatComments[format])
        : QStringLiteral("-- File format is delimted by ") + DQ + sep + DQ;
    formatComment += withHeader ? QStringLiteral(", with a header line.")
                                : QStringLiteral(", with no header line.");
    out << formatComment;
    out << QStringLiteral("-- File is exported to directory ") + dirName;
    out << QStringLiteral("-- File is named ") + fileName;
    out << QStringLiteral("-- Exceptions raised:");
    static const char *const raised[]
        = { "--   -20001: UTL_FILE Invalid path", "--   -20002: UTL_FILE Invalid mode",
              "--   -20003: UTL_FILE Invalid filehandle", "--   -20004: UTL_FILE Invalid operation",
              "--   -20005: UTL_FILE Read error", "--   -20006: UTL_FILE Write error",
              "--   -20007: UTL_FILE Value error", "--   -20008: UTL_FILE Internal error",
              "--   -20009: Gerneral error handler (when others)" };
    for (const char *line : raised)
        out << QLatin1String(line);
    out << kSeparatorLine << QString();

    out << QStringLiteral("  CURSOR cur_exp IS");
    // The query's lines go into the cursor unchanged, indented four spaces. The lone ; line after
    // them ends the cursor declaration.
    for (const QString &line : query)
        out << QStringLiteral("    ") + line;
    out << QStringLiteral("  ;") << QString();

    // procName, dirName and fileName become PL/SQL literals with their single quotes doubled.
    // FOpen uses dirName and fileName, and every handler puts procName into its message.
    out << QStringLiteral("  fhandle  UTL_FILE.FILE_TYPE; -- file handle variable for output file")
        << QStringLiteral("  errMsg   varchar2(2000);     -- for storing error messages")
        << QStringLiteral("  procName varchar2(65) := '") + literal(procName)
            + QStringLiteral("'; -- for storing the name of the procedure")
        << QStringLiteral("  dirName  varchar2(200) := '") + literal(dirName)
            + QStringLiteral("'; -- for storing the output directory")
        << QStringLiteral("  fileName varchar2(200) := '") + literal(fileName)
            + QStringLiteral("'; -- for storing the output filename")
        << QString();

    out << QStringLiteral("BEGIN")
        << QStringLiteral("  fhandle := UTL_FILE.FOpen(dirName, fileName, 'w');") << QString();
    // The heading PUTs are followed by PUT_LINE with an empty string, which ends the heading line;
    // each row in the loop is ended the same way.
    if (withHeader) {
        out << QStringLiteral("  /* Create headings */");
        for (int i = 0; i < exported.size(); ++i)
            out << headingLine(exported.at(i), i == 0, format, sep);
        out << QStringLiteral("  UTL_FILE.PUT_LINE(fhandle, '');") << QString();
    }
    out << QStringLiteral("  /* Export the data */")
        << QStringLiteral("  FOR rec_exp IN cur_exp LOOP");
    for (int i = 0; i < exported.size(); ++i)
        out << dataLine(exported.at(i), i == 0, format, sep);
    out << QStringLiteral("    UTL_FILE.PUT_LINE(fhandle, '');") << QStringLiteral("  END LOOP;")
        << QStringLiteral("  UTL_FILE.FClose(fhandle);") << QString();

    out << QStringLiteral("EXCEPTION");
    // Each handler closes the cursor if it is open, builds errmsg from procName, the handler's
    // name and SQLERRM, and raises its own number.
    for (int i = 0; i < int(std::size(kHandlers)); ++i) {
        const Handler &h = kHandlers[i];
        out << QLatin1String(h.when) << QStringLiteral("    THEN");
        // The first three handlers (invalid path, mode and filehandle) write no FCLOSE; every
        // later one closes fhandle first.
        if (i >= 3)
            out << QStringLiteral("      UTL_FILE.FCLOSE(fhandle);") << QString();
        out << QStringLiteral("      IF cur_exp%ISOPEN")
            << QStringLiteral("         THEN CLOSE cur_exp;") << QStringLiteral("      END IF;")
            << QString();
        out << QStringLiteral("      errmsg := procName||': ") + QLatin1String(h.name)
                + QStringLiteral(" error has occurred. '||SQLERRM(SQLCODE);");
        out << QStringLiteral("      RAISE_APPLICATION_ERROR (") + QString::number(h.number)
                + QStringLiteral(", errmsg);")
            << QString();
    }
    out << QStringLiteral("END;") << QStringLiteral("/");
    return out;
}

// Describes the query to learn its columns, generates the script stamped with the current date and
// time, and writes it to outputFile. Errors from describing the query propagate before any file is
// written. Only a failed write is caught, shown in an error box and returned as false.
bool GenerateExportProcedure(const QStringList &query, quint8 format, bool withHeader,
    const QString &delimiter, const QString &outputFile, const QString &fileName,
    const QString &dirName, const QString &procName, TOracleSession &connection)
{
    Q_UNUSED(delimiter); // the format decides the separator expression
    QList<TExportColumn> columns;
    {
        // The query lives in this block, so it is closed and destroyed before the script is
        // generated.
        TOracleQuery q;
        q.SetSession(&connection);
        q.SetStringFieldsOnly(false);
        for (const QString &line : query)
            q.SQL().Add(line);
        // Parsed and described only: the rows are the procedure's business.
        q.Describe();
        for (int i = 0; i < q.FieldCount(); ++i) {
            // An object column is replaced by its attributes, each named and read by its path.
            if (q.FieldType(i) == SQLT_NTY) {
                addAttributeColumns(connection, q.FieldName(i), q.FieldTypeName(i), columns);
                continue;
            }
            // RAW is fetched as text but stays binary: it is left out like a LOB.
            const int internal = q.FieldInternalType(i);
            const bool raw = internal == SQLT_BIN || internal == SQLT_LBI;
            // The path stays empty, so the column is read by its own name. classOf decides later
            // from the type code whether it is written.
            columns.append({ q.FieldName(i), raw ? internal : q.FieldType(i), q.FieldSize(i),
                q.FieldPrecision(i), q.FieldScale(i), {} });
        }
        q.Close();
    }
    // The banner's time stamp uses the system locale's short date and time formats, joined by " at
    // ".
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    const QStringList text
        = ExportProcedureText(query, columns, format, withHeader, fileName, dirName, procName,
            locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral(" at ")
                + locale.toString(now.time(), QLocale::ShortFormat));
    // Each line becomes UTF-8 followed by a single newline, the last line included.
    QByteArray bytes;
    for (const QString &line : text)
        bytes += line.toUtf8() + '\n';
    try {
        // The whole script is written by WriteFileAtomically; only its EFileWriteError is caught
        // here.
        WriteFileAtomically(outputFile, bytes);
    } catch (const EFileWriteError &e) {
        ShowErrorMessage(
            QStringLiteral("Error accessing file ") + outputFile + QLatin1Char('\n') + e.Reason());
        return false;
    }
    return true;
}

} // namespace qd
