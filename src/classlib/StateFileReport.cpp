/*
 * Keeps a process-wide registry, guarded by one mutex, of the files already reported and already
 * copied aside in this run. Entries are keyed by absolute path, so different spellings of the same
 * file count once. ReportStateFileOnce marks the file under the lock and calls the reporter, or
 * the log, after releasing it. CopyDamagedFileAside holds the lock through the whole copy, so
 * concurrent calls for one file make a single copy.
 */
#include "StateFileReport.h"

#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QtDebug>

namespace qd {

namespace {

struct Registry {
    QMutex mutex;
    StateFileReporter reporter;
    QSet<QString> reported;
    QSet<QString> copied;
};

Registry &registry()
{
    // A function-local static is built on first use, and C++ makes its construction thread-safe.
    static Registry instance;
    return instance;
}

QString key(const QString &fileName)
{
    // Made absolute, so "a.ini" and "./a.ini" share one entry.
    return QFileInfo(fileName).absoluteFilePath();
}

} // namespace

void SetStateFileReporter(StateFileReporter reporter)
{
    QMutexLocker lock(&registry().mutex);
    registry().reporter = std::move(reporter);
}

bool ReportStateFileOnce(const QString &fileName, const QString &message)
{
    StateFileReporter reporter;
    {
        QMutexLocker lock(&registry().mutex);
        if (registry().reported.contains(key(fileName)))
            return false;
        // Marked before reporting, so a read that runs while the reporter shows its message
        // already gets false.
        registry().reported.insert(key(fileName));
        // The reporter is copied under the lock, so a concurrent SetStateFileReporter cannot
        // change it during the call.
        reporter = registry().reporter;
    }
    // Called outside the lock: a reporter may show a dialog whose event loop reads files.
    if (reporter)
        reporter(message);
    else
        qWarning().noquote() << message;
    return true;
}

QString CopyDamagedFileAside(const QString &fileName)
{
    QMutexLocker lock(&registry().mutex);
    if (registry().copied.contains(key(fileName)))
        return QString();
    QString copy = fileName + QStringLiteral(".damaged");
    // With "x.ini.damaged" and "x.ini.damaged.2" present, the copy becomes "x.ini.damaged.3".
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = fileName + QStringLiteral(".damaged.%1").arg(n);
    // QFile::copy keeps the original's permissions, so a private file stays private.
    QFile source(fileName);
    if (!source.copy(copy))
        throw Exception(QStringLiteral("Cannot copy the damaged file \"%1\" to \"%2\". %3")
                            .arg(fileName, copy, source.errorString()));
    // Recorded only after a successful copy, so a failed copy is tried again on the next call.
    registry().copied.insert(key(fileName));
    return copy;
}

} // namespace qd
