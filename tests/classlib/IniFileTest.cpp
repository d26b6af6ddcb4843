#include "classlib/IniFile.h"
#include "classlib/Exception.h"
#include "classlib/IniText.h"
#include "classlib/StateFile.h"
#include "classlib/StringList.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>

using namespace qd;

namespace {

QStringList items(const TStringList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list[i];
    return out;
}

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = QDir(test::programDirectory())
                     .filePath(QString::fromUtf8(
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name())
                                   .replace(u'/', u'_')
                         + ".ini");
        QFile::remove(m_path);
    }

    void writeRaw(const QByteArray &bytes)
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readRaw() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QString m_path;
};

// Malformed and awkward lines, written with the given line break.
QByteArray awkwardFile(const QByteArray &eol)
{
    const QByteArray lines[] = {
        "orphan=before any section",
        "; a comment",
        "[General]",
        "Name = Quarlo Desk  ",
        "no equals sign here",
        "  Path=C:\\Program Files\\x ; not a comment",
        "List=a, b,\"c\"",
        "Quoted=\"kept as is\"",
        "Eq=a=b",
        "Empty=",
        "=no key",
        ";Hidden=commented out",
        "[bad header",
        "AfterBad=still General",
        "[ Fonts ]",
        "Size=10",
        "[general]",
        "name=second occurrence loses",
        "Extra=from the second occurrence",
    };
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + eol;
    return out;
}

} // namespace

TEST_F(IniFileTest, ReadsWindowsSemanticsFromCrLfAndLfFiles)
{
    struct Read {
        const char *section, *key, *expected;
    };
    const Read reads[] = {
        { "General", "Name", "Quarlo Desk" },
        { "GENERAL", "name", "Quarlo Desk" },
        { "General", "Path", "C:\\Program Files\\x ; not a comment" },
        { "General", "List", "a, b,\"c\"" },
        { "General", "Quoted", "\"kept as is\"" },
        { "General", "Eq", "a=b" },
        { "General", "Empty", "" },
        { "General", "AfterBad", "still General" },
        { "General", "Extra", "from the second occurrence" },
        { "Fonts", "Size", "10" },
        { " fonts ", "size", "10" },
        // Ignored: key before any section, lines without "=", comments, empty key.
        { "General", "orphan", "<default>" },
        { "", "orphan", "<default>" },
        { "General", "no equals sign here", "<default>" },
        { "General", ";Hidden", "<default>" },
        { "General", "Hidden", "<default>" },
        { "General", "", "<default>" },
        { "bad header", "AfterBad", "<default>" },
        { "Missing", "Name", "<default>" },
    };
    for (const QByteArray &eol : { QByteArray("\r\n"), QByteArray("\n") }) {
        writeRaw(awkwardFile(eol));
        const TIniFile ini(m_path);
        for (const Read &r : reads) {
            EXPECT_EQ(ini.ReadString(r.section, r.key, "<default>"), QString::fromUtf8(r.expected))
                << r.section << "/" << r.key << (eol.size() == 2 ? " CRLF" : " LF");
        }
        EXPECT_TRUE(ini.ValueExists("general", "EMPTY"));
        EXPECT_FALSE(ini.ValueExists("General", "orphan"));
        EXPECT_TRUE(ini.SectionExists("fonts"));
        EXPECT_FALSE(ini.SectionExists("bad header"));
        EXPECT_FALSE(ini.SectionExists("Name"));
    }
}

