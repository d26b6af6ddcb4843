/*
 * Locates the installed Oracle client from the local-machine registry and builds the paths that
 * depend on it. It lists the Oracle homes and picks one: first by a requested name, then by the
 * earliest position of its library directory in PATH, else the last home. From that home it picks
 * a client library and finds the tnsnames.ora file, the default domain and the alias list. Most
 * results are cached in members. FindOracleHomeKey fills m_oracleHomeKey, which later steps read.
 * forgetAfterUnload clears the home key, home directory and default domain, plus a home name or
 * library this code chose itself; it keeps one that was set from outside.
 */
#include "oracle/OracleHomes.h"

#include "oracle/TnsNames.h"
#include "platform/CommandLine.h"

#include <algorithm>

namespace qd {

namespace {
constexpr auto LocalMachine = OraclePlatform::RegistryRoot::LocalMachine;
const QString OracleRootKey = QStringLiteral("SOFTWARE\\ORACLE");
const QString OracleHomeValue = QStringLiteral("ORACLE_HOME");
// The numbered keys HOME0 to HOME999 are probed. The scan stops here even when fewer named homes
// than HOME_COUNTER were found.
constexpr int MaxHomeNumber = 999;
} // namespace

OracleHomes::OracleHomes(OraclePlatform &platform)
    : m_platform(platform)
    , m_layout(platform.layout())
{
}

void OracleHomes::setClientInitializer(std::function<OracleCapabilities()> initializer)
{
    m_clientInitializer = std::move(initializer);
}

QString OracleHomes::GetCommandLineValue(const QString &name) const
{
    return CommandLine(m_platform.commandLineParameters()).value(name);
}

QString OracleHomes::ReadRegistryString(const QString &key, const QString &valueName) const
{
    return m_platform.readRegistryString(LocalMachine, key, valueName);
}

QStringList OracleHomes::ListRegistrySubKeys(const QString &key) const
{
    return m_platform.listRegistrySubKeys(LocalMachine, key);
}

// A separator is added only between a non-empty path and a part, and only if the path does not
// already end in one. With a backslash separator, "C:\ora" or "C:\ora\" plus "bin" both give
// "C:\ora\bin", and an empty path gives just "bin".
void OracleHomes::AppendPathPart(QString &path, const QString &part) const
{
    if (!path.isEmpty() && !path.endsWith(m_layout.separator))
        path += m_layout.separator;
    path += part;
}

// Lines are joined with CRLF, with none before the first line.
void OracleHomes::AddDiagnosticLine(const QString &line)
{
    if (!m_diagnosticLog.isEmpty())
        m_diagnosticLog += QLatin1String("\r\n");
    m_diagnosticLog += line;
}

// Keeps m_oracleHomeList sorted by name without case, using a binary search for the insert point.
// A name that equals an existing one without case is dropped. Numbered homes are added first, so
// they win over KEY_ entries of the same name.
void OracleHomes::addHome(const QString &name, int number)
{
    const auto less = [](const OracleHomeEntry &entry, const QString &value) {
        return entry.name.compare(value, Qt::CaseInsensitive) < 0;
    };
    const auto it = std::lower_bound(m_oracleHomeList.begin(), m_oracleHomeList.end(), name, less);
    if (it != m_oracleHomeList.end() && it->name.compare(name, Qt::CaseInsensitive) == 0)
        return; // the first home of a name stays
    m_oracleHomeList.insert(it, OracleHomeEntry { name, number });
}

// Uses two sources. The numbered HOMEn keys are read only when ALL_HOMES\HOME_COUNTER parses as an
// integer; KEY_<name> subkeys of SOFTWARE\ORACLE are read always and get number -1.
void OracleHomes::BuildOracleHomeList()
{
    m_oracleHomeList.clear();
    bool counted = false;
    const int counter = ReadRegistryString(
        QStringLiteral("SOFTWARE\\ORACLE\\ALL_HOMES"), QStringLiteral("HOME_COUNTER"))
                            .trimmed()
                            .toInt(&counted);
    if (counted) {
        // A counter of zero or below still looks for one home. With a counter of 2 where only
        // HOME0 and HOME3 have names, the loop stops after i = 3.
        int wanted = std::max(counter, 1);
        for (int i = 0; i <= MaxHomeNumber && wanted > 0; ++i) {
            const QString name
                = ReadRegistryString(QStringLiteral("SOFTWARE\\ORACLE\\HOME") + QString::number(i),
                    QStringLiteral("ORACLE_HOME_NAME"));
            if (!name.isEmpty()) {
                addHome(name, i);
                --wanted;
            }
        }
    }
    for (const QString &subKey : ListRegistrySubKeys(OracleRootKey)) {
        // The prefix is compared in upper case, so any case matches. The number -1 makes homeKey
        // rebuild the KEY_ path from the name.
        if (subKey.left(4).toUpper() == QLatin1String("KEY_"))
            addHome(subKey.mid(4), -1);
    }
}

QString OracleHomes::homeKey(const OracleHomeEntry &entry) const
{
    if (entry.number >= 0)
        return QStringLiteral("SOFTWARE\\ORACLE\\HOME") + QString::number(entry.number);
    return QStringLiteral("SOFTWARE\\ORACLE\\KEY_") + entry.name;
}

// Returns the cached key once it is set. The order of choice is: the home named by the ORACLEHOME
// command-line value, then the home named by m_oracleHomeName, then the PATH match, then the last
// home in sorted order. Any choice whose key has no ORACLE_HOME value falls back to
// SOFTWARE\ORACLE.
QString OracleHomes::FindOracleHomeKey()
{
    if (!m_oracleHomeKey.isEmpty())
        return m_oracleHomeKey;

    BuildOracleHomeList();
    QString result;
    if (m_oracleHomeList.isEmpty()) {
        result = OracleRootKey;
    } else {
        QString wanted = GetCommandLineValue(QStringLiteral("ORACLEHOME")).toUpper();
        if (wanted.isEmpty())
            wanted = m_oracleHomeName.toUpper();
        // The flag is reset here and set only when an empty name is filled from the choice. This
        // way forgetAfterUnload clears only a name this method picked.
        m_oracleHomeNameAutoChosen = false;

        const QString pathUpper = m_platform.environmentValue(QStringLiteral("PATH")).toUpper();
        // Positions are 1-based, and a later entry replaces the current one only at a strictly
        // smaller position, so ties keep the earlier entry. With PATH "C:\A\BIN;C:\B\BIN", home A
        // (position 1) beats home B (position 10).
        qsizetype bestPos = pathUpper.size();
        QString resultName;
        bool matchedByName = false;
        for (const OracleHomeEntry &entry : std::as_const(m_oracleHomeList)) {
            const QString key = homeKey(entry);
            // A name match ends the search at once and overrides any PATH match found for an
            // earlier entry.
            if (!wanted.isEmpty() && entry.name.toUpper() == wanted) {
                result = key;
                resultName = entry.name;
                matchedByName = true;
                break;
            }
            QString bin = ReadRegistryString(key, OracleHomeValue);
            if (bin.isEmpty())
                continue;
            AppendPathPart(bin, m_layout.libraryDirectory);
            const qsizetype pos = pathUpper.indexOf(bin.toUpper()) + 1; // 1-based, 0: absent
            if (pos > 0 && pos < bestPos) {
                result = key;
                resultName = entry.name;
                bestPos = pos;
            }
        }
        if (result.isEmpty() && !matchedByName) {
            result = homeKey(m_oracleHomeList.last());
            resultName = m_oracleHomeList.last().name;
        }
        if (m_oracleHomeName.isEmpty()) {
            m_oracleHomeName = resultName;
            m_oracleHomeNameAutoChosen = true;
        }
    }
    // This check runs on every branch, including the empty-list one, where result already holds
    // the root key.
    if (ReadRegistryString(result, OracleHomeValue).isEmpty())
        result = OracleRootKey;
    m_oracleHomeKey = result;
    return m_oracleHomeKey;
}

QString OracleHomes::GetOracleHomeDir()
{
    return ReadRegistryString(FindOracleHomeKey(), OracleHomeValue);
}

bool OracleHomes::isPrimaryLibrary(const QString &fileName) const
{
    // Names are compared without case only for the Windows naming.
    const auto sensitivity = m_layout.naming == ClientLibraryLayout::Naming::Windows
        ? Qt::CaseInsensitive
        : Qt::CaseSensitive;
    return fileName.compare(m_layout.primaryLibrary, sensitivity) == 0;
}

// For the Windows naming, the digits after "ora" or "oraNT" and before the first dot become the
// decimals of "0.": ora805.dll gives 0.805 and oraNT73.dll gives 0.73. Otherwise, the parts after
// the primary library name and a dot are weighted by powers of 1/1000: ".11.1" gives 11.001. More
// than three parts, a part of 1000 or more, or a total of zero give no version.
std::optional<double> OracleHomes::candidateVersion(const QString &fileName) const
{
    auto allDigits = [](const QString &s) {
        // At most nine ASCII digits are allowed, which keeps toInt within int range.
        return !s.isEmpty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](QChar c) {
            return c.isDigit() && c.unicode() < 128;
        });
    };
    if (m_layout.naming == ClientLibraryLayout::Naming::Windows) {
        // ora<digits>.dll or oraNT<digits>.dll; the digits are the decimals of "0.".
        qsizetype start = 3;
        // The first three characters are skipped without being checked. The "NT" test ignores
        // case.
        if (fileName.mid(3, 2).toUpper() == QLatin1String("NT"))
            start = 5;
        const qsizetype dot = fileName.indexOf(QLatin1Char('.'), start);
        // When there is no dot, the rest of the name is used.
        const QString digits = fileName.mid(start, dot < 0 ? -1 : dot - start);
        if (!allDigits(digits))
            return std::nullopt;
        const double version = (QStringLiteral("0.") + digits).toDouble();
        return version > 0 ? std::optional<double>(version) : std::nullopt;
    }
    // libclntsh.so.<major>[.<minor>[.<patch>]]
    const QString prefix = m_layout.primaryLibrary + QLatin1Char('.');
    if (!fileName.startsWith(prefix))
        return std::nullopt;
    const QStringList parts = fileName.mid(prefix.size()).split(QLatin1Char('.'));
    if (parts.size() > 3)
        return std::nullopt;
    double version = 0;
    double scale = 1;
    for (const QString &part : parts) {
        if (!allDigits(part) || part.toInt() >= 1000)
            return std::nullopt;
        version += part.toInt() * scale;
        scale /= 1000;
    }
    return version > 0 ? std::optional<double>(version) : std::nullopt;
}

