#pragma once

#include "classlib/Colors.h"
#include "editor/CodeDocument.h"
#include "editor/KeywordList.h"
#include "editor/TextWriter.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>

class QIODevice;

namespace qd {

// The paragraphs of a text being loaded (CodeMemoLoadSave.cpp).
struct TextSplit;

class TCodeParaStrings;
class TCodeLinesStrings;
class TCodeHighlighter;
class THighlightHost;
class TKeywordList;
class TStartStopKeyList;

// v cut to lo .. hi, whatever integer types the bounds have.
inline qint64 boundI64(qint64 lo, qint64 v, qint64 hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TUpdateMode { umImmediate, umOnNeed, umBackground };
enum TCodeLineBreak { pbCRLF, pbLFCR, pbCR, pbLF };

// The editor without a window: word wrap of paragraphs into display lines, the lazy formatting
// driver, the two string views, load and save, the conversions between columns, lines and
// pixels, the scroll offsets with their scroll-bar arithmetic, and the caret and selection
// operations that need display lines. It measures text through its TextMeasurer, so tests drive
// it with a fixed-width one; TCodeMemo puts a window on top and overrides the view hooks below.
//
// Formatting is lazy: an edit formats the paragraphs it changed and those on screen; the rest is
// formatted on demand (views, navigators, painting) or, with umBackground, in slices of at most
// BackgroundSliceMs from a timer of the owning thread. Paragraphs not yet formatted count one
// display line.
class CodeMemoCore : public CodeDocument {
public:
    // Slices of background formatting and the interval of progress reports. A slice is short:
    // other work queued for the thread (a part of a save's snapshot, a paint) may run right after
    // it before the user's input is looked at, and a machine under load stretches both.
    static constexpr int BackgroundSliceMs = 8;
    static constexpr int ProgressIntervalMs = 300;
    static constexpr int NoDesiredX = std::numeric_limits<int>::min();
    static constexpr qint64 WidestUnknown = std::numeric_limits<qint64>::max();
    // Paragraphs past an edit that highlighting re-colours at once when the edit changed the
    // state carried on (the rest follows in background slices).
    static constexpr qint64 FlowParagraphs = 200;
    // Paragraphs before the first and past the last one on screen that background formatting
    // highlights (the colour window). Paragraphs outside it are only laid out, and highlighted
    // when the view comes near them: a big text costs what its shown part costs to colour, not
    // what the whole text does. The state a comment or string carries from paragraph to
    // paragraph is still followed from the top down to the window, by a scan that keeps no
    // colours (see StateKnownUpTo).
    static constexpr qint64 HighlightAhead = 20000;
    // The colour window's reach in effect here: HighlightAhead unless set otherwise (tests set a
    // small one, so that a short text shows what a long one does).
    qint64 HighlightReach() const { return m_highlightReach; }
    void SetHighlightReach(qint64 paragraphs) { m_highlightReach = qMax<qint64>(1, paragraphs); }
    // Characters of a long paragraph whose keywords are coloured at a time while the background
    // runs: a paragraph is shown with its first stretch coloured, and the rest follows in the
    // background slices (see THighlightHost::SetStretchLength).
    static constexpr qint64 LongParagraphStretch = 65536;

    explicit CodeMemoCore(const TTextLimits &limits = {});
    ~CodeMemoCore() override;

    // --- views (one string per paragraph; one per display line)
    TCodeParaStrings &ParaStrings() { return *m_paraStrings; }
    TCodeLinesStrings &Lines() { return *m_linesStrings; }

    // --- metrics and the client area
    int CharWidth() const { return qMax(1, Measurer().CharWidth()); }
    // The line height in use: LineHeight() when fixed, else the measurer's.
    int LineHeightPx() const;
    // 0 = automatic; 1 or more fixes it. Recomputes metrics without re-formatting.
    int LineHeight() const { return m_fixedLineHeight; }
    void SetLineHeight(int height);
    int ClientWidth() const { return m_clientWidth; }
    int ClientHeight() const { return m_clientHeight; }
    // The window came into being or changed size; without a window (the default) nothing is
    // scrolled or repainted and formatting uses WindowlessWidth().
    void SetClientSize(int width, int height);
    bool HasWindow() const { return m_hasWindow; }
    static constexpr int WindowlessWidth = 100;
    // Client height / line height + 1.
    int VisibleLines() const;
    // The measurer or its fonts changed: widest line unknown, offsets 0, everything re-formatted.
    void FontChanged();

    // --- formatting properties
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on);
    int ColumnWrap() const { return m_columnWrap; }
    void SetColumnWrap(int columns);
    int LeftMargin() const { return m_leftMargin; }
    void SetLeftMargin(int pixels);
    int RightMargin() const { return m_rightMargin; }
    void SetRightMargin(int pixels);
    void SetTabStops(int tabStops);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    bool Justified() const { return m_justified; }
    void SetJustified(bool on);
    TUpdateMode UpdateMode() const { return m_updateMode; }
    void SetUpdateMode(TUpdateMode mode);
    // Changing it saves the text and loads it back, so codes are read in the new way.
    void SetStaticFormat(bool on);
    void SetOptions(TCodeMemoOptions options);
    // Highlighting: the editor's own key tables and pass switches, the attached highlighter and
    // the passes themselves live in the highlighting host (HighlightHost.h).
    THighlightHost &Highlighting() { return *m_highlight; }
    bool ApplyKeyWords() const;
    void SetApplyKeyWords(bool on);
    bool ApplyStartStopKeys() const;
    void SetApplyStartStopKeys(bool on);
    TCodeHighlighter *Highlighter() const;
    // Attaches the highlighter (not owned): the editor leaves the old one's editor list and
    // joins the new one's; a highlighter that goes away detaches itself.
    virtual void SetHighlighter(TCodeHighlighter *highlighter);
    TKeywordList *Keywords() const;
    TStartStopKeyList *StartStopKeys() const;
    TcmUpperCase UpperCaseType() const { return m_upperCaseType; }
    // Passed on to the editor's own two key tables.
    void SetUpperCaseType(TcmUpperCase type);
    void ApplyStartStopPass(TCodeNavigator &from, TCodeNavigator &to) override;
    void ApplyKeywordPass(TCodeNavigator &from, qint64 to) override;
    // Word separators (set of characters below 256).
    QString Separators() const;
    void SetSeparators(const QString &chars);
    bool IsSeparator(char16_t c) const { return c < 256 && m_separators[c]; }

    // --- formatting
    // Every paragraph is marked unformatted and formatted again as UpdateMode says.
    void ReformatAll();
    void Reformat() override;
    void FormatParagraph(qint64 index) override;
    // Formats the unformatted paragraphs first .. last (every one with force); fixes the view.
    void FormatRange(qint64 first, qint64 last, bool force = false);
    // Formats paragraphs first .. last and colours those of them that background formatting
    // only laid out (away from the view), as they show when the view comes to them: what a
    // print or a saved formatted state takes from the text.
    void ColourRange(qint64 first, qint64 last);
    // Formats paragraphs until display line exists as such (every paragraph up to it formatted).
    void FormatUpToLine(qint64 line);
    // Formats the paragraph holding position when it is not.
    void EnsureFormattedAt(qint64 position);
    // One background slice; true while paragraphs still wait.
    bool BackgroundStep();
    // Every paragraph formatted, and the whole text there (no file still arriving).
    bool AllFormatted() const { return !m_load && m_formattedUpTo >= ParagraphCount(); }
    // Index before which every paragraph is formatted.
    qint64 FormattedUpTo() const { return m_formattedUpTo; }
    // Widest formatted line in pixels (searched again when lost).
    qint64 WidestLine();
    int Progress() const { return m_progress; }
    // Drops every paragraph's attributes and flags; everything is highlighted and formatted again.
    void ClearAttributes();
    // Runs the start/stop pass over a paragraph it has not covered yet.
    void EnsureStartStopPass(qint64 index);
    // The first and last paragraph background formatting highlights (see HighlightAhead): the
    // colour window around the view as it stood at the last background step or screen format.
    qint64 HighlightFirst() const { return m_colourFirst; }
    qint64 HighlightHorizon() const { return m_colourLast; }
    // Index up to which (it included) every paragraph's start attribute is the state carried
    // from the paragraphs above it; paragraphs past it may still start with an old state.
    qint64 StateKnownUpTo() const { return m_stateUpTo; }

    // --- load and save
    // Replaces the text by the stream's bytes from its position to its end: UTF-8 (a leading
    // byte-order mark is not text, but remembered), or Latin-1 when they are not valid UTF-8
    // (remembered for saving). CR, LF, CR LF and LF CR end a paragraph. Throws Exception on a
    // read error (what was read so far stays).
    // A file of ChunkedLoadThreshold() bytes or more, read into an editor with a window that
    // formats in the background (LoadsInSlices), shows its first part at once: the rest is read,
    // decoded and appended in background slices (Loading() meanwhile). Its encoding is still the
    // whole file's: the text shown never reads differently once more has arrived. Edits in the
    // meantime stay where they were made, since the text still to come only ever follows the
    // last paragraph. Whatever reads the whole text (CompleteText) first takes what is left.
    // A file that cannot be read to its end after the first part showed (a read error, or it
    // got shorter) keeps the paragraphs read so far, counts as modified, and is reported
    // through LoadFailed; LoadError() keeps the reason until the report has been dealt with
    // (ClearLoadError) or another text is loaded, and meanwhile nothing saves the text.
    virtual void LoadFromStream(QIODevice &stream);
    static constexpr qint64 ChunkedLoadBytes = qint64(8) << 20;
    // Bytes each background slice of such a load decodes.
    static constexpr qsizetype LoadSliceBytes = qsizetype(2) << 20;
    // The sizes in effect here: ChunkedLoadBytes and LoadSliceBytes unless set otherwise (tests
    // set small ones, so that a small text is loaded as a big file is). The first screen and
    // each step of the decoding and the encoding check take half a slice.
    qint64 ChunkedLoadThreshold() const { return m_chunkedLoadBytes; }
    qsizetype LoadSlice() const { return m_loadSliceBytes; }
    void SetChunkedLoadSizes(qint64 threshold, qsizetype slice);
    // Whether a file of bytes bytes would load in slices here.
    bool LoadsInSlices(qint64 bytes) const;
    bool Loading() const { return m_load != nullptr; }
    // Ctrl+End while a file still arrives: the caret (with the selection's other end, when one
    // is given, where it is) stays at the end of the text as more of it arrives, until the caret
    // or the text is changed otherwise. Nothing when the text is whole.
    void FollowEndWhileLoading(qint64 anchor = -1);
    void CompleteText() override;
    // CompleteText for whatever needs the whole file (a save): throws Exception while the rest
    // of the file could not be read and that is not dealt with yet (LoadError).
    void RequireWholeText();
    QString LoadError() const { return m_loadError; }
    void ClearLoadError() { m_loadError.clear(); }
    // Writes the text with LineBreak() between paragraphs, in the encoding it was read in.
    virtual void SaveToStream(QIODevice &stream);
    // How SaveToStream turns the paragraphs into bytes.
    TTextWriteFormat WriteFormat() const;
    void LoadFromFile(const QString &fileName);
    // Written atomically: a failed write leaves the old file whole.
    void SaveToFile(const QString &fileName);
    // An image of the formatted text (lengths, display lines, attributes, characters), written
    // after formatting everything, and read back without formatting. A damaged image throws
    // Exception and changes nothing.
    virtual void SaveFormattedState(QIODevice &stream);
    virtual void LoadFormattedState(QIODevice &stream, bool flag = false);
    // Formats the whole text for another device (a printer) with its measurer at width pixels;
    // without a measurer, back to the screen's.
    void FormatForMeasurer(const TextMeasurer *measurer, int width);
    // Replaces the whole text; nothing when both the text and value are empty.
    void SetTextBuf(const QString &text);
    void Clear() { SetTextBuf(QString()); }
    TCodeLineBreak LineBreak() const { return m_lineBreak; }
    void SetLineBreak(TCodeLineBreak lineBreak) { m_lineBreak = lineBreak; }
    char16_t NullReplacement() const { return m_nullReplacement; }
    void SetNullReplacement(char16_t c) { m_nullReplacement = c; }
    // The encoding the text's file was read in, which saving keeps: UTF-8; for bytes that are
    // not valid UTF-8 Latin-1, or Windows-1252 when they hold bytes of 0x80-0x9F that it
    // defines; UTF-16 or UTF-32 for a file that begins with their byte-order mark.
    TTextEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TTextEncoding encoding) { m_encoding = encoding; }
    // The text came from bytes that were not valid UTF-8 and is saved as Latin-1.
    bool Latin1() const { return m_encoding == TTextEncoding::Latin1; }
    // The UTF-8 text began with a byte-order mark, which saving writes again (UTF-16 and UTF-32
    // always have theirs).
    bool Bom() const { return m_bom; }
    void SetBom(bool on) { m_bom = on; }
    // Every character of the text can be saved in its encoding.
    bool TextFitsEncoding() const;
    // Why the text cannot be saved in the encoding of its file (a file that begins with a
    // byte-order mark but is not valid in that encoding), or empty. Saving it then fails:
    // writing it in any encoding would not give the file's own bytes back.
    const QString &SaveRefusal() const { return m_saveRefusal; }
    void ClearSaveRefusal() { m_saveRefusal.clear(); }