TEST_F(IniFileTest, DuplicateSectionsMergeInListings)
{
    writeRaw(awkwardFile("\r\n"));
    const TIniFile ini(m_path);
    TStringList list;
    list.Add("stale");
    ini.ReadSections(list);
    EXPECT_EQ(items(list), QStringList({ "General", "Fonts" }));
    ini.ReadSection("general", list);
    EXPECT_EQ(items(list),
        QStringList({ "Name", "Path", "List", "Quoted", "Eq", "Empty", "AfterBad", "Extra" }));
    ini.ReadSectionValues("General", list);
    EXPECT_EQ(list.Values("name"), "Quarlo Desk");
    EXPECT_EQ(list.Values("Extra"), "from the second occurrence");
    EXPECT_EQ(list.Count(), 8);
    ini.ReadSection("Missing", list);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(IniFileTest, TypedReadsFallBackToDefaults)
{
    writeRaw("[N]\nDec=42\nNeg=-7\nHex=0x1F\nHexUpper=0XfF\nDollar=$10\nBlank= 8 \nGarbage=12abc\n"
             "Word=yes\nEmpty=\nHuge=99999999999\nFloat=2.5\nComma=2,5\nOne=1\nZero=0\nTwo=2\n"
             "Exp=1e3\n");
    const TIniFile ini(m_path);
    struct Int {
        const char *key;
        int expected;
    };
    const Int ints[] = { { "Dec", 42 }, { "Neg", -7 }, { "Hex", 31 }, { "HexUpper", 255 },
        { "Dollar", 16 }, { "Blank", 8 }, { "Garbage", -1 }, { "Word", -1 }, { "Empty", -1 },
        { "Huge", -1 }, { "Float", -1 }, { "Missing", -1 } };
    for (const Int &c : ints)
        EXPECT_EQ(ini.ReadInteger("N", c.key, -1), c.expected) << c.key;

    struct Bool {
        const char *key;
        bool def, expected;
    };
    const Bool bools[] = { { "One", false, true }, { "Zero", true, false }, { "Two", false, true },
        { "Word", true, true }, { "Word", false, false }, { "Missing", true, true },
        { "Empty", true, true }, { "Missing", false, false } };
    for (const Bool &c : bools)
        EXPECT_EQ(ini.ReadBool("N", c.key, c.def), c.expected) << c.key << " default " << c.def;

    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Float", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Exp", 0), 1000.0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Comma", -1), -1.0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Missing", 9.5), 9.5);
}

TEST_F(IniFileTest, WritesKeepEverythingElseAndTheLineBreakStyle)
{
    for (const QByteArray &eol : { QByteArray("\r\n"), QByteArray("\n") }) {
        auto file = [&](QByteArrayList lines) { return lines.join(eol) + eol; };
        writeRaw(file(
            { "; settings", "[A]", "x = 1", "; note", "", "[B]", "y=2", "[a]", "x=dup", "z=3" }));
        TIniFile ini(m_path);
        ini.WriteString("a", "X", "one"); // first occurrence, original key spelling
        ini.WriteString("A", "new", "n"); // after the last non-blank line of [A]
        ini.WriteInteger("C", "count", -12); // a new section at the end
        ini.WriteBool("B", "flag", true);
        ini.WriteString("B", "y", ""); // empty value stays a key
        EXPECT_EQ(readRaw(),
            file({ "; settings", "[A]", "x=one", "; note", "new=n", "", "[B]", "y=", "flag=1",
                "[a]", "x=dup", "z=3", "", "[C]", "count=-12" }))
            << (eol.size() == 2 ? "CRLF" : "LF");
        // Each write is on disk at once.
        const TIniFile other(m_path);
        EXPECT_EQ(other.ReadString("a", "x", ""), "one");
        EXPECT_EQ(other.ReadInteger("c", "COUNT", 0), -12);
        EXPECT_TRUE(other.ReadBool("b", "flag", false));
        EXPECT_TRUE(other.ValueExists("B", "y"));
    }
}

TEST_F(IniFileTest, NewFileIsCreatedWithCrLf)
{
    TIniFile ini(m_path);
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
    EXPECT_FALSE(QFileInfo::exists(m_path));
    ini.WriteString("S", "k", "  padded value with, commas  ");
    EXPECT_EQ(readRaw(), QByteArray("[S]\r\nk=  padded value with, commas  \r\n"));
    // Blanks around the value are trimmed on read, as Windows does.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "padded value with, commas");
    ini.WriteString("S", "u", "ünï");
    EXPECT_EQ(TIniFile(m_path).ReadString("s", "U", ""), "ünï");
}

