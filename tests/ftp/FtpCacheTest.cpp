/*
 * Tests the on-disk cache of FTP folder listings. It covers where cache files live, how their
 * names are built from server, user, path, port and kind, and the CR LF text format: a count line,
 * then eight lines per entry. It also checks that broken files are rejected without touching the
 * list passed in, that expiry and purge compare day numbers, and that saves which fail leave the
 * previous file whole or remove it. Each test starts from an emptied cache folder, with a fixed
 * date whose day number is 20261001 standing as today. Two tests use POSIX calls: fork with a user
 * change when run as the superuser, and a file size limit.
 */
#include "FtpTestSupport.h"

#include "common/TestSupport.h"
#include "ftp/FtpCache.h"
#include "ftp/FtpFileInfoList.h"
#include "ftp/FtpNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qd;
using qd::test::FixedFtpDate;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// alike.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened and every byte was written.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// QFile::setFileTime needs an open file, hence the ReadWrite open. The time is set to noon of the
// given day.
bool setModified(const QString &path, QDate date)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime(date, QTime(12, 0)), QFileDevice::FileModificationTime);
}

// Every column's text in row order.
QStringList rowsAsText(const TMFtpFileInfoList &list)
{
    // Joining each row's cells with | turns lists into string lists that compare in one
    // expectation and print readably when they differ.
    QStringList result;
    for (int row = 0; row < list.Count(); ++row) {
        QStringList cells;
        for (int column = 0; column < TMFtpFileInfoList::ColumnCount; ++column)
            cells << list.Field(row, column);
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

class FtpListingCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from an empty cache, also when the tests share one process.
        InitFtpCache();
        // InitFtpCache runs before FtpCacheFolder is read and again after the removal, so folder
        // names a folder that exists (the next test asserts isDir).
        QDir(FtpCacheFolder()).removeRecursively();
        InitFtpCache();
        folder = FtpCacheFolder();
    }
    // Runs InitFtpCache after each test, including tests that replaced the folder with a file or
    // changed its permissions.
    void TearDown() override { InitFtpCache(); }

    // Three entries: an ordinary folder; a file whose name and fields hold inner and outer blanks
    // and whose size, 5000000000, exceeds 32 bits; and a non-ASCII name with every other field
    // empty.
    static TMFtpFileInfoList sample()
    {
        TMFtpFileInfoList list;
        list.Add(
            "pub", "drwxr-xr-x", "1/1/2026 12:00 PM", "4096", "", "ftp", "ftp", "public files");
        list.Add("my file  with blanks.txt", "-rw-r--r--", "10/3/2026 1:45 PM", "5000000000",
            "-> x y", "o w", "g r", " spaced ");
        list.Add(QString::fromUtf8("Grüße – 日本語.txt"), "", "", "", "", "", "", "");
        return list;
    }

    // Pins today for the cache code, which is why FtpCacheToday below gives 20261001.
    FixedFtpDate today { QDate(2026, 10, 1) };
    QString folder;
};

TEST_F(FtpListingCache, TheFolderIsBelowTheProgramDirectoryAndPrivate)
{
    EXPECT_EQ(folder, QDir(test::programDirectory()).filePath("ftpcache") + "/");
    const QFileInfo info(folder);
    ASSERT_TRUE(info.isDir());
    // Group read, other read and other execute must all be cleared.
    EXPECT_EQ(info.permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
        QFileDevice::Permissions());
    EXPECT_EQ(FtpCacheToday(), 20261001);
    // A day number is year times 10000 plus month times 100 plus day, so adding days to it is not
    // calendar arithmetic.
    EXPECT_EQ(DateToDayNumber(QDate(2026, 9, 30)), 20260930);
}

