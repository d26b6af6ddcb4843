#include "TextFile.h"

#include "Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>

namespace qd {

QByteArray ReadFileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    return bytes;
}

QStringList ReadSmallTextLines(const QString &fileName, qint64 maxBytes)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists())
        return {};
    if (!info.isFile())
        throw Exception(QStringLiteral("Cannot read %1: it is not a file.").arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    // Read one byte past the limit: the size seen before opening may have changed since.
    const QByteArray data = file.read(maxBytes + 1);
    if (data.size() > maxBytes)
        throw Exception(QStringLiteral("Cannot read %1: the file is larger than %2 bytes.")
                            .arg(fileName)
                            .arg(maxBytes));
    QStringList lines = QString::fromUtf8(data).split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString DecodeText(const QByteArray &bytes)
{
    // Stateless, so that a sequence cut off at the end of the file is an error (the text is then
    // Latin-1) instead of state the decoder keeps and drops with the last bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

namespace {

// Passes every write on to the save file and remembers the first that did not write everything,
// so that no producer can lose a failure by ignoring write()'s count.
class CheckedWriteDevice : public QIODevice {
public:
    explicit CheckedWriteDevice(QSaveFile &file)
        : m_file(file)
    {
    }

    const QString &Failure() const { return m_failure; }

    bool seek(qint64 pos) override
    {
        if (!m_failure.isEmpty())
            return false;
        // Writes after a failed seek would land in the wrong place: the file is not replaced.
        if (!m_file.seek(pos) || !QIODevice::seek(pos)) {
            m_failure = QStringLiteral("Cannot seek to %1. %2").arg(pos).arg(m_file.errorString());
            return false;
        }
        return true;
    }
    qint64 size() const override { return m_file.size(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        if (!m_failure.isEmpty())
            return -1;
        const qint64 written = m_file.write(data, length);
        if (written == length)
            return written;
        if (written < 0 || m_file.error() != QFileDevice::NoError)
            m_failure = m_file.errorString();
        else
            m_failure
                = QStringLiteral("Only %1 of %2 bytes could be written.").arg(written).arg(length);
        setErrorString(m_failure);
        return -1;
    }

private:
    QSaveFile &m_file;
    QString m_failure;
};

[[noreturn]] void raiseWriteError(
    const QString &what, const QString &fileName, const QString &reason)
{
    throw EFileWriteError(
        QStringLiteral("Cannot %1 file \"%2\". %3").arg(what, fileName, reason), reason);
}

QMutex privateDirectoriesMutex;
QStringList privateDirectories;

bool inPrivateDirectory(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QMutexLocker lock(&privateDirectoriesMutex);
    for (const QString &directory : privateDirectories) {
        if (path.startsWith(directory + u'/'))
            return true;
    }
    return false;
}

} // namespace

void AddPrivateDirectory(const QString &directory)
{
    const QString path = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    QMutexLocker lock(&privateDirectoriesMutex);
    if (!privateDirectories.contains(path))
        privateDirectories.append(path);
}

void WriteFileAtomically(const QString &fileName, const std::function<void(QIODevice &)> &produce)
{
    const bool newPrivateFile = !QFileInfo::exists(fileName) && inPrivateDirectory(fileName);
    QSaveFile file(fileName);
    // Unbuffered, so a short write shows in write()'s count at once: a buffered QSaveFile can
    // commit a truncated file when its last flush writes only part.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        raiseWriteError(QStringLiteral("create"), fileName, file.errorString());
    // QSaveFile copies the old file's permissions to the new one; the rename keeps them.
    CheckedWriteDevice device(file);
    device.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // An exception leaves the temporary file to QSaveFile, which removes it. One that follows a
    // failed write is most likely the producer giving up on it: the write failure is the news.
    try {
        produce(device);
    } catch (...) {
        if (device.Failure().isEmpty())
            throw;
        raiseWriteError(QStringLiteral("write"), fileName, device.Failure());
    }
    if (!device.Failure().isEmpty()) {
        file.cancelWriting();
        raiseWriteError(QStringLiteral("write"), fileName, device.Failure());
    }
    if (!file.commit())
        raiseWriteError(QStringLiteral("write"), fileName, file.errorString());
    // Its directory is owner-only, so nobody else could reach it in the meantime.
    if (newPrivateFile)
        QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void WriteFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    WriteFileAtomically(fileName, [&bytes](QIODevice &device) { device.write(bytes); });
}

} // namespace qd
