#pragma once

// The workspace tree: the files and database objects a user keeps at hand, under the category
// nodes "SQL", "Templates", "Wizards", "Database" and "Other Files", kept in an XML workspace
// file (".qdk") whose root element is "Main". Elements the tree does not show stay in the
// document and are written back.

#include "browsers/DBNavRec.h"
#include "browsers/XMLParser2.h"
#include "worksheet/SQLBrowserFrame.h"

#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>

namespace qd {

class TOracleSession;

// What an entry node stands for: its kind and the element behind it (a sub-object node's
// "DBSubObject" element).
class TQDWorkspaceObjectInfo {
public:
    enum Kind : quint8 { SQLFile = 0, Template = 1, Wizard = 2, DBObject = 3, OtherFile = 4 };

    TQDWorkspaceObjectInfo(quint8 kind, TXMLNode2 *element)
        : Kind(kind)
        , XMLNode(element)
    {
    }

    // Only for kind 3; raises "Incorrect call to TQDWorkSpaceObjectInfo.AsTDBNavRec".
    TDBNavRec AsTDBNavRec() const;
    // Only for kinds 0-2; raises "Incorrect call to TQDWorkSpaceObjectInfo.AsTSQLBrowserFileInfo".
    TSQLBrowserFileInfo AsTSQLBrowserFileInfo() const;

    quint8 Kind;
    TXMLNode2 *XMLNode;
};

class TQDWorkspaceModel;

// The tree's rows come from its model over the document (see QDWorkspaceModel.h): a node is a
// model index, and a node's data is read from its element whenever it is asked for.
class TQDWorkspaceTreeView : public QTreeView, public WorkspaceTreeInterface {
    Q_OBJECT
public:
    // The category nodes, by index.
    enum Category { catSQL, catTemplates, catWizards, catDatabase, catOtherFiles };

    // The question asked about a modified workspace before another one opens.
    static const QString DefaultSavePrompt;
    // The limits of a workspace file, far beyond what a person collects by hand: a larger file,
    // more elements or a longer name, value or text is refused with a message, so that reading
    // and showing a file costs at most a bounded multiple of these.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
    static constexpr qsizetype MaxElements = 100000;
    // Six for each element at most, as many as the program gives a database object: each
    // attribute costs some fifty bytes however little of the file it takes.
    static constexpr qsizetype MaxAttributes = 6 * MaxElements;
    static constexpr qsizetype MaxValueLength = 65536;
    // The limits in effect for this tree: those above unless set otherwise (tests set small
    // ones, so that a small file meets them). The next file opened is read under them.
    struct FileLimits {
        qint64 FileBytes = MaxFileBytes;
        qsizetype Elements = MaxElements;
        qsizetype Attributes = MaxAttributes;
        qsizetype ValueLength = MaxValueLength;
    };
    const FileLimits &Limits() const { return m_limits; }
    void SetLimits(const FileLimits &limits) { m_limits = limits; }
    // Other files of more distinct suffixes than this show the plain file icon.
    static constexpr qsizetype MaxSuffixIcons = 256;

    explicit TQDWorkspaceTreeView(QWidget *parent = nullptr);
    ~TQDWorkspaceTreeView() override;

    void InitRootNodes() override;
    // None before InitRootNodes.
    QModelIndex CategoryNode(Category category) const;
    // The number of entries in a category.
    int EntryCount(Category category) const;

    // Opens aFileName (empty: the user chooses one). With askToSave a modified workspace is
    // first offered for saving with savePrompt (its "%s" the file name).
    void Open(const QString &aFileName, bool askToSave, const QString &savePrompt);
    void Open(const QString &fileName, bool ask) override;
    bool Save() override;
    bool SaveAs() override;
    bool Close(bool ask) override;
    void AddFile(const QString &fileName) override;
    void AddSQLTreeItem(
        const QString &typeName, const QString &dirName, const QString &fileName) override;
    void AddDBObject(const QString &typeName, const QString &instance, const QString &owner,
        const QString &name, const QString &dragData, const QString &hintText);
    // Asks about each selected entry and removes those confirmed.
    void RemoveSelected();

    QString FileName() const override { return m_fileName; }
    bool Modified() const override { return m_modified; }
    // Fires OnModify.
    void SetModified(bool value);
    bool ReadOnly() const { return m_readOnly; }
    const TWorkspaceEvents &Events() const override { return m_events; }
    void SetEvents(const TWorkspaceEvents &events) override { m_events = events; }

    // The session hints and object entries use; not owned.
    TOracleSession *OracleSession() const { return m_session; }
    void SetOracleSession(TOracleSession *session) { m_session = session; }

    // The hint of a database object or sub-object node; empty for every other node.
    void GetNodeHint(const QModelIndex &node, TOracleSession *session, QString &hint);

    // What an entry or sub-object node stands for; none for a category node or no node.
    std::optional<TQDWorkspaceObjectInfo> ObjectInfo(const QModelIndex &node) const;
    std::optional<TQDWorkspaceObjectInfo> SelectedObjectInfo() const;
    bool HasSelectedData() const { return SelectedObjectInfo().has_value(); }
    // With a read-only file open, says so and returns true.
    bool IsReadOnlyWarn();

    // The document behind the tree.
    TXMLParser2 &Document() { return *m_document; }

    // The file dialogs: given whether it saves and the file to start from, the chosen file or
    // empty for Cancel. Tests replace it.
    using FileDialog = std::function<QString(bool save, const QString &current)>;
    void SetFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What a drag of the current node carries; null for a node that carries nothing.
    QMimeData *dragData() const;
    bool acceptsDrop(const QMimeData *data) const;
    // Adds the element, already in the document, as the last entry of a category.
    void addEntry(Category category, TXMLNode2 *element);
    // Why the file just read is no workspace to open, or an empty string.
    QString readFailure(const QString &file) const;
    bool loadSubObjects(TXMLNode2 *element);
    void readWorkspace();
    void clearTree();
    void clearDocument();
    // An empty workspace document under the limits in effect.
    std::unique_ptr<TXMLParser2> newDocument() const;
    void setReadOnly(bool readOnly);
    bool writeTo(const QString &fileName);
    void removeNodes(const QModelIndexList &nodes);

    TQDWorkspaceModel *m_model = nullptr;
    TOracleSession *m_session = nullptr;
    QString m_fileName;
    FileLimits m_limits;
    // Replaced whole by each open: a file is read into a document of its own on a worker.
    std::unique_ptr<TXMLParser2> m_document = newDocument();
    bool m_modified = false;
    bool m_readOnly = false;
    TWorkspaceEvents m_events;
    FileDialog m_fileDialog;
};

// Lets the main window's node hints cover the database entries of every workspace tree; once per
// run, on the GUI thread.
void InstallWorkspaceHints();

} // namespace qd
