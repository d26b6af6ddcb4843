#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QAction;
class QFileSystemModel;
class QListView;
class QMenu;
class QMimeData;
class QModelIndex;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeView;

namespace qd {

// Local files dragged inside the program: their full paths under a private type, so a drop
// elsewhere on the desktop cannot move them by accident.
class TDragLocalFile {
public:
    static constexpr const char *MimeType = "application/x-quarlodesk-local-files";
    static QMimeData *Create(const QStringList &paths);
    // False when the data carries no local files.
    static bool Read(const QMimeData *mime, QStringList &paths);
};

enum TLocalViewStyle { lvsLargeIcons, lvsSmallIcons, lvsList, lvsDetails };

// The local half of the FTP window: a folder tree and the list of the chosen folder, with
// copy, move, rename, delete (to the desktop's trash unless Shift is held), new folders,
// properties and drags between them.
class TconExplorerFrame : public QWidget {
public:
    explicit TconExplorerFrame(QWidget *parent = nullptr);

    // The folder the list shows, and going there (tree and list follow each other).
    QString CurrentFolder() const { return m_folder; }
    void SetFolder(const QString &path);
    // The file-system path of the tree's selected node; empty when none.
    QString SelectedFolderPath() const;
    // The full paths of the list's selected items.
    QStringList SelectedPaths() const;
    // What a drag from the folder tree carries: the selected real folder (none otherwise).
    QMimeData *TreeDragData() const;
    // False for an empty path, a path that is no folder and the desktop's trash.
    static bool IsRealFolder(const QString &path);
    // The folder a new folder gets: "New Folder", else "New Folder 1", "New Folder 2", ...
    static QString FreeFolderName(const QString &parent);

    // Copies (or moves) each path into folder; a name that exists there is not overwritten.
    // False when any item failed; the failures are reported.
    static bool CopyOrMove(const QStringList &paths, const QString &folder, bool move);

    TLocalViewStyle ViewStyle() const { return m_style; }
    void SetViewStyle(TLocalViewStyle style);

    void tbLocalParentDirClick();
    void tbLocalRefreshClick();
    void tlbLocalNewFolderClick();
    // Deletes the tree's folder when the tree has the focus, else the list's selection.
    void tbLocalDeleteClick(bool forGood);
    void tbLocalPropertiesClick();
    // Renames the list's current item.
    void RenameSelected();

    // Drops of other kinds on the tree (remote files): asked whether a drop is taken, then
    // handed the data and the target folder.
    std::function<bool(const QMimeData *mime)> AcceptsForeignDrop;
    std::function<void(const QMimeData *mime, const QString &folder)> OnForeignDrop;
    // Fired after the list moved to another folder.
    std::function<void(const QString &folder)> OnFolderChanged;

    QToolBar *tlbrButtons = nullptr;
    QAction *tbLocalParentDir = nullptr;
    QAction *tbLocalRefresh = nullptr;
    QAction *tlbLocalNewFolder = nullptr;
    QAction *tbLocalDelete = nullptr;
    QAction *tbLocalProperties = nullptr;
    QToolButton *tbLocalViews = nullptr;
    QMenu *pmnuViews = nullptr;
    QAction *pmLargeIcons = nullptr;
    QAction *pmSmallIcons = nullptr;
    QAction *pmList = nullptr;
    QAction *pmDetails = nullptr;
    QTreeView *shlltrvwFolders = nullptr;
    QTreeView *shlllstvwFilesDetails = nullptr;
    QListView *shlllstvwFilesIcons = nullptr;
    QAbstractItemView *FileList() const;
    QFileSystemModel *FolderModel() const { return m_folders; }
    QFileSystemModel *FileModel() const { return m_files; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildToolbar();
    void BuildViews();
    void TreeSelectionChanged();
    void ListActivated(const QModelIndex &index);
    QMimeData *ListDragData() const;
    bool TreeDrag(QEvent *event);
    bool PaneDrop(QEvent *event);
    void Refresh();

    QFileSystemModel *m_folders;
    QFileSystemModel *m_files;
    QStackedWidget *m_listStack = nullptr;
    QString m_folder;
    TLocalViewStyle m_style = lvsDetails;
    bool m_syncing = false;
};

} // namespace qd
