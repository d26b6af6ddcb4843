#include "editor/TextWriter.h"

#include "classlib/Exception.h"
#include "editor/ParagraphsList.h"
#include "editor/StyleCodes.h"
#include "editor/TextBlocks.h"

#include <QIODevice>
#include <QStringEncoder>

#include <algorithm>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qd {

qint64 TextReadBlockBytes = qint64(1) << 22;
qsizetype TextWriteBlockBytes = qsizetype(1) << 20;
qsizetype TextEncodePieceChars = qsizetype(1) << 16;

namespace {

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

namespace {

// Paragraphs becoming bytes in a stream: each paragraph's text in the format's encoding, the
// line break between them, gathered in blocks of about TextWriteBlockBytes bytes.
class ParagraphSink {
public:
    // encoding: the format's, or UTF-8 when the text does not fit it.
    ParagraphSink(QIODevice &stream, const TTextWriteFormat &format, TTextEncoding encoding)
        : m_stream(stream)
        , m_format(format)
        , m_encoding(encoding)
        // One encoder for the whole text, so a character is encoded the same wherever a block
        // ends.
        , m_encoder(encoding == TTextEncoding::Utf8 ? QStringEncoder::Utf8 : QStringEncoder::Latin1)
        , m_blockBytes(TextWriteBlockBytes)
        , m_piece(qMax<qsizetype>(2, TextEncodePieceChars))
        // Four bytes a character at most, in any of the encodings.
        , m_block(m_blockBytes + 4 * m_piece + 16, Qt::Uninitialized)
        , m_begin(m_block.data())
        , m_out(m_begin)
    {
        const QByteArray mark = ByteOrderMark(encoding);
        if (!mark.isEmpty())
            m_out = std::copy_n(mark.constData(), mark.size(), m_out);
        else if (format.Bom && encoding == TTextEncoding::Utf8)
            m_out = std::copy_n("\xEF\xBB\xBF", 3, m_out);
    }
    // The next paragraph; a line break goes before every one but the first.
    void Paragraph(QStringView text)
    {
        if (m_any)
            put(m_format.LineBreak);
        m_any = true;
        // Only a paragraph that holds style codes needs a cleaned copy.
        QString cleaned;
        if (m_format.StaticFormat && hasStyleCode(text)) {
            cleaned = withoutRedundantCodes(text);
            text = cleaned;
        }
        if (m_format.DiscardTrailingBlanks)
            while (!text.isEmpty() && isBlank(text.back()))
                text.chop(1);
        put(text);
    }
    void Flush()
    {
        const qint64 n = m_out - m_begin;
        if (n > 0 && m_stream.write(m_begin, n) != n)
            throw Exception(QStringLiteral("Write error: %1").arg(m_stream.errorString()));
        m_out = m_begin;
    }

private:
    void put(QStringView s)
    {
        while (!s.isEmpty()) {
            qsizetype n = qMin(s.size(), m_piece);
            // Keep a surrogate pair within one piece.
            if (n < s.size() && s[n - 1].isHighSurrogate())
                --n;
            encode(s.first(n));
            s = s.sliced(n);
            if (m_out - m_begin >= m_blockBytes)
                Flush();
        }
    }

    void encode(QStringView s)
    {
        switch (m_encoding) {
        case TTextEncoding::Utf8:
        case TTextEncoding::Latin1:
            m_out = m_encoder.appendToBuffer(m_out, s);
            return;
        case TTextEncoding::Windows1252:
            for (const QChar c : s)
                *m_out++ = char(Windows1252Byte(c.unicode()));
            return;
        case TTextEncoding::Utf16LE:
        case TTextEncoding::Utf16BE:
            // Unit by unit, so that an unpaired surrogate read from the file goes back as it was.
            for (const QChar c : s)
                putUnit(c.unicode(), 2);
            return;
        case TTextEncoding::Utf32LE:
        case TTextEncoding::Utf32BE:
            for (qsizetype i = 0; i < s.size(); ++i) {
                char32_t code = s[i].unicode();
                if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                    code = QChar::surrogateToUcs4(s[i], s[i + 1]);
                    ++i;
                }
                putUnit(code, 4);
            }
            return;
        }
    }
    void putUnit(char32_t value, int size)
    {
        const bool big
            = m_encoding == TTextEncoding::Utf16BE || m_encoding == TTextEncoding::Utf32BE;
        for (int i = 0; i < size; ++i)
            m_out[big ? size - 1 - i : i] = char((value >> (8 * i)) & 0xFF);
        m_out += size;
    }

