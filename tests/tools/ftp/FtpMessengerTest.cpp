// The session log: prefixes, colours and styles of its lines, the mapping of the component's
// information and errors, plain-text display, the line limit and binding to a component.
#include "tools/ftp/FtpMessenger.h"
#include "ftp/Ftp.h"

#include "ftp/FtpProbe.h"
#include "ftp/ScriptedFtpServer.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace qd {
namespace {

using test::FtpProbe;
using test::ScriptedFtpServer;

// An empty document still has one empty block; that case is returned as an empty list, so "nothing
// logged" compares equal to {}.
QStringList Lines(const TMFtpMessenger &log)
{
    QStringList lines;
    for (QTextBlock b = log.document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    if (lines == QStringList { QString() })
        return {};
    return lines;
}

// Foreground colour of the first formatted range of a line, or an invalid QColor when the line has
// no format ranges.
QColor LineColour(const TMFtpMessenger &log, int line)
{
    const QTextBlock block = log.document()->findBlockByNumber(line);
    const QList<QTextLayout::FormatRange> ranges = block.textFormats();
    return ranges.isEmpty() ? QColor() : ranges.first().format.foreground().color();
}

// The default (classic) style trims the text, prefixes a kind tag padded to 12 characters (blank
// for replies) and colours each kind. msgMFtp writes the bare text in its own colours; for
// example, commands are green in classic and blue in msgMFtp.
TEST(FtpMessengerTest, ClassicPrefixesAndColoursPerKindAndStyle)
{
    const struct {
        int kind;
        const char *prefix;
        QColor classic, other;
    } cases[] = {
        { MessengerLine::Command, "COMMAND:>   ", QColor(0, 128, 0), QColor(0, 0, 255) },
        { MessengerLine::Debug, "DEBUG:>     ", QColor(255, 0, 0), QColor(255, 0, 0) },
        { MessengerLine::Error, "ERROR:>     ", QColor(255, 0, 0), QColor(255, 0, 0) },
        { MessengerLine::Exception, "Exception:> ", QColor(255, 0, 0), QColor(255, 0, 0) },
        { MessengerLine::Reply, "            ", QColor(0, 0, 0), QColor(0, 128, 0) },
        { MessengerLine::Status, "STATUS:>    ", QColor(0, 0, 255), QColor(128, 0, 128) },
    };
    for (const auto &c : cases) {
        TMFtpMessenger classic;
        classic.AddLine(c.kind, QStringLiteral("  text  "));
        EXPECT_EQ(Lines(classic), QStringList { QLatin1String(c.prefix) + "text" }) << c.kind;
        EXPECT_EQ(LineColour(classic, 0), c.classic) << c.kind;

        TMFtpMessenger plain;
        plain.SetStyle(msgMFtp);
        plain.AddLine(c.kind, QStringLiteral("text"));
        EXPECT_EQ(Lines(plain), QStringList { "text" }) << c.kind;
        EXPECT_EQ(LineColour(plain, 0), c.other) << c.kind;
    }
}

TEST(FtpMessengerTest, MultiLineReplyIsIndentedInClassicAndOneLineOtherwise)
{
    const QString reply = QStringLiteral("230-Welcome\r\n230-Second line\r\n230 Done\r\n");
    TMFtpMessenger classic;
    // The reply is split at CRLF and each line is indented by 12 spaces; the trailing CRLF does
    // not add an empty line.
    classic.AddLine(MessengerLine::Reply, reply);
    EXPECT_EQ(Lines(classic),
        (QStringList {
            "            230-Welcome", "            230-Second line", "            230 Done" }));
    TMFtpMessenger command;
    // Only the first line of a command carries the prefix; each continuation line is indented to
    // line up under the text.
    command.AddLine(MessengerLine::Command, QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(Lines(command), (QStringList { "COMMAND:>   one", "            two" }));

    // Empty and blank texts are not logged at all.
    classic.AddLine(MessengerLine::Status, QStringLiteral(" \r\n "));
    // The whitespace-only status adds nothing, so the count stays at 3.
    EXPECT_EQ(Lines(classic).size(), 3);
}

TEST(FtpMessengerTest, TimeStyleStampsEveryKindButReplies)
{
    TMFtpMessenger log;
    // msgMFtpTime prefixes "[hh:mm:ss] " to commands and status lines but not to replies.
    log.SetStyle(msgMFtpTime);
    log.AddLine(MessengerLine::Command, QStringLiteral("LIST"));
    log.AddLine(MessengerLine::Reply, QStringLiteral("150 Here it comes"));
    log.AddLine(MessengerLine::Status, QStringLiteral("Login successful"));
    const QStringList lines = Lines(log);
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression stamped(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    EXPECT_TRUE(stamped.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QLatin1String("] LIST")));
    EXPECT_EQ(lines[1], QStringLiteral("150 Here it comes"));
    EXPECT_TRUE(stamped.match(lines[2]).hasMatch()) << lines[2].toStdString();
}

TEST(FtpMessengerTest, StylesChooseFixedOrSystemFont)
{
    TMFtpMessenger log;

    // A new log starts in the fixed-width system font, the same font that msgClassic selects.
    EXPECT_EQ(log.font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log.SetStyle(msgMFtp);
    EXPECT_EQ(log.font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    log.SetStyle(msgClassic);
    EXPECT_EQ(log.font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

TEST(FtpMessengerTest, ServerTextIsShownLiterally)
{
    TMFtpMessenger log;
    const QString hostile = QStringLiteral("550 <b>x</b> <img src=\"a.png\"> &amp;");
    // Markup in server text is added as plain characters, with no image format and no bold weight.
    log.AddLine(MessengerLine::Reply, hostile);
    EXPECT_EQ(Lines(log), QStringList { QStringLiteral("            ") + hostile });
    const QTextBlock block = log.document()->begin();
    for (const auto &range : block.textFormats())
        EXPECT_FALSE(range.format.isImageFormat());
    EXPECT_NE(block.charFormat().fontWeight(), QFont::Bold);
}

TEST(FtpMessengerTest, KeepsOnlyTheNewestLines)
{
    TMFtpMessenger log;
    // Once past MaxLines, the oldest lines are dropped. With MaxLines + 25 added, the first line
    // left is "25" and the last is total - 1; trimmed removes the 12-space reply indent.
    const int total = TMFtpMessenger::MaxLines + 25;
    for (int i = 0; i < total; ++i)
        log.AddLine(MessengerLine::Reply, QString::number(i));
    const QStringList lines = Lines(log);
    ASSERT_EQ(lines.size(), TMFtpMessenger::MaxLines);
    EXPECT_EQ(lines.first().trimmed(), QString::number(25));
    EXPECT_EQ(lines.last().trimmed(), QString::number(total - 1));
    // The caret followed the newest line.
    EXPECT_EQ(log.textCursor().blockNumber(), TMFtpMessenger::MaxLines - 1);
}

// The log is bound before connecting, so the whole session from the welcome message onwards is
// logged.
class FtpMessengerBoundTest : public ::testing::Test {
protected:
    ScriptedFtpServer server;
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;
    TMFtpMessenger log;

    void SetUp() override
    {
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPortValue(server.Port());
        ftp.Username = QStringLiteral("joe");
        ftp.Password = QStringLiteral("secret");
        ftp.Retries = 0;
        ftp.TimeOut = 5;
        ftp.SetNoopInterval(0);
        log.SetClient(&ftp);
    }
};

TEST_F(FtpMessengerBoundTest, LogsASessionWithMaskedPassword)
{
    ASSERT_TRUE(probe.Run([&] { ftp.Connect(); }));
    const QStringList lines = Lines(log);
    const QString all = lines.join(u'\n');
    // The first status line names the server and its address.
    EXPECT_EQ(lines.value(0),
        QStringLiteral(
            "STATUS:>    Connected to 127.0.0.1 (ip: 127.0.0.1), waiting for welcome message"));
    EXPECT_EQ(lines.value(1), QStringLiteral("            220 Scripted server ready"));
    EXPECT_TRUE(lines.contains(QStringLiteral("COMMAND:>   USER joe")));
    // The password is written as "PASS *****", and the real password appears nowhere in the log.
    EXPECT_TRUE(lines.contains(QStringLiteral("COMMAND:>   PASS *****")));
    EXPECT_TRUE(lines.contains(QStringLiteral("STATUS:>    Login successful")));
    EXPECT_FALSE(all.contains(QLatin1String("secret")));
}

TEST_F(FtpMessengerBoundTest, InformationAndErrorMapping)
{
    // A component with no server name yet.
    TMFtp unnamed;
    log.SetClient(&unnamed);
    FtpReporter &reporter = unnamed.Reporter();
    // Disconnected is only written after a connection was logged, and only once.
    reporter.Info(1, QString());
    EXPECT_TRUE(Lines(log).isEmpty());
    reporter.Info(0, QString());
    reporter.Info(1, QString());
    reporter.Info(1, QString());
    reporter.Info(7, QStringLiteral("debugging"));
    reporter.Info(18, QStringLiteral("Retrying"));
    reporter.Info(8, QStringLiteral("progress is not logged"));
    reporter.Info(14, QStringLiteral("neither is this"));
    // The error line shows the reporter's error text set just before Error is called.
    reporter.SetErrorText(QStringLiteral("Connection refused"));
    reporter.Error(FtpError::ConnectionRefused);
    EXPECT_EQ(Lines(log),
        (QStringList { "STATUS:>    Connected to specified server, waiting for welcome message",
            "STATUS:>    Disconnected", "DEBUG:>     debugging", "STATUS:>    Retrying",
            "ERROR:>     Connection refused" }));
}

TEST_F(FtpMessengerBoundTest, ShowHandlersCanSuppressMessages)
{
    QList<int> asked;
    // Every message passes through OnMessageShow with the log as sender, and a false show flag
    // drops it. OnErrorShow likewise drops the error, so only the reply is left, without its CRLF.
    log.OnMessageShow = [&](QObject *sender, int code, const QString &, bool &show) {
        EXPECT_EQ(sender, &log);
        asked << code;
        show = code != FtpInfo::CommandSent;
    };
    log.OnErrorShow = [&](QObject *, int code, const QString &, bool &show) {
        asked << -code;
        show = false;
    };
    FtpReporter &reporter = ftp.Reporter();
    reporter.Info(FtpInfo::CommandSent, QStringLiteral("NOOP\r\n"));
    reporter.Info(FtpInfo::Received, QStringLiteral("200 OK\r\n"));
    reporter.SetErrorText(QStringLiteral("Connection refused"));
    reporter.Error(FtpError::ConnectionRefused);
    EXPECT_EQ(asked,
        (QList<int> { FtpInfo::CommandSent, FtpInfo::Received, -FtpError::ConnectionRefused }));
    EXPECT_EQ(Lines(log), QStringList { "            200 OK" });
}

TEST_F(FtpMessengerBoundTest, UnbindsWhenEitherSideGoes)
{
    // Rebinding frees the old component's slots: all four are free again afterwards.
    TMFtp other;
    log.SetClient(&other);
    EXPECT_EQ(log.Client(), &other);
    int taken = 0;
    for (int i = 0; i < TMFtp::ListenerSlots; ++i)
        taken += ftp.AddInfoListener([](QObject *, int, const QString &) {}) > 0 ? 1 : 0;
    EXPECT_EQ(taken, TMFtp::ListenerSlots);
    ftp.Reporter().Info(FtpInfo::Received, QStringLiteral("not for this log"));
    EXPECT_TRUE(Lines(log).isEmpty());

    // A component that goes away leaves the log unbound.
    auto shortLived = std::make_unique<TMFtp>();
    log.SetClient(shortLived.get());
    // Destroying the bound component sets the log's client to null, and binding another component
    // afterwards works normally.
    shortLived.reset();
    EXPECT_EQ(log.Client(), nullptr);
    log.SetClient(&other);
    other.Reporter().Info(FtpInfo::Received, QStringLiteral("220 hello"));
    EXPECT_EQ(Lines(log), QStringList { "            220 hello" });

    // A log that goes away is no longer called.
    auto shortLog = std::make_unique<TMFtpMessenger>();
    TMFtp third;
    shortLog->SetClient(&third);
    shortLog.reset();
    // After the log is destroyed, a notification reaches nothing, and every error-listener slot on
    // that component is free again.
    third.Reporter().Info(FtpInfo::Received, QStringLiteral("nobody listens"));
    int free = 0;
    for (int i = 0; i < TMFtp::ListenerSlots; ++i)
        free += third.AddErrorListener([](QObject *, int, const QString &) {}) > 0 ? 1 : 0;
    EXPECT_EQ(free, TMFtp::ListenerSlots);
}

} // namespace
} // namespace qd