    // --- conversions (client coordinates)
    // x of column (offset from the line's start) in display line lineInPar of paragraph par.
    int ColumnToX(qint64 par, qint64 column, qint64 lineInPar);
    // Column in display line lineInPar of par under x: the nearer character boundary.
    qint64 XToColumn(qint64 par, int x, qint64 lineInPar);
    // Pixel row of a display line given relative to the top line, and back.
    int LineToY(qint64 line) const;
    qint64 YToLine(int y) const;
    // Client x where a display line's text starts (alignment, justification, scrolling).
    qint64 LineOrigin(const TLineRecord &line, bool justified) const;
    // The text position under a client point (the nearer character boundary).
    qint64 PositionFromPoint(int x, int y);
    // Width the character under the caret had at the last ColumnToX (wide overwrite caret).
    int CharUnderWidth() const { return m_charUnderWidth; }

    // --- scrolling
    // Top line x line height + the pixels of the top line hidden (negative: pushed down).
    qint64 VerticalOffset();
    qint64 HorizontalOffset() const { return m_hOffset; }
    qint64 TopLine();
    void ScrollToLine(qint64 line) { SetVerticalOffset(line * LineHeightPx()); }
    void SetVerticalOffset(qint64 pixels) { SetScrollOffsets(pixels, m_hOffset); }
    void SetHorizontalOffset(qint64 pixels) { SetScrollOffsets(VerticalOffset(), pixels); }
    // The single place where the view moves.
    void SetScrollOffsets(qint64 vertical, qint64 horizontal);
    // Scrolls so that the caret is visible.
    void ScrollInView();
    // Pixels per scroll-bar step, at least 1.
    int VScrollUnit();
    int HScrollUnit();
    // Scroll-bar ranges as the system keeps them (0 .. Max, page Page); see UpdateScrollRanges.
    struct ScrollRange {
        int Max = 0;
        int Page = 0;
    };
    ScrollRange VScrollRange();
    ScrollRange HScrollRange();
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    void ThumbTrack(int position);
    void LineLeft();
    void LineRight();
    void PageLeft();
    void PageRight();
    void HThumbTrack(int position);

