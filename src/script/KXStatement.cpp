/*
 * Classifies statement kinds for the script's counters and reads a record's lines and words out of
 * its shared script text. A record's spans sit consecutively from FirstSpan, lines first, so word
 * k is at FirstSpan + LineSpanCount + k.
 */
#include "script/KXStatement.h"

#include "script/StatementClassifier.h"

namespace qd {

bool IsCommandKind(TKXStatementKind kind)
{
    // skSelect, skDescribe, skCommand, VARIABLE, ACCEPT and DEFINE are absent, so the last four
    // count neither as commands nor as queries.
    switch (kind) {
    case skUpdate:
    case skInsert:
    case skDelete:
    case skMerge:
    case skExecute:
    case skOtherSQL:
    case skPLSQLBlock:
    case skSpool:
    case skRunBuffer:
    case skCreateProcedure:
    case skCreateFunction:
    case skCreateTrigger:
    case skCreatePackage:
    case skCreatePackageBody:
    case skCreateType:
    case skCreateTypeBody:
    case skCreateView:
    case skShowErrors:
    case skPrompt:
    case skConnect:
        return true;
    default:
        return false;
    }
}

TStringList TKXStatement::Lines() const
{
    TStringList lines;
    lines.Reserve(LineSpanCount);
    for (int k = 0; k < LineSpanCount; ++k)
        lines.Add(Line(k).toString());
    return lines;
}

QString TKXStatement::Word(int index) const
{
    // Upper-cased afresh on every call; the script text keeps the word as written.
    return UpperStatementWord(Text->View(Text->Spans[FirstSpan + LineSpanCount + index]));
}

TStringList TKXStatement::Words() const
{
    TStringList words;
    words.Reserve(WordSpanCount);
    for (int k = 0; k < WordSpanCount; ++k)
        words.Add(Word(k));
    return words;
}

bool IsQueryKind(TKXStatementKind kind)
{
    return kind == skSelect || kind == skDescribe;
}

bool IsCountedKind(TKXStatementKind kind)
{
    // Every kind not listed counts, skReserved9 and skCommand included.
    switch (kind) {
    case skNone:
    case skRunScript:
    case skRunScriptRelative:
    case skStartScript:
    case skLineComment:
    case skBlockComment:
    case skRemark:
        return false;
    default:
        return true;
    }
}

} // namespace qd
