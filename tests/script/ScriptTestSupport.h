/*
 * Helpers that turn a parsed TKXScript into plain SplitStatement values, so split results can be
 * compared with EXPECT_EQ and printed readably when they differ. splitText and splitWholeText each
 * build a script, set its current directory, and parse either a TStringList or the whole QString.
 * They then walk it from First to Eof, copying each statement's kind, lines, first line and start
 * column, and Clear the script before returning. The conversion helpers move text between
 * TStringList and QStringList, and writeFile puts script files on disk for tests that read them.
 */
#pragma once

#include "script/KXScript.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

namespace qd::test {

// One statement as the tests compare it.
struct SplitStatement {
    TKXStatementKind kind;
    QStringList lines;
    int firstLine = 0;
    int startColumn = 0;

    // Comparing every field lets one test catch a wrong kind, a wrong line split or a wrong start
    // position.
    bool operator==(const SplitStatement &) const = default;
};

// GoogleTest calls this overload when a comparison of SplitStatement values fails, so a failure
// shows the kind as a number and the lines joined by "|".
inline void PrintTo(const SplitStatement &s, std::ostream *os)
{
    *os << "{kind " << int(s.kind) << ", [" << s.lines.join(QStringLiteral("|")).toStdString()
        << "], line " << s.firstLine << ", column " << s.startColumn << '}';
}

inline QStringList toQStringList(const TStringList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result << list[i];
    return result;
}

inline TStringList toStringList(const QString &text)
{
    TStringList list;
    // SetText splits the text into lines, so "a\nb" becomes two entries.
    list.SetText(text);
    return list;
}

// Walks a parsed script from First to Eof.
inline std::vector<SplitStatement> walk(TKXScript &script)
{
    std::vector<SplitStatement> result;
    for (script.First(); !script.Eof(); script.Next()) {
        const TKXStatement &s = script.CurrentStatement();
        // The statement's lines are copied here, while it is still current.
        result.push_back(
            SplitStatement { s.Kind, toQStringList(s.Lines()), s.FirstLine, s.StartColumn });
    }
    return result;
}

// Splits text with the given mode and caret line.
inline std::vector<SplitStatement> splitText(const QString &text, int mode = kpmAll,
    int caretLine = 0, const QString &currentDir = QString())
{
    TKXScript script;
    script.SetCurrentDir(currentDir);
    TStringList lines = toStringList(text);
    script.Parse(lines, mode, caretLine, 5);
    auto result = walk(script);
    // Clear runs only after walk has copied everything it needs from the statements.
    script.Clear();
    return result;
}

// The same with the text given whole, as the runner hands it over.
inline std::vector<SplitStatement> splitWholeText(const QString &text, int mode = kpmAll,
    int caretLine = 0, const QString &currentDir = QString())
{
    TKXScript script;
    script.SetCurrentDir(currentDir);
    script.Parse(text, mode, caretLine, 5);
    auto result = walk(script);
    script.Clear();
    return result;
}

inline void writeFile(const QString &path, const QString &text)
{
    // Creates the parent folder first so the path can point into folders that do not exist yet; if
    // the file then cannot be opened, nothing is written and nothing is reported.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

} // namespace qd::test
