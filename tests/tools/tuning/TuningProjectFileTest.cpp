// The tuning project file: its exact lines, round trips and the files it refuses.
#include "tools/tuning/TuningProjectFile.h"

#include "classlib/TextFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qd::test {
namespace {

// Tests turning a tuning project into bytes and back, both in memory and through files. The format
// is a "V1" line, the user and the database, then for each statement its name, its text and plan
// as blocks of "/ "-prefixed lines each ended by "//", a line of ten numbers, and its hints as "/
// " lines in name, parameters, text order ended by "//". The reader picks UTF-8 or Latin-1 for the
// whole file, keeps to limits on statements, characters, bytes and value sizes, and refuses bad
// input with an ETuningProjectError whose Reason names the line or value and whose Message puts
// the file path first. This helper builds the shared project: one statement with every part
// filled, and one left with its defaults, which are written as empty blocks and ten -1 values.
TTuningProject twoStatements()
{
    TTuningProject project;
    project.userName = QStringLiteral("scott");
    project.database = QStringLiteral("orcl");
    TTuningStatement first;
    first.name = QStringLiteral("Statement 1");
    first.text = QStringLiteral("SELECT *\r\n  FROM emp");
    first.plan = QStringLiteral("SELECT STATEMENT\r\n  TABLE ACCESS FULL EMP");
    // Ten values in tn-index order; tnCost is the first, as the Latin-1 test shows.
    first.numbers = { 3, 10, 20, 50, 30, 500, 40, 5000, 90, 14 };
    // Each hint is name, parameters and text; the RULE hint's empty parameters are written as "/ "
    // with nothing after it.
    first.hints = { { "FULL", "emp", "FULL(emp)" }, { "RULE", "", "RULE" } };
    TTuningStatement second;
    second.name = QStringLiteral("Empty one");
    project.statements = { first, second };
    return project;
}

TEST(TuningProjectFile, WritesTheExactLines)
{
    // Every line ends in CRLF; an empty text, plan or hint list is a bare "//".
    const QByteArray expected = "V1\r\n"
                                "scott\r\n"
                                "orcl\r\n"
                                "Statement 1\r\n"
                                "/ SELECT *\r\n"
                                "/   FROM emp\r\n"
                                "//\r\n"
                                "/ SELECT STATEMENT\r\n"
                                "/   TABLE ACCESS FULL EMP\r\n"
                                "//\r\n"
                                "3 10 20 50 30 500 40 5000 90 14\r\n"
                                "/ FULL\r\n"
                                "/ emp\r\n"
                                "/ FULL(emp)\r\n"
                                "/ RULE\r\n"
                                "/ \r\n"
                                "/ RULE\r\n"
                                "//\r\n"
                                "Empty one\r\n"
                                "//\r\n"
                                "//\r\n"
                                "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1\r\n"
                                "//\r\n";
    EXPECT_EQ(TuningProjectBytes(twoStatements()), expected);

    // Parsing the expected bytes gives back the same header and statements.
    const TTuningProject back = ParseTuningProject(expected);
    EXPECT_EQ(back.userName, QStringLiteral("scott"));
    EXPECT_EQ(back.database, QStringLiteral("orcl"));
    EXPECT_EQ(back.statements, twoStatements().statements);
}

TEST(TuningProjectFile, AwkwardTextsSurviveARoundTrip)
{
    // Each text tests the framing: a line starting with "//" must not end its block, leading
    // blanks and tabs, a trailing break, leading blank lines, "/ " inside content, and characters
    // beyond Latin-1 must all survive.
    const QStringList texts = {
        QString(),
        QStringLiteral("// not a terminator\r\nSELECT 1 FROM dual"),
        QStringLiteral("   leading blanks\r\n\tand a tab"),
        QStringLiteral("ends with a break\r\n"),
        QStringLiteral("\r\n\r\nblank lines first"),
        QStringLiteral("/ looks like content"),
        QStringLiteral("caf\u00e9 \u65e5\u672c"),
    };
    TTuningProject project;
    for (const QString &text : texts) {
        TTuningStatement statement;
        statement.name = QStringLiteral("S") + QString::number(project.statements.size());
        statement.text = text;
        statement.plan = text;
        // The parameters have blanks at both ends, which must survive too.
        statement.hints = { { "INDEX", " emp pk ", "INDEX( emp pk )" } };
        project.statements.push_back(statement);
    }
    const TTuningProject back = ParseTuningProject(TuningProjectBytes(project));
    ASSERT_EQ(back.statements.size(), project.statements.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(back.statements[size_t(i)], project.statements[size_t(i)])
            << texts[i].toStdString();
}

TEST(TuningProjectFile, ManyStatementsKeepTheirOrderAndNumbers)
{
    TTuningProject project;
    for (int i = 0; i < 300; ++i) {
        TTuningStatement statement;
        statement.name = QStringLiteral("Statement %1").arg(i + 1);
        statement.text = QStringLiteral("SELECT %1 FROM dual").arg(i);
        statement.numbers[tnCost] = i;
        statement.numbers[tnTimeAllRowsCount] = 1000000 + i;
        // Every seventh statement, 43 of the 300, gets a hint, so hint blocks both empty and full
        // alternate through the file.
        if (i % 7 == 0)
            statement.hints.push_back({ "FULL", "t", "FULL(t)" });
        project.statements.push_back(statement);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("many.ptp"));
    // Goes through a real file rather than bytes in memory.
    WriteTuningProject(file, project);
    const TTuningProject back = ReadTuningProject(file);
    ASSERT_EQ(back.statements.size(), 300u);
    EXPECT_EQ(back.statements, project.statements);
}

TEST(TuningProjectFile, LineBreaksInNamesCannotShiftTheLines)
{
    TTuningProject project = twoStatements();
    // Line breaks inside one-line values are written as a single space, so "two\r\nlines" comes
    // back as "two lines" and "a\nb" as "a b".
    project.statements[0].name = QStringLiteral("two\r\nlines");
    project.statements[0].hints[0].parameters = QStringLiteral("a\nb");
    const TTuningProject back = ParseTuningProject(TuningProjectBytes(project));
    ASSERT_EQ(back.statements.size(), 2u);
    EXPECT_EQ(back.statements[0].name, QStringLiteral("two lines"));
    EXPECT_EQ(back.statements[0].hints[0].parameters, QStringLiteral("a b"));
    // The next statement reads unchanged, showing no line shifted.
    EXPECT_EQ(back.statements[1], project.statements[1]);
}

// A project of one statement named name, whose text has the given lines (each as written,
// content lines with their "/ ").
QByteArray oneStatement(const QByteArray &name, const QList<QByteArray> &textLines,
    const QByteArray &head = "V1\r\nu\r\nd\r\n", const QByteArray &tail = QByteArray())
{
    // After the given text lines, the bytes end the text, add an empty plan, ten -1 values and an
    // empty hint list, then append tail.
    QByteArray bytes = head + name + "\r\n";
    for (const QByteArray &line : textLines)
        bytes += line + "\r\n";
    return bytes + "//\r\n//\r\n-1 -1 -1 -1 -1 -1 -1 -1 -1 -1\r\n//\r\n" + tail;
}

// The file is UTF-8 when all of it is (one or two byte order marks at its start skipped), else
// Latin-1 from its first byte to its last; a value keeps every character, a mark among them,
// and a content line loses its first two characters, whatever they are.
TEST(TuningProjectFile, EncodingsReadCharacterForCharacter)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    // Valid UTF-8 on both sides of a multiple of 64 KB, with characters across it.
    QByteArray wide = "/ ";
    // Each group is ten bytes of 2-, 3-, 4- and 1-byte characters; after the 2-byte "/ ", byte
    // 65536 falls at offset 4 of a group, inside the 3-byte character.
    while (wide.size() < 3 * 65536)
        wide += "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80x";
    // The expected text is everything after the "/ ".
    const QString wideText = QString::fromUtf8(wide.mid(2));
    // Ends in the first byte of a two-byte character, on the line that ends the statement.
    QByteArray cutOff = oneStatement("caf\xC3\xA9", { "/ x" });
    // chop(2) removes the final CRLF, so the file ends in "//" followed by a lone 0xC3, which is
    // not valid UTF-8.
    cutOff.chop(2);
    cutOff += "\xC3";
    struct Case {
        const char *what;
        QByteArray bytes;
        QString name;
        QString text;
        // Most cases keep the plain user name "u".
        QString user = QStringLiteral("u");
    };
    // Expected names and texts per case: a lone trailing lead byte or an 0xE9 or 0xFF byte makes
    // the whole file Latin-1, so UTF-8 "caf\xC3\xA9" reads as two characters for its last two
    // bytes.
    const Case cases[] = {
        { "a byte order mark", bom + oneStatement("caf\xC3\xA9", { "/ x" }),
            QStringLiteral("caf\u00e9"), QStringLiteral("x") },
        { "two marks", bom + bom + oneStatement("n", { "/ x" }), QStringLiteral("n"),
            QStringLiteral("x") },
        { "a mark starting a value",
            oneStatement(bom + "n", { "/ " + bom + "x" }, "V1\r\n" + bom + "u\r\nd\r\n"),
            QStringLiteral("\ufeffn"), QStringLiteral("\ufeffx"), QStringLiteral("\ufeffu") },
        { "UTF-8 cut off at the end", cutOff, QStringLiteral("caf\u00c3\u00a9"),
            QStringLiteral("x") },
        { "a mark in a Latin-1 file", bom + oneStatement("caf\xE9", { "/ x" }),
            QStringLiteral("caf\u00e9"), QStringLiteral("x") },
        { "long UTF-8", oneStatement("n", { wide }), QStringLiteral("n"), wideText },
        { "long UTF-8 with one bad byte at its end", oneStatement("n", { wide + "\xFF" }),
            QStringLiteral("n"), QString::fromLatin1(wide.mid(2) + "\xFF") },
        { "content lines of other first characters",
            oneStatement("n",
                { "\xC3\xA9"
                  "abc",
                    "\xF0\x9F\x98\x80"
                    "bc",
                    "a\xF0\x9F\x98\x80", "/", "", "xy" }),
            QStringLiteral("n"),
            QStringLiteral("bc\r\nbc\r\n") + QChar(0xDE00) + QStringLiteral("\r\n\r\n\r\n") },
        { "blanks beyond ASCII after the last statement",
            oneStatement("n", { "/ x" }, "V1\r\nu\r\nd\r\n", "\xC2\xA0\r\n\xE2\x80\xA8 \t\r\n"),
            QStringLiteral("n"), QStringLiteral("x") },
    };
    // Each case holds exactly one statement, whichever encoding was chosen.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TTuningProject project = ParseTuningProject(c.bytes);
        ASSERT_EQ(project.statements.size(), 1u);
        EXPECT_EQ(project.userName, c.user);
        EXPECT_EQ(project.statements[0].name, c.name);
        EXPECT_EQ(project.statements[0].text, c.text);
    }
    // A character that is no blank after the last statement starts another.
    try {
        // U+200B is not a blank, so it is taken as the name of a new statement whose text never
        // ends.
        ParseTuningProject(oneStatement("n", { "/ x" }, "V1\r\nu\r\nd\r\n", "\xE2\x80\x8B\r\n"));
        ADD_FAILURE() << "read";
    } catch (const ETuningProjectError &e) {
        EXPECT_EQ(
            e.Reason(), QStringLiteral("The file ends before the end of the text of \"\u200b\"."));
    }
}

