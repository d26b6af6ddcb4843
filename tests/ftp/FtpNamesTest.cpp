// Remote names kept in the server's bytes, their "ftp://" form, and how they are shown.
#include "ftp/FtpNames.h"
#include "ftp/FtpUtils.h"

#include "FtpTestSupport.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

namespace qd {
namespace {

TEST(FtpNamesTest, EveryByteSequenceComesBackAsItWent)
{
    const struct {
        const char *name;
        QByteArray bytes;
        bool raw; // holds bytes that are no UTF-8
    } cases[] = {
        { "ASCII", "readme.txt", false },
        { "UTF-8", "caf\xc3\xa9", false },
        { "Latin-1", "caf\xe9", true },
        { "UTF-8 then Latin-1", "\xc3\xa9\xe9", true },
        { "overlong slash",
            "a\xc0\xaf"
            "b",
            true },
        { "encoded surrogate", "\xed\xa0\x80", true },
        { "four bytes", "\xf0\x9f\x98\x80.sql", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", true },
        { "cut short", "euro\xe2\x82", true },
        { "C1 byte alone", "a\x85z", true },
    };
    QSet<QString> seen;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = ServerNameFromBytes(c.bytes);
        EXPECT_EQ(ServerNameBytes(name), c.bytes);
        EXPECT_EQ(HoldsRawBytes(name), c.raw);
        EXPECT_FALSE(seen.contains(name)) << "two byte sequences, one name";
        seen.insert(name);
        // Through an address and back.
        EXPECT_EQ(ServerNameBytes(FromAddressPath(AddressPath(name))), c.bytes);
    }
    // The Latin-1 and the UTF-8 "café" are two names that read the same.
    EXPECT_NE(ServerNameFromBytes("caf\xe9"), ServerNameFromBytes("caf\xc3\xa9"));
    EXPECT_EQ(VisibleName(ServerNameFromBytes("caf\xe9")),
        VisibleName(ServerNameFromBytes("caf\xc3\xa9")));
}

TEST(FtpNamesTest, TypedNamesGoOutInUtf8OrInTheFoldersSingleByteEncoding)
{
    const QString typed = QStringLiteral(u"na\u00efve");
    EXPECT_EQ(ServerNameBytes(typed), QByteArray("na\xc3\xafve"));
    EXPECT_EQ(ServerNameBytes(typed, true), QByteArray("na\xefve"));
    // What has no Latin-1 code stays UTF-8.
    EXPECT_EQ(ServerNameBytes(QStringLiteral(u"\u65e5\u672c"), true),
        QByteArray("\xe6\x97\xa5\xe6\x9c\xac"));
    // A listed name keeps its bytes beside typed text.
    const QString path = ServerNameFromBytes("caf\xe9") + QStringLiteral(u"/na\u00efve");
    EXPECT_EQ(ServerNameBytes(path), QByteArray("caf\xe9/na\xc3\xafve"));
    EXPECT_EQ(ServerNameBytes(path, true), QByteArray("caf\xe9/na\xefve"));
}

TEST(FtpNamesTest, AddressPathsEscapeTheServersBytesAndThePercentSign)
{
    EXPECT_EQ(AddressPath(ServerNameFromBytes("/caf\xe9/r\xe9sum\xe9.sql")),
        QStringLiteral("/caf%E9/r%E9sum%E9.sql"));
    EXPECT_EQ(AddressPath(QStringLiteral(u"/caf\u00e9/100%AB.sql")),
        QStringLiteral(u"/caf\u00e9/100%25AB.sql"));
    EXPECT_EQ(FromAddressPath(u"/caf%E9/x"), ServerNameFromBytes("/caf\xe9/x"));
    EXPECT_EQ(FromAddressPath(u"/caf%C3%A9/x"), QStringLiteral(u"/caf\u00e9/x"));
    // A "%" without two hexadecimal digits is itself.
    EXPECT_EQ(FromAddressPath(u"/50%/x%z1%"), QStringLiteral("/50%/x%z1%"));
}

TEST(FtpNamesTest, AnEscapeIsAPercentSignAndTwoHexadecimalDigits)
{
    const struct {
        const char16_t *text;
        qsizetype at;
        int byte;
    } cases[] = {
        { u"%E9", 0, 0xe9 }, { u"a%e9b", 1, 0xe9 }, { u"%00", 0, 0 }, { u"%fF", 0, 0xff },
        { u"%E9", 1, -1 }, // not at a "%"
        { u"%E", 0, -1 }, { u"a%", 1, -1 }, // cut short at the end
        { u"%G0", 0, -1 }, { u"%0g", 0, -1 }, { u"%+1", 0, -1 }, { u"% 1", 0, -1 },
        { u"%E9", -1, -1 }, { u"%E9", 3, -1 }, // outside the text
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " at " + std::to_string(c.at));
        EXPECT_EQ(EscapedByteAt(QStringView(c.text), c.at), c.byte);
    }
    // Both readers of addresses take the same escapes.
    EXPECT_EQ(UnEscape(QStringLiteral("us%65r%2")), QStringLiteral("user%2"));
    EXPECT_EQ(FromAddressPath(u"/us%65r%2"), QStringLiteral("/user%2"));
}

TEST(FtpNamesTest, WhatActsInsteadOfShowingIsShownWhereverANameIsShown)
{
    const struct {
        QString name, shown;
    } cases[] = {
        { QStringLiteral("plain.sql"), QStringLiteral("plain.sql") },
        { QStringLiteral(u"file\u202etxt.exe"), QStringLiteral("file<U+202E>txt.exe") },
        { QStringLiteral(u"dir\u2066x\u2069"), QStringLiteral("dir<U+2066>x<U+2069>") },
        { QStringLiteral(u"a\u200bb"), QStringLiteral("a<U+200B>b") },
        { QStringLiteral(u"a\ufeffb\u2060c"), QStringLiteral("a<U+FEFF>b<U+2060>c") },
        { QStringLiteral(u"c1\u0085x\u009b"), QStringLiteral("c1<U+0085>x<U+009B>") },
        { QStringLiteral(u"tab\tx"), QStringLiteral("tab<U+0009>x") },
        { ServerNameFromBytes("r\xe9sum\xe9"), QStringLiteral(u"r\u00e9sum\u00e9") },
        // A Latin-1 byte that is a C1 control there is shown too.
        { ServerNameFromBytes("x\x9b"), QStringLiteral("x<U+009B>") },
        { QStringLiteral(u"\u65e5\u672c.sql"), QStringLiteral(u"\u65e5\u672c.sql") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(VisibleName(c.name), c.shown);
    }
    // A local file proposed for a remote name is named as it is shown.
    const QString folder = QDir::tempPath();
    EXPECT_EQ(LocalPathForRemoteName(folder, QStringLiteral(u"file\u202etxt.exe")),
        QDir::cleanPath(folder + QStringLiteral("/file<U+202E>txt.exe")));
    EXPECT_EQ(LocalPathForRemoteName(folder, QStringLiteral(u"z\u200bero")),
        QDir::cleanPath(folder + QStringLiteral("/z<U+200B>ero")));
    EXPECT_EQ(LocalPathForRemoteName(folder, ServerNameFromBytes("caf\xe9.sql")),
        QDir::cleanPath(folder + QStringLiteral(u"/caf\u00e9.sql")));
}

} // namespace
} // namespace qd
