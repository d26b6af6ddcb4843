// The program's settings and layout files under damage: each is read and then written through
// the code that uses it, and the test checks what the user is told and what is left on disk.
#include "classlib/Exception.h"
#include "classlib/IniFile.h"
#include "classlib/StateFileReport.h"
#include "shell/FormPlacement.h"
#include "shell/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace qd;

namespace {

// Pairs a file name with a reader and a writer that take only the path. The test builds that path
// from the name, under a directory for each kind of damage, so one name can be damaged five ways
// side by side.
struct StateFile {
    const char *name;
    // Reads a value the program keeps in the file.
    std::function<void(const QString &path)> read;
    // Writes it back; raises when the file is refused.
    std::function<void(const QString &path)> write;
};

// Adds the one integer setting ScreenBufferSize, with key SQLForm and default 500, before it names
// the file and loads. LoadSettings is the call that touches the file, so any report of damage
// comes from it.
void readSettings(const QString &path)
{
    TSettings settings;
    TSettingItem *item = settings.Settings().Add();
    item->SetName("ScreenBufferSize");
    item->SetDataType(stInteger);
    item->SetKey("SQLForm");
    item->SetDefaultValue("500");
    settings.SetIniFileName(path);
    settings.LoadSettings();
}

// Builds the same one-item settings as readSettings, sets the value 1000 and saves without loading
// first. AnEmptySettingsFileIsToldAndKeptAside looks for "ScreenBufferSize=1000" in the result.
void writeSettings(const QString &path)
{
    TSettings settings;
    TSettingItem *item = settings.Settings().Add();
    item->SetName("ScreenBufferSize");
    item->SetDataType(stInteger);
    item->SetKey("SQLForm");
    item->SetDefaultValue("500");
    settings.SetIniFileName(path);
    item->SetValue(Variant(1000));
    settings.SaveSettings();
}

// The widget is made on the first call and never deleted. Every placement load and save in every
// test therefore works on the same 300 by 200 widget, and a save writes whatever geometry an
// earlier load gave it.
QWidget &placementForm()
{
    static QWidget *form = [] {
        auto *widget = new QWidget;
        widget->resize(300, 200);
        return widget;
    }();
    return *form;
}

// AnEmptySettingsFileIsToldAndKeptAside uses entry 2 as the SQLForm.ini layout file, so the order
// of the entries matters. Each entry reads and writes a section or key that kSoundFile also holds.
const StateFile kStateFiles[] = {
    { "QuarloDesk.Ini", readSettings, writeSettings },
    { "FormState.Ini",
        [](const QString &path) {
            LoadFormPlacement(AllPlacementParts, &placementForm(), path, "MDIMainForm");
        },
        [](const QString &path) {
            SaveFormPlacement(AllPlacementParts, &placementForm(), path, "MDIMainForm");
        } },
    { "SQLForm.ini",
        [](const QString &path) { TIniFile(path).ReadInteger("ErrorPane", "Height", 0); },
        [](const QString &path) { TIniFile(path).WriteInteger("ErrorPane", "Height", 120); } },
    { "LogonForm.ini",
        [](const QString &path) { TIniFile(path).ReadString("LogonForm", "Sort", "instance"); },
        [](const QString &path) { TIniFile(path).WriteString("LogonForm", "Sort", "username"); } },
};

// damageName turns each kind into the name of the directory its damaged files go in.
enum class Damage { Random, Cut, Oversized, Directory, Unreadable };

const char *damageName(Damage damage)
{
    switch (damage) {
    case Damage::Random:
        return "random";
    case Damage::Cut:
        return "cut";
    case Damage::Oversized:
        return "oversized";
    case Damage::Directory:
        return "directory";
    case Damage::Unreadable:
        return "unreadable";
    }
    // Reached only for a value outside the five enumerators.
    return "?";
}

// A sound file with CRLF line ends, a comment line and the sections all four readers use. Split on
// '\n' it gives 11 pieces, the ten lines, each still ending in '\r', and one empty piece after the
// last line end.
const QByteArray kSoundFile = "; kept\r\n[SQLForm]\r\nScreenBufferSize=250\r\n"
                              "[MDIMainForm]\r\nHeight=480\r\nWidth=640\r\n"
                              "[LogonForm]\r\nSort=instance\r\n[ErrorPane]\r\nHeight=90\r\n";

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // On a failed open it returns a marker instead of empty bytes. A comparison with the expected
    // content then fails instead of matching an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failing ASSERT here returns only from this helper, and the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class StateFileDamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Every message the state-file code reports in a test lands in m_messages. TearDown
        // removes the reporter because the lambda captures this fixture.
        SetStateFileReporter([this](const QString &message) { m_messages << message; });
    }
    void TearDown() override { SetStateFileReporter(nullptr); }

    // Makes the damaged file and returns its bytes.
    QByteArray damage(const QString &path, Damage kind)
    {
        QByteArray bytes;
        switch (kind) {
        case Damage::Random: {
            bytes.resize(4096);
            // A fixed seed gives the same 4096 bytes on every run.
            QRandomGenerator generator(62);
            for (char &c : bytes)
                c = char(generator.bounded(256));
            // Sure to hold a byte no text has.
            bytes[100] = '\0';
            break;
        }
        case Damage::Cut:
            // Cut inside a key name: the last line has no "=".
            bytes = kSoundFile.left(kSoundFile.indexOf("Width") + 3);
            break;
        case Damage::Oversized:
            // Whatever the limit is, the file is larger than DefaultMaxBytes by the sound file's
            // length plus two bytes.
            bytes = kSoundFile + QByteArray(TIniFile::DefaultMaxBytes, ';').append("\r\n");
            break;
        case Damage::Directory:
            // A directory is made where the file should be, nothing is written, and the returned
            // bytes are empty.
            EXPECT_TRUE(QDir().mkpath(path));
            return {};
        case Damage::Unreadable:
            // The bytes are written while the file can still be opened; the test takes its
            // permissions away afterwards.
            bytes = kSoundFile;
            break;
        }
        writeBytes(path, bytes);
        return bytes;
    }

    QTemporaryDir m_dir;
    QStringList m_messages;
};