// The longest text is counted in characters as a program holds them (UTF-16), not in bytes.
TEST(TuningProjectFile, TheLongestTextIsCountedInCharacters)
{
    const QByteArray accented = "\xC3\xA9"; // one character, two bytes
    const QByteArray astral = "\xF0\x9F\x98\x80"; // two characters, four bytes
    // MaxTuningTextLength - 4 one-character accents, one two-character astral and two more accents
    // make exactly MaxTuningTextLength UTF-16 characters from many more bytes.
    const QByteArray fits
        = "/ " + accented.repeated(MaxTuningTextLength - 4) + astral + accented.repeated(2);
    const TTuningProject read = ParseTuningProject(oneStatement("n", { fits }));
    ASSERT_EQ(read.statements.size(), 1u);
    EXPECT_EQ(read.statements[0].text.size(), MaxTuningTextLength);
    // Each addition goes one past the limit: "x" on the same line adds one character, "/ x" on a
    // new line adds CRLF and x, and a bare "/" adds CRLF and an empty line.
    for (const QByteArray &over : { fits + "x", QByteArray("/ x"), QByteArray("/") }) {
        try {
            ParseTuningProject(oneStatement("n", { fits, over }));
            ADD_FAILURE() << "read";
        } catch (const ETuningProjectError &e) {
            EXPECT_EQ(e.Reason(),
                QStringLiteral("The text of \"n\" is longer than 1000000 characters, the most a "
                               "statement may hold."));
        }
    }
}

