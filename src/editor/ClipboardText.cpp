#include "editor/ClipboardText.h"

#include "editor/TextWriter.h"

#include <QMimeData>
#include <QStringEncoder>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qd {

QString ClipboardTextFromEditor(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString EditorTextFromClipboard(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += QStringLiteral("\r\n");
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

QMimeData *MakeClipboardData(const QString &editorText, bool columnBlock)
{
    auto *data = new QMimeData;
    data->setText(ClipboardTextFromEditor(editorText));
    if (columnBlock)
        data->setData(QString::fromLatin1(MemoBlockMimeType), QByteArray(1, MemoBlockMarker));
    return data;
}

namespace {

// The bytes of a big copy: made once, on a worker, as soon as the copy is made, and kept. Every
// reader gets the same bytes, so the system clipboard's transfer to another program (in pieces,
// over the GUI thread's event loop) reads a finished buffer instead of making the text again
// for each request on the GUI thread.
struct SnapshotBytes {
    std::mutex lock;
    std::condition_variable made;
    bool ready = false; // under lock
    QByteArray utf8; // under lock until ready: the text with LF between paragraphs, as UTF-8
    std::atomic<bool> abandoned { false }; // the clipboard holds other data: stop early
};

// The paragraphs with LF between them, cut to the selection (head characters off the start,
// tail off the end), as UTF-8. Encoded paragraph by paragraph straight into the result: the
// text is never held whole as UTF-16 first, which for a big copy would touch three times the
// fresh memory (and its page faults) that the bytes need.
QByteArray snapshotUtf8(
    TTextSnapshot &snapshot, qint64 head, qint64 tail, const std::atomic<bool> &abandoned)
{
    qint64 total = 0;
    snapshot.ForEachParagraph([&](QStringView paragraph) { total += paragraph.size() + 1; });
    total = qMax<qint64>(0, total - 1); // no break after the last paragraph
    const qint64 from = qBound<qint64>(0, head, total);
    const qint64 end = total - qBound<qint64>(0, tail, total - from);

    // Room for the worst case; the pages beyond what is written are never touched.
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray utf8(qsizetype(encoder.requiredSpace(qsizetype(end - from))), Qt::Uninitialized);
    char *out = utf8.data();
    qint64 at = 0; // characters of the joined text passed so far
    bool any = false;
    const char16_t lineBreak = u'\n';
    const auto put = [&](QStringView part) {
        const qint64 start = qMax(at, from);
        const qint64 stop = qMin(at + part.size(), end);
        if (start < stop)
            out = encoder.appendToBuffer(
                out, part.mid(qsizetype(start - at), qsizetype(stop - start)));
        at += part.size();
    };
    snapshot.ForEachParagraph([&](QStringView paragraph) {
        if (at >= end || abandoned.load(std::memory_order_relaxed))
            return;
        if (any)
            put(QStringView(&lineBreak, 1));
        any = true;
        put(paragraph);
    });
    snapshot.Release();
    if (abandoned)
        return QByteArray();
    utf8.truncate(out - utf8.constData());
    return utf8;
}

// Plain text of a snapshot of paragraphs, made into bytes on a worker from the start.
class SnapshotMimeData : public QMimeData {
public:
    SnapshotMimeData(std::unique_ptr<TTextSnapshot> snapshot, qint64 head, qint64 tail)
        : m_bytes(std::make_shared<SnapshotBytes>())
    {
        // The worker owns the snapshot and shares the result; whichever of the two lets go
        // last frees it. The program's pool waits for its workers when the program ends.
        std::shared_ptr<TTextSnapshot> taken(std::move(snapshot));
        QThreadPool::globalInstance()->start([bytes = m_bytes, taken, head, tail] {
            QByteArray utf8 = snapshotUtf8(*taken, head, tail, bytes->abandoned);
            {
                const std::lock_guard hold(bytes->lock);
                bytes->utf8 = std::move(utf8);
                bytes->ready = true;
            }
            bytes->made.notify_all();
        });
    }
    ~SnapshotMimeData() override { m_bytes->abandoned = true; }

    bool hasFormat(const QString &mimeType) const override
    {
        return mimeType == PlainText() || QMimeData::hasFormat(mimeType);
    }
    QStringList formats() const override
    {
        QStringList all = QMimeData::formats();
        if (!all.contains(PlainText()))
            all.prepend(PlainText());
        return all;
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType != PlainText())
            return QMimeData::retrieveData(mimeType, type);
        // A reader that comes before the worker is done waits for the rest of its work only.
        std::unique_lock hold(m_bytes->lock);
        m_bytes->made.wait(hold, [this] { return m_bytes->ready; });
        // The bytes themselves, shared: a text asked for is decoded from them by the caller.
        return m_bytes->utf8;
    }

private:
    static QString PlainText() { return QStringLiteral("text/plain"); }

    std::shared_ptr<SnapshotBytes> m_bytes;
};

} // namespace

QMimeData *MakeSnapshotClipboardData(
    const TParagraphsList &paragraphs, qint64 first, qint64 last, qint64 head, qint64 tail)
{
    auto snapshot = std::make_unique<TTextSnapshot>(paragraphs, first, last - first + 1);
    return new SnapshotMimeData(std::move(snapshot), head, tail);
}

TClipboardContent ReadClipboardData(const QMimeData *data)
{
    TClipboardContent content;
    if (!data || !data->hasText())
        return content;
    content.HasText = true;
    content.Text = EditorTextFromClipboard(data->text());
    // Only the marker's first byte counts, as another writer of the type may add more.
    const QByteArray marker = data->data(QString::fromLatin1(MemoBlockMimeType));
    content.Block = !marker.isEmpty() && marker.at(0) == MemoBlockMarker;
    return content;
}

} // namespace qd
