// File associations in temporary XDG directories.
//
// The desktop entry and the mime package are compared with the files in golden/; after a
// deliberate change regenerate them with
//   QD_UPDATE_GOLDEN=1 build/tests/test_platform --gtest_filter='Associations.*Golden*'
#include "platform/MILAssociate.h"
#include "classlib/Exception.h"
#include "common/MapEnvironment.h"
#include "common/TestSupport.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

// A missing file yields a "<missing path>" marker instead of empty text, so a comparison fails
// with a readable message.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

// Creates the parent directories first, then writes the text as UTF-8 over any earlier content.
void writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Compares text with the file of that name in platform/golden under the test sources. With
// QD_UPDATE_GOLDEN set, the file is written first, so the check passes and the file becomes the
// new reference.
void expectGolden(const QString &name, const QString &text)
{
    const QString path
        = QDir(testsSourceDirectory()).filePath(QStringLiteral("platform/golden/") + name);
    if (qEnvironmentVariableIsSet("QD_UPDATE_GOLDEN"))
        writeText(path, text);
    EXPECT_EQ(text.toStdString(), readText(path).toStdString()) << name.toStdString();
}

// HOME and every XDG variable point at subdirectories of a temporary root through the
// MapEnvironment the associate is built on. data holds the user's applications and mime packages,
// config holds the user's mimeapps.list, and system and etc play the system-wide directories.
// OnRunTool records each tool as one "program arguments" string instead of running it.
class Associations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        environment.setValue(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.setValue(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.setValue(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.setValue(QStringLiteral("XDG_DATA_DIRS"), path(QStringLiteral("system")));
        environment.setValue(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("etc")));
        associate.SetExeName(QStringLiteral("quarlodesk"));
        associate.SetDisplayName(QStringLiteral("Quarlo Desk"));
        associate.SetAppName(QStringLiteral("QuarloDesk"));
        // The space in this path is what the quoting in Exec has to survive.
        associate.SetPathToApp(QStringLiteral("/opt/quarlo desk/bin/quarlodesk"));
        associate.OnRunTool = [this](const QString &program, const QStringList &arguments) {
            tools.append(program + u' ' + arguments.join(u' '));
        };
    }
    QString path(const QString &relative) const { return QDir(root.path()).filePath(relative); }
    // A desktop entry of another program, in the system's data directory.
    void installOther(const QString &id, const QString &exec)
    {
        // The entry lands in the directory named by XDG_DATA_DIRS, so it counts as installed but
        // belongs to another program.
        writeText(path(QStringLiteral("system/applications/") + id),
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Other\nExec=%1\n").arg(exec));
    }

    QTemporaryDir root;
    MapEnvironment environment;
    // Declared after environment, so the environment is constructed before the associate that
    // receives it.
    TMILAssociate associate { environment };
    QStringList tools;
};

} // namespace

// NormalizeExtension adds a missing dot, keeps the case and takes the extension of a file name, so
// "script.sql" gives ".sql". MimeType maps sql, in any case, to the shared application/sql. Other
// extensions become application/x-quarlodesk-<extension> in lower case, so "TEM" gives
// application/x-quarlodesk-tem.
TEST(AssociationNames, ExtensionsAndTypes)
{
    const struct {
        const char *given;
        const char *normalized;
        const char *type;
    } cases[] = {
        { "sql", ".sql", "application/sql" },
        { ".SQL", ".SQL", "application/sql" },
        { "script.sql", ".sql", "application/sql" },
        { "TEM", ".TEM", "application/x-quarlodesk-tem" },
        { ".qdz", ".qdz", "application/x-quarlodesk-qdz" },
        { "PTP", ".PTP", "application/x-quarlodesk-ptp" },
    };
    // A default-constructed associate with only the app name set is enough for MimeType.
    TMILAssociate associate;
    associate.SetAppName(QStringLiteral("QuarloDesk"));
    for (const auto &c : cases) {
        EXPECT_EQ(
            TMILAssociate::NormalizeExtension(QLatin1String(c.given)), QLatin1String(c.normalized))
            << c.given;
        EXPECT_EQ(associate.MimeType(QLatin1String(c.given)), QLatin1String(c.type)) << c.given;
    }
}