TEST_F(IniFileTest, EraseSectionAndDeleteKeyCoverDuplicates)
{
    writeRaw("[A]\r\nk=1\r\nkeep=yes\r\n[B]\r\nb=2\r\n[a]\r\nK=shadowed\r\n; c\r\n[C]\r\nc=3\r\n");
    TIniFile ini(m_path);
    ini.DeleteKey("A", "k");
    EXPECT_FALSE(ini.ValueExists("A", "k")); // the shadowed duplicate does not show through
    EXPECT_EQ(ini.ReadString("A", "keep", ""), "yes");
    EXPECT_EQ(
        readRaw(), QByteArray("[A]\r\nkeep=yes\r\n[B]\r\nb=2\r\n[a]\r\n; c\r\n[C]\r\nc=3\r\n"));

    ini.EraseSection("a");
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_EQ(readRaw(), QByteArray("[B]\r\nb=2\r\n[C]\r\nc=3\r\n"));

    // Nothing to remove: the file is not touched.
    const QDateTime before = QFileInfo(m_path).lastModified();
    ini.EraseSection("Missing");
    ini.DeleteKey("B", "missing");
    EXPECT_EQ(readRaw(), QByteArray("[B]\r\nb=2\r\n[C]\r\nc=3\r\n"));
    EXPECT_EQ(QFileInfo(m_path).lastModified(), before);
}

