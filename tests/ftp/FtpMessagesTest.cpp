/*
 * Tests for the FTP message layer: fixed error texts by code, the mapping of socket errors and
 * errno values to FTP failure codes and texts, masking of secrets in info texts, and FtpReporter's
 * dispatch. FtpReporter sends each info or error first to its OnFtpInfo or OnFtpError event, then
 * to the listeners in slot order. A listener that throws does not stop the rest. An error text set
 * beforehand goes with the next Error call only. CheckSocketError joins the mapping to reporting.
 */
#include "FtpTestSupport.h"

#include "ftp/FtpMessages.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

using namespace qd;

namespace {

// Codes 0 through 37 make up the table; 38, -1 and 255 fall outside it and share one fallback
// text. The loop below collects all 38 table texts, and removeDuplicates leaving 38 shows that no
// two codes share a text.
TEST(FtpErrorTexts, TableTextsAsWrittenAndOutsideIt)
{
    EXPECT_EQ(FtpErrorText(FtpError::Success), "Normal, successful completion.");
    EXPECT_EQ(FtpErrorText(FtpError::InvalidAddress), "Invlaid address.");
    EXPECT_EQ(FtpErrorText(FtpError::AddressResolution), "Address resolution error.");
    EXPECT_EQ(FtpErrorText(FtpError::PermissionDenied), "Permission denied.");
    EXPECT_EQ(FtpErrorText(FtpError::ResumeTransferFailed), "Resume transfer failed.");
    EXPECT_EQ(FtpErrorText(38), "An unhandled error occurred.");
    EXPECT_EQ(FtpErrorText(-1), "An unhandled error occurred.");
    EXPECT_EQ(FtpErrorText(255), "An unhandled error occurred.");
    // Every code of the table has its own text.
    QStringList texts;
    for (int code = 0; code <= 37; ++code)
        texts << FtpErrorText(code);
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 38);
}

TEST(FtpErrorTexts, SocketErrorsBecomeCodesAndTexts)
{
    // Each listed socket error gives an FTP code and a text. 10022 gives code 3 with an empty
    // text, while unlisted values such as 10035 and 5 also give code 3 but with a text naming the
    // number.
    const struct {
        int socketError;
        int code;
        const char *text;
    } cases[] = {
        { 10013, 2, "Invalid address specified" },
        { 10022, 3, "" },
        { 10024, 8, "Out of sockets" },
        { 10049, 10, "Address not available" },
        { 10050, 1, "Network down" },
        { 10051, 9, "Network unreachable" },
        { 10052, 4, "General Winsock Error" },
        { 10055, 4, "General Winsock Error" },
        { 10053, 5, "Connection aborted due to timeout or other failure" },
        { 10054, 6, "Connection reset by remote side" },
        { 10060, 7, "Connection timed out" },
        { 10061, 11, "Connection Refused" },
        { 10065, 17, "Host unreachable" },
        { 11001, 15, "Address resolution error" },
        { 11004, 15, "Address resolution error" },
        { 10035, 3, "Unexpected internal error in component (WinSock Error Code: 10035)" },
        { 5, 3, "Unexpected internal error in component (WinSock Error Code: 5)" },
    };
    for (const auto &c : cases) {
        const auto failure = FtpFailureForSocketError(c.socketError);
        ASSERT_TRUE(failure.has_value()) << c.socketError;
        EXPECT_EQ(failure->code, c.code) << c.socketError;
        EXPECT_EQ(failure->text, QString::fromLatin1(c.text)) << c.socketError;
    }
    // These values give an empty optional rather than a failure, so a caller treats them as no
    // error at all.
    for (const int none : { 0, 10038, 10057 })
        EXPECT_FALSE(FtpFailureForSocketError(none).has_value()) << none;
}

TEST(FtpErrorTexts, ErrnoValuesTakeTheTablesNumbers)
{
    // errno values are turned into the socket-error numbers used by the table above, so a POSIX
    // error can go through FtpFailureForSocketError. A value with no entry, as EIO here, is
    // returned as it is.
    const struct {
        int errnoValue;
        int socketError;
    } cases[] = {
        { 0, 0 }, { EWOULDBLOCK, 10035 }, { EAGAIN, 10035 }, { EINPROGRESS, 10036 },
        { ECONNREFUSED, 10061 }, { ETIMEDOUT, 10060 }, { ECONNRESET, 10054 }, { EPIPE, 10054 },
        { ENOTCONN, 10057 }, { ENETUNREACH, 10051 }, { EHOSTUNREACH, 10065 },
        { EADDRNOTAVAIL, 10049 }, { EMFILE, 10024 },
        { EIO, EIO }, // no counterpart: reported as an unexpected error naming it
    };
    for (const auto &c : cases)
        EXPECT_EQ(SocketErrorFromErrno(c.errnoValue), c.socketError) << c.errnoValue;
    // The named constant equals the number that the mapping above turns into code 15; the last
    // case of the CheckSocketError test relies on this.
    EXPECT_EQ(SocketError::HostNotFound, 11001);
}

