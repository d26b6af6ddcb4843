/*
 * Builds and keeps up to date a tree of folders and matching files under three fixed roots, one
 * per kind, each kind's folder list and mask held in m_kinds. readDirList matches the listed
 * folders to the root's children and hands each to scanFolder, which walks the disk with a work
 * list and adds nodes through newNode and addEntry; removeNode drops a node's whole subtree after
 * forgetEntries clears its entries. Every node below a root has an Entry in m_entries, keyed by
 * node, and each non-listed Entry sits in its parent's folders or files hash by name; Check
 * verifies these links. The seen flag marks entries found again during a refresh so the rest can
 * be removed afterward.
 */
#include "browsers/SQLTreeBrowser.h"

#include "classlib/StringTools.h"

#include <QDataStream>
#include <QDirIterator>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace qd {

namespace {

// Both arrays are indexed by a TSQLTreeBrowserType value, so their order has to match that enum's
// values.
constexpr const char *kRootCaptions[3] = { "Templates", "Wizards", "SQL" };
constexpr const char *kDefaultMasks[3] = { "*.tem", "*.qdz", "*.sql" };
const QString Separator = QStringLiteral("/");

// Appends "/" only when missing, so "a/b" and "a/b/" both give "a/b/".
QString withSeparator(const QString &dir)
{
    return dir.endsWith(Separator) ? dir : dir + Separator;
}

// Names in a stable order that a reader of the tree expects: letter case ignored first.
void sortNames(QStringList &names)
{
    // Ties in the case-insensitive order are broken by QString's code-unit order, so names
    // differing only in case still sort the same way each time: "B.sql" comes before "b.sql"
    // because 'B' is below 'b'.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
}

} // namespace

// ---- the tree ----

struct TSQLTreeBrowser::Entry {
    // For a folder, DirName is its own path and FileName is empty; for a file, DirName is the
    // containing folder's path with a trailing "/" and FileName is the full path.
    TSQLBrowserFileInfo info;
    QTreeWidgetItem *node = nullptr;
    // The folder entry above; none for a folder of the settings' list.
    Entry *parent = nullptr;
    // The name within the parent folder (a listed folder's is its text).
    QString name;
    // Cleared before a refresh pass and set again when the entry is found on disk or in the folder
    // list; entries still unseen afterward are removed.
    bool seen = true;
    // A folder's sub-folders and files, each by name.
    QHash<QString, Entry *> folders;
    QHash<QString, Entry *> files;

    // An empty FileName marks a folder, so it lives in the parent's folders hash and a file in the
    // files hash; parent must not be null, which holds for every entry below a listed folder.
    QHash<QString, Entry *> &siblings()
    {
        return info.FileName.isEmpty() ? parent->folders : parent->files;
    }
    // The folder's path with links resolved, once asked for.
    QString canonicalPath;
};