TEST_F(IniFileTest, SeesChangesMadeByOthers)
{
    writeRaw("[S]\nk=1\n");
    TIniFile ini(m_path);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    writeRaw("[S]\nk=changed\nj=2\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "changed");
    ini.WriteString("S", "i", "3");
    EXPECT_EQ(readRaw(), QByteArray("[S]\nk=changed\nj=2\ni=3\n"));
}

// Two copies of the program (two desktops, one program directory) write keys of one state file
// in turns, each from an object that read the file before the other wrote: every key of both is
// kept, one by one and in update brackets alike, because each change starts from the file as it
// is then.
TEST_F(IniFileTest, TwoCopiesWritingInTurnsKeepEachOthersKeys)
{
    writeRaw("[S]\nk=1\n");
    TIniFile a(m_path);
    TIniFile b(m_path);
    EXPECT_EQ(a.ReadString("S", "k", ""), "1");
    EXPECT_EQ(b.ReadString("S", "k", ""), "1");
    a.WriteString("S", "a1", "x");
    b.WriteString("S", "b1", "y");
    EXPECT_EQ(readRaw(), QByteArray("[S]\nk=1\na1=x\nb1=y\n"));

    b.beginUpdate();
    EXPECT_EQ(b.ReadString("S", "a1", ""), "x");
    a.WriteString("T", "a2", "x");
    b.WriteString("S", "b2", "y");
    b.WriteString("S", "b3", "z");
    b.endUpdate();
    EXPECT_EQ(readRaw(), QByteArray("[S]\nk=1\na1=x\nb1=y\nb2=y\nb3=z\n\n[T]\na2=x\n"));
}

// A list that locks its file and then saves it through an ini file locks the file twice in one
// thread: the second lock is part of the first instead of a wait on itself, and the file stays
// locked against any other holder until the first lock goes.
TEST_F(IniFileTest, ALockThisThreadHoldsIsGrantedAgainAsPartOfIt)
{
    writeRaw("[S]\nk=1\n");
    StateFileLock outer(m_path);
    ASSERT_TRUE(outer.Locked());
    {
        const StateFileLock inner(m_path, true, 60000);
        EXPECT_TRUE(inner.Locked());
    }
    const int other = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the inner lock let the file go";
    outer.Release();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

TEST_F(IniFileTest, RejectsNamesAndValuesThatWouldCorruptTheFile)
{
    writeRaw("[S]\r\nk=1\r\n");
    TIniFile ini(m_path);
    const struct {
        const char *section, *key, *value;
    } bad[] = {
        { "S", "k", "two\r\nlines" },
        { "S", "k", "injected\n[Evil]" },
        { "S", "a=b", "v" },
        { "S", "", "v" },
        { "S", "  ", "v" },
        { "S", "[x", "v" },
        { "S", ";x", "v" },
        { "", "k", "v" },
        { "a]b", "k", "v" },
        { "S\nT", "k", "v" },
    };
    for (const auto &b : bad)
        EXPECT_THROW(ini.WriteString(b.section, b.key, b.value), Exception) << b.key;
    EXPECT_EQ(readRaw(), QByteArray("[S]\r\nk=1\r\n"));
}

TEST_F(IniFileTest, FailedSaveLeavesFileAndObjectUnchanged)
{
    const QByteArray original("[S]\r\nk=1\r\n");
    writeRaw(original);
    TIniFile ini(m_path);
    ASSERT_EQ(ini.ReadString("S", "k", ""), "1");

    // Limit the size of files this process may write, so the temporary file cannot be filled.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        ini.WriteString("S", "k", QString(200, u'x'));
    } catch (const Exception &e) {
        message = e.Message();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(message.startsWith("Cannot write file")) << qPrintable(message);
    EXPECT_EQ(readRaw(), original);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    // No temporary file of this save is left beside it (other tests' files share the folder).
    const QString fileName = QFileInfo(m_path).fileName();
    EXPECT_EQ(
        QDir(QFileInfo(m_path).path()).entryList({ fileName + "*" }, QDir::Files | QDir::Hidden),
        QStringList({ fileName }));

    // A missing directory is reported too.
    TIniFile nowhere(QDir(test::programDirectory()).filePath("no/such/dir/x.ini"));
    EXPECT_THROW(nowhere.WriteString("S", "k", "v"), Exception);
    ini.UpdateFile();
    EXPECT_EQ(readRaw(), original);
}

TEST_F(IniFileTest, UpdateFileCreatesTheFile)
{
    TIniFile ini(m_path);
    ini.UpdateFile();
    EXPECT_TRUE(QFileInfo::exists(m_path));
    EXPECT_EQ(readRaw(), QByteArray());
}

TEST_F(IniFileTest, UpdateBracketWritesOnceAtTheEnd)
{
    const QByteArray original("; kept\r\n[S]\r\nk=1\r\n");
    writeRaw(original);
    TIniFile ini(m_path);
    ini.beginUpdate();
    ini.WriteString("S", "k", "2");
    ini.beginUpdate(); // nested brackets write with the outermost
    ini.WriteInteger("T", "n", 7);
    ini.endUpdate();
    // Reads see the group, the file does not yet.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
    EXPECT_EQ(ini.ReadInteger("T", "n", 0), 7);
    EXPECT_EQ(readRaw(), original);
    ini.endUpdate();
    EXPECT_EQ(readRaw(), QByteArray("; kept\r\n[S]\r\nk=2\r\n\r\n[T]\r\nn=7\r\n"));

    // A cancelled group is dropped: neither the file nor later reads see it.
    ini.beginUpdate();
    ini.WriteString("S", "k", "3");
    ini.cancelUpdate();
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
    EXPECT_EQ(readRaw(), QByteArray("; kept\r\n[S]\r\nk=2\r\n\r\n[T]\r\nn=7\r\n"));
    // Writes after the bracket go straight to the file again.
    ini.WriteString("S", "k", "4");
    EXPECT_TRUE(readRaw().contains("k=4"));
}

// A bracket reads the file once: a group of reads (the load of every setting) sees one state of
// it while another program saves it, and after the bracket reads see that save again.
TEST_F(IniFileTest, ReadsInsideABracketSeeTheFileAsTheBracketFirstReadIt)
{
    writeRaw("[S]\r\na=1\r\nb=1\r\n");
    TIniFile ini(m_path);
    for (const bool nested : { false, true }) {
        SCOPED_TRACE(nested ? "nested" : "outermost");
        ini.beginUpdate();
        if (nested)
            ini.beginUpdate();
        const QString a = ini.ReadString("S", "a", "");
        TIniFile other(m_path);
        other.WriteString("S", "a", a + u'+');
        other.WriteString("S", "b", a + u'+');
        EXPECT_EQ(ini.ReadString("S", "a", ""), a);
        EXPECT_EQ(ini.ReadString("S", "b", ""), nested ? "1+" : "1");
        if (nested) {
            ini.endUpdate(); // the inner end keeps the state held
            EXPECT_EQ(ini.ReadString("S", "b", ""), "1+");
        }
        ini.cancelUpdate();
        EXPECT_EQ(ini.ReadString("S", "a", ""), a + u'+');
        EXPECT_EQ(ini.ReadString("S", "b", ""), a + u'+');
    }
    // A bracket that writes still builds on the state it read, and saves it at its end.
    ini.beginUpdate();
    EXPECT_EQ(ini.ReadString("S", "a", ""), "1++");
    ini.WriteString("S", "c", "3");
    ini.endUpdate();
    EXPECT_EQ(readRaw(), QByteArray("[S]\r\na=1++\r\nb=1++\r\nc=3\r\n"));
}

TEST_F(IniFileTest, FailedUpdateBracketLeavesFileWholeAndDropsTheGroup)
{
    const QByteArray original("[S]\r\nk=1\r\n");
    writeRaw(original);
    TIniFile ini(m_path);
    ini.beginUpdate();
    ini.WriteString("S", "k", QString(200, u'x'));
    ini.WriteString("S", "other", "y");

    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        ini.endUpdate();
    } catch (const Exception &) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(readRaw(), original);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    EXPECT_FALSE(ini.ValueExists("S", "other"));
}

TEST_F(IniFileTest, Latin1FileEndingInAnAccentKeepsItsLastCharacter)
{
    // No line break after the last value: its last byte would start a UTF-8 sequence.
    writeRaw("[Owner]\r\nName=Ren\xe9");
    TIniFile ini(m_path);
    EXPECT_EQ(ini.ReadString("Owner", "Name", QString()), QStringLiteral("René"));
    ini.WriteString("Owner", "City", QStringLiteral("Orléans"));
    TIniFile again(m_path);
    EXPECT_EQ(again.ReadString("Owner", "Name", QString()), QStringLiteral("René"));
    EXPECT_EQ(again.ReadString("Owner", "City", QString()), QStringLiteral("Orléans"));
}

TEST_F(IniFileTest, ValuesAsWrittenKeepTheirBlanksAndFirstOccurrence)
{
    writeRaw("[Text]\r\n"
             "  line0=    indented = still one value  \r\n"
             "LINE0=second occurrence\r\n"
             "line1=\r\n"
             "; a comment = not a key\r\n"
             "\r\n"
             "[Other]\r\n"
             "line2=elsewhere\r\n"
             "[text]\r\n"
             "line3=\tafter a tab\r\n");
    const TIniFile ini(m_path);
    TStringList values;
    ini.ReadSectionValuesAsWritten(QStringLiteral("TEXT"), values);
    EXPECT_EQ(items(values),
        QStringList({ "line0=    indented = still one value  ", "line1=", "line3=\tafter a tab" }));
    // The ordinary reads still trim.
    EXPECT_EQ(ini.ReadString("Text", "line0", QString()), "indented = still one value");
    EXPECT_EQ(ini.LineCount(), 10);

    QFile::remove(m_path);
    EXPECT_EQ(ini.LineCount(), 0);
}

TEST_F(IniFileTest, RewriteKeepsTheBytesOfEveryLineItDidNotChange)
{
    // Latin-1 (not UTF-8), odd blanks, and a comment with an accent: once re-encoded as UTF-8
    // every accented byte would grow to two.
    const QByteArray before = "; Gr\xfc\xdf"
                              "e\r\n[General]\r\n  Name =  M\xfcller  \r\n"
                              "Path=C:\\Temp\r\n\r\n[Other]\r\nKey=\xe9t\xe9\r\n";
    writeRaw(before);
    TIniFile ini(m_path);
    ini.WriteString("General", "Path", QString::fromLatin1("D:\\Caf\xe9"));
    ini.WriteString("Other", "Added", "1");
    const QByteArray expected = "; Gr\xfc\xdf"
                                "e\r\n[General]\r\n  Name =  M\xfcller  \r\n"
                                "Path=D:\\Caf\xe9\r\n\r\n[Other]\r\nKey=\xe9t\xe9\r\nAdded=1\r\n";
    EXPECT_EQ(readRaw(), expected);
    // Read back as it was written.
    EXPECT_EQ(TIniFile(m_path).ReadString("Other", "Key", ""), QString::fromLatin1("\xe9t\xe9"));
    EXPECT_EQ(
        TIniFile(m_path).ReadString("General", "Path", ""), QString::fromLatin1("D:\\Caf\xe9"));
}

TEST_F(IniFileTest, AByteOrderMarkBeforeALatin1FileIsWrittenBackOnce)
{
    // The Latin-1 bytes make the whole file Latin-1; the mark still belongs in front of it only.
    writeRaw("\xef\xbb\xbf[Owner]\r\nName=Ren\xe9\r\n");
    TIniFile ini(m_path);
    EXPECT_EQ(ini.ReadString("Owner", "Name", QString()), QStringLiteral("René"));
    ini.WriteString("Owner", "City", "Paris");
    ini.WriteString("Owner", "City", "Lyon");
    EXPECT_EQ(readRaw(), QByteArray("\xef\xbb\xbf[Owner]\r\nName=Ren\xe9\r\nCity=Lyon\r\n"));
    EXPECT_EQ(TIniFile(m_path).ReadString("Owner", "City", QString()), "Lyon");
}

// A Latin-1 file whose rewrite would read as something else: the lines kept read back as they
// were, whatever the encoding the file ends up in.
TEST_F(IniFileTest, ARewriteOfALatin1FileReadsBackAsTheLinesItKept)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        std::function<void(TIniFile &)> change;
    };
    // "\xc3\xa9" is two Latin-1 characters here, and would read as one in a UTF-8 file.
    const QByteArray file
        = "\xef\xbb\xbf[A]\r\nKept=\xc3\xa9\r\n[B]\r\nGone=\xff\xff\r\n[A]\r\nMore=1\r\n";
    const Case cases[] = {
        { "the only line that is not UTF-8 erased", file,
            [](TIniFile &ini) { ini.EraseSection("B"); } },
        { "a character Latin-1 has not added", file,
            [](TIniFile &ini) { ini.WriteString("B", "Wide", QStringLiteral("\u20ac")); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(c.bytes);
        TIniFile ini(m_path);
        const QString kept = ini.ReadString("A", "Kept", QString());
        ASSERT_EQ(kept, QString::fromLatin1("\xc3\xa9"));
        c.change(ini);
        TIniFile again(m_path);
        EXPECT_EQ(again.ReadString("A", "Kept", QString()), kept);
        EXPECT_EQ(again.ReadString("A", "More", QString()), "1");
        TStringList sections;
        again.ReadSections(sections);
        EXPECT_EQ(items(sections).first(), "A");
        // Later writes go on in the file's new encoding.
        ini.WriteString("A", "Later", QString::fromLatin1("\xe9"));
        EXPECT_EQ(TIniFile(m_path).ReadString("A", "Kept", QString()), kept);
        EXPECT_EQ(
            TIniFile(m_path).ReadString("A", "Later", QString()), QString::fromLatin1("\xe9"));
    }
    EXPECT_EQ(TIniFile(m_path).ReadString("B", "Wide", QString()), QStringLiteral("\u20ac"));
}

namespace {

// What a reader sees of the file: every section with its keys and values, in order.
QStringList contents(const TIniFile &ini)
{
    QStringList out;
    TStringList sections, values;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        ini.ReadSectionValues(sections[s], values);
        out << u'[' + sections[s] + u']' << items(values);
    }
    return out;
}

} // namespace