    QIODevice &m_stream;
    const TTextWriteFormat &m_format;
    const TTextEncoding m_encoding;
    QStringEncoder m_encoder;
    const qsizetype m_blockBytes;
    const qsizetype m_piece; // characters encoded in one call; bounds the block's slack
    QByteArray m_block;
    char *const m_begin;
    char *m_out;
    bool m_any = false;
};

bool isBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// Characters of the line break that starts at t[0] (a CR or LF) and may run to end: CR LF and
// LF CR are one break each, as when the text was read.
qsizetype breakLength(const char16_t *t, const char16_t *end)
{
    const char16_t pair = t[0] == u'\r' ? u'\n' : u'\r';
    return t + 1 < end && t[1] == pair ? 2 : 1;
}

// Characters of edited paragraphs gathered into one string.
constexpr qsizetype CopyChunk = qsizetype(1) << 20;

} // namespace

void WriteParagraphs(QIODevice &stream, qint64 count,
    const std::function<QStringView(qint64)> &textOf, const TTextWriteFormat &format,
    const std::function<void(qint64 done)> &progress)
{
    // A single-byte text goes back in its encoding while every character fits; otherwise UTF-8
    // keeps it all.
    bool fits = true;
    for (qint64 i = 0; i < count && fits && IsSingleByte(format.Encoding); ++i)
        fits = FitsEncoding(textOf(i), format.Encoding);
    ParagraphSink sink(stream, format, fits ? format.Encoding : TTextEncoding::Utf8);
    for (qint64 i = 0; i < count; ++i) {
        sink.Paragraph(textOf(i));
        if (progress)
            progress(i);
    }
    sink.Flush();
}

TTextSnapshot::TTextSnapshot(const TParagraphsList &paragraphs)
    : TTextSnapshot(paragraphs, 0, paragraphs.Count())
{
}

TTextSnapshot::TTextSnapshot(const TParagraphsList &paragraphs, qint64 first, qint64 count)
{
    m_holders = paragraphs.SharedTexts();
    first = qBound<qint64>(0, first, paragraphs.Count());
    take(paragraphs, first, first + qBound<qint64>(0, count, paragraphs.Count() - first));
    closeRun();
    m_holders.push_back(std::move(m_copies));
}

TTextSnapshot::~TTextSnapshot()
{
    Abandon();
}

bool TTextSnapshot::extendRun(const TParagraph *p)
{
    // The loaded text must go on with one line break and then p's characters: an empty
    // paragraph matches an empty line there, a loaded one its own place.
    const char16_t *at = m_runEnd;
    if (at >= m_runSourceEnd || !isBreak(*at))
        return false;
    at += breakLength(at, m_runSourceEnd);
    if (p->SharedText) {
        if (p->Text != at)
            return false;
        m_runEnd = at + p->Length;
    } else {
        if (p->Length != 0 || (at < m_runSourceEnd && !isBreak(*at)))
            return false;
        m_runEnd = at;
    }
    ++m_pieces.back().Paragraphs;
    ++m_count;
    return true;
}

void TTextSnapshot::closeRun()
{
    if (m_runSourceEnd == nullptr)
        return;
    Piece &run = m_pieces.back();
    run.Length = m_runEnd - run.From;
    m_runSourceEnd = nullptr;
}

