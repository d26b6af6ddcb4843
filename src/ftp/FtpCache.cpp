#include "ftp/FtpCache.h"

#include "classlib/Exception.h"
#include "classlib/TextFile.h"
#include "ftp/FtpFileInfoList.h"
#include "ftp/FtpNames.h"
#include "ftp/FtpUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QStringDecoder>

namespace qd {

namespace {

// A cache file is our own small text; anything far larger is not one of ours.
constexpr qint64 MaxCacheFileBytes = 64 * 1024 * 1024;
constexpr int LinesPerEntry = 8;

struct CacheModule {
    QMutex mutex;
    bool started = false;
    QString folder;
    qint64 today = 0;
};

CacheModule &module()
{
    static CacheModule instance;
    return instance;
}

QString cacheFolderLocation()
{
    const QString home = qEnvironmentVariable("QD_HOME");
    const QString base
        = !home.isEmpty() ? home : QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return QDir::cleanPath(base + QStringLiteral("/ftpcache")) + QLatin1Char('/');
}

// Creates the folder when it is missing; only its owner may look into it. An existing folder is
// left as its owner set it.
bool makeCacheFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(
        folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void startLocked(CacheModule &m)
{
    m.folder = cacheFolderLocation();
    makeCacheFolder(m.folder);
    m.today = DateToDayNumber(FtpCurrentDate());
    m.started = true;
}

CacheModule &startedModule()
{
    CacheModule &m = module();
    QMutexLocker lock(&m.mutex);
    if (!m.started)
        startLocked(m);
    return m;
}

bool isExpired(const QFileInfo &info, int days)
{
    if (days <= 0)
        return false;
    return DateToDayNumber(info.lastModified().date()) + days <= FtpCacheToday();
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A name that could not have come from a listing: the file is not one of ours.
bool isForeignName(const QString &name)
{
    if (name.isEmpty())
        return true;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/'))
            return true;
    }
    return false;
}

} // namespace

bool ReadListingCache(const QByteArray &bytes, TMFtpFileInfoList &list)
{
    // Read into a list of its own: a file that fails halfway leaves the caller's list alone.
    TMFtpFileInfoList loaded;
    if (bytes.size() > MaxCacheFileBytes)
        return false;
    // UTF-8, and the server's own bytes where a name is no UTF-8.
    const QString text = ServerNameFromBytes(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (lines.isEmpty())
        return false;
    const QString countText = lines.first().trimmed();
    bool ok = false;
    const qint64 count = countText.toLongLong(&ok);
    // A count is plain digits; and it must fit in the lines the file has.
    if (!ok || count < 0 || countText.startsWith(QLatin1Char('+'))
        || count > (lines.size() - 1) / LinesPerEntry)
        return false;
    for (qint64 entry = 0; entry < count; ++entry) {
        const qsizetype first = 1 + entry * LinesPerEntry;
        const QString &name = lines[first];
        if (isForeignName(name))
            return false;
        loaded.Add(name, lines[first + 1], lines[first + 2], lines[first + 3], lines[first + 4],
            lines[first + 5], lines[first + 6], lines[first + 7]);
    }
    list.CopyFrom(loaded);
    return true;
}

qint64 DateToDayNumber(QDate date)
{
    return qint64(date.year()) * 10000 + date.month() * 100 + date.day();
}

void InitFtpCache()
{
    CacheModule &m = module();
    QMutexLocker lock(&m.mutex);
    startLocked(m);
}

QString FtpCacheFolder()
{
    CacheModule &m = startedModule();
    QMutexLocker lock(&m.mutex);
    return m.folder;
}

qint64 FtpCacheToday()
{
    CacheModule &m = startedModule();
    QMutexLocker lock(&m.mutex);
    return m.today;
}

QString CacheFileName(
    const QString &server, const QString &username, const QString &path, int port, bool isFolders)
{
    const QString user = username.toLower();
    QString key = server + QLatin1Char('[') + QString::number(port) + QStringLiteral("]-");
    if (user != QLatin1String("ftp") && user != QLatin1String("anonymous"))
        key += QLatin1Char('(') + username + QStringLiteral(")-");
    key += path;
    key = SafeFileName(key, QLatin1Char('~'));
    // A control character (a NUL above all) has no place in a file name.
    for (QChar &c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('~');
    }
    return FtpCacheFolder() + key
        + (isFolders ? QStringLiteral(".cached") : QStringLiteral(".cachef"));
}

bool LoadListingCache(const QString &fileName, TMFtpFileInfoList &list, int expireDays)
{
    const QFileInfo info(fileName);
    if (!info.isFile() || isExpired(info, expireDays))
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(MaxCacheFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxCacheFileBytes)
        return false;
    return ReadListingCache(bytes, list);
}

void SaveListingCache(const QString &fileName, const TMFtpFileInfoList &list)
{
    QByteArray bytes = QByteArray::number(list.Count()) + "\r\n";
    for (int row = 0; row < list.Count(); ++row) {
        for (const QString &field :
            { list.Name(row), list.Attrib(row), list.DateTime(row), list.Size(row),
                list.SymbolLink(row), list.Owner(row), list.Group(row), list.Description(row) }) {
            if (holdsLineBreak(field)) {
                QFile::remove(fileName);
                return;
            }
            bytes += ServerNameBytes(field) + "\r\n"; // a name keeps the server's bytes
        }
    }
    try {
        makeCacheFolder(QFileInfo(fileName).absolutePath());
        WriteFileAtomically(fileName, bytes);
    } catch (const Exception &) {
        // The cache is an aid: a listing that cannot be kept is listed again next time.
        InitFtpCache();
    }
}

int PurgeListingCache(bool folders, bool files, int days)
{
    if ((!folders && !files) || days <= 0)
        return 0;
    const QDir dir(FtpCacheFolder());
    int deleted = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        const bool candidate = (folders && name.contains(QLatin1String(".cached")))
            || (files && name.contains(QLatin1String(".cachef")));
        if (candidate && isExpired(info, days) && QFile::remove(info.filePath()))
            ++deleted;
    }
    return deleted;
}

} // namespace qd
