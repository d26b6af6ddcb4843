/*
 * Tests the platform layer: name=value lookup on a command line, the process environment, the
 * program directory and the modes of what gets written there, dynamic library loading through a
 * resolver seam, and the Linux side of the Oracle platform. MapEnvironment supplies chosen
 * variables to ProgramDirectory and LinuxOraclePlatform in place of the process's own.
 * RecordingResolver wraps the system resolver and counts opens and closes, so the tests can check
 * which object releases a library handle. Umask fixes the process umask for a single test and puts
 * the old mask back when it goes.
 */
#include "classlib/Exception.h"
#include "classlib/TextFile.h"
#include "common/MapEnvironment.h"
#include "platform/CommandLine.h"
#include "platform/DynamicLibrary.h"
#include "platform/Environment.h"
#include "platform/LinuxOraclePlatform.h"
#include "platform/ProgramDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qd;

namespace {

using test::MapEnvironment;

// Counts what passes through the seam and refuses one path.
class RecordingResolver : public LibraryResolver {
public:
    // Every call is counted, refused ones too; the path "refused" fails with a set message and
    // never reaches the system loader, and every other path goes to LibraryResolver::system().
    Handle open(const QString &path, QString *error) override
    {
        ++opens;
        if (path == QLatin1String("refused")) {
            *error = QStringLiteral("refused by the test");
            return nullptr;
        }
        return LibraryResolver::system().open(path, error);
    }
    // Symbol lookups are passed through without counting.
    void *symbol(Handle handle, const char *name) override
    {
        return LibraryResolver::system().symbol(handle, name);
    }
    // Each close is counted, so a handle released twice or never would show in closes.
    void close(Handle handle) override
    {
        ++closes;
        LibraryResolver::system().close(handle);
    }
    // The counters are read after the DynamicLibrary that used this resolver is gone.
    int opens = 0;
    int closes = 0;
};

} // namespace

TEST(CommandLine, NameValueLookUp)
{
    const CommandLine line({ QStringLiteral("-style"), QStringLiteral("ociDLL=/opt/a.so"),
        QStringLiteral("OCIDLL=/opt/b.so"), QStringLiteral("OCIDLLX=/x"),
        QStringLiteral("ORACLEHOME="), QStringLiteral("long=") + QString(300, 'v') });
    struct Case {
        const char *name;
        QString value;
    };
    // "ORACLEHOME=" gives an empty value, the same as a missing name, so a lookup cannot tell the
    // two apart. "ocidllx" matches only "OCIDLLX=", not the shorter "OCIDLL=" before it.
    const Case cases[] = {
        { "OCIDLL", QStringLiteral("/opt/a.so") }, // the first one, names without case
        { "ocidllx", QStringLiteral("/x") }, { "ORACLEHOME", QString() },
        { "style", QString() }, // "-style" does not begin with "style="
        { "missing", QString() },
        { "long", QString(CommandLine::MaxValueLength, 'v') }, // cut at 255 characters
    };
    for (const Case &c : cases)
        EXPECT_EQ(line.value(QString::fromLatin1(c.name)), c.value) << c.name;
}

TEST(CommandLine, ProcessParametersLeaveOutTheProgram)
{
    const QStringList parameters = CommandLine::process().parameters();
    // The parameters are the application's arguments without the first one, the program.
    EXPECT_EQ(parameters.size(), QCoreApplication::arguments().size() - 1);
}

TEST(Environment, ProcessVariablesRoundTrip)
{
    // This is the real process environment, so the variable is removed again at the end and the
    // process keeps no trace of the test.
    Environment &environment = Environment::process();
    const QString name = QStringLiteral("QD_PLATFORM_TEST_VARIABLE");
    // A non-ASCII value has to come back unchanged.
    environment.setValue(name, QStringLiteral("välue"));
    EXPECT_TRUE(environment.contains(name));
    EXPECT_EQ(environment.value(name), QStringLiteral("välue"));
    environment.remove(name);
    EXPECT_FALSE(environment.contains(name));
    // The value of a removed variable reads as empty.
    EXPECT_TRUE(environment.value(name).isEmpty());
}