void TTextSnapshot::take(const TParagraphsList &paragraphs, qint64 from, qint64 to)
{
    // Paragraphs still reading from a loaded text, one after another as they lie in it, make
    // one piece that costs nothing but this look; the others are copied into strings of about
    // CopyChunk characters, each reserved once so that the pieces in it stay put.
    for (qint64 i = from; i < to; ++i) {
        const TParagraph *p = paragraphs.At(i);
        if (m_runSourceEnd != nullptr && extendRun(p))
            continue;
        closeRun();
        if (p->SharedText) {
            const QString &source = paragraphs.SharedSourceOf(p);
            m_runSourceEnd = reinterpret_cast<const char16_t *>(source.utf16()) + source.size();
            m_runEnd = p->Text + p->Length;
            m_pieces.push_back({ p->Text, p->Length, 1 });
            ++m_count;
            continue;
        }
        const QStringView text(p->Text, p->Length);
        if (m_copies.capacity() - m_copies.size() < text.size()) {
            if (!m_copies.isEmpty())
                m_holders.push_back(std::move(m_copies));
            m_copies = QString();
            m_copies.reserve(qMax(CopyChunk, text.size()));
        }
        const qsizetype at = m_copies.size();
        m_copies.append(text);
        m_pieces.push_back(
            { reinterpret_cast<const char16_t *>(m_copies.utf16()) + at, text.size(), 0 });
        ++m_count;
    }
}

void TTextSnapshot::Begin(TParagraphsList &paragraphs)
{
    Abandon();
    m_holders = paragraphs.SharedTexts();
    m_copies = QString();
    m_pieces.clear();
    m_count = 0;
    m_runSourceEnd = nullptr;
    Next = 0;
    m_list = &paragraphs;
    paragraphs.SetPartReader(this);
    TakePart(0);
}

bool TTextSnapshot::TakePart(qint64 maxParagraphs)
{
    if (!m_list)
        return true;
    const qint64 to = qMin(m_list->Count(), Next + qMax<qint64>(0, maxParagraphs));
    take(*m_list, Next, to);
    Next = to;
    if (Next < m_list->Count())
        return false;
    closeRun();
    m_holders.push_back(std::move(m_copies));
    m_list->SetPartReader(nullptr);
    m_list = nullptr;
    return true;
}

void TTextSnapshot::TakeRest()
{
    if (m_list)
        TakePart(m_list->Count() - Next);
}

void TTextSnapshot::Abandon()
{
    if (!m_list)
        return;
    if (m_list->PartReader() == this)
        m_list->SetPartReader(nullptr);
    m_list = nullptr;
}

void TTextSnapshot::Release()
{
    std::vector<Piece>().swap(m_pieces);
    std::vector<QString>().swap(m_holders);
    m_copies = QString();
}

void TTextSnapshot::ForEachParagraph(const std::function<void(QStringView text)> &each) const
{
    for (const Piece &piece : m_pieces) {
        if (piece.Paragraphs == 0) {
            each(QStringView(piece.From, piece.Length));
            continue;
        }
        // A run of loaded paragraphs: split again at the line breaks between them.
        const char16_t *t = piece.From;
        const char16_t *const end = piece.From + piece.Length;
        qint64 found = 0;
        while (true) {
            const char16_t *e = t;
            while (e < end && !isBreak(*e))
                ++e;
            each(QStringView(t, e - t));
            ++found;
            if (e == end)
                break;
            t = e + breakLength(e, end);
        }
        if (found != piece.Paragraphs)
            throw Exception(QStringLiteral("The text could not be written whole."));
    }
}

qint64 TTextSnapshot::SpannedCharacters() const
{
    qint64 characters = 0;
    for (const Piece &piece : m_pieces)
        characters += piece.Length;
    return characters;
}

void TTextSnapshot::Write(QIODevice &stream, const TTextWriteFormat &format,
    const std::function<void(qint64 done)> &progress) const
{
    bool fits = true;
    for (const Piece &piece : m_pieces) {
        if (!fits || !IsSingleByte(format.Encoding))
            break;
        fits = FitsEncoding(QStringView(piece.From, piece.Length), format.Encoding);
    }
    ParagraphSink sink(stream, format, fits ? format.Encoding : TTextEncoding::Utf8);
    qint64 done = 0;
    ForEachParagraph([&](QStringView text) {
        sink.Paragraph(text);
        if (progress)
            progress(done);
        ++done;
    });
    sink.Flush();
}

} // namespace qd
