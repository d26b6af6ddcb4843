#pragma once

// The file tree: the SQL, template and wizard files of the folders the settings name, under the
// roots "SQL", "Templates" and "Wizards", each folder with its sub-folders and the files that
// match its kind's mask (letter case ignored). Hidden entries (names starting with ".") are not
// listed, and a folder link that leads back to a folder on its own path is shown but not
// entered. A full read rebuilds a root's folders; a refresh keeps the nodes of what is still on
// disk, so their expansion and selection stay, and adds and removes only what changed.

#include "worksheet/SQLBrowserFrame.h"
#include "worksheet/SQLTreeBrowserDrag.h"

#include <QHash>
#include <QIcon>
#include <QRegularExpression>
#include <QStringList>
#include <QTreeWidget>

#include <memory>
#include <unordered_map>

namespace qd {

class TSQLTreeBrowser : public QTreeWidget, public SQLTreeBrowserInterface {
    Q_OBJECT
public:
    explicit TSQLTreeBrowser(QWidget *parent = nullptr);
    ~TSQLTreeBrowser() override;

    // Setting a list trims the text and splits it at ";" (empty pieces count); nothing is
    // read again. Reading gives the pieces joined by ";".
    QString SQLDir() const override;
    void SetSQLDir(const QString &value) override;
    QString TemplateDir() const override;
    void SetTemplateDir(const QString &value) override;
    QString WizardDir() const override;
    void SetWizardDir(const QString &value) override;
    const QStringList &SQLDirs() const { return m_kinds[tbtSQL].folders; }
    const QStringList &TemplateDirs() const { return m_kinds[tbtTemplate].folders; }
    const QStringList &WizardDirs() const { return m_kinds[tbtWizard].folders; }

    // The file masks ("*.sql", "*.tem", "*.qdz"): "*" any run of characters, "?" one.
    QString SQLFilter() const { return m_kinds[tbtSQL].mask; }
    void SetSQLFilter(const QString &mask) { setMask(tbtSQL, mask); }
    QString TemplateFilter() const { return m_kinds[tbtTemplate].mask; }
    void SetTemplateFilter(const QString &mask) { setMask(tbtTemplate, mask); }
    QString WizardFilter() const { return m_kinds[tbtWizard].mask; }
    void SetWizardFilter(const QString &mask) { setMask(tbtWizard, mask); }

    // Makes the three roots on the first call.
    void InitRootNodes();
    void ReadSQLDir(bool refresh) override;
    void ReadTemplateDir(bool refresh) override;
    void ReadWizardDir(bool refresh) override;
    std::optional<TSQLBrowserFileInfo> SelectedFileInfo() const override;
    QTreeWidgetItem *RootNode(TSQLTreeBrowserType type) const;

    // The folder or file a node stands for; none for a root or a node of no tree.
    std::optional<TSQLBrowserFileInfo> FileInfo(const QTreeWidgetItem *node) const;
    // The number of folder and file entries.
    int EntryCount() const { return int(m_entries.size()); }
    // The first broken invariant between entries and nodes, or the empty text.
    QString Check() const;

    // What a drag of items carries: the first file among them; folders and roots carry nothing.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;

private:
    struct Entry;
    struct Kind {
        QStringList folders;
        QString mask;
        QRegularExpression matcher;
        // The mask's suffix when it is "*" and a suffix without wildcards, else empty.
        QString suffix;
        QTreeWidgetItem *root = nullptr;

        bool matches(const QString &name) const
        {
            if (!suffix.isEmpty())
                return name.endsWith(suffix, Qt::CaseInsensitive);
            return matcher.match(name).hasMatch();
        }
    };

    void setMask(TSQLTreeBrowserType type, const QString &mask);
    void readDirList(TSQLTreeBrowserType type, bool refresh);
    Entry *addEntry(TSQLTreeBrowserType type, QTreeWidgetItem *node, Entry *parent,
        const QString &dirName, const QString &fileName, const QString &name);
    QTreeWidgetItem *newNode(
        QTreeWidgetItem *parent, QTreeWidgetItem *after, const QString &caption);
    void scanFolder(Entry &folder, bool refresh);
    void removeNode(QTreeWidgetItem *node);
    void forgetEntries(QTreeWidgetItem *node);

    Kind m_kinds[3];
    // Every folder and file entry, by its node.
    std::unordered_map<const QTreeWidgetItem *, std::unique_ptr<Entry>> m_entries;
    bool m_rootsMade = false;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
};

} // namespace qd