TEST(ProgramDirectory, QdHomeIsUsedAndCreatedOnDemand)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    MapEnvironment environment;
    // QD_HOME ends in a slash and points two levels below a directory that does not exist yet.
    environment.setValue(QStringLiteral("QD_HOME"), base.filePath(QStringLiteral("a/b/")));
    environment.setValue(QStringLiteral("HOME"), base.filePath(QStringLiteral("home")));
    EXPECT_FALSE(QFileInfo::exists(base.filePath(QStringLiteral("a/b"))));
    // The path comes back without the trailing slash, and the directory is created on the way.
    EXPECT_EQ(ProgramDirectory::path(environment), base.filePath(QStringLiteral("a/b")));
    EXPECT_TRUE(QFileInfo(base.filePath(QStringLiteral("a/b"))).isDir());

    environment.remove(QStringLiteral("QD_HOME"));
    // Without QD_HOME, the directory falls back to .config/QuarloDesk under HOME.
    EXPECT_EQ(ProgramDirectory::path(environment),
        base.filePath(QStringLiteral("home/.config/QuarloDesk")));
    EXPECT_TRUE(QFileInfo(base.filePath(QStringLiteral("home/.config/QuarloDesk"))).isDir());
}

// Restores the process's umask when it goes.
struct Umask {
    // umask returns the previous mask, which is kept for the destructor.
    explicit Umask(mode_t mask)
        : old(umask(mask))
    {
    }
    ~Umask() { umask(old); }
    mode_t old;
};

mode_t modeOf(const QString &path)
{
    struct stat info;
    // lstat does not follow a symbolic link; the permission and special bits are kept, and a
    // failed lstat yields a value that no expected mode in these tests equals.
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 01000;
}

