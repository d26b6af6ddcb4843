/*
 * Keeps a tree of the remote folders seen on each site of a bound FTP component. Listeners call
 * LoggedIn, DirectoryChanged and ListingDone. LoggedIn finds or creates the site's root, keyed by
 * a URL built from server, port, user and password, and pre-fills it from cached listings. The
 * other two find or create the node of the current directory and merge the listing's folder names
 * under it. While m_updating is set the tree is changing itself, so the click and expand handlers
 * send no folder change. User clicks and expansions reach the component through ChangeToNode.
 * Local files dropped on the viewport are stored and announced through OnFileDropped.
 */
#include "tools/ftp/FtpTreeView.h"

#include "ftp/Ftp.h"
#include "ftp/FtpCache.h"
#include "ftp/FtpUtils.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QSet>
#include <QStyle>
#include <QUrl>

#include <vector>

namespace qd {

namespace {

// A cache file larger than this is not a listing the client wrote.
constexpr qint64 MaxCacheFileBytes = qint64(64) << 20;

// The theme's remote folder icon is used where the theme has one, otherwise the style's network
// drive icon.
QIcon RemoteFolderIcon(const QWidget *widget)
{
    return QIcon::fromTheme(
        QStringLiteral("folder-remote"), widget->style()->standardIcon(QStyle::SP_DriveNetIcon));
}

} // namespace

// --- TMFtpSiteInfo

void TMFtpSiteInfo::Add(const QString &key, QTreeWidgetItem *root)
{
    // Keys and roots are parallel lists, one index pairing a key with its root; Add does not check
    // for a duplicate key, and IndexOf finds the first.
    m_keys << key;
    m_roots << root;
}

void TMFtpSiteInfo::Delete(int index)
{
    // An out-of-range index is ignored; the node itself is neither taken from the tree nor
    // deleted.
    if (index < 0 || index >= m_keys.size())
        return;
    m_keys.removeAt(index);
    m_roots.removeAt(index);
}

void TMFtpSiteInfo::Clear()
{
    for (QTreeWidgetItem *root : std::as_const(m_roots)) {
        // A root the tree no longer holds was deleted already.
        const int at = m_tree->indexOfTopLevelItem(root);
        if (at >= 0)
            delete m_tree->takeTopLevelItem(at);
    }
    m_keys.clear();
    m_roots.clear();
}

// --- TMFtpTreeView

TMFtpTreeView::TMFtpTreeView(QWidget *parent)
    : QTreeWidget(parent)
    , m_sites(this)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Drag and drop events go to the viewport, not to the tree; the filter passes them to
    // DropFiles.
    viewport()->installEventFilter(this);
    // In web style a single click changes the folder, otherwise only a double click does.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) {
        if (m_webStyle)
            NodeActivated(node);
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *node) {
        if (!m_webStyle)
            NodeActivated(node);
    });
    connect(this, &QTreeWidget::itemExpanded, this,
        [this](QTreeWidgetItem *node) { NodeExpanded(node); });
    connect(this, &QTreeWidget::itemCollapsed, this,
        [this](QTreeWidgetItem *node) { NodeCollapsed(node); });
    SetAccept(true);
    SetWebStyle(true);
}

TMFtpTreeView::~TMFtpTreeView()
{
    // The listeners capture this, so they are removed before the tree goes.
    Unbind();
}

void TMFtpTreeView::Unbind()
{
    // The destroyed connection is dropped first, so the old component's end no longer clears this
    // tree.
    QObject::disconnect(m_clientGone);
    m_listeners.RemoveAll(m_client);
    m_client = nullptr;
}

