// Loading and saving the whole text.
#include "editor/CodeMemoCore.h"

#include "classlib/Exception.h"
#include "classlib/TextFile.h"
#include "editor/HugePages.h"
#include "editor/TextBlocks.h"
#include "editor/TextWriter.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qd {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Index of the first CR or LF of t at or after from; size when there is none. Eight characters
// are looked at a time, since a loaded text is mostly line content.
qsizetype nextLineBreak(const char16_t *t, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const int mask
            = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)));
        if (mask != 0)
            return i + qsizetype(__builtin_ctz(unsigned(mask)) / 2);
    }
#endif
    for (; i < size; ++i)
        if (t[i] == u'\r' || t[i] == u'\n')
            return i;
    return size;
}

} // namespace

// The paragraphs of a text, found as its characters arrive: CR, LF, CR LF and LF CR each end
// one. A loaded text is split block by block as it is decoded, while the block is still in the
// cache, instead of in a second pass over the whole text.
struct TextSplit {
    using Span = TParagraphsList::TextSpan;

    explicit TextSplit(qsizetype expectedChars)
    {
        // Room for lines of 24 characters on average, so most texts never grow the list.
        spans.reserve(size_t(expectedChars / 24 + 1));
    }
    // Takes the characters up to available; a break that is the last of them waits for the
    // next call, since it may be the first half of a pair.
    void Feed(const char16_t *t, qsizetype available) { scan(t, available, false); }
    // The text is complete: size characters.
    void Finish(const char16_t *t, qsizetype size)
    {
        scan(t, size, true);
        spans.push_back({ m_from, size - m_from });
    }

    std::vector<Span> spans;
    // The kind of the first break, or -1 before any.
    int firstBreak = -1;

private:
    void scan(const char16_t *t, qsizetype size, bool final)
    {
        qsizetype i = m_next;
        while (true) {
            i = nextLineBreak(t, i, size);
            if (i >= size || (!final && i + 1 >= size))
                break;
            const char16_t c = t[i];
            spans.push_back({ m_from, i - m_from });
            const char16_t pair = c == u'\r' ? u'\n' : u'\r';
            const bool two = i + 1 < size && t[i + 1] == pair;
            if (firstBreak < 0)
                firstBreak = two ? (c == u'\r' ? pbCRLF : pbLFCR) : (c == u'\r' ? pbCR : pbLF);
            if (two)
                ++i;
            m_from = ++i;
        }
        m_next = i;
    }

    qsizetype m_from = 0; // where the paragraph being read starts
    qsizetype m_next = 0; // where the search for the next break goes on
};

