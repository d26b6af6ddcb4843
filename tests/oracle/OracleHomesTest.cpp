/*
 * Checks how OracleHomes lists installed client homes, picks one, chooses the client library
 * inside it, locates tnsnames.ora and lists its aliases, all read from a FakeOraclePlatform that
 * holds registry values, environment variables, command-line parameters and files. Each test fills
 * a fresh fake machine and then constructs OracleHomes on it. The object reads the machine when
 * asked, not when constructed: the Linux test adds files after constructing it. Several tests
 * change the machine between calls to show which answers are cached and which are read again. The
 * helpers write HOME<n> and KEY_<name> subkeys under one root key, and names() flattens a home
 * list so it can be compared.
 */
#include "FakeOraclePlatform.h"

#include "classlib/Exception.h"
#include "oracle/OracleHomes.h"

#include <gtest/gtest.h>

using namespace qd;
using qd::test::FakeOraclePlatform;

namespace {

// Every key the tests write lies under this root, and the expected key strings are built from it,
// so changing it moves all of them together.
const QString Root = QStringLiteral("SOFTWARE\\ORACLE");

// Renders each entry as name:number. The number is the HOME subkey number, or -1 for a KEY_
// subkey. One list comparison then checks order, spelling and origin together.
QStringList names(const QList<OracleHomeEntry> &list)
{
    QStringList result;
    for (const OracleHomeEntry &entry : list)
        result << entry.name + QLatin1Char(':') + QString::number(entry.number);
    return result;
}

// A machine with numbered homes: HOME<n> named name with directory dir.
void addHome(FakeOraclePlatform &machine, int number, const QString &name, const QString &dir)
{
    // A HOME<n> subkey holds the name under ORACLE_HOME_NAME. The directory value is left out when
    // dir is empty, which lets a test build a home that has no directory.
    const QString key = Root + QStringLiteral("\\HOME") + QString::number(number);
    machine.setValue(key, QStringLiteral("ORACLE_HOME_NAME"), name);
    if (!dir.isEmpty())
        machine.setValue(key, QStringLiteral("ORACLE_HOME"), dir);
}

// A KEY_<name> home carries its name only in the subkey name and has a directory but no number, so
// it is listed with -1.
void addKeyHome(FakeOraclePlatform &machine, const QString &name, const QString &dir)
{
    machine.setValue(Root + QStringLiteral("\\KEY_") + name, QStringLiteral("ORACLE_HOME"), dir);
}

} // namespace

// With no ALL_HOMES counter, only the KEY_ subkeys are listed, and OTHER, which has no KEY_
// prefix, is not. The PATH entry C:\ora81\bin matches the Ora81 directory, so that home is chosen,
// and a choice made through PATH counts as automatic.
TEST(OracleHomeList, KeySubkeysWithoutAllHomesAreListedWithNumberMinusOne)
{
    FakeOraclePlatform machine;
    addKeyHome(machine, QStringLiteral("OraClient10g"), QStringLiteral("C:\\ora10"));
    addKeyHome(machine, QStringLiteral("Ora81"), QStringLiteral("C:\\ora81"));
    machine.addKey(Root + QStringLiteral("\\OTHER"));
    machine.environment[QStringLiteral("PATH")] = QStringLiteral("C:\\ora81\\bin;C:\\windows");
    OracleHomes homes(machine);
    EXPECT_EQ(homes.FindOracleHomeKey(), Root + QStringLiteral("\\KEY_Ora81"));
    // Ora81 comes before OraClient10g because, compared without case, the character 8 sorts before
    // c.
    EXPECT_EQ(names(homes.OracleHomeList()),
        (QStringList { QStringLiteral("Ora81:-1"), QStringLiteral("OraClient10g:-1") }));
    EXPECT_EQ(homes.OracleHomeName(), QStringLiteral("Ora81"));
    EXPECT_TRUE(homes.OracleHomeNameAutoChosen());
}