    // --- caret and selection
    void SetSelStart(qint64 position);
    qint64 GetCaretParagraph() { return Caret().ParIndex(); }
    void SetCaretParagraph(qint64 index);
    qint64 GetCaretLine();
    void SetCaretLine(qint64 line);
    qint64 GetCaretColumn();
    void SetCaretColumn(qint64 column);
    // Column block over the paragraphs of the two lines (only with WordWrap off).
    void SetColumnSelection(qint64 column1, qint64 line1, qint64 column2, qint64 line2);
    struct ColumnRect {
        qint64 Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    ColumnRect GetColumnSelRect();
    QString GetColumnSelText();
    qint64 BlockColumn1() const { return m_blockColumn1; }
    qint64 BlockColumn2() const { return m_blockColumn2; }
    QString GetSelText() const;
    QString GetWordAtCaret();
    QString GetLineText(qint64 line);
    void SetParagraphText(qint64 index, const QString &text);
    void SetParagraphBackColor(qint64 index, TColor color);
    void SetParagraphTextColor(qint64 index, TColor color);
    // Extends the selection at both ends to the nearest word break (IsWordBreak with large).
    void SelectWordAt(bool large = false);
    // Where a word of double-click selection ends: a line break or a separator; with large
    // (option cmoLargeWordSelect) only a line break, a blank or a tab, so that "scott.emp" or
    // "a+b" is one word.
    bool IsWordBreak(char16_t c, bool large) const
    {
        if (c == u'\r' || c == u'\n')
            return true;
        return large ? c == u' ' || c == u'\t' : IsSeparator(c);
    }
    bool FindText(const QString &text, bool forward, bool matchCase, bool wholeWord, bool fromEdge);
    // Style at the caret: its static style merged with the attribute in force there.
    quint8 CurrentStyle();
    int DesiredX() const { return m_desiredX; }
    void SetDesiredX(int x) { m_desiredX = x; }
    // Recomputes the caret's pixel place and fires the caret and style events.
    void UpdateCaret(bool recreate = false);
    int CaretX() const { return m_caretX; }
    int CaretY() const { return m_caretY; }
    TCodeNavigator &TopNav() { return *m_topNav; }