TSQLTreeBrowser::TSQLTreeBrowser(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("SQLTreeBrowser"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Masks are set before any read, so each kind starts with its default pattern and suffix test.
    for (TSQLTreeBrowserType type : { tbtTemplate, tbtWizard, tbtSQL })
        setMask(type, QLatin1String(kDefaultMasks[type]));
    m_folderIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    // The open-folder pixmaps go into the Selected mode, so a selected folder node shows an open
    // folder.
    for (const QSize &size : open.availableSizes())
        m_folderIcon.addPixmap(open.pixmap(size), QIcon::Selected);
    m_fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
}

TSQLTreeBrowser::~TSQLTreeBrowser() = default;

QString TSQLTreeBrowser::SQLDir() const
{
    return JoinStrings(m_kinds[tbtSQL].folders, QStringLiteral(";"));
}

void TSQLTreeBrowser::SetSQLDir(const QString &value)
{
    SplitString(value.trimmed(), QStringLiteral(";"), m_kinds[tbtSQL].folders);
}

QString TSQLTreeBrowser::TemplateDir() const
{
    return JoinStrings(m_kinds[tbtTemplate].folders, QStringLiteral(";"));
}

void TSQLTreeBrowser::SetTemplateDir(const QString &value)
{
    SplitString(value.trimmed(), QStringLiteral(";"), m_kinds[tbtTemplate].folders);
}

QString TSQLTreeBrowser::WizardDir() const
{
    return JoinStrings(m_kinds[tbtWizard].folders, QStringLiteral(";"));
}

void TSQLTreeBrowser::SetWizardDir(const QString &value)
{
    SplitString(value.trimmed(), QStringLiteral(";"), m_kinds[tbtWizard].folders);
}

void TSQLTreeBrowser::setMask(TSQLTreeBrowserType type, const QString &mask)
{
    Kind &kind = m_kinds[type];
    kind.mask = mask;
    // An empty mask becomes "*" and matches every name; matching ignores case, so "*.sql" accepts
    // "Q.SQL".
    kind.matcher = QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                          mask.isEmpty() ? QStringLiteral("*") : mask),
        QRegularExpression::CaseInsensitiveOption);
    // The usual "*.ext" needs no pattern machine: a test of the name's end does.
    static const QRegularExpression starDotSuffix(QStringLiteral("^\\*(\\.[^*?\\[\\]]+)$"));
    // For "*.sql" the capture is ".sql" and matches() only tests the name's end; a mask like
    // "a*.sql" or "*.s?l" fails this pattern, leaves suffix empty and falls back to the regular
    // expression.
    const QRegularExpressionMatch simple = starDotSuffix.match(mask);
    kind.suffix = simple.hasMatch() ? simple.captured(1) : QString();
}

void TSQLTreeBrowser::InitRootNodes()
{
    // The guard keeps repeated reads from adding a second set of roots.
    if (m_rootsMade)
        return;
    m_rootsMade = true;
    for (TSQLTreeBrowserType type : { tbtSQL, tbtTemplate, tbtWizard }) {
        // Roots get no Entry, so FileInfo returns nothing for them and Check treats an entry for a
        // root as an error.
        auto *root = new QTreeWidgetItem(this, { QLatin1String(kRootCaptions[type]) });
        root->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
        m_kinds[type].root = root;
    }
}

QTreeWidgetItem *TSQLTreeBrowser::RootNode(TSQLTreeBrowserType type) const
{
    // Only type values up to tbtSQL index m_kinds; any other value, and any type before
    // InitRootNodes, gives null.
    return type <= tbtSQL ? m_kinds[type].root : nullptr;
}

void TSQLTreeBrowser::ReadSQLDir(bool refresh)
{
    readDirList(tbtSQL, refresh);
}

void TSQLTreeBrowser::ReadTemplateDir(bool refresh)
{
    readDirList(tbtTemplate, refresh);
}

void TSQLTreeBrowser::ReadWizardDir(bool refresh)
{
    readDirList(tbtWizard, refresh);
}

std::optional<TSQLBrowserFileInfo> TSQLTreeBrowser::FileInfo(const QTreeWidgetItem *node) const
{
    // Roots and nodes of another tree have no entry, so the result is empty; otherwise a copy of
    // the entry's info is returned.
    const auto found = m_entries.find(node);
    if (found == m_entries.end())
        return std::nullopt;
    return found->second->info;
}

std::optional<TSQLBrowserFileInfo> TSQLTreeBrowser::SelectedFileInfo() const
{
    return FileInfo(currentItem());
}

QTreeWidgetItem *TSQLTreeBrowser::newNode(
    QTreeWidgetItem *parent, QTreeWidgetItem *after, const QString &caption)
{
    auto *node = new QTreeWidgetItem(QStringList { caption });
    // Appending when after is the last child, the usual case while a scan builds children in
    // order, skips the index search; with children A, B the node is appended for after = B,
    // inserted at index 1 for after = A, and put first for after = null.
    const int count = parent->childCount();
    if (count > 0 && parent->child(count - 1) == after)
        parent->addChild(node);
    else
        parent->insertChild(after ? parent->indexOfChild(after) + 1 : 0, node);
    return node;
}