// How many of before's lines are found in after, in the same order and with the same bytes.
qsizetype keptLines(const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    // Each line of before is matched to the first equal line after the last match. A line that is
    // not found is skipped without moving next. Before {a,b,c} and after {a,x,c} gives 2.
    qsizetype kept = 0, next = 0;
    for (const QByteArray &line : before) {
        for (qsizetype k = next; k < after.size(); ++k) {
            if (after[k] == line) {
                ++kept;
                next = k + 1;
                break;
            }
        }
    }
    return kept;
}

// Reads and writes the file as an unprivileged user whose directory is open to it, and returns
// what it was told (empty when the write went through unrefused).
QString readAndWriteAsNobody(const StateFile &state, const QString &path)
{
    // The pipe carries the child's text back to the parent. Privileges are dropped only in the
    // forked child, so the test process keeps its own.
    int channel[2];
    if (pipe(channel) != 0)
        return "<pipe failed>";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        QByteArray told;
        // The group is changed before the user, because after setuid the process could no longer
        // change its group.
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            // The child reports into its own buffer: the fixture's m_messages in the child is a
            // copy the parent never sees.
            SetStateFileReporter([&told](const QString &message) { told += message.toUtf8(); });
            try {
                state.read(path);
                state.write(path);
                // The marker is added only when both read and write returned without throwing.
                told += "\n<written>";
            } catch (const Exception &e) {
                told += "\n<refused: " + e.Message().toUtf8() + ">";
            }
        } else {
            told = "<cannot drop privileges>";
        }
        (void)!write(channel[1], told.constData(), size_t(told.size()));
        // _exit ends the child without running the exit handlers and static destructors copied
        // from the parent.
        _exit(0);
    }
    // The parent closes its write end, so read returns 0 once the child has written and exited.
    close(channel[1]);
    QByteArray told;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, n);
    close(channel[0]);
    int status = 0;
    // Reaps the child; its exit status is not checked, only what it sent.
    waitpid(child, &status, 0);
    return QString::fromUtf8(told);
}

} // namespace

