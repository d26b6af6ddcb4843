#pragma once

#include <QDate>
#include <QString>

namespace qd {

class TMFtpFileInfoList;

// Remote folder listings kept on the local disk, so that a folder listed recently shows again
// without a new "LIST" and the folder tree can show folders before they are visited. Each folder
// has two files: "<key>.cached" for its subfolders and "<key>.cachef" for its files, of CR LF
// lines: the number of entries, then eight lines per entry (name, attributes, date, size, link,
// owner, group, description), in UTF-8.
//
// The folder is $QD_HOME/ftpcache/ when QD_HOME is set, else the user's cache location +
// "/ftpcache/", made readable for its owner only (its file names name servers and users).

// Ages are compared on these numbers (year * 10000 + month * 100 + day), not on calendar days:
// they jump at the end of each month and year.
qint64 DateToDayNumber(QDate date);

// The module start: the cache folder (created), and today's day number. Runs by itself before
// the first use; again after a failed save, and whenever a test changes QD_HOME or the date.
void InitFtpCache();
// The cache folder, ending in "/".
QString FtpCacheFolder();
// Today as the cache judges ages: taken at the module start.
qint64 FtpCacheToday();

// The cache file of a remote folder's subfolders (isFolders) or files. Users "ftp" and
// "anonymous" (any case) share one key; "/" and "\" in the key become "-", and '"', "*", ":",
// "?" and control characters "~".
QString CacheFileName(
    const QString &server, const QString &username, const QString &path, int port, bool isFolders);

// Fills list from the file and gives true. A missing, expired (expireDays > 0 and the file's
// day number + expireDays <= today), unreadable or malformed file gives false and leaves the list
// exactly as it was.
bool LoadListingCache(const QString &fileName, TMFtpFileInfoList &list, int expireDays);

// The entries of a cache file's bytes into list, or false with the list unchanged when the bytes
// are not a cache file: not UTF-8, a count that is not plain digits, fewer lines than the count
// needs, or a name no listing gives (empty, control characters, "/").
bool ReadListingCache(const QByteArray &bytes, TMFtpFileInfoList &list);

// Replaces the file in one step. Errors are silent: a failed save leaves the old file whole and
// runs the module start again. Entries whose texts hold a line break cannot be stored: the file
// is then removed, so it never shows an older listing.
void SaveListingCache(const QString &fileName, const TMFtpFileInfoList &list);

// Deletes the cache files of the kinds asked that are days old or older (days > 0); gives the
// number deleted. Failed deletions are skipped.
int PurgeListingCache(bool folders, bool files, int days);

} // namespace qd
