// Re-highlighting only the stretch of a paragraph that an edit can reach.
//
// A paragraph's records come from two passes: the start/stop pass walks the paragraph from key to
// key (each step looks only a key's length behind where it stands), then the keyword pass lays
// keyword and number marks over the text. After an edit the records before the change and after
// it are still those a full pass would make, as long as the state carried into them is the same.
// So the start/stop steps restart shortly before the change, from a point where the records in
// force are what the start/stop pass alone had made there, and stop as soon as, past the change,
// the new state agrees with the old records; the old records from there on stay. The keyword
// hook then colours only the stretch scanned again.
#include "editor/CodeHighlighter.h"
#include "editor/HighlightHost.h"

#include "classlib/ListErrors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qd {

namespace {

// A mark of the keyword pass (a keyword or a number): its innermost entry is no start/stop range.
// The start/stop pass never sees these, as the keyword pass runs after it.
bool isMark(const TAttrRecord &r)
{
    const int level = hl::Level(r);
    return level >= 0 && level < hl::MaxEntries && !hl::IsRangeEntry(hl::Entry(r, level));
}

// The longest stretch one step of a re-scan searches before it moves on (steps start with a
// stretch just long enough to reach a point where the old records may be met again, and double
// while they are not): an edit far from any key costs a few steps, not the rest of the paragraph.
constexpr qint64 LongestStep = 4096;

void appendRecords(TParagraph *p, const TAttrRecord *records, qint64 count)
{
    if (count <= 0)
        return;
    const qint64 needed = qint64(p->AttrCount) + count;
    if (needed > std::numeric_limits<qint32>::max())
        throw EOutOfMemory();
    if (needed > p->AttrCapacity) {
        const qint64 capacity
            = qMin<qint64>(std::numeric_limits<qint32>::max(), needed + needed / 64 + 8);
        void *grown = std::realloc(p->Attrs, size_t(capacity) * sizeof(TAttrRecord));
        if (!grown)
            throw EOutOfMemory();
        p->Attrs = static_cast<TAttrRecord *>(grown);
        p->AttrCapacity = qint32(capacity);
    }
    std::memcpy(
        static_cast<void *>(p->Attrs + p->AttrCount), records, size_t(count) * sizeof(TAttrRecord));
    p->AttrCount = qint32(needed);
}

} // namespace

bool THighlightHost::keyReach(int &longestStart, int &longestStop) const
{
    longestStart = m_applyStartStop ? m_startStop.LongestStart() : 0;
    longestStop = m_applyStartStop ? m_startStop.LongestStop() : 0;
    if (m_highlighter) {
        const int start = m_highlighter->LongestStartKey();
        const int stop = m_highlighter->LongestStopKey();
        if (start < 0 || stop < 0)
            return false;
        longestStart = qMax(longestStart, start);
        longestStop = qMax(longestStop, stop);
    }
    return true;
}

bool THighlightHost::highlightStretch(qint64 index, qint64 from, qint64 to, bool startKnown)
{
    if (!m_nav || !m_endNav)
        return false;
    // The editor's own keyword pass claims keywords in list order over the whole paragraph.
    if (m_applyKeywords && !m_keywords.IsEmpty())
        return false;
    int longestStart = 0;
    int longestStop = 0;
    if (!keyReach(longestStart, longestStop))
        return false;
    TParagraphsList &pars = m_doc.Paragraphs();
    TParagraph *p = pars.At(index);
    // The records kept must be up to date: before the change the paragraph's own, after it
    // those of the paragraph the text after the change came from.
    if (startKnown && !(p->StartStopApplied && p->KeywordsApplied))
        return false;
    if (to < p->Length && !m_doc.ChangeTailHighlighted())
        return false;
    const qint64 length = p->Length;
    from = qBound<qint64>(0, from, length);
    to = qBound<qint64>(from, to, length);
    // A key that ends after a point begins at most look characters before it (the records in
    // force there decide whether it counts); a stop key is not searched inside the start key of
    // its range, which ends at most quiet characters before the point. Both with room to spare
    // for keys whose upper-cased form is longer.
    const qint64 look = longestStart + 2;
    const qint64 quiet = longestStart + longestStop + 3;

    // The restart point: before the change by more than a key's length, where no mark lies over
    // the characters a step looks back at, and a range in force began long enough before.
    qint64 s = startKnown ? from - look : 0;
    while (s > 0) {
        const qint32 atOrBefore = hl::FirstAttrAtOrAfter(p, s + 1);
        qint64 back = s;
        qint32 j = atOrBefore - 1;
        for (; j >= 0 && p->Attrs[j].Offset() > s - look; --j)
            if (isMark(p->Attrs[j]))
                back = p->Attrs[j].Offset() - 1;
        if (j >= 0 && isMark(p->Attrs[j]))
            back = qMin<qint64>(back, p->Attrs[j].Offset() - 1);
        if (atOrBefore > 0 && hl::InRange(p->Attrs[atOrBefore - 1])
            && p->Attrs[atOrBefore - 1].Offset() > s - quiet)
            back = qMin<qint64>(back, p->Attrs[atOrBefore - 1].Offset() - 1);
        if (back == s)
            break;
        s = back;
    }
    s = qMax<qint64>(0, s);

    // The records after the restart point go aside; the steps see only those before it, as a
    // whole pass would.
    const qint32 keep = s > 0 ? hl::FirstAttrAtOrAfter(p, s + 1) : 0;
    for (qint32 i = keep; i < p->AttrCount; ++i)
        if (hl::IsKept(p->Attrs[i]))
            return false;
    const TAttrRecord oldAtStart = keep > 0 ? p->Attrs[keep - 1] : *p->StartAttr;
    m_oldTail.assign(p->Attrs + keep, p->Attrs + p->AttrCount);
    p->AttrCount = keep;
    const qint64 parStart = pars.StartPos(index);
    m_doc.InvalidateNavigators(parStart + s - 1, index);
    try {
        const qint64 end
            = startStopStretch(index, s, to + quiet, startKnown ? &oldAtStart : nullptr, quiet);
        if (end < length) {
            const auto kept = std::lower_bound(m_oldTail.begin(), m_oldTail.end(), end,
                [](const TAttrRecord &r, qint64 offset) { return r.Offset() < offset; });
            // Through data(): kept may be the end, which must not be dereferenced.
            appendRecords(p, m_oldTail.data() + (kept - m_oldTail.begin()), m_oldTail.end() - kept);
        }
        m_oldTail.clear();
        p->StartStopApplied = true;
        m_doc.InvalidateNavigators(parStart + s - 1, index);
        m_nav->SetPos(parStart + s);
        m_endNav->SetPos(parStart + end);
        if (m_highlighter)
            m_highlighter->ApplyKeywords(*m_nav, *m_endNav, int(m_keywords.Count()));
    } catch (...) {
        // Whatever is left is highlighted whole again later.
        m_oldTail.clear();
        p->StartStopApplied = p->KeywordsApplied = p->Formatted = false;
        m_doc.InvalidateNavigators(parStart + s - 1, index);
        throw;
    }
    p->KeywordsApplied = true;
    p->Formatted = false;
    return true;
}

