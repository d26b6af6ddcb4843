/*
 * The local file pane pairs two file-system models: one holds only folders for the tree, the other
 * holds every entry of one folder for the list. The list is either a detail tree or an icon/list
 * view in a stack, and both share one selection model. SetFolder roots the list and moves the
 * tree's current node, setting m_syncing so the tree's currentChanged does not call SetFolder
 * back. Drags start through DragSourceView, which asks the frame for its private MIME data. Drops
 * and the Delete key reach the frame through eventFilter, and file operations report failures
 * through ScreenMessage, then Refresh.
 */
#include "tools/ftp/FtpExplorerFrame.h"

#include "oracle/ScreenServices.h"
#include "platform/ShellOpen.h"

#include <QActionGroup>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace qd {

namespace {

// The views start their drags through the frame, which knows what is selected.
template <class Base> class DragSourceView : public Base {
public:
    // Supplied by the frame; when it is unset or returns null, no drag starts at all.
    std::function<QMimeData *()> dragData;
    // Replaces the view's own drag so the data comes from the frame's selection rather than from
    // the model; copy or move is allowed, with move as the default.
    void startDrag(Qt::DropActions) override
    {
        QMimeData *mime = dragData ? dragData() : nullptr;
        if (!mime)
            return;
        // QDrag takes ownership of the MIME data, and exec blocks until the drop has ended.
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
};

// Cleaned path of "Trash" under the generic data location, e.g. "/home/u/.local/share/Trash"; used
// only so IsRealFolder can refuse it and everything beneath it.
QString TrashFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Trash"));
}

// Symbolic links and plain files go through QFile::copy; a real folder is created and filled entry
// by entry. It stops at the first failure and leaves whatever was already copied. mkdir fails when
// the target exists.
bool CopyRecursively(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    if (info.isSymLink() || !info.isDir())
        return QFile::copy(source, target);
    if (!QDir().mkdir(target))
        return false;
    const QDir folder(source);
    // Hidden and system entries are copied too; "." and ".." are skipped so the recursion cannot
    // loop.
    for (const QFileInfo &entry :
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!CopyRecursively(entry.filePath(), target + u'/' + entry.fileName()))
            return false;
    return true;
}

// A real folder goes with all its contents; a file or a link, even a link to a folder, is removed
// as one entry, so the link's target is left alone.
bool RemovePath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

// --- TDragLocalFile

QMimeData *TDragLocalFile::Create(const QStringList &paths)
{
    // Paths are joined by newlines as UTF-8; the caller hands the object on, e.g. to QDrag, which
    // then owns it.
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(MimeType), paths.join(u'\n').toUtf8());
    return mime;
}

bool TDragLocalFile::Read(const QMimeData *mime, QStringList &paths)
{
    if (!mime || !mime->hasFormat(QLatin1String(MimeType)))
        return false;
    // Empty parts are skipped, so data with only blank lines counts as carrying no files.
    paths = QString::fromUtf8(mime->data(QLatin1String(MimeType))).split(u'\n', Qt::SkipEmptyParts);
    return !paths.isEmpty();
}

// --- TconExplorerFrame

TconExplorerFrame::TconExplorerFrame(QWidget *parent)
    : QWidget(parent)
    , m_folders(new QFileSystemModel(this))
    , m_files(new QFileSystemModel(this))
{
    // The tree's model lists folders and drives only; the list's model lists every entry.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folders->setRootPath(QStringLiteral("/"));
    m_files->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Drives);
    // Names edited in the views are written to disk as real renames.
    m_files->setReadOnly(false); // renaming in place
    BuildToolbar();
    BuildViews();
    // Runs before anyone can set OnFolderChanged, so the first folder is not reported.
    SetFolder(QDir::homePath());
}

