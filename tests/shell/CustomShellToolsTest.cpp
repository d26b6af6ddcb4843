/*
 * Checks two shell helpers: the icon list adds one icon per kind of file and hands back the same
 * index when a kind comes again, and ShellOpenFile passes a file to the current ShellOpen as a
 * file URL. A recording ShellOpen takes the desktop's place while it exists, so nothing is really
 * opened.
 */
#include "shell/CustomShellTools.h"

#include "platform/ShellOpen.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd;

namespace {

// Registers itself as the current ShellOpen when built and clears it when destroyed; openUrl only
// records the URL and returns answer.
class RecordingShellOpen : public ShellOpen {
public:
    RecordingShellOpen() { ShellOpen::setCurrent(this); }
    ~RecordingShellOpen() override { ShellOpen::setCurrent(nullptr); }
    bool openUrl(const QUrl &url) override
    {
        urls.append(url);
        return answer;
    }
    QList<QUrl> urls;
    bool answer = true;
};

} // namespace

TEST(CustomShellTools, OneIconPerKindOfFile)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    TShellImageList list;
    const int sql = GetSystemIconIndex(list, dir.filePath("a.sql"));
    // A path that does not exist, with another name and the extension in upper case, gets the same
    // index as a.sql, so the kind comes from the extension with case ignored.
    EXPECT_EQ(GetSystemIconIndex(list, dir.filePath("other/B.SQL")), sql);
    const int folder = GetSystemIconIndex(list, dir.filePath("sub"));
    const int text = GetSystemIconIndex(list, dir.filePath("notes.txt"));
    EXPECT_NE(folder, sql);
    EXPECT_NE(text, sql);
    EXPECT_NE(text, folder);
    EXPECT_EQ(list.Count(), 3);
    // The directory itself is a folder like "sub", so asking for it adds no fourth icon.
    EXPECT_EQ(GetSystemIconIndex(list, dir.path()), folder);
    EXPECT_EQ(list.Count(), 3); // asked again, nothing is added
    EXPECT_FALSE(list.Icon(folder).isNull());
    // An index past the end of the list gives a null icon.
    EXPECT_TRUE(list.Icon(99).isNull());
}

TEST(CustomShellTools, ShellOpenFileHandsTheFileToTheDesktop)
{
    RecordingShellOpen shell;
    // The space stays in the path, which is handed on as a file URL.
    EXPECT_TRUE(ShellOpenFile(nullptr, "/tmp/some file.sql"));
    ASSERT_EQ(shell.urls.size(), 1);
    EXPECT_EQ(shell.urls[0], QUrl::fromLocalFile("/tmp/some file.sql"));
    shell.answer = false;
    EXPECT_FALSE(ShellOpenFile(nullptr, "/tmp/x.sql"));
    // An empty path returns false without reaching openUrl, so only two URLs were recorded.
    EXPECT_FALSE(ShellOpenFile(nullptr, QString()));
    EXPECT_EQ(shell.urls.size(), 2);
}
