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

TAtomicFile::TAtomicFile(const QString &fileName)
    : m_file(std::make_unique<QSaveFile>(fileName))
    , m_newPrivateFile(!QFileInfo::exists(fileName) && inPrivateDirectory(fileName))
{
}

// An uncommitted save file removes its temporary file: the target stays as it was.
TAtomicFile::~TAtomicFile() = default;

bool TAtomicFile::open(OpenMode mode)
{
    // Unbuffered, so a short write shows in write()'s count at once: a buffered QSaveFile can
    // commit a truncated file when its last flush writes only part. QSaveFile copies the old
    // file's permissions to the new one; the rename keeps them.
    if (!(mode & WriteOnly) || (mode & ReadOnly)
        || !m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setErrorString(m_file->errorString());
        return false;
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool TAtomicFile::seek(qint64 pos)
{
    if (!m_failure.isEmpty())
        return false;
    // Writes after a failed seek would land in the wrong place: the file is not replaced.
    if (!m_file->seek(pos) || !QIODevice::seek(pos)) {
        m_failure = QStringLiteral("Cannot seek to %1. %2").arg(pos).arg(m_file->errorString());
        setErrorString(m_failure);
        return false;
    }
    return true;
}

qint64 TAtomicFile::size() const
{
    return m_file->size();
}

qint64 TAtomicFile::writeData(const char *data, qint64 length)
{
    if (!m_failure.isEmpty())
        return -1;
    const qint64 written = m_file->write(data, length);
    if (written == length)
        return written;
    if (written < 0 || m_file->error() != QFileDevice::NoError)
        m_failure = m_file->errorString();
    else
        m_failure
            = QStringLiteral("Only %1 of %2 bytes could be written.").arg(written).arg(length);
    setErrorString(m_failure);
    return -1;
}

bool TAtomicFile::Commit()
{
    close();
    if (!m_failure.isEmpty()) {
        m_file->cancelWriting();
        return false;
    }
    if (!m_file->commit()) {
        m_failure = m_file->errorString();
        setErrorString(m_failure);
        return false;
    }
    // Its directory is owner-only, so nobody else could reach it in the meantime.
    if (m_newPrivateFile)
        QFile::setPermissions(m_file->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void TAtomicFile::Cancel()
{
    close();
    m_file->cancelWriting();
}

void WriteFileAtomically(const QString &fileName, const std::function<void(QIODevice &)> &produce)
{
    TAtomicFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        raiseWriteError(QStringLiteral("create"), fileName, file.errorString());
    // An exception leaves the temporary file to the save file, which removes it. One that
    // follows a failed write is most likely the producer giving up on it: the write failure is
    // the news.
    try {
        produce(file);
    } catch (...) {
        if (file.Failure().isEmpty())
            throw;
        raiseWriteError(QStringLiteral("write"), fileName, file.Failure());
    }
    if (!file.Commit())
        raiseWriteError(QStringLiteral("write"), fileName, file.Failure());
}

void WriteFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    WriteFileAtomically(fileName, [&bytes](QIODevice &device) { device.write(bytes); });
}

} // namespace qd
