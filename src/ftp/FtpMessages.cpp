/*
 * Turns system error numbers into the component's socket error codes, socket errors into FTP error
 * codes with a message, and codes into the texts shown to users. FtpReporter passes info and error
 * events to its main handler and then to a fixed table of listeners, each called through a copy
 * that swallows exceptions. CheckSocketError leads the flow: it stores the failure's message, then
 * either hands the code to the caller's callback or calls Error, which passes the message on and
 * clears it. In background mode, progress events are dropped and errors become debug info.
 */
#include "ftp/FtpMessages.h"

#include <QHash>

#include <cerrno>
#include <utility>

namespace qd {

// Looks the errno value up in the table, and a value with no entry comes back unchanged. Where
// EWOULDBLOCK and EAGAIN are the same number, both entries map to WouldBlock, so the duplicate key
// changes nothing.
int SocketErrorFromErrno(int errnoValue)
{
    static const QHash<int, int> table = {
        { 0, SocketError::None },
        { EINTR, SocketError::Interrupted },
        { EBADF, SocketError::BadFile },
        { EACCES, SocketError::Access },
        { EPERM, SocketError::Access },
        { EFAULT, SocketError::Fault },
        { EINVAL, SocketError::InvalidArgument },
        { EMFILE, SocketError::TooManyFiles },
        { ENFILE, SocketError::TooManyFiles },
        { EWOULDBLOCK, SocketError::WouldBlock },
        { EAGAIN, SocketError::WouldBlock },
        { EINPROGRESS, SocketError::InProgress },
        { EALREADY, SocketError::Already },
        { ENOTSOCK, SocketError::NotSocket },
        { EDESTADDRREQ, SocketError::DestinationRequired },
        { EMSGSIZE, SocketError::MessageSize },
        { EPROTOTYPE, SocketError::ProtocolType },
        { ENOPROTOOPT, SocketError::NoProtocolOption },
        { EPROTONOSUPPORT, SocketError::ProtocolNotSupported },
        { ESOCKTNOSUPPORT, SocketError::SocketTypeNotSupported },
        { EOPNOTSUPP, SocketError::OperationNotSupported },
        { EPFNOSUPPORT, SocketError::ProtocolFamilyNotSupported },
        { EAFNOSUPPORT, SocketError::AddressFamilyNotSupported },
        { EADDRINUSE, SocketError::AddressInUse },
        { EADDRNOTAVAIL, SocketError::AddressNotAvailable },
        { ENETDOWN, SocketError::NetworkDown },
        { ENETUNREACH, SocketError::NetworkUnreachable },
        { ENETRESET, SocketError::NetworkReset },
        { ECONNABORTED, SocketError::ConnectionAborted },
        { ECONNRESET, SocketError::ConnectionReset },
        // A send to a peer that has gone: the connection was reset under us.
        { EPIPE, SocketError::ConnectionReset },
        { ENOBUFS, SocketError::NoBuffers },
        { ENOMEM, SocketError::NoBuffers },
        { EISCONN, SocketError::IsConnected },
        { ENOTCONN, SocketError::NotConnected },
        { ESHUTDOWN, SocketError::Shutdown },
        { ETOOMANYREFS, SocketError::TooManyReferences },
        { ETIMEDOUT, SocketError::TimedOut },
        { ECONNREFUSED, SocketError::ConnectionRefused },
        { ELOOP, SocketError::Loop },
        { ENAMETOOLONG, SocketError::NameTooLong },
        { EHOSTDOWN, SocketError::HostDown },
        { EHOSTUNREACH, SocketError::HostUnreachable },
    };
    return table.value(errnoValue, errnoValue);
}

// The text of an FtpError code is the entry at that index, so the table must stay in the order of
// the codes. Negative or larger codes get a generic text.
QString FtpErrorText(int code)
{
    static const char *const texts[] = {
        "Normal, successful completion.",
        "The network is down.",
        "Invlaid address.",
        "Internal error.",
        "Winsock error.",
        "Connection was aborted.",
        "Connection was reset.",
        "Connection time out.",
        "Out of socket resources.",
        "Network unreachable.",
        "Address not available.",
        "Connection refused.",
        "Protocol error.",
        "Canceled.",
        "An unknown error occurred.",
        "Address resolution error.",
        "Premature disconnect.",
        "Host unreachable.",
        "No server.",
        "No proxy server.",
        "File open error.",
        "File write error.",
        "File read error.",
        "File not found.",
        "Time out.",
        "Server down.",
        "Access denied.",
        "Data error.",
        "Resume failed.",
        "Permission denied.",
        "Bad URL.",
        "Transfer type error.",
        "Transfer port error.",
        "Fatal transfer port error.",
        "Transfer get error.",
        "Transfer put error.",
        "Fatal transfer error.",
        "Resume transfer failed.",
    };
    constexpr int count = int(sizeof(texts) / sizeof(texts[0]));
    // An FtpError code added without a text here stops the build.
    static_assert(count == FtpError::ResumeTransferFailed + 1);
    if (code < 0 || code >= count)
        return QStringLiteral("An unhandled error occurred.");
    return QString::fromLatin1(texts[code]);
}

// Returns nothing for None, NotSocket and NotConnected, which are not treated as failures. Every
// other code gets an FTP error and a message. Codes without a case are reported as Internal, with
// their number in the message.
std::optional<FtpSocketFailure> FtpFailureForSocketError(int socketError)
{
    using namespace SocketError;
    switch (socketError) {
    case None:
    case NotSocket:
    case NotConnected:
        return std::nullopt;
    case Access:
        return FtpSocketFailure { FtpError::InvalidAddress,
            QStringLiteral("Invalid address specified") };
    case InvalidArgument:
        return FtpSocketFailure { FtpError::Internal, QString() };
    case TooManyFiles:
        return FtpSocketFailure { FtpError::OutOfSockets, QStringLiteral("Out of sockets") };
    case AddressNotAvailable:
        return FtpSocketFailure { FtpError::AddressNotAvailable,
            QStringLiteral("Address not available") };
    case NetworkDown:
        return FtpSocketFailure { FtpError::NetworkDown, QStringLiteral("Network down") };
    case NetworkUnreachable:
        return FtpSocketFailure { FtpError::NetworkUnreachable,
            QStringLiteral("Network unreachable") };
    case NetworkReset:
    case NoBuffers:
        return FtpSocketFailure { FtpError::Winsock, QStringLiteral("General Winsock Error") };
    case ConnectionAborted:
        return FtpSocketFailure { FtpError::ConnectionAborted,
            QStringLiteral("Connection aborted due to timeout or other failure") };
    case ConnectionReset:
        return FtpSocketFailure { FtpError::ConnectionReset,
            QStringLiteral("Connection reset by remote side") };
    case TimedOut:
        return FtpSocketFailure { FtpError::ConnectionTimeOut,
            QStringLiteral("Connection timed out") };
    case ConnectionRefused:
        return FtpSocketFailure { FtpError::ConnectionRefused,
            QStringLiteral("Connection Refused") };
    case HostUnreachable:
        return FtpSocketFailure { FtpError::HostUnreachable, QStringLiteral("Host unreachable") };
    // All four name-resolution codes collapse into AddressResolution.
    case HostNotFound:
    case TryAgain:
    case NoRecovery:
    case NoData:
        return FtpSocketFailure { FtpError::AddressResolution,
            QStringLiteral("Address resolution error") };
    default:
        return FtpSocketFailure { FtpError::Internal,
            QStringLiteral("Unexpected internal error in component (WinSock Error Code: ")
                + QString::number(socketError) + QLatin1Char(')') };
    }
}

QString FtpInfoText(int code, const QString &text)
{
    switch (code) {
    case FtpInfo::NotConnected:
        return QStringLiteral("Not connected to the server");
    case FtpInfo::Busy:
        return QStringLiteral("The component is busy doing something");
    case FtpInfo::LoggedIn:
        return QStringLiteral("Logged in");
    case FtpInfo::CannotResume:
        return QStringLiteral("This site cannot resume broken downloads/uploads");
    // The word must be followed by a space at index 4, so PASSWORD passes unmasked. A match is
    // shown upper-case with CRLF: "pass secret\r\n" becomes "PASS *****\r\n".
    case FtpInfo::CommandSent:
        // Secrets never reach the log, whatever case the command word was written in.
        for (const QLatin1String word : { QLatin1String("PASS"), QLatin1String("ACCT") }) {
            if (text.size() >= 5 && text.startsWith(word, Qt::CaseInsensitive)
                && text[4] == QLatin1Char(' '))
                return word + QLatin1String(" *****\r\n");
        }
        return text;
    default:
        return text;
    }
}

namespace {

// Puts the handler into the first empty slot and returns that slot's 1-based number, so 0 is never
// a valid slot. An empty handler or a full table gives -1.
template <typename Handler, std::size_t N>
int addListener(std::array<Handler, N> &table, Handler handler)
{
    if (!handler)
        return -1;
    for (std::size_t i = 0; i < N; ++i) {
        if (!table[i]) {
            table[i] = std::move(handler);
            return int(i) + 1;
        }
    }
    return -1;
}

// Slot numbers outside 1..N are ignored. An emptied slot is reused by the next addListener.
template <typename Handler, std::size_t N>
void removeListener(std::array<Handler, N> &table, int slot)
{
    if (slot >= 1 && slot <= int(N))
        table[std::size_t(slot - 1)] = nullptr;
}

// Calls a copy, so that a handler that removes itself is not destroyed while it runs.
template <typename Handler, typename... Args>
void callQuietly(const Handler &handler, Args &&...args)
{
    if (!handler)
        return;
    const Handler copy = handler;
    try {
        copy(std::forward<Args>(args)...);
    } catch (...) {
        // A handler's failure must not break the component's own work.
    }
}

} // namespace

int FtpReporter::AddInfoListener(TMFtpInfoEvent handler)
{
    return addListener(m_infoListeners, std::move(handler));
}

int FtpReporter::AddErrorListener(TMFtpErrorEvent handler)
{
    return addListener(m_errorListeners, std::move(handler));
}

void FtpReporter::RemoveInfoListener(int slot)
{
    removeListener(m_infoListeners, slot);
}

void FtpReporter::RemoveErrorListener(int slot)
{
    removeListener(m_errorListeners, slot);
}

// In the background, progress, transfer-done and transfer-size events are dropped, while other
// info still goes out. The text is formatted once, masking included. It reaches the main handler
// first, then the listeners in slot order.
void FtpReporter::Info(int code, const QString &text)
{
    if (m_background
        && (code == FtpInfo::Progress || code == FtpInfo::TransferDone
            || code == FtpInfo::TransferSize))
        return;
    const QString shown = FtpInfoText(code, text);
    callQuietly(OnFtpInfo, m_sender, code, shown);
    for (std::size_t i = 0; i < m_infoListeners.size(); ++i)
        callQuietly(m_infoListeners[i], m_sender, code, shown);
}

// In the background, an error becomes a debug info event that uses the stored message, or else the
// code's text. It leaves m_operationOk and m_lastErrorCode untouched.
void FtpReporter::Error(int code)
{
    if (m_background) {
        const QString text = std::exchange(m_errorText, QString());
        Info(FtpInfo::Debug, text.isEmpty() ? FtpErrorText(code) : text);
        return;
    }
    // A foreground error marks the operation as failed and records the code before any handler
    // runs.
    m_operationOk = false;
    m_lastErrorCode = code;
    const QString text = m_errorText;
    callQuietly(OnFtpError, m_sender, code, text);
    for (std::size_t i = 0; i < m_errorListeners.size(); ++i)
        callQuietly(m_errorListeners[i], m_sender, code, text);
    // The message belongs to this one error, and clearing it keeps it from being shown with the
    // next one.
    m_errorText.clear();
}

// Returns true when the socket error counts as a failure. The message is stored first, so either
// the caller's fail callback, given the FTP code, or Error reports the failure with that text.
// None, NotSocket and NotConnected return false and report nothing.
bool FtpReporter::CheckSocketError(int socketError, const std::function<void(int code)> &fail)
{
    const std::optional<FtpSocketFailure> failure = FtpFailureForSocketError(socketError);
    if (!failure)
        return false;
    m_errorText = failure->text;
    if (fail)
        fail(failure->code);
    else
        Error(failure->code);
    return true;
}

} // namespace qd