TEST(OracleHomeList, HomeCounterRules)
{
    // counter is the HOME_COUNTER text exactly as stored, present lists the HOME numbers that are
    // created, and expected is the list in names() form.
    struct Case {
        const char *counter;
        QList<int> present; // HOME numbers that exist
        QStringList expected;
    };
    // Tracing the second case: the counter is 2 and the homes are 0, 2 and 5. HOME0 is found,
    // HOME1 is missing, and HOME2 is found. Two homes have now been found, so HOME5 is never
    // reached.
    const Case cases[] = {
        // A counter of 0 still looks for one home.
        { "0", { 0, 1 }, { QStringLiteral("H0:0") } },
        // Gaps do not count: the search goes on until enough homes were found.
        { "2", { 0, 2, 5 }, { QStringLiteral("H0:0"), QStringLiteral("H2:2") } },
        { "1", { 3 }, { QStringLiteral("H3:3") } },
        // An empty or non-numeric counter searches no HOME keys at all.
        { "", { 0 }, {} },
        { "x", { 0 }, {} },
        // Never beyond HOME999.
        { "5", { 999, 1000 }, { QStringLiteral("H999:999") } },
    };
    // Each case gets its own machine, so homes from one case never leak into the next.
    for (const Case &c : cases) {
        FakeOraclePlatform machine;
        machine.setValue(Root + QStringLiteral("\\ALL_HOMES"), QStringLiteral("HOME_COUNTER"),
            QString::fromLatin1(c.counter));
        for (int n : c.present)
            addHome(machine, n, QStringLiteral("H") + QString::number(n), QStringLiteral("D"));
        OracleHomes homes(machine);
        homes.BuildOracleHomeList();
        EXPECT_EQ(names(homes.OracleHomeList()), c.expected) << "counter " << c.counter;
    }
}

// Ora81 from HOME1 and ORA81 from KEY_ORA81 are equal without case. The HOME1 entry, with number
// 1, stays and the KEY_ entry is dropped. The three names left sort as alpha, Ora81, zeta,
// whatever their case.
TEST(OracleHomeList, SortedWithoutCaseAndFirstOfANameStays)
{
    FakeOraclePlatform machine;
    machine.setValue(
        Root + QStringLiteral("\\ALL_HOMES"), QStringLiteral("HOME_COUNTER"), QStringLiteral("2"));
    addHome(machine, 0, QStringLiteral("zeta"), QStringLiteral("C:\\z"));
    addHome(machine, 1, QStringLiteral("Ora81"), QStringLiteral("C:\\a"));
    addKeyHome(machine, QStringLiteral("ORA81"), QStringLiteral("C:\\b"));
    addKeyHome(machine, QStringLiteral("alpha"), QStringLiteral("C:\\c"));
    OracleHomes homes(machine);
    homes.BuildOracleHomeList();
    EXPECT_EQ(names(homes.OracleHomeList()),
        (QStringList {
            QStringLiteral("alpha:-1"), QStringLiteral("Ora81:1"), QStringLiteral("zeta:0") }));
}

// Three numbered homes with distinct directories under a counter of 3. Each test sets PATH or
// parameters before it constructs OracleHomes, because the choice depends on them.
class HomeChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.setValue(Root + QStringLiteral("\\ALL_HOMES"), QStringLiteral("HOME_COUNTER"),
            QStringLiteral("3"));
        addHome(machine, 0, QStringLiteral("Ora81"), QStringLiteral("C:\\ora81"));
        addHome(machine, 1, QStringLiteral("Ora92"), QStringLiteral("C:\\ora92"));
        addHome(machine, 2, QStringLiteral("Ora10"), QStringLiteral("C:\\ora10"));
    }
    FakeOraclePlatform machine;
};

TEST_F(HomeChoice, EarliestBinDirectoryInPathWins)
{
    // PATH entries are compared without case against each home's directory plus bin. c:\ORA92\BIN
    // comes before C:\ora81\bin, so HOME1 wins even though Ora81 also appears later.
    machine.environment[QStringLiteral("PATH")]
        = QStringLiteral("c:\\windows;c:\\ORA92\\BIN;C:\\ora81\\bin");
    OracleHomes homes(machine);
    EXPECT_EQ(homes.FindOracleHomeKey(), Root + QStringLiteral("\\HOME1"));
    EXPECT_EQ(homes.OracleHomeName(), QStringLiteral("Ora92"));
    EXPECT_EQ(homes.GetOracleHomeDir(), QStringLiteral("C:\\ora92"));
}

// No PATH entry names a home directory, so the fallback is the last name of the case-insensitive
// sorted list, which is HOME1.
TEST_F(HomeChoice, NoHomeInPathTakesTheLastOfTheSortedList)
{
    machine.environment[QStringLiteral("PATH")] = QStringLiteral("c:\\windows");
    OracleHomes homes(machine);
    // Sorted: Ora10, Ora81, Ora92.
    EXPECT_EQ(homes.FindOracleHomeKey(), Root + QStringLiteral("\\HOME1"));
    EXPECT_EQ(homes.OracleHomeName(), QStringLiteral("Ora92"));
}

