/*
 * Searches the editor's paragraphs for a needle in steps. The constructor fixes the first
 * paragraph and offset. Each Step tries findIn on that paragraph, which picks candidate positions
 * by their first character and confirms each with matchesAt. On a hit, select makes the selection.
 * Otherwise Step moves on to the neighbouring paragraph until its character budget is spent. m_par
 * and m_offset carry the position from one Step to the next, so Steps must follow one another on
 * the same object.
 */
#include "editor/TextFinder.h"

#include "editor/CodeMemoCore.h"
#include "editor/KeywordList.h"

namespace qd {

TTextFinder::TTextFinder(CodeMemoCore &memo, const QString &text, bool forward, bool matchCase,
    bool wholeWord, bool fromEdge)
    : m_memo(memo)
    , m_needle(matchCase ? text : UpperCaseText(text, memo.UpperCaseType()))
    , m_forward(forward)
    , m_matchCase(matchCase)
    , m_wholeWord(wholeWord)
{
    const qint64 count = memo.ParagraphCount();
    if (fromEdge) {
        // From the edge, a backward search starts at the end of the last paragraph.
        m_par = forward ? 0 : count - 1;
        m_offset = forward ? 0 : memo.Paragraphs().At(m_par)->Length;
    } else {
        m_par = memo.Caret().ParIndex();
        // The caret offset is clamped to its paragraph's length.
        m_offset = qMin<qint64>(memo.Caret().ParOffset(), memo.Paragraphs().At(m_par)->Length);
    }
    // Backwards, a match must begin before the start.
    if (!forward)
        --m_offset;
}

bool TTextFinder::matchesAt(const char16_t *hay, qint64 length, qint64 at) const
{
    const qint64 n = m_needle.size();
    // A match must lie wholly inside the paragraph.
    if (at < 0 || at + n > length)
        return false;
    const char16_t *key = reinterpret_cast<const char16_t *>(m_needle.utf16());
    const TcmUpperCase mode = m_memo.UpperCaseType();
    for (qint64 k = 0; k < n; ++k) {
        const char16_t c = hay[at + k];
        // The needle is already upper-cased, so a character passes when it is equal to the
        // needle's or, without matchCase, when its upper-cased form is.
        if (c != key[k] && (m_matchCase || UpperChar(QChar(c), mode).unicode() != key[k]))
            return false;
    }
    if (!m_wholeWord)
        return true;
    const auto boundary = [&](char16_t c) { return m_memo.IsWordBreak(c, false); };
    // The paragraph's start and end count as word boundaries.
    return (at == 0 || boundary(hay[at - 1])) && (at + n >= length || boundary(hay[at + n]));
}

qint64 TTextFinder::findIn(qint64 par, qint64 offset) const
{
    const TParagraph *p = m_memo.Paragraphs().At(par);
    const char16_t *hay = p->Text;
    const qint64 length = p->Length;
    const qint64 n = m_needle.size();
    const char16_t first = m_needle.front().unicode();
    // The other spelling of the first character that upper-cases to it (ASCII letters; other
    // characters are compared through UpperChar below).
    const char16_t lower = !m_matchCase && first >= u'A' && first <= u'Z' ? first + 32 : first;
    // With non-ASCII upper-casing, many characters may fold to first, so every position is a
    // candidate and matchesAt decides.
    const bool anyFirst = !m_matchCase && m_memo.UpperCaseType() != cmuAscii;
    const auto candidate = [&](char16_t c) { return c == first || c == lower || anyFirst; };
    if (m_forward) {
        for (qint64 at = qMax<qint64>(0, offset); at + n <= length; ++at)
            if (candidate(hay[at]) && matchesAt(hay, length, at))
                return at;
        return -1;
    }
    // When the needle is longer than the paragraph, or the offset is -1, the start is negative and
    // this paragraph gives no match.
    for (qint64 at = qMin(offset, length - n); at >= 0; --at)
        if (candidate(hay[at]) && matchesAt(hay, length, at))
            return at;
    return -1;
}

void TTextFinder::select(qint64 par, qint64 at)
{
    // A match of 3 at position 10 gives, forwards, SelStart 13 with length -3, which puts the
    // caret at the far end.
    const qint64 start = m_memo.Paragraphs().StartPos(par) + at;
    const qint64 n = m_needle.size();
    if (m_forward) {
        m_memo.SetSelStart(start + n);
        m_memo.SetSelLength(-n);
    } else {
        m_memo.SetSelStart(start);
        m_memo.SetSelLength(n);
    }
}

TTextFinder::Result TTextFinder::Step(qint64 maxCharacters)
{
    // An empty needle never matches; it also keeps findIn from reading the first character of an
    // empty string.
    if (m_needle.isEmpty())
        return NotFound;
    const qint64 count = m_memo.ParagraphCount();
    // Clamping lets the search go on after edits that removed paragraphs.
    m_par = qBound<qint64>(0, m_par, count - 1);
    qint64 looked = 0;
    while (looked < maxCharacters) {
        const qint64 at = findIn(m_par, m_offset);
        if (at >= 0) {
            select(m_par, at);
            return Found;
        }
        // The 2 counts the paragraph break. The budget is checked only between paragraphs, so one
        // Step can go past maxCharacters by a whole paragraph.
        looked += m_memo.Paragraphs().At(m_par)->Length + 2;
        if (m_forward) {
            if (m_par + 1 >= count) {
                if (!m_memo.Loading())
                    return NotFound;
                // The last paragraph is searched; the search goes on when more has arrived.
                m_offset = m_memo.Paragraphs().At(m_par)->Length + 1;
                return More;
            }
            ++m_par;
            m_offset = 0;
        } else {
            // Backwards, reaching the first paragraph ends the search even while loading.
            if (m_par == 0)
                return NotFound;
            --m_par;
            // findIn brings this offset down to the last start where the needle still fits.
            m_offset = m_memo.Paragraphs().At(m_par)->Length;
        }
    }
    // The budget ran out before a match or the end; the next Step goes on from m_par and m_offset.
    return More;
}

} // namespace qd
