/*
 * Finds the names that follow a marker in a statement's lines, works out the name and type of the
 * object a CREATE statement makes, and fetches the statement under the caret. FindVariableRefs
 * walks the lines once and keeps a running count of single quotes, so a marker inside a string
 * literal is passed over. GetCreatedObjectName matches the joined words against a fixed table of
 * CREATE forms. GetStatementAtCaret runs the script parser in its at-caret mode and takes the
 * first statement of a counted kind. The functions share no state.
 */
#include "script/StatementText.h"

#include "script/KXScript.h"

namespace qd {

namespace {

// Without dotEndsName a full stop stays in the name, so the marker "&" before "a.b" yields "A.B";
// with it, the name is "A".
bool endsName(QChar c, bool dotEndsName)
{
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'(':
    case u')':
    case u',':
    case u'+':
    case u'-':
    case u'*':
    case u'/':
    case u'=':
    case u'\'':
    case u'"':
    case u';':
    case u'%':
    case u'|':
    case u'<':
    case u'>':
    case u'!':
        return true;
    case u'.':
        return dotEndsName;
    default:
        return false;
    }
}

// Only single quotes count, so a doubled '' inside a literal adds two and leaves the parity as it
// was.
qsizetype countQuotes(QStringView text)
{
    return text.count(u'\'');
}

} // namespace

void FindVariableRefs(const QString &marker, bool ignoreQuotes, bool dotEndsName,
    TStringList &names, int startLine, const TStringList &lines)
{
    names.Clear();
    if (marker.isEmpty())
        return;
    // A negative startLine is read as 0.
    startLine = qMax(startLine, 0);
    // Most statements of a script have no reference at all: they cost no counting of quotes.
    bool anyMarker = false;
    for (int l = startLine; l < lines.Count() && !anyMarker; ++l)
        anyMarker = lines[l].contains(marker);
    if (!anyMarker)
        return;
    // Quotes are counted once, as the search moves on: lines before startLine first.
    qsizetype quotes = 0;
    // Lines before startLine still set the parity, so a literal opened there and still open at
    // startLine hides the markers inside it.
    if (!ignoreQuotes) {
        for (int l = 0; l < qMin(startLine, lines.Count()); ++l)
            quotes += countQuotes(lines[l]);
    }
    for (int l = startLine; l < lines.Count(); ++l) {
        const QString &line = lines[l];
        qsizetype counted = 0; // quotes of this line are counted up to here
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = line.indexOf(marker, from);
            if (at < 0)
                break;
            if (!ignoreQuotes) {
                // Only the stretch since the last count is counted. counted stops at the marker,
                // so the marker and name are counted with the next stretch and no quote is counted
                // twice.
                quotes += countQuotes(QStringView(line).mid(counted, at - counted));
                counted = at;
            }
            qsizetype end = at + marker.size();
            while (end < line.size() && !endsName(line[end], dotEndsName))
                ++end;
            const qsizetype nameStart = at + marker.size();
            // Example with marker "&" on "x := 'a&b' || &c": the first "&" comes after one quote
            // (odd) and is skipped. The second comes after two (even) and adds "C".
            if ((ignoreQuotes || quotes % 2 == 0) && end > nameStart)
                names.Add(line.mid(nameStart, end - nameStart).toUpper());
            // The search moves at least one character on, even when the name is empty.
            from = qMax(end, at + 1);
        }
        // The rest of the line is counted too, so the parity carries into the next line.
        if (!ignoreQuotes)
            quotes += countQuotes(QStringView(line).mid(counted));
    }
}

QString GetCreatedObjectName(const TStringList &words)
{
    // Each word is followed by a blank, so a form matches whole words only. contains() finds it
    // anywhere in the text.
    QString joined;
    for (int k = 0; k < words.Count(); ++k)
        joined += words[k] + QLatin1Char(' ');
    struct Form {
        const char *text;
        int nameIndex;
    };
    // Order matters: "CREATE PACKAGE BODY X " also contains "CREATE PACKAGE ", so each BODY form
    // is listed before its shorter form. nameIndex counts the words of the form.
    static const Form forms[] = {
        { "CREATE PROCEDURE ", 2 },
        { "CREATE FUNCTION ", 2 },
        { "CREATE TRIGGER ", 2 },
        { "CREATE PACKAGE BODY ", 3 },
        { "CREATE PACKAGE ", 2 },
        { "CREATE LIBRARY ", 2 },
        { "CREATE TYPE BODY ", 3 },
        { "CREATE TYPE ", 2 },
        { "CREATE OR REPLACE PROCEDURE ", 4 },
        { "CREATE OR REPLACE FUNCTION ", 4 },
        { "CREATE OR REPLACE TRIGGER ", 4 },
        { "CREATE OR REPLACE PACKAGE BODY ", 5 },
        { "CREATE OR REPLACE PACKAGE ", 4 },
        { "CREATE OR REPLACE LIBRARY ", 4 },
        { "CREATE OR REPLACE TYPE BODY ", 5 },
        { "CREATE OR REPLACE TYPE ", 4 },
        { "CREATE VIEW ", 2 },
        { "CREATE FORCE VIEW ", 3 },
        { "CREATE OR REPLACE VIEW ", 4 },
        { "CREATE OR REPLACE FORCE VIEW ", 5 },
    };
    QString name;
    for (const Form &form : forms) {
        if (joined.contains(QLatin1String(form.text))) {
            // Fewer words than the form expects leave the name empty.
            if (form.nameIndex < words.Count())
                name = words[form.nameIndex];
            break;
        }
    }
    // Example: CREATE OR REPLACE PACKAGE BODY SCOTT.PKG(X gives words[5] = "SCOTT.PKG(X", then
    // "SCOTT.PKG" and then "PKG". Only the text up to the first dot is cut.
    const qsizetype paren = name.indexOf(u'(');
    if (paren >= 0)
        name.truncate(paren);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    return name;
}

QString GetKindObjectType(TKXStatementKind kind)
{
    switch (kind) {
    case skCreateProcedure:
        return QStringLiteral("PROCEDURE");
    case skCreateFunction:
        return QStringLiteral("FUNCTION");
    case skCreateTrigger:
        return QStringLiteral("TRIGGER");
    case skCreatePackage:
        return QStringLiteral("PACKAGE");
    case skCreatePackageBody:
        return QStringLiteral("PACKAGE BODY");
    case skCreateType:
        return QStringLiteral("TYPE");
    case skCreateTypeBody:
        return QStringLiteral("TYPE BODY");
    case skCreateView:
        return QStringLiteral("VIEW");
    default:
        return QString();
    }
}

void GetStatementAtCaret(
    const TStringList &text, TStringList &statementLines, int caretLine, int maxNested)
{
    TKXScript script;
    script.Parse(text, kpmAtCaret, caretLine, maxNested);
    // No statement found leaves statementLines as it was.
    if (script.StatementCount() == 0)
        return;
    // The first real statement: behind a nested-script call, the first of that script.
    for (script.First(); !script.Eof(); script.Next()) {
        // Kinds that IsCountedKind rejects are passed over, so a statement beyond them is taken.
        if (IsCountedKind(script.CurrentStatement().Kind)) {
            statementLines = script.CurrentStatement().Lines();
            return;
        }
    }
}

} // namespace qd
