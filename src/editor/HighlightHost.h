#pragma once

#include "editor/CodeDocument.h"
#include "editor/HighlightRecord.h"
#include "editor/KeywordList.h"
#include "editor/KeywordMatcher.h"
#include "editor/StartStopKeyList.h"

#include <QHash>

#include <functional>
#include <memory>

namespace qd {

class TCodeHighlighter;

// Lays attribute over the range between two navigators of doc (in either order):
// - with markForFormat, the paragraphs of the range become dirty for re-formatting;
// - the record takes style bit 7 when styleOn is set; otherwise its style byte is 0, and nothing is
//   inserted at the start when the attribute in force at the end carries no style either;
// - every record inside the range goes, the paragraphs of the range are marked unformatted, and
//   those after the first start with a shared copy of the record;
// - the attribute that was in force at the end is put back there (unless the range ends at the end
//   of the text, or a record already starts there), so the text after keeps its look.
void SetAttributeRange(CodeDocument &doc, TCodeNavigator &startNav, TCodeNavigator &endNav,
    bool markForFormat, bool styleOn, const TAttrRecord &attribute);

// What the editor's highlighting needs of the editor, and the editor's own two passes.
//
// The editor widget (TCodeMemo) owns one for its text model; tests make one over a bare
// CodeDocument. The host keeps the editor's own keyword and start/stop lists, the switches that
// apply them, the separator set, the attached highlighter and the state the passes remember.
//
// Highlighting works paragraph by paragraph: a paragraph's look depends only on its text and on
// its start attribute (the state carried from the paragraph before). Highlighting a paragraph
// drops its records (except those the passes keep), opens and closes start/stop ranges from its
// start attribute on, then marks keywords; the state at its end becomes the next paragraph's
// start attribute. After an edit the paragraphs of the edit are highlighted, and the following
// ones as long as the state carried into them differs from the one they had, so an opened comment
// colours everything below it and closing it again stops at the first paragraph whose state is
// as before.
class THighlightHost {
public:
    explicit THighlightHost(CodeDocument &document);
    virtual ~THighlightHost();
    THighlightHost(const THighlightHost &) = delete;
    THighlightHost &operator=(const THighlightHost &) = delete;

    // The host of the editor whose text document is; none when it has none.
    static THighlightHost *Of(const CodeDocument *document);

    CodeDocument &Document() const { return m_doc; }

    TKeywordList &Keywords() { return m_keywords; }
    TStartStopKeyList &StartStopKeys() { return m_startStop; }
    bool ApplyKeyWords() const { return m_applyKeywords; }
    void SetApplyKeyWords(bool on) { m_applyKeywords = on; }
    bool ApplyStartStopKeys() const { return m_applyStartStop; }
    void SetApplyStartStopKeys(bool on) { m_applyStartStop = on; }

    // The editor's word separators (the editor may keep them itself and override this).
    virtual const TSeparatorSet &WordSeparators() const { return m_separators; }
    QString Separators() const { return WordSeparators().Text(); }
    // The editor core's own SetSeparators forwards here; set them through the editor there.
    void SetSeparators(const QString &chars);

    TCodeHighlighter *Highlighter() const { return m_highlighter; }
    // Detaches from the old highlighter's editor list and joins the new one's.
    void SetHighlighter(TCodeHighlighter *highlighter);

    // How many paragraphs past its range a pass may carry a changed state before it leaves the
    // rest to HighlightSlice (0: no limit). The editor sets about a screenful.
    qint64 FlowLimit() const { return m_flowLimit; }
    void SetFlowLimit(qint64 paragraphs) { m_flowLimit = qMax<qint64>(0, paragraphs); }

    // Keywords of a paragraph longer than this many characters are coloured a stretch of about
    // that length at a time, when the highlighter can part its marks (ColoursInStretches) and the
    // editor's own keywords are off (0: always the whole paragraph). Its start/stop ranges are
    // laid whole at once, so the state it hands on is known; the paragraph then stays unfinished
    // (start/stop applied, keywords not) until ContinueColouring has reached its end. The editor
    // sets it while a background finishes such paragraphs, so that showing a one-line script of
    // a million characters does not hold the user's input for the whole of its colouring.
    qint64 StretchLength() const { return m_stretchLength; }
    void SetStretchLength(qint64 characters) { m_stretchLength = qMax<qint64>(0, characters); }
    // Whether p's keywords are coloured only up to a point.
    bool Unfinished(const TParagraph *p) const;
    // Colours the next stretch of the unfinished paragraph index (all that is left when
    // StretchLength is 0); from and to receive the offsets whose colours changed. False when
    // index is not unfinished.
    bool ContinueColouring(qint64 index, qint64 &from, qint64 &to);
    // The stretch of paragraph index that the last keyword pass coloured when it went on with
    // an unfinished paragraph (the editor lays out again only the lines from there on); false
    // when that pass did something else.
    bool TakeColouredStretch(qint64 index, qint64 &from, qint64 &to);

