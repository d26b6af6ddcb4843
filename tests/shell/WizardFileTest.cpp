// The wizard file: the writer's exact lines, and the one reader with its two sets of defaults.
#include "shell/WizardFile.h"

#include "classlib/Exception.h"
#include "classlib/StateFileReport.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qd;

namespace {

// Every path is in one temporary directory, and wizard.qdz is the default name.
class WizardFileTest : public ::testing::Test {
protected:
    QString path(const QString &name = QStringLiteral("wizard.qdz")) const
    {
        return m_dir.filePath(name);
    }

    // Writes the bytes exactly as given, so tests control line ends, case and content.
    void writeRaw(const QByteArray &bytes, const QString &name = QStringLiteral("wizard.qdz"))
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readRaw(const QString &name = QStringLiteral("wizard.qdz")) const
    {
        QFile file(path(name));
        // On a failed open it returns a marker, so an expected content never matches a missing
        // file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The message a refused read raises, or "" when it reads.
    static QString refusal(const QString &fileName, TWizardReader reader, TWizardFile &wizard)
    {
        // Only Exception is caught; any other exception ends the test.
        try {
            ReadWizardFile(fileName, reader, wizard);
        } catch (const Exception &error) {
            return error.Message();
        }
        return QString();
    }

    QTemporaryDir m_dir;
};

// Two pages with 2 and 1 variables. The values hold blanks at both ends, an empty line, a tab, and
// '=', ';', '[' and ']' inside values and prompts, which the writer must put out as they stand.
TWizardFile sampleWizard()
{
    TWizardFile wizard;
    wizard.Title = QStringLiteral("Employees by department");
    wizard.Lines = { QStringLiteral("select ename"),
        QStringLiteral("  from emp   "), // blanks at both ends belong to the text
        QString(), QStringLiteral("\twhere deptno = &dept and hiredate > '&since' -- a=b ; [c]") };
    wizard.Pages = {
        { QStringLiteral("Department"),
            { { QStringLiteral("Number"), QStringLiteral("DEPT"),
                  QStringLiteral("Department number:") },
                { QStringLiteral("String"), QStringLiteral("NAME"),
                    QStringLiteral("Name = ?") } } },
        { QStringLiteral("Dates"),
            { { QStringLiteral("Date"), QStringLiteral("SINCE"),
                QStringLiteral("Hired after") } } },
    };
    return wizard;
}

// A new wizard with one empty page: fixed header keys in order, an empty "wizdesc=", CRLF line
// ends, a blank line before each section, and the values count after the variables.
TEST_F(WizardFileTest, NewWizardWritesThePartLinesByteForByte)
{
    TWizardFile wizard;
    wizard.Pages = { { QStringLiteral("Page 1"), {} } };
    WriteWizardFile(path(), wizard);
    EXPECT_EQ(readRaw(),
        QByteArray("[wizard]\r\n"
                   "version=1\r\n"
                   "action=drop\r\n"
                   "wizdesc=\r\n"
                   "wizlines=0\r\n"
                   "pages=1\r\n"
                   "\r\n"
                   "[Page0]\r\n"
                   "desc=Page 1\r\n"
                   "\r\n"
                   "values=0\r\n"));
}

// Variable keys start again at 0 on each page, so both pages have valtype0, and each page's
// values= follows its variables.
TEST_F(WizardFileTest, VariablesAreNumberedAfreshOnEveryPage)
{
    WriteWizardFile(path(), sampleWizard());
    EXPECT_EQ(readRaw(),
        QByteArray("[wizard]\r\nversion=1\r\naction=drop\r\nwizdesc=Employees by department\r\n"
                   "wizlines=4\r\npages=2\r\n"
                   "wiz0=select ename\r\n"
                   "wiz1=  from emp   \r\n"
                   "wiz2=\r\n"
                   "wiz3=\twhere deptno = &dept and hiredate > '&since' -- a=b ; [c]\r\n"
                   "\r\n[Page0]\r\ndesc=Department\r\n\r\n"
                   "valtype0=Number\r\nvalname0=DEPT\r\nvalprompt0=Department number:\r\n\r\n"
                   "valtype1=String\r\nvalname1=NAME\r\nvalprompt1=Name = ?\r\n\r\n"
                   "values=2\r\n"
                   "\r\n[Page1]\r\ndesc=Dates\r\n\r\n"
                   "valtype0=Date\r\nvalname0=SINCE\r\nvalprompt0=Hired after\r\n\r\n"
                   "values=1\r\n"));
}

// For both readers, the file reads back to the written values, and writing what was read gives the
// same bytes.
TEST_F(WizardFileTest, WrittenFileReadsBackAsWrittenAndRewritesIdentically)
{
    const TWizardFile written = sampleWizard();
    WriteWizardFile(path(), written);
    for (TWizardReader reader : { TWizardReader::Runner, TWizardReader::Editor }) {
        TWizardFile read;
        ReadWizardFile(path(), reader, read);
        EXPECT_EQ(read.Title, written.Title);
        EXPECT_EQ(read.Lines, written.Lines);
        ASSERT_EQ(read.Pages.size(), written.Pages.size());
        for (qsizetype p = 0; p < read.Pages.size(); ++p) {
            EXPECT_EQ(read.Pages[p].Title, written.Pages[p].Title);
            ASSERT_EQ(read.Pages[p].Variables.size(), written.Pages[p].Variables.size());
            for (qsizetype j = 0; j < read.Pages[p].Variables.size(); ++j) {
                EXPECT_EQ(
                    read.Pages[p].Variables[j].DataType, written.Pages[p].Variables[j].DataType);
                EXPECT_EQ(read.Pages[p].Variables[j].Name, written.Pages[p].Variables[j].Name);
                EXPECT_EQ(read.Pages[p].Variables[j].Prompt, written.Pages[p].Variables[j].Prompt);
            }
        }
        WriteWizardFile(path(QStringLiteral("again.qdz")), read);
        EXPECT_EQ(readRaw(QStringLiteral("again.qdz")), readRaw());
    }
}

// Section and key names match in any case, and LF line ends are read. WizLines=2 with only WIZ0
// gives a second line "". Page0 declares 2 values but names only VALTYPE0, so variable 1 gets
// every default. Runner defaults are empty titles and names plus a fixed title and prompt; Editor
// defaults are "PageN" and "VARn" by index.
TEST_F(WizardFileTest, ReaderTakesAnyCaseAndLfLinesWithEachReadersDefaults)
{
    writeRaw("[WIZARD]\nVERSION=1\nAction=Execute\nWizLines=2\nPAGES=2\n"
             "WIZ0=  keep my blanks\n"
             "[page0]\nValues=2\nVALTYPE0=number\n"
             "[Page1]\nvalues=1\n");
    TWizardFile runner;
    ReadWizardFile(path(), TWizardReader::Runner, runner);
    EXPECT_EQ(WizardActionFromText(runner.Action), wizExecute);
    EXPECT_EQ(runner.Title, "Quarlo Desk Drag and Drop Wizard");
    EXPECT_EQ(runner.Lines, QStringList({ "  keep my blanks", "" }));
    ASSERT_EQ(runner.Pages.size(), 2);
    EXPECT_EQ(runner.Pages[0].Title, "");
    ASSERT_EQ(runner.Pages[0].Variables.size(), 2);
    EXPECT_EQ(runner.Pages[0].Variables[0].DataType, "number");
    EXPECT_EQ(runner.Pages[0].Variables[0].Name, "");
    EXPECT_EQ(runner.Pages[0].Variables[1].Prompt, "Enter the value:");

    TWizardFile editor;
    ReadWizardFile(path(), TWizardReader::Editor, editor);
    ASSERT_EQ(editor.Pages.size(), 2);
    EXPECT_EQ(editor.Pages[0].Title, "Page0");
    EXPECT_EQ(editor.Pages[1].Title, "Page1");
    EXPECT_EQ(editor.Pages[0].Variables[1].Name, "VAR1");
    EXPECT_EQ(editor.Pages[1].Variables[0].Name, "VAR0");
}

// Matching ignores case. Any other text, including empty, "run" and "execute now", gives
// wizPreview.
TEST_F(WizardFileTest, ActionTextsMapToActions)
{
    const struct {
        const char *text;
        TQDWizAction action;
    } cases[] = { { "drop", wizDrop }, { "DROP", wizDrop }, { "eXeCuTe", wizExecute },
        { "preview", wizPreview }, { "run", wizPreview }, { "", wizPreview },
        { "execute now", wizPreview } };
    for (const auto &c : cases)
        EXPECT_EQ(WizardActionFromText(QString::fromLatin1(c.text)), c.action) << c.text;
}

// wizlines=-4 and pages=two both count as none, so wiz0 is ignored and the read is not refused.
TEST_F(WizardFileTest, MissingOrNegativeOrGarbageCountsMeanNone)
{
    writeRaw("[wizard]\r\nversion=1\r\nwizlines=-4\r\npages=two\r\nwiz0=x\r\n");
    TWizardFile wizard;
    ReadWizardFile(path(), TWizardReader::Runner, wizard);
    EXPECT_TRUE(wizard.Lines.isEmpty());
    EXPECT_TRUE(wizard.Pages.isEmpty());
}

// Both readers refuse each case with the same message. Lines read before the refusal stay in the
// wizard, but pages never do: the page-count case keeps its 1 line.
TEST_F(WizardFileTest, CorruptFilesAreRefusedWithTheMessage)
{
    const struct {
        const char *name;
        QByteArray bytes;
        int linesRead; // what the wizard holds after the refusal
    } cases[] = {
        { "version 2", "[wizard]\r\nversion=2\r\nwizlines=1\r\nwiz0=text\r\n", 0 },
        { "no version", "[wizard]\r\nwizlines=1\r\nwiz0=text\r\n", 0 },
        { "empty file", "", 0 },
        { "not an ini file at all", "\x01\x02 binary\xff\xfe", 0 },
        { "huge line count", "[wizard]\r\nversion=1\r\nwizlines=2000000000\r\n", 0 },
        { "page count beyond the file",
            "[wizard]\r\nversion=1\r\nwizlines=1\r\npages=9\r\nwiz0=kept\r\n", 1 },
        { "variable count beyond the file",
            "[wizard]\r\nversion=1\r\npages=1\r\n[Page0]\r\nvalues=100000\r\n", 0 },
    };
    for (const auto &c : cases) {
        writeRaw(c.bytes);
        for (TWizardReader reader : { TWizardReader::Runner, TWizardReader::Editor }) {
            TWizardFile wizard;
            EXPECT_EQ(refusal(path(), reader, wizard), WizardFileCorruptMessage()) << c.name;
            EXPECT_EQ(wizard.Lines.size(), c.linesRead) << c.name;
            EXPECT_TRUE(wizard.Pages.isEmpty()) << c.name;
        }
    }
    EXPECT_EQ(WizardFileCorruptMessage(),
        "This Quarlo Desk Wizard file is corrupt, or not supported by this version of Quarlo "
        "Desk.");
}

// A path that is no wizard file says what it is: missing, a directory, something else.
TEST_F(WizardFileTest, PathThatIsNoFileIsAnErrorNamingItAndWhatItIs)
{
    // folder.qdz is a directory, nowhere.qdz is never made, and /dev/null exists but is not a
    // regular file. None of them is called corrupt.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.qdz")));
    struct Case {
        QString path;
        QString message;
    };
    const Case cases[] = {
        { path(QStringLiteral("nowhere.qdz")),
            QString("The file \"%1\" does not exist.").arg(path(QStringLiteral("nowhere.qdz"))) },
        { path(QStringLiteral("folder.qdz")),
            QString("The wizard file \"%1\" was not read: it is a directory.")
                .arg(path(QStringLiteral("folder.qdz"))) },
        { QStringLiteral("/dev/null"),
            QString("The wizard file \"/dev/null\" was not read: it is not a regular file.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        for (TWizardReader reader : { TWizardReader::Editor, TWizardReader::Runner }) {
            TWizardFile wizard;
            EXPECT_EQ(refusal(c.path, reader, wizard), c.message);
        }
    }
}

// A prompt with a line break makes the write throw before the file is touched, so the old bytes
// stay.
TEST_F(WizardFileTest, ValuesWithLineBreaksAreNotWrittenAndTheOldFileStays)
{
    WriteWizardFile(path(), sampleWizard());
    const QByteArray before = readRaw();
    TWizardFile broken = sampleWizard();
    broken.Pages[1].Variables[0].Prompt = QStringLiteral("two\nlines");
    EXPECT_THROW(WriteWizardFile(path(), broken), Exception);
    EXPECT_EQ(readRaw(), before);
}

// A wizard is a document the user picked, not the program's own state: a damaged one is not
// told as a damaged settings file (with a copy aside that is never made), and one that cannot
// be read says why instead of calling it corrupt.
TEST_F(WizardFileTest, EachFailureSaysWhatHappenedToTheWizard)
{
    QStringList told;
    // Collects state-file reports, which a wizard read must not make.
    SetStateFileReporter([&told](const QString &message) { told << message; });
    // Binary bytes followed by a version 2 section: refused as corrupt, not told, and nothing kept
    // aside.
    writeRaw("\x01\x02 binary\xff\xfe\r\n[wizard]\r\nversion=2\r\n");
    TWizardFile wizard;
    EXPECT_EQ(refusal(path(), TWizardReader::Runner, wizard), WizardFileCorruptMessage());
    EXPECT_TRUE(told.isEmpty()) << told.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(path() + ".damaged"));

    // Unreadable, for a user other than the owner (the tests may run as root, who reads all).
    WriteWizardFile(path(), sampleWizard());
    // Mode 0600 lets only the owner read. The root is opened to 0755 so the other user can reach
    // the file and be refused by its mode.
    ASSERT_EQ(chmod(QFile::encodeName(path()).constData(), 0600), 0);
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        QByteArray message = "<cannot drop privileges>";
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            TWizardFile read;
            message = refusal(path(), TWizardReader::Editor, read).toUtf8();
            // told here is the child's copy, which the reporter installed before the fork fills.
            // Anything in it is appended, so the expected text no longer matches.
            if (!told.isEmpty())
                message += "\n<told: " + told.join("\n").toUtf8() + ">";
        }
        (void)!write(channel[1], message.constData(), size_t(message.size()));
        _exit(0);
    }
    close(channel[1]);
    QByteArray message;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The reporter is cleared once the child is done, because its lambda captures the local told.
    SetStateFileReporter(nullptr);
    EXPECT_EQ(QString::fromUtf8(message),
        QString("The wizard file \"%1\" was not read: Permission denied.").arg(path()));
}

} // namespace