void TconExplorerFrame::BuildToolbar()
{
    tlbrButtons = new QToolBar(this);
    tlbrButtons->setIconSize(QSize(16, 16));
    QStyle *s = style();
    tbLocalParentDir = tlbrButtons->addAction(
        s->standardIcon(QStyle::SP_FileDialogToParent), QStringLiteral("Up One Level"));
    tbLocalRefresh = tlbrButtons->addAction(
        s->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Refresh"));
    tlbLocalNewFolder = tlbrButtons->addAction(
        s->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("New Folder"));
    tbLocalDelete
        = tlbrButtons->addAction(s->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Delete"));
    tbLocalProperties = tlbrButtons->addAction(
        s->standardIcon(QStyle::SP_FileDialogInfoView), QStringLiteral("Properties"));
    pmnuViews = new QMenu(this);
    auto *views = new QActionGroup(this);
    // The table ties each view-menu entry to the action member it fills and to the style it
    // selects; "&" marks the menu mnemonic.
    const struct {
        QAction **action;
        const char *caption;
        TLocalViewStyle style;
    } items[] = { { &pmLargeIcons, "Lar&ge Icons", lvsLargeIcons },
        { &pmSmallIcons, "S&mall Icons", lvsSmallIcons }, { &pmList, "&List", lvsList },
        { &pmDetails, "&Details", lvsDetails } };
    for (const auto &item : items) {
        *item.action = pmnuViews->addAction(QString::fromUtf8(item.caption));
        (*item.action)->setCheckable(true);
        // The group is exclusive, so checking one view style unchecks the others.
        views->addAction(*item.action);
        const TLocalViewStyle style = item.style;
        connect(*item.action, &QAction::triggered, this, [this, style] { SetViewStyle(style); });
    }
    // Matches m_style's default of lvsDetails.
    pmDetails->setChecked(true);
    // Created without a parent; addWidget gives the toolbar ownership.
    tbLocalViews = new QToolButton;
    tbLocalViews->setIcon(s->standardIcon(QStyle::SP_FileDialogListView));
    tbLocalViews->setToolTip(QStringLiteral("Views"));
    tbLocalViews->setMenu(pmnuViews);
    tbLocalViews->setPopupMode(QToolButton::InstantPopup);
    tlbrButtons->addWidget(tbLocalViews);

    connect(tbLocalParentDir, &QAction::triggered, this, [this] { tbLocalParentDirClick(); });
    connect(tbLocalRefresh, &QAction::triggered, this, [this] { tbLocalRefreshClick(); });
    connect(tlbLocalNewFolder, &QAction::triggered, this, [this] { tlbLocalNewFolderClick(); });
    // Shift held when the action fires deletes for good instead of moving to the trash.
    connect(tbLocalDelete, &QAction::triggered, this,
        [this] { tbLocalDeleteClick(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(tbLocalProperties, &QAction::triggered, this, [this] { tbLocalPropertiesClick(); });
}

void TconExplorerFrame::BuildViews()
{
    auto *header = new QLabel(QStringLiteral("  Folders"));
    header->setObjectName(QStringLiteral("pnlFoldersHeader"));
    header->setFrameShape(QFrame::StyledPanel);
    // The tree is a drag source too: a folder dragged from it goes where files go.
    auto *tree = new DragSourceView<QTreeView>;
    tree->dragData = [this] { return TreeDragData(); };
    shlltrvwFolders = tree;
    shlltrvwFolders->setModel(m_folders);
    shlltrvwFolders->setDragEnabled(true);
    shlltrvwFolders->setHeaderHidden(true);
    // Only the name column stays visible in the tree.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        shlltrvwFolders->hideColumn(c);
    // Rooting at the parent of "/" makes "/" itself appear as the top node.
    shlltrvwFolders->setRootIndex(m_folders->index(QStringLiteral("/")).parent());
    shlltrvwFolders->setAcceptDrops(true);
    shlltrvwFolders->viewport()->setAcceptDrops(true);
    // The viewport filter sees drag and drop events; the filter on the view itself sees key
    // presses.
    shlltrvwFolders->viewport()->installEventFilter(this);
    shlltrvwFolders->installEventFilter(this);
    connect(shlltrvwFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { TreeSelectionChanged(); });
    // The folder model reads the disk in the background: once the folders above the current
    // one are known, the tree shows it.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        // Reacts only when the loaded path is the current folder or one of its ancestors; the
        // added '/' avoids false prefixes, e.g. m_folder "/home/a/b" matches "/home/a" but not
        // "/home/ab".
        if (m_folder.isEmpty() || !(m_folder + u'/').startsWith(QDir::cleanPath(path) + u'/'))
            return;
        const QModelIndex node = m_folders->index(m_folder);
        if (!node.isValid())
            return;
        // Guards against TreeSelectionChanged calling SetFolder while the tree is only being
        // synced.
        m_syncing = true;
        if (shlltrvwFolders->currentIndex() != node)
            shlltrvwFolders->setCurrentIndex(node);
        shlltrvwFolders->scrollTo(node);
        m_syncing = false;
    });

    auto *details = new DragSourceView<QTreeView>;
    auto *icons = new DragSourceView<QListView>;
    // Both list views drag the same shared selection.
    details->dragData = icons->dragData = [this] { return ListDragData(); };
    shlllstvwFilesDetails = details;
    shlllstvwFilesIcons = icons;
    details->setRootIsDecorated(false);
    details->setItemsExpandable(false);
    details->setSortingEnabled(true);
    details->sortByColumn(0, Qt::AscendingOrder);
    details->header()->resizeSection(0, 220);
    for (QAbstractItemView *view :
        { static_cast<QAbstractItemView *>(details), static_cast<QAbstractItemView *>(icons) }) {
        view->setModel(m_files);
        // After the details view gets its model it owns a selection model; the icon view is then
        // given that same one, so switching views keeps the selection and SelectedPaths works for
        // either.
        view->setSelectionModel(
            details->selectionModel() ? details->selectionModel() : view->selectionModel());
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setDragEnabled(true);
        // The views' own drop handling is off; drops onto the viewports are handled in
        // eventFilter.
        view->setDragDropMode(QAbstractItemView::DragOnly);
        // Only the platform's edit key or RenameSelected opens the name editor; clicks do not.
        view->setEditTriggers(QAbstractItemView::EditKeyPressed);
        view->installEventFilter(this);
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { ListActivated(index); });
    }
    // The details view is page 0 and the icon view is page 1; FileList returns whichever page is
    // shown.
    m_listStack = new QStackedWidget;
    m_listStack->addWidget(details);
    m_listStack->addWidget(icons);

    auto *treePane = new QWidget;
    auto *treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(header);
    treeLayout->addWidget(shlltrvwFolders);
    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(treePane);
    splitter->addWidget(m_listStack);
    splitter->setStretchFactor(1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tlbrButtons);
    layout->addWidget(splitter);
}

QAbstractItemView *TconExplorerFrame::FileList() const
{
    // The cast holds because the stack only ever contains the two item views.
    return static_cast<QAbstractItemView *>(m_listStack->currentWidget());
}

void TconExplorerFrame::SetFolder(const QString &path)
{
    // Relative paths and paths with ".." are normalised first; a path that is not a folder is
    // silently ignored.
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!QFileInfo(folder).isDir())
        return;
    // Taken before m_folder is overwritten, so OnFolderChanged fires only on a real change.
    const bool changed = folder != m_folder;
    m_folder = folder;
    // setRootPath returns the folder's index, and both list views are rooted there.
    const QModelIndex root = m_files->setRootPath(folder);
    shlllstvwFilesDetails->setRootIndex(root);
    shlllstvwFilesIcons->setRootIndex(root);
    // The node is invalid while the folder model is still loading; the directoryLoaded handler
    // selects it later.
    const QModelIndex node = m_folders->index(folder);
    if (node.isValid() && shlltrvwFolders->currentIndex() != node) {
        m_syncing = true;
        shlltrvwFolders->setCurrentIndex(node);
        shlltrvwFolders->scrollTo(node);
        m_syncing = false;
    }
    if (changed && OnFolderChanged)
        OnFolderChanged(folder);
}

QString TconExplorerFrame::SelectedFolderPath() const
{
    const QModelIndex node = shlltrvwFolders->currentIndex();
    return node.isValid() ? m_folders->filePath(node) : QString();
}

QStringList TconExplorerFrame::SelectedPaths() const
{
    QStringList paths;
    // Column 0 only, so a row selected across every column of the details view yields its path
    // once.
    for (const QModelIndex &index : FileList()->selectionModel()->selectedRows(0))
        paths << m_files->filePath(index);
    return paths;
}

bool TconExplorerFrame::IsRealFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    const QString clean = QDir::cleanPath(info.absoluteFilePath());
    const QString trash = TrashFolder();
    // E.g. with trash "/h/.local/share/Trash", "/h/.local/share/Trash/files" is refused but
    // "/h/.local/share/TrashX" is accepted.
    return clean != trash && !clean.startsWith(trash + u'/');
}

