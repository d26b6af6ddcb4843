// Resumed downloads, checked uploads and names in the server's bytes, against pyftpdlib on a
// free loopback port with the faults of servers met in the field: one that ignores REST and
// sends from the first byte, one that says 226 and keeps half, one whose names are bytes.
#include "ftp/Ftp.h"
#include "ftp/FtpNames.h"
#include "ftp/FtpPartial.h"

#include "FtpProbe.h"
#include "FtpTestSupport.h"
#include "PyFtpdSite.h"
#include "RealFtpServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

namespace qd {
namespace {

using test::FtpProbe;

// The same size and seed give the same bytes on every run. Each test uses its own seed, so a file
// from one source cannot pass for another. Each byte is the low 8 bits of one 32-bit draw.
QByteArray RandomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

// True only when the file opened and every byte was written; QFile closes the file when it goes
// out of scope.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "<missing>" stands for an unreadable file, so a missing file shows plainly in a failure message
// instead of reading as empty.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The first byte where two files differ, -1 when they are the same (as cmp tells it).
qint64 FirstDifference(const QByteArray &a, const QByteArray &b)
{
    // When one is a prefix of the other, the answer is the shorter length: "ab" against "abc"
    // gives 2.
    const qint64 common = std::min(a.size(), b.size());
    for (qint64 i = 0; i < common; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? -1 : common;
}

// PyFtpdSite supplies root, server, StartSite, AimAt and Quieten used below. answer is written
// into every OnFtpNeedInfo prompt once Start has installed the handler; tests switch it from
// Resume to Overwrite before uploading over files that exist.
class FtpPartialRealTest : public ::testing::Test, protected test::PyFtpdSite {
protected:
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;
    QTemporaryDir local;
    QString answer = QStringLiteral("Resume");

    void SetUp() override
    {
        // A fatal assertion in SetUp fails the test and skips its body when pyftpdlib is absent.
        ASSERT_TRUE(test::PyFtpdServer::Available()) << "python3-pyftpdlib is not installed";
    }
    // The site starts before the client is aimed at it. The prompt handler is installed before
    // Connect, so prompts raised while connecting get answer too.
    void Start()
    {
        StartSite();
        AimAt(ftp, true);
        Quieten(ftp);
        ftp.TimeOut = 20;
        ftp.OnFtpNeedInfo
            = [this](QObject *, int, QString &value, const QString &) { value = answer; };
        ASSERT_TRUE(Run([&] { ftp.Connect(); }));
        ASSERT_TRUE(ftp.LoggedIn());
    }
    QString Local(const QString &name) const { return local.filePath(name); }
    // Each operation runs through the probe with 60000 as its limit; a false result fails the
    // caller's ASSERT_TRUE.
    bool Run(const std::function<void()> &operation) { return probe.Run(operation, 60000); }
    // Collects the REST commands the client sent, trimmed of their CRLF. Sent lines carry "\r\n",
    // so the two exclusions compare with it. REST 100 and REST 0 are left out, so the list holds
    // only resume offsets: empty for a fresh download, one entry equal to the partial's size for a
    // resume.
    QStringList RestsSent() const
    {
        QStringList rests;
        for (const QString &line : probe.InfoTexts(FtpInfo::CommandSent))
            if (line.startsWith(QLatin1String("REST ")) && line != QLatin1String("REST 100\r\n")
                && line != QLatin1String("REST 0\r\n"))
                rests << line.trimmed();
        return rests;
    }
    // Stops the next download once it holds more than bytes.
    void StopAfter(qint64 bytes)
    {
        // The flag sits behind a shared pointer so the listener, whose captured copies are const,
        // can still mark that it has aborted; later Progress calls then do nothing.
        auto stopped = std::make_shared<bool>(false);
        const int slot
            = ftp.AddInfoListener([this, bytes, stopped](QObject *, int code, const QString &) {
                  if (code == FtpInfo::Progress && !*stopped && ftp.BytesTransferred() > bytes) {
                      *stopped = true;
                      ftp.Abort();
                  }
              });
        // The slot is kept so NoMoreStops can detach the listener; until then it stays attached to
        // ftp.
        m_stopSlots << slot;
    }
    void NoMoreStops()
    {
        // std::as_const keeps the range-for from detaching the QList.
        for (const int slot : std::as_const(m_stopSlots))
            ftp.RemoveInfoListener(slot);
        m_stopSlots.clear();
    }
    QList<int> m_stopSlots;
};

TEST_F(FtpPartialRealTest, AResumeContinuesOnlyTheDownloadsOwnPartial)
{
    Start();
    const QByteArray remote = RandomBytes(1280000, 1);
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("r.bin")), remote));
    const QString target = Local(QStringLiteral("r.bin"));

