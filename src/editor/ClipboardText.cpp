#include "editor/ClipboardText.h"

#include "editor/TextWriter.h"

#include <QMimeData>

#include <memory>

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

// Plain text that a snapshot of paragraphs gives when it is asked for; a reader that asks again
// gets the text made the first time.
class SnapshotMimeData : public QMimeData {
public:
    SnapshotMimeData(std::unique_ptr<TTextSnapshot> snapshot, qint64 head, qint64 tail)
        : m_snapshot(std::move(snapshot))
        , m_head(head)
        , m_tail(tail)
    {
    }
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
        if (m_snapshot) {
            m_text = joined();
            m_snapshot.reset();
        }
        if (type.id() == QMetaType::QByteArray)
            return m_text.toUtf8();
        return m_text;
    }

private:
    static QString PlainText() { return QStringLiteral("text/plain"); }
    // The paragraphs with LF between them, cut to the selection.
    QString joined() const
    {
        QString text;
        text.reserve(qsizetype(m_snapshot->SpannedCharacters() + m_snapshot->Count()));
        bool any = false;
        m_snapshot->ForEachParagraph([&](QStringView paragraph) {
            if (any)
                text += u'\n';
            any = true;
            text += paragraph;
        });
        const qsizetype head = qsizetype(qBound<qint64>(0, m_head, text.size()));
        const qsizetype tail = qsizetype(qBound<qint64>(0, m_tail, text.size() - head));
        text.chop(tail);
        text.remove(0, head);
        return text;
    }

    mutable std::unique_ptr<TTextSnapshot> m_snapshot;
    mutable QString m_text;
    qint64 m_head;
    qint64 m_tail;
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
