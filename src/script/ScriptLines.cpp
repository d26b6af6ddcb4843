/*
 * Keeps one script's text with its line spans and gathers the spans of the statements taken from
 * it. A line is a span into Script; a statement's piece is a span into Script when the view
 * already lies inside it, otherwise into text appended to Prepared, whose offsets count on from
 * Script's end. Position records both sizes and Rewind cuts the spans and Prepared back to them;
 * RemoveLast also gives back the prepared text of the last span when that text is the newest.
 */
#include "script/ScriptLines.h"

#include "script/KXException.h"

#include <functional>

namespace qd {

namespace {

char16_t upperAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

bool hasLowerAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c >= u'a' && c <= u'z')
            return true;
    }
    return false;
}

// Checked before any copy or scan, so an oversized script is refused without building anything.
void refuseOversized(qsizetype characters)
{
    if (characters > MaxScriptCharacters)
        throw EKXException(
            QStringLiteral("The script is too large to run (more than %1 characters).")
                .arg(MaxScriptCharacters));
}

// Room for the spans of the statements taken from lineCount lines, made once: a statement has
// a span for each of its lines and up to six for its words.
void reserveSpans(std::vector<TKXTextSpan> &spans, size_t lineCount)
{
    // Three spans per line plus 16 is the one reservation made; a statement with more pieces still
    // grows the vector.
    spans.reserve(lineCount * 3 + 16);
}

} // namespace

TScriptLines::TScriptLines(const QString &text)
    : m_text(new TKXScriptText)
{
    refuseOversized(text.size());
    m_text->Script = text;
    const char16_t *const data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype lineFeeds = 0;
    // Line feeds are counted only to reserve the lines; text broken by CR alone reserves too few,
    // and the vector grows.
    for (qsizetype k = 0; k < n; ++k)
        lineFeeds += data[k] == u'\n';
    m_lines.reserve(size_t(lineFeeds + 1));
    reserveSpans(m_text->Spans, size_t(lineFeeds + 1));
    qsizetype p = 0;
    // Without CR, lines split at LF only; a final LF leaves no empty last line because p reaches
    // n: "a\nb\n" gives spans (0,1) and (2,1).
    if (!QStringView(text).contains(u'\r')) {
        while (p < n) {
            qsizetype end = QStringView(text).indexOf(u'\n', p);
            if (end < 0)
                end = n;
            m_lines.push_back(TKXTextSpan::Of(p, end - p));
            p = end + 1;
        }
        return;
    }
    while (p < n) {
        const qsizetype start = p;
        while (p < n && data[p] != u'\r' && data[p] != u'\n')
            ++p;
        m_lines.push_back(TKXTextSpan::Of(start, p - start));
        // CR LF is consumed as one break, a lone CR or LF as one each: "a\r\nb" gives (0,1) and
        // (3,1).
        if (p < n && data[p] == u'\r')
            ++p;
        if (p < n && data[p] == u'\n')
            ++p;
    }
}

TScriptLines::TScriptLines(const TStringList &lines)
    : m_text(new TKXScriptText)
{
    const int count = lines.Count();
    qsizetype total = 0;
    for (int i = 0; i < count; ++i)
        total += lines[i].size();
    // Lines are joined with no separator between them, so each line's span covers exactly its own
    // characters.
    refuseOversized(total);
    QString &script = m_text->Script;
    script.reserve(total);
    m_lines.reserve(size_t(count));
    reserveSpans(m_text->Spans, size_t(count));
    for (int i = 0; i < count; ++i) {
        m_lines.push_back(TKXTextSpan::Of(script.size(), lines[i].size()));
        script.append(lines[i]);
    }
}

void TScriptLines::CutStart(int i, qsizetype count)
{
    TKXTextSpan &span = m_lines[size_t(i)];
    // The count is clamped to 0..length: a line of length 5 cut by 8 becomes empty at offset + 5.
    count = qBound<qsizetype>(0, count, span.length);
    span.offset += quint32(count);
    span.length -= quint32(count);
}

void TScriptLines::Rewind(const Mark &mark)
{
    m_text->Spans.resize(mark.spans);
    m_text->Prepared.truncate(mark.prepared);
}

bool TScriptLines::inScript(QStringView text) const
{
    // std::less_equal orders any two pointers, even when text lies in another buffer, where a
    // plain <= would not be guaranteed.
    const std::less_equal<const QChar *> notAfter;
    const QChar *begin = m_text->Script.constData();
    const QChar *end = begin + m_text->Script.size();
    return !text.isEmpty() && notAfter(begin, text.data())
        && notAfter(text.data() + text.size(), end);
}

void TScriptLines::Add(QStringView text)
{
    if (text.isEmpty()) {
        // An empty piece is recorded as span {0, 0}, with nothing copied.
        m_text->Spans.push_back(TKXTextSpan { 0, 0 });
        return;
    }
    if (inScript(text)) {
        m_text->Spans.push_back(
            TKXTextSpan::Of(text.data() - m_text->Script.constData(), text.size()));
        return;
    }
    const qsizetype begin = BeginPrepared();
    Append(text);
    EndPrepared(begin);
}

void TScriptLines::AddUpper(QStringView text)
{
    if (!hasLowerAscii(text)) {
        Add(text);
        return;
    }
    const qsizetype begin = BeginPrepared();
    QString &prepared = m_text->Prepared;
    prepared.resize(begin + text.size());
    QChar *out = prepared.data() + begin;
    for (qsizetype k = 0; k < text.size(); ++k)
        out[k] = QChar(upperAscii(text[k].unicode()));
    EndPrepared(begin);
}

void TScriptLines::EndPrepared(qsizetype begin)
{
    // The offset is Script.size() plus begin, the piece's position in Prepared counted on from the
    // script's end.
    m_text->Spans.push_back(
        TKXTextSpan::Of(m_text->Script.size() + begin, m_text->Prepared.size() - begin));
}

void TScriptLines::RemoveLast()
{
    const TKXTextSpan span = m_text->Spans.back();
    m_text->Spans.pop_back();
    const qsizetype scriptSize = m_text->Script.size();
    const qsizetype offset = span.offset;
    // Prepared is cut only when the span lies in it and ends at its end: with Script of 100 and
    // Prepared "ABCXY", a span at 103 of length 2 gives 3 + 2 = 5 and Prepared becomes "ABC".
    if (offset >= scriptSize && offset - scriptSize + span.length == m_text->Prepared.size())
        m_text->Prepared.truncate(offset - scriptSize);
}

} // namespace qd