TEST_F(HomeChoice, CommandLineHomeWinsOverPath)
{
    machine.environment[QStringLiteral("PATH")] = QStringLiteral("C:\\ora92\\bin");
    // The oracleHome parameter is matched without case against home names, so ora81 selects HOME0
    // over the PATH hit on Ora92. The result still counts as automatic, unlike a name set through
    // SetOracleHomeName.
    machine.parameters = { QStringLiteral("oracleHome=ora81") };
    OracleHomes homes(machine);
    EXPECT_EQ(homes.FindOracleHomeKey(), Root + QStringLiteral("\\HOME0"));
    EXPECT_EQ(homes.OracleHomeName(), QStringLiteral("Ora81"));
    EXPECT_TRUE(homes.OracleHomeNameAutoChosen());
}

TEST_F(HomeChoice, PresetHomeNameIsUsedAndKept)
{
    machine.environment[QStringLiteral("PATH")] = QStringLiteral("C:\\ora92\\bin");
    OracleHomes homes(machine);
    // A name set before the lookup is matched without case, so ORA10 finds HOME2, and this choice
    // is not automatic.
    homes.SetOracleHomeName(QStringLiteral("ORA10"));
    EXPECT_EQ(homes.FindOracleHomeKey(), Root + QStringLiteral("\\HOME2"));
    EXPECT_FALSE(homes.OracleHomeNameAutoChosen());
    // After an unload the preset name stays, in the caller's spelling, while the key that was
    // looked up is cleared.
    homes.forgetAfterUnload();
    EXPECT_EQ(homes.OracleHomeName(), QStringLiteral("ORA10"));
    EXPECT_TRUE(homes.OracleHomeKey().isEmpty());
}

TEST_F(HomeChoice, HomeWithoutDirectoryFallsBackToTheRootKey)
{
    // HOME3 has a name but no ORACLE_HOME value, and the counter is raised to 4 so the search
    // reaches it. Selecting it by parameter gives no usable directory, and the lookup then answers
    // with the root key itself.
    addHome(machine, 3, QStringLiteral("Broken"), QString());
    machine.setValue(
        Root + QStringLiteral("\\ALL_HOMES"), QStringLiteral("HOME_COUNTER"), QStringLiteral("4"));
    machine.parameters = { QStringLiteral("ORACLEHOME=broken") };
    OracleHomes homes(machine);
    EXPECT_EQ(homes.FindOracleHomeKey(), Root);
    // Cached: a second call reads nothing new.
    machine.parameters.clear();
    EXPECT_EQ(homes.FindOracleHomeKey(), Root);
}

TEST(ClientDllChoice, CandidatesOfTheHome)
{
    // files are the names placed in C:\ora\bin, result is the expected return code, and chosen is
    // the expected full path, or empty when nothing is chosen.
    struct Case {
        QStringList files;
        int result;
        const char *chosen;
    };
    // The root key's ORACLE_HOME is the only home in these cases. The digits after the name read
    // as a fraction: ora7 gives 0.7, and oraNT73 gives 0.73, which is larger and wins. ora73
    // (0.73) loses to ora805 (0.805). oci.dll is taken ahead of any numbered name. ora0 gives 0
    // and is no candidate.
    const Case cases[] = {
        { { QStringLiteral("oci.dll"), QStringLiteral("ora805.dll") }, OracleHomes::crChosen,
            "C:\\ora\\bin\\oci.dll" },
        { { QStringLiteral("ora73.dll"), QStringLiteral("ora805.dll") }, OracleHomes::crChosen,
            "C:\\ora\\bin\\ora805.dll" },
        { { QStringLiteral("oraNT73.dll"), QStringLiteral("ora7.dll") }, OracleHomes::crChosen,
            "C:\\ora\\bin\\oraNT73.dll" },
        // Equal versions (0.8 and 0.80): the first in directory order stays.
        { { QStringLiteral("ora8.dll"), QStringLiteral("ora80.dll") }, OracleHomes::crChosen,
            "C:\\ora\\bin\\ora8.dll" },
        { { QStringLiteral("oraclient.dll"), QStringLiteral("ora0.dll") },
            OracleHomes::crNoCandidate, "" },
        { {}, OracleHomes::crNoCandidate, "" },
    };
    // A fresh machine for each case, so files from one case are not seen by the next.
    for (const Case &c : cases) {
        FakeOraclePlatform machine;
        machine.setValue(Root, QStringLiteral("ORACLE_HOME"), QStringLiteral("C:\\ora"));
        for (const QString &file : c.files)
            machine.addFile(QStringLiteral("C:\\ora\\bin\\") + file);
        OracleHomes homes(machine);
        EXPECT_EQ(homes.ChooseClientDll(), c.result) << c.files.join(',').toStdString();
        EXPECT_EQ(homes.OCIDLL(), QString::fromLatin1(c.chosen));
        // Only a library found by the search counts as automatic. When the search fails, the flag
        // stays false.
        EXPECT_EQ(homes.ClientDllAutoChosen(), c.result == OracleHomes::crChosen);
    }
}

