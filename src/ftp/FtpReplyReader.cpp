#include "ftp/FtpReplyReader.h"

namespace qd {

bool FtpReplyReader::Append(const QByteArray &bytes)
{
    m_pending += bytes;
    const qsizetype lastFeed = m_pending.lastIndexOf('\n');
    const qsizetype unended = m_pending.size() - (lastFeed + 1);
    // Every complete line is checked as it is taken; here only the unended tail can grow.
    if (unended > MaxLineBytes) {
        m_pending.clear();
        return false;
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
    // A line over the cap that arrived in one piece is cut to the cap: it is still only text.
    line = QString::fromUtf8(m_pending.constData(), qMin(end, MaxLineBytes));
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
