// The file editor saves a file in the encoding it was read in, byte for byte: UTF-16 and UTF-32
// with their byte-order mark, Windows-1252 and Latin-1; a file it cannot read back faithfully
// is only shown, and a file that may not be written is not written.
#include "CodeEditorTestSupport.h"

#include "classlib/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace qd;
using qd::test::CodeEditorFixture;

namespace {

using Editor = CodeEditorFixture;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out += char(v);
    return out;
}

} // namespace

// Each file opens as text in its encoding and goes back unchanged when saved without an edit;
// a typed "x" at the start goes in in the same encoding, after the mark.
TEST_F(Editor, EveryEncodingIsSavedAsItWasRead)
{
    struct Case {
        const char *name;
        QByteArray file;
        TTextEncoding encoding;
        QString firstLine;
        int markSize;
        QByteArray x; // "x" in the encoding
    };
    const Case cases[] = {
        // A script saved as UTF-16 on another system: "sel", CR LF, "1".
        { "UTF-16 little-endian",
            bytes({ 0xff, 0xfe, 0x73, 0, 0x65, 0, 0x6c, 0, 0x0d, 0, 0x0a, 0, 0x31, 0 }),
            TTextEncoding::Utf16LE, QStringLiteral("sel"), 2, QByteArray("x\0", 2) },
        // "s€😀", LF, "2".
        { "UTF-16 big-endian",
            bytes({ 0xfe, 0xff, 0, 0x73, 0x20, 0xac, 0xd8, 0x3d, 0xde, 0x00, 0, 0x0a, 0, 0x32 }),
            TTextEncoding::Utf16BE, QStringLiteral("s\u20ac\U0001F600"), 2, QByteArray("\0x", 2) },
        { "UTF-32 little-endian",
            bytes({ 0xff, 0xfe, 0, 0, 0x73, 0, 0, 0, 0x00, 0xf6, 0x01, 0, 0x0d, 0, 0, 0, 0x0a, 0, 0,
                0, 0x33, 0, 0, 0 }),
            TTextEncoding::Utf32LE, QStringLiteral("s\U0001F600"), 4, QByteArray("x\0\0\0", 4) },
        { "UTF-32 big-endian",
            bytes({ 0, 0, 0xfe, 0xff, 0, 0, 0, 0x73, 0, 0, 0x20, 0xac, 0, 0, 0, 0x0a, 0, 0, 0,
                0x34 }),
            TTextEncoding::Utf32BE, QStringLiteral("s\u20ac"), 4, QByteArray("\0\0\0x", 4) },
        // The little-endian UTF-32 mark is the UTF-16 one and a U+0000: not valid UTF-32 after
        // it, so UTF-16 whose first character is U+0000.
        { "UTF-16 beginning with U+0000", bytes({ 0xff, 0xfe, 0, 0, 0x41, 0, 0x0a, 0, 0x42, 0 }),
            TTextEncoding::Utf16LE, QString(QChar(0)) + u'A', 2, QByteArray("x\0", 2) },
        // Curly quotes and the euro sign of a script written on Windows.
        { "Windows-1252", QByteArray("select \x93x\x94 from dual; -- \x80 5\r\nend;"),
            TTextEncoding::Windows1252,
            QStringLiteral("select \u201cx\u201d from dual; -- \u20ac 5"), 0, "x" },
        // A byte Windows-1252 leaves undefined beside one it defines keeps its own code.
        { "Windows-1252 with an undefined byte", QByteArray("a\x81\x8d\x99\r\n\x9f"),
            TTextEncoding::Windows1252, QStringLiteral("a\u0081\u008d\u2122"), 0, "x" },
        // No byte of 0x80-0x9F: Latin-1, as before.
        { "Latin-1", QByteArray("select 'caf\xe9' from dual;\n\xa9"), TTextEncoding::Latin1,
            QStringLiteral("select 'caf\u00e9' from dual;"), 0, "x" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = path(QStringLiteral("script.sql"));
        writeBytes(name, c.file);
        ASSERT_TRUE(editor.OpenFile(name, false, QString()));
        EXPECT_EQ(editor.Encoding(), c.encoding);
        EXPECT_EQ(editor.GetParagraphText(0), c.firstLine);
        EXPECT_FALSE(editor.ReadOnly());
        ASSERT_TRUE(editor.Save());
        EXPECT_EQ(readBytes(name), c.file);
        editor.SetSelStart(0);
        editor.ReplaceSel(QStringLiteral("x"));
        ASSERT_TRUE(editor.Save());
        EXPECT_EQ(readBytes(name), c.file.left(c.markSize) + c.x + c.file.mid(c.markSize));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        EXPECT_TRUE(questions.isEmpty()) << questions.join(u'|').toStdString();
    }
}

// A file that begins with a UTF-16 or UTF-32 mark but is not valid after it is shown, read-only,
// and no save writes it, under its own name or another.
TEST_F(Editor, AFileItsMarkDoesNotFitIsShownButNeverSaved)
{
    const struct {
        const char *name;
        QByteArray file;
    } cases[] = {
        { "UTF-16 cut in a character", bytes({ 0xff, 0xfe, 0x73, 0, 0x65 }) },
        { "UTF-32 past U+10FFFF", bytes({ 0, 0, 0xfe, 0xff, 0, 0, 0, 0x73, 0, 0x11, 0, 0 }) },
        { "UTF-32 surrogate", bytes({ 0, 0, 0xfe, 0xff, 0, 0, 0xd8, 0 }) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const QString name = path(QStringLiteral("odd.sql"));
        const QString other = path(QStringLiteral("other.sql"));
        writeBytes(name, c.file);
        ASSERT_TRUE(editor.OpenFile(name, false, QString()));
        EXPECT_FALSE(editor.GetParagraphText(0).isEmpty());
        EXPECT_TRUE(editor.ReadOnly());
        EXPECT_EQ(editor.Color(), TCodeEditor::ReadOnlyColor);
        EXPECT_FALSE(editor.Save());
        chosenFiles = { other };
        EXPECT_FALSE(editor.SaveAs());
        EXPECT_EQ(readBytes(name), c.file);
        EXPECT_FALSE(QFileInfo::exists(other));
        ASSERT_EQ(messages.size(), 2);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("byte-order mark")))
            << messages[0].toStdString();
        // Another file, read as usual, is editable and saved again.
        writeBytes(other, "select 1 from dual;\n");
        ASSERT_TRUE(editor.OpenFile(other, false, QString()));
        EXPECT_FALSE(editor.ReadOnly());
        EXPECT_TRUE(editor.Save());
        QFile::remove(other);
    }
}