// The log joins its lines with CR LF and has no break at the end: the key, the directory, each
// candidate found in directory order, then the path used. oraclient.dll is in the directory but
// gets no Found line because it is not a candidate.
TEST(ClientDllChoice, DiagnosticLogRecordsTheSearch)
{
    FakeOraclePlatform machine;
    machine.setValue(Root, QStringLiteral("ORACLE_HOME"), QStringLiteral("C:\\ora"));
    machine.addFile(QStringLiteral("C:\\ora\\bin\\oci.dll"));
    machine.addFile(QStringLiteral("C:\\ora\\bin\\ora805.dll"));
    machine.addFile(QStringLiteral("C:\\ora\\bin\\oraclient.dll"));
    OracleHomes homes(machine);
    ASSERT_EQ(homes.ChooseClientDll(), OracleHomes::crChosen);
    EXPECT_EQ(homes.DiagnosticLog(),
        QStringLiteral("OracleHomeKey: SOFTWARE\\ORACLE\r\nOracleHomeDir: C:\\ora\r\n"
                       "Found: oci.dll\r\nFound: ora805.dll\r\nUsing: C:\\ora\\bin\\oci.dll"));
}

TEST(ClientDllChoice, CommandLineForcesTheLibraryWithoutAnyHomeLookUp)
{
    FakeOraclePlatform machine; // no registry at all
    // The parameters are scanned for ocidll=, and other=1 is skipped. With the library forced, no
    // home key is read, the choice is not automatic, and the log holds only the forced line.
    machine.parameters = { QStringLiteral("other=1"), QStringLiteral("ocidll=c:\\x\\ora73.dll") };
    OracleHomes homes(machine);
    EXPECT_EQ(homes.ChooseClientDll(), OracleHomes::crChosen);
    EXPECT_EQ(homes.OCIDLL(), QStringLiteral("c:\\x\\ora73.dll"));
    EXPECT_FALSE(homes.ClientDllAutoChosen());
    EXPECT_TRUE(homes.OracleHomeKey().isEmpty());
    EXPECT_EQ(homes.DiagnosticLog(), QStringLiteral("OCIDLL forced to c:\\x\\ora73.dll"));
}

TEST(ClientDllChoice, HomeWithoutDirectoryIsNotInstalled)
{
    // An empty machine has no ORACLE_HOME anywhere, so the result is crNoHomeDirectory and OCIDLL
    // stays empty.
    FakeOraclePlatform machine;
    OracleHomes homes(machine);
    EXPECT_EQ(homes.ChooseClientDll(), OracleHomes::crNoHomeDirectory);
    EXPECT_TRUE(homes.OCIDLL().isEmpty());
}

TEST(ClientDllChoice, AutoChosenLibraryIsForgottenAfterUnloadButPresetStays)
{
    FakeOraclePlatform machine;
    machine.setValue(Root, QStringLiteral("ORACLE_HOME"), QStringLiteral("C:\\ora"));
    machine.addFile(QStringLiteral("C:\\ora\\bin\\oci.dll"));
    OracleHomes homes(machine);
    ASSERT_EQ(homes.ChooseClientDll(), OracleHomes::crChosen);
    // Unloading clears the library and the directory that the search found. A library set through
    // SetOCIDLL is kept across the same call, as the second half shows.
    homes.forgetAfterUnload();
    EXPECT_TRUE(homes.OCIDLL().isEmpty());
    EXPECT_TRUE(homes.OracleHomeDir().isEmpty());

    homes.SetOCIDLL(QStringLiteral("D:\\mine\\oci.dll"));
    ASSERT_EQ(homes.ChooseClientDll(), OracleHomes::crChosen);
    homes.forgetAfterUnload();
    EXPECT_EQ(homes.OCIDLL(), QStringLiteral("D:\\mine\\oci.dll"));
}

