// Labelled properties of triggers and sequences, the attribute table of an object type and the
// type of one attribute.

#include "browsers/OracleDescribe.h"

#include "oracle/OracleQuery.h"

#include <QStringList>

namespace qd {

namespace {

// The statement lines are joined with CR LF.
QString crlf(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// An attribute's type: its name, a blank, and the length (RAW, CHAR, VARCHAR, VARCHAR2) or the
// precision and scale (NUMBER, FLOAT; three blanks without a precision) in parentheses.
const QStringList attributeType = {
    QStringLiteral("substr(attr_type_name||' '"),
    QStringLiteral("          ||decode(attr_type_name,'DATE'    ,null"),
    QStringLiteral("                               ,'LONG'    ,null"),
    QStringLiteral("                               ,'LONG RAW',null"),
    QStringLiteral("                               ,'BLOB'    ,null"),
    QStringLiteral("                               ,'CLOB'    ,null"),
    QStringLiteral(
        "                               ,'RAW'     ,decode(length,null,null,'('||length||')')"),
    QStringLiteral(
        "                               ,'CHAR'    ,decode(length,null,null,'('||length||')')"),
    QStringLiteral(
        "                               ,'VARCHAR' ,decode(length,null,null,'('||length||')')"),
    QStringLiteral(
        "                               ,'VARCHAR2',decode(length,null,null,'('||length||')')"),
    QStringLiteral("                               ,'NUMBER'  ,decode(precision,null,'   '"),
    QStringLiteral("                                                "
                   ",'('||precision||decode(scale,null,null,','||scale)||')')"),
    QStringLiteral("                               ,'FLOAT'  ,decode(precision,null,'   '"),
    QStringLiteral("                                                "
                   ",'('||precision||decode(scale,null,null,','||scale)||')')"),
    QStringLiteral("                               ), 1, 30) as \"Type\""),
};

// The first attribute-type entry is joined to the name column, so the decode becomes the second
// select column. The empty entry only adds a blank line before from. For example, NUMBER with
// precision 10 and scale 2 becomes "NUMBER (10,2)", and substr keeps at most 30 characters.
QString typeStatement()
{
    QStringList text;
    text << QStringLiteral("select attr_name as \"Name\",")
         << QStringLiteral("       ") + attributeType[0];
    text << attributeType.mid(1);
    text << QString() << QStringLiteral("  from all_type_attrs")
         << QStringLiteral("  where owner = :type_owner")
         << QStringLiteral("    and type_name = :type_name")
         << QStringLiteral("  order by attr_no");
    return crlf(text);
}

// The same type expression stands alone here, so field 0 is the attribute's type text.
QString attributeHintStatement()
{
    QStringList text;
    text << QStringLiteral("select ") + attributeType[0];
    text << attributeType.mid(1);
    text << QString() << QStringLiteral("  from all_type_attrs")
         << QStringLiteral("  where owner = :type_owner")
         << QStringLiteral("    and type_name = :type_name")
         << QStringLiteral("    and attr_name = :attr_name")
         << QStringLiteral("  order by attr_no");
    return crlf(text);
}

// Runs query and, when a row comes back, adds one line per label: the label, then the text of
// the field of the given index. True when there was a row.
bool addLabelledLines(TOracleQuery &query,
    std::initializer_list<std::pair<const char *, int>> labels, TStringList &lines)
{
    // Executes the query itself, so the caller must bind its variables first. Only the first row
    // is read, and the lines follow the order of the labels, not the order of the columns.
    query.Execute();
    const bool found = !query.Eof();
    if (found)
        for (const auto &[label, field] : labels)
            lines.Add(QLatin1String(label) + query.FieldAsString(field));
    return found;
}

} // namespace

void DescribeTrigger(
    TOracleSession &session, const QString &owner, const QString &triggerName, TStringList &lines)
{
    lines.Clear();
    try {
        const auto query = NewDictionaryQuery(session,
            crlf({ QStringLiteral("select trigger_name, trigger_type, triggering_event,"),
                QStringLiteral("    '\"'||table_owner||'\".\"'||table_name||'\"' as base_table,"),
                QStringLiteral("    column_name, referencing_names, when_clause, status"),
                QStringLiteral("  from all_triggers"), QStringLiteral("  where owner = :obj_owner"),
                QStringLiteral("    and trigger_name = :obj_name") }));
        SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
        SetStringVariable(*query, QStringLiteral("obj_name"), triggerName);
        // The Status line comes from field 7 but is shown second, straight after the name.
        addLabelledLines(*query,
            { { "Trigger Name:     ", 0 }, { "Status:           ", 7 }, { "Base Table:       ", 3 },
                { "Trigger Type:     ", 1 }, { "Triggering Event: ", 2 },
                { "Fire On Columns:  ", 4 }, { "When:             ", 6 },
                { "Referencing:      ", 5 } },
            lines);
        query->Close();
    } catch (const std::exception &) {
    }
}

void DescribeType(
    TOracleSession &session, const QString &owner, const QString &typeName, TStringList &lines)
{
    lines.Clear();
    try {
        const auto query = NewDictionaryQuery(session, typeStatement());
        SetStringVariable(*query, QStringLiteral("type_owner"), owner);
        SetStringVariable(*query, QStringLiteral("type_name"), typeName);
        QueryToLines(*query, true, lines);
        // Header and dashes alone: the type has no attributes.
        if (lines.Count() == 2)
            lines.Clear();
        // This also covers a query that produced no lines at all.
        if (lines.Count() == 0)
            lines.Add(QStringLiteral("No Attributes"));
        // The heading is inserted after the checks, so it never counts toward them.
        lines.Insert(
            0, QStringLiteral("TYPE \"") + owner + QStringLiteral("\".\"") + typeName + u'"');
        lines.Insert(1, QString());
    } catch (const std::exception &) {
    }
}

void GetAttributeHint(TOracleSession &session, const QString &owner, const QString &typeName,
    const QString &attributeName, QString &hint)
{
    // No try block here, unlike the other describers, so errors from the query reach the caller.
    // The hint stays empty when no attribute matches.
    hint.clear();
    const auto query = NewDictionaryQuery(session, attributeHintStatement());
    SetStringVariable(*query, QStringLiteral("type_owner"), owner);
    SetStringVariable(*query, QStringLiteral("type_name"), typeName);
    SetStringVariable(*query, QStringLiteral("attr_name"), attributeName);
    query->Execute();
    if (!query->Eof())
        hint = query->FieldAsString(0);
    query->Close();
}

void DescribeSequence(TOracleSession &session, const QString &owner, const QString &sequenceName,
    TStringList &lines, QString &hint)
{
    lines.Clear();
    try {
        const auto query = NewDictionaryQuery(session,
            crlf({ QStringLiteral("select sequence_name, last_number, min_value, max_value,"),
                QStringLiteral("    increment_by, cycle_flag, order_flag, cache_size"),
                QStringLiteral("  from all_sequences"),
                QStringLiteral("  where sequence_owner = :obj_owner"),
                QStringLiteral("    and sequence_name = :obj_name") }));
        SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
        SetStringVariable(*query, QStringLiteral("obj_name"), sequenceName);
        // The query is still open after addLabelledLines, so last_number can be read for the hint.
        // The hint is set only when the sequence was found.
        if (addLabelledLines(*query,
                { { "Sequence Name: ", 0 }, { "Last Value:    ", 1 }, { "Min Value:     ", 2 },
                    { "Max Value:     ", 3 }, { "Increment By:  ", 4 }, { "Cycle?:        ", 5 },
                    { "Force Order?:  ", 6 }, { "Cache:         ", 7 } },
                lines))
            hint = query->FieldAsString(1);
        query->Close();
    } catch (const std::exception &) {
    }
}

} // namespace qd