    // The effective style of a run (painting and measuring): static style s, attribute style d,
    // fontStyle the bold/italic/underline/strike-out bits the editor font has of itself.
    static quint8 EffectiveStyle(quint8 s, quint8 d, quint8 fontStyle);

    // --- events
    std::function<void(CodeMemoCore *sender)> OnSelMove;
    std::function<void(CodeMemoCore *sender)> OnStyleChange;
    std::function<void(CodeMemoCore *sender)> OnVScroll;
    std::function<void(CodeMemoCore *sender)> OnHScroll;
    std::function<void(CodeMemoCore *sender)> OnProgress;

protected:
    void ParagraphEdited(
        qint64 par, qint64 from, qint64 oldTo, qint64 newTo, bool wasFormatted) override;

    // --- hooks of the window; the windowless defaults do nothing.
    // Display lines l1 .. l2 (either order, over the whole text) need repainting.
    virtual void InvalidateLines(qint64 line1, qint64 line2);
    virtual void InvalidateAll();
    // The view moved by dv, dh pixels (already stored).
    virtual void ViewScrolled(qint64 dv, qint64 dh);
    // The scroll-bar ranges or positions may have changed.
    virtual void ScrollRangesChanged();
    // The caret moved to CaretX(), CaretY() (recreate: its shape may have changed).
    virtual void CaretPlaced(bool recreate);
    // The caret's position or virtual column changed (after the caret was placed).
    virtual void CaretMoved();
    // The whole text was replaced by loading (every navigator went back to the start).
    virtual void TextLoaded() { }
    // The text of a file loaded in slices is complete, or its load failed: the paragraph and
    // line counts have their final values.
    virtual void TextCompleted() { }
    // A file loaded in slices could not be read to its end (see LoadFromStream).
    virtual void LoadFailed(const QString &why) { Q_UNUSED(why); }
    // The measurer of the screen (FormatForMeasurer without one returns to it).
    virtual const TextMeasurer *ScreenMeasurer() const { return nullptr; }
    // The bold, italic, underline and strike-out bits of the editor font itself.
    virtual quint8 FontStyle() const { return 0; }
    // Width of text in a style, in pieces of at most 4096 characters.
    int MeasureText(QStringView text, quint8 style) const;
    void SelectionChanged(qint64 oldLower, qint64 oldUpper) override;
    // Schedules one background step on the owning thread's timer (once).
    void PostBackgroundStep();