// Returns full paths: the primary library first if it exists, then each wildcard match that is not
// the primary and yields a version, in listFiles order. An empty home directory gives an empty
// list. The call also stores m_oracleHomeDir.
QStringList OracleHomes::ListClientDllCandidates(bool log)
{
    QStringList candidates;
    m_oracleHomeDir = GetOracleHomeDir();
    if (m_oracleHomeDir.isEmpty())
        return candidates;
    QString dir = m_oracleHomeDir;
    // The separator appended after the library directory lets dir plus a file name form a path
    // directly.
    AppendPathPart(dir, m_layout.libraryDirectory + m_layout.separator);
    if (m_platform.fileExists(dir + m_layout.primaryLibrary)) {
        if (log)
            AddDiagnosticLine(QStringLiteral("Found: ") + m_layout.primaryLibrary);
        candidates.append(dir + m_layout.primaryLibrary);
    }
    for (const QString &name : m_platform.listFiles(dir, m_layout.candidateWildcard)) {
        if (isPrimaryLibrary(name) || !candidateVersion(name))
            continue;
        if (log)
            AddDiagnosticLine(QStringLiteral("Found: ") + name);
        candidates.append(dir + name);
    }
    return candidates;
}

// The OCIDLL command-line value overrides any choice. A library already in m_ociDll is kept
// without a search. Otherwise the primary library wins as soon as it is reached; it comes first in
// the list. Failing that, the highest version wins: ora73.dll (0.73) loses to ora805.dll (0.805).
int OracleHomes::ChooseClientDll()
{
    // Set only when this call chooses, so forgetAfterUnload keeps a forced library.
    m_clientDllAutoChosen = false;
    const QString forced = GetCommandLineValue(QStringLiteral("OCIDLL"));
    if (!forced.isEmpty())
        m_ociDll = forced;
    if (!m_ociDll.isEmpty()) {
        AddDiagnosticLine(QStringLiteral("OCIDLL forced to ") + m_ociDll);
        return crChosen;
    }

    m_oracleHomeDir = GetOracleHomeDir();
    AddDiagnosticLine(QStringLiteral("OracleHomeKey: ") + m_oracleHomeKey);
    AddDiagnosticLine(QStringLiteral("OracleHomeDir: ") + m_oracleHomeDir);
    const QStringList candidates = ListClientDllCandidates(true);
    if (m_oracleHomeDir.isEmpty()) {
        if (m_layout.fallbackLibrary.isEmpty())
            return crNoHomeDirectory;
        // No home: leave the search to the system loader (an Instant Client on its path).
        m_ociDll = m_layout.fallbackLibrary;
        m_clientDllAutoChosen = true;
        AddDiagnosticLine(QStringLiteral("Using: ") + m_ociDll);
        return crChosen;
    }

    // candidateVersion never returns zero or less, so any versioned candidate beats the starting
    // value.
    double best = 0.0;
    for (const QString &candidate : candidates) {
        const QString name = candidate.mid(candidate.lastIndexOf(m_layout.separator) + 1);
        if (isPrimaryLibrary(name)) {
            m_ociDll = candidate;
            m_clientDllAutoChosen = true;
            break;
        }
        const std::optional<double> version = candidateVersion(name);
        if (version && *version > best) {
            best = *version;
            m_ociDll = candidate;
            m_clientDllAutoChosen = true;
        }
    }
    if (m_ociDll.isEmpty())
        return crNoCandidate;
    AddDiagnosticLine(QStringLiteral("Using: ") + m_ociDll);
    return crChosen;
}

