// Key lists, the extended highlighter's rules, the editor's own passes and laying attributes.
#include "HighlightTestSupport.h"

#include "classlib/ListErrors.h"
#include "editor/CodeMemoCore.h"
#include "editor/ExtHighlighter.h"
#include "editor/NumberHighlighter.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace qd {
namespace {

using test::labelAt;

// --- lists

TEST(KeywordList, PreparationUpperCasesKeysWithoutMatchCaseByTheCaseMode)
{
    // Keys without koMatchCase are stored upper-cased by the list's case mode. The default mode
    // changes only ASCII letters, so "élan" becomes "éLAN", while cmuAnsi also maps 'é' to 'É'.
    // The match-case key "Café" is kept as typed under both modes.
    TKeywordList list;
    TKeywordInfo noCase;
    TKeywordInfo matchCase;
    matchCase.Options = koMatchCase;
    list.Add(QStringLiteral("élan"), noCase);
    list.Add(QStringLiteral("Café"), matchCase);
    list.Add(QStringLiteral("sel"), noCase);
    EXPECT_EQ(list.Prepared(0), QStringLiteral("éLAN")); // ASCII mode leaves é
    EXPECT_EQ(list.Prepared(1), QStringLiteral("Café"));
    EXPECT_EQ(list.Prepared(2), QStringLiteral("SEL"));
    // Longest is measured in characters: "élan" and "Café" both have 4, and "sel" has 3.
    EXPECT_EQ(list.Longest(), 4);
    EXPECT_TRUE(list.HasNoCaseKeys());
    EXPECT_EQ(list.Info(0).Length, 4);
    list.SetCaseMode(cmuAnsi);
    EXPECT_EQ(list.Prepared(0), QStringLiteral("ÉLAN"));
    EXPECT_EQ(list.Prepared(1), QStringLiteral("Café"));
    // After index 0 goes, the list holds "Café" and "sel". Deleting index 1 then removes "sel",
    // leaving only the match-case key, so no no-case key is left.
    list.Delete(0);
    list.Delete(1);
    EXPECT_FALSE(list.HasNoCaseKeys());
    // Indexes above the count or below zero throw ERangeError instead of returning an empty key.
    EXPECT_THROW(list.Strings(5), ERangeError);
    EXPECT_THROW(list.Delete(-1), ERangeError);
}

TEST(KeywordList, AssignGivesAPlainSourceScopeAndPriorityZero)
{
    TExtKeywordList ext;
    // The numbers after the style land as ContextNum -3 and Scope 4. Assigning to a plain list
    // drops the scope to 0 but keeps the style. Assigning back gives priority 0 while the key text
    // survives.
    ext.AddKeyword(QStringLiteral("IF"), koWholeWords, ksBold, -3, 4, 5, 6, -1, 255);
    EXPECT_EQ(ext.Info(0).ContextNum, -3);
    EXPECT_EQ(ext.Info(0).Scope, 4);
    TKeywordList plain;
    plain.Assign(ext);
    EXPECT_EQ(plain.Info(0).Scope, 0);
    EXPECT_EQ(plain.Info(0).Style, ksBold);
    TExtKeywordList back;
    back.Assign(plain);
    EXPECT_EQ(back.Info(0).Priority, 0);
    EXPECT_EQ(back.Strings(0), QStringLiteral("IF"));
}

// A routine that folds accents too: "é" and "e" both become "E".
void foldAccents(QChar *text, qsizetype length)
{
    // Each character becomes the first character of its Unicode decomposition, then is upper-cased
    // in place. 'é' decomposes to 'e' plus a combining accent, so it ends as 'E'. Characters with
    // no decomposition are only upper-cased, and the length never changes.
    for (qsizetype i = 0; i < length; ++i) {
        const QString base = text[i].decomposition();
        const QChar c = base.isEmpty() ? text[i] : base.front();
        text[i] = c.toUpper();
    }
}

TEST(UserUpperCase, TheInstalledRoutineServesListsAndHighlightingUntilRemoved)
{
    // Removes the routine when the test leaves, even after a failed ASSERT, so later tests find
    // cmuUserDefined acting like cmuAscii again.
    struct Uninstall {
        ~Uninstall() { SetUserUpperCase(nullptr); }
    } uninstall;
    ASSERT_EQ(UserUpperCase(), nullptr); // nothing in the program installs one
    EXPECT_EQ(UpperCaseText(u"café", cmuUserDefined), QStringLiteral("CAFé")); // as cmuAscii

    // Once installed, cmuUserDefined folds both whole strings and single characters through
    // foldAccents. cmuAnsi keeps its own mapping and still gives 'É'.
    SetUserUpperCase(foldAccents);
    EXPECT_EQ(UpperCaseText(u"café", cmuUserDefined), QStringLiteral("CAFE"));
    EXPECT_EQ(UpperCaseText(u"café", cmuAnsi), QStringLiteral("CAFÉ"));
    EXPECT_EQ(UpperChar(QChar(u'é'), cmuUserDefined), QChar(u'E'));

    TExtStartStopList pairs;
    // Start-stop items are prepared through the same routine when the list's mode is
    // cmuUserDefined, so "«é" is stored as "«E".
    pairs.AddExt(QStringLiteral("«é"), QStringLiteral("»"), 0, 0, 1, 0, 20, 0, -1, 7, false);
    pairs.SetCaseMode(cmuUserDefined);
    EXPECT_EQ(pairs.Item(0).PreparedStart, QStringLiteral("«E"));

    test::HighlightedDocument doc;
    TExtHighlighter h;
    doc.Host.SetHighlighter(&h);
    h.Keywords().AddKeyword(QStringLiteral("CAFE"), koWholeWords, 0, 0, 0, 10, 0, -1, 3);
    h.StartStopKeys().AddExt(
        QStringLiteral("«é"), QStringLiteral("»"), 0, 0, 1, 0, 20, 0, -1, 7, false);
    // Sets both lists to one mode, reloads the text and highlights it again in full. It returns
    // the labels at 0 ("Café") and 10 ("y", inside the range whose "«" is at 7).
    const auto highlight = [&](TcmUpperCase mode) {
        h.Keywords().SetCaseMode(mode);
        h.StartStopKeys().SetCaseMode(mode);
        test::setText(doc, QStringLiteral("Café x «E y» z"));
        doc.Host.Rehighlight();
        doc.Host.HighlightAll();
        return QStringList { labelAt(doc, 0), labelAt(doc, 10) };
    };
    // Under cmuAnsi the text upper-cases to "CAFÉ" and the prepared start becomes "«É". Neither
    // matches the text, so both labels are empty.
    EXPECT_EQ(highlight(cmuAnsi), QStringList({ QString(), QString() }));
    // With folding, "Café" matches keyword 0 and "«E" matches range item 0. The labels carry their
    // foregrounds 3 and 7.
    EXPECT_EQ(highlight(cmuUserDefined),
        QStringList({ QStringLiteral("K0/#000003"), QStringLiteral("R0/#000007") }));

    // Finding text without case uses the same routine.
    CodeMemoCore memo;
    memo.SetTextBuf(QStringLiteral("un café noir"));
    memo.SetUpperCaseType(cmuUserDefined);
    ASSERT_TRUE(memo.FindText(QStringLiteral("CAFE"), true, false, false, true));
    // In "un café noir" the hit starts at 7 and spans four characters. The selection length comes
    // back as -4, with the sign the search leaves it.
    EXPECT_EQ(memo.GetSelStart(), 7);
    EXPECT_EQ(memo.SelLength(), -4);

    // With the routine removed, cmuUserDefined leaves 'é' alone. Setting the mode again
    // re-prepares the range start as "«é", so the same run finds neither the keyword nor the
    // range.
    SetUserUpperCase(nullptr);
    EXPECT_EQ(UpperChar(QChar(u'é'), cmuUserDefined), QChar(u'é'));
    EXPECT_EQ(highlight(cmuUserDefined), QStringList({ QString(), QString() }));
}

TEST(StartStopKeyList, ItemsRecordTheirLengthsCaseAndEarlierItemWithTheSameStart)
{
    TExtStartStopList list;
    list.AddExt(QStringLiteral("rem"), QString(), 0, 0, 1, 0, 20, 0, -1, 1, true);
    list.AddExt(
        QStringLiteral("<<"), QStringLiteral(">>"), koMatchCase, 0, 1, 0, 20, 0, -1, 1, false);
    list.AddExt(QStringLiteral("REM"), QStringLiteral("x"), 0, 0, 1, 0, 20, 0, -1, 1, false);
    // Without koMatchCase "rem" is stored upper-cased, while the match-case "<<" below stays as
    // typed.
    EXPECT_EQ(list.Item(0).PreparedStart, QStringLiteral("REM"));
    EXPECT_EQ(list.Item(0).SameStartIndex, -1);
    // Item 2's prepared start "REM" equals item 0's, so it records index 0. An item whose start
    // has no earlier twin records -1.
    EXPECT_EQ(list.Item(2).SameStartIndex, 0);
    EXPECT_EQ(list.LongestStart(), 3);
    EXPECT_EQ(list.LongestStop(), 2); // a line-end range keeps room for the break
    EXPECT_FALSE(list.SeparatorsPrepared());
    list.SetSeparatorsPrepared(true);
    // Adding an item clears the separators-prepared flag, so the separators must be prepared again
    // from the keys.
    list.AddExt(QStringLiteral("«"), QStringLiteral("»"), 0, 0, 1, 0, 20, 0, -1, 1, false);
    EXPECT_FALSE(list.SeparatorsPrepared());
    list.AddExt(QStringLiteral("ä"), QStringLiteral("ö"), 0, 0, 1, 0, 20, 0, -1, 1, false);
    // Switching to cmuAnsi re-prepares existing items: "ä" becomes "Ä", and the match-case "<<" is
    // left untouched.
    list.SetCaseMode(cmuAnsi);
    EXPECT_EQ(list.Item(4).PreparedStart, QStringLiteral("Ä"));
    EXPECT_EQ(list.Item(1).PreparedStart, QStringLiteral("<<"));
    EXPECT_THROW(list.Item(9), ERangeError);
    // Clear resets the count and the longest start length to zero together.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LongestStart(), 0);
}

TEST(SeparatorSet, ControlCodesAreAlwaysSeparatorsAndReadBackLeavesThemOut)
{
    // A fresh highlighter's separator string is " ,.;", yet its set also holds tab, which the
    // string does not list.
    TCustomExtHighlighter h;
    EXPECT_EQ(h.Separators(), QStringLiteral(" ,.;"));
    EXPECT_TRUE(h.SeparatorSet().Contains(u'\t'));
    // Even an empty separator string leaves control codes in the set, here 5 and 26, while the
    // blank stops being a separator.
    h.SetSeparators(QString());
    EXPECT_EQ(h.Separators(), QString());
    EXPECT_TRUE(h.SeparatorSet().Contains(5));
    EXPECT_TRUE(h.SeparatorSet().Contains(26));
    EXPECT_FALSE(h.SeparatorSet().Contains(u' '));
    // The repeated ';' is stored once, and the string reads back in first-seen order as ";a".
    h.SetSeparators(QStringLiteral(";a;"));
    EXPECT_EQ(h.Separators(), QStringLiteral(";a"));
    // A character not in the string, here U+0100 just past the Latin-1 range, is not a separator.
    EXPECT_FALSE(h.SeparatorSet().Contains(u'Ā'));
}

// --- laying attributes

TEST(SetAttributeRange, AtTheEndOfTheTextNoClosingRecordAndOverParagraphsOneSharedStart)
{
    CodeDocument doc;
    test::setText(doc, QStringLiteral("abcdef\rghij\rklmn\rop"));
    TAttrRecord rec = hl::Pushed(TAttrRecord(), 3, 0, -1, 255, 0, 0);
    TCodeNavigator a(&doc), b(&doc);
    // Text "abcdef\rghij\rklmn\rop" has length 19. The range runs from the last character 'p' at
    // 18 to the very end, so paragraph 3 gets its opening record and no record closes it.
    a.SetPos(doc.TextLength() - 1);
    b.SetPos(doc.TextLength());
    SetAttributeRange(doc, a, b, false, true, rec);
    const TParagraph *last = doc.Paragraphs().At(3);
    EXPECT_EQ(last->AttrCount, 1);

    a.SetPos(2); // in "abcdef"
    b.SetPos(doc.ParagraphStart(2) + 2); // in "klmn"
    // The navigators are passed end first, and the range still runs from 2 in "abcdef" to 14 in
    // "klmn", spanning paragraphs 0 to 2.
    SetAttributeRange(doc, b, a, true, true, rec); // either order
    const TParagraphsList &pars = doc.Paragraphs();
    // Paragraphs 1 and 2 both begin inside the range, so they point to one shared start state with
    // reference count 2 rather than to two copies.
    EXPECT_EQ(pars.At(1)->StartAttr, pars.At(2)->StartAttr);
    EXPECT_EQ(pars.At(1)->StartAttr->RefCount(), 2);
    EXPECT_EQ(pars.At(0)->AttrCount, 1);
    // Paragraph 0 gets a single record, at offset 2, where the range begins.
    EXPECT_EQ(pars.At(0)->Attrs[0].Offset(), 2);
    ASSERT_EQ(pars.At(2)->AttrCount, 1); // the old look is put back after the range
    EXPECT_EQ(pars.At(2)->Attrs[0].Offset(), 2);
    EXPECT_FALSE(hl::IsLevelled(pars.At(2)->Attrs[0]));
    // The touched paragraphs are marked: paragraph 1 as unformatted, and the dirty span reaches at
    // least from paragraph 0 to 2.
    EXPECT_FALSE(pars.At(1)->Formatted);
    EXPECT_LE(doc.DirtyFirst(), 0);
    EXPECT_GE(doc.DirtyLast(), 2);
    doc.Check();
}

TEST(SetAttributeRange, WithoutStyleNothingStartsUnlessTheEndCarriesAStyle)
{
    CodeDocument doc;
    test::setText(doc, QStringLiteral("abcdef"));
    TAttrRecord rec = hl::Pushed(TAttrRecord(), 3, 0, -1, 255, 0, 0);
    TCodeNavigator a(&doc), b(&doc);
    a.SetPos(1);
    b.SetPos(3);
    // With the last flag false and no styled record at the range's end, nothing is laid, and the
    // paragraph keeps no records.
    SetAttributeRange(doc, a, b, false, false, rec);
    EXPECT_EQ(doc.Paragraphs().At(0)->AttrCount, 0);
    a.SetPos(2);
    b.SetPos(4);
    // Lays a styled range over 2..4, so position 3 now carries a style.
    SetAttributeRange(doc, a, b, false, true, rec);
    a.SetPos(1);
    b.SetPos(3);
    // The same unstyled call as the first now starts a record at 1, because its end at 3 falls
    // inside the styled range. That record carries no flags.
    SetAttributeRange(doc, a, b, false, false, rec);
    const TParagraph *p = doc.Paragraphs().At(0);
    ASSERT_GE(p->AttrCount, 1);
    EXPECT_EQ(p->Attrs[0].Offset(), 1);
    EXPECT_EQ(hl::Flags(p->Attrs[0]), 0);
}

// --- the extended highlighter's rules

class ExtRules : public ::testing::Test {
protected:
    // The highlighter is attached once; rules added to h later take effect at the next load.
    ExtRules() { doc.Host.SetHighlighter(&h); }
    void load(const QString &text)
    {
        test::setText(doc, text);
        doc.Host.Rehighlight();
        doc.Host.HighlightAll();
        doc.Check();
    }
    QString at(const QString &needle, int from = 0)
    {
        // Gives the label of needle's first character, found at or after from.
        return labelAt(doc, doc.Text().indexOf(needle, from));
    }
    test::HighlightedDocument doc;
    TExtHighlighter h;
};

TEST_F(ExtRules, ScopeAndPriorityDecideWhereKeywordsApply)
{
    // A range with context 1 and priority 20. Each keyword below is weighed against it by the
    // scope and priority given after its context number, with the foreground last.
    h.StartStopKeys().AddExt(
        QStringLiteral("{"), QStringLiteral("}"), 0, 0, 1, 0, 20, 0, -1, 7, false);
    // Priorities 10, 32767 and 30 sit around the range's 20. CTX has scope 1 but only priority 5.
    h.Keywords().AddKeyword(QStringLiteral("LOW"), koWholeWords, 0, 0, 0, 10, 0, -1, 1);
    h.Keywords().AddKeyword(QStringLiteral("ANY"), koWholeWords, 0, 0, 0, 32767, 0, -1, 2);
    h.Keywords().AddKeyword(QStringLiteral("CTX"), koWholeWords, 0, 0, 1, 5, 0, -1, 3);
    h.Keywords().AddKeyword(QStringLiteral("HIGH"), koWholeWords, 0, 0, 0, 30, 0, -1, 4);
    load(QStringLiteral("low any ctx high { low any ctx high }"));
    EXPECT_EQ(at(QStringLiteral("low")), QStringLiteral("K0/#000001"));
    EXPECT_EQ(at(QStringLiteral("any")), QStringLiteral("K1/#000002"));
    EXPECT_EQ(at(QStringLiteral("ctx")), QString()); // scope 1 is not the plain text's context
    EXPECT_EQ(at(QStringLiteral("high")), QStringLiteral("K3/#000004"));
    const int inside = int(doc.Text().indexOf(u'{'));
    // Inside the range LOW's 10 is below 20, so only the range label shows. ANY and HIGH outrank
    // the range and nest as R0.K…. CTX applies despite priority 5 because its scope 1 equals the
    // range's context.
    EXPECT_EQ(at(QStringLiteral("low"), inside), QStringLiteral("R0/#000007"));
    EXPECT_EQ(at(QStringLiteral("any"), inside), QStringLiteral("R0.K1/#000002"));
    EXPECT_EQ(at(QStringLiteral("ctx"), inside), QStringLiteral("R0.K2/#000003"));
    EXPECT_EQ(at(QStringLiteral("high"), inside), QStringLiteral("R0.K3/#000004"));
    // The closing "}" is labelled as part of the range.
    EXPECT_EQ(at(QStringLiteral("}")), QStringLiteral("R0/#000007"));
}

TEST_F(ExtRules, WholeWordStartKeysAndSeparatorEndedRangesAndContinuation)
{
    // REM to the line's end as a whole word; a "@" range ending at the first separator; "<<"
    // ">>" continued after its stop by a second "<<" item.
    h.StartStopKeys().AddExt(
        QStringLiteral("REM"), QString(), koWholeWords, 0, 1, 0, 20, 0, -1, 1, true);
    // The "@" range has scope and priority 32767, and its stop "?" never occurs in the text.
    h.StartStopKeys().AddExt(
        QStringLiteral("@"), QStringLiteral("?"), 0, 0, 1, 32767, 32767, 0, -1, 2, false);
    h.StartStopKeys().AddExt(
        QStringLiteral("<<"), QStringLiteral(">>"), 0, 0, 1, 0, 20, 0, -1, 3, false);
    h.StartStopKeys().AddExt(
        QStringLiteral("<<"), QStringLiteral(";"), 0, 0, 1, 0, 20, 0, -1, 4, false);
    load(QStringLiteral("xrem no\rrem yes\r@abc def\ra <<b>> c; d"));
    // Position 1 is the "rem" inside "xrem", where a whole-word start key does not open a range.
    EXPECT_EQ(labelAt(doc, 1), QString());
    EXPECT_EQ(at(QStringLiteral("yes")), QStringLiteral("R0/#000001"));
    EXPECT_EQ(at(QStringLiteral("abc")), QStringLiteral("R1/#000002"));
    // The "@" range ends at the blank, so " def" is plain although "?" never appears.
    EXPECT_EQ(at(QStringLiteral(" def")), QString());
    EXPECT_EQ(at(QStringLiteral("b>>")), QStringLiteral("R2/#000003"));
    // After ">>" closes item 2, item 3 with the same "<<" start carries the range on to ";". Text
    // after ";" is plain.
    EXPECT_EQ(at(QStringLiteral(" c;")), QStringLiteral("R3/#000004"));
    EXPECT_EQ(at(QStringLiteral(" d")), QString());
}

TEST_F(ExtRules, EventsMayRejectHitsAndTheSubHighlighterNumbersItsItemsAfter)
{
    h.StartStopKeys().AddExt(
        QStringLiteral("("), QStringLiteral(")"), 0, 0, 1, 0, 20, 0, -1, 1, false);
    h.Keywords().AddKeyword(QStringLiteral("KEEP"), koWholeWords, 0, 0, 0, 10, 0, -1, 5);
    h.Keywords().AddKeyword(QStringLiteral("DROP"), koWholeWords, 0, 0, 0, 10, 0, -1, 5);
    TExtHighlighter sub;
    sub.StartStopKeys().AddExt(
        QStringLiteral("["), QStringLiteral("]"), 0, 0, 1, 0, 20, 0, -1, 6, false);
    h.SetSubHighlighter(&sub);
    std::vector<int> stops;
    // OnKeyword refuses index 1, DROP, and the refused word stays plain.
    h.OnKeyword = [](TCustomExtHighlighter *, TCodeNavigator &, TCodeNavigator *, int index,
                      bool &accept) { accept = index != 1; };
    // Records every stop index the parent reports.
    h.OnStop = [&](TCustomExtHighlighter *, TCodeNavigator &, TCodeNavigator *, int index, bool &) {
        stops.push_back(index);
    };
    load(QStringLiteral("keep drop (x) [y] z"));
    EXPECT_EQ(at(QStringLiteral("keep")), QStringLiteral("K0/#000005"));
    EXPECT_EQ(at(QStringLiteral("drop")), QString());
    EXPECT_EQ(at(QStringLiteral("x")), QStringLiteral("R0/#000001"));
    EXPECT_EQ(at(QStringLiteral("y")), QStringLiteral("R1/#000006")); // after the parent's one item
    EXPECT_EQ(at(QStringLiteral("z")), QString());
    ASSERT_FALSE(stops.empty());
    // Every reported stop has index 0, from "(x)"; no stop is reported with the sub-highlighter's
    // item number 1.
    EXPECT_EQ(std::count(stops.begin(), stops.end(), 0), qsizetype(stops.size()));

    // A sub-highlighter that goes away is forgotten; a highlighter that goes away leaves editors.
    {
        TExtHighlighter gone;
        // When gone is destroyed at the closing brace, h drops its pointer to it.
        h.SetSubHighlighter(&gone);
    }
    EXPECT_EQ(h.SubHighlighter(), nullptr);
    {
        TExtHighlighter other;
        // Attaching other moves the editor: it joins other's editors and leaves h's. When other is
        // destroyed, the host has no highlighter.
        doc.Host.SetHighlighter(&other);
        EXPECT_EQ(other.Editors().size(), 1u);
        EXPECT_TRUE(h.Editors().empty());
    }
    EXPECT_EQ(doc.Host.Highlighter(), nullptr);
}

TEST_F(ExtRules, KeywordsOverOtherKeywordMarksAreToleratedOnlyWhenCoveredWhole)
{
    h.Keywords().AddKeyword(QStringLiteral("BY"), koWholeWords, 0, 0, 0, 10, 0, -1, 1);
    h.Keywords().AddKeyword(QStringLiteral("ORDER BY"), koWholeWords, 0, 0, 0, 10, 0, -1, 2);
    load(QStringLiteral("order by x"));
    // Both keys are whole words with priority 10. "ORDER BY" covers the whole of "by"'s mark, so
    // the longer key takes it over and both words show index 1.
    EXPECT_EQ(at(QStringLiteral("order")), QStringLiteral("K1/#000002"));
    EXPECT_EQ(at(QStringLiteral("by")), QStringLiteral("K1/#000002"));
    EXPECT_EQ(at(QStringLiteral(" x")), QString());
}

TEST_F(ExtRules, SeventeenNestedRangesStopOpeningAtTheSixteenthLevel)
{
    h.StartStopKeys().AddExt(
        QStringLiteral("("), QStringLiteral(")"), 0, 0, 1, 0, 32767, 0, -1, 1, false);
    // Seventeen nested openings: only sixteen levels open, so the label at "x" holds sixteen 'R'
    // parts.
    load(QString(17, u'(') + QStringLiteral("x") + QString(17, u')') + QStringLiteral("y"));
    const QString deepest = at(QStringLiteral("x"));
    EXPECT_EQ(deepest.count(QLatin1Char('R')), 16);
    // The surplus ")" closes an outer level early, so the text after ends plain either way.
    EXPECT_EQ(at(QStringLiteral("y")), QString());
}

TEST_F(ExtRules, OnStartIsAskedOnceForEveryStartKeyOfNestingRanges)
{
    // "(" ... ")" may nest (priority 32767). A stop search looks for a nested start key before
    // the stop; the start search after it must not ask about the same key again.
    h.StartStopKeys().AddExt(
        QStringLiteral("("), QStringLiteral(")"), 0, 0, 1, 0, 32767, 0, -1, 1, false);
    struct Case {
        int Reject; // position whose start key OnStart rejects, -1 none
        const char16_t *Inner; // label at "x"
        const char16_t *Between; // label at the blank after "x)"
    };
    // In "((x) (y)) z", with no rejection "x" sits two levels deep and the blank at 4 is still in
    // the outer range. Rejecting the start at 1 leaves "x" one level deep, and the ")" at 3 closes
    // the outer range, so 4 is plain.
    const Case cases[] = {
        { -1, u"R0.R0/#000001", u"R0/#000001" },
        { 1, u"R0/#000001", u"" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Reject);
        std::map<qint64, int> asked;
        h.OnStart = [&](TCustomExtHighlighter *, TCodeNavigator &start, TCodeNavigator *end,
                        int index, bool &accept) {
            EXPECT_EQ(end, nullptr);
            EXPECT_EQ(index, 0);
            ++asked[start.Position()];
            // Each call must come from a start search, with no end navigator and item 0. Only the
            // start key at the case's position is refused.
            accept = start.Position() != c.Reject;
        };
        test::setText(doc, QStringLiteral("((x) (y)) z"));
        doc.Host.Rehighlight();
        // Counting starts with the full pass, so calls made while the text was set are left out.
        asked.clear();
        doc.Host.HighlightAll();
        doc.Check();
        // Each of the three start keys, at 0, 1 and 5, is asked about exactly once, although stop
        // searches also look for nested starts.
        EXPECT_EQ(asked, (std::map<qint64, int> { { 0, 1 }, { 1, 1 }, { 5, 1 } }));
        EXPECT_EQ(at(QStringLiteral("x")), QString::fromUtf16(c.Inner));
        EXPECT_EQ(labelAt(doc, 4), QString::fromUtf16(c.Between));
        EXPECT_EQ(at(QStringLiteral("z")), QString());
    }
}

// --- the editor's own lists

class OwnPasses : public ::testing::Test {
protected:
    void load(const QString &text)
    {
        test::setText(doc, text);
        doc.Host.Rehighlight();
        doc.Host.HighlightAll();
        doc.Check();
    }
    QString at(const QString &needle, int from = 0)
    {
        return labelAt(doc, doc.Text().indexOf(needle, from));
    }
    test::HighlightedDocument doc;
};

TEST_F(OwnPasses, PairsAndKeywordsOfTheEditorItself)
{
    doc.Host.SetSeparators(QStringLiteral(" ;"));
    doc.Host.StartStopKeys().Add(
        QStringLiteral("/*"), QStringLiteral("*/"), 0, 0, 0, 0, -1, 9, false);
    doc.Host.StartStopKeys().Add(QStringLiteral("rem"), QString(), 0, 0, 0, 0, -1, 8, true);
    TKeywordInfo info;
    info.Options = koWholeWords;
    info.Foreground = 3;
    doc.Host.Keywords().Add(QStringLiteral("BEGIN"), info);
    // Both keys share the same options and foreground 3.
    doc.Host.Keywords().Add(QStringLiteral("BEGIN END"), info);
    load(QStringLiteral("begin /* begin\rstill */ begin end;xrem not; rem begin"));
    EXPECT_EQ(at(QStringLiteral("begin")), QStringLiteral("K0/#000003"));
    // The "begin" searched from 3 lies inside the comment, which crosses the paragraph break and
    // also colours "still".
    EXPECT_EQ(at(QStringLiteral("begin"), 3), QStringLiteral("R0/#000009"));
    EXPECT_EQ(at(QStringLiteral("still")), QStringLiteral("R0/#000009"));
    // The first keyword of the list claims "begin", so "BEGIN END" cannot start there.
    EXPECT_EQ(at(QStringLiteral(" begin end")), QString());
    EXPECT_EQ(at(QStringLiteral("begin end")), QStringLiteral("K0/#000003"));
    // "end" after the claimed "begin" is no key by itself and stays plain.
    EXPECT_EQ(at(QStringLiteral("end;")), QString());
    // A start key beginning with a word character does not start inside a word.
    EXPECT_EQ(at(QStringLiteral("rem not")), QString());
    // The "rem" after "; " opens the line-end range, so the last "begin" shows range item 1
    // instead of a keyword.
    EXPECT_EQ(at(QStringLiteral("begin"), int(doc.Text().indexOf(QStringLiteral("; rem")))),
        QStringLiteral("R1/#000008"));

    // With keyword application off, highlighting again removes the keyword mark from the first
    // "begin".
    doc.Host.SetApplyKeyWords(false);
    doc.Host.Rehighlight();
    doc.Host.HighlightAll();
    EXPECT_EQ(at(QStringLiteral("begin")), QString());
}

TEST_F(OwnPasses, EveryKeywordOfALongParagraphIsMarkedAroundItsComments)
{
    doc.Host.SetSeparators(QStringLiteral(" ;"));
    doc.Host.StartStopKeys().Add(
        QStringLiteral("/*"), QStringLiteral("*/"), 0, 0, 0, 0, -1, 9, false);
    TKeywordInfo info;
    info.Options = koWholeWords;
    info.Foreground = 3;
    doc.Host.Keywords().Add(QStringLiteral("BEGIN"), info);
    info.Foreground = 4;
    doc.Host.Keywords().Add(QStringLiteral("END"), info);
    // One paragraph of words, keywords of both kinds in any order, some inside comments; what
    // each word must look like is noted as the text is made.
    const char *const words[] = { "begin", "end", "x", "end;", "/*", "*/", "7" };
    // A fixed seed keeps the 3000-word paragraph the same on every run.
    std::mt19937 rng(11);
    QString text;
    std::vector<std::pair<qint64, QString>> expected;
    bool inComment = false;
    for (int i = 0; i < 3000; ++i) {
        const QString word = QString::fromLatin1(words[rng() % std::size(words)]);
        const qint64 at = text.size();
        // Tracks whether each word falls inside a comment; the comment marks themselves are not
        // checked. "end;" counts as "end" because ';' is a separator.
        if (word == QLatin1String("/*"))
            inComment = true;
        else if (word == QLatin1String("*/"))
            inComment = false;
        else if (word.startsWith(QLatin1String("begin")) || word.startsWith(QLatin1String("end")))
            expected.emplace_back(at,
                inComment                            ? QStringLiteral("R0/#000009")
                    : word == QLatin1String("begin") ? QStringLiteral("K0/#000003")
                                                     : QStringLiteral("K1/#000004"));
        text += word + QLatin1Char(' ');
    }
    // A short first paragraph goes before, so the long one is paragraph 1 and expected offsets are
    // shifted by its start.
    load(QStringLiteral("first\r") + text);
    const qint64 start = doc.ParagraphStart(1);
    int keywords = 0;
    for (const auto &[at, label] : expected) {
        ASSERT_EQ(labelAt(doc, start + at), label) << "at " << at;
        keywords += label.startsWith(QLatin1Char('K'));
    }
    // Guards against a pass that stops early: more than 500 of the words must show a keyword
    // label.
    EXPECT_GT(keywords, 500);
    EXPECT_EQ(labelAt(doc, start + text.size() - 1), QString()); // the blank after the last word
}

TEST_F(OwnPasses, ATypedCommentStartFlowsOnUntilTheStateAgrees)
{
    doc.Host.SetSeparators(QStringLiteral(" {}"));
    doc.Host.StartStopKeys().Add(
        QStringLiteral("{"), QStringLiteral("}"), 0, 0, 0, 0, -1, 9, false);
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("line %1").arg(i);
    lines[5] += QStringLiteral(" }");
    load(lines.join(QLatin1Char('\r')));
    std::vector<std::pair<qint64, qint64>> passes;
    // Records each paragraph span the host reports as invalidated.
    doc.Host.OnInvalidate
        = [&](THighlightHost *, qint64 f, qint64 l) { passes.emplace_back(f, l); };
    doc.SetSelStart(doc.ParagraphStart(1));
    // Typing "{" at paragraph 1 opens a range that runs to the "}" added to paragraph 5. The first
    // reported span is 1..5, and it stops where the state after a paragraph agrees with the old
    // one.
    doc.ReplaceSel(QStringLiteral("{"));
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.front(), std::make_pair(qint64(1), qint64(5)));
    // Paragraph 4 lies inside the new range, and paragraph 6 follows its close and stays plain.
    EXPECT_EQ(labelAt(doc, doc.ParagraphStart(4)), QStringLiteral("R0/#000009"));
    EXPECT_EQ(labelAt(doc, doc.ParagraphStart(6)), QString());
    doc.Check();
}