TSQLTreeBrowser::Entry *TSQLTreeBrowser::addEntry(TSQLTreeBrowserType type, QTreeWidgetItem *node,
    Entry *parent, const QString &dirName, const QString &fileName, const QString &name)
{
    auto entry = std::make_unique<Entry>();
    entry->info.FileType = type;
    entry->info.DirName = dirName;
    entry->info.FileName = fileName;
    entry->node = node;
    entry->parent = parent;
    entry->name = name;
    Entry *raw = entry.get();
    // The map owns the entry; the returned pointer stays valid until forgetEntries erases it. A
    // listed folder (no parent) is found only through its node, not through any hash.
    m_entries.emplace(node, std::move(entry));
    if (parent)
        raw->siblings().insert(name, raw);
    return raw;
}

void TSQLTreeBrowser::readDirList(TSQLTreeBrowserType type, bool refresh)
{
    InitRootNodes();
    Kind &kind = m_kinds[type];
    QTreeWidgetItem *root = kind.root;
    // A full read removes every listed folder node with all below it, so all are rebuilt; a
    // refresh keeps them to be matched below.
    if (!refresh) {
        // Removing from the end keeps the indices still to visit from shifting.
        while (root->childCount() > 0)
            removeNode(root->child(root->childCount() - 1));
    }

    // A listed folder is matched with a node of the same text that no earlier text took, so a
    // folder named twice keeps both its nodes.
    for (int i = 0; i < root->childCount(); ++i)
        m_entries.at(root->child(i))->seen = false;
    // The last placed listed folder, so a new folder node goes right after it and the root's
    // children follow the folder list's order.
    QTreeWidgetItem *previous = nullptr;
    for (const QString &text : kind.folders) {
        const QString dir = text.trimmed();
        Entry *folder = nullptr;
        for (int i = 0; i < root->childCount() && !folder; ++i) {
            Entry *candidate = m_entries.at(root->child(i)).get();
            if (!candidate->seen && candidate->info.DirName == dir)
                folder = candidate;
        }
        // Tells scanFolder that this folder had been scanned before, so its existing children are
        // matched rather than rebuilt.
        const bool known = folder != nullptr;
        if (known) {
            folder->seen = true;
        } else {
            QTreeWidgetItem *node = newNode(root, previous, dir);
            node->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
            folder = addEntry(type, node, nullptr, dir, QString(), dir);
        }
        previous = folder->node;
        // An empty piece, as from "a;;b", still gets a node with empty text, but nothing is
        // scanned.
        if (dir.isEmpty())
            continue;
        // Repaints are held off during the scan and the earlier setting is put back, so a scan
        // inside a span that already had updates off leaves them off.
        const bool updates = updatesEnabled();
        setUpdatesEnabled(false);
        scanFolder(*folder, known);
        setUpdatesEnabled(updates);
    }
    // Folders no longer listed, and extra nodes of a text now listed fewer times, are still unseen
    // here; going backward keeps the remaining indices valid.
    for (int i = root->childCount() - 1; i >= 0; --i) {
        if (!m_entries.at(root->child(i))->seen)
            removeNode(root->child(i));
    }
}