// Lookups go through an index of the lines built when the file is read; every write must keep it
// in step (positions move when a line is inserted or removed), in and out of an update bracket,
// so the object always sees what a fresh reader of the file sees.
TEST_F(IniFileTest, LookupsFollowEveryEditOfDuplicatedSectionsAndKeys)
{
    writeRaw("\xef\xbb\xbf; head\r\n[Main]\r\nA=1\r\n\r\n[Other]\r\nx=1\r\n[MAIN]\r\na=shadow\r\n"
             "B=2\r\n");
    TIniFile ini(m_path);
    const auto sameAsAFreshReader = [&] { EXPECT_EQ(contents(ini), contents(TIniFile(m_path))); };
    EXPECT_EQ(contents(ini), QStringList({ "[Main]", "A=1", "B=2", "[Other]", "x=1" }));

    // A new key goes after the last filled line of the first occurrence; the lines after it move.
    ini.WriteString("main", "C", "3");
    EXPECT_EQ(ini.ReadString("Main", "B", ""), "2");
    EXPECT_EQ(ini.ReadString("other", "X", ""), "1");
    sameAsAFreshReader();
    // The first occurrence of a key is the one written, as the file spells it.
    ini.WriteString("MAIN", "a", "4");
    EXPECT_EQ(readRaw(),
        QByteArray("\xef\xbb\xbf; head\r\n[Main]\r\nA=4\r\nC=3\r\n\r\n[Other]\r\nx=1\r\n[MAIN]\r\n"
                   "a=shadow\r\nB=2\r\n"));
    sameAsAFreshReader();
    // Deleting a key takes its duplicate too; what comes after it is still found.
    ini.DeleteKey("Main", "A");
    EXPECT_FALSE(ini.ValueExists("main", "a"));
    EXPECT_EQ(ini.ReadString("MAIN", "b", ""), "2");
    sameAsAFreshReader();

    // The same inside a bracket, where the lines change before the file does.
    ini.beginUpdate();
    ini.WriteString("Other", "y", "2");
    EXPECT_EQ(ini.ReadString("Main", "B", ""), "2");
    ini.EraseSection("main");
    EXPECT_FALSE(ini.SectionExists("Main"));
    EXPECT_EQ(ini.ReadString("Other", "y", ""), "2");
    ini.WriteString("Main", "A", "again");
    EXPECT_EQ(ini.ReadString("main", "a", ""), "again");
    EXPECT_EQ(ini.ReadString("main", "B", "none"), "none");
    ini.endUpdate();
    EXPECT_EQ(readRaw(),
        QByteArray("\xef\xbb\xbf; head\r\n[Other]\r\nx=1\r\ny=2\r\n\r\n[Main]\r\nA=again\r\n"));
    sameAsAFreshReader();

    // Erasing every section leaves the comment, and a fresh reader finds nothing else.
    ini.EraseSection("other");
    ini.EraseSection("MAIN");
    EXPECT_EQ(readRaw(), QByteArray("\xef\xbb\xbf; head\r\n"));
    EXPECT_TRUE(contents(TIniFile(m_path)).isEmpty());
    sameAsAFreshReader();
}

