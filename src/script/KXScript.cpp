/*
 * Turns script text into a linked chain of statement records and walks it. Parse wraps the text in
 * TScriptLines and hands it to split. For each statement, split collects the first words,
 * classifies them and lets the rule for that kind consume lines and add prepared line spans. If
 * the caret mode keeps the statement, split appends its word spans and a record through take.
 * Records live in blocks the script owns, so pointers in the chain stay valid until Clear. When
 * First or Next reaches an "@", "@@" or START record, loadNested splits that file and splices its
 * chain right behind the record, so nested statements are met in order.
 */
#include "script/KXScript.h"

#include "script/KXException.h"
#include "script/ScriptFiles.h"
#include "script/ScriptLines.h"
#include "script/StatementClassifier.h"
#include "script/StatementRules.h"

#include <limits>

namespace qd {

namespace {

// At most this many leading words are collected per statement; they decide its kind and become its
// word spans.
constexpr int SplitWords = 6;

// Statement records are made in blocks of this many, so that a long script does not ask for
// memory once per statement.
constexpr int RecordsPerBlock = 256;

} // namespace

// Frees every record block, so Head, Current and any record pointer handed out before dangle
// afterwards; the script path, current directory and nesting limit are kept.
void TKXScript::Clear()
{
    m_records.clear();
    m_recordsUsed = 0;
    m_head = nullptr;
    m_current = nullptr;
    m_statementCount = 0;
    m_commandCount = 0;
    m_queryCount = 0;
    m_eof = true;
    m_currentStatement = TKXStatement();
}

void TKXScript::Parse(const QString &text, int mode, int caretLine, int maxNested)
{
    TScriptLines lines(text);
    parse(lines, mode, caretLine, maxNested);
}

void TKXScript::Parse(const TStringList &lines, int mode, int caretLine, int maxNested)
{
    TScriptLines scriptLines(lines);
    parse(scriptLines, mode, caretLine, maxNested);
}

void TKXScript::parse(TScriptLines &lines, int mode, int caretLine, int maxNested)
{
    // Clearing first means a second Parse drops the former chain entirely.
    Clear();
    m_maxNested = maxNested;
    SplitContext context;
    context.mode = mode;
    context.caretLine = caretLine;
    context.scriptDir = m_currentDir;
    m_head = split(lines, context).head;
    // Once one command and two queries are counted the answer cannot change, so no nested file
    // needs to be read yet.
    if (countsSettled())
        return;
    // Reading ahead (nested scripts included) tells the runner whether the run shows a grid.
    First();
    // Each Next loads the nested script behind the current record before stepping, so this loop
    // reads files and may throw EKXException; Current is left where it stopped, and First restarts
    // the walk.
    while (!m_eof && !countsSettled())
        Next();
}

std::vector<TKXStatementExtent> TKXScript::Outline(const QString &text)
{
    std::vector<TKXStatementExtent> extents;
    TScriptLines lines(text);
    // A throwaway script with the default kpmAll context, so every statement is taken; its records
    // die with it and only the extents are returned.
    TKXScript script;
    // Nested scripts are not read here, so their nesting cannot fail.
    script.m_maxNested = std::numeric_limits<int>::max();
    SplitContext context;
    context.extents = &extents;
    script.split(lines, context);
    return extents;
}

void TKXScript::First()
{
    // Loading before pointing at the head means that, when the head is a script call, its file's
    // statements already follow it.
    if (m_head)
        loadNested(m_head);
    setCurrent(m_head);
}

void TKXScript::Next()
{
    // Past the end, Next keeps Eof set instead of failing.
    if (!m_current) {
        setCurrent(nullptr);
        return;
    }
    // Loading first makes the step land on the nested file's first statement rather than on the
    // call's former successor.
    loadNested(m_current);
    setCurrent(m_current->Next);
}

void TKXScript::setCurrent(TKXStatement *record)
{
    m_current = record;
    m_eof = record == nullptr;
    m_currentStatement = record ? *record : TKXStatement();
}

// Each pass reads words from line i at startColumn, classifies them and lets the kind's rule add
// prepared line spans and return its line count. The mark taken before the rule lets the spans of
// a statement the mode rejects be rewound, so only kept statements leave spans in the shared text.
TKXScript::Chain TKXScript::split(TScriptLines &lines, const SplitContext &context)
{
    Chain chain;
    const int n = lines.Count();
    int i = 0;
    int startColumn = 0;
    // The words are read where they stand, in the script's text.
    TStatementWordSpans spans;
    QStringView words[SplitWords];
    while (i < n) {
        // Kinds whose rule returns no count (describe, script calls, spool, run buffer, command)
        // use exactly one line.
        int lineCount = 1;
        CollectStatementWords(lines, SplitWords, i, startColumn, spans);
        const int wordCount = spans.count();
        if (wordCount == 0)
            break; // the rest of the script is blank
        if (spans.lineOffset > 0) {
            // The text behind a closed comment was blank: the statement starts on a later line,
            // at its start.
            i += spans.lineOffset;
            startColumn = 0;
        }
        for (int k = 0; k < wordCount; ++k)
            words[k] = spans.word(k);
        const TKXStatementKind kind = ClassifyWords(words, wordCount);
        // A statement behind a comment closed on its line is read from there on; the command
        // rule keeps the whole line, with the comment's text as blanks.
        if (startColumn > 0 && kind != skBlockComment && kind != skCommand)
            lines.CutStart(i, startColumn);
        const TScriptLines::Mark mark = lines.Position();
        switch (kind) {
        case skSelect:
        case skUpdate:
        case skInsert:
        case skDelete:
        case skMerge:
        case skOtherSQL:
        case skCreateType:
        case skCreateView:
            lineCount = SqlStatementRule(lines, i);
            break;
        case skPLSQLBlock:
        case skCreateProcedure:
        case skCreateFunction:
        case skCreateTrigger:
        case skCreatePackage:
        case skCreatePackageBody:
        case skCreateTypeBody:
            lineCount = PlsqlStatementRule(lines, i);
            break;
        case skExecute:
            lineCount = ExecuteRule(lines, i, words[0]);
            break;
        case skDescribe: {
            // The name is taken only when the second word stands on the statement's own line; a
            // bare DESCRIBE still gets one empty line, so Line(0) exists.
            const bool named = wordCount > 1 && spans.spans[1].lineIndex == i;
            if (named)
                lines.AddUpper(words[1]);
            else
                lines.Add(QStringView());
            break;
        }
        case skRunScript:
        case skRunScriptRelative:
        case skStartScript:
            // Level 1 is the top-level script: with maxNested 3, a call inside a level-3 script
            // throws here, before any file is read; for nested files the throw comes out of First
            // or Next.
            if (m_maxNested <= context.level)
                throw EKXException(
                    QStringLiteral("Maximum level of nested scripts (%1) has been exceeded")
                        .arg(m_maxNested));
            lines.Add(ScriptCallName(lines[i], kind));
            break;
        case skSpool:
            lines.Add(SpoolFileName(lines[i], m_currentDir));
            break;
        case skRunBuffer:
            lines.Add(u"/");
            break;
        case skShowErrors:
        case skVariable:
        case skAccept:
        case skDefine:
        case skConnect:
            // Passwords are case-sensitive: a CONNECT keeps what was typed.
            lineCount = TokenRule(lines, i, kind == skConnect);
            break;
        case skPrompt:
            lineCount = PromptRule(lines, i, words[0]);
            break;
        case skCommand:
            if (startColumn > 0) {
                const QStringView line = lines[i];
                // qMin guards a startColumn past the end of a short line.
                const qsizetype blanks = qMin<qsizetype>(startColumn, line.size());
                const qsizetype begin = lines.BeginPrepared();
                for (qsizetype k = 0; k < blanks; ++k)
                    lines.Append(QChar(u' '));
                lines.Append(line.mid(blanks));
                lines.EndPrepared(begin);
            } else {
                lines.Add(lines[i]);
            }
            break;
        case skBlockComment:
            // Continuing skips the reset of startColumn at the loop's end, so the column
            // BlockCommentRule leaves there is where the next pass starts.
            BlockCommentRule(lines, i, lineCount, startColumn);
            i += lineCount;
            continue;
        case skNone:
        case skReserved9:
        case skLineComment:
        case skRemark:
            // Comments and unclassified lines advance one line and make no record.
            startColumn = 0;
            i += lineCount;
            continue;
        }
        if (isTaken(context, i, lineCount)) {
            const int lineSpans = lines.AddedSince(mark);
            // Only the words on the statement's own lines are its words.
            const int lastLine = i + qMax(lineCount, 1) - 1;
            int kept = 0;
            while (kept < wordCount && spans.spans[kept].lineIndex <= lastLine)
                ++kept;
            // Word spans are added after the line spans, matching the layout TKXStatement reads:
            // lines from FirstSpan, then words.
            for (int k = 0; k < kept; ++k)
                lines.Add(words[k]);
            take(chain, context, kind, lines, mark.spans, lineSpans, kept, i, startColumn);
            if (context.extents)
                context.extents->push_back({ kind, i, startColumn, lineCount });
        } else {
            lines.Rewind(mark);
        }
        startColumn = 0;
        i += lineCount;
    }
    return chain;
}

bool TKXScript::isTaken(const SplitContext &context, int firstLine, int lineCount)
{
    if (context.nested)
        return true;
    const int caret = context.caretLine;
    if (context.mode == kpmAtCaret)
        return firstLine <= caret && caret < firstLine + lineCount;
    if (context.mode == kpmFromCaret)
        return caret < firstLine + lineCount;
    return true;
}

TKXStatement *TKXScript::newRecord()
{
    // Blocks never move once allocated (only the vector of pointers grows), so record pointers
    // stay stable; the 257th record opens a second block at slot 0.
    if (m_records.empty() || m_recordsUsed == RecordsPerBlock) {
        m_records.push_back(std::make_unique<TKXStatement[]>(RecordsPerBlock));
        m_recordsUsed = 0;
    }
    return &m_records.back()[m_recordsUsed++];
}

void TKXScript::take(Chain &chain, const SplitContext &context, TKXStatementKind kind,
    const TScriptLines &lines, size_t firstSpan, int lineSpans, int wordSpans, int firstLine,
    int startColumn)
{
    TKXStatement *record = newRecord();
    record->Kind = kind;
    record->Text = lines.SharedText();
    record->FirstSpan = int(firstSpan);
    record->LineSpanCount = lineSpans;
    record->WordSpanCount = wordSpans;
    // Nested records take the top-level call's position, so each statement of a nested file points
    // back at the "@" line.
    record->FirstLine = context.nested ? context.firstLine : firstLine;
    record->StartColumn = context.nested ? context.startColumn : startColumn;
    record->Nested = context.nested;
    record->Level = context.level;
    record->ScriptDir = context.scriptDir;
    if (chain.tail)
        chain.tail->Next = record;
    else
        chain.head = record;
    chain.tail = record;

    if (IsCountedKind(kind))
        ++m_statementCount;
    if (IsCommandKind(kind))
        ++m_commandCount;
    if (IsQueryKind(kind))
        ++m_queryCount;
}

void TKXScript::loadNested(TKXStatement *record)
{
    // The Loaded flag keeps a call from being spliced twice when First or Next meets it again.
    if (!IsScriptCallKind(record->Kind) || record->Loaded)
        return;
    const QString name = record->LineCount() > 0 ? record->Line(0).trimmed().toString() : QString();
    if (name.isEmpty())
        return;
    const QString file = ResolveScriptFile(record->Kind, name, record->ScriptDir, m_scriptPath);
    // The directory is changed and not restored, so later "@@" resolution by callers sees the last
    // file read.
    m_currentDir = DirectoryOf(file);
    TScriptLines fileLines(ReadScriptText(file));

    SplitContext context;
    context.level = record->Level + 1;
    context.nested = true;
    context.firstLine = record->FirstLine;
    context.startColumn = record->StartColumn;
    context.scriptDir = m_currentDir;
    const Chain chain = split(fileLines, context);
    // An empty file leaves Loaded false, so a later First or Next reads it again.
    if (!chain.head)
        return;
    record->Loaded = true;
    // Chain A -> @x -> B, with x holding C and D, becomes A -> @x -> C -> D -> B.
    chain.tail->Next = record->Next;
    record->Next = chain.head;
}

} // namespace qd
