#pragma once

#include "tools/ftp/FtpListeners.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

namespace qd {

class TMFtp;

enum TMessengerStyle { msgClassic, msgMFtp, msgMFtpTime };

// The kinds of line the session log writes, each with its own prefix and colour.
namespace MessengerLine {
enum : int { Command = 0, Debug = 1, Error = 2, Exception = 3, Reply = 4, Status = 5 };
} // namespace MessengerLine

// Asked before an information or error message is logged; clearing Show keeps it out.
using TMessageShowEvent
    = std::function<void(QObject *Sender, int Code, const QString &Text, bool &Show)>;

// The coloured, prefixed log of an FTP session: commands sent, the server's replies, status
// lines and errors of the bound component. Everything the server sends is shown as plain text,
// never interpreted as markup, and the log keeps only the newest MaxLines lines.
class TMFtpMessenger : public QPlainTextEdit {
public:
    static constexpr int MaxLines = 10000;
    static constexpr int ReplyIndent = 12;

    explicit TMFtpMessenger(QWidget *parent = nullptr);
    ~TMFtpMessenger() override;

    TMFtp *Client() const { return m_client; }
    // Unbinds from the previous component and listens to the new one (nullptr: none).
    void SetClient(TMFtp *client);

    TMessengerStyle Style() const { return m_style; }
    void SetStyle(TMessengerStyle style);

    bool AutoScroll = true;
    TMessageShowEvent OnMessageShow;
    TMessageShowEvent OnErrorShow;

    void AddLine(int kind, const QString &text);

private:
    void Unbind();
    void InfoReceived(int code, const QString &text);
    void ErrorReceived(int code, const QString &text);
    void AppendLine(const QString &line, const QColor &colour);

    QPointer<TMFtp> m_client;
    QMetaObject::Connection m_clientGone;
    TMFtpListeners m_listeners;
    TMessengerStyle m_style = msgClassic;
    bool m_connectedLogged = false;
};

} // namespace qd