    // An older, unrelated file of the name: Resume must not continue it.
    const QByteArray old = RandomBytes(600000, 2);
    // The download replaces the unrelated file whole and sends no REST.
    ASSERT_TRUE(WriteFile(target, old));
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("r.bin"), target); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_EQ(FirstDifference(ReadFile(target), remote), -1);
    EXPECT_TRUE(RestsSent().isEmpty()) << RestsSent().join(u' ').toStdString();

    // A download cut short keeps its own partial beside the old file, which stays.
    ASSERT_TRUE(WriteFile(target, old));
    // Aborts once more than 320000 bytes have arrived. The checks below require the partial to end
    // between 100000 bytes and the full size, so the cut fell mid-file, and its bytes must match
    // the file's start.
    StopAfter(320000);
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("r.bin"), target); }));
    NoMoreStops();
    EXPECT_EQ(ReadFile(target), old);
    const qint64 kept = QFileInfo(PartialFileName(target)).size();
    ASSERT_GT(kept, 100000);
    ASSERT_LT(kept, remote.size());
    EXPECT_EQ(FirstDifference(ReadFile(PartialFileName(target)), remote.left(kept)), -1);

    // The resume continues it where it ends and puts the whole file in place.
    probe.infos.clear();
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("r.bin"), target); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_EQ(RestsSent(), QStringList { QStringLiteral("REST %1").arg(kept) });
    EXPECT_EQ(FirstDifference(ReadFile(target), remote), -1);
    // A finished resume removes both the partial and its record.
    EXPECT_FALSE(QFileInfo::exists(PartialFileName(target)));
    EXPECT_FALSE(QFileInfo::exists(PartialRecordName(target)));

    // A partial of a remote file that has changed since (same size, new date) is not
    // continued.
    StopAfter(320000);
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("r.bin"), target); }));
    NoMoreStops();
    ASSERT_TRUE(QFileInfo::exists(PartialFileName(target)));
    const QByteArray changed = RandomBytes(remote.size(), 3);
    const QString remotePath = root.filePath(QStringLiteral("r.bin"));
    ASSERT_TRUE(WriteFile(remotePath, changed));
    // Both access and modification times move to 2000000000 seconds since the epoch. The size
    // still matches what the partial was taken from but the date does not, so the download starts
    // afresh with no REST.
    const struct timeval later[2] = { { 2000000000, 0 }, { 2000000000, 0 } };
    ASSERT_EQ(::utimes(QFile::encodeName(remotePath).constData(), later), 0);
    probe.infos.clear();
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("r.bin"), target); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_TRUE(RestsSent().isEmpty());
    EXPECT_EQ(FirstDifference(ReadFile(target), changed), -1);
}

TEST_F(FtpPartialRealTest, AResumeKilledWhileTheServerIgnoresRestLeavesThePartialAsItWas)
{
    Start();
    const QByteArray remote = RandomBytes(1280000, 4);
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("p.bin")), remote));
    const QString target = Local(QStringLiteral("p.bin"));
    StopAfter(320000);
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("p.bin"), target); }));
    NoMoreStops();
    const qint64 good = QFileInfo(PartialFileName(target)).size();
    ASSERT_GT(good, 100000);

    // The server answers the resume from the first byte. What a kill leaves on the disk once
    // such bytes are written is kept aside: the partial and its record as they then are.
    ASSERT_TRUE(server.SetFault(QStringLiteral("ignore-rest")));
    QByteArray killedPartial, killedRecord;
    // Snapshots the partial and its record once, at the first Progress where the partial has grown
    // more than 100000 bytes past its good part; those extra bytes here are the server's restarted
    // ones.
    const int slot = ftp.AddInfoListener([&](QObject *, int code, const QString &) {
        if (code == FtpInfo::Progress && killedPartial.isEmpty()
            && QFileInfo(PartialFileName(target)).size() > good + 100000) {
            killedPartial = ReadFile(PartialFileName(target));
            killedRecord = ReadFile(PartialRecordName(target));
        }
    });
    probe.errors.clear();
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("p.bin"), target); }));
    ftp.RemoveInfoListener(slot);
    // The client reports one DataError for the unresumed answer, cuts the partial back to its good
    // size and creates no target.
    ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
    EXPECT_TRUE(probe.errors.first().second.contains(QStringLiteral("did not resume")))
        << probe.errors.first().second.toStdString();
    EXPECT_EQ(QFileInfo(PartialFileName(target)).size(), good);
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_GT(killedPartial.size(), good);
    // The poisoned bytes are the file's start, written after its good part.
    EXPECT_EQ(
        FirstDifference(killedPartial.mid(good), remote.left(killedPartial.size() - good)), -1);

    // The kill: the partial holds the bytes from the file's start after its good part.
    ASSERT_TRUE(WriteFile(PartialFileName(target), killedPartial));
    ASSERT_TRUE(WriteFile(PartialRecordName(target), killedRecord));
    ASSERT_TRUE(server.SetFault(QStringLiteral("ignore-rest"), false));
    probe.errors.clear();
    probe.infos.clear();
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("p.bin"), target); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    // Resuming from the snapshot sends REST at the good size, not at the snapshot's larger size,
    // and the result matches the remote file byte for byte.
    EXPECT_EQ(RestsSent(), QStringList { QStringLiteral("REST %1").arg(good) });
    EXPECT_EQ(FirstDifference(ReadFile(target), remote), -1);
}