QString TconExplorerFrame::FreeFolderName(const QString &parent)
{
    const QDir folder(parent);
    QString name = QStringLiteral("New Folder");
    // E.g. when "New Folder" and "New Folder 1" exist, counter 2 gives "New Folder 2".
    for (int counter = 1; folder.exists(name); ++counter)
        name = QStringLiteral("New Folder %1").arg(counter);
    return folder.filePath(name);
}

void TconExplorerFrame::SetViewStyle(TLocalViewStyle style)
{
    m_style = style;
    // Indexed by the style, so this array must follow the enum's order.
    QAction *checked[] = { pmLargeIcons, pmSmallIcons, pmList, pmDetails };
    checked[style]->setChecked(true);
    if (style == lvsDetails) {
        m_listStack->setCurrentWidget(shlllstvwFilesDetails);
        return;
    }
    // Large icons use 32 px in icon mode; small icons and list use 16 px in list mode, where list
    // fills columns top to bottom and small icons fill rows.
    const int extent = style == lvsLargeIcons ? 32 : 16;
    shlllstvwFilesIcons->setIconSize(QSize(extent, extent));
    shlllstvwFilesIcons->setViewMode(
        style == lvsLargeIcons ? QListView::IconMode : QListView::ListMode);
    shlllstvwFilesIcons->setFlow(
        style == lvsList ? QListView::TopToBottom : QListView::LeftToRight);
    shlllstvwFilesIcons->setWrapping(true);
    shlllstvwFilesIcons->setResizeMode(QListView::Adjust);
    m_listStack->setCurrentWidget(shlllstvwFilesIcons);
}

