// Word wrap of paragraphs into display lines and the lazy formatting driver.
#include "editor/CodeMemoCore.h"

#include "editor/CodeMemoViews.h"
#include "editor/HighlightHost.h"
#include "editor/HighlightRecord.h"
#include "editor/StyleCodes.h"

#include <QScopeGuard>

#include <array>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qd {

namespace {

qint32 clamp32(qint64 v)
{
    return qint32(boundI64(0, v, qint64(std::numeric_limits<qint32>::max())));
}

// Widest full line width of a formatted paragraph.
qint64 paragraphWidth(const TParagraph *p)
{
    qint64 w = p->FirstLine.FullWidth;
    for (qint32 i = 1; i < p->LineCount; ++i)
        w = qMax<qint64>(w, p->FurtherLines[i - 1].FullWidth);
    return w;
}

// True when every printable ASCII character (32 .. 126) has the advance of a blank, as in a
// monospaced font.
bool uniformAscii(const qint16 *advances)
{
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi16(advances[32]);
    __m128i differ = _mm_setzero_si128();
    for (int c = 32; c < 120; c += 8)
        differ = _mm_or_si128(differ,
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(advances + c)), blank));
    // The last eight without 127 (DEL), which fonts seldom give the common advance.
    const __m128i last
        = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(advances + 120)), blank);
    differ
        = _mm_or_si128(differ, _mm_and_si128(last, _mm_set_epi16(0, -1, -1, -1, -1, -1, -1, -1)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(differ, _mm_setzero_si128())) == 0xFFFF;
#else
    for (int c = 33; c < 127; ++c)
        if (advances[c] != advances[32])
            return false;
    return true;
#endif
}

// The one display line of a plain paragraph (no attribute records; ASCII only; no style codes
// where codes count), measured in one pass over its characters with the style's advances: what
// the walk in FormatParagraph gives for it whenever all of it fits within wrap. False (line
// undefined) for any other paragraph, which takes the walk. Most lines of a loaded script are
// plain, and this way they cost a table look-up per character.
//
// The widths are sums of the same advances the painter places glyphs by, so the caret and the
// hit-test stay on the painted characters whichever way a line was measured.
bool measurePlainLine(const TParagraph *p, const qint16 *advances, bool codes, qint64 wrap,
    qint64 tabWidth, TLineRecord &line)
{
    const char16_t *t = p->Text;
    const qint32 len = p->Length;
    const qint64 space = advances[u' '];
    // Most lines hold printable ASCII only (no tabs, no codes): one pass checks that and counts
    // their blanks, their width is the sum of their advances (their count times the one advance
    // of a monospaced font), and the blanks at either end tell the rest.
    {
        qint32 blanks = 0;
        bool other = false;
        qint32 i = 0;
#if defined(__SSE2__)
        const __m128i below = _mm_set1_epi16(32);
        const __m128i span = _mm_set1_epi16(94);
        const __m128i blank = _mm_set1_epi16(u' ');
        __m128i outside = _mm_setzero_si128();
        while (i + 8 <= len) {
            // Blanks counted in eight 16-bit lanes, each taking at most one per step: added up
            // before a lane could overflow.
            __m128i counts = _mm_setzero_si128();
            const qint32 stop = i + qMin<qint32>((len - i) & ~7, 8 * 16384);
            for (; i < stop; i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
                // c - 32 within 0 .. 94 as a signed 16-bit number: printable ASCII.
                const __m128i d = _mm_sub_epi16(v, below);
                outside = _mm_or_si128(outside,
                    _mm_or_si128(
                        _mm_cmplt_epi16(d, _mm_setzero_si128()), _mm_cmpgt_epi16(d, span)));
                counts = _mm_sub_epi16(counts, _mm_cmpeq_epi16(v, blank));
            }
            alignas(16) quint16 lanes[8];
            _mm_store_si128(reinterpret_cast<__m128i *>(lanes), counts);
            for (const quint16 n : lanes)
                blanks += n;
        }
        other = _mm_movemask_epi8(outside) != 0;
#endif
        for (; i < len; ++i) {
            const unsigned c = t[i];
            other |= c - 32u > 94u;
            blanks += c == u' ';
        }
        qint64 sum = 0;
        if (!other) {
            if (uniformAscii(advances)) {
                sum = qint64(len) * space;
            } else {
                for (qint32 k = 0; k < len; ++k)
                    sum += advances[t[k]];
            }
        }
        if (!other) {
            if (sum > wrap)
                return false;
            qint32 lead = 0;
            while (lead < len && t[lead] == u' ')
                ++lead;
            qint32 trail = 0;
            while (lead < len && t[len - 1 - trail] == u' ')
                ++trail;
            line = TLineRecord();
            line.EndOffset = len;
            line.FullWidth = qint32(sum);
            // Blanks before the first word and after the last are no gaps between words.
            line.Width = lead == len ? 0 : qint32(sum - trail * space);
            line.Spaces = lead == len ? 0 : blanks - lead - trail;
            return true;
        }
    }
    qint64 x = 0; // width so far, blanks included
    qint64 ink = 0; // width up to the last word's end
    qint32 spaces = 0;
    qint32 pendingSpaces = 0;
    qint32 justifyStart = 0;
    bool wordOnLine = false;
    qint32 i = 0;
    while (i < len) {
        const char16_t c = t[i];
        if (c == u' ') {
            x += space;
            ++pendingSpaces;
            ++i;
            continue;
        }
        if (c == scTab) {
            if (tabWidth > 0)
                x = (x / tabWidth + 1) * tabWidth;
            spaces = 0;
            pendingSpaces = 0;
            wordOnLine = false;
            justifyStart = ++i;
            continue;
        }
        // A word: up to the next blank or tab.
        for (; i < len; ++i) {
            const char16_t d = t[i];
            if (d == u' ' || d == scTab)
                break;
            if (d >= 128 || (codes && IsStyleCode(d)))
                return false;
            x += advances[d];
        }
        if (wordOnLine)
            spaces += pendingSpaces;
        pendingSpaces = 0;
        wordOnLine = true;
        ink = x;
    }
    // Widths only grow along the line: one that fits as a whole never wrapped on the way.
    if (x > wrap)
        return false;
    line = TLineRecord();
    line.EndOffset = len;
    line.Width = qint32(ink);
    line.FullWidth = qint32(x);
    line.Spaces = spaces;
    line.JustifyStart = justifyStart;
    return true;
}

