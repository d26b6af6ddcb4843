#include "editor/ClipboardText.h"

#include "editor/TextWriter.h"

#include <QMimeData>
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
// tail off the end), as UTF-8.
QByteArray snapshotUtf8(
    TTextSnapshot &snapshot, qint64 head, qint64 tail, const std::atomic<bool> &abandoned)
{
    QString text;
    text.reserve(qsizetype(snapshot.SpannedCharacters() + snapshot.Count()));
    bool any = false;
    snapshot.ForEachParagraph([&](QStringView paragraph) {
        if (abandoned.load(std::memory_order_relaxed))
            return;
        if (any)
            text += u'\n';
        any = true;
        text += paragraph;
    });
    snapshot.Release();
    if (abandoned)
        return QByteArray();
    const qsizetype from = qsizetype(qBound<qint64>(0, head, text.size()));
    const qsizetype cut = qsizetype(qBound<qint64>(0, tail, text.size() - from));
    return QStringView(text).mid(from, text.size() - from - cut).toUtf8();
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
