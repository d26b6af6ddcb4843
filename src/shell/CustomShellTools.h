#pragma once

// The desktop's file icons and opening a file with the program the desktop chose for it, for
// the file and workspace trees.

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

class QWidget;

namespace qd {

// The icons the desktop shows for files, kept once per kind of file: one per suffix (letter
// case ignored), one for folders. An index stays valid for the list's lifetime, and a suffix
// first met later is added then.
class TShellImageList {
public:
    // The index of the icon for the file or folder at path (which need not exist).
    int IconIndex(const QString &path);
    QIcon Icon(int index) const { return m_icons.value(index); }
    int Count() const { return int(m_icons.size()); }

private:
    QFileIconProvider m_provider;
    QList<QIcon> m_icons;
    QHash<QString, int> m_indexByKind;
};

// The icon index of fileName in imageList, adding the icon of its kind when it is new.
int GetSystemIconIndex(TShellImageList &imageList, const QString &fileName);

// Asks the desktop to open fileName with its default program; false when it could not. The
// window is the one asking; the desktop places what it starts by itself.
bool ShellOpenFile(QWidget *window, const QString &fileName);

} // namespace qd