void TSQLTreeBrowser::scanFolder(Entry &top, bool refresh)
{
    const Kind &kind = m_kinds[top.info.FileType];
    // Folders still to list, each with whether it had been listed before (only those can hold
    // nodes to keep); a work list rather than recursion, as folders nest without limit.
    std::vector<std::pair<Entry *, bool>> pending { { &top, refresh } };
    while (!pending.empty()) {
        // The pair is copied out before pop_back destroys it; taking from the back lists the most
        // recently found sub-folder next, depth first.
        auto [folder, known] = pending.back();
        pending.pop_back();
        const QString dir = withSeparator(folder->info.DirName);
        const TSQLTreeBrowserType type = folder->info.FileType;

        QStringList folders;
        QStringList links; // the folders that are links
        QStringList files;
        QDirIterator it(dir, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const QString name = it.fileName();
            // Names starting with "." are skipped for folders and files alike.
            if (name.startsWith(u'.'))
                continue;
            const QFileInfo info = it.fileInfo();
            // Folders are listed whatever the mask; only files must match their kind's mask.
            if (info.isDir()) {
                folders.append(name);
                if (info.isSymLink())
                    links.append(name);
            } else if (kind.matches(name)) {
                files.append(name);
            }
        }
        sortNames(folders);
        sortNames(files);

        // Every child of a known folder is marked unseen first; the loops below mark the ones
        // still on disk.
        if (known) {
            for (Entry *child : std::as_const(folder->folders))
                child->seen = false;
            for (Entry *child : std::as_const(folder->files))
                child->seen = false;
        }
        // Folders are placed first, then files, each after the one before, so a new node lands
        // right after its predecessor in sorted order among the kept ones.
        QTreeWidgetItem *previous = nullptr;
        for (const QString &name : std::as_const(folders)) {
            Entry *child = known ? folder->folders.value(name) : nullptr;
            const bool childKnown = child != nullptr;
            if (childKnown) {
                child->seen = true;
            } else {
                QTreeWidgetItem *node = newNode(folder->node, previous, name);
                node->setIcon(0, m_folderIcon);
                // A sub-folder's DirName has no trailing separator: "C:/sql/" + "old" gives
                // "C:/sql/old".
                child = addEntry(type, node, folder, dir + name, QString(), name);
            }
            previous = child->node;
            // A link back to a folder on its own path is shown but not entered.
            bool loops = false;
            // Only links are checked: the link's resolved path is compared with each folder up the
            // parent chain, whose resolved paths are computed once and cached in canonicalPath. A
            // link whose resolved path is empty, as for a broken link, also counts as a loop and
            // is not entered.
            if (links.contains(name)) {
                const QString target = QFileInfo(dir + name).canonicalFilePath();
                for (Entry *above = folder; above && !loops; above = above->parent) {
                    if (above->canonicalPath.isEmpty())
                        above->canonicalPath = QFileInfo(above->info.DirName).canonicalFilePath();
                    loops = target.isEmpty() || above->canonicalPath == target;
                }
            }
            // A child that was known before is matched against its own old children on its pass; a
            // new one is built from scratch.
            if (!loops)
                pending.emplace_back(child, childKnown);
        }
        for (const QString &name : std::as_const(files)) {
            Entry *child = known ? folder->files.value(name) : nullptr;
            if (child) {
                child->seen = true;
            } else {
                QTreeWidgetItem *node
                    = newNode(folder->node, previous, QFileInfo(name).completeBaseName());
                node->setIcon(0, m_fileIcon);
                child = addEntry(type, node, folder, dir, dir + name, name);
            }
            previous = child->node;
        }
        if (known) {
            // Nodes are collected first and removed afterward, because removeNode takes entries
            // out of the very hashes being iterated.
            std::vector<QTreeWidgetItem *> gone;
            for (const QHash<QString, Entry *> *children : { &folder->folders, &folder->files }) {
                for (Entry *child : *children) {
                    if (!child->seen)
                        gone.push_back(child->node);
                }
            }
            for (QTreeWidgetItem *node : gone)
                removeNode(node);
        }
    }
}

void TSQLTreeBrowser::forgetEntries(QTreeWidgetItem *top)
{
    const auto found = m_entries.find(top);
    // Only the top entry is unhooked from its parent's hash; the entries below go away together
    // with the entry that holds their hashes.
    if (found != m_entries.end() && found->second->parent)
        found->second->siblings().remove(found->second->name);
    std::vector<QTreeWidgetItem *> pending { top };
    while (!pending.empty()) {
        QTreeWidgetItem *node = pending.back();
        pending.pop_back();
        // Erasing a key that has no entry, such as a root's node, does nothing. The tree items
        // themselves are left for the caller to delete.
        m_entries.erase(node);
        for (int i = 0; i < node->childCount(); ++i)
            pending.push_back(node->child(i));
    }
}