TEST(ClientDllChoice, LinuxNamesRankByVersion)
{
    // A Linux layout: forward slashes, a lib directory, libclntsh.so.* as candidates, and the
    // plain name as fallback.
    ClientLibraryLayout unix;
    unix.naming = ClientLibraryLayout::Naming::Linux;
    unix.separator = QLatin1Char('/');
    unix.libraryDirectory = QStringLiteral("lib");
    unix.primaryLibrary = QStringLiteral("libclntsh.so");
    unix.candidateWildcard = QStringLiteral("libclntsh.so.*");
    unix.fallbackLibrary = QStringLiteral("libclntsh.so");
    FakeOraclePlatform machine(unix);
    OracleHomes homes(machine);
    struct Case {
        const char *name;
        double version; // 0: none
    };
    // A version is the major number plus the minor divided by a thousand, so 19.10 gives 19.010
    // and ranks above 19.9 at 19.009. These are rejected: a suffix that is not numeric, an empty
    // suffix, too many parts, a zero major, a major too large, and another library's name.
    const Case cases[] = { { "libclntsh.so.19.1", 19.001 }, { "libclntsh.so.12.2", 12.002 },
        { "libclntsh.so.19.10", 19.010 }, { "libclntsh.so.11", 11.0 }, { "libclntsh.so.x", 0 },
        { "libclntsh.so.", 0 }, { "libclntsh.so.1.2.3.4", 0 }, { "libclntsh.so.0", 0 },
        { "libclntsh.so.99999999999", 0 }, { "libocci.so.19.1", 0 } };
    for (const Case &c : cases) {
        const auto version = homes.candidateVersion(QString::fromLatin1(c.name));
        if (c.version == 0)
            EXPECT_FALSE(version) << c.name;
        else
            EXPECT_DOUBLE_EQ(version.value_or(-1), c.version) << c.name;
    }

    // Three candidates sit in /opt/ora/lib. The highest version, 19.10, is chosen, where plain
    // string order would have put 19.9 last.
    machine.setValue(Root, QStringLiteral("ORACLE_HOME"), QStringLiteral("/opt/ora"));
    machine.addFile(QStringLiteral("/opt/ora/lib/libclntsh.so.12.2"));
    machine.addFile(QStringLiteral("/opt/ora/lib/libclntsh.so.19.10"));
    machine.addFile(QStringLiteral("/opt/ora/lib/libclntsh.so.19.9"));
    EXPECT_EQ(homes.ChooseClientDll(), OracleHomes::crChosen);
    EXPECT_EQ(homes.OCIDLL(), QStringLiteral("/opt/ora/lib/libclntsh.so.19.10"));

    // Without a home the system loader searches for the plain name.
    FakeOraclePlatform bare(unix);
    OracleHomes noHome(bare);
    EXPECT_EQ(noHome.ChooseClientDll(), OracleHomes::crChosen);
    EXPECT_EQ(noHome.OCIDLL(), QStringLiteral("libclntsh.so"));
    // The fallback name still counts as automatic, because no one set it.
    EXPECT_TRUE(noHome.ClientDllAutoChosen());
}

