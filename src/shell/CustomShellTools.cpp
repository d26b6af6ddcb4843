/*
 * Keeps the desktop's file icons once per kind of file and opens files with the desktop's default
 * program through ShellOpen.
 */
#include "shell/CustomShellTools.h"

#include "platform/ShellOpen.h"

#include <QFileInfo>
#include <QUrl>

namespace qd {

int TShellImageList::IconIndex(const QString &path)
{
    const QFileInfo info(path);
    // A slash cannot end a suffix, so it names the folder kind without clashing with one.
    const QString kind = info.isDir() ? QStringLiteral("/") : info.suffix().toLower();
    // The cache is checked first, so the icon provider is asked only once per kind.
    const auto found = m_indexByKind.constFind(kind);
    if (found != m_indexByKind.constEnd())
        return *found;
    m_icons.append(
        info.isDir() ? m_provider.icon(QFileIconProvider::Folder) : m_provider.icon(info));
    // The new icon's index is its position at the end of the list, and it never shifts because
    // icons are only ever appended.
    const int index = int(m_icons.size()) - 1;
    m_indexByKind.insert(kind, index);
    return index;
}

int GetSystemIconIndex(TShellImageList &imageList, const QString &fileName)
{
    return imageList.IconIndex(fileName);
}

bool ShellOpenFile(QWidget *window, const QString &fileName)
{
    Q_UNUSED(window);
    // An empty name returns false without asking the desktop.
    if (fileName.isEmpty())
        return false;
    // absoluteFilePath resolves a relative name against the current directory before it becomes a
    // file URL.
    return ShellOpen::current().openUrl(
        QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
}

} // namespace qd