// The program is double-quoted and followed by %F. Once the C++ escapes are removed, a quote, $ or
// backtick becomes two backslashes and the character, so "hi" turns into \\"hi\\". A backslash
// becomes four backslashes, and % becomes %%.
TEST(AssociationNames, ExecValueQuotesAndEscapesTheProgram)
{
    const struct {
        const char *program;
        const char *exec;
    } cases[] = {
        { "/usr/bin/quarlodesk", "\"/usr/bin/quarlodesk\" %F" },
        { "/opt/a b/qd", "\"/opt/a b/qd\" %F" },
        { "/opt/say \"hi\"/qd", "\"/opt/say \\\\\"hi\\\\\"/qd\" %F" },
        { "/opt/$HOME`x`/qd", "\"/opt/\\\\$HOME\\\\`x\\\\`/qd\" %F" },
        { "/opt/back\\slash/qd", "\"/opt/back\\\\\\\\slash/qd\" %F" },
        { "/opt/100%/qd", "\"/opt/100%%/qd\" %F" },
    };
    for (const auto &c : cases) {
        const QString exec = TMILAssociate::ExecValue(QString::fromUtf8(c.program));
        EXPECT_EQ(exec, QString::fromUtf8(c.exec)) << c.program;
    }
}

// The entry is named after the exe name and written under XDG_DATA_HOME/applications. Then
// update-desktop-database runs once on that directory.
TEST_F(Associations, RegisterShellWritesTheDesktopEntryGolden)
{
    associate.RegisterShell();
    expectGolden(QStringLiteral("quarlodesk.desktop"),
        readText(path(QStringLiteral("data/applications/quarlodesk.desktop"))));
    EXPECT_EQ(tools,
        QStringList { QStringLiteral("update-desktop-database ")
            + path(QStringLiteral("data/applications")) });
}

// TEM gets its own package, and the entry lists both types. The user's mimeapps.list gains one
// default line per type, in call order. update-mime-database runs once, for TEM's package only,
// and update-desktop-database runs once per Associate call, twice here.
TEST_F(Associations, AssociateWritesThePackageListsTheTypeAndMakesItTheDefaultGolden)
{
    associate.Associate(QStringLiteral("TEM"), QStringLiteral("Quarlo Desk Template file"));
    associate.Associate(QStringLiteral("sql"), QStringLiteral("SQL file"));
    expectGolden(QStringLiteral("quarlodesk-tem.xml"),
        readText(path(QStringLiteral("data/mime/packages/quarlodesk-tem.xml"))));
    expectGolden(QStringLiteral("quarlodesk-associated.desktop"),
        readText(path(QStringLiteral("data/applications/quarlodesk.desktop"))));
    // .sql keeps the desktop's own type: no package of ours.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("data/mime/packages/quarlodesk-sql.xml"))));
    EXPECT_EQ(readText(path(QStringLiteral("config/mimeapps.list"))),
        QStringLiteral("[Default Applications]\napplication/x-quarlodesk-tem=quarlodesk.desktop;\n"
                       "application/sql=quarlodesk.desktop;\n"));
    EXPECT_EQ(tools,
        (QStringList { QStringLiteral("update-mime-database ") + path(QStringLiteral("data/mime")),
            QStringLiteral("update-desktop-database ") + path(QStringLiteral("data/applications")),
            QStringLiteral("update-desktop-database ")
                + path(QStringLiteral("data/applications")) }));
}

// The comment, the other sections and the other types are kept. The existing default for
// application/sql is replaced in place, and the new qdk line goes at the end of the Default
// Applications section, before the blank line that precedes the next section.
TEST_F(Associations, MimeAppsListKeepsItsOtherLines)
{
    const QString list = path(QStringLiteral("config/mimeapps.list"));
    writeText(list,
        QStringLiteral(
            "# mine\n[Added Associations]\napplication/sql=editor.desktop;\n\n"
            "[Default Applications]\ntext/plain=editor.desktop;\napplication/sql=other.desktop;\n"
            "\n[Removed Associations]\nimage/png=viewer.desktop;\n"));
    associate.Associate(QStringLiteral(".sql"), QStringLiteral("SQL file"));
    associate.Associate(QStringLiteral("qdk"), QStringLiteral("Quarlo Desk Workspace file"));
    EXPECT_EQ(readText(list),
        QStringLiteral("# mine\n[Added Associations]\napplication/sql=editor.desktop;\n\n"
                       "[Default Applications]\ntext/plain=editor.desktop;\n"
                       "application/sql=quarlodesk.desktop;\n"
                       "application/x-quarlodesk-qdk=quarlodesk.desktop;\n"
                       "\n[Removed Associations]\nimage/png=viewer.desktop;\n"));
}