void TSQLTreeBrowser::removeNode(QTreeWidgetItem *node)
{
    // Entries must be forgotten before the delete, since forgetEntries walks the node's children.
    forgetEntries(node);
    delete node; // with the nodes below it
}

QString TSQLTreeBrowser::Check() const
{
    // Walks every node below the roots: each must have an entry naming that node and kind, sit in
    // its parent's hash under its name, have paths built from the parent's DirName, or, for a
    // listed folder, hang directly under the root. Comparing the count of nodes reached with the
    // map's size at the end also catches entries whose nodes have left the tree.
    std::size_t nodes = 0;
    for (TSQLTreeBrowserType type : { tbtTemplate, tbtWizard, tbtSQL }) {
        const QTreeWidgetItem *root = m_kinds[type].root;
        if (!root)
            continue;
        if (m_entries.count(root))
            return QStringLiteral("a root has an entry");
        std::vector<const QTreeWidgetItem *> pending;
        for (int i = 0; i < root->childCount(); ++i)
            pending.push_back(root->child(i));
        while (!pending.empty()) {
            const QTreeWidgetItem *node = pending.back();
            pending.pop_back();
            ++nodes;
            const auto found = m_entries.find(node);
            if (found == m_entries.end())
                return QStringLiteral("node \"%1\" has no entry").arg(node->text(0));
            const Entry &entry = *found->second;
            if (entry.node != node || entry.info.FileType != type)
                return QStringLiteral("entry of \"%1\" names another node or kind")
                    .arg(node->text(0));
            const bool file = !entry.info.FileName.isEmpty();
            if (entry.parent) {
                if (node->parent() != entry.parent->node)
                    return QStringLiteral("node \"%1\" is not below its folder").arg(node->text(0));
                if ((file ? entry.parent->files : entry.parent->folders).value(entry.name)
                    != &entry)
                    return QStringLiteral("folder does not list \"%1\"").arg(entry.name);
                const QString dir = withSeparator(entry.parent->info.DirName);
                if (file ? (entry.info.DirName != dir || entry.info.FileName != dir + entry.name)
                         : entry.info.DirName != dir + entry.name)
                    return QStringLiteral("paths of \"%1\" do not follow its folder")
                        .arg(entry.name);
            } else if (node->parent() != root || file) {
                return QStringLiteral("listed folder \"%1\" is misplaced").arg(node->text(0));
            }
            if (file && node->childCount() > 0)
                return QStringLiteral("file \"%1\" has children").arg(entry.name);
            // A folder whose hashes hold more entries than its node has children lists some child
            // that has no node there.
            if (entry.folders.size() + entry.files.size() > node->childCount())
                return QStringLiteral("folder \"%1\" lists more entries than nodes")
                    .arg(entry.name);
            for (int i = 0; i < node->childCount(); ++i)
                pending.push_back(node->child(i));
        }
    }
    if (nodes != m_entries.size())
        return QStringLiteral("%1 entries for %2 nodes").arg(m_entries.size()).arg(nodes);
    return QString();
}

QStringList TSQLTreeBrowser::mimeTypes() const
{
    return { TSQLTreeBrowserDrag::MimeType, QStringLiteral("text/uri-list") };
}

QMimeData *TSQLTreeBrowser::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Files travel; folders and roots do not.
    for (const QTreeWidgetItem *item : items) {
        const std::optional<TSQLBrowserFileInfo> info = FileInfo(item);
        // Only the first file among the items is carried; with none, null is returned and the drag
        // carries nothing.
        if (info && !info->FileName.isEmpty())
            return TSQLTreeBrowserDrag(*info).ToMimeData();
    }
    return nullptr;
}

} // namespace qd