TEST_F(FtpPartialRealTest, AnAsciiResumeTheServerAnswersFromTheStartFails)
{
    Start();
    QByteArray text;
    // Numbered SQL lines are cut to exactly 1240000 bytes. The last byte is then set to a newline
    // so the file still ends with a line end.
    for (int i = 0; text.size() < 1240000; ++i)
        text += QByteArray("select ") + QByteArray::number(i) + " from dual;\n";
    text.truncate(1240000);
    text.back() = '\n';
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("t.sql")), text));
    ftp.TransferMode = AsciiTransfer;
    const QString target = Local(QStringLiteral("t.sql"));
    StopAfter(300000);
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("t.sql"), target); }));
    NoMoreStops();
    const qint64 good = QFileInfo(PartialFileName(target)).size();
    ASSERT_GT(good, 0);

    ASSERT_TRUE(server.SetFault(QStringLiteral("ignore-rest")));
    probe.errors.clear();
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("t.sql"), target); }));
    // Even in ASCII mode the client asks to resume at the partial's size. It then fails with
    // DataError when the server starts over, leaving the partial at its good size and no target.
    EXPECT_EQ(RestsSent().value(0), QStringLiteral("REST %1").arg(good));
    ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::DataError });
    EXPECT_TRUE(probe.errors.first().second.contains(QStringLiteral("did not resume")))
        << probe.errors.first().second.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QFileInfo(PartialFileName(target)).size(), good);
    EXPECT_FALSE(probe.events.contains(QStringLiteral("n5")));
}