TEST(ProgramDirectory, IsOwnerOnlyWhateverTheUmask)
{
    // With umask 022, an ordinary new file would get 0644 and an ordinary new directory 0755.
    const Umask mask(022);
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    MapEnvironment environment;

    // A new directory, and the files the program writes in it.
    environment.setValue(QStringLiteral("QD_HOME"), base.filePath(QStringLiteral("new")));
    const QString fresh = ProgramDirectory::path(environment);
    // The new program directory is 0700 despite the umask.
    EXPECT_EQ(modeOf(fresh), 0700u);
    WriteFileAtomically(fresh + QStringLiteral("/QuarloDesk.Ini"), QByteArray("[S]\n"));
    EXPECT_EQ(modeOf(fresh + QStringLiteral("/QuarloDesk.Ini")), 0600u);
    // A file that exists keeps the mode its owner gave it.
    ASSERT_EQ(
        chmod(QFile::encodeName(fresh + QStringLiteral("/QuarloDesk.Ini")).constData(), 0640), 0);
    WriteFileAtomically(fresh + QStringLiteral("/QuarloDesk.Ini"), QByteArray("[T]\n"));
    // The rewrite keeps the 0640 that chmod set.
    EXPECT_EQ(modeOf(fresh + QStringLiteral("/QuarloDesk.Ini")), 0640u);
    // Files elsewhere follow the umask as before.
    WriteFileAtomically(base.filePath(QStringLiteral("export.sql")), QByteArray("x"));
    // 0666 with the 022 umask taken away is 0644.
    EXPECT_EQ(modeOf(base.filePath(QStringLiteral("export.sql"))), 0644u);

    // A directory that is there already is the user's: neither it nor anything in it changes
    // mode, whoever made it (files the user keeps there, a shared folder of a team).
    const QString old = base.filePath(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/team")));
    const QString kept = old + QStringLiteral("/notes.sql");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(chmod(QFile::encodeName(old).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(old + QStringLiteral("/team")).constData(), 0775), 0);
    ASSERT_EQ(chmod(QFile::encodeName(kept).constData(), 0644), 0);
    environment.setValue(QStringLiteral("QD_HOME"), old);
    // An existing directory is returned as it is, and neither its mode nor the modes of anything
    // inside it change.
    EXPECT_EQ(ProgramDirectory::path(environment), old);
    EXPECT_EQ(modeOf(old), 0755u);
    EXPECT_EQ(modeOf(old + QStringLiteral("/team")), 0775u);
    EXPECT_EQ(modeOf(kept), 0644u);
    // What the program creates there is its owner's alone from the start.
    WriteFileAtomically(old + QStringLiteral("/QuarloDeskAccounts.dat"), QByteArray("x"));
    // A new file in the user's existing directory is still 0600.
    EXPECT_EQ(modeOf(old + QStringLiteral("/QuarloDeskAccounts.dat")), 0600u);
    // Parents made on the way are ordinary folders; the program directory itself is private.
    environment.setValue(QStringLiteral("QD_HOME"), base.filePath(QStringLiteral("p/q/r")));
    ProgramDirectory::path(environment);
    // The intermediate parent gets 0777 less the umask, 0755, while the last level, the program
    // directory, gets 0700.
    EXPECT_EQ(modeOf(base.filePath(QStringLiteral("p/q"))), 0755u);
    EXPECT_EQ(modeOf(base.filePath(QStringLiteral("p/q/r"))), 0700u);
}

TEST(ProgramDirectory, ProcessDirectoryIsTheTestsOwn)
{
    // With no environment given, path reads the process's own QD_HOME, which the test run sets.
    EXPECT_EQ(ProgramDirectory::path(), QDir::cleanPath(qEnvironmentVariable("QD_HOME")));
    EXPECT_EQ(ProgramDirectory::filePath(QStringLiteral("x.ini")),
        QDir::cleanPath(qEnvironmentVariable("QD_HOME")) + QStringLiteral("/x.ini"));
}

TEST(ProgramDirectory, UncreatableDirectoryIsAnError)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    QFile blocker(base.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // A regular file named "file" makes "file/sub" impossible to create as a directory.
    blocker.close();
    MapEnvironment environment;
    environment.setValue(QStringLiteral("QD_HOME"), base.filePath(QStringLiteral("file/sub")));
    // ProgramDirectory::path throws instead of returning a path it could not make.
    EXPECT_THROW(ProgramDirectory::path(environment), Exception);
}

TEST(DynamicLibrary, LoadsResolvesAndUnloadsThroughTheSeam)
{
    RecordingResolver resolver;
    {
        DynamicLibrary library(resolver);
        // libm.so.6 goes through the recording resolver and on to the system loader.
        ASSERT_TRUE(library.load(QStringLiteral("libm.so.6")))
            << library.errorString().toStdString();
        auto cosine = library.resolve<double (*)(double)>("cos");
        ASSERT_NE(cosine, nullptr);
        // cos(0) is exactly 1, which shows that the resolved pointer calls the real function.
        EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
        EXPECT_EQ(library.resolve("no_such_symbol_here"), nullptr);

        // After the move the source is no longer loaded and nothing has been closed yet, so
        // ownership passed without releasing the handle.
        DynamicLibrary moved(std::move(library));
        EXPECT_FALSE(library.isLoaded());
        EXPECT_TRUE(moved.isLoaded());
        EXPECT_EQ(resolver.closes, 0);
    }
    EXPECT_EQ(resolver.opens, 1);
    EXPECT_EQ(resolver.closes, 1); // once, by the object that owned it last
}

TEST(DynamicLibrary, FailuresCarryTheReason)
{
    RecordingResolver resolver;
    DynamicLibrary library(resolver);
    // The resolver's error text is passed on unchanged, and resolving on a library that did not
    // load gives null.
    EXPECT_FALSE(library.load(QStringLiteral("refused")));
    EXPECT_EQ(library.errorString(), QStringLiteral("refused by the test"));
    EXPECT_EQ(library.resolve("anything"), nullptr);

    DynamicLibrary real;
    // Without a resolver given, the error text still names the file that failed.
    EXPECT_FALSE(real.load(QStringLiteral("/nonexistent/libnothing.so")));
    EXPECT_TRUE(real.errorString().contains(QStringLiteral("libnothing.so")))
        << real.errorString().toStdString();
}

TEST(LinuxOraclePlatform, OracleHomeStandsInForTheRegistry)
{
    MapEnvironment environment;
    environment.setValue(QStringLiteral("ORACLE_HOME"), QStringLiteral("/opt/oracle"));
    LinuxOraclePlatform platform(environment, CommandLine({ QStringLiteral("OCIDLL=/x.so") }));
    using Root = OraclePlatform::RegistryRoot;
    // Only the LocalMachine root with key SOFTWARE\ORACLE and value ORACLE_HOME answers from the
    // environment; another key, another root, and any listing of subkeys come back empty.
    EXPECT_EQ(platform.readRegistryString(Root::LocalMachine, QStringLiteral("SOFTWARE\\ORACLE"),
                  QStringLiteral("ORACLE_HOME")),
        QStringLiteral("/opt/oracle"));
    EXPECT_TRUE(platform
                    .readRegistryString(Root::LocalMachine,
                        QStringLiteral("SOFTWARE\\ORACLE\\HOME0"), QStringLiteral("ORACLE_HOME"))
                    .isEmpty());
    EXPECT_TRUE(platform
                    .readRegistryString(Root::CurrentUser, QStringLiteral("SOFTWARE\\ORACLE"),
                        QStringLiteral("ORACLE_HOME"))
                    .isEmpty());
    EXPECT_TRUE(platform.listRegistrySubKeys(Root::LocalMachine, QStringLiteral("SOFTWARE\\ORACLE"))
                    .isEmpty());
    // commandLineParameters returns the CommandLine the platform was built with.
    EXPECT_EQ(platform.commandLineParameters(), QStringList { QStringLiteral("OCIDLL=/x.so") });
    EXPECT_EQ(platform.layout().primaryLibrary, QStringLiteral("libclntsh.so"));
}

TEST(LinuxOraclePlatform, FilesListsAndLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char *name, const QByteArray &data) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write("libclntsh.so", "");
    write("libclntsh.so.19.1", "");
    write("libclntsh.so.12.1", "");
    write("other.so", "");
    write("crlf.ora", "one\r\ntwo\r\n\r\nfour");
    write("lf.ora", "one\ntwo\n");
    write("bom.ora", "\xEF\xBB\xBFone\r\ntwo");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("adir")));
    MapEnvironment environment;
    LinuxOraclePlatform platform(environment, CommandLine());

    QStringList versioned
        = platform.listFiles(dir.path() + QLatin1Char('/'), QStringLiteral("libclntsh.so.*"));
    versioned.sort();
    EXPECT_EQ(versioned,
        (QStringList { QStringLiteral("libclntsh.so.12.1"), QStringLiteral("libclntsh.so.19.1") }));
    EXPECT_TRUE(platform.fileExists(dir.filePath(QStringLiteral("libclntsh.so"))));
    EXPECT_FALSE(platform.fileExists(dir.filePath(QStringLiteral("missing"))));
    // An empty path does not exist.
    EXPECT_FALSE(platform.fileExists(QString()));

    // CR LF endings are removed, an empty line in the middle is kept, and a last line with no
    // newline is kept too.
    EXPECT_EQ(platform.readTextLines(dir.filePath(QStringLiteral("crlf.ora"))),
        (QStringList {
            QStringLiteral("one"), QStringLiteral("two"), QString(), QStringLiteral("four") }));
    // A final newline does not produce an empty last line.
    EXPECT_EQ(platform.readTextLines(dir.filePath(QStringLiteral("lf.ora"))),
        (QStringList { QStringLiteral("one"), QStringLiteral("two") }));
    // A missing file gives an empty list instead of an exception.
    EXPECT_TRUE(platform.readTextLines(dir.filePath(QStringLiteral("missing"))).isEmpty());
    // The UTF-8 byte order mark is dropped from the first line.
    EXPECT_EQ(platform.readTextLines(dir.filePath(QStringLiteral("bom.ora"))),
        (QStringList { QStringLiteral("one"), QStringLiteral("two") }));
    // A directory cannot be read as text, and this is reported by an exception.
    EXPECT_THROW(platform.readTextLines(dir.filePath(QStringLiteral("adir"))), Exception);

    QFile huge(dir.filePath(QStringLiteral("huge.ora")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The file is one byte past the size limit.
    ASSERT_TRUE(huge.resize(LinuxOraclePlatform::MaxTextFileSize + 1));
    huge.close();
    EXPECT_THROW(platform.readTextLines(huge.fileName()), Exception);
}

// A tnsnames.ora of many aliases (some 18 MB) is read whole: refused as too large, it left the
// logon dialog without a database, DEMO included.
TEST(LinuxOraclePlatform, ALargeNetworkFileReadsWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Larger than the 16 MB these files were once cut off at, in long lines (each alias with
    // a list of addresses) so that making and splitting it stays a small piece of work.
    const QByteArray addresses
        = QByteArrayLiteral("(ADDRESS = (PROTOCOL = TCP)(HOST = db.example.com)(PORT = 1521))")
              .repeated(12);
    QByteArray bytes = "DEMO = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = localhost)))\n";
    // Each alias is one long line with twelve addresses, so the file passes 16 MB with few lines.
    constexpr int aliases = 22000;
    for (int i = 0; i < aliases; ++i)
        bytes += "ALIAS" + QByteArray::number(i) + " = (DESCRIPTION = (ADDRESS_LIST = " + addresses
            + ")(CONNECT_DATA = (SID = ORCL)))\n";
    ASSERT_GT(bytes.size(), 16 * 1024 * 1024);
    // The file has to stay below the platform's own limit, or the read would throw.
    ASSERT_LT(bytes.size(), LinuxOraclePlatform::MaxTextFileSize);
    QFile file(dir.filePath(QStringLiteral("tnsnames.ora")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    // A default-constructed platform reads the file.
    const QStringList lines = LinuxOraclePlatform().readTextLines(file.fileName());
    // One line per alias plus the DEMO line shows that no line was split, joined or lost.
    ASSERT_EQ(lines.size(), aliases + 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("DEMO =")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("ALIAS%1 =").arg(aliases - 1)));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("(SID = ORCL)))")));
}

TEST(LinuxOraclePlatform, DefaultReadsTheProcessCommandLine)
{
    LinuxOraclePlatform platform;
    QStringList expected = QCoreApplication::arguments();
    expected.removeFirst();
    // The default platform takes the process arguments without the program name.
    EXPECT_EQ(platform.commandLineParameters(), expected);
}