// Index of the first attribute record of p past offset (the number of records at or before it),
// where guess is likely it: a right guess is checked in constant time, a wrong one searched.
qint32 firstAttrAfter(const TParagraph *p, qint32 offset, qint32 guess)
{
    if (guess >= 0 && guess <= p->AttrCount
        && (guess == 0 || p->Attrs[guess - 1].Offset() <= offset)
        && (guess == p->AttrCount || p->Attrs[guess].Offset() > offset))
        return guess;
    return hl::FirstAttrAtOrAfter(p, qint64(offset) + 1);
}

// Width of text in a style, in pieces that keep each measurement within what a text call
// handles at once.
int measureInPieces(const TextMeasurer &measurer, QStringView text, quint8 style)
{
    constexpr qsizetype Chunk = 4096;
    if (text.size() <= Chunk)
        return measurer.TextWidth(text, style);
    qint64 w = 0;
    for (qsizetype i = 0; i < text.size(); i += Chunk)
        w += measurer.TextWidth(text.mid(i, qMin(Chunk, text.size() - i)), style);
    return int(qMin<qint64>(w, std::numeric_limits<int>::max()));
}

// Word wrap of one paragraph into display lines, with the styles its attribute records and (in
// static format) its style codes put in force: a plain paragraph in one pass (measurePlainLine),
// any other by a walk over its words. A word goes to the next line when it does not fit; one
// wider than a line is cut where a character no longer fits.
class ParagraphWrap {
public:
    // The one edit inside the paragraph since its lines were made: characters From .. OldTo
    // became From .. NewTo.
    struct Edit {
        qint32 From = 0;
        qint32 OldTo = 0;
        qint32 NewTo = 0;
    };

    ParagraphWrap(const TextMeasurer &measurer, quint8 fontStyle, bool codes, qint64 wrap,
        qint64 tabWidth, const TParagraph *p)
        : m_measurer(measurer)
        , m_fontStyle(fontStyle)
        , m_codes(codes)
        , m_wrap(wrap)
        , m_tabWidth(tabWidth)
        , m_p(p)
        , m_text(p->Text)
        , m_length(p->Length)
        , m_attrs(p->Attrs)
        , m_attrCount(p->AttrCount)
    {
        m_lines.clear();
        m_oldTail.clear();
    }

    // Lays the whole paragraph out.
    void Run()
    {
        State st;
        st.attr = m_p->StartAttr;
        restyle(st);
        advance(st, 0);
        startLine(0, st);
        if (m_attrCount == 0) {
            const qint16 *advances = m_measurer.AsciiAdvances(st.style);
            TLineRecord plain;
            if (advances && measurePlainLine(m_p, advances, m_codes, m_wrap, m_tabWidth, plain)) {
                m_lines.push_back(plain);
                return;
            }
        }
        if (walk(st, 0))
            endLine(m_length);
    }