// Returns the cached path once it is set. The directory comes from the first non-empty source:
// TNS_ADMIN in the environment, then in the home key, then in SOFTWARE\ORACLE (skipped when the
// home key is that root), then NET80 or NET20 plus "Admin", and finally ORACLE_HOME plus an admin
// directory. If every source is empty, the result is the bare "tnsnames.ora".
QString OracleHomes::FindTnsNamesFile()
{
    if (!m_tnsNamesPath.isEmpty())
        return m_tnsNamesPath;

    // Called for its side effect of filling m_oracleHomeKey, which the following reads use.
    FindOracleHomeKey();
    const OracleCapabilities capabilities
        = m_clientInitializer ? m_clientInitializer() : OracleCapabilities();

    QString path = m_platform.environmentValue(QStringLiteral("TNS_ADMIN"));
    if (path.isEmpty())
        path = ReadRegistryString(m_oracleHomeKey, QStringLiteral("TNS_ADMIN"));
    if (path.isEmpty() && m_oracleHomeKey.compare(OracleRootKey, Qt::CaseInsensitive) != 0)
        path = ReadRegistryString(OracleRootKey, QStringLiteral("TNS_ADMIN"));
    if (path.isEmpty()) {
        path = ReadRegistryString(m_oracleHomeKey,
            capabilities.OCI8Available ? QStringLiteral("NET80") : QStringLiteral("NET20"));
        if (!path.isEmpty()) {
            AppendPathPart(path, QStringLiteral("Admin"));
        } else {
            path = ReadRegistryString(m_oracleHomeKey, OracleHomeValue);
            AppendPathPart(path,
                capabilities.OCI8Available && !capabilities.OCI81Available
                    ? m_layout.net80AdminDirectory
                    : m_layout.networkAdminDirectory);
        }
    }
    AppendPathPart(path, QStringLiteral("tnsnames.ora"));
    m_tnsNamesPath = path;
    return m_tnsNamesPath;
}