// Section and key names match exactly when QString's case-insensitive comparison says they are
// equal, for letters beyond ASCII too (folding that changes the length, as "ß" to "ss", is not
// done).
TEST_F(IniFileTest, NamesMatchAsTheCaseInsensitiveComparisonDoes)
{
    const std::pair<QString, QString> names[] = {
        { "Name", "nAME" },
        { QStringLiteral("Ärger"), QStringLiteral("äRGER") },
        { QStringLiteral("Straße"), QStringLiteral("STRASSE") },
        { QStringLiteral("\u017Fet"), QStringLiteral("SET") }, // long s
        { QStringLiteral("\u212A"), QStringLiteral("k") }, // Kelvin sign
        { QStringLiteral("ΟΔΟΣ"), QStringLiteral("οδος") },
        { QStringLiteral("\U00010400"), QStringLiteral("\U00010428") }, // Deseret
        { QStringLiteral("\u0130"), QStringLiteral("i") }, // dotted capital I
        { "Name", "Names" },
    };
    for (const auto &[written, asked] : names) {
        SCOPED_TRACE(qPrintable(written + u'/' + asked));
        const bool equal = written.compare(asked, Qt::CaseInsensitive) == 0;
        QFile::remove(m_path);
        TIniFile ini(m_path);
        ini.WriteString(written, written, "1");
        EXPECT_EQ(ini.SectionExists(asked), equal);
        EXPECT_EQ(ini.ValueExists(written, asked), equal);
        EXPECT_EQ(ini.ValueExists(asked, written), equal);
        // A second section or key of the asked name joins the first only when they are equal.
        ini.WriteString(asked, asked, "2");
        TIniFile again(m_path);
        EXPECT_EQ(again.ReadString(written, written, ""), equal ? "2" : "1");
        TStringList list;
        again.ReadSections(list);
        EXPECT_EQ(list.Count(), equal ? 1 : 2);
        again.ReadSection(written, list);
        EXPECT_EQ(items(list), QStringList({ written }));
    }
}

