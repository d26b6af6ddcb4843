/*
 * Resolves a name as a user typed it into an owner, an object, an optional sub-name and a database
 * link, finds the object's kind in the data dictionary, and dispatches to the description
 * routines. Resolution runs SplitObjectName, then ResolveSynonym and UserExists inside
 * ResolveObjectName, then GetObjectKind, then the switch in GetObjectDescription. GetObjectHint
 * instead dispatches a navigator node directly by the kind it is given. Every dictionary read is
 * built by NewDictionaryQuery and bound through SetStringVariable. QueryToLines and
 * FetchColumnLists turn query rows into text tables or parallel lists.
 */
#include "browsers/OracleDescribe.h"

#include "oracle/LogonString.h"
#include "oracle/OracleCI.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

#include <exception>

namespace qd {

namespace {

// Runs query and tells whether it returned a row.
bool hasRow(TOracleQuery &query)
{
    query.Execute();
    const bool found = !query.Eof();
    query.Close();
    return found;
}

} // namespace

std::unique_ptr<TOracleQuery> NewDictionaryQuery(TOracleSession &session, const QString &sql)
{
    // The session is passed by address to the query, so it should stay alive as long as the
    // returned query is used.
    auto query = std::make_unique<TOracleQuery>();
    query->SetSession(&session);
    query->SetStringFieldsOnly(true);
    query->SetReadBuffer(25);
    query->SQL().SetText(sql);
    return query;
}

void SetStringVariable(TOracleQuery &query, const QString &name, const QString &value)
{
    query.DeclareVariable(name, SQLT_STR);
    query.SetVariable(name, value);
}

// ---- Names ---------------------------------------------------------------------------------

void SplitObjectName(const QString &name, TStringList &parts, QChar separator)
{
    parts.Clear();
    const qsizetype n = name.size();
    qsizetype p = 0;
    // Example: scott."My.Tab".col splits into SCOTT, My.Tab and COL. The dot inside the quotes is
    // kept because a part only closes at a quote followed by a separator or by the end of the
    // name.
    while (p < n) {
        if (name.at(p) == u'"') {
            ++p;
            // The part ends at a closing quote that a separator follows or that ends the name.
            qsizetype end = p;
            // A quote not followed by the separator stays in the part, so "a"b" gives a"b. A quote
            // that is never closed runs the part to the end of the name.
            while (end < n
                && !(name.at(end) == u'"' && (end + 1 == n || name.at(end + 1) == separator)))
                ++end;
            parts.Add(name.mid(p, end - p));
            p = end + 1;
            // Skips the separator after a closing quote; when the quote ended the name, p already
            // equals n.
            if (p < n && name.at(p) == separator)
                ++p;
        } else {
            qsizetype end = name.indexOf(separator, p);
            if (end < 0)
                end = n;
            parts.Add(name.mid(p, end - p).toUpper());
            // Jumps past the separator; when none was found, end is n and p becomes n + 1, which
            // ends the loop. Adjacent separators give an empty part ("a..b" yields A, an empty
            // part, then B), while a trailing separator adds none.
            p = end + 1;
        }
    }
}

QString CurrentSchema(const TOracleSession &session)
{
    QString user = session.LogonUsername();
    QString mode;
    SplitConnectMode(user, mode);
    user = user.trimmed();
    // The size test keeps a lone quote character from counting as quoted: "Scott" gives Scott, and
    // scott gives SCOTT.
    if (user.size() >= 2 && user.startsWith(u'"') && user.endsWith(u'"'))
        return user.mid(1, user.size() - 2);
    return user.toUpper();
}

void ResolveSynonym(TOracleSession &session, bool includePublic, const QString &synonymName,
    const QString &schema, QString &tableOwner, QString &tableName, QString &dbLink)
{
    QStringList text { QStringLiteral("select table_owner, table_name, db_link"),
        QStringLiteral("  from all_synonyms"), QStringLiteral("  where synonym_name = :syn") };
    text << (includePublic ? QStringLiteral("    and owner in ('PUBLIC', :schema)")
                           : QStringLiteral("    and owner = :schema"));
    // decode ranks the schema's own synonym 0 and PUBLIC 1, so the private one comes first and
    // only that first row is read below.
    text << QStringLiteral("  order by decode(owner, 'PUBLIC', 1, 0) asc");
    const auto query = NewDictionaryQuery(session, text.join(QStringLiteral("\r\n")));
    SetStringVariable(*query, QStringLiteral("syn"), synonymName);
    SetStringVariable(*query, QStringLiteral("schema"), schema);
    query->Execute();
    // Outputs are written only on a hit, which is how callers detect a missing synonym: objectName
    // is still empty.
    if (!query->Eof()) {
        tableOwner = query->FieldAsString(0);
        tableName = query->FieldAsString(1);
        dbLink = query->FieldAsString(2);
    }
    query->Close();
}

bool UserExists(TOracleSession &session, const QString &schema)
{
    const auto query = NewDictionaryQuery(
        session, QStringLiteral("select * from all_users where username = :schema"));
    SetStringVariable(*query, QStringLiteral("schema"), schema);
    return hasRow(*query);
}

void ResolveObjectName(TOracleSession &session, const QString &name, QString &owner,
    QString &objectName, QString &subName, QString &dbLink)
{
    TStringList parts;
    SplitObjectName(name, parts, u'.');
    const QString schema = CurrentSchema(session);
    // An empty name yields no parts and clears all four outputs, whereas "." yields one empty part
    // instead.
    if (parts.Count() == 0) {
        owner.clear();
        objectName.clear();
        subName.clear();
        dbLink.clear();
    } else if (parts.Count() == 1) {
        // Example: emp with a public synonym EMP for SCOTT.EMP sets owner SCOTT and object EMP.
        // With no synonym, the object is taken as EMP of the session's schema.
        ResolveSynonym(session, true, parts[0], schema, owner, objectName, dbLink);
        subName.clear();
        if (objectName.isEmpty()) {
            owner = schema;
            objectName = parts[0];
            dbLink.clear();
        }
    } else if (parts.Count() == 2 && UserExists(session, parts[0])) {
        // Two parts whose first part names an existing user are read as owner.object. The
        // UserExists query runs only when there are exactly two parts.
        ResolveSynonym(session, false, parts[1], schema, owner, objectName, dbLink);
        if (objectName.isEmpty()) {
            objectName = parts[1];
            dbLink.clear();
        }
        owner = parts[0];
        subName.clear();
    } else if (parts.Count() == 2) {
        // The first part names an object of the own schema, the second its column, attribute
        // or packaged procedure.
        ResolveSynonym(session, true, parts[0], schema, owner, objectName, dbLink);
        if (objectName.isEmpty()) {
            owner = schema;
            objectName = parts[0];
            dbLink.clear();
        }
        subName = parts[1];
    } else {
        ResolveSynonym(session, false, parts[1], schema, owner, objectName, dbLink);
        owner = parts[0];
        subName = parts[2];
        if (objectName.isEmpty()) {
            objectName = parts[1];
            dbLink.clear();
        }
    }
}

quint8 GetObjectKind(TOracleSession &session, const QString &owner, const QString &name)
{
    const auto query = NewDictionaryQuery(session,
        QStringLiteral(
            "select object_type from all_objects where owner = :schema and object_name = :obj"));
    SetStringVariable(*query, QStringLiteral("schema"), owner);
    SetStringVariable(*query, QStringLiteral("obj"), name);
    query->Execute();
    if (query->Eof()) {
        query->Close();
        return DescribeUnknown;
    }
    // A package or type and its body share the name, and so do a materialized view and its
    // table; the rows come in no order, so neither the body nor the table may decide.
    QString type;
    // Trace: rows PACKAGE BODY then PACKAGE give type PACKAGE, since a body does not set decided.
    // Rows TABLE then MATERIALIZED VIEW set materialized and return ooMView. Rows holding only
    // TYPE BODY leave type as TYPE BODY, which the table below does not list, so the result is
    // DescribeUnsupported.
    bool decided = false, materialized = false;
    while (!query->Eof()) {
        const QString rowType = query->FieldAsString(0);
        materialized = materialized || rowType == QLatin1String("MATERIALIZED VIEW")
            || rowType == QLatin1String("SNAPSHOT");
        if (!decided) {
            type = rowType;
            decided = !rowType.endsWith(QLatin1String(" BODY"));
        }
        query->Next();
    }
    query->Close();
    if (materialized)
        return ooMView;
    static const std::pair<const char *, quint8> kinds[]
        = { { "TABLE", ooTable }, { "TABLE PARTITION", ooTable }, { "VIEW", ooView },
              { "SNAPSHOT", ooMView }, { "MATERIALIZED VIEW", ooMView }, { "PACKAGE", ooPackage },
              { "PROCEDURE", ooProcedure }, { "FUNCTION", ooFunction }, { "TRIGGER", ooTrigger },
              { "TYPE", ooType }, { "SEQUENCE", ooSequence } };
    for (const auto &[text, kind] : kinds)
        if (type == QLatin1String(text))
            return kind;
    return DescribeUnsupported;
}

// ---- Entry points --------------------------------------------------------------------------

quint8 GetObjectDescription(TOracleSession &session, const QString &name, bool queryOnly,
    bool withPrimaryKey, TStringList &lines, bool &isQuery, QString &owner, QString &objectName,
    QString &subName, QString &dbLink)
{
    ResolveObjectName(session, name, owner, objectName, subName, dbLink);
    // isQuery is cleared before the kind lookup, so every path except the queryOnly branch leaves
    // it false. An error thrown during resolution leaves it untouched.
    isQuery = false;
    const quint8 kind = GetObjectKind(session, owner, objectName);
    switch (kind) {
    case ooTable:
    case ooView:
    case ooMView:
        if (queryOnly) {
            lines.SetText(kind == ooTable ? TableColumnsQuery(withPrimaryKey)
                    : kind == ooView      ? ViewColumnsQuery()
                                          : MViewColumnsQuery());
            isQuery = true;
        } else if (kind == ooTable) {
            DescribeTableColumns(session, owner, objectName, lines);
        } else if (kind == ooView) {
            DescribeViewColumns(session, owner, objectName, lines);
        } else {
            DescribeMViewColumns(session, owner, objectName, lines);
        }
        break;
    case ooPackage:
        if (subName.isEmpty()) {
            DescribePackage(session, owner, objectName, lines);
        } else {
            QString hint;
            // For a packaged routine, subName is the routine and objectName the package; the hint
            // that DescribeProcedure fills is discarded here.
            DescribeProcedure(session, owner, subName, objectName, lines, hint);
        }
        break;
    case ooProcedure:
    case ooFunction: {
        QString hint;
        DescribeProcedure(session, owner, objectName, QString(), lines, hint);
        break;
    }
    case ooTrigger:
        DescribeTrigger(session, owner, objectName, lines);
        break;
    case ooType:
        DescribeType(session, owner, objectName, lines);
        break;
    case ooSequence: {
        QString hint;
        DescribeSequence(session, owner, objectName, lines, hint);
        break;
    }
    case DescribeUnsupported:
        lines.Add(QStringLiteral("Unsupported object ") + name);
        break;
    case DescribeUnknown:
        lines.Add(QStringLiteral("Unknown object ") + name);
        break;
    // ooBuiltin and any other kind add nothing to lines. The kind is still returned, so the caller
    // can tell what was found.
    default:
        break;
    }
    return kind;
}

void GetObjectHint(TOracleSession &session, const QString &owner, const QString &name,
    const QString &subName, quint8 kind, quint8 subKind, QString &hint)
{
    // result starts empty and is copied to hint at the end, so a node that no branch matches gets
    // an empty hint. The scratch lines written by the describing calls are dropped.
    QString result;
    TStringList scratch;
    if ((kind == ooTable || kind == ooView || kind == ooMView) && subKind == osoColumn)
        GetColumnHint(session, owner, name, subName, result);
    else if (kind == ooPackage && subKind == osoSubProcedure)
        DescribeProcedure(session, owner, subName, name, scratch, result);
    else if (kind == ooProcedure || kind == ooFunction)
        DescribeProcedure(session, owner, name, QString(), scratch, result);
    else if (kind == ooType && subKind == osoAttribute)
        GetAttributeHint(session, owner, name, subName, result);
    else if (kind == ooBuiltin)
        DescribeProcedure(session, owner, name, QStringLiteral("STANDARD"), scratch, result);
    else if (kind == ooSequence)
        DescribeSequence(session, owner, name, scratch, result);
    hint = result;
}

// ---- Shared routines -----------------------------------------------------------------------

void QueryToLines(TOracleQuery &query, bool withHeader, TStringList &lines)
{
    // Columns are as wide as their described size, which the statements choose with substr,
    // lpad and rpad. A name straight from the dictionary is described as 128 characters: such a
    // column is narrowed to its longest value or heading, so the columns after it stay in view.
    constexpr int FittedAbove = 32;
    try {
        query.Execute();
        const int n = query.FieldCount();
        QList<int> widths;
        for (int i = 0; i < n; ++i)
            widths.append(qMax(0, query.FieldSize(i)));
        QList<QStringList> rows;
        // A fetch that fails still leaves the rows before it written, as they came.
        std::exception_ptr failed;
        // All rows are gathered before any line is written, because a fitted width depends on
        // every value.
        try {
            while (!query.Eof()) {
                QStringList row;
                for (int i = 0; i < n; ++i)
                    row.append(query.FieldAsString(i));
                rows.append(row);
                query.Next();
            }
        } catch (...) {
            failed = std::current_exception();
        }
        for (int i = 0; i < n; ++i) {
            // Example: a 128-character name column whose longest value has 7 characters and whose
            // heading is TABLE_NAME (10) gets width 10. A 20-character column stays 20 however
            // short its values are.
            if (widths[i] <= FittedAbove)
                continue;
            qsizetype used = withHeader ? query.FieldName(i).size() : 0;
            for (const QStringList &row : rows)
                used = qMax(used, row[i].size());
            widths[i] = int(qMin<qsizetype>(widths[i], used));
        }
        auto cell = [](const QString &text, int width) {
            // Truncation is on: with width 3, ABCD becomes " ABC" and A becomes " A  ".
            return u' ' + text.leftJustified(width, u' ', true);
        };
        if (withHeader) {
            QString header, underline;
            for (int i = 0; i < n; ++i) {
                header += cell(query.FieldName(i), widths[i]);
                underline += u' ' + QString(widths[i], u'-');
            }
            lines.Add(header);
            lines.Add(underline);
        }
        for (const QStringList &row : rows) {
            QString line;
            for (int i = 0; i < n; ++i)
                line += cell(row[i], widths[i]);
            lines.Add(line);
        }
        if (failed)
            std::rethrow_exception(failed);
        // On success the query is closed here. A rethrown fetch error skips this line and is
        // closed once in the catch below.
        query.Close();
    } catch (...) {
        query.Close();
        throw;
    }
}

void FetchColumnLists(TOracleSession &session, const QString &owner, const QString &objectName,
    const TStringList &sql, TStringList &names, TStringList &notNulls, TStringList &types)
{
    const auto query = NewDictionaryQuery(session, sql.Text());
    SetStringVariable(*query, QStringLiteral("obj_name"), objectName);
    SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
    query->Execute();
    // The form is chosen by the column count alone: three columns mean the plain form, and any
    // other count is read as the four-column primary-key form.
    const bool plain = query->FieldCount() == 3;
    while (!query->Eof()) {
        if (plain) {
            names.Add(query->FieldAsString(0));
            types.Add(query->FieldAsString(1));
            notNulls.Add(query->FieldAsString(2));
        } else {
            // A key column is one whose first field is not blank after trimming.
            const bool key = !query->FieldAsString(0).trimmed().isEmpty();
            names.AddInteger(query->FieldAsString(1), key ? 1 : 0);
            types.Add(query->FieldAsString(2));
            notNulls.Add(query->FieldAsString(3));
        }
        query->Next();
    }
    // The three lists are appended to, not cleared, and stay parallel: entry i of each describes
    // the same column.
    query->Close();
}

} // namespace qd