TEST(FtpInfoTexts, SecretsAreMaskedAndFixedTextsReplaceTheCallers)
{
    // Only CommandSent texts are masked. PASS and ACCT are matched in any case, written back in
    // upper case, and their whole argument, even an empty one, becomes five asterisks. Codes such
    // as NotConnected, Busy, LoggedIn and CannotResume drop the caller's text for a fixed one,
    // while Retrying keeps it.
    const struct {
        int code;
        const char *in;
        const char *out;
    } cases[] = {
        { FtpInfo::CommandSent, "PASS secret\r\n", "PASS *****\r\n" },
        { FtpInfo::CommandSent, "pass x\r\n", "PASS *****\r\n" },
        { FtpInfo::CommandSent, "Pass \r\n", "PASS *****\r\n" },
        { FtpInfo::CommandSent, "ACCT y\r\n", "ACCT *****\r\n" },
        { FtpInfo::CommandSent, "acct y\r\n", "ACCT *****\r\n" },
        { FtpInfo::CommandSent, "PASV\r\n", "PASV\r\n" },
        { FtpInfo::CommandSent, "USER scott\r\n", "USER scott\r\n" },
        { FtpInfo::Received, "PASS secret\r\n", "PASS secret\r\n" }, // only sent commands
        { FtpInfo::NotConnected, "anything", "Not connected to the server" },
        { FtpInfo::Busy, "", "The component is busy doing something" },
        { FtpInfo::LoggedIn, "230 ok", "Logged in" },
        { FtpInfo::CannotResume, "", "This site cannot resume broken downloads/uploads" },
        { FtpInfo::Retrying, "Retrying...", "Retrying..." },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FtpInfoText(c.code, QString::fromLatin1(c.in)), QString::fromLatin1(c.out))
            << c.in;
}

// One recorded handler call; who tells which handler made it, so the order of calls can be
// checked.
struct Heard {
    QObject *sender;
    int code;
    QString text;
    QString who;
};

TEST(FtpReporting, InfoReachesTheEventThenTheListenersInSlotOrder)
{
    QObject component;
    FtpReporter reporter(&component);
    std::vector<Heard> heard;
    reporter.OnFtpInfo = [&](QObject *s, int code, const QString &text) {
        heard.push_back({ s, code, text, "event" });
    };
    const int first = reporter.AddInfoListener([&](QObject *s, int code, const QString &text) {
        heard.push_back({ s, code, text, "one" });
    });
    // This listener throws, yet the third still runs, so an exception from a listener neither
    // leaves Info nor skips later slots.
    const int second = reporter.AddInfoListener([&](QObject *, int, const QString &) {
        throw std::runtime_error("a listener's failure stays its own");
    });
    const int third = reporter.AddInfoListener([&](QObject *s, int code, const QString &text) {
        heard.push_back({ s, code, text, "three" });
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 3);

    // All three handlers get the masked text and the component given to the constructor as sender,
    // so masking happens once, before dispatch.
    reporter.Info(FtpInfo::CommandSent, "PASS secret\r\n");
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].who, "event");
    EXPECT_EQ(heard[1].who, "one");
    EXPECT_EQ(heard[2].who, "three");
    for (const Heard &h : heard) {
        EXPECT_EQ(h.sender, &component);
        EXPECT_EQ(h.code, FtpInfo::CommandSent);
        EXPECT_EQ(h.text, "PASS *****\r\n");
    }

    heard.clear();
    // With slot 1 freed, only the event and slot 3 remain, in that order.
    reporter.RemoveInfoListener(first);
    reporter.Info(FtpInfo::Progress, "line");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].who, "three");
}