qint64 THighlightHost::startStopStretch(
    qint64 index, qint64 from, qint64 resyncFrom, const TAttrRecord *oldAtStart, qint64 quiet)
{
    const bool steps = (m_applyStartStop && !m_startStop.IsEmpty()) || m_highlighter;
    TParagraphsList &pars = m_doc.Paragraphs();
    TParagraph *p = pars.At(index);
    const qint64 start = pars.StartPos(index);
    const qint64 length = p->Length;
    m_nav->SetPos(start + from);
    // As in a whole pass, the bound only guards against a hook that reports success without
    // moving.
    qint64 guard = 4 * (length - from + 8);
    qint64 stretch = quiet;
    while (guard-- > 0) {
        const qint64 at = qMin<qint64>(m_nav->Position() - start, length);
        if (at >= resyncFrom && at < length) {
            const TAttrRecord &now = p->AttrCount > 0 ? p->Attrs[p->AttrCount - 1] : *p->StartAttr;
            const bool settled = p->AttrCount == 0 || now.Offset() <= at - quiet;
            if (settled && oldAgrees(at, now, oldAtStart, quiet))
                return at;
        }
        // Each step searches a bounded stretch: when it finds no key there, the walk moves to
        // the stretch's end, as nothing before it can open or close anything any more; that
        // point lies far enough past the last record to meet the old ones there.
        const qint64 limit = qMin(length, qMax(at, resyncFrom) + stretch);
        m_endNav->SetPos(start + limit);
        bool found = false;
        if (steps) {
            if (hl::InRange(*hl::AttrAt(p, at)))
                found = stopStep(*m_nav, *m_endNav);
            if (!found)
                found = startStep(*m_nav, *m_endNav);
        }
        if (!found) {
            if (limit >= length)
                break;
            m_nav->SetPos(start + limit);
            if (limit >= resyncFrom)
                stretch = qMin(stretch * 2, LongestStep);
        }
    }
    return length;
}

bool THighlightHost::oldAgrees(
    qint64 q, const TAttrRecord &now, const TAttrRecord *oldAtStart, qint64 quiet) const
{
    // What the start/stop pass alone had made over the characters a step looks back at from q:
    // every record there that is no mark, and the one in force before them, must be now.
    const auto after = std::upper_bound(m_oldTail.begin(), m_oldTail.end(), q,
        [](qint64 offset, const TAttrRecord &r) { return offset < r.Offset(); });
    qint64 j = (after - m_oldTail.begin()) - 1;
    for (; j >= 0 && m_oldTail[size_t(j)].Offset() > q - quiet; --j) {
        const TAttrRecord &r = m_oldTail[size_t(j)];
        if (!isMark(r) && !r.SameContents(now))
            return false;
    }
    while (j >= 0 && isMark(m_oldTail[size_t(j)]))
        --j;
    if (j >= 0)
        return m_oldTail[size_t(j)].SameContents(now);
    return oldAtStart && !isMark(*oldAtStart) && oldAtStart->SameContents(now);
}

} // namespace qd