TEST(TnsNamesFile, WhereTheFileIsLookedFor)
{
    // what labels the case, setup adds the values under test, capabilities is what the client
    // initializer reports, and expected is the full file path.
    struct Case {
        const char *what;
        std::function<void(FakeOraclePlatform &)> setup;
        OracleCapabilities capabilities;
        const char *expected;
    };
    // The cases write to HOME0, the only home under the counter of 1 that the loop sets.
    const QString home = Root + QStringLiteral("\\HOME0");
    // oci80 reports only the OCI8 group and oci81 adds the 8.1 flag. A default OracleCapabilities
    // reports neither.
    OracleCapabilities oci80;
    oci80.OCI8Available = true;
    OracleCapabilities oci81 = oci80;
    oci81.OCI81Available = true;
    // The cases show the order of lookup: TNS_ADMIN from the environment, then from the home key,
    // then from the root key. Next come the home's NET80 or NET20 values, chosen by whether OCI8
    // is available. Last is a directory under the home: Net80 for an 8.0-only client and Network
    // otherwise. The environment value already ends in a backslash and gets no second one.
    const Case cases[] = {
        { "environment first",
            [&](FakeOraclePlatform &m) {
                m.environment[QStringLiteral("TNS_ADMIN")] = QStringLiteral("E:\\net\\");
                m.setValue(home, QStringLiteral("TNS_ADMIN"), QStringLiteral("F:\\x"));
            },
            oci81, "E:\\net\\tnsnames.ora" },
        { "home key value",
            [&](FakeOraclePlatform &m) {
                m.setValue(home, QStringLiteral("TNS_ADMIN"), QStringLiteral("F:\\x"));
                m.setValue(Root, QStringLiteral("TNS_ADMIN"), QStringLiteral("G:\\y"));
            },
            oci81, "F:\\x\\tnsnames.ora" },
        { "root key value",
            [&](FakeOraclePlatform &m) {
                m.setValue(Root, QStringLiteral("TNS_ADMIN"), QStringLiteral("G:\\y"));
            },
            oci81, "G:\\y\\tnsnames.ora" },
        { "NET80 with the OCI8 group",
            [&](FakeOraclePlatform &m) {
                m.setValue(home, QStringLiteral("NET80"), QStringLiteral("C:\\ora\\net80"));
                m.setValue(home, QStringLiteral("NET20"), QStringLiteral("C:\\ora\\net20"));
            },
            oci80, "C:\\ora\\net80\\Admin\\tnsnames.ora" },
        { "NET20 without it",
            [&](FakeOraclePlatform &m) {
                m.setValue(home, QStringLiteral("NET80"), QStringLiteral("C:\\ora\\net80"));
                m.setValue(home, QStringLiteral("NET20"), QStringLiteral("C:\\ora\\net20"));
            },
            OracleCapabilities(), "C:\\ora\\net20\\Admin\\tnsnames.ora" },
        { "Net80 directory of an 8.0 client", [](FakeOraclePlatform &) {}, oci80,
            "C:\\ora\\Net80\\Admin\\tnsnames.ora" },
        { "Network directory otherwise", [](FakeOraclePlatform &) {}, oci81,
            "C:\\ora\\Network\\Admin\\tnsnames.ora" },
    };
    for (const Case &c : cases) {
        FakeOraclePlatform machine;
        machine.setValue(Root + QStringLiteral("\\ALL_HOMES"), QStringLiteral("HOME_COUNTER"),
            QStringLiteral("1"));
        addHome(machine, 0, QStringLiteral("Ora"), QStringLiteral("C:\\ora"));
        c.setup(machine);
        OracleHomes homes(machine);
        int initialised = 0;
        // The initializer is counted to show that the first lookup runs it once and the cached
        // second lookup does not run it again.
        homes.setClientInitializer([&] {
            ++initialised;
            return c.capabilities;
        });
        EXPECT_EQ(homes.FindTnsNamesFile(), QString::fromLatin1(c.expected)) << c.what;
        EXPECT_EQ(initialised, 1) << c.what;
        homes.FindTnsNamesFile(); // cached
        EXPECT_EQ(initialised, 1) << c.what;
    }
}

class AliasList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment's TNS_ADMIN points at C:\net, so the file is found without any home. It
        // holds one alias with a domain suffix and one without.
        machine.environment[QStringLiteral("TNS_ADMIN")] = QStringLiteral("C:\\net");
        machine.addFile(QStringLiteral("C:\\net\\tnsnames.ora"),
            { QStringLiteral("PROD.WORLD = (DESCRIPTION = (ADDRESS = (HOST = a)))"),
                QStringLiteral("test = (DESCRIPTION=)") });
    }
    FakeOraclePlatform machine;
};

TEST_F(AliasList, WorldDomainIsCutFromAliases)
{
    // The setting is found despite the leading spaces, the mixed-case key and the spaces around
    // the value. world matches the .WORLD suffix without case, so the suffix is cut from
    // PROD.WORLD.
    machine.addFile(QStringLiteral("C:\\net\\sqlnet.ora"),
        { QStringLiteral("# comment"), QStringLiteral("  NAMES.Default_Domain = world ") });
    OracleHomes homes(machine);
    EXPECT_EQ(
        homes.GetTnsAliasList(), (QStringList { QStringLiteral("PROD"), QStringLiteral("test") }));
    EXPECT_EQ(homes.DefaultDomainValue(), QStringLiteral("world"));
}