TEST_F(StateFileDamageTest, DamagedFilesAreToldOnceAndNeverLost)
{
    const Damage kinds[]
        = { Damage::Random, Damage::Cut, Damage::Oversized, Damage::Directory, Damage::Unreadable };
    for (const StateFile &state : kStateFiles) {
        for (const Damage kind : kinds) {
            // For example "random/QuarloDesk.Ini"; the trace shows which file and which damage
            // failed.
            const QString where = QString("%1/%2").arg(damageName(kind), state.name);
            SCOPED_TRACE(where.toStdString());
            const QString dir = m_dir.filePath(where);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(dir).path()));
            const QString path = dir;
            // Messages pile up across iterations, so each case starts from an empty list.
            m_messages.clear();
            const QByteArray original = damage(path, kind);

            // The file gets mode 0 while its directory and the temporary root stay open. An
            // unprivileged child can then reach the file but not read it; a root process would
            // read it anyway. The file must be reported unread by path, the write refused, and the
            // bytes left as they were.
            if (kind == Damage::Unreadable) {
                ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0), 0);
                ASSERT_EQ(chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0777), 0);
                ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
                const QString told = readAndWriteAsNobody(state, path);
                EXPECT_TRUE(told.contains(path)) << told.toStdString();
                EXPECT_TRUE(told.contains("was not read")) << told.toStdString();
                EXPECT_TRUE(told.contains("<refused")) << told.toStdString();
                EXPECT_EQ(fileBytes(path), original);
                continue;
            }

            // Two reads but one message: damage is told once, not at each read.
            state.read(path);
            state.read(path);
            ASSERT_EQ(m_messages.size(), 1) << m_messages.join("\n").toStdString();
            EXPECT_TRUE(m_messages[0].contains(path)) << m_messages[0].toStdString();

            bool refused = false;
            // refused is set only when the write throws Exception; other exceptions end the test.
            try {
                state.write(path);
            } catch (const Exception &) {
                refused = true;
            }
            switch (kind) {
            // Random and cut files are told as damaged, the write goes through, the old bytes are
            // kept aside as ".damaged" and the file is rewritten.
            case Damage::Random:
            case Damage::Cut: {
                EXPECT_TRUE(m_messages[0].contains("is damaged")) << m_messages[0].toStdString();
                EXPECT_FALSE(refused);
                EXPECT_EQ(fileBytes(path + ".damaged"), original);
                const QByteArray rewritten = fileBytes(path);
                EXPECT_NE(rewritten, original);
                if (kind == Damage::Cut) {
                    // The cut line and the others the writer did not change are still there.
                    const QList<QByteArray> before = original.split('\n');
                    // The cut file splits into 6 pieces, so at least 4 must survive in order. The
                    // cut "Wid" must now stand on a line of its own with a line end.
                    EXPECT_GE(keptLines(before, rewritten.split('\n')), before.size() - 2)
                        << rewritten.constData();
                    EXPECT_TRUE(rewritten.contains("\r\nWid\r\n")) << rewritten.constData();
                }
                // A second write does not copy the rewritten file over the damaged one.
                state.write(path);
                // The copy kept aside stays the first damaged bytes, and no second numbered copy
                // appears.
                EXPECT_EQ(fileBytes(path + ".damaged"), original);
                EXPECT_FALSE(QFileInfo::exists(path + ".damaged.2"));
                break;
            }
            case Damage::Oversized:
                EXPECT_TRUE(m_messages[0].contains("larger than")) << m_messages[0].toStdString();
                EXPECT_TRUE(refused);
                // Comparing SHA-1 digests keeps a failure message to two short values instead of
                // the whole oversized file.
                EXPECT_EQ(QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha1),
                    QCryptographicHash::hash(original, QCryptographicHash::Sha1));
                // A file that is refused for size is neither rewritten nor kept aside.
                EXPECT_FALSE(QFileInfo::exists(path + ".damaged"));
                break;
            case Damage::Directory:
                EXPECT_TRUE(m_messages[0].contains("not a regular file"))
                    << m_messages[0].toStdString();
                EXPECT_TRUE(refused);
                EXPECT_TRUE(QFileInfo(path).isDir());
                break;
            // Unreadable files are handled above and leave by continue, so they never reach this
            // case.
            case Damage::Unreadable:
                break;
            }
            // The write reports nothing more: the one message from the read is still the only one.
            EXPECT_EQ(m_messages.size(), 1) << m_messages.join("\n").toStdString();
        }
    }
}

TEST_F(StateFileDamageTest, SoundFileIsNotToldAndKeepsItsOtherBytes)
{
    for (const StateFile &state : kStateFiles) {
        SCOPED_TRACE(state.name);
        // All four names go in the temporary root and each starts from the same sound bytes.
        const QString path = m_dir.filePath(state.name);
        writeBytes(path, kSoundFile);
        m_messages.clear();
        state.read(path);
        state.write(path);
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("\n").toStdString();
        EXPECT_FALSE(QFileInfo::exists(path + ".damaged"));
        // Only changed or added lines differ: every other line is still there, in order.
        const QList<QByteArray> before = kSoundFile.split('\n');
        const QList<QByteArray> after = fileBytes(path).split('\n');
        // Each writer changes at most two lines that were there.
        EXPECT_GE(keptLines(before, after), before.size() - 2) << fileBytes(path).constData();
    }
}

// The settings file is never saved empty (a save writes every setting), so an empty one lost
// them all: told, and kept aside before the rewrite. Layout files may be empty and are not.
TEST_F(StateFileDamageTest, AnEmptySettingsFileIsToldAndKeptAside)
{
    // Three contents the test counts as empty, each written under its own emptyN directory.
    const QByteArray empties[] = { "", "\r\n  \r\n", "\xef\xbb\xbf" };
    int n = 0;
    for (const QByteArray &empty : empties) {
        SCOPED_TRACE(n);
        // The trace shows n before the increment, so it names the directory: empty0, empty1,
        // empty2.
        const QString path = m_dir.filePath(QString("empty%1/QuarloDesk.Ini").arg(n++));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        writeBytes(path, empty);
        m_messages.clear();
        readSettings(path);
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages[0].contains(path + "\" is damaged: it is empty"))
            << m_messages[0].toStdString();
        // The save keeps the empty bytes aside as ".damaged" and writes the new value 1000 without
        // a second message.
        writeSettings(path);
        EXPECT_EQ(fileBytes(path + ".damaged"), empty);
        EXPECT_TRUE(fileBytes(path).contains("ScreenBufferSize=1000"));
        EXPECT_EQ(m_messages.size(), 1);
    }
    const QString layout = m_dir.filePath("SQLForm.ini");
    writeBytes(layout, "");
    m_messages.clear();
    // Entry 2 is SQLForm.ini: an empty layout file is neither told nor kept aside.
    kStateFiles[2].read(layout);
    kStateFiles[2].write(layout);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(layout + ".damaged"));
}