    // The editor's two passes; both highlight the paragraphs from from's to to's whole and carry
    // a changed end state on (see the class comment).
    virtual void ApplyStartStopPass(TCodeNavigator &from, TCodeNavigator &to);
    virtual void ApplyKeywordPass(TCodeNavigator &from, qint64 to);

    // Highlights paragraphs first .. last and carries the state on.
    void HighlightParagraphs(qint64 first, qint64 last);
    // The same after an edit whose new text runs from offset from of paragraph first to offset
    // to of paragraph last: where the highlighter says how far its keys reach, the records that
    // the edit cannot have changed stay, and only the stretch around it is scanned again (in a
    // long paragraph an edit then costs about the same as in a short one).
    void HighlightEdit(qint64 first, qint64 from, qint64 last, qint64 to);
    // Highlights up to maxParagraphs paragraphs that are not yet highlighted, in text order from
    // the last place a pass stopped; false when none is left.
    bool HighlightSlice(qint64 maxParagraphs);
    // Highlights every paragraph not yet highlighted.
    void HighlightAll();
    // Drops every record and flag and highlights nothing yet (HighlightSlice, or the editor's
    // background formatting, then starts over).
    void Rehighlight();

    // Lays attribute over a range (see SetAttributeRange); the editor may add to it.
    virtual void SetAttribute(TCodeNavigator &startNav, TCodeNavigator &endNav, bool markForFormat,
        bool styleOn, const TAttrRecord &attribute);

    // The record that was in force before the range at level opened, seen from offset of
    // paragraph parIndex: the nearest earlier record (through earlier paragraphs and their start
    // records) whose level is below level; the plain record when none is.
    TAttrRecord OuterRecord(qint64 parIndex, qint64 offset, int level) const;
    // The look of text outside every range: paragraph 0's start record when it is not levelled.
    TAttrRecord PlainRecord() const;

    // The state at the end of the last paragraph a pass highlighted, and that paragraph.
    const TAttrRecord &LastAttr() const { return m_lastAttr; }
    qint64 LastParagraph() const { return m_lastParagraph; }

    // Called with the paragraphs whose look a pass changed (the widget repaints their lines).
    std::function<void(THighlightHost *sender, qint64 first, qint64 last)> OnInvalidate;
    // Called when paragraphs from index on were left unhighlighted and unformatted for the
    // background (a pass reached FlowLimit, or Rehighlight); the editor schedules its slices.
    // Without a handler Rehighlight marks the whole text dirty instead.
    std::function<void(THighlightHost *sender, qint64 index)> OnPending;

    // Carries the start/stop state through paragraph index into the next one without colouring
    // index: a paragraph the start/stop pass has not covered is scanned from its start
    // attribute and left without records again, so the state below a far part of a big text is
    // known at the cost of a scan, not of that part's colours (the paragraph waits to be laid out
    // again when it had records). True when the state carried into the next paragraph changed:
    // the next one then waits to be highlighted and formatted again.
    bool CarryStateThrough(qint64 index);