    qint64 m_blockColumn1 = 0;
    qint64 m_blockColumn2 = 0;

private:
    // Replaces the whole text (no undo), as loading does.
    void loadText(const QString &text);
    // The same with the text already cut into paragraphs (as it was decoded).
    void loadText(const QString &text, TextSplit &split);
    int wrapWidth() const;
    // The keyword pass FormatParagraph runs first, unless it only lays the paragraph out. True
    // when it coloured the next stretch of a long paragraph and set m_edit to that stretch, so
    // that only the lines from there on are wrapped again.
    bool colourForLayout(qint64 index);
    qint64 walkLine(
        qint64 par, qint64 lineInPar, qint64 column, int x, bool byX, int *xOut, int *charWidthOut);
    void afterFormatting(
        qint64 first, qint64 last, qint64 linesBefore, qint64 topBefore, qint64 widestBefore);
    void formatVisible();
    // The chunked load (see LoadFromStream): starts it when the stream qualifies; one slice.
    bool startChunkedLoad(QIODevice &stream);
    // The rest of stream's bytes; a read error goes to readError.
    QByteArray readRest(QIODevice &stream, QString &readError);
    // Loads a file that begins with a UTF-16 or UTF-32 byte-order mark.
    void loadWide(QIODevice &stream);
    void loadSlice(qsizetype bytes);
    // Puts the colour window around the view, and sends background formatting back over the
    // paragraphs of the window it only laid out.
    void advanceHighlightHorizon();
    // Carries the start/stop state down to the colour window for at most the slice's time;
    // true once it got there.
    bool carryStateToWindow(const QElapsedTimer &clock);
    // The same down to paragraph end, for at most the slice's time when clock is given.
    bool carryStateDownTo(qint64 end, const QElapsedTimer *clock);
    // FormatRange, and with colour ColourRange.
    void formatRange(qint64 first, qint64 last, bool force, bool colour);
    // Carries the state through paragraph index when it is where the known state ends.
    void passStateOn(qint64 index);
    bool highlights() const;
    // Long paragraphs are coloured a stretch at a time only where a background finishes them.
    void updateStretchColouring();
    // Whether paragraph index is laid out and as coloured as it will be (a long paragraph
    // coloured only in part is not).
    bool settled(qint64 index) const;
    // Formats the paragraphs that fill the client height up to and including paragraph last.
    void formatScreenEndingAt(qint64 last);
    void fireProgress(qint64 index, bool force);
    void invalidateSelection(qint64 lower, qint64 upper);

