#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

class QObject;

namespace qd {

// The FTP client reports what happens on two channels: information (a code and a text for the
// session log) and errors (a code and a text). The codes are fixed; so are the texts of the error
// codes and some information texts.

namespace FtpError {
enum : int {
    Success = 0,
    NetworkDown = 1,
    InvalidAddress = 2,
    Internal = 3,
    Winsock = 4,
    ConnectionAborted = 5,
    ConnectionReset = 6,
    ConnectionTimeOut = 7,
    OutOfSockets = 8,
    NetworkUnreachable = 9,
    AddressNotAvailable = 10,
    ConnectionRefused = 11,
    Protocol = 12,
    Canceled = 13,
    Unknown = 14,
    AddressResolution = 15,
    PrematureDisconnect = 16,
    HostUnreachable = 17,
    NoServer = 18,
    NoProxyServer = 19,
    FileOpen = 20,
    FileWrite = 21,
    FileRead = 22,
    FileNotFound = 23,
    TimeOut = 24,
    ServerDown = 25,
    AccessDenied = 26,
    DataError = 27,
    ResumeFailed = 28,
    PermissionDenied = 29,
    BadUrl = 30,
    TransferType = 31,
    TransferPort = 32,
    FatalTransferPort = 33,
    TransferGet = 34,
    TransferPut = 35,
    FatalTransfer = 36,
    ResumeTransferFailed = 37,
};
} // namespace FtpError

namespace FtpInfo {
enum : int {
    Connected = 0, // the dotted address
    NotConnected = 1, // fixed text
    Resolving = 2, // the host name
    Received = 3, // raw control-connection text
    CommandSent = 4, // the command line; passwords and accounts masked
    Busy = 5, // fixed text
    CanResume = 6,
    // A line for the session log only: what background work met, the entries a listing left
    // out, why a file is downloaded whole. The other codes carry fixed or empty texts (10 and
    // 11 say only that something ended), so this is the one code a free note can travel on;
    // the log shows it as a debug line, and listeners that know no use for it ignore it.
    Debug = 7,
    Progress = 8,
    TransferDone = 10,
    ListingDone = 11,
    LoggedIn = 12, // fixed text
    TransferSize = 13,
    ListingStarted = 14,
    EntryFound = 15,
    MultiLineDone = 16,
    CannotResume = 17, // fixed text
    Retrying = 18,
    ConnectingTo = 19,
    NothingToDo = 20,
    RetryFinished = 21,
};
} // namespace FtpInfo

// Socket error numbers as the socket layer reports them (the Windows Sockets numbering the
// error table is written in; errno values are translated by SocketErrorFromErrno).
namespace SocketError {
enum : int {
    None = 0,
    Interrupted = 10004,
    BadFile = 10009,
    Access = 10013,
    Fault = 10014,
    InvalidArgument = 10022,
    TooManyFiles = 10024,
    WouldBlock = 10035,
    InProgress = 10036,
    Already = 10037,
    NotSocket = 10038,
    DestinationRequired = 10039,
    MessageSize = 10040,
    ProtocolType = 10041,
    NoProtocolOption = 10042,
    ProtocolNotSupported = 10043,
    SocketTypeNotSupported = 10044,
    OperationNotSupported = 10045,
    ProtocolFamilyNotSupported = 10046,
    AddressFamilyNotSupported = 10047,
    AddressInUse = 10048,
    AddressNotAvailable = 10049,
    NetworkDown = 10050,
    NetworkUnreachable = 10051,
    NetworkReset = 10052,
    ConnectionAborted = 10053,
    ConnectionReset = 10054,
    NoBuffers = 10055,
    IsConnected = 10056,
    NotConnected = 10057,
    Shutdown = 10058,
    TooManyReferences = 10059,
    TimedOut = 10060,
    ConnectionRefused = 10061,
    Loop = 10062,
    NameTooLong = 10063,
    HostDown = 10064,
    HostUnreachable = 10065,
    HostNotFound = 11001, // a failed look-up
    TryAgain = 11002,
    NoRecovery = 11003,
    NoData = 11004,
};
} // namespace SocketError

// The socket error number for an errno value; an errno without a counterpart keeps its own
// number, which the error table reports as an unexpected internal error naming it.
int SocketErrorFromErrno(int errnoValue);

// "Normal, successful completion." and the other fixed texts; "An unhandled error occurred." for
// a code outside the table.
QString FtpErrorText(int code);

// What a socket error becomes: the error code and text to report, or nothing for 0 and for the
// two errors that count as none (a closed socket, a socket not connected).
struct FtpSocketFailure {
    int code;
    QString text;
};
std::optional<FtpSocketFailure> FtpFailureForSocketError(int socketError);

// The text an information code is reported with: the fixed texts replace the caller's; a sent
// PASS or ACCT line (in any case) is replaced by its command word and "*****".
QString FtpInfoText(int code, const QString &text);

using TMFtpInfoEvent = std::function<void(QObject *Sender, int InfoCode, const QString &AddInfo)>;
using TMFtpErrorEvent = std::function<void(QObject *Sender, int ErrorCode, const QString &AddInfo)>;

// The two reporting channels of the FTP component: its events, four information listeners and
// four error listeners (slots 1 to 4), the last error code and the text that goes with the next
// error. Exceptions from handlers and listeners are caught and ignored; a listener may remove
// itself or another while it is called.
class FtpReporter {
public:
    static constexpr int ListenerSlots = 4;

    explicit FtpReporter(QObject *sender = nullptr)
        : m_sender(sender)
    {
    }

    TMFtpInfoEvent OnFtpInfo;
    TMFtpErrorEvent OnFtpError;

    // The slot (1..4) the listener took; -1 for an empty handler or when all four are taken.
    int AddInfoListener(TMFtpInfoEvent handler);
    int AddErrorListener(TMFtpErrorEvent handler);
    void RemoveInfoListener(int slot);
    void RemoveErrorListener(int slot);

    // Replaces fixed texts and masks passwords (FtpInfoText), then fires OnFtpInfo and the info
    // listeners.
    void Info(int code, const QString &text);
    // OperationOk := false, LastErrorCode := code, fires OnFtpError and the error listeners with
    // the error text, then empties the error text.
    void Error(int code);
    // For a socket error that counts: sets the error text, calls fail with the error code (which
    // reports it and closes the connection) and gives true. 0, 10038 and 10057 give false.
    bool CheckSocketError(int socketError, const std::function<void(int code)> &fail);

    bool OperationOk() const { return m_operationOk; }
    void SetOperationOk(bool value) { m_operationOk = value; }
    int LastErrorCode() const { return m_lastErrorCode; }
    void SetLastErrorCode(int value) { m_lastErrorCode = value; }
    const QString &ErrorText() const { return m_errorText; }
    void SetErrorText(const QString &text) { m_errorText = text; }

    // Work the user did not ask for (fetching a folder's index file) must not look like the
    // user's own: while set, progress (info 8, 10, 13) is not reported and an error goes to the
    // session log as a debug line (info 7) without touching OperationOk or LastErrorCode.
    void SetBackground(bool background) { m_background = background; }
    bool Background() const { return m_background; }

private:
    QObject *m_sender;
    std::array<TMFtpInfoEvent, ListenerSlots> m_infoListeners;
    std::array<TMFtpErrorEvent, ListenerSlots> m_errorListeners;
    bool m_operationOk = true;
    int m_lastErrorCode = 0;
    QString m_errorText;
    bool m_background = false;
};

} // namespace qd