void TMFtpTreeView::SetClient(TMFtp *client)
{
    // Binding the same component again keeps its listeners and nodes.
    if (client == m_client)
        return;
    Unbind();
    m_client = client;
    // m_sites.Clear deletes the site roots and clear removes whatever is left; both node pointers
    // are reset because they pointed into deleted items.
    if (!client) {
        m_sites.Clear();
        clear();
        m_siteRoot = m_currentNode = nullptr;
        return;
    }
    // Of the info codes only LoggedIn is handled.
    m_listeners.AddInfo(*client, [this](QObject *, int code, const QString &) {
        if (code == FtpInfo::LoggedIn)
            LoggedIn();
    });
    m_listeners.Add(
        *client, FtpNotify::DirectoryChanged, [this](QObject *) { DirectoryChanged(); });
    m_listeners.Add(*client, FtpNotify::ListingDone, [this](QObject *) { ListingDone(); });
    // When the component is destroyed the tree drops its listeners and every node, as
    // SetClient(nullptr) does.
    m_clientGone = connect(client, &QObject::destroyed, this, [this] {
        m_client = nullptr;
        m_listeners.RemoveAll(nullptr);
        m_sites.Clear();
        clear();
        m_siteRoot = m_currentNode = nullptr;
    });
    // A component that already holds a listing when bound is shown at once instead of at its next
    // listing.
    if (client->CurrentFolders().Count() + client->CurrentFiles().Count() > 0)
        ListingDone();
}

void TMFtpTreeView::SetAccept(bool accept)
{
    m_accept = accept;
    // Drops are enabled on both the widget and its viewport, which receives the drag events.
    setAcceptDrops(accept);
    viewport()->setAcceptDrops(accept);
}

void TMFtpTreeView::SetWebStyle(bool webStyle)
{
    m_webStyle = webStyle;
    setMouseTracking(webStyle);
    viewport()->setAttribute(Qt::WA_Hover, webStyle);
}

QString TMFtpTreeView::NodeName(const QTreeWidgetItem *node)
{
    // The server's folder name is kept under NameRole; the caption is VisibleName of it and may
    // differ.
    return node->data(0, NameRole).toString();
}

QString TMFtpTreeView::NodePath(const QTreeWidgetItem *node)
{
    // By the names the server has, not by the captions: two folders can read the same.
    QStringList names;
    // The loop stops below the top-level item, so the site root adds no name: a node "b" under "a"
    // under the root gives "/a/b", the root itself "/".
    for (const QTreeWidgetItem *at = node; at && at->parent(); at = at->parent())
        names.prepend(NodeName(at));
    return u'/' + names.join(u'/');
}

QTreeWidgetItem *TMFtpTreeView::ChildNamed(QTreeWidgetItem *parent, const QString &name) const
{
    // A linear search by server name; FindNode calls it once per path element.
    for (int i = 0; i < parent->childCount(); ++i)
        if (NodeName(parent->child(i)) == name)
            return parent->child(i);
    return nullptr;
}

QTreeWidgetItem *TMFtpTreeView::NewNode(const QString &name)
{
    // Built on first use: the closed folder pixmap for the Off state, the open one for On, which
    // the view uses for expanded nodes.
    if (m_folderIcon.isNull()) {
        m_folderIcon.addPixmap(
            style()->standardPixmap(QStyle::SP_DirClosedIcon), QIcon::Normal, QIcon::Off);
        m_folderIcon.addPixmap(
            style()->standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Normal, QIcon::On);
    }
    auto *node = new QTreeWidgetItem(QStringList { VisibleName(name) });
    node->setData(0, NameRole, name);
    node->setIcon(0, m_folderIcon);
    // No arrow is shown until a node has children; ListingDone sets the policy from the children
    // it ends up with.
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return node;
}

QTreeWidgetItem *TMFtpTreeView::AddChild(QTreeWidgetItem *parent, const QString &name)
{
    QTreeWidgetItem *node = NewNode(name);
    parent->addChild(node);
    return node;
}

QList<QTreeWidgetItem *> TMFtpTreeView::AddMissingChildren(
    QTreeWidgetItem *parent, const QStringList &names)
{
    // One pass over the children there are and one over the names, and a single insertion: a
    // folder of many thousand sub-folders costs in proportion to their number.
    QSet<QString> present;
    present.reserve(parent->childCount() + names.size());
    for (int i = 0; i < parent->childCount(); ++i)
        present.insert(NodeName(parent->child(i)));
    QList<QTreeWidgetItem *> added;
    for (const QString &name : names) {
        // Empty, ".", ".." and names with a slash are skipped, and so are names already present,
        // including repeats within names: names {"a", "..", "a", "b/c"} under a parent with child
        // "b" add only "a".
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
            || name.contains(u'/') || present.contains(name))
            continue;
        present.insert(name);
        added << NewNode(name);
    }
    // The new nodes are added in one insertion; sorting is on, so the tree orders them.
    parent->addChildren(added);
    return added;
}