// sqlnet.ora is looked for beside tnsnames.ora, cutting at the later of the layout separator and
// '/'. With neither present, the cut is -1 and the name is used alone. Only a non-empty domain is
// cached, so an empty one is looked up again on each call.
QString OracleHomes::GetDefaultDomain()
{
    if (!m_defaultDomain.isEmpty())
        return m_defaultDomain;
    const QString tnsNames = FindTnsNamesFile();
    qsizetype cut = tnsNames.lastIndexOf(m_layout.separator);
    cut = std::max(cut, tnsNames.lastIndexOf(QLatin1Char('/')));
    const QString file = tnsNames.left(cut + 1) + QStringLiteral("sqlnet.ora");
    if (m_platform.fileExists(file))
        m_defaultDomain = TnsNames::defaultDomainFromLines(m_platform.readTextLines(file));
    return m_defaultDomain;
}

void OracleHomes::ParseTnsNamesFile(const QString &fileName)
{
    TnsNames parser(
        [this](const QString &path) -> std::optional<QStringList> {
            if (!m_platform.fileExists(path))
                return std::nullopt;
            return m_platform.readTextLines(path);
        },
        GetDefaultDomain());
    // Merged in one sort: inserting each alias into its sorted place moved the list once per
    // alias, time growing with the square of a large file's aliases. The first of names equal
    // without case stays, as an insert into the sorted list keeps it.
    m_tnsAliasList += parser.parseFile(fileName);
    const auto less
        = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    std::stable_sort(m_tnsAliasList.begin(), m_tnsAliasList.end(), less);
    m_tnsAliasList.erase(std::unique(m_tnsAliasList.begin(), m_tnsAliasList.end(),
                             [](const QString &a, const QString &b) {
                                 return a.compare(b, Qt::CaseInsensitive) == 0;
                             }),
        m_tnsAliasList.end());
    // Warnings are kept once each, compared exactly.
    for (const QString &warning : parser.warnings()) {
        if (!m_tnsAliasWarnings.contains(warning))
            m_tnsAliasWarnings.append(warning);
    }
}

void OracleHomes::BuildTnsAliasList()
{
    m_tnsAliasList.clear();
    m_tnsAliasWarnings.clear();
    // The flag is set before parsing, so a parse that throws is not retried on the next
    // GetTnsAliasList call. Aliases merged before the throw stay.
    m_tnsAliasListBuilt = true;
    ParseTnsNamesFile(FindTnsNamesFile());
}

QStringList OracleHomes::GetTnsAliasList()
{
    if (!m_tnsAliasListBuilt) {
        try {
            BuildTnsAliasList();
        } catch (...) {
            // The logon window lists what could be read; an unreadable configuration
            // leaves the list (partly) empty rather than failing the window.
        }
    }
    return m_tnsAliasList;
}

// The tnsnames path and the alias list are kept.
void OracleHomes::forgetAfterUnload()
{
    if (m_clientDllAutoChosen)
        m_ociDll.clear();
    if (m_oracleHomeNameAutoChosen)
        m_oracleHomeName.clear();
    m_clientDllAutoChosen = false;
    m_oracleHomeNameAutoChosen = false;
    m_defaultDomain.clear();
    m_oracleHomeKey.clear();
    m_oracleHomeDir.clear();
}

} // namespace qd
