#include "browsers/XMLParser2.h"
#include "browsers/XMLStrings.h"
#include "browsers/XMLTreeCompare.h"
#include "classlib/Exception.h"
#include "classlib/ListErrors.h"

#include "common/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace qd;

namespace {

const QString CRLF = QStringLiteral("\r\n");

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Writes the document and reads the text back into a second one; the trees must agree.
void expectRoundTrip(TXMLParser2 &doc)
{
    TXMLParser2 again;
    EXPECT_EQ(again.LoadFromBytes(doc.GetXMLBytes()), QString());
    EXPECT_EQ(test::firstXMLDifference(doc, again), QString()) << doc.GetXML().toStdString();
    EXPECT_EQ(again.GetXMLBytes(), doc.GetXMLBytes());
}

} // namespace

TEST(XMLStrings, PosFromOffsetFindsAtOrAfterTheOffset)
{
    struct Case {
        const char *sub, *s;
        qsizetype offset, expected;
    };
    const Case cases[] = {
        { "<", "a<b<c", 1, 2 },
        { "<", "a<b<c", 2, 2 },
        { "<", "a<b<c", 3, 4 },
        { "<", "a<b<c", 5, 0 },
        { "<", "a<b<c", 99, 0 },
        { "<", "a<b<c", 0, 2 },
        { "", "abc", 1, 0 },
        { "a", "", 1, 0 },
        { "]]>", "x]]]>", 1, 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sub << " in " << c.s << " from " << c.offset);
        EXPECT_EQ(PosFromOffset(QLatin1String(c.sub), QLatin1String(c.s), c.offset), c.expected);
    }
}

TEST(XMLStrings, FilesKeepTheirBytesAndFailuresRaise)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bytes.bin");
    const QByteArray bytes("a\0\xe9\r\n\xff", 6);
    SaveStringToFile(path, bytes);
    QByteArray back;
    LoadStringFromFile(path, back);
    EXPECT_EQ(back, bytes);
    EXPECT_THROW(LoadStringFromFile(dir.filePath("missing.xml"), back), Exception);
    EXPECT_THROW(SaveStringToFile(dir.filePath("no/such/folder/x.xml"), bytes), Exception);
}

TEST(XMLParser2, WritesTheSevenLineExampleByteForByte)
{
    TXMLParser2 doc;
    doc.Name = "Main";
    auto *a = new TXMLNode2("A");
    a->SetAttribute("x", "1");
    doc.AddNode(a);
    auto *b = new TXMLNode2("B");
    doc.AddNode(b);
    b->AddNode(new TXMLNode2("C"));
    EXPECT_EQ(b->ParentNode, &doc);

    const QString golden
        = test::testsSourceDirectory() + "/browsers/golden/workspace-seven-lines.xml";
    const QByteArray expected = readBytes(golden);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(doc.GetXMLBytes(), expected);
    EXPECT_EQ(doc.GetXML().split(CRLF).size(), 7);

    // The golden file reads back into the same tree and writes out unchanged.
    TXMLParser2 read;
    read.LoadFromFile(golden);
    EXPECT_EQ(read.LastError, QString());
    EXPECT_EQ(test::firstXMLDifference(doc, read), QString());
    EXPECT_EQ(read.Nodes[0]->Document, &read);
    QTemporaryDir dir;
    read.SaveToFile(dir.filePath("out.qdk"));
    EXPECT_EQ(readBytes(dir.filePath("out.qdk")), expected);
}