namespace {

// Length of the longest prefix of the n bytes at d that does not end inside a UTF-8 sequence.
qsizetype wholeUtf8Prefix(const char *d, qsizetype n)
{
    qsizetype i = n;
    int continuations = 0;
    while (i > 0 && continuations < 3 && (uchar(d[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++continuations;
    }
    if (i == 0)
        return n;
    const uchar lead = uchar(d[i - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > 1 && continuations + 1 < length ? i - 1 : n;
}

// Reads the size bytes left in a stream that knows its size and decodes them as UTF-8 block by
// block, so the bytes are never held whole next to the text. False, with the stream's position
// undefined, when they are not valid UTF-8, a read fails or the stream does not hold exactly
// size bytes: the caller then reads it the general way.
bool readUtf8InBlocks(QIODevice &stream, qint64 size, QString &text, TextSplit &split,
    const std::function<void()> &progress)
{
    // UTF-8 never gives more UTF-16 units than it has bytes.
    text.resize(qsizetype(size));
    AdviseHugePages(text.data(), size * 2);
    // Each block is decoded on its own: a byte-order mark is kept as a character wherever it
    // stands (the caller drops a leading one).
    QStringDecoder utf8(QStringDecoder::Utf8,
        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const qint64 readBlock = TextReadBlockBytes;
    QByteArray block(qsizetype(readBlock) + 4, Qt::Uninitialized);
    QChar *const begin = text.data();
    QChar *out = begin;
    qsizetype carry = 0; // bytes of a character cut by the block end, moved to the next block
    qint64 left = size;
    while (left > 0) {
        const qint64 n = stream.read(block.data() + carry, qMin(left, readBlock));
        if (n <= 0)
            return false;
        left -= n;
        const qsizetype have = carry + qsizetype(n);
        const qsizetype whole = left > 0 ? wholeUtf8Prefix(block.constData(), have) : have;
        out = utf8.appendToBuffer(out, QByteArrayView(block.constData(), whole));
        if (utf8.hasError())
            return false;
        split.Feed(reinterpret_cast<const char16_t *>(begin), out - begin);
        carry = have - whole;
        std::memmove(block.data(), block.constData() + whole, size_t(carry));
        progress();
    }
    char probe;
    if (stream.read(&probe, 1) != 0)
        return false;
    text.truncate(out - begin);
    // Text of mostly multi-byte characters would leave much of the buffer unused.
    if (text.size() < size - size / 8)
        text.squeeze();
    return true;
}

// What a run of bytes is as UTF-8.
enum class Utf8Scan {
    Ascii, // well-formed, and every byte below 0x80
    Utf8, // well-formed, with characters of more than one byte
    Invalid,
};

// Whether the bytes are well-formed UTF-8 as the decoder reads it: no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut short. Runs of ASCII go eight bytes at a
// time.
Utf8Scan scanUtf8(const char *d, qsizetype n)
{
    const auto *u = reinterpret_cast<const uchar *>(d);
    qsizetype i = 0;
    bool ascii = true;
    while (i < n) {
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, u + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const uchar c = u[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        ascii = false;
        int length;
        uchar lo = 0x80, hi = 0xBF; // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return Utf8Scan::Invalid;
        }
        if (i + length > n || u[i + 1] < lo || u[i + 1] > hi)
            return Utf8Scan::Invalid;
        for (int k = 2; k < length; ++k)
            if ((u[i + k] & 0xC0) != 0x80)
                return Utf8Scan::Invalid;
        i += length;
    }
    return ascii ? Utf8Scan::Ascii : Utf8Scan::Utf8;
}

const QString FileChanged = QStringLiteral("The file changed while it was read.");

// Where the bytes of a file loaded in slices come from: copies up to n bytes from offset
// (counted from where the load began) to to; the count copied, 0 at the end, -1 on an error
// (with its text in error).
using ByteSource = std::function<qint64(char *to, qint64 offset, qint64 n, QString &error)>;

// A regular file is read through a descriptor of the load's own, at explicit offsets, so the
// caller may close its file (and move its position) while the rest is still to come. A file
// replaced by another keeps its bytes for that descriptor; one written in place meanwhile would
// give the rest of another text after the part read, so a modification time later than the one
// the load began with fails the load.
ByteSource fileSource(QFileDevice &file, qint64 start)
{
    if (file.handle() < 0)
        return {};
    const int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return {};
    const std::shared_ptr<int> handle(new int(fd), [](int *p) {
        ::close(*p);
        delete p;
    });
    struct stat began;
    if (::fstat(fd, &began) != 0)
        return {};
    const timespec stamp = began.st_mtim;
    return [handle, start, stamp](char *to, qint64 offset, qint64 n, QString &error) -> qint64 {
        while (true) {
            const ssize_t got = ::pread(*handle, to, size_t(n), off_t(start + offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = QString::fromLocal8Bit(std::strerror(errno));
                return -1;
            }
            struct stat now;
            if (::fstat(*handle, &now) != 0) {
                error = QString::fromLocal8Bit(std::strerror(errno));
                return -1;
            }
            if (now.st_mtim.tv_sec != stamp.tv_sec || now.st_mtim.tv_nsec != stamp.tv_nsec) {
                error = FileChanged;
                return -1;
            }
            return qint64(got);
        }
    };
}

// Bytes already in memory (a file fetched from a server) are copied a slice at a time as well,
// so the first screen does not wait for a copy of all of them.
ByteSource bufferSource(const QByteArray &data, qint64 start)
{
    return [data, start](char *to, qint64 offset, qint64 n, QString &) -> qint64 {
        const qint64 from = start + offset;
        const qint64 count = qBound<qint64>(0, data.size() - from, n);
        if (count > 0)
            std::memcpy(to, data.constData() + from, size_t(count));
        return count;
    };
}

} // namespace

// A file being loaded in slices: the text its bytes are decoded into (sized for them at the
// start and never moved, so the paragraphs already made can read from it) and the split that
// finds its paragraphs. The bytes wait in the back half of the text's own buffer, read there a
// slice at a time from the source (or all at once from a stream that can only be read on): the
// characters decoded from them, at most two bytes for each byte read, fill it from the front and
// never reach bytes still to be decoded, and a big file costs no buffer of its own.
//
// The encoding is the whole file's, as a read of all of it at once finds it, although only a
// part has been read when the first screen shows: as long as every byte decoded is ASCII, which
// reads the same in UTF-8 and in Latin-1, nothing is decided; before the first character beyond
// ASCII is decoded, the rest of the file is checked (read through a small block), and a byte
// that is not UTF-8 anywhere makes the text Latin-1 from there on, which is then exactly the
// whole file read as Latin-1. So the text shown never changes its reading later, and what the
// user types meanwhile stays where it was typed.
struct CodeMemoCore::PendingLoad {
    PendingLoad(qsizetype bytes, ByteSource from, qsizetype slice)
        : PieceBytes(slice / 2)
        , size(bytes)
        , source(std::move(from))
        , split(slice)
    {
        text.resize(size);
        begin = text.data();
        AdviseHugePages(begin, qint64(size) * 2);
        out = begin;
        raw = reinterpret_cast<char *>(begin) + size;
    }

    // The bytes up to upTo are in raw; false (with error) when the source failed or ended early.
    bool fill(qsizetype upTo)
    {
        while (got < upTo) {
            const qint64 n = read(raw + got, got, upTo - got);
            if (n <= 0)
                return false;
            got += qsizetype(n);
        }
        return true;
    }

    // Decodes up to n more bytes (whole characters) and splits them; false once the text is
    // complete or the load failed (error set).
    bool decode(qsizetype n)
    {
        const qsizetype left = size - done;
        const qsizetype take = qMin(n, left);
        if (!fill(done + take))
            return false;
        const qsizetype end = done + (take < left ? wholeUtf8Prefix(raw + done, take) : take);
        while (done < end) {
            qsizetype piece = qMin(end - done, PieceBytes);
            if (done + piece < end && !latin1)
                piece = qMax<qsizetype>(1, wholeUtf8Prefix(raw + done, piece));
            if (!latin1 && !settle(piece))
                return false;
            const char *from = raw + done;
            // The characters of a piece may take up to twice its bytes: near the end of the
            // text they would reach the piece's own bytes, which are then decoded from a copy.
            const qsizetype outBytes = (out - begin + piece) * qsizetype(sizeof(QChar));
            if (outBytes > size + done) {
                scratch = QByteArray(from, piece);
                from = scratch.constData();
            }
            if (latin1) {
                const auto *u = reinterpret_cast<const uchar *>(from);
                if (windows1252)
                    for (qsizetype k = 0; k < piece; ++k)
                        out[k] = QChar(Windows1252Char(u[k]));
                else
                    for (qsizetype k = 0; k < piece; ++k)
                        out[k] = QChar(u[k]);
                out += piece;
            } else {
                out = utf8.appendToBuffer(out, QByteArrayView(from, piece));
            }
            done += piece;
        }
        scratch.clear();
        const auto *chars = reinterpret_cast<const char16_t *>(begin);
        if (done < size) {
            split.Feed(chars, out - begin);
            return true;
        }
        split.Finish(chars, out - begin);
        // Characters of many bytes leave room unused at the end (the last of the bytes): cleared,
        // so that a reader looking past the last paragraph (the writer's snapshot does) finds no
        // stray breaks.
        std::fill(out, begin + text.size(), QChar(u'\0'));
        return false;
    }

    bool failed() const { return !error.isEmpty(); }

    // Bytes decoded in one call of the decoder (and in the slice that shows the first screen),
    // and read in one call while checking the rest: half a slice.
    const qsizetype PieceBytes;

    qsizetype size; // bytes of the file
    qsizetype got = 0; // bytes in raw
    qsizetype done = 0; // bytes decoded
    ByteSource source; // none: every byte is in raw from the start
    QString text;
    QChar *begin = nullptr;
    QChar *out = nullptr;
    char *raw = nullptr; // the bytes: the back half of text's buffer
    QByteArray scratch;
    TextSplit split;
    QStringDecoder utf8 { QStringDecoder::Utf8,
        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless };
    // The bytes not yet decoded are known to be well-formed UTF-8.
    bool restChecked = false;
    // The file is Latin-1; every byte decoded before it was found out was ASCII.
    bool latin1 = false;
    // ... and read as Windows-1252 (the bytes from where it was found out hold one it defines
    // in 0x80-0x9F; those before were ASCII).
    bool windows1252 = false;
    QString error;

private:
    qint64 read(char *to, qsizetype offset, qsizetype n)
    {
        const qint64 count = source ? source(to, offset, n, error) : 0;
        if (count == 0 && error.isEmpty())
            error = FileChanged; // shorter than it was when the load began
        return count;
    }

    // Before the piece of the next bytes is decoded as UTF-8: decides what needs deciding (see
    // above). False when the load failed.
    bool settle(qsizetype piece)
    {
        const Utf8Scan scan = scanUtf8(raw + done, piece);
        if (restChecked) {
            // Checked once already: different bytes now mean the file changed meanwhile.
            if (scan == Utf8Scan::Invalid)
                error = FileChanged;
            return scan != Utf8Scan::Invalid;
        }
        if (scan == Utf8Scan::Utf8) {
            const int rest = checkRest(done + piece);
            if (rest < 0)
                return false;
            restChecked = rest > 0;
            latin1 = rest == 0;
        } else if (scan == Utf8Scan::Invalid) {
            latin1 = true;
        }
        if (latin1) {
            const int found = findWindows1252(done);
            if (found < 0)
                return false;
            windows1252 = found > 0;
        }
        return true;
    }

    // Whether the bytes from from to the end hold one that makes the file Windows-1252: 1 when
    // they do, 0 when not, -1 when the source failed.
    int findWindows1252(qsizetype from)
    {
        if (from < got && HasWindows1252Bytes(QByteArrayView(raw + from, got - from)))
            return 1;
        QByteArray block;
        for (qsizetype at = qMax(from, got); at < size;) {
            const qsizetype want = qMin(PieceBytes, size - at);
            if (block.isEmpty())
                block.resize(PieceBytes);
            const qint64 n = read(block.data(), at, want);
            if (n <= 0)
                return -1;
            if (HasWindows1252Bytes(QByteArrayView(block.constData(), n)))
                return 1;
            at += n;
        }
        return 0;
    }

    // Whether the bytes from from to the end are well-formed UTF-8: 1 when they are, 0 when
    // not, -1 when the source failed. Those in raw already are checked there, the rest through
    // a block of its own, so the check costs no memory of the text's buffer.
    int checkRest(qsizetype from)
    {
        qsizetype at = from;
        if (at < got) {
            const qsizetype whole = got < size ? wholeUtf8Prefix(raw + at, got - at) : got - at;
            if (scanUtf8(raw + at, whole) == Utf8Scan::Invalid)
                return 0;
            at += whole;
        }
        QByteArray block;
        while (at < size) {
            const qsizetype want = qMin(PieceBytes, size - at);
            if (block.isEmpty())
                block.resize(PieceBytes);
            qsizetype have = 0;
            while (have < want) {
                const qint64 n = read(block.data() + have, at + have, want - have);
                if (n <= 0)
                    return -1;
                have += qsizetype(n);
            }
            // A character cut by the block's end is checked again with the next block.
            const qsizetype whole = at + want < size
                ? qMax<qsizetype>(1, wholeUtf8Prefix(block.constData(), want))
                : want;
            if (scanUtf8(block.constData(), whole) == Utf8Scan::Invalid)
                return 0;
            at += whole;
        }
        return 1;
    }
};

void CodeMemoCore::PendingLoadDeleter::operator()(PendingLoad *load) const
{
    delete load;
}

void CodeMemoCore::loadText(const QString &text)
{
    TextSplit split(text.size());
    split.Finish(reinterpret_cast<const char16_t *>(text.constData()), text.size());
    loadText(text, split);
}

void CodeMemoCore::loadText(const QString &textIn, TextSplit &split)
{
    // A new text replaces whatever of a file was still to come.
    m_load.reset();
    m_followEnd.Active = false;
    m_loadError.clear();
    QString text = textIn;
    if (m_nullReplacement != 0 && text.contains(QChar(u'\0'))) {
        text.replace(QChar(u'\0'), QChar(m_nullReplacement));
        if (m_nullReplacement == u'\r' || m_nullReplacement == u'\n') {
            // The replacement makes breaks of its own: the text is split again.
            TextSplit again(text.size());
            again.Finish(reinterpret_cast<const char16_t *>(text.constData()), text.size());
            loadText(text, again);
            return;
        }
    }
    using Span = TParagraphsList::TextSpan;
    std::vector<Span> &spans = split.spans;
    if (split.firstBreak >= 0 && (Options() & cmoAutoLineBreak))
        m_lineBreak = TCodeLineBreak(split.firstBreak);
    const QChar *t = text.constData();
    const qint64 limit = Paragraphs().Limits().MaxParagraphLength;
    if (Options() & cmoDiscardTrailingSpaces)
        for (Span &s : spans)
            while (s.Length > 0 && isBlank(t[s.From + s.Length - 1]))
                --s.Length;
    // An over-long paragraph is cut and continued as a new one.
    bool overLong = false;
    for (const Span &s : spans)
        overLong = overLong || s.Length > limit;
    if (overLong) {
        std::vector<Span> cut;
        for (const Span &s : spans) {
            qint64 done = 0;
            do {
                const qint64 n = qMin<qint64>(limit, s.Length - done);
                cut.push_back({ s.From + done, n });
                done += n;
            } while (done < s.Length);
        }
        spans.swap(cut);
    }

    BeginUpdate();
    SetModified(true);
    // The old text goes with its undo history; every navigator returns to the start.
    for (TCodeNavigator *nav : Navigators()) {
        nav->Invalidate();
        nav->SetPos(0);
    }
    ClearUndo();
    TParagraphsList &pars = Paragraphs();
    pars.Clear();
    // The paragraphs read their characters from the loaded text itself.
    pars.InsertShared(0, text, spans.data(), qint64(spans.size()));
    CodeDocument::SetSelStart(0);
    ClearUndo();
    m_formattedUpTo = 0;
    m_colourFirst = 0;
    m_colourLast = -1;
    m_stateUpTo = 0;
    m_stateLostAt = std::numeric_limits<qint64>::max();
    m_uncoloured = false;
    m_lastParCount = pars.Count();
    m_widest = WidestUnknown;
    m_vSub = 0;
    m_hOffset = 0;
    m_topNav->SetPos(0);
    ClearDirty();
    fireProgress(pars.Count(), true);
    InvalidateAll();
    EndUpdate();
    ScrollRangesChanged();
    TextLoaded();
}

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

} // namespace

void CodeMemoCore::LoadFromStream(QIODevice &stream)
{
    m_edit.Par = MixedEdit; // every paragraph is new
    m_saveRefusal.clear();
    // Peeked, not read: the bytes stay for the decoding below.
    const QByteArray start = stream.peek(4);
    const bool bom = start.startsWith(Utf8Bom);
    if (WideEncodingByMark(start) != TTextEncoding::Utf8) {
        loadWide(stream);
        return;
    }
    if (startChunkedLoad(stream))
        return;
    // The common case: a file of UTF-8 decoded as it is read.
    if (!stream.isSequential() && stream.size() > stream.pos()
        && stream.size() - stream.pos() <= (qint64(1) << 30)) {
        const qint64 from = stream.pos();
        QString text;
        TextSplit split(stream.size() - from);
        if (readUtf8InBlocks(
                stream, stream.size() - from, text, split, [this] { fireProgress(0, false); })) {
            m_encoding = TTextEncoding::Utf8;
            m_bom = bom;
            split.Finish(reinterpret_cast<const char16_t *>(text.constData()), text.size());
            // The mark is no character of the first paragraph.
            if (bom && !text.isEmpty() && text.front() == QChar(0xFEFF)) {
                ++split.spans.front().From;
                --split.spans.front().Length;
            }
            loadText(text, split);
            return;
        }
        if (!stream.seek(from))
            throw Exception(QStringLiteral("Read error: %1").arg(stream.errorString()));
    }
    QString readError;
    const QByteArray bytes = readRest(stream, readError);
    // UTF-8 (a byte-order mark is remembered, not text); anything that is not valid UTF-8 is
    // Latin-1, which maps every byte to one character and back, or Windows-1252 when it holds
    // bytes that only that gives characters (a script written on Windows: curly quotes, the
    // euro sign), which maps them back as well.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        m_bom = false;
        if (HasWindows1252Bytes(bytes)) {
            m_encoding = TTextEncoding::Windows1252;
            text.resize(bytes.size());
            const auto *u = reinterpret_cast<const uchar *>(bytes.constData());
            for (qsizetype i = 0; i < bytes.size(); ++i)
                text[i] = QChar(Windows1252Char(u[i]));
        } else {
            m_encoding = TTextEncoding::Latin1;
            text = QString::fromLatin1(bytes);
        }
    } else {
        m_encoding = TTextEncoding::Utf8;
        m_bom = bytes.startsWith(Utf8Bom);
    }
    loadText(text);
    if (!readError.isEmpty())
        throw Exception(QStringLiteral("Read error: %1").arg(readError));
}

QByteArray CodeMemoCore::readRest(QIODevice &stream, QString &readError)
{
    QByteArray bytes;
    // A stream that knows its size is read into one buffer, with no growing on the way.
    if (!stream.isSequential() && stream.size() > stream.pos())
        // One byte more, so the read that finds the end needs no growing either.
        bytes.reserve(qsizetype(qMin<qint64>(stream.size() - stream.pos(), qint64(1) << 30)) + 1);
    // Read straight into the buffer, a large block at a time.
    while (true) {
        const qsizetype used = bytes.size();
        const qint64 room = bytes.capacity() - used;
        const qint64 want = room > 0 ? qMin(room, TextReadBlockBytes) : TextReadBlockBytes;
        bytes.resize(used + qsizetype(want));
        const qint64 n = stream.read(bytes.data() + used, want);
        bytes.resize(used + qsizetype(qMax<qint64>(n, 0)));
        if (n < 0)
            readError = stream.errorString();
        if (n <= 0)
            break;
        fireProgress(0, false);
    }
    return bytes;
}

void CodeMemoCore::loadWide(QIODevice &stream)
{
    QString readError;
    const QByteArray bytes = readRest(stream, readError);
    // UTF-32's little-endian mark begins with UTF-16's: a file that is not valid UTF-32 after
    // it may be UTF-16 text whose first character is U+0000.
    TTextEncoding encoding = WideEncodingByMark(bytes);
    const qsizetype markSize = ByteOrderMark(encoding).size();
    QString text;
    bool valid = DecodeWide(QByteArrayView(bytes).sliced(markSize), encoding, text);
    if (!valid && encoding == TTextEncoding::Utf32LE) {
        QString asUtf16;
        if (DecodeWide(QByteArrayView(bytes).sliced(2), TTextEncoding::Utf16LE, asUtf16)) {
            encoding = TTextEncoding::Utf16LE;
            text = asUtf16;
            valid = true;
        }
    }
    m_encoding = encoding;
    m_bom = true;
    loadText(text);
    if (!valid)
        m_saveRefusal = QStringLiteral(
            "The file begins with the byte-order mark of %1 but does not hold valid %1 text. "
            "It is not saved, since that could damage it.")
                            .arg(EncodingName(encoding));
    if (!readError.isEmpty())
        throw Exception(QStringLiteral("Read error: %1").arg(readError));
}

void CodeMemoCore::SetChunkedLoadSizes(qint64 threshold, qsizetype slice)
{
    m_chunkedLoadBytes = threshold;
    // Half a slice holds a whole character of four bytes.
    m_loadSliceBytes = qMax<qsizetype>(8, slice);
}

bool CodeMemoCore::LoadsInSlices(qint64 bytes) const
{
    // Slices need the background formatting of a window; text that the load rewrites (null
    // characters, trailing blanks) or cuts (over-long paragraphs) goes the whole way at once.
    return m_hasWindow && m_updateMode == umBackground && m_nullReplacement == 0
        && !(Options() & cmoDiscardTrailingSpaces) && bytes >= m_chunkedLoadBytes
        && bytes <= (qint64(1) << 30) && bytes <= Paragraphs().Limits().MaxParagraphLength;
}

bool CodeMemoCore::startChunkedLoad(QIODevice &stream)
{
    if (stream.isSequential())
        return false;
    const qint64 start = stream.pos();
    const qint64 size = stream.size() - start;
    if (!LoadsInSlices(size))
        return false;
    // The bytes are read a slice at a time where the load can go back to them on its own;
    // from any other stream all at once.
    ByteSource source;
    if (auto *file = qobject_cast<QFileDevice *>(&stream))
        source = fileSource(*file, start);
    else if (auto *buffer = qobject_cast<QBuffer *>(&stream))
        source = bufferSource(buffer->data(), start);
    auto load = std::unique_ptr<PendingLoad, PendingLoadDeleter>(
        new PendingLoad(qsizetype(size), std::move(source), m_loadSliceBytes));
    if (!load->source) {
        qint64 got = 0;
        while (got < size) {
            const qint64 n = stream.read(load->raw + got, size - got);
            if (n <= 0)
                break;
            got += n;
        }
        char probe;
        if (got != size || stream.read(&probe, 1) != 0) {
            load.reset();
            if (!stream.seek(start))
                throw Exception(QStringLiteral("Read error: %1").arg(stream.errorString()));
            return false;
        }
        load->got = qsizetype(size);
    }
    // At least one whole paragraph, so the text is never empty while the rest arrives.
    bool more = true;
    do
        more = load->decode(load->PieceBytes);
    while (more && load->split.spans.empty());
    // Nothing has changed yet.
    if (load->failed())
        throw Exception(QStringLiteral("Read error: %1").arg(load->error));
    // A leading byte-order mark (decoded as U+FEFF) is remembered, not text.
    const bool bom = !load->latin1 && load->text.front() == QChar(0xFEFF);
    if (bom) {
        ++load->split.spans.front().From;
        --load->split.spans.front().Length;
    }
    m_encoding = !load->latin1 ? TTextEncoding::Utf8
        : load->windows1252    ? TTextEncoding::Windows1252
                               : TTextEncoding::Latin1;
    m_bom = bom;
    loadText(load->text, load->split);
    if (more) {
        // The paragraphs still to come, guessed from those of the first part.
        const qint64 lines = qint64(load->split.spans.size());
        const qint64 expected = lines * (load->size / qMax<qsizetype>(1, load->done));
        Paragraphs().ReserveAtEnd(expected + expected / 16 - lines);
    }
    load->split.spans.clear();
    if (more) {
        m_load = std::move(load);
        PostBackgroundStep();
    }
    return true;
}

void CodeMemoCore::loadSlice(qsizetype bytes)
{
    PendingLoad &load = *m_load;
    const bool wasLatin1 = load.latin1;
    const bool more = load.decode(bytes);
    // Only ASCII was decoded before the file turned out not to be UTF-8: the text so far
    // reads the same in Latin-1.
    if (load.latin1 && !wasLatin1) {
        m_encoding = load.windows1252 ? TTextEncoding::Windows1252 : TTextEncoding::Latin1;
        m_bom = false;
    }
    auto &spans = load.split.spans;
    if (!spans.empty()) {
        TParagraphsList &pars = Paragraphs();
        const qint64 firstLine = pars.LineCount();
        const bool follow = m_followEnd.Active && GetSelStart() == m_followEnd.Caret
            && SelLength() == m_followEnd.SelLength && pars.TextVersion() == m_followEnd.Version;
        // The rest of the file follows the last paragraph, whatever was edited above it.
        pars.InsertShared(pars.Count(), load.text, spans.data(), qint64(spans.size()));
        spans.clear();
        m_lastParCount = pars.Count();
        if (m_hasWindow) {
            InvalidateLines(firstLine, pars.LineCount());
            ScrollRangesChanged();
        }
        m_followEnd.Active = follow;
        if (follow)
            FollowEndWhileLoading(m_followEnd.Anchor);
    }
    if (more) {
        fireProgress(0, false);
        return;
    }
    m_followEnd.Active = false;
    const QString error = load.error;
    m_load.reset();
    if (!error.isEmpty()) {
        // The paragraphs read so far stay, but they are not the file: the text counts as
        // changed, so nothing takes it for the whole file.
        m_loadError = error;
        SetModified(true);
        LoadFailed(error);
    }
    if (m_hasWindow)
        ScrollRangesChanged();
    TextCompleted();
}

void CodeMemoCore::FollowEndWhileLoading(qint64 anchor)
{
    m_followEnd.Active = false;
    if (!m_load)
        return;
    const qint64 end = TextLength();
    if (GetSelStart() != end || (anchor >= 0 && SelLength() != anchor - end)) {
        SetSelStart(end);
        if (anchor >= 0)
            SetSelLength(anchor - end);
        ScrollInView();
    }
    m_followEnd = { true, anchor, GetSelStart(), SelLength(), Paragraphs().TextVersion() };
}

void CodeMemoCore::CompleteText()
{
    while (m_load)
        loadSlice(m_load->size);
}

void CodeMemoCore::RequireWholeText()
{
    CompleteText();
    if (!m_loadError.isEmpty())
        throw Exception(QStringLiteral("Read error: %1").arg(m_loadError));
}

TTextWriteFormat CodeMemoCore::WriteFormat() const
{
    TTextWriteFormat format;
    format.LineBreak = m_lineBreak == pbLFCR ? QStringLiteral("\n\r")
        : m_lineBreak == pbCR                ? QStringLiteral("\r")
        : m_lineBreak == pbLF                ? QStringLiteral("\n")
                                             : QStringLiteral("\r\n");
    format.Encoding = m_encoding;
    format.Bom = m_bom && m_encoding == TTextEncoding::Utf8;
    format.StaticFormat = StaticFormat();
    format.DiscardTrailingBlanks = Options() & cmoDiscardTrailingSpaces;
    return format;
}

bool CodeMemoCore::TextFitsEncoding() const
{
    const_cast<CodeMemoCore *>(this)->CompleteText();
    const TParagraphsList &pars = Paragraphs();
    for (qint64 i = 0; i < pars.Count(); ++i)
        if (!FitsEncoding(pars.Text(i), m_encoding))
            return false;
    return true;
}

void CodeMemoCore::SaveToStream(QIODevice &stream)
{
    if (!m_saveRefusal.isEmpty())
        throw Exception(m_saveRefusal);
    // Never a part of a file as if it were all of it.
    RequireWholeText();
    const TParagraphsList &pars = Paragraphs();
    WriteParagraphs(
        stream, pars.Count(), [&pars](qint64 i) { return pars.Text(i); }, WriteFormat(),
        [this](qint64 i) { fireProgress(i, false); });
    fireProgress(pars.Count(), true);
}

void CodeMemoCore::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
    SetModified(false);
}

void CodeMemoCore::SaveToFile(const QString &fileName)
{
    WriteFileAtomically(fileName, [this](QIODevice &file) { SaveToStream(file); });
}

void CodeMemoCore::SetTextBuf(const QString &text)
{
    // An empty text stays as it is, unless the rest of a file is still to come into it.
    if (TextLength() == 0 && text.isEmpty() && !m_load)
        return;
    SetModified(true);
    // Only a file's own breaks are kept for saving it: a text set here leaves them.
    const TCodeLineBreak lineBreak = m_lineBreak;
    loadText(text);
    m_lineBreak = lineBreak;
}

void CodeMemoCore::SetStaticFormat(bool on)
{
    if (on == StaticFormat())
        return;
    const bool modified = Modified();
    const QString text = Text();
    CodeDocument::SetStaticFormat(on);
    const TCodeLineBreak lineBreak = m_lineBreak;
    loadText(text);
    m_lineBreak = lineBreak;
    SetModified(modified);
}

void CodeMemoCore::SetOptions(TCodeMemoOptions options)
{
    const TCodeMemoOptions old = Options();
    CodeDocument::SetOptions(options);
    if ((options & cmoDiscardTrailingSpaces) && !(old & cmoDiscardTrailingSpaces)) {
        // Trailing blanks become virtual columns: the text is read again without them.
        const bool modified = Modified();
        const TCodeLineBreak lineBreak = m_lineBreak;
        loadText(Text());
        m_lineBreak = lineBreak;
        SetModified(modified);
        return;
    }
    if (!m_hasWindow)
        return;
    if ((old ^ options) & cmoAutoScrollBars)
        ScrollRangesChanged();
    else if (((old ^ options) & (cmoWindowsSelColors | cmoFullLineSelect)) && SelLength() != 0)
        invalidateSelection(SelStartNav().Position(), SelEndNav().Position());
}

} // namespace qd
