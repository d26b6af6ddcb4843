/*
 * Finds and reads the script files that a script runs. ResolveScriptFile turns a given name into
 * an existing file's path, also trying ".SQL" and ".sql" when the name has no extension. A name
 * with a slash is checked directly; otherwise the holding script's folder, the current directory
 * and the script path are searched in that order. ReadScriptText loads a file up to
 * MaxScriptFileSize and decodes it, and DirectoryOf gives a file's absolute folder with a trailing
 * slash.
 */
#include "script/ScriptFiles.h"

#include "classlib/FileTools.h"
#include "classlib/TextFile.h"
#include "script/KXException.h"
#include "script/StatementRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qd {

namespace {

bool hasExtension(const QString &name)
{
    // Only the last path part is checked, so "dir.v2/run" has no extension. With no slash,
    // lastIndexOf gives -1 and the search starts at 0.
    const qsizetype slash = name.lastIndexOf(u'/');
    return name.indexOf(u'.', slash + 1) >= 0;
}

} // namespace

QString SearchScriptFile(const QString &dirList, const QString &fileName)
{
    return FindFileOnPath(dirList, fileName);
}

QString ReadScriptText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EKXException(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // Read in chunks up to the bound: the size of a file of /proc or /sys says nothing.
    QByteArray bytes;
    // The file's stated size, bounded to 0..MaxScriptFileSize, sets the reserve. The extra byte
    // leaves room for the one that shows the file is too large.
    bytes.reserve(qsizetype(qBound<qint64>(0, file.size(), MaxScriptFileSize) + 1));
    char chunk[65536];
    // Reading stops once more than the limit has been read, so an endless file costs at most the
    // limit plus one chunk.
    while (bytes.size() <= MaxScriptFileSize) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0)
            throw EKXException(
                QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
        if (got == 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    if (bytes.size() > MaxScriptFileSize)
        throw EKXException(QStringLiteral("Script file \"%1\" is larger than %2 MB.")
                               .arg(fileName)
                               .arg(MaxScriptFileSize / (1024 * 1024)));
    return DecodeText(bytes);
}

QString DirectoryOf(const QString &filePath)
{
    // absolutePath resolves a relative path against the current directory: "/scripts/a.sql" gives
    // "/scripts/", and a root that already ends in "/" gets no second slash.
    QString dir = QFileInfo(filePath).absolutePath();
    if (!dir.endsWith(u'/'))
        dir += QLatin1Char('/');
    return dir;
}

QString ResolveScriptFile(TKXStatementKind kind, const QString &givenName,
    const QString &holdingDir, const QString &scriptPath)
{
    QString name = givenName.trimmed();
    // Backslashes become slashes, so names written with Windows separators are found the same way.
    name.replace(u'\\', u'/');
    if (kind == skRunScriptRelative && !QDir::isAbsolutePath(name))
        name = JoinDirectory(holdingDir, name);

    QStringList candidates { name };
    const bool plain = !hasExtension(name);
    if (plain)
        candidates << name + QStringLiteral(".SQL") << name + QStringLiteral(".sql");

    if (name.contains(u'/')) {
        for (const QString &candidate : std::as_const(candidates)) {
            const QFileInfo info(candidate);
            if (info.isFile())
                return QDir::cleanPath(info.absoluteFilePath());
        }
    } else {
        // The holding script's folder first: a script opened from a file finds its neighbours.
        const QString dirs = (holdingDir.isEmpty() ? QString() : holdingDir + QLatin1Char(';'))
            + QDir::currentPath() + QLatin1Char(';') + scriptPath;
        for (const QString &candidate : std::as_const(candidates)) {
            const QString found = SearchScriptFile(dirs, candidate);
            if (!found.isEmpty())
                return found;
        }
    }
    // The error names the first extended form tried when the name had no extension.
    const QString shown = plain ? name + QStringLiteral(".SQL") : name;
    throw EKXException(QStringLiteral("Could not find file %1.").arg(shown));
}

} // namespace qd