// Typing what Windows-1252 has no byte for asks before the file becomes UTF-8.
TEST_F(Editor, AWindows1252FileThatGainsOtherCharactersAsksFirst)
{
    const QString name = path(QStringLiteral("w.sql"));
    const QByteArray file("\x93q\x94");
    writeBytes(name, file);
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    editor.SetSelStart(editor.TextLength());
    editor.ReplaceSel(QStringLiteral("\u03a9"));
    answers = { eaNo };
    EXPECT_FALSE(editor.Save());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("Windows-1252")))
        << questions[0].toStdString();
    EXPECT_EQ(readBytes(name), file);
    answers = { eaYes };
    EXPECT_TRUE(editor.Save());
    EXPECT_EQ(readBytes(name), QByteArray("\xe2\x80\x9cq\xe2\x80\x9d\xce\xa9"));
}

// A file that may not be written opens read-only in silver, and a save to it is refused with
// the offer of another name: declined, nothing is written; taken, the text goes to the name
// chosen, which is then the editor's file, editable again.
TEST_F(Editor, AReadOnlyFileIsNeverSavedOverAndSaveAsIsOffered)
{
    const QString name = path(QStringLiteral("ro.sql"));
    const QString copy = path(QStringLiteral("copy.sql"));
    writeBytes(name, "select 1 from dual;\n");
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    editor.SetSelStart(0);
    editor.ReplaceSel(QStringLiteral("-- edited\n"));
    // Marked read-only after it was opened (as root too: no write bit at all).
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0444), 0);
    answers = { eaNo };
    EXPECT_FALSE(editor.Save());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("read-only"))) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("another name")))
        << questions[0].toStdString();
    EXPECT_EQ(readBytes(name), QByteArray("select 1 from dual;\n"));
    EXPECT_TRUE(editor.Modified());

    answers = { eaYes };
    chosenFiles = { copy };
    EXPECT_TRUE(editor.Save());
    EXPECT_EQ(readBytes(name), QByteArray("select 1 from dual;\n"));
    EXPECT_EQ(readBytes(copy), QByteArray("-- edited\nselect 1 from dual;\n"));
    EXPECT_EQ(editor.FileName(), QFileInfo(copy).absoluteFilePath());
    EXPECT_FALSE(editor.Modified());

    // Opened now, it is read-only from the start, in silver.
    ASSERT_TRUE(editor.OpenFile(name, false, QString()));
    EXPECT_TRUE(editor.ReadOnly());
    EXPECT_EQ(editor.Color(), TCodeEditor::ReadOnlyColor);
    // Save As onto it is refused the same way.
    ASSERT_TRUE(editor.OpenFile(copy, false, QString()));
    EXPECT_FALSE(editor.ReadOnly());
    answers = { eaNo };
    chosenFiles = { name };
    EXPECT_FALSE(editor.SaveAs());
    EXPECT_EQ(readBytes(name), QByteArray("select 1 from dual;\n"));
}

// As an ordinary user, a file that only others may write is read-only to the editor although its
// folder would let a rename replace it. Run as root, the test drops to the "nobody" user.
TEST_F(Editor, AFileOthersOwnOpensReadOnlyForAnOrdinaryUser)
{
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString name = path(QStringLiteral("theirs.sql"));
    writeBytes(name, "select 1 from dual;\n");
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), root ? 0644 : 0464), 0);
    if (root) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    const bool opened = editor.OpenFile(name, false, QString());
    const bool readOnly = editor.ReadOnly();
    editor.SetReadOnly(false);
    editor.SetSelStart(0);
    editor.ReplaceSel(QStringLiteral("x"));
    answers = { eaNo };
    const bool saved = editor.Save();
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(name), QByteArray("select 1 from dual;\n"));
}