TEST_F(AliasList, OtherDomainLeavesAliasesUnchanged)
{
    // A domain that is not an alias's suffix leaves that alias whole.
    machine.addFile(QStringLiteral("C:\\net\\sqlnet.ora"),
        { QStringLiteral("names.default_domain = example.com") });
    OracleHomes homes(machine);
    EXPECT_EQ(homes.GetTnsAliasList(),
        (QStringList { QStringLiteral("PROD.WORLD"), QStringLiteral("test") }));
}

TEST_F(AliasList, MissingDomainIsReadAgainNextTime)
{
    machine.addFile(QStringLiteral("C:\\net\\sqlnet.ora"), { QStringLiteral("sqlnet.x = 1") });
    OracleHomes homes(machine);
    // An empty domain is not cached, so the next call reads the rewritten file and finds WORLD.
    EXPECT_TRUE(homes.GetDefaultDomain().isEmpty());
    machine.addFile(
        QStringLiteral("C:\\net\\sqlnet.ora"), { QStringLiteral("names.default_domain=WORLD") });
    EXPECT_EQ(homes.GetDefaultDomain(), QStringLiteral("WORLD"));
    // Found once, it is kept.
    machine.addFile(QStringLiteral("C:\\net\\sqlnet.ora"), {});
    EXPECT_EQ(homes.GetDefaultDomain(), QStringLiteral("WORLD"));
}

TEST_F(AliasList, BuildPropagatesInitialisationErrorsAndGetSwallowsThem)
{
    // The initializer throws while the file is located. BuildTnsAliasList lets the exception out,
    // while GetTnsAliasList catches it and returns an empty list. A second object is used so the
    // first one's failed build cannot affect it.
    OracleHomes homes(machine);
    homes.setClientInitializer(
        []() -> OracleCapabilities { throw Exception(QStringLiteral("Initialization error")); });
    EXPECT_THROW(homes.BuildTnsAliasList(), Exception);
    OracleHomes other(machine);
    other.setClientInitializer(
        []() -> OracleCapabilities { throw Exception(QStringLiteral("Initialization error")); });
    EXPECT_TRUE(other.GetTnsAliasList().isEmpty());
}

TEST_F(AliasList, RebuildReadsTheFileAgain)
{
    // GetTnsAliasList builds the list on its first call and returns that list afterwards. Only an
    // explicit BuildTnsAliasList reads the rewritten file.
    OracleHomes homes(machine);
    EXPECT_EQ(homes.GetTnsAliasList().size(), 2);
    machine.addFile(QStringLiteral("C:\\net\\tnsnames.ora"), { QStringLiteral("ONLY = ()") });
    EXPECT_EQ(homes.GetTnsAliasList().size(), 2); // built once
    homes.BuildTnsAliasList();
    EXPECT_EQ(homes.GetTnsAliasList(), QStringList { QStringLiteral("ONLY") });
}

// Every alias of a large file is listed, once and sorted without case: merged into the list in
// one sort rather than one insert at a time.
TEST_F(AliasList, AFileOfManyAliasesListsEveryOne)
{
    QStringList lines { QStringLiteral("DEMO = (DESCRIPTION = (ADDRESS = (HOST = localhost)))") };
    // The aliases are written from 19999 down to 0 after DEMO, so an unsorted result would fail
    // both the first-element check and the order check. Compared without case, DEMO lands after
    // every alias entry because d follows a.
    for (int i = 19999; i >= 0; --i)
        lines << QStringLiteral("alias%1 = (DESCRIPTION = (ADDRESS = (HOST = h)))").arg(i);
    machine.addFile(QStringLiteral("C:\\net\\tnsnames.ora"), lines);
    OracleHomes homes(machine);
    const QStringList aliases = homes.GetTnsAliasList();
    ASSERT_EQ(aliases.size(), 20001);
    EXPECT_EQ(aliases.first(), QStringLiteral("alias0"));
    EXPECT_TRUE(aliases.contains(QStringLiteral("DEMO")));
    // Strictly increasing order also proves that no alias is listed twice.
    for (qsizetype i = 1; i < aliases.size(); ++i)
        ASSERT_LT(aliases[i - 1].compare(aliases[i], Qt::CaseInsensitive), 0) << i;
    EXPECT_TRUE(homes.TnsAliasWarnings().isEmpty());
}