    std::unique_ptr<TCodeParaStrings> m_paraStrings;
    std::unique_ptr<TCodeLinesStrings> m_linesStrings;
    TCodeNavigator *m_topNav = nullptr;
    TCodeNavigator *m_scratch = nullptr;

    bool m_wordWrap = true;
    int m_columnWrap = 0;
    int m_leftMargin = 8;
    int m_rightMargin = 8;
    TAlignment m_alignment = taLeftJustify;
    bool m_justified = false;
    TUpdateMode m_updateMode = umBackground;
    std::unique_ptr<THighlightHost> m_highlight;
    TcmUpperCase m_upperCaseType = cmuAscii;
    bool m_separators[256] = {};
    TCodeLineBreak m_lineBreak = pbCRLF;
    char16_t m_nullReplacement = 0;
    TTextEncoding m_encoding = TTextEncoding::Utf8;
    bool m_bom = false;
    QString m_saveRefusal;

    int m_fixedLineHeight = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_formatWidth = 0; // another device's width while formatting for it
    bool m_hasWindow = false;
    qint64 m_vSub = 0; // pixels of the top line hidden above (negative: text pushed down)
    qint64 m_hOffset = 0;
    qint64 m_widest = 0;
    qint64 m_formattedUpTo = 0;
    qint64 m_colourFirst = 0;
    qint64 m_colourLast = -1;
    qint64 m_stateUpTo = 0;
    // The lowest paragraph a highlighting flow stopped at since the last formatting: the state
    // past it is not known any more (applied once the edit's paragraph count change is).
    qint64 m_stateLostAt = std::numeric_limits<qint64>::max();
    struct PendingLoad;
    struct PendingLoadDeleter {
        void operator()(PendingLoad *load) const;
    };
    std::unique_ptr<PendingLoad, PendingLoadDeleter> m_load;
    qint64 m_chunkedLoadBytes = ChunkedLoadBytes;
    qsizetype m_loadSliceBytes = LoadSliceBytes;
    qint64 m_highlightReach = HighlightAhead;
    QString m_loadError; // why the last load in slices failed
    // FollowEndWhileLoading: where it left the caret and the selection, and the text's version
    // then; a difference when the next part arrives means the user moved on.
    struct FollowEnd {
        bool Active = false;
        qint64 Anchor = -1;
        qint64 Caret = 0;
        qint64 SelLength = 0;
        quint64 Version = 0;
    } m_followEnd;
    // Set while FormatParagraph lays a paragraph out without highlighting it.
    bool m_layoutOnly = false;
    // Some paragraph was laid out without colours (outside the colour window, or its colours
    // dropped by the state scan) since the text was loaded.
    bool m_uncoloured = false;
    // The one edit since the last formatting, when it stayed inside one paragraph whose lines
    // were up to date: word wrap redoes only its lines. Par is NoEdit when there was none and
    // MixedEdit when the paragraph must be wrapped whole.
    static constexpr qint64 NoEdit = -1;
    static constexpr qint64 MixedEdit = -2;
    struct PendingEdit {
        qint64 Par = NoEdit;
        qint32 From = 0;
        qint32 OldTo = 0;
        qint32 NewTo = 0;
    } m_edit;
    qint64 m_lastParCount = 1;
    int m_charUnderWidth = 0;
    int m_caretX = 0;
    int m_caretY = 0;
    int m_desiredX = NoDesiredX;
    qint64 m_lastCaretPos = -1;
    qint64 m_lastVirtualColumn = -1;
    int m_lastStyle = -1;

    QTimer m_backgroundTimer;
    bool m_backgroundPosted = false;
    int m_progress = 100;
    QElapsedTimer m_progressClock;
};

} // namespace qd
