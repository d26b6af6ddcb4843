#include "shell/FilesToOpen.h"

#include "oracle/ScreenServices.h"

#include <QFile>
#include <QFileInfo>

namespace qd {

namespace {

// More failures than this are told by reason rather than one line each.
constexpr qsizetype LinesOfOneEach = 12;

} // namespace

QString FileOpenProblem(const QString &fileName, qint64 maxBytes)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return info.isSymLink() ? QStringLiteral("it is a link to a file that does not exist")
                                : QStringLiteral("it does not exist");
    if (info.isDir())
        return QStringLiteral("it is a directory");
    // A device or a pipe has no text to edit, and a save would write into it.
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    if (maxBytes >= 0 && info.size() > maxBytes)
        return QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return QString();
}

EFileNotOpened::EFileNotOpened(const QString &fileName, const QString &reason)
    : Exception(QStringLiteral("Cannot open \"%1\": %2.").arg(fileName, reason))
    , m_fileName(fileName)
    , m_reason(reason)
{
}

void CheckFileToOpen(const QString &fileName, qint64 maxBytes)
{
    if (const QString problem = FileOpenProblem(fileName, maxBytes); !problem.isEmpty())
        throw EFileNotOpened(fileName, problem);
}

QString FilesNotOpenedMessage(const QList<FileNotOpened> &failures)
{
    if (failures.isEmpty())
        return QString();
    if (failures.size() == 1)
        return QStringLiteral("Cannot open \"%1\": %2.")
            .arg(failures.first().fileName, failures.first().reason);
    QString message = QStringLiteral("%1 files could not be opened:\n").arg(failures.size());
    if (failures.size() <= LinesOfOneEach) {
        for (const FileNotOpened &failure : failures)
            message += QStringLiteral("\n%1: %2").arg(failure.fileName, failure.reason);
        return message;
    }
    // The reasons in the order they were met, each with its files.
    QStringList reasons;
    QList<QStringList> names;
    for (const FileNotOpened &failure : failures) {
        qsizetype at = reasons.indexOf(failure.reason);
        if (at < 0) {
            at = reasons.size();
            reasons.append(failure.reason);
            names.append(QStringList());
        }
        names[at].append(failure.fileName);
    }
    for (qsizetype k = 0; k < reasons.size(); ++k) {
        message += QStringLiteral("\n%1 (%2):").arg(reasons[k]).arg(names[k].size());
        // By directory, each named once: the names of one hand-over mostly share it.
        QStringList directories;
        QList<QStringList> inDirectory;
        for (const QString &name : std::as_const(names[k])) {
            const QFileInfo info(name);
            qsizetype at = directories.indexOf(info.path());
            if (at < 0) {
                at = directories.size();
                directories.append(info.path());
                inDirectory.append(QStringList());
            }
            inDirectory[at].append(info.fileName());
        }
        for (qsizetype d = 0; d < directories.size(); ++d)
            message += QStringLiteral("\nin %1: %2")
                           .arg(directories[d], inDirectory[d].join(QStringLiteral(", ")));
        message += u'\n';
    }
    message.chop(1);
    return message;
}

QList<FileNotOpened> OpenEachFile(
    const QStringList &files, const std::function<void(const QString &fileName)> &open)
{
    QList<FileNotOpened> failures;
    for (const QString &file : files) {
        try {
            open(file);
        } catch (const EFileNotOpened &e) {
            failures.append({ file, e.Reason() });
        } catch (...) {
            // Any other failure in its own words; the box names the file in front of them.
            QString reason = ExceptionMessage(std::current_exception());
            if (reason.endsWith(u'.'))
                reason.chop(1);
            failures.append({ file, reason });
        }
    }
    return failures;
}

} // namespace qd
