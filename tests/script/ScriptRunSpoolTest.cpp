// The screen buffer, the flushes of pending output and the spool file.
#include "RunnerTestSupport.h"

#include <QTemporaryDir>

using namespace qd;
using namespace qd::test;

namespace {

class ScriptRunSpool : public RunnerFixture {
protected:
    // Each test starts with rt_many holding the rows 1 to 1000, inserted and committed by one
    // block.
    void SetUp() override
    {
        RunnerFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        CreateFreshTable(*session, QStringLiteral("rt_many"), QStringLiteral("n number"));
        RunSql(*session,
            QStringLiteral(
                "begin for i in 1 .. 1000 loop insert into rt_many values (i); end loop; "
                "commit; end;"));
    }
    void TearDown() override
    {
        RunSqlIgnoringErrors(*session, QStringLiteral("drop table rt_many"));
        RunnerFixture::TearDown();
    }

    // Reads a spool file from the temporary directory. A missing file gives the single line "<no
    // file>", so comparisons fail showing that.
    QStringList spoolLines(const QString &name) const
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return { QStringLiteral("<no file>") };
        const QString text = QString::fromUtf8(file.readAll());
        // Every line ends with LF alone, the platform's line end.
        EXPECT_TRUE(text.endsWith(u'\n'));
        EXPECT_FALSE(text.contains(u'\r'));
        QStringList lines = text.split(u'\n');
        // Splitting text that ends in LF leaves a final empty element, which is dropped here; a
        // file "one\n\n" thus reads as "one" and "".
        lines.removeLast();
        return lines;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ScriptRunSpool, ScreenBufferKeepsTheLastLinesWhileTheSpoolFileGetsEveryLine)
{
    // Only 500 lines are kept on screen out of more than 1000 written.
    settings.ScreenBufferSize = 500;
    const QString spool = dir.filePath(QStringLiteral("all.lst"));
    const QStringList out = run(QStringLiteral("prompt before spooling\n"
                                               "spool ")
        + spool
        + QStringLiteral("\n"
                         "select n from rt_many order by n;\n"
                         "spool off\n"
                         "prompt after spooling"));
    // The screen keeps exactly its last 500 lines, the final one being the empty line after "after
    // spooling".
    ASSERT_EQ(out.size(), 500);
    EXPECT_EQ(out.last(), QString());
    EXPECT_EQ(out[out.size() - 2], QStringLiteral("after spooling"));
    const QStringList lines = spoolLines(QStringLiteral("all.lst"));
    // Heading, underline, 1000 rows, empty line, count, empty line.
    ASSERT_EQ(lines.size(), 1005);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("N ")));
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("1"));
    EXPECT_EQ(lines[1001].trimmed(), QStringLiteral("1000"));
    EXPECT_EQ(lines[1003], QStringLiteral("Query returned 1000 rows."));
    // The prompts before "spool" and after "spool off" are not written to the file.
    EXPECT_FALSE(lines.contains(QStringLiteral("before spooling")));
    EXPECT_FALSE(lines.contains(QStringLiteral("after spooling")));
}

TEST_F(ScriptRunSpool, OutputGrowsInStepsOfTheLineBreakSetting)
{
    settings.SpoolLineBreak = 10;
    withGrid = false;
    run(QStringLiteral("select n from rt_many where n <= 95 order by n;"));
    // A busy window may take several handovers in one delivery, so only their sizes are sure.
    ASSERT_GE(host.flushSizes.size(), 1);
    // Every flush while rows arrive brings ten lines (or several tens, when the window was
    // busy); the rest comes with the statement's end.
    for (int i = 0; i + 1 < host.flushSizes.size(); ++i)
        EXPECT_EQ(host.flushSizes[i] % 10, 0) << "flush " << i << ": " << host.flushSizes[i];
    // 2 heading lines, 95 rows and 3 closing lines (empty, count, empty, as in the spool file
    // above).
    EXPECT_EQ(host.output.size(), 2 + 95 + 3);
}

TEST_F(ScriptRunSpool, ANewSpoolClosesTheLastAndTheRunsEndClosesTheOpenOne)
{
    const QString first = dir.filePath(QStringLiteral("first.lst"));
    const QString second = dir.filePath(QStringLiteral("second.lst"));
    // "spool second" closes the first file and the run's end closes the second. Each file gets its
    // prompt followed by an empty line.
    run(QStringLiteral("spool ") + first + QStringLiteral("\nprompt one\nspool ") + second
        + QStringLiteral("\nprompt two"));
    EXPECT_EQ(spoolLines(QStringLiteral("first.lst")), QStringList({ "one", "" }));
    EXPECT_EQ(spoolLines(QStringLiteral("second.lst")), QStringList({ "two", "" }));
    // A second run truncates the file.
    host = RecordingHost();
    // Spooling to the first file again starts it over, so "one" is gone.
    run(QStringLiteral("spool ") + first + QStringLiteral("\nprompt three"));
    EXPECT_EQ(spoolLines(QStringLiteral("first.lst")), QStringList({ "three", "" }));
}

TEST_F(ScriptRunSpool, ASpoolFileThatCannotBeMadeIsListedAndNothingIsSpooled)
{
    // The directory path does not exist, so the file cannot be created.
    const QString bad = dir.filePath(QStringLiteral("no/such/dir/out.lst"));
    run(QStringLiteral("spool ") + bad + QStringLiteral("\nprompt still runs"));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].Text.startsWith(QStringLiteral("1:1 - Error opening spool file ")))
        << host.errors[0].Text.toStdString();
    // No error box; the prompt still runs, and its line and the empty line after it are the only
    // output.
    EXPECT_EQ(host.output, QStringList({ "still runs", "" }));
    EXPECT_FALSE(host.calls.contains(QStringLiteral("ShowRunError")));
}

TEST_F(ScriptRunSpool, ClearSpoolOutEmptiesTheTextOutputOfATextRun)
{
    // With ClearSpoolOut on, a text run clears the text output; with it off, it does not.
    settings.ClearSpoolOut = true;
    run(QStringLiteral("prompt one"));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("ClearTextOutput")));
    host = RecordingHost();
    settings.ClearSpoolOut = false;
    run(QStringLiteral("prompt one"));
    EXPECT_FALSE(host.calls.contains(QStringLiteral("ClearTextOutput")));
}

TEST_F(ScriptRunSpool, AFailedSpoolWriteEndsTheRunUnlessOperatingSystemErrorsAreIgnored)
{
    // /dev/full accepts the open but refuses each write as if the disk were full. When it is
    // absent the test fails rather than being skipped.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_FAIL() << "/dev/full is needed to make every write fail";
    for (const bool ignore : { false, true }) {
        SCOPED_TRACE(ignore ? "ContinueOnOSError true" : "ContinueOnOSError false");
        host = RecordingHost();
        settings.ContinueOnOSError = ignore;
        run(QStringLiteral("spool /dev/full\nprompt one\nprompt two"));
        if (ignore) {
            EXPECT_TRUE(host.runError.isEmpty());
            // With write errors ignored, both prompts reach the screen and no run error is set.
            EXPECT_EQ(host.output, QStringList({ "one", "", "two", "" }));
        } else {
            // Otherwise the run error names the file on its first line, and the run stops before
            // "prompt two".
            EXPECT_TRUE(
                host.runError.startsWith(QStringLiteral("Error writing spool file /dev/full\n")))
                << host.runError.toStdString();
            EXPECT_FALSE(host.output.contains(QStringLiteral("two")));
        }
    }
}
