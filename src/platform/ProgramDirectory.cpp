#include "platform/ProgramDirectory.h"

#include "classlib/Exception.h"
#include "classlib/TextFile.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qd {

namespace {

// The directory holds the security password's check value and the saved accounts: when the
// program makes it, it is its owner's alone. A directory that is there already keeps the modes
// its owner gave it and its contents; the files the program writes into it later are created
// owner-only (AddPrivateDirectory).
void makeDirectory(const QString &directory)
{
    const QByteArray name = QFile::encodeName(directory);
    if (QFileInfo(directory).isDir())
        return;
    const QString parent = QFileInfo(directory).absolutePath();
    if (!QDir().mkpath(parent))
        throw Exception(QStringLiteral("Cannot create the program directory ") + directory);
    if (::mkdir(name.constData(), 0700) != 0) {
        // Another copy starting at the same moment may have made it.
        if (errno == EEXIST && QFileInfo(directory).isDir())
            return;
        throw Exception(QStringLiteral("Cannot create the program directory %1: %2")
                            .arg(directory, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Whatever the umask: it made the directory, so it sets its mode.
    ::chmod(name.constData(), 0700);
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
    // Once per run and directory: the path is asked for every file the program opens.
    static QMutex mutex;
    static QSet<QString> known;
    QMutexLocker lock(&mutex);
    if (!known.contains(directory) || !QFileInfo(directory).isDir()) {
        makeDirectory(directory);
        AddPrivateDirectory(directory);
        known.insert(directory);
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