namespace {

// Everything the index of a text answers, line by line and name by name.
QStringList indexOf(const TIniText &text)
{
    QStringList out;
    for (int l = 0; l < text.Lines().size(); ++l) {
        QString line = QStringLiteral("%1: kind %2 section %3")
                           .arg(l)
                           .arg(text.KindOf(l))
                           .arg(text.SectionOfLine(l));
        if (text.KindOf(l) != TIniText::Other) {
            const QString name = text.NameOf(l).toString();
            const int section = text.FindSection(name);
            line += QStringLiteral(" finds section %1").arg(section);
            if (text.KindOf(l) == TIniText::KeyLine)
                line += QStringLiteral(" finds key %1 next %2")
                            .arg(text.FindKey(text.SectionOfLine(l), name))
                            .arg(text.NextKeyAfter(l));
        }
        out << line;
    }
    for (int s = 0; s < text.SectionCount(); ++s) {
        QString keys;
        for (int k = text.FirstKeyOf(s); k >= 0; k = text.NextKeyAfter(k))
            keys += QString::number(k) + u' ';
        out << QStringLiteral("section %1: header %2 last filled %3 keys %4")
                   .arg(s)
                   .arg(text.HeaderOf(s))
                   .arg(text.LastFilledOf(s))
                   .arg(keys);
    }
    return out;
}

} // namespace