TEST(NumberHighlighter, TokensThatAreNumbers)
{
    // Digits alone count as a number, and so does '$' followed by zero or more hex digits, even
    // '$' alone. A letter after digits, a leading letter, a non-hex character after '$' or an
    // empty token does not.
    EXPECT_TRUE(TNumberHighlighter::IsNumber(u"0123"));
    EXPECT_TRUE(TNumberHighlighter::IsNumber(u"$"));
    EXPECT_TRUE(TNumberHighlighter::IsNumber(u"$aF09"));
    EXPECT_FALSE(TNumberHighlighter::IsNumber(u"$g"));
    EXPECT_FALSE(TNumberHighlighter::IsNumber(u"1a"));
    EXPECT_FALSE(TNumberHighlighter::IsNumber(u"a1"));
    EXPECT_FALSE(TNumberHighlighter::IsNumber(u""));
}

TEST(NumberHighlighter, AScanStartingInsideANumberColoursItWholeAndQueryMayVeto)
{
    test::HighlightedDocument doc;
    TNumberHighlighter numbers;
    numbers.Foreground = 255;
    numbers.SetSeparators(QStringLiteral(" "));
    test::setText(doc, QStringLiteral("ab 12345 x"));
    TCodeNavigator a(&doc), b(&doc);
    // Both navigators sit at 6, inside "12345" (3..7). The scan widens to the whole token between
    // separators, colouring 3 through 7 but not the blank at 8.
    a.SetPos(6);
    b.SetPos(6);
    numbers.ApplyKeywords(a, b, 0);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(labelAt(doc, i), QStringLiteral("N/red")) << i;
    EXPECT_EQ(labelAt(doc, 8), QString());

    doc.Host.Rehighlight();
    // After the highlighting is cleared, an OnQueryHilit that always refuses keeps the same scan
    // from colouring anything.
    numbers.OnQueryHilit = [](TCustomExtHighlighter *, int, bool &allowed) { allowed = false; };
    numbers.ApplyKeywords(a, b, 0);
    EXPECT_EQ(labelAt(doc, 5), QString());
}

} // namespace
} // namespace qd