TEST_F(FtpPartialRealTest, AnUploadTheServerKeptShortFails)
{
    Start();
    const QByteArray bytes = RandomBytes(1280000, 5);
    ASSERT_TRUE(WriteFile(Local(QStringLiteral("up.bin")), bytes));
    // Kept whole: no complaint.
    ASSERT_TRUE(
        Run([&] { ftp.Upload(Local(QStringLiteral("up.bin")), QStringLiteral("up.bin")); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    // The client sends SIZE for the uploaded name, which lets the keep-half cases below see the
    // shortfall.
    EXPECT_TRUE(probe.InfoTexts(FtpInfo::CommandSent).contains(QStringLiteral("SIZE up.bin\r\n")));

    // From here on, answer is Overwrite for the prompt about the existing up.bin.
    ASSERT_TRUE(server.SetFault(QStringLiteral("keep-half")));
    answer = QStringLiteral("Overwrite");
    // The text case sends 20 bytes, so its message expects 10 held of 20; the file case expects
    // 640000 of 1280000.
    const struct {
        const char *name;
        std::function<void()> upload;
        qint64 sent;
    } cases[] = {
        { "file", [&] { ftp.Upload(Local(QStringLiteral("up.bin")), QStringLiteral("up.bin")); },
            bytes.size() },
        { "editor text", [&] { ftp.UploadBytes("select 1 from dual;\n", QStringLiteral("s.sql")); },
            20 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        probe.errors.clear();
        probe.events.clear();
        ASSERT_TRUE(Run(c.upload));
        ASSERT_EQ(probe.ErrorCodes(), QList<int> { FtpError::TransferPut });
        EXPECT_EQ(probe.errors.first().second,
            QStringLiteral("The server holds %1 bytes of the file, but %2 were sent")
                .arg(c.sent / 2)
                .arg(c.sent));
    }
}

// Files named by bytes that need not be UTF-8, as the disk has them.
bool WriteRaw(const QByteArray &path, const QByteArray &bytes)
{
    // fopen takes the byte path, so non-UTF-8 names reach the disk unchanged. Returns true only
    // when every byte was written and the close succeeded; an opened file is closed either way.
    FILE *file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    const bool ok
        = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    return std::fclose(file) == 0 && ok;
}

QByteArray ReadRaw(const QByteArray &path)
{
    // Reads in 4096-byte chunks until fread returns 0; "<missing>" marks a file that could not be
    // opened.
    FILE *file = std::fopen(path.constData(), "rb");
    if (!file)
        return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(got));
    std::fclose(file);
    return bytes;
}

bool IsRawFolder(const QByteArray &path)
{
    // stat on the raw bytes; true only for an existing folder.
    struct stat info { };
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RawExists(const QByteArray &path)
{
    struct stat info { };
    return ::stat(path.constData(), &info) == 0;
}

TEST_F(FtpPartialRealTest, NamesKeepTheServersBytesAndTypedNamesGoOutInUtf8)
{
    // raw-names is set before Start, so the session begins with it.
    ASSERT_TRUE(server.SetFault(QStringLiteral("raw-names")));
    Start();
    EXPECT_TRUE(ftp.ServerUtf8());
    // A Latin-1 "café" and a UTF-8 "café" beside each other, read the same.
    const QByteArray rootPath = QFile::encodeName(root.path());
    const QByteArray latin1Folder = rootPath + "/caf\xe9";
    const QByteArray utf8Folder = rootPath + "/caf\xc3\xa9";
    ASSERT_EQ(::mkdir(latin1Folder.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(utf8Folder.constData(), 0755), 0);
    const QByteArray latin1File = latin1Folder + "/r\xe9sum\xe9.sql";
    ASSERT_TRUE(WriteRaw(latin1File, "select 'latin-1' from dual;\n"));
    ASSERT_TRUE(WriteRaw(utf8Folder + "/only-utf8.sql", "select 'utf-8' from dual;\n"));

    ASSERT_TRUE(Run([&] { ftp.Refresh(); }));
    QStringList folders;
    for (int i = 0; i < ftp.CurrentFolders().Count(); ++i)
        folders << ftp.CurrentFolders().Name(i);
    ASSERT_EQ(folders.size(), 2);
    // The Latin-1 folder appears under whatever name ServerNameFromBytes gives its bytes, while
    // the UTF-8 folder reads as plain café.
    const QString latin1Name = ServerNameFromBytes("caf\xe9");
    ASSERT_TRUE(folders.contains(latin1Name));
    ASSERT_TRUE(folders.contains(QStringLiteral(u"caf\u00e9")));

    // Each is entered by its own bytes.
    ASSERT_TRUE(Run([&] { ftp.ChangeDirectory(u'/' + latin1Name); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    ASSERT_TRUE(Run([&] { ftp.Refresh(); }));
    ASSERT_EQ(ftp.CurrentFiles().Count(), 1);
    const QString fileName = ftp.CurrentFiles().Name(0);
    // ServerNameBytes turns the listed name back into the exact bytes on disk, which later
    // commands use to address the file.
    EXPECT_EQ(ServerNameBytes(fileName), QByteArray("r\xe9sum\xe9.sql"));

    // Opened and saved back: the same file on the disk, by a path of the server's bytes.
    ASSERT_TRUE(Run([&] { ftp.DownloadText(fileName); }));
    EXPECT_EQ(ftp.DownloadedBytes(), QByteArray("select 'latin-1' from dual;\n"));
    answer = QStringLiteral("Overwrite");
    ASSERT_TRUE(Run([&] {
        // Saved to the same path, the text lands in the Latin-1 file itself, which is read back
        // here by its raw path.
        ftp.UploadBytes("select 'saved' from dual;\n", u'/' + latin1Name + u'/' + fileName);
    }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_EQ(ReadRaw(latin1File), "select 'saved' from dual;\n");

    // A name typed in the Latin-1 folder goes out in UTF-8: the server speaks it.
    ASSERT_TRUE(Run([&] { ftp.MakeDirectory(QStringLiteral(u"na\u00efve")); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    // The typed ï goes out as C3 AF, its UTF-8 bytes.
    EXPECT_TRUE(IsRawFolder(latin1Folder + "/na\xc3\xafve"));

    // Renamed and deleted by its bytes too.
    ASSERT_TRUE(Run([&] { ftp.Rename(fileName, QStringLiteral("renamed.sql")); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_TRUE(RawExists(latin1Folder + "/renamed.sql"));
    // Renamed back first so the delete addresses the file by its own bytes.
    ASSERT_TRUE(Run([&] { ftp.Rename(QStringLiteral("renamed.sql"), fileName); }));
    ASSERT_TRUE(Run([&] { ftp.DeleteFiles({ fileName }); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    EXPECT_FALSE(RawExists(latin1File));

    // The UTF-8 folder is the other one.
    ASSERT_TRUE(Run([&] { ftp.ChangeDirectory(QStringLiteral(u"/caf\u00e9")); }));
    ASSERT_TRUE(Run([&] { ftp.Refresh(); }));
    ASSERT_EQ(ftp.CurrentFiles().Count(), 1);
    EXPECT_EQ(ftp.CurrentFiles().Name(0), QStringLiteral("only-utf8.sql"));
}

} // namespace
} // namespace qd
