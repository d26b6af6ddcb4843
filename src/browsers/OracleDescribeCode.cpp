// Arguments of stored procedures, functions and packages with their signature hints, and the
// source texts of stored code, views, materialized views and triggers.

#include "browsers/OracleDescribe.h"

#include "oracle/OracleQuery.h"

#include <QStringList>

#include <functional>

namespace qd {

namespace {

// Column widths of the argument listing; NameWidth matches the substr(..., 1, 32) cut that
// argumentSelect applies to the indented argument name, so a name never overflows its cell.
constexpr int NameWidth = 32;
constexpr int TypeWidth = 32;
constexpr int InOutWidth = 6;

// Each literal is read as Latin-1, and the lines are joined with CR LF, the line separator these
// dictionary statements are sent with.
QString crlf(std::initializer_list<const char *> lines)
{
    QStringList text;
    for (const char *line : lines)
        text << QString::fromLatin1(line);
    return text.join(QStringLiteral("\r\n"));
}

// The select list shared by both describers; the last column differs. The argument name is cut
// with substr: rtrim(x, 32) would strip trailing '3' and '2' characters instead.
QStringList argumentSelect(const char *lastColumn)
{
    // Column order is fixed because ArgumentRow::read takes the eight fields by index: overload,
    // position, raw argument_name, indented name, data type, in_out, quoted type name, then the
    // caller's column. rpad('  ', data_level) gives data_level blanks, so a level-1 field reads "
    // F1". Precision wins over length in the type, so NUMBER with precision 10 shows as
    // "NUMBER(10)" and a VARCHAR2 with only a length of 30 shows as "VARCHAR2(30)".
    return {
        QStringLiteral("select overload, position, argument_name, "
                       "substr(rpad('  ', data_level)||argument_name, 1, 32) \"Argument Name\","),
        QStringLiteral("       rpad(' ', data_level)||data_type||"),
        QStringLiteral("           decode(nvl(data_precision, data_length), null, null, "
                       "'('||to_char(nvl(data_precision, data_length))||')') \"Data Type\","),
        QStringLiteral("       in_out \"In/Out\","),
        QStringLiteral("       "
                       "'\"'||type_owner||'\".\"'||type_name||'\"'||decode(type_subname, null, "
                       "null, '.\"'||type_subname||'\"'),"),
        QStringLiteral("       ") + QLatin1String(lastColumn),
    };
}

// The last column is data_level, which ArgumentRow::level reads to track nesting. Without a
// package the condition keeps only standalone code, whose package_name is null. Ordering by
// overload first keeps each overload's rows together, which DescribeProcedure relies on when it
// compares overload keys.
QString procedureStatement(bool packaged)
{
    QStringList text = argumentSelect("data_level");
    text << QStringLiteral("  from all_arguments") << QStringLiteral("  where owner = :obj_owner")
         << QStringLiteral("    and object_name = :obj_name")
         << (packaged ? QStringLiteral("    and package_name = :pack_name")
                      : QStringLiteral("    and package_name is NULL"))
         << QStringLiteral("  order by overload, sequence, position, data_level");
    return text.join(QStringLiteral("\r\n"));
}

// The last column is object_name, so describeMembers can tell the package's members apart through
// ArgumentRow::last. Ordering by object_name and then overload keeps every member-and-overload
// pair in one contiguous run of rows.
QString packageStatement()
{
    QStringList text = argumentSelect("object_name");
    text << QStringLiteral("  from all_arguments") << QStringLiteral("  where owner = :obj_owner")
         << QStringLiteral("    and package_name = :pack_name")
         << QStringLiteral("  order by object_name, overload, sequence, position, data_level");
    return text.join(QStringLiteral("\r\n"));
}

// Pads with blanks to width and cuts anything longer, so a 40-character type text keeps only its
// first 32 characters.
QString cell(const QString &text, int width)
{
    return text.leftJustified(width, u' ', true);
}

// One row of the argument statement.
struct ArgumentRow {
    // Fields in select-list order; last holds data_level or object_name, depending on which
    // statement produced the row.
    QString overload, position, storedName, name, dataType, inOut, objectType, last;