TEST(FtpReporting, ListenerSlotsAreFourAndEmptyHandlersAreRefused)
{
    FtpReporter reporter;
    int calls = 0;
    auto listener = [&](QObject *, int, const QString &) { ++calls; };
    // An empty handler is refused with -1. The four slots are then numbered 1 to 4, and a fifth
    // add is refused the same way.
    EXPECT_EQ(reporter.AddErrorListener(nullptr), -1);
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(reporter.AddErrorListener(listener), slot);
    EXPECT_EQ(reporter.AddErrorListener(listener), -1);
    reporter.Error(FtpError::Canceled);
    EXPECT_EQ(calls, 4); // the refused fifth was not stored

    // Slots 0 and 5 lie outside 1 to 4 and are ignored. The next add takes the lowest free slot,
    // here 2.
    reporter.RemoveErrorListener(2);
    reporter.RemoveErrorListener(0); // outside the slots: nothing happens
    reporter.RemoveErrorListener(5);
    EXPECT_EQ(reporter.AddErrorListener(listener), 2); // the freed slot is taken again
}

TEST(FtpReporting, AListenerMayRemoveItselfWhileCalled)
{
    FtpReporter reporter;
    int calls = 0;
    int slot = 0;
    // slot is captured by reference and assigned after AddInfoListener returns, so the lambda sees
    // the real slot number when it runs. Removing itself during dispatch is allowed, and the
    // second Info finds no listener.
    slot = reporter.AddInfoListener([&](QObject *, int, const QString &) {
        ++calls;
        reporter.RemoveInfoListener(slot);
    });
    reporter.Info(FtpInfo::Progress, QString());
    reporter.Info(FtpInfo::Progress, QString());
    EXPECT_EQ(calls, 1);
}

TEST(FtpReporting, ErrorPassesTheTextOnceAndRecordsTheCode)
{
    FtpReporter reporter;
    std::vector<Heard> heard;
    // The event throws, but the listener after it still receives the error.
    reporter.OnFtpError = [&](QObject *, int code, const QString &text) {
        heard.push_back({ nullptr, code, text, "event" });
        throw std::runtime_error("ignored");
    };
    reporter.AddErrorListener([&](QObject *, int code, const QString &text) {
        heard.push_back({ nullptr, code, text, "one" });
    });
    EXPECT_TRUE(reporter.OperationOk());
    // SetErrorText is used up by the next Error: both handlers get it, ErrorText is then empty,
    // and the following Error carries no text. OperationOk turns false after any Error, and the
    // code reaches listeners unchanged.
    reporter.SetErrorText("Access denied or file not found");
    reporter.Error(FtpError::PermissionDenied);
    EXPECT_FALSE(reporter.OperationOk());
    EXPECT_EQ(reporter.LastErrorCode(), FtpError::PermissionDenied);
    EXPECT_TRUE(reporter.ErrorText().isEmpty());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].text, "Access denied or file not found");
    EXPECT_EQ(heard[1].text, "Access denied or file not found");
    EXPECT_EQ(heard[1].code, 29);

    reporter.Error(FtpError::Protocol);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_TRUE(heard[3].text.isEmpty()); // the text went with the first error only
}

TEST(FtpReporting, CheckSocketErrorFailsWithTheMappedCodeOrNotAtAll)
{
    FtpReporter reporter;
    std::vector<std::pair<int, QString>> failed;
    auto fail = [&](int code) {
        failed.emplace_back(code, reporter.ErrorText());
        reporter.Error(code);
    };
    // 0 and values that the mapping rejects return false without calling fail, and the reporter
    // stays OK.
    EXPECT_FALSE(reporter.CheckSocketError(0, fail));
    EXPECT_FALSE(reporter.CheckSocketError(SocketError::NotConnected, fail)); // after a send
    EXPECT_FALSE(reporter.CheckSocketError(SocketError::NotSocket, fail));
    EXPECT_TRUE(failed.empty());
    EXPECT_TRUE(reporter.OperationOk());

    // For a mapped error, ErrorText is set to the mapped text before fail runs, since fail reads
    // it first. LastErrorCode changes only because fail itself calls Error.
    EXPECT_TRUE(reporter.CheckSocketError(SocketErrorFromErrno(ECONNREFUSED), fail));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, FtpError::ConnectionRefused);
    EXPECT_EQ(failed[0].second, "Connection Refused");
    EXPECT_EQ(reporter.LastErrorCode(), FtpError::ConnectionRefused);

    // Without a fail routine the error is still reported.
    int code = -1;
    reporter.OnFtpError = [&](QObject *, int c, const QString &) { code = c; };
    // With no fail routine, CheckSocketError reports the mapped code through Error directly, so
    // OnFtpError still sees it.
    EXPECT_TRUE(reporter.CheckSocketError(SocketError::HostNotFound, nullptr));
    EXPECT_EQ(code, FtpError::AddressResolution);
}

} // namespace