QTreeWidgetItem *TMFtpTreeView::FindNode(QTreeWidgetItem *root, const QString &path, bool create)
{
    QTreeWidgetItem *node = root;
    // SkipEmptyParts makes "/a//b/" the same as "a/b", and an empty path or "/" gives root itself.
    for (const QString &name : path.split(u'/', Qt::SkipEmptyParts)) {
        // Reached only when create is false and a name was missing, so the path cannot be found
        // and nullptr results.
        if (!node)
            return nullptr;
        QTreeWidgetItem *child = ChildNamed(node, name);
        if (!child && create)
            child = AddChild(node, name);
        node = child;
    }
    return node;
}

void TMFtpTreeView::SelectNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // The previous value is restored rather than cleared, because LoggedIn and ListingDone call
    // this while they are already updating and reset the flag themselves.
    const bool updating = m_updating;
    m_updating = true;
    // Expanding the ancestors emits itemExpanded; with m_updating set, NodeExpanded ignores it.
    for (QTreeWidgetItem *at = node->parent(); at; at = at->parent())
        at->setExpanded(true);
    setCurrentItem(node);
    scrollToItem(node);
    m_updating = updating;
}

QString TMFtpTreeView::SiteCaption(TMFtp &client)
{
    // The port tells two servers of one host apart; the usual one goes without saying.
    const quint16 port = client.Port();
    return QStringLiteral("ftp://") + client.Server()
        + (port == 0 || port == 21 ? QString() : QStringLiteral(":%1").arg(port))
        + QStringLiteral("/");
}

void TMFtpTreeView::LoggedIn()
{
    if (!m_client)
        return;
    // The key holds user and password as well, so one server used under two accounts gets two
    // roots.
    const QString key
        = BuildFtpUrl(m_client->Server(), m_client->Port(), m_client->Username, m_client->Password);
    m_updating = true;
    m_siteRoot = nullptr;
    // A stored root the tree no longer holds at top level is forgotten and a new one is made.
    const int known = m_sites.IndexOf(key);
    if (known >= 0) {
        QTreeWidgetItem *root = m_sites.Root(known);
        if (indexOfTopLevelItem(root) >= 0)
            m_siteRoot = root;
        else
            m_sites.Delete(known);
    }
    if (!m_siteRoot) {
        m_siteRoot = new QTreeWidgetItem(QStringList { SiteCaption(*m_client) });
        m_siteRoot->setIcon(0, RemoteFolderIcon(this));
        addTopLevelItem(m_siteRoot);
        m_sites.Add(key, m_siteRoot);
        // Shows a wait cursor while PreFill reads what may be many cache files.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        PreFill(m_siteRoot);
        QGuiApplication::restoreOverrideCursor();
    }
    m_siteRoot->setExpanded(true);
    // With create set, missing folders of the current path are made, so the node is never null
    // here.
    m_currentNode = FindNode(m_siteRoot, m_client->CurrentDirectory(), true);
    SelectNode(m_currentNode);
    // A new logon does not keep a fold made before it.
    m_suppressExpand = false;
    m_updating = false;
}

void TMFtpTreeView::DirectoryChanged()
{
    if (!m_client || !m_siteRoot)
        return;
    m_currentNode = FindNode(m_siteRoot, m_client->CurrentDirectory(), true);
    SelectNode(m_currentNode);
}

void TMFtpTreeView::ListingDone()
{
    if (!m_client)
        return;
    if (!m_siteRoot || indexOfTopLevelItem(m_siteRoot) < 0) {
        // Entries came without a logon this tree saw: the site's root is made the same way.
        if (m_client->Server().isEmpty())
            return;
        LoggedIn();
    }
    QTreeWidgetItem *node = FindNode(m_siteRoot, m_client->CurrentDirectory(), true);
    m_currentNode = node;
    m_updating = true;
    // A fresh listing replaces the node's children: the old ones are deleted and the node is
    // filled from the cache again. A listing read from the cache keeps the existing children and
    // merges in new names.
    if (!m_client->ListingFromCache()) {
        qDeleteAll(node->takeChildren());
        PreFill(node);
    }
    const TMFtpFileInfoList &folders = m_client->CurrentFolders();
    QStringList names;
    names.reserve(folders.Count());
    for (int i = 0; i < folders.Count(); ++i)
        names << folders.Name(i);
    AddMissingChildren(node, names);
    // The arrow shows only when the node has children after the merge.
    node->setChildIndicatorPolicy(node->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicator);
    // A fold the user made of this node holds for one listing: the node stays collapsed and the
    // flag is cleared.
    if (m_suppressExpand)
        m_suppressExpand = false;
    else
        node->setExpanded(true);
    SelectNode(node);
    m_updating = false;
}