void TconExplorerFrame::TreeSelectionChanged()
{
    // Skips node changes made by SetFolder or the load handler.
    if (m_syncing)
        return;
    const QString path = SelectedFolderPath();
    if (!path.isEmpty())
        SetFolder(path);
}

void TconExplorerFrame::ListActivated(const QModelIndex &index)
{
    const QString path = m_files->filePath(index);
    // A folder opens inside the pane; anything else is opened by the desktop's default handler.
    if (QFileInfo(path).isDir())
        SetFolder(path);
    else
        ShellOpen::current().openUrl(QUrl::fromLocalFile(path));
}

void TconExplorerFrame::tbLocalParentDirClick()
{
    QDir folder(m_folder);
    // cdUp fails at the root, and nothing changes then.
    if (folder.cdUp())
        SetFolder(folder.absolutePath());
}

void TconExplorerFrame::Refresh()
{
    // The models follow the disk through the file watcher; reading the folder again catches
    // what the watcher missed.
    const QString folder = m_folder;
    // Clearing the root and m_folder makes SetFolder treat the same folder as new, so it is read
    // again and OnFolderChanged fires again.
    m_files->setRootPath(QString());
    m_folder.clear();
    SetFolder(folder);
}

void TconExplorerFrame::tbLocalRefreshClick()
{
    Refresh();
}

void TconExplorerFrame::tlbLocalNewFolderClick()
{
    // The new folder goes into the tree's selected folder, or into the current one when no node is
    // selected.
    const QString parent = SelectedFolderPath().isEmpty() ? m_folder : SelectedFolderPath();
    if (!IsRealFolder(parent))
        return;
    const QString path = FreeFolderName(parent);
    if (!QDir().mkdir(path)) {
        ScreenMessage(mkError, QStringLiteral("Unable to create folder."));
        return;
    }
    Refresh();
}