TEST(XMLParser2, BrokenInputsGiveTheirMessageWithContextAndPosition)
{
    struct Case {
        const char *input;
        const char *message;
        const char *context;
        int position;
    };
    const Case cases[] = {
        { "", "Missing <", "", 0 },
        { "no tags here", "Missing <", "no tags here", 0 },
        { "<a", "Missing >", "<a", 1 },
        { "<a>text", "Expected < when parsing text", "<a>text", 4 },
        { "<a><![CDATA[x", "Expected ]]> when parsing CDATA section", "<a><![CDATA[x", 4 },
        { "<a x>", "missing = when parsing attributes", "<a x>", 6 },
        { "<a x=1>", "missing value delimiter when parsing attributes", "<a x=1>", 8 },
        { "<a x= '1'>", "missing value delimiter when parsing attributes", "<a x= '1'>", 11 },
        { "<a x='1>", "Expected closing ' when parsing attributes", "<a x='1>", 9 },
        { "<a x=\"1>", "Expected closing \" when parsing attributes", "<a x=\"1>", 9 },
        { "</a>", "Unexpected end tag", "</a>", 5 },
        { "<?xml version='1.0' ?></a>", "Unexpected end tag", "version='1.0' ?></a>", 27 },
        // Capitals make no declaration: a start tag "?XML" whose attribute text ends in "?".
        { "<?XML version='1.0'?><a/>", "missing = when parsing attributes",
            "?XML version='1.0'?><a/>", 22 },
        // Comments are not known: "!--" is read as a tag name, the rest as attributes.
        { "<!-- note --><a/>", "missing = when parsing attributes", "<!-- note --><a/>", 14 },
        { "<?xml version=1.0?><a/>", "missing value delimiter when parsing attributes",
            "<?xml version=1.0?><a/>", 20 },
        // The context starts 20 characters before the cursor and runs for 50.
        { "<root>0123456789012345678901234567890123456789<b x></root>",
            "missing = when parsing attributes", "567890123456789<b x></root>", 52 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        TXMLParser2 doc;
        doc.XML = QString::fromLatin1(c.input);
        const QString error = doc.Parse();
        const QString expectedStart = QLatin1String(c.message) + " near " + QLatin1String(c.context)
            + CRLF + "Error position=" + QString::number(c.position) + CRLF;
        EXPECT_TRUE(error.startsWith(expectedStart)) << error.toStdString();
        // What was read so far follows, written out.
        EXPECT_EQ(error.mid(expectedStart.size()), doc.GetXML());
    }
}

TEST(XMLParser2, BrokenInputsKeepWhatWasReadAndNeverRaise)
{
    TXMLParser2 doc;
    EXPECT_EQ(doc.LoadFromBytes("<?xml version='1.0'"), "Missing ?> in xml declaration.");

    doc.LoadFromBytes("<?XML version='1.0'?><a/>");
    EXPECT_EQ(doc.Name, "?XML");
    EXPECT_EQ(doc.Attribute("version"), "1.0");

    doc.LoadFromBytes("<!-- note --><a/>");
    EXPECT_EQ(doc.Name, "!--");

    doc.LoadFromBytes("<root><a k='v'/><b><c>t</c><d x></b></root>");
    EXPECT_TRUE(doc.LastError.startsWith("missing = when parsing attributes near "));
    ASSERT_EQ(doc.Nodes.Count(), 2);
    EXPECT_EQ(doc.Nodes[0]->Attribute("k"), "v");
    ASSERT_EQ(doc.Nodes[1]->Nodes.Count(), 2);
    EXPECT_EQ(doc.Nodes[1]->Nodes[0]->Text.ToString(), "t");
    EXPECT_EQ(doc.Nodes[1]->Nodes[1]->Name, "d");
    // A later read starts from an empty root again.
    EXPECT_EQ(doc.LoadFromBytes("<z/>"), QString());
    EXPECT_EQ(doc.Name, "z");
    EXPECT_EQ(doc.Nodes.Count(), 0);
}

TEST(XMLParser2, ReadsTextCDataAndMixedContent)
{
    TXMLParser2 doc;
    ASSERT_EQ(doc.LoadFromBytes("<r>\r\n  first  <b/>second<c>  <![CDATA[ x<y>z ]]> tail</c></r>"
                                "ignored <after"),
        QString());
    EXPECT_EQ(doc.Text.ToString(), "first");
    ASSERT_EQ(doc.Nodes.Count(), 2);
    EXPECT_EQ(doc.Nodes[0]->Name, "b");
    EXPECT_EQ(doc.Nodes[1]->Text.ToString(), "x<y>z");
    expectRoundTrip(doc);

    // End tags close the innermost element whatever their name.
    ASSERT_EQ(doc.LoadFromBytes("<r><a></b><c/></zz>"), QString());
    ASSERT_EQ(doc.Nodes.Count(), 2);
    EXPECT_EQ(doc.Nodes[1]->Name, "c");
}

TEST(XMLParser2, AttributesByIndexAndName)
{
    TXMLParser2 doc;
    ASSERT_EQ(doc.LoadFromBytes("<r a ='1' b=\"2\" a='3'/>"), QString());
    ASSERT_EQ(doc.Attributes.Count(), 2);
    EXPECT_EQ(doc.Attributes[0]->Name, "a");
    EXPECT_EQ(doc.Attribute(0), "3"); // a repeated name overwrites in place
    EXPECT_EQ(doc.Attribute(1), "2");
    EXPECT_EQ(doc.Attribute(2), "");
    EXPECT_THROW(doc.Attribute(-1), ERangeError);
    EXPECT_EQ(doc.Attribute("b"), "2");
    EXPECT_EQ(doc.Attribute("B"), ""); // names match exactly
    EXPECT_EQ(doc.IndexOfAttribute("b"), 1);
    EXPECT_EQ(doc.IndexOfAttribute("c"), -1);
    doc.SetAttribute(1, "two");
    doc.SetAttribute(5, "ignored");
    doc.SetAttribute(-1, "ignored");
    doc.SetAttribute("c", "new");
    EXPECT_EQ(doc.Attribute("b"), "two");
    EXPECT_EQ(doc.Attributes.Count(), 3);
    EXPECT_EQ(doc.Attributes[2]->Name, "c");

    auto *child = new TXMLNode2("x");
    doc.AddNode(child);
    doc.AddNode(new TXMLNode2("y"));
    doc.DeleteNode(child);
    ASSERT_EQ(doc.Nodes.Count(), 1);
    EXPECT_EQ(doc.Nodes[0]->Name, "y");
}

// An element keeps its attributes behind one pointer and its text as a value is kept: a
// workspace of many entries holds an element for each, and the element's own block stays at 80
// bytes of the heap (72 and the allocator's 8). Added one by one they grow as a list does and keep
// their order and values.
TEST(XMLParser2, AnElementKeepsItsAttributesBehindOnePointer)
{
    static_assert(sizeof(void *) != 8 || sizeof(TXMLNode2) <= 72);
    TXMLNode2 element(QStringLiteral("e"));
    EXPECT_EQ(element.Attributes.Count(), 0);
    EXPECT_THROW(element.Attributes[0], std::out_of_range);
    for (int i = 0; i < 100; ++i)
        element.SetAttribute(QStringLiteral("a%1").arg(i), QString(i, QChar(u'x')));
    element.SetAttribute(QStringLiteral("a7"), QStringLiteral("again"));
    ASSERT_EQ(element.Attributes.Count(), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(element.Attributes[i]->Name, QStringLiteral("a%1").arg(i));
        EXPECT_EQ(element.Attribute(i), i == 7 ? QStringLiteral("again") : QString(i, u'x'));
    }
    EXPECT_THROW(element.Attributes[100], std::out_of_range);
    EXPECT_THROW(element.Attributes[-1], std::out_of_range);
    element.Attributes.Squeeze();
    EXPECT_EQ(element.Attribute(99), QString(99, u'x'));
    element.Attributes.Clear();
    EXPECT_EQ(element.Attributes.Count(), 0);
    element.SetAttribute("b", QStringLiteral("1"));
    EXPECT_EQ(element.Attribute("b"), QStringLiteral("1"));

    // Read, then read again into the same document: the second read's attributes alone.
    TXMLParser2 doc;
    ASSERT_EQ(doc.LoadFromBytes("<r a='1' b='2'><c d='3'/><e/></r>"), QString());
    ASSERT_EQ(doc.LoadFromBytes("<r x='9'><c/><e f='4' g='5'/></r>"), QString());
    ASSERT_EQ(doc.Attributes.Count(), 1);
    EXPECT_EQ(doc.Attribute("x"), QStringLiteral("9"));
    ASSERT_EQ(doc.Nodes.Count(), 2);
    EXPECT_EQ(doc.Nodes[0]->Attributes.Count(), 0);
    EXPECT_EQ(doc.Nodes[1]->Attribute("g"), QStringLiteral("5"));
    expectRoundTrip(doc);
}

// A tag of many attributes finds a repeated name through an index instead of a search of all
// before it; it must read as a short tag does: the first occurrence keeps its place and takes
// the last value, wherever the repetition falls.
TEST(XMLParser2, ManyAttributesReadAsFewDo)
{
    for (const int count : { 3, 8, 9, 40 }) {
        SCOPED_TRACE(count);
        QByteArray tag = "<r";
        for (int i = 0; i < count; ++i)
            tag += " a" + QByteArray::number(i) + "='" + QByteArray::number(i) + "'";
        // Repeats of the first, a middle and the last name, each after the index is made.
        tag += " a0='first' a" + QByteArray::number(count / 2) + "='middle' a"
            + QByteArray::number(count - 1) + "='last' b='new'/>";
        TXMLParser2 doc;
        ASSERT_EQ(doc.LoadFromBytes(tag), QString());
        ASSERT_EQ(doc.Attributes.Count(), count + 1);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(doc.Attributes[i]->Name, QStringLiteral("a%1").arg(i));
        EXPECT_EQ(doc.Attribute(0), "first");
        EXPECT_EQ(doc.Attribute(count / 2), "middle");
        EXPECT_EQ(doc.Attribute(count - 1), "last");
        EXPECT_EQ(doc.Attribute(count), "new");
        if (count > 3) {
            EXPECT_EQ(doc.Attribute(1), "1");
        }
        expectRoundTrip(doc);
    }
}

// The names of a document repeat in every entry: its elements and attributes share one copy of
// each name instead of holding a copy each.
TEST(XMLParser2, RepeatedNamesAreOneCopy)
{
    TXMLParser2 doc;
    ASSERT_EQ(doc.LoadFromBytes("<Main><File Name='a'/><File Name='b'><File Name='c'/></File>"
                                "<Other Name='d' File='e'/></Main>"),
        QString());
    const TXMLNode2 &first = *doc.Nodes[0];
    const TXMLNode2 &second = *doc.Nodes[1];
    const TXMLNode2 &inner = *second.Nodes[0];
    const TXMLNode2 &other = *doc.Nodes[2];
    EXPECT_TRUE(second.Name.SharesWith(first.Name));
    EXPECT_TRUE(inner.Name.SharesWith(first.Name));
    EXPECT_EQ(second.Name.View().data(), first.Name.View().data());
    EXPECT_TRUE(second.Attributes[0]->Name.SharesWith(first.Attributes[0]->Name));
    EXPECT_TRUE(other.Attributes[0]->Name.SharesWith(first.Attributes[0]->Name));
    // An attribute named as an element is the same text too.
    EXPECT_TRUE(other.Attributes[1]->Name.SharesWith(first.Name));
    EXPECT_EQ(inner.Attribute("Name"), "c");
    // A changed name is the element's own.
    doc.Nodes[0]->Name = doc.Nodes[0]->Name.ToString() + u'x';
    EXPECT_EQ(first.Name, "Filex");
    EXPECT_EQ(second.Name, "File");
}

// A name is shared by counting its holders: one taken from an element outlives the document,
// and names compare by their text, whichever block holds it.
TEST(XMLParser2, NamesOutliveTheirElementsAndCompareByText)
{
    TXMLName kept;
    {
        TXMLParser2 doc;
        ASSERT_EQ(doc.LoadFromBytes("<Main><Entry Kind='a'/><Entry/></Main>"), QString());
        kept = doc.Nodes[1]->Name;
        EXPECT_TRUE(kept.SharesWith(doc.Nodes[0]->Name));
    }
    EXPECT_EQ(kept, "Entry");
    EXPECT_EQ(kept, QStringLiteral("Entry"));
    EXPECT_EQ(kept, QLatin1StringView("Entry"));
    const TXMLName own(u"Entry");
    EXPECT_FALSE(kept.SharesWith(own));
    EXPECT_EQ(kept, own);
    EXPECT_NE(kept, "Entries");
    EXPECT_EQ(kept.size(), 5);
    // The empty name holds no block and equals the empty text.
    EXPECT_TRUE(TXMLName(QString()).isEmpty());
    EXPECT_EQ(TXMLName(), QString());
    EXPECT_NE(TXMLName(), kept);
    // A name beyond Latin-1 keeps its characters, and an element built by code keeps its name.
    const QString wide = QStringLiteral("\u540d\u524d");
    EXPECT_EQ(TXMLName(wide).ToString(), wide);
    TXMLNode2 built(wide);
    built.Name = kept;
    EXPECT_TRUE(built.Name.SharesWith(kept));
}

TEST(XMLParser2, ReloadWithoutDeclarationKeepsTheEarlierOne)
{
    TXMLParser2 doc;
    ASSERT_EQ(doc.LoadFromBytes("<?xml version='2.0' encoding='UTF-8'?><a/>"), QString());
    ASSERT_EQ(doc.LoadFromBytes("<b/>"), QString());
    EXPECT_EQ(doc.Name, "b");
    EXPECT_TRUE(doc.GetXML().startsWith("<?xml version='2.0' encoding='UTF-8' ?>\r\n"));
    TXMLParser2 fresh;
    EXPECT_TRUE(fresh.GetXML().startsWith("<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n"));
}

TEST(XMLParser2, EveryAttributeValueReadsBackAsWritten)
{
    struct Case {
        const char *value;
        const char *written; // as the attribute appears in the text
    };
    const Case cases[] = {
        { "plain", "v='plain'" },
        { "say \"hi\"", "v='say \"hi\"'" },
        { "it's", "v=\"it's\"" },
        { "it's \"both\" & more", "v=\"it's &quot;both&quot; &amp; more\"" },
        { "a&b", "v='a&b'" },
        { "literal &amp; here", "v=\"literal &amp;amp; here\"" },
        { "x>y", "v=\"x&gt;y\"" },
        { "", "v=''" },
        { " spaced ", "v=' spaced '" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        TXMLParser2 doc;
        doc.Name = "r";
        doc.SetAttribute("v", QString::fromUtf8(c.value));
        doc.SetAttribute("after", "last");
        EXPECT_TRUE(doc.GetXML().contains(QString::fromUtf8(c.written)))
            << doc.GetXML().toStdString();
        TXMLParser2 again;
        ASSERT_EQ(again.LoadFromBytes(doc.GetXMLBytes()), QString());
        EXPECT_EQ(again.Attribute("v"), QString::fromUtf8(c.value));
        EXPECT_EQ(again.Attribute("after"), "last");
    }
    // An older file's literal "&amp;" now reads as "&".
    TXMLParser2 old;
    ASSERT_EQ(old.LoadFromBytes("<r v='a&amp;b'/>"), QString());
    EXPECT_EQ(old.Attribute("v"), "a&b");
}

TEST(XMLParser2, TextIsKeptInTheDeclaredEncoding)
{
    QTemporaryDir dir;
    // A Latin-1 file reads and writes byte for byte, its accented letters included.
    const QByteArray latin1
        = "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<R p='caf\xe9'>na\xefve\r\n</R>";
    writeBytes(dir.filePath("latin1.qdk"), latin1);
    TXMLParser2 doc;
    doc.LoadFromFile(dir.filePath("latin1.qdk"));
    ASSERT_EQ(doc.LastError, QString());
    EXPECT_EQ(doc.Attribute("p"), QString::fromUtf8("café"));
    EXPECT_EQ(doc.Text.ToString(), QString::fromUtf8("naïve"));
    doc.SaveToFile(dir.filePath("again.qdk"));
    EXPECT_EQ(readBytes(dir.filePath("again.qdk")), latin1);

    // A UTF-8 file is read as UTF-8.
    TXMLParser2 utf8;
    ASSERT_EQ(
        utf8.LoadFromBytes("<?xml version='1.0' encoding='utf-8'?><R p='caf\xc3\xa9 \xce\xa9'/>"),
        QString());
    EXPECT_EQ(utf8.Attribute("p"), QString::fromUtf8("café Ω"));
    expectRoundTrip(utf8);

    // A value Latin-1 cannot carry makes the written declaration UTF-8 rather than lose it.
    doc.SetAttribute("p", QString::fromUtf8("/home/ωmega/файл.sql"));
    EXPECT_EQ(doc.WrittenEncoding(), "UTF-8");
    doc.SaveToFile(dir.filePath("wide.qdk"));
    const QByteArray wide = readBytes(dir.filePath("wide.qdk"));
    EXPECT_TRUE(wide.startsWith("<?xml version='1.0' encoding='UTF-8' ?>\r\n"));
    TXMLParser2 back;
    back.LoadFromFile(dir.filePath("wide.qdk"));
    EXPECT_EQ(back.Attribute("p"), QString::fromUtf8("/home/ωmega/файл.sql"));
    EXPECT_EQ(back.Text.ToString(), QString::fromUtf8("naïve"));

    // Bytes that are no UTF-8 after all keep every byte as a character.
    TXMLParser2 broken;
    ASSERT_EQ(broken.LoadFromBytes("<?xml encoding='UTF-8'?><R p='\xe9\xff'/>"), QString());
    EXPECT_EQ(broken.Attribute("p"), QString::fromLatin1("\xe9\xff"));
    expectRoundTrip(broken);
}

TEST(XMLParser2, OddDocumentsReadBackAsTheyWereRead)
{
    // Each is read, written and read again: both reads must give the same tree.
    const char *inputs[] = {
        "<r><a/ ></a/ ><b/ /></r>", // names ending in "/"
        "<r><\t/a/ /><\t/b x='1'/></r>", // empty tags whose trimmed names start with "/"
        "<r><\t/c\t d='2'/></r>", // ... and end in a blank before attributes
        "<r><\ta>\r\n</\ta><\tb>x</b></r>", // names with leading or trailing tabs
        "<r>< x='1'></><  ></ ></r>", // empty names
        "<r><![CDATA[]]><![CDATA[c]]/></r>", // a child named like a CDATA section
        "<r><c>t]]>x<\x04![CDATA[=/></c></r>", // ... after plain text holding "]]>"
        "<r>a ]]> b<c/></r>", // "]]>" in plain text
        "<r>x > y</r>",
        "<r><a>t<b/>u</a>v</r>",
        "<?xml version=\"it's\" encoding='latin1' other='x'?><r/>",
        "<?xml version='1.0'?><?xml/>",
    };
    for (const char *input : inputs) {
        SCOPED_TRACE(input);
        TXMLParser2 doc;
        EXPECT_EQ(doc.LoadFromBytes(input), QString());
        EXPECT_EQ(doc.UnwritableElement(), QString());
        expectRoundTrip(doc);
    }
}

TEST(XMLParser2, NamesNoTagCanCarryAreReported)
{
    // Only an empty tag gives a name starting with "/"; its trailing tab survives only before
    // attributes, which here fail to read.
    TXMLParser2 broken;
    EXPECT_TRUE(broken.LoadFromBytes("<r><\t/c\t d/></r>").startsWith("missing = when"));
    EXPECT_EQ(broken.UnwritableElement(), "/c\t");

    TXMLParser2 built;
    built.Name = "r";
    EXPECT_EQ(built.UnwritableElement(), QString());
    built.AddNode(new TXMLNode2("two words"));
    EXPECT_EQ(built.UnwritableElement(), "two words");
}

namespace {

// A document nested deeper than any stack would hold were each level a call: read, written,
// read back, compared and freed, and an error met at its bottom.
void deepDocumentRoundTrip()
{
    constexpr int depth = 20000;
    QByteArray text = "<?xml version='1.0' ?>";
    for (int i = 0; i < depth; ++i)
        text += "<e i='" + QByteArray::number(i) + "'>";
    text += "deepest";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    auto doc = std::make_unique<TXMLParser2>();
    ASSERT_EQ(doc->LoadFromBytes(text), QString());
    const TXMLNode2 *node = doc.get();
    int levels = 0;
    while (node->Nodes.Count() == 1) {
        node = node->Nodes[0];
        ++levels;
    }
    EXPECT_EQ(levels, depth - 1);
    EXPECT_EQ(node->Text.ToString(), "deepest");
    EXPECT_EQ(node->Attribute("i"), QString::number(depth - 1));

    const QByteArray written = doc->GetXMLBytes();
    // Indentation stops growing, so the text stays proportional to the depth.
    EXPECT_LT(written.size(), qsizetype(depth) * 300);
    auto again = std::make_unique<TXMLParser2>();
    ASSERT_EQ(again->LoadFromBytes(written), QString());
    EXPECT_EQ(test::firstXMLDifference(*doc, *again), QString());
    doc.reset(); // frees every nested element
    again->Nodes.Clear();
    EXPECT_EQ(again->Nodes.Count(), 0);

    // An error deep down writes the part read so far into its message.
    TXMLParser2 broken;
    const QString error = broken.LoadFromBytes(text.left(text.indexOf("deepest")));
    EXPECT_TRUE(error.startsWith("Expected < when parsing text near "))
        << error.left(80).toStdString();
    EXPECT_TRUE(error.endsWith("</e>"));
}

// Runs body on a thread of a small stack, where work that recurses once per level of a document
// of some thousand levels overflows it at once.
void onASmallStack(const std::function<void()> &body)
{
    std::unique_ptr<QThread> thread(QThread::create(body));
    thread->setStackSize(256 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(QDeadlineTimer(120000)));
}

} // namespace

TEST(XMLParser2, DeepDocumentsNeedNoDeepStack)
{
    onASmallStack(deepDocumentRoundTrip);
}

// A document beyond the limits a reader sets is refused at the first element or value past
// them, with the reason alone beside the message with its context; within them it reads.
TEST(XMLParser2, LimitsRefuseTheFirstElementOrValueBeyondThem)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QString reason; // empty: reads
        qsizetype elements; // read, the root included
    } cases[] = {
        { "as many elements as may be", "<Main><a/><b/><c/></Main>", QString(), 4 },
        { "one element more", "<Main><a/><b/><c/><d/></Main>", "more than 4 elements", 4 },
        { "a value as long as may be", "<Main><a v='12345678'/></Main>", QString(), 2 },
        { "a longer value", "<Main><a v='123456789'/></Main>",
            "a name, value or text longer than 8 characters", 2 },
        { "a longer name", "<Main><abcdefghi/></Main>",
            "a name, value or text longer than 8 characters", 1 },
        { "a longer text", "<Main><a>123456789</a></Main>",
            "a name, value or text longer than 8 characters", 2 },
        { "a longer CDATA text", "<Main><a><![CDATA[123456789]]></a></Main>",
            "a name, value or text longer than 8 characters", 2 },
        // The declaration's attributes count; a name given again sets its value in place.
        { "as many attributes as may be",
            "<?xml version='1.0'?><Main a='' b=''><a c='' c='2'/><b/></Main>", QString(), 3 },
        { "one attribute more", "<?xml version='1.0'?><Main a='' b=''><a c='' d=''/><b/></Main>",
            "more than 4 attributes", 2 },
        { "in the declaration", "<?xml version='1.0' encoding='UTF-8' a='' b='' c=''?><Main/>",
            "more than 4 attributes", 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TXMLParser2 doc;
        doc.MaxElements = 4;
        doc.MaxAttributes = 4;
        doc.MaxValueLength = 8;
        const QString error = doc.LoadFromBytes(c.bytes);
        EXPECT_EQ(doc.ErrorReason, c.reason);
        EXPECT_EQ(error.isEmpty(), c.reason.isEmpty());
        EXPECT_TRUE(error.startsWith(c.reason)) << error.toStdString();
        qsizetype elements = 0;
        std::vector<const TXMLNode2 *> pending { &doc };
        while (!pending.empty()) {
            const TXMLNode2 *node = pending.back();
            pending.pop_back();
            ++elements;
            for (qsizetype i = 0; i < node->Nodes.Count(); ++i)
                pending.push_back(node->Nodes[i]);
        }
        EXPECT_EQ(elements, c.elements);
    }
    // Without limits, none.
    TXMLParser2 free;
    EXPECT_TRUE(free.LoadFromBytes(
                        "<Main a='' b=''><abcdefghi v='123456789' w='' x=''/><b/><c/><d/></Main>")
                    .isEmpty());
}

TEST(XMLParser2, AnUnendedDeclarationGivesItsReasonToo)
{
    TXMLParser2 doc;
    EXPECT_EQ(doc.LoadFromBytes("<?xml version='1.0' <Main/>"), "Missing ?> in xml declaration.");
    EXPECT_EQ(doc.ErrorReason, "Missing ?> in xml declaration.");
    EXPECT_TRUE(doc.LoadFromBytes("<Main/>").isEmpty());
    EXPECT_TRUE(doc.ErrorReason.isEmpty());
}

namespace qd::test {
namespace {

// Values are kept one byte per character while every character fits in 8 bits, and give back
// exactly the text they were given either way, a lone surrogate included.
TEST(XMLParser2, AValueGivesBackItsTextInWhicheverFormItIsKept)
{
    const struct {
        QString text;
        bool wide;
    } cases[] = {
        { QString(), false },
        { QStringLiteral("/w/a.sql"), false },
        { QString::fromUtf8("caf\xc3\xa9") + QChar(0xFF), false },
        { QStringLiteral("a") + QChar(0x100), true },
        { QString::fromUtf8("/home/\xcf\x89mega/\xd1\x84.sql"), true },
        { QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TXMLNode2 element(QStringLiteral("e"));
        element.SetAttribute("v", c.text);
        const TXMLValue &value = element.Attributes[0]->Value;
        EXPECT_EQ(value.IsWide(), c.wide);
        EXPECT_EQ(value.size(), c.text.size());
        EXPECT_EQ(value.isEmpty(), c.text.isEmpty());
        EXPECT_EQ(element.Attribute("v"), c.text);
        EXPECT_EQ(element.Attribute(0), c.text);
        EXPECT_EQ(value, TXMLValue(c.text));
        EXPECT_FALSE(value == TXMLValue(c.text + u'z'));
    }
    // A copy holds the text of its own; texts of one length differ by their characters, and
    // by their form.
    const TXMLValue narrow(QStringLiteral("abc"));
    const TXMLValue wide(QStringLiteral("ab") + QChar(0x100));
    TXMLValue copy(narrow);
    EXPECT_EQ(copy.ToString(), QStringLiteral("abc"));
    copy = wide;
    EXPECT_TRUE(copy.IsWide());
    EXPECT_EQ(copy, wide);
    EXPECT_EQ(narrow.ToString(), QStringLiteral("abc"));
    const TXMLValue &same = copy;
    copy = same;
    EXPECT_EQ(copy.ToString(), wide.ToString());
    const TXMLValue moved(std::move(copy));
    EXPECT_EQ(moved.ToString(), wide.ToString());
    EXPECT_FALSE(narrow == TXMLValue(QStringLiteral("abd")));
    EXPECT_FALSE(TXMLValue(QString(QChar(0xFF))) == TXMLValue(QString(QChar(0x100))));
    copy = TXMLValue(QString());
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(copy, TXMLValue());
    EXPECT_EQ(copy.ToString(), QString());
}

} // namespace
} // namespace qd::test

// A read is followed, and can be cancelled, within one tag of very many attributes as well as
// between tags: the document's own, the declaration (read twice: once to learn the encoding)
// and an element inside it. The reports name places inside the tag, in order, and an exception
// from one ends the read there.
TEST(XMLParser2, ProgressAndCancelReachInsideOneTagOfManyAttributes)
{
    struct Cancelled { };
    constexpr int count = 20 * int(AttributesPerProgress);
    QByteArray attributes;
    for (int i = 0; i < count; ++i)
        attributes += " b" + QByteArray::number(i, 36) + "='v'";
    struct Case {
        const char *shape;
        QByteArray document;
        QByteArray tagStart; // the text the tag of many attributes starts with
    };
    const Case cases[] = {
        { "root", "<Main" + attributes + "/>", "<Main" },
        { "element", "<Main><a/><a" + attributes + "/><a/></Main>", "<a b" },
        { "declaration", "<?xml version='1.0'" + attributes + "?><Main/>", "<?xml" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        const qint64 tagStart = c.document.indexOf(c.tagStart) + 1; // 1-based, as reported
        const qint64 tagEnd = c.document.indexOf('>', tagStart) + 1;
        // Read whole, every report is taken down.
        std::vector<qint64> reports;
        TXMLParser2 whole;
        whole.Progress = [&](qint64 done, qint64 total) {
            EXPECT_EQ(total, c.document.size());
            reports.push_back(done);
        };
        ASSERT_EQ(whole.LoadFromBytes(c.document), QString());
        const auto inside = std::count_if(reports.begin(), reports.end(),
            [&](qint64 done) { return done > tagStart && done < tagEnd; });
        EXPECT_GE(inside, count / AttributesPerProgress - 1);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())
            || std::string(c.shape) == "declaration"); // read twice: two ascending runs

        // Cancelled at the first report inside the tag: the read ends there and raises.
        TXMLParser2 cancelled;
        qint64 cancelledAt = 0;
        cancelled.Progress = [&](qint64 done, qint64) {
            if (done > tagStart && done < tagEnd) {
                cancelledAt = done;
                throw Cancelled {};
            }
        };
        EXPECT_THROW(cancelled.LoadFromBytes(c.document), Cancelled);
        EXPECT_GT(cancelledAt, tagStart);
        EXPECT_LT(cancelledAt, tagStart + 2 * AttributesPerProgress * 9);
    }
}