// From the rows: anonymous and ftp users, in any letter case, are left out; any other user is kept
// as typed in parentheses, and an empty one gives "()". The port goes in brackets. Slashes and
// backslashes become '-', while characters such as quote, star, colon, question mark and tab
// become '~'. .cached marks folder listings and .cachef file listings. For example, scott on port
// 2121 with /pub/docs gives h[2121]-(scott)--pub-docs.cached.
TEST_F(FtpListingCache, KeysTable)
{
    const struct {
        const char *server;
        const char *user;
        const char *path;
        int port;
        bool folders;
        const char *fileName;
    } cases[] = {
        { "h", "anonymous", "/pub/docs", 21, true, "h[21]--pub-docs.cached" },
        { "h", "FTP", "/pub/docs", 21, false, "h[21]--pub-docs.cachef" },
        { "h", "Anonymous", "/pub/docs", 21, true, "h[21]--pub-docs.cached" },
        { "h", "scott", "/pub/docs", 2121, true, "h[2121]-(scott)--pub-docs.cached" },
        { "h", "Scott", "/", 21, false, "h[21]-(Scott)--.cachef" },
        { "h", "", "/a", 21, true, "h[21]-()--a.cached" },
        { "10.0.0.1", "ftp", "/q\"u*o:t?e\\s", 21, true, "10.0.0.1[21]--q~u~o~t~e-s.cached" },
        { "h", "ftp", "/tab\there", 21, true, "h[21]--tab~here.cached" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CacheFileName(QString::fromUtf8(c.server), QString::fromUtf8(c.user),
                      QString::fromUtf8(c.path), c.port, c.folders),
            folder + QString::fromUtf8(c.fileName))
            << c.user << " " << c.path;
}

// Loading into a list that already holds "stale" shows that loading replaces the list's entries
// rather than appending to them.
TEST_F(FtpListingCache, RoundTripKeepsEveryField)
{
    const QString file = CacheFileName("h", "ftp", "/pub", 21, false);
    const TMFtpFileInfoList saved = sample();
    SaveListingCache(file, saved);
    const QByteArray bytes = readBytes(file);
    EXPECT_TRUE(bytes.startsWith("3\r\npub\r\ndrwxr-xr-x\r\n1/1/2026 12:00 "
                                 "PM\r\n4096\r\n\r\nftp\r\nftp\r\npublic files\r\n"));
    // One count line plus eight lines for each of the three entries gives 25 CR LF pairs; the
    // absence of "\n\n" shows no field is written with a bare LF.
    EXPECT_EQ(bytes.count("\r\n"), 1 + 3 * 8);
    EXPECT_FALSE(bytes.contains("\n\n"));

    TMFtpFileInfoList loaded;
    loaded.Add("stale", "", "", "", "", "", "", "");
    // An expiry of 7 days on a file written today loads.
    ASSERT_TRUE(LoadListingCache(file, loaded, 7));
    EXPECT_EQ(rowsAsText(loaded), rowsAsText(saved));
    EXPECT_EQ(loaded.Stamp(1), saved.Stamp(1));
}

TEST_F(FtpListingCache, AFileOfNoEntriesLoadsAsAnEmptyList)
{
    const QString file = CacheFileName("h", "ftp", "/empty", 21, true);
    // An empty list still writes its count line, and loading that file succeeds and empties a full
    // list.
    SaveListingCache(file, TMFtpFileInfoList());
    EXPECT_EQ(readBytes(file), "0\r\n");
    TMFtpFileInfoList list = sample();
    EXPECT_TRUE(LoadListingCache(file, list, 7));
    EXPECT_EQ(list.Count(), 0);
}

// Each file is checked with expiry 0, so only its content can make the load fail. The list must
// then still equal sample() row for row. A single bad entry, even before a good one, rejects the
// whole file.
TEST_F(FtpListingCache, BrokenFilesLeaveTheListAsItWas)
{
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        { "empty file", "" },
        { "count not a number", "x\r\n" },
        { "count with a sign", "+1\r\na\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" },
        { "negative count", "-1\r\n" },
        { "count beyond every number", "99999999999999999999999\r\n" },
        { "more entries than lines", "2\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\nshort\r\n" },
        { "short entry", "1\r\nname\r\nattrib\r\n" },
        { "entry without a name", "1\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" },
        { "name with a slash", "1\r\n../x\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" },
        { "name with a control character", "1\r\na\tb\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" },
        { "a second good entry after a broken first",
            "2\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nok\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" },
    };
    const QString file = folder + "broken.cachef";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBytes(file, c.bytes));
        TMFtpFileInfoList list = sample();
        const QStringList before = rowsAsText(list);
        EXPECT_FALSE(LoadListingCache(file, list, 0));
        EXPECT_EQ(rowsAsText(list), before);
    }
    // A name in bytes that are no UTF-8 is no broken file: it is the server's name.
    ASSERT_TRUE(writeBytes(file, "1\r\ncaf\xe9\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    TMFtpFileInfoList latin1;
    ASSERT_TRUE(LoadListingCache(file, latin1, 0));
    ASSERT_EQ(latin1.Count(), 1);
    // ServerNameBytes gives back the original bytes, and a save and reload keeps the same name.
    EXPECT_EQ(ServerNameBytes(latin1.Name(0)), QByteArray("caf\xe9"));
    SaveListingCache(file, latin1);
    TMFtpFileInfoList again;
    ASSERT_TRUE(LoadListingCache(file, again, 0));
    EXPECT_EQ(again.Name(0), latin1.Name(0));

    TMFtpFileInfoList list = sample();
    EXPECT_FALSE(LoadListingCache(folder + "missing.cachef", list, 0));
    EXPECT_FALSE(LoadListingCache(folder, list, 0)); // a folder is no cache file
    // Neither failed load changed the three sample entries.
    EXPECT_EQ(list.Count(), 3);
    // LF-only lines, as another program may write them, still read.
    ASSERT_TRUE(writeBytes(file, "1\nn\na\nd\ns\nl\no\ng\ndesc\n"));
    ASSERT_TRUE(LoadListingCache(file, list, 0));
    EXPECT_EQ(rowsAsText(list), (QStringList { "|a|d|s|l|desc|n|o|g" }));
}

// The rows show that a file written on day W fails to load when W plus expireDays is at most
// today's day number, and that an expiry of 0 or less never fails. For example, 20260930 + 71 =
// 20261001 is not past 20261001, so it is expired, while + 72 loads. Across a month's end a file
// thus stays fresh for about 70 more days.
TEST_F(FtpListingCache, ExpiryComparesDayNumbers)
{
    const QString file = CacheFileName("h", "ftp", "/aged", 21, true);
    SaveListingCache(file, sample());
    TMFtpFileInfoList list;
    const struct {
        QDate written;
        int expireDays;
        bool loads;
    } cases[] = {
        { QDate(2026, 9, 30), 1, false }, // the 30th of a 30-day month: expired on the 1st
        { QDate(2026, 9, 30), 2, false }, // 20260930 + 2 is still below 20261001
        { QDate(2026, 9, 30), 71, false },
        { QDate(2026, 9, 30), 72, true },
        { QDate(2026, 10, 1), 1, true },
        { QDate(2000, 1, 1), 0, true }, // 0 never expires
        { QDate(2000, 1, 1), -3, true },
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(setModified(file, c.written));
        EXPECT_EQ(LoadListingCache(file, list, c.expireDays), c.loads)
            << c.written.toString(Qt::ISODate).toStdString() << " +" << c.expireDays;
    }
    EXPECT_TRUE(QFileInfo::exists(file)); // loading never deletes
}

// PurgeListingCache takes whether to delete folder listings, whether to delete file listings, and
// the age in days, and returns how many files it deleted. The old files are at day 20260901, and
// 20260901 + 7 is below 20261001, so they count as old. Expiry 0 and asking for neither kind both
// delete nothing, and notes.txt is never deleted because it is no cache file.
TEST_F(FtpListingCache, PurgeDeletesOnlyOldFilesOfTheKindsAsked)
{
    const QString oldFolders = CacheFileName("h", "ftp", "/old", 21, true);
    const QString oldFiles = CacheFileName("h", "ftp", "/old", 21, false);
    const QString newFolders = CacheFileName("h", "ftp", "/new", 21, true);
    const QString other = folder + "notes.txt";
    for (const QString &file : { oldFolders, oldFiles, newFolders })
        SaveListingCache(file, sample());
    ASSERT_TRUE(writeBytes(other, "keep"));
    for (const QString &file : { oldFolders, oldFiles, other })
        ASSERT_TRUE(setModified(file, QDate(2026, 9, 1)));
    // 20260930 + 7 would count as past 20261001: the fresh one is from today.
    ASSERT_TRUE(setModified(newFolders, QDate(2026, 10, 1)));

    EXPECT_EQ(PurgeListingCache(true, true, 0), 0);
    EXPECT_EQ(PurgeListingCache(false, false, 7), 0);
    EXPECT_EQ(PurgeListingCache(true, false, 7), 1);
    EXPECT_FALSE(QFileInfo::exists(oldFolders));
    EXPECT_TRUE(QFileInfo::exists(oldFiles));
    EXPECT_TRUE(QFileInfo::exists(newFolders));
    EXPECT_EQ(PurgeListingCache(true, true, 7), 1);
    EXPECT_FALSE(QFileInfo::exists(oldFiles));
    EXPECT_TRUE(QFileInfo::exists(newFolders));
    EXPECT_TRUE(QFileInfo::exists(other));
}

// QDir::cleanPath drops the trailing slash so that the folder's own path can be created as a plain
// file. The save must not write the file, and once that file is gone the next save recreates the
// folder.
TEST_F(FtpListingCache, AFailedSaveIsSilentAndTheNextSaveWorks)
{
    const QString file = CacheFileName("h", "ftp", "/pub", 21, true);
    // The folder's place taken by a file: nothing can be written, whoever runs the test.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(writeBytes(QDir::cleanPath(folder), "in the way"));
    SaveListingCache(file, sample());
    EXPECT_FALSE(QFileInfo(file).exists());

    ASSERT_TRUE(QFile::remove(QDir::cleanPath(folder)));
    SaveListingCache(file, sample());
    TMFtpFileInfoList list;
    ASSERT_TRUE(LoadListingCache(file, list, 7));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Runs check as an unprivileged user when the tests run as the superuser, whom permissions do not
// stop: a forked child takes the user "nobody" over the program directory and reports by its exit
// code. Otherwise check runs in this process.
static bool runUnprivileged(const std::function<bool()> &check)
{
    // A process that is not the superuser is stopped by permissions already, so it runs check
    // directly.
    if (geteuid() != 0)
        return check();
    const uid_t nobody = 65534;
    const QByteArray home = test::programDirectory().toLocal8Bit();
    // The whole program directory tree is handed to the new owner, so the child can still write
    // the cache after giving up root. Any chown failure makes the test fail.
    if (chown(home.constData(), nobody, nobody) != 0)
        return false;
    QDirIterator entries(test::programDirectory(),
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext())
        if (chown(QFile::encodeName(entries.next()).constData(), nobody, nobody) != 0)
            return false;
    const pid_t child = fork();
    if (child == 0) {
        // setgid must come before setuid, because after setuid a non-root process can no longer
        // change its group. _exit ends the child without running the parent's exit handlers or
        // test teardown.
        const bool dropped = setgid(nobody) == 0 && setuid(nobody) == 0;
        _exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    // True only if the child ended normally with status 0; a crash or signal counts as failure.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

// With the folder read-only, the save must leave the old bytes exactly as they were. Once write
// permission is back, the next save must succeed and load as the one entry "new".
TEST_F(FtpListingCache, AReadOnlyFolderKeepsItsFileWhole)
{
    const QString file = CacheFileName("h", "ftp", "/pub", 21, true);
    SaveListingCache(file, sample());
    const QByteArray before = readBytes(file);
    ASSERT_FALSE(before.isEmpty());
    const QString cacheFolder = folder;
    const bool held = runUnprivileged([&] {
        if (!QFile::setPermissions(cacheFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
            return false;
        TMFtpFileInfoList other;
        other.Add("new", "", "", "", "", "", "", "");
        SaveListingCache(file, other);
        if (readBytes(file) != before)
            return false;
        if (!QFile::setPermissions(cacheFolder,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return false;
        SaveListingCache(file, other);
        TMFtpFileInfoList list;
        return LoadListingCache(file, list, 7) && list.Count() == 1 && list.Name(0) == "new";
    });
    EXPECT_TRUE(held) << "a save into a read-only folder changed the file, or the next save failed";
}

TEST_F(FtpListingCache, AWriteCutShortLeavesTheOldFileWhole)
{
    const QString file = CacheFileName("h", "ftp", "/pub", 21, true);
    SaveListingCache(file, sample());
    const QByteArray before = readBytes(file);
    ASSERT_GT(before.size(), 64);

    TMFtpFileInfoList bigger = sample();
    for (int i = 0; i < 100; ++i)
        bigger.Add(QStringLiteral("entry %1").arg(i), "-rw-r--r--", "1/15/2002 12:00 AM", "1", "",
            "u", "g", "");
    // A file size limit makes the write fail halfway, for the superuser too.
    struct sigaction ignore { };
    // SIGXFSZ is ignored so that writing past the limit makes the write fail rather than end the
    // test process.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous { };
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // The limit is the old file's size, so the 103-entry list cannot fit. The limit and the signal
    // handler are both restored before anything is checked.
    limit.rlim_cur = rlim_t(before.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    SaveListingCache(file, bigger);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(readBytes(file), before);
    SaveListingCache(file, bigger);
    TMFtpFileInfoList list;
    ASSERT_TRUE(LoadListingCache(file, list, 7));
    // 3 sample entries plus the 100 added ones.
    EXPECT_EQ(list.Count(), 103);
}

TEST_F(FtpListingCache, EntriesThatCannotBeStoredRemoveTheOldFile)
{
    const QString file = CacheFileName("h", "ftp", "/pub", 21, true);
    SaveListingCache(file, sample());
    TMFtpFileInfoList broken;
    // A description holding a line feed cannot fit the one-line-per-field format; the save then
    // removes the old file rather than leaving an outdated listing.
    broken.Add("name", "", "", "", "", "", "", "two\nlines");
    SaveListingCache(file, broken);
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
