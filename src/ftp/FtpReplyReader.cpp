#include "ftp/FtpReplyReader.h"

#include "ftp/FtpNames.h"

namespace qd {

bool FtpReplyReader::Append(const QByteArray &bytes)
{
    m_pending += bytes;
    // Every line held, ended or not, must fit the cap (its carriage return aside). What is held
    // is small: lines are taken as they come.
    qsizetype start = 0;
    while (start <= m_pending.size()) {
        qsizetype feed = m_pending.indexOf('\n', start);
        const bool ended = feed >= 0;
        if (!ended)
            feed = m_pending.size();
        qsizetype length = feed - start;
        if (ended && length > 0 && m_pending.at(feed - 1) == '\r')
            --length;
        if (length > MaxLineBytes) {
            m_pending.clear();
            return false;
        }
        if (!ended)
            break;
        start = feed + 1;
    }
    return true;
}

bool FtpReplyReader::NextLine(QString &line)
{
    const qsizetype feed = m_pending.indexOf('\n');
    if (feed < 0)
        return false;
    qsizetype end = feed;
    if (end > 0 && m_pending.at(end - 1) == '\r')
        --end;
    // UTF-8 as RFC 2640 has it; bytes that are no UTF-8 (a folder an older server names in its
    // own 8-bit encoding) are kept as they came, so that the folder can be named again.
    line = ServerNameFromBytes(QByteArray(m_pending.constData(), end));
    m_lastLineLatin1 = HoldsRawBytes(line);
    m_pending.remove(0, feed + 1);
    return true;
}

FtpReplyReader::Step FtpReplyReader::Assemble(const QString &line)
{
    m_closedMultiLine = false;
    if (line.isEmpty())
        return Step::Ignored;
    if (m_multiLine && !(line.size() >= 4 && line.left(3) == m_openingCode && line.at(3) == u' ')) {
        if (m_accumulatedLines + 1 > MaxReplyLines
            || (m_accumulated.size() + line.size() + 2) * 2 > MaxReplyBytes) {
            m_multiLine = false;
            m_accumulated.clear();
            m_accumulatedLines = 0;
            return Step::Overflow;
        }
        m_accumulated += line;
        if (!line.endsWith(QLatin1String("\r\n")))
            m_accumulated += QLatin1String("\r\n");
        ++m_accumulatedLines;
        return Step::Continued;
    }
    if (line.size() >= 4 && line.at(3) == u'-' && !m_multiLine) {
        m_multiLine = true;
        m_openingCode = line.left(3);
        m_accumulated = line + QLatin1String("\r\n");
        m_accumulatedLines = 1;
        return Step::Opened;
    }
    if (m_multiLine) {
        m_multiLine = false;
        m_replyLines = m_accumulated.split(QLatin1String("\r\n"));
        if (!m_replyLines.isEmpty() && m_replyLines.constLast().isEmpty())
            m_replyLines.removeLast();
        m_replyLines.append(line);
        m_accumulated.clear();
        m_accumulatedLines = 0;
        m_closedMultiLine = true;
    }
    m_lastReply = line;
    return Step::Final;
}

void FtpReplyReader::Reset()
{
    m_pending.clear();
    m_multiLine = false;
    m_closedMultiLine = false;
    m_openingCode.clear();
    m_accumulated.clear();
    m_accumulatedLines = 0;
}

} // namespace qd
