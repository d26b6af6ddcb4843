// The formatted state stream: an image of the text with its display lines and attributes, so a
// text formatted once can be shown again without formatting it.
#include "editor/CodeMemoCore.h"

#include "classlib/Exception.h"

#include <QIODevice>
#include <QtEndian>

#include <vector>

namespace qd {

namespace {

// A line record is nine four-byte integers as SaveFormattedState writes them, and an attribute
// record is taken to be 60 bytes of words.
constexpr int LineRecordBytes = 36;
constexpr int AttrRecordBytes = 60;

// Every value in the stream is a 32-bit little-endian integer.
void putInt(QByteArray &out, qint64 v)
{
    char b[4];
    qToLittleEndian<qint32>(qint32(v), b);
    out.append(b, 4);
}

struct Reader {
    const QByteArray &data;
    qsizetype pos = 0;
    void need(qint64 n) const
    {
        // need throws before any read when n is negative or fewer than n bytes remain.
        if (n < 0 || data.size() - pos < n)
            throw Exception(QStringLiteral("The formatted state is damaged"));
    }
    qint32 take()
    {
        need(4);
        const qint32 v = qFromLittleEndian<qint32>(data.constData() + pos);
        pos += 4;
        return v;
    }
    qint32 count()
    {
        const qint32 v = take();
        if (v < 0)
            throw Exception(QStringLiteral("The formatted state is damaged"));
        return v;
    }
};

// Holds one paragraph's decoded contents until the whole stream has been checked.
struct ParState {
    qint32 FirstLine = 0;
    std::vector<TLineRecord> Lines;
    std::vector<TAttrRecord> Attrs;
    QString Text;
};

} // namespace

// Writes a header (text length, line count, widest line, paragraph count), then for each paragraph
// its length, first line, start, attribute count, line count, line records, attribute words and
// UTF-16 text. All paragraphs are coloured first so their attributes are present.
void CodeMemoCore::SaveFormattedState(QIODevice &stream)
{
    ColourRange(0, ParagraphCount() - 1);
    const TParagraphsList &pars = Paragraphs();
    QByteArray out;
    putInt(out, TextLength());
    putInt(out, LineCount());
    putInt(out, WidestLine());
    putInt(out, pars.Count());
    for (qint64 i = 0; i < pars.Count(); ++i) {
        const TParagraph *p = pars.At(i);
        putInt(out, p->Length);
        putInt(out, pars.FirstLine(i));
        putInt(out, pars.StartPos(i));
        putInt(out, p->AttrCount);
        putInt(out, p->LineCount);
        for (qint32 l = 0; l < p->LineCount; ++l) {
            // The first line is stored in the paragraph itself; later ones are in FurtherLines.
            const TLineRecord &r = l == 0 ? p->FirstLine : p->FurtherLines[l - 1];
            for (qint64 v : { qint64(r.StartOffset), qint64(r.EndOffset), qint64(r.Width),
                     qint64(r.FullWidth), qint64(r.Spaces), qint64(r.JustifyStart),
                     qint64(r.AttrAtStart), qint64(r.StyleAtStart), qint64(0) })
                putInt(out, v);
        }
        for (qint32 a = 0; a < p->AttrCount; ++a)
            for (qint32 w : p->Attrs[a].Words)
                putInt(out, w);
        // Characters as UTF-16 code units, little-endian.
        for (qint32 k = 0; k < p->Length; ++k) {
            char b[2];
            qToLittleEndian<quint16>(p->Text[k], b);
            out.append(b, 2);
        }
        // The buffer is written out once it reaches 64 KiB. A short write throws with the device's
        // error.
        if (out.size() >= (1 << 16)) {
            if (stream.write(out) != out.size())
                throw Exception(QStringLiteral("Write error: %1").arg(stream.errorString()));
            out.clear();
        }
    }
    if (stream.write(out) != out.size())
        throw Exception(QStringLiteral("Write error: %1").arg(stream.errorString()));
}

void CodeMemoCore::LoadFormattedState(QIODevice &stream, bool)
{
    const QByteArray data = stream.readAll();
    Reader in { data };
    // Everything is read and checked before the text is replaced: a damaged stream changes
    // nothing.
    const qint32 textLength = in.count();
    in.count(); // display line count: follows from the paragraphs
    const qint32 widest = in.count();
    const qint32 parCount = in.count();
    if (parCount < 1)
        throw Exception(QStringLiteral("The formatted state is damaged"));
    std::vector<ParState> pars;
    qint64 position = 0;
    const qint64 limit = Paragraphs().Limits().MaxParagraphLength;
    for (qint32 i = 0; i < parCount; ++i) {
        // These 20 bytes are the five per-paragraph header integers.
        in.need(20);
        ParState par;
        const qint32 length = in.count();
        par.FirstLine = in.count();
        const qint32 start = in.count();
        const qint32 attrCount = in.count();
        const qint32 lineCount = in.count();
        // Each paragraph must start where the previous one ended plus a two-character break. For
        // example, paragraphs of 5 and 3 characters start at 0 and 7.
        if (start != position || length > limit || lineCount < 1)
            throw Exception(QStringLiteral("The formatted state is damaged"));
        // All of the paragraph's bytes are checked before anything is resized, so a huge count
        // throws instead of allocating.
        in.need(qint64(lineCount) * LineRecordBytes + qint64(attrCount) * AttrRecordBytes
            + qint64(length) * 2);
        par.Lines.resize(size_t(lineCount));
        qint32 expect = 0;
        for (TLineRecord &r : par.Lines) {
            r.StartOffset = in.take();
            r.EndOffset = in.take();
            r.Width = in.take();
            r.FullWidth = in.take();
            r.Spaces = in.take();
            r.JustifyStart = in.take();
            r.AttrAtStart = in.take();
            r.StyleAtStart = quint8(in.take());
            in.take();
            // Line records must tile the paragraph, each starting where the previous one ended and
            // the last ending at its length.
            if (r.StartOffset != expect || r.EndOffset < r.StartOffset || r.EndOffset > length)
                throw Exception(QStringLiteral("The formatted state is damaged"));
            expect = r.EndOffset;
        }
        if (expect != length)
            throw Exception(QStringLiteral("The formatted state is damaged"));
        par.Attrs.resize(size_t(attrCount));
        qint32 lastOffset = 0;
        for (TAttrRecord &a : par.Attrs) {
            for (qint32 &w : a.Words)
                w = in.take();
            // Attribute offsets must not decrease and must lie within 0 to length.
            if (a.Offset() < lastOffset || a.Offset() > length)
                throw Exception(QStringLiteral("The formatted state is damaged"));
            lastOffset = a.Offset();
        }
        par.Text.resize(length);
        for (qint32 k = 0; k < length; ++k)
            par.Text[k] = QChar(qFromLittleEndian<quint16>(data.constData() + in.pos + 2 * k));
        in.pos += 2 * qsizetype(length);
        position += qint64(length) + 2;
        pars.push_back(std::move(par));
    }
    // The last paragraph has no trailing break. For example, 5 and 3 characters reach position 12,
    // and 12 - 2 = 10 is the text length.
    if (position - 2 != textLength)
        throw Exception(QStringLiteral("The formatted state is damaged"));

    BeginUpdate();
    loadText(QString());
    TParagraphsList &list = Paragraphs();
    list.Clear();
    list.Insert(0, parCount);
    for (qint32 i = 0; i < parCount; ++i) {
        ParState &par = pars[size_t(i)];
        list.SetText(i, par.Text);
        list.SetLineCount(i, qint64(par.Lines.size()));
        TLinesList view(&list, i);
        for (size_t l = 0; l < par.Lines.size(); ++l)
            view.Put(qint64(l), par.Lines[l]);
        TParagraph *p = list.At(i);
        for (const TAttrRecord &a : par.Attrs) {
            TParagraphsList::ReserveAttr(p);
            p->Attrs[p->AttrCount++] = a;
        }
        // Flags set here keep these paragraphs from being formatted or coloured again.
        p->Formatted = p->KeywordsApplied = p->StartStopApplied = true;
    }
    for (TCodeNavigator *nav : Navigators()) {
        // Cached navigator positions refer to the old text, so each navigator is reset to 0.
        nav->Invalidate();
        nav->SetPos(0);
    }
    // Setting all three markers to the paragraph count tells later passes the whole text is
    // already done.
    m_formattedUpTo = parCount;
    m_stateUpTo = parCount;
    m_lastParCount = parCount;
    m_widest = widest;
    ClearDirty();
    EndUpdate();
    ScrollRangesChanged();
    InvalidateAll();
}

void CodeMemoCore::FormatForMeasurer(const TextMeasurer *measurer, int width)
{
    // Formatting for another device (a printer): its measurer and the width it offers.
    if (measurer) {
        SetMeasurer(measurer);
        ClearDirty();
        m_formatWidth = qMax(1, width);
        m_widest = WidestUnknown;
        FormatRange(0, ParagraphCount() - 1, true);
        return;
    }
    SetMeasurer(ScreenMeasurer());
    m_formatWidth = 0;
    ClearDirty();
    FontChanged();
}

void CodeMemoCore::ClearAttributes()
{
    m_edit.Par = MixedEdit;
    CodeDocument::ClearAttributes();
    // Resetting m_stateUpTo to 0 makes the attribute state be recomputed from the first paragraph.
    m_stateUpTo = 0;
    ClearDirty();
    ReformatAll();
    InvalidateAll();
}

qint64 CodeMemoCore::PositionFromPoint(int x, int y)
{
    // A point below the last line gives the text's length.
    const qint64 line = qMax<qint64>(0, TopLine() + YToLine(y));
    FormatUpToLine(line);
    if (line >= LineCount())
        return TextLength();
    m_scratch->SetLine(line);
    const qint64 par = m_scratch->ParIndex();
    // An unformatted paragraph is formatted and the scratch navigator is placed again, since that
    // formatting can change its line count.
    if (!Paragraphs().At(par)->Formatted) {
        FormatRange(par, par);
        m_scratch->Invalidate();
        m_scratch->SetLine(line);
    }
    const qint32 lineInPar = m_scratch->LineInPar();
    const qint64 start = m_scratch->Position();
    return start + XToColumn(m_scratch->ParIndex(), x, lineInPar);
}

} // namespace qd