// The reader reports how far it has come in bytes of the file, up to its size.
TEST(TuningProjectFile, ProgressFollowsTheBytes)
{
    QByteArray bytes = "V1\r\nu\r\nd\r\n";
    // 3000 statements make a file large enough for several progress reports.
    for (int i = 0; i < 3000; ++i)
        bytes += "S\xC3\xA9\r\n/ t\r\n//\r\n//\r\n-1 -1 -1 -1 -1 -1 -1 -1 -1 -1\r\n//\r\n";
    std::vector<std::pair<qint64, qint64>> reports;
    ParseTuningProject(
        bytes, [&reports](qint64 done, qint64 total) { reports.emplace_back(done, total); });
    ASSERT_GE(reports.size(), 4u);
    for (size_t i = 0; i < reports.size(); ++i) {
        // Every report gives the file's full size as the total, and progress never passes it.
        EXPECT_EQ(reports[i].second, bytes.size());
        EXPECT_LE(reports[i].first, bytes.size());
        if (i > 0) {
            // Each report is strictly further on than the one before.
            EXPECT_GT(reports[i].first, reports[i - 1].first);
        }
    }
}

TEST(TuningProjectFile, LatinOneFilesAndBareLineFeedsRead)
{
    // 0xE9 alone is not valid UTF-8, so the file reads as Latin-1; bare LF line ends and a
    // trailing empty line are accepted.
    const QByteArray latin1 = "V1\nscott\norcl\nCaf\xe9\n/ SELECT '\xe9' FROM dual\n//\n//\n"
                              "5 -1 -1 -1 -1 -1 -1 -1 -1 -1\n//\n\n";
    const TTuningProject back = ParseTuningProject(latin1);
    ASSERT_EQ(back.statements.size(), 1u);
    EXPECT_EQ(back.statements[0].name, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(back.statements[0].text, QStringLiteral("SELECT '\u00e9' FROM dual"));
    EXPECT_EQ(back.statements[0].numbers[tnCost], 5);
}

TEST(TuningProjectFile, RefusesFilesThatDoNotRead)
{
    const QByteArray good = TuningProjectBytes(twoStatements());
    QByteArray badNumbers = good;
    // Dropping the last value leaves nine numbers on the timing line.
    badNumbers.replace("3 10 20 50 30 500 40 5000 90 14", "3 10 20 50 30 500 40 5000 90");
    QByteArray wordInNumbers = good;
    wordInNumbers.replace("3 10 20", "3 ten 20");
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *reasonPart;
    };
    // Each case needs only a part of the reason: no header stops after the user, the cuts stop
    // inside the first text and inside the first hint, and the last case drops the final four
    // bytes, "//\r\n".
    const std::vector<Case> cases = {
        { "nine numbers", badNumbers, "ten whole numbers" },
        { "a word for a number", wordInNumbers, "ten whole numbers" },
        { "no header", QByteArray("V1\r\nscott\r\n"), "database" },
        { "text never ends", good.left(good.indexOf("/   FROM emp")), "text of \"Statement 1\"" },
        { "hints cut short", good.left(good.indexOf("/ FULL(emp)")), "text of a hint" },
        { "last terminator missing", good.left(good.size() - 4), "hints of \"Empty one\"" },
    };
    for (const Case &c : cases) {
        try {
            ParseTuningProject(c.bytes);
            ADD_FAILURE() << c.what << " was read";
        } catch (const ETuningProjectError &e) {
            EXPECT_TRUE(e.Reason().contains(QLatin1String(c.reasonPart)))
                << c.what << ": " << e.Reason().toStdString();
        }
    }
}

