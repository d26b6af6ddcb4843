#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qd {

// Cuts the bytes of an FTP control connection into lines and assembles the lines into replies
// (RFC 959: "123-" opens a multi-line reply that ends with a line beginning "123 "). What a
// hostile server can make it hold is bounded: a line, a multi-line reply's text and its number
// of lines each have a cap, and going beyond one is reported as an overflow.
class FtpReplyReader {
public:
    static constexpr qsizetype MaxLineBytes = 8 * 1024;
    static constexpr qsizetype MaxReplyBytes = 1024 * 1024;
    static constexpr int MaxReplyLines = 10000;

    // Appends received bytes. False (and nothing kept) when a line, ended or not, would grow
    // beyond a line's cap.
    bool Append(const QByteArray &bytes);
    // The next complete line without its line feed and a carriage return right before it;
    // false when no complete line is held.
    bool NextLine(QString &line);
    // The last line NextLine gave holds bytes that are no UTF-8 (kept as ServerNameFromBytes
    // keeps them).
    bool LastLineLatin1() const { return m_lastLineLatin1; }

    enum class Step {
        Ignored, // an empty line
        Continued, // part of an open multi-line reply
        Opened, // opened a multi-line reply
        Final, // a final reply line: LastReply holds it
        Overflow, // the multi-line reply grew beyond its caps
    };
    // One line into the reply assembly. A final line that closes a multi-line reply fills
    // ReplyLines with all its lines (the final one last) and sets ClosedMultiLine.
    Step Assemble(const QString &line);

    bool MultiLine() const { return m_multiLine; }
    bool ClosedMultiLine() const { return m_closedMultiLine; }
    const QStringList &ReplyLines() const { return m_replyLines; }
    const QString &LastReply() const { return m_lastReply; }
    qsizetype PendingBytes() const { return m_pending.size(); }
    qsizetype AccumulatedBytes() const { return m_accumulated.size() * 2; }
    int AccumulatedLines() const { return m_accumulatedLines; }

    // Forgets held text and any open multi-line reply (a new connection).
    void Reset();

private:
    QByteArray m_pending;
    bool m_lastLineLatin1 = false;
    bool m_multiLine = false;
    bool m_closedMultiLine = false;
    QString m_openingCode;
    QString m_accumulated;
    int m_accumulatedLines = 0;
    QStringList m_replyLines;
    QString m_lastReply;
};

} // namespace qd