// Lines added at the end are indexed where the last read stopped instead of indexing the whole
// text again (a save of every setting to a new file would otherwise cost the square of its
// size): whatever is added, one group or one line at a time, the index must be the one a fresh
// read of the same lines builds, also across the growth of the slot table.
TEST(IniTextTest, LinesAddedAtTheEndAreIndexedAsAFreshReadIndexesThem)
{
    QList<QList<QString>> groups = {
        { "orphan=before any section", "; comment" },
        { "[Main]", "A=1" },
        { "", "B=2" },
        { "a=shadowed by A" },
        { "[Other]", "x=1", "[MAIN]", "C=3", "b=shadowed by B" },
        { "", "[broken", "  [ Other ]  ", " y = 2 ", "=no name" },
    };
    for (int i = 0; i < 40; ++i)
        groups.append({ QStringLiteral("[S%1]").arg(i % 7), QStringLiteral("k%1=%1").arg(i) });
    for (const bool oneLineAtATime : { false, true }) {
        SCOPED_TRACE(oneLineAtATime ? "one line at a time" : "a group at a time");
        TIniText grown;
        QList<QString> all;
        for (const QList<QString> &group : std::as_const(groups)) {
            if (oneLineAtATime) {
                for (const QString &line : group)
                    grown.Insert(int(grown.Lines().size()), { line });
            } else {
                grown.Insert(int(grown.Lines().size()), group);
            }
            all += group;
            ASSERT_EQ(grown.Lines(), all);
            ASSERT_EQ(indexOf(grown), indexOf(TIniText(all))) << all.size() << " lines";
        }
        // Edits after the appends still see a sound index.
        grown.Insert(3, { "D=4" });
        all.insert(3, "D=4");
        EXPECT_EQ(indexOf(grown), indexOf(TIniText(all)));
    }
}