    // Copies the eight columns as strings by position, so the query must come from
    // procedureStatement or packageStatement.
    static ArgumentRow read(TOracleQuery &query)
    {
        ArgumentRow r;
        QString *fields[] = { &r.overload, &r.position, &r.storedName, &r.name, &r.dataType,
            &r.inOut, &r.objectType, &r.last };
        for (int i = 0; i < 8; ++i)
            *fields[i] = query.FieldAsString(i);
        return r;
    }
    // An object-typed argument shows the quoted owner and type name.
    QString shownType() const { return dataType == u"OBJECT" ? objectType : dataType; }
    // The trimmed text read as an integer; empty or non-numeric text gives 0.
    int level() const { return last.trimmed().toInt(); }
    // The row the dictionary keeps for a procedure without arguments.
    bool placeholder() const { return storedName.isEmpty() && dataType.isEmpty(); }
    // Callers test this only after finding position 0, where a typed row with no name is a
    // function's result.
    bool returnValue() const { return !dataType.isEmpty() && storedName.isEmpty(); }
};

// Walks a query's rows one at a time, keeping the current one.
class RowCursor {
public:
    // The query must already be executed; the first row is loaded at once, so atEnd and row are
    // valid straight after construction.
    explicit RowCursor(TOracleQuery &query)
        : m_query(query)
    {
        load();
    }
    bool atEnd() const { return m_atEnd; }
    const ArgumentRow &row() const { return m_row; }
    // Advances the query and then reloads. Past the end, m_row keeps the last row, so callers test
    // atEnd before reading row.
    void next()
    {
        m_query.Next();
        load();
    }

private:
    void load()
    {
        m_atEnd = m_query.Eof();
        if (!m_atEnd)
            m_row = ArgumentRow::read(m_query);
    }
    TOracleQuery &m_query;
    ArgumentRow m_row;
    bool m_atEnd = true;
};

// Writes a blank separator line, the header padded to the cell widths, and a dash line. "In/Out"
// already fills InOutWidth's six characters.
void addArgumentHeader(TStringList &lines)
{
    lines.Add(QString());
    lines.Add(u' ' + cell(QStringLiteral("Argument Name"), NameWidth) + u' '
        + cell(QStringLiteral("Data Type"), TypeWidth) + u' ' + QStringLiteral("In/Out"));
    lines.Add(u' ' + QString(NameWidth, u'-') + u' ' + QString(TypeWidth, u'-') + u' '
        + QString(InOutWidth, u'-'));
}

// row.name is the indented column, so nested record fields show indented under their parent.
void addArgumentLine(const ArgumentRow &row, TStringList &lines)
{
    lines.Add(u' ' + cell(row.name, NameWidth) + u' ' + cell(row.shownType(), TypeWidth) + u' '
        + cell(row.inOut, InOutWidth));
}

QString procedureLine(const QString &name)
{
    return QStringLiteral("PROCEDURE ") + name;
}

// shownType makes an object-typed result show as its quoted owner and type name.
QString functionLine(const QString &name, const ArgumentRow &result)
{
    return QStringLiteral("FUNCTION ") + name + QStringLiteral(" RETURNS ") + result.shownType();
}

// For example, owner SCOTT and name PKG give "SCOTT"."PKG".
QString quotedPair(const QString &owner, const QString &name)
{
    return u'"' + owner + QStringLiteral("\".\"") + name + u'"';
}

// Lines of a row's text, one entry per line; a line break that ends the text adds no entry.
void appendTextLines(const QString &text, TStringList &lines)
{
    // An empty field adds no entry at all.
    if (text.isEmpty())
        return;
    TStringList split;
    split.SetText(text);
    lines.AddStrings(split);
}

// Runs a statement binding obj_owner and obj_name and, when a row comes back, makes its text
// the list's (a LONG column arrives whole through the query's piecewise fetch).
// The text without the blanks and line breaks at its end.
QString trimmedEnd(const QString &text)
{
    // Steps back over trailing whitespace. A trigger head "T1 BEFORE INSERT ON EMP\n " ends at the
    // P; all-blank text gives an empty string.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// The list is cleared first, and only the first row is used. textOf turns that row into one text,
// which SetText splits at its line breaks. Exceptions are swallowed, so a failing statement leaves
// the list empty.
void loadLongText(TOracleSession &session, const QString &sql, const QString &owner,
    const QString &name, TStringList &lines, const std::function<QString(TOracleQuery &)> &textOf)
{
    lines.Clear();
    try {
        const auto query = NewDictionaryQuery(session, sql);
        SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
        SetStringVariable(*query, QStringLiteral("obj_name"), name);
        query->Execute();
        if (!query->Eof())
            lines.SetText(textOf(*query));
        query->Close();
    } catch (const std::exception &) {
    }
}

} // namespace

void DescribeProcedure(TOracleSession &session, const QString &owner, const QString &name,
    const QString &packageName, TStringList &lines, QString &hint)
{
    // Both outputs start empty. If a query call throws, the catch at the end stops the call and
    // keeps whatever was added up to that point.
    hint.clear();
    lines.Clear();
    try {
        // A non-empty package name selects the packaged statement and also binds pack_name.
        const bool packaged = !packageName.isEmpty();
        const auto query = NewDictionaryQuery(session, procedureStatement(packaged));
        SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
        SetStringVariable(*query, QStringLiteral("obj_name"), name);
        if (packaged)
            SetStringVariable(*query, QStringLiteral("pack_name"), packageName);
        query->Execute();
        // The cursor already holds the first row, or is at its end when the dictionary returned
        // nothing.
        RowCursor rows(*query);
        // One pass per overload; a name without rows still gets its line and hint.
        do {
            QString result, arguments;
            // The overload shared by this pass's rows. It is empty when no rows came back, and
            // standalone code whose overload is null also gives the same empty key to every row.
            const QString key = rows.atEnd() ? QString() : rows.row().overload;
            // No rows at all: the output is still "PROCEDURE name", a later " No Parameters" line,
            // and the hint "name();".
            if (rows.atEnd()) {
                lines.Add(procedureLine(name));
                result = QStringLiteral(";");
            } else if (rows.row().position.trimmed() != u"0") {
                lines.Add(procedureLine(name));
                result = QStringLiteral(";");
                if (rows.row().placeholder())
                    rows.next();
            } else if (rows.row().returnValue()) {
                lines.Add(functionLine(name, rows.row()));
                result = QStringLiteral(" RETURNS ") + rows.row().shownType() + u';';
                rows.next();
            }
            // Nesting opens with a record or table argument and closes when the level drops;
            // the base is this overload's own first level, so nothing carries over.
            int level = !rows.atEnd() && rows.row().overload == key ? rows.row().level() : 0;
            bool headerWritten = false, commaDue = false;
            while (!rows.atEnd() && rows.row().overload == key) {
                const ArgumentRow &row = rows.row();
                // A drop in level closes one bracket per level; going from 2 back to 0 adds "]]".
                if (row.level() < level)
                    arguments += QString(level - row.level(), u']');
                if (!headerWritten) {
                    addArgumentHeader(lines);
                    headerWritten = true;
                }
                addArgumentLine(row, lines);
                const QString type = row.dataType.trimmed();
                // No comma follows an opening bracket, so the first nested field comes straight
                // after "[".
                if (commaDue)
                    arguments += QStringLiteral(", ");
                // For example, A, R (a PL/SQL RECORD), F1, F2 and B at levels 0, 0, 1, 1, 0 give
                // "A, R PL/SQL RECORD[ F1,  F2], B". The nested names keep their one-blank indent.
                if (type == u"PL/SQL TABLE" || type == u"PL/SQL RECORD") {
                    arguments += row.name + u' ' + row.dataType + u'[';
                    commaDue = false;
                } else {
                    arguments += row.name;
                    commaDue = true;
                }
                level = row.level();
                rows.next();
            }
            // Brackets still open after the last row are closed here; a final level of 1 adds one
            // "]".
            arguments += QString(qMax(0, level), u']');
            // result is ";" or " RETURNS type;", so a function reads, for example, "F(A, B)
            // RETURNS NUMBER;".
            const QString signature = name + u'(' + arguments + u')' + result;
            // The signatures of the overloads are joined with newlines, one per pass.
            hint = hint.isEmpty() ? signature : hint + u'\n' + signature;
            if (!headerWritten)
                lines.Add(QStringLiteral(" No Parameters"));
            // A blank line separates overloads only; none follows the last one.
            if (!rows.atEnd())
                lines.Add(QString());
        } while (!rows.atEnd());
        query->Close();
    } catch (const std::exception &) {
    }
}

namespace {

// The member listing of a package or an object type, headed by kind and quoted name.
void describeMembers(TOracleSession &session, const QString &kind, const QString &owner,
    const QString &packageName, TStringList &lines)
{
    lines.Clear();
    try {
        const auto query = NewDictionaryQuery(session, packageStatement());
        SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
        SetStringVariable(*query, QStringLiteral("pack_name"), packageName);
        query->Execute();
        RowCursor rows(*query);
        while (!rows.atEnd()) {
            // A member's rows share both the overload and the object name, so sameMember checks
            // both, plus the end of the rows.
            const QString overload = rows.row().overload, member = rows.row().last;
            auto sameMember = [&] {
                return !rows.atEnd() && rows.row().overload == overload
                    && rows.row().last == member;
            };
            // Same procedure-or-function choice as in DescribeProcedure, using the member's name.
            if (rows.row().position.trimmed() != u"0") {
                lines.Add(procedureLine(member));
                if (rows.row().placeholder())
                    rows.next();
            } else if (rows.row().returnValue()) {
                lines.Add(functionLine(member, rows.row()));
                rows.next();
            }
            bool headerWritten = false;
            while (sameMember()) {
                if (!headerWritten) {
                    addArgumentHeader(lines);
                    headerWritten = true;
                }
                addArgumentLine(rows.row(), lines);
                rows.next();
            }
            if (!headerWritten)
                lines.Add(QStringLiteral(" No Parameters"));
            // Each member, including the last, is followed by a blank line.
            lines.Add(QString());
        }
        query->Close();
        // The message appears only when no member produced any line.
        if (lines.Count() == 0)
            lines.Add(QStringLiteral("No Visible Procedures/Functions/Methods"));
        // The heading is inserted after the emptiness check so it is not counted. The result
        // starts, for example, with PACKAGE "SCOTT"."PKG" and then a blank line.
        lines.Insert(0, kind + u' ' + quotedPair(owner, packageName));
        lines.Insert(1, QString());
    } catch (const std::exception &) {
    }
}

} // namespace

void DescribePackage(
    TOracleSession &session, const QString &owner, const QString &packageName, TStringList &lines)
{
    describeMembers(session, QStringLiteral("PACKAGE"), owner, packageName, lines);
}

void DescribeTypeMethods(
    TOracleSession &session, const QString &owner, const QString &typeName, TStringList &lines)
{
    // Type methods are looked up like package members: the type name is bound as pack_name in
    // all_arguments.
    describeMembers(session, QStringLiteral("TYPE"), owner, typeName, lines);
}

void GetStoredSource(TOracleSession &session, const QString &owner, const QString &name,
    const QString &sourceType, TStringList &lines)
{
    lines.Clear();
    try {
        // rtrim strips each stored line's trailing blanks and line break. The rows come back in
        // line order, and each one goes through appendTextLines.
        const auto query = NewDictionaryQuery(session,
            crlf({ "select rtrim(text) as \"Text\"", "  from all_source s",
                "  where s.owner = :obj_owner", "    and s.name = :obj_name",
                "    and s.type = :source_type", "  order by line" }));
        SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
        SetStringVariable(*query, QStringLiteral("obj_name"), name);
        // sourceType is compared with all_source's type column, for example PACKAGE BODY against a
        // package's body.
        SetStringVariable(*query, QStringLiteral("source_type"), sourceType);
        query->Execute();
        while (!query->Eof()) {
            appendTextLines(query->FieldAsString(0), lines);
            query->Next();
        }
        query->Close();
    } catch (const std::exception &) {
    }
}

void GetViewSource(
    TOracleSession &session, const QString &owner, const QString &viewName, TStringList &lines)
{
    loadLongText(session,
        crlf({ "select text as \"Text\"", "  from all_views v", "  where v.owner = :obj_owner",
            "    and v.view_name = :obj_name" }),
        owner, viewName, lines, [](TOracleQuery &q) { return q.FieldAsString(0); });
}

void GetMViewQuery(
    TOracleSession &session, const QString &owner, const QString &name, TStringList &lines)
{
    // A materialized view's text is all_snapshots' query column, read the same way as a view's
    // text.
    loadLongText(session,
        crlf({ "select query as \"Text\"", "  from all_snapshots v", "  where v.owner = :obj_owner",
            "    and v.name = :obj_name" }),
        owner, name, lines, [](TOracleQuery &q) { return q.FieldAsString(0); });
}

void GetTriggerSource(
    TOracleSession &session, const QString &owner, const QString &triggerName, TStringList &lines)
{
    // The dictionary's description is the trigger's head from its name on (without the WHEN
    // clause, which has a column of its own); with TRIGGER in front, the WHEN clause and the body
    // it makes a statement that creates the trigger again when run.
    loadLongText(session,
        crlf({ "select description, when_clause, trigger_body", "  from all_triggers",
            "  where owner = :obj_owner", "    and trigger_name = :obj_name" }),
        owner, triggerName, lines, [](TOracleQuery &q) {
            // The trailing break of the head is trimmed, so WHEN and the body each start on a line
            // of their own. The CR LF breaks are split into separate entries by SetText in
            // loadLongText.
            const QString newLine = QStringLiteral("\r\n");
            QString text
                = QStringLiteral("CREATE OR REPLACE TRIGGER ") + trimmedEnd(q.FieldAsString(0));
            const QString when = q.FieldAsString(1).trimmed();
            // A blank WHEN clause adds no WHEN line.
            if (!when.isEmpty())
                text += newLine + QStringLiteral("WHEN (") + when + u')';
            return text + newLine + q.FieldAsString(2);
        });
}

} // namespace qd