// The user's list is read first, and the system's list fills in only the types the user's list
// leaves out. For a type, the first listed entry that is installed decides. renamed.desktop has
// another name and %U but runs this program's path, so it counts. For qdz no listed entry is
// installed, so the answer is false.
TEST_F(Associations, IsAssociatedFollowsTheTypesDefaultEntry)
{
    installOther(QStringLiteral("editor.desktop"), QStringLiteral("/usr/bin/editor %F"));
    installOther(QStringLiteral("renamed.desktop"),
        QStringLiteral("\"/opt/quarlo desk/bin/quarlodesk\" %U"));
    writeText(path(QStringLiteral("config/mimeapps.list")),
        QStringLiteral("[Default Applications]\n"
                       "application/sql=editor.desktop;\n"
                       "application/x-quarlodesk-tem=notinstalled.desktop;renamed.desktop;\n"
                       "application/x-quarlodesk-qdz=notinstalled.desktop;\n"));
    // The system's list speaks only where the user's says nothing.
    writeText(path(QStringLiteral("etc/mimeapps.list")),
        QStringLiteral("[Default Applications]\napplication/x-quarlodesk-ptp=renamed.desktop\n"
                       "application/sql=renamed.desktop\n"));
    const struct {
        const char *extension;
        bool associated;
    } cases[] = {
        { "sql", false }, // another program's default
        { "TEM", true }, // the first installed entry runs this program
        { "qdz", false }, // its entry is not installed
        { "ptp", true }, // from the system's list
        { "qdk", false }, // no default at all
    };
    for (const auto &c : cases)
        EXPECT_EQ(associate.IsAssociated(QLatin1String(c.extension)), c.associated) << c.extension;

    associate.Associate(QStringLiteral("sql"), QStringLiteral("SQL file"));
    associate.Associate(QStringLiteral("qdk"), QStringLiteral("Quarlo Desk Workspace file"));
    // After Associate, both types count as associated, and the forms with a dot or in upper case
    // are accepted as well.
    EXPECT_TRUE(associate.IsAssociated(QStringLiteral(".sql")));
    EXPECT_TRUE(associate.IsAssociated(QStringLiteral("QDK")));

    // Another copy of the program elsewhere is not this program.
    TMILAssociate elsewhere(environment);
    elsewhere.SetAppName(QStringLiteral("QuarloDesk"));
    elsewhere.SetPathToApp(QStringLiteral("/usr/bin/quarlodesk"));
    EXPECT_FALSE(elsewhere.IsAssociated(QStringLiteral("sql")));
}

TEST_F(Associations, TheEntryKeepsItsTypesWhenRegisteredAgain)
{
    // A later RegisterShell from a new path rewrites Exec but keeps the MimeType line that
    // Associate added.
    associate.Associate(QStringLiteral("qdz"), QStringLiteral("Quarlo Desk Wizard file"));
    associate.SetPathToApp(QStringLiteral("/usr/local/bin/quarlodesk"));
    associate.RegisterShell();
    const QString entry = readText(path(QStringLiteral("data/applications/quarlodesk.desktop")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-quarlodesk-qdz;\n")))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/usr/local/bin/quarlodesk\" %F\n")))
        << entry.toStdString();
    EXPECT_TRUE(associate.IsAssociated(QStringLiteral("qdz")));
}

TEST_F(Associations, DescriptionsAreEscapedInThePackage)
{
    // The description goes into the package's comment with <, >, & and " written as XML entities.
    associate.Associate(QStringLiteral("qdk"), QStringLiteral("<Workspace> & \"more\""));
    const QString package = readText(path(QStringLiteral("data/mime/packages/quarlodesk-qdk.xml")));
    EXPECT_TRUE(package.contains(
        QStringLiteral("<comment>&lt;Workspace&gt; &amp; &quot;more&quot;</comment>")))
        << package.toStdString();
}

// The file holds MaxConfigFileSize '#' characters after the 23-byte header "[Default
// Applications]\n". Associate throws, and the file size shows nothing was rewritten.
TEST_F(Associations, FailuresAreReportedAndLoseNothing)
{
    const QString list = path(QStringLiteral("config/mimeapps.list"));
    // Too large to be read whole: refused rather than rewritten without its end.
    writeText(list,
        QStringLiteral("[Default Applications]\n")
            + QString(TMILAssociate::MaxConfigFileSize, u'#'));
    EXPECT_THROW(associate.Associate(QStringLiteral("sql"), QStringLiteral("SQL file")), Exception);
    EXPECT_EQ(QFileInfo(list).size(), TMILAssociate::MaxConfigFileSize + 23);

    // No names are set here. RegisterShell throws, while IsAssociated answers false without
    // throwing.
    TMILAssociate unknown(environment);
    EXPECT_THROW(unknown.RegisterShell(), Exception);
    EXPECT_FALSE(unknown.IsAssociated(QStringLiteral("sql")));
}
