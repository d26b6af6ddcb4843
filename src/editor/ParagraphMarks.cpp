#include "editor/ParagraphMarks.h"

#include "classlib/ListErrors.h"
#include "editor/CodeDocument.h"
#include "editor/HighlightRecord.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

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
    const qint64 capacity = qint64(p->AttrCount) + 2 * qint64(m_marks.size());
    if (capacity > std::numeric_limits<qint32>::max())
        throw EOutOfMemory();
    auto *out = static_cast<TAttrRecord *>(std::malloc(size_t(capacity) * sizeof(TAttrRecord)));
    if (!out)
        throw EOutOfMemory();
    // Nothing is put back at the end of the text: no text follows there.
    const qint64 endOfText = m_doc->TextLength() - pars.StartPos(m_par);
    const TAttrRecord *const old = p->Attrs;
    const qint32 count = p->AttrCount;
    qint32 n = 0;
    qint32 i = 0;
    TAttrRecord putBack; // the record put back at the last range's end, when one is
    bool pending = false;
    for (const Mark &mark : m_marks) {
        // The record put back at the range before (queued ranges never touch: it stands).
        if (pending)
            out[n++] = putBack;
        pending = false;
        for (; i < count && old[i].Offset() < mark.From; ++i)
            out[n++] = old[i];
        while (i < count && old[i].Offset() < mark.To)
            ++i; // inside the range: gone
        out[n++] = mark.Start;
        // The record in force at the range's end goes back there, unless one starts there.
        if (mark.To < endOfText && (i >= count || old[i].Offset() != mark.To)) {
            putBack = i > 0 ? old[i - 1] : *p->StartAttr;
            putBack.SetOffset(mark.To);
            pending = true;
        }
    }
    if (pending)
        out[n++] = putBack;
    if (count > i) {
        std::memcpy(static_cast<void *>(out + n), old + i, size_t(count - i) * sizeof(TAttrRecord));
        n += count - i;
    }
    std::free(p->Attrs);
    p->Attrs = out;
    p->AttrCount = n;
    p->AttrCapacity = qint32(capacity);
    p->Formatted = false;
    m_doc->InvalidateNavigators(pars.StartPos(m_par) - 1, m_par);
}

} // namespace qd