    // After edit, lays out again only what it changed: wrapping starts a line before the edit's
    // line (a shorter word may move up) and stops at the first line that ends where an old line
    // ended, past the edit, with the same style: the old lines from there on only move by the
    // edit's length. Typing into a long paragraph so costs what its few changed lines cost.
    void RunFrom(const TLinesList &old, const Edit &edit)
    {
        m_partial = true;
        m_edit = edit;
        m_delta = edit.NewTo - edit.OldTo;
        const qint64 oldCount = m_p->LineCount;
        qint64 editLine = 0;
        for (qint64 lo = 0, hi = oldCount - 1; lo <= hi;) {
            const qint64 mid = (lo + hi) / 2;
            if (old.Line(mid)->StartOffset <= edit.From) {
                editLine = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        m_keptLines = qMax<qint64>(0, editLine - 1);
        m_lines.reserve(size_t(oldCount - m_keptLines + 4));
        m_oldTail.reserve(size_t(oldCount - m_keptLines));
        for (qint64 k = m_keptLines; k < oldCount; ++k)
            m_oldTail.push_back(*old.Line(k));
        const qint32 from = qMin(m_oldTail.front().StartOffset, m_length);
        State st;
        st.attr = m_p->StartAttr;
        st.staticStyle = m_oldTail.front().StyleAtStart;
        // Records before the line's start are in force there; advance takes those at it.
        st.attrIndex
            = qint32(std::lower_bound(m_attrs, m_attrs + m_attrCount, from,
                         [](const TAttrRecord &r, qint32 offset) { return r.Offset() < offset; })
                - m_attrs);
        if (st.attrIndex > 0)
            st.attr = &m_attrs[st.attrIndex - 1];
        restyle(st);
        advance(st, from);
        startLine(from, st);
        if (walk(st, from))
            endLine(m_length);
    }

    // Lines before the first of Lines() stay as they were.
    qint64 KeptLines() const { return m_keptLines; }
    const std::vector<TLineRecord> &Lines() const { return m_lines; }

private:
    // What is in force at a point of the walk.
    struct State {
        quint8 staticStyle = 0;
        qint32 attrIndex = 0; // records not after the point
        const TAttrRecord *attr = nullptr;
        quint8 style = 0; // measuring style
        int spaceWidth = 0;
    };

    void restyle(State &st)
    {
        const quint8 s = CodeMemoCore::EffectiveStyle(st.staticStyle, st.attr->Style(), m_fontStyle)
            & (StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut | StyleAltFont);
        if (s != st.style || st.spaceWidth == 0) {
            st.style = s;
            int &width = m_spaceWidths[s & 63];
            if (width == 0)
                width = m_measurer.TextWidth(u" ", s);
            st.spaceWidth = width;
        }
    }

    // Takes the records at or before pos into force.
    void advance(State &st, qint32 pos)
    {
        bool changed = false;
        while (st.attrIndex < m_attrCount && m_attrs[st.attrIndex].Offset() <= pos) {
            st.attr = &m_attrs[st.attrIndex++];
            changed = true;
        }
        if (changed)
            restyle(st);
    }

    // A style code toggles the static style at i; false for any other character.
    bool styleCode(State &st, qint32 i)
    {
        if (!m_codes || !IsStyleCode(m_text[i]))
            return false;
        ToggleStyle(st.staticStyle, m_text[i]);
        restyle(st);
        return true;
    }

    // Width of characters from .. to in one style: ASCII from the measurer's table, anything
    // else measured.
    qint64 segmentWidth(qint32 from, qint32 to, quint8 style)
    {
        const int s = style & 63;
        if (!m_asciiAsked[s]) {
            m_asciiAdvances[s] = m_measurer.AsciiAdvances(style);
            m_asciiAsked[s] = true;
        }
        if (const qint16 *advances = m_asciiAdvances[s]) {
            qint64 sum = 0;
            qint32 k = from;
            for (; k < to && m_text[k] < 128 && advances[m_text[k]] >= 0; ++k)
                sum += advances[m_text[k]];
            if (k == to)
                return sum;
        }
        return measureInPieces(m_measurer, QStringView(m_text + from, to - from), style);
    }

    // Width of the word from .. to, whose style codes have none; after is the state at its end.
    qint64 wordWidth(State &after, qint32 from, qint32 to)
    {
        qint64 w = 0;
        for (qint32 k = from; k < to;) {
            advance(after, k);
            if (styleCode(after, k)) {
                ++k;
                continue;
            }
            const qint32 nextAttr = after.attrIndex < m_attrCount
                ? m_attrs[after.attrIndex].Offset()
                : std::numeric_limits<qint32>::max();
            qint32 e = k + 1;
            while (e < to && e < nextAttr && !(m_codes && IsStyleCode(m_text[e])))
                ++e;
            w += segmentWidth(k, e, after.style);
            k = e;
        }
        return w;
    }

    void startLine(qint32 at, const State &s)
    {
        m_line = TLineRecord();
        m_line.StartOffset = at;
        m_line.JustifyStart = at;
        m_line.StyleAtStart = s.staticStyle;
        m_line.AttrAtStart = s.attrIndex;
        m_x = m_ink = 0;
        m_pendingSpaces = 0;
        m_wordOnLine = false;
    }

    void endLine(qint32 at)
    {
        m_line.EndOffset = at;
        m_line.Width = clamp32(m_ink);
        m_line.FullWidth = clamp32(m_x);
        m_lines.push_back(m_line);
    }

    // Ends the line at `at` and starts the next with st in force. False when, after an edit,
    // the old lines from there on stand (moved by the edit's length) and have been taken over:
    // the wrapping is done.
    bool breakLine(qint32 at, const State &st)
    {
        endLine(at);
        if (joinsOldLines(at, st.staticStyle))
            return false;
        startLine(at, st);
        return true;
    }

    // A new line ended at `at`; the next starts with style `style`. True when the old lines
    // from there on stand (moved by the edit's length) and have been taken over.
    bool joinsOldLines(qint32 at, quint8 style)
    {
        if (!m_partial || at < m_edit.NewTo)
            return false;
        while (m_oldNext < m_oldTail.size() && m_oldTail[m_oldNext].EndOffset + m_delta < at)
            ++m_oldNext;
        if (m_oldNext + 1 >= m_oldTail.size() || m_oldTail[m_oldNext].EndOffset + m_delta != at
            || m_oldTail[m_oldNext].EndOffset < m_edit.OldTo
            || m_oldTail[m_oldNext + 1].StyleAtStart != style)
            return false;
        // A moved line keeps as many records before it as its predecessor plus those that lay
        // between them, unless an edit added or dropped some there: then it is searched.
        qint32 attrIndex = -1;
        for (size_t k = m_oldNext + 1; k < m_oldTail.size(); ++k) {
            TLineRecord moved = m_oldTail[k];
            moved.StartOffset += m_delta;
            moved.EndOffset += m_delta;
            moved.JustifyStart += m_delta;
            const qint32 guess = attrIndex < 0
                ? -1
                : attrIndex + (m_oldTail[k].AttrAtStart - m_oldTail[k - 1].AttrAtStart);
            attrIndex = moved.AttrAtStart = firstAttrAfter(m_p, moved.StartOffset, guess);
            m_lines.push_back(moved);
        }
        return true;
    }

    // Lays out the word from .. to that is wider than a line, from the start of a line: cut
    // where a character no longer fits, every line keeping at least one character. False when
    // the old lines took over.
    bool cutWord(State &st, qint32 from, qint32 to)
    {
        qint32 k = from;
        bool charOnLine = false;
        while (k < to) {
            advance(st, k);
            if (styleCode(st, k)) {
                ++k;
                continue;
            }
            // A character of two UTF-16 units stays whole on one line.
            const qint32 units = QChar::isHighSurrogate(m_text[k]) && k + 1 < to
                    && QChar::isLowSurrogate(m_text[k + 1])
                ? 2
                : 1;
            const int cw = m_measurer.TextWidth(QStringView(m_text + k, units), st.style);
            if (charOnLine && m_x + cw > m_wrap) {
                m_ink = m_x;
                if (!breakLine(k, st))
                    return false;
                charOnLine = false;
            }
            m_x += cw;
            charOnLine = true;
            k += units;
        }
        m_ink = m_x;
        m_wordOnLine = true;
        return true;
    }

    // Walks the characters from `from` (st in force there) to the paragraph's end, ending each
    // line but the last. False when the old lines took over.
    bool walk(State st, qint32 from)
    {
        qint32 i = from;
        while (i < m_length) {
            advance(st, i);
            const char16_t c = m_text[i];
            if (styleCode(st, i)) {
                ++i;
                continue;
            }
            if (c == u' ') {
                m_x += st.spaceWidth;
                ++m_pendingSpaces;
                ++i;
                continue;
            }
            if (c == scTab) {
                if (m_tabWidth > 0)
                    m_x = (m_x / m_tabWidth + 1) * m_tabWidth;
                m_line.Spaces = 0;
                m_pendingSpaces = 0;
                m_wordOnLine = false;
                m_line.JustifyStart = i + 1;
                ++i;
                continue;
            }
            // A word: up to the next blank or tab; codes inside have no width.
            qint32 j = i + 1;
            while (j < m_length && m_text[j] != u' ' && m_text[j] != scTab)
                ++j;
            State after = st;
            const qint64 w = wordWidth(after, i, j);
            // The word goes to the next line; the blanks before it stay at this line's end.
            if (m_x > 0 && m_x + w > m_wrap && !breakLine(i, st))
                return false;
            if (m_x == 0 && w > m_wrap) {
                if (!cutWord(st, i, j))
                    return false;
                i = j;
                continue;
            }
            if (m_wordOnLine)
                m_line.Spaces += m_pendingSpaces;
            m_pendingSpaces = 0;
            m_wordOnLine = true;
            m_x += w;
            m_ink = m_x;
            st = after;
            i = j;
        }
        return true;
    }

    const TextMeasurer &m_measurer;
    const quint8 m_fontStyle;
    const bool m_codes;
    const qint64 m_wrap;
    const qint64 m_tabWidth;
    const TParagraph *const m_p;
    const char16_t *const m_text;
    const qint32 m_length;
    // The records stay put while the paragraph is laid out: read once, not through the
    // paragraph at every step of the walk.
    const TAttrRecord *const m_attrs;
    const qint32 m_attrCount;

    // The width of a blank in each measuring style, measured once: keyword marks switch the
    // style at every few words of a long paragraph.
    std::array<int, 64> m_spaceWidths {};
    // The measurer's advances of ASCII characters in each style, asked for once: a word is
    // summed from them without a call per word.
    std::array<const qint16 *, 64> m_asciiAdvances {};
    std::array<bool, 64> m_asciiAsked {};

    // The lines made, and after an edit the old lines from the first one wrapped again; kept
    // per thread, so that formatting a paragraph allocates nothing once they have grown.
    static thread_local std::vector<TLineRecord> m_lines;
    static thread_local std::vector<TLineRecord> m_oldTail;
    qint64 m_keptLines = 0;
    bool m_partial = false;
    Edit m_edit;
    qint32 m_delta = 0;
    // The next old line that may end where a new line ends.
    size_t m_oldNext = 0;

    // The line being made.
    TLineRecord m_line;
    qint64 m_x = 0; // width so far, blanks included
    qint64 m_ink = 0; // width up to the last word's end
    qint32 m_pendingSpaces = 0;
    bool m_wordOnLine = false;
};

thread_local std::vector<TLineRecord> ParagraphWrap::m_lines;
thread_local std::vector<TLineRecord> ParagraphWrap::m_oldTail;

} // namespace

CodeMemoCore::CodeMemoCore(const TTextLimits &limits)
    : CodeDocument(limits)
    , m_paraStrings(std::make_unique<TCodeParaStrings>(this))
    , m_linesStrings(std::make_unique<TCodeLinesStrings>(this))
    , m_highlight(std::make_unique<THighlightHost>(*this))
{
    m_topNav = new TCodeNavigator(this);
    m_scratch = new TCodeNavigator(this);
    // An edit re-colours about a screenful past itself at once; a changed state that flows
    // further (an opened comment) goes on in background slices.
    m_highlight->SetFlowLimit(FlowParagraphs);
    m_highlight->OnPending = [this](THighlightHost *, qint64 index) {
        m_formattedUpTo = qMin(m_formattedUpTo, index);
        m_stateLostAt = qMin(m_stateLostAt, index);
        PostBackgroundStep();
    };
    m_highlight->OnInvalidate = [this](THighlightHost *, qint64 first, qint64 last) {
        InvalidateLines(Paragraphs().FirstLine(first), Paragraphs().FirstLine(last + 1) - 1);
    };
    SetSeparators(QStringLiteral("\t $%&,./:;<=>"));
    m_backgroundTimer.setSingleShot(true);
    m_backgroundTimer.setInterval(0);
    QObject::connect(&m_backgroundTimer, &QTimer::timeout, [this] {
        m_backgroundPosted = false;
        BackgroundStep();
    });
    m_progressClock.start();
    // The text starts as one empty paragraph, formatted as one empty line.
    FormatParagraph(0);
    m_formattedUpTo = 1;
    ClearDirty();
}

CodeMemoCore::~CodeMemoCore() = default;

int CodeMemoCore::MeasureText(QStringView text, quint8 style) const
{
    return measureInPieces(Measurer(), text, style);
}

quint8 CodeMemoCore::EffectiveStyle(quint8 s, quint8 d, quint8 fontStyle)
{
    if (!(d & StyleSets))
        return s ^ (fontStyle & (StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut));
    if ((d & StyleStrikeOut) && (d & StyleHighlight))
        return d & ~(StyleStrikeOut | StyleHighlight | 64);
    return d & ~(64 | StyleSets);
}

int CodeMemoCore::LineHeightPx() const
{
    return m_fixedLineHeight >= 1 ? m_fixedLineHeight : qMax(1, Measurer().LineHeight());
}

void CodeMemoCore::SetLineHeight(int height)
{
    m_fixedLineHeight = qMax(0, height);
    ScrollRangesChanged();
    UpdateCaret(true);
    InvalidateAll();
}

int CodeMemoCore::VisibleLines() const
{
    const int lh = LineHeightPx();
    return lh < 1 ? 1 : m_clientHeight / lh + 1;
}

void CodeMemoCore::SetClientSize(int width, int height)
{
    const bool widthChanged = !m_hasWindow || width != m_clientWidth;
    m_hasWindow = true;
    updateStretchColouring();
    m_clientWidth = qMax(0, width);
    m_clientHeight = qMax(0, height);
    if (widthChanged && (m_wordWrap || m_alignment != taLeftJustify))
        ReformatAll();
    else
        formatVisible();
    ScrollRangesChanged();
    // A text that fits needs no scrolling.
    const ScrollRange v = VScrollRange();
    if (v.Page > v.Max && VerticalOffset() != 0)
        SetScrollOffsets(0, m_hOffset);
    UpdateCaret();
}

void CodeMemoCore::FontChanged()
{
    m_widest = WidestUnknown;
    m_vSub = 0;
    m_hOffset = 0;
    m_topNav->SetPos(0);
    ReformatAll();
    ScrollRangesChanged();
    UpdateCaret(true);
    if (OnVScroll)
        OnVScroll(this);
    InvalidateAll();
}

// --- formatting properties

void CodeMemoCore::SetWordWrap(bool on)
{
    if (on == m_wordWrap)
        return;
    m_wordWrap = on;
    m_hOffset = 0;
    m_widest = WidestUnknown;
    ReformatAll();
    ScrollRangesChanged();
    ScrollInView();
    InvalidateAll();
}

void CodeMemoCore::SetColumnWrap(int columns)
{
    m_columnWrap = columns;
    m_widest = WidestUnknown;
    ReformatAll();
    ScrollRangesChanged();
    InvalidateAll();
}

void CodeMemoCore::SetLeftMargin(int pixels)
{
    m_leftMargin = pixels;
    ReformatAll();
    ScrollRangesChanged();
    InvalidateAll();
}

void CodeMemoCore::SetRightMargin(int pixels)
{
    m_rightMargin = pixels;
    ReformatAll();
    ScrollRangesChanged();
    InvalidateAll();
}

void CodeMemoCore::SetTabStops(int tabStops)
{
    CodeDocument::SetTabStops(tabStops);
    m_widest = WidestUnknown;
    ReformatAll();
    ScrollRangesChanged();
    InvalidateAll();
}

void CodeMemoCore::SetAlignment(TAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    const bool wrapChanges
        = !m_wordWrap && ((alignment == taLeftJustify) != (m_alignment == taLeftJustify));
    m_alignment = alignment;
    m_hOffset = 0;
    if (wrapChanges)
        ReformatAll();
    ScrollRangesChanged();
    UpdateCaret();
    InvalidateAll();
}

void CodeMemoCore::SetJustified(bool on)
{
    m_justified = on;
    m_hOffset = 0;
    UpdateCaret();
    InvalidateAll();
}

void CodeMemoCore::SetUpdateMode(TUpdateMode mode)
{
    CompleteText();
    m_updateMode = mode;
    updateStretchColouring();
    if (mode == umImmediate)
        FormatRange(0, ParagraphCount() - 1);
    else if (mode == umBackground && m_hasWindow && !AllFormatted())
        BackgroundStep();
}

// --- highlighting

bool CodeMemoCore::ApplyKeyWords() const
{
    return m_highlight->ApplyKeyWords();
}

void CodeMemoCore::SetApplyKeyWords(bool on)
{
    m_highlight->SetApplyKeyWords(on);
}

bool CodeMemoCore::ApplyStartStopKeys() const
{
    return m_highlight->ApplyStartStopKeys();
}

void CodeMemoCore::SetApplyStartStopKeys(bool on)
{
    m_highlight->SetApplyStartStopKeys(on);
}

TCodeHighlighter *CodeMemoCore::Highlighter() const
{
    return m_highlight->Highlighter();
}

void CodeMemoCore::SetHighlighter(TCodeHighlighter *highlighter)
{
    m_highlight->SetHighlighter(highlighter);
}

TKeywordList *CodeMemoCore::Keywords() const
{
    return &m_highlight->Keywords();
}

TStartStopKeyList *CodeMemoCore::StartStopKeys() const
{
    return &m_highlight->StartStopKeys();
}

void CodeMemoCore::SetUpperCaseType(TcmUpperCase type)
{
    m_upperCaseType = type;
    m_highlight->Keywords().SetCaseMode(type);
    m_highlight->StartStopKeys().SetCaseMode(type);
}

void CodeMemoCore::ApplyStartStopPass(TCodeNavigator &from, TCodeNavigator &to)
{
    m_highlight->ApplyStartStopPass(from, to);
}

void CodeMemoCore::ApplyKeywordPass(TCodeNavigator &from, qint64 to)
{
    m_highlight->ApplyKeywordPass(from, to);
}

QString CodeMemoCore::Separators() const
{
    QString out;
    for (int c = 0; c < 256; ++c)
        if (m_separators[c])
            out += QChar(c);
    return out;
}

void CodeMemoCore::SetSeparators(const QString &chars)
{
    std::fill(std::begin(m_separators), std::end(m_separators), false);
    for (QChar c : chars)
        if (c.unicode() < 256)
            m_separators[c.unicode()] = true;
    m_highlight->SetSeparators(chars);
}

void CodeMemoCore::ParagraphEdited(
    qint64 par, qint64 from, qint64 oldTo, qint64 newTo, bool wasFormatted)
{
    if (par < 0 || !wasFormatted || m_edit.Par != NoEdit) {
        m_edit.Par = MixedEdit;
        return;
    }
    m_edit = { par, qint32(from), qint32(oldTo), qint32(newTo) };
}

// --- word wrap

int CodeMemoCore::wrapWidth() const
{
    if (!m_wordWrap && m_alignment == taLeftJustify)
        return std::numeric_limits<qint32>::max() - m_rightMargin;
    qint64 w;
    const qint64 available = m_formatWidth > 0 ? m_formatWidth
        : m_hasWindow                          ? m_clientWidth
                                               : WindowlessWidth;
    if (m_columnWrap <= 0)
        w = available - m_leftMargin - m_rightMargin;
    else
        w = qint64(m_columnWrap) * CharWidth();
    return int(boundI64(1, w, qint64(std::numeric_limits<qint32>::max())));
}

void CodeMemoCore::FormatParagraph(qint64 index)
{
    TParagraphsList &pars = Paragraphs();
    TParagraph *p = pars.Record(index);
    // A stretch of colours borrows m_edit (see colourForLayout); what it said is put back after.
    const qint64 editBefore = m_edit.Par;
    const bool borrowed = colourForLayout(index);
    const qint64 oldWidth = p->Formatted ? paragraphWidth(p) : -1;

    // After one edit inside this paragraph only the lines around it are wrapped again.
    const bool partial = m_edit.Par == index && p->LineCount > 1;
    const ParagraphWrap::Edit edit { m_edit.From, m_edit.OldTo, m_edit.NewTo };
    if (m_edit.Par == index)
        m_edit.Par = borrowed ? editBefore : NoEdit;

    const qint64 tabWidth = TabStops() > 0 ? qint64(TabStops()) * CharWidth() : 0;
    ParagraphWrap wrap(Measurer(), FontStyle(), StaticFormat(), wrapWidth(), tabWidth, p);
    if (partial)
        wrap.RunFrom(TLinesList(&pars, index), edit);
    else
        wrap.Run();

    const std::vector<TLineRecord> &lines = wrap.Lines();
    const qint64 keptLines = wrap.KeptLines();
    pars.SetLineCount(index, keptLines + qint64(lines.size()));
    TLinesList view(&pars, index);
    for (size_t k = 0; k < lines.size(); ++k)
        view.Put(keptLines + qint64(k), lines[k]);
    p->Formatted = true;

    // The widest line: a wider one takes over; the widest one getting narrower is lost.
    const qint64 newWidth = paragraphWidth(p);
    if (m_widest != WidestUnknown) {
        if (newWidth > m_widest)
            m_widest = newWidth;
        else if (oldWidth == m_widest && newWidth < oldWidth)
            m_widest = WidestUnknown;
    }
}

bool CodeMemoCore::colourForLayout(qint64 index)
{
    TParagraph *p = Paragraphs().Record(index);
    bool borrowed = false;
    if (!m_layoutOnly) {
        if (!p->KeywordsApplied && (ApplyKeyWords() || Highlighter())) {
            const bool laidOut = p->Formatted && p->LineCount > 1;
            m_scratch->SetParagraph(index);
            ApplyKeywordPass(*m_scratch, m_scratch->Position() + p->Length);
            // The next stretch of a long paragraph changed only the lines from its start on:
            // they are wrapped again as after an edit there that kept the text's length.
            qint64 from = 0;
            qint64 to = 0;
            if (m_highlight->TakeColouredStretch(index, from, to) && laidOut
                && m_highlight->StretchLength() > 0 && m_edit.Par < 0) {
                m_edit = { index, qint32(from), qint32(to), qint32(to) };
                borrowed = true;
            }
        }
        if (m_highlight->Unfinished(p))
            m_formattedUpTo = qMin(m_formattedUpTo, index);
        else
            p->KeywordsApplied = true;
    } else if (!highlights()) {
        p->KeywordsApplied = true;
    }
    return borrowed;
}

qint64 CodeMemoCore::WidestLine()
{
    if (m_widest == WidestUnknown) {
        qint64 w = 0;
        const TParagraphsList &pars = Paragraphs();
        for (qint64 i = 0; i < pars.Count(); ++i) {
            const TParagraph *p = pars.At(i);
            if (p->Formatted)
                w = qMax(w, paragraphWidth(p));
        }
        m_widest = w;
    }
    return m_widest;
}

// --- the driver

void CodeMemoCore::ReformatAll()
{
    m_edit.Par = MixedEdit;
    TParagraphsList &pars = Paragraphs();
    for (qint64 i = 0; i < pars.Count(); ++i)
        pars.At(i)->Formatted = false;
    m_formattedUpTo = 0;
    m_widest = WidestUnknown;
    if (UpdateCount() > 0)
        return;
    if (!m_hasWindow) {
        // Without a window only what is needed is formatted: the views and navigators ask.
        return;
    }
    const qint64 linesBefore = LineCount();
    const qint64 topBefore = TopLine();
    formatVisible();
    switch (m_updateMode) {
    case umImmediate:
        FormatRange(0, ParagraphCount() - 1);
        break;
    case umBackground:
        PostBackgroundStep();
        break;
    case umOnNeed:
        break;
    }
    afterFormatting(0, -1, linesBefore, topBefore, m_widest);
}

void CodeMemoCore::formatVisible()
{
    if (ParagraphCount() == 0)
        return;
    qint64 par = m_topNav->ParIndex();
    qint64 lines = -qint64(m_topNav->LineInPar());
    const qint64 need = VisibleLines();
    const qint64 count = ParagraphCount();
    while (par < count && lines < need) {
        TParagraph *p = Paragraphs().At(par);
        if (m_highlight->Unfinished(p)) {
            // A long paragraph coloured a stretch at a time: its colours go on in the
            // background; here it is only laid out again when it must be.
            if (!p->Formatted) {
                m_layoutOnly = true;
                const auto coloured = qScopeGuard([this] { m_layoutOnly = false; });
                FormatParagraph(par);
                ForgetLineIndexes(par, par);
            }
        } else if (!p->Formatted || !p->KeywordsApplied) {
            // A paragraph past the highlight horizon was only laid out: shown, it is coloured
            // now.
            EnsureStartStopPass(par);
            FormatParagraph(par);
            ForgetLineIndexes(par, par);
        }
        lines += p->LineCount;
        ++par;
    }
    advanceHighlightHorizon();
}

bool CodeMemoCore::highlights() const
{
    return ApplyKeyWords() || ApplyStartStopKeys() || Highlighter();
}

void CodeMemoCore::updateStretchColouring()
{
    m_highlight->SetStretchLength(
        m_hasWindow && m_updateMode == umBackground ? LongParagraphStretch : 0);
}

bool CodeMemoCore::settled(qint64 index) const
{
    const TParagraph *p = Paragraphs().At(index);
    return p->Formatted && !m_highlight->Unfinished(p);
}

void CodeMemoCore::advanceHighlightHorizon()
{
    const qint64 top = m_topNav->ParIndex();
    const qint64 first = qMax<qint64>(0, top - m_highlightReach);
    const qint64 last = top + VisibleLines() + m_highlightReach;
    if (first == m_colourFirst && last == m_colourLast)
        return;
    m_colourFirst = first;
    m_colourLast = last;
    // Paragraphs of the new window may have been laid out without colours.
    if (m_uncoloured && first < ParagraphCount() && m_formattedUpTo > first) {
        m_formattedUpTo = first;
        if (m_updateMode == umBackground && m_hasWindow)
            PostBackgroundStep();
    }
}

bool CodeMemoCore::carryStateToWindow(const QElapsedTimer &clock)
{
    return carryStateDownTo(qMin(m_colourFirst, Paragraphs().Count() - 1), &clock);
}

bool CodeMemoCore::carryStateDownTo(qint64 end, const QElapsedTimer *clock)
{
    m_stateUpTo = qMin(m_stateUpTo, m_stateLostAt);
    m_stateLostAt = std::numeric_limits<qint64>::max();
    if (!(ApplyStartStopKeys() || Highlighter()))
        return true;
    TParagraphsList &pars = Paragraphs();
    qint64 work = 0;
    while (m_stateUpTo < end) {
        const qint64 i = m_stateUpTo;
        work += 64 + pars.At(i)->Length;
        // A changed state makes the next paragraph wait to be laid out again with it.
        const bool changed = m_highlight->CarryStateThrough(i);
        if (!pars.At(i)->Formatted)
            m_formattedUpTo = qMin(m_formattedUpTo, i);
        else if (changed)
            m_formattedUpTo = qMin(m_formattedUpTo, i + 1);
        m_uncoloured = true;
        m_stateUpTo = i + 1;
        if (work >= 4096 && clock) {
            work = 0;
            if (clock->elapsed() >= BackgroundSliceMs)
                break;
        }
    }
    return m_stateUpTo >= end;
}

void CodeMemoCore::Reformat()
{
    if (UpdateCount() > 0)
        return;
    const qint64 count = ParagraphCount();
    const bool allBefore = m_formattedUpTo >= m_lastParCount;
    if (count < m_lastParCount)
        m_widest = WidestUnknown; // the widest line may have gone with a paragraph
    const qint64 parDelta = count - m_lastParCount;
    m_lastParCount = count;
    const qint64 first = qMax<qint64>(0, DirtyFirst());
    const qint64 last = qMin(DirtyLast(), count - 1);
    // Paragraphs the edit inserted or removed above the known state move it; the edit's own
    // paragraphs were highlighted by it, and a flow it cut short says where the state is lost.
    if (first <= m_stateUpTo)
        m_stateUpTo = qMax(first, m_stateUpTo + parDelta);
    m_stateUpTo = qMin(m_stateUpTo, m_stateLostAt);
    m_stateLostAt = std::numeric_limits<qint64>::max();
    // Line count and top line as they were before the edit changed any paragraph's lines: the
    // replacement itself already counted the lines it removed or added.
    const qint64 linesBefore = LinesBeforeDirty();
    const qint64 topBefore = m_topNav->Position() == 0 ? 0 : TopLine();
    const qint64 widestBefore = m_widest;
    if (last >= first) {
        for (qint64 i = first; i <= last; ++i)
            FormatParagraph(i);
        ForgetLineIndexes(first, last);
    }
    m_formattedUpTo = allBefore ? count : qMin(m_formattedUpTo, qMin(first, count));
    if (last >= first && m_formattedUpTo == first) {
        while (m_formattedUpTo < count && settled(m_formattedUpTo) && m_formattedUpTo <= last)
            ++m_formattedUpTo;
    }
    // A long paragraph the edit left coloured in part is finished in the background.
    for (qint64 i = first; i <= last && i < m_formattedUpTo; ++i) {
        if (m_highlight->Unfinished(Paragraphs().At(i))) {
            m_formattedUpTo = i;
            break;
        }
    }
    formatVisible();
    afterFormatting(first, last, linesBefore, topBefore, widestBefore);
    ClearDirty();
    m_edit.Par = NoEdit;
    if (m_hasWindow && !AllFormatted()) {
        if (m_updateMode == umImmediate)
            FormatRange(m_formattedUpTo, count - 1);
        else if (m_updateMode == umBackground)
            PostBackgroundStep();
    }
    UpdateCaret();
    Change();
}

void CodeMemoCore::afterFormatting(
    qint64 first, qint64 last, qint64 linesBefore, qint64 topBefore, qint64 widestBefore)
{
    // The view stays on the same text: the top line follows the lines formatted above it.
    const qint64 top = TopLine();
    if (m_topNav->Position()
        != Paragraphs().StartPos(m_topNav->ParIndex())
            + m_topNav->LinesView().Line(m_topNav->LineInPar())->StartOffset)
        m_topNav->SetLine(top);
    if (!m_hasWindow)
        return;
    const qint64 delta = LineCount() - linesBefore;
    if (last >= first) {
        const qint64 l1 = Paragraphs().FirstLine(first);
        const qint64 l2
            = delta != 0 ? LineCount() + VisibleLines() : Paragraphs().FirstLine(last + 1) - 1;
        InvalidateLines(l1, l2);
    }
    if (delta != 0 || top != topBefore || m_widest != widestBefore)
        ScrollRangesChanged();
}

void CodeMemoCore::FormatRange(qint64 first, qint64 last, bool force)
{
    formatRange(first, last, force, false);
}

void CodeMemoCore::ColourRange(qint64 first, qint64 last)
{
    formatRange(first, last, false, true);
}

void CodeMemoCore::formatRange(qint64 first, qint64 last, bool force, bool colour)
{
    first = qMax<qint64>(0, first);
    last = qMin(last, ParagraphCount() - 1);
    if (last < first)
        return;
    colour = colour && highlights();
    // The state comments and strings carry is followed down to the range before it is coloured.
    if (colour)
        carryStateDownTo(first, nullptr);
    const qint64 linesBefore = LineCount();
    const qint64 topBefore = TopLine();
    const qint64 widestBefore = m_widest;
    TParagraphsList &pars = Paragraphs();
    {
        // Whoever asks for a range formatted (a print, a view of display lines) gets it
        // coloured whole: a long paragraph coloured in part is finished here.
        const qint64 stretch = m_highlight->StretchLength();
        m_highlight->SetStretchLength(0);
        const auto restore = qScopeGuard([&] { m_highlight->SetStretchLength(stretch); });
        for (qint64 i = first; i <= last; ++i) {
            if (force || !settled(i) || (colour && !pars.At(i)->KeywordsApplied)) {
                EnsureStartStopPass(i);
                FormatParagraph(i);
            }
            if (colour)
                passStateOn(i);
            fireProgress(i, false);
        }
    }
    ForgetLineIndexes(first, last);
    if (m_formattedUpTo >= first)
        while (m_formattedUpTo < pars.Count() && settled(m_formattedUpTo))
            ++m_formattedUpTo;
    afterFormatting(first, last, linesBefore, topBefore, widestBefore);
    if (AllFormatted())
        fireProgress(pars.Count(), true);
}

void CodeMemoCore::passStateOn(qint64 index)
{
    // A coloured paragraph whose start is known passes its state on (it may have been coloured
    // before the state above it was known: a changed state colours the next again).
    if ((ApplyStartStopKeys() || Highlighter()) && index == m_stateUpTo
        && Paragraphs().At(index)->StartStopApplied) {
        m_highlight->CarryStateThrough(index);
        m_stateUpTo = index + 1;
    }
}

void CodeMemoCore::FormatUpToLine(qint64 line)
{
    TParagraphsList &pars = Paragraphs();
    while (m_formattedUpTo < pars.Count()) {
        const qint64 par = m_formattedUpTo;
        if (pars.FirstLine(par) > line)
            break;
        if (!settled(par))
            FormatRange(par, par);
        else
            ++m_formattedUpTo;
    }
}

void CodeMemoCore::EnsureFormattedAt(qint64 position)
{
    const qint64 par = Paragraphs().ParagraphOfPos(position);
    if (!Paragraphs().At(par)->Formatted)
        FormatRange(par, par);
}

void CodeMemoCore::EnsureStartStopPass(qint64 index)
{
    TParagraph *p = Paragraphs().At(index);
    if (p->StartStopApplied || !(ApplyStartStopKeys() || Highlighter()))
        return;
    TCodeNavigator from(this);
    from.SetParagraph(index);
    TCodeNavigator to(this);
    to.SetPos(from.Position() + p->Length);
    ApplyStartStopPass(from, to);
}

void CodeMemoCore::PostBackgroundStep()
{
    if (m_backgroundPosted || AllFormatted())
        return;
    m_backgroundPosted = true;
    m_backgroundTimer.start();
}

bool CodeMemoCore::BackgroundStep()
{
    if (UpdateCount() > 0)
        return !AllFormatted();
    if (m_load)
        loadSlice(m_loadSliceBytes);
    TParagraphsList &pars = Paragraphs();
    const qint64 count = pars.Count();
    if (m_formattedUpTo >= count) {
        if (m_load && m_updateMode == umBackground)
            PostBackgroundStep();
        return m_load != nullptr;
    }
    QElapsedTimer clock;
    clock.start();
    advanceHighlightHorizon();
    // The colours of the window follow every comment or string opened above it: the state is
    // carried down to it first, a slice at a time.
    if (!carryStateToWindow(clock)) {
        if (m_updateMode == umBackground)
            PostBackgroundStep();
        return true;
    }
    const qint64 first = m_formattedUpTo;
    const qint64 linesBefore = LineCount();
    const qint64 topBefore = TopLine();
    const qint64 widestBefore = m_widest;
    const qint64 topPar = m_topNav->ParIndex();
    qint64 i = first;
    qint64 firstChanged = -1;
    qint64 lastChanged = -1;
    // The clock is read after some work (characters formatted, paragraphs passed), not after
    // every short line: reading it would cost as much as laying such a line out.
    constexpr qint64 WorkBetweenLooks = 4096;
    qint64 work = 0;
    bool stoppedInParagraph = false;
    while (i < count) {
        TParagraph *p = pars.At(i);
        work += 64;
        const bool colour = i >= m_colourFirst && i <= m_colourLast;
        if (!p->Formatted || (colour && !p->KeywordsApplied)) {
            if (colour) {
                EnsureStartStopPass(i);
                FormatParagraph(i);
            } else {
                m_layoutOnly = true;
                m_uncoloured = m_uncoloured || highlights();
                const auto coloured = qScopeGuard([this] { m_layoutOnly = false; });
                FormatParagraph(i);
            }
            work += p->Length;
            if (i >= topPar) {
                if (firstChanged < 0)
                    firstChanged = i;
                lastChanged = i;
            }
        }
        if (colour)
            passStateOn(i);
        // A long paragraph coloured a stretch at a time takes its next stretch while the slice
        // lasts, and is where the next slice goes on.
        if (colour && m_highlight->Unfinished(p)) {
            work = 0;
            if (clock.elapsed() < BackgroundSliceMs)
                continue;
            stoppedInParagraph = true;
            break;
        }
        ++i;
        if (work < WorkBetweenLooks)
            continue;
        work = 0;
        fireProgress(i, false);
        if (clock.elapsed() >= BackgroundSliceMs)
            break;
    }
    m_formattedUpTo = i;
    ForgetLineIndexes(first, stoppedInParagraph ? i : i - 1);
    if (firstChanged >= 0)
        afterFormatting(firstChanged, lastChanged, linesBefore, topBefore, widestBefore);
    else
        afterFormatting(0, -1, linesBefore, topBefore, widestBefore);
    if (AllFormatted()) {
        fireProgress(count, true);
        UpdateCaret();
        return false;
    }
    if (m_updateMode == umBackground)
        PostBackgroundStep();
    return true;
}

void CodeMemoCore::fireProgress(qint64 index, bool force)
{
    if (!OnProgress)
        return;
    if (force) {
        m_progress = 100;
        OnProgress(this);
        m_progressClock.restart();
        return;
    }
    if (m_progressClock.elapsed() < ProgressIntervalMs)
        return;
    const qint64 count = qMax<qint64>(1, ParagraphCount());
    m_progress = int(qMin<qint64>(99, index * 100 / count));
    m_progressClock.restart();
    OnProgress(this);
}

} // namespace qd