    // Removes records of paragraph p whose offset lies in [from, to) (to < 0: to the end).
    static void RemoveRecords(TParagraph *p, qint64 from, qint64 to, bool keepKept = false);
    // Inserts a copy of record at offset of p, after the records already at that offset.
    static void InsertRecord(TParagraph *p, qint64 offset, const TAttrRecord &record);

protected:
    // Highlights one paragraph whole from its start attribute.
    void highlightParagraph(qint64 index);
    // Highlights paragraph index again after its text changed between offsets from and to,
    // keeping the records that the change cannot reach; false (nothing changed) when that is not
    // safe, and the caller highlights the paragraph whole. startKnown: the paragraph's start
    // attribute is the one its records were made from.
    bool highlightStretch(qint64 index, qint64 from, qint64 to, bool startKnown);

private:
    struct EditStretch {
        qint64 From, To;
    };
    void highlightRun(qint64 first, qint64 last, const EditStretch *edit);
    // The lengths of the longest start and stop keys of the editor's own list and the
    // highlighter's; false when the highlighter does not say.
    bool keyReach(int &longestStart, int &longestStop) const;
    // The start/stop steps from offset from of paragraph index on; returns the offset where the
    // new records met the old ones kept in m_oldTail (resync no earlier than resyncFrom), or the
    // paragraph's length when they never did.
    // oldAtStart: the record in force at from before (none when unknown).
    qint64 startStopStretch(
        qint64 index, qint64 from, qint64 resyncFrom, const TAttrRecord *oldAtStart, qint64 quiet);
    // Whether the old records say the start/stop state over the characters before q that a step
    // looks back at was now.
    bool oldAgrees(
        qint64 q, const TAttrRecord &now, const TAttrRecord *oldAtStart, qint64 quiet) const;
    void startStopScan(qint64 index);
    bool startStep(TCodeNavigator &nav, TCodeNavigator &endNav);
    bool stopStep(TCodeNavigator &nav, TCodeNavigator &endNav);
    // The first of the editor's own start keys from nav on: its offset in nav's paragraph and
    // item, -1 when none; ownStartOpen opens its range and moves nav after the key.
    qint64 ownStartFind(TCodeNavigator &nav, qsizetype &item);
    void ownStartOpen(TCodeNavigator &nav, qint64 pos, qsizetype item);
    bool ownStopSearch(TCodeNavigator &nav, int pair);
    void ownKeywordPass(qint64 index, qint64 from, qint64 to);
    void prepareOwnPairs();
    void carryState(qint64 index);
    // Whether paragraph p is coloured a stretch at a time (see SetStretchLength).
    bool colourInStretches(const TParagraph *p);
    // Colours the keywords of the stretch of paragraph index that begins at from and ends
    // before the first parting character stretch or more characters on (the rest when stretch
    // is 0 or none comes); returns where the next stretch begins.
    qint64 colourStretch(qint64 index, qint64 from, qint64 stretch);
    void reserveForLongParagraph(TParagraph *p);
    // Gives back the room of p's records beyond what they need.
    void fitRecords(qint64 index);

    CodeDocument &m_doc;
    TKeywordList m_keywords;
    TStartStopKeyList m_startStop;
    bool m_applyKeywords = true;
    bool m_applyStartStop = true;
    TSeparatorSet m_separators;
    TCodeHighlighter *m_highlighter = nullptr;
    qint64 m_flowLimit = 0;
    qint64 m_stretchLength = 0;
    // Where the next stretch of each unfinished paragraph begins, with the text it was coloured
    // from (a paragraph whose text has changed since is coloured whole again).
    struct Progress {
        const char16_t *Text;
        qint32 Length;
        qint64 Next;
    };
    QHash<const TParagraph *, Progress> m_unfinished;
    struct Stretch {
        const TParagraph *Par = nullptr;
        qint64 From = 0, To = 0;
    } m_coloured;
    qint64 m_pendingHint = 0;
    qint64 m_justFirst = 0; // paragraphs the last start/stop pass highlighted whole
    qint64 m_justLast = -1;
    TAttrRecord m_lastAttr;
    qint64 m_lastParagraph = -1;
    TKeywordMatcher m_matcher;
    struct PairTests {
        bool StartBeginsWord, StartEndsWord, StopBeginsWord, StopEndsWord;
    };
    std::vector<PairTests> m_pairTests;
    TSeparatorSet m_pairTestsSeps;
    // Scratch positions of the passes.
    TCodeNavigator *m_nav = nullptr;
    TCodeNavigator *m_endNav = nullptr;
    // Records of the paragraph being re-highlighted in part that lie after the restart point.
    std::vector<TAttrRecord> m_oldTail;
    // Room that CarryStateThrough lends a paragraph for the records of its scan, so that a
    // scan whose records are dropped again allocates nothing (malloc'd: the scan may grow it).
    TAttrRecord *m_scanRoom = nullptr;
    qint32 m_scanRoomCapacity = 0;
};

} // namespace qd
