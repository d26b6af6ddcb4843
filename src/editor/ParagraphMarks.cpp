#include "editor/ParagraphMarks.h"

#include "classlib/ListErrors.h"
#include "editor/CodeDocument.h"
#include "editor/HighlightRecord.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace qd {

void TParagraphMarks::Begin(CodeDocument &doc, qint64 par)
{
    // Marks a pass left behind (it ended in an exception) are dropped with it.
    m_marks.clear();
    if (!m_ascending)
        std::fill(m_taken.begin(), m_taken.end(), 0);
    m_ascending = true;
    m_doc = &doc;
    m_par = par;
}

bool TParagraphMarks::Fits(qint64 from, qint64 to)
{
    if (from >= to)
        return false;
    if (m_marks.empty() || (m_ascending && from > m_marks.back().To))
        return true;
    if (m_ascending) {
        // From here on the ranges are looked up offset by offset.
        m_ascending = false;
        for (const Mark &m : m_marks)
            take(m.From, m.To);
    }
    const qint64 last = qMin<qint64>(to, qint64(m_taken.size()) * 64 - 1);
    for (qint64 i = from; i <= last; ++i)
        if (m_taken[size_t(i >> 6)] & (quint64(1) << (i & 63)))
            return false;
    return true;
}

void TParagraphMarks::take(qint32 from, qint32 to)
{
    const size_t words = size_t(to >> 6) + 1;
    if (m_taken.size() < words)
        m_taken.resize(qMax(words, m_taken.size() * 2), 0);
    for (qint32 i = from; i <= to; ++i)
        m_taken[size_t(i >> 6)] |= quint64(1) << (i & 63);
}

void TParagraphMarks::Add(qint64 from, qint64 to, const TAttrRecord &record)
{
    Q_ASSERT(Fits(from, to));
    const TParagraph *p = m_doc->Paragraphs().At(m_par);
    Mark mark;
    mark.From = qint32(qBound<qint64>(0, from, qint64(p->Length)));
    mark.To = qint32(qBound<qint64>(0, to, qint64(p->Length)));
    mark.Start = record;
    hl::SetFlags(mark.Start, hl::Flags(record) | hl::SetsStyle);
    mark.Start.SetOffset(mark.From);
    if (m_ascending && !m_marks.empty() && mark.From <= m_marks.back().To) {
        m_ascending = false;
        for (const Mark &m : m_marks)
            take(m.From, m.To);
    }
    if (!m_ascending)
        take(mark.From, mark.To);
    m_marks.push_back(mark);
}

void TParagraphMarks::Lay()
{
    if (m_marks.empty())
        return;
    const auto reset = qScopeGuard([this] {
        m_marks.clear();
        if (!m_ascending)
            std::fill(m_taken.begin(), m_taken.end(), 0);
        m_ascending = true;
    });
    if (!m_ascending)
        std::sort(m_marks.begin(), m_marks.end(),
            [](const Mark &a, const Mark &b) { return a.From < b.From; });
    TParagraphsList &pars = m_doc->Paragraphs();
    TParagraph *p = pars.At(m_par);
    // Records before the first mark and after the last one are not merged: those before stay
    // in place and those after move as a block, so a pass that colours a long paragraph a
    // stretch at a time rewrites only the records of its stretch.
    const qint32 count = p->AttrCount;
    const auto byOffset = [](const TAttrRecord &r, qint32 offset) { return r.Offset() < offset; };
    const qint32 keep = qint32(
        std::lower_bound(p->Attrs, p->Attrs + count, m_marks.front().From, byOffset) - p->Attrs);
    qint32 lastTo = 0;
    for (const Mark &mark : m_marks)
        lastTo = qMax(lastTo, mark.To);
    const qint32 middleEnd
        = qint32(std::upper_bound(p->Attrs + keep, p->Attrs + count, lastTo,
                     [](qint32 offset, const TAttrRecord &r) { return offset < r.Offset(); })
            - p->Attrs);
    const qint32 middleCount = middleEnd - keep;
    const qint32 afterCount = count - middleEnd;
    const qint64 capacity = qint64(count) + 2 * qint64(m_marks.size());
    if (capacity > std::numeric_limits<qint32>::max())
        throw EOutOfMemory();
    try {
        m_middle.assign(p->Attrs + keep, p->Attrs + middleEnd);
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
    if (capacity > p->AttrCapacity) {
        // A long paragraph coloured a stretch at a time grows stretch after stretch: by half
        // again, not by each stretch's marks (a short one gets just the room it needs).
        const qint64 room = p->AttrCapacity < 4096
            ? capacity
            : qMin<qint64>(std::numeric_limits<qint32>::max(),
                qMax(capacity, qint64(p->AttrCapacity) + p->AttrCapacity / 2));
        void *grown = std::realloc(p->Attrs, size_t(room) * sizeof(TAttrRecord));
        if (!grown)
            throw EOutOfMemory();
        p->Attrs = static_cast<TAttrRecord *>(grown);
        p->AttrCapacity = qint32(room);
    }
    // Nothing is put back at the end of the text: no text follows there.
    const qint64 endOfText = m_doc->TextLength() - pars.StartPos(m_par);
    const TAttrRecord *const old = m_middle.data();
    // The record in force before the first of the middle.
    const TAttrRecord before = keep > 0 ? p->Attrs[keep - 1] : *p->StartAttr;
    // The merge, once to count what it writes (the records after make room for it first) and
    // once to write it.
    const auto merge = [&](TAttrRecord *out) {
        qint32 n = 0;
        qint32 i = 0;
        TAttrRecord putBack; // the record put back at the last range's end, when one is
        bool pending = false;
        for (const Mark &mark : m_marks) {
            // The record put back at the range before (queued ranges never touch: it stands).
            if (pending && out)
                out[n] = putBack;
            n += pending ? 1 : 0;
            pending = false;
            for (; i < middleCount && old[i].Offset() < mark.From; ++i, ++n)
                if (out)
                    out[n] = old[i];
            while (i < middleCount && old[i].Offset() < mark.To)
                ++i; // inside the range: gone
            if (out)
                out[n] = mark.Start;
            ++n;
            // The record in force at the range's end goes back there, unless one starts there
            // (records after the middle all start after the last range's end).
            if (mark.To < endOfText && (i >= middleCount || old[i].Offset() != mark.To)) {
                if (out) {
                    putBack = i > 0 ? old[i - 1] : before;
                    putBack.SetOffset(mark.To);
                }
                pending = true;
            }
        }
        if (pending && out)
            out[n] = putBack;
        n += pending ? 1 : 0;
        for (; i < middleCount; ++i, ++n)
            if (out)
                out[n] = old[i];
        return n;
    };
    const qint32 written = merge(nullptr);
    if (afterCount > 0)
        std::memmove(static_cast<void *>(p->Attrs + keep + written), p->Attrs + middleEnd,
            size_t(afterCount) * sizeof(TAttrRecord));
    merge(p->Attrs + keep);
    p->AttrCount = keep + written + afterCount;
    // A big middle (the first pass over a long paragraph) is not held on to.
    if (m_middle.capacity() > MiddleKept)
        std::vector<TAttrRecord>().swap(m_middle);
    p->Formatted = false;
    m_doc->InvalidateNavigators(pars.StartPos(m_par) - 1, m_par);
}

} // namespace qd