TEST(TuningProjectFile, ReadErrorsNameTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("bad.ptp"));
    WriteFileAtomically(file, QByteArray("V1\r\nu\r\nd\r\nS\r\n//\r\n//\r\n1 2\r\n//\r\n"));
    try {
        ReadTuningProject(file);
        ADD_FAILURE() << "read";
    } catch (const ETuningProjectError &e) {
        // Message starts with the path, while Reason starts with the line number.
        EXPECT_TRUE(e.Message().startsWith(file)) << e.Message().toStdString();
        EXPECT_TRUE(e.Reason().startsWith(QStringLiteral("Line 7 "))) << e.Reason().toStdString();
    }
}

// Beyond the stated limits a file is refused with a message saying which, before a statement of
// it is taken, and the file is left as it was.
TEST(TuningProjectFile, FilesBeyondTheLimitsAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray head = "V1\r\nu\r\nd\r\n";
    const QByteArray numbers = "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1\r\n";
    QByteArray tooMany = head;
    // i <= MaxTuningStatements writes one statement more than the limit; the loop below writes
    // exactly the limit.
    for (int i = 0; i <= MaxTuningStatements; ++i)
        tooMany += "S\r\n//\r\n//\r\n" + numbers + "//\r\n";
    QByteArray justEnough = head;
    for (int i = 0; i < MaxTuningStatements; ++i)
        justEnough += "S\r\n//\r\n//\r\n" + numbers + "//\r\n";
    // 1001 lines of 999 characters are 999999 characters alone, but the 1000 CRLF breaks between
    // them bring the text to 1001999, over the limit.
    const QByteArray line = "/ " + QByteArray(999, 'x') + "\r\n";
    QByteArray longText = head + "S\r\n";
    for (int i = 0; i < 1001; ++i)
        longText += line;
    longText += "//\r\n//\r\n" + numbers + "//\r\n";
    QByteArray longPlan = head + "S\r\n//\r\n";
    for (int i = 0; i < 1001; ++i)
        longPlan += line;
    longPlan += "//\r\n" + numbers + "//\r\n";
    QByteArray tooLarge = head + "S\r\n";
    // Lines are added until the file passes MaxTuningProjectBytes.
    while (tooLarge.size() <= MaxTuningProjectBytes)
        tooLarge += line;
    struct Case {
        const char *what;
        QByteArray bytes;
        QString reason; // empty: read
    };
    const Case cases[] = {
        { "too many statements", tooMany,
            QStringLiteral("It holds more than 10000 statements, the most a project may hold.") },
        { "as many as may be", justEnough, QString() },
        { "a long text", longText,
            QStringLiteral("The text of \"S\" is longer than 1000000 characters, the most a "
                           "statement may hold.") },
        { "a long plan", longPlan,
            QStringLiteral("The plan of \"S\" is longer than 1000000 characters, the most a "
                           "statement may hold.") },
        { "a large file", tooLarge,
            QStringLiteral("It is larger than 16777216 bytes, the most a project may be.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("limits.ptp"));
        WriteFileAtomically(file, c.bytes);
        try {
            const TTuningProject project = ReadTuningProject(file);
            EXPECT_TRUE(c.reason.isEmpty());
            // Only the justEnough case is read, and it holds exactly the limit.
            EXPECT_EQ(project.statements.size(), std::size_t(MaxTuningStatements));
        } catch (const ETuningProjectError &e) {
            EXPECT_EQ(e.Reason(), c.reason);
            // Message is the path, ": " and the reason.
            EXPECT_EQ(e.Message(), file + QStringLiteral(": ") + c.reason);
        }
        // Reading leaves the file's bytes as they were written.
        EXPECT_EQ(ReadFileBytes(file), c.bytes);
    }
}

// A name or hint value longer than the room the window keeps for it (counted in bytes of
// UTF-8) refuses the file, naming the value, the statement and the limit; one that fits to the
// byte, multi-byte characters at its end included, is read whole.
TEST(TuningProjectFile, ValuesBeyondTheirRoomAreRefusedAndThoseThatFitAreKept)
{
    const QString euro = QStringLiteral("\u20AC"); // three bytes in UTF-8
    const QString smile = QString::fromUcs4(U"\U0001F600"); // four bytes, two UTF-16 units
    struct Case {
        const char *what;
        QString name;
        TTuningHint hint;
        QString reason; // empty: read
    };
    const TTuningHint rule { "RULE", "", "RULE" };
    // Byte sums per case: 1 + 85 * 3 = 256 fits, 4 + 63 * 4 = 256 fits, 2 + 85 * 3 = 257 is one
    // over; statement 2 and hint 2 count from 1, the tested hint following RULE.
    const Case cases[] = {
        { "name at its limit", QString(256, u'n'), rule, QString() },
        { "name one byte over", QString(257, u'n'), rule,
            QStringLiteral("The statement name of statement 2 is longer than 256 bytes: the "
                           "project cannot be opened without cutting it.") },
        { "three-byte characters ending at the limit", QStringLiteral("n") + euro.repeated(85),
            rule, QString() },
        { "four-byte characters ending at the limit", QStringLiteral("nnnn") + smile.repeated(63),
            rule, QString() },
        { "a three-byte character across the limit", QStringLiteral("nn") + euro.repeated(85), rule,
            QStringLiteral("The statement name of statement 2 is longer than 256 bytes: the "
                           "project cannot be opened without cutting it.") },
        { "hint name at its limit", QStringLiteral("S"), { QString(32, u'H'), "", "H" },
            QString() },
        { "hint name one byte over", QStringLiteral("S"), { QString(33, u'H'), "", "H" },
            QStringLiteral("The hint name of statement 2 (hint 2) is longer than 32 bytes: the "
                           "project cannot be opened without cutting it.") },
        { "parameters at their limit", QStringLiteral("S"),
            { "FULL", QStringLiteral("p") + euro.repeated(85), "FULL(p)" }, QString() },
        { "parameters one byte over", QStringLiteral("S"), { "FULL", QString(257, u'p'), "FULL" },
            QStringLiteral("The hint parameter text of statement 2 (hint 2) is longer than 256 "
                           "bytes: the project cannot be opened without cutting it.") },
        { "hint text at its limit", QStringLiteral("S"),
            { "FULL", "t", QStringLiteral("nn") + euro.repeated(170) }, QString() },
        { "hint text one byte over", QStringLiteral("S"),
            { "FULL", "t", QStringLiteral("nnn") + euro.repeated(170) },
            QStringLiteral("The hint text of statement 2 (hint 2) is longer than 512 bytes: the "
                           "project cannot be opened without cutting it.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The tested name and hint go into the second statement, after a RULE hint, so the errors
        // name statement 2 and hint 2.
        TTuningProject project = twoStatements();
        project.statements[1].name = c.name;
        project.statements[1].hints = { rule, c.hint };
        const QByteArray bytes = TuningProjectBytes(project);
        try {
            const TTuningProject back = ParseTuningProject(bytes);
            EXPECT_TRUE(c.reason.isEmpty());
            EXPECT_EQ(back.statements, project.statements);
        } catch (const ETuningProjectError &e) {
            EXPECT_EQ(e.Reason(), c.reason);
        }
    }
}

// The room a value takes is counted without encoding it; the count is the encoder's, lone
// halves of a surrogate pair included (the window's tables keep what the encoder makes).
TEST(TuningProjectFile, ValueBytesAreTheEncodersCount)
{
    const char16_t high = 0xD83D;
    const char16_t low = 0xDE00;
    const QString values[] = {
        QString(),
        QStringLiteral("RULE"),
        QStringLiteral("caf\u00e9 \u20AC"),
        QString::fromUcs4(U"a\U0001F600b"),
        QString(QChar(high)),
        QString(QChar(low)),
        QStringLiteral("x") + QChar(high) + QStringLiteral("y"),
        QStringLiteral("x") + QChar(low) + QChar(high),
        QString(QChar(high)) + QChar(high) + QChar(low),
        QString(QChar(0x7F)) + QChar(0x80) + QChar(0x7FF) + QChar(0x800) + QChar(0xFFFF),
    };
    // Whatever toUtf8 makes of each value, including lone or reversed surrogate halves,
    // TuningValueBytes must count the same number of bytes.
    for (const QString &value : values)
        EXPECT_EQ(TuningValueBytes(value), value.toUtf8().size())
            << value.toUtf8().toHex().toStdString();
}

// A timing line reads as the ten whole numbers between its blanks, whatever blanks lie around
// them; anything else refuses the file, a line of ASCII or not.
TEST(TuningProjectFile, TimingLinesReadAsTenWholeNumbers)
{
    struct Case {
        const char *what;
        QByteArray line;
        std::array<int, tnCount> numbers; // all zero: refused
    };
    const std::array<int, tnCount> refused {};
    const Case cases[] = {
        { "plain", "1 2 3 4 5 6 7 8 9 10", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { "signs and extra blanks", "  -1  +2 3 4 5 6 7 8 9 -2147483648 ",
            { -1, 2, 3, 4, 5, 6, 7, 8, 9, -2147483648 } },
        { "the largest", "2147483647 0 0 0 0 0 0 0 0 0",
            { 2147483647, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "one past the largest", "2147483648 0 0 0 0 0 0 0 0 0", refused },
        { "nine", "1 2 3 4 5 6 7 8 9", refused },
        { "eleven", "1 2 3 4 5 6 7 8 9 10 11", refused },
        { "a tab between two", "1 2 3 4 5 6 7 8 9\t10", refused },
        { "a letter", "1 2 3 4 5 6 7 8 9 1O", refused },
        { "a fraction", "1 2 3 4 5 6 7 8 9 1.5", refused },
        { "a digit beyond ASCII", "1 2 3 4 5 6 7 8 9 \xD9\xA1", refused },
        { "a character beyond ASCII", "1 2 3 4 5 6 7 8 9 10 \xC3\xA9", refused },
        { "empty", "", refused },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = "V1\r\nu\r\nd\r\nS\r\n//\r\n//\r\n" + c.line + "\r\n//\r\n";
        try {
            const TTuningProject project = ParseTuningProject(bytes);
            ASSERT_EQ(project.statements.size(), 1u);
            // A case read without error must not be one marked as refused.
            EXPECT_NE(c.numbers, refused);
            EXPECT_EQ(project.statements[0].numbers, c.numbers);
        } catch (const ETuningProjectError &e) {
            EXPECT_EQ(c.numbers, refused);
            EXPECT_TRUE(e.Reason().startsWith(QStringLiteral("Line 7 should hold ten whole "
                                                             "numbers: \"")))
                << e.Reason().toStdString();
        }
    }
}

// The statements are kept without room to spare, however their names look: the list is sized
// once from the file, and a name that looks like a block's end does not leave room behind.
TEST(TuningProjectFile, StatementsAreKeptWithoutRoomToSpare)
{
    // Names that look like a block's end are written as names, so they must not make the reader
    // over-allocate.
    for (const char *name : { "Statement", "//", "// x" }) {
        SCOPED_TRACE(name);
        TTuningProject project;
        for (int i = 0; i < 100; ++i) {
            TTuningStatement statement;
            statement.name = QLatin1String(name);
            statement.text = QStringLiteral("SELECT 1\r\n  FROM dual");
            project.statements.push_back(statement);
        }
        const TTuningProject back = ParseTuningProject(TuningProjectBytes(project));
        EXPECT_EQ(back.statements, project.statements);
        // Capacity equal to size shows the list was sized once from the file.
        EXPECT_EQ(back.statements.capacity(), back.statements.size());
    }
}

} // namespace
} // namespace qd::test
