#include "editor/TextWriter.h"

#include "classlib/Exception.h"
#include "editor/ParagraphsList.h"
#include "editor/StyleCodes.h"

#include <QIODevice>
#include <QStringEncoder>

#include <algorithm>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qd {

namespace {

// Bytes gathered before they are handed to the stream.
constexpr qsizetype WriteBlock = qsizetype(1) << 20;
// Characters encoded in one call; bounds the block's slack.
constexpr qsizetype EncodePiece = qsizetype(1) << 16;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool hasStyleCode(QStringView text)
{
    const auto *t = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Every style code is a control character: eight characters at a time are checked for one.
    const __m128i highestControl = _mm_set1_epi16(0x1F);
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const __m128i control
            = _mm_cmpeq_epi16(_mm_subs_epu16(v, highestControl), _mm_setzero_si128());
        // Tabs are control characters too: only a hit is looked at closer.
        if (_mm_movemask_epi8(control) != 0)
            for (qsizetype k = i; k < i + 8; ++k)
                if (IsStyleCode(t[k]))
                    return true;
    }
#endif
    for (; i < size; ++i)
        if (IsStyleCode(t[i]))
            return true;
    return false;
}

// text without the adjacent style codes that cancel each other.
QString withoutRedundantCodes(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (!IsStyleCode(text[i].unicode())) {
            out += text[i++];
            continue;
        }
        // A run of codes: a code met again in the run cancels with its earlier twin.
        const qsizetype runStart = i;
        while (i < text.size() && IsStyleCode(text[i].unicode()))
            ++i;
        std::vector<bool> keep(size_t(i - runStart), true);
        qsizetype open[32];
        std::fill(std::begin(open), std::end(open), -1);
        for (qsizetype k = runStart; k < i; ++k) {
            qsizetype &o = open[text[k].unicode() & 31];
            if (o >= 0) {
                keep[size_t(o - runStart)] = keep[size_t(k - runStart)] = false;
                o = -1;
            } else {
                o = k;
            }
        }
        for (qsizetype k = runStart; k < i; ++k)
            if (keep[size_t(k - runStart)])
                out += text[k];
    }
    return out;
}

} // namespace

bool FitsLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

void WriteParagraphs(QIODevice &stream, qint64 count,
    const std::function<QStringView(qint64)> &textOf, const TTextWriteFormat &format,
    const std::function<void(qint64 done)> &progress)
{
    // Latin-1 text goes back as Latin-1 while every character fits; otherwise UTF-8 keeps it all.
    bool latin1 = format.Latin1;
    for (qint64 i = 0; i < count && latin1; ++i)
        latin1 = FitsLatin1(textOf(i));
    // One encoder for the whole text, so a character is encoded the same wherever a block ends.
    QStringEncoder encoder(latin1 ? QStringEncoder::Latin1 : QStringEncoder::Utf8);
    QByteArray block(WriteBlock + encoder.requiredSpace(EncodePiece) + 16, Qt::Uninitialized);
    char *const begin = block.data();
    char *out = begin;
    if (format.Bom && !latin1)
        out = std::copy_n("\xEF\xBB\xBF", 3, out);
    const auto flush = [&] {
        const qint64 n = out - begin;
        if (n > 0 && stream.write(begin, n) != n)
            throw Exception(QStringLiteral("Write error: %1").arg(stream.errorString()));
        out = begin;
    };
    const auto put = [&](QStringView s) {
        while (!s.isEmpty()) {
            qsizetype n = qMin(s.size(), EncodePiece);
            // Keep a surrogate pair within one piece.
            if (n < s.size() && s[n - 1].isHighSurrogate())
                --n;
            out = encoder.appendToBuffer(out, s.first(n));
            s = s.sliced(n);
            if (out - begin >= WriteBlock)
                flush();
        }
    };
    const QStringView lineBreak = format.LineBreak;
    for (qint64 i = 0; i < count; ++i) {
        QStringView text = textOf(i);
        // Only a paragraph that holds style codes needs a cleaned copy.
        QString cleaned;
        if (format.StaticFormat && hasStyleCode(text)) {
            cleaned = withoutRedundantCodes(text);
            text = cleaned;
        }
        if (format.DiscardTrailingBlanks)
            while (!text.isEmpty() && isBlank(text.back()))
                text.chop(1);
        put(text);
        if (i + 1 < count)
            put(lineBreak);
        if (progress)
            progress(i);
    }
    flush();
}

TTextSnapshot::TTextSnapshot(const TParagraphsList &paragraphs)
{
    // One pass over the paragraphs: most read from a loaded text and cost a view; the others
    // are copied into strings of about CopyChunk characters, each reserved once so that the
    // views into it stay put.
    constexpr qsizetype CopyChunk = qsizetype(1) << 20;
    const qint64 count = paragraphs.Count();
    m_holders = paragraphs.SharedTexts();
    m_paragraphs.reserve(size_t(count));
    QString copies;
    for (qint64 i = 0; i < count; ++i) {
        const TParagraph *p = paragraphs.At(i);
        const QStringView text(p->Text, p->Length);
        if (p->SharedText) {
            m_paragraphs.push_back(text);
            continue;
        }
        if (copies.capacity() - copies.size() < text.size()) {
            if (!copies.isEmpty())
                m_holders.push_back(std::move(copies));
            copies = QString();
            copies.reserve(qMax(CopyChunk, text.size()));
        }
        const qsizetype at = copies.size();
        copies.append(text);
        m_paragraphs.push_back(QStringView(copies.constData() + at, text.size()));
    }
    m_holders.push_back(std::move(copies));
}

void TTextSnapshot::Write(QIODevice &stream, const TTextWriteFormat &format,
    const std::function<void(qint64 done)> &progress) const
{
    WriteParagraphs(
        stream, Count(), [this](qint64 i) { return Text(i); }, format, progress);
}

} // namespace qd
