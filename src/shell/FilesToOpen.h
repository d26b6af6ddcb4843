#pragma once

#include "classlib/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qd {

// Why fileName cannot be opened as a document ("it does not exist", "it is a directory", "it is
// not a regular file", the system's reason it cannot be read, or, with maxBytes of 0 or more,
// that it is larger than that), or an empty string when it can. Looked at before a window is
// made for the file, so that a file that does not open leaves no empty window behind.
QString FileOpenProblem(const QString &fileName, qint64 maxBytes = -1);

// A file refused before anything was opened for it.
class EFileNotOpened : public Exception {
public:
    EFileNotOpened(const QString &fileName, const QString &reason);
    const QString &FileName() const { return m_fileName; }
    const QString &Reason() const { return m_reason; }

private:
    QString m_fileName;
    QString m_reason;
};

// Raises EFileNotOpened when FileOpenProblem finds one.
void CheckFileToOpen(const QString &fileName, qint64 maxBytes = -1);

struct FileNotOpened {
    QString fileName;
    QString reason;
};

// One message for the files of one hand-over that did not open, each named with its reason.
// A long list is told by reason, the names of each reason together, so that the box still fits
// on the screen.
QString FilesNotOpenedMessage(const QList<FileNotOpened> &failures);

// Opens each of files in order with open; one that fails does not stop the others. Returns the
// failures, each with the reason open raised.
QList<FileNotOpened> OpenEachFile(
    const QStringList &files, const std::function<void(const QString &fileName)> &open);

} // namespace qd