void TconExplorerFrame::tbLocalDeleteClick(bool forGood)
{
    QStringList paths;
    // The focus decides the target: the tree's folder or the list's selection.
    if (shlltrvwFolders->hasFocus()) {
        const QString folder = SelectedFolderPath();
        // "/" and the trash are never offered for deletion from the tree.
        if (IsRealFolder(folder) && folder != QLatin1String("/"))
            paths << folder;
    } else {
        for (const QString &path : SelectedPaths())
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                paths << path;
    }
    if (paths.isEmpty())
        return;
    const QString question = forGood
        ? QStringLiteral("Delete these items for good?\n") + paths.join(u'\n')
        : QStringLiteral("Move these items to the trash?\n") + paths.join(u'\n');
    // Nothing is deleted unless the answer is Yes.
    if (ScreenConfirm(question, QStringLiteral("YN")) != mrYes)
        return;
    const bool treeItem = shlltrvwFolders->hasFocus();
    QStringList failed;
    for (const QString &path : paths) {
        // Every path is tried even after a failure; the failures are listed together.
        const bool done = forGood ? RemovePath(path) : QFile::moveToTrash(path);
        if (!done)
            failed << path;
    }
    if (!failed.isEmpty()) {
        ScreenMessage(mkError, QStringLiteral("Could not delete:\n") + failed.join(u'\n'));
        return;
    }
    // The deleted folder may have been the one shown, so the list moves to its parent.
    if (treeItem)
        SetFolder(QFileInfo(paths.first()).absolutePath());
    Refresh();
}

void TconExplorerFrame::tbLocalPropertiesClick()
{
    QString path;
    const QStringList selected = SelectedPaths();
    // The list's first selected item when the list has the focus; otherwise the tree's folder, or
    // the current folder.
    if (FileList()->hasFocus() && !selected.isEmpty())
        path = selected.first();
    else
        path = SelectedFolderPath().isEmpty() ? m_folder : SelectedFolderPath();
    const QFileInfo info(path);
    if (!info.exists())
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(info.fileName() + QStringLiteral(" Properties"));
    auto *form = new QFormLayout;
    auto add = [&](const QString &label, const QString &value) {
        auto *text = new QLabel(value);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, text);
    };
    const QLocale locale;
    add(QStringLiteral("Name:"), info.fileName());
    add(QStringLiteral("Location:"), info.absolutePath());
    // For a file, the type shown is its suffix.
    add(QStringLiteral("Type:"),
        info.isDir() ? QStringLiteral("File Folder")
                     : m_files->fileInfo(m_files->index(path)).suffix());
    if (!info.isDir())
        add(QStringLiteral("Size:"), locale.toString(info.size()) + QStringLiteral(" bytes"));
    add(QStringLiteral("Modified:"), locale.toString(info.lastModified(), QLocale::LongFormat));
    add(QStringLiteral("Attributes:"),
        QString::fromLatin1(info.isReadable() ? "readable" : "not readable") + QStringLiteral(", ")
            + QString::fromLatin1(info.isWritable() ? "writable" : "read-only"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog.exec();
}

void TconExplorerFrame::RenameSelected()
{
    const QModelIndex current = FileList()->currentIndex();
    if (current.isValid())
        FileList()->edit(current.siblingAtColumn(0));
}

QMimeData *TconExplorerFrame::TreeDragData() const
{
    const QString path = SelectedFolderPath();
    // A drag from the tree carries one path; the trash, or no selection, starts no drag.
    return IsRealFolder(path) ? TDragLocalFile::Create({ path }) : nullptr;
}

QMimeData *TconExplorerFrame::ListDragData() const
{
    const QStringList paths = SelectedPaths();
    return paths.isEmpty() ? nullptr : TDragLocalFile::Create(paths);
}

bool TconExplorerFrame::CopyOrMove(const QStringList &paths, const QString &folder, bool move)
{
    QStringList failed;
    const QString target = QDir::cleanPath(folder);
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QString source = QDir::cleanPath(info.absoluteFilePath());
        const QString destination = target + u'/' + info.fileName();
        // Nothing is overwritten, and no folder goes into itself or one of its own folders.
        if (!info.exists() || QFileInfo::exists(destination) || source == target
            || target.startsWith(source + u'/')) {
            failed << path;
            continue;
        }
        bool done = false;
        // A rename is tried first; when it fails, e.g. across file systems, the item is copied and
        // the original removed.
        if (move)
            done = QFile::rename(source, destination)
                || (CopyRecursively(source, destination) && RemovePath(source));
        else
            done = CopyRecursively(source, destination);
        if (!done)
            failed << path;
    }
    if (!failed.isEmpty())
        ScreenMessage(mkError,
            (move ? QStringLiteral("Could not move to ") : QStringLiteral("Could not copy to "))
                + target + QStringLiteral(":\n") + failed.join(u'\n'));
    return failed.isEmpty();
}

