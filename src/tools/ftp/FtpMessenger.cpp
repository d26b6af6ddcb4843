/*
 * Keeps a read-only, coloured log of a component's protocol messages in a plain text editor capped
 * at MaxLines lines. SetClient registers info and error listeners. InfoReceived maps info codes to
 * line kinds and ErrorReceived logs errors, and both first let a callback suppress the message.
 * AddLine formats by style, either prefixing classic lines or time-stamping non-reply lines, and
 * AppendLine writes each line as a new coloured block.
 */
#include "tools/ftp/FtpMessenger.h"

#include "ftp/Ftp.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTime>

namespace qd {

namespace {

QString ClassicPrefix(int kind)
{
    // Every prefix is 12 characters, so message text starts in one column; replies and unknown
    // kinds get ReplyIndent spaces instead.
    switch (kind) {
    case MessengerLine::Command:
        return QStringLiteral("COMMAND:>   ");
    case MessengerLine::Debug:
        return QStringLiteral("DEBUG:>     ");
    case MessengerLine::Error:
        return QStringLiteral("ERROR:>     ");
    case MessengerLine::Exception:
        return QStringLiteral("Exception:> ");
    case MessengerLine::Status:
        return QStringLiteral("STATUS:>    ");
    default:
        return QString(TMFtpMessenger::ReplyIndent, u' ');
    }
}

QColor KindColour(int kind, TMessengerStyle style)
{
    // Command, reply and status colours differ between classic and the other styles; every other
    // kind, including debug, error and exception, is red.
    const bool classic = style == msgClassic;
    switch (kind) {
    case MessengerLine::Command:
        return classic ? QColor(0, 128, 0) : QColor(0, 0, 255);
    case MessengerLine::Reply:
        return classic ? QColor(0, 0, 0) : QColor(0, 128, 0);
    case MessengerLine::Status:
        return classic ? QColor(0, 0, 255) : QColor(128, 0, 128);
    default:
        return QColor(255, 0, 0);
    }
}

} // namespace

TMFtpMessenger::TMFtpMessenger(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Each line is one block, so the oldest lines are dropped once the count passes MaxLines.
    setMaximumBlockCount(MaxLines);
    SetStyle(msgClassic);
}

TMFtpMessenger::~TMFtpMessenger()
{
    Unbind();
}

void TMFtpMessenger::Unbind()
{
    QObject::disconnect(m_clientGone);
    m_listeners.RemoveAll(m_client);
    m_client = nullptr;
}

void TMFtpMessenger::SetClient(TMFtp *client)
{
    if (client == m_client)
        return;
    Unbind();
    // Unlike the list view, a null client only unbinds and stops here.
    if (!client)
        return;
    m_client = client;
    m_listeners.AddInfo(
        *client, [this](QObject *, int code, const QString &text) { InfoReceived(code, text); });
    m_listeners.AddErrors(
        *client, [this](QObject *, int code, const QString &text) { ErrorReceived(code, text); });
    // A component that goes away takes its listener tables with it: only forget it.
    m_clientGone = connect(client, &QObject::destroyed, this, [this] {
        m_client = nullptr;
        m_listeners.RemoveAll(nullptr);
    });
}

void TMFtpMessenger::SetStyle(TMessengerStyle style)
{
    m_style = style;
    setFont(QFontDatabase::systemFont(
        style == msgClassic ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont));
}

void TMFtpMessenger::AddLine(int kind, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const QColor colour = KindColour(kind, m_style);
    if (m_style == msgClassic) {
        // Multi-line text is split on CRLF, LF or CR. The first piece gets the kind's prefix, and
        // the rest are indented by ReplyIndent spaces so they hang under it.
        const QStringList lines = trimmed.split(QRegularExpression(QStringLiteral("\r?\n|\r")));
        const QString indent(ReplyIndent, u' ');
        for (qsizetype i = 0; i < lines.size(); ++i)
            AppendLine((i == 0 ? ClassicPrefix(kind) : indent) + lines[i], colour);
        return;
    }
    QString line = trimmed;
    // The timestamp goes on every kind except replies.
    if (m_style == msgMFtpTime && kind != MessengerLine::Reply)
        line = u'[' + QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))
            + QStringLiteral("] ") + line;
    AppendLine(line, colour);
}

void TMFtpMessenger::AppendLine(const QString &line, const QColor &colour)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colour);
    // A new block is added only after existing text, so the log does not begin with an empty line.
    if (!document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    // insertText never interprets markup, so a server's "<b>" stays three characters.
    cursor.insertText(line, format);
    // With AutoScroll the editor's cursor moves to the new end and is scrolled into sight;
    // otherwise the reader's position is kept.
    if (AutoScroll) {
        setTextCursor(cursor);
        ensureCursorVisible();
    }
}

void TMFtpMessenger::InfoReceived(int code, const QString &text)
{
    bool show = true;
    // OnMessageShow may set show to false to keep the message out of the log.
    if (OnMessageShow)
        OnMessageShow(this, code, text, show);
    if (!show)
        return;
    switch (code) {
    case 0: {
        // The line reads "Connected to <server> (ip: <text>), waiting for welcome message", with
        // "specified server" when the name is empty and no ip part when text is empty.
        QString server = m_client ? m_client->Server() : QString();
        if (server.isEmpty())
            server = QStringLiteral("specified server");
        QString line = QStringLiteral("Connected to ") + server;
        if (!text.isEmpty())
            line += QStringLiteral(" (ip: ") + text + u')';
        AddLine(MessengerLine::Status, line + QStringLiteral(", waiting for welcome message"));
        // The flag makes code 1 log "Disconnected" only after a connect line was written; code 1
        // resets it either way.
        m_connectedLogged = true;
        break;
    }
    case 1:
        if (m_connectedLogged)
            AddLine(MessengerLine::Status, QStringLiteral("Disconnected"));
        m_connectedLogged = false;
        break;
    case 3:
        AddLine(MessengerLine::Reply, text);
        break;
    case 4:
        AddLine(MessengerLine::Command, text);
        break;
    case 6:
    case 17:
    case 18:
    case 20:
        AddLine(MessengerLine::Status, text);
        break;
    case 7:
        AddLine(MessengerLine::Debug, text);
        break;
    case 12:
        AddLine(MessengerLine::Status, QStringLiteral("Login successful"));
        break;
    // Any other code writes nothing.
    default:
        break;
    }
}

void TMFtpMessenger::ErrorReceived(int code, const QString &text)
{
    bool show = true;
    // OnErrorShow can suppress an error in the same way.
    if (OnErrorShow)
        OnErrorShow(this, code, text, show);
    if (show)
        AddLine(MessengerLine::Error, text);
}

} // namespace qd
