#pragma once

#include "tools/ftp/FtpListeners.h"

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

namespace qd {

class TMFtp;
class TMFtpTreeView;

// The root nodes of the sites a tree has shown, by site key. The nodes belong to the tree.
class TMFtpSiteInfo {
public:
    explicit TMFtpSiteInfo(TMFtpTreeView *tree)
        : m_tree(tree)
    {
    }

    int Count() const { return int(m_keys.size()); }
    const QStringList &Keys() const { return m_keys; }
    QTreeWidgetItem *Root(int index) const { return m_roots.value(index); }
    int IndexOf(const QString &key) const { return int(m_keys.indexOf(key)); }

    void Add(const QString &key, QTreeWidgetItem *root);
    void Delete(int index);
    // Deletes every root node from the tree and forgets the sites.
    void Clear();

private:
    TMFtpTreeView *m_tree;
    QStringList m_keys;
    QList<QTreeWidgetItem *> m_roots;
};

// The folders met so far on the sites of a bound component: one root per site ("ftp://" +
// server + "/"), the folders below it, pre-filled from the listing cache. Clicking a node (or
// double clicking it without web style) changes the component's folder, never while it is busy
// and never to a node of another site.
class TMFtpTreeView : public QTreeWidget {
public:
    static constexpr int MaxDroppedNameLength = 255;

    explicit TMFtpTreeView(QWidget *parent = nullptr);
    ~TMFtpTreeView() override;

    TMFtp *Client() const { return m_client; }
    // Unbinds from the previous component; with none every node goes.
    void SetClient(TMFtp *client);

    bool Accept() const { return m_accept; }
    void SetAccept(bool accept);
    bool Preload = true;
    bool WebStyle() const { return m_webStyle; }
    void SetWebStyle(bool webStyle);

    TMFtpSiteInfo &SiteInfo() { return m_sites; }
    // "/" and the folder names below the site root down to the node. A node's folder path, from the
    // folder names the server has (its captions show them as VisibleName does).
    static QString NodePath(const QTreeWidgetItem *node);
    static QString NodeName(const QTreeWidgetItem *node);
    static constexpr int NameRole = Qt::UserRole + 1;
    // The caption of a site's root: "ftp://" + server, its port when not 21, and "/".
    static QString SiteCaption(TMFtp &client);
    // The node of path below root, made where missing when create is set.
    QTreeWidgetItem *FindNode(QTreeWidgetItem *root, const QString &path, bool create);
    QTreeWidgetItem *CurrentFolderNode() const { return m_currentNode; }
    QTreeWidgetItem *SiteRoot() const { return m_siteRoot; }

    // The local files of the last accepted drop, and the event that announces them.
    const QStringList &DroppedFiles() const { return m_dropped; }
    std::function<void(QObject *Sender)> OnFileDropped;

    // The notifications' handling, public so the owner can run it on demand.
    void LoggedIn();
    void DirectoryChanged();
    void ListingDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Unbind();
    void NodeActivated(QTreeWidgetItem *node);
    void NodeExpanded(QTreeWidgetItem *node);
    void NodeCollapsed(QTreeWidgetItem *node);
    void ChangeToNode(QTreeWidgetItem *node);
    void PreFill(QTreeWidgetItem *node);
    QTreeWidgetItem *AddChild(QTreeWidgetItem *parent, const QString &name);
    QTreeWidgetItem *NewNode(const QString &name);
    // Adds a node for each name the parent has no child of yet (names that are no folder name,
    // such as "." or one with a slash, are skipped); gives the nodes added.
    QList<QTreeWidgetItem *> AddMissingChildren(QTreeWidgetItem *parent, const QStringList &names);
    QTreeWidgetItem *ChildNamed(QTreeWidgetItem *parent, const QString &name) const;
    void SelectNode(QTreeWidgetItem *node);
    bool DropFiles(QEvent *event);

    QPointer<TMFtp> m_client;
    QMetaObject::Connection m_clientGone;
    TMFtpListeners m_listeners;
    TMFtpSiteInfo m_sites;
    QTreeWidgetItem *m_siteRoot = nullptr;
    QTreeWidgetItem *m_currentNode = nullptr;
    bool m_accept = true;
    bool m_webStyle = true;
    bool m_suppressExpand = false;
    QIcon m_folderIcon; // made once: thousands of nodes share it
    bool m_updating = false; // the tree changes itself: no folder change follows
    QStringList m_dropped;
};

} // namespace qd