bool TconExplorerFrame::TreeDrag(QEvent *event)
{
    // The cast holds for enter, move and drop events, since the drag events derive from
    // QDropEvent.
    auto *drag = static_cast<QDropEvent *>(event);
    const QModelIndex node = shlltrvwFolders->indexAt(drag->position().toPoint());
    const QString folder = node.isValid() ? m_folders->filePath(node) : QString();
    QStringList paths;
    // Kinds are checked in this order: the program's own local files, data that AcceptsForeignDrop
    // takes, then desktop URLs.
    const bool local = TDragLocalFile::Read(drag->mimeData(), paths);
    const bool foreign = !local && AcceptsForeignDrop && AcceptsForeignDrop(drag->mimeData());
    const bool shell = !local && !foreign && drag->mimeData()->hasUrls();
    // Returning true after ignore keeps the tree from handling the event itself.
    if ((!local && !foreign && !shell) || !IsRealFolder(folder)) {
        drag->ignore();
        return true;
    }
    // Ctrl copies; foreign and desktop drops always copy; local items move otherwise.
    const bool copy = drag->modifiers() & Qt::ControlModifier;
    drag->setDropAction(copy || shell || foreign ? Qt::CopyAction : Qt::MoveAction);
    drag->accept();
    // Enter and move events only set the cursor feedback; work happens on the drop.
    if (event->type() != QEvent::Drop)
        return true;
    if (foreign) {
        if (OnForeignDrop)
            OnForeignDrop(drag->mimeData(), folder);
        return true;
    }
    // Only local-file URLs are used; other URLs are dropped.
    if (shell)
        for (const QUrl &url : drag->mimeData()->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
    // The view is refreshed only when every item succeeded.
    if (CopyOrMove(paths, folder, !copy && !shell))
        Refresh();
    return true;
}

bool TconExplorerFrame::PaneDrop(QEvent *event)
{
    // Files from the desktop dropped on the list are copied into its folder.
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList paths;
    // Local drags carrying the private type are refused here, so the list takes only desktop URLs,
    // and only when its folder is real.
    if (!drop->mimeData()->hasUrls() || TDragLocalFile::Read(drop->mimeData(), paths)
        || !IsRealFolder(m_folder)) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() != QEvent::Drop)
        return true;
    for (const QUrl &url : drop->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    // Refreshes even after a partial failure, so the items that were copied show.
    CopyOrMove(paths, m_folder, false);
    Refresh();
    return true;
}

bool TconExplorerFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Drops arrive on the viewports, while key presses arrive on the views themselves.
    const bool treeViewport = watched == shlltrvwFolders->viewport();
    const bool listViewport = watched == shlllstvwFilesDetails->viewport()
        || watched == shlllstvwFilesIcons->viewport();
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (treeViewport)
            return TreeDrag(event);
        if (listViewport)
            return PaneDrop(event);
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Delete in the tree or in either list view, with Shift meaning delete for good.
        if (key->key() == Qt::Key_Delete
            && (watched == shlltrvwFolders || watched == shlllstvwFilesDetails
                || watched == shlllstvwFilesIcons)) {
            tbLocalDeleteClick(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        break;
    }
    default:
        break;
    }
    // Events not handled above go on to the default filter.
    return QWidget::eventFilter(watched, event);
}

} // namespace qd
