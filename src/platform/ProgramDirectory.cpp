#include "platform/ProgramDirectory.h"

#include "classlib/Exception.h"
#include "classlib/TextFile.h"
#include "platform/Environment.h"

#include <QDir>
#include <QDirIterator>
#include <QMutex>
#include <QSet>

#include <sys/stat.h>

namespace qd {

namespace {

// Removes group and other access from path; symbolic links are left alone, since chmod would
// change what they point to, which may lie outside the directory.
void makeOwnerOnly(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (lstat(name.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return;
    if ((info.st_mode & 077) != 0)
        chmod(name.constData(), info.st_mode & 07700);
}

// The directory holds the security password's check value and the saved accounts: it and
// everything in it are for its owner alone, also when an earlier version made them readable.
void makePrivate(const QString &directory)
{
    makeOwnerOnly(directory);
    QDirIterator entries(directory,
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (entries.hasNext())
        makeOwnerOnly(entries.next());
    AddPrivateDirectory(directory);
}

} // namespace

QString ProgramDirectory::location(const Environment &environment)
{
    const QString home = environment.value(QStringLiteral("QD_HOME"));
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    QString userHome = environment.value(QStringLiteral("HOME"));
    if (userHome.isEmpty())
        userHome = QDir::homePath();
    return QDir::cleanPath(userHome + QStringLiteral("/.config/QuarloDesk"));
}

QString ProgramDirectory::path(const Environment &environment)
{
    const QString directory = location(environment);
    if (!QDir().mkpath(directory))
        throw Exception(QStringLiteral("Cannot create the program directory ") + directory);
    // Once per run and directory: the path is asked for every file the program opens.
    static QMutex mutex;
    static QSet<QString> madePrivate;
    QMutexLocker lock(&mutex);
    if (!madePrivate.contains(directory)) {
        makePrivate(directory);
        madePrivate.insert(directory);
    }
    return directory;
}

QString ProgramDirectory::path()
{
    return path(Environment::process());
}

QString ProgramDirectory::filePath(const QString &fileName)
{
    return QDir(path()).filePath(fileName);
}

} // namespace qd