void TMFtpTreeView::PreFill(QTreeWidgetItem *start)
{
    if (!Preload || !m_client)
        return;
    // Each new child is filled from its own cache file in turn; a work list rather than
    // recursion, so deep cached trees cannot exhaust the stack.
    std::vector<QTreeWidgetItem *> pending { start };
    while (!pending.empty()) {
        QTreeWidgetItem *node = pending.back();
        pending.pop_back();
        const QString fileName = CacheFileName(
            m_client->Server(), m_client->Username, NodePath(node), m_client->Port(), true);
        QFile file(fileName);
        // A missing, oversized or unreadable cache file is skipped, and its node stays as it is.
        if (!file.exists() || file.size() > MaxCacheFileBytes || !file.open(QIODevice::ReadOnly))
            continue;
        TMFtpFileInfoList entries;
        // A cache file that ReadListingCache rejects is skipped the same way.
        if (!ReadListingCache(file.readAll(), entries))
            continue;
        QStringList names;
        names.reserve(entries.Count());
        for (int i = 0; i < entries.Count(); ++i)
            names << entries.Name(i);
        // Only the nodes just added are queued, so a folder already in the tree is not read again,
        // and the loop ends once no cache file adds a name.
        for (QTreeWidgetItem *child : AddMissingChildren(node, names))
            pending.push_back(child);
    }
}

void TMFtpTreeView::ChangeToNode(QTreeWidgetItem *node)
{
    // No change is sent for the current node, while the component is busy, or before it has logged
    // in.
    if (!m_client || !node || node == m_currentNode || m_client->Busy() || !m_client->LoggedIn())
        return;
    // A node of another site names a folder of that site, not of this connection.
    QTreeWidgetItem *root = node;
    while (root->parent())
        root = root->parent();
    if (root != m_siteRoot)
        return;
    // The path is built from the server's names, not from the captions.
    m_client->ChangeDirectory(NodePath(node));
}

void TMFtpTreeView::NodeActivated(QTreeWidgetItem *node)
{
    // Clicks that the tree's own changes cause lead to no folder change.
    if (m_updating)
        return;
    ChangeToNode(node);
}

void TMFtpTreeView::NodeExpanded(QTreeWidgetItem *node)
{
    // A node that already has children only unfolds; an empty one is selected and visited so that
    // its listing fills it.
    if (m_updating || m_suppressExpand || node->childCount() > 0)
        return;
    SelectNode(node);
    ChangeToNode(node);
}

void TMFtpTreeView::NodeCollapsed(QTreeWidgetItem *node)
{
    // A user who folds the current folder away keeps it folded through its next listing.
    if (!m_updating && node == m_currentNode)
        m_suppressExpand = true;
}

bool TMFtpTreeView::DropFiles(QEvent *event)
{
    // The filter passes only DragEnter, DragMove and Drop, and each of these events is a
    // QDropEvent.
    auto *drop = static_cast<QDropEvent *>(event);
    if (!m_accept)
        return false;
    // DroppedLocalFiles gives the names to accept, limited by MaxDroppedNameLength; with none the
    // drag is refused and falls through to the tree.
    const QStringList names = DroppedLocalFiles(drop->mimeData(), MaxDroppedNameLength);
    if (names.isEmpty())
        return false;
    drop->acceptProposedAction();
    // Enter and Move only accept the proposed action so the pointer shows that a drop is possible;
    // only Drop stores the names and raises OnFileDropped.
    if (event->type() == QEvent::Drop) {
        m_dropped = names;
        if (OnFileDropped)
            OnFileDropped(this);
    }
    return true;
}

bool TMFtpTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // A drag event that was handled stops here; all other events go on to QTreeWidget.
            if (DropFiles(event))
                return true;
            break;
        default:
            break;
        }
    }
    return QTreeWidget::eventFilter(watched, event);
}

} // namespace qd
